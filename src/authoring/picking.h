#pragma once
// The workpart selection and the routing of picks. A click in the view casts a ray; the shape it
// hits goes to the waiting pick handler (position or direction tool), selects a mark, or makes its
// part the workpart (Shift: adds it). A click on the background changes nothing.
#include <functional>
#include <optional>
#include <vector>

#include "authoring/pick_handler.h"
#include "render/ray_cast.h"

namespace kinemo {

class GroupNode;
class Node;

// The parts editing commands act on. Selected nodes carry the workpart flag (drawn highlighted)
// and the first one's name stands in the workpart field of the status line.
class WorkpartSelection {
public:
    ~WorkpartSelection();
    // node becomes the only workpart, or (extend) joins the selection; joining is refused with
    // "Select with shift not processed, nodes have different parents" when its parent differs
    // from the selection's, and with "Cannot combine part with workpart set" when a part and a
    // viewpoint would be mixed. False when nothing changed.
    bool select(Node& node, bool extend);
    void clear();
    // Drops the nodes without touching them (their scene is going away).
    void forget();
    const std::vector<Node*>& nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }
    bool contains(const Node* node) const;
    // Called after every change.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // The checks of the commands that need workparts: none when the selection fits, else the
    // message to show. One 3D component (a group): "No workpart selected", "Select 3D component
    // as workpart". Groups only: "Selected workparts are not groups".
    const char* needsOneComponent() const;
    const char* needsGroups() const;
    // One component or one viewpoint: "Select 3D componentor viewpoint as workpart".
    const char* needsComponentOrViewpoint() const;
    // Every workpart a group or viewpoint: "All workparts must be groups, textareas, or viewpoints".
    const char* needsGroupsOrViewpoints() const;

    // Moves the selection one level up or down the tree from the first workpart: to its parent
    // (never above root: "cannot select parent of workpart"), or to its first child group
    // ("workpart has no children", "cannot select child of workpart"). Without a workpart: "no
    // workpart". The message is reported; false when nothing changed.
    bool selectParent(const GroupNode& root);
    bool selectChild();

private:
    void changed();
    std::vector<Node*> nodes_;
    std::function<void()> listener_;
};

enum class PickOutcome { Background, Refused, Ignored, MarkSelected, Handled, WorkpartSelected };

class Picking {
public:
    WorkpartSelection& workparts() { return workparts_; }
    // The tool waiting for picks, or none. The handler must outlive its registration.
    void setHandler(PickHandler* handler) { handler_ = handler; }
    PickHandler* handler() const { return handler_; }
    // The groups of the marks and corner points, which are never workparts; the casts also test
    // the marks.
    void setSpecialGroups(GroupNode* marks, GroupNode* cornerPoints);
    // In sphere-selection mode a picked mark is selected and nothing else happens.
    void setSphereSelection(bool on) { sphereSelection_ = on; }
    Node* selectedMark() const { return selectedMark_; }

    // The nearest shape below root (or among the marks) on the ray. Reads the tree only, so that
    // the render thread can run it between two frames.
    std::optional<PickResult> cast(GroupNode& root, const Ray& ray) const;
    const std::optional<PickResult>& lastPick() const { return last_; }
    // Routes a pick (none: the background) and keeps it as the last pick. extend: Shift was held.
    PickOutcome pickShape(const std::optional<PickResult>& pick, bool extend);
    // A node picked as a whole (a viewpoint or text area from the structure): the workpart when
    // no tool waits, else "Selection ignored".
    PickOutcome pickWhole(Node& node, bool extend);
    // The node a pick of shape would make the workpart: its parent, or none for a mark or corner
    // point.
    Node* workpartOf(const Node& shape) const;

    // Everything that points into the scene is let go.
    void forget();

private:
    bool inGroup(const Node& node, const GroupNode* group) const;
    WorkpartSelection workparts_;
    PickHandler* handler_ = nullptr;
    GroupNode* marks_ = nullptr;
    GroupNode* cornerPoints_ = nullptr;
    bool sphereSelection_ = false;
    Node* selectedMark_ = nullptr;
    std::optional<PickResult> last_;
};

}  // namespace kinemo
