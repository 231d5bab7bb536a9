#include "export/markup_rich_text.h"

#include <cstdlib>

#include "text/tag_attributes.h"

namespace kinemo {
namespace {

// The base format of every text ("standart") and that of secure segments and enclosed
// characters.
RichRun standardFormat(double scale) {
    RichRun run;
    run.sizePoints = 10 * scale;
    return run;
}

RichRun secureFormat(double scale) {
    RichRun run = standardFormat(scale);
    run.bold = true;
    run.sizePoints = 5 * scale;
    run.colour = 0x0000FF;
    return run;
}

RichRun fontFromTag(std::string_view tag, double scale) {
    if (readStringAttributeIn(tag, "mode", "") == "secure") return secureFormat(scale);
    RichRun run = standardFormat(scale);
    const std::string effects = readStringAttributeIn(tag, "dweffects", "");
    if (!effects.empty()) {
        if (effects.find("None") != std::string::npos) {
            run.bold = run.italic = run.underline = run.strikeout = false;
        } else {
            run.bold = effects.find("Bold") != std::string::npos;
            run.italic = effects.find("Italic") != std::string::npos;
            run.underline = effects.find("Underline") != std::string::npos;
            run.strikeout = effects.find("Strikeout") != std::string::npos;
        }
    }
    const std::int32_t height = readIntAttributeIn(tag, "height", -1);
    if (height > 0 && height < 20000) run.sizePoints = height / 20.0 * scale;
    const std::int32_t offset = readIntAttributeIn(tag, "offset", 0);
    if (offset > -20000 && offset < 20000) run.offsetPoints = offset / 20.0 * scale;
    if (auto colour = findAttributeValueIn(tag, "crColor")) {
        const std::string text(colour->substr(0, colour->find('"')));
        run.colour = std::uint32_t(std::strtoul(text.c_str(), nullptr, 16) & 0xFFFFFF);
    }
    if (auto face = findAttributeValueIn(tag, "szFaceName")) {
        const std::string name(face->substr(0, std::min<std::size_t>(face->find('"'), 31)));
        if (!name.empty()) run.face = name;
    }
    return run;
}

struct ParagraphFormat {
    RichAlignment alignment = RichAlignment::Left;
    bool bullet = false;
};

ParagraphFormat paragraphFromTag(std::string_view tag) {
    ParagraphFormat format;
    const std::string alignment = readStringAttributeIn(tag, "alignment", "");
    // A later word wins.
    std::size_t best = std::string::npos;
    for (auto [word, value] : {std::pair{"Left", RichAlignment::Left}, std::pair{"Right", RichAlignment::Right},
                               std::pair{"Center", RichAlignment::Center}}) {
        const std::size_t at = alignment.rfind(word);
        if (at != std::string::npos && (best == std::string::npos || at > best)) {
            best = at;
            format.alignment = value;
        }
    }
    format.bullet = readStringAttributeIn(tag, "numbering", "").find("True") != std::string::npos;
    return format;
}

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

RichText readMarkup(std::string_view markup, const MarkupReading& reading) {
    RichText text(1);
    std::vector<RichRun> fonts{standardFormat(reading.scale)};
    std::vector<ParagraphFormat> paragraphs{ParagraphFormat{}};
    auto paragraph = [&]() -> RichParagraph& {
        RichParagraph& p = text.back();
        p.alignment = paragraphs.back().alignment;
        p.bullet = paragraphs.back().bullet;
        return p;
    };
    auto appendText = [&](std::string_view piece) {
        std::size_t start = 0;
        while (start < piece.size()) {
            const std::size_t br = piece.find_first_of("\r\n", start);
            const std::string_view part = piece.substr(start, br == std::string_view::npos ? piece.npos : br - start);
            if (!part.empty()) {
                RichParagraph& p = paragraph();
                if (p.runs.empty() || !p.runs.back().png.empty() || p.runs.back().bold != fonts.back().bold ||
                    p.runs.back().italic != fonts.back().italic || p.runs.back().underline != fonts.back().underline ||
                    p.runs.back().strikeout != fonts.back().strikeout ||
                    p.runs.back().sizePoints != fonts.back().sizePoints ||
                    p.runs.back().offsetPoints != fonts.back().offsetPoints ||
                    p.runs.back().colour != fonts.back().colour || p.runs.back().face != fonts.back().face) {
                    p.runs.push_back(fonts.back());
                    p.runs.back().text.clear();
                }
                p.runs.back().text += part;
            }
            if (br == std::string_view::npos) break;
            // CR LF is one break; a lone CR or LF is one too.
            std::size_t next = br + 1;
            if (piece[br] == '\r' && next < piece.size() && piece[next] == '\n') ++next;
            paragraph();
            text.emplace_back();
            start = next;
        }
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t open = markup.find('<', i);
        appendText(markup.substr(i, open == std::string_view::npos ? markup.npos : open - i));
        if (open == std::string_view::npos) break;
        const std::size_t close = markup.find('>', open);
        if (close == std::string_view::npos) {
            appendText(markup.substr(open));
            break;
        }
        const std::string_view tag = markup.substr(open, close - open + 1);
        i = close + 1;
        if (startsWith(tag, "<kmxFONT")) {
            fonts.push_back(fontFromTag(tag, reading.scale));
        } else if (startsWith(tag, "</kmxFONT")) {
            if (fonts.size() > 1) fonts.pop_back();
        } else if (startsWith(tag, "<kmxPARAGRAPH")) {
            paragraphs.push_back(paragraphFromTag(tag));
        } else if (startsWith(tag, "</kmxPARAGRAPH")) {
            if (paragraphs.size() > 1) paragraphs.pop_back();
        } else if (startsWith(tag, "<kmxMETA_CIRCLE") || startsWith(tag, "<kmxMETA_SQUARE")) {
            const bool circle = startsWith(tag, "<kmxMETA_CIRCLE");
            const std::string characters = readStringAttributeIn(tag, "name", "");
            RichRun format = fonts.back();
            // The enclosed characters are bold, in the base size.
            format.bold = true;
            format.sizePoints = 10 * reading.scale;
            std::optional<EnclosedPicture> picture;
            if (reading.drawEnclosed)
                picture = reading.drawEnclosed(circle ? EnclosedShape::Circle : EnclosedShape::Square, characters,
                                               format);
            if (picture && !picture->png.empty()) {
                RichRun run = format;
                run.text.clear();
                run.png = std::move(picture->png);
                run.widthPoints = picture->widthPoints;
                run.heightPoints = picture->heightPoints;
                paragraph().runs.push_back(std::move(run));
            } else {
                appendText((circle ? "(" : "[") + characters + (circle ? ")" : "]"));
            }
        }
    }
    paragraph();
    return text;
}

std::vector<std::string> secureSegments(std::string_view markup) {
    std::vector<std::string> segments;
    std::size_t from = 0;
    while ((from = markup.find("<kmxFONT", from)) != std::string_view::npos) {
        const std::size_t tagEnd = markup.find('>', from);
        if (tagEnd == std::string_view::npos) break;
        const std::size_t close = markup.find("</kmxFONT>", tagEnd);
        if (close == std::string_view::npos) break;
        if (readStringAttributeIn(markup.substr(from, tagEnd - from + 1), "mode", "") == "secure")
            segments.emplace_back(markup.substr(tagEnd + 1, close - tagEnd - 1));
        from = tagEnd + 1;
    }
    return segments;
}

bool isEmpty(const RichText& text) {
    for (const RichParagraph& p : text)
        for (const RichRun& r : p.runs)
            if (!r.png.empty() || r.text.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
}

}  // namespace kinemo
