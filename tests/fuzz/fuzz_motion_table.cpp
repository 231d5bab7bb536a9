// Whatever a motion table holds: it is read against the motion guide; a table that is accepted
// is applied and taken back, which must leave the motions as they were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "authoring/engine_session.h"
#include "authoring/motion_table.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "core/undoable_operation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kinemo::EngineSession* session = [] {
        auto* p = new kinemo::HeadlessPlatform;
        p->setRecording(false);
        kinemo::setPlatform(p);
        auto* s = new kinemo::EngineSession;
        if (!s->open(KINEMO_MOTION_GUIDE, kinemo::EngineSession::OpenFor::Reading)) __builtin_trap();
        return s;
    }();
    (void)session;
    const std::string before = kinemo::writeMotionTable();
    std::unique_ptr<kinemo::UndoableOperation> operation;
    if (kinemo::readMotionTable(std::string_view(reinterpret_cast<const char*>(data), size), operation)) {
        if (operation) {
            if (!operation->doOperation() || !operation->undoOperation()) __builtin_trap();
        }
    }
    // Refused or taken back, the guide is as it was.
    if (kinemo::writeMotionTable() != before) __builtin_trap();
    return 0;
}
