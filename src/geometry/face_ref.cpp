#include "geometry/face_ref.h"

#include <cstring>

#include "core/numbers.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene_report.h"

namespace kinemo {
namespace {

// The save pass under way (-1 outside one) and the last DEF number given in it.
std::int32_t& activePass() {
    static std::int32_t pass = -1;
    return pass;
}
std::int32_t& passCounter() {
    static std::int32_t counter = 0;
    return counter;
}
std::int32_t& lastWriteId() {
    static std::int32_t id = -1;
    return id;
}

}  // namespace

// Numbers start afresh for every pass, so that writing a scene read back gives the same bytes;
// counting from 0 makes the number equal to the reader's registry position when only shared face
// sets carry DEF names, which its fast lookup relies on.
GeometryWriteScope::GeometryWriteScope() {
    activePass() = ++passCounter();
    lastWriteId() = -1;
}
GeometryWriteScope::~GeometryWriteScope() { activePass() = -1; }

FaceRef::FaceRef(std::shared_ptr<FaceObject> target) : target_(std::move(target)) {
    copyShapeSettings(settings, target_->settings);
    target_->addReference();
}

FaceRef::~FaceRef() { target_->dropReference(); }

void FaceRef::writeText(std::string& out) const {
    if (target_->isEmpty()) return;
    const std::int32_t pass = activePass();
    if (pass < 0) {
        // A shape written on its own (a copy, an undo record) carries its whole geometry.
        target_->writeText(out);
        return;
    }
    if (target_->writeMark() == pass) {
        out += formatC(" USE r%d ", target_->writeId());
        return;
    }
    if (target_->referenceCount() > 1) {
        const std::int32_t id = ++lastWriteId();
        out += formatC(" DEF r%d ", id);
        target_->markWritten(pass, id);
    }
    target_->writeText(out);
}

void FaceRef::getBounds(float minimum[3], float maximum[3], float c[3]) const {
    target_->getBounds(minimum, maximum, c);
}

void FaceRef::render(ShapeNode& node, const ShapeDrawContext& context) {
    if (target_->state() != FaceObject::Ready) target_->prepare();
    FaceObject::drawArrays(*target_, node, context);
}

float FaceRef::intersectRay(float hit[3], const float origin[3], const float direction[3]) const {
    return target_->intersectRay(hit, origin, direction);
}

std::unique_ptr<FaceObject> FaceRef::copyTarget() const {
    auto copy = std::make_unique<FaceObject>();
    copy->copyFrom(*target_);
    return copy;
}

std::shared_ptr<FaceObject> shareOwnership(FaceObject& face) {
    ShapeNode* owner = face.owner();
    if (!owner) return nullptr;
    ShapeBasics* g = owner->geometry();
    if (g == &face) {
        std::unique_ptr<ShapeBasics> held = owner->releaseGeometry();
        std::shared_ptr<FaceObject> shared(static_cast<FaceObject*>(held.release()));
        owner->setGeometry(std::make_unique<FaceRef>(shared));
        return shared;
    }
    if (auto* ref = dynamic_cast<FaceRef*>(g); ref && &ref->target() == &face) return ref->sharedTarget();
    sceneReport("Problem with Face Referencing", 1, true);
    return nullptr;
}

bool FaceShareTable::share(ShapeNode& shape) {
    FaceObject* face = shape.geometry() ? shape.geometry()->asFaceObject() : nullptr;
    if (!face) return false;
    if (face->state() != FaceObject::Ready) face->prepare();
    const std::uint64_t h = face->contentHash();
    auto [first, last] = entries_.equal_range(h);
    for (auto it = first; it != last; ++it) {
        Entry& e = it->second;
        if (!e.face->sameContent(*face)) continue;
        std::shared_ptr<FaceObject> shared = shareOwnership(*e.face);
        if (!shared) continue;
        shape.setGeometry(std::make_unique<FaceRef>(shared));
        ++replaced_;
        return true;
    }
    face->setOwner(&shape);
    entries_.emplace(h, Entry{&shape, face});
    return false;
}

int FaceShareTable::shareAll(GroupNode& root) {
    const int before = replaced_;
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (GroupNode* g = n->asGroupNode()) {
            for (std::size_t i = g->childCount(); i-- > 0;) stack.push_back(g->child(i));
        } else if (ShapeNode* s = n->asShapeNode()) {
            share(*s);
        }
    }
    const int count = replaced_ - before;
    sceneReport(formatC("Replaced %d identical faces by reference", count), 0, false);
    return count;
}

}  // namespace kinemo
