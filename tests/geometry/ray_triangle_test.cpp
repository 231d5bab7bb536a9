#include "geometry/ray_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "geometry/face_object.h"

namespace kinemo {
namespace {

const float kA[3] = {0, 0, 0}, kB[3] = {1, 0, 0}, kC[3] = {0, 1, 0};

TEST(RayTriangle, HitsInsideAndOnTheEdgesAndMissesOutside) {
    const double down[3] = {0, 0, -1};
    const double o[3] = {0.25, 0.25, 2};
    EXPECT_NEAR(rayTriangle(o, down, kA, kB, kC), 2.0, 1e-12);
    const double edge[3] = {0.5, 0.5, 2};
    EXPECT_NEAR(rayTriangle(edge, down, kA, kB, kC), 2.0, 1e-12);
    const double out[3] = {0.75, 0.75, 2};
    EXPECT_LT(rayTriangle(out, down, kA, kB, kC), 0.0);
    const double up[3] = {0, 0, 1};
    EXPECT_LT(rayTriangle(o, up, kA, kB, kC), 0.0);
}

// A fixed threshold of 1e-30 on the determinant let a ray running in the plane (a face seen edge
// on, invisible on screen) through, divided by almost nothing.
TEST(RayTriangle, ARayAlongThePlaneOrADegenerateTriangleIsNoHit) {
    const double o[3] = {-1, 0.25, 1.25e-20};
    const double along[3] = {1, 0, -1e-20};
    EXPECT_LT(rayTriangle(o, along, kA, kB, kC), 0.0);
    const float line[3] = {2, 0, 0};
    const double down[3] = {0, 0, -1};
    const double above[3] = {0.5, 0, 1};
    EXPECT_LT(rayTriangle(above, down, kA, kB, line), 0.0);
}

TEST(RayTriangle, NonFiniteInputsGiveNoHit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double down[3] = {0, 0, -1};
    const double badOrigin[3] = {0.25, nan, 1};
    EXPECT_LT(rayTriangle(badOrigin, down, kA, kB, kC), 0.0);
    const double farOrigin[3] = {0.25, 0.25, inf};
    EXPECT_LT(rayTriangle(farOrigin, down, kA, kB, kC), 0.0);
    const float huge[3] = {3e38f, 0, 0};
    const double o[3] = {0.25, 0.25, 1};
    const double badDirection[3] = {0, nan, -1};
    EXPECT_LT(rayTriangle(o, badDirection, kA, huge, kC), 0.0);
}

// The plain walk over every triangle, for comparison.
TriangleHit everyTriangle(const FaceObject& face, const double o[3], const double d[3]) {
    TriangleHit best;
    const std::int32_t* ci = face.coordIndex->data();
    for (std::int32_t i = 0; i + 2 < face.coordIndex->count(); i += 4) {
        const double t =
            rayTriangle(o, d, face.points->row(ci[i]), face.points->row(ci[i + 1]), face.points->row(ci[i + 2]));
        if (t >= 0.0 && t < best.t) {
            best.t = t;
            best.triangle = i / 4;
        }
    }
    return best;
}

std::unique_ptr<MatrixF> randomPoints(std::mt19937& rng, std::int32_t rows, float spread) {
    std::uniform_real_distribution<float> u(-spread, spread);
    auto points = std::make_unique<MatrixF>(rows, 3);
    for (std::int32_t r = 0; r < rows; ++r)
        for (int a = 0; a < 3; ++a) points->row(r)[a] = u(rng);
    return points;
}

// A soup of thin random triangles in no spatial order, more than enough for the run boxes: the
// boxed walk finds the same nearest triangle as the plain one, also after the points were
// replaced (the boxes of the old points must not be used).
TEST(RayTriangle, RunBoxesOfALargeFaceSetFindTheSameNearestTriangle) {
    std::mt19937 rng(11);
    FaceObject face;
    const std::int32_t triangles = 3000;
    face.points = randomPoints(rng, triangles * 3, 10.0f);
    face.coordIndex = std::make_unique<VectorL>();
    std::uniform_int_distribution<std::int32_t> anyPoint(0, triangles * 3 - 1);
    for (std::int32_t t = 0; t < triangles; ++t) {
        // Two corners near the first keep most triangles small, as in a tessellation.
        const std::int32_t a = anyPoint(rng);
        face.coordIndex->push(a);
        face.coordIndex->push(t % 3 ? (a + 1) % (triangles * 3) : anyPoint(rng));
        face.coordIndex->push(anyPoint(rng));
        face.coordIndex->push(-1);
    }
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int round = 0; round < 2; ++round) {
        int hits = 0;
        for (int r = 0; r < 300; ++r) {
            const double o[3] = {20 * u(rng), 20 * u(rng), 20 * u(rng)};
            double d[3] = {-o[0] + 5 * u(rng), -o[1] + 5 * u(rng), -o[2] + 5 * u(rng)};
            if (r % 10 == 0) d[0] = 0.0;  // a zero component takes the slabs' other branch
            const TriangleHit boxed = intersectTriangles(face, o, d);
            const TriangleHit plain = everyTriangle(face, o, d);
            ASSERT_EQ(boxed.triangle, plain.triangle) << "round " << round << " ray " << r;
            hits += plain.triangle >= 0;
        }
        EXPECT_GT(hits, 100);
        face.points = randomPoints(rng, triangles * 3, 8.0f);
    }
}

}  // namespace
}  // namespace kinemo
