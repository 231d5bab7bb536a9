// The meta information table as an import file or a scene file's block brings it: the block is
// cut at its end tag, the table read, every key looked up and described.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/messages.h"
#include "text/meta_info.h"

namespace {

class StillClock : public kinemo::Clock {
public:
    TimePoint now() override { return TimePoint(std::chrono::hours(1)); }
    void sleepFor(Duration) override {}
};

void check(bool condition) {
    if (!condition) __builtin_trap();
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
    std::string table;
    const std::size_t end = kinemo::readMetaBlock(text, table);
    check(end <= text.size());
    check(table.find("</kmxMETA_INFO>") == std::string::npos);
    kinemo::MetaInfo meta;
    meta.read(table.empty() ? text : std::string_view(table));
    for (const auto& [key, value] : meta.entries()) {
        check(key.find('\n') == std::string::npos);
        const std::string found = meta.lookup(key);
        const std::string described = meta.describe(found, "English");
        check(described.size() <= found.size() * 2 + 100 * 1024);
    }
    // What was read reads again to the same table.
    kinemo::MetaInfo again;
    again.read(meta.text());
    check(again.entries() == meta.entries());
    return 0;
}
