#pragma once
// An edit the author can take back. The command that makes the edit builds the operation and
// applies it (directly, or through UndoableStack::apply); the stack only undoes and redoes it.
// Problems inside an edit (a refused tree change, say) are reported by the operation itself,
// which then answers false, so that nothing above it counts the edit as done.
#include <string>

#include "core/basic_object.h"

namespace kinemo {

class UndoableOperation : public BasicObject {
public:
    // Whether the operation can be (re)applied, or reverted, in the present state.
    virtual bool canDo() const = 0;
    virtual bool canUndo() const = 0;
    // Applies (also for redo) or reverts the operation; false when it failed, which the operation
    // has reported and which leaves the document as it was before the call.
    virtual bool doOperation() = 0;
    virtual bool undoOperation() = 0;
    // The label shown after "Undo " or "Redo ".
    virtual std::string getName() const = 0;
};

}  // namespace kinemo
