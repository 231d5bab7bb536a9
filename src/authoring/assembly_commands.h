#pragma once
// The commands of the assembly structure editor, without a window: they act on the session's
// workparts, run inside session.changeScene and answer a CommandOutcome (Refused with the
// message the window shows in a box). The questions a window asks (names, numbers, files) are
// passed in as answers; the OK/Cancel questions about animation steps go to confirm, which the
// window answers with a message box and a script with its options.
#include <functional>
#include <string>
#include <string_view>

#include "authoring/command_table.h"

namespace kinemo {

class EngineSession;
class GroupNode;
class Node;

// Asks an OK/Cancel question; true for OK.
using Confirm = std::function<bool(const std::string& question)>;

CommandOutcome renamePart(EngineSession& session, const std::string& name);
CommandOutcome newChildrenGroup(EngineSession& session, const std::string& name);
// "Attach To Group": every workpart to target, as one undo entry; target becomes the workpart.
CommandOutcome attachWorkpartsToGroup(EngineSession& session, Node& target);
CommandOutcome findByName(EngineSession& session, const std::string& name);
CommandOutcome addPart(EngineSession& session, const std::string& path);
CommandOutcome deleteParts(EngineSession& session, const Confirm& confirm);
CommandOutcome substitutePart(EngineSession& session, const std::string& path, const Confirm& confirm);
CommandOutcome substituteByName(EngineSession& session, const std::string& name, const std::string& path);

enum class Restructuring {
    DeleteByName,
    TrimByName,
    TrimNonames,
    TrimTree,
    OptimizeParts,
    MergeLeaves,
    CorrectOrientations
};
// The restructuring commands below the workpart (or the scene root without one): the question
// about the steps, the changes, the barrier (or, for merging leaves, the group), the clean-up of
// steps left without a part. The document stays modified even where the stack is cleared.
CommandOutcome restructure(EngineSession& session, Restructuring kind, const std::string& name, const Confirm& confirm);
// The same below start with no question asked; used after loading a CAD export. True when
// anything changed.
bool restructureBelow(EngineSession& session, GroupNode& start, Restructuring kind, const std::string& name);

// The one-time clean-up of a CAD export after loading: groups without a name are trimmed
// ("Trimming noname nodes", barrier "Elliminate Noname Nodes") and the shapes of every part
// are merged ("optimizing...", "ready"). True when anything changed.
bool cleanUpCadImport(EngineSession& session);

CommandOutcome reducePolygons(EngineSession& session, std::string_view fraction);
CommandOutcome changePosition(EngineSession& session, const float translation[3]);
// axis and angle in degrees.
CommandOutcome changeRotation(EngineSession& session, const float axisDegrees[4]);
CommandOutcome changeCenter(EngineSession& session, const float centre[3]);
// axis: -1 uniform, 0 to 2 along x, y or z.
CommandOutcome changeScale(EngineSession& session, std::string_view factor, int axis);
CommandOutcome showWorkparts(EngineSession& session, bool show);
CommandOutcome showWorkpartOnly(EngineSession& session);
CommandOutcome setSolid(EngineSession& session, bool solid);
CommandOutcome cloneWorkpart(EngineSession& session);
CommandOutcome splitPart(EngineSession& session);
CommandOutcome addPartViewpoint(EngineSession& session);
// "Set Texture" without the window: file and mapping mode ("Default mapping" when empty).
CommandOutcome setTexture(EngineSession& session, const std::string& file, const std::string& mapping);

// Reads a number as the dialogs and scripts give it ("1.5", "-2e3"); false when it is not one.
bool parseNumber(std::string_view text, float& value);

// The handler of the command table's assembly rows.
CommandOutcome assemblyCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);

}  // namespace kinemo
