#include "authoring/picking.h"

#include <gtest/gtest.h>

#include "authoring/edit_script.h"
#include "authoring/position_tool.h"
#include "core/messages.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "session_host.h"

namespace kinemo {
namespace {

Node* named(const char* name) {
    std::string error;
    Node* n = findScriptNode(name, error);
    EXPECT_NE(n, nullptr) << error;
    return n;
}

// Straight down the z axis onto the point (x, y) of the guide's parts (boxes of 10 at the origin,
// at x = 10 and at y = 20).
Ray down(float x, float y) { return Ray{{x, y, 100.0f}, {0.0f, 0.0f, -1.0f}}; }

struct Recorder : PickHandler {
    void onPick(const PickResult& pick) override { picks.push_back(pick); }
    std::vector<PickResult> picks;
};

TEST(Picking, AClickMakesThePartTheHighlightedWorkpartAndShiftExtendsTheSelection) {
    testing::SessionHost host;
    Picking& picking = host.session().picking();
    GroupNode& root = host.session().scene()->root();
    Node* part = named("Part");
    Node* base = named("Base");

    const std::optional<PickResult> hit = picking.cast(root, down(10.0f, 1.0f));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point[2], 5.0f, 1e-4f);
    EXPECT_EQ(picking.workpartOf(*hit->shape), part);
    EXPECT_EQ(picking.pickShape(hit, false), PickOutcome::WorkpartSelected);
    EXPECT_EQ(picking.workparts().nodes(), std::vector<Node*>{part});
    EXPECT_TRUE(part->workpart());
    EXPECT_TRUE(hit->shape->workpart());
    EXPECT_EQ(workpartText(), "Part");

    picking.pickShape(picking.cast(root, down(0.0f, 0.0f)), true);
    EXPECT_EQ(picking.workparts().nodes(), (std::vector<Node*>{part, base}));

    // The background leaves the selection as it was.
    EXPECT_EQ(picking.pickShape(picking.cast(root, down(50.0f, 50.0f)), false), PickOutcome::Background);
    EXPECT_EQ(picking.workparts().nodes().size(), 2u);

    picking.pickShape(picking.cast(root, down(0.0f, 20.0f)), false);
    EXPECT_EQ(picking.workparts().nodes(), std::vector<Node*>{named("Lid")});
    EXPECT_FALSE(part->workpart());
    EXPECT_FALSE(base->workpart());
}

TEST(Picking, AWaitingToolTakesThePickAndTheSelectionStays) {
    testing::SessionHost host;
    Picking& picking = host.session().picking();
    GroupNode& root = host.session().scene()->root();
    Recorder tool;
    picking.setHandler(&tool);
    EXPECT_EQ(picking.pickShape(picking.cast(root, down(10.0f, 0.0f)), false), PickOutcome::Handled);
    ASSERT_EQ(tool.picks.size(), 1u);
    EXPECT_NEAR(tool.picks[0].normal[2], 1.0f, 1e-5f);
    EXPECT_TRUE(picking.workparts().empty());
    EXPECT_EQ(picking.pickWhole(*named("Part"), false), PickOutcome::Ignored);
    EXPECT_EQ(lastStatusText(), "Selection ignored");
    picking.setHandler(nullptr);
    EXPECT_EQ(picking.pickWhole(*named("Part"), false), PickOutcome::WorkpartSelected);
}

TEST(Picking, MarksAreNeverWorkpartsButAreSelectedInSphereSelectionMode) {
    testing::SessionHost host;
    Picking& picking = host.session().picking();
    Scene& scene = *host.session().scene();
    PositionTool tool(scene.tempDatumLayer());
    tool.setMarkRadius(1.0f);
    tool.processPoint({40, 0, 0});
    const std::optional<PickResult> hit = picking.cast(scene.root(), down(40.0f, 0.0f));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point[2], 1.0f, 1e-4f);
    EXPECT_EQ(picking.pickShape(hit, false), PickOutcome::Refused);
    EXPECT_EQ(lastStatusText(), "Cannot select mark as workpart");
    picking.setSphereSelection(true);
    EXPECT_EQ(picking.pickShape(hit, false), PickOutcome::MarkSelected);
    EXPECT_EQ(picking.selectedMark(), tool.marks()[0]);
    EXPECT_TRUE(picking.workparts().empty());
}

TEST(Picking, ShiftOnAPartOfAnotherAssemblyIsRefused) {
    testing::SessionHost host;
    WorkpartSelection& selection = host.session().picking().workparts();
    Node* part = named("Part");
    ASSERT_TRUE(selection.select(*part, false));
    EXPECT_FALSE(selection.select(*part->parent(), true));
    EXPECT_EQ(lastStatusText(), "Select with shift not processed, nodes have different parents");
    EXPECT_EQ(selection.nodes(), std::vector<Node*>{part});
    EXPECT_EQ(selection.needsOneComponent(), nullptr);
    selection.clear();
    EXPECT_STREQ(selection.needsOneComponent(), "No workpart selected");
    EXPECT_EQ(workpartText(), "");
}

// The guide: Base, Part and Lid are groups of one box shape each, directly under the root, and a
// viewpoint at the top level.
TEST(Picking, WorkpartChecksAndStepsUpAndDownTheTreeReportTheirMessages) {
    testing::SessionHost host;
    WorkpartSelection& selection = host.session().picking().workparts();
    GroupNode& root = host.session().scene()->root();
    Node* viewpoint = host.session().scene()->initialViewpoint;
    ASSERT_NE(viewpoint, nullptr);
    Node* part = named("Part");
    Node* base = named("Base");

    EXPECT_FALSE(selection.selectParent(root));
    EXPECT_EQ(lastStatusText(), "no workpart");
    EXPECT_FALSE(selection.selectChild());
    EXPECT_EQ(lastStatusText(), "no workpart");
    EXPECT_STREQ(selection.needsComponentOrViewpoint(), "No workpart selected");
    EXPECT_STREQ(selection.needsGroupsOrViewpoints(), "No workpart selected");

    ASSERT_TRUE(selection.select(*part, false));
    EXPECT_FALSE(selection.selectChild());
    EXPECT_EQ(lastStatusText(), "cannot select child of workpart");
    EXPECT_TRUE(selection.selectParent(root));
    EXPECT_EQ(selection.nodes(), std::vector<Node*>{&root});
    EXPECT_FALSE(selection.selectParent(root));
    EXPECT_EQ(lastStatusText(), "cannot select parent of workpart");
    EXPECT_TRUE(selection.selectChild());
    EXPECT_EQ(selection.nodes(), std::vector<Node*>{base});

    // A viewpoint does the one and not the other, and never joins parts.
    EXPECT_FALSE(selection.select(*viewpoint, true));
    EXPECT_EQ(lastStatusText(), "Cannot combine part with workpart set");
    EXPECT_EQ(selection.nodes(), std::vector<Node*>{base});
    ASSERT_TRUE(selection.select(*viewpoint, false));
    EXPECT_EQ(selection.needsComponentOrViewpoint(), nullptr);
    EXPECT_EQ(selection.needsGroupsOrViewpoints(), nullptr);
    EXPECT_STREQ(selection.needsOneComponent(), "Select 3D component as workpart");
    EXPECT_FALSE(selection.selectChild());
    EXPECT_EQ(lastStatusText(), "workpart has no children");

    // A shape picked as a whole is neither.
    ShapeNode* box = nullptr;
    for (std::size_t i = 0; i < base->asGroupNode()->childCount(); ++i)
        if (ShapeNode* shape = base->asGroupNode()->child(i)->asShapeNode()) box = shape;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(selection.select(*box, false));
    EXPECT_STREQ(selection.needsComponentOrViewpoint(), "Select 3D componentor viewpoint as workpart");
    EXPECT_STREQ(selection.needsGroupsOrViewpoints(), "All workparts must be groups, textareas, or viewpoints");
    selection.clear();
}

TEST(Picking, TheEditScriptSelectsWorkpartsAsIfPicked) {
    testing::SessionHost host;
    const ScriptResult r = runEditScript(host, "workpart Part Base\n", "s");
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(host.session().picking().workparts().nodes(), (std::vector<Node*>{named("Part"), named("Base")}));
    EXPECT_EQ(runEditScript(host, "workpart Lid\n", "s").status, 0);
    EXPECT_EQ(host.session().picking().workparts().nodes(), std::vector<Node*>{named("Lid")});
    EXPECT_EQ(runEditScript(host, "workpart Lid NoSuchPart\n", "s").status, 2);
    EXPECT_EQ(runEditScript(host, "workpart\n", "s").status, 2);
}

}  // namespace
}  // namespace kinemo
