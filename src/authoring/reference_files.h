#pragma once
// The files a guide refers to by name from its "References" folder (logos, pictures in texts),
// and the commands of the main menu that choose them or save a part of the guide on its own.
#include <optional>
#include <string>
#include <string_view>

#include "authoring/command_table.h"

namespace kinemo {

// The name a guide stores for a chosen file: "References\" and the file's name, wherever the file
// was chosen; "" for no file.
std::string referenceNameOf(std::string_view path);
// Whether path lies in a folder named "references" (any case, "/" or "\" around it), as a picture
// inserted into a text must.
bool liesInReferencesFolder(std::string_view path);

// The long toolbar's image button: a picture for the text being edited, from the open dialog
// titled "Select Input Image" (filter: the OleExtensions setting) in the "References" folder of
// programDirectory. Returns the object name "references\" and the file's name; none when
// cancelled, or when the file lies outside a references folder ("file must lie in folder
// references" is reported).
std::optional<std::string> chooseTextImage(std::string_view programDirectory);

// "Company Logo" and "Machine Logo": the file of the script's argument or of the open dialog
// becomes the logo; a cancelled dialog (or "" from a script) leaves the guide without one.
CommandOutcome chooseLogo(CommandHost& host, CommandId id, const CommandArguments& arguments);
// "Save Workpart...": the one selected workpart group into a scene file of its own.
CommandOutcome saveSelectedWorkpart(CommandHost& host, CommandId id, const CommandArguments& arguments);

}  // namespace kinemo
