/*
 * Converts parsed formatted text into the rich paragraphs that the Word writer takes. richTextOf
 * walks each paragraph's items. Text runs take their character format through richRunOf. Embedded
 * objects become picture runs when the reading's loader returns JPEG or GIF bytes. Other objects
 * become either a picture from the reading's drawer or bracketed text. Sizes and offsets are
 * multiplied by the reading's display scale throughout. readMarkup parses markup and then converts
 * it, and isEmpty tells whether a result shows anything at all.
 */
#include "export/markup_rich_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/markup.h"

namespace kinemo {

// Heights and offsets are in twentieths of a point: a height of 240 at scale 1.5 gives 240 / 20 ×
// 1.5 = 18 points.
RichRun richRunOf(const CharFormat& format, double scale) {
    RichRun run;
    run.bold = format.bold();
    run.italic = format.italic();
    run.underline = format.underline();
    run.strikeout = format.strikeout();
    run.sizePoints = double(format.height) / 20.0 * scale;
    run.offsetPoints = double(format.offset) / 20.0 * scale;
    // Only the low 24 bits are kept, and any higher bits of the stored colour are dropped.
    run.colour = format.colour & 0xFFFFFF;
    // An empty face name leaves the run's default face in place.
    if (!format.faceName.empty()) run.face = format.faceName;
    return run;
}

RichText richTextOf(const FormattedText& text, const MarkupReading& reading) {
    RichText out;
    for (const Paragraph& paragraph : text.paragraphs) {
        RichParagraph& p = out.emplace_back();
        p.bullet = paragraph.format.bullet;
        // Right and centre map across; any other alignment becomes left.
        p.alignment = paragraph.format.alignment == Alignment::Right    ? RichAlignment::Right
                      : paragraph.format.alignment == Alignment::Center ? RichAlignment::Center
                                                                        : RichAlignment::Left;
        for (const Inline& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                RichRun r = richRunOf(run->format, reading.scale);
                r.text = run->text;
                p.runs.push_back(std::move(r));
                continue;
            }
            const auto& object = std::get<TextObject>(item);
            if (object.kind == ObjectKind::Embedded) {
                // Pictures only: other embedded documents have no form in a printed page.
                if (!object.isPicture() || !reading.loadPicture) continue;
                std::optional<std::string> bytes = reading.loadPicture(object.name);
                const std::string format = bytes ? pictureFormatOf(*bytes) : std::string();
                // Unreadable bytes, formats other than JPEG and GIF, and zero or negative sizes
                // all drop the object, and no run is added.
                if (format.empty() || object.sizeX <= 0 || object.sizeY <= 0) continue;
                RichRun r;
                r.png = std::move(*bytes);
                r.pictureExtension = format;
                // Object sizes are hundredths of a millimetre.
                r.widthPoints = double(object.sizeX) / 2540.0 * 72.0 * reading.scale;
                r.heightPoints = double(object.sizeY) / 2540.0 * 72.0 * reading.scale;
                p.runs.push_back(std::move(r));
                continue;
            }
            const bool circle = object.kind == ObjectKind::Circle;
            // The run takes its font from the process-wide enclosed-text format. It is used either
            // with the drawn picture or with the bracketed text below.
            RichRun r = richRunOf(fontFormats().enclosedText, reading.scale);
            std::optional<EnclosedPicture> picture;
            if (reading.drawEnclosed) picture = reading.drawEnclosed(object, reading.scale);
            if (picture && !picture->png.empty()) {
                r.png = std::move(picture->png);
                r.widthPoints = picture->widthPoints;
                r.heightPoints = picture->heightPoints;
            } else {
                // When there is no drawer or no picture, a circle object named "A" shows as "(A)"
                // and any other kind shows as "[A]".
                r.text = (circle ? "(" : "[") + object.name + (circle ? ")" : "]");
            }
            p.runs.push_back(std::move(r));
        }
    }
    return out;
}

std::string pictureFormatOf(std::string_view bytes) {
    // Only the leading signature bytes are compared; nothing after them is checked.
    if (bytes.size() > 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return "jpeg";
    if (bytes.size() > 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) return "gif";
    return {};
}

PictureLoader pictureFilesIn(const std::string& folder) {
    return [folder](const std::string& name) -> std::optional<std::string> {
        std::string path = name;
        // Backslashes become slashes, so names written with either separator resolve the same way.
        for (char& c : path)
            if (c == '\\') c = '/';
        std::filesystem::path file(path);
        // Absolute names are used as they are. Relative names are taken under folder, or under the
        // working directory when folder is empty.
        if (file.is_relative() && !folder.empty()) file = std::filesystem::path(folder) / file;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        // A missing file, or one over 32 MiB (32 << 20 bytes), gives none, so a huge file is never
        // read into memory.
        if (ec || size > (32u << 20)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
}

RichText readMarkup(std::string_view markup, const MarkupReading& reading) {
    return richTextOf(parseMarkup(markup), reading);
}

// A text counts as empty only when no run has a picture and every run's text holds nothing but
// spaces and tabs. A text with no paragraphs is empty.
bool isEmpty(const RichText& text) {
    for (const RichParagraph& p : text)
        for (const RichRun& r : p.runs)
            if (!r.png.empty() || r.text.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
}

}  // namespace kinemo
