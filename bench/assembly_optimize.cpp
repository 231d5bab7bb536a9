// "Optimize Parts" on a CAD export of 5,000 small parts, each exported as a shape per face group
// (eight boxes in two colours, as CAD systems write a part's faces), and the frame time of the
// same tree drawn before and after the shapes of each part were joined.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "authoring/assembly_restructure.h"
#include "core/numbers.h"
#include "core/undoable_operation_group.h"
#include "geometry/shape_node.h"
#include "render/renderer.h"
#include "render/tree_drawer.h"
#include "render_timing.h"
#include "scene/reading_state.h"
#include "scene/testing/tree_builder.h"
#include "scene/viewpoint.h"

namespace kinemo {
namespace {

constexpr int kParts = 5000;
constexpr int kShapesPerPart = 8;

std::string box(float x, float y, float z, float s, float r, float g, float b) {
    std::string t = formatC(
        "Shape { appearance Appearance { material Material { diffuseColor %g %g %g } } geometry IndexedFaceSet { "
        "coord Coordinate { point [",
        r, g, b);
    for (int i = 0; i < 8; ++i)
        t += formatC(" %g %g %g,", x + (i & 1 ? s : 0.0f), y + (i & 2 ? s : 0.0f), z + (i & 4 ? s : 0.0f));
    return t +
           " ] } coordIndex [ 0 2 3 -1 0 3 1 -1 4 5 7 -1 4 7 6 -1 0 1 5 -1 0 5 4 -1 2 6 7 -1 2 7 3 -1 "
           "0 4 6 -1 0 6 2 -1 1 3 7 -1 1 7 5 -1 ] } }\n";
}

std::string exportText() {
    std::string text;
    const int grid = 72;
    for (int p = 0; p < kParts; ++p) {
        const float px = float(p % grid) * 3.0f - grid * 1.5f, py = float(p / grid) * 3.0f - grid * 1.5f;
        text += formatC("DEF PART_%d Transform { translation %g %g 0 children [\n", p, px, py);
        for (int s = 0; s < kShapesPerPart; ++s)
            text += box(float(s % 2) * 1.1f, float(s / 2 % 2) * 1.1f, float(s / 4) * 1.1f, 1.0f, s % 2 ? 0.8f : 0.2f,
                        0.3f + 0.001f * float(p % 100), 0.5f);
        text += "] }\n";
    }
    return text;
}

struct Export {
    testing::TestScene scene{-1.0f};
    Export() {
        registerShapeReaders();
        readingState().source = SourceType::Vrml2;
        static const std::string text = exportText();
        testing::readInto(*scene.root, text);
    }
    int optimize() {
        UndoableOperationGroup group("Merge Shape");
        return mergeShapes(*scene.root, group);
    }
};

void BM_OptimizeParts(benchmark::State& state) {
    long shapesBefore = 0, shapesAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Export>();
        shapesBefore = collectStatistics(*tree->scene.root).shapes;
        state.ResumeTiming();
        tree->optimize();
        state.PauseTiming();
        shapesAfter = collectStatistics(*tree->scene.root).shapes;
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["shapes_before"] = double(shapesBefore);
    state.counters["shapes_after"] = double(shapesAfter);
}
BENCHMARK(BM_OptimizeParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Frame(benchmark::State& state) {
    Export tree;
    if (state.range(0)) tree.optimize();
    auto vp = std::make_unique<ViewPoint>();
    vp->currentTransform.setTranslation(0.0f, 0.0f, 300.0f);
    ViewPoint* v = vp.get();
    tree.scene.root->addChild(std::move(vp));
    TreeDrawer drawer(*tree.scene.root);
    drawer.setViewpoint(v);
    drawer.setHeadlight(true);
    bench::Running run(drawer, 800, 600);
    if (!run.ok) {
        state.SkipWithError("no OpenGL");
        return;
    }
    run.frame();
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state) state.SetIterationTime(run.frame());
    state.counters["cpu_ms_per_frame"] = (bench::processCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
    state.counters["shapes"] = double(collectStatistics(*tree.scene.root).shapes);
}
// 0: as exported; 1: after "Optimize Parts".
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kinemo

BENCHMARK_MAIN();
