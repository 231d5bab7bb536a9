// Formatted texts of realistic size: a guide's step texts run to a few kilobytes, long ones to
// tens of kilobytes (below the 9999 tags a text may hold). Reading markup into the model and
// writing it back, and deeply nested tags around a megabyte, which must stay linear.
#include "text/markup.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "../tests/text/random_formatted_text.h"

namespace {

std::string markupOfSize(std::size_t bytes) {
    std::mt19937 random(7);
    std::string markup;
    while (markup.size() < bytes) markup += kinemo::getMarkup(kinemo::testing::randomDocument(random)) + "\r\n";
    return markup;
}

void ParseMarkup(benchmark::State& state) {
    const std::string markup = markupOfSize(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kinemo::parseMarkup(markup));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(markup.size()));
}
BENCHMARK(ParseMarkup)->Arg(4 << 10)->Arg(64 << 10);

void WriteMarkup(benchmark::State& state) {
    const kinemo::FormattedText text = kinemo::parseMarkup(markupOfSize(std::size_t(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string markup = kinemo::getMarkup(text);
        bytes += markup.size();
        benchmark::DoNotOptimize(markup);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(WriteMarkup)->Arg(4 << 10)->Arg(64 << 10);

// 9999 font tags nested around a megabyte of letters.
void ParseNestedTags(benchmark::State& state) {
    std::string markup;
    for (int i = 0; i < 4999; ++i) markup += "<kmxFONT height = \"300\">";
    markup += std::string(1 << 20, 'x');
    for (int i = 0; i < 4999; ++i) markup += "</kmxFONT>";
    for (auto _ : state) benchmark::DoNotOptimize(kinemo::parseMarkup(markup));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(markup.size()));
}
BENCHMARK(ParseNestedTags);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
