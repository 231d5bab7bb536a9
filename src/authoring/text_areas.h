#pragma once
// Text areas and texts at the engine's level, for the desktop program and kinemo-tool alike:
// where each visible area stands in a view, the edits that add areas, area texts and text
// moves, the translators' exchange of texts, the secure texts and the meta information.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/command_table.h"

namespace kinemo {

class EngineSession;
class Node;
class TextArea;
class ViewPoint;

// Lends the areas' layouts to text-move steps (once per process).
void installTextAreaPlayback();

// An area as a view of width x height pixels shows it: the window's top-left pixel, its size,
// the anchor's pixel and the markup it shows in the current language ("" when no text step
// uses it).
struct PlacedTextArea {
    TextArea* area = nullptr;
    std::int32_t index = -1;
    std::int32_t node = -1;
    int x = 0, y = 0;
    int width = 0, height = 0;
    double anchorX = 0, anchorY = 0;
    std::string markup;
};
// The projection scale of a view height: the pixels of one view unit at unit depth.
double projectionScale(int height);
// The visible areas whose anchor lies in front of camera, in list order.
std::vector<PlacedTextArea> placeTextAreas(ViewPoint& camera, int width, int height);

// Edits, each one undo entry. An area on the one selected component, its window offset by (x, y)
// view units; a text step shown in the area of an index; a move of that area by (dx, dy) view
// units from its saved place over seconds.
CommandOutcome addTextArea(EngineSession& session, float x, float y);
CommandOutcome addAreaText(EngineSession& session, std::int32_t index, const std::string& text);
CommandOutcome addTextMove(EngineSession& session, std::int32_t index, float dx, float dy, double seconds);
// The user has moved an area's window: its offset from the anchor becomes (x, y) view units.
CommandOutcome setTextAreaOffset(EngineSession& session, std::int32_t index, float x, float y);

// The translators' exchange file in the current language: every listed chapter and its direct
// text children. Import is one undo entry and reports blocks whose id no holder has.
bool exportTextsForTranslation(const std::string& path);
CommandOutcome importTextsForTranslation(EngineSession& session, const std::string& path);
// Every secure segment of every text step of the listed chapters, each as "%s \n".
std::string secureTexts();
bool exportSecureTexts(const std::string& path);

// The meta table: imported from a tab-separated file (one undo entry), kept in the scene file.
CommandOutcome importMetaInfo(EngineSession& session, const std::string& path);
// The description of the node or the nearest parent (at most 100 levels, not above "root")
// with an entry, in the current language; "" when none has one.
std::string metaDescription(const Node& node);
// Whether the document holds a meta table with at least one entry.
bool hasMetaTable();

// The script commands of the command table.
CommandOutcome textAreaCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);

}  // namespace kinemo
