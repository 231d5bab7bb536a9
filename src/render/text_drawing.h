#pragma once
// Formatted text drawn without Qt, with Pango and Cairo and the installed fonts (Arial metrics
// come from Liberation Sans): the text areas over a picture of the view, as the desktop program
// shows its area windows, and the characters in circles and squares.
#include <vector>

#include "render/render_context.h"
#include "text/formatted_text.h"

namespace kinemo {

// One area window: its top-left pixel and size, the anchor's pixel and the text it shows.
struct TextAreaPicture {
    int x = 0, y = 0;
    int width = 100, height = 50;
    double anchorX = 0, anchorY = 0;
    FormattedText text;
};

// Draws each area into image (rows bottom to top, as the renderer captures them): a white box
// with a dark frame holding the text, clipped to the box, and, with leaderLines, a line from the
// box's top-left corner to the anchor. Areas outside the picture are clipped.
void drawTextAreas(PixelImage& image, const std::vector<TextAreaPicture>& areas, bool leaderLines = true);

// The text alone on white, width x height pixels, rows bottom to top; for the pictures of
// chapter and step texts.
PixelImage drawFormattedText(const FormattedText& text, int width, int height);

}  // namespace kinemo
