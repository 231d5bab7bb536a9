#include "authoring/replace_by_workpart.h"

#include "animation/animation_atom.h"
#include "animation/animation_group.h"
#include "authoring/picking.h"
#include "core/undoable_operation_group.h"
#include "core/undoable_stack.h"

namespace kinemo {

ReplaceStepOperation::ReplaceStepOperation(AnimationAtom& oldStep, std::unique_ptr<AnimationAtom> newStep)
    : oldStep_(&oldStep), newStep_(newStep.get()), held_(std::move(newStep)) {}

ReplaceStepOperation::~ReplaceStepOperation() = default;

bool ReplaceStepOperation::canDo() const {
    const AnimationGroup* chapter = oldStep_->parentChapter();
    return held_.get() == newStep_ && chapter != nullptr && chapter->holdsChild(oldStep_);
}

bool ReplaceStepOperation::canUndo() const {
    const AnimationGroup* chapter = newStep_->parentChapter();
    return held_.get() == oldStep_ && chapter != nullptr && chapter->holdsChild(newStep_);
}

bool ReplaceStepOperation::swap(AnimationAtom* in, std::unique_ptr<AnimationAtom>& out) {
    AnimationAtom* leaving = in == newStep_ ? oldStep_ : newStep_;
    AnimationGroup* chapter = leaving->parentChapter();
    if (chapter == nullptr) return false;
    const long position = chapter->indexOf(leaving);
    if (position < 0) return false;
    std::unique_ptr<AnimationAtom> entering = std::move(out);
    if (!chapter->insertChild(entering, position)) {
        // Refused (reported by the chapter): the step stays with the operation.
        out = std::move(entering);
        return false;
    }
    out = chapter->removeChild(leaving);
    return true;
}

bool ReplaceStepOperation::doOperation() { return canDo() && swap(newStep_, held_); }

bool ReplaceStepOperation::undoOperation() { return canUndo() && swap(oldStep_, held_); }

std::string replaceAnimatedObjectByWorkpart(const std::vector<AnimationAtom*>& range,
                                            const WorkpartSelection& workparts, UndoableStack& stack) {
    if (workparts.empty()) return "Select workpart";
    if (workparts.nodes().size() > 1) return "Cannot handle multiple workparts";
    Node* workpart = workparts.nodes().front();
    auto group = std::make_unique<UndoableOperationGroup>("Replace step");
    for (AnimationAtom* step : range) {
        if (step == nullptr || step->getComponent() == nullptr || step->parentChapter() == nullptr) continue;
        std::unique_ptr<AnimationAtom> copy = step->clone();
        if (!copy || !copy->setComponent(workpart)) continue;
        group->add(std::make_unique<ReplaceStepOperation>(*step, std::move(copy)));
    }
    if (group->members().empty()) return "No steps were modified";
    if (!stack.apply(std::move(group))) return "No steps were modified";
    return {};
}

}  // namespace kinemo
