#pragma once
// Small rotation helpers of the export: axis-angle rotations, quaternions and 3 x 3 matrices
// in double precision.
#include <array>
#include <cmath>

namespace kinemo::u3dmath {

using V3 = std::array<double, 3>;
using Q = std::array<double, 4>;   // w, x, y, z
using M3 = std::array<double, 9>;  // row-major

inline Q fromAxisAngle(const float r[4]) {
    const double len = std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2]);
    if (len == 0 || r[3] == 0) return {1, 0, 0, 0};
    const double s = std::sin(r[3] / 2) / len;
    return {std::cos(r[3] / 2), r[0] * s, r[1] * s, r[2] * s};
}
inline Q mul(const Q& a, const Q& b) {
    return {
        a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}
inline Q conj(const Q& q) { return {q[0], -q[1], -q[2], -q[3]}; }
inline M3 matrix(const Q& q) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}
inline V3 applyM(const M3& m, const V3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
inline V3 rotate(const Q& q, const V3& v) { return applyM(matrix(q), v); }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 scaled(const V3& a, const V3& s) { return {a[0] * s[0], a[1] * s[1], a[2] * s[2]}; }
inline V3 v3(const float* f) { return {f[0], f[1], f[2]}; }

}  // namespace kinemo::u3dmath

namespace kinemo {
// The rotation that turns (0, 0, -1) into direction; the identity for a zero direction or one
// within 0.99 of it, a half turn about x for one nearly opposite.
u3dmath::Q rotationFromMinusZ(const float direction[3]);
}  // namespace kinemo
