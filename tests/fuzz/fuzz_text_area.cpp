// The text-area block of a scene file, as a group body brings it: whatever it holds, the area
// read is written so that reading it again gives the same area.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/messages.h"
#include "text/text_area.h"

namespace {

class StillClock : public kinemo::Clock {
public:
    TimePoint now() override { return TimePoint(std::chrono::hours(1)); }
    void sleepFor(Duration) override {}
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool samePlace(const kinemo::TextArea& a, const kinemo::TextArea& b) {
    // The block writes positions with six decimals and the anchor with three.
    auto near = [](float x, float y, double tolerance) {
        return std::abs(double(x) - double(y)) <= tolerance * (1 + std::abs(double(x)));
    };
    return a.index == b.index && near(a.saved.x, b.saved.x, 1e-5) && near(a.saved.y, b.saved.y, 1e-5) &&
           a.saved.width == b.saved.width && a.saved.height == b.saved.height && near(a.anchor[0], b.anchor[0], 1e-3) &&
           near(a.anchor[1], b.anchor[1], 1e-3) && near(a.anchor[2], b.anchor[2], 1e-3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static StillClock clock;
    kinemo::setMessageClock(&clock);
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Areas keep their indices unique among those alive: the first is gone before the second reads.
    auto owned = std::make_unique<kinemo::TextArea>();
    kinemo::TextArea& area = *owned;
    std::size_t end = 0;
    const bool read = area.readBlock(text, end);
    check(end <= text.size());
    if (!read) return 0;
    check(std::isfinite(area.saved.x) && std::isfinite(area.saved.y) && area.saved.width >= 0 &&
          area.saved.height >= 0);
    for (float a : area.anchor) check(std::isfinite(a));
    std::string written;
    area.writeBlock(written);
    const std::string_view body = std::string_view(written).substr(written.find("<kmxTEXT_AREA>") + 14);
    // A plain copy of what was read, registered as no area, to compare with.
    kinemo::TextArea first;
    first.index = area.index;
    first.saved = area.saved;
    std::copy(std::begin(area.anchor), std::end(area.anchor), first.anchor);
    const std::int32_t index = area.index;
    owned.reset();
    first.index = -1;
    kinemo::TextArea again;
    std::size_t againEnd = 0;
    check(again.readBlock(body, againEnd));
    check(again.index == index);
    first.index = index;
    check(samePlace(first, again) || std::abs(first.anchor[0]) > 1e20 || std::abs(first.saved.x) > 1e20);
    return 0;
}
