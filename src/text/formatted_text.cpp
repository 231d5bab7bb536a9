/*
 * Implements what the text model does beyond plain data: finding pictures among embedded objects,
 * testing for an empty text, merging neighbouring runs and reducing a text to its letters.
 * normalize restores the rule of at least one paragraph and makes two texts that show the same
 * thing compare equal field by field.
 */
#include "text/formatted_text.h"

#include <algorithm>
#include <cctype>

namespace kinemo {

bool TextObject::isPicture() const {
    if (kind != ObjectKind::Embedded || name.size() < 3) return false;
    // The last three characters are upper-cased, so "a.jpg" and "A.JPG" match alike.
    std::string extension = name.substr(name.size() - 3);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "TIFF" and "GIFF" are the two four-letter endings the picture check knows.
    if (extension == "IFF" && name.size() >= 4) {
        extension.insert(extension.begin(),
                         static_cast<char>(std::toupper(static_cast<unsigned char>(name[name.size() - 4]))));
    }
    return extension == "JPG" || extension == "GIF";
}

// Any object or non-empty run makes the text non-empty. With only empty runs, one paragraph counts
// as empty but two or more do not, since paragraphs stand for breaks.
bool FormattedText::empty() const {
    for (const Paragraph& paragraph : paragraphs) {
        for (const Inline& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item); !run || !run->text.empty()) return false;
        }
    }
    return paragraphs.size() <= 1;
}

void FormattedText::normalize() {
    // Restores the rule of at least one paragraph when paragraphs was cleared.
    if (paragraphs.empty()) paragraphs.emplace_back();
    for (Paragraph& paragraph : paragraphs) {
        std::vector<Inline> merged;
        merged.reserve(paragraph.items.size());
        for (Inline& item : paragraph.items) {
            if (auto* run = std::get_if<TextRun>(&item)) {
                if (run->text.empty()) continue;
                if (!merged.empty()) {
                    // A run joins only the run just before it, so an object between two equal runs
                    // keeps them apart. The comparison ignores mask and charSet, and the first
                    // run's values stay.
                    if (auto* last = std::get_if<TextRun>(&merged.back()); last && last->format == run->format) {
                        last->text += run->text;
                        continue;
                    }
                }
            }
            merged.push_back(std::move(item));
        }
        paragraph.items = std::move(merged);
    }
}

std::string plainText(const FormattedText& text) {
    std::string out;
    bool first = true;
    for (const Paragraph& paragraph : text.paragraphs) {
        // The separator goes before each paragraph except the first, so n paragraphs give n-1 CR
        // LF pairs, empty paragraphs included.
        if (!first) out += "\r\n";
        first = false;
        for (const Inline& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) out += run->text;
        }
    }
    return out;
}

}  // namespace kinemo
