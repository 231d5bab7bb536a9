#pragma once
// Picking: a world ray cast through the node tree. Every visible shape's world box is tested
// first; only a box nearer than the best hit so far has its geometry asked, with the ray taken
// into the shape's frame. Distances are compared along the world ray, so a scaled part neither
// wins nor loses by its scale. The result is the PickResult of navigation.h.
#include <optional>

#include "render/navigation.h"
#include "render/renderer.h"

namespace kinemo {

class GroupNode;

// The nearest visible shape below root that the ray (origin, direction of any non-zero length)
// meets, or none. A ray with a zero or non-finite direction meets nothing.
std::optional<PickResult> castRay(GroupNode& root, const Ray& ray);

}  // namespace kinemo
