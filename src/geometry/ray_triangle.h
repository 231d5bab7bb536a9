#pragma once
// Ray against triangles, in double precision: the one test behind the face sets' intersectRay and
// the picking walk of the scene.
#include <cstdint>

namespace kinemo {

class FaceObject;

struct TriangleHit {
    double t = 1.0e30;                   // along the ray, in units of its direction's length
    double normal[3] = {0.0, 0.0, 0.0};  // unit, by the triangle's winding
    std::int32_t triangle = -1;          // the triangle's number in the face set's index
};

// The parameter t >= 0 at which origin + t * direction meets the triangle (p0, p1, p2), or a
// negative value for none. A ray (nearly) parallel to the triangle's plane, a degenerate triangle
// and a non-finite result count as no hit.
double rayTriangle(const double origin[3], const double direction[3], const float p0[3], const float p1[3],
                   const float p2[3]);

// The nearest hit of the ray on the face set's triangles, or none (t stays 1e30). Indices that
// point past the point list are skipped.
TriangleHit intersectTriangles(const FaceObject& face, const double origin[3], const double direction[3]);

}  // namespace kinemo
