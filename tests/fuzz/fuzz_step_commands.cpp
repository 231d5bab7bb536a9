// Edit scripts against a document with parts: the motion, colour and viewpoint lines run with
// whatever numbers and names the input holds, each input on a freshly read document.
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
    // Paths are refused: the fuzzer must not read or write the machine's files.
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (script.find("PATH") != std::string_view::npos || script.find('/') != std::string_view::npos) return 0;
    if (!host->session().open(KINEMO_FUZZ_PARTS, kinemo::EngineSession::OpenFor::Reading)) __builtin_trap();
    std::string prelude = "workpart Tilted\n";
    prelude += script;
    const kinemo::ScriptResult result = kinemo::runEditScript(*host, prelude, "fuzz");
    if (result.status != 0 && (result.line < 1 || result.message.empty())) __builtin_trap();
    // Whatever was composed can be taken back.
    while (host->session().undo()) {
    }
    host->session().discard();
    return 0;
}
