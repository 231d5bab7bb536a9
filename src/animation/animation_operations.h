#pragma once
// The undoable edits of the chapter tree. Constructing an operation records what it will do and
// changes nothing; doOperation applies it (and is the redo), so a command builds one and hands
// it to UndoableStack::apply or to a group. An operation whose canDo is false does nothing and
// answers false, so the stack never keeps an edit that changed nothing. Steps taken out of the
// tree go to the detached-step store (editing_selection.h), never back to the operation: the
// clipboard may still point at them after the operation is gone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/undoable_operation.h"
#include "core/undoable_operation_group.h"
#include "text/text_holder.h"

namespace kinemo {

class AnimationAtom;
class AnimationGroup;
class GroupNode;
class Node;
class UndoableStack;
class ViewPoint;

// After an operation has changed the tree: a used chapter that holds steps becomes current at
// its start, a used step's chapter runs to the step. Nothing while animation is disabled.
void showStep(AnimationAtom* item);

// Edits in a batch do not rebuild timelines one by one: the chapters they touch are rebuilt
// once when the outermost batch ends, and the last step changed is shown then.
class AnimationEditBatch {
public:
    AnimationEditBatch();
    ~AnimationEditBatch();
    AnimationEditBatch(const AnimationEditBatch&) = delete;
    AnimationEditBatch& operator=(const AnimationEditBatch&) = delete;
    static bool active();
};
// An operation changed chapter (and wants item shown): rebuilt now, or when the batch ends.
void chapterEdited(AnimationGroup* chapter, AnimationAtom* item);

// A group whose members run in one batch, on do and on undo alike.
class AnimationOperationGroup : public UndoableOperationGroup {
public:
    using UndoableOperationGroup::UndoableOperationGroup;
    bool doOperation() override;
    bool undoOperation() override;
};

class AddStepOperation : public UndoableOperation {
public:
    // The destination follows reference (may be null); in an empty animation a chapter "New
    // Animation Group" is made for the step.
    AddStepOperation(std::unique_ptr<AnimationAtom> atom, AnimationAtom* reference, bool insertAfter = false);
    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Add Step"; }

    AnimationAtom* atom = nullptr;
    AnimationAtom* reference = nullptr;
    std::int32_t position = 0;
    AnimationGroup* chapter = nullptr;
    AnimationGroup* newChapter = nullptr;
};

class DeleteAnimationAtomOperation : public UndoableOperation {
public:
    // mode "del" or "cut" chooses the label.
    DeleteAnimationAtomOperation(AnimationAtom* atom, const std::string& mode);
    bool canDo() const override;
    bool canUndo() const override { return canDo(); }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return label; }

    AnimationAtom* atom = nullptr;
    std::int32_t position = -1;
    AnimationGroup* chapter = nullptr;
    std::string label;
};

// Pushed by the viewpoint list after it has taken viewpoint out of parent at index: the first
// doOperation finds it removed already; undo puts it back at index, redo takes it out again.
class DeleteViewpointOperation : public UndoableOperation {
public:
    DeleteViewpointOperation(std::unique_ptr<Node> removed, GroupNode* parent, long index);
    ~DeleteViewpointOperation() override;
    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Remove Viewpoint"; }

    ViewPoint* viewpoint = nullptr;

private:
    std::unique_ptr<Node> held_;  // while removed
    GroupNode* parent_ = nullptr;
    long index_ = -1;
};

// Renames a viewpoint in one language, so that the rename counts as a change of the document.
class RenameViewpointOperation : public UndoableOperation {
public:
    RenameViewpointOperation(ViewPoint* viewpoint, std::string language, std::string name);
    bool canDo() const override;
    bool canUndo() const override { return viewpoint != nullptr && before_ != nullptr; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Rename Viewpoint"; }

    ViewPoint* viewpoint = nullptr;

private:
    std::string language_;
    std::string new_;
    std::unique_ptr<TextHolder> before_;  // every name as it was, once applied
};

// The edit label of item's kind ("Edit Text Step", ...); empty, with a log line, for kinds that
// cannot be edited.
std::string editLabel(const AnimationAtom& item);

// newItem takes oldItem's place (same chapter, same index).
class EditStepOrGroupOperation : public UndoableOperation {
public:
    // label empty: "Replace step".
    EditStepOrGroupOperation(AnimationAtom* oldItem, std::unique_ptr<AnimationAtom> newItem, std::string label = {});
    bool canDo() const override;
    bool canUndo() const override { return canDo(); }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return label; }

    AnimationAtom* oldItem = nullptr;
    AnimationAtom* newItem = nullptr;
    std::string label;

private:
    bool swap(AnimationAtom* out, AnimationAtom* in);
};

// "Edit Group Name": the chapter's title in one language, changed in place, so that references,
// the current chapter and the clipboard keep pointing at the chapter.
class EditGroupNameOperation : public UndoableOperation {
public:
    EditGroupNameOperation(AnimationGroup* chapter, std::string language, std::string title);
    bool canDo() const override;
    bool canUndo() const override { return chapter != nullptr && before_ != nullptr; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Edit Animation Group"; }

    AnimationGroup* chapter = nullptr;

private:
    std::string language_;
    std::string new_;
    std::unique_ptr<TextHolder> before_;
};

class MoveUpOrDownOperation : public UndoableOperation {
public:
    MoveUpOrDownOperation(AnimationAtom* atom, bool up);
    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return label; }

    AnimationAtom* atom = nullptr;
    bool up = true;
    std::string label;

private:
    AnimationGroup* chapter_ = nullptr;
    long index_ = -1;
};

class NewAnimationGroupOperation : public UndoableOperation {
public:
    // A new chapter titled title (current language) for parent at position.
    NewAnimationGroupOperation(AnimationGroup* parent, std::int32_t position, const std::string& title);
    bool canDo() const override { return chapter && parent; }
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "New Animation Group"; }

    AnimationGroup* chapter = nullptr;
    AnimationGroup* parent = nullptr;
    std::int32_t position = 0;
    std::string title;
};

// Pastes a clipboard item after target (a step) or into or after target (a chapter); with no
// target it is appended to the root. An item no chapter lists (cut) is moved in, a step still in
// use is cloned, a chapter still in use is played again through a new chapter reference.
class PasteAnimationAtomOperation : public UndoableOperation {
public:
    PasteAnimationAtomOperation(AnimationAtom* source, AnimationAtom* target);
    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return label; }

    AnimationAtom* source = nullptr;
    AnimationAtom* pasted = nullptr;
    AnimationAtom* target = nullptr;
    AnimationGroup* chapter = nullptr;
    std::int32_t position = 0;
    std::string label;
};

// "Run Simultaneously": toggles whether the next step waits for atom.
class RunSimultaneouslyOperation : public UndoableOperation {
public:
    explicit RunSimultaneouslyOperation(AnimationAtom* atom) : atom(atom) {}
    bool canDo() const override;
    bool canUndo() const override { return canDo(); }
    bool doOperation() override;
    bool undoOperation() override { return doOperation(); }
    std::string getName() const override { return "Run Simultaneously"; }

    AnimationAtom* atom = nullptr;
};

// Factories of the structure editor. deleteAtom applies a delete ("del" or "cut") and hands it
// back for the caller to push or group; null when nothing was removed. moveUp / moveDown apply
// and push a move; false when nothing moved (and nothing was pushed).
std::unique_ptr<UndoableOperation> deleteAtom(AnimationAtom* atom, std::string mode);
bool moveUp(AnimationAtom* atom, UndoableStack& stack);
bool moveDown(AnimationAtom* atom, UndoableStack& stack);

// One step per component, each referenced to the selected item: the given step for its own
// component, clones for the others; all but the last run together with the next. Applied and
// pushed, or added to outer (already applied) when given. Returns the steps added.
std::vector<AnimationAtom*> addSteps(std::unique_ptr<AnimationAtom> step, const std::vector<Node*>& components,
                                     UndoableStack& stack, UndoableOperationGroup* outer = nullptr);

}  // namespace kinemo
