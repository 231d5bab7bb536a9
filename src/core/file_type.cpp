#include "core/file_type.h"

#include <cstdio>

#include "core/paths.h"

namespace kinemo {

FileType fileTypeOf(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = path.size(); i > 0; --i)
        if (isPathSeparator(path[i - 1])) {
            start = i;
            break;
        }
    std::string_view name = path.substr(start);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return FileTypeNone;
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == ".bvr") return FileTypeBvr;
    if (ext == ".ros") return FileTypeRos;
    if (ext == ".wrl") return FileTypeWrl;
    if (ext == ".iv") return FileTypeIv;
    if (ext == ".exe") return FileTypeExe;
    if (ext == ".u3d") return FileTypeU3d;
    if (ext == ".pdf") return FileTypePdf;
    return FileTypeNone;
}

bool hasDocumentHeader(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    for (std::string_view header : {"#KINEMBIN", "#VRML", "#Inventor", "#KINEMML", "#Kinemo", "#Orvandel"})
        if (bytes.substr(0, header.size()) == header) return true;
    return false;
}

DocumentCheck checkDocumentFile(std::string_view path) {
    std::FILE* file = std::fopen(std::string(path).c_str(), "rb");
    if (!file) return DocumentCheck::CannotOpen;
    char head[16];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    const bool failed = std::ferror(file) != 0;  // a folder opens but does not read
    std::fclose(file);
    if (failed) return DocumentCheck::CannotOpen;
    return hasDocumentHeader(std::string_view(head, got)) ? DocumentCheck::Recognised : DocumentCheck::NotADocument;
}

std::string documentRefusalText(DocumentCheck check, std::string_view path) {
    switch (check) {
        case DocumentCheck::CannotOpen: return "Could not open file " + std::string(path);
        case DocumentCheck::NotADocument: return std::string(path) + " is neither a guide nor a scene file";
        case DocumentCheck::Recognised: break;
    }
    return {};
}

const char* fileTypeName(FileType type) {
    switch (type) {
        case FileTypeWrl: return "VRML File";
        case FileTypeBvr: return "Binary VR File";
        case FileTypeRos: return "VR File with Read Only Simulation";
        case FileTypeIv: return "Inventor File";
        case FileTypeExe: return "Selfextracting Executable";
        case FileTypeU3d: return "U3D";
        default: break;
    }
    return "";
}

}  // namespace kinemo
