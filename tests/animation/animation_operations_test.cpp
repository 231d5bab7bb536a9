#include "animation/animation_operations.h"

#include <gtest/gtest.h>

#include "animation/animation_group_ref.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "animation/visibility_steps.h"
#include "animation_test_support.h"
#include "core/undoable_stack.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"

namespace kinemo {
namespace {

class AnimationOperations : public testing::AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        undoStack().clear();
    }
    void TearDown() override {
        undoStack().clear();
        AnimationTest::TearDown();
    }
    PauseAnimationObject* pause(AnimationGroup& in, long ms) {
        auto s = std::make_unique<PauseAnimationObject>(nullptr, true, ms);
        PauseAnimationObject* raw = s.get();
        std::unique_ptr<AnimationAtom> a = std::move(s);
        EXPECT_TRUE(in.appendChild(a));
        return raw;
    }
    static std::vector<AnimationAtom*> children(const AnimationGroup& chapter) {
        std::vector<AnimationAtom*> out;
        for (std::size_t i = 0; i < chapter.childCount(); ++i) out.push_back(chapter.child(i));
        return out;
    }
    UndoableStack& stack = undoStack();
};

TEST_F(AnimationOperations, AMoveThatCannotBeDoneIsNotPushedAndLeavesUndoFree) {
    AnimationGroup* first = chapter("first");
    PauseAnimationObject* a = pause(*first, 10);
    EXPECT_TRUE(stack.apply(std::make_unique<RunSimultaneouslyOperation>(a)));
    AnimationGroup* alone = chapter("alone");
    PauseAnimationObject* only = pause(*alone, 20);
    EXPECT_FALSE(moveUp(only, stack));
    EXPECT_FALSE(moveDown(only, stack));
    EXPECT_FALSE(moveUp(nullptr, stack));
    EXPECT_EQ(stack.size(), 1u);
    // The earlier edit can still be taken back.
    stack.undo();
    EXPECT_TRUE(a->dowait);
    // An edit of a kind that has no label is not pushed either.
    auto made = std::make_unique<StopAnimationObject>(nullptr, true);
    AnimationAtom* stop = made.get();
    std::unique_ptr<AnimationAtom> a2 = std::move(made);
    ASSERT_TRUE(alone->appendChild(a2));
    EXPECT_TRUE(editLabel(*stop).empty());
    EXPECT_FALSE(stack.apply(std::make_unique<EditStepOrGroupOperation>(
        stop, std::make_unique<PauseAnimationObject>(nullptr, true, 5), editLabel(*stop))));
    EXPECT_EQ(stack.current(), -1);
    EXPECT_EQ(alone->child(1), stop);
}

TEST_F(AnimationOperations, MovesSwapNeighboursAndUndoPutsThemBack) {
    AnimationGroup* c = chapter("c");
    PauseAnimationObject* a = pause(*c, 1);
    PauseAnimationObject* b = pause(*c, 2);
    ASSERT_TRUE(moveUp(b, stack));
    EXPECT_EQ(children(*c), (std::vector<AnimationAtom*>{b, a}));
    EXPECT_EQ(stack.undoLabel(), "Undo Move 1 Up");
    stack.undo();
    EXPECT_EQ(children(*c), (std::vector<AnimationAtom*>{a, b}));
    stack.redo();
    EXPECT_EQ(children(*c), (std::vector<AnimationAtom*>{b, a}));
}

TEST_F(AnimationOperations, UndoingAViewpointRemovalPutsItBackAtItsPlaceAndRedoRemovesItAgain) {
    GroupNode group;
    auto first = std::make_unique<ViewPoint>();
    auto second = std::make_unique<ViewPoint>();
    auto third = std::make_unique<ViewPoint>();
    ViewPoint* middle = second.get();
    group.addChild(std::move(first));
    group.addChild(std::move(second));
    group.addChild(std::move(third));
    std::unique_ptr<Node> removed = group.removeChild(middle);
    stack.push(std::make_unique<DeleteViewpointOperation>(std::move(removed), &group, 1));
    EXPECT_EQ(stack.undoLabel(), "Undo Remove Viewpoint");
    EXPECT_EQ(group.childCount(), 2u);
    stack.undo();
    ASSERT_EQ(group.childCount(), 3u);
    EXPECT_EQ(group.indexOf(middle), 1);
    EXPECT_EQ(middle->parent(), &group);
    stack.redo();
    EXPECT_EQ(group.childCount(), 2u);
    EXPECT_EQ(group.indexOf(middle), -1);
    stack.undo();
    EXPECT_EQ(group.indexOf(middle), 1);
}

TEST_F(AnimationOperations, RenamingAViewpointIsAChangeOfTheDocument) {
    ViewPoint viewpoint;
    viewpoint.names().addTranslation("Front", Translator::currentLanguage());
    stack.markSaved();
    ASSERT_TRUE(
        stack.apply(std::make_unique<RenameViewpointOperation>(&viewpoint, Translator::currentLanguage(), "Side")));
    EXPECT_TRUE(stack.modified());
    EXPECT_EQ(viewpoint.names().displayText(), "Side");
    stack.undo();
    EXPECT_EQ(viewpoint.names().displayText(), "Front");
    EXPECT_FALSE(stack.modified());
}

TEST_F(AnimationOperations, EditGroupNameRenamesTheChapterInPlaceAndKeepsEveryoneOnIt) {
    AnimationGroup* played = chapter("played");
    pause(*played, 10);
    AnimationGroup* holder = chapter("holder");
    auto ref = std::make_unique<AnimationGroupRef>(nullptr, true);
    ref->setGroup(played);
    AnimationGroupRef* reference = ref.get();
    std::unique_ptr<AnimationAtom> a = std::move(ref);
    ASSERT_TRUE(holder->appendChild(a));
    clipboard() = {played};
    setCurrentSection(played);
    const std::string language = Translator::currentLanguage();
    ASSERT_TRUE(stack.apply(std::make_unique<EditGroupNameOperation>(played, language, "renamed")));
    EXPECT_EQ(stack.undoLabel(), "Undo Edit Animation Group");
    EXPECT_EQ(rootChapter().child(0), played);
    EXPECT_EQ(played->getName(), "renamed");
    EXPECT_EQ(reference->referencedChapter(), played);
    EXPECT_EQ(animationState().currentChapter.load(), played);
    EXPECT_EQ(clipboard().front(), played);
    stack.undo();
    EXPECT_EQ(played->getName(), "played");
    // An empty title changes nothing and is not kept.
    EXPECT_FALSE(stack.apply(std::make_unique<EditGroupNameOperation>(played, language, "")));
}

TEST_F(AnimationOperations, PastingMovesCutStepsClonesUsedStepsAndReferencesUsedChapters) {
    AnimationGroup* source = chapter("source");
    PauseAnimationObject* kept = pause(*source, 10);
    PauseAnimationObject* cut = pause(*source, 20);
    AnimationGroup* target = chapter("target");
    PauseAnimationObject* anchor = pause(*target, 30);

    auto removed = deleteAtom(cut, "cut");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->getName(), "Cut Animation");
    stack.push(std::move(removed));
    ASSERT_TRUE(stack.apply(std::make_unique<PasteAnimationAtomOperation>(cut, anchor)));
    EXPECT_EQ(target->child(1), cut);  // the very step, moved
    EXPECT_EQ(stack.undoLabel(), "Undo Paste Animation");

    ASSERT_TRUE(stack.apply(std::make_unique<PasteAnimationAtomOperation>(kept, anchor)));
    AnimationAtom* copy = target->child(1);
    EXPECT_NE(copy, kept);
    EXPECT_EQ(source->child(0), kept);
    EXPECT_NE(copy->id(), kept->id());
    EXPECT_EQ(static_cast<PauseAnimationObject*>(copy)->delay(), 10);

    ASSERT_TRUE(stack.apply(std::make_unique<PasteAnimationAtomOperation>(source, target)));
    EXPECT_EQ(stack.undoLabel(), "Undo Paste Animation Group");
    AnimationAtom* pasted = target->child(0);
    EXPECT_EQ(pasted->referencedChapter(), source);
    EXPECT_EQ(rootChapter().childCount(), 2u);

    // Everything taken back, the cut step is where it was.
    stack.undo();
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(children(*source), (std::vector<AnimationAtom*>{kept, cut}));
    EXPECT_EQ(children(*target), (std::vector<AnimationAtom*>{anchor}));
}

TEST_F(AnimationOperations, ACutChapterIsPastedItselfAfterAStepHoldingChapter) {
    AnimationGroup* a = chapter("a");
    pause(*a, 1);
    AnimationGroup* b = chapter("b");
    pause(*b, 2);
    stack.push(deleteAtom(a, "cut"));
    EXPECT_EQ(stack.undoLabel(), "Undo Cut Animation Group");
    ASSERT_TRUE(stack.apply(std::make_unique<PasteAnimationAtomOperation>(a, b)));
    EXPECT_EQ(children(rootChapter()), (std::vector<AnimationAtom*>{b, a}));
}

TEST_F(AnimationOperations, TheClipboardAndTheCutStepsGoWithTheDocument) {
    AnimationGroup* c = chapter("c");
    PauseAnimationObject* s = pause(*c, 1);
    auto removed = deleteAtom(s, "cut");
    clipboard() = {s};
    EXPECT_TRUE(isDetached(s));
    resetRootChapter();
    EXPECT_TRUE(clipboard().empty());
    EXPECT_FALSE(isDetached(s));
}

TEST_F(AnimationOperations, AddingToAnEmptyAnimationMakesAChapterThatUndoTakesAway) {
    auto step = std::make_unique<PauseAnimationObject>(nullptr, true, 100);
    AnimationAtom* raw = step.get();
    ASSERT_TRUE(stack.apply(std::make_unique<AddStepOperation>(std::move(step), nullptr)));
    ASSERT_EQ(rootChapter().childCount(), 1u);
    AnimationGroup* made = rootChapter().child(0)->asAnimationGroup();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), "New Animation Group");
    EXPECT_EQ(made->child(0), raw);
    EXPECT_EQ(stack.undoLabel(), "Undo Add Step");
    stack.undo();
    EXPECT_EQ(rootChapter().childCount(), 0u);
    stack.redo();
    EXPECT_EQ(rootChapter().child(0), made);
    EXPECT_EQ(made->child(0), raw);
}

TEST_F(AnimationOperations, AStepForEachPartRunsTogetherAndIsOneUndoEntry) {
    AnimationGroup* c = chapter("c");
    PauseAnimationObject* before = pause(*c, 1);
    pause(*c, 2);
    select(before);
    GroupNode parts[3];
    auto step = std::make_unique<AppearAnimationObject>(nullptr, true);
    const auto added = addSteps(std::move(step), {&parts[0], &parts[1], &parts[2]}, stack);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(stack.size(), 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c->child(i + 1), added[i]);
        EXPECT_EQ(added[i]->getComponent(), &parts[i]);
        EXPECT_EQ(added[i]->dowait, i == 2);
    }
    stack.undo();
    EXPECT_EQ(c->childCount(), 2u);
}

TEST_F(AnimationOperations, RunSimultaneouslyIsUndoable) {
    AnimationGroup* c = chapter("c");
    PauseAnimationObject* s = pause(*c, 1);
    ASSERT_TRUE(stack.apply(std::make_unique<RunSimultaneouslyOperation>(s)));
    EXPECT_FALSE(s->dowait);
    EXPECT_EQ(stack.undoLabel(), "Undo Run Simultaneously");
    stack.undo();
    EXPECT_TRUE(s->dowait);
}

TEST_F(AnimationOperations, AReplacementTakesTheOldStepsPlaceAndUndoPutsItBack) {
    AnimationGroup* c = chapter("c");
    pause(*c, 1);
    PauseAnimationObject* old = pause(*c, 2);
    pause(*c, 3);
    auto fresh = std::make_unique<PauseAnimationObject>(nullptr, true, 5);
    AnimationAtom* raw = fresh.get();
    ASSERT_TRUE(stack.apply(std::make_unique<EditStepOrGroupOperation>(old, std::move(fresh), editLabel(*old))));
    EXPECT_EQ(stack.undoLabel(), "Undo Edit Pause Step");
    EXPECT_EQ(c->child(1), raw);
    stack.undo();
    EXPECT_EQ(c->child(1), old);
}

}  // namespace
}  // namespace kinemo
