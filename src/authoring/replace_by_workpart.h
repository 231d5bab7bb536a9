#pragma once
// "Replace Animated Object by Workpart": the steps of a range that animate a part get a copy that
// animates the workpart instead, swapped in as one undoable edit.
#include <memory>
#include <string>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo {

class AnimationAtom;
class Node;
class UndoableStack;
class WorkpartSelection;

// Swaps a step of a chapter for another in the same place; undo swaps back. Holds whichever of the
// two is out of the chapter.
class ReplaceStepOperation : public UndoableOperation {
public:
    ReplaceStepOperation(AnimationAtom& oldStep, std::unique_ptr<AnimationAtom> newStep);
    ~ReplaceStepOperation() override;
    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Replace step"; }

private:
    bool swap(AnimationAtom* in, std::unique_ptr<AnimationAtom>& out);
    AnimationAtom* oldStep_;
    AnimationAtom* newStep_;
    std::unique_ptr<AnimationAtom> held_;  // the step now out of the chapter
};

// Replaces the component of every step of range that has one by the one workpart, as one group
// on stack. Refusals: "Select workpart" (no workpart), "Cannot handle multiple workparts", "No
// steps were modified". Returns the message, empty when the edit was made.
std::string replaceAnimatedObjectByWorkpart(const std::vector<AnimationAtom*>& range,
                                            const WorkpartSelection& workparts, UndoableStack& stack);

}  // namespace kinemo
