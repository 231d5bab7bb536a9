#include "authoring/command_table.h"

#include <array>

#include "animation/animation_group.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/replace_by_workpart.h"
#include "core/messages.h"
#include "core/undoable_stack.h"

namespace kinemo {

CommandOutcome CommandHost::hostCommand(CommandId, const CommandArguments&) {
    return {CommandStatus::Refused, "not available here"};
}

namespace {

CommandOutcome onHost(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    return host.hostCommand(id, arguments);
}

CommandOutcome undo(CommandHost& host, CommandId, const CommandArguments&) {
    // Nothing to take back changes nothing, which is no failure.
    host.session().undo();
    return {};
}

CommandOutcome redo(CommandHost& host, CommandId, const CommandArguments&) {
    host.session().redo();
    return {};
}

CommandOutcome language(CommandHost& host, CommandId, const CommandArguments& arguments) {
    if (arguments.size() != 1 || !host.session().setLanguage(arguments[0]))
        return {CommandStatus::BadArgument, "no language " + (arguments.empty() ? std::string() : arguments[0])};
    return {};
}

// As if each node were picked, Shift held from the second on.
CommandOutcome selectWorkparts(CommandHost& host, CommandId, const CommandArguments& arguments) {
    WorkpartSelection& selection = host.session().picking().workparts();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string error;
        Node* node = findScriptNode(arguments[i], error);
        if (!node) return {CommandStatus::BadArgument, error};
        if (!selection.select(*node, i > 0) && !selection.contains(node))
            return {CommandStatus::Refused, "Select with shift not processed, nodes have different parents"};
    }
    return {};
}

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
    Node* node = arguments.size() == 1 ? findScriptNode(arguments[0], error) : nullptr;
    if (!node) return {CommandStatus::BadArgument, error};
    std::vector<AnimationAtom*> range;
    if (AnimationGroup* root = rootChapterIfAny()) stepsAnimating(*root, node, range);
    const std::string refusal =
        replaceAnimatedObjectByWorkpart(range, host.session().picking().workparts(), host.session().undoStack());
    if (refusal.empty()) return {};
    reportMessage(refusal, 1, false);
    return {CommandStatus::Refused, refusal};
}

bool canUndo(CommandHost& host) { return host.session().undoStack().canUndo(); }
bool canRedo(CommandHost& host) { return host.session().undoStack().canRedo(); }

using enum CommandId;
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
    {FileSaveBmp, 32600, M::File, true, "Save Bmp", "Save the 3D view as a bitmap file", "", "actionSaveBmp", "", "",
     "", false, onHost, nullptr},
    {FileImageSequence, 32630, M::File, false, "Start Write Image Sequence", "Record the 3D view as a video", "",
     "actionImageSequence", "", "", "", false, onHost, nullptr},
    {FileExit, 32599, M::File, true, "Exit", "Close the program", "", "actionExit", "", "", "", false, onHost,
     nullptr},
    {EditUndo, 32539, M::Edit, false, "Undo", "Take back the last change", "Ctrl+Z", "actionUndo", "OnEditUndo",
     "undo", "", false, undo, canUndo},
    {EditRedo, 32540, M::Edit, false, "Redo", "Make the change taken back again", "Ctrl+Y", "actionRedo",
     "OnEditRedo", "redo", "", false, redo, canRedo},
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
    {ViewBlackBackground, 32606, M::View, false, "Black Background", "Make the background black", "",
     "actionBlackBackground", "", "", "", false, onHost, nullptr},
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
};

constexpr bool rowsFollowIds() {
    if (std::size(kRows) != std::size_t(CommandId::Count)) return false;
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].id != CommandId(i) || kRows[i].handler == nullptr) return false;
    return true;
}
static_assert(rowsFollowIds(), "every CommandId has its row, in enumeration order, with a handler");

constexpr CommandId kToolbar[] = {FileOpen,          FileSave,        Count,           EditUndo,
                                  EditRedo,          Count,           ViewFitToWorkpart, ViewInitialView,
                                  ViewRotateVertical, ViewRotateHorizontal, ViewRotateView, Count,
                                  HelpAbout};

std::function<void(CommandId)>& observer() {
    static std::function<void(CommandId)> instance;
    return instance;
}

}  // namespace

std::span<const CommandRow> commandTable() { return kRows; }

const CommandRow& commandRow(CommandId id) { return kRows[std::size_t(id)]; }

const CommandRow* commandRowByNumber(int number) {
    for (const CommandRow& row : kRows)
        if (row.number == number && row.menu != CommandMenu::None) return &row;
    return nullptr;
}

const CommandRow* commandRowByScriptName(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const CommandRow& row : kRows)
        if (name == row.scriptName) return &row;
    return nullptr;
}

std::span<const CommandId> toolbarCommands() { return kToolbar; }

bool commandEnabled(CommandHost& host, CommandId id) {
    const CommandRow& row = commandRow(id);
    return !row.enabled || row.enabled(host);
}

CommandOutcome runCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    if (id == CommandId::Count) return {CommandStatus::BadArgument, "no such command"};
    const CommandRow& row = commandRow(id);
    if (row.enabled && !row.enabled(host)) return {};
    if (observer()) observer()(id);
    return row.handler(host, id, arguments);
}

void setCommandObserver(std::function<void(CommandId)> observer) { kinemo::observer() = std::move(observer); }

}  // namespace kinemo
