// The player and window controls as steering carries them out on the main window.
#include "core/main_frame_logic.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/steering.h"

namespace kinemo {

void MainFrameLogic::steerChapter(int position) {
    if (position >= 1 && position <= services_.chapterCount() && services_.selectChapter(position)) updateTitle();
}

void MainFrameLogic::steerStep(int position) {
    if (!services_.hasCurrentChapter())
        showStatus("Interface called without aimation group", true);
    else if (position < 1 || !services_.runToStep(position))
        showStatus(formatC("Interface called invalid SetAnimStep %ld", static_cast<long>(position)), true);
}

void MainFrameLogic::steerWindowEdge(int code, int argument) {
    if (code < SteerWindowPosX || code > SteerWindowSizeY) return;
    if (!windowMovedOnce_) {
        // Moving the window onto its own rectangle once makes the child windows lay themselves out.
        platform().setMainWindowRect(platform().mainWindowRect());
        windowMovedOnce_ = true;
    }
    WindowRect rect = platform().mainWindowRect();
    switch (code) {
        case SteerWindowPosX:
            rect.x = argument;
            break;
        case SteerWindowPosY:
            rect.y = argument;
            break;
        // A window needs at least one pixel each way.
        case SteerWindowSizeX:
            rect.width = argument < 1 ? 1 : argument;
            break;
        default:
            rect.height = argument < 1 ? 1 : argument;
            break;
    }
    platform().setMainWindowRect(rect);
}

void MainFrameLogic::hideWindow() {
    platform().setMainWindowTopmost(false);
    platform().hideMainWindow();
}

void MainFrameLogic::showWindow(int argument) {
    platform().showMainWindow();
    if (argument == 1)
        platform().setMainWindowTopmost(false);
    else if (argument == 2)
        platform().raiseMainWindow();
    else
        platform().setMainWindowTopmost(true);
}

}  // namespace kinemo
