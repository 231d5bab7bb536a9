#include "authoring/action_logger.h"

#include "authoring/command_table.h"
#include "core/dynamic_menu.h"
#include "core/messages.h"

namespace kinemo {

ActionLogger& ActionLogger::instance() {
    static ActionLogger logger;
    return logger;
}

int ActionLogger::registerDialog(LoggableDialogInterface* window) {
    initialised_ = true;
    const std::string className = window->loggedClassName();
    int instance = 0;
    for (const Entry& entry : entries_)
        if (entry.className == className) ++instance;
    entries_.push_back({window, instance, className});
    return instance;
}

void ActionLogger::unRegisterDialog(LoggableDialogInterface* window) {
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
    if (!window) return -1;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->window == window) return it->instance;
    return -1;
}

LoggableDialogInterface* ActionLogger::findGui(int n, std::string_view className) const {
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

void ActionLogger::reset() {
    entries_.clear();
    initialised_ = false;
}

}  // namespace kinemo
