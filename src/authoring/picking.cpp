#include "authoring/picking.h"

#include "authoring/text_areas.h"

#include <algorithm>

#include "core/messages.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"

namespace kinemo {

namespace {
// Viewpoints are selected as a whole, from the structure, and are not parts.
bool isViewpoint(Node& node) { return dynamic_cast<ViewPoint*>(&node) != nullptr; }
}  // namespace

WorkpartSelection::~WorkpartSelection() = default;

bool WorkpartSelection::contains(const Node* node) const {
    return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

bool WorkpartSelection::select(Node& node, bool extend) {
    if (extend && !nodes_.empty()) {
        if (contains(&node)) return false;
        if (isViewpoint(node) != isViewpoint(*nodes_.front())) {
            reportMessage("Cannot combine part with workpart set", 1, false);
            return false;
        }
        if (node.parent() != nodes_.front()->parent()) {
            reportMessage("Select with shift not processed, nodes have different parents", 1, false);
            return false;
        }
        nodes_.push_back(&node);
        node.setWorkpart(true, true);
        changed();
        return true;
    }
    if (nodes_.size() == 1 && nodes_.front() == &node) return false;
    for (Node* n : nodes_) n->setWorkpart(false, true);
    nodes_.assign(1, &node);
    node.setWorkpart(true, true);
    changed();
    return true;
}

void WorkpartSelection::clear() {
    if (nodes_.empty()) return;
    for (Node* n : nodes_) n->setWorkpart(false, true);
    nodes_.clear();
    changed();
}

void WorkpartSelection::forget() {
    nodes_.clear();
    setWorkpartText("");
}

void WorkpartSelection::changed() {
    // With a meta table the workpart field describes the part instead of naming it.
    if (!nodes_.empty() && hasMetaTable())
        setWorkpartText(metaDescription(*nodes_.front()));
    else
        setWorkpartText(nodes_.empty() ? std::string() : nodes_.front()->getName());
    if (listener_) listener_();
}

const char* WorkpartSelection::needsOneComponent() const {
    if (nodes_.empty()) return "No workpart selected";
    if (nodes_.size() != 1 || nodes_.front()->asGroupNode() == nullptr) return "Select 3D component as workpart";
    return nullptr;
}

const char* WorkpartSelection::needsGroups() const {
    if (nodes_.empty()) return "No workpart selected";
    for (Node* n : nodes_)
        if (n->asGroupNode() == nullptr) return "Selected workparts are not groups";
    return nullptr;
}

const char* WorkpartSelection::needsComponentOrViewpoint() const {
    if (nodes_.empty()) return "No workpart selected";
    Node* n = nodes_.front();
    if (nodes_.size() != 1 || (n->asGroupNode() == nullptr && !isViewpoint(*n)))
        return "Select 3D componentor viewpoint as workpart";
    return nullptr;
}

const char* WorkpartSelection::needsGroupsOrViewpoints() const {
    if (nodes_.empty()) return "No workpart selected";
    for (Node* n : nodes_)
        if (n->asGroupNode() == nullptr && !isViewpoint(*n))
            return "All workparts must be groups, textareas, or viewpoints";
    return nullptr;
}

bool WorkpartSelection::selectParent(const GroupNode& root) {
    if (nodes_.empty()) {
        reportMessage("no workpart", 1, false);
        return false;
    }
    Node* first = nodes_.front();
    GroupNode* parent = first->parent();
    if (first == &root || parent == nullptr || !root.isAncestorOrSelfOf(parent)) {
        reportMessage("cannot select parent of workpart", 1, false);
        return false;
    }
    return select(*parent, false);
}

bool WorkpartSelection::selectChild() {
    if (nodes_.empty()) {
        reportMessage("no workpart", 1, false);
        return false;
    }
    GroupNode* group = nodes_.front()->asGroupNode();
    if (group == nullptr || group->childCount() == 0) {
        reportMessage("workpart has no children", 1, false);
        return false;
    }
    // Shapes are drawn parts of their group, never workparts of their own.
    for (std::size_t i = 0; i < group->childCount(); ++i)
        if (GroupNode* child = group->child(i)->asGroupNode()) return select(*child, false);
    reportMessage("cannot select child of workpart", 1, false);
    return false;
}

void Picking::setSpecialGroups(GroupNode* marks, GroupNode* cornerPoints) {
    marks_ = marks;
    cornerPoints_ = cornerPoints;
}

bool Picking::inGroup(const Node& node, const GroupNode* group) const {
    return group != nullptr && group->isAncestorOrSelfOf(&node);
}

std::optional<PickResult> Picking::cast(GroupNode& root, const Ray& ray) const {
    std::optional<PickResult> best = castRay(root, ray);
    // The marks group sits outside the document's tree.
    if (marks_ != nullptr && !marks_->isAncestorOrSelfOf(&root)) {
        std::optional<PickResult> mark = castRay(*marks_, ray);
        if (mark && (!best || mark->distance < best->distance)) best = mark;
    }
    return best;
}

Node* Picking::workpartOf(const Node& shape) const {
    GroupNode* parent = shape.parent();
    if (parent == nullptr || inGroup(shape, marks_) || inGroup(shape, cornerPoints_)) return nullptr;
    return parent;
}

PickOutcome Picking::pickShape(const std::optional<PickResult>& pick, bool extend) {
    last_ = pick;
    if (!pick) return PickOutcome::Background;
    ShapeNode* shape = pick->shape;
    if (shape == nullptr || shape->parent() == nullptr) {
        reportMessage("Cannot select object", 1, false);
        return PickOutcome::Refused;
    }
    const bool isMark = inGroup(*shape, marks_);
    if (sphereSelection_ && isMark) {
        selectedMark_ = shape->parent();
        return PickOutcome::MarkSelected;
    }
    if (handler_ != nullptr) {
        handler_->onPick(*pick);
        return PickOutcome::Handled;
    }
    if (isMark) {
        reportMessage("Cannot select mark as workpart", 1, false);
        return PickOutcome::Refused;
    }
    if (inGroup(*shape, cornerPoints_)) {
        reportMessage("Cannot select corner point as workpart", 1, false);
        return PickOutcome::Refused;
    }
    workparts_.select(*shape->parent(), extend);
    return PickOutcome::WorkpartSelected;
}

PickOutcome Picking::pickWhole(Node& node, bool extend) {
    if (handler_ != nullptr) {
        reportMessage("Selection ignored", 1, false);
        return PickOutcome::Ignored;
    }
    workparts_.select(node, extend);
    return PickOutcome::WorkpartSelected;
}

void Picking::forget() {
    workparts_.forget();
    selectedMark_ = nullptr;
    last_.reset();
    marks_ = cornerPoints_ = nullptr;
}

}  // namespace kinemo
