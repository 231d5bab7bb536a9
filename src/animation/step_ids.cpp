#include "animation/step_ids.h"

#include <atomic>
#include <cstdint>
#include <unordered_set>

#include "animation/animation_group.h"
#include "core/messages.h"
#include "core/numbers.h"

namespace kinemo {
namespace {
std::atomic<std::int32_t> counter{0};
}  // namespace

std::int32_t takeStepId() {
    std::int32_t id = counter.load();
    // -1 says that the document has handed out none yet: the first id is 0.
    while (id < INT32_MAX && !counter.compare_exchange_weak(id, id < 0 ? 1 : id + 1)) {
    }
    return id < 0 ? 0 : id;
}

std::int32_t stepIdCounter() { return counter.load(); }

void setStepIdCounter(std::int32_t value) { counter.store(value < 0 ? -1 : value); }

void writeHighestIndex(std::string& out) { out += formatC("\n# <kmxHIGHESTINDEX value = \"%i\" />\n", stepIdCounter()); }

int settleStepIdsAfterLoad(AnimationGroup& root, std::int32_t restored) {
    // The root is never written: its id is the one of this run, not one of the file's.
    std::int32_t highest = -1;
    root.forEachDescendant([&](AnimationAtom& a) {
        if (a.id() > highest) highest = a.id();
        return true;
    });
    // The document's own counter, not what the previous document left: a file without one
    // starts from -1 (none handed out), and never below the ids its steps carry.
    std::int32_t next = restored < 0 ? -1 : restored;
    if (highest >= 0 && highest + std::int64_t(1) > next) next = highest < INT32_MAX ? highest + 1 : INT32_MAX;
    setStepIdCounter(next);

    std::unordered_set<std::int32_t> seen;
    int reassigned = 0;
    root.forEachDescendant([&](AnimationAtom& a) {
        if (a.id() < 0) return true;
        if (!seen.insert(a.id()).second) {
            const std::int32_t old = a.id();
            a.setId(takeStepId());
            seen.insert(a.id());
            ++reassigned;
            logLine(formatC("AnimationAtom: step id %d occurs twice in the file, the later step now has id %d", old,
                            a.id()));
        }
        return true;
    });
    // The root takes nothing from the counter, which would then depend on the ids the root
    // happened to have before the read and move on every save of the same file.
    if (seen.count(root.id())) root.setId(-1);
    return reassigned;
}

}  // namespace kinemo
