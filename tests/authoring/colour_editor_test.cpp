/*
 * Tests the colour editor, which edits a new colour or blink step, recolours parts directly, or
 * changes the scene's background colour. Edits are shown at once, cancel restores what was there,
 * and OK commits one undoable entry. OK on a direct recolouring leaves a barrier that nothing can
 * be undone past. Field and script values are clamped or rejected by the same rules, and the
 * script lines add-colour, add-blink and background-color are checked against them. The
 * ColourEditing fixture opens a document of parts and reaches its undo stack through the session.
 */
#include "authoring/colour_editor.h"

#include <gtest/gtest.h>

#include "animation/animation_group.h"
#include "animation/colour_steps.h"
#include "animation/editing_selection.h"
#include "authoring/picking.h"
#include "composer_host.h"
#include "core/undoable_stack.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"

namespace kinemo {
namespace {

class ColourEditing : public ::testing::Test {
protected:
    // Finds a node by its script name and returns it as a group. A missing name is reported
    // through EXPECT_NE.
    GroupNode& part(const char* name) {
        std::string error;
        Node* node = findScriptNode(name, error);
        EXPECT_NE(node, nullptr) << error;
        return *node->asGroupNode();
    }
    // Assumes the group's first child is a shape, and returns that shape's material.
    static Material& materialBelow(GroupNode& g) { return g.child(0)->asShapeNode()->appearance().material(); }
    void runOk(std::string_view script) {
        const ScriptResult r = host.run(script);
        ASSERT_EQ(r.status, 0) << r.message;
    }
    std::size_t stepsIn(const AnimationGroup& chapter) { return chapter.childCount(); }

    testing::DocumentHost host{KINEMO_COMPOSER_PARTS};
    // Declared after host so that host is built first, since this reference is taken from host's
    // session.
    UndoableStack& stack = host.session().undoStack();
};

TEST(ColourFields, AreWholeNumbersClampedTo0Through255) {
    // Values are clamped into 0 through 255, even the most extreme negative 64-bit value.
    EXPECT_EQ(clampColourField(300), 255);
    EXPECT_EQ(clampColourField(256), 255);
    EXPECT_EQ(clampColourField(255), 255);
    EXPECT_EQ(clampColourField(-5), 0);
    EXPECT_EQ(clampColourField(-9223372036854775807LL), 0);
    EXPECT_EQ(parseColourField(" 300"), 255);
    EXPECT_EQ(parseColourField("-5"), 0);
    EXPECT_EQ(parseColourField("128 "), 128);
    // Parsing allows surrounding spaces but returns nullopt for an empty string, letters, trailing
    // characters, decimals or a double minus sign.
    for (std::string_view bad : {"", "abc", "12x", "1.5", "--3"}) EXPECT_EQ(parseColourField(bad), std::nullopt) << bad;
}

TEST_F(ColourEditing, ANewStepIsAddedOnceThroughAddStepsAndThePartsKeepTheirLook) {
    GroupNode& tilted = part("Tilted");
    const Colour before = materialBelow(tilted).diffuse();
    std::string refusal;
    auto editor = ColourEditor::forNewStep(host.session(), std::make_unique<ColorAnimationObject>(nullptr, true),
                                           {&tilted}, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    EXPECT_EQ(editor->title(), "Edit Color Of Tilted");
    // Each channel is clamped to 0 through 255: 300 becomes 255 and -5 becomes 0.
    editor->setColour(300, 0, -5);  // shown as 255, 0, 0
    EXPECT_EQ(editor->colour(), (std::array<int, 3>{255, 0, 0}));
    // The preview changes diffuse, while baseDiffuse is checked after OK to be unchanged.
    EXPECT_FLOAT_EQ(materialBelow(tilted).diffuse()[0], 1.0f);  // the part shows the change
    ASSERT_TRUE(editor->choose(ColourEntry::TransitionTime, -3));
    // A negative transition time is stored as 0.
    EXPECT_EQ(editor->step()->getRunTime(), 0.0);  // never negative
    ASSERT_TRUE(editor->choose(ColourEntry::TransitionTime, 1.5));
    editor->step()->dowait = false;
    // The last entry's label shows both the time and the wait setting.
    EXPECT_EQ(editor->entries().back().label, "Set Transition Time (1.5, no wait)");
    // The step pointer is taken before OK and used afterwards to find its chapter.
    ColorAnimationObject* step = editor->step();
    ASSERT_EQ(editor->ok().status, CommandStatus::Done);
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.undoLabel(), "Undo Add Step");
    ASSERT_NE(step->parentChapter(), nullptr);
    // The step is inserted into its chapter once, and becomes the selected item.
    EXPECT_EQ(stepsIn(*step->parentChapter()), 1u);  // inserted once
    EXPECT_EQ(selectedItem(), step);
    EXPECT_EQ(materialBelow(tilted).baseDiffuse(), before);  // only playback changes the look
    // Playing the chapter to its end is what applies the red colour.
    step->parentChapter()->runChapterToEnd();
    EXPECT_FLOAT_EQ(materialBelow(tilted).diffuse()[0], 1.0f);
    EXPECT_FLOAT_EQ(materialBelow(tilted).diffuse()[1], 0.0f);
    // A second OK is refused and adds nothing to the stack.
    EXPECT_EQ(editor->ok().status, CommandStatus::Refused);  // a second OK adds nothing
    EXPECT_EQ(stack.size(), 1u);
}

TEST_F(ColourEditing, BlinkEntriesRoundCountsBoundThemAndNeverGoNegative) {
    GroupNode& tilted = part("Tilted");
    std::string refusal;
    auto editor = ColourEditor::forNewStep(host.session(), std::make_unique<BlinkAnimationAtom>(nullptr, true),
                                           {&tilted}, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    auto* blink = static_cast<BlinkAnimationAtom*>(editor->step());
    const std::vector<ColourEntryRow> rows = editor->entries();
    // A blink step has six entries. Its defaults are 0.5 seconds on time and 5 cycles.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].label, "Set On-BlinkTime (0.5)");
    EXPECT_EQ(rows[5].label, "Set Blink Count (5)");
    EXPECT_EQ(editor->question(ColourEntry::BlinkCount), "Number of Blink Cycles");
    EXPECT_EQ(editor->initialAnswer(ColourEntry::BlinkCount), "5");
    // Counts are rounded to the nearest whole number, clamped at 0 and capped at kMaxBlinkCycles:
    // 2.6 gives 3, 2.4 gives 2, -4 gives 0.
    const std::pair<double, int> counts[] = {{2.6, 3}, {2.4, 2}, {-4, 0}, {1e12, kMaxBlinkCycles}, {0, 0}};
    for (auto [answer, cycles] : counts) {
        ASSERT_TRUE(editor->choose(ColourEntry::BlinkCount, answer));
        EXPECT_EQ(blink->numCycle, cycles) << answer;
    }
    // An absent answer and a NaN are rejected, and so is an entry that does not belong to a blink
    // step.
    EXPECT_FALSE(editor->choose(ColourEntry::BlinkCount, std::nullopt));
    EXPECT_FALSE(editor->choose(ColourEntry::BlinkCount, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(editor->choose(ColourEntry::TransitionTime, 1.0));  // not a blink's entry
    ASSERT_TRUE(editor->choose(ColourEntry::OnTime, -1));
    ASSERT_TRUE(editor->choose(ColourEntry::OffTime, 1e300));
    EXPECT_EQ(blink->onDuration, 0.0);
    // Times are kept between 0 and kMaxBlinkSeconds: -1 becomes 0 and 1e300 becomes the cap.
    EXPECT_EQ(blink->offDuration, kMaxBlinkSeconds);
    editor->cancel();
    EXPECT_EQ(stack.size(), 0u);
}

TEST_F(ColourEditing, DirectRecolouringIsABarrierOnOkAndLeavesNoTraceOnCancel) {
    GroupNode& tilted = part("Tilted");
    GroupNode& pin = part("Pin");
    const Colour tiltedBefore = materialBelow(tilted).diffuse();
    const Colour pinBefore = materialBelow(pin).diffuse();
    std::string refusal;
    auto editor = ColourEditor::forParts(host.session(), {&tilted, &pin}, refusal);
    ASSERT_NE(editor, nullptr) << refusal;
    // The title and the starting colour come from the first part only.
    EXPECT_EQ(editor->title(), "Change Color Of Tilted");
    EXPECT_EQ(editor->colour(), (std::array<int, 3>{51, 102, 153}));  // the first part's colour
    editor->setColour(0, 255, 0);
    // The preview applies to every part given, not only the first.
    EXPECT_FLOAT_EQ(materialBelow(pin).diffuse()[1], 1.0f);
    editor->cancel();
    EXPECT_EQ(materialBelow(tilted).diffuse(), tiltedBefore);
    EXPECT_EQ(materialBelow(pin).diffuse(), pinBefore);
    EXPECT_EQ(stack.size(), 0u);

    // A scripted move leaves something undoable, so the test can show that the recolouring's
    // barrier blocks undoing it.
    runOk("workpart Tilted\nadd-move 1 0 0\n");
    EXPECT_TRUE(stack.canUndo());
    editor = ColourEditor::forParts(host.session(), {&tilted}, refusal);
    editor->setColour(0, 0, 255);
    ASSERT_EQ(editor->ok().status, CommandStatus::Done);
    // OK changes baseDiffuse directly, rather than adding an animation step.
    EXPECT_EQ(materialBelow(tilted).baseDiffuse(), (Colour{0, 0, 1}));
    EXPECT_EQ(stack.top()->getName(), "Color Change");  // the barrier
    EXPECT_FALSE(stack.canUndo());

    // With no parts, no editor is made and the refusal explains why.
    auto none = ColourEditor::forParts(host.session(), {}, refusal);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(refusal, "Color Dialog cannot colorize this part");
}

TEST_F(ColourEditing, ResetEntriesShowTheBaseLookAgain) {
    GroupNode& tilted = part("Tilted");
    const Colour base = materialBelow(tilted).baseDiffuse();
    std::string refusal;
    auto editor = ColourEditor::forNewStep(host.session(), std::make_unique<ColorAnimationObject>(nullptr, true),
                                           {&tilted}, refusal);
    editor->setColour(0, 255, 0);
    ASSERT_TRUE(editor->choose(ColourEntry::ResetColor));
    // Reset colour marks the colour as kRestore, shows the base diffuse again and resets the field
    // to the part's colour.
    EXPECT_EQ(editor->change().colourDirection[0], MaterialChange::kRestore);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(materialBelow(tilted).diffuse()[std::size_t(i)], base[std::size_t(i)], 1e-6);
    EXPECT_EQ(editor->colour(), (std::array<int, 3>{51, 102, 153}));
    ASSERT_TRUE(editor->choose(ColourEntry::ResetTransparency));
    // Reset transparency marks the transparency as kRestore in the same way.
    EXPECT_EQ(editor->change().transparency, MaterialChange::kRestore);
    editor->cancel();
}

TEST_F(ColourEditing, TheBackgroundColourIsAnUndoableEditAndCancelPutsItBack) {
    Scene& scene = *host.session().scene();
    auto editor = ColourEditor::forBackground(host.session());
    EXPECT_EQ(editor->title(), "Edit Background Color");
    // A background editor has no extra entries, only the colour itself.
    EXPECT_TRUE(editor->entries().empty());
    editor->setColour(255, 128, 0);
    EXPECT_FLOAT_EQ(scene.skyColor[0], 1.0f);
    editor->cancel();
    EXPECT_FLOAT_EQ(scene.skyColor[0], 0.0f);
    EXPECT_EQ(stack.size(), 0u);

    runOk("background-color 255 0 51\n");
    // Script values are on the 0 to 255 scale: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(scene.skyColor[2], 0.2f);
    EXPECT_EQ(stack.undoLabel(), "Undo Background Color");
    runOk("undo\n");
    EXPECT_FLOAT_EQ(scene.skyColor[0], 0.0f);
    runOk("redo\n");
    EXPECT_FLOAT_EQ(scene.skyColor[0], 1.0f);
}

TEST_F(ColourEditing, ScriptLinesMakeColourAndBlinkStepsAndRefuseWhatTheFieldsWouldNot) {
    // add-colour takes red, green, blue and seconds. add-blink takes a colour, a cycle count, then
    // on and off times.
    runOk("workpart Tilted\nadd-colour 255 0 0 1.5\nadd-blink 0 255 0 3 0.2 0.3\n");
    auto* blink = dynamic_cast<BlinkAnimationAtom*>(selectedItem());
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->numCycle, 3);
    EXPECT_DOUBLE_EQ(blink->onDuration, 0.2);
    EXPECT_DOUBLE_EQ(blink->offDuration, 0.3);
    AnimationGroup* chapter = blink->parentChapter();
    ASSERT_NE(chapter, nullptr);
    // Both steps land in the same chapter, in order. The first step's run time is 1.5.
    ASSERT_EQ(chapter->childCount(), 2u);
    EXPECT_DOUBLE_EQ(chapter->child(0)->getRunTime(), 1.5);
    // Each malformed line must fail with status 2.
    for (std::string_view bad : {"add-colour 1.5 0 0", "add-colour a b c", "add-colour 1 2 3 -1", "add-blink 1 2 3 4 5",
                                 "add-blink 1 2 3 -2", "set-object-color 1", "background-color 1 2"})
        EXPECT_EQ(host.run(bad).status, 2) << bad;
    // Script colours are clamped like the fields, so 300 becomes 255 and -5 becomes 0.
    runOk("add-colour 300 -5 0\n");  // clamped as the fields are
    auto* colour = dynamic_cast<ColorAnimationObject*>(selectedItem());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->change.colourDirection, (Colour{1, 0, 0}));
    EXPECT_FLOAT_EQ(colour->change.diffuseIntensity, 1.0f);
    // Without a seconds value, the step's run time is 0.
    EXPECT_EQ(colour->getRunTime(), 0.0);  // no seconds: at once
}

}  // namespace
}  // namespace kinemo
