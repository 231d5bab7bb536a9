// kinemo-tool: the command-line face of the engine. Each subcommand is one entry of the table.
#include "core/definitions.h"
#include "core/headless_platform.h"
#include "core/messages.h"
#include "core/platform.h"
#include "tool_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Args = std::vector<std::string_view>;

struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const Args& args);
};

const Command kCommands[] = {
    {"info", "info FILE", "print what a scene file holds, as JSON", kinemo::tool::infoCommand},
    {"convert", "convert IN OUT", "read IN and write OUT by OUT's type", kinemo::tool::convertCommand},
// Only what this build can do is listed: a build without off-screen drawing has no render.
#ifdef KINEMO_TOOL_RENDER
    {"render", "render FILE OUT [--size WxH] [--viewpoint N] [playback options of state]",
     "draw a scene into a PNG or BMP file", kinemo::tool::renderCommand},
    {"export-docx", "export-docx FILE OUT.docx [--template T.docx] [--language NAME] [--size WxH]",
     "write the printable guide as a Word document", kinemo::tool::exportDocxCommand},
#endif
    {"export-xml", "export-xml FILE OUT.xml", "write the animation XML description of a guide",
     kinemo::tool::exportXmlCommand},
    {"export-pdf", "export-pdf FILE TEMPLATE.pdf OUT.pdf [--page N] [...]",
     "add a guide as a 3D annotation with its player to a page of a PDF template", kinemo::tool::exportPdfCommand},
    {"state", "state FILE [--size WxH] [--chapter N] [--stop K | --time T | --end] [--language NAME]",
     "print what the player shows at a place of a guide, as JSON", kinemo::tool::stateCommand},
    {"reduce", "reduce FILE OUT FRACTION [--node NODE]", "reduce the face sets below NODE to FRACTION of their triangles",
     kinemo::tool::reduceCommand},
    {"edit", "edit FILE OUT [SCRIPT]", "run an edit script on FILE and write OUT (edit --help: its commands)",
     kinemo::tool::editCommand},
    {"export-moves", "export-moves FILE OUT", "write the motions of a guide to a tab-separated table",
     kinemo::tool::exportMovesCommand},
    {"export-texts", "export-texts FILE OUT.xml [--language NAME]",
     "write the texts of a guide in one language for a translator", kinemo::tool::exportTextsCommand},
    {"export-secure-texts", "export-secure-texts FILE OUT.txt [--language NAME]",
     "write the secure text segments of a guide", kinemo::tool::exportSecureTextsCommand},
    {"send", "send CODE ARG", "send a steering command to a running kinemo", kinemo::tool::sendCommand},
    {"detect-circle", "detect-circle FILE NODE X Y Z", "print the hole or cylinder at a point of a part, as JSON",
     kinemo::tool::detectCircleCommand},
    {"pick", "pick FILE X Y [options of render]", "print what a click at a pixel of the rendered view hits, as JSON",
     kinemo::tool::pickCommand},
    {"measure", "measure FILE X1 Y1 X2 Y2 [options of render]",
     "print the distance between the points two clicks hit, as JSON", kinemo::tool::measureCommand},
};

void printHelp(std::FILE* out) {
    std::fprintf(out, "usage: kinemo-tool [--version] [--help] COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %-46s %s\n", c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        printHelp(stderr);
        return 2;
    }
    if (args[0] == "--version") {
        std::printf("kinemo-tool %s\n", KINEMO_VERSION);
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        printHelp(stdout);
        return 0;
    }
    // The tool shares the settings files with the desktop program, but keeps a log of its own so
    // that it never truncates the log of a running program. Message boxes go to stderr.
    kinemo::initSettingsFiles();
    kinemo::openLogFile("kinemo-tool_Log.txt");
    kinemo::HeadlessPlatform headless;
    headless.setEchoMessageBoxes(true);
    headless.setRecording(false);
    kinemo::setPlatform(&headless);
    struct Shutdown {
        ~Shutdown() {
            kinemo::setPlatform(nullptr);
            kinemo::closeLogFile();
        }
    } shutdown;
    for (const auto& c : kCommands) {
        if (args[0] == c.name) {
            try {
                return c.run(Args(args.begin() + 1, args.end()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "kinemo-tool %s: %s\n", c.name, e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "kinemo-tool: unknown command '%.*s' (try --help)\n", static_cast<int>(args[0].size()), args[0].data());
    return 2;
}
