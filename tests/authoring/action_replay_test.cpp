// The replay walks a log and hands each action to the interface thread; here the "interface
// thread" is the test, which runs the posted jobs when it likes.
#include "authoring/action_replay.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/replay_package.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "core/run_command.h"
#include "test_folder.h"

namespace kinemo {
namespace {

// One message as the test window saw it. For set-text messages the pointer argument is replaced by
// 0 and the pointed-to text is copied into `text`, so expected lists can be written as literals
// and compared with the defaulted ==.
struct Message {
    std::uint32_t message;
    std::intptr_t first;
    std::intptr_t second;
    std::string text;
    bool operator==(const Message&) const = default;
};

// Window registered with ActionLogger under the class name it was given. Instead of acting, it
// appends every logged message to `received` and every selection to `selected`, which the tests
// compare with what the log asked for.
class Window : public LoggableDialogInterface {
public:
    explicit Window(std::string name) : name_(std::move(name)) {}
    std::string loggedClassName() const override { return name_; }
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) override {
        std::string text;
        // For set-text, `second` is treated as the address of a std::string. The text is copied
        // during the call, so the stored record never holds that address.
        if (message == kMessageSetText) text = *reinterpret_cast<const std::string*>(second);
        received.push_back({message, first, message == kMessageSetText ? 0 : second, text});
        // Every message counts as handled.
        return true;
    }
    void selectLogged(std::intptr_t value) override { selected.push_back(value); }
    std::vector<Message> received;
    std::vector<std::intptr_t> selected;

private:
    std::string name_;
};

// Delivery that only queues posted jobs, so the test decides when the interface-thread work runs.
// `ready` is what readyForNext returns, which lets a test hold the replay back.
class QueuedDelivery : public ReplayDelivery {
public:
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    bool readyForNext() override { return ready; }
    // Runs queued jobs oldest first. Each job is moved out and popped before it is called, so a
    // job that posts another appends to the queue and is still run by this loop.
    void runAll() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
    std::deque<std::function<void()>> jobs;
    bool ready = true;
};

// Every test starts with a reset logger, the headless platform installed and this fixture's window
// registered as CMainFrame, the window most logs address. TearDown resets and uninstalls again, so
// the singleton keeps nothing for the next test.
class ActionReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ActionLogger::instance().reset();
        setPlatform(&platform_);
        ActionLogger::instance().registerDialog(&frame_);
    }
    void TearDown() override {
        ActionLogger::instance().reset();
        setPlatform(nullptr);
    }
    // Steps until the log is over or the replay waits.
    ActionReplay::Step runUntilStopped(ActionReplay& replay) {
        // Takes at most 1000 steps, so a replay that keeps returning Done cannot hang the test.
        // Done means a record was handled and stepping goes on, while Waiting or End is returned
        // at once.
        for (int i = 0; i < 1000; ++i) {
            const ActionReplay::Step step = replay.step();
            if (step != ActionReplay::Step::Done) return step;
        }
        // Reached only when the cap runs out.
        return ActionReplay::Step::Done;
    }
    HeadlessPlatform platform_;
    Window frame_{"CMainFrame"};
    QueuedDelivery delivery_;
};

// One log with every record kind. The text record's body runs from the line after [" to the
// closing "], blank line included. Mouse records give flags, then x and y; the context-menu record
// gives x and y alone. The final command for an unregistered window produces nothing and does not
// keep the replay from reaching End.
TEST_F(ActionReplayTest, DeliversEveryKindOfRecordToItsWindowInOrder) {
    Window view("CViewerView"), tree("AnimationStructureDialog");
    ActionLogger::instance().registerDialog(&view);
    ActionLogger::instance().registerDialog(&tree);
    ActionReplay replay(delivery_, 0);
    replay.openText(
        "RE  CMainFrame 0\n"
        "A  CMainFrame 0 57601 OnFileOpen\n"
        "T  CMainFrame 0 1000 Value, [\"\none\n\ntwo\"]\n"
        "CM  CViewerView 0  10 20\n"
        "ST  AnimationStructureDialog 0  7\n"
        "SC  CMainFrame 0  3\n"
        "LBDOWN  CViewerView 0  1 100 200\n"
        "MOUSEM  CViewerView 0  1 110 190\n"
        "LBUP  CViewerView 0  0 110 190\n"
        "RBDOWN  CViewerView 0  2 5 6\n"
        "RBUP  CViewerView 0  0 5 6\n"
        "A  CNoSuchWindow 0 1 OnOK\n");
    // Stepping hands the actions to the queue; the windows receive them when runAll runs it.
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::End);
    delivery_.runAll();
    // The set-text message keeps 1000 as its first argument, and its text keeps the inner blank
    // line but not the bracket lines around it.
    EXPECT_EQ(frame_.received,
              (std::vector<Message>{{kMessageCommand, 57601, 0, ""}, {kMessageSetText, 1000, 0, "one\n\ntwo"}}));
    // Mouse records put their flags in `first` and the point, packed with packPoint, in `second`.
    // The context-menu record has no flags, so its `first` is 0.
    EXPECT_EQ(view.received, (std::vector<Message>{{kMessageContextMenu, 0, packPoint(10, 20), ""},
                                                   {kMessageLeftDown, 1, packPoint(100, 200), ""},
                                                   {kMessageMouseMove, 1, packPoint(110, 190), ""},
                                                   {kMessageLeftUp, 0, packPoint(110, 190), ""},
                                                   {kMessageRightDown, 2, packPoint(5, 6), ""},
                                                   {kMessageRightUp, 0, packPoint(5, 6), ""}}));
    // The ST record reaches its window through selectLogged with its single value, not as a
    // message.
    EXPECT_EQ(tree.selected, std::vector<std::intptr_t>{7});
}

// An RE record names a window that must be registered before the replay goes on. Until then, step
// keeps returning Waiting; once it is registered, the command that follows is delivered.
TEST_F(ActionReplayTest, WaitsAtARegisterRecordUntilItsWindowIsThere) {
    ActionReplay replay(delivery_, 0);
    replay.openText("RE  CValueDialog 0\nA  CValueDialog 0 1 OnOK\n");
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::Waiting);
    EXPECT_EQ(replay.step(), ActionReplay::Step::Waiting);
    Window value("CValueDialog");
    ActionLogger::instance().registerDialog(&value);
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::End);
    delivery_.runAll();
    EXPECT_EQ(value.received, (std::vector<Message>{{kMessageCommand, 1, 0, ""}}));
}

// While readyForNext is false, step returns Waiting and posts nothing. Once it turns true, one
// step posts exactly one job and returns Done.
TEST_F(ActionReplayTest, WaitsForTheProgramToComeToRestBeforeTheNextAction) {
    ActionReplay replay(delivery_, 0);
    replay.openText("A  CMainFrame 0 32539 OnEditUndo\n");
    delivery_.ready = false;
    EXPECT_EQ(replay.step(), ActionReplay::Step::Waiting);
    EXPECT_TRUE(delivery_.jobs.empty());
    delivery_.ready = true;
    EXPECT_EQ(replay.step(), ActionReplay::Step::Done);
    EXPECT_EQ(delivery_.jobs.size(), 1u);
}

// Trace: the first step posts the save-as command, and the second meets R records and waits for
// the dialog. The first answer is OK, with the path up to the trailing word file and its inner
// space kept. The second answer, with an empty path, is Cancel. After both are taken, the
// remaining command is posted, making two jobs in all.
TEST_F(ActionReplayTest, HandsFileDialogAnswersToTheDialogAndGoesOnAfterThem) {
    ActionReplay replay(delivery_, 0);
    replay.openText(
        "A  CMainFrame 0 32502 OnFileSaveas\n"
        "R       1 /tmp/a guide.wrl file\n"
        "R       2  file\n"
        "A  CMainFrame 0 32539 OnEditUndo\n");
    EXPECT_EQ(replay.step(), ActionReplay::Step::Done);
    EXPECT_EQ(replay.step(), ActionReplay::Step::Waiting);
    EXPECT_TRUE(replay.waitingForDialog());
    const DialogRecord first = replay.takeDialogAnswer(std::chrono::milliseconds(0));
    EXPECT_EQ(first.result, kDialogOk);
    EXPECT_EQ(first.path, "/tmp/a guide.wrl");
    // A second answer is next: still the dialogs' turn.
    EXPECT_TRUE(replay.waitingForDialog());
    // While answers remain, step still returns Waiting instead of passing over them.
    EXPECT_EQ(replay.step(), ActionReplay::Step::Waiting);
    EXPECT_EQ(replay.takeDialogAnswer(std::chrono::milliseconds(0)).result, kDialogCancel);
    EXPECT_FALSE(replay.waitingForDialog());
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::End);
    EXPECT_EQ(delivery_.jobs.size(), 2u);
}

// A dialog that asks when the next record is not an answer gets Cancel with an empty path.
// currentLine still shows the command, so that record stays for the replay.
TEST_F(ActionReplayTest, ADialogMeetingAnotherRecordCancelsAndConsumesNothing) {
    ActionReplay replay(delivery_, 0);
    replay.openText("A  CMainFrame 0 32539 OnEditUndo\n");
    const DialogRecord answer = replay.takeDialogAnswer(std::chrono::milliseconds(0));
    EXPECT_EQ(answer.result, kDialogCancel);
    EXPECT_EQ(answer.path, "");
    EXPECT_EQ(replay.currentLine(), "A  CMainFrame 0 32539 OnEditUndo");
}

// This R record lacks the trailing word file, so it is skipped rather than waited on, and the
// command after it still reaches the frame.
TEST_F(ActionReplayTest, SkipsAFileDialogRecordNoDialogCouldTake) {
    ActionReplay replay(delivery_, 0);
    replay.openText("R       1 /tmp/no-end\nA  CMainFrame 0 32539 OnEditUndo\n");
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::End);
    EXPECT_FALSE(replay.waitingForDialog());
    delivery_.runAll();
    EXPECT_EQ(frame_.received.size(), 1u);
}

// A text record with no closing bracket line takes the rest of the log as its text, with lines
// joined by a newline and no newline added at the end.
TEST_F(ActionReplayTest, ATextRecordWithoutItsEndStopsAtTheEndOfTheLog) {
    ActionReplay replay(delivery_, 0);
    replay.openText("T  CMainFrame 0 1000 Value, [\"\nfirst\nsecond");
    EXPECT_EQ(runUntilStopped(replay), ActionReplay::Step::End);
    delivery_.runAll();
    EXPECT_EQ(frame_.received, (std::vector<Message>{{kMessageSetText, 1000, 0, "first\nsecond"}}));
}

// Here the replay runs on its own thread, and the inline delivery runs each job at once. The test
// polls atEnd every 10 ms, at most 500 times, then stops the thread. All 50 commands must have
// arrived in log order, the last with id 32000 + 49 = 32049.
TEST_F(ActionReplayTest, TheThreadPlaysTheWholeLogAndEnds) {
    class Inline : public ReplayDelivery {
    public:
        void post(std::function<void()> job) override { job(); }
    } inlineDelivery;
    ActionReplay replay(inlineDelivery, 0);
    std::string log;
    for (int i = 0; i < 50; ++i) log += "A  CMainFrame 0 " + std::to_string(32000 + i) + " OnX\n";
    replay.openText(log);
    replay.start();
    for (int i = 0; i < 500 && !replay.atEnd(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    replay.stop();
    ASSERT_EQ(frame_.received.size(), 50u);
    EXPECT_EQ(frame_.received.back().first, 32049);
}

// Recording: the lines of the log and of its copy, the settings copy and the package script.
class ActionRecording : public ::testing::Test {
protected:
    // Writes a settings file with logging on and sets the matching settings. The package goes into
    // a package folder, and '..' leads from there back to the test folder, where the runtime log
    // and settings live.
    void SetUp() override {
        ActionLogger::instance().reset();
        setPlatform(&platform_);
        // Lines of this file reappear in the package's settings copy, SceneReportLevel among them,
        // with the log switches turned round.
        folder_.write("Definitions.txt", "[Definitions]\nActionLogger.WriteInterfaceLog=true\nSceneReportLevel=0\n");
        settings_.writeInterfaceLog = true;
        settings_.replayDirectory = "package";
        settings_.kinemoDirectoryFromReplayDirectory = "..";
    }
    void TearDown() override {
        ActionLogger::instance().reset();
        setPlatform(nullptr);
    }
    // Reads the whole file in binary mode so that texts compare byte for byte.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    HeadlessPlatform platform_;
    testing::TestFolder folder_;
    ActionLoggerSettings settings_;
};

// Trace of the expected log. Registering CMainFrame writes RE, and the command writes A. A dialog
// returning a path writes R 1 with that path, and one returning nothing writes R 2 with an empty
// path. The text call writes a T block, and the mouse call writes LBDOWN with flags 1 and point 3
// 4. The unnamed command and the one on an unregistered window add no line; the latter raises the
// single message box.
TEST_F(ActionRecording, WritesEachRecordToTheLogAndItsCopy) {
    ActionLogger& logger = ActionLogger::instance();
    logger.initialise(settings_, folder_.path());
    ASSERT_TRUE(logger.recording());
    Window frame("CMainFrame"), stranger("CStranger");
    logger.registerDialog(&frame);
    logger.logCommand(57601, "OnFileOpen", &frame);
    const std::string saved = folder_.file("guide.wrl");
    EXPECT_EQ(logger.doModalLogged([&] { return std::optional<std::string>(saved); }, true), saved);
    EXPECT_EQ(logger.doModalLogged([] { return std::optional<std::string>(); }, false), std::nullopt);
    logger.logText(&frame, 1000, "Value", "two\nlines");
    logger.logMouse(&frame, kRecordLeftDown, 1, 3, 4);
    logger.logCommand(32600, "", &frame);     // unlogged: diagnostic log only
    logger.logCommand(1, "OnOK", &stranger);  // not registered: not recorded, the user told
    EXPECT_EQ(platform_.messageBoxes().size(), 1u);
    const std::string expected =
        "RE  CMainFrame 0\n"
        "A  CMainFrame 0 57601 OnFileOpen\n"
        "R       1 " +
        saved +
        " file\n"
        "R       2  file\n"
        "T  CMainFrame 0 1000 Value, [\"\ntwo\nlines\"]\n"
        "LBDOWN  CMainFrame 0  1 3 4\n";
    // The runtime log and the package's copy hold the same text.
    EXPECT_EQ(read(folder_.file("runtimeLogs/GuiLog.txt")), expected);
    EXPECT_EQ(read(folder_.file("package/GuiLogTest.txt")), expected);
    // The package's settings replay what was recorded.
    const std::string settings = read(folder_.file("package/DefinitionsTest.txt"));
    EXPECT_NE(settings.find("ActionLogger.WriteInterfaceLog=false"), std::string::npos);
    EXPECT_NE(settings.find("ActionLogger.ReadInterfaceLog=true"), std::string::npos);
    EXPECT_NE(settings.find("SceneReportLevel=0"), std::string::npos);
}

// A file where the log folder should be means the log cannot be opened. Recording is then off, one
// message box says so, and writeReplayFileExit leaves no script.
TEST_F(ActionRecording, ALogThatCannotBeOpenedSwitchesRecordingOffAndSaysSo) {
    // A file where the log folder should be.
    folder_.write("runtimeLogs", "");
    ActionLogger& logger = ActionLogger::instance();
    logger.initialise(settings_, folder_.path());
    EXPECT_FALSE(logger.recording());
    ASSERT_EQ(platform_.messageBoxes().size(), 1u);
    EXPECT_NE(platform_.messageBoxes()[0].text.find("not recorded"), std::string::npos);
    Window frame("CMainFrame");
    logger.registerDialog(&frame);
    logger.logCommand(57601, "OnFileOpen", &frame);
    logger.writeReplayFileExit();
    EXPECT_FALSE(std::filesystem::exists(folder_.file("package/runTest.sh")));
}

// With reading on, initialise starts a replay of the runtime log, and its R record answers the
// dialog.
TEST_F(ActionRecording, ReplaysTheDialogAnswersFromTheLogWithoutShowingTheDialog) {
    folder_.write("runtimeLogs/GuiLog.txt", "");
    std::filesystem::create_directories(folder_.file("runtimeLogs"));
    folder_.write("runtimeLogs/GuiLog.txt", "R       1 /tmp/answer.wrl file\n");
    QueuedDelivery delivery;
    ActionLogger& logger = ActionLogger::instance();
    logger.setDelivery(&delivery);
    settings_.writeInterfaceLog = false;
    settings_.readInterfaceLog = true;
    logger.initialise(settings_, folder_.path());
    ASSERT_TRUE(logger.replaying());
    bool shown = false;
    // The dialog function is not called; the recorded path is returned in its place.
    const auto answer = logger.doModalLogged([&] { return shown = true, std::optional<std::string>("x"); }, true);
    EXPECT_FALSE(shown);
    EXPECT_EQ(answer, "/tmp/answer.wrl");
    // The log is over: the program goes on with the user.
    EXPECT_EQ(logger.doModalLogged([&] { return shown = true, std::optional<std::string>("x"); }, true), "x");
    EXPECT_TRUE(shown);
}

// The script, run for real with a stand-in for the program that saves what a replay would.
class ReplayScript : public ActionRecording {
protected:
    // Runs the package script with sh and returns its exit status; the tests read 0 as a replay
    // that saved what the reference holds.
    int runScript() {
        const std::string script = folder_.file("package/runTest.sh");
        return kinemo::runCommand(std::vector<std::string>{"sh", script}, "replay", "");
    }
    // Records one save through a logged dialog and writes the saved text. writeReplayFileExit then
    // builds the package, which the test expects to hold the reference copy named by
    // referencePathOf and runTest.sh.
    void record(const std::string& savedText) {
        ActionLogger& logger = ActionLogger::instance();
        logger.initialise(settings_, folder_.path());
        Window frame("CMainFrame");
        logger.registerDialog(&frame);
        // The name holds a space and an apostrophe, which the script must quote.
        const std::string saved = folder_.file("out put's.wrl");
        logger.doModalLogged([&] { return std::optional<std::string>(saved); }, true);
        folder_.write("out put's.wrl", savedText);
        logger.writeReplayFileExit();
    }
};

// replay.sh checks that the package's settings are in place with ReadInterfaceLog=true, then
// writes the same scene with a different creation-date line. The script passes because that line
// is left out of the comparison, and it restores the recording's own settings. A reference that
// differs in its Shape line makes the script fail and write the difference into a .dif file.
TEST_F(ReplayScript, PassesWhenTheRunSavesTheReferenceAndFailsWhenItDiffers) {
    // The stand-in "program" writes the same scene with another creation date, and checks that it
    // runs in the program folder with the package's settings in place.
    folder_.write("replay.sh",
                  "grep -q ReadInterfaceLog=true Definitions.txt || exit 1\n"
                  "printf '#VRML V2.0 utf8\\n#CreationDate 2031/01/01\\nShape {}\\n' > \"out put's.wrl\"\n");
    settings_.kinemoCommand = "sh replay.sh";
    record("#VRML V2.0 utf8\n#CreationDate 2026/12/13\nShape {}\n");
    EXPECT_TRUE(std::filesystem::exists(folder_.file("out put'sb.wrl")));
    EXPECT_EQ(runScript(), 0);
    // The recording's own settings are back.
    EXPECT_NE(read(folder_.file("Definitions.txt")).find("WriteInterfaceLog=true"), std::string::npos);
    folder_.write("out put'sb.wrl", "#VRML V2.0 utf8\n#CreationDate 2026/12/13\nShape { }\n");
    EXPECT_NE(runScript(), 0);
    EXPECT_NE(read(folder_.file("out put's.dif")).find("Shape { }"), std::string::npos);
}

// shellQuote wraps text in single quotes and writes an apostrophe as '\''. referencePathOf adds b
// before the extension and gives nothing for a bare extension. Of three outputs only the first is
// kept: abc is too short and the other holds a line break. The $( in the kept output stays inside
// single quotes. A settings path with a line break makes script fail and say so.
TEST(ReplayPackageScript, QuotesPathsAndRefusesLineBreaks) {
    EXPECT_EQ(shellQuote("a b'c$d"), "'a b'\\''c$d'");
    EXPECT_EQ(referencePathOf("/x/guide.wrl"), "/x/guideb.wrl");
    EXPECT_EQ(referencePathOf(".wrl"), std::nullopt);
    ActionLoggerSettings settings;
    ReplayPackage package(settings, "/tmp");
    package.noteOutput("/tmp/$(rm -rf x).wrl");
    package.noteOutput("abc");  // too short for a reference
    package.noteOutput("/tmp/two\nlines.wrl");
    ASSERT_EQ(package.outputs().size(), 1u);
    std::string error;
    const auto text = package.script(error);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("rm -f '/tmp/$(rm -rf x).wrl'"), std::string::npos);
    settings.kinemoDirectoryFromReplayDirectory = "../dir\n; rm -rf /";
    ReplayPackage broken(settings, "/tmp");
    EXPECT_FALSE(broken.script(error));
    EXPECT_NE(error.find("line break"), std::string::npos);
}

}  // namespace
}  // namespace kinemo
