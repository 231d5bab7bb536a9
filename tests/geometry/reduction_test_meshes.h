#pragma once
// Generated triangle meshes for the reduction tests, and what the tests measure on them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry/matrix.h"
#include "geometry/vector.h"

namespace kinemo::reducetest {

struct Mesh {
    std::string name;
    std::vector<float> points;            // 3 per point
    std::vector<std::int32_t> triangles;  // 3 per triangle, counter-clockwise seen from outside

    std::int32_t addPoint(float x, float y, float z) {
        points.insert(points.end(), {x, y, z});
        return std::int32_t(points.size() / 3 - 1);
    }
    void addTriangle(std::int32_t a, std::int32_t b, std::int32_t c) { triangles.insert(triangles.end(), {a, b, c}); }
    std::int32_t triangleCount() const { return std::int32_t(triangles.size() / 3); }

    // The lists as a face set holds them: a -1 between triangles.
    VectorL coordIndex() const {
        VectorL out;
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            if (t > 0) out.push(-1);
            for (int j = 0; j < 3; ++j) out.push(triangles[t + j]);
        }
        return out;
    }
    MatrixF pointMatrix() const {
        MatrixF m(std::int32_t(points.size() / 3), 3);
        std::copy(points.begin(), points.end(), m.data());
        return m;
    }
    static Mesh fromLists(const VectorL& ci, const MatrixF& pts) {
        Mesh m;
        m.points.assign(pts.data(), pts.data() + pts.elementCount());
        std::int32_t k = 0;
        for (std::int32_t v : ci) {
            if (v < 0) continue;
            m.triangles.push_back(v);
            ++k;
        }
        return m;
    }
};

// A flat n x n grid of squares, each split into two triangles, in the plane z = 0.
inline Mesh plate(int n, float size = 1.0f) {
    Mesh m;
    m.name = "plate";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.addPoint(size * i / n, size * j / n, 0.0f);
    auto at = [n](int i, int j) { return std::int32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return m;
}

// The surface of a unit cube with an n x n grid on every side, points shared along the edges: a
// closed mesh with large flat regions and sharp edges, like most CAD parts.
inline Mesh cubeSurface(int n) {
    Mesh m;
    m.name = "cube";
    std::map<std::array<int, 3>, std::int32_t> known;
    auto point = [&](int x, int y, int z) {
        const std::array<int, 3> key{x, y, z};
        auto it = known.find(key);
        if (it != known.end()) return it->second;
        const std::int32_t p = m.addPoint(float(x) / n, float(y) / n, float(z) / n);
        known.emplace(key, p);
        return p;
    };
    // Each side: an origin, two directions along it (u x v points outwards).
    const int sides[6][9] = {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, n, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1},
                             {0, n, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {n, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (const auto& s : sides)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                auto p = [&](int a, int b) {
                    return point(s[0] + a * s[3] + b * s[6], s[1] + a * s[4] + b * s[7], s[2] + a * s[5] + b * s[8]);
                };
                m.addTriangle(p(i, j), p(i + 1, j), p(i + 1, j + 1));
                m.addTriangle(p(i, j), p(i + 1, j + 1), p(i, j + 1));
            }
    return m;
}

// A torus around the z axis: a closed, everywhere curved mesh.
inline Mesh torus(int around, int tube, float radius = 1.0f, float tubeRadius = 0.35f) {
    Mesh m;
    m.name = "torus";
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            const double r = radius + tubeRadius * std::cos(v);
            m.addPoint(float(r * std::cos(u)), float(r * std::sin(u)), float(tubeRadius * std::sin(v)));
        }
    auto at = [&](int i, int j) { return std::int32_t((i % around) * tube + (j % tube)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            m.addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return m;
}

// How often every undirected edge is used.
inline std::map<std::pair<std::int32_t, std::int32_t>, int> edgeUses(const Mesh& m) {
    std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
    for (std::size_t t = 0; t < m.triangles.size(); t += 3)
        for (int j = 0; j < 3; ++j) {
            const std::int32_t a = m.triangles[t + j], b = m.triangles[t + (j + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    return uses;
}

inline int borderEdgeCount(const Mesh& m) {
    int n = 0;
    for (const auto& [edge, count] : edgeUses(m)) n += count == 1;
    return n;
}

inline std::array<float, 6> bounds(const Mesh& m) {
    std::array<float, 6> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (std::int32_t v : m.triangles)
        for (int i = 0; i < 3; ++i) {
            b[i] = std::min(b[i], m.points[std::size_t(v) * 3 + i]);
            b[3 + i] = std::max(b[3 + i], m.points[std::size_t(v) * 3 + i]);
        }
    return b;
}

// Unnormalised normal (p1 - p0) x (p2 - p1) of triangle t.
inline std::array<double, 3> normalOf(const Mesh& m, std::size_t t) {
    const float* p[3];
    for (int j = 0; j < 3; ++j) p[j] = &m.points[std::size_t(m.triangles[3 * t + j]) * 3];
    const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double v[3] = {double(p[2][0]) - p[1][0], double(p[2][1]) - p[1][1], double(p[2][2]) - p[1][2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

}  // namespace kinemo::reducetest
