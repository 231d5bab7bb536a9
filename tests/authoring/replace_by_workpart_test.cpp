#include "authoring/replace_by_workpart.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "animation/animation_atom.h"
#include "animation/animation_group.h"
#include "authoring/edit_script.h"
#include "authoring/picking.h"
#include "core/undoable_stack.h"
#include "session_host.h"

namespace kinemo {
namespace {

void collect(AnimationGroup& chapter, std::vector<AnimationAtom*>& out) {
    for (std::size_t i = 0; i < chapter.childCount(); ++i) {
        AnimationAtom* step = chapter.child(i);
        if (AnimationGroup* g = step->asAnimationGroup()) {
            collect(*g, out);
        } else {
            out.push_back(step);
        }
    }
}

std::vector<AnimationAtom*> allSteps() {
    std::vector<AnimationAtom*> out;
    collect(rootChapter(), out);
    return out;
}

std::vector<Node*> components() {
    std::vector<Node*> out;
    for (AnimationAtom* s : allSteps()) out.push_back(s->getComponent());
    return out;
}

Node* named(const char* name) {
    std::string error;
    return findScriptNode(name, error);
}

TEST(ReplaceByWorkpart, StepsWithAComponentAnimateTheWorkpartAsOneUndoableEdit) {
    testing::SessionHost host;
    const std::vector<Node*> before = components();
    const std::vector<AnimationAtom*> range = allSteps();
    std::size_t animated = 0;
    for (Node* n : before) animated += n != nullptr;
    ASSERT_GT(animated, 1u);
    Node* lid = named("Lid");
    host.session().picking().workparts().select(*lid, false);
    EXPECT_EQ(replaceAnimatedObjectByWorkpart(range, host.session().picking().workparts(), undoStack()), "");
    const std::vector<Node*> after = components();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] ? lid : nullptr) << i;
    ASSERT_NE(undoStack().top(), nullptr);
    EXPECT_EQ(undoStack().top()->getName(), "Replace step");
    ASSERT_TRUE(host.session().undo());
    EXPECT_EQ(components(), before);
    EXPECT_EQ(allSteps(), range);
    ASSERT_TRUE(host.session().redo());
    EXPECT_EQ(components(), after);
}

TEST(ReplaceByWorkpart, RefusesWithoutExactlyOneWorkpartOrWithoutAnimatedSteps) {
    testing::SessionHost host;
    WorkpartSelection& selection = host.session().picking().workparts();
    const std::vector<AnimationAtom*> range = allSteps();
    EXPECT_EQ(replaceAnimatedObjectByWorkpart(range, selection, undoStack()), "Select workpart");
    selection.select(*named("Lid"), false);
    selection.select(*named("Base"), true);
    EXPECT_EQ(replaceAnimatedObjectByWorkpart(range, selection, undoStack()), "Cannot handle multiple workparts");
    selection.select(*named("Lid"), false);
    std::vector<AnimationAtom*> texts;
    for (AnimationAtom* s : range)
        if (!s->getComponent()) texts.push_back(s);
    EXPECT_EQ(replaceAnimatedObjectByWorkpart(texts, selection, undoStack()), "No steps were modified");
    EXPECT_FALSE(undoStack().canUndo());
}

TEST(ReplaceByWorkpart, TheEditScriptReplacesThePartOfEveryStepThatAnimatesIt) {
    testing::SessionHost host;
    const std::vector<Node*> before = components();
    Node* part = named("Part");
    const long moved = std::count(before.begin(), before.end(), part);
    ASSERT_GT(moved, 0);
    const ScriptResult r = runEditScript(host, "workpart Base\nreplace-by-workpart Part\n", "s");
    ASSERT_EQ(r.status, 0) << r.message;
    const std::vector<Node*> now = components();
    EXPECT_EQ(std::count(now.begin(), now.end(), part), 0);
    EXPECT_EQ(std::count(now.begin(), now.end(), named("Base")),
              moved + std::count(before.begin(), before.end(), named("Base")));
    const ScriptResult again = runEditScript(host, "replace-by-workpart Part\n", "s");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.message, "s:1: No steps were modified");
}

}  // namespace
}  // namespace kinemo
