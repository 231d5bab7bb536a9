// "kinemo-tool render FILE OUT [--size WxH] [--viewpoint N] [playback options]": reads a scene,
// plays its guide to the place asked for (as "state" does) and draws it once, with no display,
// through the same renderer and tree drawing as the desktop program's view.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "authoring/text_areas.h"
#include "core/numbers.h"
#include "playback_position.h"
#include "render/image_files.h"
#include "render/renderer.h"
#include "scene/viewpoint.h"
#ifdef KINEMO_TOOL_TEXT_DRAWING
#include "render/text_drawing.h"
#include "text/markup.h"
#endif
#include "tool_commands.h"
#include "tool_renderer.h"

namespace kinemo::tool {
namespace {

// Larger images than this are refused rather than allocated.
constexpr int kMaxSide = 16384;

int usage() {
    std::fprintf(stderr,
                 "usage: kinemo-tool render FILE OUT [--size WxH] [--viewpoint N] [--chapter N]\n"
                 "                          [--stop K | --time T | --end] [--language NAME]\n"
                 "  OUT ends in .png or .bmp; the size defaults to 800x600; N counts the scene's\n"
                 "  listed viewpoints from 0 (default: the camera of the guide at the place shown)\n%s",
                 kPlaybackUsage);
    return 2;
}

bool parseSize(std::string_view text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parseCount(text.substr(0, x), w) && parseCount(text.substr(x + 1), h) && w >= 1 && h >= 1 && w <= kMaxSide &&
           h <= kMaxSide;
}

std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

int renderCommand(const std::vector<std::string_view>& args) {
    if (args.size() < 2) return usage();
    const std::string in(args[0]), out(args[1]);
    int width = 800, height = 600, viewpointNumber = -1;
    PlaybackPosition position;
    std::string optionError;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (takePlaybackOption(args, i, position, optionError)) {
            if (!optionError.empty()) {
                std::fprintf(stderr, "kinemo-tool render: %s\n", optionError.c_str());
                return 2;
            }
            --i;
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (!parseSize(args[++i], width, height)) {
                std::fprintf(stderr, "kinemo-tool render: --size wants WxH, each 1 to %d\n", kMaxSide);
                return 2;
            }
        } else if (args[i] == "--viewpoint" && i + 1 < args.size()) {
            if (!parseCount(args[++i], viewpointNumber)) {
                std::fprintf(stderr, "kinemo-tool render: --viewpoint wants a number from 0\n");
                return 2;
            }
        } else {
            return usage();
        }
    }
    const std::string ext = lowerExtension(out);
    if (ext != "png" && ext != "bmp") {
        std::fprintf(stderr, "kinemo-tool render: %s should end in .png or .bmp\n", out.c_str());
        return 2;
    }

    EngineSession session;
    if (!session.open(in)) {
        std::fprintf(stderr, "kinemo-tool render: %s could not be read\n", in.c_str());
        return 1;
    }
    // The scene goes before the statics it refers to; never while a render thread may still read it.
    struct SceneEnd {
        EngineSession& session;
        ~SceneEnd() {
            if (!session.rendererAbandoned()) session.discard();
        }
    } sceneEnd{session};
    // Reading rewound the first listed chapter; the options may name another place.
    if (position.given && !applyPlaybackPosition(position, optionError)) {
        std::fprintf(stderr, "kinemo-tool render: %s\n", optionError.c_str());
        return 1;
    }
    ViewPoint* viewpoint = nullptr;
    if (viewpointNumber >= 0) {
        viewpoint = session.viewpoint(viewpointNumber);
        if (!viewpoint) {
            std::fprintf(stderr, "kinemo-tool render: the scene has %d listed viewpoints, no number %d\n",
                         session.viewpointCount(), viewpointNumber);
            return 1;
        }
    } else {
        // The camera the guide's viewpoint steps left, as the player's view shows it; a scene
        // without one got a fitted camera when it was opened.
        viewpoint = session.shownViewpoint();
    }

    PixelImage image;
    bool captured;
    {
        ToolRenderer drawing(session);
        std::string error;
        if (!drawing.start(viewpoint, width, height, error)) {
            std::fprintf(stderr, "kinemo-tool render: %s\n", error.c_str());
            return 1;
        }
        RendererPause pause(drawing.renderer());
        captured = drawing.renderer().capture(image, width, height);
    }
    if (!captured || image.cols != width || image.rows != height) {
        std::fprintf(stderr, "kinemo-tool render: the scene could not be drawn\n");
        return 1;
    }
#ifdef KINEMO_TOOL_TEXT_DRAWING
    // The text areas over the view, as the window shows them at this place.
    if (viewpoint) {
        std::vector<TextAreaPicture> areas;
        for (const PlacedTextArea& placed : placeTextAreas(*viewpoint, width, height)) {
            TextAreaPicture area;
            area.x = placed.x;
            area.y = placed.y;
            area.width = placed.width;
            area.height = placed.height;
            area.anchorX = placed.anchorX;
            area.anchorY = placed.anchorY;
            area.text = parseMarkup(placed.markup);
            areas.push_back(std::move(area));
        }
        drawTextAreas(image, areas);
    }
#endif
    const bool written = ext == "png" ? writePngFile(out, width, height, image.bytes())
                                      : writeBitmapFile(out, width, height, image.bytes(), width);
    if (!written) {
        std::fprintf(stderr, "kinemo-tool render: %s could not be written\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kinemo::tool
