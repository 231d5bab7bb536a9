#include "core/undoable_operation_group.h"

#include <gtest/gtest.h>

#include "core/undoable_default_operation.h"
#include "core/undoable_stack.h"
#include "recorded_edit.h"

namespace kinemo {
namespace {

using testing::edit;
using testing::EditedDocument;

TEST(UndoableOperationGroup, IsNamedByItsLabelElseByItsMembersJoinedWithoutBlanks) {
    EditedDocument doc;
    UndoableOperationGroup group;
    EXPECT_EQ(group.getName(), "no Operation");
    group.add(edit(doc, 1, "Move 1 Up"));
    group.add(edit(doc, 2, "Move 1 Up"));
    EXPECT_EQ(group.getName(), "Move 1 Up,Move 1 Up");
    group.add(std::make_unique<UndoableDefaultOperation>(""));
    EXPECT_EQ(group.getName(), "Move 1 Up,Move 1 Up,");
    group.setLabel("Cut group");
    EXPECT_EQ(group.getName(), "Cut group");
}

TEST(UndoableOperationGroup, AppliesInOrderAndRevertsInReverseOrder) {
    EditedDocument doc;
    UndoableOperationGroup group;
    EXPECT_TRUE(group.canDo());
    EXPECT_TRUE(group.canUndo());
    for (int id = 1; id <= 3; ++id) group.add(edit(doc, id));
    ASSERT_TRUE(group.doOperation());
    EXPECT_EQ(doc.edits, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(group.canDo());
    ASSERT_TRUE(group.undoOperation());
    EXPECT_TRUE(doc.edits.empty());
    EXPECT_FALSE(group.undoOperation()) << "nothing of it is applied";
}

TEST(UndoableOperationGroup, TakesBackWhatItAppliedWhenAMemberFails) {
    EditedDocument doc;
    UndoableOperationGroup group;
    for (int id = 1; id <= 3; ++id) group.add(edit(doc, id));
    doc.refusing.insert(3);
    EXPECT_FALSE(group.doOperation());
    EXPECT_TRUE(doc.edits.empty());

    ASSERT_TRUE(group.doOperation());
    doc.refusing.insert(1);
    EXPECT_FALSE(group.undoOperation());
    EXPECT_EQ(doc.edits, (std::vector<int>{1, 2, 3})) << "the members undone are applied again";
}

TEST(UndoableOperationGroup, WithABarrierAmongItsMembersIsNeitherDoneNorUndone) {
    EditedDocument doc;
    UndoableOperationGroup group;
    group.add(edit(doc, 1));
    group.add(std::make_unique<UndoableDefaultOperation>("Color Change"));
    EXPECT_FALSE(group.doOperation());
    EXPECT_FALSE(group.undoOperation());
    EXPECT_TRUE(doc.edits.empty());
}

TEST(UndoableOperationGroup, TakesOverTheStacksTopSoThatUndoingTheGroupRevertsIt) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    auto group = std::make_unique<UndoableOperationGroup>("Cut group");
    for (int id = 2; id <= 3; ++id) {
        auto made = edit(doc, id);
        UndoableOperation& pushed = *made;
        ASSERT_TRUE(stack.apply(std::move(made)));
        ASSERT_TRUE(group->add(pushed, stack));
        EXPECT_EQ(stack.size(), 1u);
        EXPECT_EQ(stack.current(), 0);
    }
    EXPECT_EQ(doc.alive, (std::set<int>{1, 2, 3})) << "the stack let go of them without deleting them";
    stack.push(std::move(group));
    EXPECT_EQ(stack.undoLabel(), "Undo Cut group");
    stack.undo();
    EXPECT_EQ(doc.edits, (std::vector<int>{1}));
    stack.redo();
    EXPECT_EQ(doc.edits, (std::vector<int>{1, 2, 3}));
}

TEST(UndoableOperationGroup, RefusesToTakeAnOperationThatIsNotTheStacksTop) {
    EditedDocument doc;
    UndoableStack stack;
    auto first = edit(doc, 1);
    UndoableOperation& held = *first;
    ASSERT_TRUE(stack.apply(std::move(first)));
    ASSERT_TRUE(stack.apply(edit(doc, 2)));
    UndoableOperationGroup group;
#ifdef NDEBUG
    EXPECT_FALSE(group.add(held, stack));
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_TRUE(group.members().empty());
#else
    EXPECT_DEATH(group.add(held, stack), "top");
#endif
}

}  // namespace
}  // namespace kinemo
