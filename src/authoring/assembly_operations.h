#pragma once
// The undoable edits of the assembly tree: adding, removing, moving, renaming and substituting
// parts, changing their transforms and scaling or mapping the geometry below them. Each one takes
// effect in doOperation; the commands build, apply and push them (assembly_commands.h). Nodes
// taken out of the tree stay with the operation that took them; when such an operation goes, the
// steps still pointing into what it held lose their component, so no step is left on a deleted
// node.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo {

class AnimationAtom;
class GroupNode;
class Node;
class ShapeBasics;
class ShapeNode;
class TransformNode;

// Every step of the chapter tree whose component is node or lies below it, in chapter order.
std::vector<AnimationAtom*> stepsInvolving(const Node& node);
// Every step that has a component.
std::vector<AnimationAtom*> animatedSteps();
// Steps whose component lies in subtree get none: the subtree is about to be destroyed.
void forgetStepsInto(const Node& subtree);

// A subtree out of the tree, owned; its destruction first clears the steps that point into it.
// While it is held, its shapes do not count as users of shared face sets, so that a save writes
// the tree as if the subtree were gone.
class HeldSubtree {
public:
    HeldSubtree() = default;
    explicit HeldSubtree(std::unique_ptr<Node> node);
    HeldSubtree(HeldSubtree&&) = default;
    HeldSubtree& operator=(HeldSubtree&& other) noexcept;
    ~HeldSubtree();
    std::unique_ptr<Node> take();
    Node* get() const { return node_.get(); }
    explicit operator bool() const { return node_ != nullptr; }

private:
    std::unique_ptr<Node> node_;
};

// "Add Part" / "Remove Part".
class AddRemoveComponentOperation : public UndoableOperation {
public:
    // A node (no parent yet) to be added at the end of parent; nothing happens until doOperation.
    AddRemoveComponentOperation(std::unique_ptr<Node> node, GroupNode& parent);
    // A node already attached under parent by whoever made it (a clone): recorded as added.
    static std::unique_ptr<AddRemoveComponentOperation> alreadyAdded(Node& node);
    // Removal of node from its parent.
    explicit AddRemoveComponentOperation(Node& node);

    bool canDo() const override;
    bool canUndo() const override;
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return add_ ? "Add Part" : "Remove Part"; }
    Node* node() const { return node_; }

private:
    AddRemoveComponentOperation() = default;
    bool insert();
    bool detach();
    Node* node_ = nullptr;
    GroupNode* parent_ = nullptr;
    long position_ = -1;
    bool add_ = true;
    HeldSubtree held_;
};

// "Attach To Group": the node leaves its parent and is appended to newParent; undo puts it back
// at the place it had. A newParent inside the node's own subtree is refused ("Cannot attach to
// self's subgroup!", reported) and canDo answers false.
class AttachComponentToGroupOperation : public UndoableOperation {
public:
    AttachComponentToGroupOperation(Node& node, GroupNode& newParent, bool quiet = false);
    bool canDo() const override;
    bool canUndo() const override { return node_ != nullptr && oldParent_ != nullptr; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Attach To Group"; }

private:
    Node* node_;
    GroupNode* oldParent_;
    GroupNode* newParent_;
    long oldIndex_ = -1;
    bool quiet_;  // inside another command, which redraws once at its end
    bool refused_ = false;
};

// "Rename".
class RenameComponentOperation : public UndoableOperation {
public:
    RenameComponentOperation(Node& node, std::string name);
    bool canDo() const override { return node_ != nullptr; }
    bool canUndo() const override { return node_ != nullptr; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Rename"; }

private:
    Node* node_;
    std::string newName_, oldName_;
};

// The three transform edits set the value on the live transform and on the initial transform,
// which is what a save writes. canDo is false when the value would change nothing (logged
// "... ignoring equal ...") or is not finite.
class ChangeTranslationOperation : public UndoableOperation {
public:
    ChangeTranslationOperation(TransformNode& node, const float translation[3]);
    bool canDo() const override { return changes_; }
    bool canUndo() const override { return changes_; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Change Translation"; }

private:
    TransformNode* node_;
    std::array<float, 3> new_{}, old_{};
    bool changes_ = false;
};

class ChangeRotationOperation : public UndoableOperation {
public:
    // rotation: axis x, y, z and angle in radians.
    ChangeRotationOperation(TransformNode& node, const float rotation[4]);
    bool canDo() const override { return changes_; }
    bool canUndo() const override { return changes_; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Change Rotation"; }

private:
    TransformNode* node_;
    std::array<float, 4> new_{}, old_{};
    bool changes_ = false;
};

// Moves the centre and the translation together so that the part stays where it is: the
// translation part of the node's local transform is the same before and after.
class ChangeCenterOperation : public UndoableOperation {
public:
    ChangeCenterOperation(TransformNode& node, const float centre[3]);
    bool canDo() const override { return changes_; }
    bool canUndo() const override { return changes_; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Change Center"; }

private:
    void set(const std::array<float, 3>& centre, const std::array<float, 3>& translation);
    TransformNode* node_;
    std::array<float, 3> newCentre_{}, oldCentre_{}, newTranslation_{}, oldTranslation_{};
    bool changes_ = false;
};

// A linear map A applied about the node's centre in its own frame: the centre becomes A c, the
// translation t + c - A c, and everything below is mapped by A (the groups below get their
// translations and centres mapped, the face sets their points, normals and, under a mirror, their
// winding). The state before and after is kept exactly, so undo and redo give back the same
// numbers. A shared face set is copied for the shape that changes. Geometry that cannot be mapped
// (primitives) is reported and left.
class MapSubtreeOperation : public UndoableOperation {
public:
    bool canDo() const override { return valid_; }
    bool canUndo() const override { return valid_; }
    bool doOperation() override;
    bool undoOperation() override;

protected:
    // linear: row-major 3 x 3. valid_ is set when the map could be prepared.
    MapSubtreeOperation(TransformNode& node, const float linear[9]);
    bool valid_ = false;

private:
    struct TransformState {
        TransformNode* node;
        std::array<float, 3> translation[2], centre[2];
    };
    struct GeometryState {
        ShapeNode* shape;
        std::unique_ptr<ShapeBasics> other;  // the geometry not in the shape now
    };
    void prepare(Node& node, const double linear[9], bool top);
    void swap(int which);
    std::vector<TransformState> transforms_;
    std::vector<GeometryState> geometries_;
    int applied_ = 0;  // 0: before, 1: after
};

// "Change Scale": uniform factor f; refused (canDo false) unless f and 1 / f are finite and f is
// not 1.
class ChangeScaleOperation : public MapSubtreeOperation {
public:
    ChangeScaleOperation(TransformNode& node, float factor);
    std::string getName() const override { return "Change Scale"; }
    static bool acceptableFactor(float factor);
};

// "Change Directed Scale": I + (f - 1) d d^T along the unit direction d.
class ChangeDirectedScaleOperation : public MapSubtreeOperation {
public:
    ChangeDirectedScaleOperation(TransformNode& node, float factor, const float direction[3]);
    std::string getName() const override { return "Change Directed Scale"; }
    static bool matrixFor(float factor, const float direction[3], float out[9]);
};

// "Substitute Part": newPart (already loaded under parent) takes oldPart's place, and the steps
// given animate newPart instead; undo gives oldPart its place and the steps back.
class SubstitutePartOperation : public UndoableOperation {
public:
    SubstitutePartOperation(Node& oldPart, GroupNode& parent, Node& newPart, std::vector<AnimationAtom*> steps);
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Substitute Part"; }

private:
    bool swap(Node* out, Node* in);
    Node* oldPart_;
    GroupNode* parent_;
    long position_;
    Node* newPart_;
    std::vector<AnimationAtom*> steps_;
    bool firstTime_ = true;
    HeldSubtree held_;
};

// Children of one parent replaced by others in one place (merging or splitting shapes, the
// elementary change of the restructurings): removed leave, added come in at the position of the
// first removed one.
class ReplaceChildrenOperation : public UndoableOperation {
public:
    ReplaceChildrenOperation(GroupNode& parent, std::vector<Node*> removed, std::vector<std::unique_ptr<Node>> added,
                             std::string label);
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return label_; }

private:
    GroupNode* parent_;
    std::vector<Node*> removed_, added_;
    std::vector<long> removedIndex_;
    long addIndex_ = 0;
    std::vector<HeldSubtree> held_;
    std::string label_;
};

// A group taken out with its children left in its place: its transform passes to them (child
// groups take the composed transform, shapes get their geometry mapped). canDo is false when the
// transform cannot pass to a child group (a rotation with a non-uniform scale).
class TrimGroupOperation : public UndoableOperation {
public:
    explicit TrimGroupOperation(GroupNode& group);
    bool canDo() const override { return valid_; }
    bool canUndo() const override { return valid_; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Trim Group"; }
    // Whether group may be trimmed: it has a parent and its transform passes to its children.
    static bool trimmable(const GroupNode& group);

private:
    struct ChildState {
        Node* node;
        std::array<float, 3> translation[2], centre[2], scale[2];
        std::array<float, 4> rotation[2];
        std::unique_ptr<ShapeBasics> otherGeometry;
    };
    void setState(int which);
    GroupNode* group_;
    GroupNode* parent_;
    long index_ = -1;
    std::vector<ChildState> children_;
    HeldSubtree held_;
    bool valid_ = false;
    bool done_ = false;
};

// What the texture window edits: the texture of every shape below a group.
struct TextureParameters {
    std::string file;  // empty: no texture
    std::string mapping = "Default mapping";
    bool repeatS = true, repeatT = true, envMap = false;
    float centre[2] = {0, 0}, translation[2] = {0, 0}, scale[2] = {1, 1};
    float rotation = 0;  // radians
};

// "Change Texture": every shape below group gets the texture and texture points made by the
// mapping; undo gives each shape its own texture and face set back. The texture window applies
// it again and again while its fields change (apply), and pushes it on OK.
class ChangeTextureOperation : public UndoableOperation {
public:
    explicit ChangeTextureOperation(GroupNode& group);
    ~ChangeTextureOperation() override;
    // Makes the shapes' new state from parameters and shows it; false when the image file could
    // not be read (reported), and then nothing changed.
    bool apply(const TextureParameters& parameters);
    // The parameters of the group's first textured shape, or the defaults.
    TextureParameters present() const;
    bool canDo() const override { return madeOnce_; }
    bool canUndo() const override { return madeOnce_; }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Change Texture"; }

private:
    struct ShapeState;
    void swap();
    GroupNode* group_;
    std::vector<ShapeState> shapes_;
    bool applied_ = false;
    bool madeOnce_ = false;
};

// The geometry of a shape swapped for another (orientation correction, solid flag).
class SwapGeometryOperation : public UndoableOperation {
public:
    SwapGeometryOperation(ShapeNode& shape, std::unique_ptr<ShapeBasics> geometry, std::string label);
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override { return swap(); }
    bool undoOperation() override { return swap(); }
    std::string getName() const override { return label_; }

private:
    bool swap();
    ShapeNode* shape_;
    std::unique_ptr<ShapeBasics> other_;
    std::string label_;
};

}  // namespace kinemo
