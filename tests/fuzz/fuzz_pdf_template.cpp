// Reads arbitrary bytes as a PDF template (half of the time behind a valid header, so that the
// object index, trailers and page tree are reached), takes every page and writes the update. The
// update must begin with the template unchanged and must itself read back as a PDF.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "export/pdf_document.h"

using namespace kinemo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) bytes = "%PDF-1.4\n" + bytes;
    PdfDocument doc;
    try {
        doc.openBytes(bytes, "fuzz.pdf");
    } catch (const PdfError&) {
        return 0;
    }
    std::string out;
    try {
        for (int i = 0; i < doc.pageCount() && i < 8; ++i) {
            PdfPage& page = doc.getPage(i);
            auto annotation = std::make_unique<PdfObject>("<</Type/Annot/Subtype/Square/Rect[0 0 1 1]>>");
            annotation->listed = true;
            annotation->isAnnotation = true;
            page.add(std::move(annotation));
        }
        doc.setDocumentScript(std::make_unique<PdfObject>("<</Length 1>>stream\n", ";"));
        out = doc.saveToBytes();
    } catch (const PdfError&) {
        return 0;
    }
    if (out.compare(0, bytes.size(), bytes) != 0) std::abort();
    PdfDocument again;
    try {
        again.openBytes(out, "again.pdf");
    } catch (const PdfError&) {
        std::abort();
    }
    if (again.pageCount() != doc.pageCount()) std::abort();
    return 0;
}
