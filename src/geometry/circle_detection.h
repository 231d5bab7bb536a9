#pragma once
// Finding the circular feature a person points at on a part: the wall of a hole or of a shaft,
// or a circular edge of the flat face around the picked point (a hole in a plate, the rim of a
// shaft's end face). Used to put positions on the centre of holes and shafts.
#include <optional>

namespace kinemo {

class FaceObject;
class ShapeNode;

struct CircleMatch {
    enum Kind { CylinderInside, CylinderOutside, Hole, OutsideBorder };
    Kind kind = Hole;
    float centre[3] = {0, 0, 0};
    float axis[3] = {0, 0, 1};  // unit length
    float radius = 0;
    float value = 0;  // how well the feature fits, in [0, 1]
};

// A match counts above this value.
constexpr float kCircleMatchThreshold = 0.3f;

// "cylinder inside", "cylinder outside", "hole", "outside border".
const char* circleKindName(CircleMatch::Kind kind);

// The best of the four tests on face around hit (face coordinates; normal may be zero when it is
// not known), or none when no test passes the threshold. Reports nothing.
std::optional<CircleMatch> detectCircleOnFace(const FaceObject& face, const float hit[3], const float normal[3]);

// The distance from p to the nearest triangle of face, and that triangle's normal (face
// coordinates); negative when face has no triangles.
double nearestTriangle(const FaceObject& face, const float p[3], float normal[3]);

// The same for a picked shape, in world coordinates: the hit point and normal are taken into the
// shape's frame, the result back out; the axis is turned to point against viewDirection. Reports
// each test that counts ("Circular hole matched, match value: %4.2f, radius: %4.2f" ...), "No
// match" when none does, and "Cannot select hole of this object" for a shape without a face set.
std::optional<CircleMatch> detectCircle(const float hit[3], const float normal[3], const float viewDirection[3],
                                        ShapeNode& shape);

}  // namespace kinemo
