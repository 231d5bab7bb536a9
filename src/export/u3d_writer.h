#pragma once
// The U3D export of the loaded scene: the assembly as model nodes with meshes and materials, the
// camera and lights, one motion per chapter for every moving part and the camera, and the
// animation XML description as metadata of the root node.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/scene_xml.h"

namespace kinemo {

class GroupNode;

struct U3dExportOptions {
    SceneXmlOptions xml;
};

// The warnings before an export (text steps U3D cannot carry, very many shapes), reported at
// level 3; returns the message, empty when there is nothing to say.
std::string checkU3DExport();
// The whole file in memory, written in one pass; the header's file size is patched at the end.
std::string u3dFileBytes(const U3dExportOptions& options = {});
// Writes the file to an open binary file; false when the bytes could not all be written.
bool writeU3D(std::FILE* file, const U3dExportOptions& options = {});
// Writes the file under path; reports and returns false when it cannot be opened or written.
bool writeU3DFile(std::string_view path, const U3dExportOptions& options = {});

// The XML description cut into metadata pieces of at most maxBytes bytes: never inside a UTF-8
// character and never right after white space (the player trims each piece's trailing blanks).
std::vector<std::string> u3dMetadataPieces(std::string_view xml, std::size_t maxBytes = 65535);

}  // namespace kinemo
