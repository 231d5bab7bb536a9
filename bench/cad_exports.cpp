// Real CAD exports of 2 to 8 MB read from their files, by us (the whole load: parsing, cleaning,
// normals, drawing arrays) and, when Coin3D was found at build time, by Coin3D's reader (parsing
// into its scene graph) on the same files. Argument: the file's number among those found.
// Times are real times; the scene is destroyed outside the timing.
//   KINEMO_BENCH_CAD_DIR sets the folder searched for .wrl files (default: KiCad's 3D library).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene/scene_reader.h"

#ifdef KINEMO_BENCH_COIN
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#endif

using namespace kinemo;

namespace {

constexpr std::uintmax_t kSmallest = 2'000'000, kLargest = 8'000'000;
constexpr int kMaxFiles = 6;

const std::vector<std::string>& cadFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        const char* dir = std::getenv("KINEMO_BENCH_CAD_DIR");
        const std::filesystem::path root = dir && *dir ? dir : "/usr/share/kicad/3dmodels";
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".wrl") continue;
            const std::uintmax_t size = it->file_size(ec);
            if (size >= kSmallest && size <= kLargest) found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        if (found.size() > std::size_t(kMaxFiles)) found.resize(kMaxFiles);
        return found;
    }();
    return files;
}

const std::string* fileFor(benchmark::State& state) {
    const auto& files = cadFiles();
    const std::size_t i = std::size_t(state.range(0));
    if (i >= files.size()) {
        state.SkipWithError("no CAD export of 2 to 8 MB with this number");
        return nullptr;
    }
    state.SetLabel(std::filesystem::path(files[i]).filename().string());
    state.counters["fileMB"] = double(std::filesystem::file_size(files[i])) / 1e6;
    return &files[i];
}

void BM_LoadCadExport(benchmark::State& state) {
    installSceneReader();
    const std::string* path = fileFor(state);
    if (!path) return;
    for (auto _ : state) {
        Scene* scene = Scene::readFromFile(*path);
        if (!scene) {
            state.SkipWithError("the CAD export did not read");
            break;
        }
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        destroyCurrentScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCadExport)->DenseRange(0, kMaxFiles - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KINEMO_BENCH_COIN
void BM_CoinReadCadExport(benchmark::State& state) {
    static const bool ready = [] {
        SoDB::init();
        return true;
    }();
    (void)ready;
    const std::string* path = fileFor(state);
    if (!path) return;
    for (auto _ : state) {
        SoInput in;
        if (!in.openFile(path->c_str())) {
            state.SkipWithError("Coin3D cannot open the file");
            break;
        }
        SoSeparator* root = SoDB::readAll(&in);
        if (!root) {
            state.SkipWithError("Coin3D did not read the file");
            break;
        }
        root->ref();
        state.PauseTiming();
        root->unref();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoinReadCadExport)->DenseRange(0, kMaxFiles - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
