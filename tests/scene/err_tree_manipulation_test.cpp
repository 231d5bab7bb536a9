#include "scene/err_tree_manipulation.h"

#include <gtest/gtest.h>

#include "core/undoable_stack.h"
#include "scene/group_node.h"
#include "scene/testing/tree_builder.h"

namespace kinemo {
namespace {

using testing::ReportRecorder;
using testing::TestScene;

// Moves a node under another group; the tree refuses moves into the node's own subtree.
class MoveNodeOperation : public UndoableOperation {
public:
    MoveNodeOperation(Node& node, GroupNode& to) : node_(node), from_(*node.parent()), to_(to) {}
    bool canDo() const override { return node_.parent() == &from_; }
    bool canUndo() const override { return node_.parent() == &to_; }
    bool doOperation() override {
        return runTreeEdit([&] { node_.moveTo(to_); });
    }
    bool undoOperation() override {
        return runTreeEdit([&] { node_.moveTo(from_); });
    }
    std::string getName() const override { return "Move Node"; }

private:
    Node& node_;
    GroupNode& from_;
    GroupNode& to_;
};

GroupNode* namedChild(GroupNode& parent, const char* name) {
    GroupNode* g = parent.createChild<GroupNode>(true);
    g->setName(name);
    return g;
}

TEST(TreeEditOperations, ReportARefusedEditAndStayOffTheUndoStack) {
    TestScene scene;
    ReportRecorder reports;
    GroupNode* a = namedChild(*scene.root, "a");
    GroupNode* b = namedChild(*a, "b");
    UndoableStack stack;
    EXPECT_FALSE(stack.apply(std::make_unique<MoveNodeOperation>(*a, *b)));
    EXPECT_TRUE(reports.reported("Rejected attempt to generate cyclic tree structure"));
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_FALSE(stack.modified());
    EXPECT_EQ(a->parent(), scene.root);
}

TEST(TreeEditOperations, ReportARefusedRedoAndKeepItUndone) {
    TestScene scene;
    ReportRecorder reports;
    GroupNode* a = namedChild(*scene.root, "a");
    GroupNode* b = namedChild(*scene.root, "b");
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(std::make_unique<MoveNodeOperation>(*a, *b)));
    EXPECT_EQ(a->parent(), b);
    stack.undo();
    ASSERT_EQ(a->parent(), scene.root);
    // An edit outside the stack puts the destination into the moved node's subtree.
    b->moveTo(*a);
    stack.redo();
    EXPECT_TRUE(reports.reported("Rejected attempt to generate cyclic tree structure"));
    EXPECT_EQ(stack.current(), -1);
    EXPECT_EQ(stack.redoLabel(), "Redo Move Node");
    EXPECT_EQ(a->parent(), scene.root);
}

}  // namespace
}  // namespace kinemo
