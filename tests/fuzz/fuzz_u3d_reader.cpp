// Runs the U3D reader over arbitrary bytes (with the header's first four bytes put in front half
// of the time, so that the block walk is reached). Every face set that comes out must index only
// rows it has.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "export/u3d_reader.h"
#include "fuzz_clock.h"
#include "geometry/face_object.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/scene_report.h"

using namespace kinemo;

namespace {

void check(Node& node, int depth) {
    if (depth > 200) std::abort();
    if (ShapeNode* s = node.asShapeNode()) {
        const FaceObject* f = s->geometry() ? s->geometry()->asFaceObject() : nullptr;
        if (f && f->coordIndex) {
            const std::int32_t n = f->points ? f->points->rows() : 0;
            for (std::int32_t v : *f->coordIndex)
                if (v >= n) std::abort();
        }
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) check(*g->child(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::NoSleepClock clock;
    static bool once = [] {
        setMessageClock(&clock);
        setSceneReportListener([](std::string_view, int, bool, bool) {});
        return true;
    }();
    (void)once;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) bytes = std::string("U3D\0", 4) + bytes.substr(1);
    {
        Scene scene;
        std::string log;
        readU3D(scene, bytes, log);
        check(scene.root(), 0);
    }
    destroyCurrentScene();
    return 0;
}
