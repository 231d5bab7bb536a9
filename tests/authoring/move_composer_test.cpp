#include "authoring/move_composer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/motion_data.h"
#include "animation/move_animation.h"
#include "animation/playback.h"
#include "authoring/colour_editor.h"
#include "authoring/picking.h"
#include "authoring/viewpoint_editor.h"
#include "geometry/shape_node.h"
#include "authoring/step_commands.h"
#include "composer_host.h"
#include "core/definitions.h"
#include "core/undoable_stack.h"
#include "scene/group_node.h"

namespace kinemo {
namespace {

using testing::distance;
using testing::rigid;
using testing::World;
using testing::worldOf;

// Points spread over the parts' boxes and beyond.
const World kProbes[] = {{0, 0, 0}, {2, 1, 3}, {-2, 1, -3}, {1.5, -0.5, 0.25}, {10, -4, 7}};

class Composer : public ::testing::Test {
protected:
    GroupNode& part(const char* name) {
        std::string error;
        Node* node = findScriptNode(name, error);
        EXPECT_NE(node, nullptr) << error;
        return *node->asGroupNode();
    }
    std::unique_ptr<MoveComposer> composeFor(GroupNode& g) {
        std::string refusal;
        auto c = MoveComposer::compose(host.session(), {&g}, refusal);
        EXPECT_NE(c, nullptr) << refusal;
        return c;
    }
    std::vector<World> worldProbes(GroupNode& g) {
        std::vector<World> out;
        for (const World& p : kProbes) out.push_back(worldOf(g, p));
        return out;
    }
    void runOk(std::string_view script) {
        const ScriptResult r = host.run(script);
        ASSERT_EQ(r.status, 0) << r.message;
    }
    // An added step is shown at its start; its chapter played to the end shows it done.
    void playToEnd() {
        AnimationAtom* step = selectedItem();
        ASSERT_NE(step, nullptr);
        ASSERT_NE(step->parentChapter(), nullptr);
        step->parentChapter()->runChapterToEnd();
    }

    testing::DocumentHost host{KINEMO_COMPOSER_PARTS};
    UndoableStack& stack = host.session().undoStack();
};

TEST_F(Composer, AHelixOfTwoTurnsAboutATiltedAxisFollowsTheScrewMotionAtEveryWeight) {
    GroupNode& tilted = part("Tilted");
    const std::vector<World> before = worldProbes(tilted);
    auto composer = composeFor(tilted);
    std::unique_ptr<MoveObject> helix = composer->newMotion(MotionKind::Helix);
    WorldMotion w;
    w.kind = MotionKind::Helix;
    w.vector[0] = 1, w.vector[1] = 2, w.vector[2] = 2;  // length 3
    w.degrees = 720;
    w.distance = 10;
    w.hasCentre = true;
    w.centre[0] = 3, w.centre[1] = -1, w.centre[2] = 4;
    w.timed = true;
    w.seconds = 4;
    std::string error;
    ASSERT_TRUE(shapeFromWorld(*helix, tilted, w, error)) << error;
    EXPECT_NEAR(helix->getRunTime(), 4.0, 1e-6);
    for (double weight : {0.0, 0.125, 0.25, 0.5, 0.8, 1.0}) {
        helix->applyWeight(helix->getRef(), weight);
        const World shift{weight * 10 / 3, weight * 20 / 3, weight * 20 / 3};
        for (std::size_t i = 0; i < before.size(); ++i) {
            const World expected = rigid(before[i], {1, 2, 2}, weight * 720, {3, -1, 4}, shift);
            EXPECT_LT(distance(worldOf(tilted, kProbes[i]), expected), 2e-3) << "weight " << weight << " probe " << i;
        }
    }
    composer->acceptMotion(std::move(helix), false);
    const World end = rigid(before[1], {1, 2, 2}, 720, {3, -1, 4}, {10.0 / 3, 20.0 / 3, 20.0 / 3});
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), end), 2e-3);
    composer->cancel();
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), before[1]), 1e-4);
}

TEST_F(Composer, ATurnOfAPinInATurnedScaledHolderKeepsTheWorldAxisAndCentre) {
    GroupNode& pin = part("Pin");
    const std::vector<World> before = worldProbes(pin);
    runOk("workpart Pin\nadd-turn 0 1 1 75 -2 12 5 2.5\n");
    playToEnd();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(distance(worldOf(pin, kProbes[i]), rigid(before[i], {0, 1, 1}, 75, {-2, 12, 5})), 2e-3) << i;
    // A move given in the world moves the pin by that much in the world, whatever its frame.
    const World turned = worldOf(pin, kProbes[1]);
    runOk("add-move 3 -4 12\n");
    playToEnd();
    const World moved = worldOf(pin, kProbes[1]);
    EXPECT_LT(distance(moved, {turned[0] + 3, turned[1] - 4, turned[2] + 12}), 2e-3);
    runOk("undo\nundo\n");
    EXPECT_LT(distance(worldOf(pin, kProbes[1]), before[1]), 1e-3);
}

TEST_F(Composer, ScalingAboutThePartsMiddleKeepsTheMiddleWhereItWas) {
    GroupNode& tilted = part("Tilted");
    const World middle = worldOf(tilted, {0, 0, 0});  // the box is centred on the part's origin
    const World corner = worldOf(tilted, {2, 1, 3});
    runOk("workpart Tilted\nadd-scale 3 1.5\n");
    playToEnd();
    EXPECT_LT(distance(worldOf(tilted, {0, 0, 0}), middle), 1e-3);
    const World grown{middle[0] + 3 * (corner[0] - middle[0]), middle[1] + 3 * (corner[1] - middle[1]),
                      middle[2] + 3 * (corner[2] - middle[2])};
    EXPECT_LT(distance(worldOf(tilted, {2, 1, 3}), grown), 2e-3);
}

TEST_F(Composer, AComposedStepPlaysForwardAndBackwardThroughTheSamePoses) {
    GroupNode& tilted = part("Tilted");
    const std::vector<World> start = worldProbes(tilted);
    runOk(
        "workpart Tilted\ncompose\nadd-move 0 0 10 1\nadd-turn 0 1 0 90 2\nadd-screw 1 0 0 360 5 0 0 0 1\n"
        "add-scale 2 1\n");
    // The composer shows the container's end until the commit.
    const std::vector<World> end = worldProbes(tilted);
    runOk("commit");
    AnimationAtom* step = selectedItem();
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->moveCount(), 4u);
    EXPECT_NEAR(step->getRunTime(), 5.0, 1e-3);
    AnimationGroup* chapter = step->parentChapter();
    ASSERT_NE(chapter, nullptr);
    ASSERT_TRUE(chapter->hasTimeline());
    const double length = chapter->getRunTime();
    std::vector<std::vector<World>> forward;
    chapter->rewindChapter();
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), start[1]), 1e-3);
    const double times[] = {0.4, 1.7, 2.9, 3.6, 4.5};
    for (double t : times) {
        chapter->runTo(t, true, true, false, KindAll, -1, false);
        forward.push_back(worldProbes(tilted));
    }
    chapter->runTo(length + 1, true, true, false, KindAll, -1, false);
    for (std::size_t i = 0; i < end.size(); ++i) EXPECT_LT(distance(worldOf(tilted, kProbes[i]), end[i]), 2e-3);
    for (int k = int(std::size(times)) - 1; k >= 0; --k) {
        chapter->runTo(times[k], false, true, false, KindAll, -1, false);
        for (std::size_t i = 0; i < end.size(); ++i)
            EXPECT_LT(distance(worldOf(tilted, kProbes[i]), forward[std::size_t(k)][i]), 2e-3) << times[k];
    }
    chapter->runTo(-1, false, true, false, KindAll, -1, false);
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), start[1]), 2e-3);
    EXPECT_EQ(stack.undoLabel(), "Undo Add Step");
}

TEST_F(Composer, RemovingAndEditingTheLastSubStepAndCancellingLeaveThePoseTheAuthorExpects) {
    GroupNode& tilted = part("Tilted");
    const World start = worldOf(tilted, kProbes[1]);
    auto composer = composeFor(tilted);
    std::string refusal;
    EXPECT_FALSE(composer->removeLast(refusal));
    EXPECT_EQ(refusal, "No more steps to remove");
    EXPECT_EQ(composer->editLast(refusal), nullptr);
    EXPECT_EQ(refusal, "No Steps to edit");

    auto add = [&](const char* script) {
        // The sub-steps of the open composition, shaped as the script would shape them.
        WorldMotion w;
        w.kind = script[0] == 'm' ? MotionKind::Translation : MotionKind::Rotation;
        if (w.kind == MotionKind::Translation)
            w.vector[2] = 7;
        else
            w.vector[1] = 1, w.degrees = 45;
        auto m = composer->newMotion(w.kind);
        std::string error;
        ASSERT_TRUE(shapeFromWorld(*m, tilted, w, error)) << error;
        composer->acceptMotion(std::move(m), false);
    };
    add("move");
    const World afterMove = worldOf(tilted, kProbes[1]);
    add("turn");
    const World end = worldOf(tilted, kProbes[1]);

    // Editing the last sub-step shows its start; cancelling the kind window shows the end again.
    std::unique_ptr<MoveObject> copy = composer->editLast(refusal);
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), afterMove), 1e-3);
    composer->discardMotion(std::move(copy));
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), end), 1e-3);
    EXPECT_EQ(composer->motionCount(), 2u);

    // Accepted in replacing mode, the edited copy takes the last one's place.
    copy = composer->editLast(refusal);
    auto* turn = dynamic_cast<RotationAnimationObject*>(copy.get());
    ASSERT_NE(turn, nullptr);
    turn->rot[3] = 0;  // a turn of nothing: the end is where the move ends
    composer->acceptMotion(std::move(copy), true);
    EXPECT_EQ(composer->motionCount(), 2u);
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), afterMove), 1e-3);

    EXPECT_TRUE(composer->removeLast(refusal));
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), afterMove), 1e-3);
    composer->cancel();
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), start), 1e-4);
    EXPECT_EQ(stack.size(), 0u);
}

TEST_F(Composer, AnEmptyContainerIsNeverCommittedNeitherNewNorEdited) {
    GroupNode& tilted = part("Tilted");
    auto composer = composeFor(tilted);
    EXPECT_EQ(composer->commit().status, CommandStatus::Refused);
    EXPECT_EQ(stack.size(), 0u);
    composer->cancel();

    runOk("workpart Tilted\nadd-move 1 2 3\n");
    auto* step = dynamic_cast<MoveAnimationObject*>(selectedItem());
    ASSERT_NE(step, nullptr);
    const std::size_t entries = stack.size();
    std::string refusal;
    auto editor = MoveComposer::edit(host.session(), *step, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    EXPECT_TRUE(editor->editing());
    EXPECT_TRUE(editor->removeLast(refusal));
    const CommandOutcome outcome = editor->commit();
    EXPECT_EQ(outcome.status, CommandStatus::Refused);
    EXPECT_EQ(outcome.message, "No moves");
    EXPECT_EQ(stack.size(), entries);
    editor->cancel();
    EXPECT_EQ(step->moveCount(), 1u);
    EXPECT_EQ(runCommand(host, CommandId::StepCommit).status, CommandStatus::Refused);
    runOk("compose");
    EXPECT_EQ(runCommand(host, CommandId::StepCommit).status, CommandStatus::Refused);
}

TEST_F(Composer, EditingAStepReplacesItAsOneUndoEntryAndCancelLeavesItAsItWas) {
    GroupNode& tilted = part("Tilted");
    runOk("workpart Tilted\nadd-move 0 5 0 1\n");
    auto* step = dynamic_cast<MoveAnimationObject*>(selectedItem());
    ASSERT_NE(step, nullptr);
    playToEnd();
    const World end = worldOf(tilted, kProbes[1]);
    std::string refusal;
    auto editor = MoveComposer::edit(host.session(), *step, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), end), 1e-3);
    auto turn = editor->newMotion(MotionKind::Rotation);
    WorldMotion w;
    w.kind = MotionKind::Rotation;
    w.vector[2] = 1;
    w.degrees = 30;
    ASSERT_TRUE(shapeFromWorld(*turn, tilted, w, refusal)) << refusal;
    editor->acceptMotion(std::move(turn), false);
    editor->cancel();
    EXPECT_EQ(step->moveCount(), 1u);
    EXPECT_LT(distance(worldOf(tilted, kProbes[1]), end), 1e-3);

    editor = MoveComposer::edit(host.session(), *step, refusal);
    turn = editor->newMotion(MotionKind::Rotation);
    ASSERT_TRUE(shapeFromWorld(*turn, tilted, w, refusal)) << refusal;
    editor->acceptMotion(std::move(turn), false);
    const std::size_t entries = stack.size();
    ASSERT_EQ(editor->commit().status, CommandStatus::Done);
    EXPECT_EQ(stack.size(), entries + 1);
    EXPECT_EQ(stack.undoLabel(), "Undo Edit Move Step");
    EXPECT_FALSE(step->isUsed());  // the edited copy took its place
    host.session().undo();
    EXPECT_TRUE(step->isUsed());
}

TEST_F(Composer, APreviewIsFinishedAndWaitedForBeforeEveryChangeCommitAndClose) {
    GroupNode& tilted = part("Tilted");
    auto composer = composeFor(tilted);
    std::vector<std::thread> threads;
    std::atomic<int> steps{0};
    // A render thread of its own: it plays the event until the event is finished.
    composer->setPreviewSink([&](std::shared_ptr<V_EventAnimation> event) {
        threads.emplace_back([event, &steps] {
            while (!event->isFinished()) {
                event->execute();
                ++steps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        return true;
    });
    auto add = [&](double z) {
        auto m = composer->newMotion(MotionKind::Translation);
        WorldMotion w;
        w.vector[2] = z;
        w.timed = true;
        w.seconds = 1000;  // never ends by itself in this test
        std::string error;
        ASSERT_TRUE(shapeFromWorld(*m, tilted, w, error)) << error;
        composer->acceptMotion(std::move(m), false);
    };
    add(5);
    add(6);
    auto waitForSteps = [&] {
        const int seen = steps;
        while (steps < seen + 3) std::this_thread::yield();
    };
    std::string refusal;
    ASSERT_TRUE(composer->startPreview());
    waitForSteps();
    EXPECT_TRUE(composer->previewRunning());
    EXPECT_TRUE(composer->removeLast(refusal));  // deletes the motion the preview was playing
    EXPECT_FALSE(composer->previewRunning());

    auto single = composer->newMotion(MotionKind::Rotation);
    WorldMotion slowTurn;
    slowTurn.kind = MotionKind::Rotation;
    slowTurn.vector[2] = 1;
    slowTurn.degrees = 30;
    slowTurn.timed = true;
    slowTurn.seconds = 1000;
    ASSERT_TRUE(shapeFromWorld(*single, tilted, slowTurn, refusal)) << refusal;
    ASSERT_TRUE(composer->startPreview(single.get()));
    waitForSteps();
    composer->discardMotion(std::move(single));
    EXPECT_FALSE(composer->previewRunning());

    ASSERT_TRUE(composer->startPreview());
    waitForSteps();
    EXPECT_EQ(composer->commit().status, CommandStatus::Done);
    EXPECT_FALSE(composer->previewRunning());

    composer = composeFor(tilted);
    composer->setPreviewSink([&](std::shared_ptr<V_EventAnimation> event) {
        threads.emplace_back([event] {
            while (!event->isFinished()) event->execute();
        });
        return true;
    });
    add(2);
    ASSERT_TRUE(composer->startPreview());
    composer.reset();  // closing the window
    for (std::thread& t : threads) t.join();
}

TEST_F(Composer, WorldValuesShapedIntoAMotionReadBackTheSameAtItsStart) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-20, 20);
    for (const char* name : {"Tilted", "Pin"}) {
        GroupNode& g = part(name);
        auto composer = composeFor(g);
        for (int round = 0; round < 40; ++round) {
            WorldMotion w;
            w.kind = MotionKind(round % 4);
            for (double& v : w.vector) v = coordinate(random);
            w.degrees = coordinate(random) * 20;
            w.distance = coordinate(random);
            w.hasAlong = round % 3 == 0;
            for (double& v : w.along) v = coordinate(random);
            w.factor = 0.25 + std::fabs(coordinate(random)) / 5;
            w.hasCentre = true;
            for (double& v : w.centre) v = coordinate(random);
            w.timed = round % 2 == 0;
            w.seconds = 0.5 + std::fabs(coordinate(random));
            auto motion = composer->newMotion(w.kind);
            std::string error;
            ASSERT_TRUE(composer->reshape(*motion, w, error)) << error;
            // Shaped again from its end pose: the same motion, since shaping works at its start.
            ASSERT_TRUE(composer->reshape(*motion, w, error)) << error;
            motion->setToStart(motion->getRef());
            const WorldMotion back = describeInWorld(*motion, g);
            const double n = std::hypot(w.vector[0], w.vector[1], w.vector[2]);
            const double m = std::hypot(back.vector[0], back.vector[1], back.vector[2]);
            for (int i = 0; i < 3; ++i) {
                if (w.kind == MotionKind::Translation) EXPECT_NEAR(back.vector[i], w.vector[i], 1e-3);
                if (w.kind == MotionKind::Rotation || w.kind == MotionKind::Helix)
                    EXPECT_NEAR(back.vector[i] / m, w.vector[i] / n, 1e-4);
                if (w.kind != MotionKind::Translation) EXPECT_NEAR(back.centre[i], w.centre[i], 2e-3);
            }
            if (w.kind == MotionKind::Rotation || w.kind == MotionKind::Helix)
                EXPECT_NEAR(back.degrees, w.degrees, 1e-2);
            if (w.kind == MotionKind::Helix) EXPECT_NEAR(back.distance, std::fabs(w.distance), 1e-3);
            if (w.kind == MotionKind::Scale) EXPECT_NEAR(back.factor, w.factor, 1e-5);
            EXPECT_EQ(back.timed, w.timed);
            if (w.timed) EXPECT_NEAR(back.seconds, w.seconds, 0.05 * w.seconds);
            composer->discardMotion(std::move(motion));
        }
        composer->cancel();
    }
}

TEST_F(Composer, SpeedSliderPositionsAndSpeedsMapBackToEachOther) {
    const StepTimeRange range{0.25, 4.0};
    for (double amount : {0.01, 1.0, 3.14159, 100.0, 12345.0})
        for (int p = 0; p <= 200; p += 7) {
            const float speed = speedForSlider(amount, p, range);
            EXPECT_GT(speed, 0.0f);
            EXPECT_NEAR(sliderForSpeed(amount, speed, range), p, 2) << amount << " at " << p;
        }
    // Position 100 is the shortest regular step time, 0 the longest.
    EXPECT_NEAR(speedForSlider(100, 100, range), 400.0f, 1e-3);
    EXPECT_NEAR(speedForSlider(100, 0, range), 25.0f, 1e-3);
    EXPECT_EQ(speedForSlider(123.0, 100, range), 490.0f);  // two significant digits
    EXPECT_EQ(sliderForSpeed(1.0, 1.0e30f, range), 200);
    EXPECT_EQ(sliderForSpeed(1.0, 1.0e-30f, range), 0);
}

TEST_F(Composer, ScriptLinesRefuseMotionsThatAreNoneAndTakeOptionalCentresAndSeconds) {
    runOk("workpart Tilted\n");
    for (std::string_view bad : {"add-move 0 0 0", "add-move 1 2 3 -1", "add-turn 0 0 0 30", "add-turn 0 0 1 0",
                                 "add-turn 0 0 1 30 1 2", "add-turn 0 0 1 200000", "add-screw 0 0 1 0 0", "add-scale 0",
                                 "add-scale -2", "add-move 1 x 3", "add-turn 0 0 1 30 1 2 3 4 5"})
        EXPECT_EQ(host.run(bad).status, 2) << bad;
    EXPECT_EQ(stack.size(), 0u);
    runOk("add-turn 0 0 1 90 2\n");
    auto* step = dynamic_cast<MoveAnimationObject*>(selectedItem());
    ASSERT_NE(step, nullptr);
    EXPECT_NEAR(step->getRunTime(), 2.0, 1e-3);
    runOk("add-turn 0 0 1 90 1 1 1\n");
    step = dynamic_cast<MoveAnimationObject*>(selectedItem());
    ASSERT_NE(step, nullptr);
    EXPECT_GT(step->move(0)->speed, kInstantSpeed);  // no seconds: at once
    EXPECT_EQ(runCommand(host, CommandId::StepAddMove, {"1", "2", "3"}).status, CommandStatus::Done);
    runOk("workpart 0\n");
    EXPECT_EQ(host.run("add-move 1 0 0").status, 1);  // the top group stays where it is
}

TEST_F(Composer, DataMarkedGlobalMovesThePartAlongTheWorldAxes) {
    GroupNode& pin = part("Pin");
    const std::string path = ::testing::TempDir() + "composer_global_motion.txt";
    {
        std::ofstream out(path);
        out << "defaultcenter nojump global all\n0 0 0 0 0 0 1 0\n1 10 0 0 0 0 1 0\n";
    }
    const World before = worldOf(pin, kProbes[1]);
    auto composer = composeFor(pin);
    ASSERT_TRUE(composer->addMotionFile(path));
    EXPECT_EQ(composer->motionCount(), 1u);
    EXPECT_LT(distance(worldOf(pin, kProbes[1]), {before[0] + 10, before[1], before[2]}), 2e-3);
    composer->cancel();
    std::remove(path.c_str());
}

TEST_F(Composer, AScriptCompositionDoesNotOutliveItsDocument) {
    runOk("workpart Tilted\ncompose\nadd-move 1 0 0\n");
    ASSERT_NE(scriptComposition(host.session()), nullptr);
    ASSERT_TRUE(host.session().open(KINEMO_COMPOSER_PARTS, EngineSession::OpenFor::Reading));
    EXPECT_EQ(scriptComposition(host.session()), nullptr);
    EXPECT_EQ(host.run("commit").status, 1);
    runOk("workpart Tilted\ncompose\nadd-move 1 0 0\ncommit\n");
}

TEST_F(Composer, TheAlignBoxReachesThePreferenceOnCommitAndCancelAndTheClonesFollowIt) {
    preferencesFile().setFloat("AlignClonesGlobally", 0.0f);
    GroupNode& tilted = part("Tilted");
    GroupNode& pin = part("Pin");
    std::string refusal;
    auto composer = MoveComposer::compose(host.session(), {&tilted, &pin}, refusal);
    ASSERT_NE(composer, nullptr) << refusal;
    EXPECT_FALSE(composer->alignClones);
    composer->alignClones = true;
    auto move = composer->newMotion(MotionKind::Translation);
    WorldMotion w;
    w.vector[0] = 6;
    ASSERT_TRUE(shapeFromWorld(*move, tilted, w, refusal)) << refusal;
    composer->acceptMotion(std::move(move), false);
    const World pinBefore = worldOf(pin, kProbes[1]);
    ASSERT_EQ(composer->commit().status, CommandStatus::Done);
    EXPECT_GT(preferencesFile().getFloat("AlignClonesGlobally", 0.0f), 0.5f);
    // One step per workpart; with the box on, the pin's clone moves the same way in the world.
    AnimationGroup* chapter = selectedItem()->parentChapter();
    ASSERT_EQ(chapter->childCount(), 2u);
    chapter->runChapterToEnd();
    EXPECT_LT(distance(worldOf(pin, kProbes[1]), {pinBefore[0] + 6, pinBefore[1], pinBefore[2]}), 2e-3);

    composer = composeFor(tilted);
    EXPECT_TRUE(composer->alignClones);
    composer->alignClones = false;
    composer->cancel();
    EXPECT_LT(preferencesFile().getFloat("AlignClonesGlobally", 1.0f), 0.5f);
}

TEST_F(Composer, EditorsOpenWhenAnotherDocumentIsReadTouchNothingOfIt) {
    GroupNode& tilted = part("Tilted");
    auto composer = composeFor(tilted);
    auto move = composer->newMotion(MotionKind::Translation);
    std::string refusal;
    auto colour = ColourEditor::forParts(host.session(), {&tilted}, refusal);
    ASSERT_NE(colour, nullptr) << refusal;
    colour->setColour(0, 0, 0);
    auto viewpoint = ViewpointEditor::forNew(host.session(), &tilted, true);
    ASSERT_TRUE(host.session().open(KINEMO_COMPOSER_PARTS, EngineSession::OpenFor::Reading));
    // The old parts are gone: every editor stays away from them.
    EXPECT_TRUE(composer->stale());
    composer->discardMotion(std::move(move));
    EXPECT_EQ(composer->commit().status, CommandStatus::Refused);
    composer->cancel();
    EXPECT_EQ(colour->ok().status, CommandStatus::Refused);
    EXPECT_EQ(viewpoint->ok().status, CommandStatus::Refused);
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(part("Tilted").child(0)->asShapeNode()->appearance().material().baseDiffuse()[2], 0.6f);
}

TEST_F(Composer, OnlyRegularFilesAreReadAsMotionData) {
    auto composer = composeFor(part("Tilted"));
    // A device would be read forever, a folder not at all.
    for (const std::string& path : {std::string("/dev/zero"), ::testing::TempDir(), ::testing::TempDir() + "none.txt"})
        EXPECT_FALSE(composer->addMotionFile(path)) << path;
    EXPECT_EQ(composer->motionCount(), 0u);
    composer->cancel();
}

}  // namespace
}  // namespace kinemo
