#include "export/markup_rich_text.h"

#include "text/markup.h"

namespace kinemo {

RichRun richRunOf(const CharFormat& format, double scale) {
    RichRun run;
    run.bold = format.bold();
    run.italic = format.italic();
    run.underline = format.underline();
    run.strikeout = format.strikeout();
    run.sizePoints = double(format.height) / 20.0 * scale;
    run.offsetPoints = double(format.offset) / 20.0 * scale;
    run.colour = format.colour & 0xFFFFFF;
    if (!format.faceName.empty()) run.face = format.faceName;
    return run;
}

RichText richTextOf(const FormattedText& text, const MarkupReading& reading) {
    RichText out;
    for (const Paragraph& paragraph : text.paragraphs) {
        RichParagraph& p = out.emplace_back();
        p.bullet = paragraph.format.bullet;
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
            if (object.kind == ObjectKind::Embedded) continue;
            const bool circle = object.kind == ObjectKind::Circle;
            RichRun r = richRunOf(fontFormats().enclosedText, reading.scale);
            std::optional<EnclosedPicture> picture;
            if (reading.drawEnclosed) picture = reading.drawEnclosed(object, reading.scale);
            if (picture && !picture->png.empty()) {
                r.png = std::move(picture->png);
                r.widthPoints = picture->widthPoints;
                r.heightPoints = picture->heightPoints;
            } else {
                r.text = (circle ? "(" : "[") + object.name + (circle ? ")" : "]");
            }
            p.runs.push_back(std::move(r));
        }
    }
    return out;
}

RichText readMarkup(std::string_view markup, const MarkupReading& reading) {
    return richTextOf(parseMarkup(markup), reading);
}

bool isEmpty(const RichText& text) {
    for (const RichParagraph& p : text)
        for (const RichRun& r : p.runs)
            if (!r.png.empty() || r.text.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
}

}  // namespace kinemo
