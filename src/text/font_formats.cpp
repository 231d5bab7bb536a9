/*
 * Holds the four named character formats in two process-wide copies and moves them to and from the
 * "<kmxFONTFORMAT" lines of a definitions block. settingsFormats keeps what initFontFormats built
 * from the built-in defaults and the "StandartFonts" definition, and fontFormats receives a copy
 * of it that resetFontFormats can later set back to the built-in defaults. byPosition maps 0 to 3
 * onto secure, standart, enclosedText and chapterText, and the writer and the reader both walk the
 * formats through it, so kFormatNames must follow the same order.
 */
#include "text/font_formats.h"

#include <algorithm>
#include <mutex>

#include "core/definitions.h"
#include "core/numbers.h"
#include "text/tag_attributes.h"

namespace kinemo {
namespace {

// Index i must name the format byPosition(i) returns.
constexpr const char* kFormatNames[4] = {"secure", "standart", "enclosedText", "chapterText"};

// The mask 0xe000000f equals CharFormat's default mask: the size, colour and face bits plus effect
// bits 0x1 to 0x8. Offset, charSet and pitch keep the CharFormat defaults.
CharFormat makeFormat(std::uint32_t effects, std::int32_t height, std::uint32_t colour, const char* face) {
    CharFormat format;
    format.mask = 0xe000000fu;
    format.effects = effects;
    format.height = height;
    format.colour = colour;
    format.faceName = face;
    return format;
}

// The value of a hexadecimal attribute; fallback when missing or not a number.
std::uint32_t readHexAttributeIn(std::string_view element, std::string_view name, std::uint32_t fallback) {
    const auto value = findAttributeValueIn(element, name);
    if (!value) return fallback;
    return hexValuePrefix(*value).value_or(fallback);
}

// The value is clamped before narrowing, so -5 gives 0 and 300 gives 255 instead of wrapping round
// to 44.
std::uint8_t toByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255)); }

}  // namespace

// Heights are twips, so 100 is 5 points, 200 is 10 and 280 is 14.
FontFormats::FontFormats()
    : secure(makeFormat(kEffectBold, 100, 0xff, "Arial")),
      standart(makeFormat(0, 200, 0, "Arial")),
      enclosedText(makeFormat(kEffectBold, 200, 0, "Arial")),
      chapterText(makeFormat(0, 280, 0, "Ms Sans Serif")) {}

// Any position other than 0, 1 or 2, negative ones included, gives chapterText.
CharFormat& FontFormats::byPosition(int position) {
    switch (position) {
        case 0:
            return secure;
        case 1:
            return standart;
        case 2:
            return enclosedText;
        default:
            return chapterText;
    }
}

const CharFormat& FontFormats::byPosition(int position) const {
    // Reuses the switch of the non-const overload; the reference it returns is handed back as
    // const.
    return const_cast<FontFormats*>(this)->byPosition(position);
}

FontFormats& fontFormats() {
    // A function-local static is built on its first call, and C++ makes that construction
    // thread-safe.
    static FontFormats formats;
    return formats;
}

FontFormats& settingsFormats() {
    static FontFormats formats;
    return formats;
}

// The body runs once per process, however often and from however many threads this is called;
// later calls read no definitions.
void initFontFormats() {
    static std::once_flag once;
    std::call_once(once, [] {
        FontFormats& formats = settingsFormats();
        // Starting from the built-in defaults lets the formats the setting leaves out keep them,
        // because readFontFormats changes only the positions it lists.
        formats = FontFormats();
        readFontFormats(getDefinitionString("StandartFonts", ""), formats);
        formats.circleSize = getDefinitionFloat("EnclosedTextCircleSize", 3.0f);
        formats.squareSize = getDefinitionFloat("EnclosedTextSquareSize", 3.0f);
        // This is a copy, so later changes to fontFormats leave defaultFontFormats as it was built
        // here.
        fontFormats() = formats;
    });
}

const FontFormats& defaultFontFormats() { return settingsFormats(); }

// Only fontFormats is reset; settingsFormats keeps what initFontFormats read.
void resetFontFormats() { fontFormats() = FontFormats(); }

// The lines are written in byPosition order. readFontFormats assigns them back by that order and
// does not use the name attribute.
void writeFontFormats(std::string& out, const FontFormats& formats) {
    for (int i = 0; i < 4; ++i) {
        const CharFormat& f = formats.byPosition(i);
        out += formatC(
            "\n# <kmxFONTFORMAT name = \"%s\"  cbSize = \"%d\"  dwmask = \"%x\"  dweffects = \"%x\"  height = \"%d\"  "
            "offset = \"%d\"  crColor = \"%x\"  charSet = \"%d\"  pitch = \"%d\"  szFaceName = \"",
            kFormatNames[i], formats.cbSize[i], f.mask, f.effects, f.height, f.offset, f.colour,
            static_cast<int>(f.charSet), static_cast<int>(f.pitch));
        out += f.faceName;
        out += "\" />\n";
    }
    // circleSize and squareSize are doubles, and %f prints them with six decimals.
    out += formatC("\n%s\" circle_size = \"%f\" square_size = \"%f\" />\n", "#<kmxKMX_META_PARAMETERS",
                   formats.circleSize, formats.squareSize);
}

// Each element runs from its "<kmxFONTFORMAT" to the next "/>", and attributes are looked up only
// in that span, so a value cannot come from a later element.
int readFontFormats(std::string_view text, FontFormats& formats) {
    constexpr std::string_view kTag = "<kmxFONTFORMAT";
    std::size_t from = 0;
    int count = 0;
    // Reading stops after four elements; any further elements are ignored.
    while (count < 4) {
        const std::size_t start = text.find(kTag, from);
        if (start == std::string_view::npos) break;
        const std::size_t end = text.find("/>", start + kTag.size());
        if (end == std::string_view::npos) break;
        const std::string_view element = text.substr(start, end - start);
        CharFormat& f = formats.byPosition(count);
        // cbSize, mask, effects and colour keep their current value when the attribute is missing;
        // height, offset, charSet and pitch fall back to 0.
        formats.cbSize[count] = readIntAttributeIn(element, "cbSize", formats.cbSize[count]);
        f.mask = readHexAttributeIn(element, "dwmask", f.mask);
        f.effects = readHexAttributeIn(element, "dweffects", f.effects);
        f.height = readIntAttributeIn(element, "height", 0);
        f.offset = readIntAttributeIn(element, "offset", 0);
        f.colour = readHexAttributeIn(element, "crColor", f.colour);
        f.charSet = toByte(readIntAttributeIn(element, "charSet", 0));
        f.pitch = toByte(readIntAttributeIn(element, "pitch", 0));
        if (const auto face = findAttributeValueIn(element, "szFaceName")) {
            // The value ends at its closing quote and is cut to 31 characters. Without a quote,
            // find returns npos, so min keeps the limit of 31.
            const std::string_view value = face->substr(0, std::min(face->find('"'), kMaxFaceNameLength));
            f.faceName.assign(value);
        }
        ++count;
        // The search resumes after "/>", so the next element cannot start inside this one.
        from = end + 2;
    }
    return count;
}

}  // namespace kinemo
