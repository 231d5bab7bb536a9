/*
 * Ties each CommandId to one row holding its menu number, menu, texts, script name, handler and
 * optional enable test, and runs commands through that table. runCommand finds the row by the id's
 * value, returns early when the row's enable test says no, tells the registered observer, then
 * calls the row's handler with the host and the arguments. Many handlers pass the command back to
 * the host (onHost). Others forward to the authoring modules or are written here: undo and redo,
 * the motion table, the structure editor's commands, workpart selection and replace-by-workpart. A
 * static_assert keeps the rows in enumeration order with a handler each, so lookups by id are
 * plain indexing, while lookups by menu number or script name scan every row.
 */
#include "authoring/command_table.h"

#include <array>
#include <optional>

#include "animation/animation_group.h"
#include "authoring/assembly_commands.h"
#include "authoring/edit_script.h"
#include "authoring/appearance_settings.h"
#include "authoring/engine_session.h"
#include "authoring/motion_table.h"
#include "authoring/picking.h"
#include "authoring/reference_files.h"
#include "authoring/replace_by_workpart.h"
#include "authoring/step_commands.h"
#include "authoring/structure_editor.h"
#include "authoring/text_areas.h"
#include "authoring/word_export.h"
#include "core/messages.h"
#include "core/platform.h"
#include "core/undoable_stack.h"

namespace kinemo {

// The host's answer for a command it has no window or action for: the command is refused with "not
// available here" and nothing changes.
CommandOutcome CommandHost::hostCommand(CommandId, const CommandArguments&) {
    return {CommandStatus::Refused, "not available here"};
}

namespace {

// Used by rows whose work is done by the host's window or view; the id and the arguments are
// handed over unchanged, so the host tells the commands apart by id.
CommandOutcome onHost(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    return host.hostCommand(id, arguments);
}

// Undo and redo ignore their arguments and report success. Their rows carry the canUndo and
// canRedo tests, so runCommand returns an empty outcome before reaching them when the stack has
// nothing to take back or make again.
CommandOutcome undo(CommandHost& host, CommandId, const CommandArguments&) {
    // Nothing to take back changes nothing, which is no failure.
    host.session().undo();
    return {};
}

CommandOutcome redo(CommandHost& host, CommandId, const CommandArguments&) {
    host.session().redo();
    return {};
}

// Takes exactly one argument, the language's name. A wrong count or a name the session refuses
// both give BadArgument with the first argument in the message. For example, ["de", "fr"] gives
// "no language de", and no arguments give "no language " with nothing after it.
CommandOutcome language(CommandHost& host, CommandId, const CommandArguments& arguments) {
    if (arguments.size() != 1 || !host.session().setLanguage(arguments[0]))
        return {CommandStatus::BadArgument, "no language " + (arguments.empty() ? std::string() : arguments[0])};
    return {};
}

// The table's file: the script's argument, else the user's choice; none when cancelled.
std::optional<std::string> motionTablePath(CommandId id, const CommandArguments& arguments) {
    // A script's first argument is taken as the path as it stands, and no dialog is shown; any
    // further arguments are ignored.
    if (!arguments.empty()) return arguments[0];
    FileDialogRequest request;
    // Only FileExportMoves writes. It gets a save dialog that asks before overwriting; every other
    // id, in practice FileImportMoves, gets an open dialog.
    const bool exporting = id == CommandId::FileExportMoves;
    request.mode = exporting ? FileDialogMode::Save : FileDialogMode::Open;
    request.title = exporting ? "Select Export File" : "Select Import File";
    request.filter = "*.txt|*.txt||";
    request.defaultExtension = "txt";
    request.overwritePrompt = exporting;
    // An empty optional means the user cancelled, which both callers treat as success with nothing
    // done.
    return platform().askFileName(request);
}

CommandOutcome exportMotionTable(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Without a document there is no guide to take the motions from, so the export is refused
    // before any dialog opens.
    if (!host.session().hasDocument()) return {CommandStatus::Refused, "No Scene"};
    const std::optional<std::string> path = motionTablePath(id, arguments);
    // A cancelled dialog writes nothing and still counts as success.
    if (!path) return {};
    // The table is no save of the guide: the stack's saved mark stays where it is.
    if (!exportMoves(*path)) return {CommandStatus::Refused, "Could not open for write file: " + *path};
    return {};
}

CommandOutcome importMotionTable(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Like the export, this is refused before any dialog when no document is open.
    if (!host.session().hasDocument()) return {CommandStatus::Refused, "No Scene"};
    const std::optional<std::string> path = motionTablePath(id, arguments);
    if (!path) return {};
    bool imported = false;
    // The import runs inside the session's changeScene call. Its result is caught by the lambda
    // and checked only after changeScene returns.
    host.session().changeScene([&] { imported = importMoves(*path); });
    // The reader has reported what did not match.
    if (!imported) return {CommandStatus::Refused, "the motion table does not match the guide: " + *path};
    return {};
}

// Returns the argument at i, or a reference to a function-local static empty string when there are
// too few. Handlers then get "" instead of reading past the end, and the reference stays valid
// after the call.
const std::string& argument(const CommandArguments& arguments, std::size_t i) {
    static const std::string none;
    return i < arguments.size() ? arguments[i] : none;
}

using enum CommandId;

// Every structure editor command needs an open document, so the check comes before the switch.
// Missing text or number arguments reach the editor functions as "", and those functions decide
// whether that is acceptable.
CommandOutcome structure(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    if (!session.hasDocument()) return {CommandStatus::Refused, "No document open"};
    switch (id) {
    case StructureSelect: return selectByPath(argument(arguments, 0));
    case StructureNewChapter: return newChapter(session, argument(arguments, 0));
    case StructureCut: return cutSelection(session);
    case StructureCopy: return copySelection();
    case StructurePaste: return pasteClipboard(session);
    case StructureMoveUp: return moveSelected(session, true);
    case StructureMoveDown: return moveSelected(session, false);
    case StructureRenameChapter: return renameSelectedChapter(session, argument(arguments, 0));
    case StructureRunSimultaneously: return runSimultaneously(session);
    case StructureDelete: return deleteSelection(session);
    case StructureUpdateVisibility: return toggleUpdateVisibility(session);
    // A script cannot answer the question a stop puts, so it is added as if the user had answered
    // ok.
    case StructureAddStop: return addStop(session, StopQuestion::AnswerOk);
    case StructureAddPause: return addPause(session, argument(arguments, 0));
    case StructureAddText: return addText(session, argument(arguments, 0));
    // Both rows resolve every argument to a node first. The first name that does not resolve stops
    // the command with its error, and no step is added. Zero names hand an empty list to
    // addVisibility. The id picks showing (AddAppear) or hiding.
    case StructureAddAppear:
    case StructureAddDisappear: {
        std::vector<Node*> parts;
        for (const std::string& name : arguments) {
            std::string error;
            Node* node = findScriptNode(name, error);
            if (!node) return {CommandStatus::BadArgument, error};
            parts.push_back(node);
        }
        return addVisibility(session, parts, id == StructureAddAppear);
    }
    case StructureEditText: return editSelectedText(session, argument(arguments, 0));
    case StructureEditPause: return editSelectedPause(session, argument(arguments, 0));
    // Reached only when a row that names this handler has an id the switch does not list.
    default: return {CommandStatus::Refused, "not a structure editor command"};
    }
}

// As if each node were picked, Shift held from the second on.
CommandOutcome selectWorkparts(CommandHost& host, CommandId, const CommandArguments& arguments) {
    // The first node is selected plainly and every later one with Shift, so the nodes add to the
    // selection instead of replacing it. Nodes selected before a failure stay selected.
    WorkpartSelection& selection = host.session().picking().workparts();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string error;
        Node* node = findScriptNode(arguments[i], error);
        if (!node) return {CommandStatus::BadArgument, error};
        // A failed select counts as a refusal only when the node is not already in the selection,
        // so naming a node twice is no error. Example: for ["a", "b"] with b under a different
        // parent than a, select(b, true) fails and b is not contained, so the result is the
        // refusal and a stays the only workpart.
        if (!selection.select(*node, i > 0) && !selection.contains(node))
            return {CommandStatus::Refused, "Select with shift not processed, nodes have different parents"};
    }
    return {};
}

// Walks the chapter depth first in child order and appends each non-group step whose component is
// the node. Groups are searched only when they reference no other chapter, so steps in a
// referenced chapter are not collected here. The out list is appended to and never cleared.
void stepsAnimating(AnimationGroup& chapter, const Node* node, std::vector<AnimationAtom*>& out) {
    for (std::size_t i = 0; i < chapter.childCount(); ++i) {
        AnimationAtom* step = chapter.child(i);
        if (AnimationGroup* g = step->asAnimationGroup()) {
            if (g->referencedChapter() == nullptr) stepsAnimating(*g, node, out);
        } else if (step->getComponent() == node) {
            out.push_back(step);
        }
    }
}

// Scripts have no step selection: the range is every step that animates the node named.
CommandOutcome replaceByWorkpart(CommandHost& host, CommandId, const CommandArguments& arguments) {
    std::string error;
    // Only a single argument is looked up; any other count leaves the node null and the command
    // ends with BadArgument.
    Node* node = arguments.size() == 1 ? findScriptNode(arguments[0], error) : nullptr;
    if (!node) return {CommandStatus::BadArgument, error};
    std::vector<AnimationAtom*> range;
    // Without a root chapter the range stays empty, and the replacement is still asked for with an
    // empty range.
    if (AnimationGroup* root = rootChapterIfAny()) stepsAnimating(*root, node, range);
    // The replacement uses the session's current workparts and undo stack. An empty string means
    // it was done; any other string is reported to the user and also returned as the refusal.
    const std::string refusal =
        replaceAnimatedObjectByWorkpart(range, host.session().picking().workparts(), host.session().undoStack());
    if (refusal.empty()) return {};
    reportMessage(refusal, 1, false);
    return {CommandStatus::Refused, refusal};
}

// The step editors' rows; local, so that the table's handlers are known when it is compiled.
CommandOutcome motion(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Serves the compose, commit and add-move, turn, screw, scale and motion-file rows.
    return motionCommand(host, id, arguments);
}

// Serves add-colour and add-blink, and also the scripted set-object-color and background-color
// rows that come through colourOrWindow.
CommandOutcome colour(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    return colourCommand(host, id, arguments);
}

// Serves the camera row and the viewpoint rows: add, fly to, rename and remove.
CommandOutcome viewpoint(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    return viewpointCommand(host, id, arguments);
}

// From a menu the window asks for the colour; a script gives it.
CommandOutcome colourOrWindow(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // No arguments means a menu or toolbar call, so the host shows its colour window. With
    // arguments, such as "background-color 0 0 0", the colour goes straight to colourCommand,
    // which checks the count and the values.
    if (arguments.empty()) return host.hostCommand(id, arguments);
    return colourCommand(host, id, arguments);
}

// Defined here, so that the table's check of its handlers stays a constant expression.
CommandOutcome appearanceSettings(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Serves the lighting row and the font format row.
    return appearanceSettingsCommand(host, id, arguments);
}

CommandOutcome logo(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Both logo rows share this handler and pass their own id along.
    return chooseLogo(host, id, arguments);
}

CommandOutcome exportToWord(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Serves the Word export row only.
    return exportToWordCommand(host, id, arguments);
}

CommandOutcome saveWorkpart(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Serves the save-workpart row; its optional NAME comes from the arguments.
    return saveSelectedWorkpart(host, id, arguments);
}

CommandOutcome textArea(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Serves the text export and import rows, the secure texts, the meta information import and
    // the three text area step rows.
    return textAreaCommand(host, id, arguments);
}

CommandOutcome assembly(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Every row of the assembly structure editor goes through here.
    return assemblyCommand(host, id, arguments);
}

// Enable tests for the undo and redo rows. Both commandEnabled and runCommand consult them, so
// they must be cheap and free of side effects.
bool canUndo(CommandHost& host) { return host.session().undoStack().canUndo(); }
bool canRedo(CommandHost& host) { return host.session().undoStack().canRedo(); }

using M = CommandMenu;

// The view commands have no resource ids of their own: they take numbers below the dynamic menus.
constexpr CommandRow kRows[] = {
    {FileOpen, 57601, M::File, false, "&Open...", "Open a guide or scene file", "Ctrl+O", "actionOpen", "OnFileOpen",
     "", "", false, onHost, nullptr},
    {FileSave, 32543, M::File, false, "&Save", "Save the guide", "Ctrl+S", "actionSave", "OnFileSave",
     "save", "", false, onHost, nullptr},
    {FileSaveAs, 32502, M::File, false, "Save As...", "Save the guide under a new name", "", "actionSaveAs",
     "OnFileSaveas", "", "", false, onHost, nullptr},
    {FilePackAndGo, 32964, M::File, false, "Pack&&Go", "Save the guide with everything it refers to", "",
     "actionPackAndGo", "", "", "", false, onHost, nullptr},
    {FileExportTexts, 32560, M::File, true, "Export Text For Current Language",
     "Write every text in the current language for a translator", "", "actionExportTexts", "", "", "", false,
     textArea, nullptr},
    {FileImportTexts, 32562, M::File, false, "Import Text For Current Language",
     "Read translated texts into the current language", "", "actionImportTexts", "", "import-texts", "PATH", false,
     textArea, nullptr},
    {FileExportSecureTexts, 32597, M::File, false, "Export Secure Texts", "Write the secure text segments", "",
     "actionExportSecureTexts", "", "", "", false, textArea, nullptr},
    {FileSaveWorkpart, 32546, M::File, false, "Save Workpart...", "Save the selected workpart as a scene file of its own",
     "", "actionSaveWorkpart", "OnSaveWorkpart", "save-workpart", "NAME", false, saveWorkpart, nullptr},
    {FileExportMoves, 32678, M::File, true, "Export Moves", "Write the motions to a table", "", "actionExportMoves",
     "", "", "", false, exportMotionTable, nullptr},
    {FileImportMoves, 32679, M::File, false, "Import Moves", "Read the motions back from a table", "",
     "actionImportMoves", "", "import-moves", "PATH", false, importMotionTable, nullptr},
    {FileExportWord, 32601, M::File, false, "Export To Word", "Write the guide as a printable Word document", "",
     "actionExportToWord", "OnExportToWord", "", "", false, exportToWord, nullptr},
    {FileSaveBmp, 32600, M::File, true, "Save Bmp", "Save the 3D view as a bitmap file", "", "actionSaveBmp", "", "",
     "", false, onHost, nullptr},
    {FileImageSequence, 32630, M::File, false, "Start Write Image Sequence", "Record the 3D view as a video", "",
     "actionImageSequence", "", "", "", false, onHost, nullptr},
    {FileExportPdf, 32973, M::File, false, "Export to PDF with Template...",
     "Put the guide as an interactive 3D animation into a page of a PDF template", "", "actionExportPdf",
     "OnExportPdf", "", "", false, onHost, nullptr},
    {FileImportMetaInfo, 32680, M::File, false, "Import Metainformation", "Read the parts' meta information table", "",
     "actionImportMetaInfo", "", "import-meta", "PATH", false, textArea, nullptr},
    {FileExit, 32599, M::File, true, "Exit", "Close the program", "", "actionExit", "", "", "", false, onHost,
     nullptr},
    {EditUndo, 32539, M::Edit, false, "Undo", "Take back the last change", "Ctrl+Z", "actionUndo", "OnEditUndo",
     "undo", "", false, undo, canUndo},
    {EditRedo, 32540, M::Edit, false, "Redo", "Make the change taken back again", "Ctrl+Y", "actionRedo",
     "OnEditRedo", "redo", "", false, redo, canRedo},
    {EditAssemblyStructure, 32501, M::Edit, true, "Assembly Structure", "Edit the parts and groups of the assembly",
     "", "actionAssemblyStructure", "OnEditAssemblystructure", "", "", false, onHost, nullptr},
    {EditAnimationStructure, 32503, M::Edit, false, "Animation Structure", "Edit the chapters and steps of the guide",
     "", "actionAnimationStructure", "OnANIMATIONSTRUCTURE", "", "", false, onHost, nullptr},
    {ViewFitToWorkpart, 33100, M::View, false, "Fit To Workpart", "Fit Current Workpart To View", "",
     "actionFitToWorkpart", "", "", "", false, onHost, nullptr},
    {ViewInitialView, 33101, M::View, false, "Initial View", "Set Initial View", "", "actionInitialView", "", "", "",
     false, onHost, nullptr},
    {ViewTranslateMode, 33102, M::View, true, "Translate", "The mouse moves the view", "", "actionTranslateMode", "",
     "", "", true, onHost, nullptr},
    {ViewRotateMode, 33103, M::View, false, "Rotate", "shift = rotate", "", "actionRotateMode", "", "", "", true,
     onHost, nullptr},
    {ViewZoomMode, 33104, M::View, false, "Zoom", "Zoom", "", "actionZoomMode", "", "", "", true, onHost, nullptr},
    {ViewRotateVertical, 33105, M::View, true, "Rotate Around Vertical Axis", "Turn the view about the vertical axis",
     "", "actionRotateVertical", "", "", "", false, onHost, nullptr},
    {ViewRotateHorizontal, 33106, M::View, false, "Rotate Around Horizontal Axis",
     "Turn the view about the horizontal axis", "", "actionRotateHorizontal", "", "", "", false, onHost, nullptr},
    {ViewRotateView, 33107, M::View, false, "Rotate View", "Turn the view about its line of sight", "",
     "actionRotateView", "", "", "", false, onHost, nullptr},
    {ViewZoomSpeed, 32628, M::View, true, "Zoom Speed", "Set how fast the view zooms", "", "actionZoomSpeed", "", "",
     "", false, onHost, nullptr},
    {ViewEyeDistance, 32631, M::View, false, "Eye Distance for Stereo", "Set the distance between the eyes in stereo",
     "", "actionEyeDistance", "", "", "", false, onHost, nullptr},
    {ViewSetLighting, 32612, M::View, true, "Set Lighting...", "Set the direction and intensities of the scene light",
     "", "actionSetLighting", "OnSetLighting", "set-lighting", "DX DY DZ INTENSITY AMBIENT", false,
     appearanceSettings, nullptr},
    {ViewSecureFont, 32596, M::View, true, "Secure Font...", "Choose the font of secure texts", "", "actionSecureFont",
     "OnSecureFont", "", "", false, onHost, nullptr},
    {ViewStandardFont, 32598, M::View, false, "Standard Font...", "Choose the font every text is based on", "",
     "actionStandardFont", "OnStandardFont", "", "", false, onHost, nullptr},
    {ViewEnclosedFont, 32675, M::View, false, "Font in Circles and Squares ",
     "Choose the font of the characters in circles and squares", "", "actionEnclosedFont", "OnEnclosedFont", "", "",
     false, onHost, nullptr},
    {ViewEnclosedOffset, 32676, M::View, false, "Font yOffset in Circles and Squares",
     "Raise or lower the characters in circles and squares", "", "actionEnclosedOffset", "OnEnclosedOffset", "", "",
     false, onHost, nullptr},
    {ViewChapterTreeFont, 32967, M::View, false, "Font in Chapter Tree", "Choose the font of the chapter titles", "",
     "actionChapterTreeFont", "OnChapterTreeFont", "", "", false, onHost, nullptr},
    // The font entries' windows end in this; scripts name the format.
    {FontFormatSet, 36200, M::None, false, "", "Set a named font format: secure, standart, enclosedText, chapterText",
     "", "", "", "set-font-format", "FORMAT FACE HEIGHT [OFFSET]", false, appearanceSettings, nullptr},
    {ViewBlackBackground, 32606, M::View, false, "Black Background", "Make the background black", "",
     "actionBlackBackground", "", "", "", false, onHost, nullptr},
    {ViewTextAreaLines, 32613, M::View, false, "Draw Text Area Connection Lines",
     "Draw the lines from the text areas to their parts", "", "actionTextAreaLines", "", "", "", true, onHost,
     nullptr},
    {ViewCompanyLogo, 32642, M::View, true, "Company Logo", "Choose the company logo shown with the guide", "",
     "actionCompanyLogo", "", "company-logo", "PATH", false, logo, nullptr},
    {ViewMachineLogo, 32643, M::View, false, "Machine Logo", "Choose the machine logo shown with the guide", "",
     "actionMachineLogo", "", "machine-logo", "PATH", false, logo, nullptr},
    {ViewShowAnimationTiming, 32684, M::View, true, "Show Animation Timing", "Show the timing of the chapter's steps",
     "", "actionShowAnimationTiming", "", "", "", false, onHost, nullptr},
    {ViewFloatingChapterDlg, 32968, M::View, false, "Floating ChapterDlg",
     "Move the chapter list between the player panel and a window of its own", "", "actionFloatingChapterDlg", "",
     "", "", false, onHost, nullptr},
    {HelpAbout, 57664, M::Help, false, "About Kinemo...", "Show the program's version", "Ctrl+A", "actionAbout", "", "",
     "", false, onHost, nullptr},
    {HelpSupport, 32541, M::Help, false, "Support", "How to reach the support team", "", "actionSupport", "OnSupport",
     "", "", false, onHost, nullptr},
    // The language menu's entries are built at run time; scripts name the language.
    {Language, 35000, M::None, false, "", "Show and edit the texts in that language", "", "", "", "language", "NAME", false, language, nullptr},
    // The structure editor's commands live in its own window: not in the main menu.
    {StructureSelect, 36000, M::None, false, "", "Select items by position: 2, 2/5, 2/3..7; none clears", "", "", "",
     "select", "[ITEMS]", false, structure, nullptr},
    {StructureNewChapter, 36001, M::None, false, "New Animation Group", "Add a chapter after the selected one", "",
     "actionNewAnimationGroup", "OnEditNewAnimationGroup", "new-chapter", "TEXT", false, structure, nullptr},
    {StructureCut, 36002, M::None, false, "Cut", "Take the selected steps out onto the clipboard", "Ctrl+X",
     "actionStructureCut", "OnEditCut", "cut", "", false, structure, nullptr},
    {StructureCopy, 36003, M::None, false, "Copy", "Copy the selected steps to the clipboard", "Ctrl+C",
     "actionStructureCopy", "OnEditCopy", "copy", "", false, structure, nullptr},
    {StructurePaste, 36004, M::None, false, "Paste", "Paste the clipboard after the selected step", "Ctrl+V",
     "actionStructurePaste", "OnEditPaste", "paste", "", false, structure, nullptr},
    {StructureMoveUp, 36005, M::None, true, "Move 1 Up", "Move the selected step one place up", "",
     "actionMove1Up", "OnEditMove1up", "move-up", "", false, structure, nullptr},
    {StructureMoveDown, 36006, M::None, false, "Move 1 Down", "Move the selected step one place down", "",
     "actionMove1Down", "OnEditMove1down", "move-down", "", false, structure, nullptr},
    {StructureRenameChapter, 36007, M::None, true, "Edit Group Name", "Rename the selected chapter", "",
     "actionEditGroupName", "OnEditEditStepOrGroup", "rename-chapter", "TEXT", false, structure, nullptr},
    {StructureRunSimultaneously, 36008, M::None, false, "Run Simultaneously",
     "Start the next step together with the selected one", "", "actionRunSimultaneously", "OnRunSequentially",
     "run-simultaneously", "", true, structure, nullptr},
    {StructureDelete, 36009, M::None, true, "Delete", "Delete the selected steps", ".", "actionStructureDelete",
     "OnEditDelete", "delete", "", false, structure, nullptr},
    {StructureUpdateVisibility, 36010, M::None, false, "Update Visibility On Selection",
     "Show the parts as they are at the selected step", "", "actionUpdateVisibility", "OnUpdateVisibility", "", "",
     true, structure, nullptr},
    {StructureAddStop, 36011, M::None, false, "Stop", "Add a stop after the selected step", "", "actionAddStop", "",
     "add-stop", "", false, structure, nullptr},
    {StructureAddPause, 36012, M::None, false, "Pause", "Add a pause of that many ms", "", "actionAddPause", "",
     "add-pause", "NUMBER", false, structure, nullptr},
    {StructureAddText, 36013, M::None, false, "Text", "Add a text step in the current language", "", "actionAddText",
     "", "add-text", "TEXT", false, structure, nullptr},
    {StructureAddAppear, 36014, M::None, false, "Appear", "Add a step that shows each part", "", "actionAddAppear",
     "", "add-appear", "NODE...", false, structure, nullptr},
    {StructureAddDisappear, 36015, M::None, false, "Disappear", "Add a step that hides each part", "",
     "actionAddDisappear", "", "add-disappear", "NODE...", false, structure, nullptr},
    {StructureEditText, 36016, M::None, false, "Edit Step", "Set the selected text step's text in the current language",
     "", "actionEditText", "", "edit-text", "TEXT", false, structure, nullptr},
    {StructureEditPause, 36017, M::None, false, "Edit Step", "Set the selected pause's length in ms", "",
     "actionEditPause", "", "edit-pause", "NUMBER", false, structure, nullptr},
    // The view selects workparts by clicks; scripts name the nodes.
    {EditSelectWorkpart, 35100, M::None, false, "", "Make the nodes the workparts", "", "", "", "workpart", "NODE...",
     false, selectWorkparts, nullptr},
    // The structure editor's context menu offers it for its selected steps; scripts name them.
    {EditReplaceByWorkpart, 35101, M::None, false, "Replace Animated Object by Workpart",
     "Let the steps animate the workpart instead of their part", "", "", "", "replace-by-workpart", "NODE", false,
     replaceByWorkpart, nullptr},
    {ViewPositionTool, 33110, M::View, true, "Position Tool", "Make points from picks and measure between them", "",
     "actionPositionTool", "", "", "", false, onHost, nullptr},
    {ViewDirectionTool, 33111, M::View, false, "Direction Tool", "Make a direction from picked faces or points", "",
     "actionDirectionTool", "", "", "", false, onHost, nullptr},
    {StructureAddTextArea, 36030, M::None, false, "Text Area", "Pin a text area to the workpart", "",
     "actionAddTextArea", "", "add-text-area", "[X] [Y]", false, textArea, nullptr},
    {StructureAddAreaText, 36031, M::None, false, "Area Text", "Add a text step shown in a text area", "",
     "actionAddAreaText", "", "add-area-text", "NUMBER TEXT", false, textArea, nullptr},
    {StructureAddTextMove, 36032, M::None, false, "Text Move", "Add a step that moves a text area", "",
     "actionAddTextMove", "", "add-text-move", "NUMBER DX DY [SECONDS]", false, textArea, nullptr},
    // Scripts compose move steps line by line; the composer window is the desktop's way.
    {StepCompose, 36100, M::None, false, "", "Start one move step for the workparts; motion lines are its sub-steps",
     "", "", "", "compose", "", false, motion, nullptr},
    {StepCommit, 36101, M::None, false, "", "Add the composed move step", "", "", "", "commit", "", false,
     motion, nullptr},
    {StepAddMove, 36102, M::None, false, "", "Move the workpart by a world displacement", "", "", "", "add-move",
     "DX DY DZ [SECONDS]", false, motion, nullptr},
    {StepAddTurn, 36103, M::None, false, "", "Turn the workpart about a world axis through a point (its middle)", "",
     "", "", "add-turn", "AX AY AZ DEGREES [CX CY CZ] [SECONDS]", false, motion, nullptr},
    {StepAddScrew, 36104, M::None, false, "", "Screw the workpart along a world axis while turning about it", "", "",
     "", "add-screw", "AX AY AZ DEGREES DISTANCE [CX CY CZ] [SECONDS]", false, motion, nullptr},
    {StepAddScale, 36105, M::None, false, "", "Scale the workpart about its middle", "", "", "", "add-scale",
     "FACTOR [SECONDS]", false, motion, nullptr},
    {StepAddMotionFile, 36106, M::None, false, "", "Move the workpart with data from a motion file", "", "", "",
     "add-motion-file", "PATH", false, motion, nullptr},
    {StepAddColour, 36107, M::None, false, "", "Change the workparts' colour (0..255 each)", "", "", "",
     "add-colour", "R G B [SECONDS]", false, colour, nullptr},
    {StepAddBlink, 36108, M::None, false, "", "Let the workparts blink in a colour", "", "", "", "add-blink",
     "R G B [COUNT [ON OFF]]", false, colour, nullptr},
    {EditSetObjectColor, 35102, M::Edit, true, "Set Object Color", "Recolour the workparts directly", "",
     "actionSetObjectColor", "OnSetObjectColor", "set-object-color", "[R G B]", false, colourOrWindow, nullptr},
    {ViewBackgroundColor, 32605, M::View, true, "Background Color...", "Choose the background colour", "",
     "actionBackgroundColor", "", "background-color", "[R G B]", false, colourOrWindow, nullptr},
    {ViewCamera, 36109, M::None, false, "", "Place the camera at a world position and orientation", "", "", "",
     "camera", "X Y Z AX AY AZ DEGREES", false, viewpoint, nullptr},
    {StepAddViewpoint, 36110, M::None, false, "", "Make a viewpoint from the camera", "", "", "", "add-viewpoint",
     "NAME", false, viewpoint, nullptr},
    {StepAddFlight, 36111, M::None, false, "", "Add a camera flight to a viewpoint (position from 0, or name)", "",
     "", "", "add-flight", "VIEWPOINT [SECONDS]", false, viewpoint, nullptr},
    {StepRenameViewpoint, 36112, M::None, false, "", "Rename a viewpoint in the current language", "", "", "",
     "rename-viewpoint", "VIEWPOINT NAME", false, viewpoint, nullptr},
    {StepRemoveViewpoint, 36113, M::None, false, "", "Remove a viewpoint no step flies to", "", "", "",
     "remove-viewpoint", "VIEWPOINT", false, viewpoint, nullptr},
    // The assembly structure editor's commands live in its own window.
    {AssemblyRename, 37000, M::None, false, "Rename", "Rename the workpart", "", "actionAssemblyRename", "OnRename", "rename-part", "NAME", false, assembly, nullptr},
    {AssemblyNewChildrenGroup, 37001, M::None, false, "New Children Group", "Add an empty group under the workpart", "", "actionNewChildrenGroup", "OnNewChildrenGroup", "new-children-group", "NAME", false, assembly, nullptr},
    {AssemblyAttachToGroup, 37002, M::None, false, "Attach To Group", "Move the workparts into the group picked next", "", "actionAttachToGroup", "OnAttachtogroup", "attach-to-group", "NODE", false, assembly, nullptr},
    {AssemblyFindByName, 37003, M::None, false, "Find by Name", "Make the first node of that name below the workpart the workpart", "", "actionFindByName", "", "find-by-name", "NAME", false, assembly, nullptr},
    {AssemblyAddPart, 37004, M::None, false, "Add", "Load a part file into the workpart group", "", "actionPartAdd", "OnPartAdd", "add-part", "PATH", false, assembly, nullptr},
    {AssemblyDeletePart, 37005, M::None, false, "Delete", "Delete the workparts; --keep-steps keeps the steps that use them", "", "actionPartRemove", "OnPartRemove", "delete-part", "[KIND]", false, assembly, nullptr},
    {AssemblyDeleteByName, 37006, M::None, false, "Delete by Name", "Delete every group of that name below the workpart", "", "actionDeleteByName", "", "delete-by-name", "NAME", false, assembly, nullptr},
    {AssemblySubstitutePart, 37007, M::None, false, "Substitute", "Replace the workpart by a part file; --keep-steps cancels when steps use it", "", "actionPartSubstitute", "OnPartSubstitute", "substitute-part", "PATH [KIND]", false, assembly, nullptr},
    {AssemblySubstituteByName, 37008, M::None, false, "Substitute by Name", "Replace every part of that name by a part file", "", "actionPartSubstituteByName", "OnPartSubstituteByName", "substitute-by-name", "NAME PATH", false, assembly, nullptr},
    {AssemblyTrimNodesByName, 37009, M::None, false, "Trim Nodes by Name", "Remove the groups of that name, keeping their children", "", "actionTrimNodesByName", "", "trim-nodes-by-name", "NAME", false, assembly, nullptr},
    {AssemblyTrimNonameNodes, 37010, M::None, false, "Trim Noname Nodes", "Remove the groups without a name below the workpart", "", "actionTrimNonameNodes", "", "trim-noname-nodes", "", false, assembly, nullptr},
    {AssemblyTrimTreeStructure, 37011, M::None, false, "Trim Tree Structure", "Remove the groups with a single child below the workpart", "", "actionTrimTreeStructure", "", "trim-tree-structure", "", false, assembly, nullptr},
    {AssemblyOptimizeParts, 37012, M::None, false, "Optimize Parts", "Join the shapes of equal look within each part", "", "actionOptimizeParts", "", "optimize-parts", "", false, assembly, nullptr},
    {AssemblyMergeLeaves, 37013, M::None, false, "Merge Leaves of Assembly Tree", "Join the parts that hold only shapes into their assemblies", "", "actionMergeLeaves", "", "merge-leaves", "", false, assembly, nullptr},
    {AssemblyCorrectOrientations, 37014, M::None, false, "Correct Triangle Orientations", "Turn the triangles below the workpart to face outwards", "", "actionCorrectOrientations", "", "correct-orientations", "", false, assembly, nullptr},
    {AssemblyReducePolygons, 37015, M::None, false, "Reduce Polygons (under development)", "Keep about that fraction of the workpart's triangles", "", "actionReducePolygons", "", "reduce-polygons", "NUMBER", false, assembly, nullptr},
    {AssemblyChangePosition, 37016, M::None, false, "Change Position", "Set the workpart's translation", "", "actionChangePosition", "OnChangePosition", "change-position", "NUMBER NUMBER NUMBER", false, assembly, nullptr},
    {AssemblyChangeRotation, 37017, M::None, false, "Change Rotation", "Set the workpart's rotation: axis and degrees", "", "actionChangeRotation", "OnChangeRotation", "change-rotation", "NUMBER NUMBER NUMBER NUMBER", false, assembly, nullptr},
    {AssemblyChangeCenter, 37018, M::None, false, "Change Center", "Move the workpart's centre, leaving the part in place", "", "actionChangeCenter", "OnChangeCenter", "change-center", "NUMBER NUMBER NUMBER", false, assembly, nullptr},
    {AssemblyChangeScale, 37019, M::None, false, "Change Scale", "Scale the workpart about its centre", "", "actionChangeScale", "OnChangeScale", "change-scale", "NUMBER", false, assembly, nullptr},
    {AssemblyChangeXScale, 37020, M::None, false, "Change X-Scale", "Scale the workpart along x", "", "actionChangeXScale", "OnChangexScale", "change-x-scale", "NUMBER", false, assembly, nullptr},
    {AssemblyChangeYScale, 37021, M::None, false, "Change Y-Scale", "Scale the workpart along y", "", "actionChangeYScale", "OnChangeyScale", "change-y-scale", "NUMBER", false, assembly, nullptr},
    {AssemblyChangeZScale, 37022, M::None, false, "Change Z-Scale", "Scale the workpart along z", "", "actionChangeZScale", "OnChangezScale", "change-z-scale", "NUMBER", false, assembly, nullptr},
    {AssemblyShow, 37023, M::None, false, "Show", "Show the workparts", "", "actionAssemblyShow", "OnShow", "show", "", false, assembly, nullptr},
    {AssemblyHide, 37024, M::None, false, "Hide", "Hide the workparts", "", "actionAssemblyHide", "OnHide", "hide", "", false, assembly, nullptr},
    {AssemblyShowWorkpartOnly, 37025, M::None, false, "Show Workpart Only", "Hide everything but the workparts", "", "actionShowWorkpartOnly", "OnShowWorkpartOnly", "show-workpart-only", "", false, assembly, nullptr},
    {AssemblySetSolid, 37026, M::None, false, "Set Solid", "Draw the workpart's faces from the front only", "", "actionSetSolid", "", "set-solid", "", false, assembly, nullptr},
    {AssemblySetNotSolid, 37027, M::None, false, "Set Not Solid", "Draw the workpart's faces from both sides", "", "actionSetNotSolid", "", "set-not-solid", "", false, assembly, nullptr},
    {AssemblyClone, 37028, M::None, false, "Clone", "Copy the workparts", "", "actionClone", "", "clone", "", false, assembly, nullptr},
    {AssemblySplitPart, 37029, M::None, false, "Split Part", "Split the workpart's shape into its separate pieces", "", "actionSplitPart", "", "split-part", "", false, assembly, nullptr},
    {AssemblyAddViewpoint, 37030, M::None, false, "Add Viewpoint", "Add a viewpoint under the workpart", "", "actionAddPartViewpoint", "", "add-part-viewpoint", "", false, assembly, nullptr},
    {AssemblySetTexture, 37031, M::None, false, "Set Texture", "Put an image on the workpart's shapes; MODE: Default mapping, x-Projection ... z-Cylinder", "", "actionSetTexture", "", "set-texture", "PATH [KIND]", false, assembly, nullptr},
};

// Runs at compile time. The table must have exactly one row per CommandId value before Count, and
// row i must carry id i and a non-null handler. The enable test may be null. Adding an id without
// a row, or putting a row out of order, breaks the build instead of misrouting a command.
constexpr bool rowsFollowIds() {
    if (std::size(kRows) != std::size_t(CommandId::Count)) return false;
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].id != CommandId(i) || kRows[i].handler == nullptr) return false;
    return true;
}
// Because this holds, commandRow can index kRows by the id's value without searching.
static_assert(rowsFollowIds(), "every CommandId has its row, in enumeration order, with a handler");

// The toolbar's order. Count is no command: runCommand refuses it, and commandRow must never be
// given it because it indexes one past the last row. Readers of toolbarCommands have to treat it
// as a marker between entries.
constexpr CommandId kToolbar[] = {FileOpen,          FileSave,        Count,           EditUndo,
                                  EditRedo,          Count,           EditAnimationStructure, Count,
                                  ViewFitToWorkpart, ViewInitialView, ViewRotateVertical, ViewRotateHorizontal,
                                  ViewRotateView,    Count,           HelpAbout};

// The structure editor's own toolbar or menu order. Count again marks the places between entries
// and must be checked for before any row is looked up.
constexpr CommandId kStructureEdit[] = {StructureNewChapter, Count, StructureCut, StructureCopy, StructurePaste,
                                        Count, StructureMoveUp, StructureMoveDown, Count, StructureRenameChapter,
                                        StructureRunSimultaneously, Count, StructureDelete};

// One observer for the whole program, built empty on first use. It stays empty until
// setCommandObserver stores a function.
std::function<void(CommandId)>& observer() {
    static std::function<void(CommandId)> instance;
    return instance;
}

}  // namespace

// Every row in enumeration order, so index i holds the row for CommandId(i).
std::span<const CommandRow> commandTable() { return kRows; }

// Direct indexing; the id must be below Count. Count itself or any larger value reads outside the
// table.
const CommandRow& commandRow(CommandId id) { return kRows[std::size_t(id)]; }

// Only rows shown in a menu can match; rows with CommandMenu::None are skipped. For example, 36000
// (select) gives null even though a row carries that number. The first matching row is returned,
// and an unknown number gives null.
const CommandRow* commandRowByNumber(int number) {
    for (const CommandRow& row : kRows)
        if (row.number == number && row.menu != CommandMenu::None) return &row;
    return nullptr;
}

const CommandRow* commandRowByScriptName(std::string_view name) {
    // Many rows have an empty script name, so an empty name is answered with null at once.
    // Otherwise "" would match the first row without one, FileOpen.
    if (name.empty()) return nullptr;
    // Returns the first row whose script name equals the name exactly, case included.
    for (const CommandRow& row : kRows)
        if (name == row.scriptName) return &row;
    return nullptr;
}

// The list may contain Count between entries; see kToolbar.
std::span<const CommandId> toolbarCommands() { return kToolbar; }

// The list may contain Count between entries; see kStructureEdit.
std::span<const CommandId> structureEditCommands() { return kStructureEdit; }

bool commandEnabled(CommandHost& host, CommandId id) {
    const CommandRow& row = commandRow(id);
    // A row without an enable test is always enabled; otherwise the test decides.
    return !row.enabled || row.enabled(host);
}

CommandOutcome runCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // Count is refused here before it could be used to index the table.
    if (id == CommandId::Count) return {CommandStatus::BadArgument, "no such command"};
    const CommandRow& row = commandRow(id);
    // A disabled command does nothing, does not reach the observer and still reports success. For
    // example, undo with an empty stack returns an empty outcome.
    if (row.enabled && !row.enabled(host)) return {};
    // The observer hears of each command that passes the enable test, before its handler runs, so
    // it is told even when the handler then refuses or fails.
    if (observer()) observer()(id);
    return row.handler(host, id, arguments);
}

// The qualified name is needed because the parameter called observer hides the function. A new
// observer replaces the earlier one, and an empty function turns the notices off.
void setCommandObserver(std::function<void(CommandId)> observer) { kinemo::observer() = std::move(observer); }

}  // namespace kinemo
