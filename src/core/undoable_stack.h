#pragma once
// The one undo stack of the program: every edit of the author in order, the position of the last
// one applied, and the position at which the document was last saved or loaded. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo {

class UndoableStack {
public:
    // The value of saved() once the saved document can no longer be reached by undo and redo:
    // its edits fell off the redo tail. Only saving, loading or a new document leave it.
    static constexpr std::int32_t kSavedUnreachable = -2;

    UndoableStack() = default;
    UndoableStack(const UndoableStack&) = delete;
    UndoableStack& operator=(const UndoableStack&) = delete;

    // Records an operation the caller has applied successfully: the redo tail is deleted, the
    // operation becomes current and the change listener is called.
    void push(std::unique_ptr<UndoableOperation> operation);
    // Applies the operation and pushes it; when it fails (it has reported why) it is deleted and
    // the stack, redo tail included, stays as it was. True when pushed.
    bool apply(std::unique_ptr<UndoableOperation> operation);
    // Reverts the current operation, or re-applies the one after it; nothing happens when there is
    // none, when it cannot be reverted or applied now (an undo barrier) or when it fails.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // "Undo " or "Redo " and the operation's name, else "Can't Undo" / "Can't Redo" in the language
    // of the user interface.
    std::string undoLabel() const;
    std::string redoLabel() const;

    // Deletes every operation; the document counts as saved (loading, a new document).
    void clear();
    void markSaved();
    // Takes the last operation off the stack and hands it to the caller, which moves it into a
    // group; current stays on an applied operation. nullptr when the stack is empty.
    std::unique_ptr<UndoableOperation> dropTop();

    // Index of the last applied operation; -1 when none is.
    std::int32_t current() const { return current_; }
    // current() when the document was last saved or loaded, or kSavedUnreachable.
    std::int32_t saved() const { return saved_; }
    // Whether the document differs from the one last saved or loaded.
    bool modified() const { return current_ != saved_; }
    std::size_t size() const { return operations_.size(); }
    // The operation at index; nullptr outside the stack.
    const UndoableOperation* operation(std::int32_t index) const { return at(index); }
    const UndoableOperation* top() const { return operations_.empty() ? nullptr : operations_.back().get(); }

    // Called after every change of the stack, so that the menus, buttons and window title can
    // follow it. An empty function calls nothing.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    void changed();
    UndoableOperation* at(std::int32_t index) const;

    std::vector<std::unique_ptr<UndoableOperation>> operations_;
    std::int32_t current_ = -1;
    std::int32_t saved_ = -1;
    std::function<void()> listener_;
};

// The stack of the program.
UndoableStack& undoStack();

}  // namespace kinemo
