// "kinemo-tool state FILE [--chapter N] [--stop K | --time T | --end] [--language NAME]": plays a
// chapter of a guide as the player would and prints what the reader then sees as one JSON object.
// Other tools and checks read this output: its keys stay as they are.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "animation/animation_group.h"
#include "authoring/engine_session.h"
#include "authoring/text_areas.h"
#include "core/text_encoding.h"
#include "geometry/shape_node.h"
#include "json_output.h"
#include "playback_position.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"
#include "text/markup.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kinemo-tool state FILE [--size WxH] [--chapter N] [--stop K | --time T | --end] [--language NAME]\n"
                 "  --size: the view the text areas are placed in (default 800x600, as render)\n%s",
                 kPlaybackUsage);
    return 2;
}

// The shortest text that reads back as the same value, in the C form whatever the locale;
// a value that is no number is null, which JSON can hold.
template <class T>
std::string jsonNumber(T value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <class T>
std::string jsonArray(const T* values, int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += jsonNumber(values[i]);
    }
    return out + "]";
}

// The node's own shape, or for a group the first shape below it, depth first.
ShapeNode* firstShape(Node& node, int depth = 0) {
    if (ShapeNode* s = node.asShapeNode()) return s;
    if (depth > 1000) return nullptr;
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (ShapeNode* s = firstShape(*g->child(i), depth + 1)) return s;
    return nullptr;
}

std::string nodeObject(Node& node) {
    static const float kNoTranslation[3] = {0, 0, 0}, kNoRotation[4] = {0, 0, 1, 0}, kNoScale[3] = {1, 1, 1};
    const float* translation = kNoTranslation;
    const float* rotation = kNoRotation;
    const float* scale = kNoScale;
    if (TransformNode* t = node.asTransformNode()) {
        translation = t->currentTransform.translation();
        rotation = t->currentTransform.rotation();
        scale = t->currentTransform.scale();
    }
    std::string out = "{\"id\": " + std::to_string(node.id());
    out += ", \"name\": " + jsonString(node.getName());
    out += node.visible() ? ", \"visible\": true" : ", \"visible\": false";
    out += ", \"translation\": " + jsonArray(translation, 3);
    out += ", \"rotation\": " + jsonArray(rotation, 4);
    out += ", \"scale\": " + jsonArray(scale, 3);
    if (ShapeNode* shape = firstShape(node)) {
        const Material& m = shape->appearance().material();
        out += ", \"diffuseColor\": " + jsonArray(m.diffuse().data(), 3);
        out += ", \"transparency\": " + jsonNumber(m.transparency());
    } else {
        out += ", \"diffuseColor\": null, \"transparency\": null";
    }
    return out + "}";
}

}  // namespace

int stateCommand(const std::vector<std::string_view>& args) {
    if (args.empty() || args[0].starts_with("--")) return usage();
    const std::string path(args[0]);
    PlaybackPosition position;
    std::string error;
    int width = 800, height = 600;
    for (std::size_t i = 1; i < args.size();) {
        if (args[i] == "--size" && i + 1 < args.size()) {
            const std::string_view size = args[i + 1];
            const std::size_t x = size.find_first_of("xX");
            if (x == std::string_view::npos || !parseCount(size.substr(0, x), width) ||
                !parseCount(size.substr(x + 1), height) || width < 1 || height < 1 || width > 16384 || height > 16384) {
                std::fprintf(stderr, "kinemo-tool state: --size wants WxH, each 1 to 16384\n");
                return 2;
            }
            i += 2;
            continue;
        }
        if (!takePlaybackOption(args, i, position, error)) return usage();
        if (!error.empty()) {
            std::fprintf(stderr, "kinemo-tool state: %s\n", error.c_str());
            return 2;
        }
    }

    EngineSession session;
    if (!session.open(path, EngineSession::OpenFor::Reading)) {
        std::fprintf(stderr, "kinemo-tool state: %s could not be read\n", path.c_str());
        return 1;
    }
    struct SceneEnd {
        EngineSession& session;
        ~SceneEnd() { session.discard(); }
    } sceneEnd{session};
    AnimationGroup* chapter = applyPlaybackPosition(position, error);
    if (!chapter) {
        std::fprintf(stderr, "kinemo-tool state: %s\n", error.c_str());
        return 1;
    }

    std::string out = "{\"chapter\": " + jsonString(chapter->getName());
    out += ", \"time\": " + jsonNumber(session.currentTime());
    out += ", \"language\": " + jsonString(session.language());
    out += ", \"text\": " + jsonString(session.shownText());
    if (ViewPoint* camera = session.shownViewpoint()) {
        double where[3];
        float orientation[4];
        camera->worldPose(where, orientation);
        out += ", \"camera\": {\"position\": " + jsonArray(where, 3) +
               ", \"orientation\": " + jsonArray(orientation, 4) + "}";
    } else {
        out += ", \"camera\": null";
    }
    out += ", \"areas\": [";
    if (ViewPoint* camera = session.shownViewpoint()) {
        bool firstArea = true;
        for (const PlacedTextArea& area : placeTextAreas(*camera, width, height)) {
            out += firstArea ? "\n  " : ",\n  ";
            firstArea = false;
            out += "{\"index\": " + std::to_string(area.index) + ", \"node\": " + std::to_string(area.node);
            out += ", \"text\": " + jsonString(plainText(std::string_view(area.markup)));
            out += ", \"x\": " + std::to_string(area.x) + ", \"y\": " + std::to_string(area.y) + "}";
        }
    }
    out += "]";
    out += ", \"nodes\": [";
    bool first = true;
    for (std::int32_t id = 0; id < session.nodeCount(); ++id) {
        Node* node = session.node(id);
        if (!node || node->id() < 0) continue;
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += nodeObject(*node);
    }
    out += "\n]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace kinemo::tool
