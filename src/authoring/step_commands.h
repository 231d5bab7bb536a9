#pragma once
// The command rows of the motion composer, the colour editor and the viewpoint editor: each
// script line drives the same Qt-free editor a window would, with world coordinates converted
// into the part's frame as the editors do. Motion lines between "compose" and "commit" are the
// sub-steps of one move step; alone, each makes a move step of its own.
#include "authoring/command_table.h"

namespace kinemo {

class EngineSession;
class MoveComposer;

CommandOutcome motionCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);
CommandOutcome colourCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);
CommandOutcome viewpointCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);

// The composition a script opened with "compose" and has not committed; none otherwise.
MoveComposer* scriptComposition(EngineSession& session);

}  // namespace kinemo
