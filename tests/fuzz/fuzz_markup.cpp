// Formatted-text markup and the font format definitions, as texts in a scene file bring them.
// The first byte picks the reader. What one read gives must be written so that reading it
// again gives the same model.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/messages.h"
#include "text/font_formats.h"
#include "text/markup.h"

namespace {

class StillClock : public kinemo::Clock {
public:
    TimePoint now() override { return TimePoint(std::chrono::hours(1)); }
    void sleepFor(Duration) override {}
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkModel(const kinemo::FormattedText& text) {
    check(!text.paragraphs.empty());
    for (const kinemo::Paragraph& paragraph : text.paragraphs) {
        for (const kinemo::Inline& item : paragraph.items) {
            if (const auto* run = std::get_if<kinemo::TextRun>(&item)) {
                check(!run->text.empty());
                check(run->text.find_first_of("\r\n") == std::string::npos);
                check(run->format.faceName.size() <= kinemo::kMaxFaceNameLength);
            }
        }
    }
}

void fuzzMarkup(std::string_view markup) {
    const kinemo::FormattedText first = kinemo::parseMarkup(markup);
    checkModel(first);
    // The letters never grow beyond the markup (objects take one character, breaks at most two).
    check(kinemo::plainText(first).size() <= markup.size() * 2);
    const std::string written = kinemo::getMarkup(first);
    const kinemo::FormattedText second = kinemo::parseMarkup(written);
    checkModel(second);
    const std::string again = kinemo::getMarkup(second);
    check(kinemo::getMarkup(kinemo::parseMarkup(again)) == again);
    kinemo::plainText(markup);
    kinemo::secureSegments(markup);
}

void fuzzFontFormats(std::string_view text) {
    kinemo::FontFormats formats;
    kinemo::readFontFormats(text, formats);
    std::string written;
    kinemo::writeFontFormats(written, formats);
    kinemo::FontFormats again;
    check(kinemo::readFontFormats(written, again) == 4);
    std::string rewritten;
    kinemo::writeFontFormats(rewritten, again);
    check(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static StillClock clock;
    kinemo::setMessageClock(&clock);
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        fuzzMarkup(text);
    else
        fuzzFontFormats(text);
    return 0;
}
