// "kinemo-tool export-docx FILE OUT.docx [--template T.docx] [--language NAME] [--size WxH]":
// the printable guide as a Word document, its pictures drawn off-screen as "render" draws them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "authoring/word_export.h"
#include "playback_position.h"
#include "tool_commands.h"
#include "tool_renderer.h"

namespace kinemo::tool {
namespace {

constexpr int kMaxSide = 8192;

int usage() {
    std::fprintf(stderr,
                 "usage: kinemo-tool export-docx FILE OUT.docx [--template T.docx] [--language NAME] [--size WxH]\n"
                 "  every chapter as a heading and a table of the view at each stop beside its texts,\n"
                 "  the safety notes and a table of contents; the pictures default to 1024x768\n");
    return 2;
}

bool parseSize(std::string_view text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parseCount(text.substr(0, x), w) && parseCount(text.substr(x + 1), h) && w >= 16 && h >= 16 &&
           w <= kMaxSide && h <= kMaxSide;
}

}  // namespace

int exportDocxCommand(const std::vector<std::string_view>& args) {
    if (args.size() < 2) return usage();
    const std::string in(args[0]);
    WordExportRequest request;
    request.outputPath = std::string(args[1]);
    PlaybackPosition position;
    int width = 1024, height = 768;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--template" && i + 1 < args.size()) {
            request.templatePath = std::string(args[++i]);
        } else if (args[i] == "--language" && i + 1 < args.size() && !args[i + 1].empty()) {
            position.language = std::string(args[++i]);
            position.given = true;
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (!parseSize(args[++i], width, height)) {
                std::fprintf(stderr, "kinemo-tool export-docx: --size wants WxH, each 16 to %d\n", kMaxSide);
                return 2;
            }
        } else {
            return usage();
        }
    }

    EngineSession session;
    if (!session.open(in)) {
        std::fprintf(stderr, "kinemo-tool export-docx: %s could not be read\n", in.c_str());
        return 1;
    }
    struct SceneEnd {
        EngineSession& session;
        ~SceneEnd() {
            if (!session.rendererAbandoned()) session.discard();
        }
    } sceneEnd{session};
    std::string error;
    if (position.given && !applyPlaybackPosition(position, error)) {
        std::fprintf(stderr, "kinemo-tool export-docx: %s\n", error.c_str());
        return 1;
    }
    ToolRenderer drawing(session);
    // No fixed camera: the pictures follow the guide's viewpoint steps.
    if (!drawing.start(nullptr, width, height, error)) {
        std::fprintf(stderr, "kinemo-tool export-docx: %s\n", error.c_str());
        return 1;
    }
    SessionExportView view(session, width, height);
    error = exportWord(request, view);
    if (!error.empty()) {
        std::fprintf(stderr, "kinemo-tool export-docx: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kinemo::tool
