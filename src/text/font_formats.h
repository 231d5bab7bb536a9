#pragma once
// The four named character formats that texts refer to: "secure" (secure segments), "standart"
// (the base of every text; markup tags hold differences from it), "enclosedText" (characters in
// circles and squares) and "chapterText" (chapter titles), with the size factors of the circles
// and squares. The scene file's definitions block stores them.
#include <string>
#include <string_view>

#include "text/formatted_text.h"

namespace kinemo {

struct FontFormats {
    CharFormat secure;
    CharFormat standart;
    CharFormat enclosedText;
    CharFormat chapterText;
    double circleSize = 3.0;
    double squareSize = 3.0;
    // The cbSize values as read, written back as they came.
    int cbSize[4] = {60, 60, 60, 60};

    // The built-in defaults.
    FontFormats();

    CharFormat& byPosition(int position);
    const CharFormat& byPosition(int position) const;
};

// The process-wide formats; initFontFormats fills them once with the built-in defaults and the
// definitions setting "StandartFonts".
FontFormats& fontFormats();
void initFontFormats();
// The formats initFontFormats made (built-in defaults and "StandartFonts"), before any scene
// file's definitions.
const FontFormats& defaultFontFormats();
// Back to the built-in defaults (tests, fuzzers).
void resetFontFormats();

// Appends the four "<kmxFONTFORMAT" lines and the size line of the definitions block.
void writeFontFormats(std::string& out, const FontFormats& formats);
// Reads up to four "<kmxFONTFORMAT" elements, assigned by position to secure, standart,
// enclosedText and chapterText; formats not listed stay. An element without "/>" ends the
// reading. Returns the number of formats read.
int readFontFormats(std::string_view text, FontFormats& formats);

}  // namespace kinemo
