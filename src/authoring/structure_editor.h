#pragma once
// The commands of the animation structure editor, without a window. A window (or an edit script)
// selects with select() / selectByPath, then calls one of these with the session; each runs
// inside session.changeScene, makes at most one undo entry and answers a CommandOutcome: Done,
// or Refused / BadArgument with a message (Windows-1252) that the window shows as a message box
// and a script prints. Nothing changes when a command is refused. Questions that a window asks
// first (the chapter name, a pause's milliseconds) are its own: it passes the answer in, and
// parseMilliseconds checks typed numbers. Main thread only.
//
// For the structure editor's window: its Edit menu is structureEditCommands() run through
// runCommand (so the action log and the table's labels stay one); a click on a tree item calls
// select(item, shiftHeld); the tree follows edits through the undo stack's change listener and
// animationState().stepSelected; "Paste" is enabled by canPaste(), the moves by the selected
// item's canMoveUp / canMoveDown.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/command_table.h"

namespace kinemo {

class AnimationAtom;
class AnimationGroup;
class EngineSession;
class Node;

// Selects by 1-based positions from the root, "/" between levels: "2" is the root's second
// item, "2/5" the fifth child of that chapter, "2/3..7" children 3 to 7 of it. Empty clears.
CommandOutcome selectByPath(std::string_view path);
// The path of a step or chapter in the form selectByPath reads; empty for none or an unused one.
std::string pathOf(const AnimationAtom* item);

// "New Animation Group": after the selected chapter (or the selected step's chapter) in its
// parent, appended to the root with nothing selected; the new chapter is selected.
CommandOutcome newChapter(EngineSession& session, const std::string& title);
// Cut and Copy fill the clipboard with the selected range; Cut and Delete take it out as one
// undo entry ("Cut group" for several).
CommandOutcome cutSelection(EngineSession& session);
CommandOutcome copySelection();
CommandOutcome deleteSelection(EngineSession& session);
// The clipboard after the selected item, in clipboard order, as one undo entry.
CommandOutcome pasteClipboard(EngineSession& session);
bool canPaste();
// "Move 1 Up" / "Move 1 Down" of the selected item, which stays selected.
CommandOutcome moveSelected(EngineSession& session, bool up);
// Toggles whether the next step waits for the selected item.
CommandOutcome runSimultaneously(EngineSession& session);
// "Edit Group Name": the selected chapter's title in the current language.
CommandOutcome renameSelectedChapter(EngineSession& session, const std::string& title);
// The box "Update Visibility On Selection"; checking it shows the selected step's start with
// the parts' visibility.
CommandOutcome toggleUpdateVisibility(EngineSession& session);

// Adding steps: each goes where AddStepOperation puts it with the selected item as reference
// and is selected afterwards.
enum class StopQuestion { Ask, AnswerOk, AnswerCancel };
// The overhang of parallel moves before a stop after the step at index, in ms (0 when none).
long stopOverhang(const AnimationGroup& chapter, long index);
// A stop; when parallel moves would run on past it, a pause of the overhang first (asked, or
// answered by the caller).
CommandOutcome addStop(EngineSession& session, StopQuestion question = StopQuestion::Ask);
CommandOutcome addPause(EngineSession& session, std::string_view milliseconds);
// A text step with text in the current language.
CommandOutcome addText(EngineSession& session, const std::string& text);
// One appear (or disappear) step per part, all in one undo entry.
CommandOutcome addVisibility(EngineSession& session, const std::vector<Node*>& parts, bool appear);
// The selected text step's text in the current language; the selected pause's length.
CommandOutcome editSelectedText(EngineSession& session, const std::string& text);
CommandOutcome editSelectedPause(EngineSession& session, std::string_view milliseconds);

// The questions' texts and their prefilled answers.
inline constexpr const char* kNewChapterQuestion = "Enter Name Of Animation Group";
inline constexpr const char* kNewChapterDefault = "New Animation Group";
inline constexpr const char* kPauseQuestion = "Enter value (ms):";
inline constexpr const char* kPauseDefault = "1000";

// A typed number of milliseconds: digits only, at most kMaxMilliseconds. False with error set.
constexpr long kMaxMilliseconds = 3600000;
bool parseMilliseconds(std::string_view text, long& milliseconds, std::string& error);

}  // namespace kinemo
