/*
 * Implements the windowless viewpoint editor and the viewpoint list's operations. forNew() or
 * forEdit() builds an editor, which records the document number and the shown camera's pose, then
 * takes a name, a movement and a duration. The editor ends in ok() or cancel(), and finished_
 * makes later calls refuse or do nothing. ok() attaches the candidate under the root or the
 * workpart, copies the camera pose into it, and pushes or applies the undo entry; cancel() shows
 * the earlier camera again. The free functions address viewpoints by position in
 * listedViewpoints() or by name.
 */
#include "authoring/viewpoint_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/animation_group.h"
#include "animation/animation_operations.h"
#include "animation/editing_selection.h"
#include "animation/viewpoint_step.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/numbers.h"
#include "core/undoable_stack.h"
#include "scene/err_tree_manipulation.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "text/text_holder.h"
#include "text/translator.h"

namespace kinemo {

namespace {

CommandOutcome refused(std::string message) { return {CommandStatus::Refused, std::move(message)}; }

// The callback returns false at the first atom aimed at viewpoint to end the walk, because found
// is overwritten on every atom visited.
bool stepFliesTo(const ViewPoint* viewpoint) {
    AnimationGroup* root = rootChapterIfAny();
    if (!root) return false;
    bool found = false;
    root->forEachDescendant([&](AnimationAtom& a) {
        found = a.targetViewpoint() == viewpoint;
        return !found;
    });
    return found;
}

// A pose is seven floats: translation x, y, z, then the four rotation values.
void keepPose(ViewPoint& v, float out[7]) {
    std::memcpy(out, v.currentTransform.translation(), 3 * sizeof(float));
    std::memcpy(out + 3, v.currentTransform.rotation(), 4 * sizeof(float));
}

void putPose(ViewPoint& v, const float pose[7]) {
    v.currentTransform.setTranslation(pose[0], pose[1], pose[2]);
    v.currentTransform.setRotation(pose[3], pose[4], pose[5], pose[6]);
}

// At most nine digits keeps std::stoul in findViewpoint() within range; an empty string is treated
// as a name.
bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// viewpoint stays a plain pointer for the operation's whole life, while held_ owns the node
// whenever it is out of the tree.
AddViewpointOperation::AddViewpointOperation(std::unique_ptr<ViewPoint> v, GroupNode& parent)
    : viewpoint(v.get()), held_(std::move(v)), parent_(&parent) {}

AddViewpointOperation::~AddViewpointOperation() = default;

bool AddViewpointOperation::doOperation() {
    if (!canDo()) return false;
    try {
        parent_->addChild(std::move(held_));
    } catch (const ErrTreeManipulation& e) {
        e.report();
        return false;
    }
    registerViewpoint(*viewpoint);
    return true;
}

bool AddViewpointOperation::undoOperation() {
    // Refuses when the viewpoint has since moved under another parent; a current viewpoint stops
    // being current before it leaves the tree.
    if (!canUndo() || viewpoint->parent() != parent_) return false;
    if (currentViewpoint() == viewpoint) setCurrentViewpoint(nullptr);
    held_ = parent_->removeChild(viewpoint);
    return held_ != nullptr;
}

// The document and the shown viewpoint's pose are recorded so cancel() can show that camera again
// where it was.
ViewpointEditor::ViewpointEditor(EngineSession& session) : session_(session), document_(session.documentNumber()) {
    previousCurrent_ = session.shownViewpoint();
    if (previousCurrent_) keepPose(*previousCurrent_, previousPose_);
}

ViewpointEditor::~ViewpointEditor() = default;

// The camera and the workpart it keeps belong to the document it was opened on.
bool ViewpointEditor::stale() const { return document_ != session_.documentNumber(); }

std::unique_ptr<ViewpointEditor> ViewpointEditor::forNew(EngineSession& session, Node* workpart, bool withStep) {
    std::unique_ptr<ViewpointEditor> e(new ViewpointEditor(session));
    Scene* scene = session.scene();
    GroupNode* group = workpart ? workpart->asGroupNode() : nullptr;
    // A workpart is kept only when it is a group other than the scene's root, super-root or top;
    // otherwise setMovement() refuses MoveWithWorkpart.
    if (group && scene && group != &scene->root() && group != &scene->superRoot() && group != &scene->top())
        e->workpart_ = group;
    e->candidate_ = std::make_unique<ViewPoint>();
    if (withStep) {
        // The editor owns the new step until ok() hands it to an AddStepOperation; step_ lets the
        // duration be set before that.
        e->owned_ = std::make_unique<ViewpointAnimationObject>(nullptr, true);
        e->step_ = e->owned_.get();
    }
    return e;
}

std::unique_ptr<ViewpointEditor> ViewpointEditor::forEdit(EngineSession& session, ViewpointAnimationObject& step,
                                                          std::string& refusal) {
    // Edits go to a clone with its own id, so the original step is untouched until ok() applies
    // the EditStepOrGroupOperation; dropping the editor drops every change.
    std::unique_ptr<AnimationAtom> copy = step.clone();
    auto* edited = dynamic_cast<ViewpointAnimationObject*>(copy.get());
    if (!edited) {
        refusal = "Can't edit";
        return nullptr;
    }
    copy->ensureUniqueId(step);
    std::unique_ptr<ViewpointEditor> e(new ViewpointEditor(session));
    e->step_ = edited;
    e->operation_ = std::make_unique<EditStepOrGroupOperation>(&step, std::move(copy), editLabel(step));
    if (ViewPoint* target = step.targetViewpoint()) {
        e->existing_ = target;
        session.changeScene([target] { activate(*target); });
        e->name_ = target->names().displayText();
        const Scene* scene = session.scene();
        const bool underRoot = scene && target->parent() == &scene->root();
        // An existing viewpoint has no candidate, so this movement is only shown: a direct child
        // of the root reads as Fixed, any other parent as MoveWithWorkpart.
        e->movement_ = underRoot ? Movement::Fixed : Movement::MoveWithWorkpart;
    } else {
        // A step that targets no viewpoint yet gets a new one, with the first selected workpart as
        // its possible parent when that node is a group.
        e->candidate_ = std::make_unique<ViewPoint>();
        if (Node* part =
                session.picking().workparts().empty() ? nullptr : session.picking().workparts().nodes().front())
            e->workpart_ = part->asGroupNode();
    }
    return e;
}

bool ViewpointEditor::setMovement(Movement movement) {
    if (!candidate_ || (movement == Movement::MoveWithWorkpart && !workpart_)) return false;
    movement_ = movement;
    return true;
}

bool ViewpointEditor::setDuration(std::string_view text) {
    if (!step_) return false;
    double seconds = 0;
    const std::size_t used = parseDoublePrefix(text, seconds);
    // Text with no numeric prefix, or a non-finite value, is refused; a negative duration such as
    // -3 is stored as 0.
    if (used == 0 || !std::isfinite(seconds)) return false;
    step_->setDuration(std::max(seconds, 0.0));
    return true;
}

std::string ViewpointEditor::durationText() const {
    // Six wide with two decimals: 2.5 shows as "  2.50".
    return step_ ? formatC("%6.2f", step_->duration()) : std::string("0.0");
}

CommandOutcome ViewpointEditor::ok() {
    if (finished_) return refused("The viewpoint editor is closed");
    Scene* scene = session_.scene();
    if (!scene) return refused("No document open");
    if (stale()) {
        finished_ = true;
        return refused("The document has changed");
    }
    // The camera pose is copied only if a viewpoint was shown when the editor opened.
    ViewPoint* camera = previousCurrent_ ? session_.shownViewpoint() : nullptr;
    // Set before the change, so a failed ok() cannot be retried and a later cancel() does nothing.
    finished_ = true;
    UndoableStack& stack = session_.undoStack();
    CommandOutcome outcome;
    session_.changeScene([&] {
        if (existing_) {
            // The viewpoint stays where it hangs; a new name is its own undo entry with the step's.
            auto group = std::make_unique<AnimationOperationGroup>(operation_->getName());
            // The rename joins only when the name is non-empty and differs. If neither it nor the
            // edit succeeds, nothing reaches the stack. Both are already done, so the group is
            // pushed, not applied.
            if (name_ != existing_->names().displayText() && !name_.empty()) {
                auto rename =
                    std::make_unique<RenameViewpointOperation>(existing_, Translator::currentLanguage(), name_);
                if (rename->doOperation()) group->add(std::move(rename));
            }
            if (operation_->doOperation()) group->add(std::move(operation_));
            if (group->members().empty()) {
                outcome = refused("Can't edit");
                return;
            }
            stack.push(std::move(group));
            return;
        }
        // Move With Workpart falls back to the root when no workpart was kept.
        GroupNode& parent = movement_ == Movement::MoveWithWorkpart && workpart_ ? *workpart_ : scene->root();
        ViewPoint* target = candidate_.get();
        auto place = [&] {
            // Through both frames: under a workpart the pose is kept in the part's frame.
            if (camera && camera != target) copyPoseFrom(*target, *camera);
            // The holder is reset so the viewpoint carries only the current-language name.
            target->names() = TextHolder();
            target->names().addTranslation(name_, Translator::currentLanguage());
            target->takeNameFromHolder();
        };
        if (!step_) {
            // A bare viewpoint is its own undo entry; it is done here, so it is pushed rather than
            // applied.
            auto add = std::make_unique<AddViewpointOperation>(std::move(candidate_), parent);
            if (!add->doOperation()) {
                outcome = refused("Cannot attach viewpoint");
                return;
            }
            place();
            stack.push(std::move(add));
            return;
        }
        try {
            parent.addChild(std::move(candidate_));
        } catch (const ErrTreeManipulation& e) {
            e.report();
            outcome = refused("Cannot attach viewpoint");
            return;
        }
        registerViewpoint(*target);
        place();
        step_->setViewpoint(target);
        // With an edit operation, step_ is the clone from forEdit(), now pointed at the new
        // viewpoint.
        if (operation_) {
            if (!stack.apply(std::move(operation_))) outcome = refused("Can't edit");
            return;
        }
        // The raw pointer is kept so the step can be selected after owned_ has gone into the
        // operation.
        AnimationAtom* added = owned_.get();
        if (!stack.apply(std::make_unique<AddStepOperation>(std::move(owned_), selectedItem(), false))) {
            outcome = refused("Cannot add the viewpoint step here");
            return;
        }
        select(added);
    });
    return outcome;
}

void ViewpointEditor::cancel() {
    if (finished_) return;
    finished_ = true;
    candidate_.reset();
    // previousCurrent_ belongs to the document the editor was opened on, so nothing is restored
    // once the document has changed.
    if (stale()) return;
    session_.changeScene([this] {
        if (!previousCurrent_) return;
        setCurrentViewpoint(previousCurrent_);
        putPose(*previousCurrent_, previousPose_);
    });
}

std::vector<ViewPoint*> listedViewpoints() {
    std::vector<ViewPoint*> out;
    for (int i = 0; i < viewpointCount(); ++i)
        if (ViewPoint* v = viewpointAt(i); v && v->parent()) out.push_back(v);
    return out;
}

ViewPoint* findViewpoint(std::string_view argument, std::string& error) {
    const std::vector<ViewPoint*> list = listedViewpoints();
    // Digits always mean a position, so "007" is index 7, and a name made only of digits can be
    // reached only by its position.
    if (allDigits(argument)) {
        const std::size_t index = std::stoul(std::string(argument));
        if (index < list.size()) return list[index];
        error = "no viewpoint at " + std::string(argument);
        return nullptr;
    }
    ViewPoint* found = nullptr;
    int matches = 0;
    // The current-language display text must match exactly and uniquely: three viewpoints named
    // Top give "3 viewpoints are named 'Top'".
    for (ViewPoint* v : list)
        if (v->names().displayText() == argument) {
            found = v;
            ++matches;
        }
    if (matches == 1) return found;
    error = matches == 0 ? "no viewpoint named '" + std::string(argument) + "'"
                         : std::to_string(matches) + " viewpoints are named '" + std::string(argument) + "'";
    return nullptr;
}

std::string removalBlocker(const ViewPoint& viewpoint) {
    if (stepFliesTo(&viewpoint)) return "Cannot remove viewpoint because of dependencies in animation!";
    // The count includes viewpoint itself, so the last listed one cannot be removed.
    if (listedViewpoints().size() <= 1) return "Cannot remove viewpoint because last left!";
    return {};
}

std::string viewpointListLabel(const ViewPoint& viewpoint) {
    std::string label = viewpoint.names().displayText();
    if (label.empty()) label = viewpoint.getName();
    if (!removalBlocker(viewpoint).empty()) label += "(*)";
    return label;
}

CommandOutcome renameViewpoint(EngineSession& session, ViewPoint& viewpoint, const std::string& name) {
    if (name.empty()) return {CommandStatus::BadArgument, "a viewpoint needs a name"};
    bool done = false;
    session.changeScene([&] {
        done = session.undoStack().apply(
            std::make_unique<RenameViewpointOperation>(&viewpoint, Translator::currentLanguage(), name));
    });
    if (!done) return refused("Cannot rename viewpoint");
    return {};
}

CommandOutcome removeViewpoint(EngineSession& session, ViewPoint& viewpoint) {
    const std::string blocker = removalBlocker(viewpoint);
    if (!blocker.empty()) return refused(blocker);
    GroupNode* parent = viewpoint.parent();
    if (!parent) return refused("Select Viewpoint!");
    session.changeScene([&] {
        // The child index is taken before removal so the DeleteViewpointOperation can put the node
        // back in the same place.
        const long index = parent->indexOf(&viewpoint);
        const bool wasCurrent = currentViewpoint() == &viewpoint;
        std::unique_ptr<Node> removed = parent->removeChild(&viewpoint);
        if (!removed) return;
        // When the current camera is removed, the first remaining listed viewpoint is activated.
        if (wasCurrent) {
            setCurrentViewpoint(nullptr);
            const std::vector<ViewPoint*> left = listedViewpoints();
            if (!left.empty()) activate(*left.front());
        }
        // Pushed, not applied, because the removal is already done.
        session.undoStack().push(std::make_unique<DeleteViewpointOperation>(std::move(removed), parent, index));
    });
    return {};
}

CommandOutcome placeCamera(EngineSession& session, const double position[3], const float rotation[4]) {
    ViewPoint* camera = session.shownViewpoint();
    if (!camera) return refused("No ViewPoint");
    session.changeScene([&] {
        setCurrentViewpoint(camera);
        camera->setWorldPose(position, rotation, false);
    });
    return {};
}

}  // namespace kinemo
