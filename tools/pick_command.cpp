// "kinemo-tool pick FILE X Y [options of render]" and "kinemo-tool measure FILE X1 Y1 X2 Y2
// [options of render]": the ray through the centre of a pixel of the picture render would draw
// with the same options, cast as a click in the view casts it; as JSON.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/position_tool.h"
#include "core/numbers.h"
#include "core/text_encoding.h"
#include "geometry/shape_node.h"
#include "json_output.h"
#include "playback_position.h"
#include "render/ray_cast.h"
#include "render/renderer.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

constexpr int kMaxSide = 16384;

struct ViewOptions {
    int width = 800, height = 600, viewpointNumber = -1;
    PlaybackPosition position;
};

bool parseSize(std::string_view text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parseCount(text.substr(0, x), w) && parseCount(text.substr(x + 1), h) && w >= 1 && h >= 1 && w <= kMaxSide &&
           h <= kMaxSide;
}

// The options of render from args[first] on; false (reported) on a wrong one.
bool takeViewOptions(const char* command, const std::vector<std::string_view>& args, std::size_t first,
                     ViewOptions& view) {
    std::string error;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (takePlaybackOption(args, i, view.position, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "kinemo-tool %s: %s\n", command, error.c_str());
                return false;
            }
            --i;
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (!parseSize(args[++i], view.width, view.height)) {
                std::fprintf(stderr, "kinemo-tool %s: --size wants WxH, each 1 to %d\n", command, kMaxSide);
                return false;
            }
        } else if (args[i] == "--viewpoint" && i + 1 < args.size()) {
            if (!parseCount(args[++i], view.viewpointNumber)) {
                std::fprintf(stderr, "kinemo-tool %s: --viewpoint wants a number from 0\n", command);
                return false;
            }
        } else {
            std::fprintf(stderr, "kinemo-tool %s: unknown option %.*s\n", command, int(args[i].size()), args[i].data());
            return false;
        }
    }
    return true;
}

// Opens the scene, plays it to the place asked for and finds the camera render would draw from.
bool openView(const char* command, const std::string& path, const ViewOptions& view, EngineSession& session,
              Camera& camera) {
    if (!session.open(path)) {
        std::fprintf(stderr, "kinemo-tool %s: %s could not be read\n", command, path.c_str());
        return false;
    }
    std::string error;
    if (view.position.given && !applyPlaybackPosition(view.position, error)) {
        std::fprintf(stderr, "kinemo-tool %s: %s\n", command, error.c_str());
        return false;
    }
    ViewPoint* viewpoint = nullptr;
    if (view.viewpointNumber >= 0) {
        viewpoint = viewpointAt(view.viewpointNumber);
        if (!viewpoint || view.viewpointNumber >= viewpointCount()) {
            std::fprintf(stderr, "kinemo-tool %s: the scene has %d listed viewpoints, no number %d\n", command,
                         viewpointCount(), view.viewpointNumber);
            return false;
        }
    } else {
        viewpoint = currentViewpoint();
        if (!viewpoint) viewpoint = dynamic_cast<ViewPoint*>(session.scene()->currentViewpoint);
    }
    if (!viewpoint) {
        std::fprintf(stderr, "kinemo-tool %s: the scene has no camera\n", command);
        return false;
    }
    double p[3];
    float r[4];
    viewpoint->worldPose(p, r);
    camera.position = {float(p[0]), float(p[1]), float(p[2])};
    camera.orientation = {r[0], r[1], r[2], r[3]};
    camera.fieldOfView = float(viewpointFieldOfView());
    return true;
}

bool takePixel(const char* command, std::string_view xs, std::string_view ys, const ViewOptions& view, int& x, int& y) {
    if (parseCount(xs, x) && parseCount(ys, y) && x < view.width && y < view.height) return true;
    std::fprintf(stderr, "kinemo-tool %s: the pixel %.*s %.*s lies outside the %dx%d picture\n", command,
                 int(xs.size()), xs.data(), int(ys.size()), ys.data(), view.width, view.height);
    return false;
}

std::optional<PickResult> pickAt(EngineSession& session, const Camera& camera, const ViewOptions& view, int x, int y) {
    const Ray ray = cameraRay(camera, float(x) + 0.5f, float(y) + 0.5f, view.width, view.height);
    return session.picking().cast(session.scene()->root(), ray);
}

std::string vector(const Vec3& v) {
    return "[" + jsonDecimal(v[0]) + ", " + jsonDecimal(v[1]) + ", " + jsonDecimal(v[2]) + "]";
}

struct SceneEnd {
    EngineSession& session;
    ~SceneEnd() { session.discard(); }
};

}  // namespace

int pickCommand(const std::vector<std::string_view>& args) {
    ViewOptions view;
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kinemo-tool pick FILE X Y [--size WxH] [--viewpoint N] [playback options]\n%s",
                     kPlaybackUsage);
        return 2;
    }
    if (!takeViewOptions("pick", args, 3, view)) return 2;
    int x = 0, y = 0;
    if (!takePixel("pick", args[1], args[2], view, x, y)) return 2;
    EngineSession session;
    SceneEnd end{session};
    Camera camera;
    if (!openView("pick", std::string(args[0]), view, session, camera)) return 1;
    const std::optional<PickResult> hit = pickAt(session, camera, view, x, y);
    if (!hit) {
        std::printf(
            "{\"node\": -1, \"shape\": null, \"name\": null, \"point\": null, \"normal\": null, "
            "\"distance\": null}\n");
        return 0;
    }
    const Node* node = session.picking().workpartOf(*hit->shape);
    std::string out = "{\"node\": " + std::to_string(node ? node->id() : -1);
    out += ", \"shape\": " + std::to_string(hit->shape->id());
    out += ", \"name\": " + (node ? jsonString(node->getName()) : std::string("null"));
    out += ", \"point\": " + vector(hit->point) + ", \"normal\": " + vector(hit->normal);
    out += ", \"distance\": " + jsonDecimal(hit->distance) + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

int measureCommand(const std::vector<std::string_view>& args) {
    ViewOptions view;
    if (args.size() < 5) {
        std::fprintf(stderr,
                     "usage: kinemo-tool measure FILE X1 Y1 X2 Y2 [--size WxH] [--viewpoint N] [playback options]\n%s",
                     kPlaybackUsage);
        return 2;
    }
    if (!takeViewOptions("measure", args, 5, view)) return 2;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!takePixel("measure", args[1], args[2], view, x1, y1) || !takePixel("measure", args[3], args[4], view, x2, y2))
        return 2;
    EngineSession session;
    SceneEnd end{session};
    Camera camera;
    if (!openView("measure", std::string(args[0]), view, session, camera)) return 1;
    const std::optional<PickResult> first = pickAt(session, camera, view, x1, y1);
    const std::optional<PickResult> second = pickAt(session, camera, view, x2, y2);
    if (!first || !second) {
        std::fprintf(stderr, "kinemo-tool measure: no part under the pixel %d %d\n", first ? x2 : x1, first ? y2 : y1);
        return 1;
    }
    const Measurement m = measureTwoPoints(Point3{first->point[0], first->point[1], first->point[2]},
                                           Point3{second->point[0], second->point[1], second->point[2]});
    std::printf("%s\n", measurementJson(m).c_str());
    return 0;
}

}  // namespace kinemo::tool
