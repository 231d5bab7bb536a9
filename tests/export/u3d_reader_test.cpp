#include "export/u3d_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "authoring/engine_session.h"
#include "export/u3d_names.h"
#include "export/u3d_writer.h"
#include "geometry/face_object.h"
#include "geometry/matrix.h"
#include "geometry/shape_node.h"
#include "geometry/vector.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "test_folder.h"

namespace kinemo {
namespace {

using testing::TestFolder;

struct ShapeSummary {
    long triangles = 0;
    Colour diffuse{};
    float transparency = 0;
    bool operator==(const ShapeSummary& o) const {
        return triangles == o.triangles && diffuse == o.diffuse && transparency == o.transparency;
    }
};

// The shapes below node by the name their U3D node carries.
void writtenShapes(Node& node, std::map<std::string, ShapeSummary>& out) {
    if (ShapeNode* s = node.asShapeNode()) {
        if (s->triangleCount() > 0)
            out[u3dNodeName(*s) + "S"] = {s->triangleCount(), s->appearance().material().diffuse(),
                                          s->appearance().material().transparency()};
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (g->child(i)->id() >= 0) writtenShapes(*g->child(i), out);
}

// The shapes read back: each under a group named like the node it came from.
void readShapes(Node& node, std::map<std::string, ShapeSummary>& out) {
    if (ShapeNode* s = node.asShapeNode()) {
        out[s->parent()->getName()] = {s->triangleCount(), s->appearance().material().diffuse(),
                                       s->appearance().material().transparency()};
        return;
    }
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i) readShapes(*g->child(i), out);
}

TEST(U3dReader, AFileTheWriterMadeReadsBackShapeByShape) {
    TestFolder folder;
    // Reading writes its log into the working directory.
    const testing::CurrentDirectoryScope inFolder(folder.path());
    const std::string data = KINEMO_TEST_DATA;
    for (const std::string& path : {std::string(KINEMO_EXAMPLE_GUIDE), data + "/scene_files/vrml2_parts.wrl",
                                    data + "/kicad/Battery.3dshapes/BatteryHolder_Keystone_3009_1x2450.wrl"}) {
        SCOPED_TRACE(path);
        std::map<std::string, ShapeSummary> before, after;
        {
            EngineSession session;
            ASSERT_TRUE(session.open(path, EngineSession::OpenFor::Reading));
            writtenShapes(session.scene()->root(), before);
            ASSERT_TRUE(session.write(folder.file("copy.u3d")));
            session.discard();
        }
        EngineSession session;
        ASSERT_TRUE(session.open(folder.file("copy.u3d"), EngineSession::OpenFor::Reading));
        readShapes(session.scene()->root(), after);
        session.discard();
        EXPECT_TRUE(std::filesystem::exists(folder.file("U3D_log.txt")));
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [name, shape] : before) {
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name;
            EXPECT_EQ(it->second.triangles, shape.triangles) << name;
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(it->second.diffuse[std::size_t(i)], shape.diffuse[std::size_t(i)]);
            EXPECT_FLOAT_EQ(it->second.transparency, shape.transparency) << name;
        }
    }
}

TEST(U3dReader, LogsEveryBlockByItsName) {
    std::string bytes;
    {
        EngineSession session;
        ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
        bytes = u3dFileBytes();
        session.discard();
    }
    Scene scene;
    std::string log;
    ASSERT_TRUE(readU3D(scene, bytes, log));
    EXPECT_EQ(log.rfind("  LightResource(ambientLight)\n", 0), 0u);
    for (const char* line :
         {"BlockType: FileHeader\n", "BlockType: PriorityUpate\n", "  PriorityUpdate: priority:256\n",
          "  Modifier BlockType: ViewNode\n", "  ModelNode(root(1_0)), ResourceName: root(1_0), Visibility: 1\n",
          "  Modifier BlockType: AnimationModifier\n", "  Modifier BlockType: ClodMeshDeclaration\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    destroyCurrentScene();
}

TEST(U3dReader, DamagedFilesNeverCrashOrIndexPastTheirPoints) {
    std::string bytes;
    {
        EngineSession session;
        ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
        bytes = u3dFileBytes();
        session.discard();
    }
    std::mt19937 rng(13);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = bytes;
        if (round % 3 == 0) damaged.resize(rng() % bytes.size());
        for (int flips = 1 + int(rng() % 8); flips > 0 && !damaged.empty(); --flips)
            damaged[rng() % damaged.size()] = char(rng());
        Scene scene;
        std::string log;
        readU3D(scene, damaged, log);
        std::vector<Node*> stack{&scene.root()};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (ShapeNode* s = n->asShapeNode()) {
                const FaceObject* f = s->geometry() ? s->geometry()->asFaceObject() : nullptr;
                if (f && f->coordIndex) {
                    for (std::int32_t v : *f->coordIndex) ASSERT_LT(v, f->points ? f->points->rows() : 0);
                }
            }
            if (GroupNode* g = n->asGroupNode())
                for (std::size_t i = 0; i < g->childCount(); ++i) stack.push_back(g->child(i));
        }
    }
    destroyCurrentScene();
}

}  // namespace
}  // namespace kinemo
