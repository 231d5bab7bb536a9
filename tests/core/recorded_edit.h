#pragma once
// A document made of numbered edits and an undoable operation that adds one of them, for the undo
// stack's tests: what the stack does can be checked against what the document holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo::testing {

struct EditedDocument {
    std::vector<int> edits;  // applied edits, oldest first
    std::set<int> refusing;  // edits whose next do or undo fails
    std::set<int> alive;     // edits whose operation exists

    bool holds(int id) const { return std::find(edits.begin(), edits.end(), id) != edits.end(); }
};

class RecordedEdit : public UndoableOperation {
public:
    RecordedEdit(EditedDocument& document, int id, std::string name)
        : document_(document), id_(id), name_(std::move(name)) {
        document_.alive.insert(id_);
    }
    ~RecordedEdit() override { document_.alive.erase(id_); }

    bool canDo() const override { return !document_.holds(id_); }
    bool canUndo() const override { return document_.holds(id_); }
    bool doOperation() override {
        if (document_.refusing.erase(id_)) return false;
        document_.edits.push_back(id_);
        return true;
    }
    bool undoOperation() override {
        if (document_.refusing.erase(id_)) return false;
        // Edits are taken back in the reverse order of applying them.
        EXPECT_EQ(document_.edits.back(), id_);
        document_.edits.pop_back();
        return true;
    }
    std::string getName() const override { return name_; }

    int id() const { return id_; }

private:
    EditedDocument& document_;
    int id_;
    std::string name_;
};

inline std::unique_ptr<RecordedEdit> edit(EditedDocument& document, int id, std::string name = {}) {
    return std::make_unique<RecordedEdit>(document, id, name.empty() ? "Edit " + std::to_string(id) : name);
}

}  // namespace kinemo::testing
