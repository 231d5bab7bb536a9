#pragma once
// Several edits done and undone as one, such as cutting a range of steps. The group owns its
// members; it applies them in order and reverts them in reverse order.
#include <memory>
#include <string>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo {

class UndoableStack;

class UndoableOperationGroup : public UndoableOperation {
public:
    UndoableOperationGroup() = default;
    explicit UndoableOperationGroup(std::string label) : label_(std::move(label)) {}

    // Appends an operation that no stack holds.
    void add(std::unique_ptr<UndoableOperation> operation);
    // Appends the operation that was just pushed on stack (dropFromStack): the stack lets go of it
    // and the group owns it from now on. False, and nothing moves, when it is not the stack's top.
    bool add(UndoableOperation& operation, UndoableStack& stack);
    void setLabel(std::string label) { label_ = std::move(label); }

    const std::vector<std::unique_ptr<UndoableOperation>>& members() const { return members_; }
    const std::string& label() const { return label_; }

    // True when every member can (true for an empty group).
    bool canDo() const override;
    bool canUndo() const override;
    // Members that fail leave the group undone as a whole: the members already applied (or
    // reverted) by this call are taken back again before false is returned.
    bool doOperation() override;
    bool undoOperation() override;
    // The label, or else the members' names joined by "," ("no Operation" for an empty group).
    std::string getName() const override;

private:
    std::vector<std::unique_ptr<UndoableOperation>> members_;
    std::string label_;
};

}  // namespace kinemo
