#include "export/u3d_names.h"

#include <gtest/gtest.h>

#include "animation/animation_group.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "text/translator.h"

namespace kinemo {
namespace {

TEST(U3dNames, NodesAreNamedByNameIdAndPlaceAmongTheirSiblings) {
    {
        Scene scene;
        EXPECT_EQ(u3dNodeName(scene.root()), "root(1_0)");
        EXPECT_EQ(u3dNodeName(scene.superRoot()), "");
        GroupNode* first = scene.root().createChild<GroupNode>(true);
        first->setName("first");
        scene.root().createChild<GroupNode>(true)->setName("second");
        GroupNode* bolt = scene.root().createChild<GroupNode>(true);
        bolt->setName("bolt\x01");
        bolt->setId(17);
        EXPECT_EQ(u3dNodeName(*bolt), "bolt_(17_2)");
        ShapeNode* shape = bolt->createChild<ShapeNode>(true);
        shape->setName("ShapeBasics");
        shape->setId(18);
        EXPECT_EQ(u3dNodeName(*shape) + "S", "Shape(18_0)S");
        GroupNode loose(true);
        loose.setName("loose");
        loose.setId(5);
        EXPECT_EQ(u3dNodeName(loose), "loose(5)");
    }
    destroyCurrentScene();
}

TEST(U3dNames, ChapterTitlesAreTrimmedAndRepeatedOnesNumbered) {
    Translator::resetToStartupState();
    std::vector<std::unique_ptr<AnimationGroup>> owned;
    std::vector<AnimationGroup*> chapters;
    for (const char* title : {"  Assembly  ", "Assembly", "Assembly_2", "Assembly", "Tab\tbed"}) {
        owned.push_back(std::make_unique<AnimationGroup>(nullptr, false));
        owned.back()->addTranslation(title, Translator::currentLanguage());
        chapters.push_back(owned.back().get());
    }
    EXPECT_EQ(u3dChapterName(*chapters[0]), "Assembly");
    const U3dChapterNames names(chapters);
    EXPECT_EQ(names(*chapters[0]), "Assembly");
    EXPECT_EQ(names(*chapters[1]), "Assembly_2");
    EXPECT_EQ(names(*chapters[2]), "Assembly_2_2");
    EXPECT_EQ(names(*chapters[3]), "Assembly_3");
    EXPECT_EQ(names(*chapters[4]), "Tab_bed");
}

TEST(U3dNames, XmlEscapingCoversTheCharactersTheParserRejects) {
    EXPECT_EQ(xmlEscaped("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d\"e'");
}

}  // namespace
}  // namespace kinemo
