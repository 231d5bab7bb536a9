#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "geometry/shape_node.h"
#include "shape_test_support.h"

namespace kinemo {
namespace {

using namespace shapetest;
using testing::ReportRecorder;

const char* kTriangle = " geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] }";

std::string shape(const std::string& look) { return "Shape { " + look + kTriangle + " }\n"; }

// What a shape without geometry DEFs, as CAD exports write it, and how a later shape uses it.
struct Definition {
    const char* name;
    const char* emptyShape;
    const char* use;
};

void PrintTo(const Definition& d, std::ostream* os) { *os << d.name; }

class EmptyShapeDefinitions : public ::testing::TestWithParam<Definition> {};

// The empty shapes go, but everything they named stays usable: a part drawn in the default grey
// because its material was defined in an empty shape is the common case of KiCad's exports.
TEST_P(EmptyShapeDefinitions, StayUsableAfterTheEmptyShapeIsGone) {
    const Definition& d = GetParam();
    ReportRecorder reports;
    ReadScene r(std::string(d.emptyShape) + "\n" + shape(d.use) + shape(d.use), SourceType::Vrml2, -1.0f);
    EXPECT_FALSE(reports.reported("Missing USE")) << reports.reports.front();
    EXPECT_FALSE(reports.reported("cannot USE"));
    ASSERT_EQ(r.shapes().size(), 2u) << "the empty shape is not kept";
    for (std::size_t i = 0; i < 2; ++i) {
        const ShapeNode* s = r.shape(i);
        if (std::string(d.name) == "texture") {
            ASSERT_NE(s->appearance().texture(), nullptr);
            EXPECT_EQ(s->appearance().texture()->image()->width(), 2);
            continue;
        }
        EXPECT_EQ(s->appearance().material().diffuse(), (Colour{0.25f, 0.5f, 0.75f}));
        // The save writes the colour as read, so the copy must carry it there too.
        std::string out;
        s->writeText(out);
        EXPECT_NE(out.find("diffuseColor 0.250 0.500 0.750"), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShapeReaders, EmptyShapeDefinitions,
    ::testing::Values(
        Definition{"material",
                   "Shape { appearance Appearance { material DEF PIN-01 Material { diffuseColor 0.25 0.5 0.75 } } }",
                   "appearance Appearance { material USE PIN-01 }"},
        Definition{"appearance",
                   "Shape { appearance DEF LOOK Appearance { material Material { diffuseColor 0.25 0.5 0.75 } } }",
                   "appearance USE LOOK"},
        Definition{"texture",
                   "Shape { appearance Appearance { texture DEF T PixelTexture { image 2 1 3 0xff0000 0x00ff00 } } }",
                   "appearance Appearance { texture USE T }"}),
    [](const ::testing::TestParamInfo<Definition>& info) { return std::string(info.param.name); });

TEST(ShapeReaders, Vrml1TexturesAreDefinedAndUsedLikeMaterials) {
    ReportRecorder reports;
    ReadScene r(
        "Separator { DEF T Texture2 { image 2 1 3 0xff0000 0x00ff00 } }\n"
        "Separator { USE T Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] } IndexedFaceSet { coordIndex [0, 1, 2, -1] } }",
        SourceType::Vrml1, -1.0f);
    EXPECT_FALSE(reports.reported("USE")) << reports.reports.front();
    ASSERT_EQ(r.shapes().size(), 1u);
    ASSERT_NE(r.shape()->appearance().texture(), nullptr);
    EXPECT_EQ(r.shape()->appearance().texture()->image()->width(), 2);
}

TEST(ShapeReaders, CoordinatesDefinedInAShapeThatFailsStayUsable) {
    ReportRecorder reports;
    ReadScene r(
        "Shape { geometry IndexedFaceSet { coord DEF C Coordinate { point [0 0 0, 2 0 0, 0 2 0] } } }\n"
        "Shape { geometry IndexedFaceSet { coord USE C coordIndex [0 1 2 -1] } }",
        SourceType::Vrml2, -1.0f);
    EXPECT_FALSE(reports.reported("Missing USE"));
    ASSERT_EQ(r.shapes().size(), 1u);
    ASSERT_NE(r.face(), nullptr);
    EXPECT_FLOAT_EQ(r.face()->boundsMax[0], 2.0f);
}

}  // namespace
}  // namespace kinemo
