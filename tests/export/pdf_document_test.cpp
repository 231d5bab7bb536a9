#include "export/pdf_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "pdf_test_files.h"
#include "test_folder.h"

namespace kinemo {
namespace {

using testing::pdfFile;
using testing::PdfFileLayout;
using testing::pdfFileWithStreams;

PdfFileLayout onePage() {
    PdfFileLayout layout;
    layout.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    layout.objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 595 842]>>";
    layout.objects[3] = "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>";
    layout.objects[4] = "<</Length 0>>\nstream\n\nendstream";
    return layout;
}

std::unique_ptr<PdfObject> annotation(bool field = false) {
    struct Field : PdfObject {
        using PdfObject::PdfObject;
        bool isFormField() const override { return true; }
    };
    std::unique_ptr<PdfObject> o = field
                                       ? std::make_unique<Field>("<</Type/Annot/Subtype/Widget/FT/Btn/Rect[0 0 9 9]>>")
                                       : std::make_unique<PdfObject>("<</Type/Annot/Subtype/Square/Rect[0 0 9 9]>>");
    o->listed = true;
    o->isAnnotation = true;
    return o;
}

// The output read back by the engine itself: the update must be a valid continuation.
struct Updated {
    std::string bytes;
    PdfDocument doc;
    std::string catalog;
    std::string page;
};

void reopen(Updated& u) {
    u.doc.openBytes(u.bytes, "out.pdf");
    u.catalog = u.doc.objectValue(*parsePdfRef(u.doc.rootValue));
    u.page = u.doc.objectValue(u.doc.pageRefs().at(0));
}

Updated update(const std::string& templateBytes, int annotations = 1, bool withScript = true, bool fields = false) {
    Updated u;
    PdfDocument doc;
    doc.openBytes(templateBytes, "template.pdf");
    PdfPage& page = doc.getPage(0);
    for (int i = 0; i < annotations; ++i) page.add(annotation(fields));
    if (withScript) doc.setDocumentScript(std::make_unique<PdfObject>("<</Length 3>>stream\n", "f()"));
    u.bytes = doc.saveToBytes();
    EXPECT_EQ(u.bytes.substr(0, templateBytes.size()), templateBytes);
    reopen(u);
    return u;
}

TEST(PdfDocument, UpdateKeepsTheTemplateAndListsTheNewAnnotations) {
    const std::string bytes = pdfFile(onePage());
    Updated u = update(bytes, 2);
    const auto annots = u.doc.getObjRefs(u.page, "/Annots");
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_NE(u.doc.objectValue(annots[0]).find("/Square"), std::string::npos);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Contents"), (std::vector<PdfRef>{{4, 0}}));
    EXPECT_EQ(valueOfKey(u.page, "/Parent"), "2 0 R");
    EXPECT_EQ(u.doc.prevXref, static_cast<std::int64_t>(u.bytes.rfind("\nxref\n") + 1));
    EXPECT_EQ(u.bytes.substr(u.bytes.size() - 6), "%%EOF\n");
    EXPECT_EQ(u.bytes.find("%%EOF", bytes.size()), u.bytes.size() - 6);
}

TEST(PdfDocument, NumbersNewObjectsFromSizeOrPastTheHighestObject) {
    PdfFileLayout layout = onePage();
    layout.size = 20;
    // Three annotations, the two arrays (content, annotations), the script: 20 to 25.
    Updated u = update(pdfFile(layout), 3);
    EXPECT_EQ(u.doc.size, 26);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Annots").front().number, 20);
    // A /Size that is too small must not make new objects overwrite old ones.
    layout.size = 2;
    u = update(pdfFile(layout), 1);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Annots").front().number, 5);
    EXPECT_NE(u.doc.findObject({4, 0}).find("stream"), std::string::npos);
}

TEST(PdfDocument, VersionIsRaisedToOneSixAsANameButNeverLowered) {
    PdfFileLayout layout = onePage();
    layout.version = "1.4";
    Updated u = update(pdfFile(layout));
    EXPECT_EQ(valueOfKey(u.catalog, "/Version"), "/1.6");
    layout.version = "1.7";
    u = update(pdfFile(layout));
    EXPECT_EQ(valueOfKey(u.catalog, "/Version"), "");
    layout.version = "1.3";
    layout.objects[1] = "<</Type/Catalog/Version/1.7/Pages 2 0 R>>";
    u = update(pdfFile(layout));
    EXPECT_EQ(valueOfKey(u.catalog, "/Version"), "/1.7");
}

TEST(PdfDocument, ScriptJoinsExistingNamesAndScriptTree) {
    PdfFileLayout layout = onePage();
    layout.objects[1] = "<</Type/Catalog/Pages 2 0 R/Names<</Dests 6 0 R/JavaScript 5 0 R>>>>";
    layout.objects[5] = "<</Kids[7 0 R]>>";
    layout.objects[6] = "<</Names[(d)[3 0 R /Fit]]>>";
    layout.objects[7] = "<</Names[(zz\\)>>) 8 0 R (main) 8 0 R]/Limits[(main)(zz)]>>";
    layout.objects[8] = "<</S/JavaScript/JS(app.alert\\(1\\))>>";
    Updated u = update(pdfFile(layout));
    const std::string names = valueOfKey(u.catalog, "/Names");
    EXPECT_EQ(valueOfKey(names, "/Dests"), "6 0 R");
    const std::string tree = valueOfKey(valueOfKey(names, "/JavaScript"), "/Names");
    EXPECT_NE(tree.find("(zz\\)>>)8 0 R"), std::string::npos) << tree;
    EXPECT_NE(tree.find("(main)8 0 R"), std::string::npos) << tree;
    // Ours takes a free name and the leaves stay sorted.
    EXPECT_NE(tree.find("(main1)<</S/JavaScript/JS "), std::string::npos) << tree;
    EXPECT_LT(tree.find("(main1)"), tree.find("(zz"));
}

TEST(PdfDocument, WidgetsBecomeFieldsOfTheFormBesideExistingOnes) {
    PdfFileLayout layout = onePage();
    layout.objects[1] = "<</Type/Catalog/Pages 2 0 R/AcroForm 5 0 R>>";
    layout.objects[5] = "<</Fields[6 0 R]/DR<</Font<</Helv 7 0 R>>>>/DA(/Helv 0 Tf 0 g)>>";
    layout.objects[6] = "<</FT/Tx/T(old)/Rect[0 0 1 1]>>";
    layout.objects[7] = "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>";
    Updated u = update(pdfFile(layout), 2, false, true);
    const std::string form = valueOfKey(u.catalog, "/AcroForm");
    const auto fields = referencesInArray(valueOfKey(form, "/Fields"));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].number, 6);
    EXPECT_EQ(fields[1], u.doc.getObjRefs(u.page, "/Annots")[0]);
    const std::string fonts = valueOfKey(valueOfKey(form, "/DR"), "/Font");
    EXPECT_EQ(valueOfKey(fonts, "/Helv"), "7 0 R");
    EXPECT_NE(u.doc.objectValue(*parsePdfRef(valueOfKey(fonts, "/HeBo"))).find("/Helvetica-Bold"), std::string::npos);
}

TEST(PdfDocument, PageTreeIsWalkedInOrderOnceAndByWholeTypeNames) {
    PdfFileLayout layout;
    layout.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    layout.objects[2] = "<</Type/Pages/Kids[3 0 R 4 0 R 7 0 R]/Count 4>>";
    layout.objects[3] = "<</Type/Pages/Kids[5 0 R 6 0 R 2 0 R 3 0 R]/Parent 2 0 R>>";  // loops back
    layout.objects[4] = "<</Type/Page/Parent 2 0 R/Contents 8 0 R>>";
    layout.objects[5] = "<</Type /Page /Parent 3 0 R>>";
    layout.objects[6] = "<</Type/Page/Parent 3 0 R>>";
    layout.objects[7] = "<</Type/Page/Parent 2 0 R>>";
    layout.objects[8] = "<</Length 0>>\nstream\n\nendstream";
    PdfDocument doc;
    doc.openBytes(pdfFile(layout), "tree.pdf");
    EXPECT_EQ(doc.pageRefs(), (std::vector<PdfRef>{{5, 0}, {6, 0}, {4, 0}, {7, 0}}));
    EXPECT_THROW(doc.getPage(4), PdfError);
    EXPECT_THROW(doc.getPage(-1), PdfError);
}

TEST(PdfDocument, PagesInheritRotationAndBoxesAndKeepAnnotationsWithoutContent) {
    PdfFileLayout layout;
    layout.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    layout.objects[2] = "<</Type/Pages/Kids[3 0 R]/Rotate 450/CropBox 5 0 R/MediaBox[0 0 9 9]>>";
    layout.objects[3] = "<</Type/Page/Parent 2 0 R/Annots[6 0 R]>>";
    layout.objects[5] = "[0 0 612 792]";
    layout.objects[6] = "<</Type/Annot/Subtype/Text/Rect[0 0 1 1]>>";
    PdfDocument doc;
    doc.openBytes(pdfFile(layout), "rotated.pdf");
    PdfPage& page = doc.getPage(0);
    EXPECT_EQ(page.rotation, 90);
    EXPECT_TRUE(page.hasCropBox);
    EXPECT_EQ(page.cropBox[2], 612);
    page.add(annotation());
    Updated u;
    u.bytes = doc.saveToBytes();
    reopen(u);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Annots").size(), 2u);
    EXPECT_EQ(valueOfKey(u.page, "/Contents"), "");

    layout.objects[2] = "<</Type/Pages/Kids[3 0 R]/Rotate -90/MediaBox[10 20 300 400]>>";
    doc.openBytes(pdfFile(layout), "media.pdf");
    EXPECT_EQ(doc.getPage(0).rotation, 270);
    EXPECT_EQ(doc.getPage(0).cropBox[3], 400);
}

TEST(PdfDocument, TrailerValuesComeFromTheLargestTrailerAndObjectsFromTheirLastRevision) {
    PdfFileLayout layout = onePage();
    layout.trailerExtra = "/Encrypt null /ID[<01><02>]";
    std::string bytes = pdfFile(layout);
    // A hand-made incremental update: a new revision of page 3 and a larger /Size.
    const std::size_t prev = bytes.rfind("xref");
    const std::size_t page = bytes.size();
    bytes += "3 0 obj\n<</Type/Page/Parent 2 0 R/Contents 4 0 R/UserUnit 2>>\nendobj\n";
    const std::size_t xref = bytes.size();
    char table[64];
    std::snprintf(table, sizeof table, "xref\n3 1\n%010zu 00000 n\r\n", page);
    bytes += std::string(table) + "trailer\n<</Size 9/Root 1 0 R/Prev " + std::to_string(prev) + ">>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    PdfDocument doc;
    doc.openBytes(bytes, "twice.pdf");
    EXPECT_EQ(doc.size, 9);
    EXPECT_EQ(doc.encryptValue, "null");
    EXPECT_EQ(doc.idValue, "[<01><02>]");
    EXPECT_NE(doc.findObject({3, 0}).find("/UserUnit 2"), std::string::npos);
    EXPECT_EQ(doc.findObject({3, 0}).substr(0, 7), "3 0 obj");
    EXPECT_EQ(doc.findObject({3, 0}).substr(doc.findObject({3, 0}).size() - 6), "endobj");
    EXPECT_THROW(doc.findObject({30, 0}), PdfError);
    doc.getPage(0).add(annotation());
    const std::string out = doc.saveToBytes();
    EXPECT_NE(out.find("/Encrypt null", bytes.size()), std::string::npos);
    EXPECT_NE(out.find("/Prev " + std::to_string(xref), bytes.size()), std::string::npos);
}

TEST(PdfDocument, ObjectAndCrossReferenceStreamsAreReadAndContinued) {
    PdfFileLayout layout = onePage();
    layout.version = "1.5";
    layout.objects[5] = "<</Title(packed)>>";
    layout.trailerExtra = "/Info 5 0 R";
    const std::string bytes = pdfFileWithStreams(layout, {1, 2, 3, 5});
    PdfDocument doc;
    doc.openBytes(bytes, "streams.pdf");
    EXPECT_TRUE(doc.xrefIsStream);
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.infoValue, "5 0 R");
    EXPECT_NE(doc.findObject({3, 0}).find("/Parent 2 0 R"), std::string::npos);
    doc.getPage(0).add(annotation());
    Updated u;
    u.bytes = doc.saveToBytes();
    EXPECT_NE(u.bytes.find("/Type/XRef", bytes.size()), std::string::npos);
    EXPECT_EQ(u.bytes.find("trailer", bytes.size()), std::string::npos);
    reopen(u);
    EXPECT_TRUE(u.doc.xrefIsStream);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Annots").size(), 1u);
    EXPECT_EQ(valueOfKey(u.catalog, "/Version"), "/1.6");
}

TEST(PdfDocument, RefusesEncryptedBrokenAndNonPdfTemplates) {
    PdfFileLayout layout = onePage();
    layout.trailerExtra = "/Encrypt 9 0 R";
    PdfDocument doc;
    EXPECT_THROW(doc.openBytes(pdfFile(layout), "locked.pdf"), PdfError);
    std::string broken = pdfFile(onePage());
    broken.replace(broken.rfind("startxref\n") + 10, 1, "9");  // points into the void
    EXPECT_THROW(doc.openBytes(broken, "broken.pdf"), PdfError);
    EXPECT_THROW(doc.openBytes("%!PS-Adobe", "ps.ps"), PdfError);
    EXPECT_THROW(doc.openBytes("%PDF-3.0\n", "future.pdf"), PdfError);
    layout.trailerExtra.clear();
    // A stream whose data do not end where its length says: the update could change how it reads.
    layout.objects[4] = "<</Length 9>>\nstream\nabc\nendstream";
    EXPECT_THROW(doc.openBytes(pdfFile(layout), "length.pdf"), PdfError);
    layout.objects[4] = "<</Length 5 0 R>>\nstream\nabc";
    EXPECT_THROW(doc.openBytes(pdfFile(layout), "open.pdf"), PdfError);
    layout.objects[4] = "<</Length 4 (unterminated>>";
    EXPECT_THROW(doc.openBytes(pdfFile(layout), "string.pdf"), PdfError);
    layout.objects = onePage().objects;
    layout.objects.erase(2);
    EXPECT_THROW(doc.openBytes(pdfFile(layout), "nopages.pdf"), PdfError);
    // Nothing opened, nothing to save.
    EXPECT_THROW(doc.saveToBytes(), PdfError);
}

TEST(PdfDocument, SavingRefusesTheTemplateAndLeavesNoTemporaryFile) {
    testing::TestFolder folder;
    const std::string in = folder.write("template.pdf", pdfFile(onePage()));
    PdfDocument doc;
    doc.open(in);
    doc.getPage(0).add(annotation());
    EXPECT_THROW(doc.save(in), PdfError);
    EXPECT_THROW(doc.save(folder.path() + "/./template.pdf"), PdfError);
    EXPECT_THROW(doc.save(folder.path() + "/missing/out.pdf"), PdfError);
    doc.save(folder.file("out.pdf"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.pdf", "template.pdf"}));
    EXPECT_THROW(doc.open(folder.file("none.pdf")), PdfError);
}

TEST(PdfDocument, RewrittenObjectsKeepTheirGeneration) {
    std::string bytes = pdfFile(onePage());
    // Page 3 and the catalog at generation 2 (the table still says 0: the index reads headers).
    for (auto [from, to] : {std::pair{"3 0 obj", "3 2 obj"},
                            {"1 0 obj", "1 2 obj"},
                            {"Kids[3 0 R]", "Kids[3 2 R]"},
                            {"/Root 1 0 R", "/Root 1 2 R"}})
        bytes.replace(bytes.find(from), std::strlen(from), to);
    Updated u = update(bytes);
    EXPECT_EQ(u.doc.pageRefs().at(0), (PdfRef{3, 2}));
    EXPECT_EQ(u.doc.rootValue, "1 2 R");
    EXPECT_NE(u.bytes.find("3 2 obj", bytes.size()), std::string::npos);
    EXPECT_NE(u.bytes.find(" 00002 n", bytes.size()), std::string::npos);
    EXPECT_EQ(u.doc.getObjRefs(u.page, "/Annots").size(), 1u);
}

TEST(PdfDocument, RecognisesTemplatesThatAlreadyHoldA3DAnnotation) {
    PdfFileLayout layout = onePage();
    PdfDocument doc;
    doc.openBytes(pdfFile(layout), "plain.pdf");
    EXPECT_FALSE(doc.containsU3D());
    layout.objects[5] = "<< /Type /Annot /Subtype /3D /3DD 6 0 R >>";
    doc.openBytes(pdfFile(layout), "with3d.pdf");
    EXPECT_TRUE(doc.containsU3D());
    layout.objects[5] = "<< /Subtype /3DX >>";
    doc.openBytes(pdfFile(layout), "other.pdf");
    EXPECT_FALSE(doc.containsU3D());
}

}  // namespace
}  // namespace kinemo

namespace kinemo {
namespace {

// Random page trees, some packed into object streams, updated on random pages: the result reads
// back with the same pages in the same order, each updated page with one more annotation and
// its old ones, every other page as it was.
TEST(PdfDocument, RandomTemplatesReadBackAfterTheUpdate) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        PdfFileLayout layout;
        layout.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
        long long next = 3;
        std::vector<long long> pages;
        // Breadth-first: each tree node gets 1 to 4 kids, a kid is a node with probability 1/3.
        std::vector<std::pair<long long, int>> nodes{{2, 0}};
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const auto [node, depth] = nodes[i];
            std::string kids;
            for (int k = 1 + int(rng() % 4); k > 0; --k) {
                const long long kid = next++;
                kids += std::to_string(kid) + " 0 R ";
                if (depth < 4 && rng() % 3 == 0) {
                    nodes.emplace_back(kid, depth + 1);
                } else {
                    const long long annot = next++;
                    layout.objects[kid] = "<</Type/Page/Parent " + std::to_string(node) + " 0 R/Annots[" +
                                        std::to_string(annot) + " 0 R]>>";
                    layout.objects[annot] = "<</Type/Annot/Subtype/Text/Rect[0 0 1 1]>>";
                    pages.push_back(kid);
                }
            }
            layout.objects[node] =
                "<</Type/Pages/Kids[" + kids + "]" + (i == 0 ? "/MediaBox[0 0 595 842]" : "/Parent 2 0 R") + ">>";
        }
        std::vector<long long> packed;
        for (const auto& [n, body] : layout.objects)
            if (rng() % 2) packed.push_back(n);
        const bool streams = rng() % 2;
        layout.version = streams ? "1.5" : "1.4";
        const std::string bytes = streams ? pdfFileWithStreams(layout, packed) : pdfFile(layout);

        PdfDocument doc;
        doc.openBytes(bytes, "random.pdf");
        ASSERT_EQ(doc.pageCount(), int(pages.size()));
        std::set<int> changed;
        for (int k = 1 + int(rng() % 3); k > 0; --k) changed.insert(int(rng() % pages.size()));
        for (int i : changed) doc.getPage(i).add(annotation());
        doc.setDocumentScript(std::make_unique<PdfObject>("<</Length 1>>stream\n", ";"));
        const std::string out = doc.saveToBytes();
        ASSERT_EQ(out.compare(0, bytes.size(), bytes), 0);
        PdfDocument again;
        again.openBytes(out, "again.pdf");
        ASSERT_EQ(again.pageRefs(), doc.pageRefs());
        for (int i = 0; i < again.pageCount(); ++i) {
            const auto annots = again.getObjRefs(again.objectValue(again.pageRefs()[std::size_t(i)]), "/Annots");
            ASSERT_EQ(annots.size(), changed.count(i) ? 2u : 1u) << "round " << round << " page " << i;
            EXPECT_EQ(annots[0].number, again.pageRefs()[std::size_t(i)].number + 1);
            for (const PdfRef& a : annots) EXPECT_TRUE(again.exists(a));
        }
        EXPECT_EQ(again.xrefIsStream, streams);
    }
}

}  // namespace
}  // namespace kinemo
