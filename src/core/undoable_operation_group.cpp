#include "core/undoable_operation_group.h"

#include <algorithm>
#include <cassert>

#include "core/undoable_stack.h"

namespace kinemo {

void UndoableOperationGroup::add(std::unique_ptr<UndoableOperation> operation) {
    assert(operation);
    if (operation) members_.push_back(std::move(operation));
}

bool UndoableOperationGroup::add(UndoableOperation& operation, UndoableStack& stack) {
    if (stack.top() != &operation) {
        assert(!"only the stack's top operation can move into a group");
        return false;
    }
    members_.push_back(stack.dropTop());
    return true;
}

bool UndoableOperationGroup::canDo() const {
    return std::all_of(members_.begin(), members_.end(), [](const auto& m) { return m->canDo(); });
}

bool UndoableOperationGroup::canUndo() const {
    return std::all_of(members_.begin(), members_.end(), [](const auto& m) { return m->canUndo(); });
}

bool UndoableOperationGroup::doOperation() {
    if (!canDo()) return false;
    std::vector<UndoableOperation*> done;
    for (const auto& member : members_) {
        // An earlier member may have changed what a later one can do; those are left alone.
        if (!member->canDo()) continue;
        if (!member->doOperation()) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->undoOperation();
            return false;
        }
        done.push_back(member.get());
    }
    return true;
}

bool UndoableOperationGroup::undoOperation() {
    if (!canUndo()) return false;
    std::vector<UndoableOperation*> undone;
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        UndoableOperation& member = **it;
        if (!member.canUndo()) continue;
        if (!member.undoOperation()) {
            for (auto again = undone.rbegin(); again != undone.rend(); ++again) (*again)->doOperation();
            return false;
        }
        undone.push_back(&member);
    }
    return true;
}

std::string UndoableOperationGroup::getName() const {
    if (!label_.empty()) return label_;
    if (members_.empty()) return "no Operation";
    std::string name;
    for (const auto& member : members_) {
        if (member != members_.front()) name += ',';
        name += member->getName();
    }
    return name;
}

}  // namespace kinemo
