#include <gtest/gtest.h>

#include "geometry/face_object.h"
#include "reduction_test_meshes.h"
#include "shape_test_support.h"

namespace kinemo {
namespace {

using namespace shapetest;

// A 20 x 20 plate as scene text; textured, every point's texture point is its x and y.
std::string plateScene(bool textured) {
    const reducetest::Mesh m = reducetest::plate(20);
    std::string text = "Shape { geometry IndexedFaceSet { coord Coordinate { point [";
    for (std::size_t i = 0; i < m.points.size(); i += 3)
        text += " " + std::to_string(m.points[i]) + " " + std::to_string(m.points[i + 1]) + " 0,";
    text += " ] } coordIndex [";
    for (std::size_t t = 0; t < m.triangles.size(); t += 3)
        text += " " + std::to_string(m.triangles[t]) + " " + std::to_string(m.triangles[t + 1]) + " " +
                std::to_string(m.triangles[t + 2]) + " -1";
    text += " ]";
    const std::string indices = text.substr(text.find("coordIndex [") + 10);
    if (textured) {
        text += " texCoord TextureCoordinate { point [";
        for (std::size_t i = 0; i < m.points.size(); i += 3)
            text += " " + std::to_string(m.points[i]) + " " + std::to_string(m.points[i + 1]) + ",";
        text += " ] } texCoordIndex " + indices;
    }
    return text + " } }";
}

FaceObject* faceOf(const ReadScene& r) {
    ShapeNode* s = r.shape();
    return s && s->geometry() ? s->geometry()->asFaceObject() : nullptr;
}

TEST(FaceSetReduction, InstallsTheResultOnceWhileTheRendererIsHeld) {
    for (bool textured : {false, true}) {
        ReadScene r(plateScene(textured), SourceType::Vrml2, -1.0f);
        FaceObject* face = faceOf(r);
        ASSERT_TRUE(face);
        const std::int32_t before = face->countTriangles();
        ASSERT_EQ(before, 800);
        int installs = 0;
        std::int32_t seenInside = -1;
        const std::int32_t after = face->reducePolygons(0.5f, [&](const std::function<void()>& install) {
            ++installs;
            EXPECT_EQ(face->countTriangles(), before);  // nothing changes before the pause
            install();
            seenInside = face->countTriangles();
        });
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(after, seenInside);
        EXPECT_NEAR(after, 400, 8);
        EXPECT_EQ(face->state(), FaceObject::Ready);
        // The drawing arrays are those of the reduced lists.
        EXPECT_EQ(face->renderArrays().indices.size(), std::size_t(after) * 3);
        for (std::int32_t v : *face->coordIndex) EXPECT_LT(v, face->points->rows());
        if (textured) {
            // Every corner keeps the texture point of its own point.
            ASSERT_TRUE(face->texCoordIndex && face->texCoord);
            ASSERT_EQ(face->texCoordIndex->count(), face->coordIndex->count());
            for (std::int32_t i = 0; i < face->coordIndex->count(); ++i) {
                const std::int32_t p = (*face->coordIndex)[i], t = (*face->texCoordIndex)[i];
                if (p < 0) continue;
                EXPECT_NEAR(face->texCoord->at(t, 0), face->points->at(p, 0), 1e-5f) << i;
                EXPECT_NEAR(face->texCoord->at(t, 1), face->points->at(p, 1), 1e-5f) << i;
            }
        }
    }
}

TEST(FaceSetReduction, RefusesFractionsOutsideZeroToOneAndChangesNothing) {
    ReadScene r(plateScene(false), SourceType::Vrml2, -1.0f);
    FaceObject* face = faceOf(r);
    ASSERT_TRUE(face);
    for (float f : {0.0f, -0.5f, 1.5f, std::nanf("")}) {
        EXPECT_EQ(face->reducePolygons(f, [](const std::function<void()>&) { ADD_FAILURE(); }), -1) << f;
        EXPECT_EQ(face->countTriangles(), 800);
    }
    EXPECT_EQ(face->reducePolygons(1.0f), 800);
}

}  // namespace
}  // namespace kinemo
