/*
 * Retextures every shape under a group as one undoable operation, and can re-map texture
 * coordinates on a copy of each shape's face geometry. The constructor gathers the shapes once.
 * apply() builds a replacement texture and geometry per shape in its ShapeState, and swap()
 * exchanges them with what the shape carries. Since swap() is its own inverse, the same state
 * serves do, undo and a repeated apply(), and applied_ records which side is on the shapes.
 */
#include <cmath>
#include <string>

#include "authoring/assembly_operations.h"
#include "core/messages.h"
#include "geometry/appearance.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "geometry/texture.h"
#include "geometry/texture_mapping.h"
#include "scene/group_node.h"
#include "scene/tree_hooks.h"

namespace kinemo {

// Per shape, the texture and geometry not on it right now: the replacement before swap(), the
// original after. A null otherGeometry means the geometry is never exchanged.
struct ChangeTextureOperation::ShapeState {
    ShapeNode* shape;
    std::unique_ptr<Texture> otherTexture;
    std::unique_ptr<ShapeBasics> otherGeometry;
};

namespace {

// A shape is taken and not searched further, a group is walked child by child, and any other node
// kind adds nothing.
void collectShapes(Node& node, std::vector<ShapeNode*>& out) {
    if (ShapeNode* s = node.asShapeNode()) {
        out.push_back(s);
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) collectShapes(*g->child(i), out);
}

// A FaceRef yields the face it points to, so the copy is made from that target; null when there is
// no geometry or it is no face set.
const FaceObject* faceOf(const ShapeNode& shape) {
    const ShapeBasics* g = shape.geometry();
    if (auto* ref = dynamic_cast<const FaceRef*>(g)) return &ref->target();
    return g ? g->asFaceObject() : nullptr;
}

// On a failed read a message is reported and null returned, so apply() gives up before any shape
// changes.
std::unique_ptr<Texture> loadTexture(const TextureParameters& p) {
    std::string body = "{ url \"" + p.file + "\" repeatS " + (p.repeatS ? "TRUE" : "FALSE") + " repeatT " +
                       (p.repeatT ? "TRUE" : "FALSE") + " }";
    auto texture = std::make_unique<Texture>();
    texture->readFromString(body.c_str(), body.c_str() + body.size());
    if (!texture->loaded()) {
        reportMessage("Cannot read the texture file " + p.file, 1, true);
        return nullptr;
    }
    texture->setRepeat(p.repeatS, p.repeatT);
    texture->setEnvMap(p.envMap);
    texture->setTransform({p.centre[0], p.centre[1]}, {p.translation[0], p.translation[1]}, {p.scale[0], p.scale[1]},
                          p.rotation);
    return texture;
}

// Old texture coordinates are always stripped; new ones are computed only when a texture is put on
// and the face has points and a coordinate index.
std::unique_ptr<FaceObject> mappedCopy(const FaceObject& face, const MappingMode& mode, bool textured) {
    auto copy = std::make_unique<FaceObject>();
    copy->copyFrom(face);
    copy->texCoord.reset();
    copy->texCoordIndex.reset();
    copy->texCoordWork.reset();
    copy->setTextured(false);
    if (textured && copy->points && copy->coordIndex) {
        const std::span<const float> points(copy->points->data(), std::size_t(copy->points->elementCount()));
        const std::span<const std::int32_t> index(copy->coordIndex->data(), std::size_t(copy->coordIndex->count()));
        TextureMapping m;
        if (mode.kind == MappingKind::Projection)
            m = projectionMapping(points, index, mode.axis);
        else if (mode.kind == MappingKind::Cylinder)
            m = cylinderMapping(points, index, mode.axis);
        else
            m = defaultMapping(points, index);
        // The flat array holds texCoordComponents values per vertex; the first two are kept and
        // missing ones become 0. With 3 components and 12 values, rows is 4, and row 1, column 1
        // reads element 1*3+1 = 4.
        const std::int32_t rows = std::int32_t(m.texCoord.size() / std::size_t(m.texCoordComponents));
        copy->texCoord = std::make_unique<MatrixF>(rows, 2);
        for (std::int32_t r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c)
                copy->texCoord->at(r, c) =
                    c < m.texCoordComponents
                        ? m.texCoord[std::size_t(r) * std::size_t(m.texCoordComponents) + std::size_t(c)]
                        : 0.0f;
        copy->texCoordWork = copy->texCoord->clone();
        copy->texCoordIndex = std::make_unique<VectorL>();
        for (std::int32_t v : m.texCoordIndex) copy->texCoordIndex->push(v);
        copy->setTextured(true);
    }
    copy->setState(FaceObject::Cleaned);
    copy->prepare();
    return copy;
}

}  // namespace

ChangeTextureOperation::ChangeTextureOperation(GroupNode& group) : group_(&group) {
    std::vector<ShapeNode*> shapes;
    collectShapes(group, shapes);
    for (ShapeNode* s : shapes) shapes_.push_back({s, nullptr, nullptr});
}

ChangeTextureOperation::~ChangeTextureOperation() = default;

// The file, repeat and environment-map flags come from the first shape that has a texture; default
// parameters when none has one.
TextureParameters ChangeTextureOperation::present() const {
    TextureParameters p;
    for (const ShapeState& s : shapes_) {
        // While applied, the shapes' own textures are the ones held here.
        const Texture* t = applied_ ? s.otherTexture.get() : s.shape->appearance().texture();
        if (!t) continue;
        p.file = t->fileName();
        p.repeatS = t->repeatS();
        p.repeatT = t->repeatT();
        p.envMap = t->envMap();
        break;
    }
    return p;
}

// Geometry is exchanged only where a replacement exists, then the current geometry drops its
// cached appearance; calling this twice restores the starting state.
void ChangeTextureOperation::swap() {
    for (ShapeState& s : shapes_) {
        std::unique_ptr<Texture> texture = s.shape->appearance().takeTexture();
        s.shape->appearance().setTexture(std::move(s.otherTexture));
        s.otherTexture = std::move(texture);
        if (s.otherGeometry) {
            std::unique_ptr<ShapeBasics> g = s.shape->releaseGeometry();
            s.shape->setGeometry(std::move(s.otherGeometry));
            s.otherGeometry = std::move(g);
        }
        if (ShapeBasics* g = s.shape->geometry()) g->forgetAppearance();
    }
    applied_ = !applied_;
    requestRedraw();
}

bool ChangeTextureOperation::apply(const TextureParameters& parameters) {
    std::unique_ptr<Texture> prototype;
    if (!parameters.file.empty()) {
        prototype = loadTexture(parameters);
        // A texture that cannot be loaded leaves the shapes untouched; an empty file name makes
        // the shapes lose their texture.
        if (!prototype) return false;
    }
    TreeEditPause pause;
    if (applied_) swap();  // the shapes' own state first: the new one is made from it
    const MappingMode mode = mappingModeOf(parameters.mapping);
    for (ShapeState& s : shapes_) {
        if (prototype) {
            s.otherTexture = std::make_unique<Texture>();
            s.otherTexture->copyFrom(*prototype);
        } else {
            s.otherTexture.reset();
        }
        const FaceObject* face = faceOf(*s.shape);
        // Rebuilt from the shape's original face, so a second apply() maps afresh instead of from
        // the earlier copy.
        s.otherGeometry = face ? mappedCopy(*face, mode, prototype != nullptr) : nullptr;
    }
    swap();
    madeOnce_ = true;
    return true;
}

bool ChangeTextureOperation::doOperation() {
    // Redo only after apply() has built the replacement state, and only while it is off the
    // shapes.
    if (applied_ || !madeOnce_) return false;
    TreeEditPause pause;
    swap();
    return true;
}

bool ChangeTextureOperation::undoOperation() {
    if (!applied_) return false;
    TreeEditPause pause;
    swap();
    return true;
}

}  // namespace kinemo
