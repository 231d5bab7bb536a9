#include "authoring/structure_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "animation/animation_group.h"
#include "animation/animation_group_ref.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "animation/text_step.h"
#include "authoring/edit_script.h"
#include "core/undoable_stack.h"
#include "scene/node.h"
#include "scene/viewpoint.h"
#include "session_host.h"
#include "text/translator.h"

namespace kinemo {
namespace {

class StructureEditor : public ::testing::Test {
protected:
    void SetUp() override { Translator::setCurrentLanguage("English"); }
    void TearDown() override { animationState().updateVisibilityOnSelection = false; }

    ScriptResult run(std::string_view script) { return runEditScript(host, script, "t"); }
    void runOk(std::string_view script) {
        const ScriptResult r = run(script);
        ASSERT_EQ(r.status, 0) << r.message;
    }
    AnimationAtom* at(std::string_view path) {
        if (selectByPath(path).status != CommandStatus::Done) return nullptr;
        return selectedItem();
    }
    static std::vector<std::string> names(const AnimationGroup& chapter) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < chapter.childCount(); ++i) out.push_back(chapter.child(i)->getName());
        return out;
    }

    testing::SessionHost host;
    UndoableStack& stack = host.session().undoStack();
};

TEST_F(StructureEditor, SelectsByPositionsFromTheRootAndRefusesPositionsThatNameNothing) {
    AnimationGroup& root = rootChapter();
    ASSERT_GE(root.childCount(), 1u);
    AnimationGroup* first = root.child(0)->asAnimationGroup();
    ASSERT_NE(first, nullptr);
    ASSERT_GE(first->childCount(), 3u);
    runOk("select 1");
    EXPECT_EQ(selectedItem(), first);
    runOk("select 1/2..3");
    EXPECT_EQ(selectedRange(), (std::vector<AnimationAtom*>{first->child(1), first->child(2)}));
    EXPECT_EQ(pathOf(first->child(2)), "1/3");
    runOk("select 1/3..1");
    EXPECT_EQ(selectedRange().size(), 3u);
    runOk("select");
    EXPECT_EQ(selectedItem(), nullptr);
    for (std::string_view bad : {"select 0", "select x", "select 1/999", "select 1/1/1", "select 1/", "select -1",
                                 "select 1/2..", "select 1/2..x", "select 99999999999"})
        EXPECT_EQ(run(bad).status, 2) << bad;
}

TEST_F(StructureEditor, TypedMillisecondsAreDigitsWithinBounds) {
    long ms = -1;
    std::string error;
    for (std::string_view good : {"0", "1000", " 250 ", "3600000"}) {
        EXPECT_TRUE(parseMilliseconds(good, ms, error)) << good;
    }
    EXPECT_EQ(ms, 3600000);
    for (std::string_view bad : {"", "-5", "abc", "1e3", "12.5", "+4", "3600001", "99999999999999999999", "0x10"}) {
        error.clear();
        EXPECT_FALSE(parseMilliseconds(bad, ms, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    runOk("select 1/1");
    const std::size_t before = stack.size();
    for (std::string_view bad : {"add-pause -5", "add-pause ten", "add-pause 4000000000", "edit-pause 1.5"})
        EXPECT_EQ(run(bad).status, 2) << bad;
    EXPECT_EQ(stack.size(), before);
}

TEST_F(StructureEditor, AnAuthorBuildsAChapterOfStepsTranslatesItAndTakesItAllBack) {
    AnimationGroup& root = rootChapter();
    const std::size_t chapters = root.childCount();
    runOk(
        "select\nnew-chapter Assembly of the lid\nadd-appear Part Lid\nadd-pause 500\nadd-text Lift it\n"
        "add-stop\nadd-disappear Lid\n");
    ASSERT_EQ(root.childCount(), chapters + 1);
    AnimationGroup* made = root.child(chapters)->asAnimationGroup();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), "Assembly of the lid");
    ASSERT_EQ(made->childCount(), 6u);
    EXPECT_FALSE(made->child(0)->dowait);  // the two appears run together
    EXPECT_TRUE(made->child(1)->dowait);
    EXPECT_EQ(made->child(0)->getComponent()->getName(), "Part");
    EXPECT_EQ(static_cast<PauseAnimationObject*>(made->child(2))->delay(), 500);
    EXPECT_EQ(made->child(3)->getName(), "Lift it");
    EXPECT_TRUE(made->child(4)->isStop());
    EXPECT_EQ(selectedItem(), made->child(5));  // each new step is selected

    const std::string base = std::to_string(chapters + 1);
    runOk("select " + base + "/4\nlanguage Deutsch\nedit-text Heb es an\nlanguage English\n");
    auto* text = dynamic_cast<TextAnimationObject*>(made->child(3));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTranslatedTextOrDefault("Deutsch"), "Heb es an");
    EXPECT_EQ(text->getTranslatedTextOrDefault("English"), "Lift it");
    EXPECT_EQ(stack.undoLabel(), "Undo Edit Text Step");

    runOk("select " + base + "/3\nedit-pause 750\nmove-up\n");
    EXPECT_EQ(static_cast<PauseAnimationObject*>(made->child(1))->delay(), 750);
    runOk("select " + base + "\nrename-chapter Lid\n");
    EXPECT_EQ(made->getName(), "Lid");
    while (stack.canUndo()) stack.undo();
    EXPECT_EQ(root.childCount(), chapters);
}

TEST_F(StructureEditor, AStopAfterParallelMovesOffersThePauseTheyStillNeed) {
    const std::string chapter = std::to_string(rootChapter().childCount() + 1);
    runOk("select\nnew-chapter Overhang\nadd-pause 2000\nrun-simultaneously\nadd-pause 500\n");
    AnimationGroup* made = rootChapter().child(rootChapter().childCount() - 1)->asAnimationGroup();
    EXPECT_EQ(stopOverhang(*made, 1), 1500);
    EXPECT_EQ(stopOverhang(*made, 0), 2000);
    runOk("add-stop");
    ASSERT_EQ(made->childCount(), 4u);
    EXPECT_EQ(static_cast<PauseAnimationObject*>(made->child(2))->delay(), 1500);
    EXPECT_TRUE(made->child(3)->isStop());
    EXPECT_EQ(stopOverhang(*made, 3), 0);  // counting stops at a stop
}

TEST_F(StructureEditor, CutAndPasteKeepOrderAndEachIsOneUndoEntry) {
    runOk("select\nnew-chapter Order\nadd-pause 1\nadd-pause 2\nadd-pause 3\nadd-pause 4\n");
    AnimationGroup* made = rootChapter().child(rootChapter().childCount() - 1)->asAnimationGroup();
    const std::string c = std::to_string(rootChapter().childCount());
    const std::vector<std::string> start = names(*made);
    runOk("select " + c + "/1..2\ncut\nselect " + c + "/2\npaste\n");
    EXPECT_EQ(names(*made), (std::vector<std::string>{start[2], start[3], start[0], start[1]}));
    EXPECT_EQ(stack.undoLabel(), "Undo Paste group");
    stack.undo();
    EXPECT_EQ(names(*made), (std::vector<std::string>{start[2], start[3]}));
    stack.undo();
    EXPECT_EQ(names(*made), start);
    runOk("select " + c + "/2..3\ndelete\n");
    EXPECT_EQ(stack.undoLabel(), "Undo Cut group");
    stack.undo();
    // Copying a chapter that stays in use plays it again through a reference.
    runOk("select " + c + "\ncopy\nselect 1\npaste\n");
    EXPECT_EQ(rootChapter().child(0)->asAnimationGroup()->child(0)->referencedChapter(), made);
}

// The tree's shape rules, and nothing of it in the store of removed steps.
void expectTreeInvariants(const AnimationGroup& chapter, int depth = 0) {
    ASSERT_LT(depth, 50);
    const std::size_t n = chapter.childCount();
    if (n == 0) EXPECT_EQ(chapter.contentKind(), AnimationGroup::Empty);
    for (std::size_t i = 0; i < n; ++i) {
        AnimationAtom* child = chapter.child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->parentChapter(), &chapter);
        EXPECT_FALSE(isDetached(child));
        const bool isChapter = child->asAnimationGroup() != nullptr;
        EXPECT_EQ(chapter.contentKind(), isChapter ? AnimationGroup::HoldsChapters : AnimationGroup::HoldsSteps);
        if (AnimationGroup* played = child->referencedChapter()) {
            const auto& by = played->referencedBy;
            EXPECT_NE(std::find(by.begin(), by.end(), child), by.end());
        }
        if (isChapter) expectTreeInvariants(*child->asAnimationGroup(), depth + 1);
    }
    if (chapter.hasTimeline())
        for (const TimelineEntry* entry : chapter.timeline())
            if (!entry->ref->atom->isElementaryMove()) EXPECT_TRUE(entry->ref->atom->isUsed());
}

// The file as saved. camera: the viewpoint the document was opened with, which showing the
// edited steps flies away from; the light is written relative to the camera, so it goes back first.
std::string savedWithoutStamps(EngineSession& session, ViewPoint* camera = nullptr) {
    if (camera) activate(*camera);
    const std::string path = "/tmp/kinemo_structure_editor_" + std::to_string(::getpid()) + ".iv";
    EXPECT_TRUE(session.write(path));
    std::ifstream in(path, std::ios::binary);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find("kmxHIGHESTINDEX") == std::string::npos && line.rfind("#CreationDate", 0) != 0)
            out += line + "\n";
    std::remove(path.c_str());
    return out;
}

int propertyRuns() {
    if (const char* runs = std::getenv("KINEMO_PROPERTY_RUNS")) return std::max(1, std::atoi(runs));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 30;
#else
    return 300;
#endif
}

// A random command line over the tree as it is now.
std::string randomCommand(std::mt19937& random) {
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    AnimationGroup& root = rootChapter();
    switch (pick(16)) {
        case 0:
        case 1: {
            if (root.childCount() == 0 || pick(8) == 0) return "select";
            const int c = pick(int(root.childCount())) + 1;
            AnimationGroup* chapter = root.child(std::size_t(c - 1))->asAnimationGroup();
            if (!chapter || chapter->childCount() == 0 || pick(4) == 0) return "select " + std::to_string(c);
            const int n = int(chapter->childCount());
            const int first = pick(n) + 1;
            if (pick(2)) return "select " + std::to_string(c) + "/" + std::to_string(first);
            return "select " + std::to_string(c) + "/" + std::to_string(first) + ".." + std::to_string(pick(n) + 1);
        }
        case 2:
            return "cut";
        case 3:
            return "copy";
        case 4:
            return "paste";
        case 5:
            return "delete";
        case 6:
            return "move-up";
        case 7:
            return "move-down";
        case 8:
            return "run-simultaneously";
        case 9:
            return "new-chapter Chapter " + std::to_string(pick(100));
        case 10:
            return "rename-chapter Title " + std::to_string(pick(100));
        case 11:
            return pick(2) ? "add-stop" : "add-pause " + std::to_string(pick(3000));
        case 12:
            return "add-text Text " + std::to_string(pick(100));
        case 13:
            return pick(2) ? "add-appear Part Lid" : "add-disappear Base";
        case 14:
            return "edit-text Edited " + std::to_string(pick(100));
        default:
            return "edit-pause " + std::to_string(pick(3000));
    }
}

TEST(StructureEditorProperty, RandomEditsUndoneSaveTheSameBytesAndRedoneTheEditedOnes) {
    Translator::setCurrentLanguage("English");
    const int runs = propertyRuns();
    for (int seed = 0; seed < runs; ++seed) {
        testing::SessionHost session;
        clearSelection();
        std::mt19937 random{unsigned(seed)};
        ViewPoint* camera = currentViewpoint();
        const std::string before = savedWithoutStamps(session.session(), camera);
        const int length = 1 + int(random() % 25);
        std::string script;
        for (int i = 0; i < length; ++i) {
            const std::string line = randomCommand(random);
            script += line + "\n";
            // Refusals (nothing selected, a first step moved up) are part of the test.
            const ScriptResult r = runEditScript(session, line, "random");
            ASSERT_NE(r.status, 2) << "seed " << seed << ": " << r.message;
            expectTreeInvariants(rootChapter());
            if (::testing::Test::HasFailure()) FAIL() << "seed " << seed << " after:\n" << script;
        }
        UndoableStack& edits = session.session().undoStack();
        const std::string after = savedWithoutStamps(session.session(), camera);
        int undone = 0;
        while (edits.canUndo()) {
            ASSERT_TRUE(session.session().undo()) << "seed " << seed;
            expectTreeInvariants(rootChapter());
            ++undone;
        }
        EXPECT_EQ(edits.current(), -1) << "seed " << seed << ":\n" << script;
        ASSERT_EQ(savedWithoutStamps(session.session(), camera), before) << "seed " << seed << ":\n" << script;
        for (int i = 0; i < undone; ++i) ASSERT_TRUE(session.session().redo()) << "seed " << seed;
        expectTreeInvariants(rootChapter());
        ASSERT_EQ(savedWithoutStamps(session.session(), camera), after) << "seed " << seed << ":\n" << script;
    }
}

}  // namespace
}  // namespace kinemo
