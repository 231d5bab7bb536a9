// The U3D export of a generated assembly of 2,000 parts of 500 triangles each (1M triangles):
// the whole file written into memory on one thread. Counters: the file's size and how far the
// process's peak resident memory grew during the export (run it first and alone, since the peak
// only grows).
#include "export/u3d_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/engine_session.h"

using namespace kinemo;

namespace {

// Grid parts of 11 x 26 points: 500 triangles each.
std::string assembly(int parts) {
    std::string text = "#VRML V2.0 utf8\n";
    for (int p = 0; p < parts; ++p) {
        text += "Transform {\n #name Part" + std::to_string(p) + "\n translation " + std::to_string(p % 50 * 12) + " " +
                std::to_string(p / 50 * 30) +
                " 0\n children [ Shape {\n appearance Appearance { material Material { "
                "diffuseColor 0.5 0.5 0.8 } }\n geometry IndexedFaceSet {\n  coord Coordinate { point [\n";
        const int columns = 11, rows = 26;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                text +=
                    std::to_string(c) + " " + std::to_string(r) + " " + std::to_string((c * 7 + r * 3 + p) % 5) + ",\n";
        text += "] }\n  coordIndex [\n";
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const int a = r * columns + c;
                text += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + columns + 1) +
                        " -1 " + std::to_string(a) + " " + std::to_string(a + columns + 1) + " " +
                        std::to_string(a + columns) + " -1\n";
            }
        text += "]\n }\n} ]\n}\n";
    }
    return text;
}

long peakKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_U3dWriteMillionTriangles(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kinemo-bench-u3d.wrl";
    {
        std::ofstream out(file, std::ios::binary);
        out << assembly(2000);
    }
    EngineSession session;
    if (!session.open(file.string(), EngineSession::OpenFor::Reading)) {
        state.SkipWithError("the generated assembly could not be read");
        return;
    }
    std::filesystem::remove(file);
    std::size_t bytes = 0;
    const long before = peakKilobytes();
    for (auto _ : state) {
        const std::string written = u3dFileBytes();
        bytes = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["peak_growth_MB"] = double(peakKilobytes() - before) / 1e3;
    session.discard();
}
BENCHMARK(BM_U3dWriteMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
