#pragma once
// The text markup of chapters, text steps and text areas (kmxFONT, kmxPARAGRAPH and the object
// tags) read into paragraphs of formatted runs for the Word document.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/rich_text_runs.h"

namespace kinemo {

// An enclosed-character picture: the characters in a circle or a square as a PNG, and the size
// it is shown at in points.
struct EnclosedPicture {
    std::string png;
    double widthPoints = 0;
    double heightPoints = 0;
};
enum class EnclosedShape { Circle, Square };
// Draws characters enclosed in a circle or square in the format of run (size already scaled);
// none when it cannot, and the characters are then shown bracketed.
using EnclosedDrawer = std::function<std::optional<EnclosedPicture>(EnclosedShape, std::string_view characters,
                                                                   const RichRun& format)>;

struct MarkupReading {
    double scale = 1;                 // the display scale: sizes and offsets multiplied by it
    EnclosedDrawer drawEnclosed;      // may be empty
};

// Line breaks (CR LF or LF) start new paragraphs. Unknown tags are dropped; a "<" without ">"
// is kept as text with the rest.
RichText readMarkup(std::string_view markup, const MarkupReading& reading = {});

// The contents of the secure font elements of a text.
std::vector<std::string> secureSegments(std::string_view markup);

}  // namespace kinemo
