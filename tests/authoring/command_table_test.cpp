#include "authoring/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "authoring/edit_script.h"
#include "authoring/motion_table.h"
#include "core/undoable_stack.h"
#include "recorded_edit.h"
#include "session_host.h"

namespace kinemo {
namespace {

// An argument of each kind that a script can give on the state guide.
std::string sampleArgument(std::string_view kind) {
    if (kind.ends_with("...")) kind.remove_suffix(3);
    // Coordinates, angles, times, factors and colour values: one of each fits.
    std::string_view bare = kind;
    while (!bare.empty() && bare.front() == '[') bare.remove_prefix(1);
    while (!bare.empty() && bare.back() == ']') bare.remove_suffix(1);
    for (std::string_view n : {"DX", "DY", "DZ", "AX", "AY", "AZ", "CX", "CY", "CZ", "X", "Y", "Z", "DEGREES",
                               "DISTANCE", "FACTOR", "SECONDS", "R", "G", "B", "COUNT", "ON", "OFF", "VIEWPOINT"})
        if (bare == n) return bare == "VIEWPOINT" ? "0" : "1";
    if (kind == "NAME") return "Deutsch";
    if (kind == "FORMAT") return "standart";
    if (kind == "FACE") return "Arial";
    if (kind == "HEIGHT") return "240";
    if (kind == "INTENSITY" || kind == "AMBIENT") return "0.5";
    if (kind == "[OFFSET]") return "-40";
    if (kind == "NODE") return "0";
    if (kind == "PATH") return KINEMO_STATE_GUIDE;
    if (kind == "NUMBER") return "1";
    if (kind == "[ITEMS]") return "1/2";
    if (kind == "[X]" || kind == "[Y]" || kind == "DX" || kind == "DY" || kind == "[SECONDS]") return "0.25";
    if (kind == "[KIND]") return "";
    if (kind == "NODE...") return "Part Lid";
    return "\"a text\"";
}

// What the structure editor's commands need first on the state guide: a selection that suits
// them, and something on the clipboard for paste.
std::string structurePrelude(CommandId id) {
    switch (id) {
    case CommandId::StructureRenameChapter: return "select 1\n";
    case CommandId::StructureEditText: return "select 1/2\nadd-text words\n";
    case CommandId::StructureEditPause: return "select 1/2\nadd-pause 5\n";
    case CommandId::StructurePaste: return "select 1/2\ncopy\n";
    case CommandId::StructureAddTextArea: return "workpart 2\nselect 1/2\n";
    // Areas 0 and 1, since the sample number is 1.
    case CommandId::StructureAddAreaText:
    case CommandId::StructureAddTextMove: return "workpart 2\nadd-text-area\nadd-text-area\nselect 1/2\n";
    // The walk runs "compose" just before: the commit finds its composition open.
    case CommandId::StepCommit: return "add-move 1 0 0\n";
    case CommandId::StepRemoveViewpoint: return "add-viewpoint Spare\n";
    case CommandId::StepCompose:
    case CommandId::StepAddMove:
    case CommandId::StepAddTurn:
    case CommandId::StepAddScrew:
    case CommandId::StepAddScale:
    case CommandId::StepAddMotionFile:
    case CommandId::StepAddColour:
    case CommandId::StepAddBlink:
    case CommandId::EditSetObjectColor: return "select 1/2\nworkpart Part\n";
    // The assembly commands act on a workpart; those that delete, replace, copy or rename it get a
    // group of their own.
    case CommandId::AssemblyRename:
    case CommandId::AssemblyClone:
    case CommandId::AssemblyDeletePart:
    case CommandId::AssemblySubstitutePart: return "select 1/2\nworkpart 0\nfind-by-name Base\nnew-children-group Spare\n";
    default:
        // Part files added on the way bring a second "Base": the first one found is taken.
        return int(id) >= int(CommandId::AssemblyRename) ? "select 1/2\nworkpart 0\nfind-by-name Base\n"
                                                         : "select 1/2\n";
    }
}

TEST(CommandTable, RowsAreUniqueInNumberObjectActionAndScriptName) {
    std::set<int> numbers;
    std::set<std::string> objects, actions, scripts;
    for (const CommandRow& row : commandTable()) {
        if (row.menu != CommandMenu::None) {
            EXPECT_TRUE(numbers.insert(row.number).second) << row.label;
            EXPECT_TRUE(objects.insert(row.objectName).second) << row.label;
            EXPECT_NE(*row.label, '\0');
            EXPECT_EQ(commandRowByNumber(row.number), &row);
        }
        if (*row.actionName) EXPECT_TRUE(actions.insert(row.actionName).second) << row.actionName;
        if (*row.scriptName) {
            EXPECT_TRUE(scripts.insert(row.scriptName).second) << row.scriptName;
            EXPECT_EQ(commandRowByScriptName(row.scriptName), &row);
        }
    }
    EXPECT_EQ(commandRow(CommandId::EditUndo).actionName, std::string("OnEditUndo"));
    EXPECT_EQ(commandRow(CommandId::EditRedo).actionName, std::string("OnEditRedo"));
    EXPECT_EQ(commandRowByScriptName(""), nullptr);
    EXPECT_EQ(commandRowByNumber(12345), nullptr);
}

TEST(CommandTable, ToolbarHoldsOnlyMenuCommands) {
    for (CommandId id : toolbarCommands())
        if (id != CommandId::Count) EXPECT_NE(commandRow(id).menu, CommandMenu::None);
}

// Every row with a script name runs from a script, through the same dispatch as the menus.
TEST(CommandTable, EveryScriptCommandRunsFromAScript) {
    testing::SessionHost host;
    for (const CommandRow& row : commandTable()) {
        if (!*row.scriptName) continue;
        // Undo and redo are enabled only with something to take back or do again.
        testing::EditedDocument document;
        ASSERT_TRUE(undoStack().apply(testing::edit(document, 1)));
        if (row.id == CommandId::EditRedo) undoStack().undo();
        std::string line = row.scriptName;
        std::string_view pattern = row.scriptArguments;
        while (!pattern.empty()) {
            const std::size_t blank = pattern.find(' ');
            line += " " + sampleArgument(pattern.substr(0, blank));
            pattern = blank == std::string_view::npos ? std::string_view() : pattern.substr(blank + 1);
        }
        // A table to import: the one the guide has.
        std::string tablePath = ::testing::TempDir() + "walk_table.txt";
        if (row.id == CommandId::FileImportMoves) {
            ASSERT_TRUE(exportMoves(tablePath));
            line = row.scriptName + std::string(" ") + tablePath;
        }
        const std::string motionPath = ::testing::TempDir() + "walk_motion.txt";
        if (row.id == CommandId::StepAddMotionFile) {
            std::FILE* f = std::fopen(motionPath.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("defaultcenter nojump local all\n0 0 0 0 0 0 1 0\n1 5 0 0 0 0 1 0\n", f);
            std::fclose(f);
            line = row.scriptName + std::string(" ") + motionPath;
        }
        if (row.id == CommandId::StepRemoveViewpoint) line = "remove-viewpoint Spare";
        if (int(row.id) > int(CommandId::Language)) {
            const ScriptResult prelude = runEditScript(host, structurePrelude(row.id), "prelude");
            ASSERT_EQ(prelude.status, 0) << prelude.message;
        }
        std::vector<CommandId> ran;
        setCommandObserver([&ran](CommandId id) { ran.push_back(id); });
        const ScriptResult result = runEditScript(host, line + "\n", "walk");
        setCommandObserver({});
        // The script was right (not 2); the program may still refuse what the guide does not allow,
        // like replacing the part of a step that has none.
        EXPECT_NE(result.status, 2) << line << ": " << result.message;
        // Splitting needs a part of separate pieces, which the guide does not have; the sample
        // name is no part's, the sample fraction keeps every triangle and the sample path is no image.
        const bool refusable = row.id == CommandId::EditReplaceByWorkpart || row.id == CommandId::AssemblySplitPart ||
                               row.id == CommandId::AssemblySubstituteByName ||
                               row.id == CommandId::AssemblyReducePolygons || row.id == CommandId::AssemblySetTexture;
        if (!refusable) {
            EXPECT_EQ(result.status, 0) << line << ": " << result.message;
        }
        ASSERT_EQ(ran.size(), 1u) << line;
        EXPECT_EQ(ran[0], row.id) << line;
        undoStack().clear();
        std::remove(tablePath.c_str());
        std::remove(motionPath.c_str());
    }
    EXPECT_EQ(host.hosted[CommandId::FileSave], 1);
}

TEST(CommandTable, UndoAndRedoFollowTheStackAndAreEnabledOnlyWhenTheyCan) {
    testing::SessionHost host;
    testing::EditedDocument document;
    EXPECT_FALSE(commandEnabled(host, CommandId::EditUndo));
    EXPECT_FALSE(commandEnabled(host, CommandId::EditRedo));
    // Disabled: nothing runs, and nothing is refused either.
    EXPECT_EQ(runCommand(host, CommandId::EditUndo).status, CommandStatus::Done);
    undoStack().apply(testing::edit(document, 1));
    undoStack().apply(testing::edit(document, 2));
    EXPECT_TRUE(commandEnabled(host, CommandId::EditUndo));
    runCommand(host, CommandId::EditUndo);
    EXPECT_EQ(document.edits, std::vector<int>{1});
    EXPECT_TRUE(commandEnabled(host, CommandId::EditRedo));
    runCommand(host, CommandId::EditRedo);
    EXPECT_EQ(document.edits, (std::vector<int>{1, 2}));
    EXPECT_FALSE(commandEnabled(host, CommandId::EditRedo));
    undoStack().clear();
}

TEST(CommandTable, HostCommandsGoToTheHostAndOthersRefuseWithoutOne) {
    testing::SessionHost host;
    runCommand(host, CommandId::FileOpen);
    runCommand(host, CommandId::ViewFitToWorkpart);
    EXPECT_EQ(host.hosted[CommandId::FileOpen], 1);
    EXPECT_EQ(host.hosted[CommandId::ViewFitToWorkpart], 1);

    struct Bare : CommandHost {
        EngineSession& session() override { return *session_; }
        EngineSession* session_;
    } bare;
    bare.session_ = &host.session();
    EXPECT_EQ(runCommand(bare, CommandId::FileExit).status, CommandStatus::Refused);
    EXPECT_EQ(runCommand(bare, CommandId::Count).status, CommandStatus::BadArgument);
}

}  // namespace
}  // namespace kinemo
