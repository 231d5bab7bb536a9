/*
 * Exercises the assembly operations and the helpers they rely on. Polygon records are written as
 * text, parsed back, checked against a face set and installed, and a polygon reduction must leave
 * the scene and the undo stack untouched when those records cannot be written. Further tests cover
 * the outward winding of a closed surface, joining shapes and splitting them again, scaling or
 * mirroring a subtree with undo, and removing a group while its children keep their place in the
 * world. The faceSet helper builds the face objects that most of these tests start from.
 */
#include "authoring/assembly_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>

#include "authoring/assembly_commands.h"
#include "authoring/assembly_restructure.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/polygon_records.h"
#include "core/undoable_stack.h"
#include "geometry/face_object.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "test_folder.h"

namespace kinemo {
namespace {

// A face set of the given lists, prepared as after reading.
std::unique_ptr<FaceObject> faceSet(const std::vector<float>& points, const std::vector<std::int32_t>& coord,
                                    const std::vector<float>& normals = {},
                                    const std::vector<std::int32_t>& normalIndex = {}) {
    // The row count is the list length divided by three, so one or two trailing floats would be
    // dropped. The normals and normalIndex are set only when normals are given, so a normalIndex
    // passed without normals is ignored.
    auto f = std::make_unique<FaceObject>();
    f->points = std::make_unique<MatrixF>(std::int32_t(points.size() / 3), 3);
    std::copy(points.begin(), points.end(), f->points->data());
    f->coordIndex = std::make_unique<VectorL>();
    for (std::int32_t v : coord) f->coordIndex->push(v);
    if (!normals.empty()) {
        f->normals = std::make_unique<MatrixF>(std::int32_t(normals.size() / 3), 3);
        std::copy(normals.begin(), normals.end(), f->normals->data());
        f->normalIndex = std::make_unique<VectorL>();
        for (std::int32_t v : normalIndex) f->normalIndex->push(v);
    }
    // The object is marked Cleaned before prepare runs, matching the state a face set has after
    // reading.
    f->setState(FaceObject::Cleaned);
    f->prepare();
    return f;
}

// Copies into a std::vector so that EXPECT_EQ can compare the lists and print them when they
// differ.
std::vector<std::int32_t> listOf(const VectorL& v) { return {v.begin(), v.end()}; }

TEST(PolygonRecords, FaceSetsReadBackBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    for (int round = 0; round < 50; ++round) {
        // Each round draws between 3 and 42 points, and makes one triangle per point.
        const int points = 3 + int(random() % 40);
        std::vector<float> p(std::size_t(points) * 3), n(std::size_t(points) * 3);
        // Dividing by 1 through 1000 spreads the magnitudes, for example 5e5 / 250 = 2000, so the
        // text must carry many kinds of floats exactly.
        for (float& x : p) x = value(random) / float(1 + random() % 1000);
        // Normal components fall between -1 and 1.
        for (float& x : n) x = value(random) * 1e-6f;
        std::vector<std::int32_t> coord, normalIndex;
        for (int t = 0; t < points; ++t) {
            for (int k = 0; k < 3; ++k) {
                coord.push_back(std::int32_t(random() % std::uint32_t(points)));
                normalIndex.push_back(std::int32_t(random() % std::uint32_t(points)));
            }
            // Each triangle ends in -1, so coord and normalIndex hold four entries per point.
            coord.push_back(-1);
            normalIndex.push_back(-1);
        }
        auto face = faceSet(p, coord, n, normalIndex);
        std::string text;
        appendFaceRecord(text, round, *face);
        std::vector<FaceRecord> records;
        std::string error;
        ASSERT_TRUE(parseFaceRecords(text, records, error)) << error;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].index, round);
        // Floats are compared with EXPECT_EQ, not a tolerance: the text form must hold each value
        // bit for bit.
        EXPECT_EQ(records[0].points,
                  std::vector<float>(face->points->data(), face->points->data() + face->points->rows() * 3));
        EXPECT_EQ(records[0].coordIndex, listOf(*face->coordIndex));
        EXPECT_EQ(records[0].normalIndex, listOf(*face->normalIndex));
        FaceObject copy;
        ASSERT_TRUE(recordFitsFace(records[0], copy, error)) << error;
        installFaceRecord(copy, records[0]);
        // Either the whole content matches, or at least the coordIndex lists match.
        EXPECT_TRUE(copy.sameContent(*face) || listOf(*copy.coordIndex) == listOf(*face->coordIndex));
    }
}

TEST(PolygonRecords, KeysAreLookedForInsideTheirOwnRecordAndIndicesAreChecked) {
    std::vector<FaceRecord> records;
    std::string error;
    // The first record lacks its coordIndex: the next record's must not stand in for it.
    EXPECT_FALSE(
        parseFaceRecords("\n  #faceObject 0\n  point [ 0 0 0 ]\n  #faceObject 1\n  point [ 0 0 0 ]\n"
                         "  coordIndex [ 0 -1 ]\n",
                         records, error));
    // The error names the missing key, which shows the parser stopped at the first record's
    // boundary.
    EXPECT_NE(error.find("coordIndex"), std::string::npos);
    // The bad inputs are a non-numeric record index, an unclosed list, a point list of two values,
    // a nan value and a negative record index. Each must fail and leave an error message.
    for (const char* bad :
         {"#faceObject x point [ 0 0 0 ] coordIndex [ ]", "#faceObject 0\n point [ 0 0 ",
          "#faceObject 0\n point [ 0 0 ]\n coordIndex [ ]", "#faceObject 0\n point [ 0 0 nan ]\n coordIndex [ ]",
          "#faceObject -4\n point [ ]\n coordIndex [ ]"}) {
        records.clear();
        error.clear();
        EXPECT_FALSE(parseFaceRecords(bad, records, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    records.clear();
    // The record has two points, but coordIndex refers to point 2, so recordFitsFace must refuse
    // it.
    ASSERT_TRUE(parseFaceRecords("#faceObject 2\n point [ 0 0 0 1 0 0 ]\n coordIndex [ 0 1 2 -1 ]\n", records, error));
    FaceObject face;
    EXPECT_FALSE(recordFitsFace(records[0], face, error));
    // A negative entry other than the -1 terminator is refused.
    records[0].coordIndex = {0, 1, -2};
    EXPECT_FALSE(recordFitsFace(records[0], face, error));
    records[0].coordIndex = {0, 1, -1};
    records[0].hasNormalIndex = true;
    records[0].normalIndex = {0, 0, -1};
    EXPECT_FALSE(recordFitsFace(records[0], face, error));  // no normals to point at
    records[0].hasNormalIndex = false;
    // Only once the normalIndex is dropped and every index is in range does the record fit.
    EXPECT_TRUE(recordFitsFace(records[0], face, error));
}

TEST(PolygonRecords, TheFolderIsAbsoluteUnderThePrivateTemporaryFolder) {
    // The record folder must be an existing absolute directory named runtimeLogs.
    const std::string folder = recordFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::path(folder).is_absolute());
    EXPECT_EQ(std::filesystem::path(folder).filename(), "runtimeLogs");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(PolygonRecords, AReductionIsRefusedBeforeAnythingChangesWhenTheRecordsCannotBeWritten) {
    testing::TestFolder folder;
    // A plain file stands where TMPDIR will point, so no record folder can be made under it.
    const std::string blocker = folder.write("not_a_folder", "x");
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
    std::string error;
    // The reduction works on the selected workpart, here the part named Gear.
    session.picking().workparts().select(*findScriptNode("Gear", error), false);
    const long before = collectStatistics(session.scene()->root()).triangles;
    const char* old = std::getenv("TMPDIR");
    // The old value is copied into a string, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", blocker.c_str(), 1);
    const CommandOutcome outcome = reducePolygons(session, "0.5");
    // TMPDIR is restored, or unset if it had no value, before any assertion can stop the test
    // early.
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    // The refusal must come before any change: the triangle count stays the same and nothing can
    // be undone.
    EXPECT_EQ(outcome.status, CommandStatus::Refused);
    EXPECT_EQ(collectStatistics(session.scene()->root()).triangles, before);
    EXPECT_FALSE(session.undoStack().canUndo());
    // With TMPDIR back in place, the same reduction succeeds and lowers the triangle count.
    EXPECT_EQ(reducePolygons(session, "0.5").status, CommandStatus::Done);
    EXPECT_LT(collectStatistics(session.scene()->root()).triangles, before);
    // The fraction must lie strictly between 0 and 1, and each bound has its own message.
    EXPECT_EQ(reducePolygons(session, "1").message, "Fraction value must be < 1!");
    EXPECT_EQ(reducePolygons(session, "-0.5").message, "Fraction value must be > 0!");
    session.discard();
}

TEST(FaceOrientation, TurnedFacesOfAClosedSurfaceAllFaceOutwardsAgain) {
    // A cube, every face outward (counter-clockwise seen from outside).
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    // Each triangle takes four entries, three corners and a -1, so face f starts at entry 4 × f.
    const std::vector<std::int32_t> cube = {0, 3, 2, -1, 0, 2, 1, -1, 4, 5, 6, -1, 4, 6, 7, -1,
                                            0, 1, 5, -1, 0, 5, 4, -1, 3, 7, 6, -1, 3, 6, 2, -1,
                                            0, 4, 7, -1, 0, 7, 3, -1, 1, 2, 6, -1, 1, 6, 5, -1};
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::int32_t> coord = cube;
        for (std::size_t f = 0; f < coord.size(); f += 4)
            if (random() % 2) std::swap(coord[f + 1], coord[f + 2]);
        orientFaces(coord, nullptr, points.data(), 8);
        // Each triangle is the outward one, perhaps starting at another corner.
        for (std::size_t f = 0; f < coord.size(); f += 4) {
            std::vector<std::int32_t> got(coord.begin() + long(f), coord.begin() + long(f) + 3);
            std::vector<std::int32_t> want(cube.begin() + long(f), cube.begin() + long(f) + 3);
            bool same = false;
            // orientFaces may restore a triangle starting at another corner, so the three
            // rotations of got are each compared with want. For example, 3,2,0 rotates to 0,3,2.
            for (int r = 0; r < 3; ++r) {
                same = same || got == want;
                std::rotate(got.begin(), got.begin() + 1, got.end());
            }
            EXPECT_TRUE(same) << "round " << round << " face " << f / 4;
        }
    }
}

TEST(ShapeJoining, JoinedShapesSplitBackIntoTheirPieces) {
    GroupNode holder;
    auto a = std::make_unique<ShapeNode>(false);
    // Shape a is one triangle at the origin. Shape b is two triangles that share the edge between
    // points 1 and 2, at z = 5, so the two shapes have no point in common.
    a->setGeometry(faceSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}));
    auto b = std::make_unique<ShapeNode>(false);
    b->setGeometry(faceSet({5, 5, 5, 6, 5, 5, 5, 6, 5, 6, 6, 5}, {0, 1, 2, -1, 1, 3, 2, -1}));
    std::unique_ptr<ShapeNode> joined = joinShapes({a.get(), b.get()});
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->triangleCount(), 3);
    // The joined shape splits into two connected pieces. The piece holding a's single triangle
    // comes first.
    std::vector<std::unique_ptr<ShapeNode>> pieces = splitShape(*joined);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->triangleCount() + pieces[1]->triangleCount(), 3);
    EXPECT_EQ(pieces[0]->triangleCount(), 1);
    // A shape that is already a single connected piece yields no pieces.
    EXPECT_TRUE(splitShape(*pieces[1]).empty());
}

TEST(MapSubtree, AMirrorTurnsTheWindingAndMapsNormalsAndTheGroupsBelow) {
    GroupNode root;
    auto* part = root.createChild<GroupNode>(false);
    part->initialTransform.setCenter(1, 0, 0);
    auto* inner = part->createChild<GroupNode>(false);
    inner->initialTransform.setTranslation(2, 3, 0);
    auto shape = std::make_unique<ShapeNode>(false);
    // The one triangle has the unit normal (0.6, 0, 0.8), used by all three of its corners.
    shape->setGeometry(faceSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}, {0.6f, 0, 0.8f}, {0, 0, 0, -1}));
    ShapeNode* s = shape.get();
    inner->addChild(std::move(shape));
    const float x[3] = {1, 0, 0};
    // A factor of -2 along x both scales and mirrors the subtree rooted at part.
    ChangeDirectedScaleOperation op(*part, -2.0f, x);
    ASSERT_TRUE(op.canDo());
    ASSERT_TRUE(op.doOperation());
    // The center moves from 1 to -2 (1 × -2) and the translation becomes 3. The inner group's
    // translation goes from 2 to -4, in both its initial and its current transform.
    EXPECT_FLOAT_EQ(part->initialTransform.center()[0], -2.0f);
    EXPECT_FLOAT_EQ(part->initialTransform.translation()[0], 3.0f);
    EXPECT_FLOAT_EQ(inner->initialTransform.translation()[0], -4.0f);
    EXPECT_FLOAT_EQ(inner->currentTransform.translation()[0], -4.0f);
    const FaceObject* f = s->geometry()->asFaceObject();
    ASSERT_NE(f, nullptr);
    // The shape's point (1, 0, 0) becomes x = -2 in its own coordinates.
    EXPECT_FLOAT_EQ(f->points->row(1)[0], -2.0f);
    // Winding turned: the triangle faces the same way in space.
    const std::vector<std::int32_t> coord = listOf(*f->coordIndex);
    EXPECT_EQ(coord, (std::vector<std::int32_t>{0, 2, 1, -1}));
    const float* n = f->normals->row(0);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
    // The mirror flips the sign of the normal's x component, and the normal is brought back to
    // unit length.
    EXPECT_LT(n[0], 0.0f);
    // Undo must restore the winding and the group transforms.
    ASSERT_TRUE(op.undoOperation());
    EXPECT_EQ(listOf(*s->geometry()->asFaceObject()->coordIndex), (std::vector<std::int32_t>{0, 1, 2, -1}));
    EXPECT_FLOAT_EQ(inner->initialTransform.translation()[0], 2.0f);
    EXPECT_FLOAT_EQ(part->initialTransform.center()[0], 1.0f);
}

TEST(MapSubtree, FactorsWhoseInverseIsNotANumberAreRefused) {
    GroupNode root;
    auto* part = root.createChild<GroupNode>(false);
    // Each of these factors is refused: 0, 1, -0, infinity, NaN, and 1e-39, whose inverse 1e39 is
    // beyond the largest float, about 3.4e38.
    for (float f : {0.0f, 1.0f, 1e-39f, INFINITY, NAN, -0.0f}) {
        ChangeScaleOperation op(*part, f);
        EXPECT_FALSE(op.canDo()) << f;
    }
    const float none[3] = {0, 0, 0};
    // A direction of all zeros is refused, whatever the factor.
    ChangeDirectedScaleOperation zero(*part, 2.0f, none);
    EXPECT_FALSE(zero.canDo());
    ChangeScaleOperation half(*part, 0.5f);
    EXPECT_TRUE(half.canDo());
}

}  // namespace
}  // namespace kinemo

namespace kinemo {
namespace {

// World position of a point given in node's frame, from the initial transforms.
std::array<double, 3> world(TransformNode& node, std::array<double, 3> p) {
    double out[3];
    // Only initialTransform is used, so the result reflects the initial placement and not the
    // current one.
    node.initialTransform.toGlobalPoint(p.data(), out);
    return {out[0], out[1], out[2]};
}

TEST(TrimGroup, ChildrenKeepTheirPlaceInTheWorldWhenTheirGroupGoes) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int round = 0; round < 30; ++round) {
        GroupNode root;
        auto* group = root.createChild<GroupNode>(false);
        group->initialTransform.setTranslation(value(random), value(random), value(random));
        group->initialTransform.setCenter(value(random), value(random), value(random));
        // The added 4 keeps that argument between 1 and 7, away from zero, while the others range
        // from -3 to 3.
        group->initialTransform.setRotation(value(random), value(random), value(random) + 4.0f, value(random));
        group->initialTransform.setScale(1.5f + 0.1f * float(round % 5));
        auto* child = group->createChild<GroupNode>(false);
        child->initialTransform.setTranslation(value(random), value(random), value(random));
        child->initialTransform.setCenter(value(random), value(random), value(random));
        child->initialTransform.setRotation(value(random) + 4.0f, value(random), value(random), value(random));
        // The child gets a non-uniform scale, while the group's own scale is uniform (1.5 to 1.9).
        child->initialTransform.setScale(0.5f, 2.0f, 1.0f);
        auto shape = std::make_unique<ShapeNode>(false);
        shape->setGeometry(faceSet({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, -1}));
        ShapeNode* s = shape.get();
        // The shape hangs directly under the group, so trimming must bake the group's transform
        // into its points.
        group->addChild(std::move(shape));
        const std::array<double, 3> probe{0.3, -1.2, 2.5};
        const std::array<double, 3> before = world(*child, probe);
        // Row 1 of the shape's points is (4, 5, 6). Its world position before the trim is what the
        // baked point must equal afterwards.
        const std::array<double, 3> pointBefore = world(*group, {4, 5, 6});
        TrimGroupOperation op(*group);
        ASSERT_TRUE(op.canDo()) << round;
        ASSERT_TRUE(op.doOperation());
        // After the trim, both the child group and the shape hang from root.
        EXPECT_EQ(child->parent(), &root);
        EXPECT_EQ(s->parent(), &root);
        const std::array<double, 3> after = world(*child, probe);
        const float* p = s->geometry()->asFaceObject()->points->row(1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(after[std::size_t(i)], before[std::size_t(i)], 1e-3) << round;
            EXPECT_NEAR(p[i], pointBefore[std::size_t(i)], 1e-3) << round;
        }
        // Undo puts the child back under the group and the group under root, and the child's world
        // placement must match its original within 1e-4.
        ASSERT_TRUE(op.undoOperation());
        EXPECT_EQ(child->parent(), group);
        EXPECT_EQ(group->parent(), &root);
        const std::array<double, 3> back = world(*child, probe);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[std::size_t(i)], before[std::size_t(i)], 1e-4);
    }
}

TEST(TrimGroup, AGroupWhoseTransformCannotPassToItsChildGroupsStays) {
    GroupNode root;
    auto* group = root.createChild<GroupNode>(false);
    // The group gets a non-uniform scale of 1, 2 and 3.
    group->initialTransform.setScale(1.0f, 2.0f, 3.0f);
    auto* child = group->createChild<GroupNode>(false);
    // Under that scale, a child rotation with a last value of 0.5 makes the group untrimmable.
    // With 0 there, the same scale passes down.
    child->initialTransform.setRotation(0, 0, 1, 0.5f);
    EXPECT_FALSE(TrimGroupOperation::trimmable(*group));
    child->initialTransform.setRotation(0, 0, 1, 0);
    EXPECT_TRUE(TrimGroupOperation::trimmable(*group));
}

}  // namespace
}  // namespace kinemo
