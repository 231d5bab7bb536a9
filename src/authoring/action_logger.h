#pragma once
// The registry of the program's windows for the action log: every window that takes part derives
// from LoggableDialogInterface, registers when it is made and unregisters when it goes. Each gets
// an instance number within its class, so that a log can name "the second value window" in a
// later run. Recording and replay build on this registry; the registry itself is always on.
#include <cstdint>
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

class ActionLogger {
public:
    static ActionLogger& instance();

    // Appends the window's entry; its instance number is the number of entries of its class so
    // far, which it returns.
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

    // Forgets every entry (tests).
    void reset();

private:
    struct Entry {
        LoggableDialogInterface* window;
        int instance;
        std::string className;
    };
    std::vector<Entry> entries_;
    bool initialised_ = false;
};

}  // namespace kinemo
