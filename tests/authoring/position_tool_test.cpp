#include "authoring/position_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/headless_platform.h"
#include "core/messages.h"
#include "core/platform.h"
#include "geometry/primitives.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"

namespace kinemo {
namespace {

class PositionToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless.setEchoMessageBoxes(false);
        setPlatform(&headless);
    }
    void TearDown() override { setPlatform(nullptr); }
    HeadlessPlatform headless;
    GroupNode marks;
};

// A line mark: a group "Line<n>" at the identity holding one shape whose path runs from one point
// to the other.
void expectLineMark(Node& mark, const Point3& from, const Point3& to) {
    EXPECT_EQ(mark.getName().rfind("Line", 0), 0u) << mark.getName();
    auto* group = dynamic_cast<GroupNode*>(&mark);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->childCount(), 1u);
    auto* shape = dynamic_cast<ShapeNode*>(group->child(0));
    ASSERT_TRUE(shape);
    auto* path = dynamic_cast<Path3D*>(shape->geometry());
    ASSERT_TRUE(path);
    const std::vector<float> expected{float(from[0]), float(from[1]), float(from[2]),
                                      float(to[0]),   float(to[1]),   float(to[2])};
    EXPECT_EQ(path->points(), expected);
}

TEST(CircleCentreOf3Points, FindsTheCentreOfTheRightTriangleOnTheHypotenuse) {
    const CircleCentre c = circleCentreOf3Points({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    ASSERT_TRUE(c.centre);
    EXPECT_NEAR((*c.centre)[0], 1.0, 1e-12);
    EXPECT_NEAR((*c.centre)[1], 1.0, 1e-12);
    EXPECT_NEAR((*c.centre)[2], 0.0, 1e-12);
}

// Random circles in random planes: the centre found is as far from all three points as the
// circle's radius and lies in their plane.
TEST(CircleCentreOf3Points, TheCentreIsEquidistantFromThePointsOfRandomCircles) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 200; ++k) {
        const Point3 centre{10 * u(rng), 10 * u(rng), 10 * u(rng)};
        Point3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)};
        // An orthonormal pair spanning the circle's plane.
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& x : a) x /= la;
        const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        for (int i = 0; i < 3; ++i) b[i] -= ab * a[i];
        const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        for (double& x : b) x /= lb;
        const double r = 0.5 + 5 * std::fabs(u(rng));
        Point3 p[3];
        for (int j = 0; j < 3; ++j) {
            const double angle = 2.1 * j + 0.3 * u(rng);
            for (int i = 0; i < 3; ++i) p[j][i] = centre[i] + r * (std::cos(angle) * a[i] + std::sin(angle) * b[i]);
        }
        const CircleCentre c = circleCentreOf3Points(p[0], p[1], p[2]);
        ASSERT_TRUE(c.centre) << k;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*c.centre)[i], centre[i], 1e-7 * (1 + r)) << k;
    }
}

TEST(CircleCentreOf3Points, RefusesCollinearAndRepeatedPointsWithTheirMessages) {
    CircleCentre c = circleCentreOf3Points({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_FALSE(c.centre);
    EXPECT_STREQ(c.message, "Points must NOT lie on a line!");
    EXPECT_STREQ(c.logLine, "PointPanel.processPoint points almost collinear");
    c = circleCentreOf3Points({1, 2, 3}, {4, 5, 6}, {1, 2, 3});
    EXPECT_STREQ(c.message, "Use 3 distinct points!");
    EXPECT_STREQ(c.logLine, "PointPanel.processPoint lenth12 approximately 0");
    c = circleCentreOf3Points({1, 2, 3}, {1, 2, 3}, {4, 5, 6});
    EXPECT_STREQ(c.message, "Use 3 distinct points!");
    EXPECT_STREQ(c.logLine, "PointPanel.processPoint lenth23 approximately 0");
}

TEST(MeasureTwoPoints, ShowsThe345TriangleAsTheBoxWritesIt) {
    const Measurement m = measureTwoPoints({0, 0, 0}, {3, 4, 0});
    EXPECT_DOUBLE_EQ(m.distance, 5.0);
    EXPECT_EQ(measurementText(m),
              "Distance:  5.000, Direction: (0.6000,0.8000,0.0000), Vector: ( 3.000, 4.000, 0.000)");
    EXPECT_EQ(measurementJson(m), "{\"distance\": 5, \"direction\": [0.6, 0.8, 0], \"vector\": [3, 4, 0]}");
}

// Dividing the zero vector by its length put "-nan" into the box and handed NaN on.
TEST(MeasureTwoPoints, EqualPointsHaveNoDirectionAndNoNanInTheText) {
    const Measurement m = measureTwoPoints({1.5, -2, 7}, {1.5, -2, 7});
    EXPECT_EQ(m.distance, 0.0);
    EXPECT_FALSE(m.direction);
    EXPECT_EQ(measurementText(m).find("nan"), std::string::npos) << measurementText(m);
    EXPECT_EQ(measurementJson(m), "{\"distance\": 0, \"direction\": null, \"vector\": [0, 0, 0]}");
}

TEST_F(PositionToolTest, MeasuringTwoPicksShowsTheMeasurementBoxAndLeavesALineBetweenThem) {
    PositionTool tool(marks);
    tool.setMode(PositionMode::MeasureTwoPoints);
    EXPECT_EQ(promptText(), "Select first point");
    tool.processPoint({0, 0, 0});
    EXPECT_EQ(promptText(), "Select second point");
    tool.processPoint({3, 4, 0});
    const auto boxes = headless.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Measurement");
    EXPECT_EQ(boxes[0].text, "Distance:  5.000, Direction: (0.6000,0.8000,0.0000), Vector: ( 3.000, 4.000, 0.000)");
    ASSERT_EQ(tool.marks().size(), 1u);
    expectLineMark(*tool.marks()[0], {0, 0, 0}, {3, 4, 0});
    EXPECT_EQ(promptText(), "Select first point");
}

TEST_F(PositionToolTest, PointsBecomeNamedMarkSpheresThatGoWithTheToolUnlessKept) {
    {
        PositionTool tool(marks);
        tool.processPoint({1, 2, 3});
        EXPECT_EQ(lastStatusText(), "Point added");
        tool.setMode(PositionMode::Midpoint);
        tool.processPoint({0, 0, 0});
        EXPECT_EQ(tool.marks().size(), 1u);
        tool.processPoint({2, 4, 6});
        // The midpoint leaves the line between its two picks and the sphere on the midpoint.
        ASSERT_EQ(tool.marks().size(), 3u);
        expectLineMark(*tool.marks()[1], {0, 0, 0}, {2, 4, 6});
        EXPECT_EQ(tool.marks()[2]->getName().rfind("Sphere", 0), 0u);
        ASSERT_TRUE(tool.currentPoint());
        EXPECT_EQ(*tool.currentPoint(), (Point3{1, 2, 3}));
        EXPECT_EQ(marks.childCount(), 3u);
        EXPECT_EQ(tool.marks()[0]->getName().rfind("Sphere", 0), 0u);
        EXPECT_TRUE(tool.removeMark(tool.marks()[0]));
        EXPECT_TRUE(tool.removeMark(tool.marks()[0]));
        EXPECT_EQ(marks.childCount(), 1u);
        tool.setKeepMarks(true);
    }
    EXPECT_EQ(marks.childCount(), 1u);
    {
        PositionTool tool(marks);
        tool.processPoint({0, 0, 0});
        EXPECT_EQ(marks.childCount(), 2u);
        tool.removeAllMarks();
        EXPECT_EQ(lastStatusText(), "All marks have been removed");
        EXPECT_EQ(marks.childCount(), 1u);
        tool.processPoint({0, 0, 0});
    }
    EXPECT_EQ(marks.childCount(), 1u);
}

TEST_F(PositionToolTest, CircleModePromptsForThreePointsAndRefusesALine) {
    PositionTool tool(marks);
    tool.setMode(PositionMode::CircleCenter);
    EXPECT_EQ(promptText(), "Select first point");
    tool.processPoint({0, 0, 0});
    EXPECT_EQ(promptText(), "Select second point");
    tool.processPoint({1, 0, 0});
    EXPECT_EQ(promptText(), "Select third point");
    tool.processPoint({2, 0, 0});
    ASSERT_EQ(headless.messageBoxes().size(), 1u);
    EXPECT_EQ(headless.messageBoxes()[0].text, "Points must NOT lie on a line!");
    EXPECT_TRUE(tool.marks().empty());
    tool.processPoint({0, 0, 0});
    tool.processPoint({2, 0, 0});
    tool.processPoint({0, 2, 0});
    ASSERT_TRUE(tool.currentPoint());
    EXPECT_NEAR((*tool.currentPoint())[0], 1.0, 1e-12);
    EXPECT_NEAR((*tool.currentPoint())[1], 1.0, 1e-12);
}

// A click on the plate beside its hole, as the view casts it, puts the new point on the hole's
// centre; a click far from the hole adds nothing.
TEST_F(PositionToolTest, DetectCenterFindsTheHoleBesideThePickedPoint) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_PLATE_WITH_HOLE, EngineSession::OpenFor::Reading));
    Scene& scene = *session.scene();
    {
        PositionTool tool(scene.tempDatumLayer());
        tool.setMode(PositionMode::DetectCenter);
        EXPECT_EQ(promptText(),
                  "Select cylinder top, cylinder outside, cylinder inside or surface beside circular hole");
        const std::optional<PickResult> hit =
            session.picking().cast(scene.root(), Ray{{103.5f, 50.3f, 20}, {0, 0, -1}});
        ASSERT_TRUE(hit);
        tool.onPick(*hit);
        ASSERT_TRUE(tool.currentPoint());
        EXPECT_NEAR((*tool.currentPoint())[0], 100.0, 1e-3);
        EXPECT_NEAR((*tool.currentPoint())[1], 50.0, 1e-3);
        EXPECT_NEAR((*tool.currentPoint())[2], 0.0, 1e-3);
        EXPECT_EQ(tool.marks().size(), 1u);
        tool.onPick(*session.picking().cast(scene.root(), Ray{{109.0f, 58.0f, 20}, {0, 0, -1}}));
        EXPECT_EQ(tool.marks().size(), 1u);
    }
    session.discard();
}

TEST(PositionModes, NamesRoundTrip) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(positionModeFromName(positionModeName(PositionMode(i))), PositionMode(i));
    EXPECT_STREQ(positionModeName(PositionMode::MeasureTwoPoints), "MeasureTwoPoints");
    EXPECT_FALSE(positionModeFromName("Measure"));
}

}  // namespace
}  // namespace kinemo
