/*
 * Runs the assembly-editing commands through edit scripts on the example guide and on a CAD
 * export. It checks that each edit leaves an undo entry whose undo and redo give back the saved
 * bytes exactly, including over seeded random runs of edits. Other tests follow the animation
 * steps of parts through deletion, substitution and their undo. They also cover the barriers that
 * restructuring commands leave on the undo stack, the one-time cleanup of an export, and finding,
 * splitting, showing and orientation correction. Host opens one document into an EngineSession,
 * while undoStack(), rootChapter() and findScriptNode are reached without it; each Host discards
 * its session when destroyed.
 */
#include "authoring/assembly_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "animation/animation_atom.h"
#include "animation/animation_group.h"
#include "authoring/assembly_operations.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/undoable_stack.h"
#include "geometry/face_object.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "test_folder.h"

namespace kinemo {
namespace {

// Path to a part file in the test data, opened as an exported document and read by add-part and
// substitution.
const std::string kKicadPart = std::string(KINEMO_TEST_DATA) + "/kicad/Capacitor_SMD.3dshapes/C_0201_0603Metric.wrl";

// Opens the document for reading when built and records success in `opened` for the test to assert
// on. The destructor discards the session.
class Host : public CommandHost {
public:
    explicit Host(const std::string& path) { opened = session_.open(path, EngineSession::OpenFor::Reading); }
    ~Host() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    bool opened = false;

    // Runs script lines; the message of the first that fails, empty when all ran.
    std::string run(const std::string& script) {
        // The status is dropped; success shows as an empty message.
        const ScriptResult result = runEditScript(*this, script, "test");
        return result.message;
    }

private:
    EngineSession session_;
};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The document as a save writes it, without the date line, which changes with the clock.
std::string savedBytes(EngineSession& session, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "saved.iv";
    EXPECT_TRUE(session.write(file.string()));
    std::string text = readAll(file);
    // Erases from the date tag up to its line break, leaving an empty line. With no line break
    // after the tag, the rest of the text is erased.
    if (const std::size_t at = text.find("#CreationDate"); at != std::string::npos)
        text.erase(at, text.find('\n', at) - at);
    return text;
}

std::vector<AnimationAtom*> stepsOn(const Node* node) {
    std::vector<AnimationAtom*> out;
    // Compares by pointer, so only steps still bound to this very node are collected, in the order
    // forEachDescendant visits them.
    rootChapter().forEachDescendant([&](AnimationAtom& step) {
        if (step.getComponent() == node) out.push_back(&step);
        return true;
    });
    return out;
}

Node* named(const std::string& name) {
    std::string error;
    // The lookup error is dropped; a missing name gives nullptr, which later tests check for.
    return findScriptNode(name, error);
}

struct EditCase {
    const char* setup;  // selects the workpart
    const char* edit;
};

// Every edit that makes an undo entry, on the example guide: undo gives back the bytes of the
// save before it, redo those after it.
TEST(AssemblyCommands, EveryEditsUndoAndRedoGiveBackTheSavedBytes) {
    testing::TestFolder folder;
    const std::string part = kKicadPart;
    // Each case pairs a workpart selection with one edit. PART and IMAGE are replaced by the part
    // file and a test image before the edit runs.
    const EditCase cases[] = {
        {"workpart Cover", "rename-part Lid"},
        {"workpart Assembly", "new-children-group Extras"},
        {"workpart Screw1 Screw2", "attach-to-group Housing"},
        {"workpart Housing", "add-part \"PART\""},
        {"workpart Gear", "delete-part"},
        {"workpart Gear", "delete-part --keep-steps"},
        {"workpart Assembly", "delete-by-name Screw3"},
        {"workpart Shaft", "substitute-part \"PART\""},
        {"workpart Cover", "change-position 10 -20 30.5"},
        {"workpart Cover", "change-rotation 0 1 0 33"},
        {"workpart Shaft", "change-center 3 4 5"},
        {"workpart Housing", "change-scale 2"},
        {"workpart Housing", "change-scale 3"},
        {"workpart Housing", "change-x-scale 0.5"},
        {"workpart Assembly", "change-z-scale -2"},
        {"workpart Housing", "set-not-solid"},
        {"workpart Gear", "clone"},
        {"workpart Cover", "add-part-viewpoint"},
        {"workpart Gear", "reduce-polygons 0.5"},
        {"workpart Assembly", "merge-leaves"},
        {"workpart Housing", "set-texture \"IMAGE\" y-Cylinder"},
    };
    // A fresh Host per case, so each edit starts from the guide as read.
    for (const EditCase& c : cases) {
        Host host(KINEMO_EXAMPLE_GUIDE);
        ASSERT_TRUE(host.opened);
        std::string edit = c.edit;
        // 4 and 5 are the lengths of the words PART and IMAGE.
        if (const std::size_t at = edit.find("PART"); at != std::string::npos) edit.replace(at, 4, part);
        if (const std::size_t at = edit.find("IMAGE"); at != std::string::npos)
            edit.replace(at, 5, std::string(KINEMO_TEST_DATA) + "/geometry/grey_16x9.jpg");
        ASSERT_EQ(host.run(c.setup), "") << c.setup;
        const std::string before = savedBytes(host.session(), std::filesystem::path(folder.path()));
        // The edit must add at least one entry and change the saved bytes.
        const std::int32_t entries = std::int32_t(undoStack().size());
        ASSERT_EQ(host.run(edit), "") << edit;
        ASSERT_GT(std::int32_t(undoStack().size()), entries) << edit;
        const std::string after = savedBytes(host.session(), std::filesystem::path(folder.path()));
        EXPECT_NE(before, after) << edit;
        // When undo is possible, every entry is undone, then every one redone, and the saves must
        // match those before and after the edit.
        if (!undoStack().canUndo()) continue;  // behind a barrier
        while (undoStack().canUndo()) host.session().undo();
        EXPECT_EQ(savedBytes(host.session(), std::filesystem::path(folder.path())), before) << "undo " << edit;
        while (undoStack().canRedo()) host.session().redo();
        EXPECT_EQ(savedBytes(host.session(), std::filesystem::path(folder.path())), after) << "redo " << edit;
    }
}

int propertyRuns() {
    // A non-numeric value reads as 0 and is raised to 1; when the variable is unset, 12 runs are
    // made.
    if (const char* runs = std::getenv("KINEMO_PROPERTY_RUNS")) return std::max(1, std::atoi(runs));
    return 12;
}

// Random runs of edits, each on a random part: undoing them all gives back the saved bytes of
// the guide as read, redoing them all those after the last edit.
TEST(AssemblyCommands, RandomEditRunsUndoAndRedoToTheSavedBytes) {
    testing::TestFolder folder;
    const char* parts[] = {"Assembly", "BasePlate", "Housing", "Shaft", "Screw1",
                           "Screw2",   "Screw3",    "Screw4",  "Cover", "Gear"};
    const std::string image = std::string(KINEMO_TEST_DATA) + "/geometry/grey_16x9.jpg";
    const std::string edits[] = {"rename-part Renamed",
                                 "new-children-group Extra",
                                 "attach-to-group Housing",
                                 "attach-to-group Assembly",
                                 "change-position 1 2 3",
                                 "change-rotation 1 0 0 30",
                                 "change-center 2 -1 4",
                                 "change-scale 2",
                                 "change-y-scale 0.5",
                                 "change-x-scale -1",
                                 "set-not-solid",
                                 "clone",
                                 "add-part-viewpoint",
                                 "delete-part --keep-steps",
                                 "split-part",
                                 "reduce-polygons 0.6",
                                 "set-texture \"" + image + "\" x-Cylinder",
                                 "add-part \"" + kKicadPart + "\""};
    // A fixed seed gives the same runs each time, so a failure repeats. `script` collects the
    // accepted lines for the failure message.
    std::mt19937 random(5);
    for (int run = 0; run < propertyRuns(); ++run) {
        Host host(KINEMO_EXAMPLE_GUIDE);
        const std::string original = savedBytes(host.session(), std::filesystem::path(folder.path()));
        std::string script;
        // Six line pairs per run, each a workpart selection on a random part followed by a random
        // edit.
        for (int i = 0; i < 6; ++i) {
            const std::string part = parts[random() % std::size(parts)];
            const std::string& edit = edits[random() % std::size(edits)];
            // Parts renamed, deleted or split away earlier may be gone: such lines are refused.
            const std::string line = "workpart " + part + "\n" + edit + "\n";
            if (runEditScript(host, line, "run").status == 0) script += line;
        }
        const std::string edited = savedBytes(host.session(), std::filesystem::path(folder.path()));
        while (undoStack().canUndo()) host.session().undo();
        EXPECT_EQ(savedBytes(host.session(), std::filesystem::path(folder.path())), original) << script;
        while (undoStack().canRedo()) host.session().redo();
        EXPECT_EQ(savedBytes(host.session(), std::filesystem::path(folder.path())), edited) << script;
    }
}

// deleteParts asks about the steps on the part. Answering false keeps those steps pointing at the
// detached part, and undo puts the part back under a parent.
TEST(AssemblyCommands, DeletingAPartWithCancelKeepsItsStepsAndTheirPartComesBackOnUndo) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    Node* screw = named("Screw1");
    const std::vector<AnimationAtom*> steps = stepsOn(screw);
    ASSERT_GE(steps.size(), 2u);
    host.session().picking().workparts().select(*screw, false);
    std::string asked;
    ASSERT_EQ(deleteParts(host.session(),
                          [&](const std::string& q) {
                              asked = q;
                              return false;
                          })
                  .status,
              CommandStatus::Done);
    EXPECT_NE(asked.find("Part Screw1 which you wish to remove is used by"), std::string::npos) << asked;
    EXPECT_EQ(undoStack().undoLabel(), "Undo Remove Part");
    EXPECT_EQ(stepsOn(screw), steps);
    EXPECT_EQ(screw->parent(), nullptr);
    host.session().undo();
    EXPECT_NE(screw->parent(), nullptr);
    EXPECT_EQ(stepsOn(screw), steps);
}

// With --keep-steps the part is removed but held for undo. A save made then must let no step name
// Screw2 once the file is read back.
TEST(AssemblyCommands, StepsOfAPartThatIsDestroyedLoseItAndASaveWritesNoIdForThem) {
    testing::TestFolder folder;
    Host host(KINEMO_EXAMPLE_GUIDE);
    Node* screw = named("Screw2");
    const std::vector<AnimationAtom*> steps = stepsOn(screw);
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(host.run("workpart Screw2\ndelete-part --keep-steps"), "");
    // A save while the part is held for undo: its steps must not name another node on reading.
    savedBytes(host.session(), std::filesystem::path(folder.path()));
    // Discarded before the saved file is opened in a new Host.
    host.session().discard();
    Host reread((std::filesystem::path(folder.path()) / "saved.iv").string());
    ASSERT_TRUE(reread.opened);
    int withoutPart = 0;
    rootChapter().forEachDescendant([&](AnimationAtom& step) {
        if (Node* c = step.getComponent()) EXPECT_NE(c->getName(), "Screw2");
        return true;
    });
    (void)withoutPart;
}

// Clearing the stack destroys the removed part, and every step that was on it must then have no
// component.
TEST(AssemblyCommands, ClearingTheStackLeavesNoStepOnARemovedPart) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    Node* screw = named("Screw3");
    const std::vector<AnimationAtom*> steps = stepsOn(screw);
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(host.run("workpart Screw3\ndelete-part --keep-steps"), "");
    undoStack().clear();  // the removed part is destroyed with the operation
    for (AnimationAtom* step : steps) EXPECT_EQ(step->getComponent(), nullptr);
}

// Substitution with the question answered true puts the new part at the old one's index and moves
// the steps to it. Undo restores the old part and its steps, and redo moves them again.
TEST(AssemblyCommands, SubstitutingWithOkMovesTheStepsToTheNewPartAndUndoMovesThemBack) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    Node* shaft = named("Shaft");
    const std::vector<AnimationAtom*> steps = stepsOn(shaft);
    ASSERT_FALSE(steps.empty());
    GroupNode* parent = shaft->parent();
    const long place = parent->indexOf(shaft);
    host.session().picking().workparts().select(*shaft, false);
    ASSERT_EQ(substitutePart(host.session(), kKicadPart, [](const std::string&) { return true; }).status,
              CommandStatus::Done);
    Node* fresh = parent->child(std::size_t(place));
    ASSERT_NE(fresh, shaft);
    for (AnimationAtom* step : steps) EXPECT_EQ(step->getComponent(), fresh);
    EXPECT_EQ(shaft->parent(), nullptr);
    host.session().undo();
    EXPECT_EQ(parent->child(std::size_t(place)), shaft);
    for (AnimationAtom* step : steps) EXPECT_EQ(step->getComponent(), shaft);
    host.session().redo();
    for (AnimationAtom* step : steps) EXPECT_EQ(step->getComponent(), fresh);
}

// Undo puts the screw back at its old index under its old parent. Attaching Assembly to Cover is
// refused, because Cover is one of its children.
TEST(AssemblyCommands, AttachingRestoresThePlaceOnUndoAndRefusesAGroupIntoItsOwnChild) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    Node* screw = named("Screw2");
    GroupNode* parent = screw->parent();
    const long place = parent->indexOf(screw);
    ASSERT_EQ(host.run("workpart Screw2\nattach-to-group Cover"), "");
    EXPECT_EQ(screw->parent(), named("Cover"));
    host.session().undo();
    EXPECT_EQ(screw->parent(), parent);
    EXPECT_EQ(parent->indexOf(screw), place);
    ASSERT_EQ(host.run("workpart Assembly"), "");
    const ScriptResult refused = runEditScript(host, "attach-to-group Cover", "t");
    EXPECT_NE(refused.message.find("Cannot attach group to one of its children"), std::string::npos);
}

// Scaling by 1.0 succeeds without an entry. Factors 0, 1e-40, inf and nan are refused, and so is
// scaling the root.
TEST(AssemblyCommands, ScalingByOneMakesNoEntryAndUnusableFactorsAreRefused) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    ASSERT_EQ(host.run("workpart Housing"), "");
    const std::size_t entries = undoStack().size();
    EXPECT_EQ(host.run("change-scale 1.0"), "");
    EXPECT_EQ(undoStack().size(), entries);
    for (const char* factor : {"0", "1e-40", "inf", "nan"})
        EXPECT_NE(host.run(std::string("change-scale ") + factor), "") << factor;
    EXPECT_EQ(undoStack().size(), entries);
    EXPECT_NE(host.run("workpart root\nchange-scale 2"), "");
}

// Rotates Assembly 90 degrees about z, then moves Shaft's centre. A probe point mapped through
// Shaft's transform must stay put within 1e-3, so the transform makes up for the new centre. Undo
// returns the centre's x to 0.
TEST(AssemblyCommands, ChangingTheCentreUnderARotatedParentLeavesThePartWhereItWas) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    ASSERT_EQ(host.run("workpart Assembly\nchange-rotation 0 0 1 90\nworkpart Shaft"), "");
    auto* shaft = named("Shaft")->asTransformNode();
    const double probe[3] = {1, 2, 3};
    double before[3], after[3];
    shaft->initialTransform.toGlobalPoint(probe, before);
    ASSERT_EQ(host.run("change-center 5 -7 11"), "");
    shaft->initialTransform.toGlobalPoint(probe, after);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-3) << i;
    EXPECT_EQ(shaft->initialTransform.center()[0], 5.0f);
    host.session().undo();
    EXPECT_EQ(shaft->initialTransform.center()[0], 0.0f);
}

// trim-tree-structure leaves the document modified with nothing to undo. A rename followed by
// delete-by-name again ends behind a barrier: its entry is on top yet cannot be undone. A save
// still holds the renamed part.
TEST(AssemblyCommands, RestructuringsLeaveTheDocumentModifiedBehindABarrier) {
    testing::TestFolder folder;
    Host host(KINEMO_EXAMPLE_GUIDE);
    ASSERT_EQ(host.run("workpart Assembly\nnew-children-group Box\nworkpart Box\nnew-children-group Inner"), "");
    ASSERT_EQ(host.run("workpart Assembly\ntrim-tree-structure"), "");
    EXPECT_TRUE(host.session().modified());
    EXPECT_FALSE(undoStack().canUndo());
    ASSERT_EQ(host.run("workpart Assembly\nrename-part Renamed\ndelete-by-name Inner"), "");
    EXPECT_EQ(undoStack().undoLabel(), "Undo Delete By Name");
    EXPECT_FALSE(undoStack().canUndo());
    // Saved under a new name, nothing of the edits is lost.
    const std::string saved = savedBytes(host.session(), std::filesystem::path(folder.path()));
    EXPECT_NE(saved.find("Renamed"), std::string::npos);
}

// delete-by-name adds one entry that cannot be undone, and the entries beneath it stay, the
// earlier Add Part among them. trim-noname-nodes instead leaves its own entry alone on the stack.
TEST(AssemblyCommands, DeletingByNameKeepsTheEarlierEntriesBehindItsBarrierAndTrimmingClearsThem) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    ASSERT_EQ(host.run("workpart Cover\nrename-part Hood\nworkpart Assembly\nnew-children-group Spare"), "");
    const std::size_t entries = undoStack().size();
    ASSERT_EQ(host.run("workpart Assembly\ndelete-by-name Spare"), "");
    EXPECT_EQ(undoStack().size(), entries + 1);
    EXPECT_EQ(undoStack().undoLabel(), "Undo Delete By Name");
    EXPECT_FALSE(undoStack().canUndo());
    EXPECT_EQ(undoStack().operation(std::int32_t(entries) - 1)->getName(), "Add Part");
    EXPECT_EQ(named("Spare"), nullptr);
    ASSERT_EQ(host.run("workpart Assembly\nnew-children-group noname7\nworkpart Assembly\ntrim-noname-nodes"), "");
    EXPECT_EQ(undoStack().size(), 1u);
    EXPECT_EQ(undoStack().undoLabel(), "Undo Elliminate Noname Nodes");
    EXPECT_TRUE(host.session().modified());
}

// For the export, cleanup reports a change and marks the document modified. It leaves a Merge
// Geometry entry behind a barrier and keeps the triangle count.
TEST(AssemblyCommands, ACadExportIsCleanedUpOnceAndStaysModified) {
    Host host(kKicadPart);
    ASSERT_TRUE(host.opened);
    EXPECT_FALSE(host.session().modified());
    const long triangles = collectStatistics(host.session().scene()->root()).triangles;
    EXPECT_TRUE(cleanUpCadImport(host.session()));
    EXPECT_TRUE(host.session().modified());
    // This export has no unnamed groups: the joining of its shapes marks it.
    EXPECT_EQ(undoStack().undoLabel(), "Undo Merge Geometry");
    EXPECT_FALSE(undoStack().canUndo());
    EXPECT_EQ(collectStatistics(host.session().scene()->root()).triangles, triangles);
    // Unnamed groups go, their transforms passing to what they held.
    testing::TestFolder folder;
    // A document with an unnamed Transform around Part and a rotated unnamed one inside it.
    // Cleanup removes both, and Part goes under the root holding the shape itself. The bounds stay
    // within 1e-4 because the transforms pass down to the shape.
    const std::string path = folder.write(
        "nonames.wrl",
        "#VRML V2.0 utf8\nTransform { translation 5 0 0 children [ DEF Part Transform { children [ Transform { "
        "rotation 0 0 1 1.5708 children [ Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 "
        "1 0 ] } coordIndex [ 0 1 2 -1 ] } } ] } ] } ] }\n");
    {
        Host nonames(path);
        ASSERT_TRUE(nonames.opened);
        GroupNode& root = nonames.session().scene()->root();
        root.updateBounds();
        const BoundingBox box = root.boundsBox();
        EXPECT_TRUE(cleanUpCadImport(nonames.session()));
        EXPECT_EQ(undoStack().undoLabel(), "Undo Elliminate Noname Nodes");
        Node* part = named("Part");
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parent(), &root);
        ASSERT_EQ(part->asGroupNode()->childCount(), 1u);
        EXPECT_NE(part->asGroupNode()->child(0)->asShapeNode(), nullptr);
        root.updateBounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(root.boundsBox().min[i], box.min[i], 1e-4) << i;
            EXPECT_NEAR(root.boundsBox().max[i], box.max[i], 1e-4) << i;
        }
    }
    // A guide of the program's own is left as it is.
    Host guide(KINEMO_EXAMPLE_GUIDE);
    // The example guide needs no cleanup: the call returns false and the document is not marked
    // modified.
    EXPECT_FALSE(cleanUpCadImport(guide.session()));
    EXPECT_FALSE(guide.session().modified());
}

// find-by-name selects the named part or reports it missing. split-part turns Screw4's shape into
// two children, one named Shape_1, and undo leaves one child with the same triangle count.
// Splitting a group is refused. show-workpart-only hides the other parts, and show makes the
// workpart visible again.
TEST(AssemblyCommands, FindingSplittingAndShowingWorkOnTheNamedParts) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    EXPECT_EQ(host.run("find-by-name Gear"), "");
    EXPECT_EQ(host.session().picking().workparts().nodes(), std::vector<Node*>{named("Gear")});
    EXPECT_NE(host.run("find-by-name Nothing").find("Could not find assembly Nothing"), std::string::npos);
    // The screw is a shank and a head that share no point: two pieces, each a part of its own.
    ASSERT_EQ(host.run("workpart Screw4\nsplit-part"), "");
    GroupNode* screw = named("Screw4")->asGroupNode();
    ASSERT_EQ(screw->childCount(), 2u);
    EXPECT_NE(named("Shape_1"), nullptr);
    const long triangles = collectStatistics(*screw).triangles;
    host.session().undo();
    EXPECT_EQ(screw->childCount(), 1u);
    EXPECT_EQ(collectStatistics(*screw).triangles, triangles);
    EXPECT_NE(host.run("workpart Assembly\nsplit-part").find("Select shape node to split"), std::string::npos);
    ASSERT_EQ(host.run("workpart Gear\nshow-workpart-only"), "");
    EXPECT_TRUE(named("Gear")->visible());
    EXPECT_FALSE(named("Housing")->visible());
    ASSERT_EQ(host.run("workpart Housing\nshow"), "");
    EXPECT_TRUE(named("Housing")->visible());
}

// Renames two screws to Bolt, then substitutes every part of that name in a single entry. The
// steps on them move to parts named after the file, C_0201_0603Metric, and undo gives them back.
TEST(AssemblyCommands, SubstitutingByNameReplacesEveryPartOfThatNameAsOneEntry) {
    Host host(KINEMO_EXAMPLE_GUIDE);
    ASSERT_EQ(host.run("workpart Screw1\nrename-part Bolt\nworkpart Screw2\nrename-part Bolt"), "");
    std::vector<AnimationAtom*> boltSteps;
    rootChapter().forEachDescendant([&](AnimationAtom& step) {
        if (Node* c = step.getComponent(); c && c->getName() == "Bolt") boltSteps.push_back(&step);
        return true;
    });
    ASSERT_FALSE(boltSteps.empty());
    ASSERT_EQ(host.run("workpart 0\nsubstitute-by-name Bolt \"" + kKicadPart + "\""), "");
    EXPECT_EQ(undoStack().undoLabel(), "Undo Substitute Part");
    for (AnimationAtom* step : boltSteps) EXPECT_EQ(step->getComponent()->getName(), "C_0201_0603Metric");
    host.session().undo();
    for (AnimationAtom* step : boltSteps) EXPECT_EQ(step->getComponent()->getName(), "Bolt");
}

// A box of twelve triangles whose windings disagree. correct-orientations rewrites coordIndex and
// makes one entry; a second run finds nothing to turn and makes none.
TEST(AssemblyCommands, CorrectingOrientationsTurnsAFlippedTriangleBack) {
    testing::TestFolder folder;
    const std::string path = folder.write(
        "flipped.wrl",
        "#VRML V2.0 utf8\nDEF Box Transform { children [ Shape { geometry IndexedFaceSet { coord Coordinate { point [ "
        "0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] } coordIndex [ 0 3 2 -1 0 2 1 -1 4 5 6 -1 4 6 7 -1 "
        "0 1 5 -1 0 5 4 -1 3 7 6 -1 3 6 2 -1 0 4 7 -1 0 7 3 -1 1 2 6 -1 1 5 6 -1 ] } } ] }\n");
    Host host(path);
    ASSERT_TRUE(host.opened);
    // The face set of the shape under Box, looked up again on each call.
    auto faceOfBox = [] { return named("Box")->asGroupNode()->child(0)->asShapeNode()->geometry()->asFaceObject(); };
    const std::vector<std::int32_t> before(faceOfBox()->coordIndex->begin(), faceOfBox()->coordIndex->end());
    ASSERT_EQ(host.run("workpart Box\ncorrect-orientations"), "");
    const std::vector<std::int32_t> after(faceOfBox()->coordIndex->begin(), faceOfBox()->coordIndex->end());
    EXPECT_NE(after, before);
    EXPECT_EQ(undoStack().undoLabel(), "Undo Correct Orientation");
    // Correct already: nothing more to turn, no further entry.
    const std::size_t entries = undoStack().size();
    ASSERT_EQ(host.run("correct-orientations"), "");
    EXPECT_EQ(undoStack().size(), entries);
}

// Cleanup, optimisation, merging and trimming of the export keep the triangle count and the bounds
// within 1e-4, never add shapes, and keep the same set of diffuse colours.
TEST(AssemblyCommands, TrimmingAndOptimisingACadExportKeepsItsTrianglesColoursAndBounds) {
    Host host(kKicadPart);
    ASSERT_TRUE(host.opened);
    GroupNode& root = host.session().scene()->root();
    root.updateBounds();
    const TreeStatistics before = collectStatistics(root);
    const BoundingBox box = root.boundsBox();
    std::vector<std::array<float, 3>> colours;
    // Recursive through std::function; collects each distinct diffuse colour of the shapes under a
    // node.
    std::function<void(Node&)> colour = [&](Node& n) {
        if (ShapeNode* s = n.asShapeNode()) {
            const std::array<float, 3> rgb = s->appearance().material().diffuse();
            if (std::find(colours.begin(), colours.end(), rgb) == colours.end()) colours.push_back(rgb);
        } else if (GroupNode* g = n.asGroupNode()) {
            for (std::size_t i = 0; i < g->childCount(); ++i) colour(*g->child(i));
        }
    };
    colour(root);
    cleanUpCadImport(host.session());
    ASSERT_EQ(host.run("workpart root\noptimize-parts\nmerge-leaves\ntrim-tree-structure"), "");
    root.updateBounds();
    const TreeStatistics after = collectStatistics(root);
    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_LE(after.shapes, before.shapes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(root.boundsBox().min[i], box.min[i], 1e-4);
        EXPECT_NEAR(root.boundsBox().max[i], box.max[i], 1e-4);
    }
    std::vector<std::array<float, 3>> kept;
    // Moves the first colours into kept and empties colours for the second walk. Both lists are
    // sorted because the order of shapes may change.
    std::swap(kept, colours);
    colour(root);
    std::sort(kept.begin(), kept.end());
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, kept);
    EXPECT_TRUE(host.session().modified());
}

}  // namespace
}  // namespace kinemo
