#include "text/markup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "random_formatted_text.h"
#include "text_test_support.h"

namespace kinemo {
namespace {

using testing::TextTest;

class Markup : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        resetFontFormats();
    }
};

CharFormat standart() { return FontFormats().standart; }

TEST_F(Markup, RandomDocumentsSurviveTheRoundTripThroughTheirMarkup) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        const FormattedText document = testing::randomDocument(random);
        const std::string markup = getMarkup(document);
        const FormattedText read = parseMarkup(markup);
        ASSERT_EQ(getMarkup(read), markup) << "round " << round;
        ASSERT_EQ(read, document) << markup;
    }
    EXPECT_EQ(messageBoxCount(), 0);
    EXPECT_FALSE(reported("Parsing error"));
}

TEST_F(Markup, PlainTextNeedsNoTagAndParagraphEndsComeOutAsCrLf) {
    EXPECT_EQ(getMarkup(parseMarkup("Schraube a<b> l\xf6sen")), "Schraube a<b> l\xf6sen");
    const FormattedText text = parseMarkup("one\ntwo\rthree\r\nfour");
    ASSERT_EQ(text.paragraphs.size(), 4u);
    EXPECT_EQ(getMarkup(text), "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(plainText(text), "one\r\ntwo\r\nthree\r\nfour");
}

TEST_F(Markup, FontTagsGiveTheirFormatAndAreWrittenBackAsRead) {
    const std::string boldItalic = "<kmxFONT dweffects = \"BoldItalic\">x</kmxFONT>";
    const FormattedText text = parseMarkup(boldItalic);
    ASSERT_EQ(text.paragraphs[0].items.size(), 1u);
    const TextRun& run = std::get<TextRun>(text.paragraphs[0].items[0]);
    EXPECT_TRUE(run.format.bold() && run.format.italic() && !run.format.underline());
    EXPECT_EQ(run.format.pitch, standart().pitch);
    EXPECT_EQ(getMarkup(text), boldItalic);

    const TextRun lowered =
        std::get<TextRun>(parseMarkup("<kmxFONT offset = \"-40\">y</kmxFONT>").paragraphs[0].items[0]);
    EXPECT_EQ(lowered.format.offset, -40);

    const TextRun face =
        std::get<TextRun>(parseMarkup("<kmxFONT szFaceName = \"Ari\">z</kmxFONT>").paragraphs[0].items[0]);
    EXPECT_EQ(face.format.faceName, "Ari");

    const std::string secure = "a<kmxFONT mode = \"secure\">key</kmxFONT>b";
    const FormattedText secureText = parseMarkup(secure);
    EXPECT_EQ(std::get<TextRun>(secureText.paragraphs[0].items[1]).format, FontFormats().secure);
    EXPECT_EQ(getMarkup(secureText), secure);

    const std::string all =
        "<kmxFONT dweffects = \"None\" height = \"300\" offset = \"20\" szFaceName = \"Courier\" "
        "crColor = \"ff00\" pitch = \"1\">w</kmxFONT>";
    FontFormats boldStandard;
    boldStandard.standart.effects = kEffectBold;
    EXPECT_EQ(getMarkup(parseMarkup(all, boldStandard), boldStandard), all);
}

TEST_F(Markup, ParagraphsAndObjectsConvertBothWays) {
    const std::string markup =
        "<kmxPARAGRAPH alignment = \"Center\">Title\r\n</kmxPARAGRAPH>"
        "<kmxPARAGRAPH numbering = \"True\">step <kmxMETA_CIRCLE sizex = \"300\" sizey = \"300\" name = "
        "\"1\"></kmxMETA_CIRCLE>"
        "<kmxOLE_OBJECT sizex = \"20\" sizey = \"10\" name = \"a.gif\"></kmxOLE_OBJECT></kmxPARAGRAPH>";
    const FormattedText text = parseMarkup(markup);
    ASSERT_EQ(text.paragraphs.size(), 2u);
    EXPECT_EQ(text.paragraphs[0].format.alignment, Alignment::Center);
    EXPECT_TRUE(text.paragraphs[1].format.bullet);
    ASSERT_EQ(text.paragraphs[1].items.size(), 3u);
    const auto& circle = std::get<TextObject>(text.paragraphs[1].items[1]);
    EXPECT_EQ(circle.kind, ObjectKind::Circle);
    EXPECT_EQ(circle.name, "1");
    EXPECT_EQ(circle.sizeX, 300);
    EXPECT_TRUE(std::get<TextObject>(text.paragraphs[1].items[2]).isPicture());
    EXPECT_EQ(getMarkup(text), markup);
    // A paragraph tag around part of a paragraph formats the whole paragraph.
    EXPECT_EQ(getMarkup(parseMarkup("ab<kmxPARAGRAPH alignment = \"Right\">c</kmxPARAGRAPH>d")),
              "<kmxPARAGRAPH alignment = \"Right\">abcd</kmxPARAGRAPH>");
}

TEST_F(Markup, NestedTagsCombineAndTheOuterOneWinsWhereBothSet) {
    const FormattedText text = parseMarkup(
        "<kmxFONT dweffects = \"Bold\" height = \"300\"><kmxFONT height = \"500\" crColor = "
        "\"ff\">x</kmxFONT>y</kmxFONT>");
    const TextRun& x = std::get<TextRun>(text.paragraphs[0].items[0]);
    EXPECT_TRUE(x.format.bold());
    EXPECT_EQ(x.format.height, 300);
    EXPECT_EQ(x.format.colour, 0xffu);
    EXPECT_EQ(std::get<TextRun>(text.paragraphs[0].items[1]).format.colour, 0u);

    const FormattedText paragraphs = parseMarkup(
        "<kmxPARAGRAPH alignment = \"Right\"><kmxPARAGRAPH alignment = \"Center\" numbering = "
        "\"True\">a</kmxPARAGRAPH></kmxPARAGRAPH>");
    EXPECT_EQ(paragraphs.paragraphs[0].format.alignment, Alignment::Right);
    EXPECT_TRUE(paragraphs.paragraphs[0].format.bullet);
}

TEST_F(Markup, PicturesAreKnownByExtensionAndShortNamesAreNoPictures) {
    auto picture = [](std::string name) { return TextObject{ObjectKind::Embedded, std::move(name), 1, 1}.isPicture(); };
    EXPECT_TRUE(picture("a.gif"));
    EXPECT_TRUE(picture("dir/B.JPG"));
    EXPECT_FALSE(picture("scan.TIFF"));
    EXPECT_FALSE(picture("doc.pdf"));
    for (const char* shortName : {"", "g", "if", "IFF", "jpg"})
        EXPECT_EQ(picture(shortName), std::string(shortName) == "jpg");
    EXPECT_FALSE((TextObject{ObjectKind::Circle, "a.gif", 1, 1}.isPicture()));
}

TEST_F(Markup, BrokenTagsAreReportedAndTheTextIsKept) {
    // A closing tag with nothing open is dropped; the letter stays.
    EXPECT_EQ(plainText(parseMarkup("a</kmxFONT>")), "a");
    EXPECT_TRUE(reported("Found closing XML tag kmxFONT whithout any opening tag"));

    // An opening tag without ">" is not opened: its letters stay without the tag name, and a
    // later element still works.
    const FormattedText open = parseMarkup("<kmxFONT dweffects = \"Bold\" x<kmxFONT height = \"400\">y</kmxFONT>");
    EXPECT_TRUE(reported("XML tag kmxFONT not closed with '>'"));
    ASSERT_EQ(open.paragraphs[0].items.size(), 2u);
    EXPECT_EQ(std::get<TextRun>(open.paragraphs[0].items[0]).text, " dweffects = \"Bold\" x");
    EXPECT_EQ(std::get<TextRun>(open.paragraphs[0].items[1]).format.height, 400);

    // An unclosed tag is dropped and its letters stay.
    EXPECT_EQ(plainText(parseMarkup("<kmxPARAGRAPH alignment = \"Center\">never closed")), "never closed");
    EXPECT_TRUE(reported("Missing closing XML tag <kmxPARAGRAPH"));

    const FormattedText crossed = parseMarkup("<kmxMETA_CIRCLE name = \"2\">x</kmxMETA_SQUARE>");
    EXPECT_TRUE(reported("Found closing XML tag kmxMETA_CIRCLE, but expecting kmxMETA_SQUARE"));
    EXPECT_EQ(std::get<TextObject>(crossed.paragraphs[0].items[0]).kind, ObjectKind::Circle);
}

TEST_F(Markup, ReadsNoMoreThan9999TagsOfOneKind) {
    std::string markup;
    for (int i = 0; i < 10001; ++i) markup += "<kmxFONT height = \"300\">q</kmxFONT>";
    const FormattedText text = parseMarkup(markup);
    const std::string plain = plainText(text);
    // 9999 tags are 4999 elements and one unclosed opening; the rest stays as letters.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), 'q'), 10001);
    EXPECT_EQ(plain.find(" height"), 5000u);
    EXPECT_EQ(plain.find("kmx"), std::string::npos);
}

TEST_F(Markup, PlainTextAndSecureSegmentsOfMarkup) {
    EXPECT_EQ(plainText(std::string_view("<kmxFONT dweffects = \"Bold\">abc</kmxFONT>")), "abc");
    EXPECT_EQ(plainText(std::string_view("ab<cd")), "ab<cd");
    EXPECT_TRUE(reported("Corrupt XML-tag detected"));
    const auto segments = secureSegments(
        "x<kmxFONT mode = \"secure\">one</kmxFONT> <kmxFONT height = \"2\">no</kmxFONT><kmxFONT mode = "
        "\"secure\">two</kmxFONT>");
    EXPECT_EQ(segments, (std::vector<std::string>{"one", "two"}));
}

TEST_F(Markup, FontFormatDefinitionsRoundTripAndKeepWhatIsNotListed) {
    FontFormats formats;
    formats.standart.faceName = "Liberation Sans";
    formats.standart.pitch = 34;
    formats.secure.effects = kEffectBold | kEffectUnderline;
    formats.chapterText.height = 400;
    formats.enclosedText.colour = 0x123456;
    std::string written;
    writeFontFormats(written, formats);
    EXPECT_NE(
        written.find("\n# <kmxFONTFORMAT name = \"secure\"  cbSize = \"60\"  dwmask = \"e000000f\"  dweffects = \"5\"  "
                     "height = \"100\"  offset = \"0\"  crColor = \"ff\"  charSet = \"0\"  pitch = \"22\"  szFaceName "
                     "= \"Arial\" />\n"),
        std::string::npos);
    EXPECT_NE(written.find("\n#<kmxKMX_META_PARAMETERS\" circle_size = \"3.000000\" square_size = \"3.000000\" />\n"),
              std::string::npos);
    FontFormats read;
    EXPECT_EQ(readFontFormats(written, read), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(read.byPosition(i).identical(formats.byPosition(i))) << i;

    // Two elements set secure and standart; the other two stay.
    const std::size_t third = written.find("<kmxFONTFORMAT name = \"enclosedText\"");
    FontFormats partial;
    partial.chapterText.height = 999;
    EXPECT_EQ(readFontFormats(std::string_view(written).substr(0, third), partial), 2);
    EXPECT_EQ(partial.standart.faceName, "Liberation Sans");
    EXPECT_EQ(partial.chapterText.height, 999);
    EXPECT_EQ(partial.enclosedText.colour, 0u);
}

}  // namespace
}  // namespace kinemo
