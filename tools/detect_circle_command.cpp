// "kinemo-tool detect-circle FILE NODE X Y Z": the hole or cylinder a person pointing at the world
// point X Y Z on the part NODE would mean, as JSON, or null.
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "core/numbers.h"
#include "geometry/circle_detection.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "json_output.h"
#include "scene/group_node.h"
#include "scene/node_table.h"
#include "scene/scene.h"
#include "scene/scene_report.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

bool parseNumber(std::string_view text, double& value) {
    return !text.empty() && parseDoublePrefix(text, value) == text.size() && std::isfinite(value);
}

// A node id, else the first node of that name (depth first from the root).
Node* findNode(GroupNode& root, std::string_view key) {
    long long id;
    if (!key.empty() && parseLongPrefix(key, id) == key.size()) {
        if (id >= 0 && id <= INT32_MAX) return nodeTable().at(std::int32_t(id));
        return nullptr;
    }
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->nameField() == key) return n;
        if (GroupNode* g = n->asGroupNode())
            for (std::size_t i = g->childCount(); i-- > 0;) stack.push_back(g->child(i));
    }
    return nullptr;
}

const FaceObject* faceOf(ShapeNode& shape) {
    ShapeBasics* g = shape.geometry();
    if (!g) return nullptr;
    if (auto* ref = dynamic_cast<FaceRef*>(g)) return &ref->target();
    return g->asFaceObject();
}

struct Nearest {
    ShapeNode* shape = nullptr;
    double distance = 1e300;
    float normal[3] = {0, 0, 1};  // world
};

// The shape below node whose surface passes nearest the world point, and the normal there.
void nearestShape(Node& node, const double world[3], Nearest& best) {
    if (GroupNode* g = node.asGroupNode()) {
        for (std::size_t i = 0; i < g->childCount(); ++i) nearestShape(*g->child(i), world, best);
        return;
    }
    ShapeNode* s = node.asShapeNode();
    const FaceObject* face = s ? faceOf(*s) : nullptr;
    GroupNode* parent = s ? s->parent() : nullptr;
    if (!face || !parent) return;
    TransformData& t = parent->currentTransform;
    const float* toLocal = t.globalToLocal();
    const float* toWorld = t.localToGlobal();
    const double* offset = t.globalTranslation();
    float local[3], normal[3];
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int j = 0; j < 3; ++j) v += double(toLocal[i * 3 + j]) * (world[j] - offset[j]);
        local[i] = float(v);
    }
    const double d = nearestTriangle(*face, local, normal);
    if (d < 0) return;
    // Distances compare in world units: the frame's scale along the way to the surface.
    const double scale = std::cbrt(std::fabs(double(toWorld[0]) * (toWorld[4] * toWorld[8] - toWorld[5] * toWorld[7]) -
                                             double(toWorld[1]) * (toWorld[3] * toWorld[8] - toWorld[5] * toWorld[6]) +
                                             double(toWorld[2]) * (toWorld[3] * toWorld[7] - toWorld[4] * toWorld[6])));
    if (d * scale >= best.distance) return;
    best.shape = s;
    best.distance = d * scale;
    double n[3], length = 0;
    for (int i = 0; i < 3; ++i) {
        n[i] = 0;
        for (int j = 0; j < 3; ++j) n[i] += double(toLocal[j * 3 + i]) * double(normal[j]);
        length += n[i] * n[i];
    }
    length = std::sqrt(length);
    for (int i = 0; i < 3; ++i) best.normal[i] = float(length > 0 ? n[i] / length : 0);
}

}  // namespace

int detectCircleCommand(const std::vector<std::string_view>& args) {
    double world[3];
    if (args.size() != 5 || !parseNumber(args[2], world[0]) || !parseNumber(args[3], world[1]) ||
        !parseNumber(args[4], world[2])) {
        std::fprintf(stderr, "usage: kinemo-tool detect-circle FILE NODE X Y Z\n");
        return 2;
    }
    const std::string path(args[0]);
    // The reports of the tests go to stderr: stdout holds the JSON alone.
    SceneReportListener previous = setSceneReportListener([](std::string_view text, int, bool, bool isLog) {
        if (!isLog) std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    });
    EngineSession session;
    Scene* scene = session.open(path, EngineSession::OpenFor::Reading) ? session.scene() : nullptr;
    if (!scene) {
        setSceneReportListener(previous);
        std::fprintf(stderr, "kinemo-tool detect-circle: %s could not be read\n", path.c_str());
        return 1;
    }
    Node* node = findNode(scene->root(), args[1]);
    if (!node) {
        setSceneReportListener(previous);
        std::fprintf(stderr, "kinemo-tool detect-circle: no node %.*s\n", int(args[1].size()), args[1].data());
        return 1;
    }
    Nearest nearest;
    nearestShape(*node, world, nearest);
    std::optional<CircleMatch> match;
    if (nearest.shape) {
        const float hit[3] = {float(world[0]), float(world[1]), float(world[2])};
        // Looking straight at the surface.
        const float view[3] = {-nearest.normal[0], -nearest.normal[1], -nearest.normal[2]};
        match = detectCircle(hit, nearest.normal, view, *nearest.shape);
    } else {
        std::fprintf(stderr, "Cannot select hole of this object\n");
    }
    setSceneReportListener(previous);
    if (!match) {
        std::printf("null\n");
        return 0;
    }
    std::string out = "{\"kind\": \"";
    out += circleKindName(match->kind);
    out += "\", \"centre\": [" + jsonDecimal(match->centre[0]) + ", " + jsonDecimal(match->centre[1]) + ", " +
           jsonDecimal(match->centre[2]) + "], \"axis\": [" + jsonDecimal(match->axis[0]) + ", " +
           jsonDecimal(match->axis[1]) + ", " + jsonDecimal(match->axis[2]) +
           "], \"radius\": " + jsonDecimal(match->radius) + ", \"match\": " + formatC("%.2f", double(match->value)) +
           "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace kinemo::tool
