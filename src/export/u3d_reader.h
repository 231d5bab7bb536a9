#pragma once
// Reads U3D files back into a scene: meshes and materials as resources, then the node chains as
// groups with their shapes. What is read is logged block by block.
#include <string>
#include <string_view>

namespace kinemo {

class Scene;

// Builds the assembly of bytes under scene's root and appends the log lines to log. Returns
// false when the bytes are not U3D or hold no node. Damaged blocks are logged and skipped by
// their declared sizes; nothing in the bytes can crash the reader.
bool readU3D(Scene& scene, std::string_view bytes, std::string& log);
// Registers the reader for files named ".u3d"; its log goes to "U3D_log.txt" in the working
// directory.
void installU3dReader();

}  // namespace kinemo
