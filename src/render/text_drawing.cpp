#include "render/text_drawing.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/text_encoding.h"
#include "text/font_formats.h"

namespace kinemo {
namespace {

constexpr int kPadding = 3;
// The object replacement character stands for a picture or an enclosed character.
constexpr const char* kObjectCharacter = "\xef\xbf\xbc";
constexpr const char* kBullet = "\xe2\x80\xa2 ";

struct CairoImage {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    CairoImage(int width, int height) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr = cairo_create(surface);
    }
    ~CairoImage() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;
};

// The picture's rows run bottom to top as the renderer reads them, its bytes red, green, blue,
// alpha; Cairo's rows run top to bottom in native 32-bit ARGB.
void copyIn(const PixelImage& image, cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < image.rows; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * std::size_t(stride));
        const std::uint8_t* in = image.bytes() + std::size_t(image.rows - 1 - row) * std::size_t(image.cols) * 4;
        for (int col = 0; col < image.cols; ++col, in += 4)
            out[col] = (0xffu << 24) | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
    }
    cairo_surface_mark_dirty(surface);
}

void copyOut(cairo_surface_t* surface, PixelImage& image) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < image.rows; ++row) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + std::size_t(row) * std::size_t(stride));
        std::uint8_t* out =
            const_cast<std::uint8_t*>(image.bytes()) + std::size_t(image.rows - 1 - row) * std::size_t(image.cols) * 4;
        for (int col = 0; col < image.cols; ++col, out += 4) {
            out[0] = std::uint8_t(in[col] >> 16);
            out[1] = std::uint8_t(in[col] >> 8);
            out[2] = std::uint8_t(in[col]);
            out[3] = 0xff;
        }
    }
}

std::string faceOf(const CharFormat& format) {
    // "Ms Sans Serif" has no match among free fonts; fontconfig's sans family stands in.
    if (format.faceName.empty() || format.faceName == "Ms Sans Serif") return "Sans";
    return cp1252ToUtf8(format.faceName);
}

void setColour(cairo_t* cr, const CharFormat& format) {
    cairo_set_source_rgb(cr, format.red() / 255.0, format.green() / 255.0, format.blue() / 255.0);
}

PangoFontDescription* fontOf(const CharFormat& format, double scale = 1.0) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, faceOf(format).c_str());
    const double points = std::clamp(format.height / 20.0 * scale, 1.0, 400.0);
    pango_font_description_set_size(font, int(points * PANGO_SCALE));
    pango_font_description_set_weight(font, format.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, format.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return font;
}

// What an object character draws: a circle or square around its characters, or the frame of a
// picture.
struct ObjectShape {
    TextObject object;
    CharFormat format;
};

void drawObject(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer) {
    if (doPath) return;
    const auto* shape = static_cast<const ObjectShape*>(attr->data);
    double x = 0, y = 0;
    cairo_get_current_point(cr, &x, &y);
    const double left = x + attr->logical_rect.x / double(PANGO_SCALE);
    const double top = y + attr->logical_rect.y / double(PANGO_SCALE);
    const double w = attr->logical_rect.width / double(PANGO_SCALE);
    const double h = attr->logical_rect.height / double(PANGO_SCALE);
    cairo_save(cr);
    setColour(cr, shape->format);
    cairo_set_line_width(cr, 1.0);
    if (shape->object.kind == ObjectKind::Embedded) {
        cairo_rectangle(cr, left + 0.5, top + 0.5, w - 1, h - 1);
        cairo_move_to(cr, left, top);
        cairo_line_to(cr, left + w, top + h);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    const double side = std::min(w, h) - 1;
    const double cx = left + w / 2, cy = top + h / 2;
    cairo_new_path(cr);
    if (shape->object.kind == ObjectKind::Circle)
        cairo_arc(cr, cx, cy, side / 2, 0, 2 * M_PI);
    else
        cairo_rectangle(cr, cx - side / 2, cy - side / 2, side, side);
    cairo_stroke(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = fontOf(shape->format);
    pango_font_description_set_absolute_size(font, side * 0.55 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const std::string text = cp1252ToUtf8(shape->object.name);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    cairo_move_to(cr, cx - logical.width / 2.0, cy - logical.height / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
}

void addAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end) {
    attribute->start_index = guint(start);
    attribute->end_index = guint(end);
    pango_attr_list_insert(list, attribute);
}

void addFormat(PangoAttrList* list, const CharFormat& format, std::size_t start, std::size_t end) {
    PangoFontDescription* font = fontOf(format);
    addAttribute(list, pango_attr_font_desc_new(font), start, end);
    pango_font_description_free(font);
    if (format.underline()) addAttribute(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    if (format.strikeout()) addAttribute(list, pango_attr_strikethrough_new(TRUE), start, end);
    addAttribute(list,
                 pango_attr_foreground_new(guint16(format.red() * 257), guint16(format.green() * 257),
                                           guint16(format.blue() * 257)),
                 start, end);
    if (format.offset != 0)
        addAttribute(list, pango_attr_rise_new(int(format.offset / 20.0 * PANGO_SCALE)), start, end);
}

// Lays out and draws the paragraphs from (left, top) within width; returns the height used.
double drawParagraphs(cairo_t* cr, const FormattedText& text, double left, double top, double width) {
    const FontFormats& formats = fontFormats();
    std::vector<std::unique_ptr<ObjectShape>> shapes;
    double y = top;
    for (const Paragraph& paragraph : text.paragraphs) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_shape_renderer(pango_layout_get_context(layout), drawObject, nullptr, nullptr);
        pango_layout_set_width(layout, int(std::max(1.0, width) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, paragraph.format.alignment == Alignment::Center  ? PANGO_ALIGN_CENTER
                                           : paragraph.format.alignment == Alignment::Right ? PANGO_ALIGN_RIGHT
                                                                                            : PANGO_ALIGN_LEFT);
        PangoFontDescription* base = fontOf(formats.standart);
        pango_layout_set_font_description(layout, base);
        pango_font_description_free(base);
        std::string utf8;
        PangoAttrList* attributes = pango_attr_list_new();
        if (paragraph.format.bullet) utf8 += kBullet;
        for (const Inline& item : paragraph.items) {
            const std::size_t start = utf8.size();
            if (const auto* run = std::get_if<TextRun>(&item)) {
                utf8 += cp1252ToUtf8(run->text);
                addFormat(attributes, run->format, start, utf8.size());
                continue;
            }
            const auto& object = std::get<TextObject>(item);
            auto shape = std::make_unique<ObjectShape>(ObjectShape{object, formats.enclosedText});
            PangoRectangle rect{};
            if (object.kind == ObjectKind::Embedded) {
                // Sizes in hundredths of a millimetre, as the rich text control keeps them.
                rect.width = int(std::clamp(object.sizeX * 96.0 / 2540.0, 4.0, 2000.0) * PANGO_SCALE);
                rect.height = int(std::clamp(object.sizeY * 96.0 / 2540.0, 4.0, 2000.0) * PANGO_SCALE);
                shape->format = formats.standart;
            } else {
                const double side = std::clamp(formats.enclosedText.height / 20.0 * 96.0 / 72.0 * 1.5, 6.0, 400.0);
                rect.width = rect.height = int(side * PANGO_SCALE);
            }
            rect.y = -rect.height * 4 / 5;
            utf8 += kObjectCharacter;
            PangoAttribute* attribute = pango_attr_shape_new_with_data(&rect, &rect, shape.get(), nullptr, nullptr);
            addAttribute(attributes, attribute, start, utf8.size());
            shapes.push_back(std::move(shape));
        }
        pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        cairo_move_to(cr, left, y);
        pango_cairo_show_layout(cr, layout);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        y += h;
        g_object_unref(layout);
    }
    return y - top;
}

void drawLeaderLine(cairo_t* cr, const TextAreaPicture& area) {
    // Far-off anchors are cut short; Cairo's fixed-point coordinates would overflow.
    const double ax = std::clamp(area.anchorX, -1.0e6, 1.0e6), ay = std::clamp(area.anchorY, -1.0e6, 1.0e6);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, area.x + 0.5, area.y + 0.5);
    cairo_line_to(cr, ax, ay);
    cairo_stroke(cr);
}

void drawArea(cairo_t* cr, const TextAreaPicture& area) {
    const double w = std::max(area.width, 2), h = std::max(area.height, 2);
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, w, h);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    // Lines on pixel centres stay one pixel wide.
    cairo_rectangle(cr, area.x + 0.5, area.y + 0.5, w - 1, h - 1);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_rectangle(cr, area.x + 1, area.y + 1, w - 2, h - 2);
    cairo_clip(cr);
    drawParagraphs(cr, area.text, area.x + kPadding, area.y + kPadding, w - 2 * kPadding);
    cairo_restore(cr);
}

}  // namespace

void drawTextAreas(PixelImage& image, const std::vector<TextAreaPicture>& areas, bool leaderLines) {
    if (image.rows <= 0 || image.cols <= 0 || areas.empty()) return;
    CairoImage picture(image.cols, image.rows);
    copyIn(image, picture.surface);
    // The lines first, so that no line crosses another area's box.
    if (leaderLines)
        for (const TextAreaPicture& area : areas) drawLeaderLine(picture.cr, area);
    for (const TextAreaPicture& area : areas) drawArea(picture.cr, area);
    copyOut(picture.surface, image);
}

PixelImage drawFormattedText(const FormattedText& text, int width, int height) {
    PixelImage image;
    image.cols = std::max(width, 1);
    image.rows = std::max(height, 1);
    image.pixels.assign(std::size_t(image.cols) * std::size_t(image.rows), -1);
    CairoImage picture(image.cols, image.rows);
    copyIn(image, picture.surface);
    drawParagraphs(picture.cr, text, kPadding, kPadding, image.cols - 2 * kPadding);
    copyOut(picture.surface, image);
    return image;
}

}  // namespace kinemo
