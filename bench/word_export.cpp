// The Word export of a long guide: the example guide's parts with 20 chapters of 10 stops each,
// every stop after a text and a motion, pictured at 1024 x 768. One run draws 200 pictures,
// encodes them as PNG and writes the package.
#include "authoring/word_export.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "authoring/engine_session.h"
#include "render/renderer.h"

namespace kinemo {
namespace {

namespace fs = std::filesystem;

std::string longGuide() {
    std::ifstream in(KINEMO_EXAMPLE_GUIDE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text.resize(text.find("# ANIMATIONS"));
    text += "# ANIMATIONS\n\n";
    int id = 0;
    auto texts = [&](const std::string& words) {
        std::string out = "# <kmxTEXT id = \"" + std::to_string(id++) + "\">\n";
        for (int l = 0; l < 4; ++l)
            out += "# <kmxLANGUAGE id = \"" + std::to_string(l) + "\" direction = \"f\">" + words + " (language " +
                   std::to_string(l) + ")</kmxLANGUAGE>\n";
        return out + "# </kmxTEXT>\n# [END]\n\n";
    };
    for (int c = 1; c <= 20; ++c) {
        text += "# [ACTION>>NEWGROUP]\n# ChapterIconName \n\n# DisplayInChapter true\n\n" +
                texts("Chapter " + std::to_string(c)) + "# [ACTION>>VIEWPOINT]\n# index " + std::to_string(c % 2) +
                "\n# duration  0.00\n\n";
        for (int k = 1; k <= 10; ++k) {
            text += "# [ACTION>>TEXT]\n# id -1\n" +
                    texts("Step " + std::to_string(k) + " of chapter " + std::to_string(c) +
                          ": turn the screw a little further and check the gear.") +
                    "# [ACTION>>MOVE]\n# id 9\n# dowait true\n#\n#   [STEP>>TRANS]\n#   speed 40.000000\n"
                    "#   displ (0.000, " +
                    std::to_string(k % 2 ? 6 : -6) + ".000, 0.000)\n#\n# [END]\n\n# [ACTION>>STOP]\n\n";
        }
        text += "# ANIMGROUP_END\n\n";
    }
    return text;
}

void wordExportOfALongGuide(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("kinemo_bench_word_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path guide = folder / "long.iv";
    std::ofstream(guide, std::ios::binary) << longGuide();
    {
        EngineSession session;
        if (!session.open(guide.string())) {
            state.SkipWithError("the generated guide could not be read");
            return;
        }
        std::shared_ptr<Renderer> renderer = Renderer::create();
        session.setDrawnViewpoint(nullptr);
        session.attachRenderer(renderer);
        if (!renderer->start() || !renderer->waitUntilRunning(std::chrono::seconds(30))) {
            state.SkipWithError("no OpenGL drawing here");
            session.stopRenderer();
            session.releaseRenderer();
            return;
        }
        renderer->setViewSize(1024, 768);
        SessionExportView view(session, 1024, 768);
        WordExportRequest request;
        request.outputPath = (folder / "long.docx").string();
        for (auto _ : state) {
            const std::string error = exportWord(request, view);
            if (!error.empty()) state.SkipWithError(error.c_str());
        }
        state.counters["pictures"] = 200;
        state.counters["MB"] = double(fs::file_size(request.outputPath)) / 1e6;
        session.stopRenderer();
        if (!session.releaseRenderer()) session.discard();
    }
    fs::remove_all(folder);
}
BENCHMARK(wordExportOfALongGuide)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace kinemo

BENCHMARK_MAIN();
