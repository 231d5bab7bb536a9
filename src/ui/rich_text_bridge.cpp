#include "ui/rich_text_bridge.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>
#include <cmath>

#include "text/font_formats.h"
#include "text/markup.h"
#include "ui/qt_platform.h"

namespace kinemo {
namespace {

enum Property : int {
    Twips = QTextFormat::UserProperty + 100,
    Offset,
    Pitch,
    CharSet,
    Protected,
    Face,
    ObjectKindProperty,
    ObjectName,
    ObjectSizeX,
    ObjectSizeY,
};

// The object replacement character that Qt places in the text for an inline image. fromDocument
// strips it from plain runs.
constexpr QChar kObjectCharacter(0xfffc);

// The picture of an object character: a circle or square round its characters, or a frame
// standing for a picture or an embedded document.
QImage objectPicture(const TextObject& object, double displayScale) {
    const FontFormats& formats = fontFormats();
    int width = 0, height = 0;
    if (object.kind == ObjectKind::Embedded) {
        // Embedded sizes are scaled by 96/2540 and clamped to 4..2000 pixels. For example, sizeX
        // 5080 gives 192 pixels.
        width = int(std::clamp(object.sizeX * 96.0 / 2540.0, 4.0, 2000.0));
        height = int(std::clamp(object.sizeY * 96.0 / 2540.0, 4.0, 2000.0));
    } else {
        // Circles and squares get square pictures sized from the enclosed-text height. Twips / 20
        // gives points, * 96/72 gives pixels, and * 1.5 adds a margin, all times the display
        // scale. For example, 240 twips at scale 1 gives 12 pt, then 16 px, then 24 px, clamped to
        // 6..400.
        width = height =
            int(std::clamp(formats.enclosedText.height / 20.0 * 96.0 / 72.0 * 1.5 * displayScale, 6.0, 400.0));
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const CharFormat& look = formats.enclosedText;
    painter.setPen(QPen(QColor(look.red(), look.green(), look.blue()), 1));
    // An embedded object is drawn as a frame with one diagonal and no name.
    if (object.kind == ObjectKind::Embedded) {
        painter.drawRect(0, 0, width - 1, height - 1);
        painter.drawLine(0, 0, width - 1, height - 1);
        return image;
    }
    // The box is inset by half a pixel so the one-pixel pen falls on whole pixels inside the
    // image.
    const QRectF box(0.5, 0.5, width - 1.0, height - 1.0);
    if (object.kind == ObjectKind::Circle)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
    QFont font(toQt(look.faceName));
    font.setBold(look.bold());
    // The name's letters take 55% of the picture height, and at least one pixel.
    font.setPixelSize(std::max(1, int(height * 0.55)));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, toQt(object.name));
    return image;
}

// Any alignment other than centre or right reads back as left, including justify.
Alignment alignmentOf(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter) return Alignment::Center;
    if (alignment & Qt::AlignRight) return Alignment::Right;
    return Alignment::Left;
}

Qt::Alignment qtAlignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::Center:
            return Qt::AlignHCenter;
        case Alignment::Right:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

}  // namespace

// Sets Qt's own fields for display and also the custom properties that hold the exact values, so
// fromQtFormat can recover what display rounding loses. For example, 240 twips at scale 1.5 shows
// as 18 pt. A height of 0 or less leaves the point size unset.
QTextCharFormat toQtFormat(const CharFormat& format, double displayScale) {
    QTextCharFormat f;
    f.setFontFamilies({toQt(format.faceName)});
    if (format.height > 0) f.setFontPointSize(format.height / 20.0 * displayScale);
    f.setFontWeight(format.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(format.italic());
    f.setFontUnderline(format.underline());
    f.setFontStrikeOut(format.strikeout());
    f.setForeground(QColor(format.red(), format.green(), format.blue()));
    // Only the sign of the offset reaches Qt; the exact raise travels in the Offset property.
    f.setVerticalAlignment(format.offset > 0   ? QTextCharFormat::AlignSuperScript
                           : format.offset < 0 ? QTextCharFormat::AlignSubScript
                                               : QTextCharFormat::AlignNormal);
    f.setProperty(Twips, format.height);
    f.setProperty(Offset, format.offset);
    f.setProperty(Pitch, int(format.pitch));
    f.setProperty(CharSet, int(format.charSet));
    f.setProperty(Protected, format.isProtected());
    f.setProperty(Face, toQt(format.faceName));
    return f;
}

CharFormat fromQtFormat(const QTextCharFormat& f, double displayScale) {
    const FontFormats& formats = fontFormats();
    // Starting from the standard format means any field with no Qt value or property takes the
    // standard's value; the effects are rebuilt from Qt's flags.
    CharFormat format = formats.standart;
    format.effects = 0;
    // DemiBold or heavier counts as bold, the same test the editor's bold toggle uses.
    if (f.fontWeight() >= QFont::DemiBold) format.effects |= kEffectBold;
    if (f.fontItalic()) format.effects |= kEffectItalic;
    if (f.fontUnderline()) format.effects |= kEffectUnderline;
    if (f.fontStrikeOut()) format.effects |= kEffectStrikeout;
    if (f.property(Protected).toBool()) format.effects |= kEffectProtected;
    // The twips as set, unless the editor has changed the size since.
    if (f.hasProperty(QTextFormat::FontPointSize)) {
        const double points = f.fontPointSize() / displayScale;
        const int twips = f.property(Twips).toInt();
        // The stored twips win while they still match the shown size within 0.05 pt, so a value
        // like 245 twips survives the round trip. After a resize, the new point size is rounded to
        // twips. For example, at scale 1.5 with 18 pt shown and 240 stored, 18 / 1.5 = 12 = 240 /
        // 20, so 240 is kept.
        format.height =
            f.hasProperty(Twips) && std::abs(twips / 20.0 - points) < 0.05 ? twips : int(std::lround(points * 20));
    }
    const int offset = f.property(Offset).toInt();
    switch (f.verticalAlignment()) {
        case QTextCharFormat::AlignSuperScript:
            // A raise or lowering with no stored offset of the right sign, such as one set through
            // Qt alone, gets a third of the height. For example, 240 twips gives 80, or -80 when
            // lowered.
            format.offset = offset > 0 ? offset : format.height / 3;
            break;
        case QTextCharFormat::AlignSubScript:
            format.offset = offset < 0 ? offset : -format.height / 3;
            break;
        default:
            format.offset = 0;
            break;
    }
    // Pitch and character set are clamped to a byte, so an out-of-range property cannot wrap.
    if (f.hasProperty(Pitch)) format.pitch = std::uint8_t(std::clamp(f.property(Pitch).toInt(), 0, 255));
    if (f.hasProperty(CharSet)) format.charSet = std::uint8_t(std::clamp(f.property(CharSet).toInt(), 0, 255));
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) {
        // The face as the file spelt it, unless another one was chosen.
        format.faceName = families.front() == f.property(Face).toString() ? fromQt(f.property(Face).toString())
                                                                          : fromQt(families.front());
        // A longer face name is cut to kMaxFaceNameLength bytes.
        if (format.faceName.size() > kMaxFaceNameLength) format.faceName.resize(kMaxFaceNameLength);
    }
    if (f.foreground().style() != Qt::NoBrush) {
        const QColor c = f.foreground().color();
        // The colour packs red into the low byte, green into the next and blue into the third;
        // pure blue is 0xFF0000.
        format.colour = std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
    }
    return format;
}

// Rebuilds the whole document. The first paragraph reuses the single block a cleared document
// starts with, and each later paragraph inserts a new block.
void toDocument(QTextDocument& document, const FormattedText& text, double displayScale) {
    document.clear();
    QTextCursor cursor(&document);
    QTextList* list = nullptr;
    int objects = 0;
    for (std::size_t k = 0; k < text.paragraphs.size(); ++k) {
        const Paragraph& paragraph = text.paragraphs[k];
        QTextBlockFormat block;
        block.setAlignment(qtAlignment(paragraph.format.alignment));
        if (k > 0)
            cursor.insertBlock(block);
        else
            cursor.setBlockFormat(block);
        // Consecutive bullet paragraphs join one disc list. Any plain paragraph ends it, so the
        // next bullet starts a new list.
        if (paragraph.format.bullet) {
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const Inline& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                cursor.insertText(toQt(run->text), toQtFormat(run->format, displayScale));
                continue;
            }
            const auto& object = std::get<TextObject>(item);
            // Each object gets its own resource name, numbered in document order: kmxobject:0,
            // kmxobject:1 and so on. This keeps objects in the same document from sharing a
            // picture.
            const QString name = QString("kmxobject:%1").arg(objects++);
            const QImage picture = objectPicture(object, displayScale);
            document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
            QTextImageFormat image;
            image.setName(name);
            image.setWidth(picture.width());
            image.setHeight(picture.height());
            // The object's fields ride on the image format. fromDocument recognises an object by
            // ObjectKindProperty and rebuilds it from these properties, not from the picture.
            image.setProperty(ObjectKindProperty, int(object.kind));
            image.setProperty(ObjectName, toQt(object.name));
            image.setProperty(ObjectSizeX, object.sizeX);
            image.setProperty(ObjectSizeY, object.sizeY);
            cursor.insertImage(image);
        }
    }
}

FormattedText fromDocument(const QTextDocument& document, double displayScale) {
    FormattedText text;
    text.paragraphs.clear();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        paragraph.format.alignment = alignmentOf(block.blockFormat().alignment());
        paragraph.format.bullet = block.textList() != nullptr;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            // Only images carrying ObjectKindProperty become objects. Any other image falls
            // through as a text fragment, whose replacement character is stripped below, so
            // nothing of it is kept.
            if (format.isImageFormat() && format.hasProperty(ObjectKindProperty)) {
                TextObject object;
                // The kind is clamped to 0..2, so an out-of-range number becomes the nearest kind.
                object.kind = static_cast<ObjectKind>(std::clamp(format.property(ObjectKindProperty).toInt(), 0, 2));
                object.name = fromQt(format.property(ObjectName).toString());
                object.sizeX = format.property(ObjectSizeX).toInt();
                object.sizeY = format.property(ObjectSizeY).toInt();
                // A fragment of several adjacent object characters with one format yields one
                // object per character.
                for (int i = 0; i < fragment.length(); ++i) paragraph.items.emplace_back(object);
                continue;
            }
            const CharFormat kinemoFormat = fromQtFormat(format, displayScale);
            QString letters = fragment.text();
            letters.remove(kObjectCharacter);
            // A line break inside a paragraph (Shift+Enter) starts a new paragraph here.
            const QStringList lines = letters.split(QChar(0x2028));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    // The paragraph split off keeps the current paragraph format. For example,
                    // "a", U+2028, "b" in a centred block becomes two centred paragraphs.
                    const ParagraphFormat carried = paragraph.format;
                    text.paragraphs.push_back(std::move(paragraph));
                    paragraph = Paragraph{};
                    paragraph.format = carried;
                }
                // Empty pieces add no run, so a break at the very end leaves an empty paragraph.
                if (!lines[i].isEmpty()) paragraph.items.emplace_back(TextRun{kinemoFormat, fromQt(lines[i])});
            }
        }
        text.paragraphs.push_back(std::move(paragraph));
    }
    text.normalize();
    return text;
}

void setMarkup(QTextDocument& document, std::string_view markup, double displayScale) {
    toDocument(document, parseMarkup(markup), displayScale);
}

std::string getMarkup(const QTextDocument& document, double displayScale) {
    return kinemo::getMarkup(fromDocument(document, displayScale));
}

}  // namespace kinemo
