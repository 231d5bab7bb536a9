#pragma once
// Decodes a whole U3D file with the test decoder and checks it: block and metadata sizes, the
// header's file size, chains, every mesh's counts and indices, key frames in time order and the
// XML description in the root node's metadata.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "u3d_decoder.h"

namespace kinemo::testing {

struct DecodedMesh {
    std::uint32_t faces = 0, positions = 0, normals = 0;
};

struct DecodedMotionFrame {
    double time;
    double position[3];
};

struct DecodedFile {
    std::vector<DecodedBlock> blocks;
    std::map<std::string, DecodedMesh> declarations;  // by name
    std::map<std::string, DecodedMesh> meshes;
    std::map<std::string, std::string> modelResources;   // model node name -> resource
    std::map<std::string, std::string> materialOfShape;  // shape name -> shader name
    std::set<std::string> modelNodes;
    std::vector<std::string> motionNames;
    std::map<std::string, std::vector<DecodedMotionFrame>> motions;
    std::string xml;
    std::uint32_t xmlPieces = 0;
};

inline std::string joinedXml(const DecodedBlock& node, std::uint32_t& count) {
    std::map<std::string, std::string> pairs(node.metadata.begin(), node.metadata.end());
    count = std::uint32_t(std::stoul(pairs.at("KVX_SCENE_BLOCK_COUNT")));
    std::string xml;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string piece = pairs.at("KVX_SCENE_BLOCK_" + std::to_string(i));
        // The player trims each piece's trailing white space.
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.pop_back();
        xml += piece;
    }
    return xml;
}

inline void decodeMesh(const DecodedBlock& b, DecodedFile& file) {
    BitDecoder in(b.data);
    const std::string name = in.str();
    EXPECT_EQ(in.u32(), 0u);
    DecodedMesh m;
    m.faces = in.u32();
    m.positions = in.u32();
    m.normals = in.u32();
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_EQ(in.u32(), 0u);
    const std::uint32_t tex = in.u32();
    EXPECT_EQ(tex, m.faces > 0 ? 1u : 0u);
    for (std::uint32_t i = 0; i < 3 * (m.positions + m.normals) + 4 * tex; ++i) {
        const float f = in.f32();
        ASSERT_TRUE(std::isfinite(f)) << name;
    }
    for (std::uint32_t f = 0; f < m.faces; ++f) {
        ASSERT_EQ(in.compressedU32(1), 0u) << name << " face " << f;
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(in.compressedU32(1024 + m.positions), m.positions) << name << " face " << f;
            ASSERT_LT(in.compressedU32(1024 + m.normals), m.normals) << name << " face " << f;
            ASSERT_EQ(in.compressedU32(1024 + tex), 0u);
        }
    }
    EXPECT_LE((in.bitsRead() + 7) / 8, b.data.size() + 4) << name;
    file.meshes[name] = m;
}

inline void decodeMotion(const DecodedBlock& b, DecodedFile& file) {
    BitDecoder in(b.data);
    const std::string name = in.str();
    file.motionNames.push_back(name);
    ASSERT_EQ(in.u32(), 1u);
    const float timeIq = in.f32();
    const float rotationIq = in.f32();
    ASSERT_GT(timeIq, 0);
    ASSERT_GT(rotationIq, 0);
    in.str();
    const std::uint32_t count = in.u32();
    ASSERT_GE(count, 2u) << name;
    const float displacementIq = in.f32();
    const float scaleIq = in.f32();
    std::vector<DecodedMotionFrame> frames;
    double t = 0, p[3] = {0, 0, 0};
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k == 0 || k + 1 == count) {
            const double dt = in.f32();
            double d[3];
            for (double& x : d) x = in.f32();
            for (int i = 0; i < 4; ++i) in.f32();
            for (int i = 0; i < 3; ++i) in.f32();
            if (k == 0) {
                t = dt;
                for (int i = 0; i < 3; ++i) p[i] = d[i];
            } else {
                EXPECT_GT(dt, 0) << name;
                t += dt;
                for (int i = 0; i < 3; ++i) p[i] += d[i];
            }
        } else {
            EXPECT_EQ(in.compressedU8(2), 0u);
            const std::uint32_t steps = in.compressedU32(3);
            EXPECT_GE(steps, 1u) << name;
            t += steps * double(timeIq);
            const std::uint8_t signs = in.compressedU8(4);
            for (int i = 0; i < 3; ++i) {
                const double mag = in.compressedU32(5) * double(displacementIq);
                p[i] += (signs >> i) & 1 ? -mag : mag;
            }
            in.compressedU8(6);
            for (int i = 0; i < 3; ++i) in.compressedU32(7);
            in.compressedU8(8);
            for (int i = 0; i < 3; ++i) in.compressedU32(9);
            (void)scaleIq;
        }
        if (!frames.empty()) {
            EXPECT_GT(t, frames.back().time) << name << " frame " << k;
        }
        frames.push_back({t, {p[0], p[1], p[2]}});
    }
    file.motions[name] = frames;
}

inline DecodedFile checkU3dFile(const std::string& bytes) {
    DecodedFile file;
    try {
        file.blocks = readBlocks(bytes);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "block walk: " << e.what();
        return file;
    }
    EXPECT_FALSE(file.blocks.empty());
    if (file.blocks.empty()) return file;
    {
        const DecodedBlock& h = file.blocks.front();
        EXPECT_EQ(h.type, 0x00443355u);
        ByteReader in(h.data);
        in.u32();
        in.u32();
        EXPECT_EQ(in.u32(), 120u);
        EXPECT_EQ(in.u64(), bytes.size());
        EXPECT_EQ(in.u32(), 106u);
    }
    for (const DecodedBlock& b : file.blocks) {
        if (b.type == 0xFFFFFF14) {
            DecodedChain chain;
            try {
                chain = readChain(b);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "chain: " << e.what();
                continue;
            }
            for (const DecodedBlock& m : chain.modifiers) {
                ByteReader in(m.data);
                const std::string name = in.str();
                if (m.type == 0xFFFFFF22) {
                    file.modelNodes.insert(name);
                    EXPECT_EQ(in.u32(), 1u);
                    in.str();
                    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(in.f32())) << name;
                    file.modelResources[name] = in.str();
                    const std::uint32_t visibility = in.u32();
                    EXPECT_TRUE(visibility == 1 || visibility == 3);
                    if (name == "root(1_0)") file.xml = joinedXml(m, file.xmlPieces);
                } else if (m.type == 0xFFFFFF45) {
                    EXPECT_EQ(in.u32(), 1u);
                    in.u32();
                    EXPECT_EQ(in.u32(), 1u);
                    EXPECT_EQ(in.u32(), 1u);
                    file.materialOfShape[name] = in.str();
                } else if (m.type == 0xFFFFFF31) {
                    EXPECT_EQ(in.u32(), 0u);
                    in.u32();
                    DecodedMesh d;
                    d.faces = in.u32();
                    d.positions = in.u32();
                    d.normals = in.u32();
                    file.declarations[name] = d;
                }
            }
        } else if (b.type == 0xFFFFFF3B) {
            decodeMesh(b, file);
        } else if (b.type == 0xFFFFFF56) {
            decodeMotion(b, file);
        }
    }
    EXPECT_EQ(file.blocks.back().type, 0xFFFFFF15u);
    for (const auto& [name, mesh] : file.meshes) {
        const auto it = file.declarations.find(name);
        if (it == file.declarations.end()) {
            ADD_FAILURE() << "no declaration for " << name;
            continue;
        }
        EXPECT_EQ(it->second.faces, mesh.faces) << name;
        EXPECT_EQ(it->second.positions, mesh.positions) << name;
        EXPECT_EQ(it->second.normals, mesh.normals) << name;
    }
    EXPECT_EQ(file.meshes.size(), file.declarations.size());
    return file;
}

}  // namespace kinemo::testing
