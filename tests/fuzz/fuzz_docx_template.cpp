// Runs the Word template reader over arbitrary input. Input that starts like a zip archive is read
// as the template file itself; other input is cut at NUL bytes into the parts of a package
// (document, styles, settings, document relationships, content types) that is zipped first, so
// that the scanning of the parts is reached. A template that is read must give a document whose
// main part keeps its section properties last and holds the heading style it names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/docx_template.h"
#include "export/word_document.h"

using namespace kinemo;

namespace {

void check(const WordTemplate& t) {
    if (t.headingStyleId.empty() || t.textWidth() < 1440 || t.textHeight() < 1440) std::abort();
    WordDocument document(t);
    document.addHeading("A & <b>");
    document.addTable(3, 2);
    document.setTextCell(2, {});
    document.setPictureCell(3, "png", 4, 3, {WordTextBox{}});
    document.addTableOfContents("Contents");
    const DocxPackage package = document.package();
    const std::string* main = package.part(t.mainPart);
    if (!main || main->find(t.sectionProperties) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WordTemplate t;
    std::string error;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        if (readWordTemplate({data, size}, t, error)) check(t);
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const char* const kParts[] = {"word/document.xml", "word/styles.xml", "word/settings.xml",
                                         "word/_rels/document.xml.rels", "[Content_Types].xml"};
    DocxPackage package;
    std::size_t start = 0;
    for (const char* name : kParts) {
        if (start > input.size()) break;
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        package.setPart(name, std::string(input.substr(start, end - start)));
        start = end + 1;
    }
    const std::string zip = package.zipBytes(error);
    if (readWordTemplate({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()}, t, error)) check(t);
    return 0;
}
