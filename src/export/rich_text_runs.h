#pragma once
// Formatted text as the Word document writer takes it: paragraphs of runs, each run a piece of
// text in one character format or a small inline picture. Texts stay Windows-1252.
#include <cstdint>
#include <string>
#include <vector>

namespace kinemo {

struct RichRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    double sizePoints = 10;
    double offsetPoints = 0;   // positive raises, negative lowers
    std::uint32_t colour = 0;  // 0x00BBGGRR
    std::string face = "Arial";
    // An inline picture in place of text when png is not empty, in points: PNG bytes, or the
    // bytes of the format pictureExtension names ("jpeg", "gif").
    std::string png;
    std::string pictureExtension = "png";
    double widthPoints = 0;
    double heightPoints = 0;
};

enum class RichAlignment { Left, Right, Center };

struct RichParagraph {
    RichAlignment alignment = RichAlignment::Left;
    bool bullet = false;
    std::vector<RichRun> runs;
};

using RichText = std::vector<RichParagraph>;

// Whether the text holds nothing to show (no letters, no pictures).
bool isEmpty(const RichText& text);

}  // namespace kinemo
