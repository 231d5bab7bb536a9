#pragma once
// The formatted text of text steps, chapter titles and text areas, as a plain model without any
// window behind it: paragraphs (alignment, bullet) of runs (text with one character format) and
// objects (pictures, embedded documents, characters in a circle or square).
//
// Usage:
//   FormattedText text = parseMarkup(step.displayText());      // markup -> model (text/markup.h)
//   for (const Paragraph& p : text.paragraphs)
//       for (const Inline& item : p.items)
//           if (auto* run = std::get_if<TextRun>(&item)) draw(run->text, run->format);
//   std::string markup = getMarkup(text);                      // model -> markup
//   std::string shown = plainText(text);                       // letters only, CR LF between paragraphs
//
// All texts are Windows-1252 bytes. Heights and offsets are twips (1/20 point). Formats are
// complete: the markup's differences from the "standart" font format are resolved on reading.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kinemo {

// Effect bits of a character format, as the rich text control of the scene files counts them.
inline constexpr std::uint32_t kEffectBold = 0x1;
inline constexpr std::uint32_t kEffectItalic = 0x2;
inline constexpr std::uint32_t kEffectUnderline = 0x4;
inline constexpr std::uint32_t kEffectStrikeout = 0x8;
inline constexpr std::uint32_t kEffectProtected = 0x10;
inline constexpr std::uint32_t kAllEffects = 0x1f;

// Mask bits: which fields of a format a markup tag sets (the effect bits count as their own
// mask bits). The face bit covers face name and pitch.
inline constexpr std::uint32_t kMaskSize = 0x80000000u;
inline constexpr std::uint32_t kMaskColour = 0x40000000u;
inline constexpr std::uint32_t kMaskFace = 0x20000000u;
inline constexpr std::uint32_t kMaskOffset = 0x10000000u;
inline constexpr std::uint32_t kMaskCharSet = 0x08000000u;

// Face names keep at most this many characters.
inline constexpr std::size_t kMaxFaceNameLength = 31;

struct CharFormat {
    std::uint32_t mask = kMaskSize | kMaskColour | kMaskFace | 0xf;
    std::uint32_t effects = 0;
    std::int32_t height = 200;  // twips
    std::int32_t offset = 0;    // twips; positive raises, negative lowers
    std::uint32_t colour = 0;   // 0x00BBGGRR
    std::uint8_t charSet = 0;
    std::uint8_t pitch = 22;  // pitch and family
    std::string faceName = "Arial";

    bool bold() const { return (effects & kEffectBold) != 0; }
    bool italic() const { return (effects & kEffectItalic) != 0; }
    bool underline() const { return (effects & kEffectUnderline) != 0; }
    bool strikeout() const { return (effects & kEffectStrikeout) != 0; }
    bool isProtected() const { return (effects & kEffectProtected) != 0; }
    // Red, green and blue bytes of colour.
    std::uint8_t red() const { return static_cast<std::uint8_t>(colour & 0xff); }
    std::uint8_t green() const { return static_cast<std::uint8_t>((colour >> 8) & 0xff); }
    std::uint8_t blue() const { return static_cast<std::uint8_t>((colour >> 16) & 0xff); }

    // Formats are equal when effects, height, offset, face name, colour and pitch are; the mask
    // and the character set are not compared (the markup cannot tell them apart).
    friend bool operator==(const CharFormat& a, const CharFormat& b) {
        return a.effects == b.effects && a.height == b.height && a.offset == b.offset && a.faceName == b.faceName &&
               a.colour == b.colour && a.pitch == b.pitch;
    }
    // Every field, mask and character set included.
    bool identical(const CharFormat& other) const {
        return *this == other && mask == other.mask && charSet == other.charSet;
    }
};

enum class Alignment : std::uint8_t { Left = 1, Right = 2, Center = 3 };

struct ParagraphFormat {
    Alignment alignment = Alignment::Left;
    bool bullet = false;

    bool isDefault() const { return alignment == Alignment::Left && !bullet; }
    friend bool operator==(const ParagraphFormat&, const ParagraphFormat&) = default;
};

enum class ObjectKind : std::uint8_t {
    Embedded = 0,  // a picture (JPG, GIF) or an embedded document, named by its file
    Circle = 1,    // characters drawn inside a circle
    Square = 2,    // characters drawn inside a square
};

// One object character of the text.
struct TextObject {
    ObjectKind kind = ObjectKind::Embedded;
    std::string name;  // file name (Embedded) or the enclosed characters (Circle, Square)
    std::int32_t sizeX = 0;
    std::int32_t sizeY = 0;

    // Whether an Embedded object names a picture the program draws itself: the extension,
    // upper-cased, is "JPG" or "GIF" (the last four letters count when the last three are "IFF").
    bool isPicture() const;
    friend bool operator==(const TextObject&, const TextObject&) = default;
};

// Characters of one format. A run never holds a paragraph break (CR or LF).
struct TextRun {
    CharFormat format;
    std::string text;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

using Inline = std::variant<TextRun, TextObject>;

struct Paragraph {
    ParagraphFormat format;
    std::vector<Inline> items;

    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

// A text is at least one paragraph; paragraphs are separated by breaks (CR LF in the markup).
struct FormattedText {
    std::vector<Paragraph> paragraphs{Paragraph{}};

    bool empty() const;
    // Joins runs of equal format that stand side by side and drops empty runs, so that two
    // texts showing the same thing compare equal.
    void normalize();
    friend bool operator==(const FormattedText&, const FormattedText&) = default;
};

// The letters of the text: runs as they are, objects left out, CR LF between paragraphs.
std::string plainText(const FormattedText& text);

}  // namespace kinemo
