/*
 * Checks the Word export end to end. readWordTemplate turns a template package built in memory
 * into a WordTemplate, and a WordDocument built from it takes headings, paragraphs, picture/text
 * tables and a contents field; package() then yields the finished DocxPackage. Each result is
 * parsed again through parseXml and searched by XPath, so the tests judge the XML a reader sees
 * rather than the writer's strings. expectCompletePackage checks that content types,
 * relationships, drawing ids and picture links agree. The markup tests feed readMarkup's RichText
 * into setTextCell so its pictures reach the package too.
 */
#include "export/word_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "export/docx_xml.h"
#include "export/markup_rich_text.h"
#include "xml_check.h"

namespace kinemo {
namespace {

using testing::parseXml;

// Views the string's bytes without copying; the span is only valid while s lives, and in every use
// here the string outlives the read it feeds.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A template package as another program writes it: the parts given, the rest standard.
std::string templateZip(const std::string& styles, const std::string& body, bool dotx = false,
                        const std::string& settings = "") {
    DocxPackage p;
    const std::string mainType =
        dotx ? "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"
             : "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    // Only document.xml gets an Override; other xml parts fall to the application/xml default, so
    // parts the reader creates need their own typing, which the first test checks for styles.xml.
    p.setPart("[Content_Types].xml",
              "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                  mainType + "\"/></Types>");
    p.setPart("_rels/.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"/word/document.xml\"/></Relationships>");
    // The header relationship rId7 is always present, matching the headerReference in kSection;
    // styles and settings take rId2 and rId3 only when their XML is given, and an empty string
    // leaves the part out altogether.
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/>";
    if (!styles.empty()) {
        p.setPart("word/styles.xml", styles);
        rels +=
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>";
    }
    if (!settings.empty()) {
        p.setPart("word/settings.xml", settings);
        rels +=
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
            "Target=\"settings.xml\"/>";
    }
    p.setPart("word/_rels/document.xml.rels", rels + "</Relationships>");
    p.setPart("word/header1.xml", "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
    p.setPart("word/document.xml",
              "<?xml version=\"1.0\"?><w:document "
              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                  body + "</w:body></w:document>");
    std::string error;
    return p.zipBytes(error);
}

// Landscape page 16838 wide with left margin 838 and right margin 1000, so the text width the
// first test expects is 16838 - 838 - 1000 = 15000.
const std::string kSection =
    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/><w:pgSz w:w=\"16838\" w:h=\"11906\" "
    "w:orient=\"landscape\"/><w:pgMar w:top=\"720\" w:right=\"1000\" w:bottom=\"720\" w:left=\"838\"/></w:sectPr>";

std::string stylesWith(const std::string& styles) {
    return "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + styles +
           "</w:styles>";
}

TEST(WordTemplate, KeepsPageSetupHeadersAndBodyAndMakesTheTemplateADocument) {
    WordTemplate t;
    std::string error;
    ASSERT_TRUE(
        readWordTemplate(bytesOf(templateZip("", "<w:p><w:r><w:t>Intro</w:t></w:r></w:p>" + kSection, true)), t, error))
        << error;
    EXPECT_EQ(t.sectionProperties, kSection);
    EXPECT_EQ(t.bodyContent, "<w:p><w:r><w:t>Intro</w:t></w:r></w:p>");
    EXPECT_EQ(t.pageWidth, 16838);
    EXPECT_EQ(t.textWidth(), 16838 - 838 - 1000);
    // The template's main type is rewritten to a document's, and a png default is added so
    // pictures written later have a content type.
    const std::string& types = *t.package.part("[Content_Types].xml");
    EXPECT_EQ(types.find("template.main"), std::string::npos);
    EXPECT_NE(types.find("document.main+xml"), std::string::npos);
    EXPECT_NE(types.find("Extension=\"png\""), std::string::npos);
    // No styles or settings in the template: both are made, linked and typed.
    EXPECT_EQ(t.headingStyleId, "Heading1");
    ASSERT_TRUE(t.package.hasPart("word/styles.xml"));
    ASSERT_TRUE(t.package.hasPart("word/settings.xml"));
    EXPECT_NE(types.find("/word/styles.xml"), std::string::npos);
    EXPECT_NE(t.package.part("word/settings.xml")->find("updateFields"), std::string::npos);
    const auto rels = parseXml(*t.package.part("word/_rels/document.xml.rels"));
    // Header, styles and settings: three relationships, the two new ones added beside the
    // template's rId7.
    EXPECT_EQ(rels.count("//rel:Relationship"), 3u);
    EXPECT_TRUE(t.package.hasPart("word/header1.xml"));
}

TEST(WordTemplate, FindsOrAddsTheHeadingStyleWithoutClashingIds) {
    struct Case {
        std::string styles;
        std::string headingId;
        bool added;
    };
    // Cases in order: a style is found by its name 'heading 1' whatever its id; the capitalised
    // name counts too; an id Heading1 held by another style forces a new style under a fresh id;
    // with no heading style, one is added as Heading1; an id with quotes and entities is kept as
    // the attribute text holds it.
    const Case cases[] = {
        {"<w:style w:type=\"paragraph\" w:styleId=\"berschrift1\"><w:name w:val=\"heading 1\"/></w:style>",
         "berschrift1", false},
        {"<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"Heading 1\"/></w:style>", "Heading1",
         false},
        {"<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"My heading\"/></w:style>",
         "KinemoHeading2", true},
        {"<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>", "Heading1", true},
        {"<w:style w:type='paragraph' w:styleId='T&amp;\"1'><w:name w:val='heading 1'/></w:style>", "T&amp;\"1",
         false},
    };
    for (const Case& c : cases) {
        WordTemplate t;
        std::string error;
        ASSERT_TRUE(readWordTemplate(bytesOf(templateZip(stylesWith(c.styles), kSection)), t, error)) << error;
        EXPECT_EQ(t.headingStyleId, c.headingId) << c.styles;
        const auto styles = parseXml(*t.package.part("word/styles.xml"));
        ASSERT_TRUE(styles);
        EXPECT_EQ(styles.count("//w:style"), c.added ? 2u : 1u);
        // Whether found or added, exactly one heading-1 style ends up in styles.xml.
        EXPECT_EQ(styles.count("//w:style[w:name/@w:val='heading 1' or w:name/@w:val='Heading 1']"), 1u);
        // The headings refer to the style by the id as the parser reads it.
        WordDocument document(t);
        document.addHeading("One");
        const auto doc = parseXml(*document.package().part("word/document.xml"));
        ASSERT_TRUE(doc);
        const std::vector<std::string> used = doc.texts("//w:pStyle/@w:val");
        ASSERT_EQ(used.size(), 1u);
        // Both sides are parsed values, so an escaped id like the last case's must be written into
        // pStyle just as it stands in styles.xml for the two to match.
        EXPECT_EQ(styles.texts("//w:style[w:name/@w:val='heading 1' or w:name/@w:val='Heading 1']/@w:styleId"), used);
    }
}

TEST(WordTemplate, UpdateFieldsGoesWhereTheSettingsOrderWantsIt) {
    WordTemplate t;
    std::string error;
    const std::string settings =
        "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:zoom "
        "w:percent=\"100\"/><w:defaultTabStop w:val=\"708\"/><w:compat/><w:rsids/></w:settings>";
    ASSERT_TRUE(readWordTemplate(bytesOf(templateZip(stylesWith(""), kSection, false, settings)), t, error));
    const std::string& out = *t.package.part("word/settings.xml");
    // The settings schema fixes the order of children, so updateFields must land after
    // defaultTabStop and before compat rather than be appended at the end.
    EXPECT_LT(out.find("defaultTabStop"), out.find("updateFields"));
    EXPECT_LT(out.find("updateFields"), out.find("w:compat"));
}

TEST(WordTemplate, BinaryWordFilesAndOtherFilesAreRefusedWithAMessage) {
    WordTemplate t;
    std::string error;
    // The path does not exist, yet the message names .doc and docx: an uppercase .DOT is refused
    // by its name with a hint.
    EXPECT_FALSE(readWordTemplateFile("/nonexistent/Guide.DOT", t, error));
    EXPECT_NE(error.find(".doc"), std::string::npos);
    EXPECT_NE(error.find("docx"), std::string::npos);
    // A .docx name passes that check and fails on opening instead.
    EXPECT_FALSE(readWordTemplateFile("/nonexistent/guide.docx", t, error));
    EXPECT_NE(error.find("Could not open for read file"), std::string::npos);
    // A package with a truncated body and no relationships is refused too.
    DocxPackage notWord;
    notWord.setPart("[Content_Types].xml", "<Types/>");
    notWord.setPart("word/document.xml", "<w:document><w:body>");
    EXPECT_FALSE(readWordTemplate(bytesOf(notWord.zipBytes(error)), t, error));
}

TEST(WordDocument, CellPairsFillEveryCellOfTheirTableOnce) {
    // Sweeps one to four pairs per row and 0 to 21 pairs, so full, partial and empty last rows are
    // all met.
    for (int p = 1; p <= 4; ++p)
        for (int count = 0; count <= 21; ++count) {
            std::set<std::pair<int, int>> cells;
            for (int k = 1; k <= count; ++k) {
                const CellPair pair = cellPairOf(k, p);
                ASSERT_GE(pair.row, 1);
                ASSERT_LE(pair.row, tableRows(count, p));
                ASSERT_EQ(pair.pictureColumn % 2, 1);
                ASSERT_EQ(pair.textColumn, pair.pictureColumn + 1);
                ASSERT_LE(pair.textColumn, 2 * p);
                // Each pair claims a distinct cell; together with the bounds above, no cell is
                // filled twice.
                EXPECT_TRUE(cells.insert({pair.row, pair.pictureColumn}).second);
            }
            // Every row but the last is full.
            EXPECT_GE(tableRows(count, p) * p, count);
            // max keeps the bound satisfiable for zero pairs, where at most one row is allowed.
            EXPECT_LT((tableRows(count, p) - 1) * p, std::max(count, 1));
        }
    // Five pairs, two per row: rows 1 and 2 are full, and pair 5 sits alone in row 3 at picture
    // column 1 and text column 2.
    EXPECT_EQ(tableRows(5, 2), 3);
    const CellPair fifth = cellPairOf(5, 2);
    EXPECT_EQ(fifth.row, 3);
    EXPECT_EQ(fifth.pictureColumn, 1);
    EXPECT_EQ(fifth.textColumn, 2);
}

RichText text(const std::string& letters) {
    // One paragraph holding a single plain run with the given letters.
    RichText t(1);
    RichRun run;
    run.text = letters;
    t[0].runs.push_back(run);
    return t;
}

// Every relationship points at a part, every part has a content type, every XML part parses.
void expectCompletePackage(const DocxPackage& package) {
    const auto types = parseXml(*package.part("[Content_Types].xml"));
    ASSERT_TRUE(types);
    const std::vector<std::string> defaults = types.texts("//ct:Default/@Extension");
    const std::vector<std::string> overrides = types.texts("//ct:Override/@PartName");
    for (const auto& [name, bytes] : package.parts()) {
        // When a name has no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is
        // tested as the extension.
        const std::string ext = name.substr(name.rfind('.') + 1);
        // Overrides are stored with a leading slash, part names without one.
        EXPECT_TRUE(std::count(defaults.begin(), defaults.end(), ext) ||
                    std::count(overrides.begin(), overrides.end(), "/" + name))
            << name;
        if (ext == "xml" || ext == "rels") {
            EXPECT_TRUE(parseXml(bytes)) << name;
        }
    }
    // Package-level targets resolve from the root and document targets from word/; a leading slash
    // makes a target absolute in either.
    for (const std::string& relsName : {std::string("_rels/.rels"), std::string("word/_rels/document.xml.rels")}) {
        const auto rels = parseXml(*package.part(relsName));
        const std::string folder = relsName == "_rels/.rels" ? "" : "word/";
        for (std::string target : rels.texts("//rel:Relationship/@Target"))
            EXPECT_TRUE(package.hasPart(target.front() == '/' ? target.substr(1) : folder + target)) << target;
    }
    const auto document = parseXml(*package.part("word/document.xml"));
    std::set<std::string> ids;
    // Drawing ids must not repeat anywhere in the document, template drawings included.
    for (const std::string& id : document.texts("//wp:docPr/@id")) EXPECT_TRUE(ids.insert(id).second) << id;
    const std::vector<std::string> relIds =
        parseXml(*package.part("word/_rels/document.xml.rels")).texts("//rel:Relationship/@Id");
    // Every picture reference must name a relationship that exists in the document's list.
    for (const std::string& embed : document.texts("//a:blip/@r:embed"))
        EXPECT_TRUE(std::count(relIds.begin(), relIds.end(), embed)) << embed;
}

TEST(WordDocument, TablesHoldPairsOfPictureAndTextInAWellFormedCompletePackage) {
    WordDocument document(defaultWordTemplate());
    // Markup characters, a control byte and high bytes; the heading and texts must still parse,
    // and the expected texts below show the markup characters coming back unchanged.
    std::string hostile = "<&>\"'\x01\x80\x9f\xff";
    document.addHeading("Chapter " + hostile);
    document.addTable(5, 2);
    // Default page: 11906 - 2 * 1417 = 9072 across, split over 2p = 4 columns, less 216, in
    // twentieths of a point: (2268 - 216) / 20 = 102.6 points.
    EXPECT_NEAR(document.pictureWidth(), ((11906 - 2 * 1417) / 4 - 216) / 20.0, 0.01);
    for (int k = 1; k <= 5; ++k) {
        document.setTextCell(k, text("Text " + std::to_string(k) + hostile));
        WordTextBox box;
        box.left = 1000;  // far right of the picture: pulled back over it
        // A negative top is raised to 0, as the vertical offsets checked below show.
        box.top = -5;
        box.width = 40;
        box.height = 20;
        box.text = text("Box" + hostile);
        // Picture k's bytes are its own label, so each media part can be matched to its pair.
        document.setPictureCell(k, "PNG" + std::to_string(k), 400, 300, {box});
    }
    document.addHeading("Empty");
    // No pairs: no table is written, which is why only one w:tbl is counted.
    document.addTable(0, 2);
    document.addTableOfContents("Contents");
    const DocxPackage package = document.package();
    expectCompletePackage(package);
    const auto doc = parseXml(*package.part("word/document.xml"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.count("//w:tbl"), 1u);
    EXPECT_EQ(doc.count("//w:tbl/w:tr"), 3u);
    EXPECT_EQ(doc.count("//w:tbl/w:tblGrid/w:gridCol"), 4u);
    // The six border sides of the table, all grey.
    EXPECT_EQ(doc.count("//w:tblBorders/*[@w:color='808080']"), 6u);
    // Row 3: picture and text of pair 5, then two empty cells.
    EXPECT_EQ(doc.texts("//w:tbl/w:tr[3]/w:tc[2]")[0], "Text 5<&>\"'\xE2\x82\xAC\xC5\xB8\xC3\xBF");
    EXPECT_EQ(doc.count("//w:tbl/w:tr[3]/w:tc[1]//pic:pic"), 1u);
    // The third cell of row 3 is an empty filler.
    EXPECT_EQ(doc.texts("//w:tbl/w:tr[3]/w:tc[3]")[0], "");
    EXPECT_EQ(document.pictureCount(), 5);
    EXPECT_EQ(*package.part("word/media/kinemo_picture5.png"), "PNG5");
    // The boxes stay over their pictures: 400 x 300 pixels shown w wide.
    const double w = document.pictureWidth();
    for (const std::string& x : doc.texts("//wp:anchor/wp:positionH/wp:posOffset")) {
        // posOffset is in EMU, 12700 per point; a 40-wide box pulled back from 1000 must start by
        // w - 41 points, with one EMU allowed for rounding.
        EXPECT_LE(std::stod(x), (w - 40 - 1) * 12700 + 1);
        EXPECT_GE(std::stod(x), 0);
    }
    for (const std::string& y : doc.texts("//wp:anchor/wp:positionV/wp:posOffset")) EXPECT_EQ(y, "0");
    // The contents come first, its field holds an entry per heading in order.
    const std::vector<std::string> headings = doc.texts("//w:p[w:pPr/w:pStyle/@w:val='Heading1']");
    ASSERT_EQ(headings.size(), 3u);
    EXPECT_EQ(headings[0], "Contents");
    EXPECT_EQ(headings[1], "Chapter <&>\"'\xE2\x82\xAC\xC5\xB8\xC3\xBF");
    // The first run of each hyperlink is the entry's title, so the contents list every heading,
    // its own title included.
    const std::vector<std::string> entries = doc.texts("//w:hyperlink/w:r[1]/w:t");
    EXPECT_EQ(entries, headings);
    // Field begin and end markers balance, and one TOC instruction covers all the entries.
    EXPECT_EQ(doc.count("//w:fldChar[@w:fldCharType='begin']"), doc.count("//w:fldChar[@w:fldCharType='end']"));
    EXPECT_EQ(doc.count("//w:instrText[contains(., 'TOC')]"), 1u);
}

TEST(WordDocument, ATemplatesBodyStaysBetweenTheContentsAndTheChapters) {
    WordTemplate t;
    std::string error;
    ASSERT_TRUE(
        readWordTemplate(bytesOf(templateZip("", "<w:p><w:r><w:t>Intro</w:t></w:r></w:p>" + kSection)), t, error));
    // The template body holds Intro before its section properties.
    WordDocument document(std::move(t));
    document.addHeading("One");
    document.addTableOfContents("Contents");
    const DocxPackage package = document.package();
    expectCompletePackage(package);
    const auto doc = parseXml(*package.part("word/document.xml"));
    const std::vector<std::string> paragraphs = doc.texts("/w:document/w:body/w:p");
    const auto at = [&](const std::string& s) { return std::find(paragraphs.begin(), paragraphs.end(), s); };
    // The contents are placed at the top though added last, ahead of the template's body, while
    // the headings follow it.
    EXPECT_LT(at("Contents"), at("Intro"));
    EXPECT_LT(at("Intro"), at("One"));
    EXPECT_EQ(doc.count("/w:document/w:body/w:sectPr/w:headerReference"), 1u);
    // The template's sectPr is kept once, at the end of the body, with its header reference.
    EXPECT_EQ(doc.count("//w:sectPr"), 1u);
}

TEST(MarkupRichText, FormatsSizesBulletsAndEnclosedCharactersReachTheRuns) {
    // One centred bullet paragraph with a bold, italic, underlined red Times run, a CRLF break,
    // then an enclosed character named 7.
    const std::string markup =
        "<kmxPARAGRAPH alignment = \"Center\" numbering = \"True\"><kmxFONT dweffects = \"BoldItalicUnderline\" "
        "height = \"400\" crColor = \"ff0000\" szFaceName = \"Times\">Big</kmxFONT> plain"
        "</kmxPARAGRAPH>\r\nnext <kmxMETA_CIRCLE sizex = \"10\" sizey = \"10\" name = \"7\"></kmxMETA_CIRCLE>";
    MarkupReading reading;
    // The sizes read are multiplied by this scale.
    reading.scale = 0.5;
    RichText t = readMarkup(markup, reading);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(t[0].bullet);
    EXPECT_EQ(t[0].alignment, RichAlignment::Center);
    ASSERT_GE(t[0].runs.size(), 2u);
    const RichRun& big = t[0].runs[0];
    EXPECT_EQ(big.text, "Big");
    EXPECT_TRUE(big.bold && big.italic && big.underline && !big.strikeout);
    EXPECT_DOUBLE_EQ(big.sizePoints, 10);  // 400 twips at half scale
    EXPECT_EQ(big.colour, 0xff0000u);
    EXPECT_EQ(big.face, "Times");
    // The plain run after the font tag is scaled as well.
    EXPECT_DOUBLE_EQ(t[0].runs[1].sizePoints, 5);
    EXPECT_FALSE(t[1].bullet);
    // Without drawEnclosed, the enclosed character falls back to its name in brackets.
    EXPECT_EQ(t[1].runs.back().text, "(7)");

    // With a drawer the character becomes a picture run; 12 points at scale 0.5 gives the 6-point
    // width checked below.
    reading.drawEnclosed = [](const TextObject& object, double scale) -> std::optional<EnclosedPicture> {
        return EnclosedPicture{"png:" + object.name, 12 * scale, 12 * scale};
    };
    t = readMarkup(markup, reading);
    EXPECT_EQ(t[1].runs.back().png, "png:7");
    EXPECT_DOUBLE_EQ(t[1].runs.back().widthPoints, 6);
    WordDocument document(defaultWordTemplate());
    document.addTable(1, 1);
    document.setTextCell(1, t);
    expectCompletePackage(document.package());
    // The enclosed picture inside the text cell counts among the document's pictures.
    EXPECT_EQ(document.pictureCount(), 1);
}

TEST(MarkupRichText, EmbeddedPicturesKeepTheirFormatAndOtherObjectsAreLeftOut) {
    // Three objects: a path to a jpg, a spreadsheet, and a gif whose loaded bytes are not a
    // picture.
    const std::string markup =
        "a<kmxOLE_OBJECT sizex = \"2540\" sizey = \"1270\" name = \"pics\\photo.jpg\"></kmxOLE_OBJECT>"
        "b<kmxOLE_OBJECT sizex = \"2540\" sizey = \"1270\" name = \"sheet.xls\"></kmxOLE_OBJECT>"
        "c<kmxOLE_OBJECT sizex = \"2540\" sizey = \"1270\" name = \"fake.gif\"></kmxOLE_OBJECT>";
    MarkupReading reading;
    std::vector<std::string> asked;
    // Records every name asked for; only the picture-named objects reach it, and the spreadsheet
    // is never loaded.
    reading.loadPicture = [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        return name == "fake.gif" ? std::string("not a picture") : std::string("\xFF\xD8\xFF\xE0 jpeg");
    };
    const RichText t = readMarkup(markup, reading);
    EXPECT_EQ(asked, (std::vector<std::string>{"pics\\photo.jpg", "fake.gif"}));
    ASSERT_EQ(t.size(), 1u);
    std::string letters;
    int pictures = 0;
    for (const RichRun& run : t[0].runs) {
        letters += run.text;
        if (!run.png.empty()) {
            ++pictures;
            // The format comes from the bytes loaded, not the name; the fake gif is dropped.
            EXPECT_EQ(run.pictureExtension, "jpeg");
            // 2540 by 1270 units become 72 by 36 points, 2540 units to 72 points.
            EXPECT_DOUBLE_EQ(run.widthPoints, 72);
            EXPECT_DOUBLE_EQ(run.heightPoints, 36);
        }
    }
    // Dropped objects leave no text, so only the letters remain.
    EXPECT_EQ(letters, "abc");
    EXPECT_EQ(pictures, 1);
    WordDocument document(defaultWordTemplate());
    document.addTable(1, 1);
    document.setTextCell(1, t);
    const DocxPackage package = document.package();
    expectCompletePackage(package);
    // The media part keeps the jpeg extension instead of png.
    EXPECT_TRUE(package.hasPart("word/media/kinemo_picture1.jpeg"));
}

TEST(WordDocument, TheTemplatesIdsAndAnEmptyRelationshipsListStayUsable) {
    // Template body with a bookmark id and a drawing id that the document's own ids must avoid.
    const std::string body =
        "<w:p><w:bookmarkStart w:id=\"9003\" w:name=\"x\"/><w:bookmarkEnd w:id=\"9003\"/><w:r><w:drawing>"
        "<wp:inline><wp:docPr id=\"10005\" name=\"p\"/></wp:inline></w:drawing></w:r></w:p>" +
        kSection;
    DocxPackage package;
    std::string error;
    const std::string zip = templateZip("", body);
    // The document's relationships list is replaced with an empty, self-closed one before the
    // template is read.
    ASSERT_TRUE(package.readZip(bytesOf(zip), error));
    package.setPart("word/_rels/document.xml.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\" />");
    WordTemplate t;
    ASSERT_TRUE(readWordTemplate(bytesOf(package.zipBytes(error)), t, error)) << error;
    WordDocument document(std::move(t));
    document.addHeading("One");
    document.addTable(1, 1);
    document.setPictureCell(1, "png", 4, 3, {});
    document.addTableOfContents("Contents");
    const DocxPackage written = document.package();
    expectCompletePackage(written);
    const auto doc = parseXml(*written.part("word/document.xml"));
    std::set<std::string> bookmarks;
    for (const std::string& id : doc.texts("//w:bookmarkStart/@w:id")) EXPECT_TRUE(bookmarks.insert(id).second) << id;
    // The template's bookmark plus two new ones, all distinct.
    EXPECT_EQ(bookmarks.size(), 3u);
    // Three relationships end up in the list that started empty.
    EXPECT_EQ(parseXml(*written.part("word/_rels/document.xml.rels")).count("//rel:Relationship"), 3u);
}

TEST(WordDocument, TheContentsShowThePagesTheHeadingsLandOn) {
    // A4 with the default margins: 714 points of text height, pictures 216 points wide, so a
    // 4:3 picture makes a row of 168 points and four rows fill a page.
    WordDocument document(defaultWordTemplate());
    // With rows of 168 points, chapter 1's five rows overflow a page, and chapter 4 has no table
    // at all.
    const int rowsPerChapter[] = {5, 1, 4, 0, 1};
    for (int c = 0; c < 5; ++c) {
        document.addParagraph();
        document.addHeading("Chapter " + std::to_string(c + 1));
        document.addParagraph();
        document.addTable(rowsPerChapter[c], 1);
        for (int k = 1; k <= rowsPerChapter[c]; ++k) document.setPictureCell(k, "png", 400, 300, {});
    }
    document.addTableOfContents("Contents");
    const auto doc = parseXml(*document.package().part("word/document.xml"));
    // Chapter 1 starts under the contents and fills page 2 with its last three rows, so chapter 2
    // and its row go to page 3, where chapter 3 starts too; chapters 4 (no rows) and 5 follow on
    // page 4.
    EXPECT_EQ(doc.texts("//w:hyperlink/w:r[last() - 1]/w:t"),
              (std::vector<std::string>{"1", "1", "3", "3", "4", "4"}));
}

}  // namespace
}  // namespace kinemo
