#pragma once
// Formatted texts (text/formatted_text.h) turned into the runs the Word document writer takes:
// sizes in points times a display scale, enclosed characters as small pictures.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "export/rich_text_runs.h"
#include "text/formatted_text.h"

namespace kinemo {

// An enclosed-character picture: the characters in a circle or a square as a PNG, and the size
// it is shown at in points.
struct EnclosedPicture {
    std::string png;
    double widthPoints = 0;
    double heightPoints = 0;
};
// Draws the characters of a circle or square object at the display scale; none when it cannot,
// and the characters are then shown bracketed.
using EnclosedDrawer = std::function<std::optional<EnclosedPicture>(const TextObject& object, double scale)>;

// The bytes of a picture file a text names; none when it cannot be read.
using PictureLoader = std::function<std::optional<std::string>(const std::string& name)>;

struct MarkupReading {
    double scale = 1;             // the display scale: sizes and offsets multiplied by it
    EnclosedDrawer drawEnclosed;  // may be empty
    PictureLoader loadPicture;    // may be empty: embedded objects are left out
};

// Reads a picture a text names, relative to folder when the name is relative (either separator).
PictureLoader pictureFilesIn(const std::string& folder);
// "jpeg" or "gif" by the bytes' signature; empty for anything else.
std::string pictureFormatOf(std::string_view bytes);

RichRun richRunOf(const CharFormat& format, double scale);
RichText richTextOf(const FormattedText& text, const MarkupReading& reading = {});
// The markup read with the process-wide font formats (text/markup.h), then converted.
RichText readMarkup(std::string_view markup, const MarkupReading& reading = {});

}  // namespace kinemo
