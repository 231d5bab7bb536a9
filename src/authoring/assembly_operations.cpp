/*
 * Undoable edits of the scene tree and its transforms for the assembly commands. Each operation
 * records at construction what it needs, so that doOperation and undoOperation can move between
 * the before and after states. Any subtree taken out of the scene is kept in a HeldSubtree, which
 * keeps the reference counts of shared face sets in step and, when it is destroyed, unhooks the
 * animation steps that pointed into it. Transform edits write the initial and the current record
 * alike. Mapping and trimming compute both states up front, so do and undo only swap stored values
 * and geometries.
 */
#include "authoring/assembly_operations.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "animation/animation_atom.h"
#include "animation/animation_group.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_level.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/err_tree_manipulation.h"
#include "scene/group_node.h"
#include "scene/transform_math.h"
#include "scene/tree_hooks.h"

namespace kinemo {

namespace {

// "AssemblyOperationReportLevel": the log lines of the change operations.
ReportLevel& reportLevel() {
    // One static level for the whole file; readOnce is called on every access, and the first
    // argument is its setting name with 1 as the default.
    static ReportLevel level{"AssemblyOperationReportLevel", 1};
    level.readOnce();
    return level;
}

// Every step of the chapters; with moves, the moves inside move containers too (each once).
void forEachStep(const std::function<void(AnimationAtom&)>& visit, bool moves = false) {
    // Without a root chapter there are no steps, so nothing is visited.
    AnimationGroup* root = rootChapterIfAny();
    if (!root) return;
    // Pointers are collected first and visited afterwards, so visit may change steps without
    // disturbing the walk.
    std::vector<AnimationAtom*> seen;
    root->forEachDescendant([&](AnimationAtom& step) {
        // Groups are only walked through, never visited; returning true keeps the descent going.
        if (step.asAnimationGroup()) return true;
        // Elementary moves are visited only when moves is set; every other step is always visited.
        if (!step.isElementaryMove() || moves) seen.push_back(&step);
        // A move can be reached both as a descendant and through a container's moveAt, so
        // duplicates are possible here.
        if (moves)
            for (std::size_t i = 0; i < step.moveCount(); ++i)
                if (AnimationAtom* move = step.moveAt(i)) seen.push_back(move);
        return true;
    });
    // Sorting by address and removing neighbours that are equal gives each step once, but the
    // visits then follow address order rather than tree order.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (AnimationAtom* step : seen) visit(*step);
}

// Inserts node into parent at index (appended when index is past the end); false, reported, when
// the tree refuses it, and then node is still the caller's.
bool insertAt(GroupNode& parent, std::unique_ptr<Node>& node, long index) {
    // checkAttach throws ErrTreeManipulation before anything changes, so on refusal the unique_ptr
    // has not been moved from and the caller can reinsert or hold the node.
    try {
        parent.checkAttach(node.get());
        // Both -1 and any index past the end mean append; for example, 7 in a group of 3 children
        // becomes 3.
        if (index < 0 || index > long(parent.childCount())) index = long(parent.childCount());
        parent.insertChild(std::move(node), index, true);
        return true;
    } catch (const ErrTreeManipulation& e) {
        e.report();
        return false;
    }
}

// Copies the first three values; v must point at no fewer than three floats.
std::array<float, 3> triple(const float* v) { return {v[0], v[1], v[2]}; }

// The initial and current records get the same value, so the change holds both at rest and in the
// running animation.
void setTranslationBoth(TransformNode& node, const std::array<float, 3>& t) {
    node.initialTransform.setTranslation(t[0], t[1], t[2]);
    node.currentTransform.setTranslation(t[0], t[1], t[2]);
}

void setCentreBoth(TransformNode& node, const std::array<float, 3>& c) {
    node.initialTransform.setCenter(c[0], c[1], c[2]);
    node.currentTransform.setCenter(c[0], c[1], c[2]);
}

// R * S * (scale orientation ignored) of a record, row-major, in double.
void linearOf(const TransformData& t, double out[9]) {
    // rotation() is axis plus angle in four floats, converted to a quaternion and then to a
    // row-major matrix.
    const float* r = t.rotation();
    const float* s = t.scale();
    tmath::toMatrix(tmath::fromAxisAngle(r[0], r[1], r[2], r[3]), out);
    // Multiplying column col by s[col] gives R*S; for example, no rotation with scale (2,1,1)
    // gives diag(2,1,1).
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out[3 * row + col] *= s[col];
}

void multiply(const double a[9], const double b[9], double out[9]) {
    // The product goes into a temporary first, so out may be the same array as a or b.
    double m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    for (int i = 0; i < 9; ++i) out[i] = m[i];
}

void apply(const double m[9], const double v[3], double out[3]) {
    // Written into a temporary first, so out may alias v.
    double o[3];
    for (int r = 0; r < 3; ++r) o[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
    for (int i = 0; i < 3; ++i) out[i] = o[i];
}

// Only the linear part of tmath::Affine is filled in; false when tmath::invert finds the matrix
// singular, and out is then left unchanged.
bool invert(const double m[9], double out[9]) {
    tmath::Affine a;
    for (int i = 0; i < 9; ++i) a.linear[i] = m[i];
    tmath::Affine inverse;
    if (!tmath::invert(a, inverse)) return false;
    for (int i = 0; i < 9; ++i) out[i] = inverse.linear[i];
    return true;
}

std::array<float, 3> toFloats(const double v[3]) {
    // Each component is clamped to float range, so a very large double does not become infinite.
    return {tmath::clampToFloat(v[0]), tmath::clampToFloat(v[1]), tmath::clampToFloat(v[2])};
}

// A copy of shape's face set mapped by linear and offset; none (reported) for other geometry.
std::unique_ptr<ShapeBasics> mappedGeometry(const ShapeNode& shape, const double linear[9], const double offset[3]) {
    ShapeBasics* g = shape.geometry();
    if (!g) return nullptr;
    const FaceObject* source = g->asFaceObject();
    // A FaceRef is read through to its target, so the copy is an independent FaceObject and the
    // shared set is left untouched.
    if (auto* ref = dynamic_cast<const FaceRef*>(g)) source = &ref->target();
    if (!source) {
        reportMessage(formatC("Cannot transform Type %s", g->getTypeName()), 1, true);
        return nullptr;
    }
    auto copy = std::make_unique<FaceObject>();
    copy->copyFrom(*source);
    float m[9], o[3];
    for (int i = 0; i < 9; ++i) m[i] = float(linear[i]);
    for (int i = 0; i < 3; ++i) o[i] = float(offset[i]);
    // The copy is mapped as x' = linear x + offset, both narrowed to float.
    copy->transformBy(m, o);
    return copy;
}

}  // namespace

// A step counts when its component is node itself or lies below it; moves inside containers are
// not included here.
std::vector<AnimationAtom*> stepsInvolving(const Node& node) {
    std::vector<AnimationAtom*> steps;
    forEachStep([&](AnimationAtom& step) {
        Node* component = step.getComponent();
        if (component && node.isAncestorOrSelfOf(component)) steps.push_back(&step);
    });
    return steps;
}

// Every step that has a component, in the address order of forEachStep.
std::vector<AnimationAtom*> animatedSteps() {
    std::vector<AnimationAtom*> steps;
    forEachStep([&](AnimationAtom& step) {
        if (step.getComponent()) steps.push_back(&step);
    });
    return steps;
}

// Includes the moves inside containers, and sets componentId to -1 along with the pointer, so no
// step keeps a path into a subtree that is about to go.
void forgetStepsInto(const Node& subtree) {
    forEachStep(
        [&](AnimationAtom& step) {
            Node* component = step.getComponent();
            if (component && subtree.isAncestorOrSelfOf(component)) {
                step.replaceComponent(nullptr);
                step.componentId = -1;
            }
        },
        true);
}

namespace {

// For a shape, only geometry that is a FaceRef changes the count of its shared target; groups pass
// the change down to every child, and other nodes are ignored.
void countShareUsers(Node& node, int delta) {
    if (ShapeNode* shape = node.asShapeNode()) {
        if (auto* ref = dynamic_cast<FaceRef*>(shape->geometry())) {
            FaceObject& target = *ref->sharedTarget();
            delta > 0 ? target.addReference() : target.dropReference();
        }
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) countShareUsers(*g->child(i), delta);
}

void release(std::unique_ptr<Node>& node) {
    // An empty holder has nothing to release.
    if (!node) return;
    // Steps are unhooked before the reset, so none is left pointing into destroyed nodes.
    forgetStepsInto(*node);
    // The references drop their count again as they are destroyed.
    countShareUsers(*node, +1);
    // Destroying the nodes drops each shared count once, which the +1 just above balances.
    node.reset();
}

}  // namespace

// A held subtree is out of the scene, so its references stop counting as users of their shared
// face sets; take gives the count back.
HeldSubtree::HeldSubtree(std::unique_ptr<Node> node) : node_(std::move(node)) {
    if (node_) countShareUsers(*node_, -1);
}

// Leaves the holder empty; the destructor then does nothing.
std::unique_ptr<Node> HeldSubtree::take() {
    if (node_) countShareUsers(*node_, +1);
    return std::move(node_);
}

// Whatever was held before is released first, with its steps unhooked, then the other holder's
// subtree is taken over without changing any counts.
HeldSubtree& HeldSubtree::operator=(HeldSubtree&& other) noexcept {
    if (this != &other) {
        release(node_);
        node_ = std::move(other.node_);
    }
    return *this;
}

HeldSubtree::~HeldSubtree() { release(node_); }

// --- Add and remove ---------------------------------------------------------------------------

AddRemoveComponentOperation::AddRemoveComponentOperation(std::unique_ptr<Node> node, GroupNode& parent)
    : node_(node.get()), parent_(&parent), position_(-1), add_(true), held_(std::move(node)) {}

// For a node the caller has already put into the tree: the operation starts in the state after
// adding, so its first valid call is an undo, which detaches it.
std::unique_ptr<AddRemoveComponentOperation> AddRemoveComponentOperation::alreadyAdded(Node& node) {
    std::unique_ptr<AddRemoveComponentOperation> op(new AddRemoveComponentOperation());
    op->node_ = &node;
    op->parent_ = node.parent();
    // The position is the node's current slot, so a redo puts it back in the same place.
    op->position_ = op->parent_ ? op->parent_->indexOf(&node) : -1;
    op->add_ = true;
    return op;
}

// Removal mode: the node stays in the tree until doOperation detaches it.
AddRemoveComponentOperation::AddRemoveComponentOperation(Node& node)
    : node_(&node),
      parent_(node.parent()),
      position_(node.parent() ? node.parent()->indexOf(&node) : -1),
      add_(false) {}

// Adding needs the node in the holder; removing needs it still under the recorded parent. Either
// way, a missing node or parent refuses.
bool AddRemoveComponentOperation::canDo() const {
    if (!node_ || !parent_) return false;
    return add_ ? held_.get() == node_ : node_->parent() == parent_;
}

// The mirror of canDo: undoing an add needs the node in place, and undoing a removal needs it
// held.
bool AddRemoveComponentOperation::canUndo() const {
    if (!node_ || !parent_) return false;
    return add_ ? node_->parent() == parent_ : held_.get() == node_;
}

bool AddRemoveComponentOperation::insert() {
    std::unique_ptr<Node> node = held_.take();
    // On refusal the node goes back into the holder, so a later attempt finds it again.
    if (!insertAt(*parent_, node, position_)) {
        held_ = HeldSubtree(std::move(node));
        return false;
    }
    // Records the slot actually used, so the next detach and insert round trip returns the node to
    // it.
    position_ = parent_->indexOf(node_);
    if (GroupNode* g = parent_) g->updateBounds();
    requestRedraw();
    return true;
}

// Only a node still under the recorded parent can be detached.
bool AddRemoveComponentOperation::detach() {
    if (node_->parent() != parent_) return false;
    position_ = parent_->indexOf(node_);
    // Clears the workpart flag before the node leaves the tree.
    node_->setWorkpart(false, true);
    std::unique_ptr<Node> node = node_->detachFromParent();
    if (!node) return false;
    held_ = HeldSubtree(std::move(node));
    requestRedraw();
    return true;
}

// The add and remove modes run the same two steps in opposite order.
bool AddRemoveComponentOperation::doOperation() {
    if (!canDo()) return false;
    return add_ ? insert() : detach();
}

bool AddRemoveComponentOperation::undoOperation() {
    if (!canUndo()) return false;
    return add_ ? detach() : insert();
}

// --- Attach to group --------------------------------------------------------------------------

AttachComponentToGroupOperation::AttachComponentToGroupOperation(Node& node, GroupNode& newParent, bool quiet)
    : node_(&node), oldParent_(node.parent()), newParent_(&newParent), quiet_(quiet) {
    // A node cannot go below itself; the operation is then marked refused, so canDo always fails.
    if (node.isAncestorOrSelfOf(&newParent)) {
        reportMessage("Cannot attach to self's subgroup!", 1, true);
        refused_ = true;
    }
}

// Checked again at do time, since the tree may have changed since construction.
bool AttachComponentToGroupOperation::canDo() const {
    return !refused_ && node_ && oldParent_ && newParent_ && node_->parent() == oldParent_ &&
           !node_->isAncestorOrSelfOf(newParent_);
}

bool AttachComponentToGroupOperation::doOperation() {
    if (!canDo()) return false;
    // Detached first: the group checks would refuse a node that still has a parent.
    oldIndex_ = oldParent_->indexOf(node_);
    std::unique_ptr<Node> node = node_->detachFromParent();
    if (!node) return false;
    // Appended as the last child of the new parent; if that is refused, the node goes back to its
    // old slot.
    if (!insertAt(*newParent_, node, -1)) {
        insertAt(*oldParent_, node, oldIndex_);
        return false;
    }
    // quiet suppresses the redraw on doing only; undo always asks for one.
    if (!quiet_) requestRedraw();
    return true;
}

bool AttachComponentToGroupOperation::undoOperation() {
    // Undo works only while the node is still under the new parent.
    if (!node_ || node_->parent() != newParent_) return false;
    std::unique_ptr<Node> node = node_->detachFromParent();
    if (!node) return false;
    // If the old slot is refused, the node is appended back under the new parent so it is not
    // lost.
    if (!insertAt(*oldParent_, node, oldIndex_)) {
        insertAt(*newParent_, node, -1);
        return false;
    }
    requestRedraw();
    return true;
}

// --- Rename -----------------------------------------------------------------------------------

RenameComponentOperation::RenameComponentOperation(Node& node, std::string name)
    : node_(&node), newName_(std::move(name)), oldName_(node.getName()) {}

// The old name was read at construction, so undo restores that name even after several renames.
bool RenameComponentOperation::doOperation() {
    node_->setName(newName_);
    return true;
}

bool RenameComponentOperation::undoOperation() {
    node_->setName(oldName_);
    return true;
}

// --- Transforms -------------------------------------------------------------------------------

ChangeTranslationOperation::ChangeTranslationOperation(TransformNode& node, const float translation[3])
    : node_(&node), old_(triple(node.initialTransform.translation())) {
    // With a null or non-finite translation the constructor returns before setting new_ or
    // changes_.
    if (!translation || !tmath::finite3(translation)) {
        logLine("Error in ChangeTranslationOperation: Translation==0");
        return;
    }
    new_ = triple(translation);
    // It counts as a change when the new value differs from either record, so a current record
    // that has drifted away is still reset.
    changes_ = new_ != old_ || new_ != triple(node.currentTransform.translation());
    if (!changes_) logLine("ChangeTranslationOperation: ignoring equal translation");
}

bool ChangeTranslationOperation::doOperation() {
    setTranslationBoth(*node_, new_);
    return true;
}

bool ChangeTranslationOperation::undoOperation() {
    setTranslationBoth(*node_, old_);
    return true;
}

ChangeRotationOperation::ChangeRotationOperation(TransformNode& node, const float rotation[4]) : node_(&node) {
    // Only the initial record is compared here, unlike the translation, which also checks the
    // current one.
    const float* r = node.initialTransform.rotation();
    old_ = {r[0], r[1], r[2], r[3]};
    if (!rotation || !std::isfinite(rotation[0]) || !std::isfinite(rotation[1]) || !std::isfinite(rotation[2]) ||
        !std::isfinite(rotation[3])) {
        logLine("Error in ChangeRotationOperation: Rotation==0");
        return;
    }
    new_ = {rotation[0], rotation[1], rotation[2], rotation[3]};
    changes_ = new_ != old_;
    if (!changes_) logLine("ChangeRotationOperation: ignoring equal rotation");
}

bool ChangeRotationOperation::doOperation() {
    node_->initialTransform.setRotation(new_[0], new_[1], new_[2], new_[3]);
    node_->currentTransform.setRotation(new_[0], new_[1], new_[2], new_[3]);
    return true;
}

bool ChangeRotationOperation::undoOperation() {
    node_->initialTransform.setRotation(old_[0], old_[1], old_[2], old_[3]);
    node_->currentTransform.setRotation(old_[0], old_[1], old_[2], old_[3]);
    return true;
}

ChangeCenterOperation::ChangeCenterOperation(TransformNode& node, const float centre[3]) : node_(&node) {
    // A null or non-finite centre returns before any state is stored.
    if (!centre || !tmath::finite3(centre)) {
        reportMessage("Error in ChangeCenterOperation: center==0", 1, true);
        return;
    }
    oldCentre_ = triple(node.initialTransform.center());
    oldTranslation_ = triple(node.initialTransform.translation());
    newCentre_ = triple(centre);
    // An equal centre returns with changes_ left as it was; nothing needs moving.
    if (newCentre_ == oldCentre_) {
        logLine("ChangeCenterOperation: ignoring equal parameters");
        return;
    }
    // The translation part of the local transform, t + c - L c, must stay: the part does not move.
    double linear[9];
    linearOf(node.initialTransform, linear);
    double dc[3], ldc[3];
    for (int i = 0; i < 3; ++i) dc[i] = double(oldCentre_[i]) - double(newCentre_[i]);
    apply(linear, dc, ldc);
    double t[3];
    for (int i = 0; i < 3; ++i) t[i] = double(oldTranslation_[i]) + dc[i] - ldc[i];
    newTranslation_ = toFloats(t);
    changes_ = true;
}

// The centre and the translation are always written together; writing only one would move the
// part.
void ChangeCenterOperation::set(const std::array<float, 3>& centre, const std::array<float, 3>& translation) {
    setCentreBoth(*node_, centre);
    setTranslationBoth(*node_, translation);
    showStatus("Center changed");
}

bool ChangeCenterOperation::doOperation() {
    set(newCentre_, newTranslation_);
    return true;
}

bool ChangeCenterOperation::undoOperation() {
    set(oldCentre_, oldTranslation_);
    return true;
}

// --- Mapping the subtree ----------------------------------------------------------------------

MapSubtreeOperation::MapSubtreeOperation(TransformNode& node, const float linear[9]) {
    // Any non-finite entry leaves valid_ false, so do and undo refuse.
    double a[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = linear[i];
        if (!std::isfinite(a[i])) return;
    }
    double inverse[9];
    // A singular map is refused as well, since a subtree cannot be mapped back from it.
    if (!invert(a, inverse)) return;
    prepare(node, a, true);
    valid_ = true;
}

// Builds both states of every group and a mapped copy of every face-set geometry below node. Index
// 0 of each pair is the current value and index 1 the mapped one.
void MapSubtreeOperation::prepare(Node& node, const double a[9], bool top) {
    if (ShapeNode* shape = node.asShapeNode()) {
        const double zero[3] = {0, 0, 0};
        // Shapes get only the linear map with no offset; geometry that cannot be mapped is left
        // out without failing the operation.
        if (std::unique_ptr<ShapeBasics> mapped = mappedGeometry(*shape, a, zero))
            geometries_.push_back({shape, std::move(mapped)});
        return;
    }
    GroupNode* group = node.asGroupNode();
    if (!group) return;
    const TransformData& record = group->initialTransform;
    TransformState state{group, {}, {}};
    state.translation[0] = triple(record.translation());
    state.centre[0] = triple(record.center());
    double c[3], t[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = record.center()[i];
        t[i] = record.translation()[i];
    }
    double childMap[9];
    // For example, with A = 2I, c = (1,0,0) and t = 0, the centre becomes (2,0,0) and the
    // translation (-1,0,0).
    if (top) {
        // Scaled about its own centre, in its own frame: A c and t + c - A c.
        double ac[3];
        apply(a, c, ac);
        double nt[3];
        for (int i = 0; i < 3; ++i) nt[i] = t[i] + c[i] - ac[i];
        state.centre[1] = toFloats(ac);
        state.translation[1] = toFloats(nt);
        for (int i = 0; i < 9; ++i) childMap[i] = a[i];
    } else {
        // A group below sees the map in its own frame: B = L^-1 A L; its centre goes to B c and
        // its translation to A (t + c) - B c.
        double l[9], li[9];
        linearOf(record, l);
        // With a singular local transform, the children get A itself, the centre is kept and only
        // the translation is mapped.
        if (!invert(l, li)) {
            for (int i = 0; i < 9; ++i) childMap[i] = a[i];
            state.centre[1] = state.centre[0];
            double nt[3];
            apply(a, t, nt);
            state.translation[1] = toFloats(nt);
        } else {
            double al[9];
            // childMap = L^-1 (A L), the same map seen in the child's frame, which is passed down
            // to this group's children.
            multiply(a, l, al);
            multiply(li, al, childMap);
            double bc[3], tc[3], atc[3];
            apply(childMap, c, bc);
            for (int i = 0; i < 3; ++i) tc[i] = t[i] + c[i];
            apply(a, tc, atc);
            double nt[3];
            for (int i = 0; i < 3; ++i) nt[i] = atc[i] - bc[i];
            state.centre[1] = toFloats(bc);
            state.translation[1] = toFloats(nt);
        }
    }
    transforms_.push_back(state);
    // Parents are pushed before their children, so the first group in transforms_ is the topmost
    // one.
    for (std::size_t i = 0; i < group->childCount(); ++i) prepare(*group->child(i), childMap, false);
}

// which picks the stored value of each transform; geometries are exchanged with the held copies,
// so do and undo must alternate, which the applied_ checks enforce.
void MapSubtreeOperation::swap(int which) {
    for (TransformState& s : transforms_) {
        setTranslationBoth(*s.node, s.translation[which]);
        setCentreBoth(*s.node, s.centre[which]);
    }
    for (GeometryState& g : geometries_) {
        std::unique_ptr<ShapeBasics> now = g.shape->releaseGeometry();
        g.shape->setGeometry(std::move(g.other));
        g.other = std::move(now);
    }
    applied_ = which;
    // Only the first group, the top of the mapped subtree, has its bounds updated.
    for (TransformState& s : transforms_)
        if (GroupNode* g = s.node->asGroupNode()) {
            g->updateBounds();
            break;
        }
    requestRedraw();
}

bool MapSubtreeOperation::doOperation() {
    // A second do in a row is refused, since swapping again would put the old geometry back.
    if (!valid_ || applied_ == 1) return false;
    swap(1);
    return true;
}

bool MapSubtreeOperation::undoOperation() {
    if (!valid_ || applied_ == 0) return false;
    swap(0);
    return true;
}

// Rejects infinity, NaN, zero, values whose reciprocal overflows, and 1, which would change
// nothing.
bool ChangeScaleOperation::acceptableFactor(float factor) {
    return std::isfinite(factor) && factor != 0.0f && std::isfinite(1.0f / factor) && factor != 1.0f;
}

namespace {
struct UniformMatrix {
    float m[9];
    explicit UniformMatrix(float f) : m{f, 0, 0, 0, f, 0, 0, 0, f} {}
};
}  // namespace

ChangeScaleOperation::ChangeScaleOperation(TransformNode& node, float factor)
    : MapSubtreeOperation(node, UniformMatrix(acceptableFactor(factor) ? factor : 1.0f).m) {
    if (factor == 1.0f) logLine("ChangeScaleOperation: ignoring equal parameters");
    if (!acceptableFactor(factor)) valid_ = false;
}

// Builds I + (f - 1) d dᵀ with d of unit length: a scale by f along d that leaves the plane across
// it alone. For example, f = 2 and direction (0,0,3) gives diag(1,1,2).
bool ChangeDirectedScaleOperation::matrixFor(float factor, const float direction[3], float out[9]) {
    if (!ChangeScaleOperation::acceptableFactor(factor)) return false;
    const double len = std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                                 double(direction[2]) * direction[2]);
    // Rejects a zero, NaN or infinite direction length.
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    const double d[3] = {direction[0] / len, direction[1] / len, direction[2] / len};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = float((r == c ? 1.0 : 0.0) + (double(factor) - 1.0) * d[r] * d[c]);
    return true;
}

namespace {
struct DirectedMatrix {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool ok = false;
    // On failure the matrix is reset to the identity, so the base still receives an invertible
    // matrix.
    DirectedMatrix(float factor, const float direction[3]) {
        ok = ChangeDirectedScaleOperation::matrixFor(factor, direction, m);
        if (!ok)
            for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
};
}  // namespace

ChangeDirectedScaleOperation::ChangeDirectedScaleOperation(TransformNode& node, float factor, const float direction[3])
    : MapSubtreeOperation(node, DirectedMatrix(factor, direction).m) {
    // The matrix is rebuilt to check it and, at report level 1, to log its nine entries.
    if (DirectedMatrix(factor, direction).ok) {
        if (reportLevel().reaches(1)) {
            const DirectedMatrix a(factor, direction);
            logLine(formatC("ChangeDirectedScaleOperation: matrix: %g %g %g %g %g %g %g %g %g", a.m[0], a.m[1], a.m[2],
                            a.m[3], a.m[4], a.m[5], a.m[6], a.m[7], a.m[8]));
        }
        return;
    }
    // Any rejected factor or direction marks the operation invalid; only the zero direction and
    // the factor 1 explain why.
    valid_ = false;
    const double len = std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                                 double(direction[2]) * direction[2]);
    if (!(len > 0.0)) reportMessage("Invalid direction", 1, true);
    if (factor == 1.0f) logLine("ChangeDirectedScaleOperation: ignoring equal parameters");
}

// --- Substitution -----------------------------------------------------------------------------

SubstitutePartOperation::SubstitutePartOperation(Node& oldPart, GroupNode& parent, Node& newPart,
                                                 std::vector<AnimationAtom*> steps)
    : oldPart_(&oldPart),
      parent_(&parent),
      position_(parent.indexOf(&oldPart)),
      newPart_(&newPart),
      steps_(std::move(steps)) {}

// out must still be under the recorded parent, and it is detached first, so position_ is the free
// slot.
bool SubstitutePartOperation::swap(Node* out, Node* in) {
    if (out->parent() != parent_) return false;
    out->setWorkpart(false, true);
    std::unique_ptr<Node> leaving = out->detachFromParent();
    if (!leaving) return false;
    // A new part with no parent is the one held from an earlier undo; if it cannot be inserted,
    // both parts go back where they were.
    if (in->parent() == nullptr) {
        std::unique_ptr<Node> entering = held_.take();
        if (!insertAt(*parent_, entering, position_)) {
            held_ = HeldSubtree(std::move(entering));
            insertAt(*parent_, leaving, position_);
            return false;
        }
    } else {
        // The first time the new part stands where it was loaded: it takes the old one's place.
        const long at = parent_->indexOf(in);
        // Moves the new part only when it stands somewhere else under this parent.
        if (at != position_ && at >= 0) {
            std::unique_ptr<Node> entering = in->detachFromParent();
            insertAt(*parent_, entering, position_);
        }
    }
    // The steps are moved over before the leaving part is held, so its holder finds none of them.
    for (AnimationAtom* step : steps_) step->replaceComponent(in);
    held_ = HeldSubtree(std::move(leaving));
    // The parent's bounds change with the part it holds.
    parent_->updateBounds();
    requestRedraw();
    return true;
}

bool SubstitutePartOperation::doOperation() {
    // Both directions go through swap; only the roles of the two parts change.
    firstTime_ = false;
    return swap(oldPart_, newPart_);
}

bool SubstitutePartOperation::undoOperation() { return swap(newPart_, oldPart_); }

// --- Replacing children -----------------------------------------------------------------------

ReplaceChildrenOperation::ReplaceChildrenOperation(GroupNode& parent, std::vector<Node*> removed,
                                                   std::vector<std::unique_ptr<Node>> added, std::string label)
    : parent_(&parent), removed_(std::move(removed)), label_(std::move(label)) {
    // Added nodes go where the first removed node stood, or at the end when nothing is removed.
    addIndex_ = removed_.empty() ? long(parent.childCount()) : parent.indexOf(removed_.front());
    for (auto& node : added) {
        added_.push_back(node.get());
        held_.emplace_back(std::move(node));
    }
}

bool ReplaceChildrenOperation::doOperation() {
    // Indices are read again at every do, each one just before its node is detached.
    removedIndex_.clear();
    std::vector<HeldSubtree> taken;
    for (Node* node : removed_) {
        removedIndex_.push_back(parent_->indexOf(node));
        node->setWorkpart(false, true);
        taken.emplace_back(node->detachFromParent());
    }
    // For example, with children A B C D, removing B and C and adding X and Y: at starts at 1 and
    // gives A X Y D. The min covers a parent that has shrunk.
    long at = std::min<long>(addIndex_, long(parent_->childCount()));
    for (auto& held : held_) {
        std::unique_ptr<Node> node = held.take();
        insertAt(*parent_, node, at++);
    }
    // The holder now keeps the removed nodes in removed_ order, which undo relies on when pairing
    // held_[i] with removedIndex_[i].
    held_ = std::move(taken);
    parent_->updateBounds();
    requestRedraw();
    return true;
}

bool ReplaceChildrenOperation::undoOperation() {
    std::vector<HeldSubtree> taken;
    for (Node* node : added_) {
        // The added nodes leave the workpart set and are held until a redo.
        node->setWorkpart(false, true);
        taken.emplace_back(node->detachFromParent());
    }
    // Put back lowest index first, so that every index is the one the node had.
    std::vector<std::size_t> order(removed_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return removedIndex_[a] < removedIndex_[b]; });
    std::vector<std::unique_ptr<Node>> back(removed_.size());
    for (std::size_t i = 0; i < removed_.size(); ++i) back[i] = held_[i].take();
    // Each removed node goes back at the index recorded when doing, in ascending order of those
    // indices.
    for (std::size_t i : order) insertAt(*parent_, back[i], removedIndex_[i]);
    held_ = std::move(taken);
    parent_->updateBounds();
    requestRedraw();
    return true;
}

// --- Trimming a group -------------------------------------------------------------------------

namespace {

// Identity only when the local part is identity and the translation is exactly zero.
bool isIdentity(const TransformData& t) {
    const float* tr = t.translation();
    return t.localIsIdentity() && tr[0] == 0 && tr[1] == 0 && tr[2] == 0;
}

// Uniform and positive, so one factor can be pushed down to every axis of a child.
bool uniformScale(const TransformData& t) { return t.uniform() && t.scale()[0] > 0; }

// Exact zero angle; a tiny rotation counts as a rotation.
bool noRotation(const TransformData& t) { return t.rotation()[3] == 0.0f; }

bool noScaleOrientation(const TransformData& t) { return t.scaleOrientation()[3] == 0.0f; }

}  // namespace

// Decides whether the group's transform can be pushed into its children so the group can go. The
// root never can, and an identity group always can.
bool TrimGroupOperation::trimmable(const GroupNode& group) {
    if (!group.parent()) return false;
    const TransformData& g = group.initialTransform;
    if (isIdentity(g)) return true;
    if (!noScaleOrientation(g)) return false;
    for (std::size_t i = 0; i < group.childCount(); ++i) {
        Node* child = group.child(i);
        // Shapes always work, since their geometry is mapped directly.
        if (child->asShapeNode()) continue;
        const GroupNode* cg = child->asGroupNode();
        // Children that are neither shapes nor groups, and inline groups, refuse the trim.
        if (!cg || cg->isInline) return false;
        const TransformData& c = cg->initialTransform;
        // With a non-uniform scale, no rotation or scale orientation may take part, so the
        // composed scale stays along the axes.
        if (uniformScale(g)) continue;
        if (!(noRotation(g) && noRotation(c) && noScaleOrientation(c))) return false;
    }
    return true;
}

TrimGroupOperation::TrimGroupOperation(GroupNode& group) : group_(&group), parent_(group.parent()) {
    if (!trimmable(group)) return;
    index_ = parent_->indexOf(&group);
    const TransformData& g = group.initialTransform;
    double lg[9], c[3], t[3];
    linearOf(g, lg);
    for (int i = 0; i < 3; ++i) {
        c[i] = g.center()[i];
        t[i] = g.translation()[i];
    }
    // x_parent = L x + o with o = t + c - L c.
    double lc[3], o[3];
    apply(lg, c, lc);
    for (int i = 0; i < 3; ++i) o[i] = t[i] + c[i] - lc[i];
    const bool identity = isIdentity(g);
    for (std::size_t i = 0; i < group.childCount(); ++i) {
        Node* child = group.child(i);
        ChildState s{child, {}, {}, {}, {}, nullptr};
        // An identity group keeps empty child states: its children move up unchanged.
        if (identity) {
            children_.push_back(std::move(s));
            continue;
        }
        if (ShapeNode* shape = child->asShapeNode()) {
            // The group's whole map, offset included, is baked into a copy of the shape's
            // geometry.
            s.otherGeometry = mappedGeometry(*shape, lg, o);
        } else if (GroupNode* cg = child->asGroupNode()) {
            const TransformData& r = cg->initialTransform;
            s.translation[0] = triple(r.translation());
            s.centre[0] = triple(r.center());
            s.scale[0] = triple(r.scale());
            s.rotation[0] = {r.rotation()[0], r.rotation()[1], r.rotation()[2], r.rotation()[3]};
            double cc[3], ct[3];
            for (int k = 0; k < 3; ++k) {
                cc[k] = r.center()[k];
                ct[k] = r.translation()[k];
            }
            // t' = o + L (t_c + c_c) - c_c; the rotations and the scales compose.
            double tc[3], ltc[3], nt[3];
            for (int k = 0; k < 3; ++k) tc[k] = ct[k] + cc[k];
            apply(lg, tc, ltc);
            for (int k = 0; k < 3; ++k) nt[k] = o[k] + ltc[k] - cc[k];
            s.translation[1] = toFloats(nt);
            s.centre[1] = s.centre[0];
            const float* gr = g.rotation();
            const float* rr = r.rotation();
            const tmath::Quat q = tmath::multiply(tmath::fromAxisAngle(gr[0], gr[1], gr[2], gr[3]),
                                                  tmath::fromAxisAngle(rr[0], rr[1], rr[2], rr[3]));
            float axisAngle[4];
            tmath::toAxisAngle(q, axisAngle);
            s.rotation[1] = {axisAngle[0], axisAngle[1], axisAngle[2], axisAngle[3]};
            // When both angles are zero, the child's old rotation is kept rather than one passed
            // through the quaternion conversion.
            if (noRotation(g) && noRotation(r)) s.rotation[1] = s.rotation[0];
            // A uniform group scale uses its first factor on every axis.
            for (int k = 0; k < 3; ++k) s.scale[1][k] = g.scale()[uniformScale(g) ? 0 : k] * r.scale()[k];
        }
        children_.push_back(std::move(s));
    }
    valid_ = true;
}

void TrimGroupOperation::setState(int which) {
    // An identity group changed nothing in its children, so there is nothing to set.
    if (isIdentity(group_->initialTransform)) return;
    for (ChildState& s : children_) {
        if (ShapeNode* shape = s.node->asShapeNode()) {
            // A shape whose geometry could not be mapped keeps what it has.
            if (!s.otherGeometry) continue;
            std::unique_ptr<ShapeBasics> now = shape->releaseGeometry();
            shape->setGeometry(std::move(s.otherGeometry));
            s.otherGeometry = std::move(now);
        } else if (GroupNode* g = s.node->asGroupNode()) {
            for (TransformData* r : {&g->initialTransform, &g->currentTransform}) {
                r->setTranslation(s.translation[which][0], s.translation[which][1], s.translation[which][2]);
                r->setCenter(s.centre[which][0], s.centre[which][1], s.centre[which][2]);
                r->setScale(s.scale[which][0], s.scale[which][1], s.scale[which][2]);
                r->setRotation(s.rotation[which][0], s.rotation[which][1], s.rotation[which][2], s.rotation[which][3]);
            }
        }
    }
}

bool TrimGroupOperation::doOperation() {
    // Needs a valid operation that is not done yet, with the group still under its recorded
    // parent.
    if (!valid_ || done_ || group_->parent() != parent_) return false;
    index_ = parent_->indexOf(group_);
    setState(1);
    // For example, parent A G B with children x y of G becomes A G x y B and then, with G removed,
    // A x y B.
    long at = index_ + 1;
    for (ChildState& s : children_) {
        std::unique_ptr<Node> child = s.node->detachFromParent();
        insertAt(*parent_, child, at++);
    }
    group_->setWorkpart(false, true);
    // The group, now empty, is held until undo.
    held_ = HeldSubtree(group_->detachFromParent());
    done_ = true;
    parent_->updateBounds();
    requestRedraw();
    return true;
}

bool TrimGroupOperation::undoOperation() {
    if (!valid_ || !done_) return false;
    // The children are appended back into the group in their original order.
    for (ChildState& s : children_) {
        s.node->setWorkpart(false, true);
        std::unique_ptr<Node> child = s.node->detachFromParent();
        insertAt(*group_, child, -1);
    }
    std::unique_ptr<Node> group = held_.take();
    insertAt(*parent_, group, index_);
    // The states are restored only after the children are back inside the group.
    setState(0);
    done_ = false;
    parent_->updateBounds();
    requestRedraw();
    return true;
}

// --- Swapping geometry ------------------------------------------------------------------------

SwapGeometryOperation::SwapGeometryOperation(ShapeNode& shape, std::unique_ptr<ShapeBasics> geometry, std::string label)
    : shape_(&shape), other_(std::move(geometry)), label_(std::move(label)) {}

// Do and undo are the same exchange with the stored geometry, so calling it twice restores the
// first state.
bool SwapGeometryOperation::swap() {
    std::unique_ptr<ShapeBasics> now = shape_->releaseGeometry();
    shape_->setGeometry(std::move(other_));
    other_ = std::move(now);
    requestRedraw();
    return true;
}

}  // namespace kinemo
