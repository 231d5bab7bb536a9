// Editing a guide of 10,000 steps in one chapter: cutting 1,000 selected steps, pasting them back
// elsewhere and undoing each. Timelines are rebuilt once per command, so each stays far below
// what rebuilding per step would cost (about a thousand rebuilds of the whole chapter).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "authoring/engine_session.h"
#include "authoring/structure_editor.h"
#include "core/undoable_stack.h"

using namespace kinemo;

namespace {

constexpr int kSteps = 10000;

// One chapter of pauses with a stop every 50 steps, timelines built and the chapter current.
void makeGuide() {
    undoStack().clear();
    resetRootChapter();
    auto chapter = std::make_unique<AnimationGroup>(nullptr, true);
    chapter->addTranslation("Assembly", "English");
    AnimationGroup* raw = chapter.get();
    std::unique_ptr<AnimationAtom> a = std::move(chapter);
    rootChapter().appendChild(a);
    for (int i = 0; i < kSteps; ++i) {
        std::unique_ptr<AnimationAtom> step;
        if (i % 50 == 49)
            step = std::make_unique<StopAnimationObject>(nullptr, true);
        else
            step = std::make_unique<PauseAnimationObject>(nullptr, true, 100 + i % 7);
        raw->appendChild(step);
    }
    initializeAnimation();
    setCurrentSection(raw);
}

enum class Phase { Cut, Paste, UndoPaste, UndoCut };

void editPhase(benchmark::State& state, Phase phase) {
    EngineSession session;
    for (auto _ : state) {
        state.PauseTiming();
        makeGuide();
        selectByPath("1/1001..2000");
        if (phase != Phase::Cut) {
            cutSelection(session);
            selectByPath("1/5000");
        }
        if (phase == Phase::UndoPaste || phase == Phase::UndoCut) pasteClipboard(session);
        if (phase == Phase::UndoCut) session.undo();
        state.ResumeTiming();
        switch (phase) {
            case Phase::Cut:
                cutSelection(session);
                break;
            case Phase::Paste:
                pasteClipboard(session);
                break;
            case Phase::UndoPaste:
            case Phase::UndoCut:
                session.undo();
                break;
        }
    }
    undoStack().clear();
    resetRootChapter();
}

void BM_CutThousandOfTenThousandSteps(benchmark::State& state) { editPhase(state, Phase::Cut); }
void BM_PasteThousandSteps(benchmark::State& state) { editPhase(state, Phase::Paste); }
void BM_UndoPasteOfThousandSteps(benchmark::State& state) { editPhase(state, Phase::UndoPaste); }
void BM_UndoCutOfThousandSteps(benchmark::State& state) { editPhase(state, Phase::UndoCut); }

}  // namespace

BENCHMARK(BM_CutThousandOfTenThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoPasteOfThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoCutOfThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
