#pragma once
// What the structure editor works on: the editing selection (a range of one chapter's children),
// the clipboard, and the store that owns every step taken out of the chapter tree by an edit.
// Cut steps, and steps removed by operations that undo may still put back, live in that store,
// so the clipboard and the undo stack may point at them for as long as the document is open;
// resetRootChapter empties all three before the tree goes.
#include <cstdint>
#include <memory>
#include <vector>

namespace kinemo {

class AnimationAtom;
class AnimationGroup;

// Takes a step that left the tree; it stays alive until it goes back in or the document goes.
void keepDetached(std::unique_ptr<AnimationAtom> atom);
// Hands back a step kept by keepDetached; none when the store does not hold it.
std::unique_ptr<AnimationAtom> takeDetached(AnimationAtom* atom);
bool isDetached(const AnimationAtom* atom);
// Deletes every kept step and empties the clipboard and the selection.
void clearDetachedSteps();

struct EditingSelection {
    AnimationGroup* selectedChapter = nullptr;
    std::int32_t anchorIndex = -1;
    std::int32_t focusIndex = -1;
};
EditingSelection& editingSelection();

// Selects item (extend: Shift held) with the rules and messages of the structure editor; none
// clears. Returns false when the item was refused or put alone instead of extending.
bool select(AnimationAtom* item, bool extend = false);
// Selects children first..last (indices in chapter, both included, in any order).
void selectRange(AnimationGroup& chapter, std::int32_t first, std::int32_t last);
void clearSelection();
// The selected children in order; empty when the selection no longer lies in the tree (an edit
// or an undo took its chapter out).
std::vector<AnimationAtom*> selectedRange();
// The child at focusIndex (anchorIndex when none); null when nothing valid is selected.
AnimationAtom* selectedItem();

// The clipboard: the very steps or chapters, in order; not owned.
std::vector<AnimationAtom*>& clipboard();

}  // namespace kinemo
