#include "geometry/face_shape_coupler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shape_test_support.h"

namespace kinemo {
namespace {

using namespace shapetest;

const std::string kPart =
    "Transform { children [ Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
    " coordIndex [ 0 1 2 ] } } ] }";

std::string block(long shapeId, const std::string& count, const std::string& pointLines) {
    return "\n\n# <kmxFACE_SHAPE_COUPLER> \n# shapeId " + std::to_string(shapeId) + "\n# numPoint " + count +
           pointLines + "\n# </kmxFACE_SHAPE_COUPLER>";
}

FaceShapeCoupler* couplerOf(ShapeNode* s) { return s ? dynamic_cast<FaceShapeCoupler*>(s->geometry()) : nullptr; }

TEST(FaceShapeCouplerBlock, ReadsEachPointWithItsNodeId) {
    FaceShapeCoupler c;
    const std::string text = block(12, "2", "\n# 1.5 -2 3e1 7\n# 0.25 0 0 9");
    c.readFromString(text.c_str() + text.find("COUPLER") + 7, nullptr, nullptr);
    EXPECT_EQ(c.shapeId(), 12);
    ASSERT_EQ(c.points().size(), 2u);
    EXPECT_FLOAT_EQ(c.points()[0].xyz[0], 1.5f);
    EXPECT_FLOAT_EQ(c.points()[0].xyz[1], -2.0f);
    EXPECT_FLOAT_EQ(c.points()[0].xyz[2], 30.0f);
    EXPECT_EQ(c.points()[0].nodeId, 7);
    EXPECT_EQ(c.points()[1].nodeId, 9);
}

TEST(FaceShapeCouplerBlock, ReadsNoMorePointsThanThereAreLinesHoweverLargeTheCount) {
    for (const char* count : {"99999999999999", "4000000000", "3"}) {
        FaceShapeCoupler c;
        const std::string text = block(2, count, "\n# 1 2 3 4\n# 5 6 7 8");
        c.readFromString(text.c_str() + text.find("COUPLER") + 7, nullptr, nullptr);
        EXPECT_EQ(c.points().size(), 2u) << count;
        EXPECT_LE(c.points().capacity(), 2u) << count;
    }
}

TEST(FaceShapeCouplerBlock, WithoutAPointCountIsReportedAsAParsingProblem) {
    testing::ReportRecorder reports;
    FaceShapeCoupler c;
    const std::string text = "> \n# shapeId 3\n# 1 2 3 4\n# </kmxFACE_SHAPE_COUPLER>";
    c.readFromString(text.c_str(), nullptr, nullptr);
    EXPECT_TRUE(reports.reported("Parsing problem in FaceShapeCoupler"));
    EXPECT_TRUE(c.points().empty());
}

TEST(FaceShapeCouplerBlock, InsideAShapeLeavesTheRestOfTheShapeToBeRead) {
    // The block stands before the appearance, and once without its end tag.
    for (const char* tail : {"\n# </kmxFACE_SHAPE_COUPLER>", ""}) {
        ReadScene r("Shape { \n# <kmxFACE_SHAPE_COUPLER> \n# shapeId 2\n# numPoint 1\n# 1 2 3 4" + std::string(tail) +
                    "\n appearance Appearance { material Material { diffuseColor 1 0 0 } } }" + kPart);
        auto shapes = r.shapes();
        ASSERT_EQ(shapes.size(), 2u) << tail;
        ASSERT_NE(couplerOf(shapes[0]), nullptr) << tail;
        EXPECT_EQ(couplerOf(shapes[0])->points().size(), 1u) << tail;
        EXPECT_FLOAT_EQ(shapes[0]->appearance().material().diffuse()[1], 0.0f) << tail;
        EXPECT_FLOAT_EQ(shapes[0]->appearance().material().diffuse()[0], 1.0f) << tail;
        EXPECT_NE(shapes[1]->geometry()->asFaceObject(), nullptr) << tail;
    }
}

TEST(FaceShapeCouplerResolve, ReportsAndSkipsIdsThatNameNothingOrTheWrongKindOfNode) {
    ReadScene r(kPart);
    ShapeNode* part = r.shape();
    auto* group = part->parent();
    struct Case {
        long shapeId;
        std::string points;
        const char* message;
        std::size_t pointsKept;
    };
    const Case cases[] = {
        {99999, "\n# 0 0 0 " + std::to_string(group->id()), "FaceShapeCoupler referes to unknown shape", 1},
        {-4, "", "FaceShapeCoupler cannot identify shape", 0},
        {group->id(), "", "FaceShapeCoupler refers to node that is no ShapeNode", 0},
        {part->id(), "\n# 0 0 0 77777", "FaceShapeCoupler cannot identify node", 0},
        {part->id(), "\n# 0 0 0 " + std::to_string(part->id()), "FaceShapeCoupler refers to node that is no GroupNode",
         0},
        {part->id(), "\n# 0 0 0 -1\n# 1 1 1 " + std::to_string(group->id()), "FaceShapeCoupler cannot identify node",
         1},
    };
    for (const Case& c : cases) {
        testing::ReportRecorder reports;
        FaceShapeCoupler coupler;
        const std::string text =
            block(c.shapeId, std::to_string(std::count(c.points.begin(), c.points.end(), '\n')), c.points);
        coupler.readFromString(text.c_str() + text.find("COUPLER") + 7, nullptr, nullptr);
        coupler.resolve();
        EXPECT_TRUE(reports.reported(c.message)) << c.message;
        EXPECT_EQ(coupler.points().size(), c.pointsKept) << c.message;
        for (const auto& p : coupler.points()) EXPECT_EQ(p.node, group);
    }
}

TEST(FaceShapeCouplerResolve, AShapeWithoutAFaceSetIsRefusedAndNotWritten) {
    ReadScene r(kPart + "Shape { geometry Sphere { radius 2 } }");
    ShapeNode* ball = r.shape(1);
    ASSERT_NE(ball, nullptr);
    testing::ReportRecorder reports;
    FaceShapeCoupler c;
    const std::string text = block(ball->id(), "0", "");
    c.readFromString(text.c_str() + text.find("COUPLER") + 7, nullptr, nullptr);
    EXPECT_FALSE(c.resolve());
    EXPECT_TRUE(reports.reported("FaceShapeCoupler referes to shape that does NOT contain a faceObject"));
    std::string out;
    c.writeText(out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(reports.reported("Not writing FaceShapeCoupler without valid face object"));
}

TEST(FaceShapeCouplerResolve, ACouplerSurvivesWritingAndReadingBack) {
    ReadScene r(kPart);
    ShapeNode* part = r.shape();
    GroupNode* group = part->parent();
    auto* holder = r.scene.root->createChild<ShapeNode>(true);
    auto coupler = std::make_unique<FaceShapeCoupler>();
    coupler->setShape(part);
    const float a[3] = {0.5f, 0.25f, 0.0f}, b[3] = {1.0f, -3.5f, 2.0f};
    coupler->addPoint(a, group);
    coupler->addPoint(b, group);
    holder->setGeometry(std::move(coupler));

    std::string scene = kPart;
    holder->writeText(scene);
    ASSERT_NE(scene.find("# numPoint 2"), std::string::npos) << scene;
    EXPECT_EQ(scene.find("geometry\n\n#"), std::string::npos) << "no empty geometry field: " << scene;

    ReadScene again(scene);
    ASSERT_EQ(again.shapes().size(), 2u);
    EXPECT_EQ(resolveFaceShapeCouplers(*again.scene.root), 1);
    FaceShapeCoupler* read = couplerOf(again.shape(1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->shape(), again.shape(0));
    ASSERT_EQ(read->points().size(), 2u);
    EXPECT_EQ(read->points()[1].node, again.shape(0)->parent());
    EXPECT_FLOAT_EQ(read->points()[1].xyz[1], -3.5f);
    std::string twice = kPart;
    again.shape(1)->writeText(twice);
    EXPECT_EQ(twice, scene);
}

}  // namespace
}  // namespace kinemo
