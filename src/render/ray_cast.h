#pragma once
// Picking: a world ray cast through the node tree. Every visible shape's world box is tested
// first; only a box nearer than the best hit so far has its geometry asked, with the ray taken
// into the shape's frame. Distances are compared along the world ray, so a scaled part neither
// wins nor loses by its scale.
#include <optional>

#include "render/renderer.h"

namespace kinemo {

class GroupNode;
class ShapeNode;

// The pick result: where the ray met the nearest shape, all in world coordinates.
struct PickResult {
    Vec3 point{};
    Vec3 normal{};     // unit; the face's normal by its winding (for a shape without faces: against the ray)
    Vec3 direction{};  // the ray's unit direction
    ShapeNode* shape = nullptr;
    float distance = 0.0f;  // from the ray's origin to point
};

// The nearest visible shape below root that the ray (origin, direction of any non-zero length)
// meets, or none. A ray with a zero or non-finite direction meets nothing.
std::optional<PickResult> castRay(GroupNode& root, const Ray& ray);

}  // namespace kinemo
