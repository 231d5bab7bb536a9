#include "authoring/engine_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "animation/animation_group.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "recorded_edit.h"
#include "render/render_context.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "test_folder.h"

namespace kinemo {
namespace {

int viewpointsBelow(Node& node) {
    int count = dynamic_cast<ViewPoint*>(&node) ? 1 : 0;
    if (GroupNode* group = node.asGroupNode())
        for (std::size_t i = 0; i < group->childCount(); ++i) count += viewpointsBelow(*group->child(i));
    return count;
}

TEST(EngineSession, OpeningClearsTheUndoStackAndCountsAsSaved) {
    EngineSession session;
    testing::EditedDocument document;
    undoStack().apply(testing::edit(document, 1));
    ASSERT_TRUE(session.modified());
    ASSERT_TRUE(session.open(KINEMO_STATE_GUIDE));
    EXPECT_TRUE(session.hasDocument());
    EXPECT_EQ(undoStack().size(), 0u);
    EXPECT_FALSE(session.modified());
    undoStack().apply(testing::edit(document, 2));
    EXPECT_TRUE(session.modified());
    EXPECT_TRUE(session.undo());
    EXPECT_FALSE(session.modified());
    EXPECT_FALSE(session.undo());
    EXPECT_TRUE(session.redo());
    EXPECT_FALSE(session.redo());
    session.discard();
    EXPECT_FALSE(session.hasDocument());
    EXPECT_EQ(undoStack().size(), 0u);
}

TEST(EngineSession, AFailedOpenLeavesNoDocument) {
    EngineSession session;
    EXPECT_FALSE(session.open("/nonexistent/guide.iv"));
    session.discard();
    EXPECT_FALSE(session.hasDocument());
}

// A shown scene always has a camera to draw from, and opening for reading adds no node.
TEST(EngineSession, AShownSceneHasACameraAndAReadOneNoAddedNode) {
    const std::string scene = std::string(KINEMO_TEST_DATA) + "/geometry/cube_v2.wrl";
    EngineSession session;
    ASSERT_TRUE(session.open(scene, EngineSession::OpenFor::Reading));
    const int read = viewpointsBelow(session.scene()->root());
    session.prepareForRead();
    ASSERT_TRUE(session.open(scene, EngineSession::OpenFor::Showing));
    EXPECT_NE(dynamic_cast<ViewPoint*>(session.scene()->currentViewpoint), nullptr);
    EXPECT_LE(viewpointsBelow(session.scene()->root()), read + 1);
    session.discard();
}

TEST(EngineSession, WrittenDocumentReadsBack) {
    testing::TestFolder folder;
    const std::string out = folder.path() + "/out.iv";
    EngineSession session;
    EXPECT_FALSE(session.write(out));  // no document yet
    ASSERT_TRUE(session.open(KINEMO_STATE_GUIDE, EngineSession::OpenFor::Reading));
    ASSERT_TRUE(session.write(out));
    session.prepareForRead();
    EXPECT_TRUE(session.open(out, EngineSession::OpenFor::Reading));
    session.discard();
}

TEST(EngineSession, KnownLanguagesAreSetAndUnknownOnesRefused) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_STATE_GUIDE));
    EXPECT_TRUE(session.setLanguage("Deutsch"));
    EXPECT_FALSE(session.setLanguage("Klingon"));
    EXPECT_TRUE(session.setLanguage("English"));
    session.discard();
}

}  // namespace
}  // namespace kinemo

namespace kinemo {
namespace {

// Each listed chapter that reaches its first stop without a viewpoint step is named in a warning.
TEST(EngineSession, WarnsOfChaptersWithoutAViewpointBeforeTheirFirstStop) {
    HeadlessPlatform headless;
    setPlatform(&headless);
    EngineSession session;
    session.checkViewpoints();  // no document: nothing to check
    EXPECT_TRUE(headless.messageBoxes().empty());
    for (const char* guide : {KINEMO_STATE_GUIDE, KINEMO_EXAMPLE_GUIDE}) {
        ASSERT_TRUE(session.open(guide, EngineSession::OpenFor::Reading));
        const std::vector<std::string> lacking = chaptersWithoutViewpointBeforeFirstStop();
        const std::size_t before = headless.messageBoxes().size();
        session.checkViewpoints();
        const std::vector<MessageBoxRequest> boxes = headless.messageBoxes();
        ASSERT_EQ(boxes.size() - before, lacking.size()) << guide;
        for (std::size_t i = 0; i < lacking.size(); ++i) {
            EXPECT_EQ(boxes[before + i].text,
                      "Animation has no viewpoint step before first stop\nViewer may start with a black scene in " +
                          lacking[i]);
            EXPECT_EQ(boxes[before + i].caption, "Warning");
        }
        session.prepareForRead();
    }
    session.discard();
    setPlatform(nullptr);
}

}  // namespace
}  // namespace kinemo

namespace kinemo {
namespace {

// Steering and the player panel choose chapters and steps by their 1-based positions.
TEST(EngineSession, SelectsListedChaptersAndTheirStepsByPosition) {
    EngineSession session;
    EXPECT_EQ(session.chapterCount(), 0);
    EXPECT_FALSE(session.selectChapter(1));
    ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
    const int count = session.chapterCount();
    ASSERT_GE(count, 2);
    EXPECT_FALSE(session.selectChapter(0));
    EXPECT_FALSE(session.selectChapter(count + 1));
    for (int position : {count, 1}) {
        ASSERT_TRUE(session.selectChapter(position));
        EXPECT_EQ(session.currentChapter(), chapterList()[std::size_t(position - 1)]);
        EXPECT_EQ(session.currentChapterPosition(), position);
    }
    const double start = session.currentTime();
    const int steps = int(session.currentChapter()->childCount());
    ASSERT_GE(steps, 1);
    EXPECT_FALSE(session.runToStep(0));
    EXPECT_FALSE(session.runToStep(steps + 1));
    EXPECT_TRUE(session.runToStep(steps));
    EXPECT_GT(session.currentTime(), start);
    EXPECT_EQ(session.currentChapterPosition(), 1);
    session.discard();
    EXPECT_EQ(session.currentChapter(), nullptr);
    EXPECT_EQ(session.currentChapterPosition(), 0);
    EXPECT_FALSE(session.runToStep(1));
}

TEST(EngineSession, ShowsTheScenesCameraWhenNoStepHasChosenOne) {
    EngineSession session;
    EXPECT_EQ(session.shownViewpoint(), nullptr);
    ASSERT_TRUE(session.open(std::string(KINEMO_TEST_DATA) + "/geometry/cube_v2.wrl"));
    ASSERT_NE(session.shownViewpoint(), nullptr);
    EXPECT_EQ(session.shownViewpoint(), session.scene()->currentViewpoint);
    session.discard();
}

// The tools number nodes and viewpoints as the file does; an id past either list is none.
TEST(EngineSession, ListsTheNodesAndViewpointsOfTheRead) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
    ASSERT_GT(session.nodeCount(), 0);
    for (std::int32_t id : {std::int32_t(0), session.nodeCount() - 1})
        if (Node* node = session.node(id)) EXPECT_EQ(node->id(), id);
    EXPECT_EQ(session.node(-1), nullptr);
    EXPECT_EQ(session.node(session.nodeCount()), nullptr);
    ASSERT_GT(session.viewpointCount(), 0);
    EXPECT_NE(session.viewpoint(session.viewpointCount() - 1), nullptr);
    EXPECT_EQ(session.viewpoint(-1), nullptr);
    EXPECT_EQ(session.viewpoint(session.viewpointCount()), nullptr);
    ASSERT_TRUE(session.setLanguage("Deutsch"));
    EXPECT_EQ(session.language(), "Deutsch");
    session.discard();
    EXPECT_EQ(session.shownText(), "");
}

// Without a render thread there is no view to capture or record; the colour still reaches the scene.
TEST(EngineSession, WithoutARunningRendererCapturesAndRecordsNothing) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_STATE_GUIDE, EngineSession::OpenFor::Reading));
    PixelImage image;
    EXPECT_FALSE(session.captureView(image));
    EXPECT_FALSE(session.toggleImageSequence("/nonexistent/sequence").has_value());
    session.setBackground(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(session.scene()->skyColor[0], 0.25f);
    EXPECT_EQ(session.scene()->skyColor[1], 0.5f);
    EXPECT_EQ(session.scene()->skyColor[2], 0.75f);
    session.discard();
}

}  // namespace
}  // namespace kinemo
