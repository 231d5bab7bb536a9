#pragma once
// Document file types, decided by the file name's final extension without regard to case (a
// "GUIDE.BVR" copied from another system is a guide). Only the last extension counts, so a folder
// named "old.wrl" or a name like "a.bvr.txt" decides nothing. What a file holds is told by its
// first bytes, which choose the reader when they and the extension disagree.
#include <string>
#include <string_view>

namespace kinemo {

enum FileType : int {
    FileTypeNone = 0,  // none of the others
    FileTypeWrl = 1,   // ".wrl": VRML text, read only
    FileTypeBvr = 2,   // ".bvr": own document, compressed binary form
    FileTypeRos = 3,   // ".ros": own document with read-only simulation, same content as ".bvr"
    FileTypeIv = 4,    // ".iv": Inventor text read, written as VRML 2 text
    FileTypeExe = 5,   // ".exe": packed self-extracting program
    FileTypeU3d = 6,   // ".u3d"
    FileTypePdf = 7,   // ".pdf"
};

FileType fileTypeOf(std::string_view path);

// "VRML File", "Binary VR File", ... for the file dialogs; "" for types without a name.
const char* fileTypeName(FileType type);

// Whether bytes begin as a document or scene file: the compressed "#KINEMBIN" header, or a
// "#VRML", "#Inventor", "#KINEMML", "#Kinemo" or "#Orvandel" header line (after an optional
// UTF-8 byte order mark).
bool hasDocumentHeader(std::string_view firstBytes);

enum class DocumentCheck { Recognised, CannotOpen, NotADocument };
// Opens path and looks at its first bytes, without reading the rest.
DocumentCheck checkDocumentFile(std::string_view path);
// The report for a file that is refused: it names the file. "" for a recognised one.
std::string documentRefusalText(DocumentCheck check, std::string_view path);

// Types 2, 3 and 5 are written in the binary form.
inline bool isBinaryDocumentType(FileType type) {
    return type == FileTypeBvr || type == FileTypeRos || type == FileTypeExe;
}

}  // namespace kinemo
