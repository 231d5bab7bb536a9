// A template of 1,000 pages and about 50 MB (each page with a 50 kB content stream, fonts shared)
// is read from a file, the player is added to its last page and the output file is written; the U3D
// data is a small stand-in, so the figure is the template's part of an export. ASCII85 runs
// over 16 MB of mixed bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "export/pdf_document.h"
#include "export/pdf_elements.h"

namespace {

using namespace kinemo;

std::string largeTemplate(int pages, std::size_t contentBytes) {
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]/MediaBox[0 0 595 842]>>");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    std::string content;
    while (content.size() < contentBytes) content += "BT /F1 10 Tf 72 700 Td (A line of the manual, page text) Tj ET\n";
    for (int i = 0; i < pages; ++i) {
        object("<</Type/Page/Parent 2 0 R/Resources<</Font<</F1 3 0 R>>>>/Contents " + std::to_string(5 + 2 * i) +
               " 0 R>>");
        object("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char row[32];
    for (std::size_t o : offsets) {
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", o);
        out += row;
    }
    out += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void BM_ExportOntoLargeTemplate(benchmark::State& state) {
    const std::string bytes = largeTemplate(1000, 50'000);
    const auto folder = std::filesystem::temp_directory_path() / "kinemo-bench-pdf";
    std::filesystem::create_directories(folder);
    std::string u3d(4096, '\x5a');
    std::memcpy(u3d.data(), "U3D\0", 4);
    for (int k = 0; k < 8; ++k) u3d[24 + std::size_t(k)] = static_cast<char>((u3d.size() >> (8 * k)) & 0xff);
    std::ofstream((folder / "scene.u3d").string(), std::ios::binary) << u3d;
    std::ofstream((folder / "Scene.raw").string(), std::ios::binary) << std::string(500 * 500 * 3, '\x40');
    std::ofstream((folder / "large.pdf").string(), std::ios::binary) << bytes;
    PdfAnimationPlacement placement;
    placement.u3dPath = (folder / "scene.u3d").string();
    placement.imagePath = (folder / "Scene.raw").string();
    placement.width = placement.height = 283.464;
    std::size_t written = 0;
    for (auto _ : state) {
        PdfDocument doc;
        doc.open((folder / "large.pdf").string());
        doc.setDocumentScript(addAnimation(doc.getPage(999), placement));
        doc.save((folder / "out.pdf").string());
        written = std::filesystem::file_size(folder / "out.pdf");
    }
    std::filesystem::remove_all(folder);
    state.counters["template_MB"] = double(bytes.size()) / 1e6;
    state.counters["output_MB"] = double(written) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ExportOntoLargeTemplate)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Encode85(benchmark::State& state) {
    std::string bytes(16 << 20, '\0');
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 64 < 8 ? '\0' : static_cast<char>(rng());
    for (auto _ : state) {
        const std::string text = encode85(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Encode85)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
