#include "authoring/direction_tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/messages.h"
#include "scene/group_node.h"

namespace kinemo {
namespace {

TEST(DirectionTool, NormalOfAFaceAndItsFlip) {
    DirectionTool tool;
    EXPECT_EQ(promptText(), "Select Face");
    tool.onPointSelect({1, 1, 1}, {0, 0, 2});
    ASSERT_TRUE(tool.direction());
    EXPECT_EQ(*tool.direction(), (Point3{0, 0, 1}));
    tool.flip();
    EXPECT_EQ(*tool.direction(), (Point3{0, 0, -1}));
    EXPECT_EQ(tool.text(nullptr), "0.000 0.000 -1.000");
}

TEST(DirectionTool, EdgeBetweenTwoFacesIsTheCrossProductOfTheirNormals) {
    DirectionTool tool;
    tool.setMode(DirectionMode::EdgeBetweenFaces);
    EXPECT_EQ(promptText(), "Select First Plain");
    tool.onPointSelect({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(promptText(), "Select Second Plain");
    tool.onPointSelect({0, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(tool.direction());
    EXPECT_EQ(*tool.direction(), (Point3{0, 0, 1}));
}

// Equal points must not be normalised into a NaN axis that a motion would then use.
TEST(DirectionTool, EqualPointsGiveTheZeroDirectionErrorAndKeepTheDirection) {
    DirectionTool tool;
    tool.setMode(DirectionMode::FromFirstToSecondPoint);
    EXPECT_EQ(promptText(), "Select First Point");
    tool.onPointSelect({0, 0, 0}, {0, 0, 1});
    tool.onPointSelect({0, 3, 4}, {0, 0, 1});
    ASSERT_TRUE(tool.direction());
    EXPECT_NEAR((*tool.direction())[1], 0.6, 1e-12);
    tool.onPointSelect({5, 5, 5}, {0, 0, 1});
    tool.onPointSelect({5, 5, 5}, {0, 0, 1});
    EXPECT_EQ(lastStatusText(), "Error in DirectionPanel.setWorldDirection direction = (0,0,0)");
    ASSERT_TRUE(tool.direction());
    for (double c : *tool.direction()) EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR((*tool.direction())[2], 0.8, 1e-12);
    EXPECT_FALSE(tool.setWorldDirection(std::nullopt));
    EXPECT_EQ(lastStatusText(), "Error in DirectionPanel.setWorldDirection direction = NULL");
}

TEST(DirectionTool, PartCoordinatesFollowThePartsRotation) {
    GroupNode parent;
    GroupNode* part = parent.createChild<GroupNode>(false);
    part->currentTransform.setRotation(0, 0, 1, float(M_PI / 2));
    DirectionTool tool;
    tool.setWorldDirection(Point3{0, 1, 0});
    EXPECT_EQ(tool.text(nullptr), "0.000 1.000 0.000");
    const std::string local = tool.text(part);
    EXPECT_EQ(local.substr(0, 5), "1.000") << local;
    EXPECT_EQ(local.substr(local.size() - 5), "0.000") << local;
}

}  // namespace
}  // namespace kinemo
