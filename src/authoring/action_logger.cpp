#include "authoring/action_logger.h"

#include <fstream>
#include <system_error>

#include "authoring/action_records.h"
#include "authoring/action_replay.h"
#include "authoring/command_table.h"
#include "authoring/replay_package.h"
#include "core/definitions.h"
#include "core/dynamic_menu.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "core/report_level.h"

namespace kinemo {

namespace fs = std::filesystem;

namespace {

ReportLevel& reportLevel() {
    static ReportLevel level("ActionLoggerReportLevel");
    level.readOnce();
    return level;
}

// Settings may come from a Windows installation: its separators are taken as ours.
std::string slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace

ActionLoggerSettings ActionLoggerSettings::fromDefinitions() {
    ActionLoggerSettings s;
    s.writeInterfaceLog = getDefinitionBool("ActionLogger.WriteInterfaceLog", s.writeInterfaceLog);
    s.readInterfaceLog = getDefinitionBool("ActionLogger.ReadInterfaceLog", s.readInterfaceLog);
    s.waitTimeAfterAction = getDefinitionLong("ActionLogger.WaitTimeAfterAction", s.waitTimeAfterAction);
    s.kinemoCommand = getDefinitionString("ActionLogger.KinemoCommand", s.kinemoCommand);
    s.replayNameExtension = getDefinitionString("ActionLogger.ReplayNameExtension", s.replayNameExtension);
    s.replayDirectory = slashes(getDefinitionString("ActionLogger.ReplayDirectory", s.replayDirectory));
    s.pauseAfterExplorer = getDefinitionBool("ActionLogger.PauseAfterExplorer", s.pauseAfterExplorer);
    s.replayComment = getDefinitionString("ActionLogger.ReplayComment", s.replayComment);
    s.kinemoDirectoryFromReplayDirectory = slashes(
        getDefinitionString("ActionLogger.KinemoDirectoryFromReplayDirectory", s.kinemoDirectoryFromReplayDirectory));
    return s;
}

ActionLogger::ActionLogger() = default;

ActionLogger::~ActionLogger() {
    if (replay_) replay_->stop();
}

ActionLogger& ActionLogger::instance() {
    static ActionLogger logger;
    return logger;
}

void ActionLogger::ensureInitialised() {
    std::lock_guard lock(mutex_);
    if (!started_) initialise(ActionLoggerSettings::fromDefinitions());
}

void ActionLogger::initialise(const ActionLoggerSettings& settings, const fs::path& folder) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    initialised_ = true;
    settings_ = settings;
    std::error_code error;
    folder_ = folder.empty() ? fs::current_path(error) : folder;
    const fs::path logs = folder_ / "runtimeLogs";

    if (settings_.readInterfaceLog) {
        const fs::path path = logs / "GuiLog.txt";
        if (!delivery_) {
            logLine("ActionLogger: no way to deliver replayed actions, the log is not replayed");
        } else {
            replay_ = std::make_unique<ActionReplay>(*delivery_, settings_.waitTimeAfterAction);
            if (replay_->open(path.string())) {
                replay_->start();
            } else {
                reportMessage("ActionLogger could not open " + path.string() + ", nothing is replayed", 1, true);
                replay_.reset();
            }
        }
    }
    if (settings_.writeInterfaceLog) {
        fs::create_directories(logs, error);
        const fs::path path = logs / (settings_.readInterfaceLog ? "GuiLog2.txt" : "GuiLog.txt");
        if (reportLevel().reaches(10)) logLine("ActionLogger.static fullName:" + path.string());
        record_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        if (!record_->is_open()) {
            record_.reset();
            stopRecording("ActionLogger could not open " + path.string() + ", actions are not recorded");
        } else {
            recording_ = true;
            package_ = std::make_unique<ReplayPackage>(settings_, folder_);
            package_->begin(folder_ / "Definitions.txt");
        }
    }
}

bool ActionLogger::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

bool ActionLogger::replaying() const {
    std::lock_guard lock(mutex_);
    return replay_ && !replay_->atEnd();
}

void ActionLogger::stopRecording(const std::string& why) {
    recording_ = false;
    record_.reset();
    reportMessage(why, 2, true);
}

void ActionLogger::writeLine(const std::string& line) {
    if (!recording_) return;
    *record_ << line << '\n';
    record_->flush();
    if (!*record_) {
        stopRecording("ActionLogger could not write the action log, actions are no longer recorded");
        return;
    }
    if (package_) package_->writeLine(line);
}

int ActionLogger::registerDialog(LoggableDialogInterface* window) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    const std::string className = window->loggedClassName();
    int instance = 0;
    for (const Entry& entry : entries_)
        if (entry.className == className) ++instance;
    entries_.push_back({window, instance, className});
    writeLine(registerRecord(className, instance));
    return instance;
}

void ActionLogger::unRegisterDialog(LoggableDialogInterface* window) {
    std::lock_guard lock(mutex_);
    if (!initialised_) {
        reportMessage("ActionLogger::unRegisterDialog not initialized", 4, true);
        return;
    }
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->window == window) {
            it->window = nullptr;
            return;
        }
    }
    reportMessage("ActionLogger::tries to unregister unrgistered dialog " + window->loggedClassName(), 1, true);
}

int ActionLogger::instanceNumber(const LoggableDialogInterface* window) const {
    std::lock_guard lock(mutex_);
    if (!window) return -1;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->window == window) return it->instance;
    return -1;
}

LoggableDialogInterface* ActionLogger::findGui(int n, std::string_view className) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.instance == n && entry.className == className) return entry.window;
    return nullptr;
}

std::string ActionLogger::actionName(int commandId) {
    if (commandId >= kChapterMenuFirstId && commandId <= kChapterMenuLastId)
        return "OnManual" + std::to_string(commandId - kChapterMenuFirstId);
    if (commandId >= kLanguageMenuFirstId && commandId <= kLanguageMenuLastId)
        return "OnLanguage" + std::to_string(commandId - kLanguageMenuFirstId);
    const CommandRow* row = commandRowByNumber(commandId);
    return row ? row->actionName : "";
}

int ActionLogger::recordedInstance(const LoggableDialogInterface* window) {
    const int instance = instanceNumber(window);
    if (instance < 0 && window && !warnedUnknown_) {
        warnedUnknown_ = true;
        if (reportLevel().reaches(2))
            showMessageBox(formatC("ActionLogger cannot write command log for %s, disable action logger",
                                   window->loggedClassName().c_str()),
                           "Warning", MessageIcon::Warning);
    }
    return instance;
}

void ActionLogger::logCommand(long commandId, std::string_view name, const LoggableDialogInterface* window) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (name.empty()) {
        logLine(formatC("unlogged action %ld", commandId));
        return;
    }
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0)
        writeLine(actionRecord(window->loggedClassName(), n, commandId, name));
}

void ActionLogger::logText(const LoggableDialogInterface* window, long controlId, std::string_view label,
                           std::string_view text) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0)
        writeLine(textRecord(window->loggedClassName(), n, controlId, label.empty() ? "text" : label, text));
}

void ActionLogger::logContextMenu(const LoggableDialogInterface* window, long x, long y) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0)
        writeLine(contextMenuRecord(window->loggedClassName(), n, x, y));
}

void ActionLogger::logSelection(const LoggableDialogInterface* window, long value) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0) writeLine(selectionRecord(window->loggedClassName(), n, value));
}

void ActionLogger::logComboSelection(const LoggableDialogInterface* window, long index) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0)
        writeLine(comboSelectionRecord(window->loggedClassName(), n, index));
}

void ActionLogger::logMouse(const LoggableDialogInterface* window, std::string_view kind, long flags, long x, long y) {
    ensureInitialised();
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    if (const int n = recordedInstance(window); n >= 0)
        writeLine(mouseRecord(kind, window->loggedClassName(), n, flags, x, y));
}

std::optional<std::string> ActionLogger::doModalLogged(const std::function<std::optional<std::string>()>& show,
                                                       bool savesOutput) {
    ensureInitialised();
    long result = kDialogCancel;
    std::string path;
    ActionReplay* replay = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (replay_ && !replay_->atEnd()) replay = replay_.get();
    }
    if (replay) {
        // Not under the lock: the answer may still be on its way from the replay thread.
        const DialogRecord answer = replay->takeDialogAnswer();
        result = answer.result;
        path = answer.path;
    } else if (std::optional<std::string> chosen = show()) {
        result = kDialogOk;
        path = std::move(*chosen);
    }
    std::lock_guard lock(mutex_);
    if (recording_) {
        if (savesOutput && result != kDialogCancel && package_) package_->noteOutput(path);
        if (path.find_first_of("\r\n") != std::string::npos)
            stopRecording(
                "ActionLogger cannot record a file name holding a line break, actions are no longer recorded");
        else
            writeLine(dialogRecord(result, path));
    }
    if (result == kDialogCancel) return std::nullopt;
    return path;
}

void ActionLogger::writeReplayFileExit() {
    std::lock_guard lock(mutex_);
    if (!package_) return;
    package_->finish(logFilePath());
    package_.reset();
}

void ActionLogger::stopReplay() {
    ActionReplay* replay = nullptr;
    {
        std::lock_guard lock(mutex_);
        replay = replay_.get();
    }
    if (replay) replay->stop();
}

void ActionLogger::reset() {
    stopReplay();
    std::lock_guard lock(mutex_);
    replay_.reset();
    package_.reset();
    record_.reset();
    entries_.clear();
    initialised_ = false;
    started_ = false;
    recording_ = false;
    warnedUnknown_ = false;
    settings_ = {};
    delivery_ = nullptr;
}

}  // namespace kinemo
