#include "export/scene_xml.h"

#include <gtest/gtest.h>

#include "animation/animation_group.h"
#include "authoring/engine_session.h"

namespace kinemo {
namespace {

class SceneXmlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading)); }
    void TearDown() override { session_.discard(); }
    EngineSession session_;
};

TEST_F(SceneXmlTest, LeavesTheChapterAndPlaceAsTheyWere) {
    const auto& chapters = chapterList();
    ASSERT_GE(chapters.size(), 3u);
    setCurrentSection(chapters[2]);
    chapters[2]->rewindChapter();
    chapters[2]->runTo(0.7, true, true, false, KindAll, -1, false);
    const double time = animationState().currentTime;
    const std::string first = sceneXml();
    EXPECT_EQ(animationState().currentChapter.load(), chapters[2]);
    EXPECT_DOUBLE_EQ(animationState().currentTime, time);
    EXPECT_EQ(sceneXml(), first);
}

TEST_F(SceneXmlTest, TextStepsWriteTextEventsWithTheirStartAndText) {
    const std::string xml = sceneXml();
    const std::size_t text = xml.find(
        "    <Text>\n      <startTime>0.000000</startTime>\n      <languageContent>\n"
        "        <textPictureContent>Zuerst wird der Deckel abgenommen."
        "</textPictureContent>\n      </languageContent>\n    </Text>\n");
    ASSERT_NE(text, std::string::npos);
    // In the first chapter, before its first stop.
    EXPECT_LT(text, xml.find("</AnimationGroup>"));
    EXPECT_LT(text, xml.find("<Stop>"));
}

TEST_F(SceneXmlTest, DeclaresUtf8AndWritesTheConfigurationFirst) {
    const std::string xml = sceneXml();
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVX_SCENE>\n  <Configuration>\n", 0), 0u);
    EXPECT_NE(xml.find("    <Camera>\n     <FOV>50</FOV>\n    </Camera>\n"), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 27), "</Animations>\n</KVX_SCENE>\n");
}

}  // namespace
}  // namespace kinemo
