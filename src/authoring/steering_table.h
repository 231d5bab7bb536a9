#pragma once
// The steering codes as a table: one row per code, in code order, with its name for
// kinemo-tool send and the status-line text it traces with. A code that carries out a main-menu
// command names that command's row and runs through runCommand (handler and enabled-when alike);
// the player and window controls, which the menus do not have, carry a handler of their own.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "authoring/command_table.h"
#include "core/steering.h"

namespace kinemo {

class MainFrameLogic;

// The main window as steering sees it: a command host whose logic carries out the controls.
class SteeringHost : public CommandHost {
public:
    virtual MainFrameLogic& logic() = 0;
};

using SteeringHandler = void (*)(SteeringHost& host, int argument);

struct SteeringRow {
    std::int32_t code;
    const char* name;   // as kinemo-tool send accepts it
    const char* trace;  // shown in the status line first, unlogged; "%ld" or "%d" is the argument
    CommandId command;  // the command it runs; Count when the handler carries it out
    SteeringHandler handler;
};

// The rows, from kFirstSteeringCode to kLastSteeringCode.
std::span<const SteeringRow> steeringTable();
// The row of a code or of a name; null when none has it.
const SteeringRow* steeringRow(std::int32_t code);
const SteeringRow* steeringRowByName(std::string_view name);
// The row's trace text with the argument filled in.
std::string steeringTrace(const SteeringRow& row, int argument);

// One record: its trace in the status line, then its command or its handler. Codes outside the
// table do nothing.
void runSteering(SteeringHost& host, const SteeringRecord& record);

}  // namespace kinemo
