/*
 * Runs an interactive colour edit in one of three modes: a colour step (new or edited), a direct
 * recolouring of parts, or the scene background. A factory chooses the mode and fills the editor,
 * and collectShapes saves each affected shape's material in looks_. Every later change through
 * setColour or choose is previewed by showChange, which restores those looks and applies the
 * current MaterialChange again. ok or cancel ends the edit once: ok turns it into an undo-stack
 * entry or added steps, and cancel puts the saved looks or background back.
 */
#include "authoring/colour_editor.h"

#include <algorithm>
#include <cmath>

#include "animation/animation_group.h"
#include "animation/animation_operations.h"
#include "animation/colour_steps.h"
#include "animation/editing_selection.h"
#include "authoring/engine_session.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/undoable_default_operation.h"
#include "core/undoable_stack.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"

namespace kinemo {

namespace {

// Collects node itself if it is a shape, then the shapes in every subtree below it. Recursion
// stops past depth 1000, so deeper shapes are left out.
void shapesBelow(Node& node, std::vector<Node*>& out, int depth) {
    if (depth > 1000) return;
    if (node.asShapeNode()) out.push_back(&node);
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) shapesBelow(*g->child(i), out, depth + 1);
}

Material& materialOf(Node& shape) { return shape.asShapeNode()->appearance().material(); }

int toField(float v) { return clampColourField(std::llround(double(v) * 255.0)); }

}  // namespace

// Out-of-range values are clamped rather than refused: -4 gives 0 and 300 gives 255.
int clampColourField(long long value) { return int(std::clamp<long long>(value, 0, 255)); }

std::optional<int> parseColourField(std::string_view text) {
    long long value = 0;
    // A number must start the text, and only spaces and tabs may follow it. "12 " is accepted as
    // 12, "12a" is refused, and "999" is clamped to 255.
    std::size_t used = parseLongPrefix(text, value);
    if (used == 0) return std::nullopt;
    while (used < text.size() && (text[used] == ' ' || text[used] == '\t')) ++used;
    if (used != text.size()) return std::nullopt;
    return clampColourField(value);
}

BackgroundColorOperation::BackgroundColorOperation(std::array<float, 3> before, std::array<float, 3> after, Setter set)
    : before_(before), after_(after), set_(std::move(set)) {}

// Both directions return false when there is no setter.
bool BackgroundColorOperation::doOperation() {
    if (!set_) return false;
    set_(after_);
    return true;
}

bool BackgroundColorOperation::undoOperation() {
    if (!set_) return false;
    set_(before_);
    return true;
}

// The document number is captured here; stale compares it with the session's current number on
// each call.
ColourEditor::ColourEditor(EngineSession& session, ColourEditorMode mode)
    : session_(session), document_(session.documentNumber()), mode_(mode) {}

// The shapes it shows the change on belong to the document it was opened on.
bool ColourEditor::stale() const { return document_ != session_.documentNumber(); }

ColourEditor::~ColourEditor() = default;

std::unique_ptr<ColourEditor> ColourEditor::forNewStep(EngineSession& session,
                                                       std::unique_ptr<ColorAnimationObject> step,
                                                       const std::vector<Node*>& workparts, std::string& refusal) {
    // The first workpart must be a non-null group, because it becomes the step's component.
    if (workparts.empty() || !workparts.front() || !workparts.front()->asGroupNode() || !step) {
        refusal = workparts.empty() ? "Select workpart" : "Selected workparts are not groups";
        return nullptr;
    }
    std::unique_ptr<ColourEditor> e(new ColourEditor(session, ColourEditorMode::Step));
    // The editor owns the new step until ok hands it to addSteps. step_ points to the same object,
    // and choose and setColour edit it through that pointer.
    e->workparts_ = workparts;
    e->owned_ = std::move(step);
    e->step_ = e->owned_.get();
    e->step_->setComponent(workparts.front());
    e->collectShapes(workparts);
    e->colourFromChange();
    return e;
}

std::unique_ptr<ColourEditor> ColourEditor::forEdit(EngineSession& session, ColorAnimationObject& step,
                                                    std::string& refusal) {
    Node* part = step.getComponent();
    if (!part) {
        refusal = "Can't edit";
        return nullptr;
    }
    // The existing step is left untouched while editing. Changes go to a clone, and operation_
    // holds the clone together with the original step for ok to apply.
    std::unique_ptr<AnimationAtom> copy = step.clone();
    auto* edited = dynamic_cast<ColorAnimationObject*>(copy.get());
    if (!edited) {
        refusal = "Can't edit";
        return nullptr;
    }
    copy->ensureUniqueId(step);
    std::unique_ptr<ColourEditor> e(new ColourEditor(session, ColourEditorMode::Step));
    e->workparts_ = {part};
    e->step_ = edited;
    e->operation_ = std::make_unique<EditStepOrGroupOperation>(&step, std::move(copy), editLabel(step));
    e->collectShapes(e->workparts_);
    e->colourFromChange();
    // An edited step's change is previewed at once, so the parts show its colour while the dialog
    // is open.
    e->showChange();
    return e;
}

std::unique_ptr<ColourEditor> ColourEditor::forParts(EngineSession& session, const std::vector<Node*>& workparts,
                                                     std::string& refusal) {
    std::vector<Node*> shapes;
    // Only the first workpart is searched, both to decide whether recolouring is possible and for
    // the starting colour. collectShapes then records the shapes under all the workparts.
    if (!workparts.empty() && workparts.front()) shapesBelow(*workparts.front(), shapes, 0);
    if (shapes.empty()) {
        refusal = "Color Dialog cannot colorize this part";
        return nullptr;
    }
    std::unique_ptr<ColourEditor> e(new ColourEditor(session, ColourEditorMode::Direct));
    e->workparts_ = workparts;
    e->collectShapes(workparts);
    const Colour& d = materialOf(*shapes.front()).diffuse();
    e->colour_ = {toField(d[0]), toField(d[1]), toField(d[2])};
    return e;
}

std::unique_ptr<ColourEditor> ColourEditor::forBackground(EngineSession& session) {
    std::unique_ptr<ColourEditor> e(new ColourEditor(session, ColourEditorMode::Background));
    // Without a scene, storedBackground_ is not set here, and the dialog starts from its current
    // value.
    if (Scene* scene = session.scene())
        e->storedBackground_ = {scene->skyColor[0], scene->skyColor[1], scene->skyColor[2]};
    e->colour_ = {toField(e->storedBackground_[0]), toField(e->storedBackground_[1]), toField(e->storedBackground_[2])};
    return e;
}

void ColourEditor::collectShapes(const std::vector<Node*>& parts) {
    std::vector<Node*> shapes;
    for (Node* part : parts)
        if (part) shapesBelow(*part, shapes, 0);
    for (Node* shape : shapes) {
        // A shape reached through several workparts is recorded once and keeps its first saved
        // look.
        const bool known = std::any_of(looks_.begin(), looks_.end(), [&](const auto& l) { return l.first == shape; });
        if (!known) looks_.emplace_back(shape, materialOf(*shape));
    }
}

void ColourEditor::restoreLooks() {
    // Puts each saved material back on its shape, undoing earlier previews.
    for (auto& [shape, look] : looks_) materialOf(*shape).copyValues(look, true);
}

// In step mode the step's own change is edited; in direct mode, a change held by the editor.
const MaterialChange& ColourEditor::change() const { return step_ ? step_->change : directChange_; }

void ColourEditor::colourFromChange() {
    const MaterialChange& c = change();
    // A non-negative first component means a colour is set, shown as direction times intensity,
    // where a negative intensity counts as 1. For example, direction (1, 0.5, 0) at 0.8 gives
    // (204, 102, 0). With no colour set, the first saved shape's diffuse colour is shown.
    if (c.colourDirection[0] >= 0) {
        const float intensity = c.diffuseIntensity >= 0 ? c.diffuseIntensity : 1.0f;
        colour_ = {toField(c.colourDirection[0] * intensity), toField(c.colourDirection[1] * intensity),
                   toField(c.colourDirection[2] * intensity)};
        return;
    }
    if (!looks_.empty()) {
        const Colour& d = looks_.front().second.diffuse();
        colour_ = {toField(d[0]), toField(d[1]), toField(d[2])};
    }
}

void ColourEditor::showChange() {
    if (stale()) return;
    if (mode_ == ColourEditorMode::Background) {
        session_.setBackground(colour_[0] / 255.0f, colour_[1] / 255.0f, colour_[2] / 255.0f);
        return;
    }
    const MaterialChange& c = change();
    // Restoring first makes every preview start from the saved materials, so repeated changes
    // never compound.
    session_.changeScene([&] {
        restoreLooks();
        for (auto& [shape, look] : looks_) materialOf(*shape).applyChange(c, false);
    });
}

std::string ColourEditor::title() const {
    const std::string name = workparts_.empty() || !workparts_.front() ? std::string() : workparts_.front()->getName();
    switch (mode_) {
        case ColourEditorMode::Step:
            return "Edit Color Of " + name;
        case ColourEditorMode::Direct:
            return "Change Color Of " + name;
        case ColourEditorMode::Background:
            return "Edit Background Color";
    }
    return {};
}

bool ColourEditor::isBlink() const { return dynamic_cast<const BlinkAnimationAtom*>(step_) != nullptr; }

// Background mode offers no entries and direct mode only the first three. Steps add timing rows:
// blink steps their on time, off time and count, other steps their transition time.
std::vector<ColourEntryRow> ColourEditor::entries() const {
    std::vector<ColourEntryRow> rows;
    if (mode_ == ColourEditorMode::Background) return rows;
    rows.push_back({ColourEntry::Direct, "Default: Direct Color Selection"});
    rows.push_back({ColourEntry::ResetColor, "Reset Color"});
    rows.push_back({ColourEntry::ResetTransparency, "Reset Transparency"});
    if (!step_) return rows;
    if (const auto* blink = dynamic_cast<const BlinkAnimationAtom*>(step_)) {
        rows.push_back({ColourEntry::OnTime, "Set On-BlinkTime" + formatC(" (%3.1f)", blink->onDuration)});
        rows.push_back({ColourEntry::OffTime, "Set Off-BlinkTime" + formatC(" (%3.1f)", blink->offDuration)});
        rows.push_back({ColourEntry::BlinkCount,
                        "Set Blink Count" + formatC(blink->dowait ? " (%d)" : " (%d, no wait)", int(blink->numCycle))});
    } else {
        const double d = step_->getRunTime();
        // "no wait" is shown only when the run time is non-zero.
        const bool noWait = !step_->dowait && d != 0;
        rows.push_back({ColourEntry::TransitionTime,
                        "Set Transition Time" + formatC(noWait ? " (%3.1f, no wait)" : " (%3.1f)", d)});
    }
    return rows;
}

std::string ColourEditor::question(ColourEntry entry) const {
    switch (entry) {
        case ColourEntry::TransitionTime:
            return "Enter Transition Time [sec]";
        case ColourEntry::OnTime:
            return "On-BlinkTime [sec]";
        case ColourEntry::OffTime:
            return "Off-BlinkTime [sec]";
        case ColourEntry::BlinkCount:
            return "Number of Blink Cycles";
        default:
            return {};
    }
}

std::string ColourEditor::initialAnswer(ColourEntry entry) const {
    const auto* blink = dynamic_cast<const BlinkAnimationAtom*>(step_);
    switch (entry) {
        case ColourEntry::TransitionTime:
            return step_ ? formatC("%f", step_->getRunTime()) : std::string();
        case ColourEntry::OnTime:
            return blink ? formatC("%f", blink->onDuration) : std::string();
        case ColourEntry::OffTime:
            return blink ? formatC("%f", blink->offDuration) : std::string();
        case ColourEntry::BlinkCount:
            return blink ? formatC("%d", int(blink->numCycle)) : std::string();
        default:
            return {};
    }
}

bool ColourEditor::choose(ColourEntry entry, std::optional<double> answer) {
    if (finished_) return false;
    MaterialChange& c = step_ ? step_->change : directChange_;
    auto* blink = dynamic_cast<BlinkAnimationAtom*>(step_);
    const bool asks = entry == ColourEntry::TransitionTime || entry == ColourEntry::OnTime ||
                      entry == ColourEntry::OffTime || entry == ColourEntry::BlinkCount;
    // An entry that asks for a value needs a finite answer; otherwise nothing changes and false is
    // returned.
    if (asks && (!answer || !std::isfinite(*answer))) return false;
    // Times and counts are never negative, and bounded so that a run time stays finite.
    const double seconds = asks ? std::clamp(*answer, 0.0, kMaxBlinkSeconds) : 0.0;
    switch (entry) {
        case ColourEntry::Direct:
            return true;
        case ColourEntry::ResetColor:
            if (mode_ == ColourEditorMode::Background) return false;
            c.setColorDirection({MaterialChange::kRestore, 0, 0});
            c.diffuseIntensity = MaterialChange::kRestore;
            break;
        case ColourEntry::ResetTransparency:
            if (mode_ == ColourEditorMode::Background) return false;
            c.transparency = MaterialChange::kRestore;
            break;
        case ColourEntry::TransitionTime:
            // The transition time applies only to steps that do not blink, and it is only floored
            // at zero here.
            if (!step_ || blink) return false;
            step_->setDuration(std::max(*answer, 0.0));
            return true;
        case ColourEntry::OnTime:
            if (!blink) return false;
            blink->onDuration = seconds;
            return true;
        case ColourEntry::OffTime:
            if (!blink) return false;
            blink->offDuration = seconds;
            return true;
        case ColourEntry::BlinkCount:
            if (!blink) return false;
            // The count is rounded to the nearest whole number by adding 0.5 and kept within 0 to
            // kMaxBlinkCycles: 2.6 gives 3 and 2.4 gives 2.
            blink->numCycle = std::int32_t(std::clamp(*answer + 0.5, 0.0, double(kMaxBlinkCycles)));
            return true;
    }
    // Only the two reset entries reach this point. They alter the change, so the shown colour and
    // the preview are refreshed.
    colourFromChange();
    showChange();
    return true;
}

void ColourEditor::setColour(long long red, long long green, long long blue) {
    if (finished_) return;
    colour_ = {clampColourField(red), clampColourField(green), clampColourField(blue)};
    if (mode_ != ColourEditorMode::Background) {
        MaterialChange& c = step_ ? step_->change : directChange_;
        // The largest field becomes the intensity, and the colour is stored as a direction scaled
        // to it. (200, 100, 0) gives direction (1, 0.5, 0) and intensity 200/255, which
        // colourFromChange turns back into (200, 100, 0).
        const float top = float(std::max({colour_[0], colour_[1], colour_[2]}));
        if (top > 0) {
            c.setColorDirection({colour_[0] / top, colour_[1] / top, colour_[2] / top});
            c.diffuseIntensity = top / 255.0f;
        } else {
            // Black: any direction at no intensity.
            c.colourDirection = {1.0f, 1.0f, 1.0f};
            c.diffuseIntensity = 0.0f;
        }
    }
    // In background mode only colour_ changes, and showChange passes it to the session.
    showChange();
}

CommandOutcome ColourEditor::ok() {
    if (finished_) return {CommandStatus::Refused, "The colour editor is closed"};
    // The editor is marked finished before the stale check, so a stale editor is closed too and
    // later calls are refused.
    finished_ = true;
    if (stale()) return {CommandStatus::Refused, "The document has changed"};
    UndoableStack& stack = session_.undoStack();
    switch (mode_) {
        case ColourEditorMode::Background: {
            const std::array<float, 3> after{colour_[0] / 255.0f, colour_[1] / 255.0f, colour_[2] / 255.0f};
            EngineSession& session = session_;
            auto set = [&session](const std::array<float, 3>& c) { session.setBackground(c[0], c[1], c[2]); };
            // The operation holds the background as it was when the editor opened and the new one;
            // applying it sets the new colour.
            stack.apply(std::make_unique<BackgroundColorOperation>(storedBackground_, after, set));
            return {};
        }
        case ColourEditorMode::Direct: {
            // The previewed materials are committed as they stand.
            session_.changeScene([&] {
                for (auto& [shape, look] : looks_) materialOf(*shape).commit();
            });
            // A direct recolouring cannot be taken back: the stack gets a barrier.
            stack.push(std::make_unique<UndoableDefaultOperation>("Color Change"));
            return {};
        }
        case ColourEditorMode::Step:
            break;
    }
    CommandOutcome outcome;
    session_.changeScene([&] {
        // The scene's looks change only through playback.
        restoreLooks();
        // An edit applies the prepared operation. A new step is handed to addSteps with the
        // workparts, and the last step added becomes the selection.
        if (operation_) {
            if (!stack.apply(std::move(operation_))) outcome = {CommandStatus::Refused, "Can't edit"};
            return;
        }
        const std::vector<AnimationAtom*> added = addSteps(std::move(owned_), workparts_, stack);
        if (added.empty())
            outcome = {CommandStatus::Refused, "No steps were added"};
        else
            select(added.back());
    });
    return outcome;
}

void ColourEditor::cancel() {
    if (finished_) return;
    finished_ = true;
    if (stale()) return;
    // Cancelling puts back the background stored when the editor opened, or the saved materials.
    if (mode_ == ColourEditorMode::Background) {
        session_.setBackground(storedBackground_[0], storedBackground_[1], storedBackground_[2]);
        return;
    }
    session_.changeScene([&] { restoreLooks(); });
}

}  // namespace kinemo
