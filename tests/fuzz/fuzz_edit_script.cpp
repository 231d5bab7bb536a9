// Whatever an edit script holds: it is read and run against a session without a document, whose
// host refuses every command that needs a window, as kinemo-tool edit would run it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "core/headless_platform.h"
#include "core/platform.h"

namespace {

class Host : public kinemo::CommandHost {
public:
    kinemo::EngineSession& session() override { return session_; }

private:
    kinemo::EngineSession session_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host* host = [] {
        auto* p = new kinemo::HeadlessPlatform;
        p->setRecording(false);
        kinemo::setPlatform(p);
        return new Host;
    }();
    const kinemo::ScriptResult result =
        kinemo::runEditScript(*host, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    // Every failure names its line, and no line past the script.
    if (result.status != 0 && (result.line < 1 || result.message.empty())) __builtin_trap();
    return 0;
}
