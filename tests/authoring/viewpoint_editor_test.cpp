#include "authoring/viewpoint_editor.h"

#include <gtest/gtest.h>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/viewpoint_step.h"
#include "composer_host.h"
#include "core/undoable_stack.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "text/translator.h"

namespace kinemo {
namespace {

using testing::distance;
using testing::World;

struct Pose {
    World position;
    std::array<float, 4> rotation;
};

Pose worldPoseOf(ViewPoint& v) {
    Pose p;
    v.worldPose(p.position.data(), p.rotation.data());
    return p;
}

// The same orientation, whatever sign the axis and angle came out with.
double orientationGap(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    auto quat = [](const std::array<float, 4>& r) {
        const double n = std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2]);
        const double s = n > 0 ? std::sin(r[3] / 2) / n : 0;
        return std::array<double, 4>{std::cos(r[3] / 2), r[0] * s, r[1] * s, r[2] * s};
    };
    const auto p = quat(a), q = quat(b);
    const double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
    return 1 - std::fabs(dot);
}

class ViewpointEditing : public ::testing::Test {
protected:
    void SetUp() override { Translator::setCurrentLanguage("English"); }
    GroupNode& part(const char* name) {
        std::string error;
        Node* node = findScriptNode(name, error);
        EXPECT_NE(node, nullptr) << error;
        return *node->asGroupNode();
    }
    void runOk(std::string_view script) {
        const ScriptResult r = host.run(script);
        ASSERT_EQ(r.status, 0) << r.message;
    }
    void placeCameraAt(const World& p, const std::array<float, 4>& r) {
        ASSERT_EQ(placeCamera(host.session(), p.data(), r.data()).status, CommandStatus::Done);
    }

    testing::DocumentHost host{KINEMO_COMPOSER_PARTS};
    UndoableStack& stack = host.session().undoStack();
};

TEST_F(ViewpointEditing, CancelDropsTheCandidateAndShowsTheCameraAsItWas) {
    ViewPoint* camera = host.session().shownViewpoint();
    ASSERT_NE(camera, nullptr);
    placeCameraAt({1, 2, 80}, {0, 1, 0, 0.2f});
    const Pose before = worldPoseOf(*camera);
    const int listed = viewpointCount();
    auto editor = ViewpointEditor::forNew(host.session(), &part("Tilted"), true);
    EXPECT_EQ(editor->name(), "New ViewPoint");
    EXPECT_EQ(editor->movement(), ViewpointEditor::Movement::Fixed);
    EXPECT_TRUE(editor->canMoveWithWorkpart());
    EXPECT_TRUE(editor->setMovement(ViewpointEditor::Movement::MoveWithWorkpart));
    placeCameraAt({40, 0, 0}, {0, 1, 0, 1.5f});  // the author looks around meanwhile
    editor->cancel();
    const Pose after = worldPoseOf(*host.session().shownViewpoint());
    EXPECT_EQ(host.session().shownViewpoint(), camera);
    EXPECT_LT(distance(after.position, before.position), 1e-4);
    EXPECT_LT(orientationGap(after.rotation, before.rotation), 1e-6);
    EXPECT_EQ(viewpointCount(), listed);
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(part("Tilted").childCount(), 1u);

    auto noPart = ViewpointEditor::forNew(host.session(), nullptr, true);
    EXPECT_FALSE(noPart->canMoveWithWorkpart());
    EXPECT_FALSE(noPart->setMovement(ViewpointEditor::Movement::MoveWithWorkpart));
    noPart->cancel();
}

TEST_F(ViewpointEditing, AViewpointThatMovesWithTheWorkpartKeepsTheCameraPoseAndFollowsThePart) {
    GroupNode& tilted = part("Tilted");
    placeCameraAt({3, -2, 60}, {1, 0, 0, -0.4f});
    const Pose camera = worldPoseOf(*host.session().shownViewpoint());
    auto editor = ViewpointEditor::forNew(host.session(), &tilted, true);
    ASSERT_TRUE(editor->setMovement(ViewpointEditor::Movement::MoveWithWorkpart));
    EXPECT_TRUE(editor->durationEnabled());
    EXPECT_TRUE(editor->setDuration("-2"));
    EXPECT_EQ(editor->durationText(), "  0.00");  // never negative
    EXPECT_FALSE(editor->setDuration("soon"));
    ASSERT_TRUE(editor->setDuration("1.25"));
    editor->setName("Close up");
    ViewpointAnimationObject* step = editor->step();
    ASSERT_EQ(editor->ok().status, CommandStatus::Done);
    EXPECT_EQ(stack.undoLabel(), "Undo Add Step");
    ViewPoint* made = step->targetViewpoint();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), &tilted);
    EXPECT_EQ(made->names().displayText(), "Close up");
    EXPECT_DOUBLE_EQ(step->duration(), 1.25);
    made->currentTransform.copyFrom(made->initialTransform);
    const Pose kept = worldPoseOf(*made);
    EXPECT_LT(distance(kept.position, camera.position), 1e-3);
    EXPECT_LT(orientationGap(kept.rotation, camera.rotation), 1e-5);

    // The part moves; the viewpoint goes with it.
    runOk("workpart Tilted\nadd-move 0 0 10\n");
    selectedItem()->parentChapter()->runChapterToEnd();
    const Pose moved = worldPoseOf(*made);
    EXPECT_LT(distance(moved.position, {camera.position[0], camera.position[1], camera.position[2] + 10}), 1e-3);

    runOk("undo\nundo\n");
    EXPECT_EQ(made->parent(), nullptr);  // the step took its viewpoint out
    runOk("redo\n");
    EXPECT_EQ(made->parent(), &tilted);
}

TEST_F(ViewpointEditing, AFixedViewpointHangsUnderTheRoot) {
    auto editor = ViewpointEditor::forNew(host.session(), &part("Tilted"), true);
    ViewpointAnimationObject* step = editor->step();
    ASSERT_EQ(editor->ok().status, CommandStatus::Done);
    ASSERT_NE(step->targetViewpoint(), nullptr);
    EXPECT_EQ(step->targetViewpoint()->parent(), &host.session().scene()->root());
    EXPECT_EQ(editor->ok().status, CommandStatus::Refused);  // a second OK adds nothing
    EXPECT_EQ(stack.size(), 1u);
}

TEST_F(ViewpointEditing, TheLastViewpointLeftIsNeverRemoved) {
    runOk("add-viewpoint Only\n");
    ASSERT_EQ(listedViewpoints().size(), 1u);
    const ScriptResult r = host.run("remove-viewpoint Only");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.message.find("Cannot remove viewpoint because last left!"), std::string::npos);
    EXPECT_EQ(viewpointListLabel(*listedViewpoints().front()), "Only(*)");
}

TEST(ViewpointList, ListsRenamesAndRemovesViewpointsThatNoStepNeeds) {
    Translator::setCurrentLanguage("English");
    testing::DocumentHost host{KINEMO_STATE_GUIDE};
    UndoableStack& stack = host.session().undoStack();
    std::vector<ViewPoint*> list = listedViewpoints();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(viewpointListLabel(*list[0]), "Front(*)");  // both are flown to
    EXPECT_EQ(removalBlocker(*list[1]), "Cannot remove viewpoint because of dependencies in animation!");
    ASSERT_EQ(host.run("add-viewpoint Spare").status, 0);
    list = listedViewpoints();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(viewpointListLabel(*list[2]), "Spare");
    ASSERT_EQ(host.run("rename-viewpoint Spare Extra").status, 0);
    EXPECT_EQ(stack.undoLabel(), "Undo Rename Viewpoint");
    std::string error;
    EXPECT_EQ(findViewpoint("Extra", error), list[2]);
    EXPECT_EQ(findViewpoint("2", error), list[2]);
    EXPECT_EQ(findViewpoint("3", error), nullptr);
    EXPECT_EQ(findViewpoint("Nowhere", error), nullptr);

    EXPECT_EQ(host.run("remove-viewpoint 0").status, 1);
    ASSERT_EQ(host.run("remove-viewpoint Extra").status, 0);
    EXPECT_EQ(stack.undoLabel(), "Undo Remove Viewpoint");
    EXPECT_EQ(listedViewpoints().size(), 2u);
    ASSERT_EQ(host.run("undo").status, 0);
    ASSERT_EQ(listedViewpoints().size(), 3u);
    ASSERT_EQ(host.run("select 1/1\nadd-flight Extra 2.5").status, 0);
    auto* flight = dynamic_cast<ViewpointAnimationObject*>(selectedItem());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->targetViewpoint(), list[2]);
    EXPECT_DOUBLE_EQ(flight->duration(), 2.5);
    EXPECT_EQ(host.run("remove-viewpoint Extra").status, 1);
    for (std::string_view bad :
         {"add-flight 9", "add-flight Extra -1", "add-flight Extra soon", "rename-viewpoint 7 X"})
        EXPECT_EQ(host.run(bad).status, 2) << bad;

    // Editing the flight: its viewpoint is shown, its place is fixed, its duration and name change.
    std::string refusal;
    auto editor = ViewpointEditor::forEdit(host.session(), *flight, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    EXPECT_EQ(host.session().shownViewpoint(), list[2]);
    EXPECT_EQ(editor->name(), "Extra");
    EXPECT_EQ(editor->movement(), ViewpointEditor::Movement::Fixed);
    EXPECT_FALSE(editor->movementEditable());
    EXPECT_EQ(editor->durationText(), "  2.50");
    ASSERT_TRUE(editor->setDuration("4"));
    editor->setName("Top");
    ASSERT_EQ(editor->ok().status, CommandStatus::Done);
    EXPECT_EQ(stack.undoLabel(), "Undo Edit Viewpoint Step");
    EXPECT_EQ(list[2]->names().displayText(), "Top");
    auto* edited = dynamic_cast<ViewpointAnimationObject*>(flight->parentChapter() ? flight : nullptr);
    EXPECT_EQ(edited, nullptr);  // replaced by its edited copy
    ASSERT_EQ(host.run("undo").status, 0);
    EXPECT_EQ(list[2]->names().displayText(), "Extra");
    EXPECT_DOUBLE_EQ(flight->duration(), 2.5);
}

}  // namespace
}  // namespace kinemo
