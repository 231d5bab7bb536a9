#include "authoring/text_areas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "animation/animation_atom_ref.h"
#include "animation/animation_group.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/undoable_stack.h"
#include "scene/group_node.h"
#include "scene/node_table.h"
#include "scene/viewpoint.h"
#include "text/markup.h"
#include "text/text_area.h"
#include "text/translator.h"

namespace kinemo {
namespace {

const char* const kLanguages[] = {"Deutsch", "Francais", "Italiano", "English"};

class ExampleHost : public CommandHost {
public:
    ExampleHost() { EXPECT_TRUE(session_.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Showing)); }
    ~ExampleHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }

private:
    EngineSession session_;
};

std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("kinemo_text_areas_" + std::to_string(getpid()) + "_" + name);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TextAreas : public ::testing::Test {
protected:
    void SetUp() override { Translator::setCurrentLanguage("Deutsch"); }
    void TearDown() override {
        for (const auto& path : scratch) std::filesystem::remove(path);
        Translator::setCurrentLanguage("English");
    }
    void runOk(ExampleHost& host, std::string_view script) {
        const ScriptResult r = runEditScript(host, script, "t");
        ASSERT_EQ(r.status, 0) << r.message;
    }
    std::filesystem::path scratchPath(const std::string& name) {
        scratch.push_back(scratchFile(name));
        return scratch.back();
    }
    std::vector<std::filesystem::path> scratch;
};

// Positions of the stops of the current chapter, from 1.
std::vector<int> stopPositions(EngineSession& session) {
    std::vector<int> stops;
    AnimationGroup* chapter = session.currentChapter();
    for (std::size_t i = 0; chapter && i < chapter->childCount(); ++i)
        if (chapter->child(i)->isStop()) stops.push_back(int(i + 1));
    return stops;
}

const std::map<std::string, std::array<std::string, 2>> kAreaTexts = {
    {"Deutsch", {"Schraube l\xf6sen", "Zahnrad"}},
    {"Francais",
     {"Vis",
      "Roue dent\xe9"
      "e"}},
    {"Italiano", {"Vite", "Ingranaggio"}},
    {"English", {"Screw", "Gear"}},
};

constexpr const char* kTwoAreas =
    "workpart Screw1\n"
    "add-text-area 0.05 -0.05\n"
    "workpart Gear\n"
    "add-text-area -0.1 0.05\n"
    "select 1/1\n"
    "add-area-text 0 Schraube <kmxFONT dweffects = \"Bold\">l\xc3\xb6sen</kmxFONT>\n"
    "language Francais\nedit-text Vis\nlanguage Italiano\nedit-text Vite\nlanguage English\nedit-text Screw\n"
    "language Deutsch\n"
    "add-area-text 1 Zahnrad\n"
    "language Francais\nedit-text Roue dent\xc3\xa9"
    "e\nlanguage Italiano\nedit-text Ingranaggio\n"
    "language English\nedit-text Gear\nlanguage Deutsch\n";

TEST_F(TextAreas, AreasOnMovingPartsShowTheirTextInEachLanguageAndFollowTheirPartsAfterASave) {
    const std::filesystem::path saved = scratchPath("two_areas.iv");
    {
        ExampleHost host;
        runOk(host, kTwoAreas);
        ASSERT_TRUE(host.session().write(saved.string()));
    }
    ExampleHost host;
    host.session().prepareForRead();
    ASSERT_TRUE(host.session().open(saved.string()));
    EngineSession& session = host.session();
    // Played as the reader plays: the chapter chosen halts at its first stop, each play forward
    // at the next one.
    ASSERT_TRUE(session.selectChapter(1));
    AnimationGroup* chapter = session.currentChapter();
    ASSERT_GE(stopPositions(session).size(), 4u);
    const double s = projectionScale(600);
    std::vector<std::array<double, 2>> screwAnchor, gearAnchor;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) session.changeScene([&] { chapter->runTo(1.0e9, true, false, false, KindAll, -1, false); });
        for (const char* language : kLanguages) {
            ASSERT_TRUE(session.setLanguage(language));
            const std::vector<PlacedTextArea> placed = placeTextAreas(*session.shownViewpoint(), 800, 600);
            ASSERT_EQ(placed.size(), 2u) << "stop " << k + 1;
            for (const PlacedTextArea& area : placed) {
                ASSERT_TRUE(area.index == 0 || area.index == 1);
                EXPECT_EQ(plainText(std::string_view(area.markup)), kAreaTexts.at(language)[std::size_t(area.index)])
                    << language << " stop " << k + 1;
                EXPECT_EQ(session.node(area.node)->getName(), area.index == 0 ? "Screw1" : "Gear");
                // The structure views name an area by the letters it shows.
                EXPECT_EQ(area.area->getName(), kAreaTexts.at(language)[std::size_t(area.index)]);
                // The window's corner stands off the anchor by the saved offset in view units.
                EXPECT_EQ(area.x, int(area.anchorX + s * area.area->saved.x));
                EXPECT_EQ(area.y, int(area.anchorY + s * area.area->saved.y));
                EXPECT_GT(area.anchorX, 0);
                EXPECT_LT(area.anchorX, 800);
            }
            if (std::string(language) == "Deutsch") {
                for (const PlacedTextArea& area : placed)
                    (area.index == 0 ? screwAnchor : gearAnchor).push_back({area.anchorX, area.anchorY});
            }
        }
    }
    // The screw is turned out upwards before the third stop, the shaft with its gear pulled out
    // before the fourth: each area follows its part and stays put otherwise.
    EXPECT_LT(screwAnchor[2][1], screwAnchor[1][1] - 5);
    EXPECT_EQ(gearAnchor[1], gearAnchor[2]);
    EXPECT_NE(gearAnchor[3], gearAnchor[2]);
    session.setLanguage("Deutsch");
}

TEST_F(TextAreas, AreaOfAHiddenPartIsNotShownAndAddingOneIsUndone) {
    ExampleHost host;
    EngineSession& session = host.session();
    const std::size_t before = visibleTextAreas().size();
    runOk(host, "workpart Cover\nadd-text-area\n");
    ASSERT_EQ(visibleTextAreas().size(), before + 1);
    TextArea* area = visibleTextAreas().back();
    EXPECT_EQ(area->pinnedNode()->getName(), "Cover");
    EXPECT_EQ(area->saved.width, 100);
    EXPECT_EQ(area->saved.height, 50);
    area->pinnedNode()->hide();
    EXPECT_EQ(visibleTextAreas().size(), before);
    area->pinnedNode()->show();
    session.undo();
    EXPECT_EQ(visibleTextAreas().size(), before);
    session.redo();
    EXPECT_EQ(visibleTextAreas().size(), before + 1);

    // Scripts name areas that exist, and a workpart must be there to pin one to.
    EXPECT_EQ(runEditScript(host, "add-area-text 7 nothing", "t").status, 2);
    EXPECT_EQ(runEditScript(host, "add-text-move 7 1 1", "t").status, 2);
    EXPECT_EQ(runEditScript(host, "add-text-area x y", "t").status, 2);
}

TEST_F(TextAreas, ADraggedWindowKeepsItsOffsetInViewUnitsAsOneUndoEntry) {
    ExampleHost host;
    EngineSession& session = host.session();
    runOk(host, "workpart Housing\nadd-text-area\n");
    TextArea* area = textAreas().back();
    // 50 pixels to the right at a projection scale of 500 is 0.1 view units.
    const double s = 500.0;
    ASSERT_EQ(setTextAreaOffset(session, area->index, float(50 / s), 0.0f).status, CommandStatus::Done);
    EXPECT_FLOAT_EQ(area->saved.x, 0.1f);
    EXPECT_FLOAT_EQ(area->current.x, 0.1f);
    session.undo();
    EXPECT_FLOAT_EQ(area->saved.x, 0.0f);
    EXPECT_EQ(setTextAreaOffset(session, 999, 0, 0).status, CommandStatus::BadArgument);
}

TEST_F(TextAreas, ATextMoveCarriesItsAreaFromTheSavedPlaceToTheTarget) {
    ExampleHost host;
    EngineSession& session = host.session();
    runOk(host, "workpart Housing\nadd-text-area 0.1 0.2\nselect 1/1\nadd-text-move 0 0.3 -0.1 0\n");
    TextArea* area = textAreas().back();
    const std::int32_t index = area->index;
    ASSERT_TRUE(session.selectChapter(1));
    EXPECT_FLOAT_EQ(area->current.x, 0.4f);
    EXPECT_FLOAT_EQ(area->current.y, 0.1f);
    EXPECT_FLOAT_EQ(area->saved.x, 0.1f);
    const std::vector<PlacedTextArea> placed = placeTextAreas(*session.shownViewpoint(), 640, 480);
    for (const PlacedTextArea& p : placed)
        if (p.index == index) {
            EXPECT_EQ(p.x, int(p.anchorX + projectionScale(480) * 0.4f));
        }
}

TEST_F(TextAreas, TranslatorsExchangeRoundTripsEveryTextOfTheExampleGuideAndTheImportIsUndone) {
    ExampleHost host;
    EngineSession& session = host.session();
    const std::filesystem::path german = scratchPath("de.xml");
    const std::filesystem::path italian = scratchPath("it.xml");
    ASSERT_TRUE(session.setLanguage("Deutsch"));
    ASSERT_TRUE(exportTextsForTranslation(german.string()));
    const std::string exported = fileText(german);
    ASSERT_NE(exported.find("<kmxLANGUAGE"), std::string::npos);

    // The Italian texts before, to check that undo gives them back.
    std::map<int, std::string> italianBefore;
    for (AnimationGroup* chapter : chapterList())
        italianBefore[chapter->id()] = chapter->getTranslatedTextOrDefault("Italiano");

    ASSERT_TRUE(session.setLanguage("Italiano"));
    ASSERT_EQ(runEditScript(host, "import-texts " + german.string(), "t").status, 0);
    ASSERT_TRUE(exportTextsForTranslation(italian.string()));
    EXPECT_EQ(fileText(italian), exported);
    // The German texts stay as they were.
    ASSERT_TRUE(session.setLanguage("Deutsch"));
    ASSERT_TRUE(exportTextsForTranslation(german.string()));
    EXPECT_EQ(fileText(german), exported);

    session.undo();
    for (AnimationGroup* chapter : chapterList())
        EXPECT_EQ(chapter->getTranslatedTextOrDefault("Italiano"), italianBefore[chapter->id()]);
}

TEST_F(TextAreas, SecureSegmentsOfTextStepsAreExportedOneALine) {
    ExampleHost host;
    runOk(host,
          "select 1/1\nadd-text a <kmxFONT mode = \"secure\">Strom abschalten</kmxFONT> b "
          "<kmxFONT mode = \"secure\">Netzstecker</kmxFONT>\n");
    EXPECT_NE(secureTexts().find("Strom abschalten \nNetzstecker \n"), std::string::npos);
}

TEST_F(TextAreas, MetaInformationIsImportedSavedAndDescribesTheSelectedPartOrItsParent) {
    const std::filesystem::path table = scratchPath("meta.txt");
    const std::filesystem::path saved = scratchPath("meta.iv");
    {
        std::ofstream out(table, std::ios::binary);
        out << "MetaEnglish\tName\tWeight\r\nMetaDeutsch\tBezeichnung\tGewicht\r\nHousing\tBearing housing\t1200 g\r\n"
               "Screw1\tM6 screw\t12 g\r\n";
    }
    {
        ExampleHost host;
        runOk(host, "import-meta " + table.string() + "\n");
        ASSERT_TRUE(host.session().write(saved.string()));
        host.session().undo();
        EXPECT_EQ(metaDescription(*host.session().node(5)), "");
    }
    ExampleHost host;
    host.session().prepareForRead();
    ASSERT_TRUE(host.session().open(saved.string()));
    Node* screw = nullptr;
    Node* screwShape = nullptr;
    for (std::int32_t id = 0; id < host.session().nodeCount(); ++id) {
        Node* node = host.session().node(id);
        if (node && node->getName() == "Screw1") screw = node;
        if (node && screw && !screwShape && node->parent() == screw) screwShape = node;
    }
    ASSERT_NE(screwShape, nullptr);
    Translator::setCurrentLanguage("English");
    EXPECT_EQ(metaDescription(*screwShape), "Name: M6 screw\nWeight: 12 g");
    Translator::setCurrentLanguage("Deutsch");
    EXPECT_EQ(metaDescription(*screw), "Bezeichnung: M6 screw\nGewicht: 12 g");
    Translator::setCurrentLanguage("Italiano");
    EXPECT_EQ(metaDescription(*screw), "Name: M6 screw\nWeight: 12 g");
}

}  // namespace
}  // namespace kinemo
