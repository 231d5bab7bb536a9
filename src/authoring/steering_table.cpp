#include "authoring/steering_table.h"

#include <iterator>

#include "core/main_frame_logic.h"
#include "core/messages.h"

namespace kinemo {

namespace {

void setChapter(SteeringHost& host, int argument) { host.logic().steerChapter(argument); }
void setAnimStep(SteeringHost& host, int argument) { host.logic().steerStep(argument); }
void startPlay(SteeringHost& host, int) { host.logic().services().playForward(false); }
void startFastAnim(SteeringHost& host, int) { host.logic().services().playForward(true); }
void startBackPlay(SteeringHost& host, int) { host.logic().services().playBackward(); }
void stopAnim(SteeringHost& host, int) { host.logic().services().stopAnimation(); }
void windowPosX(SteeringHost& host, int argument) { host.logic().steerWindowEdge(SteerWindowPosX, argument); }
void windowPosY(SteeringHost& host, int argument) { host.logic().steerWindowEdge(SteerWindowPosY, argument); }
void windowSizeX(SteeringHost& host, int argument) { host.logic().steerWindowEdge(SteerWindowSizeX, argument); }
void windowSizeY(SteeringHost& host, int argument) { host.logic().steerWindowEdge(SteerWindowSizeY, argument); }
void windowHide(SteeringHost& host, int) { host.logic().hideWindow(); }
void windowShow(SteeringHost& host, int argument) { host.logic().showWindow(argument); }

constexpr CommandId kOwn = CommandId::Count;

constexpr SteeringRow kRows[] = {
    {SteerSetChapter, "SetChapter", "Interface called SetChapter %ld", kOwn, setChapter},
    {SteerSetAnimStep, "SetAnimStep", "Interface called SetAnimStep %ld", kOwn, setAnimStep},
    {SteerStartPlay, "StartPlay", "Interface called StartPlay", kOwn, startPlay},
    {SteerStartFastAnim, "StartFastAnim", "Interface called StartFastAnim", kOwn, startFastAnim},
    {SteerStopAnim, "StopAnim", "Interface called StopAnim", kOwn, stopAnim},
    {SteerCloseKinemo, "CloseKinemo", "Interface called CloseKinemo", CommandId::FileExit, nullptr},
    {SteerWindowPosX, "WindowPosX", "Interface called WindowPosX %d", kOwn, windowPosX},
    {SteerWindowPosY, "WindowPosY", "Interface called WindowPosY %d", kOwn, windowPosY},
    {SteerWindowSizeX, "WindowSizeX", "Interface called WindowSizeX %d", kOwn, windowSizeX},
    {SteerWindowSizeY, "WindowSizeY", "Interface called WindowSizeY %d", kOwn, windowSizeY},
    {SteerWindowHide, "WindowHide", "Interface called WindowHide", kOwn, windowHide},
    {SteerWindowShow, "WindowShow", "Interface called WindowShow", kOwn, windowShow},
    {SteerStartBackPlay, "StartBackPlay", "Interface called StartBackPlay", kOwn, startBackPlay},
};

constexpr bool rowsFollowCodes() {
    if (std::size(kRows) != std::size_t(kLastSteeringCode - kFirstSteeringCode + 1)) return false;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const SteeringRow& row = kRows[i];
        if (row.code != kFirstSteeringCode + std::int32_t(i)) return false;
        // Exactly one way to carry it out: a command of the table or a handler of its own.
        if ((row.command == kOwn) == (row.handler == nullptr)) return false;
    }
    return true;
}
static_assert(rowsFollowCodes(), "every steering code has its row, in code order, with a command or a handler");

}  // namespace

std::span<const SteeringRow> steeringTable() { return kRows; }

const SteeringRow* steeringRow(std::int32_t code) {
    if (code < kFirstSteeringCode || code > kLastSteeringCode) return nullptr;
    return &kRows[std::size_t(code - kFirstSteeringCode)];
}

const SteeringRow* steeringRowByName(std::string_view name) {
    for (const SteeringRow& row : kRows)
        if (name == row.name) return &row;
    return nullptr;
}

std::string steeringTrace(const SteeringRow& row, int argument) {
    std::string text = row.trace;
    for (std::string_view mark : {"%ld", "%d"})
        if (const auto at = text.find(mark); at != std::string::npos) {
            text.replace(at, mark.size(), std::to_string(argument));
            break;
        }
    return text;
}

void runSteering(SteeringHost& host, const SteeringRecord& record) {
    const SteeringRow* row = steeringRow(record.code);
    if (!row) return;
    showStatus(steeringTrace(*row, record.argument));
    if (row->handler)
        row->handler(host, record.argument);
    else
        runCommand(host, row->command);
}

}  // namespace kinemo
