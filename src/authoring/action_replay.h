#pragma once
// The replay of an action log: a thread that walks the log line by line and hands each action to
// the interface thread, and the file dialogs of the replaying run, which take their answers from
// the same log. The current line is shared by the two threads under one lock; the flag
// waitingForDialog hands it over from the replay thread to a file dialog.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "authoring/action_logger.h"
#include "authoring/action_records.h"

namespace kinemo {

class ActionReplay {
public:
    ActionReplay(ReplayDelivery& delivery, int waitTimeAfterActionMs);
    ~ActionReplay();
    ActionReplay(const ActionReplay&) = delete;
    ActionReplay& operator=(const ActionReplay&) = delete;

    // The log, with its first line current; false when the file cannot be opened.
    bool open(const std::string& path);
    void openText(std::string text);

    enum class Step {
        Done,     // a line was taken
        Waiting,  // for a window to register, a file dialog or the program to come to rest
        End,      // the log is over
    };
    // One step of the replay; what the thread runs again and again.
    Step step();

    // The thread: steps until the end of the log or stop, sleeping 10 ms while it waits.
    void start();
    void stop();

    bool atEnd() const;
    bool waitingForDialog() const { return waitingForDialog_.load(); }
    std::string currentLine() const;

    // A file dialog of the replaying run takes its answer: the current line must be an "R "
    // record (it looks twice, look apart, for the replay thread to get there). A line that does
    // not fit is left where it is and logged; the answer is then a cancel.
    DialogRecord takeDialogAnswer(std::chrono::milliseconds look = std::chrono::milliseconds(50));

private:
    // The line taken by step: "A " and "T " go through processGuiAction, the rest as the record says.
    void process(const std::string& line);
    void processGuiAction(const std::string& line);
    // The text of a "T " record, from the lines after it; stops at the end of the log.
    std::string performSetText();
    void advanceLocked();

    ReplayDelivery& delivery_;
    int waitMs_;
    mutable std::mutex mutex_;
    ReplayLog log_;
    std::atomic<bool> waitingForDialog_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kinemo
