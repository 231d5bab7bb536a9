#pragma once
// A geometry that draws, bounds, hit-tests and writes a face set held by several shapes. Identical
// face sets of a scene are stored once: the first one written carries a DEF name, the others
// write USE of it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/face_object.h"

namespace kinemo {

class GroupNode;

class FaceRef : public ShapeBasics {
public:
    explicit FaceRef(std::shared_ptr<FaceObject> target);
    ~FaceRef() override;
    FaceRef(const FaceRef&) = delete;
    FaceRef& operator=(const FaceRef&) = delete;

    // Nothing for an empty face set; in a save pass " USE r%d " once the face set is written,
    // else " DEF r%d " before its text when more than one reference holds it.

    void writeText(std::string& out) const override;
    void getBounds(float minimum[3], float maximum[3], float centre[3]) const override;
    const char* getTypeName() const override { return target_->getTypeName(); }
    void update(ShapeNode& node, const ShapeDrawContext& context) override { target_->update(node, context); }
    void render(ShapeNode& node, const ShapeDrawContext& context) override;
    float intersectRay(float hit[3], const float origin[3], const float direction[3]) const override;
    // Face references are made by sharing, not read: nothing is consumed.
    const char* readFromString(const char* text, const char* end, ShapeNode* node) override { return text; }
    bool isEmpty() const override { return target_->isEmpty(); }
    std::unique_ptr<ShapeBasics> makeReference() override { return std::make_unique<FaceRef>(target_); }
    void prepare() override { target_->prepare(); }
    void setParameter(int flag, float value) override { target_->setParameter(flag, value); }
    void forgetAppearance() override { target_->forgetAppearance(); }
    // The reference's own shape: the shared face set keeps the owner it has.
    void setOwner(ShapeNode* node) override { owner_ = node; }
    ShapeNode* owner() const { return owner_; }

    const FaceObject& target() const { return *target_; }
    const std::shared_ptr<FaceObject>& sharedTarget() const { return target_; }
    // A face set of its own with the target's geometry, for a shape that is about to change it.
    std::unique_ptr<FaceObject> copyTarget() const;

private:
    std::shared_ptr<FaceObject> target_;
    ShapeNode* owner_ = nullptr;
};

// Makes face's owning shape hold it through a FaceRef and returns the shared face set; the face
// set already shared is returned as it is. None when face has no owning shape, and also when the
// owner holds something else ("Problem with Face Referencing").
std::shared_ptr<FaceObject> shareOwnership(FaceObject& face);

// A save pass: while a scope lives, a shared face set is written once under a DEF name "r%d"
// (numbered from 0 in each pass) and used by that name afterwards. Outside a pass every reference
// writes its face set whole.
class GeometryWriteScope {
public:
    GeometryWriteScope();
    ~GeometryWriteScope();
    GeometryWriteScope(const GeometryWriteScope&) = delete;
    GeometryWriteScope& operator=(const GeometryWriteScope&) = delete;
};

// The sharing pass over the shapes of a scene: face sets with equal content (by hash, then by
// comparing every written field) are replaced by references to the first one.
class FaceShareTable {
public:
    // Shares shape's face set; true when it was replaced by a reference.
    bool share(ShapeNode& shape);
    // Shares every shape below root and reports "Replaced %d identical faces by reference".
    int shareAll(GroupNode& root);
    int replaced() const { return replaced_; }

private:
    struct Entry {
        ShapeNode* shape;
        FaceObject* face;
    };
    std::unordered_multimap<std::uint64_t, Entry> entries_;
    int replaced_ = 0;
};

}  // namespace kinemo
