/*
 * Plays an action log back on a thread of its own: the loop in start calls step, which takes the
 * current line under the mutex, waits until the window it registers exists or the delivery reports
 * the program at rest, then advances and turns the line into a job posted to the interface thread.
 * Each job looks its window up by class and instance when it runs and sends it a message. File
 * dialog answers are not delivered by the loop: step stops at them and sets waitingForDialog_, and
 * the dialog on the interface thread takes them through takeDialogAnswer. The mutex guards the
 * log, which both threads read and advance.
 */
#include "authoring/action_replay.h"

#include "core/messages.h"
#include "core/report_level.h"

namespace kinemo {

namespace {

ReportLevel& reportLevel() {
    static ReportLevel level("ActionLoggerReportLevel");
    level.readOnce();
    return level;
}

bool startsWith(std::string_view line, std::string_view kind) { return line.substr(0, kind.size()) == kind; }

// Runs on the interface thread: the window is looked up there, when the message arrives, since
// it may have gone in the meantime.
void deliver(const std::string& className, long instance, std::uint32_t message, std::intptr_t first,
             std::intptr_t second, const std::string& line) {
    // The window is found by class and instance number; the result of handleLoggedMessage is not
    // used.
    LoggableDialogInterface* window = ActionLogger::instance().findGui(int(instance), className);
    if (!window) {
        logLine("ActionLogger.processGuiAction: no gui found " + line);
        return;
    }
    window->handleLoggedMessage(message, first, second);
}

}  // namespace

ActionReplay::ActionReplay(ReplayDelivery& delivery, int waitTimeAfterActionMs)
    : delivery_(delivery), waitMs_(waitTimeAfterActionMs) {}

ActionReplay::~ActionReplay() { stop(); }

// The first line is logged here because advanceLocked logs only the lines it moves to.
bool ActionReplay::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    const bool opened = log_.open(path);
    if (opened && reportLevel().reaches(3)) logLine("ActionLogger.readLine: " + log_.current());
    return opened;
}

void ActionReplay::openText(std::string text) {
    std::lock_guard lock(mutex_);
    log_.openText(std::move(text));
}

bool ActionReplay::atEnd() const {
    std::lock_guard lock(mutex_);
    return log_.atEnd();
}

std::string ActionReplay::currentLine() const {
    std::lock_guard lock(mutex_);
    return log_.current();
}

// The caller holds mutex_; the new line is logged at level 3 unless the log has ended.
void ActionReplay::advanceLocked() {
    log_.advance();
    if (!log_.atEnd() && reportLevel().reaches(3)) logLine("ActionLogger.readLine: " + log_.current());
}

// End when the log is done, Waiting to be called again after a short sleep, Done after a line has
// been consumed.
ActionReplay::Step ActionReplay::step() {
    std::string taken;
    long number = 0;
    {
        std::lock_guard lock(mutex_);
        if (log_.atEnd()) return Step::End;
        const std::string& line = log_.current();
        // A dialog line that parses stays current until takeDialogAnswer takes it; one that does
        // not parse is dropped, so replay cannot stall on it.
        if (startsWith(line, kRecordDialog)) {
            if (parseDialogRecord(line)) {
                // The line belongs to the file dialog that the last action opens.
                waitingForDialog_ = true;
                return Step::Waiting;
            }
            logLine("ActionLogger.replay: skipping a file dialog record that does not fit: " + line);
            advanceLocked();
            return Step::Done;
        }
        if (waitingForDialog_) return Step::Waiting;
        // Copied because the current line may change once the lock is released.
        taken = line;
        number = log_.lineNumber();
    }
    // A register line waits until its window exists in this run, so later lines naming it find it;
    // one that does not parse passes. Every other line waits for readyForNext.
    if (startsWith(taken, kRecordRegister)) {
        const std::optional<ParsedRecord> record = parseRecord(taken);
        if (record && !ActionLogger::instance().findGui(int(record->instance), record->className)) return Step::Waiting;
    } else if (!delivery_.readyForNext()) {
        // Asked without the lock: the interface thread may need it to get to rest.
        return Step::Waiting;
    }
    {
        std::lock_guard lock(mutex_);
        // Only this thread moves past lines that are not file dialog answers.
        if (log_.atEnd() || log_.lineNumber() != number) return Step::Waiting;
        advanceLocked();
    }
    // Processed after advancing, so a text record's body is read from the lines that follow it.
    process(taken);
    return Step::Done;
}

void ActionReplay::process(const std::string& line) {
    if (startsWith(line, kRecordRegister)) return;
    if (startsWith(line, kRecordAction) || startsWith(line, kRecordText)) {
        processGuiAction(line);
        return;
    }
    const std::optional<ParsedRecord> record = parseRecord(line);
    if (!record) {
        logLine("ActionLogger.processGuiAction: unknown command " + line);
        return;
    }
    // Example: "CM CMainFrame 0  100 -20" posts the context menu message with first 0 and second
    // packPoint(100, -20). The record and line are captured by value because the job runs later on
    // the other thread.
    if (record->kind == kRecordContextMenu && record->numberCount >= 2) {
        const std::intptr_t point = packPoint(record->numbers[0], record->numbers[1]);
        delivery_.post(
            [r = *record, point, line] { deliver(r.className, r.instance, kMessageContextMenu, 0, point, line); });
    } else if (record->kind == kRecordSelection && record->numberCount >= 1) {
        delivery_.post([r = *record, line] {
            LoggableDialogInterface* window = ActionLogger::instance().findGui(int(r.instance), r.className);
            if (window)
                window->selectLogged(r.numbers[0]);
            else
                logLine("ActionLogger.processGuiAction: no gui found " + line);
        });
    } else if (const std::uint32_t message = mouseMessageOf(record->kind); message && record->numberCount >= 3) {
        // Numbers in mouseRecord's order: flags, then x and y.
        const std::intptr_t flags = record->numbers[0];
        const std::intptr_t point = packPoint(record->numbers[1], record->numbers[2]);
        delivery_.post([r = *record, message, flags, point, line] {
            deliver(r.className, r.instance, message, flags, point, line);
        });
    } else if (record->kind != kRecordComboSelection) {
        logLine("ActionLogger.processGuiAction: unknown command " + line);
    }
}

void ActionReplay::processGuiAction(const std::string& line) {
    const std::optional<ParsedRecord> record = parseRecord(line);
    if (!record || record->numberCount < 1) {
        logLine("ActionLogger.processGuiAction: unknown command " + line);
        return;
    }
    const long id = record->numbers[0];
    if (record->kind == kRecordAction) {
        delivery_.post([r = *record, id, line] { deliver(r.className, r.instance, kMessageCommand, id, 0, line); });
        return;
    }
    // The body lines are taken now, on the replay thread, so the loop resumes after the closing
    // line.
    std::string text = performSetText();
    // The message carries the address of the job's own string, which exists only while the job
    // does, so the window reads it during the call.
    delivery_.post([r = *record, id, text = std::move(text), line] {
        deliver(r.className, r.instance, kMessageSetText, id, reinterpret_cast<std::intptr_t>(&text), line);
    });
}

// Joins lines with line feeds up to the first one holding the closing mark, dropping the mark and
// what follows it: lines "foo" and "bar\"]" give "foo\nbar". When the log ends first, what was
// gathered is returned.
std::string ActionReplay::performSetText() {
    std::lock_guard lock(mutex_);
    std::string text;
    bool first = true;
    while (!log_.atEnd()) {
        std::string line = log_.current();
        advanceLocked();
        const std::size_t close = line.find(kTextClose);
        if (close != std::string::npos) line.erase(close);
        if (!first) text += '\n';
        text += line;
        first = false;
        if (close != std::string::npos) break;
    }
    if (reportLevel().reaches(2)) logLine("ActionLogger.performSetText:" + text);
    return text;
}

// A second call while the thread runs does nothing. Waiting sleeps 10 ms; after a consumed line
// the configured wait is skipped while a dialog answer is pending.
void ActionReplay::start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] {
        if (reportLevel().reaches(2)) logLine("ActionLogger.replay:");
        while (!stop_) {
            const Step result = step();
            if (result == Step::End) break;
            if (result == Step::Waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            else if (waitMs_ > 0 && !waitingForDialog_)
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs_));
        }
    });
}

// The thread is not joined from itself, since joining its own thread throws.
void ActionReplay::stop() {
    stop_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Looks twice, sleeping look in between, to give the replay thread time to reach the answer line;
// with none, a default record, cancelled with an empty path, is returned.
DialogRecord ActionReplay::takeDialogAnswer(std::chrono::milliseconds look) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard lock(mutex_);
            if (std::optional<DialogRecord> answer = parseDialogRecord(log_.current()); answer && !log_.atEnd()) {
                advanceLocked();
                // When another dialog line follows, waiting stays set so the next action does not
                // run before the next dialog takes its answer.
                if (!startsWith(log_.current(), kRecordDialog) || log_.atEnd()) waitingForDialog_ = false;
                return *answer;
            }
        }
        if (attempt == 0) std::this_thread::sleep_for(look);
    }
    logLine("ActionLogger.doModalLogged: the log holds no file dialog answer here, the dialog is cancelled: " +
            currentLine());
    return {};
}

}  // namespace kinemo
