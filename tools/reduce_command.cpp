// "kinemo-tool reduce FILE OUT FRACTION [--node NODE]": reduces every face set below NODE (the
// root by default) to FRACTION of its triangles and writes OUT by its type.
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/engine_session.h"
#include "core/numbers.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/scene_writer.h"
#include "tool_commands.h"

namespace kinemo::tool {
namespace {

Node* findNode(Node& node, std::string_view name) {
    if (node.getName() == name) return &node;
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (Node* found = findNode(*g->child(i), name)) return found;
    return nullptr;
}

// Every face set drawn below node, each once: a face set shared by several shapes is reduced once.
void collectFaceSets(Node& node, std::vector<FaceObject*>& out, std::set<FaceObject*>& seen) {
    if (ShapeNode* shape = node.asShapeNode()) {
        FaceObject* face = nullptr;
        if (auto* ref = dynamic_cast<FaceRef*>(shape->geometry()))
            face = ref->sharedTarget().get();
        else if (shape->geometry())
            face = shape->geometry()->asFaceObject();
        if (face && seen.insert(face).second) out.push_back(face);
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) collectFaceSets(*g->child(i), out, seen);
}

}  // namespace

int reduceCommand(const std::vector<std::string_view>& args) {
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--node")) {
        std::fprintf(stderr, "usage: kinemo-tool reduce FILE OUT FRACTION [--node NODE]\n");
        return 2;
    }
    const std::string in(args[0]), out(args[1]);
    double fraction = 0.0;
    if (parseDoublePrefix(args[2], fraction) != args[2].size()) {
        std::fprintf(stderr, "kinemo-tool reduce: FRACTION must be a number, not '%.*s'\n", int(args[2].size()),
                     args[2].data());
        return 2;
    }
    if (!(fraction < 1.0)) {
        std::fprintf(stderr, "Fraction value must be < 1!\n");
        return 2;
    }
    if (!(fraction > 0.0)) {
        std::fprintf(stderr, "Fraction value must be > 0!\n");
        return 2;
    }
    EngineSession session;
    Scene* scene = session.open(in, EngineSession::OpenFor::Reading) ? session.scene() : nullptr;
    if (!scene) {
        std::fprintf(stderr, "kinemo-tool reduce: %s could not be read\n", in.c_str());
        return 1;
    }
    Node* top = &scene->root();
    if (args.size() == 5) {
        top = findNode(scene->root(), args[4]);
        if (!top) {
            std::fprintf(stderr, "kinemo-tool reduce: no node named '%.*s'\n", int(args[4].size()), args[4].data());
            session.discard();
            return 1;
        }
    }
    std::vector<FaceObject*> faces;
    std::set<FaceObject*> seen;
    collectFaceSets(*top, faces, seen);
    long before = 0, after = 0, reducedSets = 0;
    for (FaceObject* face : faces) {
        if (face->state() < FaceObject::Cleaned) face->prepare();
        const std::int32_t had = face->countTriangles();
        const std::int32_t now = face->reducePolygons(float(fraction));
        if (now < 0) continue;
        before += had;
        after += now;
        ++reducedSets;
    }
    std::printf("reduced %ld face sets from %ld to %ld triangles\n", reducedSets, before, after);
    const bool written = session.write(out);
    session.discard();
    if (!written) {
        std::fprintf(stderr, "kinemo-tool reduce: %s could not be written\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kinemo::tool
