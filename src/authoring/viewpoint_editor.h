#pragma once
// The viewpoint editor without a window, and the logic of the viewpoint list. The editor makes
// or edits the target of a camera flight: a new viewpoint takes the camera as the author has
// moved it, hangs under the scene root ("Fixed") or under the workpart ("Move With Workpart", its
// pose carried into the workpart's frame, so that it follows the part), and its step is pushed
// as one undo entry. Cancel leaves no trace: the candidate is dropped and the camera shown
// before is shown again. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/command_table.h"
#include "core/undoable_operation.h"

namespace kinemo {

class EditStepOrGroupOperation;
class EngineSession;
class GroupNode;
class Node;
class ViewPoint;
class ViewpointAnimationObject;

// A new viewpoint hung into the tree and listed; undo takes it out again and keeps it.
class AddViewpointOperation : public UndoableOperation {
public:
    AddViewpointOperation(std::unique_ptr<ViewPoint> viewpoint, GroupNode& parent);
    ~AddViewpointOperation() override;
    bool canDo() const override { return held_ != nullptr; }
    bool canUndo() const override { return viewpoint != nullptr && held_ == nullptr; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Add Viewpoint"; }

    ViewPoint* viewpoint = nullptr;

private:
    std::unique_ptr<Node> held_;  // while out of the tree
    GroupNode* parent_ = nullptr;
};

class ViewpointEditor {
public:
    enum class Movement { Fixed, MoveWithWorkpart };

    // For a new viewpoint step (withStep) or a bare new viewpoint; workpart may be none.
    static std::unique_ptr<ViewpointEditor> forNew(EngineSession& session, Node* workpart, bool withStep);
    // For an existing viewpoint step, through an edit operation held until ok(); its viewpoint
    // becomes current.
    static std::unique_ptr<ViewpointEditor> forEdit(EngineSession& session, ViewpointAnimationObject& step,
                                                    std::string& refusal);
    ~ViewpointEditor();
    ViewpointEditor(const ViewpointEditor&) = delete;
    ViewpointEditor& operator=(const ViewpointEditor&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Movement movement() const { return movement_; }
    // False when the choice is not open (no workpart, or an existing viewpoint).
    bool setMovement(Movement movement);
    bool movementEditable() const { return candidate_ != nullptr; }
    bool canMoveWithWorkpart() const { return workpart_ != nullptr && candidate_ != nullptr; }
    // The duration field: enabled once there is a step. Text that is no number is refused; a
    // negative number becomes 0.
    bool durationEnabled() const { return step_ != nullptr; }
    bool setDuration(std::string_view text);
    std::string durationText() const;
    ViewpointAnimationObject* step() const { return step_; }

    CommandOutcome ok();
    void cancel();
    bool finished() const { return finished_; }

private:
    explicit ViewpointEditor(EngineSession& session);
    bool stale() const;

    EngineSession& session_;
    std::uint64_t document_;
    GroupNode* workpart_ = nullptr;
    std::unique_ptr<ViewPoint> candidate_;
    ViewPoint* existing_ = nullptr;
    std::unique_ptr<ViewpointAnimationObject> owned_;
    std::unique_ptr<EditStepOrGroupOperation> operation_;
    ViewpointAnimationObject* step_ = nullptr;
    ViewPoint* previousCurrent_ = nullptr;
    float previousPose_[7] = {0, 0, 0, 0, 0, 1, 0};
    std::string name_ = "New ViewPoint";
    Movement movement_ = Movement::Fixed;
    bool finished_ = false;
};

// The viewpoints of the list that hang in the tree, in list order: what the viewpoint list window
// shows and what scripts count from 0.
std::vector<ViewPoint*> listedViewpoints();
// A viewpoint by its position in listedViewpoints() (digits) or by its name in the current
// language; none with error set.
ViewPoint* findViewpoint(std::string_view argument, std::string& error);
// Why viewpoint cannot be removed, or empty: "Cannot remove viewpoint because of dependencies in
// animation!" when a step flies to it, "Cannot remove viewpoint because last left!".
std::string removalBlocker(const ViewPoint& viewpoint);
// The list window's label: the name in the current language, "(*)" after it when it cannot be
// removed.
std::string viewpointListLabel(const ViewPoint& viewpoint);
// Renames in the current language, as one undo entry.
CommandOutcome renameViewpoint(EngineSession& session, ViewPoint& viewpoint, const std::string& name);
// Takes the viewpoint out of the tree with a DeleteViewpointOperation; refused with the blocker.
CommandOutcome removeViewpoint(EngineSession& session, ViewPoint& viewpoint);
// The current camera placed at a world position and orientation (axis, angle in radians), as
// navigating would leave it.
CommandOutcome placeCamera(EngineSession& session, const double position[3], const float rotation[4]);

}  // namespace kinemo
