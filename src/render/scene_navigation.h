#pragma once
// Navigation over the node tree: the camera is the current viewpoint, the hit test runs the pick
// ray against the surfaces of the visible shapes, "Fit To Workpart" fits the current viewpoint
// to the root and "Initial View" returns to the scene's initial viewpoint.
#include <functional>
#include <vector>

#include "render/navigation.h"

namespace kinemo {

class GroupNode;
class Node;

class SceneNavigation : public NavigationScene {
public:
    // root must outlive this object (or be swapped while the renderer is paused).
    explicit SceneNavigation(GroupNode& root) : root_(&root) {}

    bool getCamera(Camera& out) override;
    void setCamera(const Camera& camera) override;
    // The nearest visible shape surface the ray meets; the node is the shape's group.
    std::optional<RayHit> hitTest(const Ray& ray) override;
    BasicObject* rootNode() override;
    Bounds rootBounds() override;
    // Fits the current viewpoint to the workparts, or to the root without any.
    void fitToWorkpart() override;
    void initialView() override;

    // Picks: cast runs on the render thread (by default against the root), route gets the result
    // on the interface thread. workparts answers which nodes "Fit To Workpart" fits; it is asked on
    // the render thread and must not change the selection.
    using PickCast = std::function<std::optional<PickResult>(const Ray&)>;
    using PickRoute = std::function<void(const std::optional<PickResult>&, bool extend)>;
    void setPickRouting(PickCast cast, PickRoute route);
    void setWorkparts(std::function<std::vector<Node*>()> workparts) { workparts_ = std::move(workparts); }
    std::optional<PickResult> castPick(const Ray& ray) override;
    void picked(const std::optional<PickResult>& pick, bool extend) override;

private:
    GroupNode* root_;
    PickCast cast_;
    PickRoute route_;
    std::function<std::vector<Node*>()> workparts_;
};

// Where a ray enters a box (its distance along the unit direction; 0 when it starts inside), or
// none when it misses.
std::optional<float> rayEntersBox(const Ray& ray, const Bounds& box);

}  // namespace kinemo
