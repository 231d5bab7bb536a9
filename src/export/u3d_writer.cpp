#include "export/u3d_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "animation/animation_group.h"
#include "animation/text_step.h"
#include "core/messages.h"
#include "core/text_encoding.h"
#include "export/u3d_bit_stream.h"
#include "export/u3d_block.h"
#include "export/u3d_math.h"
#include "export/u3d_motions.h"
#include "export/u3d_names.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/matrix.h"
#include "geometry/shape_node.h"
#include "geometry/vector.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/scene_light.h"
#include "scene/viewpoint.h"

namespace kinemo {

using namespace u3dmath;

namespace {

std::string utf8(std::string_view cp1252) { return cp1252ToUtf8(cp1252); }

void appendMatrix(U3dBlock& b, const M3& r, const V3& t) {
    // Column-major 4 x 4: the rotation's columns, then the translation.
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) b.appendF32(float(r[std::size_t(row * 3 + c)]));
        b.appendF32(0);
    }
    for (int i = 0; i < 3; ++i) b.appendF32(float(t[std::size_t(i)]));
    b.appendF32(1);
}

const M3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The triangles of a shape's face set with their normal indices; triangles with an index past
// its count are left out, and a face set without usable normals gets one per triangle.
struct Mesh {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> corners, normalCorners;
};

const FaceObject* faceSetOf(const ShapeNode& shape) {
    const ShapeBasics* g = shape.geometry();
    if (!g) return nullptr;
    if (const FaceObject* f = g->asFaceObject()) return f;
    if (const auto* ref = dynamic_cast<const FaceRef*>(g)) return &ref->target();
    return nullptr;
}

bool meshOf(const ShapeNode& shape, Mesh& mesh) {
    const FaceObject* f = faceSetOf(shape);
    if (!f || !f->points || !f->coordIndex) return false;
    const MatrixF& pts = *f->points;
    if (pts.columns() < 3) return false;
    const std::int32_t np = pts.rows();
    const VectorL& ci = *f->coordIndex;
    const VectorL* ni = f->normalIndex.get();
    const MatrixF* nm = f->normals.get();
    const bool useNormals = nm && nm->columns() >= 3 && nm->rows() > 0 && ni && ni->count() >= ci.count();
    const std::int32_t nn = useNormals ? nm->rows() : 0;
    mesh.positions.reserve(std::size_t(np) * 3);
    for (std::int32_t r = 0; r < np; ++r)
        for (int c = 0; c < 3; ++c) mesh.positions.push_back(pts.at(r, c));
    if (useNormals)
        for (std::int32_t r = 0; r < nn; ++r)
            for (int c = 0; c < 3; ++c) mesh.normals.push_back(nm->at(r, c));
    const std::int32_t* idx = ci.data();
    const std::int32_t* nidx = useNormals ? ni->data() : nullptr;
    const std::int32_t count = ci.count();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= count; ++i) {
        if (i < count && idx[i] >= 0) continue;
        // A polygon from start to i - 1, split into a fan.
        for (std::int32_t k = start + 1; k + 1 < i; ++k) {
            const std::int32_t c[3] = {idx[start], idx[k], idx[k + 1]};
            if (c[0] >= np || c[1] >= np || c[2] >= np) continue;
            std::int32_t n[3] = {0, 0, 0};
            if (nidx) {
                n[0] = nidx[start], n[1] = nidx[k], n[2] = nidx[k + 1];
                if (n[0] < 0 || n[1] < 0 || n[2] < 0 || n[0] >= nn || n[1] >= nn || n[2] >= nn) continue;
            }
            for (int j = 0; j < 3; ++j) {
                mesh.corners.push_back(std::uint32_t(c[j]));
                mesh.normalCorners.push_back(std::uint32_t(n[j]));
            }
        }
        start = i + 1;
    }
    if (!useNormals) {
        // One flat normal per triangle.
        const std::size_t tris = mesh.corners.size() / 3;
        for (std::size_t t = 0; t < tris; ++t) {
            const float* a = &mesh.positions[mesh.corners[3 * t] * 3];
            const float* b = &mesh.positions[mesh.corners[3 * t + 1] * 3];
            const float* c = &mesh.positions[mesh.corners[3 * t + 2] * 3];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len > 0)
                for (double& x : n) x /= len;
            else
                n[2] = 1;
            for (double x : n) mesh.normals.push_back(float(x));
            for (int j = 0; j < 3; ++j) mesh.normalCorners[3 * t + std::size_t(j)] = std::uint32_t(t);
        }
    }
    return true;
}

std::string materialName(int number) { return "Material" + std::to_string(number); }

std::size_t estimatedBytes(Node& node, int depth);

class Writer {
public:
    explicit Writer(const U3dExportOptions& options) : options_(options), names_(chapterList()), motions_(names_) {}

    std::string run();

private:
    void header();
    void priority(std::uint32_t value);
    void lights();
    void camera();
    void groupMotions(GroupNode& group);
    void materials(Node& node);
    void nodeChains(Node& node, const V3& parentPivot);
    void meshes(Node& node);
    std::string shapeName(const Node& shape) const { return utf8(u3dNodeName(shape) + "S"); }
    bool takesPart(const Node& node) const { return node.id() >= 0; }

    const U3dExportOptions& options_;
    U3dChapterNames names_;
    U3dMotions motions_;
    std::string out_;
    int materialNumber_ = 0;
    std::unordered_map<const ShapeNode*, int> shapeMaterials_;
};

void Writer::header() {
    U3dBlock b(u3d::FileHeader);
    b.appendU32(0);    // version 0.0
    b.appendU32(0);    // profile: base
    b.appendU32(120);  // declaration size
    b.appendU64(0);    // file size, patched when everything is written
    b.appendU32(106);  // UTF-8
    b.addMetadata("CreatedBy", "Brevalonix KinemoBuilder");
    b.write(out_);
}

void Writer::priority(std::uint32_t value) {
    U3dBlock b(u3d::PriorityUpdate);
    b.appendU32(value);
    b.write(out_);
}

void Writer::lights() {
    const LightValues& light = sceneLight().live;
    Scene* scene = currentScene();
    const bool head = scene && scene->headlightOn();
    struct L {
        const char* name;
        std::uint32_t attributes;
        std::uint8_t type;
        float colour[3];
        float intensity;
    };
    std::vector<L> list = {
        {"ambientLight", 1, 0, {light.colour[0], light.colour[1], light.colour[2]}, light.ambientIntensity},
        {"diffuseLight", 3, 1, {light.colour[0], light.colour[1], light.colour[2]}, 1.0f}};
    if (head) list.push_back({"headLight", 3, 1, {1, 1, 1}, light.intensity});
    for (const L& l : list) {
        U3dBlock b(u3d::LightResource);
        b.appendString(l.name);
        b.appendU32(l.attributes);
        b.appendU8(l.type);
        for (float c : l.colour) b.appendF32(c);
        b.appendF32(1.0f);
        b.appendF32(1.0f);
        b.appendF32(0.0f);
        b.appendF32(0.0f);
        b.appendF32(180.0f);
        b.appendF32(l.intensity);
        b.write(out_);
    }
    for (const L& l : list) {
        U3dModifierChain chain(l.name);
        U3dBlock node(u3d::LightNode);
        node.appendString(l.name);
        node.appendU32(1);
        const bool ambient = std::strcmp(l.name, "ambientLight") == 0;
        node.appendString(ambient ? "" : "camera");
        M3 r = kIdentity;
        if (std::strcmp(l.name, "diffuseLight") == 0) r = matrix(rotationFromMinusZ(light.direction));
        appendMatrix(node, r, {0, 0, 0});
        node.appendString(l.name);
        chain.addModifier(node);
        chain.write(out_);
    }
}

void Writer::camera() {
    ViewPoint* vp = currentViewpoint();
    double position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 1, 0};
    if (vp) vp->worldPose(position, rotation);
    U3dModifierChain chain("camera");
    U3dBlock node(u3d::ViewNode);
    node.appendString("camera");
    node.appendU32(1);
    node.appendString("");
    appendMatrix(node, matrix(fromAxisAngle(rotation)), {position[0], position[1], position[2]});
    node.appendString("camera");
    node.appendU32(0);
    node.appendF32(1.0f);
    node.appendF32(std::bit_cast<float>(std::uint32_t(0x5F7FFFFF)));
    node.appendF32(50.0f);
    node.appendF32(1.0f);
    node.appendF32(1.0f);
    node.appendF32(0.0f);
    node.appendF32(0.0f);
    node.appendU32(0);
    node.appendU32(0);
    chain.addModifier(node);
    for (const auto& modifier : motions_.cameraModifiers()) chain.addModifier(modifier);
    chain.write(out_);
}

void Writer::groupMotions(GroupNode& group) {
    for (std::size_t i = 0; i < group.childCount(); ++i) {
        Node& c = *group.child(i);
        if (!takesPart(c)) continue;
        if (GroupNode* g = c.asGroupNode()) {
            if (motions_.moveCount(*g) > 0) {
                showStatus("Writing animation for part " + g->getName());
                motions_.writeGroupMotions(*g, out_);
            }
            groupMotions(*g);
        }
    }
}

void Writer::materials(Node& node) {
    if (!takesPart(node) && &node != &currentScene()->root()) return;
    if (ShapeNode* s = node.asShapeNode()) {
        if (!faceSetOf(*s)) return;
        const int number = ++materialNumber_;
        shapeMaterials_[s] = number;
        // Every shape has a material; a new appearance carries the VRML defaults.
        const Material& m = s->appearance().material();
        U3dBlock b(u3d::MaterialResource);
        b.appendString(materialName(number));
        b.appendU32(63);
        const float a = m.ambientIntensity();
        for (int i = 0; i < 3; ++i) b.appendF32(a * m.diffuse()[std::size_t(i)]);
        for (float c : m.diffuse()) b.appendF32(c);
        for (float c : m.specular()) b.appendF32(c);
        for (float c : m.emissive()) b.appendF32(c);
        b.appendF32(m.shininess());
        b.appendF32(1.0f - m.transparency());
        b.write(out_);
        return;
    }
    if (GroupNode* g = node.asGroupNode()) {
        showStatus("Writing part " + g->getName());
        for (std::size_t i = 0; i < g->childCount(); ++i) materials(*g->child(i));
    }
}

void Writer::nodeChains(Node& node, const V3& parentPivot) {
    Scene* scene = currentScene();
    const bool isRoot = &node == &scene->root();
    if (!takesPart(node) && !isRoot) return;
    const std::string parentName = utf8(node.parent() ? u3dNodeName(*node.parent()) : std::string());
    if (ShapeNode* s = node.asShapeNode()) {
        const auto it = shapeMaterials_.find(s);
        if (it == shapeMaterials_.end()) return;
        const std::string name = shapeName(*s);
        U3dModifierChain chain(name);
        U3dBlock model(u3d::ModelNode);
        model.appendString(name);
        model.appendU32(1);
        model.appendString(parentName);
        appendMatrix(model, kIdentity, {-parentPivot[0], -parentPivot[1], -parentPivot[2]});
        model.appendString(name);
        const ShapeBasics* g = s->geometry();
        model.appendU32(g && g->settings.solid ? 1 : 3);
        chain.addModifier(model);
        U3dBlock shading(u3d::ShadingModifier);
        shading.appendString(name);
        shading.appendU32(1);
        shading.appendU32(0);
        shading.appendU32(1);
        shading.appendU32(1);
        shading.appendString(materialName(it->second));
        chain.addModifier(shading);
        chain.write(out_);

        Mesh mesh;
        meshOf(*s, mesh);
        U3dModifierChain declChain(name);
        U3dBlock decl(u3d::ClodMeshDeclaration);
        decl.appendString(name);
        decl.appendU32(0);
        decl.appendU32(0);
        decl.appendU32(std::uint32_t(mesh.corners.size() / 3));
        decl.appendU32(std::uint32_t(mesh.positions.size() / 3));
        decl.appendU32(std::uint32_t(mesh.normals.size() / 3));
        decl.appendU32(0);
        decl.appendU32(0);
        decl.appendU32(1);
        decl.appendU32(1);
        decl.appendU32(0);  // shading attributes
        decl.appendU32(1);  // texture layers
        decl.appendU32(2);  // texture coordinate dimension
        decl.appendU32(1);  // original shading id
        decl.appendU32(std::uint32_t(mesh.positions.size() / 3));
        decl.appendU32(std::uint32_t(mesh.positions.size() / 3));
        decl.appendU32(100);
        decl.appendU32(100);
        decl.appendU32(100);
        decl.appendF32(0.009625f);
        decl.appendF32(0.009625f);
        decl.appendF32(0.009625f);
        decl.appendF32(0.016575f);
        decl.appendF32(0.000061f);
        decl.appendF32(0.9f);
        decl.appendF32(0.5f);
        decl.appendF32(0.985f);
        decl.appendU32(0);
        declChain.addModifier(decl);
        declChain.write(out_);
        return;
    }
    GroupNode* g = node.asGroupNode();
    if (!g) return;
    showStatus("Writing part " + g->getName());
    const std::string name = utf8(u3dNodeName(*g));
    const GroupExportState state = motions_.stateOf(*g);
    // The pivot becomes the node's origin; its children are shifted back by it.
    const M3 m0 = matrix(state.savedRotation);
    const V3 c = state.centre;
    // The saved scale stays in the node's matrix, so that a scaled part keeps its size.
    M3 linear = m0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) linear[std::size_t(row * 3 + col)] *= state.savedScale[std::size_t(col)];
    const V3 t =
        add(sub(add(state.savedTranslation, c), applyM(linear, c)), sub(applyM(linear, state.pivot), parentPivot));
    U3dModifierChain chain(name);
    U3dBlock model(u3d::ModelNode);
    model.appendString(name);
    model.appendU32(1);
    model.appendString(isRoot ? "" : parentName);
    appendMatrix(model, linear, t);
    model.appendString(name);
    model.appendU32(1);
    if (isRoot) {
        const std::string xml = sceneXml(options_.xml, names_);
        const std::vector<std::string> pieces = u3dMetadataPieces(xml);
        model.addMetadata("KVX_SCENE_BLOCK_COUNT", std::to_string(pieces.size()));
        for (std::size_t i = 0; i < pieces.size(); ++i)
            model.addMetadata("KVX_SCENE_BLOCK_" + std::to_string(i), pieces[i]);
    }
    chain.addModifier(model);
    for (const auto& modifier : motions_.groupModifiers(*g)) chain.addModifier(modifier);
    chain.write(out_);
    for (std::size_t i = 0; i < g->childCount(); ++i) nodeChains(*g->child(i), state.pivot);
}

void Writer::meshes(Node& node) {
    if (ShapeNode* s = node.asShapeNode()) {
        if (!shapeMaterials_.count(s)) return;
        Mesh mesh;
        meshOf(*s, mesh);
        const std::uint32_t faces = std::uint32_t(mesh.corners.size() / 3);
        const std::uint32_t np = std::uint32_t(mesh.positions.size() / 3);
        const std::uint32_t nn = std::uint32_t(mesh.normals.size() / 3);
        U3dBitStream bits;
        bits.writeString(shapeName(*s));
        bits.writeU32(0);
        bits.writeU32(faces);
        bits.writeU32(np);
        bits.writeU32(nn);
        bits.writeU32(0);
        bits.writeU32(0);
        bits.writeU32(faces > 0 ? 1 : 0);
        for (float v : mesh.positions) bits.writeF32(v);
        for (float v : mesh.normals) bits.writeF32(v);
        if (faces > 0)
            for (int i = 0; i < 4; ++i) bits.writeF32(0);
        // Counts of 16,383 and more lie past the static contexts: those indices go uncoded.
        const std::uint32_t posContext = U3dContextManager::kStaticFull + np;
        const std::uint32_t normalContext = U3dContextManager::kStaticFull + nn;
        for (std::uint32_t f = 0; f < faces; ++f) {
            bits.writeCompressedU32(1, 0);
            for (int j = 0; j < 3; ++j) {
                bits.writeCompressedU32(posContext, mesh.corners[3 * f + std::uint32_t(j)]);
                bits.writeCompressedU32(normalContext, mesh.normalCorners[3 * f + std::uint32_t(j)]);
                bits.writeCompressedU32(U3dContextManager::kStaticFull + 1, 0);
            }
        }
        U3dBlock b(u3d::ClodBaseMesh);
        b.appendBits(bits);
        b.write(out_);
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (takesPart(*g->child(i))) meshes(*g->child(i));
}

std::string Writer::run() {
    Scene* scene = currentScene();
    if (!scene) return {};
    ChapterPlaceGuard guard;
    motions_.prepare(scene->root());
    // Reserved up front, so that the buffer does not double past the file's size.
    out_.reserve(estimatedBytes(scene->root(), 0));
    header();
    priority(0);
    lights();
    motions_.writeCameraMotions(out_);
    // The camera node stands where the user's chapter starts.
    guard.rewindUsersChapter();
    camera();
    groupMotions(scene->root());
    materials(scene->root());
    nodeChains(scene->root(), {0, 0, 0});
    meshes(scene->root());
    priority(256);
    // The header's file size is the real one: patched in once everything is written.
    const std::uint64_t size = out_.size();
    for (int i = 0; i < 8; ++i) out_[24 + std::size_t(i)] = char((size >> (8 * i)) & 0xFF);
    return std::move(out_);
}

// Points and normals as floats, about two bytes of coded indices per coordIndex entry, and room
// for names, chains and the description.
std::size_t estimatedBytes(Node& node, int depth) {
    if (depth > 1000) return 0;
    if (ShapeNode* s = node.asShapeNode()) {
        const FaceObject* f = faceSetOf(*s);
        if (!f) return 0;
        std::size_t n = 600;
        if (f->points) n += std::size_t(f->points->rows()) * 12;
        if (f->normals) n += std::size_t(f->normals->rows()) * 12;
        if (f->coordIndex) n += std::size_t(f->coordIndex->count()) * 2;
        return n;
    }
    std::size_t n = 300;
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) n += estimatedBytes(*g->child(i), depth + 1);
    return depth == 0 ? n + n / 10 + 65536 : n;
}

long countShapes(Node& node, int depth = 0) {
    if (depth > 1000) return 0;
    if (node.asShapeNode()) return 1;
    long n = 0;
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) n += countShapes(*g->child(i), depth + 1);
    return n;
}

}  // namespace

u3dmath::Q rotationFromMinusZ(const float direction[3]) {
    const V3 from{0, 0, -1};
    V3 to{direction[0], direction[1], direction[2]};
    const double len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    // A zero direction has no rotation to give.
    if (len == 0) return {1, 0, 0, 0};
    for (double& x : to) x /= len;
    const double dot = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    if (dot >= 0.99) return {1, 0, 0, 0};
    if (dot <= -0.99) return {0, 1, 0, 0};
    V3 axis{from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2], from[0] * to[1] - from[1] * to[0]};
    const double al = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double angle = std::acos(std::clamp(dot, -1.0, 1.0));
    const double s = std::sin(angle / 2) / al;
    return {std::cos(angle / 2), axis[0] * s, axis[1] * s, axis[2] * s};
}

std::string checkU3DExport() {
    long texts = 0;
    for (AnimationGroup* chapter : chapterList()) {
        if (!chapter) continue;
        for (std::size_t i = 0; i < chapter->childCount(); ++i)
            if (dynamic_cast<TextAnimationObject*>(chapter->child(i))) ++texts;
    }
    Scene* scene = currentScene();
    const long shapes = scene ? countShapes(scene->root()) : 0;
    std::string message;
    if (texts > 0)
        message =
            "Some animation steps are not supported by U3D and are not exported: " + std::to_string(texts) + " texts";
    if (shapes > 3000)
        message =
            "Geometry has more than 3000 geometry nodes. This may cause performance problems in Adobe Acrobat. "
            "Consider using Optimize Parts. " +
            message;
    if (!message.empty()) reportMessage(message, 3, false);
    return message;
}

std::vector<std::string> u3dMetadataPieces(std::string_view xml, std::size_t maxBytes) {
    std::vector<std::string> pieces;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t pos = 0;
    while (pos < xml.size()) {
        std::size_t end = std::min(xml.size(), pos + maxBytes);
        if (end < xml.size()) {
            std::size_t cut = end;
            while (cut > pos && (isContinuation(xml[cut]) || isSpace(xml[cut - 1]))) --cut;
            if (cut == pos) {
                // Nothing but blanks up to here: cut at a character boundary all the same.
                cut = end;
                while (cut > pos + 1 && isContinuation(xml[cut])) --cut;
            }
            end = cut;
        }
        pieces.emplace_back(xml.substr(pos, end - pos));
        pos = end;
    }
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

std::string u3dFileBytes(const U3dExportOptions& options) {
    Writer writer(options);
    return writer.run();
}

bool writeU3D(std::FILE* file, const U3dExportOptions& options) {
    checkU3DExport();
    const std::string bytes = u3dFileBytes(options);
    return !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool writeU3DFile(std::string_view path, const U3dExportOptions& options) {
    const std::string p(path);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) {
        reportMessage("Cannot write to file, check permissions for " + p, 3, true);
        return false;
    }
    bool ok = writeU3D(f, options);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) reportMessage("Cannot write to file, check permissions for " + p, 3, true);
    return ok;
}

}  // namespace kinemo
