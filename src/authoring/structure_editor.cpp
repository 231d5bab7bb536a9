#include "authoring/structure_editor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "animation/animation_group.h"
#include "animation/animation_operations.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "animation/text_step.h"
#include "animation/visibility_steps.h"
#include "authoring/engine_session.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "scene/node.h"
#include "text/translator.h"

namespace kinemo {

namespace {

CommandOutcome refused(std::string message) { return {CommandStatus::Refused, std::move(message)}; }

CommandOutcome edited(EngineSession& session, const std::function<CommandOutcome()>& edit) {
    CommandOutcome outcome;
    session.changeScene([&] { outcome = edit(); });
    return outcome;
}

bool parsePosition(std::string_view text, long& position) {
    if (text.empty() || text.size() > 9) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    return error == std::errc() && end == text.data() + text.size() && position >= 1;
}

// Applies operations built one after the other (each sees the tree the previous one left) as one
// undo entry; when one fails, those applied are taken back and nothing is pushed.
class EntryBuilder {
public:
    explicit EntryBuilder(std::string groupLabel) : label_(std::move(groupLabel)) {}
    bool apply(std::unique_ptr<UndoableOperation> operation) {
        if (!operation || !operation->doOperation()) return false;
        applied_.push_back(std::move(operation));
        return true;
    }
    // An operation its factory has applied already.
    bool keep(std::unique_ptr<UndoableOperation> operation) {
        if (!operation) return false;
        applied_.push_back(std::move(operation));
        return true;
    }
    void rollBack() {
        for (auto it = applied_.rbegin(); it != applied_.rend(); ++it) (*it)->undoOperation();
        applied_.clear();
    }
    // A single operation is its own entry, under its own label.
    void push(UndoableStack& stack) {
        if (applied_.size() == 1) {
            stack.push(std::move(applied_.front()));
        } else if (!applied_.empty()) {
            auto group = std::make_unique<AnimationOperationGroup>(label_);
            for (auto& operation : applied_) group->add(std::move(operation));
            stack.push(std::move(group));
        }
        applied_.clear();
    }

private:
    std::string label_;
    std::vector<std::unique_ptr<UndoableOperation>> applied_;
};

CommandOutcome addStep(EngineSession& session, std::unique_ptr<AnimationAtom> step) {
    AnimationAtom* raw = step.get();
    auto operation = std::make_unique<AddStepOperation>(std::move(step), selectedItem(), false);
    if (!session.undoStack().apply(std::move(operation))) return refused("Cannot add " + raw->getName() + " here");
    select(raw);
    return {};
}

AnimationGroup* selectedChapterItem() {
    AnimationAtom* item = selectedItem();
    return item ? item->asAnimationGroup() : nullptr;
}

}  // namespace

bool parseMilliseconds(std::string_view text, long& milliseconds, std::string& error) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long value = 0;
    bool digits = !text.empty() && text.size() <= 10;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
        digits = failure == std::errc() && end == text.data() + text.size();
    }
    if (!digits) {
        error = "Not a number of milliseconds: " + std::string(text);
        return false;
    }
    if (value > kMaxMilliseconds) {
        error = "At most " + std::to_string(kMaxMilliseconds) + " ms: " + std::string(text);
        return false;
    }
    milliseconds = value;
    return true;
}

CommandOutcome selectByPath(std::string_view path) {
    if (path.empty()) {
        clearSelection();
        return {};
    }
    const std::string whole(path);
    AnimationGroup* chapter = &rootChapter();
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (slash == std::string_view::npos) {
            const std::size_t dots = part.find("..");
            long first = 0;
            long last = 0;
            if (!parsePosition(part.substr(0, dots), first) ||
                (dots != std::string_view::npos && !parsePosition(part.substr(dots + 2), last)))
                return {CommandStatus::BadArgument, "not a position: " + whole};
            if (dots == std::string_view::npos) last = first;
            if (std::size_t(std::max(first, last)) > chapter->childCount())
                return {CommandStatus::BadArgument, "no item at " + whole};
            selectRange(*chapter, std::int32_t(first - 1), std::int32_t(last - 1));
            return {};
        }
        long position = 0;
        if (!parsePosition(part, position)) return {CommandStatus::BadArgument, "not a position: " + whole};
        AnimationAtom* item = chapter->child(std::size_t(position - 1));
        if (!item || !item->asAnimationGroup()) return {CommandStatus::BadArgument, "no chapter at " + whole};
        chapter = item->asAnimationGroup();
        path.remove_prefix(slash + 1);
    }
}

std::string pathOf(const AnimationAtom* item) {
    if (!item || !item->isUsed()) return {};
    std::string path;
    for (const AnimationAtom* at = item; at->parentChapter(); at = at->parentChapter()) {
        const std::string here = std::to_string(at->parentChapter()->indexOf(at) + 1);
        path = path.empty() ? here : here + "/" + path;
    }
    return path;
}

CommandOutcome newChapter(EngineSession& session, const std::string& title) {
    if (title.empty()) return {CommandStatus::BadArgument, kNewChapterQuestion};
    return edited(session, [&]() -> CommandOutcome {
        AnimationGroup* parent = &rootChapter();
        std::int32_t position = std::int32_t(parent->childCount());
        AnimationAtom* item = selectedItem();
        AnimationAtom* after = item && !item->asAnimationGroup() ? item->parentChapter() : item;
        if (after && after->parentChapter()) {
            parent = after->parentChapter();
            position = std::int32_t(parent->indexOf(after) + 1);
        }
        auto operation = std::make_unique<NewAnimationGroupOperation>(parent, position, title);
        AnimationGroup* made = operation->chapter;
        if (!session.undoStack().apply(std::move(operation))) return refused("Cannot add an animation group here");
        select(made);
        return {};
    });
}

CommandOutcome copySelection() {
    const std::vector<AnimationAtom*> range = selectedRange();
    if (range.empty()) return refused("Nothing selected");
    clipboard() = range;
    return {};
}

namespace {

CommandOutcome removeSelection(EngineSession& session, const std::string& mode) {
    const std::vector<AnimationAtom*> range = selectedRange();
    if (range.empty()) return refused("Nothing selected");
    if (mode == "cut") clipboard() = range;
    return edited(session, [&]() -> CommandOutcome {
        EntryBuilder entry("Cut group");
        {
            AnimationEditBatch edits;
            for (AnimationAtom* item : range) {
                if (!entry.keep(deleteAtom(item, mode))) {
                    entry.rollBack();
                    return refused("Cannot remove " + item->getName());
                }
            }
        }
        entry.push(session.undoStack());
        clearSelection();
        return {};
    });
}

}  // namespace

CommandOutcome cutSelection(EngineSession& session) { return removeSelection(session, "cut"); }

CommandOutcome deleteSelection(EngineSession& session) { return removeSelection(session, "del"); }

bool canPaste() { return !clipboard().empty(); }

CommandOutcome pasteClipboard(EngineSession& session) {
    if (clipboard().empty()) return refused("The clipboard is empty");
    const std::vector<AnimationAtom*> items = clipboard();
    return edited(session, [&]() -> CommandOutcome {
        AnimationAtom* target = selectedItem();
        EntryBuilder entry("Paste group");
        {
            AnimationEditBatch edits;
            // Each goes right after the target: the last first, so they end up in clipboard order.
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                if (!entry.apply(std::make_unique<PasteAnimationAtomOperation>(*it, target))) {
                    entry.rollBack();
                    return refused("Cannot paste " + (*it)->getName() + " here");
                }
            }
        }
        entry.push(session.undoStack());
        return {};
    });
}

CommandOutcome moveSelected(EngineSession& session, bool up) {
    AnimationAtom* item = selectedItem();
    if (!item) return refused("Nothing selected");
    return edited(session, [&]() -> CommandOutcome {
        if (!(up ? moveUp(item, session.undoStack()) : moveDown(item, session.undoStack())))
            return refused(up ? "Cannot move the first step up" : "Cannot move the last step down");
        select(item);
        return {};
    });
}

CommandOutcome runSimultaneously(EngineSession& session) {
    AnimationAtom* item = selectedItem();
    if (!item) return refused("Nothing selected");
    return edited(session, [&]() -> CommandOutcome {
        if (!session.undoStack().apply(std::make_unique<RunSimultaneouslyOperation>(item)))
            return refused("Cannot change " + item->getName());
        return {};
    });
}

CommandOutcome renameSelectedChapter(EngineSession& session, const std::string& title) {
    AnimationGroup* chapter = selectedChapterItem();
    if (!chapter) return refused("Select an animation group");
    if (title.empty()) return {CommandStatus::BadArgument, kNewChapterQuestion};
    return edited(session, [&]() -> CommandOutcome {
        auto operation = std::make_unique<EditGroupNameOperation>(chapter, Translator::currentLanguage(), title);
        if (!session.undoStack().apply(std::move(operation))) return refused("Cannot rename " + chapter->getName());
        return {};
    });
}

CommandOutcome toggleUpdateVisibility(EngineSession& session) {
    AnimationState& s = animationState();
    s.updateVisibilityOnSelection = !s.updateVisibilityOnSelection;
    AnimationAtom* item = selectedItem();
    if (!s.updateVisibilityOnSelection || !item) return {};
    AnimationGroup* chapter = item->parentChapter();
    if (!chapter) return refused("Parent animation group is NULL");
    session.changeScene([&] { chapter->runToAtom(item, KindAll); });
    return {};
}

long stopOverhang(const AnimationGroup& chapter, long index) {
    if (chapter.childCount() == 0) return 0;
    index = std::min(index, long(chapter.childCount()) - 1);
    double a = 0;
    double b = 0;
    for (long i = index; i >= 0; --i) {
        AnimationAtom* child = chapter.child(std::size_t(i));
        if (child->isStop()) break;
        const double d = child->getRunTime();
        if (child->dowait)
            b += d;
        else if (d - b > a)
            a = d - b;
    }
    return a >= 0.1 ? long(std::lround(a * 1000)) : long(a * 1000);
}

CommandOutcome addStop(EngineSession& session, StopQuestion question) {
    return edited(session, [&]() -> CommandOutcome {
        AnimationAtom* item = selectedItem();
        const long overhang = item && !item->asAnimationGroup()
                                  ? stopOverhang(*item->parentChapter(), item->parentChapter()->indexOf(item))
                                  : 0;
        if (overhang > 1) {
            bool insert = question == StopQuestion::AnswerOk;
            if (question == StopQuestion::Ask) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "Incomplete parallel move before stop. Parallel moves would continue after stop. \n"
                              "Do you want to insert %d ms wait before stop?",
                              int(overhang));
                insert = platform().showMessageBox({text, "Stop", MessageIcon::Question, MessageButtons::OkCancel,
                                                    MessageAnswer::Cancel}) == MessageAnswer::Ok;
            }
            if (insert) {
                CommandOutcome pause =
                    addStep(session, std::make_unique<PauseAnimationObject>(nullptr, true, overhang));
                if (pause.status != CommandStatus::Done) return pause;
            }
        }
        return addStep(session, std::make_unique<StopAnimationObject>(nullptr, true));
    });
}

CommandOutcome addPause(EngineSession& session, std::string_view milliseconds) {
    long ms = 0;
    std::string error;
    if (!parseMilliseconds(milliseconds, ms, error)) return {CommandStatus::BadArgument, error};
    return edited(session, [&] { return addStep(session, std::make_unique<PauseAnimationObject>(nullptr, true, ms)); });
}

CommandOutcome addText(EngineSession& session, const std::string& text) {
    return edited(session, [&] {
        auto step = std::make_unique<TextAnimationObject>(nullptr, true);
        step->addTranslation(text, Translator::currentLanguage());
        return addStep(session, std::move(step));
    });
}

CommandOutcome addVisibility(EngineSession& session, const std::vector<Node*>& parts, bool appear) {
    if (parts.empty()) return refused("Select workpart");
    return edited(session, [&]() -> CommandOutcome {
        std::unique_ptr<AnimationAtom> step;
        if (appear)
            step = std::make_unique<AppearAnimationObject>(nullptr, true);
        else
            step = std::make_unique<DisappearAnimationObject>(nullptr, true);
        const std::vector<AnimationAtom*> added = addSteps(std::move(step), parts, session.undoStack());
        if (added.empty()) return refused("No steps were added");
        select(added.back());
        return {};
    });
}

CommandOutcome editSelectedText(EngineSession& session, const std::string& text) {
    auto* step = dynamic_cast<TextAnimationObject*>(selectedItem());
    if (!step) return refused("Select a text step");
    return edited(session, [&]() -> CommandOutcome {
        std::unique_ptr<AnimationAtom> copy = step->clone();
        auto* changed = dynamic_cast<TextAnimationObject*>(copy.get());
        if (!changed) return refused("Can't edit");
        changed->addTranslation(text, Translator::currentLanguage());
        copy->ensureUniqueId(*step);
        auto operation = std::make_unique<EditStepOrGroupOperation>(step, std::move(copy), editLabel(*step));
        if (!session.undoStack().apply(std::move(operation))) return refused("Can't edit");
        return {};
    });
}

CommandOutcome editSelectedPause(EngineSession& session, std::string_view milliseconds) {
    long ms = 0;
    std::string error;
    if (!parseMilliseconds(milliseconds, ms, error)) return {CommandStatus::BadArgument, error};
    auto* step = dynamic_cast<PauseAnimationObject*>(selectedItem());
    if (!step) return refused("Select a pause step");
    return edited(session, [&]() -> CommandOutcome {
        std::unique_ptr<AnimationAtom> copy = step->clone();
        auto* changed = dynamic_cast<PauseAnimationObject*>(copy.get());
        if (!changed) return refused("Can't edit");
        changed->setDelay(ms);
        copy->ensureUniqueId(*step);
        auto operation = std::make_unique<EditStepOrGroupOperation>(step, std::move(copy), editLabel(*step));
        if (!session.undoStack().apply(std::move(operation))) return refused("Can't edit");
        return {};
    });
}

}  // namespace kinemo
