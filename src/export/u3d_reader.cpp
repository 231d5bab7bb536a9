#include "export/u3d_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/text_encoding.h"
#include "export/u3d_bit_stream.h"
#include "export/u3d_block.h"
#include "export/u3d_math.h"
#include "geometry/face_object.h"
#include "geometry/matrix.h"
#include "geometry/shape_node.h"
#include "geometry/vector.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/scene_file_hooks.h"

namespace kinemo {

namespace {

// Little-endian reads of a block's plain data; a read past the end throws.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(data_[pos_ + std::size_t(i)])) << (8 * i);
        pos_ += 4;
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    std::string str() {
        need(2);
        const std::size_t n =
            static_cast<unsigned char>(data_[pos_]) | (static_cast<unsigned char>(data_[pos_ + 1]) << 8);
        pos_ += 2;
        need(n);
        std::string s(data_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    std::string_view rest() const { return data_.substr(pos_); }
    void skip(std::size_t n) {
        need(n);
        pos_ += n;
    }
    void align4() { pos_ = std::min(data_.size(), (pos_ + 3) & ~std::size_t(3)); }
    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }

private:
    void need(std::size_t n) const {
        if (n > data_.size() - pos_) throw std::out_of_range("block ends early");
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

struct RawBlock {
    std::uint32_t type = 0;
    std::string_view data;
};

// The next block at in; false at the end or when its sizes run past the bytes.
bool nextBlock(Bytes& in, RawBlock& block) {
    if (in.size() - in.pos() < 12) return false;
    block.type = in.u32();
    const std::uint32_t dataSize = in.u32();
    const std::uint32_t metaSize = in.u32();
    const std::size_t padded = (std::size_t(dataSize) + 3) & ~std::size_t(3);
    const std::size_t metaPadded = (std::size_t(metaSize) + 3) & ~std::size_t(3);
    if (in.size() - in.pos() < std::size_t(dataSize)) return false;
    block.data = in.rest().substr(0, dataSize);
    in.skip(std::min(padded, in.size() - in.pos()));
    in.skip(std::min(metaPadded, in.size() - in.pos()));
    return true;
}

const char* blockName(std::uint32_t type) {
    switch (type) {
        case 0x00443355:
            return "FileHeader";
        case 0xFFFFFF12:
            return "FileReference";
        case 0xFFFFFF14:
            return "ModifierChain";
        case 0xFFFFFF15:
            return "PriorityUpate";
        case 0xFFFFFF21:
            return "GroupNode";
        case 0xFFFFFF22:
            return "ModelNode";
        case 0xFFFFFF23:
            return "LightNode";
        case 0xFFFFFF24:
            return "ViewNode";
        case 0xFFFFFF31:
            return "ClodMeshDeclaration";
        case 0xFFFFFF36:
            return "PoinSet";
        case 0xFFFFFF37:
            return "LineSet";
        case 0xFFFFFF3B:
            return "ClodMeshContinuation";
        case 0xFFFFFF3C:
            return "ClodProgressiveMeshContinuation";
        case 0xFFFFFF3E:
            return "PoinSetContinuation";
        case 0xFFFFFF3F:
            return "LineSetContinuation";
        case 0xFFFFFF41:
            return "2dGlyphModifier";
        case 0xFFFFFF42:
            return "SubdivisionModifier";
        case 0xFFFFFF43:
            return "AnimationModifier";
        case 0xFFFFFF44:
            return "BoneWeightModifier";
        case 0xFFFFFF45:
            return "ShadingModifier";
        case 0xFFFFFF46:
            return "ClodModifier";
        case 0xFFFFFF51:
            return "LightResource";
        case 0xFFFFFF52:
            return "ViewResource";
        case 0xFFFFFF53:
            return "LitTextureShader";
        case 0xFFFFFF54:
            return "MaterialResource";
        case 0xFFFFFF55:
            return "TextureResource";
        case 0xFFFFFF56:
            return "MotionResource";
        case 0xFFFFFF5C:
            return "TextureResourceCont";
        default:
            return "unknown";
    }
}

struct MeshData {
    std::vector<float> positions, normals;
    std::vector<std::int32_t> corners, normalCorners;
};

struct MaterialData {
    Colour ambient{}, diffuse{}, specular{}, emissive{};
    float shininess = 0.2f, opacity = 1.0f;
};

std::string fmt(const char* format, const std::string& a, long b = 0) {
    char buf[600];
    std::snprintf(buf, sizeof buf, format, a.c_str(), b);
    return buf;
}

// The mesh of a base mesh continuation; counts that the data cannot hold are refused.
bool readMesh(std::string_view data, std::string& name, MeshData& mesh) {
    U3dBitReader in(data);
    name = utf8ToCp1252(in.readString());
    in.readU32();
    const std::uint32_t faces = in.readU32(), np = in.readU32(), nn = in.readU32();
    const std::uint32_t diffuse = in.readU32(), specular = in.readU32(), tex = in.readU32();
    const std::uint64_t bits = std::uint64_t(data.size()) * 8;
    // Every float takes 32 bits and every face at least a few.
    if ((std::uint64_t(np) + nn + diffuse + specular) * 96 + std::uint64_t(tex) * 128 > bits + 64) return false;
    if (faces > bits + 64) return false;
    mesh.positions.resize(std::size_t(np) * 3);
    mesh.normals.resize(std::size_t(nn) * 3);
    for (float& v : mesh.positions) v = in.readF32();
    for (float& v : mesh.normals) v = in.readF32();
    for (std::uint32_t i = 0; i < 4 * (diffuse + specular); ++i) in.readF32();
    for (std::uint32_t i = 0; i < 4 * tex; ++i) in.readF32();
    mesh.corners.reserve(std::size_t(faces) * 3);
    for (std::uint32_t f = 0; f < faces; ++f) {
        in.readCompressedU32(1);
        std::int32_t c[3], n[3];
        bool good = true;
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t p = in.readCompressedU32(U3dContextManager::kStaticFull + np);
            const std::uint32_t q = in.readCompressedU32(U3dContextManager::kStaticFull + nn);
            if (diffuse) in.readCompressedU32(U3dContextManager::kStaticFull + diffuse);
            if (specular) in.readCompressedU32(U3dContextManager::kStaticFull + specular);
            if (tex) in.readCompressedU32(U3dContextManager::kStaticFull + tex);
            good = good && p < np && (nn == 0 || q < nn);
            c[j] = std::int32_t(p);
            n[j] = std::int32_t(q);
        }
        if (in.overrun()) return false;
        if (!good) continue;
        for (int j = 0; j < 3; ++j) {
            mesh.corners.push_back(c[j]);
            mesh.normalCorners.push_back(n[j]);
        }
    }
    return true;
}

void setTransform(GroupNode& g, const float m[16]) {
    // Column-major: columns 0..2 the linear part, column 3 the translation.
    double scale[3];
    u3dmath::M3 r{};
    for (int c = 0; c < 3; ++c) {
        const double x = m[4 * c], y = m[4 * c + 1], z = m[4 * c + 2];
        scale[c] = std::sqrt(x * x + y * y + z * z);
        const double s = scale[c] > 0 ? scale[c] : 1;
        r[std::size_t(c)] = x / s;
        r[std::size_t(3 + c)] = y / s;
        r[std::size_t(6 + c)] = z / s;
    }
    // Axis and angle of the rotation part.
    const double trace = r[0] + r[4] + r[8];
    double angle = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
    double axis[3] = {r[7] - r[5], r[2] - r[6], r[3] - r[1]};
    double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (len < 1e-9) {
        if (angle > 1.0) {
            // A half turn: the axis from the diagonal.
            axis[0] = std::sqrt(std::max(0.0, (r[0] + 1) / 2));
            axis[1] = std::sqrt(std::max(0.0, (r[4] + 1) / 2)) * (r[1] < 0 ? -1 : 1);
            axis[2] = std::sqrt(std::max(0.0, (r[8] + 1) / 2)) * (r[2] < 0 ? -1 : 1);
            len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        }
        if (len < 1e-9) axis[0] = 0, axis[1] = 0, axis[2] = 1, angle = 0, len = 1;
    }
    for (TransformData* t : {&g.initialTransform, &g.currentTransform}) {
        if (std::isfinite(angle) && std::isfinite(len))
            t->setRotation(float(axis[0] / len), float(axis[1] / len), float(axis[2] / len), float(angle));
        if (std::isfinite(m[12]) && std::isfinite(m[13]) && std::isfinite(m[14]))
            t->setTranslation(m[12], m[13], m[14]);
        if (std::isfinite(scale[0]) && std::isfinite(scale[1]) && std::isfinite(scale[2]) && scale[0] > 0 &&
            scale[1] > 0 && scale[2] > 0)
            t->setScale(float(scale[0]), float(scale[1]), float(scale[2]));
    }
}

class Reader {
public:
    Reader(Scene& scene, std::string& log) : scene_(scene), log_(log) {}
    bool run(std::string_view bytes);

private:
    void resources(const RawBlock& b);
    void chain(const RawBlock& b);
    void node(std::uint32_t type, std::string_view data);
    void shading(std::string_view data);
    GroupNode& parentNamed(const std::string& name);

    Scene& scene_;
    std::string& log_;
    std::map<std::string, MeshData> meshes_;
    std::map<std::string, MaterialData> materials_;
    std::map<std::string, GroupNode*> groups_;
    std::map<std::string, ShapeNode*> shapes_;
    int nodes_ = 0;
};

void Reader::resources(const RawBlock& b) {
    if (b.type == u3d::ClodBaseMesh) {
        std::string name;
        MeshData mesh;
        if (readMesh(b.data, name, mesh)) {
            log_ += fmt("  ClodMeshContinuation(%s), Faces: %ld\n", name, long(mesh.corners.size() / 3));
            meshes_[name] = std::move(mesh);
        } else {
            log_ += fmt("  ClodMeshContinuation(%s) unreadable\n", name);
        }
    } else if (b.type == u3d::MaterialResource) {
        Bytes in(b.data);
        const std::string name = utf8ToCp1252(in.str());
        in.u32();
        MaterialData m;
        for (Colour* c : {&m.ambient, &m.diffuse, &m.specular, &m.emissive})
            for (float& x : *c) x = in.f32();
        m.shininess = in.f32();
        m.opacity = in.f32();
        materials_[name] = m;
        log_ += fmt("  MaterialResource(%s)\n", name);
    } else if (b.type == u3d::LightResource || b.type == 0xFFFFFF52 || b.type == 0xFFFFFF53 ||
               b.type == u3d::MotionResource) {
        Bytes in(b.data);
        log_ += std::string("  ") + blockName(b.type) + "(" + utf8ToCp1252(in.str()) + ")\n";
    }
}

GroupNode& Reader::parentNamed(const std::string& name) {
    const auto it = groups_.find(name);
    return it == groups_.end() ? scene_.root() : *it->second;
}

void Reader::node(std::uint32_t type, std::string_view data) {
    Bytes in(data);
    const std::string name = utf8ToCp1252(in.str());
    const std::uint32_t parents = in.u32();
    std::string parent;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (std::uint32_t p = 0; p < parents; ++p) {
        std::string pn = utf8ToCp1252(in.str());
        float pm[16];
        for (float& x : pm) x = in.f32();
        if (p == 0) {
            parent = std::move(pn);
            std::memcpy(m, pm, sizeof m);
        }
    }
    if (type == u3d::LightNode || type == u3d::ViewNode) {
        log_ += fmt(type == u3d::LightNode ? "  LightNode(%s)\n" : "  ViewNode(%s)\n", name);
        return;
    }
    GroupNode& under = parentNamed(parent);
    auto made = std::make_unique<GroupNode>(true);
    made->setName(name);
    GroupNode* g = made.get();
    under.addChild(std::move(made));
    setTransform(*g, m);
    groups_[name] = g;
    ++nodes_;
    if (type == u3d::GroupNode) {
        log_ += fmt("  GroupNode(%s), Bytes: %ld\n", name, long(data.size()));
        return;
    }
    const std::string resource = utf8ToCp1252(in.str());
    const std::uint32_t visibility = in.u32();
    char line[700];
    std::snprintf(line, sizeof line, "  ModelNode(%s), ResourceName: %s, Visibility: %d\n", name.c_str(),
                  resource.c_str(), int(visibility));
    log_ += line;
    const auto mesh = meshes_.find(resource);
    if (mesh == meshes_.end() || mesh->second.corners.empty()) return;
    const MeshData& d = mesh->second;
    auto face = std::make_unique<FaceObject>();
    const std::int32_t np = std::int32_t(d.positions.size() / 3), nn = std::int32_t(d.normals.size() / 3);
    face->points = std::make_unique<MatrixF>(np, 3);
    std::memcpy(face->points->data(), d.positions.data(), d.positions.size() * sizeof(float));
    const std::int32_t corners = std::int32_t(d.corners.size());
    face->coordIndex = std::make_unique<VectorL>(corners / 3 * 4);
    if (nn > 0) {
        face->normals = std::make_unique<MatrixF>(nn, 3);
        std::memcpy(face->normals->data(), d.normals.data(), d.normals.size() * sizeof(float));
        face->normalIndex = std::make_unique<VectorL>(corners / 3 * 4);
    }
    for (std::int32_t t = 0; t < corners / 3; ++t) {
        for (int j = 0; j < 3; ++j) {
            (*face->coordIndex)[4 * t + j] = d.corners[std::size_t(3 * t + j)];
            if (nn > 0) (*face->normalIndex)[4 * t + j] = d.normalCorners[std::size_t(3 * t + j)];
        }
        (*face->coordIndex)[4 * t + 3] = -1;
        if (nn > 0) (*face->normalIndex)[4 * t + 3] = -1;
    }
    face->importScaled = true;
    face->settings.solid = visibility != 3;
    auto shape = std::make_unique<ShapeNode>(true);
    shape->setName(name);
    ShapeNode* s = shape.get();
    g->addChild(std::move(shape));
    FaceObject* raw = face.get();
    s->setGeometry(std::move(face));
    if (!raw->finishReading(s, g)) return;
    shapes_[name] = s;
}

void Reader::shading(std::string_view data) {
    Bytes in(data);
    const std::string name = utf8ToCp1252(in.str());
    in.u32();
    in.u32();
    const std::uint32_t lists = in.u32();
    std::string shader;
    if (lists > 0 && in.u32() > 0) shader = utf8ToCp1252(in.str());
    log_ += "  ShadingModifier(" + name + "), Shader: " + shader + "\n";
    const auto s = shapes_.find(name);
    const auto m = materials_.find(shader);
    if (s == shapes_.end() || m == materials_.end()) return;
    Material& mat = s->second->appearance().material();
    const MaterialData& d = m->second;
    mat.setBaseDiffuse(d.diffuse);
    mat.setBaseSpecular(d.specular);
    mat.setBaseEmissive(d.emissive);
    mat.setBaseShininess(d.shininess);
    mat.setBaseTransparency(std::clamp(1.0f - d.opacity, 0.0f, 1.0f));
    // The ambient colour was written as intensity times the diffuse colour.
    const float diffuseSum = d.diffuse[0] + d.diffuse[1] + d.diffuse[2];
    if (diffuseSum > 0) mat.setBaseAmbientIntensity((d.ambient[0] + d.ambient[1] + d.ambient[2]) / diffuseSum);
}

void Reader::chain(const RawBlock& b) {
    Bytes in(b.data);
    const std::string name = utf8ToCp1252(in.str());
    in.u32();
    const std::uint32_t attributes = in.u32();
    // Optional bounds before the padding: a sphere (4 floats) and a box (6 floats).
    if (attributes & 1) in.skip(16);
    if (attributes & 2) in.skip(24);
    in.align4();
    const std::uint32_t count = in.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        Bytes rest(in.rest());
        RawBlock m;
        const std::size_t before = rest.pos();
        if (!nextBlock(rest, m)) break;
        in.skip(rest.pos() - before);
        log_ += std::string("  Modifier BlockType: ") + blockName(m.type) + "\n";
        try {
            if (m.type == u3d::GroupNode || m.type == u3d::ModelNode || m.type == u3d::LightNode ||
                m.type == u3d::ViewNode)
                node(m.type, m.data);
            else if (m.type == u3d::ShadingModifier)
                shading(m.data);
        } catch (const std::out_of_range&) {
            log_ += "  (block ends early)\n";
        }
    }
}

bool Reader::run(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != std::string_view("U3D\0", 4)) return false;
    std::vector<RawBlock> blocks;
    Bytes in(bytes);
    RawBlock b;
    while (nextBlock(in, b)) blocks.push_back(b);
    for (const RawBlock& block : blocks) {
        try {
            resources(block);
        } catch (const std::out_of_range&) {
            log_ += "  (block ends early)\n";
        }
    }
    for (const RawBlock& block : blocks) {
        log_ += std::string("BlockType: ") + blockName(block.type) + "\n";
        try {
            if (block.type == u3d::PriorityUpdate) {
                Bytes p(block.data);
                char line[64];
                std::snprintf(line, sizeof line, "  PriorityUpdate: priority:%d\n", int(p.u32()));
                log_ += line;
            } else if (block.type == u3d::ModifierChain) {
                chain(block);
            }
        } catch (const std::out_of_range&) {
            log_ += "  (block ends early)\n";
        }
    }
    if (nodes_ == 0) return false;
    if (!scene_.currentViewpoint && sceneFileHooks().createDefaultViewpoint) {
        scene_.root().updateBounds();
        scene_.currentViewpoint = sceneFileHooks().createDefaultViewpoint(scene_);
    }
    return true;
}

}  // namespace

bool readU3D(Scene& scene, std::string_view bytes, std::string& log) {
    Reader reader(scene, log);
    return reader.run(bytes);
}

void installU3dReader() {
    sceneFileHooks().readU3d = [](Scene& scene, std::string_view bytes) {
        std::string log;
        const bool ok = readU3D(scene, bytes, log);
        if (std::FILE* f = std::fopen("U3D_log.txt", "wb")) {
            std::fwrite(log.data(), 1, log.size(), f);
            std::fclose(f);
        }
        return ok;
    };
}

}  // namespace kinemo
