// A pick in a CAD-sized assembly: 2,000 parts of 512 triangles each (about a million triangles),
// rotated and scaled, in a block seen from outside; rays from the camera through random pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/shape_node.h"
#include "render/ray_cast.h"
#include "scene/reading_state.h"
#include "scene/testing/tree_builder.h"

namespace kinemo {
namespace {

constexpr int kParts = 2000;
constexpr int kGrid = 17;      // points per side: 16 x 16 quads, 512 triangles
constexpr int kBigGrid = 708;  // one part of about a million triangles

// A dome over the unit square, as a face set.
std::string domeText(int kGrid = kinemo::kGrid) {
    std::string points, index;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const double x = double(i) / (kGrid - 1) - 0.5, y = double(j) / (kGrid - 1) - 0.5;
            points += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(0.5 - x * x - y * y) + ", ";
        }
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i) {
            const int a = j * kGrid + i, b = a + 1, c = a + kGrid + 1, d = a + kGrid;
            index += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " -1 ";
            index += std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + " -1 ";
        }
    return "Shape { geometry IndexedFaceSet { coord Coordinate { point [ " + points + "] } coordIndex [ " + index +
           "] } }\n";
}

class Assembly {
public:
    Assembly() {
        registerShapeReaders();
        readingState().source = SourceType::Vrml2;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const std::string dome = domeText();
        testing::TreeBuilder b(*scene.root);
        for (int k = 0; k < kParts; ++k) {
            // 20 x 10 x 10 places, one unit apart.
            b.group("part").translate(float(k % 20), float((k / 20) % 10), -float(k / 200));
            b.rotate(u(rng), u(rng), u(rng) + 1.5f, 3.0f * u(rng)).scale(0.8f, 0.8f + 0.3f * u(rng), 0.8f);
            testing::readInto(b.current(), dome);
            b.end();
        }
    }
    testing::TestScene scene;
};

void BM_PickInAnAssemblyOfAMillionTriangles(benchmark::State& state) {
    static Assembly assembly;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    long hits = 0;
    for (auto _ : state) {
        // From in front of the block through a random point of its front face.
        const Vec3 target{20.0f * u(rng) - 0.5f, 10.0f * u(rng) - 0.5f, 0.0f};
        const Vec3 origin{9.5f, 4.5f, 30.0f};
        const Ray ray{origin, {target[0] - origin[0], target[1] - origin[1], target[2] - origin[2]}};
        const std::optional<PickResult> hit = castRay(*assembly.scene.root, ray);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_fraction"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PickInAnAssemblyOfAMillionTriangles)->Unit(benchmark::kMillisecond);

// The other extreme: the million triangles in one part, where only its box can be skipped.
void BM_PickInOnePartOfAMillionTriangles(benchmark::State& state) {
    static testing::TestScene scene;
    static bool built = false;
    if (!built) {
        registerShapeReaders();
        readingState().source = SourceType::Vrml2;
        testing::TreeBuilder b(*scene.root);
        b.group("part").scale(10.0f, 10.0f, 10.0f);
        testing::readInto(b.current(), domeText(kBigGrid));
        built = true;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    for (auto _ : state) {
        const Ray ray{{u(rng), u(rng), 30.0f}, {0.0f, 0.0f, -1.0f}};
        benchmark::DoNotOptimize(castRay(*scene.root, ray));
    }
}
BENCHMARK(BM_PickInOnePartOfAMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kinemo

BENCHMARK_MAIN();
