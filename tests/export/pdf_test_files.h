#pragma once
// Small PDF files made in memory for the engine's tests: numbered object bodies behind a header,
// with a cross-reference table or a compressed cross-reference stream and object stream.
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kinemo::testing {

struct PdfFileLayout {
    std::string version = "1.7";
    std::map<long long, std::string> objects;  // number -> value text (streams included)
    std::string trailerExtra;                  // more trailer entries, such as "/Info 9 0 R"
    long long size = -1;                       // /Size; highest number + 1 when negative
    long long root = 1;
};

inline std::string pdfFile(const PdfFileLayout& layout) {
    std::string out = "%PDF-" + layout.version + "\n%\xe2\xe3\xcf\xd3\n";
    std::map<long long, std::size_t> offsets;
    for (const auto& [n, body] : layout.objects) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const long long size = layout.size >= 0 ? layout.size : (layout.objects.empty() ? 1 : layout.objects.rbegin()->first + 1);
    const std::size_t xref = out.size();
    out += "xref\n0 1\n0000000000 65535 f\r\n";
    for (const auto& [n, offset] : offsets) {
        char line[64];
        std::snprintf(line, sizeof line, "%lld 1\n%010zu 00000 n\r\n", n, offset);
        out += line;
    }
    out += "trailer\n<</Size " + std::to_string(size) + "/Root " + std::to_string(layout.root) + " 0 R" +
           layout.trailerExtra + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string deflated(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    out.resize(size);
    return out;
}

// The objects listed in packed go into one compressed object stream; the file ends with a
// compressed cross-reference stream, as writers of PDF 1.5 and later make them.
inline std::string pdfFileWithStreams(const PdfFileLayout& layout, const std::vector<long long>& packed) {
    std::string out = "%PDF-" + layout.version + "\n%\xe2\xe3\xcf\xd3\n";
    long long highest = layout.objects.empty() ? 0 : layout.objects.rbegin()->first;
    const long long objStm = highest + 1, xrefNumber = highest + 2;
    std::map<long long, std::pair<int, std::size_t>> rows;  // type, offset or (stream, index)
    std::string header, body;
    int index = 0;
    for (long long n : packed) {
        header += std::to_string(n) + ' ' + std::to_string(body.size()) + ' ';
        body += layout.objects.at(n) + '\n';
        rows[n] = {2, std::size_t(index++)};
    }
    for (const auto& [n, text] : layout.objects) {
        if (rows.count(n)) continue;
        rows[n] = {1, out.size()};
        out += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
    }
    const std::string data = deflated(header + body);
    rows[objStm] = {1, out.size()};
    out += std::to_string(objStm) + " 0 obj\n<</Type/ObjStm/N " + std::to_string(packed.size()) + "/First " +
           std::to_string(header.size()) + "/Filter/FlateDecode/Length " + std::to_string(data.size()) +
           ">>\nstream\n" + data + "\nendstream\nendobj\n";
    rows[xrefNumber] = {1, out.size()};
    std::string table;
    for (long long n = 0; n <= xrefNumber; ++n) {
        const auto it = rows.find(n);
        if (it == rows.end()) {
            table += std::string("\0\0\0\0\xff\xff", 6);
            continue;
        }
        const auto [type, value] = it->second;
        table += static_cast<char>(type);
        const std::size_t field = type == 2 ? std::size_t(objStm) : value;
        for (int k = 3; k >= 0; --k) table += static_cast<char>((field >> (8 * k)) & 0xff);
        const std::size_t second = type == 2 ? value : 0;
        table += static_cast<char>((second >> 8) & 0xff);
        table += static_cast<char>(second & 0xff);
    }
    const std::string xrefData = deflated(table);
    const std::size_t xref = out.size();
    out += std::to_string(xrefNumber) + " 0 obj\n<</Type/XRef/Size " + std::to_string(xrefNumber + 1) + "/Root " +
           std::to_string(layout.root) + " 0 R/W[1 4 2]/Filter/FlateDecode/Length " + std::to_string(xrefData.size()) +
           layout.trailerExtra + ">>\nstream\n" + xrefData + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

}  // namespace kinemo::testing
