#include "animation/animation_operations.h"

#include <algorithm>

#include "animation/animation_group.h"
#include "animation/animation_group_ref.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "core/messages.h"
#include "core/undoable_stack.h"
#include "scene/err_tree_manipulation.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"
#include "text/text_holder.h"
#include "text/translator.h"

namespace kinemo {

namespace {

struct BatchState {
    int depth = 0;
    bool wasEnabled = true;
    std::vector<AnimationGroup*> touched;
    AnimationAtom* shown = nullptr;
};

BatchState& batch() {
    static BatchState instance;
    return instance;
}

std::int32_t structureMask() {
    return animationState().updateVisibilityOnSelection ? KindAll : KindAll & ~KindVisibility;
}

bool inTree(const AnimationAtom* atom) {
    const AnimationGroup* parent = atom ? atom->parentChapter() : nullptr;
    return parent && parent->holdsChild(atom);
}

bool isChapterKind(const AnimationAtom& atom) { return atom.asAnimationGroup() != nullptr; }

// Puts atom (kept in the detached store) into chapter at position; on refusal it stays kept.
bool insertKept(AnimationGroup& chapter, AnimationAtom* atom, long position) {
    std::unique_ptr<AnimationAtom> taken = takeDetached(atom);
    if (!taken) return false;
    if (chapter.insertChild(taken, position)) return true;
    keepDetached(std::move(taken));
    return false;
}

bool removeToStore(AnimationGroup& chapter, AnimationAtom* atom) {
    std::unique_ptr<AnimationAtom> taken = chapter.removeChild(atom);
    if (!taken) return false;
    keepDetached(std::move(taken));
    return true;
}

}  // namespace

void showStep(AnimationAtom* item) {
    AnimationState& s = animationState();
    if (!item || !s.animationEnabled || !item->isUsed()) return;
    if (AnimationGroup* chapter = item->asAnimationGroup()) {
        if (chapter->contentKind() != AnimationGroup::HoldsSteps) return;
        setCurrentSection(chapter);
        chapter->positionAtPercent(0, structureMask());
        return;
    }
    AnimationGroup* chapter = item->parentChapter();
    if (!chapter || chapter->contentKind() != AnimationGroup::HoldsSteps) return;
    if (s.currentChapter != chapter) setCurrentSection(chapter);
    chapter->runToAtom(item, structureMask());
}

AnimationEditBatch::AnimationEditBatch() {
    BatchState& b = batch();
    if (b.depth++ > 0) return;
    AnimationState& s = animationState();
    b.wasEnabled = s.animationEnabled;
    b.touched.clear();
    b.shown = nullptr;
    // Inserting and removing rebuild timelines only while animation is enabled.
    s.animationEnabled = false;
}

AnimationEditBatch::~AnimationEditBatch() {
    BatchState& b = batch();
    if (--b.depth > 0) return;
    AnimationState& s = animationState();
    s.animationEnabled = b.wasEnabled;
    std::vector<AnimationGroup*> touched;
    touched.swap(b.touched);
    chapterTreeChanged();
    if (!s.animationEnabled) return;
    for (AnimationGroup* chapter : touched) rebuildTimelines(*chapter);
    showStep(b.shown);
}

bool AnimationEditBatch::active() { return batch().depth > 0; }

void chapterEdited(AnimationGroup* chapter, AnimationAtom* item) {
    BatchState& b = batch();
    if (b.depth == 0) {
        AnimationEditBatch one;
        chapterEdited(chapter, item);
        return;
    }
    if (chapter && std::find(b.touched.begin(), b.touched.end(), chapter) == b.touched.end())
        b.touched.push_back(chapter);
    b.shown = item;
}

bool AnimationOperationGroup::doOperation() {
    AnimationEditBatch edits;
    return UndoableOperationGroup::doOperation();
}

bool AnimationOperationGroup::undoOperation() {
    AnimationEditBatch edits;
    return UndoableOperationGroup::undoOperation();
}

AddStepOperation::AddStepOperation(std::unique_ptr<AnimationAtom> added, AnimationAtom* reference_, bool insertAfter)
    : atom(added.get()), reference(reference_) {
    keepDetached(std::move(added));
    AnimationGroup& root = rootChapter();
    if (root.childCount() > 0 || (atom && isChapterKind(*atom) && insertAfter)) {
        if (!reference) {
            chapter = &root;
            position = 0;
        } else if (AnimationGroup* group = reference->asAnimationGroup(); group && !insertAfter) {
            chapter = group;
            position = 0;
        } else {
            chapter = reference->parentChapter();
            position = chapter ? std::int32_t(chapter->indexOf(reference) + 1) : 0;
        }
        return;
    }
    auto made = std::make_unique<AnimationGroup>(nullptr, true);
    made->addTranslation(Translator::translate("New Animation Group"), Translator::currentLanguage());
    newChapter = made.get();
    chapter = newChapter;
    position = 0;
    keepDetached(std::move(made));
}

bool AddStepOperation::canDo() const { return atom != nullptr && chapter != nullptr && isDetached(atom); }

bool AddStepOperation::canUndo() const { return inTree(atom); }

bool AddStepOperation::doOperation() {
    if (!canDo()) return false;
    AnimationEditBatch edits;
    AnimationGroup& root = rootChapter();
    if (newChapter && !insertKept(root, newChapter, 0)) return false;
    if (!insertKept(*chapter, atom, position)) {
        if (newChapter) removeToStore(root, newChapter);
        return false;
    }
    chapterEdited(chapter, atom);
    return true;
}

bool AddStepOperation::undoOperation() {
    if (!canUndo()) return false;
    AnimationEditBatch edits;
    AnimationGroup* parent = atom->parentChapter();
    removeToStore(*parent, atom);
    if (newChapter && inTree(newChapter)) removeToStore(*newChapter->parentChapter(), newChapter);
    chapterEdited(newChapter ? &rootChapter() : parent, reference);
    return true;
}

DeleteAnimationAtomOperation::DeleteAnimationAtomOperation(AnimationAtom* atom_, const std::string& mode)
    : atom(atom_) {
    const bool isChapter = atom && isChapterKind(*atom);
    if (mode == "cut")
        label = isChapter ? "Cut Animation Group" : "Cut Animation";
    else
        label = isChapter ? "Delete Animation Group" : "Delete Animation";
    if (!atom) return;
    chapter = atom->parentChapter();
    if (chapter) position = std::int32_t(chapter->indexOf(atom));
}

bool DeleteAnimationAtomOperation::canDo() const { return atom && position != -1 && chapter; }

bool DeleteAnimationAtomOperation::doOperation() {
    if (!canDo() || chapter->indexOf(atom) < 0) return false;
    AnimationEditBatch edits;
    AnimationAtom* next = chapter->child(std::size_t(chapter->indexOf(atom)) + 1);
    removeToStore(*chapter, atom);
    chapterEdited(chapter, next);
    return true;
}

bool DeleteAnimationAtomOperation::undoOperation() {
    if (!canUndo()) return false;
    AnimationEditBatch edits;
    if (!insertKept(*chapter, atom, position)) {
        reportMessage("Error in Undo delete", 1, true);
        return false;
    }
    chapterEdited(chapter, atom);
    return true;
}

DeleteViewpointOperation::DeleteViewpointOperation(std::unique_ptr<Node> removed, GroupNode* parent, long index)
    : viewpoint(dynamic_cast<ViewPoint*>(removed.get())), held_(std::move(removed)), parent_(parent), index_(index) {}

DeleteViewpointOperation::~DeleteViewpointOperation() = default;

bool DeleteViewpointOperation::canDo() const { return viewpoint && parent_; }

bool DeleteViewpointOperation::canUndo() const { return viewpoint && parent_ && held_; }

bool DeleteViewpointOperation::doOperation() {
    if (!canDo()) return false;
    // The list has taken it out before pushing; redo takes it out again.
    if (held_) return true;
    std::unique_ptr<Node> taken;
    if (!runTreeEdit([&] { taken = parent_->removeChild(viewpoint); }) || !taken) return false;
    held_ = std::move(taken);
    return true;
}

bool DeleteViewpointOperation::undoOperation() {
    if (!canUndo()) return false;
    Node* node = held_.get();
    std::unique_ptr<Node> back = std::move(held_);
    if (runTreeEdit([&] { parent_->insertChild(std::move(back), index_, true); }) && parent_->indexOf(node) >= 0)
        return true;
    if (back) held_ = std::move(back);
    return false;
}

RenameViewpointOperation::RenameViewpointOperation(ViewPoint* viewpoint_, std::string language, std::string name)
    : viewpoint(viewpoint_), language_(std::move(language)), new_(std::move(name)) {}

bool RenameViewpointOperation::canDo() const { return viewpoint != nullptr && !new_.empty(); }

bool RenameViewpointOperation::doOperation() {
    if (!canDo()) return false;
    if (!before_) before_ = std::make_unique<TextHolder>(viewpoint->names());
    viewpoint->names().addTranslation(new_, language_);
    return true;
}

bool RenameViewpointOperation::undoOperation() {
    if (!canUndo()) return false;
    viewpoint->names() = *before_;
    return true;
}

std::string editLabel(const AnimationAtom& item) {
    if (item.asAnimationGroup()) return "Edit Animation Group";
    switch (item.kindMask()) {
        case KindMoveContainer:
            return "Edit Move Step";
        case KindText:
            return "Edit Text Step";
        case KindViewpoint:
            return "Edit Viewpoint Step";
        case KindColor:
            return "Edit Color Step";
        default:
            break;
    }
    if (dynamic_cast<const PauseAnimationObject*>(&item)) return "Edit Pause Step";
    logLine("EditStepOrGroupOperation(), Warning: Step type is not editable");
    return {};
}

EditStepOrGroupOperation::EditStepOrGroupOperation(AnimationAtom* oldItem_, std::unique_ptr<AnimationAtom> newItem_,
                                                   std::string label_)
    : oldItem(oldItem_), newItem(newItem_.get()), label(std::move(label_)) {
    keepDetached(std::move(newItem_));
}

bool EditStepOrGroupOperation::canDo() const { return oldItem && newItem && !label.empty(); }

bool EditStepOrGroupOperation::swap(AnimationAtom* out, AnimationAtom* in) {
    AnimationGroup* chapter = out->parentChapter();
    const long index = chapter ? chapter->indexOf(out) : -1;
    if (index < 0 || !isDetached(in)) {
        reportMessage("Error in EditStepOrGroupOperation", 1, true);
        return false;
    }
    AnimationEditBatch edits;
    removeToStore(*chapter, out);
    if (!insertKept(*chapter, in, index)) {
        insertKept(*chapter, out, index);
        return false;
    }
    chapterEdited(chapter, in);
    return true;
}

bool EditStepOrGroupOperation::doOperation() { return canDo() && swap(oldItem, newItem); }

bool EditStepOrGroupOperation::undoOperation() { return canUndo() && swap(newItem, oldItem); }

EditGroupNameOperation::EditGroupNameOperation(AnimationGroup* chapter_, std::string language, std::string title)
    : chapter(chapter_), language_(std::move(language)), new_(std::move(title)) {}

bool EditGroupNameOperation::canDo() const { return chapter != nullptr && !new_.empty(); }

bool EditGroupNameOperation::doOperation() {
    if (!canDo()) return false;
    if (!before_) before_ = std::make_unique<TextHolder>(static_cast<const TextHolder&>(*chapter));
    chapter->addTranslation(new_, language_);
    chapterTreeChanged();
    return true;
}

bool EditGroupNameOperation::undoOperation() {
    if (!canUndo()) return false;
    static_cast<TextHolder&>(*chapter) = *before_;
    chapterTreeChanged();
    return true;
}

MoveUpOrDownOperation::MoveUpOrDownOperation(AnimationAtom* atom_, bool up_)
    : atom(atom_), up(up_), label(up_ ? "Move 1 Up" : "Move 1 Down") {
    if (!atom) return;
    chapter_ = atom->parentChapter();
    if (chapter_) index_ = chapter_->indexOf(atom);
}

bool MoveUpOrDownOperation::canDo() const {
    if (!atom || !chapter_ || index_ < 0 || chapter_->indexOf(atom) != index_) return false;
    return up ? atom->canMoveUp() : atom->canMoveDown();
}

bool MoveUpOrDownOperation::canUndo() const {
    if (!atom || !chapter_ || index_ < 0 || chapter_->indexOf(atom) != index_ + (up ? -1 : 1)) return false;
    return up ? atom->canMoveDown() : atom->canMoveUp();
}

bool MoveUpOrDownOperation::doOperation() {
    if (!canDo()) return false;
    AnimationEditBatch edits;
    if (!chapter_->moveChild(atom, up)) return false;
    chapterEdited(chapter_, atom);
    return true;
}

bool MoveUpOrDownOperation::undoOperation() {
    if (!canUndo()) return false;
    AnimationEditBatch edits;
    if (!chapter_->moveChild(atom, !up)) return false;
    chapterEdited(chapter_, atom);
    return true;
}

NewAnimationGroupOperation::NewAnimationGroupOperation(AnimationGroup* parent_, std::int32_t position_,
                                                       const std::string& title_)
    : parent(parent_), position(position_), title(title_) {
    if (!parent) {
        logLine("NewAnimationGroupOperation(), warning: NULL argument");
        return;
    }
    auto made = std::make_unique<AnimationGroup>(nullptr, true);
    made->addTranslation(title, Translator::currentLanguage());
    chapter = made.get();
    keepDetached(std::move(made));
}

bool NewAnimationGroupOperation::canUndo() const { return chapter && parent && parent->holdsChild(chapter); }

bool NewAnimationGroupOperation::doOperation() {
    if (!canDo()) return false;
    AnimationEditBatch edits;
    if (!insertKept(*parent, chapter, position)) return false;
    chapterEdited(parent, chapter);
    return true;
}

bool NewAnimationGroupOperation::undoOperation() {
    if (!canUndo()) return false;
    AnimationEditBatch edits;
    removeToStore(*parent, chapter);
    chapterEdited(parent, nullptr);
    return true;
}

PasteAnimationAtomOperation::PasteAnimationAtomOperation(AnimationAtom* source_, AnimationAtom* target_)
    : source(source_), target(target_) {
    if (!source) return;
    const bool sourceIsChapter = isChapterKind(*source);
    label = sourceIsChapter ? "Paste Animation Group" : "Paste Animation";
    if (AnimationGroup* played = source->asAnimationGroup(); played && played->isUsed()) {
        // The chapter stays where it is and plays a second time at the new place.
        auto reference = std::make_unique<AnimationGroupRef>(nullptr, true);
        reference->setGroup(played);
        source = reference.get();
        keepDetached(std::move(reference));
    }
    const bool pastesChapter = isChapterKind(*source);
    if (!target) {
        chapter = &rootChapter();
        position = std::int32_t(chapter->childCount());
    } else if (AnimationGroup* group = target->asAnimationGroup()) {
        if (pastesChapter && group->contentKind() == AnimationGroup::HoldsSteps && group != rootChapterIfAny() &&
            group->parentChapter()) {
            chapter = group->parentChapter();
            position = std::int32_t(chapter->indexOf(group) + 1);
        } else {
            chapter = group;
            position = 0;
        }
    } else {
        chapter = target->parentChapter();
        position = chapter ? std::int32_t(chapter->indexOf(target) + 1) : 0;
    }
}

bool PasteAnimationAtomOperation::canDo() const {
    if (!chapter) return false;
    return pasted ? isDetached(pasted) : source != nullptr;
}

bool PasteAnimationAtomOperation::canUndo() const { return pasted && inTree(pasted); }

bool PasteAnimationAtomOperation::doOperation() {
    if (!canDo()) return false;
    AnimationEditBatch edits;
    if (!pasted) {
        // A cut item comes back itself; anything still in use (or inside a cut chapter) is copied.
        if (source->isUsed() || !isDetached(source)) {
            std::unique_ptr<AnimationAtom> copy = source->clone();
            if (!copy) {
                reportMessage("Cannot paste " + source->getName(), 1, true);
                return false;
            }
            copy->setParent(nullptr);
            copy->ensureUniqueId(*source);
            pasted = copy.get();
            keepDetached(std::move(copy));
        } else {
            pasted = source;
        }
    }
    if (!insertKept(*chapter, pasted, position)) return false;
    chapterEdited(chapter, pasted);
    return true;
}

bool PasteAnimationAtomOperation::undoOperation() {
    if (!canUndo()) return false;
    AnimationEditBatch edits;
    AnimationGroup* parent = pasted->parentChapter();
    removeToStore(*parent, pasted);
    chapterEdited(parent, target);
    return true;
}

bool RunSimultaneouslyOperation::canDo() const { return atom && atom->parentChapter(); }

bool RunSimultaneouslyOperation::doOperation() {
    if (!canDo()) return false;
    atom->dowait = !atom->dowait;
    chapterEdited(atom->parentChapter(), atom);
    return true;
}

std::unique_ptr<UndoableOperation> deleteAtom(AnimationAtom* atom, std::string mode) {
    if (!atom) {
        logLine("DeleteAnimationAtomOperation.deleteAtom(), Warning: animAtom == NULL");
        return nullptr;
    }
    if (mode != "del" && mode != "cut") {
        logLine("DeleteAnimationAtomOperation.deleteAtom(), Warning: non-valid mode");
        mode = "del";
    }
    auto operation = std::make_unique<DeleteAnimationAtomOperation>(atom, mode);
    if (!operation->doOperation()) return nullptr;
    return operation;
}

namespace {

bool move(AnimationAtom* atom, bool up, UndoableStack& stack) {
    if (!atom) {
        logLine(up ? "MoveUpOrDownOperation.moveUp(), warning: null argument\n"
                   : "MoveUpOrDownOperation.moveDown(), warning: null argument\n");
        return false;
    }
    // A move that cannot be done is not pushed: it could never be undone either.
    return stack.apply(std::make_unique<MoveUpOrDownOperation>(atom, up));
}

}  // namespace

bool moveUp(AnimationAtom* atom, UndoableStack& stack) { return move(atom, true, stack); }

bool moveDown(AnimationAtom* atom, UndoableStack& stack) { return move(atom, false, stack); }

std::vector<AnimationAtom*> addSteps(std::unique_ptr<AnimationAtom> step, const std::vector<Node*>& components,
                                     UndoableStack& stack, UndoableOperationGroup* outer) {
    std::vector<AnimationAtom*> added;
    if (!step || components.empty()) return added;
    const bool lastWaits = step->dowait;
    // The copies are made from the given step, which stays alive (in the tree, the detached
    // store or here) until the last one is made.
    const AnimationAtom* model = step.get();
    Node* const ownComponent = step->getComponent();
    std::unique_ptr<AnimationAtom> refused;
    std::vector<std::unique_ptr<UndoableOperation>> operations;
    AnimationAtom* reference = selectedItem();
    {
        AnimationEditBatch edits;
        for (std::size_t i = 0; i < components.size(); ++i) {
            Node* component = components[i];
            std::unique_ptr<AnimationAtom> made = step && component == ownComponent ? std::move(step) : model->clone();
            if (!made || !made->setComponent(component)) {
                reportMessage("No Animation step was generated  for " + (component ? component->getName() : "") +
                                  " because object type is not supperted for this operation",
                              2, true);
                if (made.get() == model) refused = std::move(made);
                continue;
            }
            made->dowait = i + 1 == components.size() ? lastWaits : false;
            AnimationAtom* raw = made.get();
            // Each step goes after the one before, so the steps keep the components' order.
            auto operation = std::make_unique<AddStepOperation>(std::move(made), reference, false);
            if (!operation->doOperation()) {
                if (raw == model) refused = takeDetached(raw);
                continue;
            }
            operations.push_back(std::move(operation));
            added.push_back(raw);
            reference = raw;
        }
    }
    if (operations.empty()) return added;
    std::unique_ptr<UndoableOperation> result;
    if (operations.size() == 1) {
        result = std::move(operations.front());
    } else {
        auto group = std::make_unique<AnimationOperationGroup>();
        for (auto& operation : operations) group->add(std::move(operation));
        result = std::move(group);
    }
    if (outer)
        outer->add(std::move(result));
    else
        stack.push(std::move(result));
    return added;
}

}  // namespace kinemo
