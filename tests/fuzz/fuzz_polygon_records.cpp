// Whatever a polygon-reduction record file holds: the records are read, checked against a small
// face set and, when they fit, installed into it. Nothing may index past a list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/polygon_records.h"
#include "geometry/face_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<kinemo::FaceRecord> records;
    std::string error;
    const bool read = kinemo::parseFaceRecords(text, records, error);
    if (!read && error.empty()) __builtin_trap();
    for (const kinemo::FaceRecord& record : records) {
        if (record.points.size() % 3 != 0 || record.normals.size() % 3 != 0) __builtin_trap();
        kinemo::FaceObject face;
        face.texCoord = std::make_unique<kinemo::MatrixF>(2, 2);
        face.colours = std::make_unique<kinemo::MatrixF>(2, 3);
        if (record.points.size() > 30000 || !kinemo::recordFitsFace(record, face, error)) continue;
        kinemo::installFaceRecord(face, record);
        std::string again;
        kinemo::appendFaceRecord(again, record.index, face);
    }
    return 0;
}
