#include "animation/editing_selection.h"

#include <algorithm>
#include <unordered_map>

#include "animation/animation_group.h"
#include "core/messages.h"

namespace kinemo {

namespace {

std::unordered_map<const AnimationAtom*, std::unique_ptr<AnimationAtom>>& store() {
    static std::unordered_map<const AnimationAtom*, std::unique_ptr<AnimationAtom>> instance;
    return instance;
}

void refreshViews(AnimationAtom* item) {
    AnimationState& s = animationState();
    if (s.stepSelected && item) s.stepSelected(item);
}

bool selectionLive(const EditingSelection& s) {
    if (!s.selectedChapter || s.anchorIndex < 0) return false;
    return s.selectedChapter == rootChapterIfAny() || s.selectedChapter->isUsed();
}

}  // namespace

void keepDetached(std::unique_ptr<AnimationAtom> atom) {
    if (!atom) return;
    const AnimationAtom* key = atom.get();
    store()[key] = std::move(atom);
}

std::unique_ptr<AnimationAtom> takeDetached(AnimationAtom* atom) {
    auto found = store().find(atom);
    if (found == store().end()) return nullptr;
    std::unique_ptr<AnimationAtom> taken = std::move(found->second);
    store().erase(found);
    return taken;
}

bool isDetached(const AnimationAtom* atom) { return store().count(atom) != 0; }

void clearDetachedSteps() {
    clipboard().clear();
    clearSelection();
    // A chapter and a reference to it unhook themselves from each other in either order.
    store().clear();
}

EditingSelection& editingSelection() {
    static EditingSelection instance;
    return instance;
}

void clearSelection() { editingSelection() = EditingSelection{}; }

bool select(AnimationAtom* item, bool extend) {
    EditingSelection& s = editingSelection();
    if (!item) {
        clearSelection();
        return true;
    }
    if (!item->isUsed() || !item->parentChapter()) {
        reportMessage("Cannot select unused unimation step", 1, true);
        clearSelection();
        return false;
    }
    AnimationGroup* chapter = item->parentChapter();
    const auto index = std::int32_t(chapter->indexOf(item));
    if (extend && !selectionLive(s)) extend = false;
    if (extend) {
        if (chapter != s.selectedChapter) {
            reportMessage("Cannot select across multiple animation groups", 1, true);
            select(item, false);
            return false;
        }
        if (s.focusIndex != index) {
            s.focusIndex = index;
            refreshViews(item);
        }
        return true;
    }
    if (s.selectedChapter == chapter && s.anchorIndex == index && (s.focusIndex == index || s.focusIndex < 0))
        return true;
    s.selectedChapter = chapter;
    s.anchorIndex = s.focusIndex = index;
    refreshViews(item);
    return true;
}

void selectRange(AnimationGroup& chapter, std::int32_t first, std::int32_t last) {
    EditingSelection& s = editingSelection();
    s.selectedChapter = &chapter;
    s.anchorIndex = first;
    s.focusIndex = last;
    refreshViews(chapter.child(std::size_t(last)));
}

std::vector<AnimationAtom*> selectedRange() {
    const EditingSelection& s = editingSelection();
    std::vector<AnimationAtom*> out;
    if (!selectionLive(s)) return out;
    const std::int32_t focus = s.focusIndex < 0 ? s.anchorIndex : s.focusIndex;
    const long count = long(s.selectedChapter->childCount());
    const long first = std::min<long>(s.anchorIndex, focus);
    const long last = std::min<long>(std::max<long>(s.anchorIndex, focus), count - 1);
    for (long i = first; i <= last; ++i) out.push_back(s.selectedChapter->child(std::size_t(i)));
    return out;
}

AnimationAtom* selectedItem() {
    const EditingSelection& s = editingSelection();
    if (!selectionLive(s)) return nullptr;
    const std::int32_t index = s.focusIndex < 0 ? s.anchorIndex : s.focusIndex;
    return s.selectedChapter->child(std::size_t(index));
}

std::vector<AnimationAtom*>& clipboard() {
    static std::vector<AnimationAtom*> instance;
    return instance;
}

}  // namespace kinemo
