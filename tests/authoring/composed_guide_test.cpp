// One guide built twice: through the editors as their windows drive them, and by an edit script.
// Both save the same file, and the guide read back plays as it was composed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "animation/animation_group.h"
#include "animation/colour_steps.h"
#include "animation/editing_selection.h"
#include "animation/move_animation.h"
#include "authoring/colour_editor.h"
#include "authoring/move_composer.h"
#include "authoring/picking.h"
#include "authoring/viewpoint_editor.h"
#include "composer_host.h"
#include "core/undoable_stack.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"
#include "text/translator.h"

namespace kinemo {
namespace {

using testing::distance;
using testing::World;
using testing::worldOf;

constexpr const char* kScript =
    "select\n"
    "new-chapter Assembly\n"
    "workpart Tilted\n"
    "compose\n"
    "add-move 0 0 10 1\n"
    "add-turn 0 1 0 90 2\n"
    "add-screw 1 2 2 720 10 3 -1 4 4\n"
    "commit\n"
    "add-stop\n"
    "add-colour 255 0 0 1\n"
    "add-blink 0 255 0 3 0.2 0.3\n"
    "add-stop\n"
    "camera 10 20 150 0 1 0 10\n"
    "add-viewpoint Detail\n"
    "add-flight Detail 2\n"
    "add-stop\n";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

GroupNode& part(const char* name) {
    std::string error;
    Node* node = findScriptNode(name, error);
    EXPECT_NE(node, nullptr) << error;
    return *node->asGroupNode();
}

void runOk(testing::DocumentHost& host, std::string_view script) {
    const ScriptResult r = host.run(script);
    ASSERT_EQ(r.status, 0) << r.message;
}

void addMotion(MoveComposer& composer, const WorldMotion& w) {
    auto motion = composer.newMotion(w.kind);
    std::string error;
    ASSERT_TRUE(shapeFromWorld(*motion, composer.component(), w, error)) << error;
    composer.acceptMotion(std::move(motion), false);
}

// The guide as the windows make it: each editor is opened, filled in and confirmed.
World buildWithEditors(const std::string& path) {
    testing::DocumentHost host{KINEMO_COMPOSER_PARTS};
    EngineSession& session = host.session();
    runOk(host, "select\nnew-chapter Assembly\n");
    GroupNode& tilted = part("Tilted");
    EXPECT_TRUE(session.picking().workparts().select(tilted, false));
    std::string refusal;
    auto composer = MoveComposer::compose(session, session.picking().workparts().nodes(), refusal);
    EXPECT_NE(composer, nullptr) << refusal;
    WorldMotion move;
    move.vector[2] = 10;
    move.timed = true;
    move.seconds = 1;
    addMotion(*composer, move);
    WorldMotion turn;
    turn.kind = MotionKind::Rotation;
    turn.vector[1] = 1;
    turn.degrees = 90;
    turn.timed = true;
    turn.seconds = 2;
    addMotion(*composer, turn);
    WorldMotion screw;
    screw.kind = MotionKind::Helix;
    screw.vector[0] = 1, screw.vector[1] = 2, screw.vector[2] = 2;
    screw.degrees = 720;
    screw.distance = 10;
    screw.hasCentre = true;
    screw.centre[0] = 3, screw.centre[1] = -1, screw.centre[2] = 4;
    screw.timed = true;
    screw.seconds = 4;
    addMotion(*composer, screw);
    const World composedEnd = worldOf(tilted, {2, 1, 3});
    EXPECT_EQ(composer->commit().status, CommandStatus::Done);
    runOk(host, "add-stop\n");

    auto colour = ColourEditor::forNewStep(session, std::make_unique<ColorAnimationObject>(nullptr, true),
                                           session.picking().workparts().nodes(), refusal);
    colour->setColour(255, 0, 0);
    colour->choose(ColourEntry::TransitionTime, 1);
    EXPECT_EQ(colour->ok().status, CommandStatus::Done);
    auto blink = ColourEditor::forNewStep(session, std::make_unique<BlinkAnimationAtom>(nullptr, true),
                                          session.picking().workparts().nodes(), refusal);
    blink->setColour(0, 255, 0);
    blink->choose(ColourEntry::BlinkCount, 3);
    blink->choose(ColourEntry::OnTime, 0.2);
    blink->choose(ColourEntry::OffTime, 0.3);
    EXPECT_EQ(blink->ok().status, CommandStatus::Done);
    runOk(host, "add-stop\ncamera 10 20 150 0 1 0 10\n");

    auto viewpoint = ViewpointEditor::forNew(session, &tilted, true);
    viewpoint->setName("Detail");
    EXPECT_TRUE(viewpoint->setDuration("2"));
    EXPECT_EQ(viewpoint->ok().status, CommandStatus::Done);
    runOk(host, "add-stop\n");

    // Every entry is taken back and made again, as an author trying them out would.
    UndoableStack& stack = session.undoStack();
    std::size_t undone = 0;
    while (stack.canUndo()) {
        session.undo();
        ++undone;
    }
    for (std::size_t i = 0; i < undone; ++i) session.redo();
    EXPECT_TRUE(session.write(path));
    return composedEnd;
}

void buildWithScript(const std::string& path) {
    testing::DocumentHost host{KINEMO_COMPOSER_PARTS};
    runOk(host, kScript);
    EXPECT_TRUE(host.session().write(path));
}

// The first chapter halted at each of its stops: Tilted's probe, its colour and the camera.
struct Stop {
    World probe;
    Colour colour;
    World camera;
};

std::vector<Stop> stopsOf(const std::string& path) {
    testing::DocumentHost host{path};
    std::vector<Stop> stops;
    AnimationGroup* chapter = chapterList().empty() ? nullptr : chapterList().front();
    EXPECT_NE(chapter, nullptr);
    if (!chapter) return stops;
    setCurrentSection(chapter);
    chapter->rewindChapter();
    GroupNode& tilted = part("Tilted");
    for (int k = 0; k < 3; ++k) {
        chapter->runTo(1.0e30, true, false, false, KindAll, -1, false);
        Stop s;
        s.probe = worldOf(tilted, {2, 1, 3});
        s.colour = tilted.child(0)->asShapeNode()->appearance().material().diffuse();
        float rotation[4];
        if (ViewPoint* camera = host.session().shownViewpoint()) camera->worldPose(s.camera.data(), rotation);
        stops.push_back(s);
    }
    return stops;
}

TEST(ComposedGuide, TheEditorsAndTheScriptMakeTheSameGuideAndItPlaysBackAsComposed) {
    Translator::setCurrentLanguage("English");
    const std::string byEditors = ::testing::TempDir() + "composed_by_editors.iv";
    const std::string byScript = ::testing::TempDir() + "composed_by_script.iv";
    const World composedEnd = buildWithEditors(byEditors);
    buildWithScript(byScript);
    const std::string a = readAll(byEditors), b = readAll(byScript);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);

    const std::vector<Stop> played = stopsOf(byEditors);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_LT(distance(played[0].probe, composedEnd), 2e-2);  // three decimals in the file
    // The blink ends on the colour step's look.
    EXPECT_NEAR(played[1].colour[0], 1.0f, 1e-4);
    EXPECT_NEAR(played[1].colour[1], 0.0f, 1e-4);
    EXPECT_LT(distance(played[2].camera, {10, 20, 150}), 1e-2);
    const std::vector<Stop> scripted = stopsOf(byScript);
    ASSERT_EQ(scripted.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LT(distance(scripted[k].probe, played[k].probe), 1e-6) << k;
        EXPECT_EQ(scripted[k].colour, played[k].colour) << k;
        EXPECT_LT(distance(scripted[k].camera, played[k].camera), 1e-6) << k;
    }
    std::remove(byEditors.c_str());
    std::remove(byScript.c_str());
}

}  // namespace
}  // namespace kinemo
