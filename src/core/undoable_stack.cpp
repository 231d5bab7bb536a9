#include "core/undoable_stack.h"

#include <algorithm>
#include <cassert>

#include "core/messages.h"

namespace kinemo {

void UndoableStack::push(std::unique_ptr<UndoableOperation> operation) {
    assert(operation);
    if (!operation) return;
    const std::int32_t applied = current_ + 1;
    operations_.resize(std::size_t(applied));
    // The saved document was reached through the undone edits just deleted; nothing leads back.
    if (saved_ > current_) saved_ = kSavedUnreachable;
    operations_.push_back(std::move(operation));
    current_ = std::int32_t(operations_.size()) - 1;
    changed();
}

bool UndoableStack::apply(std::unique_ptr<UndoableOperation> operation) {
    assert(operation);
    if (!operation || !operation->doOperation()) return false;
    push(std::move(operation));
    return true;
}

void UndoableStack::undo() {
    UndoableOperation* op = at(current_);
    if (!op || !op->canUndo() || !op->undoOperation()) return;
    --current_;
    changed();
}

void UndoableStack::redo() {
    UndoableOperation* op = at(current_ + 1);
    // current moves only once the operation is applied again: a failed redo keeps it undone.
    if (!op || !op->canDo() || !op->doOperation()) return;
    ++current_;
    changed();
}

bool UndoableStack::canUndo() const {
    const UndoableOperation* op = at(current_);
    return op && op->canUndo();
}

bool UndoableStack::canRedo() const {
    const UndoableOperation* op = at(current_ + 1);
    return op && op->canDo();
}

std::string UndoableStack::undoLabel() const {
    if (const UndoableOperation* op = operation(current_)) return "Undo " + op->getName();
    return translateMessage("Can't Undo");
}

std::string UndoableStack::redoLabel() const {
    if (const UndoableOperation* op = operation(current_ + 1)) return "Redo " + op->getName();
    return translateMessage("Can't Redo");
}

void UndoableStack::clear() {
    operations_.clear();
    current_ = -1;
    saved_ = -1;
    changed();
}

void UndoableStack::markSaved() {
    saved_ = current_;
    changed();
}

std::unique_ptr<UndoableOperation> UndoableStack::dropTop() {
    if (operations_.empty()) return nullptr;
    std::unique_ptr<UndoableOperation> top = std::move(operations_.back());
    operations_.pop_back();
    const auto last = std::int32_t(operations_.size()) - 1;
    // The dropped operation's effect now belongs to a group that is not on the stack yet; a
    // document saved with it applied cannot be reached from here.
    if (saved_ > last) saved_ = kSavedUnreachable;
    current_ = std::min(current_, last);
    changed();
    return top;
}

UndoableOperation* UndoableStack::at(std::int32_t index) const {
    if (index < 0 || std::size_t(index) >= operations_.size()) return nullptr;
    return operations_[std::size_t(index)].get();
}

void UndoableStack::changed() {
    if (listener_) listener_();
}

UndoableStack& undoStack() {
    static UndoableStack stack;
    return stack;
}

}  // namespace kinemo
