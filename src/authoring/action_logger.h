#pragma once
// The registry of the program's windows for the action log: every window that takes part derives
// from LoggableDialogInterface, registers when it is made and unregisters when it goes. Each gets
// an instance number within its class, so that a log can name "the second value window" in a
// later run.
//
// On that registry the logger records what the user does, line by line, into
// "runtimeLogs/GuiLog.txt" of the current folder, and plays such a log back into a later run on a
// replay thread of its own, which hands every action to the interface thread through a
// ReplayDelivery. While recording it also gathers the replay package (action_replay_package.h).
// Both are switched on by the settings "ActionLogger.WriteInterfaceLog" and
// "ActionLogger.ReadInterfaceLog"; the registry itself is always on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo {

class LoggableDialogInterface {
public:
    virtual ~LoggableDialogInterface() = default;
    // The class name the log uses for this kind of window ("CMainFrame").
    virtual std::string loggedClassName() const = 0;
    // A replayed message (command number 273 with its command id, ...); false when not handled.
    virtual bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) { return false; }
    // A replayed selection.
    virtual void selectLogged(std::intptr_t value) {}
    // The control with the given id, none when the window has none.
    virtual void* loggedControl(int id) { return nullptr; }
};

// The settings of recording and replay, read from the definitions file.
struct ActionLoggerSettings {
    bool writeInterfaceLog = false;
    bool readInterfaceLog = false;
    int waitTimeAfterAction = 0;  // ms after each replayed action
    std::string kinemoCommand = "pause";
    std::string replayNameExtension = "Test";
    std::string replayDirectory = "../TestData";
    bool pauseAfterExplorer = false;
    std::string replayComment = "Missing comment";
    std::string kinemoDirectoryFromReplayDirectory = "../kinemo_cpp/";

    static ActionLoggerSettings fromDefinitions();
};

// How replayed actions reach the windows: the desktop program posts them to its interface thread.
class ReplayDelivery {
public:
    virtual ~ReplayDelivery() = default;
    // Runs job on the interface thread, after every job posted before it. Called from the replay
    // thread; must not wait for the job.
    virtual void post(std::function<void()> job) = 0;
    // Whether the program has come to rest after the actions posted so far (playback has reached
    // its stop), so that the next one meets the state it met when it was recorded.
    virtual bool readyForNext() { return true; }
};

class ActionReplay;
class ReplayPackage;

class ActionLogger {
public:
    static ActionLogger& instance();

    // Switches recording and replay on as settings say, relative to folder (the current directory
    // when empty). Runs once; every other operation runs it with the definitions file's settings
    // when it has not run yet. A log that cannot be opened switches recording off and tells the
    // user; a package file that cannot be written is reported and left out.
    void initialise(const ActionLoggerSettings& settings, const std::filesystem::path& folder = {});
    bool recording() const;
    // True while a replay log has lines left.
    bool replaying() const;

    // Where replayed actions go; set before the logger is initialised for a replay to start.
    void setDelivery(ReplayDelivery* delivery) { delivery_ = delivery; }

    // Appends the window's entry; its instance number is the number of entries of its class so
    // far, which it returns. Recorded as "RE ".
    int registerDialog(LoggableDialogInterface* window);
    // Clears the window's entry but keeps it, so that instance numbers are never reused in a run.
    // A window not registered is reported.
    void unRegisterDialog(LoggableDialogInterface* window);
    // The window's instance number, searched from the last entry; -1 when it is not registered.
    int instanceNumber(const LoggableDialogInterface* window) const;
    // The registered window of class with instance number n; none when it has gone or never was.
    LoggableDialogInterface* findGui(int n, std::string_view className) const;

    // The action name of a main window command: the command table's, "OnManual0".."OnManual19"
    // for the chapter menu and "OnLanguage0".."OnLanguage19" for the language menu; "" when the
    // command has none (it is logged as "unlogged action").
    static std::string actionName(int commandId);

    // The records. Each is written only while recording and only for a registered window; an
    // unregistered one is not recorded and the user is told once.
    void logCommand(long commandId, std::string_view actionName, const LoggableDialogInterface* window);
    void logText(const LoggableDialogInterface* window, long controlId, std::string_view label, std::string_view text);
    void logContextMenu(const LoggableDialogInterface* window, long x, long y);
    void logSelection(const LoggableDialogInterface* window, long value);
    void logComboSelection(const LoggableDialogInterface* window, long index);
    // kind: one of the mouse kinds of action_records.h.
    void logMouse(const LoggableDialogInterface* window, std::string_view kind, long flags, long x, long y);

    // Every file dialog of the program: while replaying, the answer comes from the log and the
    // dialog is not shown; otherwise show runs it. While recording the answer is recorded, and a
    // saved scene file is noted for the package's comparison. None means cancelled.
    std::optional<std::string> doModalLogged(const std::function<std::optional<std::string>()>& show, bool savesOutput);

    // At the end of the run: writes the package's script and copies (once).
    void writeReplayFileExit();
    // Ends the replay thread (waits for it).
    void stopReplay();

    // The replay, for tests; null when none runs.
    ActionReplay* replay() { return replay_.get(); }
    // Closes everything and forgets every entry (tests).
    void reset();
    ~ActionLogger();

private:
    ActionLogger();
    void ensureInitialised();
    void writeLine(const std::string& line);
    // The instance number of a window to record, or -1 (the user is told once).
    int recordedInstance(const LoggableDialogInterface* window);
    void stopRecording(const std::string& why);

    struct Entry {
        LoggableDialogInterface* window;
        int instance;
        std::string className;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
    bool initialised_ = false;
    bool started_ = false;
    bool recording_ = false;
    bool warnedUnknown_ = false;
    ActionLoggerSettings settings_;
    std::filesystem::path folder_;
    std::unique_ptr<std::ofstream> record_;
    std::unique_ptr<ReplayPackage> package_;
    std::unique_ptr<ActionReplay> replay_;
    ReplayDelivery* delivery_ = nullptr;
};

}  // namespace kinemo
