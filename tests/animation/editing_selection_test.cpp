#include "animation/editing_selection.h"

#include <gtest/gtest.h>

#include "animation_test_support.h"

namespace kinemo {
namespace {

using EditingSelectionTest = testing::AnimationTest;

TEST_F(EditingSelectionTest, ExtendingStaysInOneChapterAndCoversTheRangeInOrder) {
    AnimationGroup* a = chapter("a");
    AnimationGroup* b = chapter("b");
    testing::TestStep* steps[4] = {step(*a, "0"), step(*a, "1"), step(*a, "2"), step(*a, "3")};
    testing::TestStep* other = step(*b, "other");
    EXPECT_TRUE(select(steps[3]));
    EXPECT_TRUE(select(steps[1], true));
    EXPECT_EQ(selectedRange(), (std::vector<AnimationAtom*>{steps[1], steps[2], steps[3]}));
    EXPECT_EQ(selectedItem(), steps[1]);
    EXPECT_FALSE(select(other, true));
    EXPECT_TRUE(reported("Cannot select across multiple animation groups"));
    EXPECT_EQ(selectedRange(), std::vector<AnimationAtom*>{other});
}

TEST_F(EditingSelectionTest, UnusedStepsAreRefusedAndASelectionOutsideTheTreeIsEmpty) {
    AnimationGroup* a = chapter("a");
    testing::TestStep* s = step(*a);
    testing::TestStep loose;
    EXPECT_FALSE(select(&loose));
    EXPECT_TRUE(reported("Cannot select unused unimation step"));
    EXPECT_EQ(selectedItem(), nullptr);
    ASSERT_TRUE(select(s));
    // The chapter leaves the tree: what was selected in it no longer is.
    std::unique_ptr<AnimationAtom> taken = rootChapter().removeChild(a);
    EXPECT_TRUE(selectedRange().empty());
    EXPECT_EQ(selectedItem(), nullptr);
}

}  // namespace
}  // namespace kinemo
