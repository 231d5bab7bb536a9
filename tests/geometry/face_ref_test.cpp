#include "geometry/face_ref.h"

#include <gtest/gtest.h>

#include "shape_test_support.h"

namespace kinemo {
namespace {

using namespace shapetest;

std::string triangle(const std::string& extra) {
    return "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
           " coordIndex [ 0 1 2 ] " +
           extra + " } }";
}

TEST(FaceSharing, IdenticalFaceSetsBecomeReferencesToOne) {
    ReadScene r(triangle("") + triangle("") + triangle(""));
    FaceShareTable table;
    EXPECT_EQ(table.shareAll(*r.scene.root), 2);
    auto shapes = r.shapes();
    ASSERT_EQ(shapes.size(), 3u);
    auto* a = dynamic_cast<FaceRef*>(shapes[0]->geometry());
    auto* c = dynamic_cast<FaceRef*>(shapes[2]->geometry());
    ASSERT_TRUE(a && c);
    EXPECT_EQ(&a->target(), &c->target());
}

TEST(FaceSharing, FaceSetsThatDifferInAnyWrittenFieldStaySeparate) {
    const std::string tex = "texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1 ] } texCoordIndex [ 0 1 2 ]";
    ReadScene r(triangle("") + triangle("solid FALSE") + triangle("ccw FALSE") + triangle(tex) +
                triangle("creaseAngle 1"));
    FaceShareTable table;
    EXPECT_EQ(table.shareAll(*r.scene.root), 0);
}

TEST(FaceSharing, ChangingASharedFaceSetCopiesItFirst) {
    ReadScene r(triangle("") + triangle(""));
    FaceShareTable table;
    table.shareAll(*r.scene.root);
    auto shapes = r.shapes();
    shapes[1]->scaleBy(10.0f);
    EXPECT_FLOAT_EQ(r.face(0)->boundsMax[0], 1.0f);
    EXPECT_FLOAT_EQ(r.face(1)->boundsMax[0], 10.0f);
    EXPECT_TRUE(shapes[1]->geometry()->asFaceObject());
}

std::string written(const ReadScene& r) {
    GeometryWriteScope pass;
    std::string out;
    for (ShapeNode* s : r.shapes()) s->writeText(out);
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FaceSharing, ThreeShapesSharingAFaceSetWriteOneDefAndTwoUsesAndReadBackTheSame) {
    ReadScene r(triangle("") + triangle("") + triangle(""));
    FaceShareTable table;
    table.shareAll(*r.scene.root);
    const std::string out = written(r);
    EXPECT_EQ(occurrences(out, " DEF r0 "), 1u) << out;
    EXPECT_EQ(occurrences(out, " USE r0 "), 2u) << out;
    EXPECT_EQ(occurrences(out, "IndexedFaceSet"), 1u) << out;

    ReadScene again(out);
    auto shapes = again.shapes();
    ASSERT_EQ(shapes.size(), 3u);
    for (ShapeNode* s : shapes) {
        auto* ref = dynamic_cast<FaceRef*>(s->geometry());
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(&ref->target(), again.face(0));
        EXPECT_EQ(ref->target().referenceCount(), 3);
    }
    EXPECT_EQ(written(again), out) << "a second pass numbers afresh";
}

TEST(FaceSharing, AFaceSetReferencedOnceOrWrittenOutsideASavePassCarriesNoDefName) {
    ReadScene r(triangle("") + triangle(""));
    FaceShareTable table;
    table.shareAll(*r.scene.root);
    // Outside a pass each shape stands alone with its whole geometry.
    std::string alone;
    r.shapes()[1]->writeText(alone);
    EXPECT_EQ(alone.find("DEF"), std::string::npos) << alone;
    EXPECT_NE(alone.find("IndexedFaceSet"), std::string::npos) << alone;
    // The second shape takes a copy of its own: the first is left as the only reference.
    r.shapes()[1]->scaleBy(2.0f);
    const std::string out = written(r);
    EXPECT_EQ(out.find("DEF"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "IndexedFaceSet"), 2u) << out;
}

TEST(FaceSharing, FilesWithTheEarlierFaceSetNamesStillShare) {
    ReadScene r(
        "Shape { geometry DEF kmxFaceSet_1 IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
        " coordIndex [ 0 1 2 ] } } Shape { geometry USE kmxFaceSet_1 } Shape { geometry USE kmxFaceSet_1 }");
    ASSERT_EQ(r.shapes().size(), 3u);
    EXPECT_EQ(r.face(0), r.face(2));
    const std::string out = written(r);
    EXPECT_EQ(occurrences(out, " DEF r0 "), 1u) << out;
    EXPECT_EQ(occurrences(out, " USE r0 "), 2u) << out;
}

TEST(FaceTransform, MirrorKeepsTrianglesFacingOutwardsAndNormalsFollow) {
    ReadScene r(replaced(fixture("cube_v2.wrl"), "CREASE", "0"));
    ShapeNode* s = r.shape();
    const float mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1}, offset[3] = {0, 0, 0};
    s->transformBy(mirror, offset);
    const FaceObject* f = r.face();
    auto tris = triangles(*f);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        EXPECT_GT(dot(faceNormal(tris[t]), tris[t][0]), 0.0f);
        EXPECT_NEAR(dot(cornerNormal(*f, std::int32_t(4 * t)), faceNormal(tris[t])), 1.0f, 1e-5);
    }
}

TEST(FaceTransform, NonUniformScaleTransformsNormalsByTheInverseTranspose) {
    ReadScene r(
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 1 ] }"
        " coordIndex [ 0 1 2 ] creaseAngle 0.5 } }");
    ShapeNode* s = r.shape();
    const float stretch[9] = {1, 0, 0, 0, 1, 0, 0, 0, 4}, offset[3] = {0, 0, 0};
    s->transformBy(stretch, offset);
    const FaceObject* f = r.face();
    const auto t = triangles(*f)[0];
    EXPECT_NEAR(dot(cornerNormal(*f, 0), faceNormal(t)), 1.0f, 1e-5);
}

TEST(FaceSharing, AFaceSetWhoseOwnerHoldsSomethingElseIsReportedAndCopied) {
    ReadScene r(triangle("") + "Shape { geometry Sphere { radius 1 } }");
    auto shapes = r.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    FaceObject* face = shapes[0]->geometry()->asFaceObject();
    ASSERT_NE(face, nullptr);
    face->setOwner(shapes[1]);
    testing::ReportRecorder reports;
    EXPECT_EQ(shareOwnership(*face), nullptr);
    EXPECT_TRUE(reports.reported("Problem with Face Referencing"));
    EXPECT_NE(shapes[1]->geometry()->asFaceObject(), face);
    EXPECT_EQ(shapes[0]->geometry(), face) << "the face set stays where it is";
}

TEST(FaceSharing, AReferenceKeepsItsOwnShapeAndTheSharedFaceSetItsOwner) {
    ReadScene r(triangle("") + triangle(""));
    FaceShareTable table;
    table.shareAll(*r.scene.root);
    auto shapes = r.shapes();
    auto* a = dynamic_cast<FaceRef*>(shapes[0]->geometry());
    auto* b = dynamic_cast<FaceRef*>(shapes[1]->geometry());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->owner(), shapes[0]);
    EXPECT_EQ(b->owner(), shapes[1]);
    EXPECT_EQ(b->target().owner(), shapes[0]);
}

TEST(FaceSharing, UseOfADefinedFaceSetSharesIt) {
    ReadScene r(
        "Shape { geometry DEF T IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
        " coordIndex [ 0 1 2 ] } } Shape { geometry USE T }");
    auto shapes = r.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    auto* b = dynamic_cast<FaceRef*>(shapes[1]->geometry());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->target().countTriangles(), 1);
    float hit[3];
    const float o[3] = {0.7f, 0.2f, 5}, d[3] = {0, 0, -1};
    EXPECT_NEAR(b->intersectRay(hit, o, d), 5.0f, 1e-5);
}

}  // namespace
}  // namespace kinemo
