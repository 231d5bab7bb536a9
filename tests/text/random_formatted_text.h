#pragma once
// Random formatted texts for round-trip tests: runs of random formats (with the named formats
// among them), objects of every kind, paragraphs of every alignment with and without bullet.
// Letters include umlauts and the brackets that must survive as text, never tag names.
#include <random>
#include <string>

#include "text/font_formats.h"
#include "text/formatted_text.h"

namespace kinemo::testing {

inline std::string randomText(std::mt19937& random, std::size_t maxLength) {
    // Letters, blanks, umlauts (Windows-1252) and the brackets that must survive as text.
    static const std::string alphabet = std::string("abcXYZ 0123<>\"=/\t") + "\xe4\xf6\xfc\xdf\xe9";
    std::uniform_int_distribution<std::size_t> length(1, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t n = length(random); text.size() < n;) text += alphabet[pick(random)];
    return text;
}

inline CharFormat randomFormat(std::mt19937& random) {
    const FontFormats formats;
    std::uniform_int_distribution<int> choice(0, 9);
    switch (choice(random)) {
        case 0:
            return formats.standart;
        case 1:
            return formats.secure;
        case 2:
            return formats.enclosedText;
        default:
            break;
    }
    CharFormat format = formats.standart;
    std::uniform_int_distribution<int> coin(0, 2);
    if (coin(random) == 0) format.effects = std::uniform_int_distribution<std::uint32_t>(0, kAllEffects)(random);
    if (coin(random) == 0) format.height = std::uniform_int_distribution<std::int32_t>(0, 2000)(random);
    if (coin(random) == 0) format.offset = std::uniform_int_distribution<std::int32_t>(-200, 200)(random);
    if (coin(random) == 0) format.colour = std::uniform_int_distribution<std::uint32_t>(0, 0xffffff)(random);
    if (coin(random) == 0) format.pitch = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
    if (coin(random) == 0) {
        static const char* faces[] = {"Times New Roman", "Ms Sans Serif", "", "DejaVu Sans",
                                      "A very long face name with 31 ch"};
        format.faceName =
            std::string(faces[std::uniform_int_distribution<int>(0, 4)(random)]).substr(0, kMaxFaceNameLength);
    }
    return format;
}

inline TextObject randomObject(std::mt19937& random) {
    TextObject object;
    object.kind = static_cast<ObjectKind>(std::uniform_int_distribution<int>(0, 2)(random));
    object.name = object.kind == ObjectKind::Embedded ? "pictures/part 7.JPG" : std::to_string(random() % 100);
    object.sizeX = std::uniform_int_distribution<std::int32_t>(-5, 5000)(random);
    object.sizeY = std::uniform_int_distribution<std::int32_t>(0, 5000)(random);
    return object;
}

inline FormattedText randomDocument(std::mt19937& random) {
    FormattedText text;
    text.paragraphs.clear();
    const int paragraphs = std::uniform_int_distribution<int>(1, 5)(random);
    for (int k = 0; k < paragraphs; ++k) {
        Paragraph paragraph;
        paragraph.format.alignment = static_cast<Alignment>(std::uniform_int_distribution<int>(1, 3)(random));
        paragraph.format.bullet = random() % 3 == 0;
        const int items = std::uniform_int_distribution<int>(k + 1 == paragraphs ? 1 : 0, 6)(random);
        for (int i = 0; i < items; ++i) {
            if (random() % 5 == 0)
                paragraph.items.emplace_back(randomObject(random));
            else
                paragraph.items.emplace_back(TextRun{randomFormat(random), randomText(random, 8)});
        }
        text.paragraphs.push_back(std::move(paragraph));
    }
    text.normalize();
    return text;
}

}  // namespace kinemo::testing
