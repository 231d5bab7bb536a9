#include "scene/scene_file_shapes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "geometry/face_ref.h"
#include "geometry/face_shape_coupler.h"
#include "geometry/shape_node.h"
#include "scene/scene.h"
#include "scene/scene_file_hooks.h"
#include "scene/scene_reader.h"
#include "scene/scene_writer.h"
#include "scene_files_support.h"

namespace kinemo {
namespace {

using testing::fileText;
using testing::putFile;
using testing::TempFolder;

class FaceSharingAtLoad : public ::testing::Test {
protected:
    void SetUp() override {
        installSceneReader();
        setCreationDateSource([] { return std::string("2009/03/05"); });
    }
    void TearDown() override {
        setCreationDateSource(nullptr);
        destroyCurrentScene();
    }
};

const char* kPlate =
    "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0, 1, 2, 3, -1 ] }";

std::string part(const char* colour, const char* geometry) {
    return std::string("Transform { translation 1 2 3 children [ Shape { appearance Appearance { material Material { "
                       "diffuseColor ") +
           colour + " } } geometry " + geometry + " } ] }\n";
}

// Three equal plates in different places and colours, and one other face set.
std::string exportWithRepeatedParts(const std::string& header) {
    return header + part("1 0 0", kPlate) + part("0 1 0", kPlate) + part("0 0 1", kPlate) +
           part("1 1 0",
                "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 2 0 0, 0 2 0 ] } coordIndex [ 0, 1, 2, -1 ] }");
}

// The face sets the shapes below g show through references, each once.
void referencedFaceSets(GroupNode& g, std::set<const FaceObject*>& targets, int& references) {
    for (std::size_t i = 0; i < g.childCount(); ++i) {
        if (GroupNode* c = g.child(i)->asGroupNode()) referencedFaceSets(*c, targets, references);
        ShapeNode* s = g.child(i)->asShapeNode();
        if (const auto* ref = s ? dynamic_cast<const FaceRef*>(s->geometry()) : nullptr) {
            targets.insert(&ref->target());
            ++references;
        }
    }
}

int references(GroupNode& g) {
    std::set<const FaceObject*> targets;
    int n = 0;
    referencedFaceSets(g, targets, n);
    return n;
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(FaceSharingAtLoad, AForeignFileHoldsEachRepeatedFaceSetOnceAndCountsItInEveryShape) {
    TempFolder dir;
    putFile(dir.file("export.wrl"), exportWithRepeatedParts("#VRML V2.0 utf8\n"));
    Scene* scene = Scene::readFromFile(dir.file("export.wrl"));
    ASSERT_NE(scene, nullptr);
    std::set<const FaceObject*> targets;
    int shown = 0;
    referencedFaceSets(scene->root(), targets, shown);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(targets.size(), 1u);
    const SceneCounts counts = countScene(*scene);
    EXPECT_EQ(counts.shapes, 4);
    EXPECT_EQ(counts.faceSets, 4);
    EXPECT_EQ(counts.triangles, 3 * 2 + 1);

    // Saved once with its geometry and used twice; read back, every shape shows its plate again.
    ASSERT_TRUE(writeToFile(*scene, dir.file("guide.iv")));
    const std::string saved = fileText(dir.file("guide.iv"));
    EXPECT_EQ(occurrences(saved, "coordIndex"), 2u);
    EXPECT_EQ(occurrences(saved, " DEF r0 "), 1u) << saved;
    EXPECT_EQ(occurrences(saved, " USE r0 "), 2u) << saved;
    Scene* again = Scene::readFromFile(dir.file("guide.iv"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(references(again->root()), 3);
    const SceneCounts back = countScene(*again);
    EXPECT_EQ(back.shapes, 4);
    EXPECT_EQ(back.triangles, 3 * 2 + 1);
    ASSERT_TRUE(writeToFile(*again, dir.file("again.iv")));
    EXPECT_EQ(fileText(dir.file("again.iv")), saved);
}

TEST_F(FaceSharingAtLoad, UserDefNamesOfTheSharedFormAreNotWrittenBackAndCollideWithNothing) {
    // A file of our own whose author named a group and a face set "r0" and "r1", and used them.
    TempFolder dir;
    const std::string plate = std::string("DEF r1 ") + kPlate;
    putFile(
        dir.file("named.iv"),
        "#VRML V2.0 utf8\n\n#Kinemo Builder Version 8.09\n" + part("1 0 0", plate.c_str()) +
            "DEF r0 Transform { children [ Shape { geometry USE r1 } ] }\n" + part("0 0 1", "USE r1") +
            part("0 1 0",
                 "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 2 0 0, 0 2 0 ] } coordIndex [ 0, 1, 2, -1 ] }"));
    Scene* scene = Scene::readFromFile(dir.file("named.iv"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(references(scene->root()), 3);
    ASSERT_TRUE(writeToFile(*scene, dir.file("saved.iv")));
    const std::string saved = fileText(dir.file("saved.iv"));
    EXPECT_EQ(occurrences(saved, " DEF "), 1u) << saved;
    EXPECT_EQ(occurrences(saved, " DEF r0 "), 1u) << saved;
    EXPECT_EQ(occurrences(saved, " USE r0 "), 2u) << saved;
    EXPECT_EQ(occurrences(saved, "r1"), 0u) << saved;
    Scene* again = Scene::readFromFile(dir.file("saved.iv"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(references(again->root()), 3);
    EXPECT_EQ(countScene(*again).triangles, 3 * 2 + 1);
}

TEST_F(FaceSharingAtLoad, ACouplerIsResolvedAfterLoadingAndSurvivesSaveAndReload) {
    TempFolder dir;
    // Ids from 2 on in reading order: the part's group 2, its shape 3, the coupler's shape 4.
    putFile(dir.file("coupled.iv"), "#VRML V2.0 utf8\n\n#Kinemo Builder Version 8.09\n" + part("1 0 0", kPlate) +
                                        "Shape {\n# <kmxFACE_SHAPE_COUPLER> \n# shapeId 3\n# numPoint 2"
                                        "\n# 0.500000 0.500000 0.000000 2\n# 1.000000 0.000000 0.000000 2"
                                        "\n# </kmxFACE_SHAPE_COUPLER>\n}\n");
    std::string saved;
    for (const char* name : {"coupled.iv", "saved.iv"}) {
        SCOPED_TRACE(name);
        Scene* scene = Scene::readFromFile(dir.file(name));
        ASSERT_NE(scene, nullptr);
        GroupNode& root = scene->root();
        FaceShapeCoupler* coupler = nullptr;
        GroupNode* partGroup = nullptr;
        for (std::size_t i = 0; i < root.childCount(); ++i) {
            if (ShapeNode* s = root.child(i)->asShapeNode()) coupler = dynamic_cast<FaceShapeCoupler*>(s->geometry());
            GroupNode* g = root.child(i)->asGroupNode();
            if (g && g->childCount() == 1 && g->child(0)->asShapeNode()) partGroup = g;
        }
        ASSERT_NE(coupler, nullptr);
        ASSERT_NE(partGroup, nullptr);
        EXPECT_EQ(coupler->shape(), partGroup->child(0));
        ASSERT_EQ(coupler->points().size(), 2u);
        EXPECT_EQ(coupler->points()[1].node, partGroup);
        ASSERT_TRUE(writeToFile(*scene, dir.file("saved.iv")));
        const std::string text = fileText(dir.file("saved.iv"));
        EXPECT_NE(text.find("# <kmxFACE_SHAPE_COUPLER> \n# shapeId 3\n# numPoint 2\n# 0.500000 0.500000 0.000000 2"),
                  std::string::npos)
            << text;
        if (!saved.empty()) {
            EXPECT_EQ(text, saved);
        }
        saved = text;
    }
}

TEST_F(FaceSharingAtLoad, FilesOfVersionThreeAndLaterAreLeftAsTheyWereSaved) {
    TempFolder dir;
    putFile(dir.file("guide.iv"), exportWithRepeatedParts("#VRML V2.0 utf8\n\n#Kinemo Builder Version 3.00\n"));
    Scene* scene = Scene::readFromFile(dir.file("guide.iv"));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(references(scene->root()), 0);
    EXPECT_EQ(countScene(*scene).faceSets, 4);
}

}  // namespace
}  // namespace kinemo
