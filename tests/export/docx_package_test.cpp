#include "export/docx_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/text_encoding.h"
#include "export/docx_xml.h"
#include "xml_check.h"

namespace kinemo {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("kinemo_docx_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    std::size_t entries() const { return std::size_t(std::distance(fs::directory_iterator(path), {})); }
};

TEST(DocxPackage, EveryPartSurvivesTheZipByteForByte) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        DocxPackage package;
        const int parts = 1 + int(random() % 12);
        for (int i = 0; i < parts; ++i) {
            std::string bytes(random() % 5000, '\0');
            for (char& c : bytes) c = char(random());
            const char* kinds[] = {".xml", ".png", ".rels", ""};
            package.setPart("word/part" + std::to_string(i) + kinds[i % 4], bytes);
        }
        package.setPart("[Content_Types].xml", "<Types/>");
        std::string error;
        const std::string zip = package.zipBytes(error);
        ASSERT_FALSE(zip.empty()) << error;
        DocxPackage back;
        ASSERT_TRUE(back.readZip(bytesOf(zip), error)) << error;
        EXPECT_EQ(back.parts(), package.parts());
    }
}

TEST(DocxPackage, RefusesWhatIsNoArchiveAndArchivesThatUnpackTooFar) {
    DocxPackage package;
    std::string error;
    EXPECT_FALSE(package.readZip(bytesOf("PK\x03\x04 broken"), error));
    EXPECT_FALSE(error.empty());

    DocxPackage bomb;
    bomb.setPart("big.xml", std::string(DocxPackage::kMaxPartSize + 1, ' '));
    const std::string zip = bomb.zipBytes(error);
    ASSERT_LT(zip.size(), 1u << 20);
    EXPECT_FALSE(package.readZip(bytesOf(zip), error));
    EXPECT_TRUE(package.parts().empty());
}

TEST(DocxPackage, AFailedWriteLeavesNothingUnderTheNameAndNoTemporaryFile) {
    Folder folder;
    DocxPackage package;
    package.setPart("[Content_Types].xml", "<Types/>");
    std::string error;
    // A folder under the output name cannot be replaced by the document.
    const fs::path blocked = folder.path / "out.docx";
    fs::create_directory(blocked);
    EXPECT_FALSE(package.writeZipFile(blocked, error));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(folder.entries(), 1u);
    // A missing folder.
    EXPECT_FALSE(package.writeZipFile(folder.path / "missing" / "out.docx", error));
    EXPECT_FALSE(fs::exists(folder.path / "missing"));

    const fs::path good = folder.path / "good.docx";
    ASSERT_TRUE(package.writeZipFile(good, error)) << error;
    DocxPackage back;
    ASSERT_TRUE(back.readZipFile(good, error)) << error;
    EXPECT_EQ(back.parts(), package.parts());
    EXPECT_EQ(folder.entries(), 2u);
}

TEST(DocxXml, EveryWindows1252TextBecomesWellFormedCharacterDataWithItsLetters) {
    std::mt19937 random(11);
    std::string all;
    for (int c = 1; c < 256; ++c) all += char(c);
    for (int round = 0; round < 200; ++round) {
        std::string text = round == 0 ? all : std::string(random() % 40, ' ');
        if (round > 0)
            for (char& c : text) c = char(random());
        const auto doc = testing::parseXml("<a b=\"" + xmlText(text) + "\">" + xmlText(text) + "</a>");
        ASSERT_TRUE(doc) << round;
        // What XML cannot hold (control characters but tab and line breaks) is left out.
        std::string kept;
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += c;
        std::string expected = cp1252ToUtf8(kept);
        // XML reads a CR LF or a lone CR in character data as LF.
        std::string normalised;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == '\r') {
                normalised += '\n';
                if (i + 1 < expected.size() && expected[i + 1] == '\n') ++i;
            } else {
                normalised += expected[i];
            }
        }
        EXPECT_EQ(doc.texts("/a")[0], normalised) << round;
    }
}

TEST(DocxXml, TagsAreFoundPastCommentsAndNestedElementsAreCounted) {
    const std::string xml =
        "<!-- <w:p> --><r><![CDATA[<w:p>]]><w:p a='1 > 2' b=\"x\"><w:p/><w:p><w:pPr/></w:p></w:p><w:pStyle/></r>";
    const auto first = findStartTag(xml, "w:p");
    ASSERT_TRUE(first);
    EXPECT_EQ(attributeOf(first->text, "a"), "1 > 2");
    EXPECT_EQ(attributeOf(first->text, "b"), "x");
    EXPECT_FALSE(attributeOf(first->text, "c"));
    const std::size_t end = findEndTag(xml, "w:p", *first);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(xml.substr(end, 16), "</w:p><w:pStyle/");
    EXPECT_TRUE(findStartTag(xml, "w:pStyle")->selfClosing);
    EXPECT_FALSE(findStartTag("<w:pp>", "w:p"));
}

}  // namespace
}  // namespace kinemo
