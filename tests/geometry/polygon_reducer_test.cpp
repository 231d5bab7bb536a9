#include "geometry/polygon_reducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "reduction_test_meshes.h"

namespace kinemo {
namespace {

using namespace reducetest;

Mesh reduced(const Mesh& m, float fraction) {
    const VectorL ci = m.coordIndex();
    const MatrixF pts = m.pointMatrix();
    PolygonReducer r(ci, nullptr, pts, nullptr, fraction);
    r.reduceIndices();
    VectorL outIndex, outNormalIndex;
    MatrixF outPoints, outNormals;
    r.getResult(outIndex, outNormalIndex, outPoints, outNormals);
    return Mesh::fromLists(outIndex, outPoints);
}

struct ClosedCase {
    Mesh mesh;
    float fraction;
};

class ClosedMeshReduction : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedMeshReduction, StaysClosedKeepsItsBoundsAndReachesTheFraction) {
    const Mesh& before = GetParam().mesh;
    const float fraction = GetParam().fraction;
    ASSERT_EQ(borderEdgeCount(before), 0);
    const Mesh after = reduced(before, fraction);

    // Closed and manifold: every edge between exactly two triangles.
    for (const auto& [edge, uses] : edgeUses(after)) ASSERT_EQ(uses, 2) << edge.first << "-" << edge.second;
    const auto b0 = bounds(before), b1 = bounds(after);
    for (int i = 0; i < 3; ++i) {
        const float extent = b0[3 + i] - b0[i];
        EXPECT_NEAR(b1[i], b0[i], 0.01f * extent) << "axis " << i;
        EXPECT_NEAR(b1[3 + i], b0[3 + i], 0.01f * extent) << "axis " << i;
    }
    const double wanted = double(fraction) * before.triangleCount();
    EXPECT_NEAR(after.triangleCount(), wanted, std::max(0.02 * wanted, 2.0));
}

// Names for the parameterised cases: mesh and percentage.
std::string caseName(const testing::TestParamInfo<ClosedCase>& info) {
    return info.param.mesh.name + "To" + std::to_string(int(std::lround(info.param.fraction * 100))) + "Percent";
}

INSTANTIATE_TEST_SUITE_P(PolygonReducer, ClosedMeshReduction,
                         testing::Values(ClosedCase{cubeSurface(24), 0.5f}, ClosedCase{cubeSurface(24), 0.1f},
                                         ClosedCase{cubeSurface(24), 0.02f}, ClosedCase{torus(96, 48), 0.5f},
                                         ClosedCase{torus(96, 48), 0.1f}, ClosedCase{torus(200, 100), 0.05f}),
                         caseName);

TEST(PolygonReducer, ChangesNothingWhenAReducedSetIsReducedByOne) {
    const Mesh once = reduced(torus(64, 32), 0.2f);
    const Mesh again = reduced(once, 1.0f);
    EXPECT_EQ(again.triangles, once.triangles);
    EXPECT_EQ(again.points, once.points);
}

TEST(PolygonReducer, HalvesAFlatPlateAndKeepsItsBorder) {
    // A flat part has no bounds volume: the errors and their histogram need a floor, or the border
    // points would cost nothing and wander inwards.
    for (float fraction : {0.9f, 0.5f}) {
        const Mesh before = plate(30);
        const Mesh after = reduced(before, fraction);
        const double wanted = double(fraction) * before.triangleCount();
        EXPECT_NEAR(after.triangleCount(), wanted, 0.02 * wanted) << fraction;
        std::set<std::array<float, 3>> borderBefore, borderAfter;
        auto collect = [](const Mesh& m, std::set<std::array<float, 3>>& out) {
            for (const auto& [edge, uses] : edgeUses(m)) {
                if (uses != 1) continue;
                for (std::int32_t p : {edge.first, edge.second})
                    out.insert({m.points[std::size_t(p) * 3], m.points[std::size_t(p) * 3 + 1],
                                m.points[std::size_t(p) * 3 + 2]});
            }
        };
        collect(before, borderBefore);
        collect(after, borderAfter);
        EXPECT_EQ(borderAfter, borderBefore) << fraction;
        for (std::size_t t = 0; t < after.triangles.size() / 3; ++t) EXPECT_GT(normalOf(after, t)[2], 0.0) << t;
    }
}

TEST(PolygonReducer, CountsEveryErrorInABinOfItsRange) {
    const Mesh m = cubeSurface(4);
    const VectorL ci = m.coordIndex();
    const MatrixF pts = m.pointMatrix();
    PolygonReducer r(ci, nullptr, pts, nullptr, 1.0f);
    r.reduceIndices();  // measures the bounds, collapses nothing
    ASSERT_GT(r.maximumError(), 0.0f);
    const float top = r.maximumError();
    r.clearHistogram();
    for (float e : {0.0f, 1.0e-38f, std::nanf(""), -1.0f, top * 0.5f, top, top * 10.0f, PolygonReducer::kCollapsed})
        r.addToHistogram(e);
    EXPECT_EQ(r.histogramCount(), 8);
    EXPECT_EQ(r.histogramBin(0), 4);
    EXPECT_EQ(r.histogramBin(PolygonReducer::kHistogramBins - 1), 3);
    // The threshold below which a share of the points lies: the lowest bin already holds half, and
    // its upper edge lets them all through.
    EXPECT_NEAR(r.findTresholdFromHistogramFraction(0.25f), 1.0e-8 * std::pow(10.0, 0.008) * top, 1.0e-12f * top);
    EXPECT_LT(r.findTresholdFromHistogramFraction(0.55f), top);
    EXPECT_EQ(r.findTresholdFromHistogramFraction(1.0f), 1.0e20f);
}

TEST(PolygonReducer, CountsTheCollapsesOfEachRunFromZero) {
    // The process-wide count ends a run at its limit; carried over, it would starve later face sets.
    const Mesh m = torus(40, 20);
    reduced(m, 0.3f);
    const std::int32_t first = PolygonReducer::collapseCount();
    ASSERT_GT(first, 0);
    reduced(m, 0.3f);
    EXPECT_EQ(PolygonReducer::collapseCount(), first);
}

// A flat star with a point in its middle: every neighbour the middle point could move to lies
// where some of its triangles would turn over.
Mesh star() {
    Mesh m;
    m.name = "star";
    const double pi = 3.14159265358979323846;
    const std::int32_t middle = m.addPoint(0, 0, 0);
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? 0.15 : 1.0, a = 2 * pi * k / 10;
        m.addPoint(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
    }
    for (int k = 0; k < 10; ++k) m.addTriangle(middle, 1 + k, 1 + (k + 1) % 10);
    return m;
}

TEST(PolygonReducer, NeverTurnsARemainingTriangleOver) {
    for (float fraction : {0.8f, 0.5f, 0.1f}) {
        const Mesh after = reduced(star(), fraction);
        ASSERT_GT(after.triangleCount(), 0);
        for (std::size_t t = 0; t < after.triangles.size() / 3; ++t)
            EXPECT_GT(normalOf(after, t)[2], 0.0) << "triangle " << t << " at " << fraction;
    }
    // On a curved closed surface every triangle keeps facing outwards.
    const Mesh ring = reduced(torus(60, 30), 0.1f);
    for (std::size_t t = 0; t < ring.triangles.size() / 3; ++t) {
        const auto n = normalOf(ring, t);
        double p[3] = {0, 0, 0};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) p[i] += ring.points[std::size_t(ring.triangles[3 * t + j]) * 3 + i] / 3.0;
        const double r = std::hypot(p[0], p[1]);
        // Outwards: away from the tube's centre line.
        const double out[3] = {p[0] - p[0] / r, p[1] - p[1] / r, p[2]};
        EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0.0) << t;
    }
}

TEST(PolygonReducer, KeepsTheOutlineOfAFlatDiscWhenTheTargetWouldCutIt) {
    // Every rim point of a 64-sided disc costs more than the maximum error: only the middle point
    // may go, and the disc keeps its area.
    Mesh disc;
    const double pi = 3.14159265358979323846;
    const std::int32_t middle = disc.addPoint(0, 0, 0);
    for (int k = 0; k < 64; ++k)
        disc.addPoint(float(std::cos(2 * pi * k / 64)), float(std::sin(2 * pi * k / 64)), 0.0f);
    for (int k = 0; k < 64; ++k) disc.addTriangle(middle, 1 + k, 1 + (k + 1) % 64);
    auto area = [](const Mesh& m) {
        double sum = 0.0;
        for (std::size_t t = 0; t < m.triangles.size() / 3; ++t) sum += 0.5 * normalOf(m, t)[2];
        return sum;
    };
    const Mesh after = reduced(disc, 0.05f);
    EXPECT_LT(after.triangleCount(), disc.triangleCount());
    EXPECT_NEAR(area(after), area(disc), 1e-5);
}

TEST(PolygonReducer, StopsAtOneTriangleAndAtASolidItCannotFold) {
    Mesh quad;
    quad.name = "quad";
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) quad.addPoint(float(x), float(y), 0.0f);
    quad.addTriangle(0, 1, 2);
    quad.addTriangle(0, 2, 3);
    EXPECT_GE(reduced(quad, 0.1f).triangleCount(), 1);

    // Every collapse of a tetrahedron would leave two faces back to back: no point moves, and the
    // pass in which nothing collapses ends the run.
    Mesh tetra;
    tetra.name = "tetra";
    tetra.addPoint(0, 0, 0);
    tetra.addPoint(1, 0, 0);
    tetra.addPoint(0, 1, 0);
    tetra.addPoint(0, 0, 1);
    tetra.addTriangle(0, 2, 1);
    tetra.addTriangle(0, 1, 3);
    tetra.addTriangle(0, 3, 2);
    tetra.addTriangle(1, 2, 3);
    EXPECT_EQ(reduced(tetra, 0.1f).triangleCount(), 4);
}

TEST(PolygonReducer, HandsBackValidListsForAnyTriangleSoup) {
    // Few points and many triangles: edges of three or more triangles, repeated and turned
    // triangles, unused points, indices past the points, polygons of more than three corners.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int pointCount = 3 + int(random() % 30);
        MatrixF pts(pointCount, 3);
        for (std::int32_t i = 0; i < pts.elementCount(); ++i) pts.data()[i] = float(random() % 5) * 0.5f;
        VectorL ci, ni;
        const int faces = 1 + int(random() % 80);
        for (int f = 0; f < faces; ++f) {
            if (f > 0) {
                ci.push(-1);
                ni.push(-1);
            }
            const int corners = 3 + int(random() % 3 == 0 ? random() % 3 : 0);
            for (int k = 0; k < corners; ++k) {
                ci.push(std::int32_t(random() % (pointCount + 1)));
                ni.push(std::int32_t(random() % 4));
            }
        }
        MatrixF normals(4, 3);
        const float fraction = 0.05f + float(random() % 100) / 100.0f;
        PolygonReducer r(ci, round % 2 ? &ni : nullptr, pts, round % 2 ? &normals : nullptr, fraction);
        r.reduceIndices();
        VectorL outIndex, outNormalIndex;
        MatrixF outPoints, outNormals;
        r.getResult(outIndex, outNormalIndex, outPoints, outNormals);
        ASSERT_LE(r.trianglesNow(), r.trianglesAtStart()) << round;
        ASSERT_EQ(outIndex.count(), r.trianglesNow() > 0 ? 4 * r.trianglesNow() - 1 : 0) << round;
        for (std::int32_t i = 0; i < outIndex.count(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(outIndex[i], -1) << round;
                continue;
            }
            ASSERT_GE(outIndex[i], 0) << round;
            ASSERT_LT(outIndex[i], outPoints.rows()) << round;
        }
        for (std::int32_t t = 0; t + 2 < outIndex.count(); t += 4)
            ASSERT_TRUE(outIndex[t] != outIndex[t + 1] && outIndex[t + 1] != outIndex[t + 2] &&
                        outIndex[t] != outIndex[t + 2])
                << round;
        if (round % 2) {
            ASSERT_EQ(outNormalIndex.count(), outIndex.count()) << round;
            for (std::int32_t i = 0; i < outNormalIndex.count(); ++i) {
                if (i % 4 == 3) continue;
                ASSERT_LT(outNormalIndex[i], outNormals.rows()) << round;
            }
        }
    }
}

TEST(PolygonReducer, CompactsRowsNoIndexNames) {
    VectorL index;
    for (std::int32_t v : {4, 2, -1, 4}) index.push(v);
    MatrixF rows(5, 3);
    for (std::int32_t r = 0; r < 5; ++r) rows.at(r, 0) = float(r);
    PolygonReducer::compactifyIndexList(index, rows);
    ASSERT_EQ(rows.rows(), 2);
    EXPECT_EQ(rows.at(0, 0), 2.0f);
    EXPECT_EQ(rows.at(1, 0), 4.0f);
    EXPECT_EQ(std::vector<std::int32_t>(index.begin(), index.end()), (std::vector<std::int32_t>{1, 0, -1, 1}));
}

TEST(PolygonReducer, CarriesTheCornersNormalsAlong) {
    // A torus with one normal per point: every corner's normal must still be its point's normal.
    const Mesh m = torus(48, 24);
    const VectorL ci = m.coordIndex();
    const MatrixF pts = m.pointMatrix();
    MatrixF normals(pts.rows(), 3);
    for (std::int32_t r = 0; r < pts.rows(); ++r) {
        const float* p = pts.row(r);
        const double len = std::hypot(p[0], p[1]);
        const double out[3] = {p[0] - p[0] / len, p[1] - p[1] / len, p[2]};
        const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int i = 0; i < 3; ++i) normals.at(r, i) = float(out[i] / l);
    }
    PolygonReducer r(ci, &ci, pts, &normals, 0.2f);
    r.reduceIndices();
    VectorL outIndex, outNormalIndex;
    MatrixF outPoints, outNormals;
    r.getResult(outIndex, outNormalIndex, outPoints, outNormals);
    ASSERT_EQ(outNormalIndex.count(), outIndex.count());
    EXPECT_LE(outNormals.rows(), normals.rows());
    for (std::int32_t i = 0; i < outIndex.count(); ++i) {
        if (outIndex[i] < 0) continue;
        const float* p = outPoints.row(outIndex[i]);
        const float* n = outNormals.row(outNormalIndex[i]);
        const double len = std::hypot(p[0], p[1]);
        const double out[3] = {p[0] - p[0] / len, p[1] - p[1] / len, p[2]};
        const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        EXPECT_NEAR(n[0] * out[0] / l + n[1] * out[1] / l + n[2] * out[2] / l, 1.0, 1e-4) << i;
    }
}

}  // namespace
}  // namespace kinemo
