#include "render/ray_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/face_object.h"
#include "geometry/ray_triangle.h"
#include "geometry/shape_node.h"
#include "render/scene_navigation.h"
#include "scene/reading_state.h"
#include "scene/testing/tree_builder.h"

namespace kinemo {
namespace {

// A unit cube around the origin as a face set, two triangles a side, wound outward.
const char* const kCube =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1,"
    " -1 -1 1, 1 -1 1, 1 1 1, -1 1 1 ] }"
    " coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 2 3 7 6 -1, 1 2 6 5 -1, 0 4 7 3 -1 ] } }\n";

// The expected answer, found the slow way: every triangle of every visible face set taken into
// world coordinates by the groups' transforms and tested there.
struct Brute {
    double distance = 1e30;
    double point[3]{}, normal[3]{};
    ShapeNode* shape = nullptr;
};

void bruteForce(GroupNode& group, const double o[3], const double d[3], Brute& best) {
    if (!group.visible()) return;
    for (std::size_t i = 0; i < group.childCount(); ++i) {
        Node* child = group.child(i);
        if (GroupNode* g = child->asGroupNode()) {
            bruteForce(*g, o, d, best);
            continue;
        }
        ShapeNode* shape = child->asShapeNode();
        if (!shape || !shape->visible() || !shape->geometry() || !shape->geometry()->asFaceObject()) continue;
        const FaceObject& face = *shape->geometry()->asFaceObject();
        const std::int32_t* ci = face.coordIndex->data();
        for (std::int32_t k = 0; k + 2 < face.coordIndex->count(); k += 4) {
            float w[3][3];
            for (int c = 0; c < 3; ++c) {
                const float* p = face.points->row(ci[k + c]);
                const double in[3] = {p[0], p[1], p[2]};
                double out[3];
                group.currentTransform.toGlobalPoint(in, out);
                for (int j = 0; j < 3; ++j) w[c][j] = float(out[j]);
            }
            const double t = rayTriangle(o, d, w[0], w[1], w[2]);
            if (t < 0 || t >= best.distance) continue;
            best.distance = t;
            best.shape = shape;
            const double e1[3] = {double(w[1][0]) - w[0][0], double(w[1][1]) - w[0][1], double(w[1][2]) - w[0][2]};
            const double e2[3] = {double(w[2][0]) - w[0][0], double(w[2][1]) - w[0][1], double(w[2][2]) - w[0][2]};
            double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int j = 0; j < 3; ++j) {
                best.normal[j] = n[j] / len;
                best.point[j] = o[j] + t * d[j];
            }
        }
    }
}

class RayCastTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerShapeReaders();
        readingState().source = SourceType::Vrml2;
    }
    GroupNode& part(testing::TreeBuilder& b) {
        testing::readInto(b.current(), kCube);
        return b.current();
    }
    testing::TestScene scene;
};

TEST_F(RayCastTest, NearestHitIsTheFrontFaceWithItsOutwardNormal) {
    testing::TreeBuilder b(*scene.root);
    b.group("near").translate(0, 0, 2);
    part(b);
    b.end().group("far").translate(0, 0, -2);
    part(b);
    const std::optional<PickResult> hit = castRay(*scene.root, Ray{{0.2f, 0.3f, 10.0f}, {0, 0, -2.0f}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape->parent()->getName(), "near");
    EXPECT_NEAR(hit->point[2], 3.0f, 1e-5f);
    EXPECT_NEAR(hit->distance, 7.0f, 1e-5f);
    EXPECT_NEAR(hit->normal[2], 1.0f, 1e-5f);
    EXPECT_NEAR(hit->direction[2], -1.0f, 1e-6f);
    EXPECT_FALSE(castRay(*scene.root, Ray{{5.0f, 0.0f, 10.0f}, {0, 0, -1.0f}}));
}

TEST_F(RayCastTest, ARayWithoutDirectionOrWithNonFiniteValuesMeetsNothing) {
    testing::TreeBuilder b(*scene.root);
    b.group("p");
    part(b);
    EXPECT_FALSE(castRay(*scene.root, Ray{{0, 0, 10.0f}, {0, 0, 0}}));
    EXPECT_FALSE(castRay(*scene.root, Ray{{0, 0, 10.0f}, {0, 0, std::nanf("")}}));
    EXPECT_FALSE(castRay(*scene.root, Ray{{0, std::numeric_limits<float>::infinity(), 10.0f}, {0, 0, -1}}));
}

// A part scaled by 10 along the ray lies behind a small part: comparing the distances along the
// local rays (1/10 of the world ones inside the scaled part) would pick the far part.
TEST_F(RayCastTest, DistancesAreComparedInWorldSpaceAcrossScaledParts) {
    testing::TreeBuilder b(*scene.root);
    b.group("big").translate(0, 0, -30).scale(10, 10, 10);
    part(b);
    b.end().group("small").translate(0, 0, 5);
    part(b);
    const std::optional<PickResult> hit = castRay(*scene.root, Ray{{0.1f, 0.1f, 20.0f}, {0, 0, -1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape->parent()->getName(), "small");
    EXPECT_NEAR(hit->distance, 14.0f, 1e-4f);
}

// Under a non-uniform scale the normal must stay perpendicular to the face: the plain linear map
// would tilt it.
TEST_F(RayCastTest, NormalsStayPerpendicularToFacesUnderNonUniformScale) {
    testing::TreeBuilder b(*scene.root);
    b.group("sheared").rotate(0, 0, 1, 0.5f).end();
    b.group("inner");
    b.current().currentTransform.setScale(4, 1, 1);
    b.current().currentTransform.setRotation(0, 0, 1, 0.6f);
    testing::readInto(b.current(),
                      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 -5 -5, 1 5 -5, 1 5 5, 0 -5 5 ] }"
                      " coordIndex [ 0 1 2 3 -1 ] } }\n");
    const std::optional<PickResult> hit = castRay(*scene.root, Ray{{-20.0f, 0.3f, 0.2f}, {1, 0.05f, 0}});
    ASSERT_TRUE(hit);
    const double o[3] = {-20.0, 0.3, 0.2};
    double d[3] = {1, 0.05, 0};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    d[0] /= l;
    d[1] /= l;
    Brute brute;
    bruteForce(*scene.root, o, d, brute);
    ASSERT_NE(brute.shape, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(hit->normal[i]), std::fabs(brute.normal[i]), 1e-4) << i;
}

// Parts scaled (also unevenly), rotated and nested three deep, hit by random rays: the cast
// agrees with the world-space brute force on the shape, the point, the distance and the normal.
TEST_F(RayCastTest, AgreesWithABruteForceCastOnScaledRotatedAndNestedParts) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    testing::TreeBuilder b(*scene.root);
    for (int k = 0; k < 12; ++k) {
        b.group("outer" + std::to_string(k)).translate(4 * u(rng), 4 * u(rng), 4 * u(rng));
        b.rotate(u(rng), u(rng), u(rng) + 1.5f, 3 * u(rng));
        if (k % 2) {
            b.group("mid").scale(0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)), 0.5f + 2 * std::fabs(u(rng)));
            b.rotate(1, u(rng), 0, u(rng));
            b.group("inner").translate(u(rng), u(rng), u(rng)).scale(1.5f, 1.5f, 1.5f);
            part(b);
            b.end().end();
        } else {
            part(b);
        }
        b.end();
    }
    int hits = 0;
    for (int r = 0; r < 400; ++r) {
        const double o[3] = {12.0 * u(rng), 12.0 * u(rng), 12.0 * u(rng)};
        double d[3] = {-o[0] + 3 * u(rng), -o[1] + 3 * u(rng), -o[2] + 3 * u(rng)};
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& x : d) x /= l;
        Brute brute;
        bruteForce(*scene.root, o, d, brute);
        const std::optional<PickResult> hit =
            castRay(*scene.root, Ray{{float(o[0]), float(o[1]), float(o[2])}, {float(d[0]), float(d[1]), float(d[2])}});
        ASSERT_EQ(hit.has_value(), brute.shape != nullptr) << "ray " << r;
        if (!hit) continue;
        ++hits;
        EXPECT_NEAR(hit->distance, brute.distance, 1e-3 * (1 + brute.distance)) << "ray " << r;
        if (std::fabs(hit->distance - brute.distance) > 1e-3) continue;  // a tie between touching parts
        EXPECT_EQ(hit->shape, brute.shape) << "ray " << r;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(hit->point[i], brute.point[i], 1e-3 * (1 + brute.distance)) << "ray " << r;
            EXPECT_NEAR(hit->normal[i], brute.normal[i], 1e-3) << "ray " << r;
        }
    }
    EXPECT_GT(hits, 100);
}

TEST_F(RayCastTest, HiddenPartsAreNotHit) {
    testing::TreeBuilder b(*scene.root);
    b.group("p");
    part(b).hide();
    EXPECT_FALSE(castRay(*scene.root, Ray{{0, 0, 10.0f}, {0, 0, -1}}));
}

TEST_F(RayCastTest, NavigationCentreLiesOnTheSurfaceNotOnTheBox) {
    testing::TreeBuilder b(*scene.root);
    b.group("p");
    // A triangle in the plane z = 0 whose box reaches z = 1 only through its other corner.
    testing::readInto(b.current(),
                      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 0 1 1 ] }"
                      " coordIndex [ 0 1 2 -1 ] } }\n");
    SceneNavigation nav(*scene.root);
    const std::optional<RayHit> hit = nav.hitTest(Ray{{0.0f, -0.9f, 10.0f}, {0, 0, -1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point[2], 0.05f, 1e-4f);
    EXPECT_FALSE(nav.hitTest(Ray{{0.9f, 0.9f, 10.0f}, {0, 0, -1}}));
}

}  // namespace
}  // namespace kinemo
