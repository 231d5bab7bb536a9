#include "core/undoable_stack.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "core/messages.h"
#include "core/undoable_default_operation.h"
#include "core/undoable_operation_group.h"
#include "recorded_edit.h"

namespace kinemo {
namespace {

using testing::edit;
using testing::EditedDocument;
using testing::RecordedEdit;

TEST(UndoableStack, DoesNothingWithNothingAppliedAndSaysSo) {
    UndoableStack stack;
    int changes = 0;
    stack.setChangeListener([&] { ++changes; });
    stack.undo();
    stack.redo();
    EXPECT_EQ(stack.current(), -1);
    EXPECT_FALSE(stack.modified());
    EXPECT_EQ(stack.undoLabel(), "Can't Undo");
    EXPECT_EQ(stack.redoLabel(), "Can't Redo");
    EXPECT_EQ(changes, 0);
}

TEST(UndoableStack, TranslatesTheLabelsWithoutAnOperation) {
    setMessageHook([](std::string_view text) { return text == "Can't Undo" ? "Nicht umkehrbar" : std::string(text); });
    UndoableStack stack;
    EXPECT_EQ(stack.undoLabel(), "Nicht umkehrbar");
    EXPECT_EQ(stack.redoLabel(), "Can't Redo");
    setMessageHook({});
}

TEST(UndoableStack, DiscardsTheUndoneOperationsOnPush) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1, "Add Step")));
    ASSERT_TRUE(stack.apply(edit(doc, 2, "Move 1 Up")));
    EXPECT_EQ(stack.undoLabel(), "Undo Move 1 Up");
    stack.undo();
    EXPECT_EQ(stack.undoLabel(), "Undo Add Step");
    EXPECT_EQ(stack.redoLabel(), "Redo Move 1 Up");
    ASSERT_TRUE(stack.apply(edit(doc, 3)));
    EXPECT_EQ(doc.alive, (std::set<int>{1, 3}));
    EXPECT_FALSE(stack.canRedo());
    stack.redo();
    EXPECT_EQ(doc.edits, (std::vector<int>{1, 3}));
}

TEST(UndoableStack, IsModifiedExactlyAwayFromTheSavedPosition) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    EXPECT_TRUE(stack.modified());
    stack.markSaved();
    EXPECT_FALSE(stack.modified());
    stack.undo();
    EXPECT_TRUE(stack.modified());
    stack.redo();
    EXPECT_FALSE(stack.modified());
}

TEST(UndoableStack, StaysModifiedOnceTheSavedStateFellOffTheRedoTail) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    stack.markSaved();
    stack.undo();
    ASSERT_TRUE(stack.apply(edit(doc, 2)));
    EXPECT_EQ(stack.saved(), UndoableStack::kSavedUnreachable);
    EXPECT_TRUE(stack.modified());
    // Nothing applied, but the saved document held edit 1.
    stack.undo();
    EXPECT_EQ(stack.current(), -1);
    EXPECT_TRUE(stack.modified());
    stack.markSaved();
    EXPECT_FALSE(stack.modified());
    stack.redo();
    stack.clear();
    EXPECT_FALSE(stack.modified());
    EXPECT_EQ(stack.saved(), -1);
}

TEST(UndoableStack, StopsUndoAtABarrier) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    stack.push(std::make_unique<UndoableDefaultOperation>("Color Change"));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(stack.undoLabel(), "Undo Color Change");
    stack.undo();
    EXPECT_EQ(stack.current(), 1);
    EXPECT_EQ(doc.edits, (std::vector<int>{1}));
    EXPECT_FALSE(stack.apply(std::make_unique<UndoableDefaultOperation>("Color Change")))
        << "a barrier applies nothing, so it is pushed, not applied";
}

TEST(UndoableStack, KeepsAFailedOperationOffTheStackAndItsRedoTailIntact) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    ASSERT_TRUE(stack.apply(edit(doc, 2)));
    stack.undo();
    int changes = 0;
    stack.setChangeListener([&] { ++changes; });
    doc.refusing.insert(3);
    EXPECT_FALSE(stack.apply(edit(doc, 3)));
    EXPECT_EQ(doc.alive, (std::set<int>{1, 2}));
    EXPECT_EQ(stack.redoLabel(), "Redo Edit 2");
    EXPECT_EQ(changes, 0);
}

TEST(UndoableStack, StaysPutWhenARedoOrAnUndoFails) {
    EditedDocument doc;
    UndoableStack stack;
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    stack.undo();
    doc.refusing.insert(1);
    stack.redo();
    EXPECT_EQ(stack.current(), -1);
    EXPECT_EQ(stack.redoLabel(), "Redo Edit 1");
    stack.redo();
    EXPECT_EQ(stack.current(), 0);
    doc.refusing.insert(1);
    stack.undo();
    EXPECT_EQ(stack.current(), 0);
    EXPECT_EQ(doc.edits, (std::vector<int>{1}));
}

TEST(UndoableStack, DropTopHandsTheTopOverAndCallsTheListener) {
    EditedDocument doc;
    UndoableStack stack;
    int changes = 0;
    stack.setChangeListener([&] { ++changes; });
    EXPECT_EQ(stack.dropTop(), nullptr);
    ASSERT_TRUE(stack.apply(edit(doc, 1)));
    std::unique_ptr<UndoableOperation> top = stack.dropTop();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getName(), "Edit 1");
    EXPECT_EQ(stack.current(), -1);
    EXPECT_EQ(changes, 2);
}

// Random runs of pushes (some failing), groups, barriers, undo, redo (some failing) and saves,
// compared with a model of the document: the stack must say "modified" exactly when the document
// differs from the one saved, never undo past a barrier and label the operations around current.
TEST(UndoableStack, FollowsTheDocumentThroughRandomEditing) {
    struct Pushed {
        std::string name;
        std::vector<int> edits;  // none for a barrier
    };
    std::mt19937 random(20261213);
    for (int run = 0; run < 200; ++run) {
        EditedDocument doc;
        UndoableStack stack;
        std::vector<int> savedEdits;
        std::vector<Pushed> pushed;  // the stack's operations as the model sees them
        std::size_t applied = 0;     // current + 1
        int nextId = 1;
        const auto record = [&](Pushed operation) {
            pushed.resize(applied);
            pushed.push_back(std::move(operation));
            ++applied;
        };
        for (int step = 0; step < 60; ++step) {
            const unsigned choice = random() % 10;
            if (choice == 0) {
                stack.markSaved();
                savedEdits = doc.edits;
            } else if (choice <= 2) {
                const int id = nextId++;
                const std::vector<int> before = doc.edits;
                const std::size_t size = stack.size();
                const bool refuse = random() % 4 == 0;
                if (refuse) doc.refusing.insert(id);
                ASSERT_EQ(stack.apply(edit(doc, id)), !refuse);
                if (refuse) {
                    EXPECT_EQ(doc.edits, before);
                    EXPECT_EQ(stack.size(), size) << "the redo tail is kept";
                } else {
                    record({"Edit " + std::to_string(id), {id}});
                }
            } else if (choice == 3) {
                // A barrier: the edit happened and cannot be taken back.
                const int id = nextId++;
                doc.edits.push_back(id);
                stack.push(std::make_unique<UndoableDefaultOperation>("Barrier " + std::to_string(id)));
                record({"Barrier " + std::to_string(id), {}});
            } else if (choice == 4) {
                // Edits pushed one by one and moved into a group, as the cut of a range is.
                auto group = std::make_unique<UndoableOperationGroup>();
                Pushed model;
                for (int k = 0; k < 3; ++k) {
                    const int id = nextId++;
                    auto member = edit(doc, id);
                    UndoableOperation& top = *member;
                    ASSERT_TRUE(stack.apply(std::move(member)));
                    ASSERT_TRUE(group->add(top, stack));
                    model.name += (k ? "," : "") + top.getName();
                    model.edits.push_back(id);
                }
                stack.push(std::move(group));
                record(std::move(model));
            } else if (choice <= 7) {
                const std::vector<int> before = doc.edits;
                stack.undo();
                if (applied > 0 && pushed[applied - 1].edits.empty()) {
                    EXPECT_EQ(doc.edits, before) << "undo passed a barrier";
                } else if (applied > 0) {
                    --applied;
                }
            } else {
                const std::vector<int> before = doc.edits;
                bool refused = false;
                if (applied < pushed.size()) {
                    const std::vector<int>& edits = pushed[applied].edits;
                    refused = random() % 4 == 0;
                    if (refused) doc.refusing.insert(edits[random() % edits.size()]);
                }
                stack.redo();
                doc.refusing.clear();
                if (refused)
                    EXPECT_EQ(doc.edits, before) << "a failed redo changed the document";
                else if (applied < pushed.size())
                    ++applied;
            }
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step);
            ASSERT_EQ(stack.current(), std::int32_t(applied) - 1) << where;
            EXPECT_EQ(stack.modified(), doc.edits != savedEdits) << where;
            EXPECT_EQ(stack.undoLabel(), applied > 0 ? "Undo " + pushed[applied - 1].name : "Can't Undo") << where;
            EXPECT_EQ(stack.redoLabel(), applied < pushed.size() ? "Redo " + pushed[applied].name : "Can't Redo")
                << where;
        }
        stack.clear();
        EXPECT_TRUE(doc.alive.empty()) << "every operation is deleted with the stack";
    }
}

}  // namespace
}  // namespace kinemo
