// "kinemo-tool export-moves FILE OUT": the motion table of the guide FILE written to OUT. A
// reading command: FILE is left as it is.
#include <cstdio>
#include <string>

#include "authoring/engine_session.h"
#include "authoring/motion_table.h"
#include "tool_commands.h"

namespace kinemo::tool {

int exportMovesCommand(const std::vector<std::string_view>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kinemo-tool export-moves FILE OUT\n");
        return 2;
    }
    const std::string in(args[0]), out(args[1]);
    EngineSession session;
    if (!session.open(in, EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "%s could not be read\n", in.c_str());
        session.discard();
        return 1;
    }
    const bool written = exportMoves(out);
    session.discard();
    return written ? 0 : 1;
}

}  // namespace kinemo::tool
