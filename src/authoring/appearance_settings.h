#pragma once
// The scene light and the four named font formats, changed from the main menu's windows ("Set
// Lighting...", the font entries) or from a script. Both are part of the document: the light is
// written with the scene and the font formats with its definitions, so each change is an undoable
// edit.
#include <string>
#include <string_view>

#include "authoring/command_table.h"
#include "scene/scene_light.h"
#include "text/formatted_text.h"

namespace kinemo {

class EngineSession;

// The light as it was when the window opened (before) becomes after, as one edit. False when
// nothing changed or there is no document.
bool changeSceneLight(EngineSession& session, const LightValues& before, const LightValues& after);

// Position of a named format: 0 "secure", 1 "standart", 2 "enclosedText", 3 "chapterText"; -1
// for another name.
int fontFormatPosition(std::string_view name);
// Sets the format at position as one edit and writes it into the scene's definitions.
bool changeFontFormat(EngineSession& session, int position, const CharFormat& format);
// The definitions text with its font format lines and size line replaced by those of the current
// formats (appended when it has none).
std::string definitionsWithFontFormats(std::string_view definitions);

// "set-lighting DX DY DZ INTENSITY AMBIENT" and "set-font-format FORMAT FACE HEIGHT [OFFSET]"; the
// menu rows without arguments go to the host, which opens the window.
CommandOutcome appearanceSettingsCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);

}  // namespace kinemo
