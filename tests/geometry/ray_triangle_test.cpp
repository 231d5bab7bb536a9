#include "geometry/ray_triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
}  // namespace kinemo
