// "kinemo-tool export-pdf FILE TEMPLATE.pdf OUT.pdf [options]": the guide as an interactive 3D
// annotation with its player on a page of a PDF template, as "Export to PDF with Template..."
// makes it. The options are the dialog's fields, with the dialog's defaults.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "authoring/pdf_export_session.h"
#include "playback_position.h"
#include "tool_commands.h"
#ifdef KINEMO_TOOL_RENDER
#include "render/renderer.h"
#endif

namespace kinemo::tool {
namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kinemo-tool export-pdf FILE TEMPLATE.pdf OUT.pdf [--page N] [--language NAME]\n"
                 "                              [--x MM] [--y MM] [--width MM] [--height MM]\n"
                 "                              [--rotation DEG] [--interactive]\n"
                 "  the page counts from 1; position and size of the 3D window are in millimetres;\n"
                 "  the defaults are those of the export dialog\n");
    return 2;
}

bool parseNumber(std::string_view text, double& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

#ifdef KINEMO_TOOL_RENDER
// The guide's current camera drawn off-screen, as the poster of the 3D annotation.
bool drawPoster(EngineSession& session, int width, int height, std::vector<std::uint8_t>& rgb) {
    std::shared_ptr<Renderer> renderer = Renderer::create();
    session.setDrawnViewpoint(session.shownViewpoint());
    session.attachRenderer(renderer);
    PixelImage image;
    bool captured = false;
    if (renderer->start() && renderer->waitUntilRunning(std::chrono::seconds(30))) {
        renderer->setViewSize(width, height);
        RendererPause pause(*renderer);
        captured = renderer->capture(image, width, height);
    }
    session.stopRenderer();
    session.releaseRenderer();
    if (!captured || image.cols != width || image.rows != height) return false;
    // Read-back rows run bottom to top; PDF pictures begin with the top row.
    rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = image.bytes() + std::size_t(height - 1 - row) * std::size_t(width) * 4;
        std::uint8_t* dst = rgb.data() + std::size_t(row) * std::size_t(width) * 3;
        for (int col = 0; col < width; ++col)
            for (int k = 0; k < 3; ++k) dst[col * 3 + k] = src[col * 4 + k];
    }
    return true;
}
#endif

}  // namespace

int exportPdfCommand(const std::vector<std::string_view>& args) {
    if (args.size() < 3) return usage();
    const std::string in(args[0]), templatePath(args[1]), out(args[2]);
    PdfExportChoices choices = PdfExportChoices::fromSettings();
    choices.templatePath = templatePath;
    std::string language;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        double value = 0;
        if (a == "--interactive") {
            choices.enableInteraction = true;
        } else if (a == "--language" && hasValue) {
            language = std::string(args[++i]);
        } else if (a == "--page" && hasValue) {
            if (!parseCount(args[++i], choices.page) || choices.page < 1) {
                std::fprintf(stderr, "kinemo-tool export-pdf: --page wants a page number from 1\n");
                return 2;
            }
        } else if ((a == "--x" || a == "--y" || a == "--width" || a == "--height" || a == "--rotation") && hasValue) {
            if (!parseNumber(args[++i], value)) {
                std::fprintf(stderr, "kinemo-tool export-pdf: %.*s wants a number\n", int(a.size()), a.data());
                return 2;
            }
            if (a == "--x") choices.x = value;
            if (a == "--y") choices.y = value;
            if (a == "--width") choices.width = value;
            if (a == "--height") choices.height = value;
            if (a == "--rotation") choices.rotation = static_cast<int>(value);
        } else {
            return usage();
        }
    }
    EngineSession session;
    if (!session.open(in, EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "kinemo-tool export-pdf: %s could not be read\n", in.c_str());
        return 1;
    }
    struct SceneEnd {
        EngineSession& session;
        ~SceneEnd() {
            if (!session.rendererAbandoned()) session.discard();
        }
    } sceneEnd{session};
    if (!language.empty() && !session.setLanguage(language)) {
        std::fprintf(stderr, "kinemo-tool export-pdf: no language %s\n", language.c_str());
        return 1;
    }
    PosterPainter poster;
#ifdef KINEMO_TOOL_RENDER
    poster = [&session](int width, int height, std::vector<std::uint8_t>& rgb) {
        return drawPoster(session, width, height, rgb);
    };
#endif
    return exportSessionToPdf(session, out, choices, poster) ? 0 : 1;
}

}  // namespace kinemo::tool
