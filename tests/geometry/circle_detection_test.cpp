#include "geometry/circle_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/numbers.h"
#include "shape_test_support.h"

namespace kinemo {
namespace {

using namespace shapetest;

// A generated part: its points and triangles in a frame where the feature's axis is z, the
// feature centred at the origin; placed by a rotation about an arbitrary axis and an offset.
struct Part {
    std::vector<Vec> points;
    std::vector<std::array<int, 3>> triangles;

    int point(double x, double y, double z) {
        points.push_back({float(x), float(y), float(z)});
        return int(points.size()) - 1;
    }
    // Keeps the triangle facing along outward (the side the material is not on).
    void triangle(int a, int b, int c, const Vec& outward) {
        const Vec &p = points[std::size_t(a)], &q = points[std::size_t(b)], &r = points[std::size_t(c)];
        const Vec u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const Vec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0)
            triangles.push_back({a, c, b});
        else
            triangles.push_back({a, b, c});
    }
    void quad(int a, int b, int c, int d, const Vec& outward) {
        triangle(a, b, c, outward);
        triangle(a, c, d, outward);
    }

    std::string vrml() const {
        std::string s = "Shape { geometry IndexedFaceSet { coord Coordinate { point [";
        for (const Vec& p : points) s += formatC(" %.9g %.9g %.9g,", double(p[0]), double(p[1]), double(p[2]));
        s += " ] } coordIndex [";
        for (const auto& t : triangles) s += formatC(" %d %d %d -1", t[0], t[1], t[2]);
        return s + " ] creaseAngle 0.5 } }";
    }
};

Vec radial(double a, double sign = 1) { return {float(sign * std::cos(a)), float(sign * std::sin(a)), 0}; }

// A square plate 2 * half wide, from z = -thickness to 0, with a round hole of radius r through it.
Part plateWithHole(double r, double half, double thickness, int segments) {
    Part p;
    std::vector<std::array<int, 4>> ring;  // inner top, outer top, inner bottom, outer bottom
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * M_PI * i / segments, c = std::cos(a), s = std::sin(a);
        const double out = half / std::max(std::fabs(c), std::fabs(s));
        ring.push_back({p.point(r * c, r * s, 0), p.point(out * c, out * s, 0), p.point(r * c, r * s, -thickness),
                        p.point(out * c, out * s, -thickness)});
    }
    for (int i = 0; i < segments; ++i) {
        const auto& a = ring[std::size_t(i)];
        const auto& b = ring[std::size_t((i + 1) % segments)];
        const double mid = 2 * M_PI * (i + 0.5) / segments;
        p.quad(a[0], a[1], b[1], b[0], {0, 0, 1});
        p.quad(a[2], a[3], b[3], b[2], {0, 0, -1});
        p.quad(a[0], b[0], b[2], a[2], radial(mid, -1));
        p.quad(a[1], b[1], b[3], a[3], radial(mid));
    }
    return p;
}

// A plate without a hole: the same outline over a fan from the centre.
Part plainPlate(double half, double thickness, int segments) {
    Part p;
    const int top = p.point(0, 0, 0), bottom = p.point(0, 0, -thickness);
    std::vector<std::array<int, 2>> ring;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * M_PI * i / segments, c = std::cos(a), s = std::sin(a);
        const double out = half / std::max(std::fabs(c), std::fabs(s));
        ring.push_back({p.point(out * c, out * s, 0), p.point(out * c, out * s, -thickness)});
    }
    for (int i = 0; i < segments; ++i) {
        const auto& a = ring[std::size_t(i)];
        const auto& b = ring[std::size_t((i + 1) % segments)];
        p.triangle(top, a[0], b[0], {0, 0, 1});
        p.triangle(bottom, a[1], b[1], {0, 0, -1});
        p.quad(a[0], b[0], b[1], a[1], radial(2 * M_PI * (i + 0.5) / segments));
    }
    return p;
}

// A shaft of radius r from z = -length to 0 with flat ends.
Part shaft(double r, double length, int segments) {
    Part p;
    const int top = p.point(0, 0, 0), bottom = p.point(0, 0, -length);
    std::vector<std::array<int, 2>> ring;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * M_PI * i / segments;
        ring.push_back(
            {p.point(r * std::cos(a), r * std::sin(a), 0), p.point(r * std::cos(a), r * std::sin(a), -length)});
    }
    for (int i = 0; i < segments; ++i) {
        const auto& a = ring[std::size_t(i)];
        const auto& b = ring[std::size_t((i + 1) % segments)];
        p.triangle(top, a[0], b[0], {0, 0, 1});
        p.triangle(bottom, a[1], b[1], {0, 0, -1});
        p.quad(a[0], b[0], b[1], a[1], radial(2 * M_PI * (i + 0.5) / segments));
    }
    return p;
}

// A rotation by angle about a unit axis, then an offset.
struct Placement {
    double axis[3];
    double angle;
    double offset[3];

    Vec apply(const Vec& v, bool direction = false) const {
        const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
        const double x = axis[0], y = axis[1], z = axis[2];
        const double m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                             t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
        Vec out;
        for (int i = 0; i < 3; ++i)
            out[std::size_t(i)] =
                float(m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2] + (direction ? 0 : offset[i]));
        return out;
    }
};

const Placement kPlacements[] = {
    {{0, 0, 1}, 0, {0, 0, 0}},
    {{1, 0, 0}, M_PI / 2, {10, -4, 3}},
    {{0.48, 0.6, 0.64}, 2.1, {-120, 55.5, 7}},
    {{0.0, 0.8, -0.6}, -0.9, {0.25, 1000, -30}},
};

struct Found {
    std::optional<CircleMatch> match;
};

Found detect(const Part& generated, const Placement& where, const Vec& hit, const Vec& normal) {
    Part placed = generated;
    for (Vec& p : placed.points) p = where.apply(p);
    ReadScene r(placed.vrml());
    const FaceObject* f = r.face();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    const Vec h = where.apply(hit), n = where.apply(normal, true);
    return {detectCircleOnFace(*f, h.data(), n.data())};
}

void expectCircle(const Found& found, CircleMatch::Kind kind, const Placement& where, const Vec& centre, double radius,
                  const std::string& what) {
    ASSERT_TRUE(found.match.has_value()) << what;
    const CircleMatch& m = *found.match;
    EXPECT_EQ(m.kind, kind) << what << " found " << circleKindName(m.kind);
    EXPECT_GT(m.value, kCircleMatchThreshold) << what;
    EXPECT_NEAR(m.radius, radius, radius * 0.01) << what;
    const Vec c = where.apply(centre), axis = where.apply({0, 0, 1}, true);
    const double scale = std::max(1.0, double(std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2])));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m.centre[i], c[std::size_t(i)], 1e-4 * scale + radius * 1e-3) << what << " centre " << i;
    const double along =
        std::fabs(double(m.axis[0]) * axis[0] + double(m.axis[1]) * axis[1] + double(m.axis[2]) * axis[2]);
    EXPECT_NEAR(along, 1.0, 1e-4) << what;
}

TEST(CircleDetection, FindsHolesAndShaftsInAnyOrientationCoarseAndFine) {
    for (int segments : {8, 12, 64}) {
        for (std::size_t k = 0; k < std::size(kPlacements); ++k) {
            const Placement& where = kPlacements[k];
            const std::string tag = "segments " + std::to_string(segments) + ", placement " + std::to_string(k);
            const double r = 3.5, step = 2 * M_PI / segments;
            const Part plate = plateWithHole(r, 20, 4, segments);
            // On the plate's face, near the hole, between two of its corners.
            const double a = step * 0.5;
            expectCircle(
                detect(plate, where, {float(1.6 * r * std::cos(a)), float(1.6 * r * std::sin(a)), 0}, {0, 0, 1}),
                CircleMatch::Hole, where, {0, 0, 0}, r, "hole, " + tag);
            // On the hole's wall, half way down: the centre is on the axis at the picked depth.
            const double inner = r * std::cos(step / 2);
            expectCircle(
                detect(plate, where, {float(inner * std::cos(a)), float(inner * std::sin(a)), -2}, radial(a, -1)),
                CircleMatch::CylinderInside, where, {0, 0, -2}, r, "hole wall, " + tag);

            const Part rod = shaft(r, 30, segments);
            const double outer = r * std::cos(step / 2);
            expectCircle(detect(rod, where, {float(outer * std::cos(a)), float(outer * std::sin(a)), -12}, radial(a)),
                         CircleMatch::CylinderOutside, where, {0, 0, -12}, r, "shaft, " + tag);
            expectCircle(detect(rod, where, {float(0.3 * r), float(0.2 * r), 0}, {0, 0, 1}), CircleMatch::OutsideBorder,
                         where, {0, 0, 0}, r, "shaft end, " + tag);
        }
    }
}

TEST(CircleDetection, RefusesFlatFacesWithoutAHole) {
    for (int segments : {4, 8, 16, 64}) {
        for (const Placement& where : kPlacements) {
            const Part plate = plainPlate(20, 4, segments);
            EXPECT_FALSE(detect(plate, where, {3, 2, 0}, {0, 0, 1}).match.has_value()) << segments;
            EXPECT_FALSE(detect(plate, where, {19.9f, 0.5f, 0}, {0, 0, 1}).match.has_value()) << segments;
        }
    }
    // A box: six faces with square borders.
    ReadScene r("Shape { geometry Box { size 10 4 6 } }");
    const float hit[3] = {1, 2, 0.5f}, normal[3] = {0, 1, 0};
    ASSERT_NE(r.face(), nullptr);
    EXPECT_FALSE(detectCircleOnFace(*r.face(), hit, normal).has_value());
}

TEST(CircleDetection, WorksInWorldCoordinatesAndTurnsTheAxisAgainstTheView) {
    const Part plate = plateWithHole(2, 10, 1, 32);
    ReadScene r("Transform { translation 5 -3 8 rotation 1 0 0 1.5707963 scale 2 2 2 children [ " + plate.vrml() +
                " ] }");
    ShapeNode* s = r.shape();
    ASSERT_NE(s, nullptr);
    // The plate's top face (local z = 0, normal +z) lies at world y = -3 facing -y... after the
    // quarter turn about x: local (x, y, z) goes to (x, -z, y) scaled by 2.
    const float hit[3] = {5 + 2 * 3.0f, -3, 8 + 2 * 0.5f}, normal[3] = {0, -1, 0};
    testing::ReportRecorder reports;
    for (float sign : {1.0f, -1.0f}) {
        const float view[3] = {0, sign, 0};
        const auto m = detectCircle(hit, normal, view, *s);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->kind, CircleMatch::Hole);
        EXPECT_NEAR(m->radius, 4.0f, 0.04f);
        EXPECT_NEAR(m->centre[0], 5.0f, 1e-3);
        EXPECT_NEAR(m->centre[1], -3.0f, 1e-3);
        EXPECT_NEAR(m->centre[2], 8.0f, 1e-3);
        EXPECT_NEAR(m->axis[1], -sign, 1e-4) << "the axis points against the view";
    }
    EXPECT_TRUE(reports.reported("Circular hole matched, match value: "));

    ReadScene lines(
        "Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] } coordIndex [ 0 1 ] } }");
    ReadScene ball("Shape { geometry Sphere { radius 1 } }");
    testing::ReportRecorder refused;
    const float view[3] = {0, 0, -1};
    EXPECT_FALSE(detectCircle(hit, normal, view, *ball.shape()).has_value());
    EXPECT_TRUE(refused.reported("Cannot select hole of this object"));
    const float onLine[3] = {0.5f, 0, 0};
    if (lines.shape()) {
        EXPECT_FALSE(detectCircle(onLine, normal, view, *lines.shape()).has_value());
        EXPECT_TRUE(refused.reported("No match"));
    }
}

}  // namespace
}  // namespace kinemo
