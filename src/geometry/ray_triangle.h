#pragma once
// Ray against triangles, in double precision: the one test behind the face sets' intersectRay and
// the picking walk of the scene.
#include <cstdint>
#include <vector>

namespace kinemo {

class FaceObject;

struct TriangleHit {
    double t = 1.0e30;                   // along the ray, in units of its direction's length
    double normal[3] = {0.0, 0.0, 0.0};  // unit, by the triangle's winding
    std::int32_t triangle = -1;          // the triangle's number in the face set's index
};

// Boxes around runs of consecutive triangles of a face set (exporters write neighbouring
// triangles next to each other), with what they were made from so that a stale set is noticed.
struct TriangleRunBoxes {
    static constexpr std::int32_t kRun = 64;  // triangles per box
    std::vector<float> boxes;                 // min x, y, z, max x, y, z per run
    const void* points = nullptr;
    const void* index = nullptr;
    std::int32_t rows = 0, count = 0;
};

// The parameter t >= 0 at which origin + t * direction meets the triangle (p0, p1, p2), or a
// negative value for none. A ray (nearly) parallel to the triangle's plane, a degenerate triangle
// and a non-finite result count as no hit.
double rayTriangle(const double origin[3], const double direction[3], const float p0[3], const float p1[3],
                   const float p2[3]);

// The nearest hit of the ray on the face set's triangles, or none (t stays 1e30). Indices that
// point past the point list are skipped. Large face sets test the boxes of runs of triangles first.
TriangleHit intersectTriangles(const FaceObject& face, const double origin[3], const double direction[3]);

}  // namespace kinemo
