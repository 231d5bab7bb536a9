// The polygon reducer on a million triangles: the time to reach 10 %, and the geometric error of
// the result (mean and largest distance of the original points to the reduced surface), beside
// meshoptimizer's simplifier at the same triangle count when the build has it.
#include "geometry/polygon_reducer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef KINEMO_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

using namespace kinemo;

struct Mesh {
    std::vector<float> points;
    std::vector<std::int32_t> triangles;  // 3 per triangle
};

// A closed torus with ripples of several sizes, about 2 x around x tube triangles: curved
// everywhere, with detail the reduction has to choose between.
Mesh bumpyTorus(int around, int tube) {
    Mesh m;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            const double ripple = 0.03 * std::sin(7 * u) * std::sin(5 * v) + 0.01 * std::sin(31 * u + 3 * v);
            const double t = 0.35 + ripple, r = 1.0 + t * std::cos(v);
            m.points.insert(m.points.end(), {float(r * std::cos(u)), float(r * std::sin(u)), float(t * std::sin(v))});
        }
    auto at = [&](int i, int j) { return std::int32_t((i % around) * tube + (j % tube)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            m.triangles.insert(m.triangles.end(),
                               {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return m;
}

const Mesh& millionTriangles() {
    static const Mesh m = bumpyTorus(1000, 500);
    return m;
}

// Distances of points to the nearest triangle of a mesh, through a uniform grid of cells.
class SurfaceDistance {
public:
    SurfaceDistance(const std::vector<float>& points, const std::vector<std::int32_t>& triangles)
        : p_(points), t_(triangles) {
        for (int i = 0; i < 3; ++i) {
            lo_[i] = 1e30f;
            hi_[i] = -1e30f;
        }
        for (std::int32_t v : t_)
            for (int i = 0; i < 3; ++i) {
                lo_[i] = std::min(lo_[i], p_[std::size_t(v) * 3 + i]);
                hi_[i] = std::max(hi_[i], p_[std::size_t(v) * 3 + i]);
            }
        const double volume = std::max(1e-12, double(hi_[0] - lo_[0]) * (hi_[1] - lo_[1]) * (hi_[2] - lo_[2]));
        cell_ = float(std::cbrt(volume / std::max<double>(1.0, double(t_.size() / 3))) * 2.0);
        for (int i = 0; i < 3; ++i) n_[i] = std::max(1, int((hi_[i] - lo_[i]) / cell_) + 1);
        cells_.assign(std::size_t(n_[0]) * n_[1] * n_[2], {});
        for (std::size_t t = 0; t < t_.size() / 3; ++t) {
            int a[3], b[3];
            for (int i = 0; i < 3; ++i) {
                float mn = 1e30f, mx = -1e30f;
                for (int j = 0; j < 3; ++j) {
                    const float c = p_[std::size_t(t_[3 * t + j]) * 3 + i];
                    mn = std::min(mn, c);
                    mx = std::max(mx, c);
                }
                a[i] = cellOf(mn, i);
                b[i] = cellOf(mx, i);
            }
            for (int x = a[0]; x <= b[0]; ++x)
                for (int y = a[1]; y <= b[1]; ++y)
                    for (int z = a[2]; z <= b[2]; ++z) cells_[index(x, y, z)].push_back(std::int32_t(t));
        }
    }

    double distance(const float* q) const {
        const int c[3] = {cellOf(q[0], 0), cellOf(q[1], 1), cellOf(q[2], 2)};
        double best = 1e30;
        for (int ring = 0; ring < std::max({n_[0], n_[1], n_[2]}); ++ring) {
            for (int x = c[0] - ring; x <= c[0] + ring; ++x)
                for (int y = c[1] - ring; y <= c[1] + ring; ++y)
                    for (int z = c[2] - ring; z <= c[2] + ring; ++z) {
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != ring) continue;
                        if (x < 0 || y < 0 || z < 0 || x >= n_[0] || y >= n_[1] || z >= n_[2]) continue;
                        for (std::int32_t t : cells_[index(x, y, z)]) best = std::min(best, toTriangle(q, t));
                    }
            // Anything in a further ring is at least ring cells away.
            if (best <= double(ring) * cell_) break;
        }
        return best;
    }

private:
    int cellOf(float v, int axis) const { return std::clamp(int((v - lo_[axis]) / cell_), 0, n_[axis] - 1); }
    std::size_t index(int x, int y, int z) const { return (std::size_t(z) * n_[1] + y) * n_[0] + x; }

    // Distance from q to triangle t (Ericson's closest point on a triangle).
    double toTriangle(const float* q, std::int32_t t) const {
        using V = std::array<double, 3>;
        auto P = [&](int j) {
            const float* s = &p_[std::size_t(t_[3 * std::size_t(t) + j]) * 3];
            return V{s[0], s[1], s[2]};
        };
        const V a = P(0), b = P(1), c = P(2), p{q[0], q[1], q[2]};
        auto sub = [](V x, V y) { return V{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
        auto dot = [](V x, V y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        auto dist = [&](V x) {
            const V d = sub(p, x);
            return std::sqrt(dot(d, d));
        };
        auto lerp = [](V x, V y, double s) {
            return V{x[0] + s * (y[0] - x[0]), x[1] + s * (y[1] - x[1]), x[2] + s * (y[2] - x[2])};
        };
        const V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0) return dist(a);
        const V bp = sub(p, b);
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3) return dist(b);
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0) return dist(lerp(a, b, d1 / (d1 - d3)));
        const V cp = sub(p, c);
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6) return dist(c);
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0) return dist(lerp(a, c, d2 / (d2 - d6)));
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return dist(lerp(b, c, (d4 - d3) / ((d4 - d3) + (d5 - d6))));
        const double denom = 1.0 / (va + vb + vc);
        const double v = vb * denom, w = vc * denom;
        return dist(V{a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w});
    }

    const std::vector<float>& p_;
    const std::vector<std::int32_t>& t_;
    float lo_[3], hi_[3];
    float cell_ = 1.0f;
    int n_[3] = {1, 1, 1};
    std::vector<std::vector<std::int32_t>> cells_;
};

// Mean and largest distance of every original point to the reduced surface, relative to the
// diagonal of the bounds, into the benchmark's counters.
void reportError(benchmark::State& state, const Mesh& original, const Mesh& reduced) {
    const SurfaceDistance surface(reduced.points, reduced.triangles);
    double sum = 0.0, largest = 0.0;
    const std::size_t n = original.points.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = surface.distance(&original.points[i * 3]);
        sum += d;
        largest = std::max(largest, d);
    }
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], original.points[i * 3 + k]);
            hi[k] = std::max(hi[k], original.points[i * 3 + k]);
        }
    const double diagonal =
        std::sqrt(double(hi[0] - lo[0]) * (hi[0] - lo[0]) + double(hi[1] - lo[1]) * (hi[1] - lo[1]) +
                  double(hi[2] - lo[2]) * (hi[2] - lo[2]));
    state.counters["triangles"] = double(reduced.triangles.size() / 3);
    state.counters["meanError"] = sum / double(n) / diagonal;
    state.counters["maxError"] = largest / diagonal;
}

Mesh reduceWithOurs(const Mesh& m, float fraction) {
    VectorL ci;
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        if (t > 0) ci.push(-1);
        for (int j = 0; j < 3; ++j) ci.push(m.triangles[t + j]);
    }
    MatrixF pts(std::int32_t(m.points.size() / 3), 3);
    std::copy(m.points.begin(), m.points.end(), pts.data());
    PolygonReducer reducer(ci, nullptr, pts, nullptr, fraction);
    reducer.reduceIndices();
    VectorL outIndex, outNormalIndex;
    MatrixF outPoints, outNormals;
    reducer.getResult(outIndex, outNormalIndex, outPoints, outNormals);
    Mesh out;
    out.points.assign(outPoints.data(), outPoints.data() + outPoints.elementCount());
    for (std::int32_t v : outIndex)
        if (v >= 0) out.triangles.push_back(v);
    return out;
}

void BM_ReduceMillionTrianglesTo10Percent(benchmark::State& state) {
    const Mesh& m = millionTriangles();
    Mesh result;
    for (auto _ : state) {
        result = reduceWithOurs(m, 0.1f);
        benchmark::DoNotOptimize(result.triangles.data());
    }
    reportError(state, m, result);
}
BENCHMARK(BM_ReduceMillionTrianglesTo10Percent)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef KINEMO_HAVE_MESHOPTIMIZER
void BM_MeshoptimizerMillionTrianglesTo10Percent(benchmark::State& state) {
    const Mesh& m = millionTriangles();
    // The same triangle count as our reduction reaches.
    const std::size_t target = std::size_t(std::lround(0.1 * double(m.triangles.size() / 3))) * 3;
    std::vector<unsigned int> in(m.triangles.begin(), m.triangles.end()), out(in.size());
    Mesh result;
    for (auto _ : state) {
        const std::size_t n = meshopt_simplify(out.data(), in.data(), in.size(), m.points.data(), m.points.size() / 3,
                                               3 * sizeof(float), target, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
        result.points = m.points;
        result.triangles.assign(out.begin(), out.begin() + std::ptrdiff_t(n));
    }
    reportError(state, m, result);
}
BENCHMARK(BM_MeshoptimizerMillionTrianglesTo10Percent)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
