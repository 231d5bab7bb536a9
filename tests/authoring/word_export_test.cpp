#include "authoring/word_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "animation/animation_group.h"
#include "authoring/engine_session.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "export/docx_package.h"
#include "render/render_context.h"
#include "text/translator.h"
#include "xml_check.h"

namespace kinemo {
namespace {

namespace fs = std::filesystem;

// Pictures of a fixed size whose colour tells how many were taken; scene changes run at once.
class FakeView : public WordExportView {
public:
    explicit FakeView(EngineSession& session) : session_(session) {}
    ViewPoint* camera() override { return session_.shownViewpoint(); }
    void change(const std::function<void()>& change) override { change(); }
    bool capture(PixelImage& image) override {
        ++captures;
        image.cols = 64;
        image.rows = 48;
        image.pixels.assign(64 * 48, std::int32_t(0xff000000u | unsigned(captures)));
        return !failCapture;
    }
    int captures = 0;
    bool failCapture = false;

private:
    EngineSession& session_;
};

class WordExportGuide : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatform(&platform_);
        fs::create_directories(folder_);
        ASSERT_TRUE(session_.open(KINEMO_TEST_DATA "/export/word_guide.iv", EngineSession::OpenFor::Reading));
        Translator::setCurrentLanguage("English");
        request_.outputPath = (folder_ / "guide.docx").string();
        request_.settings = WordExportSettings{};
    }
    void TearDown() override {
        session_.discard();
        setPlatform(nullptr);
        fs::remove_all(folder_);
    }
    void open(const char* path) {
        session_.discard();
        ASSERT_TRUE(session_.open(path, EngineSession::OpenFor::Reading));
    }
    // The main part of the written document.
    testing::XmlDocument document() {
        DocxPackage package;
        std::string error;
        EXPECT_TRUE(package.readZipFile(request_.outputPath, error)) << error;
        const std::string* main = package.part("word/document.xml");
        return testing::parseXml(main ? *main : std::string());
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const PlatformRecord& r : platform_.recordsOf("status"))
            if (r.number == 0) out.push_back(r.text);
        return out;
    }

    HeadlessPlatform platform_;
    EngineSession session_;
    fs::path folder_ = fs::temp_directory_path() / ("kinemo_word_" + std::to_string(::getpid()));
    WordExportRequest request_;
    FakeView view_{session_};
};

const std::string kHeading = "w:pPr/w:pStyle/@w:val='Heading1'";

TEST_F(WordExportGuide, EveryChapterWithStepsGetsItsHeadingAndATableOfItsStops) {
    ASSERT_EQ(exportWord(request_, view_), "");
    const auto doc = document();
    ASSERT_TRUE(doc);
    const std::vector<std::string> headings = doc.texts("/w:document/w:body/w:p[" + kHeading + "]");
    const std::vector<std::string> expected = {
        "Table of contents", "Steps & \"stops\" > 1", "Only texts", "Pictures only", "Area text", "Silent",
        "Safety notes"};
    EXPECT_EQ(headings, expected);
    // The contents list the same headings.
    EXPECT_EQ(doc.texts("//w:hyperlink/w:r[1]/w:t"), expected);

    const std::string body = "/w:document/w:body/";
    auto tableAfter = [&](const std::string& heading) {
        return body + "w:tbl[preceding-sibling::w:p[" + kHeading + "][1][. = '" + heading + "']]";
    };
    // Two stops and the text after the last one: three pairs, the third pictured at the end.
    EXPECT_EQ(doc.count(tableAfter("Steps & \"stops\" > 1") + "/w:tr"), 3u);
    EXPECT_EQ(doc.texts(tableAfter("Steps & \"stops\" > 1") + "/w:tr/w:tc[2]"),
              (std::vector<std::string>{" Alpha first", "Lift it Wear gloves", "Omega after the last stop"}));
    // The circled number is a small picture in the text.
    EXPECT_EQ(doc.count(tableAfter("Steps & \"stops\" > 1") + "/w:tr[1]/w:tc[2]//pic:pic"), 1u);
    EXPECT_EQ(doc.texts(tableAfter("Steps & \"stops\" > 1") + "//w:r[w:t='Alpha']/w:rPr/w:b").size(), 1u);
    // No stop but a text: one pair.
    EXPECT_EQ(doc.texts(tableAfter("Only texts") + "/w:tr/w:tc[2]"), std::vector<std::string>{"No stop here"});
    // Five stops without text: pictures, empty text cells.
    EXPECT_EQ(doc.count(tableAfter("Pictures only") + "/w:tr"), 5u);
    EXPECT_EQ(doc.count(tableAfter("Pictures only") + "//pic:pic"), 5u);
    EXPECT_EQ(doc.texts(tableAfter("Pictures only") + "/w:tr/w:tc[2]"), std::vector<std::string>(5, ""));
    // The text area's text is a box over the picture, not beside it.
    EXPECT_EQ(doc.texts(tableAfter("Area text") + "/w:tr/w:tc[2]"), std::vector<std::string>{""});
    EXPECT_EQ(doc.texts(tableAfter("Area text") + "//wps:txbx"), std::vector<std::string>{"Shown in the area"});
    // No stop, no text: no table at all.
    EXPECT_EQ(doc.count(tableAfter("Silent")), 0u);
    // The secure text with its picture.
    EXPECT_EQ(doc.texts(tableAfter("Safety notes") + "/w:tr/w:tc[2]"), std::vector<std::string>{"Lift it Wear gloves"});
    EXPECT_EQ(view_.captures, 3 + 1 + 5 + 1 + 1);
    EXPECT_EQ(doc.count("//pic:pic"), 11u + 1u);

    const std::vector<std::string> shown = statuses();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Wordexport: Preparing Document"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Wordexport: Step 3 of 3 in chapter 1 of 5"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Wordexport: Generating Secure Texts"), shown.end());
    EXPECT_EQ(shown.back(), "Wordexport: done");
    // The first chapter is current again, rewound.
    EXPECT_EQ(animationState().currentChapter.load(), chapterList().front());
}

TEST_F(WordExportGuide, PairsFillTheRowsOfTheirColumnsAndTheLanguageChoosesTheTexts) {
    request_.settings.columnPairs = 2;
    Translator::setCurrentLanguage("Deutsch");
    ASSERT_EQ(exportWord(request_, view_), "");
    const auto doc = document();
    const std::string pictures =
        "/w:document/w:body/w:tbl[preceding-sibling::w:p[" + kHeading + "][1][. = 'Nur Bilder']]";
    EXPECT_EQ(doc.count(pictures + "/w:tr"), 3u);
    EXPECT_EQ(doc.count(pictures + "/w:tblGrid/w:gridCol"), 4u);
    EXPECT_EQ(doc.count(pictures + "/w:tr[3]/w:tc[1]//pic:pic"), 1u);
    EXPECT_EQ(doc.count(pictures + "/w:tr[3]/w:tc[3]//pic:pic"), 0u);
    const std::vector<std::string> headings = doc.texts("/w:document/w:body/w:p[" + kHeading + "]");
    ASSERT_EQ(headings.size(), 7u);
    EXPECT_EQ(headings.front(), "Inhalt");
    EXPECT_EQ(headings[1], "Schritte & Halte f\xC3\xBCr \xC3\x96l");
    EXPECT_EQ(headings.back(), "Sicherheitshinweise");
}

TEST_F(WordExportGuide, AGuideWithoutSecureTextsHasNoSafetyNotes) {
    open(KINEMO_STATE_GUIDE);
    ASSERT_EQ(exportWord(request_, view_), "");
    const auto doc = document();
    const std::vector<std::string> headings = doc.texts("/w:document/w:body/w:p[" + kHeading + "]");
    EXPECT_EQ(headings, (std::vector<std::string>{"Table of contents", "Moving", "Second"}));
}

TEST_F(WordExportGuide, AFailedExportLeavesTheOutputAsItWas) {
    std::ofstream(request_.outputPath) << "earlier";
    view_.failCapture = true;
    EXPECT_EQ(exportWord(request_, view_), "the view could not be drawn");
    view_.failCapture = false;
    request_.templatePath = (folder_ / "template.dot").string();
    std::ofstream(request_.templatePath) << "binary";
    EXPECT_NE(exportWord(request_, view_).find(".dot"), std::string::npos);
    std::ifstream in(request_.outputPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 2);
    EXPECT_EQ(animationState().currentChapter.load(), chapterList().front());
}

TEST_F(WordExportGuide, TheCommandAsksForTemplateAndOutputAndCancelEndsIt) {
    struct Host : CommandHost {
        EngineSession& s;
        explicit Host(EngineSession& session) : s(session) {}
        EngineSession& session() override { return s; }
    } host(session_);
    platform_.queueFileName(std::nullopt);
    EXPECT_EQ(runCommand(host, CommandId::FileExportWord).status, CommandStatus::Done);
    platform_.queueFileName((folder_ / "t.docx").string());
    platform_.queueFileName(std::nullopt);
    EXPECT_EQ(runCommand(host, CommandId::FileExportWord).status, CommandStatus::Done);
    const std::vector<FileDialogRequest> asked = platform_.fileRequests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Select template File");
    EXPECT_EQ(asked[2].mode, FileDialogMode::Save);
    EXPECT_FALSE(fs::exists(request_.outputPath));

    resetRootChapter();
    EXPECT_EQ(runCommand(host, CommandId::FileExportWord).status, CommandStatus::Refused);
    EXPECT_EQ(platform_.fileRequests().size(), 3u);
}

}  // namespace
}  // namespace kinemo
