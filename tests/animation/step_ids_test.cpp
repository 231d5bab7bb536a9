#include "animation/step_ids.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "animation/animation_section.h"
#include "animation_test_support.h"
#include "scene/reading_state.h"
#include "scene/scene.h"
#include "scene/scene_file_hooks.h"
#include "scene/scene_reader.h"
#include "scene/scene_writer.h"

namespace kinemo::testing {
namespace {

using StepIds = AnimationTest;

TEST_F(StepIds, CounterIsWrittenAsTheHighestIndexLine) {
    setStepIdCounter(42);
    std::string out;
    writeHighestIndex(out);
    EXPECT_EQ(out, "\n# <kmxHIGHESTINDEX value = \"42\" />\n");
}

TEST_F(StepIds, RestoredCounterBelowTheFilesIdsMovesPastTheHighest) {
    AnimationGroup* c = chapter("c");
    step(*c)->setId(40);
    step(*c)->setId(12);
    settleStepIdsAfterLoad(rootChapter(), 5);
    EXPECT_EQ(stepIdCounter(), 41);
    TestStep fresh;
    EXPECT_EQ(fresh.id(), 41);
}

TEST_F(StepIds, RestoredCounterAboveTheFilesIdsIsKept) {
    AnimationGroup* c = chapter("c");
    step(*c)->setId(3);
    settleStepIdsAfterLoad(rootChapter(), 100);
    EXPECT_EQ(stepIdCounter(), 100);
}

TEST_F(StepIds, FileWithoutCounterStillHandsOutUnusedIds) {
    AnimationGroup* c = chapter("c");
    step(*c)->setId(70);
    settleStepIdsAfterLoad(rootChapter(), -1);
    EXPECT_EQ(stepIdCounter(), 71);
}

TEST_F(StepIds, RepeatedIdsInAFileAreReassignedToTheLaterSteps) {
    AnimationGroup* c = chapter("c");
    TestStep* first = step(*c);
    TestStep* second = step(*c);
    TestStep* third = step(*c);
    c->setId(1);
    first->setId(2);
    second->setId(2);
    third->setId(1);
    EXPECT_EQ(settleStepIdsAfterLoad(rootChapter(), 3), 2);
    EXPECT_EQ(c->id(), 1);
    EXPECT_EQ(first->id(), 2);
    EXPECT_EQ(second->id(), 3);
    EXPECT_EQ(third->id(), 4);
    // The root, never written, does not keep an id a step of the file has.
    EXPECT_NE(rootChapter().id(), 1);
    EXPECT_NE(rootChapter().id(), 2);
}

TEST_F(StepIds, CounterStopsAtTheLargestIdInsteadOfWrapping) {
    setStepIdCounter(INT32_MAX);
    EXPECT_EQ(takeStepId(), INT32_MAX);
    EXPECT_EQ(takeStepId(), INT32_MAX);
    AnimationGroup* c = chapter("c");
    step(*c)->setId(INT32_MAX);
    settleStepIdsAfterLoad(rootChapter(), 0);
    EXPECT_EQ(stepIdCounter(), INT32_MAX);
}

// Guides read and written through the scene file layer, as the desktop program and the tool do.
class StepIdsInFiles : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        savedHooks_ = sceneFileHooks();
        installSceneReader();
        registerAnimationSectionHandlers();
    }
    void TearDown() override {
        destroyCurrentScene();
        sceneFileHooks() = savedHooks_;
        AnimationTest::TearDown();
    }
    // A guide whose one chapter has the text id chapterId; counterLine is the definitions entry.
    static std::string guide(const std::string& counterLine, int chapterId) {
        return "#VRML V2.0 utf8\n\n#Kinemo Standard Version 8.09\n\nTransform { children [ ] }\n\n\n"
               "# <kmxDEFINITION>\n" +
               counterLine +
               "\n# <kmxLANGUAGEDEF id = \"0\" name = \"English\" />\n# </kmxDEFINITION>\n\n\n# ANIMATIONS\n"
               "\n\n# [ACTION>>NEWGROUP]\n# ChapterIconName \n\n# DisplayInChapter true\n\n# <kmxTEXT id = \"" +
               std::to_string(chapterId) +
               "\">\n# <kmxLANGUAGE id = \"0\" direction = \"f\">Chapter</kmxLANGUAGE>\n# </kmxTEXT>\n# [END]\n"
               "\n# [ACTION>>STOP]\n\n# ANIMGROUP_END\n";
    }
    Scene* readGuide(const std::string& text) {
        // CTest runs each case as a process of its own, side by side: one file each.
        const std::string path = ::testing::TempDir() + "step_ids_guide_" + std::to_string(::getpid()) + ".iv";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return nullptr;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        Scene* scene = Scene::readFromFile(path);
        std::remove(path.c_str());
        return scene;
    }
    static std::string counterWritten(Scene& scene) {
        const std::string text = sceneText(scene, false);
        const std::size_t at = text.find("<kmxHIGHESTINDEX value = \"");
        if (at == std::string::npos) return "(none)";
        return text.substr(at + 26, text.find('"', at + 26) - at - 26);
    }
    SceneFileHooks savedHooks_;
};

TEST_F(StepIdsInFiles, ReadingRestoresTheCounterAndTheSaveWritesTheLiveValue) {
    setStepIdCounter(500);  // what the previous document left
    Scene* scene = readGuide(guide("\n# <kmxHIGHESTINDEX value = \"41\" />\n", 12));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(stepIdCounter(), 41);
    TestStep added;
    EXPECT_EQ(added.id(), 41);
    EXPECT_EQ(counterWritten(*scene), "42");
}

TEST_F(StepIdsInFiles, ACounterBelowTheFilesIdsIsRaisedPastThem) {
    Scene* scene = readGuide(guide("\n# <kmxHIGHESTINDEX value = \"20\" />\n", 25));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(stepIdCounter(), 26);
    EXPECT_EQ(counterWritten(*scene), "26");
}

TEST_F(StepIdsInFiles, AFileWithoutTheEntryGivesMinusOneUnlessItsStepsCarryIds) {
    setStepIdCounter(500);
    Scene* scene = readGuide("#VRML V2.0 utf8\nTransform { children [ ] }\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(counterWritten(*scene), "-1");
    EXPECT_EQ(takeStepId(), 0);
    destroyCurrentScene();
    resetRootChapter();
    scene = readGuide(guide("", 7));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(counterWritten(*scene), "8");
}

TEST_F(StepIdsInFiles, AGuideSavedAgainAndAgainKeepsItsCounter) {
    // The chapter's id 0 is the one the root chapter was made with before the read.
    std::string text = guide("\n# <kmxHIGHESTINDEX value = \"1\" />\n", 0);
    for (int save = 0; save < 3; ++save) {
        destroyCurrentScene();
        resetRootChapter();
        setStepIdCounter(0);
        Scene* scene = readGuide(text);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(counterWritten(*scene), "1") << "save " << save;
        text = sceneText(*scene, false);
    }
}

}  // namespace
}  // namespace kinemo::testing
