/*
 * Carries out the assembly commands on the current workpart selection. They come from the menu, or
 * from a script through assemblyCommand, which reads the arguments and calls one handler per
 * CommandId. Each handler runs inside inScene, which refuses without a document and wraps the edit
 * in session.changeScene. The handler checks the workparts and builds an undoable operation; it
 * either hands the operation to the stack's apply through push or, when the operation has already
 * been carried out, pushes it. Questions about the animation steps that use a part go through the
 * Confirm callback, which scripts answer with answerOk or answerCancel. Restructurings pass
 * through applyRestructuring, which cuts loose the steps whose part vanished and may clear the
 * undo stack, leaving a barrier entry behind.
 */
#include "authoring/assembly_commands.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "animation/animation_atom.h"
#include "animation/animation_operations.h"
#include "animation/editing_selection.h"
#include "authoring/assembly_operations.h"
#include "authoring/assembly_restructure.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/polygon_records.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/undoable_default_operation.h"
#include "core/undoable_operation_group.h"
#include "core/undoable_stack.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/inline_loader.h"
#include "scene/reading_state.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"

namespace kinemo {

namespace {

// Degrees per radian; changeRotation divides by it, so 90 degrees becomes about 1.5708.
constexpr double kDegrees = 57.2958;

CommandOutcome refused(std::string message) { return {CommandStatus::Refused, std::move(message)}; }

// The edit's outcome is captured by reference from inside changeScene. A default outcome, which
// every handler's return {} gives, has the status CommandStatus::Done.
CommandOutcome inScene(EngineSession& session, const std::function<CommandOutcome()>& edit) {
    if (!session.hasDocument()) return refused("No scene found!");
    CommandOutcome outcome;
    session.changeScene([&] { outcome = edit(); });
    return outcome;
}

WorkpartSelection& workparts(EngineSession& session) { return session.picking().workparts(); }

// The one workpart, or the message why there is none.
Node* oneWorkpart(EngineSession& session, std::string& message) {
    const auto& nodes = workparts(session).nodes();
    if (nodes.empty()) {
        message = "No workpart selected!";
        return nullptr;
    }
    if (nodes.size() > 1) {
        message = "Cannot handle multiple workparts";
        return nullptr;
    }
    return nodes.front();
}

// The workpart, or the scene root when there is none; none (message set) for several.
GroupNode* startNode(EngineSession& session, std::string& message) {
    // Several workparts are checked first, so two of them are refused even when both are groups.
    // With none, the search starts at the root and the status line says so.
    const auto& nodes = workparts(session).nodes();
    if (nodes.size() > 1) {
        message = "Cannot handle multiple workparts";
        return nullptr;
    }
    if (nodes.empty()) {
        showStatus("Starting search at root");
        return &session.scene()->root();
    }
    GroupNode* g = nodes.front()->asGroupNode();
    if (!g) message = "Select group!";
    return g;
}

// A null operation, or one that cannot be done, is dropped without touching the stack; otherwise
// the result is that of the stack's apply.
bool push(EngineSession& session, std::unique_ptr<UndoableOperation> op) {
    return op && op->canDo() && session.undoStack().apply(std::move(op));
}

// Clearing first makes node the only workpart.
void makeWorkpart(EngineSession& session, Node& node) {
    workparts(session).clear();
    workparts(session).select(node, false);
}

// Only a count of exactly one keeps the singular: 0 and 2 both give "steps".
std::string plural(std::size_t n, const char* word) { return n == 1 ? word : std::string(word) + "s"; }

// A part file read into a new group under parent; its content belongs to the document now.
GroupNode* loadPart(GroupNode& parent, const std::string& path) {
    // loadInline already attaches the new group under parent. The recursion then clears isInline
    // and fromInline in that group and in every group nested in it.
    GroupNode* part = loadInline(path, parent);
    if (!part) return nullptr;
    std::function<void(GroupNode&)> settle = [&](GroupNode& g) {
        g.isInline = false;
        g.fromInline = false;
        for (std::size_t i = 0; i < g.childCount(); ++i)
            if (GroupNode* c = g.child(i)->asGroupNode()) settle(*c);
    };
    settle(*part);
    part->updateBounds();
    return part;
}

// Searches depth-first in child order and never compares the node itself: the first descendant
// with the name wins, even one that is not a group.
Node* findBelow(Node& node, const std::string& name) {
    GroupNode* g = node.asGroupNode();
    if (!g) return nullptr;
    for (std::size_t i = 0; i < g->childCount(); ++i) {
        Node* c = g->child(i);
        if (c->getName() == name) return c;
        if (Node* found = findBelow(*c, name)) return found;
    }
    return nullptr;
}

// Only groups are collected, and a matching group is not searched further, so a group of the same
// name inside it is not added. A matching non-group is passed to the recursion, which returns at
// once.
void findAllBelow(Node& node, const std::string& name, std::vector<Node*>& out) {
    GroupNode* g = node.asGroupNode();
    if (!g) return;
    for (std::size_t i = 0; i < g->childCount(); ++i) {
        Node* c = g->child(i);
        if (c->getName() == name && c->asGroupNode())
            out.push_back(c);
        else
            findAllBelow(*c, name, out);
    }
}

// A shape ends the descent; below a group every child is visited, and other nodes are skipped.
void faceSetsBelow(Node& node, std::vector<ShapeNode*>& out) {
    if (ShapeNode* s = node.asShapeNode()) {
        out.push_back(s);
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) faceSetsBelow(*g->child(i), out);
}

// The step's class name, as the message about a deleted step gives it.
std::string className(const AnimationAtom& step) {
    // The dynamic type's name is demangled with the C++ ABI call, and the raw mangled name is used
    // when that fails. free is given the demangled buffer, which may be null. The name is cut
    // after the last "::", so "a::b::Step" gives "Step".
    const char* mangled = typeid(step).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    if (const std::size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

// The label of the group that collects the algorithm's operations; several kinds share one label.
const char* restructureLabel(Restructuring kind) {
    switch (kind) {
        case Restructuring::DeleteByName:
        case Restructuring::TrimByName:
            return "Elliminate Groups by Name";
        case Restructuring::TrimNonames:
            return "Elliminate Nonames";
        case Restructuring::TrimTree:
        case Restructuring::OptimizeParts:
        case Restructuring::MergeLeaves:
            return "Merge Shape";
        case Restructuring::CorrectOrientations:
            return "Correct Orientations";
    }
    return "";
}

// The label of the barrier entry that stays on the stack, one for each kind.
const char* barrierLabel(Restructuring kind) {
    switch (kind) {
        case Restructuring::DeleteByName:
            return "Delete By Name";
        case Restructuring::TrimByName:
            return "Elliminate By Name";
        case Restructuring::TrimNonames:
            return "Elliminate Noname Nodes";
        case Restructuring::TrimTree:
            return "Elliminate One Kid Nodes";
        case Restructuring::OptimizeParts:
            return "Merge Geometry";
        case Restructuring::MergeLeaves:
            return "Merge Shape";
        case Restructuring::CorrectOrientations:
            return "Correct Orientation";
    }
    return "";
}

// Returns the algorithm's count of changes, which applyRestructuring tests against zero; the
// algorithm adds its operations to group.
int runAlgorithm(Restructuring kind, GroupNode& start, const std::string& name, UndoableOperationGroup& group) {
    switch (kind) {
        case Restructuring::DeleteByName:
            return deleteGroupsByName(start, name, group);
        case Restructuring::TrimByName:
            return trimGroupsByName(start, name, group);
        case Restructuring::TrimNonames:
            return trimNonameGroups(start, group);
        case Restructuring::TrimTree:
            return trimOneChildGroups(start, group);
        case Restructuring::OptimizeParts:
            return mergeShapes(start, group);
        case Restructuring::MergeLeaves:
            return mergeLeaves(start, group);
        case Restructuring::CorrectOrientations:
            return correctOrientations(start, group);
    }
    return 0;
}

// Runs the algorithm and leaves its trace on the stack; steps collected before that lost their
// part go. True when anything changed.
bool applyRestructuring(EngineSession& session, GroupNode& start, Restructuring kind, const std::string& name,
                        const std::vector<AnimationAtom*>& steps) {
    UndoableStack& stack = session.undoStack();
    auto group = std::make_unique<UndoableOperationGroup>(restructureLabel(kind));
    const int changes = runAlgorithm(kind, start, name, *group);
    GroupNode& root = session.scene()->root();
    // Orphans are found after the algorithm has run: a step whose component is set but no longer
    // lies under the root lost that component to a removal.
    std::vector<AnimationAtom*> orphans;
    for (AnimationAtom* step : steps)
        if (Node* c = step->getComponent(); c && !root.isAncestorOrSelfOf(c)) orphans.push_back(step);
    // Only MergeLeaves keeps its operation group as the stack entry. The other kinds record a
    // barrier labelled by barrierLabel, and their group is destroyed by the reset below.
    if (changes > 0) {
        if (kind == Restructuring::MergeLeaves)
            stack.push(std::move(group));
        else
            stack.push(std::make_unique<UndoableDefaultOperation>(barrierLabel(kind)));
    }
    // The removed nodes go with the group; the steps that pointed into them lose their part.
    group.reset();
    // Orphans clear the whole stack before each of their steps is reported and its deletion
    // pushed, so nothing from before this run can be undone.
    bool cleared = false;
    if (!orphans.empty()) {
        for (AnimationAtom* step : orphans) step->replaceComponent(nullptr);
        stack.clear();
        cleared = true;
        for (AnimationAtom* step : orphans) {
            reportMessage("Deleted " + className(*step), 0, false);
            if (std::unique_ptr<UndoableOperation> op = deleteAtom(step, "del")) stack.push(std::move(op));
        }
    }
    // For these four kinds, any change clears the stack, deletions included. For example, TrimTree
    // with 3 changes pushes a barrier, clears the stack and pushes a second barrier, so only that
    // barrier remains. DeleteByName with changes and no orphans keeps its single barrier on top of
    // the older entries.
    const bool clears = kind == Restructuring::OptimizeParts || kind == Restructuring::MergeLeaves ||
                        kind == Restructuring::TrimTree || kind == Restructuring::TrimNonames;
    if (changes > 0 && clears) {
        stack.clear();
        cleared = true;
    }
    // Nothing before it can be undone, but the document differs from its file: a barrier says so.
    if (changes > 0 && cleared) stack.push(std::make_unique<UndoableDefaultOperation>(barrierLabel(kind)));
    if (changes > 0) start.updateBounds();
    return changes > 0;
}

}  // namespace

// from_chars takes no leading '+', so every leading space and '+' is stripped, as are trailing
// spaces: " +2.5 " reads as 2.5. The whole rest must parse: "1e50" is out of float range and
// fails, and "inf" parses but is rejected as not finite.
bool parseNumber(std::string_view text, float& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// An empty name, or the name the part already has, succeeds with no entry on the stack.
CommandOutcome renamePart(EngineSession& session, const std::string& name) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        if (name.empty() || name == part->getName()) return {};
        push(session, std::make_unique<RenameComponentOperation>(*part, name));
        return {};
    });
}

// The new group's pointer is kept before ownership moves into the operation, so the group can
// become the workpart once push succeeds. An unnamed request gets "New Group".
CommandOutcome newChildrenGroup(EngineSession& session, const std::string& name) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        GroupNode* parent = part->asGroupNode();
        if (!parent) return refused("Cannot add Group to Part");
        auto group = std::make_unique<GroupNode>(true);
        group->setName(name.empty() ? "New Group" : name);
        Node* made = group.get();
        if (!push(session, std::make_unique<AddRemoveComponentOperation>(std::move(group), *parent)))
            return refused("Cannot add Group to Part");
        makeWorkpart(session, *made);
        return {};
    });
}

CommandOutcome attachWorkpartsToGroup(EngineSession& session, Node& target) {
    return inScene(session, [&]() -> CommandOutcome {
        // The selection is copied because makeWorkpart clears it at the end. Before anything
        // moves, a part that is the target or lies above it refuses the whole command, since the
        // move would make a group its own descendant.
        const std::vector<Node*> parts = workparts(session).nodes();
        if (parts.empty()) return refused("No workpart selected!");
        GroupNode* newParent = target.asGroupNode();
        if (!newParent) return refused("Select a Group!");
        for (Node* part : parts)
            if (part->isAncestorOrSelfOf(&target)) return refused("Cannot attach group to one of its children");
        auto group = std::make_unique<UndoableOperationGroup>("Attach To Group");
        // Each move is carried out at once. On a failure, the moves done so far are undone through
        // the group and nothing is pushed. Parts already directly under the target are skipped,
        // and when every part is skipped no entry is pushed.
        for (Node* part : parts) {
            if (part->parent() == newParent) continue;
            auto op = std::make_unique<AttachComponentToGroupOperation>(*part, *newParent, true);
            if (!op->canDo() || !op->doOperation()) {
                group->undoOperation();
                return refused("Cannot attach to self's subgroup!");
            }
            group->add(std::move(op));
        }
        if (!group->members().empty()) session.undoStack().push(std::move(group));
        newParent->updateBounds();
        makeWorkpart(session, target);
        return {};
    });
}

// The search starts at the single workpart or at the root, and the first match becomes the only
// workpart.
CommandOutcome findByName(EngineSession& session, const std::string& name) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        GroupNode* start = startNode(session, message);
        if (!start) return refused(message);
        Node* found = findBelow(*start, name);
        if (!found) return refused("Could not find assembly " + name);
        makeWorkpart(session, *found);
        return {};
    });
}

// The loaded group is already in the tree, so alreadyAdded records it without adding it again, and
// it is pushed rather than applied.
CommandOutcome addPart(EngineSession& session, const std::string& path) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        GroupNode* parent = part->asGroupNode();
        if (!parent) return refused("Select group!");
        GroupNode* loaded = loadPart(*parent, path);
        if (!loaded) return refused("File load failed for " + path);
        session.undoStack().push(AddRemoveComponentOperation::alreadyAdded(*loaded));
        makeWorkpart(session, *loaded);
        return {};
    });
}

// Every part is checked before anything changes: the root, a part without a parent or a part
// outside the scene refuses the whole command. The selection is cleared before anything is
// removed.
CommandOutcome deleteParts(EngineSession& session, const Confirm& confirm) {
    return inScene(session, [&]() -> CommandOutcome {
        const std::vector<Node*> parts = workparts(session).nodes();
        if (parts.empty()) return refused("No workpart selected!");
        GroupNode& root = session.scene()->root();
        for (Node* part : parts)
            if (part == &root || !part->parent() || !root.isAncestorOrSelfOf(part))
                return refused("Cannot delete component");
        workparts(session).clear();
        for (Node* part : parts) {
            // For a part with steps, the first step is selected while the question is asked; for
            // one step the question reads "used by 1 animation step". On yes, each of its steps is
            // deleted as its own entry. The part is removed whatever the answer.
            const std::vector<AnimationAtom*> steps = stepsInvolving(*part);
            if (!steps.empty()) {
                select(steps.front());
                const std::string question = formatC(
                    "Part %s which you wish to remove is used by %d animation %s. \nDo you want to remove also the "
                    "animation %s containing a reference to this part?",
                    part->getName().c_str(), int(steps.size()), plural(steps.size(), "step").c_str(),
                    plural(steps.size(), "step").c_str());
                if (confirm(question)) {
                    clearSelection();
                    for (AnimationAtom* step : steps)
                        if (std::unique_ptr<UndoableOperation> op = deleteAtom(step, "del"))
                            session.undoStack().push(std::move(op));
                }
            }
            push(session, std::make_unique<AddRemoveComponentOperation>(*part));
        }
        return {};
    });
}

namespace {

// The replacement is loaded next to the part and the substitution is carried out at once. It is
// then added to into when that is given and pushed otherwise, so it never passes through apply.
CommandOutcome substituteOne(EngineSession& session, Node& part, const std::string& path,
                             std::vector<AnimationAtom*> steps, UndoableOperationGroup* into) {
    GroupNode* parent = part.parent();
    if (!parent) return refused("AssemblyStructureDialog: workpart has no parent part");
    GroupNode* loaded = loadPart(*parent, path);
    if (!loaded) return refused("File load failed for " + path);
    auto op = std::make_unique<SubstitutePartOperation>(part, *parent, *loaded, std::move(steps));
    op->doOperation();
    if (into)
        into->add(std::move(op));
    else
        session.undoStack().push(std::move(op));
    return {};
}

}  // namespace

CommandOutcome substitutePart(EngineSession& session, const std::string& path, const Confirm& confirm) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        if (!part->parent()) return refused("AssemblyStructureDialog: workpart has no parent part");
        if (part == &session.scene()->root())
            return refused("AssemblyStructureDialog: workpart parent is not GroupNode");
        const std::vector<AnimationAtom*> steps = stepsInvolving(*part);
        if (!steps.empty()) {
            select(steps.front());
            const std::string question = "The workpart which you wish to substitute is used by " +
                                         std::to_string(steps.size()) + " animation " + plural(steps.size(), "step") +
                                         ". \n Do you want to substitute the " + plural(steps.size(), "reference") +
                                         " to the substituted workpart?";
            // Declining cancels the whole substitution, still with success, whereas deleteParts
            // removes the part either way.
            if (!confirm(question)) return {};
        }
        // The parent is kept before the call because the part gets replaced; on success the parent
        // becomes the workpart.
        GroupNode* parent = part->parent();
        workparts(session).clear();
        CommandOutcome outcome = substituteOne(session, *part, path, steps, nullptr);
        if (outcome.status == CommandStatus::Done) makeWorkpart(session, *parent);
        return outcome;
    });
}

// Every group with the name below the start is substituted with its steps and without a question,
// all within one group entry. On the first failure, all substitutions done so far are undone and
// that failure is returned, with nothing pushed.
CommandOutcome substituteByName(EngineSession& session, const std::string& name, const std::string& path) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        GroupNode* start = startNode(session, message);
        if (!start) return refused(message);
        std::vector<Node*> parts;
        findAllBelow(*start, name, parts);
        if (parts.empty()) return refused("Could not find parts for name " + name);
        workparts(session).clear();
        auto group = std::make_unique<UndoableOperationGroup>("Substitute Part");
        for (Node* part : parts) {
            CommandOutcome outcome = substituteOne(session, *part, path, stepsInvolving(*part), group.get());
            if (outcome.status != CommandStatus::Done) {
                group->undoOperation();
                return outcome;
            }
        }
        session.undoStack().push(std::move(group));
        return {};
    });
}

// For callers that ask nothing and track no steps; with an empty list, no step can be cut loose.
bool restructureBelow(EngineSession& session, GroupNode& start, Restructuring kind, const std::string& name) {
    return applyRestructuring(session, start, kind, name, {});
}

CommandOutcome restructure(EngineSession& session, Restructuring kind, const std::string& name,
                           const Confirm& confirm) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        GroupNode* start = nullptr;
        // Only the by-name kinds may start at the root when there is no workpart; the others need
        // a single workpart that is a group.
        if (kind == Restructuring::DeleteByName || kind == Restructuring::TrimByName) {
            start = startNode(session, message);
        } else {
            Node* part = oneWorkpart(session, message);
            if (part && !(start = part->asGroupNode())) message = "Select group!";
        }
        if (!start) return refused(message);
        std::vector<AnimationAtom*> steps;
        // Joining shapes and turning triangles remove no node that a step could animate.
        if (kind != Restructuring::OptimizeParts && kind != Restructuring::CorrectOrientations)
            steps = stepsInvolving(*start);
        // Declining returns success with nothing changed; on yes the step selection is cleared
        // before the algorithm runs.
        if (!steps.empty()) {
            select(steps.front());
            const std::string question =
                "The workpart which you wish to modify is used by " + std::to_string(steps.size()) + " animation " +
                plural(steps.size(), "step") +
                ".\nIf the current operation deletes any nodes that are used by animation steps, the corresponding "
                "animation steps will be deleted, too. \nDo you want to proceed?";
            if (!confirm(question)) return {};
            clearSelection();
        }
        // Whether anything changed is not passed on; the outcome is success either way.
        applyRestructuring(session, *start, kind, name, steps);
        return {};
    });
}

// Runs only for files read with a fileVersion below 3.0, and a NaN version fails that test too.
// Below version 0, noname groups are trimmed, which may leave a barrier, and faces are shared
// across the tree. Returns whether anything was recorded on the stack.
bool cleanUpCadImport(EngineSession& session) {
    Scene* scene = session.scene();
    if (!scene) {
        reportMessage("No scene available", 1, true);
        return false;
    }
    const float version = readingState().fileVersion;
    if (!(version < 3.0f)) return false;
    bool changed = false;
    session.changeScene([&] {
        GroupNode& root = scene->root();
        if (version < 0.0f) {
            showStatus("Trimming noname nodes");
            changed = applyRestructuring(session, root, Restructuring::TrimNonames, {}, {});
            FaceShareTable sharing;
            sharing.shareAll(root);
        }
        // The one-time optimisation is part of loading: it leaves no entry of its own, only the
        // mark that the document differs from its file when the trimming left none.
        showStatus("optimizing...");
        // joined is local and is destroyed when the lambda ends, so the merge has no entry that
        // could undo it on its own.
        UndoableOperationGroup joined("Merge Shape");
        if (mergeShapes(root, joined) > 0 && !changed) {
            session.undoStack().push(std::make_unique<UndoableDefaultOperation>("Merge Geometry"));
            changed = true;
        }
        showStatus("ready");
        root.updateBounds();
    });
    return changed;
}

// The fraction must lie strictly between 0 and 1: "0.5" goes ahead, while "0" and "1" are refused.
CommandOutcome reducePolygons(EngineSession& session, std::string_view fractionText) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        GroupNode* start = startNode(session, message);
        if (!start) return refused(message);
        float fraction = 0;
        if (!parseNumber(fractionText, fraction))
            return {CommandStatus::BadArgument, "Not a number: " + std::string(fractionText)};
        if (!(fraction > 0)) return refused("Fraction value must be > 0!");
        if (!(fraction < 1)) return refused("Fraction value must be < 1!");
        if (collectStatistics(*start).triangles == 0) return refused("No more triangles to reduce!");
        // The operation is built on the root but reduces only below start, and it refuses when its
        // record files are not open. A false reduce that has an undo file name ends as success
        // with no entry; without that name it is reported as a file problem.
        auto op = std::make_unique<ReducePolygonOperation>(session.scene()->root());
        if (!op->recordsOpen()) return refused("Cannot write the polygon reduction records in " + recordFolder());
        if (!op->reduce(*start, fraction)) {
            if (op->undoFileName().empty()) return refused("Undo operation failed due to file IO problem");
            return {};
        }
        session.undoStack().push(std::move(op));
        start->updateBounds();
        return {};
    });
}

namespace {

// Needs exactly one workpart that is a TransformNode and is neither the root nor a node without a
// parent; what names the property in the refusal message.
TransformNode* transformWorkpart(EngineSession& session, const char* what, std::string& message) {
    Node* part = oneWorkpart(session, message);
    if (!part) return nullptr;
    if (part == &session.scene()->root() || !part->parent()) {
        message = formatC("Cannot change %s of top assembly group!", what);
        return nullptr;
    }
    TransformNode* t = part->asTransformNode();
    if (!t) message = "Select group!";
    return t;
}

}  // namespace

CommandOutcome changePosition(EngineSession& session, const float translation[3]) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        TransformNode* node = transformWorkpart(session, "position", message);
        if (!node) return refused(message);
        push(session, std::make_unique<ChangeTranslationOperation>(*node, translation));
        return {};
    });
}

CommandOutcome changeRotation(EngineSession& session, const float axisDegrees[4]) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        TransformNode* node = transformWorkpart(session, "rotation", message);
        if (!node) return refused(message);
        // The axis is passed unchanged; the angle, given in degrees, is turned into radians.
        const float rotation[4] = {axisDegrees[0], axisDegrees[1], axisDegrees[2], float(axisDegrees[3] / kDegrees)};
        push(session, std::make_unique<ChangeRotationOperation>(*node, rotation));
        return {};
    });
}

CommandOutcome changeCenter(EngineSession& session, const float centre[3]) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        TransformNode* node = transformWorkpart(session, "center", message);
        if (!node) return refused(message);
        push(session, std::make_unique<ChangeCenterOperation>(*node, centre));
        return {};
    });
}

CommandOutcome changeScale(EngineSession& session, std::string_view factorText, int axis) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        TransformNode* node = transformWorkpart(session, "scale", message);
        if (!node) return refused(message);
        float factor = 0;
        if (!parseNumber(factorText, factor))
            return {CommandStatus::BadArgument, "Not a number: " + std::string(factorText)};
        // A factor of exactly 1 is a success with no entry.
        if (factor == 1.0f) return {};
        if (!ChangeScaleOperation::acceptableFactor(factor))
            return refused("Scale factor must be a number other than 0 whose inverse is a number too");
        std::unique_ptr<UndoableOperation> op;
        // An axis of -1 scales uniformly. 0, 1 or 2 builds the unit vector of x, y or z for a
        // directed scale, so axis 1 gives (0, 1, 0).
        if (axis < 0) {
            op = std::make_unique<ChangeScaleOperation>(*node, factor);
        } else {
            float direction[3] = {0, 0, 0};
            direction[axis] = 1;
            op = std::make_unique<ChangeDirectedScaleOperation>(*node, factor, direction);
        }
        if (!push(session, std::move(op))) return refused("Cannot change scale of this part");
        return {};
    });
}

// Showing and hiding put no entry on the stack.
CommandOutcome showWorkparts(EngineSession& session, bool show) {
    return inScene(session, [&]() -> CommandOutcome {
        const std::vector<Node*> parts = workparts(session).nodes();
        if (parts.empty()) return refused("No workpart selected!");
        for (Node* part : parts) show ? part->show() : part->hide();
        return {};
    });
}

CommandOutcome showWorkpartOnly(EngineSession& session) {
    return inScene(session, [&]() -> CommandOutcome {
        const std::vector<Node*> parts = workparts(session).nodes();
        if (parts.empty()) return refused("No workpart selected!");
        // The root is hidden first and then each workpart is shown; nothing goes on the stack.
        session.scene()->root().hide();
        for (Node* part : parts) part->show();
        return {};
    });
}

CommandOutcome setSolid(EngineSession& session, bool solid) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        std::vector<ShapeNode*> shapes;
        faceSetsBelow(*part, shapes);
        auto group = std::make_unique<UndoableOperationGroup>(solid ? "Set Solid" : "Set Not Solid");
        // The geometry is either a FaceObject itself or reached through a FaceRef's target. Other
        // geometry, and faces that already have the wanted setting, are skipped.
        for (ShapeNode* shape : shapes) {
            const ShapeBasics* g = shape->geometry();
            const FaceObject* f = g ? g->asFaceObject() : nullptr;
            if (auto* ref = dynamic_cast<const FaceRef*>(g)) f = &ref->target();
            if (!f || f->settings.solid == solid) continue;
            // A copy with the new flag is swapped in at once; the original object, shared or not,
            // is not altered.
            auto copy = std::make_unique<FaceObject>();
            copy->copyFrom(*f);
            copy->settings.solid = solid;
            auto op = std::make_unique<SwapGeometryOperation>(*shape, std::move(copy), group->label());
            op->doOperation();
            group->add(std::move(op));
        }
        if (!group->members().empty()) session.undoStack().push(std::move(group));
        return {};
    });
}

CommandOutcome cloneWorkpart(EngineSession& session) {
    return inScene(session, [&]() -> CommandOutcome {
        const std::vector<Node*> parts = workparts(session).nodes();
        if (parts.empty()) return refused("No workpart selected!");
        // Each clone is already under the original's parent, so alreadyAdded records it. A null
        // clone is skipped, and if none succeeds the command is refused; the last clone becomes
        // the workpart.
        auto group = std::make_unique<UndoableOperationGroup>("Add Part");
        Node* last = nullptr;
        for (Node* part : parts) {
            if (!part->parent()) return refused("Cannot clone the top assembly group");
            Node* copy = part->cloneUnder(*part->parent());
            if (!copy) continue;
            group->add(AddRemoveComponentOperation::alreadyAdded(*copy));
            last = copy;
        }
        if (group->members().empty()) return refused("Cannot clone this workpart");
        session.undoStack().push(std::move(group));
        if (last) makeWorkpart(session, *last);
        return {};
    });
}

CommandOutcome splitPart(EngineSession& session) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        GroupNode* group = part->asGroupNode();
        ShapeNode* shape = nullptr;
        // The workpart must be a group with exactly one direct Shape child; none, or a second one,
        // refuses.
        for (std::size_t i = 0; group && i < group->childCount(); ++i)
            if (ShapeNode* s = group->child(i)->asShapeNode()) {
                if (shape) return refused("Select shape node to split individual Shape ");
                shape = s;
            }
        if (!shape) return refused("Select shape node to split individual Shape ");
        std::vector<std::unique_ptr<ShapeNode>> pieces = splitShape(*shape);
        // Fewer than two pieces refuses. Each piece gets a new group named after the shape plus a
        // counter, so a shape "Body" in three pieces gives "Body_1" to "Body_3". These groups
        // replace the shape in one operation.
        if (pieces.size() < 2) return refused("The shape has no separate pieces to split");
        std::vector<std::unique_ptr<Node>> parts;
        int n = 0;
        for (auto& piece : pieces) {
            auto holder = std::make_unique<GroupNode>(true);
            holder->setName(shape->getName() + "_" + std::to_string(++n));
            holder->addChild(std::move(piece));
            parts.push_back(std::move(holder));
        }
        auto op = std::make_unique<ReplaceChildrenOperation>(*group, std::vector<Node*>{shape}, std::move(parts),
                                                             "Split Part");
        // The workparts are cleared before the shape leaves the tree; afterwards the group becomes
        // the workpart.
        workparts(session).clear();
        push(session, std::move(op));
        group->updateBounds();
        makeWorkpart(session, *group);
        return {};
    });
}

CommandOutcome addPartViewpoint(EngineSession& session) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused(message);
        GroupNode* group = part->asGroupNode();
        if (!group) return refused("Cannot add view to this workpart");
        auto viewpoint = std::make_unique<ViewPoint>();
        ViewPoint* made = viewpoint.get();
        made->setName("New Viewpoint");
        if (!push(session, std::make_unique<AddRemoveComponentOperation>(std::move(viewpoint), *group)))
            return refused("Cannot add view to this workpart");
        // The bounds are updated before fitting, so the viewpoint is fitted to the group including
        // its new child.
        group->updateBounds();
        fitToBoundingBox(*made, *group);
        return {};
    });
}

CommandOutcome setTexture(EngineSession& session, const std::string& file, const std::string& mapping) {
    return inScene(session, [&]() -> CommandOutcome {
        std::string message;
        Node* part = oneWorkpart(session, message);
        if (!part) return refused("No workpart");
        GroupNode* group = part->asGroupNode();
        if (!group) return refused("Select group!");
        auto op = std::make_unique<ChangeTextureOperation>(*group);
        // Starts from the group's present texture parameters; only the file and, when given, the
        // mapping change. apply has already carried out the change, so the operation is pushed
        // rather than applied again.
        TextureParameters parameters = op->present();
        parameters.file = file;
        if (!mapping.empty()) parameters.mapping = mapping;
        if (!op->apply(parameters)) return refused("Cannot read the texture file " + file);
        session.undoStack().push(std::move(op));
        return {};
    });
}

namespace {

// Fixed answers to the questions when a script runs the command.
bool answerOk(const std::string&) { return true; }
bool answerCancel(const std::string&) { return false; }

// Needs at least count arguments, each a number by parseNumber; extra arguments are ignored.
bool readFloats(const CommandArguments& arguments, float* out, std::size_t count) {
    if (arguments.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!parseNumber(arguments[i], out[i])) return false;
    return true;
}

// A missing argument reads as a static empty string, so the returned reference stays valid.
const std::string& argumentAt(const CommandArguments& arguments, std::size_t i) {
    static const std::string none;
    return i < arguments.size() ? arguments[i] : none;
}

// "--keep-steps" answers the question about the steps with Cancel.
bool keepSteps(const CommandArguments& arguments, std::size_t at, std::string& error) {
    // No option means the steps question is answered with OK, and "--keep-steps" answers it with
    // Cancel. Any other text also returns true but sets error, which callers check first.
    const std::string& option = argumentAt(arguments, at);
    if (option.empty()) return false;
    if (option != "--keep-steps") error = "unknown option " + option;
    return true;
}

}  // namespace

CommandOutcome assemblyCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    // The document is checked here once, and each handler checks again through inScene. v is
    // shared by the cases that read three or four numbers.
    EngineSession& session = host.session();
    if (!session.hasDocument()) return refused("No scene found!");
    using enum CommandId;
    const std::string& first = argumentAt(arguments, 0);
    std::string error;
    float v[4];
    switch (id) {
        case AssemblyRename:
            return renamePart(session, first);
        case AssemblyNewChildrenGroup:
            return newChildrenGroup(session, first);
        case AssemblyAttachToGroup: {
            Node* target = findScriptNode(first, error);
            if (!target) return {CommandStatus::BadArgument, error};
            return attachWorkpartsToGroup(session, *target);
        }
        case AssemblyFindByName:
            return findByName(session, first);
        case AssemblyAddPart:
            return addPart(session, first);
        case AssemblyDeletePart: {
            // For deletion, the option is the first argument.
            const bool keep = keepSteps(arguments, 0, error);
            if (!error.empty()) return {CommandStatus::BadArgument, error};
            return deleteParts(session, keep ? Confirm(answerCancel) : Confirm(answerOk));
        }
        case AssemblyDeleteByName:
            return restructure(session, Restructuring::DeleteByName, first, answerOk);
        case AssemblySubstitutePart: {
            // For substitution, the option follows the path.
            const bool keep = keepSteps(arguments, 1, error);
            if (!error.empty()) return {CommandStatus::BadArgument, error};
            return substitutePart(session, first, keep ? Confirm(answerCancel) : Confirm(answerOk));
        }
        case AssemblySubstituteByName:
            // Takes the name and then the path, and asks no question.
            return substituteByName(session, first, argumentAt(arguments, 1));
        case AssemblyTrimNodesByName:
            return restructure(session, Restructuring::TrimByName, first, answerOk);
        case AssemblyTrimNonameNodes:
            return restructure(session, Restructuring::TrimNonames, {}, answerOk);
        case AssemblyTrimTreeStructure:
            return restructure(session, Restructuring::TrimTree, {}, answerOk);
        case AssemblyOptimizeParts:
            return restructure(session, Restructuring::OptimizeParts, {}, answerOk);
        case AssemblyMergeLeaves:
            return restructure(session, Restructuring::MergeLeaves, {}, answerOk);
        case AssemblyCorrectOrientations:
            return restructure(session, Restructuring::CorrectOrientations, {}, answerOk);
        case AssemblyReducePolygons:
            return reducePolygons(session, first);
        case AssemblyChangePosition:
        case AssemblyChangeCenter:
            if (!readFloats(arguments, v, 3)) return {CommandStatus::BadArgument, "three numbers expected"};
            return id == AssemblyChangePosition ? changePosition(session, v) : changeCenter(session, v);
        case AssemblyChangeRotation:
            if (!readFloats(arguments, v, 4)) return {CommandStatus::BadArgument, "four numbers expected"};
            return changeRotation(session, v);
        case AssemblyChangeScale:
            return changeScale(session, first, -1);
        case AssemblyChangeXScale:
            return changeScale(session, first, 0);
        case AssemblyChangeYScale:
            return changeScale(session, first, 1);
        case AssemblyChangeZScale:
            return changeScale(session, first, 2);
        case AssemblyShow:
            return showWorkparts(session, true);
        case AssemblyHide:
            return showWorkparts(session, false);
        case AssemblyShowWorkpartOnly:
            return showWorkpartOnly(session);
        case AssemblySetSolid:
            return setSolid(session, true);
        case AssemblySetNotSolid:
            return setSolid(session, false);
        case AssemblyClone:
            return cloneWorkpart(session);
        case AssemblySplitPart:
            return splitPart(session);
        case AssemblyAddViewpoint:
            return addPartViewpoint(session);
        case AssemblySetTexture:
            return setTexture(session, first, argumentAt(arguments, 1));
        // Any other id is refused with its number in the message.
        default:
            return refused(formatC("unlogged action %ld in AssemblyStructureDialog", long(id)));
    }
}

}  // namespace kinemo
