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

// Random runs of pushes (some failing), groups, barriers, undo, redo and saves, compared with a
// model of the document: the stack must say "modified" exactly when the document differs from
// the one saved, never undo past a barrier and label the operations around current.
TEST(UndoableStack, FollowsTheDocumentThroughRandomEditing) {
    std::mt19937 random(20261213);
    for (int run = 0; run < 200; ++run) {
        EditedDocument doc;
        UndoableStack stack;
        std::vector<int> savedEdits;
        std::vector<std::string> names;  // of the stack's operations, as the test pushed them
        int current = -1;
        int nextId = 1;
        for (int step = 0; step < 60; ++step) {
            const int choice = int(random() % 10);
            const int id = nextId++;
            if (choice == 0) {
                stack.markSaved();
                savedEdits = doc.edits;
            } else if (choice <= 2) {
                std::vector<int> before = doc.edits;
                std::size_t redoable = names.size() - std::size_t(current + 1);
                const bool refuse = random() % 4 == 0;
                if (refuse) doc.refusing.insert(id);
                ASSERT_EQ(stack.apply(edit(doc, id)), !refuse);
                if (refuse) {
                    EXPECT_EQ(doc.edits, before);
                    EXPECT_EQ(stack.size(), names.size());
                    EXPECT_EQ(names.size() - std::size_t(current + 1), redoable);
                } else {
                    names.resize(std::size_t(current + 1));
                    names.push_back("Edit " + std::to_string(id));
                    ++current;
                }
            } else if (choice == 3) {
                // A barrier: the edit happened and cannot be taken back.
                doc.edits.push_back(id);
                stack.push(std::make_unique<UndoableDefaultOperation>("Barrier " + std::to_string(id)));
                names.resize(std::size_t(current + 1));
                names.push_back("Barrier " + std::to_string(id));
                ++current;
            } else if (choice == 4) {
                // Two edits pushed one by one and moved into a group, as multiple cuts are.
                auto group = std::make_unique<UndoableOperationGroup>();
                std::string name;
                for (int k = 0; k < 2; ++k) {
                    const int memberId = nextId++;
                    auto member = edit(doc, memberId);
                    UndoableOperation& pushed = *member;
                    ASSERT_TRUE(stack.apply(std::move(member)));
                    ASSERT_TRUE(group->add(pushed, stack));
                    name += (k ? "," : "") + pushed.getName();
                }
                stack.push(std::move(group));
                names.resize(std::size_t(current + 1));
                names.push_back(name);
                ++current;
            } else if (choice <= 7) {
                const bool barrier = current >= 0 && names[std::size_t(current)].starts_with("Barrier");
                std::vector<int> before = doc.edits;
                stack.undo();
                if (barrier) {
                    EXPECT_EQ(doc.edits, before) << "undo passed a barrier";
                } else if (current >= 0) {
                    --current;
                }
            } else {
                if (std::size_t(current + 1) < names.size()) {
                    ++current;
                    if (random() % 5 == 0) {
                        // Refuse the next redo: it must leave current where it was.
                        for (int live : doc.alive)
                            if (!doc.holds(live)) doc.refusing.insert(live);
                        --current;
                    }
                }
                stack.redo();
                doc.refusing.clear();
            }
            ASSERT_EQ(stack.current(), current) << "run " << run << " step " << step;
            EXPECT_EQ(stack.modified(), doc.edits != savedEdits) << "run " << run << " step " << step;
            EXPECT_EQ(stack.undoLabel(), current >= 0 ? "Undo " + names[std::size_t(current)] : "Can't Undo");
            EXPECT_EQ(stack.redoLabel(), std::size_t(current + 1) < names.size()
                                             ? "Redo " + names[std::size_t(current + 1)]
                                             : "Can't Redo");
        }
        stack.clear();
        EXPECT_TRUE(doc.alive.empty()) << "every operation is deleted with the stack";
    }
}

}  // namespace
}  // namespace kinemo
