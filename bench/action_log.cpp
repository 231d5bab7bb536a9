// A long recorded session: mostly mouse moves over the 3D view, as a drag-heavy hour leaves it.
// How fast the log is read and parsed, and how fast the replay thread's steps hand lines on when
// the interface thread answers at once.
#include <benchmark/benchmark.h>

#include <string>

#include "authoring/action_logger.h"
#include "authoring/action_records.h"
#include "authoring/action_replay.h"
#include "core/definitions.h"
#include "core/platform.h"

namespace {

std::string sessionLog(int lines) {
    std::string log = "RE  CMainFrame 0\nRE  CViewerView 0\n";
    for (int i = 0; i < lines; ++i) {
        if (i % 100 == 0)
            log += kinemo::actionRecord("CMainFrame", 0, 32539, "OnEditUndo") + "\n";
        else
            log += kinemo::mouseRecord(kinemo::kRecordMouseMove, "CViewerView", 0, 1, i % 640, i % 480) + "\n";
    }
    return log;
}

class Window : public kinemo::LoggableDialogInterface {
public:
    explicit Window(std::string name) : name_(std::move(name)) {}
    std::string loggedClassName() const override { return name_; }
    bool handleLoggedMessage(std::uint32_t, std::intptr_t, std::intptr_t) override { return ++handled, true; }
    long handled = 0;

private:
    std::string name_;
};

class Inline : public kinemo::ReplayDelivery {
public:
    void post(std::function<void()> job) override { job(); }
};

void readAndParse(benchmark::State& state) {
    const std::string log = sessionLog(int(state.range(0)));
    for (auto _ : state) {
        kinemo::ReplayLog reader;
        reader.openText(log);
        long parsed = 0;
        for (; !reader.atEnd(); reader.advance()) parsed += kinemo::parseRecord(reader.current()).has_value();
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readAndParse)->Arg(100000)->Unit(benchmark::kMillisecond);

void replaySteps(benchmark::State& state) {
    // Without the diagnostic line per log line, which would measure the log's output instead.
    kinemo::definitionsFile().setLong("ActionLoggerReportLevel", 0);
    Window frame("CMainFrame"), view("CViewerView");
    kinemo::ActionLogger::instance().registerDialog(&frame);
    kinemo::ActionLogger::instance().registerDialog(&view);
    const std::string log = sessionLog(int(state.range(0)));
    Inline delivery;
    for (auto _ : state) {
        kinemo::ActionReplay replay(delivery, 0);
        replay.openText(log);
        while (replay.step() == kinemo::ActionReplay::Step::Done) {
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    kinemo::ActionLogger::instance().reset();
}
BENCHMARK(replaySteps)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
