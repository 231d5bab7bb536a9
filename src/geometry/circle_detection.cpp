#include "geometry/circle_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene_report.h"

namespace kinemo {
namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 mul(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
V3 unit(const V3& a) {
    const double n = norm(a);
    return n > 0 ? mul(a, 1.0 / n) : V3{0, 0, 0};
}

// Two unit vectors that make a right-handed frame with n.
void planeBasis(const V3& n, V3& u, V3& v) {
    const V3 other = std::fabs(n[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
    u = unit(cross(other, n));
    v = cross(n, u);
}

// The triangles of a face set over welded points: points closer than a millionth of the size
// are one, so that a face set whose points were split for its normals still hangs together.
struct Mesh {
    std::vector<V3> points;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<V3> normals;  // unit, from the winding
    std::vector<double> areas;
    // For each triangle, its three neighbours across its edges (-1: none, or more than one).
    std::vector<std::array<std::int32_t, 3>> across;
    double size = 0;
};

std::uint64_t edgeKey(std::int32_t a, std::int32_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

Mesh buildMesh(const FaceObject& face) {
    Mesh m;
    if (!face.points || !face.coordIndex) return m;
    const MatrixF& p = *face.points;
    const std::int32_t rows = p.rows();
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::int32_t i = 0; i < rows; ++i)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], double(p.at(i, c)));
            hi[c] = std::max(hi[c], double(p.at(i, c)));
        }
    if (rows == 0) return m;
    m.size = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                       (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const double cell = std::max(m.size * 1e-6, 1e-30);
    std::vector<std::int32_t> weld(std::size_t(rows), -1);
    std::unordered_map<std::uint64_t, std::int32_t> seen;
    for (std::int32_t i = 0; i < rows; ++i) {
        std::uint64_t key = 1469598103934665603ull;
        for (int c = 0; c < 3; ++c) {
            const auto q = std::int64_t(std::llround((double(p.at(i, c)) - lo[c]) / cell));
            key = (key ^ std::uint64_t(q)) * 1099511628211ull;
        }
        auto [it, fresh] = seen.emplace(key, std::int32_t(m.points.size()));
        if (fresh) m.points.push_back({double(p.at(i, 0)), double(p.at(i, 1)), double(p.at(i, 2))});
        weld[std::size_t(i)] = it->second;
    }
    std::vector<std::int32_t> polygon;
    auto flush = [&] {
        for (std::size_t k = 2; k < polygon.size(); ++k) {
            std::array<std::int32_t, 3> t{polygon[0], polygon[k - 1], polygon[k]};
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
            const V3 n = cross(sub(m.points[std::size_t(t[1])], m.points[std::size_t(t[0])]),
                               sub(m.points[std::size_t(t[2])], m.points[std::size_t(t[0])]));
            const double a = norm(n);
            if (!(a > 0)) continue;
            m.triangles.push_back(t);
            m.normals.push_back(mul(n, 1.0 / a));
            m.areas.push_back(a / 2);
        }
        polygon.clear();
    };
    for (std::int32_t v : *face.coordIndex) {
        if (v < 0) {
            flush();
        } else if (v < rows) {
            polygon.push_back(weld[std::size_t(v)]);
        }
    }
    flush();
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> edges;
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        for (int e = 0; e < 3; ++e)
            edges[edgeKey(m.triangles[t][std::size_t(e)], m.triangles[t][std::size_t((e + 1) % 3)])].push_back(
                std::int32_t(t));
    m.across.assign(m.triangles.size(), {-1, -1, -1});
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        for (int e = 0; e < 3; ++e) {
            const auto& users =
                edges[edgeKey(m.triangles[t][std::size_t(e)], m.triangles[t][std::size_t((e + 1) % 3)])];
            if (users.size() == 2) m.across[t][std::size_t(e)] = users[0] == std::int32_t(t) ? users[1] : users[0];
        }
    return m;
}

double pointTriangleDistance(const V3& p, const V3& a, const V3& b, const V3& c) {
    // Closest point on a triangle (Ericson, Real-Time Collision Detection 5.1.5).
    const V3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return norm(ap);
    const V3 bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return norm(bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return norm(sub(p, add(a, mul(ab, d1 / (d1 - d3)))));
    const V3 cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return norm(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return norm(sub(p, add(a, mul(ac, d2 / (d2 - d6)))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return norm(sub(p, add(b, mul(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))))));
    const double denom = 1.0 / (va + vb + vc);
    return norm(sub(p, add(a, add(mul(ab, vb * denom), mul(ac, vc * denom)))));
}

// The triangle under the hit: the nearest one, and among those about as near the one that faces
// like the given normal.
std::int32_t hitTriangle(const Mesh& m, const V3& hit, const V3& normal) {
    std::int32_t best = -1;
    double bestDistance = 1e300, bestFacing = -2;
    const double tie = m.size * 1e-5;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        const auto& tri = m.triangles[t];
        const double d = pointTriangleDistance(hit, m.points[std::size_t(tri[0])], m.points[std::size_t(tri[1])],
                                               m.points[std::size_t(tri[2])]);
        const double facing = dot(m.normals[t], normal);
        if (d < bestDistance - tie || (d <= bestDistance + tie && facing > bestFacing)) {
            best = std::int32_t(t);
            bestDistance = std::min(d, bestDistance);
            bestFacing = facing;
        }
    }
    return best;
}

// The triangles reached from seed across edges where accept(from, to) holds.
template <class Accept>
std::vector<std::int32_t> grow(const Mesh& m, std::int32_t seed, Accept accept) {
    std::vector<char> in(m.triangles.size(), 0);
    std::vector<std::int32_t> region{seed};
    in[std::size_t(seed)] = 1;
    for (std::size_t i = 0; i < region.size(); ++i) {
        const std::int32_t t = region[i];
        for (std::int32_t n : m.across[std::size_t(t)])
            if (n >= 0 && !in[std::size_t(n)] && accept(t, n)) {
                in[std::size_t(n)] = 1;
                region.push_back(n);
            }
    }
    return region;
}

struct Circle2 {
    double cx = 0, cy = 0, r = 0, rms = 1e300;
    bool ok = false;
};

// Least-squares circle through 2D points (x² + y² + Dx + Ey + F = 0), with the rms distance of
// the points from it.
Circle2 fitCircle(const std::vector<std::array<double, 2>>& pts) {
    Circle2 c;
    if (pts.size() < 3) return c;
    double mx = 0, my = 0;
    for (const auto& p : pts) {
        mx += p[0];
        my += p[1];
    }
    mx /= double(pts.size());
    my /= double(pts.size());
    double a[3][4] = {};
    for (const auto& p : pts) {
        const double x = p[0] - mx, y = p[1] - my, row[3] = {x, y, 1}, rhs = -(x * x + y * y);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) a[i][j] += row[i] * row[j];
            a[i][3] += row[i] * rhs;
        }
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300) return c;
        for (int j = 0; j < 4; ++j) std::swap(a[col][j], a[pivot][j]);
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (int j = col; j < 4; ++j) a[r][j] -= f * a[col][j];
        }
    }
    const double d = a[0][3] / a[0][0], e = a[1][3] / a[1][1], f = a[2][3] / a[2][2];
    const double r2 = d * d / 4 + e * e / 4 - f;
    if (!(r2 > 0) || !std::isfinite(r2)) return c;
    c.cx = mx - d / 2;
    c.cy = my - e / 2;
    c.r = std::sqrt(r2);
    double s = 0;
    for (const auto& p : pts) {
        const double dev = std::hypot(p[0] - c.cx, p[1] - c.cy) - c.r;
        s += dev * dev;
    }
    c.rms = std::sqrt(s / double(pts.size()));
    c.ok = true;
    return c;
}

// The widest angle around the centre without a point, in radians.
double largestGap(const std::vector<std::array<double, 2>>& pts, double cx, double cy) {
    if (pts.empty()) return 2 * M_PI;
    std::vector<double> angles;
    angles.reserve(pts.size());
    for (const auto& p : pts) angles.push_back(std::atan2(p[1] - cy, p[0] - cx));
    std::sort(angles.begin(), angles.end());
    double gap = angles.front() + 2 * M_PI - angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i) gap = std::max(gap, angles[i] - angles[i - 1]);
    return gap;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// How round: 1 for points on the circle, 0 from a spread of a tenth of the radius.
double roundness(const Circle2& c) { return clamp01(1.0 - 10.0 * c.rms / c.r); }

// Cylinder tests: the smooth surface around the hit, the axis across all its normals, a circle
// through its points seen along the axis, and whether its normals point away from the axis
// (a shaft) or towards it (the wall of a hole).
void cylinderTests(const Mesh& m, std::int32_t seed, const V3& hit, std::optional<CircleMatch>& inside,
                   std::optional<CircleMatch>& outside) {
    const double smooth = std::cos(65.0 * M_PI / 180.0);
    const std::vector<std::int32_t> region = grow(m, seed, [&](std::int32_t a, std::int32_t b) {
        return dot(m.normals[std::size_t(a)], m.normals[std::size_t(b)]) > smooth;
    });
    double s[3][3] = {}, total = 0;
    for (std::int32_t t : region) {
        const V3& n = m.normals[std::size_t(t)];
        const double w = m.areas[std::size_t(t)];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s[i][j] += w * n[std::size_t(i)] * n[std::size_t(j)];
        total += w;
    }
    if (!(total > 0)) return;
    // Eigenvectors of the normals' second moment by Jacobi rotations: the axis is the direction
    // the normals leave out.
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = s[0][1] * s[0][1] + s[0][2] * s[0][2] + s[1][2] * s[1][2];
        if (off < 1e-30 * total * total) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(s[p][q]) < 1e-300) continue;
                const double theta = (s[q][q] - s[p][p]) / (2 * s[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double skp = s[k][p], skq = s[k][q];
                    s[k][p] = c * skp - sn * skq;
                    s[k][q] = sn * skp + c * skq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double spk = s[p][k], sqk = s[q][k];
                    s[p][k] = c * spk - sn * sqk;
                    s[q][k] = sn * spk + c * sqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
    }
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return s[a][a] < s[b][b]; });
    // A flat or nearly flat patch leaves two directions out: no axis.
    if (s[order[1]][order[1]] < 0.02 * total) return;
    const V3 axis = unit({v[0][order[0]], v[1][order[0]], v[2][order[0]]});
    V3 u, w;
    planeBasis(axis, u, w);
    std::vector<char> used(m.points.size(), 0);
    std::vector<std::array<double, 2>> pts;
    for (std::int32_t t : region)
        for (std::int32_t i : m.triangles[std::size_t(t)])
            if (!used[std::size_t(i)]) {
                used[std::size_t(i)] = 1;
                const V3& p = m.points[std::size_t(i)];
                pts.push_back({dot(p, u), dot(p, w)});
            }
    const Circle2 c = fitCircle(pts);
    if (!c.ok) return;
    double radial = 0, axial = 0;
    for (std::int32_t t : region) {
        const auto& tri = m.triangles[std::size_t(t)];
        V3 centroid{0, 0, 0};
        for (std::int32_t i : tri) centroid = add(centroid, mul(m.points[std::size_t(i)], 1.0 / 3));
        const V3 out = unit(add(mul(u, dot(centroid, u) - c.cx), mul(w, dot(centroid, w) - c.cy)));
        const V3& n = m.normals[std::size_t(t)];
        radial += m.areas[std::size_t(t)] * dot(n, out);
        axial += m.areas[std::size_t(t)] * std::fabs(dot(n, axis));
    }
    radial /= total;
    axial /= total;
    const double coverage = clamp01((2 * M_PI - largestGap(pts, c.cx, c.cy)) / (M_PI / 2));
    const double value = roundness(c) * std::fabs(radial) * clamp01(1 - axial) * coverage;
    CircleMatch match;
    match.kind = radial > 0 ? CircleMatch::CylinderOutside : CircleMatch::CylinderInside;
    const V3 centre = add(add(mul(u, c.cx), mul(w, c.cy)), mul(axis, dot(hit, axis)));
    for (int i = 0; i < 3; ++i) {
        match.centre[i] = float(centre[std::size_t(i)]);
        match.axis[i] = float(axis[std::size_t(i)]);
    }
    match.radius = float(c.r);
    match.value = float(value);
    (radial > 0 ? outside : inside) = match;
}

// Border tests: the flat face around the hit, its border edges chained into loops, a circle
// fitted to each loop. A loop that runs against the face's winding is a hole, one that runs with
// it the face's outside border; the loop nearest the hit wins.
void borderTests(const Mesh& m, std::int32_t seed, const V3& hit, std::optional<CircleMatch>& hole,
                 std::optional<CircleMatch>& border) {
    const V3 normal = m.normals[std::size_t(seed)];
    const V3 origin = m.points[std::size_t(m.triangles[std::size_t(seed)][0])];
    const double flat = std::cos(2.0 * M_PI / 180.0), thin = m.size * 1e-4;
    const std::vector<std::int32_t> region = grow(m, seed, [&](std::int32_t, std::int32_t b) {
        if (dot(m.normals[std::size_t(b)], normal) < flat) return false;
        return std::fabs(dot(sub(m.points[std::size_t(m.triangles[std::size_t(b)][0])], origin), normal)) < thin;
    });
    std::vector<char> in(m.triangles.size(), 0);
    for (std::int32_t t : region) in[std::size_t(t)] = 1;
    // Border edges in the winding of their triangle, from each start point.
    std::unordered_multimap<std::int32_t, std::int32_t> next;
    for (std::int32_t t : region)
        for (int e = 0; e < 3; ++e) {
            const std::int32_t n = m.across[std::size_t(t)][std::size_t(e)];
            if (n >= 0 && in[std::size_t(n)]) continue;
            next.emplace(m.triangles[std::size_t(t)][std::size_t(e)],
                         m.triangles[std::size_t(t)][std::size_t((e + 1) % 3)]);
        }
    V3 u, w;
    planeBasis(normal, u, w);
    const double hx = dot(hit, u), hy = dot(hit, w);
    while (!next.empty()) {
        auto it = next.begin();
        const std::int32_t start = it->first;
        std::vector<std::int32_t> loop{start};
        std::int32_t at = it->second;
        next.erase(it);
        while (at != start && loop.size() <= m.points.size()) {
            loop.push_back(at);
            auto step = next.find(at);
            if (step == next.end()) break;
            at = step->second;
            next.erase(step);
        }
        if (at != start || loop.size() < 6) continue;
        std::vector<std::array<double, 2>> pts;
        pts.reserve(loop.size());
        double area = 0;
        for (std::int32_t i : loop) pts.push_back({dot(m.points[std::size_t(i)], u), dot(m.points[std::size_t(i)], w)});
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            area += a[0] * b[1] - a[1] * b[0];
        }
        const Circle2 c = fitCircle(pts);
        if (!c.ok) continue;
        // Corners of a square lie on a circle too: a round border has no gap wider than a sixth.
        const double gap = largestGap(pts, c.cx, c.cy) <= M_PI / 3 + 1e-9 ? 1.0 : 0.0;
        const double distance = std::fabs(std::hypot(hx - c.cx, hy - c.cy) - c.r);
        const double value = roundness(c) * gap / (1 + distance / c.r);
        std::optional<CircleMatch>& slot = area < 0 ? hole : border;
        if (slot && slot->value >= value) continue;
        CircleMatch match;
        match.kind = area < 0 ? CircleMatch::Hole : CircleMatch::OutsideBorder;
        const V3 centre = add(add(mul(u, c.cx), mul(w, c.cy)), mul(normal, dot(origin, normal)));
        for (int i = 0; i < 3; ++i) {
            match.centre[i] = float(centre[std::size_t(i)]);
            match.axis[i] = float(normal[std::size_t(i)]);
        }
        match.radius = float(c.r);
        match.value = float(value);
        slot = match;
    }
}

// The four tests in the order they are reported.
std::array<std::optional<CircleMatch>, 4> runTests(const FaceObject& face, const float hitIn[3],
                                                   const float normalIn[3]) {
    std::array<std::optional<CircleMatch>, 4> out;
    const Mesh m = buildMesh(face);
    if (m.triangles.empty()) return out;
    const V3 hit{hitIn[0], hitIn[1], hitIn[2]};
    const V3 normal = unit({normalIn[0], normalIn[1], normalIn[2]});
    const std::int32_t seed = hitTriangle(m, hit, normal);
    if (seed < 0) return out;
    cylinderTests(m, seed, hit, out[0], out[1]);
    borderTests(m, seed, hit, out[2], out[3]);
    return out;
}

const FaceObject* faceOf(ShapeNode& shape) {
    ShapeBasics* g = shape.geometry();
    if (!g) return nullptr;
    if (auto* ref = dynamic_cast<FaceRef*>(g)) return &ref->target();
    return g->asFaceObject();
}

const char* const kMatchedFormats[4] = {
    "Circular cylinder inside matched, match value: %4.2f, radius: %4.2f",
    "Circular cylinder outside matched, match value: %4.2f, radius: %4.2f",
    "Circular hole matched, match value: %4.2f, radius: %4.2f",
    "Circular outside border matched, match value: %4.2f, radius: %4.2f",
};

}  // namespace

const char* circleKindName(CircleMatch::Kind kind) {
    switch (kind) {
        case CircleMatch::CylinderInside:
            return "cylinder inside";
        case CircleMatch::CylinderOutside:
            return "cylinder outside";
        case CircleMatch::Hole:
            return "hole";
        case CircleMatch::OutsideBorder:
            return "outside border";
    }
    return "";
}

double nearestTriangle(const FaceObject& face, const float p[3], float normal[3]) {
    const Mesh m = buildMesh(face);
    const V3 at{p[0], p[1], p[2]};
    const std::int32_t t = hitTriangle(m, at, V3{0, 0, 0});
    if (t < 0) return -1;
    const auto& tri = m.triangles[std::size_t(t)];
    for (int i = 0; i < 3; ++i) normal[i] = float(m.normals[std::size_t(t)][std::size_t(i)]);
    return pointTriangleDistance(at, m.points[std::size_t(tri[0])], m.points[std::size_t(tri[1])],
                                 m.points[std::size_t(tri[2])]);
}

std::optional<CircleMatch> detectCircleOnFace(const FaceObject& face, const float hit[3], const float normal[3]) {
    std::optional<CircleMatch> best;
    for (const auto& m : runTests(face, hit, normal))
        if (m && m->value > kCircleMatchThreshold && (!best || m->value > best->value)) best = m;
    return best;
}

std::optional<CircleMatch> detectCircle(const float hit[3], const float normal[3], const float viewDirection[3],
                                        ShapeNode& shape) {
    const FaceObject* face = faceOf(shape);
    if (!face) {
        sceneReport("Cannot select hole of this object", 1, false);
        return std::nullopt;
    }
    // The shape's frame is its parent group's: world = linear * local + offset.
    float linear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double offset[3] = {0, 0, 0};
    if (GroupNode* g = shape.parent()) {
        TransformData& t = g->currentTransform;
        std::copy(t.localToGlobal(), t.localToGlobal() + 9, linear);
        std::copy(t.globalToLocal(), t.globalToLocal() + 9, inverse);
        std::copy(t.globalTranslation(), t.globalTranslation() + 3, offset);
    }
    float localHit[3], localNormal[3];
    for (int i = 0; i < 3; ++i) {
        double p = 0, n = 0;
        for (int j = 0; j < 3; ++j) {
            p += double(inverse[i * 3 + j]) * (double(hit[j]) - offset[j]);
            // Normals go by the inverse transpose.
            n += double(linear[j * 3 + i]) * double(normal[j]);
        }
        localHit[i] = float(p);
        localNormal[i] = float(n);
    }
    std::optional<CircleMatch> best;
    const auto results = runTests(*face, localHit, localNormal);
    for (std::size_t k = 0; k < results.size(); ++k) {
        const auto& m = results[k];
        if (!m || m->value <= kCircleMatchThreshold || (best && m->value <= best->value)) continue;
        best = m;
        sceneReport(formatC(kMatchedFormats[k], double(m->value), double(m->radius)), 1, false);
    }
    if (!best) {
        sceneReport("No match", 1, false);
        return std::nullopt;
    }
    CircleMatch world = *best;
    double axis[3], scale = 0;
    for (int i = 0; i < 3; ++i) {
        double c = offset[i], a = 0;
        for (int j = 0; j < 3; ++j) {
            c += double(linear[i * 3 + j]) * double(best->centre[j]);
            a += double(linear[i * 3 + j]) * double(best->axis[j]);
        }
        world.centre[i] = float(c);
        axis[i] = a;
    }
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // The radius grows with the frame's scale across the axis; the axis's own stretch is length.
    double across[3] = {0, 0, 0};
    {
        V3 u, w;
        planeBasis(V3{best->axis[0], best->axis[1], best->axis[2]}, u, w);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) across[i] += double(linear[i * 3 + j]) * u[std::size_t(j)];
        scale = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    }
    world.radius = float(double(best->radius) * scale);
    double facing = 0;
    for (int i = 0; i < 3; ++i) {
        world.axis[i] = float(length > 0 ? axis[i] / length : 0);
        facing += double(world.axis[i]) * double(viewDirection[i]);
    }
    if (facing > 0)
        for (float& a : world.axis) a = -a;
    return world;
}

}  // namespace kinemo
