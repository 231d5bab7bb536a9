#include "render/scene_navigation.h"

#include <algorithm>
#include <cmath>

#include "render/ray_cast.h"
#include "scene/bounding_box.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"

namespace kinemo {

std::optional<float> rayEntersBox(const Ray& ray, const Bounds& box) {
    if (box.empty()) return std::nullopt;
    float t0 = 0.0f, t1 = 1e30f;
    for (int i = 0; i < 3; ++i) {
        const float d = ray.direction[i];
        if (std::fabs(d) < 1e-12f) {
            if (ray.origin[i] < box.min[i] || ray.origin[i] > box.max[i]) return std::nullopt;
            continue;
        }
        float a = (box.min[i] - ray.origin[i]) / d;
        float b = (box.max[i] - ray.origin[i]) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (!(t0 <= t1)) return std::nullopt;
    }
    return t0;
}

bool SceneNavigation::getCamera(Camera& out) {
    ViewPoint* v = currentViewpoint();
    if (v == nullptr) return false;
    double p[3];
    float r[4];
    v->worldPose(p, r);
    out.position = {float(p[0]), float(p[1]), float(p[2])};
    out.orientation = {r[0], r[1], r[2], r[3]};
    out.fieldOfView = float(viewpointFieldOfView());
    return true;
}

void SceneNavigation::setCamera(const Camera& camera) {
    ViewPoint* v = currentViewpoint();
    if (v == nullptr) return;
    const double p[3] = {camera.position[0], camera.position[1], camera.position[2]};
    const float r[4] = {camera.orientation[0], camera.orientation[1], camera.orientation[2], camera.orientation[3]};
    v->setWorldPose(p, r, false);
}

std::optional<RayHit> SceneNavigation::hitTest(const Ray& ray) {
    const std::optional<PickResult> pick = castRay(*root_, ray);
    if (!pick) return std::nullopt;
    RayHit hit;
    hit.point = pick->point;
    hit.distance = pick->distance;
    hit.node = pick->shape->parent();
    return hit;
}

BasicObject* SceneNavigation::rootNode() { return root_; }

Bounds SceneNavigation::rootBounds() {
    root_->updateBounds();
    BoundingBox world;
    root_->extendBounds(world);
    Bounds out;
    if (world.isEmpty()) return out;
    out.min = {world.min[0], world.min[1], world.min[2]};
    out.max = {world.max[0], world.max[1], world.max[2]};
    return out;
}

void SceneNavigation::fitToWorkpart() {
    ViewPoint* v = currentViewpoint();
    if (v == nullptr) return;
    const std::vector<Node*> parts = workparts_ ? workparts_() : std::vector<Node*>();
    if (parts.empty()) {
        fitToBoundingBox(*v, *root_);
        return;
    }
    BoundingBox world;
    for (Node* n : parts) {
        if (GroupNode* g = n->asGroupNode()) g->updateBounds();
        n->extendBounds(world);
    }
    fitToWorldBox(*v, world);
}

void SceneNavigation::setPickRouting(PickCast cast, PickRoute route) {
    cast_ = std::move(cast);
    route_ = std::move(route);
}

std::optional<PickResult> SceneNavigation::castPick(const Ray& ray) { return cast_ ? cast_(ray) : castRay(*root_, ray); }

void SceneNavigation::picked(const std::optional<PickResult>& pick, bool extend) {
    if (route_) route_(pick, extend);
}

void SceneNavigation::initialView() {
    if (ViewPoint* v = initialViewpoint())
        activate(*v);
    else if (ViewPoint* current = currentViewpoint())
        activate(*current);
}

}  // namespace kinemo
