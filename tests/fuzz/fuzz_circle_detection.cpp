// Runs the hole and cylinder tests on arbitrary meshes: a hit point and normal (12 bytes each, as
// floats), a point count, points on a small integer grid (so that many coincide or line up) and
// index entries (255 ends a polygon), some pointing past the points. A match must be finite,
// with a unit axis, a positive radius and a value in (threshold, 1].
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "geometry/circle_detection.h"
#include "geometry/face_object.h"

using namespace kinemo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 25 || size > 20000) return 0;
    float hit[3], normal[3];
    std::memcpy(hit, data, sizeof hit);
    std::memcpy(normal, data + 12, sizeof normal);
    const std::int32_t count = data[24];
    std::size_t at = 25;
    if (size < at + std::size_t(count) * 3) return 0;
    FaceObject face;
    face.points = std::make_unique<MatrixF>(count, 3);
    for (std::int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) face.points->at(i, c) = float(std::int8_t(data[at++])) / 4.0f;
    face.coordIndex = std::make_unique<VectorL>(std::int32_t(size - at));
    for (std::int32_t i = 0; at < size; ++i, ++at)
        (*face.coordIndex)[i] = data[at] == 255 ? -1 : std::int32_t(data[at]);
    const auto match = detectCircleOnFace(face, hit, normal);
    float n[3];
    (void)nearestTriangle(face, hit, n);
    if (!match) return 0;
    const CircleMatch& m = *match;
    if (!(m.value > kCircleMatchThreshold && m.value <= 1.0f)) std::abort();
    if (!(m.radius > 0) || !std::isfinite(m.radius)) std::abort();
    double length = 0;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m.centre[i])) std::abort();
        length += double(m.axis[i]) * m.axis[i];
    }
    if (std::fabs(length - 1) > 1e-3) std::abort();
    return 0;
}
