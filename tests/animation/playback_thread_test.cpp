// Playback on a running render thread while the interface side switches languages (the texts the
// chapter shows are read from both threads), changes the view, takes snapshots and pauses. Built
// into the render thread tests, which also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "animation/animation_group.h"
#include "animation/playback.h"
#include "animation/step_ids.h"
#include "animation/stop_pause_steps.h"
#include "animation/text_step.h"
#include "render/navigation.h"
#include "render/renderer.h"
#include "test_scene.h"
#include "text/translator.h"

namespace kinemo {
namespace {

using namespace std::chrono_literals;

class PlaybackThread : public ::testing::Test {
protected:
    void SetUp() override {
        Translator::resetToStartupState();
        Translator::setCurrentLanguage("English");
        resetRootChapter();
        setStepIdCounter(0);
        playbackState().speed = 1.0f;
        scene.addCube({1, 1, 1, 1});
    }
    void TearDown() override {
        playback.reset();
        if (renderer) {
            EXPECT_TRUE(renderer->stop());
        }
        setTextShower({});
        clearShownTexts();
        resetRootChapter();
        Translator::resetToStartupState();
    }

    // A chapter of text steps in English and German, each followed by a pause of 15 ms; the
    // first one made is the current chapter.
    AnimationGroup* chapterOfTexts(int count, const std::string& title = "texts") {
        auto made = std::make_unique<AnimationGroup>(nullptr, true);
        made->addTranslation(title, "English");
        made->addTranslation(title + " (de)", "Deutsch");
        AnimationGroup* chapter = made.get();
        std::unique_ptr<AnimationAtom> owned = std::move(made);
        EXPECT_TRUE(rootChapter().appendChild(owned));
        for (int i = 0; i < count; ++i) {
            auto text = std::make_unique<TextAnimationObject>(nullptr, true);
            text->addTranslation("text " + std::to_string(i), "English");
            text->addTranslation("Text " + std::to_string(i), "Deutsch");
            std::unique_ptr<AnimationAtom> step = std::move(text);
            EXPECT_TRUE(chapter->appendChild(step));
            std::unique_ptr<AnimationAtom> pause = std::make_unique<PauseAnimationObject>(nullptr, true, 15);
            EXPECT_TRUE(chapter->appendChild(pause));
        }
        rebuildTimelines(*chapter);
        if (animationState().currentChapter == nullptr) setCurrentSection(chapter);
        return chapter;
    }

    bool startRenderer() {
        renderer = Renderer::create();
        renderer->setViewSize(32, 32);
        renderer->setScene(&scene);
        return renderer->start() && renderer->waitUntilRunning(20s);
    }

    test::TestScene scene;
    std::shared_ptr<Renderer> renderer;
    std::unique_ptr<PlaybackChapters> chapters = makeChapterPlayback();
    std::unique_ptr<Playback> playback;
};

TEST_F(PlaybackThread, LanguagesSwitchWhileAChapterShowsItsTextsAndRunsIntoTheNext) {
    chapterOfTexts(40);
    AnimationGroup* next = chapterOfTexts(3, "next");
    struct Shown {
        std::mutex mutex;
        std::vector<std::string> texts;
    };
    auto shown = std::make_shared<Shown>();
    setTextShower([shown](const TextAnimationObject*, std::int32_t area, const std::string& text) {
        if (area != -1 || text.empty()) return;
        std::lock_guard<std::mutex> lock(shown->mutex);
        shown->texts.push_back(text);
    });
    // As the player's panel and the window's caption do: the shown text and the current
    // chapter's title again, in the new language.
    std::vector<std::string> refreshed, titles;
    const int handler = Translator::addLanguageChangedHandler([&](const std::string&) {
        refreshed.push_back(shownText(-1));
        if (AnimationGroup* chapter = animationState().currentChapter) titles.push_back(chapter->displayText());
    });
    if (!startRenderer()) {
        Translator::removeLanguageChangedHandler(handler);
        GTEST_SKIP() << "no OpenGL here";
    }
    playback = std::make_unique<Playback>(renderer.get(), *chapters);
    ASSERT_TRUE(playback->stepForward(true));
    int switches = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (playback->isPlaying() && std::chrono::steady_clock::now() < end) {
        const std::string now = Translator::currentLanguage();
        Translator::changeLanguage(now, now == "English" ? "Deutsch" : "English", false);
        ++switches;
        std::this_thread::sleep_for(1ms);
    }
    Translator::removeLanguageChangedHandler(handler);
    EXPECT_FALSE(playback->isPlaying()) << "the chapter did not reach its end";
    EXPECT_GT(switches, 10);
    ASSERT_EQ(refreshed.size(), std::size_t(switches));
    // Every text read back is one the chapter holds, whole, in one of its two languages.
    for (const std::string& text : refreshed) {
        if (!text.empty()) {
            EXPECT_TRUE(text.rfind("text ", 0) == 0 || text.rfind("Text ", 0) == 0) << text;
        }
    }
    for (const std::string& title : titles) EXPECT_TRUE(title.rfind("texts", 0) == 0 || title.rfind("next", 0) == 0);
    ASSERT_TRUE(renderer->stop());
    // Past its end the next chapter stands ready at its start, showing its first text.
    EXPECT_EQ(animationState().currentChapter, next);
    const std::string first = Translator::currentLanguage() == "English" ? "text 0" : "Text 0";
    EXPECT_EQ(shownText(-1), first);
    std::lock_guard<std::mutex> lock(shown->mutex);
    ASSERT_GE(shown->texts.size(), 41u);
    EXPECT_EQ(shown->texts[shown->texts.size() - 2].substr(5), "39");
}

// The camera of the test scene, with view commands that count.
class CountingViewScene : public NavigationScene {
public:
    explicit CountingViewScene(test::TestScene& scene) : scene_(scene) {}
    bool getCamera(Camera& out) override {
        out = scene_.cameraValue;
        return true;
    }
    void setCamera(const Camera& camera) override { scene_.cameraValue = camera; }
    std::optional<RayHit> hitTest(const Ray&) override { return std::nullopt; }
    BasicObject* rootNode() override { return &scene_.root; }
    Bounds rootBounds() override { return scene_.bounds(); }
    void fitToWorkpart() override { ++fits; }
    void initialView() override { ++initials; }
    int fits = 0, initials = 0;

private:
    test::TestScene& scene_;
};

TEST_F(PlaybackThread, ViewCommandsAndSnapshotsLetAPlayingChapterGoOnToItsEnd) {
    AnimationGroup* chapter = chapterOfTexts(20);
    if (!startRenderer()) GTEST_SKIP() << "no OpenGL here";
    auto viewScene = std::make_shared<CountingViewScene>(scene);
    ViewNavigation navigation(*renderer);
    navigation.setScene(viewScene);
    playback = std::make_unique<Playback>(renderer.get(), *chapters);
    auto stopped = std::make_shared<std::atomic<int>>(0);
    playback->setStoppedHandler([stopped] { ++*stopped; });
    ASSERT_TRUE(playback->stepForward(true));
    navigation.fitToWorkpart();
    navigation.initialView();
    PixelImage snapshot;
    EXPECT_TRUE(renderer->capture(snapshot, 0, 0));
    EXPECT_EQ(snapshot.cols, 32);
    EXPECT_TRUE(playback->isPlaying());
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (playback->isPlaying() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(playback->isPlaying()) << "the chapter stood still";
    EXPECT_EQ(stopped->load(), 1);
    ASSERT_TRUE(renderer->stop());
    EXPECT_EQ(viewScene->fits, 1);
    EXPECT_EQ(viewScene->initials, 1);
    EXPECT_GE(animationState().currentTime, chapter->getRunTime() - 1e-9) << "the chapter did not reach its end";
}

TEST_F(PlaybackThread, AClockThatAPauseDropsTellsThePlayerItEnded) {
    chapterOfTexts(200);
    if (!startRenderer()) GTEST_SKIP() << "no OpenGL here";
    playback = std::make_unique<Playback>(renderer.get(), *chapters);
    auto stopped = std::make_shared<std::atomic<int>>(0);
    playback->setStoppedHandler([stopped] { ++*stopped; });
    ASSERT_TRUE(playback->stepForward(true));
    std::this_thread::sleep_for(20ms);
    {
        RendererPause pause(*renderer);
        std::this_thread::sleep_for(20ms);
    }
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (playback->isPlaying() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(stopped->load(), 1);
    // The player starts again from where the chapter stood.
    const double at = animationState().currentTime;
    ASSERT_TRUE(playback->stepForward(true));
    std::this_thread::sleep_for(50ms);
    playback->stopPlayback();
    ASSERT_TRUE(renderer->stop());
    EXPECT_GT(animationState().currentTime, at);
}

}  // namespace
}  // namespace kinemo
