#pragma once
// The one table of the program's commands. Every command is a row: its id, where and how the
// main menu shows it, its action name for the action log, its edit-script name and arguments,
// what carries it out and when it is enabled. The main menu, the toolbar, steering and
// kinemo-tool edit all read this table and run commands through runCommand, so a command added
// here is reachable from each of them at once.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo {

class EngineSession;

// In table order; the table is checked against this enumeration when it is compiled.
enum class CommandId : int {
    FileOpen,
    FileSave,
    FileSaveAs,
    FilePackAndGo,
    FileExportTexts,
    FileImportTexts,
    FileExportSecureTexts,
    FileSaveWorkpart,
    FileExportMoves,
    FileImportMoves,
    FileExportWord,
    FileSaveBmp,
    FileImageSequence,
    FileExportPdf,
    FileImportMetaInfo,
    FileExit,
    EditUndo,
    EditRedo,
    EditAssemblyStructure,
    EditAnimationStructure,
    ViewFitToWorkpart,
    ViewInitialView,
    ViewTranslateMode,
    ViewRotateMode,
    ViewZoomMode,
    ViewRotateVertical,
    ViewRotateHorizontal,
    ViewRotateView,
    ViewZoomSpeed,
    ViewEyeDistance,
    ViewSetLighting,
    ViewSecureFont,
    ViewStandardFont,
    ViewEnclosedFont,
    ViewEnclosedOffset,
    ViewChapterTreeFont,
    FontFormatSet,
    ViewBlackBackground,
    ViewTextAreaLines,
    ViewCompanyLogo,
    ViewMachineLogo,
    ViewShowAnimationTiming,
    ViewFloatingChapterDlg,
    HelpAbout,
    HelpSupport,
    Language,
    // The animation structure editor's commands (its Edit menu, its toolbar and the edit script).
    StructureSelect,
    StructureNewChapter,
    StructureCut,
    StructureCopy,
    StructurePaste,
    StructureMoveUp,
    StructureMoveDown,
    StructureRenameChapter,
    StructureRunSimultaneously,
    StructureDelete,
    StructureUpdateVisibility,
    StructureAddStop,
    StructureAddPause,
    StructureAddText,
    StructureAddAppear,
    StructureAddDisappear,
    StructureEditText,
    StructureEditPause,
    EditSelectWorkpart,
    EditReplaceByWorkpart,
    ViewPositionTool,
    ViewDirectionTool,
    // Text areas pinned to parts, the texts they show and their moves.
    StructureAddTextArea,
    StructureAddAreaText,
    StructureAddTextMove,
    // The motion composer, the colour editor and the viewpoint editor.
    StepCompose,
    StepCommit,
    StepAddMove,
    StepAddTurn,
    StepAddScrew,
    StepAddScale,
    StepAddMotionFile,
    StepAddColour,
    StepAddBlink,
    EditSetObjectColor,
    ViewBackgroundColor,
    ViewCamera,
    StepAddViewpoint,
    StepAddFlight,
    StepRenameViewpoint,
    StepRemoveViewpoint,
    // The assembly structure editor's commands (its menus, its context menu and the edit script).
    AssemblyRename,
    AssemblyNewChildrenGroup,
    AssemblyAttachToGroup,
    AssemblyFindByName,
    AssemblyAddPart,
    AssemblyDeletePart,
    AssemblyDeleteByName,
    AssemblySubstitutePart,
    AssemblySubstituteByName,
    AssemblyTrimNodesByName,
    AssemblyTrimNonameNodes,
    AssemblyTrimTreeStructure,
    AssemblyOptimizeParts,
    AssemblyMergeLeaves,
    AssemblyCorrectOrientations,
    AssemblyReducePolygons,
    AssemblyChangePosition,
    AssemblyChangeRotation,
    AssemblyChangeCenter,
    AssemblyChangeScale,
    AssemblyChangeXScale,
    AssemblyChangeYScale,
    AssemblyChangeZScale,
    AssemblyShow,
    AssemblyHide,
    AssemblyShowWorkpartOnly,
    AssemblySetSolid,
    AssemblySetNotSolid,
    AssemblyClone,
    AssemblySplitPart,
    AssemblyAddViewpoint,
    AssemblySetTexture,
    Count
};

enum class CommandMenu { None, File, Edit, View, Help };

// How a command went. BadArgument is the script's fault, Refused the program's answer.
enum class CommandStatus { Done, Refused, BadArgument };

struct CommandOutcome {
    CommandStatus status = CommandStatus::Done;
    std::string message;  // Windows-1252, what the menu command would show
};

using CommandArguments = std::vector<std::string>;

// Whoever runs commands: the main window, a script. Commands that need a window (a file dialog,
// the 3D view) are carried out by the host; the rest go to the session.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual EngineSession& session() = 0;
    // A command the host carries out itself. A host without it refuses.
    virtual CommandOutcome hostCommand(CommandId id, const CommandArguments& arguments);
};

using CommandHandler = CommandOutcome (*)(CommandHost& host, CommandId id, const CommandArguments& arguments);
using CommandEnabled = bool (*)(CommandHost& host);

struct CommandRow {
    CommandId id;
    int number;             // the command id of the menu resource
    CommandMenu menu;       // None: not in the main menu
    bool separatorBefore;   // a separator above it in its menu
    const char* label;      // the menu text, "&" before the mnemonic, "&&" for an ampersand
    const char* statusTip;  // shown in the status line while the entry is under the pointer
    const char* shortcut;   // portable key text ("Ctrl+O"), "" for none
    const char* objectName; // the widget name of its menu action
    const char* actionName; // the action log's name, "" for an unlogged action
    const char* scriptName; // the edit-script command, "" when scripts do not have it
    // The script arguments, blank-separated: NAME, NUMBER, NODE, PATH, ITEMS (1-based positions
    // in the chapter tree); TEXT only last; "NODE..." last takes one or more; "[KIND]" last may
    // be left out.
    const char* scriptArguments;
    bool checkable;
    CommandHandler handler;
    CommandEnabled enabled;  // null: always enabled
};

// The rows, in CommandId order.
std::span<const CommandRow> commandTable();
const CommandRow& commandRow(CommandId id);
// The row of a menu command id or of a script name; null when none has it.
const CommandRow* commandRowByNumber(int number);
const CommandRow* commandRowByScriptName(std::string_view name);

// The toolbar's commands in order; CommandId::Count stands for a separator.
std::span<const CommandId> toolbarCommands();
// The structure editor's "Edit" menu in order (the rows' labels); Count stands for a separator.
std::span<const CommandId> structureEditCommands();

bool commandEnabled(CommandHost& host, CommandId id);
// Carries out a command through its row's handler. A disabled command is refused quietly.
CommandOutcome runCommand(CommandHost& host, CommandId id, const CommandArguments& arguments = {});

// Told of every command runCommand carries out, before its handler runs; for the tests and the
// action log. An empty function calls nothing.
void setCommandObserver(std::function<void(CommandId)> observer);

}  // namespace kinemo
