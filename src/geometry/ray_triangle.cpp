#include "geometry/ray_triangle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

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

std::shared_ptr<const TriangleRunBoxes> FaceObject::triangleRunBoxes() const {
    std::lock_guard<std::mutex> lock(rayBoxesMutex_);
    const void* p = points ? points->data() : nullptr;
    const void* i = coordIndex ? coordIndex->data() : nullptr;
    const std::int32_t rows = points ? points->rows() : 0, count = coordIndex ? coordIndex->count() : 0;
    if (rayBoxes_ && rayBoxes_->points == p && rayBoxes_->index == i && rayBoxes_->rows == rows &&
        rayBoxes_->count == count)
        return rayBoxes_;
    auto made = std::make_shared<TriangleRunBoxes>();
    made->points = p;
    made->index = i;
    made->rows = rows;
    made->count = count;
    const std::int32_t* ci = i ? coordIndex->data() : nullptr;
    const std::int32_t triangles = count / 4;
    for (std::int32_t first = 0; first < triangles; first += TriangleRunBoxes::kRun) {
        float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        const std::int32_t end = std::min(triangles, first + TriangleRunBoxes::kRun);
        for (std::int32_t t = first; t < end; ++t)
            for (int c = 0; c < 3; ++c) {
                const std::int32_t k = ci[t * 4 + c];
                if (k < 0 || k >= rows) continue;
                const float* q = points->row(k);
                for (int a = 0; a < 3; ++a) {
                    box[a] = std::min(box[a], q[a]);
                    box[3 + a] = std::max(box[3 + a], q[a]);
                }
            }
        made->boxes.insert(made->boxes.end(), box, box + 6);
    }
    rayBoxes_ = made;
    return rayBoxes_;
}

namespace {

// Whether the ray meets the box before limit (slab test, widened a little against rounding).
bool rayMeetsBox(const double origin[3], const double inverse[3], const float* box, double limit) {
    double t0 = 0.0, t1 = limit;
    for (int a = 0; a < 3; ++a) {
        const double pad = 1.0e-6 * (std::fabs(double(box[a])) + std::fabs(double(box[3 + a]))) + 1.0e-9;
        double near = (double(box[a]) - pad - origin[a]) * inverse[a];
        double far = (double(box[3 + a]) + pad - origin[a]) * inverse[a];
        if (std::isnan(near) || std::isnan(far)) {
            // A direction component of zero: inside the slab or not at all.
            if (origin[a] < double(box[a]) - pad || origin[a] > double(box[3 + a]) + pad) return false;
            continue;
        }
        if (near > far) std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1) return false;
    }
    return true;
}

// Below this many triangles the boxes cost more than they save.
constexpr std::int32_t kBoxedTriangles = 1024;

}  // namespace

TriangleHit intersectTriangles(const FaceObject& face, const double origin[3], const double direction[3]) {
    TriangleHit best;
    if (!face.coordIndex || !face.points) return best;
    const std::int32_t n = face.coordIndex->count(), rows = face.points->rows();
    const std::int32_t* ci = face.coordIndex->data();
    auto test = [&](std::int32_t i) {
        const std::int32_t a = ci[i], b = ci[i + 1], c = ci[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= rows || b >= rows || c >= rows) return;
        const float *p0 = face.points->row(a), *p1 = face.points->row(b), *p2 = face.points->row(c);
        const double t = rayTriangle(origin, direction, p0, p1, p2);
        if (t < 0.0 || t >= best.t) return;
        best.t = t;
        best.triangle = i / 4;
        const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
        const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
        cross(e1, e2, best.normal);
        const double len = std::sqrt(dot(best.normal, best.normal));
        for (double& x : best.normal) x /= len;
    };
    if (n / 4 < kBoxedTriangles) {
        for (std::int32_t i = 0; i + 2 < n; i += 4) test(i);
        return best;
    }
    const std::shared_ptr<const TriangleRunBoxes> runs = face.triangleRunBoxes();
    // Infinity for a zero component is what the slab test wants.
    const double inverse[3] = {1.0 / direction[0], 1.0 / direction[1], 1.0 / direction[2]};
    const std::size_t boxCount = runs->boxes.size() / 6;
    for (std::size_t r = 0; r < boxCount; ++r) {
        if (!rayMeetsBox(origin, inverse, &runs->boxes[r * 6], best.t)) continue;
        const std::int32_t first = std::int32_t(r) * TriangleRunBoxes::kRun * 4;
        const std::int32_t end = std::min(n, first + TriangleRunBoxes::kRun * 4);
        for (std::int32_t i = first; i + 2 < end; i += 4) test(i);
    }
    return best;
}

}  // namespace kinemo
