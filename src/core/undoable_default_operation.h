#pragma once
// The undo barrier: an edit that cannot be taken back. On the stack it carries the edit's label
// and stops undo there; it never does or undoes anything itself.
#include <string>
#include <utility>

#include "core/undoable_operation.h"

namespace kinemo {

class UndoableDefaultOperation : public UndoableOperation {
public:
    explicit UndoableDefaultOperation(std::string label) : label_(std::move(label)) {}

    bool canDo() const override { return false; }
    bool canUndo() const override { return false; }
    bool doOperation() override { return false; }
    bool undoOperation() override { return false; }
    std::string getName() const override { return label_; }

private:
    std::string label_;
};

}  // namespace kinemo
