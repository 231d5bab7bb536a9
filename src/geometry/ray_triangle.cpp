#include "geometry/ray_triangle.h"

#include <cmath>

#include "geometry/face_object.h"

namespace kinemo {

namespace {

// The determinant is the triple product of the direction and the two edges; below this fraction of
// the product of their lengths the ray runs along the plane (or the triangle has no area) and the
// division would give garbage instead of a miss.
constexpr double kParallelTolerance = 1.0e-10;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

double rayTriangle(const double origin[3], const double direction[3], const float p0[3], const float p1[3],
                   const float p2[3]) {
    const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    double pv[3];
    cross(direction, e2, pv);
    const double det = dot(e1, pv);
    const double scale = std::sqrt(dot(direction, direction) * dot(e1, e1) * dot(e2, e2));
    if (!(std::fabs(det) > kParallelTolerance * scale)) return -1.0;
    const double inv = 1.0 / det;
    const double tv[3] = {origin[0] - p0[0], origin[1] - p0[1], origin[2] - p0[2]};
    const double u = dot(tv, pv) * inv;
    if (!(u >= 0.0 && u <= 1.0)) return -1.0;
    double q[3];
    cross(tv, e1, q);
    const double v = dot(direction, q) * inv;
    if (!(v >= 0.0 && u + v <= 1.0)) return -1.0;
    const double t = dot(e2, q) * inv;
    if (!(t >= 0.0) || !std::isfinite(t)) return -1.0;
    return t;
}

TriangleHit intersectTriangles(const FaceObject& face, const double origin[3], const double direction[3]) {
    TriangleHit best;
    if (!face.coordIndex || !face.points) return best;
    const std::int32_t n = face.coordIndex->count(), rows = face.points->rows();
    const std::int32_t* ci = face.coordIndex->data();
    for (std::int32_t i = 0; i + 2 < n; i += 4) {
        const std::int32_t a = ci[i], b = ci[i + 1], c = ci[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= rows || b >= rows || c >= rows) continue;
        const float *p0 = face.points->row(a), *p1 = face.points->row(b), *p2 = face.points->row(c);
        const double t = rayTriangle(origin, direction, p0, p1, p2);
        if (t < 0.0 || t >= best.t) continue;
        best.t = t;
        best.triangle = i / 4;
        const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
        const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
        cross(e1, e2, best.normal);
        const double len = std::sqrt(dot(best.normal, best.normal));
        for (double& x : best.normal) x /= len;
    }
    return best;
}

}  // namespace kinemo
