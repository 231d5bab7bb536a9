#include "authoring/steering_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app_logic_support.h"
#include "authoring/engine_session.h"
#include "core/headless_platform.h"
#include "core/main_frame_logic.h"
#include "core/messages.h"

namespace kinemo {
namespace {

using testing::FakeServices;

// The main window without widgets: the command table's host commands reach its logic as the
// desktop program's do.
class LogicHost : public SteeringHost {
public:
    LogicHost(AppServices& services, Platform& platform) : logic_(services, &platform) {}
    EngineSession& session() override { return session_; }
    MainFrameLogic& logic() override { return logic_; }
    CommandOutcome hostCommand(CommandId id, const CommandArguments& arguments) override {
        hosted.push_back(id);
        if (id != CommandId::FileExit) return CommandHost::hostCommand(id, arguments);
        logic_.closeMainWindow();
        return {};
    }
    std::vector<CommandId> hosted;

private:
    EngineSession session_;
    MainFrameLogic logic_;
};

class SteeringTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMessageService();
        setPlatform(&headless);
    }
    void TearDown() override {
        setCommandObserver({});
        setPlatform(nullptr);
        resetMessageService();
    }
    void steer(std::int32_t code, std::int32_t argument) { runSteering(host, {code, argument}); }
    HeadlessPlatform headless;
    FakeServices services;
    LogicHost host{services, headless};
};

TEST(SteeringTable, NamesEveryCodeOnceAndTracesWithTheArgumentFilledIn) {
    std::set<std::string> names;
    for (const SteeringRow& row : steeringTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(steeringRowByName(row.name), &row);
        EXPECT_EQ(steeringRow(row.code), &row);
        EXPECT_EQ(steeringTrace(row, 7).rfind(std::string("Interface called ") + row.name, 0), 0u) << row.trace;
    }
    EXPECT_EQ(names.size(), std::size_t(kLastSteeringCode - kFirstSteeringCode + 1));
    EXPECT_EQ(steeringTrace(*steeringRow(SteerSetChapter), -3), "Interface called SetChapter -3");
    EXPECT_EQ(steeringTrace(*steeringRow(SteerWindowSizeY), 480), "Interface called WindowSizeY 480");
    EXPECT_EQ(steeringTrace(*steeringRow(SteerStopAnim), 480), "Interface called StopAnim");
    EXPECT_EQ(steeringRow(kFirstSteeringCode - 1), nullptr);
    EXPECT_EQ(steeringRow(kLastSteeringCode + 1), nullptr);
    EXPECT_EQ(steeringRowByName("startplay"), nullptr);
}

TEST_F(SteeringTableTest, SelectsAChapterInsideTheListOnly) {
    services.chapters = 2;
    steer(SteerSetChapter, 3);
    EXPECT_EQ(lastStatusText(), "Interface called SetChapter 3");
    EXPECT_EQ(services.count("selectChapter 3"), 0);
    steer(SteerSetChapter, 0);
    steer(SteerSetChapter, 2);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"selectChapter 2"}));
}

TEST_F(SteeringTableTest, ReportsAnInvalidStepFilledWithTheArgument) {
    services.currentChapter = 1;
    services.steps = 4;
    steer(SteerSetAnimStep, 0);
    EXPECT_EQ(lastStatusText(), "Interface called invalid SetAnimStep 0");
    steer(SteerSetAnimStep, 4);
    EXPECT_EQ(lastStatusText(), "Interface called SetAnimStep 4");
    EXPECT_EQ(services.count("runToStep 4"), 1);
    steer(SteerSetAnimStep, 5);
    EXPECT_EQ(lastStatusText(), "Interface called invalid SetAnimStep 5");
}

TEST_F(SteeringTableTest, ReportsAStepRequestWithoutAChapter) {
    steer(SteerSetAnimStep, 1);
    EXPECT_EQ(lastStatusText(), "Interface called without aimation group");
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(SteeringTableTest, StartsAndStopsPlayback) {
    steer(SteerStartPlay, 0);
    EXPECT_EQ(lastStatusText(), "Interface called StartPlay");
    steer(SteerStartFastAnim, 0);
    EXPECT_EQ(lastStatusText(), "Interface called StartFastAnim");
    steer(SteerStartBackPlay, 0);
    EXPECT_EQ(lastStatusText(), "Interface called StartBackPlay");
    steer(SteerStopAnim, 0);
    EXPECT_EQ(lastStatusText(), "Interface called StopAnim");
    EXPECT_EQ(services.calls, (std::vector<std::string>{"play", "playFast", "playBack", "abortEvents"}));
    steer(1013, 0);
    steer(999, 0);
    EXPECT_EQ(services.calls.size(), 4u);
    EXPECT_EQ(lastStatusText(), "Interface called StopAnim");
}

TEST_F(SteeringTableTest, MovesAndSizesTheWindowOneEdgeAtATime) {
    headless.setMainWindowRect({10, 20, 800, 600});
    headless.clearRecords();
    steer(SteerWindowPosX, 100);
    auto moves = headless.recordsOf("setMainWindowRect");
    ASSERT_EQ(moves.size(), 2u);  // once onto its own rectangle, then the change
    EXPECT_EQ(moves[0].rect, (WindowRect{10, 20, 800, 600}));
    EXPECT_EQ(moves[1].rect, (WindowRect{100, 20, 800, 600}));
    steer(SteerWindowPosY, 50);
    steer(SteerWindowSizeX, 640);
    steer(SteerWindowSizeY, 480);
    EXPECT_EQ(headless.mainWindowRect(), (WindowRect{100, 50, 640, 480}));
    EXPECT_EQ(headless.recordsOf("setMainWindowRect").size(), 5u);
    EXPECT_EQ(lastStatusText(), "Interface called WindowSizeY 480");
}

TEST_F(SteeringTableTest, HidesOutOfTheTopmostBandAndShowsByTheArgument) {
    steer(SteerWindowShow, 0);
    EXPECT_TRUE(headless.mainWindowVisible());
    EXPECT_TRUE(headless.mainWindowTopmost());
    steer(SteerWindowHide, 0);
    EXPECT_FALSE(headless.mainWindowVisible());
    EXPECT_FALSE(headless.mainWindowTopmost());
    steer(SteerWindowShow, 2);
    EXPECT_FALSE(headless.mainWindowTopmost());
    EXPECT_EQ(headless.recordsOf("raiseMainWindow").size(), 1u);
    steer(SteerWindowShow, 0);
    steer(SteerWindowShow, 1);
    EXPECT_FALSE(headless.mainWindowTopmost());
    EXPECT_EQ(lastStatusText(), "Interface called WindowShow");
}

// CloseKinemo is the menu's Exit: the same row, seen by the command observer and the action log.
TEST_F(SteeringTableTest, ClosesTheProgramThroughTheExitCommand) {
    std::vector<CommandId> run;
    setCommandObserver([&](CommandId id) { run.push_back(id); });
    steer(SteerCloseKinemo, 0);
    EXPECT_EQ(lastStatusText(), "Interface called CloseKinemo");
    EXPECT_EQ(run, std::vector<CommandId>{CommandId::FileExit});
    EXPECT_EQ(host.hosted, std::vector<CommandId>{CommandId::FileExit});
    EXPECT_EQ(host.logic().shutdownState(), ShutdownState::Closed);
    EXPECT_TRUE(services.ended);
}

// The player and window controls are no commands of the menus: the observer sees none of them.
TEST_F(SteeringTableTest, RunsTheControlsWithoutTheCommandTable) {
    std::vector<CommandId> run;
    setCommandObserver([&](CommandId id) { run.push_back(id); });
    for (const SteeringRow& row : steeringTable())
        if (row.code != SteerCloseKinemo) steer(row.code, 1);
    EXPECT_TRUE(run.empty());
    EXPECT_TRUE(host.hosted.empty());
    EXPECT_EQ(host.logic().shutdownState(), ShutdownState::Running);
}

}  // namespace
}  // namespace kinemo
