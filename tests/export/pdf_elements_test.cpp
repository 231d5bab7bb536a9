#include "export/pdf_elements.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pdf_test_files.h"
#include "test_folder.h"

namespace kinemo {
namespace {

using testing::pdfFile;
using testing::PdfFileLayout;

// A U3D file as far as the stream checks it: the magic number and the file size at byte 24.
std::string u3dBytes(std::size_t size, std::uint64_t declared) {
    std::string bytes(size, '\x5a');
    std::memcpy(bytes.data(), "U3D\0", 4);
    for (int k = 0; k < 8; ++k) bytes[24 + std::size_t(k)] = static_cast<char>((declared >> (8 * k)) & 0xff);
    return bytes;
}

struct Export {
    testing::TestFolder folder;
    PdfAnimationPlacement placement;
    std::string templateBytes;
    std::string out;
    PdfDocument result;

    explicit Export(const std::string& pageDictionary = "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>") {
        PdfFileLayout layout;
        layout.objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
        layout.objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 595 842]>>";
        layout.objects[3] = pageDictionary;
        layout.objects[4] = "<</Length 0>>\nstream\n\nendstream";
        templateBytes = pdfFile(layout);
        placement.u3dPath = folder.write("scene.u3d", u3dBytes(100, 100));
        placement.imagePath = folder.write("Scene.raw", std::string(4 * 4 * 3, '\x7f'));
        placement.imageWidth = placement.imageHeight = 4;
        placement.x = placement.y = 10 * 2.83464;
        placement.width = placement.height = 100 * 2.83464;
    }
    void run() {
        PdfDocument doc;
        doc.openBytes(templateBytes, "template.pdf");
        doc.setDocumentScript(addAnimation(doc.getPage(0), placement));
        out = doc.saveToBytes();
        result.openBytes(out, "out.pdf");
    }
    // The annotations of the page, in order, as their dictionaries.
    std::vector<std::string> annotations() const {
        std::vector<std::string> list;
        for (const PdfRef& r : result.getObjRefs(result.objectValue(result.pageRefs()[0]), "/Annots"))
            list.push_back(result.objectValue(r));
        return list;
    }
    std::string named(const std::string& title) const {
        for (const std::string& a : annotations())
            if (valueOfKey(a, "/T") == title) return a;
        return {};
    }
};

TEST(PdfElements, DefaultPlacementOnAnUnturnedPage) {
    Export e;
    e.run();
    const auto annots = e.annotations();
    ASSERT_EQ(annots.size(), 8u);
    EXPECT_EQ(valueOfKey(annots[0], "/Rect"), "[238.000000 28.000000 521.000000 311.000000]");
    EXPECT_EQ(valueOfKey(e.named("(Reset)"), "/Rect"), "[28.000000 289.000000 50.000000 311.000000]");
    EXPECT_EQ(valueOfKey(e.named("(Stop)"), "/Rect"), "[109.000000 289.000000 131.000000 311.000000]");
    EXPECT_EQ(valueOfKey(e.named("(lbAnimations)"), "/Rect"), "[28.000000 129.000000 228.000000 279.000000]");
    EXPECT_EQ(valueOfKey(e.named("(textOutput)"), "/Rect"), "[28.000000 28.000000 228.000000 119.000000]");
    EXPECT_EQ(valueOfKey(valueOfKey(e.named("(textOutput)"), "/MK"), "/R"), "");
    EXPECT_EQ(valueOfKey(e.named("(Play to stop)"), "/A"), "<</S/JavaScript/JS(playToStop\\(\\);)>>");
}

TEST(PdfElements, EveryPlaceholderIsFilledAndEveryReferenceResolves) {
    for (bool ascii : {false, true}) {
        Export e;
        e.placement.ascii85 = ascii;
        e.run();
        const std::string update = e.out.substr(e.templateBytes.size());
        // The player's own names ("KVX_SCENE_BLOCK_...") are the only ones left.
        for (std::size_t p = update.find("KVX_"); p != std::string::npos; p = update.find("KVX_", p + 1))
            EXPECT_EQ(update.substr(p, 9), "KVX_SCENE") << update.substr(p, 20);
        // Every "N 0 R" in the update names an object the result holds.
        for (std::size_t p = update.find(" 0 R"); p != std::string::npos; p = update.find(" 0 R", p + 1)) {
            std::size_t s = p;
            while (s > 0 && std::isdigit(static_cast<unsigned char>(update[s - 1]))) --s;
            if (s == p) continue;
            EXPECT_TRUE(e.result.exists({std::stoll(update.substr(s, p - s)), 0})) << update.substr(s, 12);
        }
        const std::string annot = e.annotations()[0];
        const auto u3dRef = parsePdfRef(valueOfKey(annot, "/3DD"));
        ASSERT_TRUE(u3dRef);
        const std::string u3d = e.result.findObject(*u3dRef);
        const std::size_t data = u3d.find("stream\n") + 7;
        const std::size_t end = u3d.rfind("\nendstream");
        const std::string stored = u3d.substr(data, end - data);
        EXPECT_EQ(ascii ? decode85(stored) : stored, u3dBytes(100, 100));
        EXPECT_EQ(valueOfKey(u3d, "/Length"), std::to_string(stored.size()));
        EXPECT_EQ(ascii, valueOfKey(u3d, "/Filter") == "/ASCII85Decode");
    }
}

TEST(PdfElements, TurnedPagesCarryTheCornerToTheVisibleLowerLeft) {
    Export e("<</Type/Page/Parent 2 0 R/Contents 4 0 R/Rotate 90/CropBox[0 0 612 792]>>");
    e.run();
    // (x, y) = (28, 28) lands on (612 - y, x); the field is turned with the page. Cutting to whole
    // points in the turned frame makes the field one point taller than on an unturned page.
    EXPECT_EQ(valueOfKey(e.named("(textOutput)"), "/Rect"), "[584.000000 28.000000 492.000000 228.000000]");
    EXPECT_EQ(valueOfKey(valueOfKey(e.named("(textOutput)"), "/MK"), "/R"), "90");
    EXPECT_EQ(valueOfKey(valueOfKey(e.named("(lbAnimations)"), "/MK"), "/R"), "90");
    Export upside("<</Type/Page/Parent 2 0 R/Contents 4 0 R/Rotate 540/CropBox[10 20 600 800]>>");
    upside.run();
    EXPECT_EQ(valueOfKey(upside.named("(textOutput)"), "/Rect"), "[572.000000 772.000000 372.000000 680.000000]");
}

TEST(PdfElements, LocationsTurnExactlyByQuarterTurns) {
    PdfElementLocation at{10, 20, 0, 1, 30, 40};
    EXPECT_EQ(at.matrixText(), "1 0 0 1 0 0");
    EXPECT_EQ(at.bboxText(), "10.000000 20.000000 40.000000 60.000000");
    at.rotation = 90;
    EXPECT_EQ(at.matrixText(), "0 1 -1 0 0 0");
    EXPECT_EQ(at.rectText(), "-20.000000 10.000000 -60.000000 40.000000");
    at.rotation = -90;
    EXPECT_EQ(at.matrixText(), "0 -1 1 0 0 0");
    at.rotation = 180;
    EXPECT_EQ(at.matrixText(), "-1 0 0 -1 0 0");
    const auto [x, y] = at.rotatePoint(1, 2);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
}

TEST(PdfElements, TemplatesFillLongerPlaceholdersFirstAndNeverTwice) {
    EXPECT_EQ(
        fillPdfTemplate("KVX_A KVX_AP KVX_ACTION KVX_X", {{"KVX_A", "a"}, {"KVX_AP", "KVX_A"}, {"KVX_ACTION", "c"}}),
        "a KVX_A c KVX_X");
}

TEST(PdfElements, PicturesAreStretchedOrCentred) {
    PdfUpdateWriter writer(0, 1);
    PdfImage stretched(22, 22, 35, 35, 0, kResetPicture, true);
    stretched.write(writer);
    EXPECT_NE(writer.out.find("22.000000 0 0 22.000000 0.000000 0.000000 cm"), std::string::npos);
    PdfImage centred(22, 22, 35, 35, 0, kResetPicture, false);
    centred.write(writer);
    EXPECT_NE(writer.out.find("26.250000 0 0 26.250000 -2.125000 -2.125000 cm"), std::string::npos);
    EXPECT_EQ(centred.number, centred.imageNumber + 1);
    EXPECT_THROW(PdfImage(1, 1, 1, 1, 0, std::string(), true, true), PdfError);
    PdfImage missing(1, 1, 1, 1, 0, std::string("/nonexistent/picture.raw"), true, true);
    EXPECT_THROW(missing.write(writer), PdfError);
    EXPECT_THROW(pdfResource(1), PdfError);
    // The built-in pictures are JPEG files.
    for (int id = kResetPicture; id <= kEnablePicture; ++id) EXPECT_EQ(pdfResource(id).substr(0, 3), "\xff\xd8\xff");
}

TEST(PdfElements, ScriptsCanBeSilencedAndCutU3DFilesAreRefused) {
    PdfScriptStream quiet(kDocumentScript, false, false);
    PdfUpdateWriter writer(0, 1);
    quiet.write(writer);
    EXPECT_EQ(writer.out.find("var showText = true;"), std::string::npos);
    EXPECT_NE(writer.out.find("var showText = false;"), std::string::npos);
    testing::TestFolder folder;
    PdfScriptStream controller(kControllerScript, true, false);
    EXPECT_THROW(PdfU3DStream(folder.write("cut.u3d", u3dBytes(100, 4000)), controller, false), PdfError);
    EXPECT_THROW(PdfU3DStream(folder.write("other.u3d", std::string(100, 'x')), controller, false), PdfError);
    EXPECT_THROW(PdfU3DStream(folder.file("none.u3d"), controller, false), PdfError);
    EXPECT_NO_THROW(PdfU3DStream(folder.write("whole.u3d", u3dBytes(64, 64)), controller, false));
}

}  // namespace
}  // namespace kinemo
