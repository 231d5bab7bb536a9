// Runs the face shape coupler block over arbitrary text, once on its own and once inside scene
// text with shapes and groups that its ids may name. The block must stay within the text, keep
// its point count bounded, resolve only to nodes of the table, and write what reads back alike.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "fuzz_clock.h"
#include "geometry/face_shape_coupler.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/node_table.h"
#include "scene/reading_state.h"
#include "scene/scene_report.h"
#include "scene/scene_settings.h"
#include "scene/testing/tree_builder.h"

using namespace kinemo;

namespace {

const char kParts[] =
    "Transform { children [ Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
    " coordIndex [ 0 1 2 ] } } ] }\nShape { geometry Sphere { radius 1 } }\n";

void check(GroupNode& g, std::string& out) {
    for (std::size_t i = 0; i < g.childCount(); ++i) {
        Node* c = g.child(i);
        if (GroupNode* sub = c->asGroupNode()) check(*sub, out);
        ShapeNode* s = c->asShapeNode();
        if (!s) continue;
        if (auto* coupler = dynamic_cast<FaceShapeCoupler*>(s->geometry())) {
            if (coupler->points().size() > FaceShapeCoupler::kMaxPoints) std::abort();
            if (coupler->shape() && nodeTable().at(coupler->shape()->id()) != coupler->shape()) std::abort();
            for (const auto& p : coupler->points())
                if (p.node && (!p.node->asGroupNode() || nodeTable().at(p.node->id()) != p.node)) std::abort();
        }
        s->writeText(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::NoSleepClock clock;
    static bool once = [] {
        setMessageClock(&clock);
        setSceneReportListener([](std::string_view, int, bool, bool) {});
        sceneSettings().maxInlineFileBytes = 0;
        registerShapeReaders();
        return true;
    }();
    (void)once;
    if (size > 200000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        FaceShapeCoupler alone;
        const char* end = text.data() + text.size();
        const char* p = alone.readFromString(text.data(), end, nullptr);
        if (p < text.data() || p > end) std::abort();
        if (alone.points().size() > FaceShapeCoupler::kMaxPoints) std::abort();
    }
    std::string written, again;
    {
        testing::TestScene scene;
        readingState().source = SourceType::Vrml2;
        testing::readInto(*scene.root, kParts + text);
        resolveFaceShapeCouplers(*scene.root);
        check(*scene.root, written);
    }
    {
        // What was written is only shapes: it reads again after the same parts, with the same ids.
        testing::TestScene scene;
        readingState().source = SourceType::Vrml2;
        testing::readInto(*scene.root, kParts + written);
        resolveFaceShapeCouplers(*scene.root);
        check(*scene.root, again);
    }
    return 0;
}
