#pragma once
// Simplifies a triangulated face set by collapsing points into a neighbour where the shape changes
// least, until a requested fraction of the triangles remains. Works on copies of the lists; the
// face set installs the result (FaceObject::reducePolygons).
#include <cstdint>
#include <vector>

#include "core/basic_object.h"
#include "core/report_level.h"
#include "geometry/matrix.h"
#include "geometry/vector.h"

namespace kinemo {

class PolygonReducer : public BasicObject {
public:
    static constexpr int kHistogramBins = 1000;
    static constexpr std::int32_t kCollapseLimit = 1000000;
    // What evaluatePoint returns for a point it collapsed.
    static constexpr float kCollapsed = 1.0e29f;

    // coordIndex holds triangles, each followed by -1 (longer faces are fanned). normalIndex and
    // normals may be null; a normalIndex not parallel to coordIndex is ignored. targetFraction is
    // the share of triangles to keep (the caller keeps it within (0, 1]).
    PolygonReducer(const VectorL& coordIndex, const VectorL* normalIndex, const MatrixF& points, const MatrixF* normals,
                   float targetFraction);

    // Further per-corner lists (texture points, colours per vertex) parallel to coordIndex; they
    // follow the corners as normalIndex does. Returns the number for cornerList, -1 when list is
    // not parallel. Add them before reduceIndices.
    int addCornerList(const VectorL& list);

    // Runs the reduction.
    void reduceIndices();

    // The reduced lists; points and normals no longer used are dropped. normalIndex and normals are
    // emptied when the face set had no normals.
    void getResult(VectorL& coordIndex, VectorL& normalIndex, MatrixF& points, MatrixF& normals) const;
    // A further corner list of the result, in the layout of coordIndex.
    void cornerList(int which, VectorL& out) const;
    // For every triangle of the result, the number of the face it came from (for colours per face).
    std::vector<std::int32_t> keptTriangles() const;

    // Error of removing point c into the cheapest neighbour it may go to; collapses c when the
    // error does not exceed threshold (a negative threshold never collapses) and then returns
    // kCollapsed. Negative for points that no triangle uses or that cannot move.
    float evaluatePoint(std::int32_t c, float threshold);

    // The logarithmic error histogram: 1000 bins from 1e-8 x maximum error to the maximum error.
    void clearHistogram();
    void addToHistogram(float error);
    std::int64_t histogramCount() const;
    std::int64_t histogramBin(int bin) const { return histogram_[std::size_t(bin)]; }
    // The error below which about fraction of the binned points lie; 1e20 when no bin reaches it.
    float findTresholdFromHistogramFraction(float fraction) const;

    std::int32_t trianglesNow() const { return trianglesNow_; }
    std::int32_t trianglesAtStart() const { return trianglesAtStart_; }
    float currentFraction() const { return currentFraction_; }
    float boundsVolume() const { return boundsVolume_; }
    float maximumError() const { return maxError_; }

    // Collapses done by the running (or last) reduction, over all reducers of the process.
    static std::int32_t collapseCount();
    static ReportLevel& reportLevel();

    // Drops the rows of rows that index does not name and renumbers index (-1 entries stay).
    static void compactifyIndexList(VectorL& index, MatrixF& rows);

private:
    void buildPointLists();
    void measureBounds();
    void updateNormalForTriangle(std::int32_t t);
    bool canCollapse(std::int32_t c, std::int32_t b);
    void collapse(std::int32_t c, std::int32_t b);
    void pruneDeadTriangles(std::int32_t p);
    // A fresh mark for stamp_ (marks start again from 1 when the counter wraps).
    std::uint32_t nextStamp();
    void layOut(const std::vector<std::int32_t>& perCorner, VectorL& out) const;

    std::vector<std::int32_t> tri_;     // three points per triangle
    std::vector<std::int32_t> source_;  // three positions in the given coordIndex per triangle
    std::vector<std::int32_t> face_;    // the given face every triangle came from
    std::int32_t sourceLength_ = 0;
    std::vector<std::uint8_t> alive_;
    std::vector<float> triNormal_;                    // unit normal per triangle
    std::vector<std::vector<std::int32_t>> corners_;  // normalIndex first when hasNormals_
    std::vector<float> points_;
    MatrixF normals_;
    bool hasNormals_ = false;
    std::int32_t pointCount_ = 0;

    float targetFraction_;
    float currentFraction_ = 1.0f;
    std::int32_t trianglesNow_ = 0, trianglesAtStart_ = 0, targetTriangles_ = 0;
    float threshold_ = -1.0f;
    float boundsVolume_ = 0.0f, largestFace_ = 0.0f;
    float minError_ = 0.0f, maxError_ = 0.0f;

    std::vector<std::vector<std::int32_t>> pointTriangles_;
    // Border neighbours of every point (the other ends of its border edges); points with more than
    // two, or on an edge of more than two triangles, are pinned.
    std::vector<std::vector<std::int32_t>> pointBorders_;
    std::vector<std::uint8_t> pinned_;
    std::vector<std::uint32_t> stamp_;
    std::vector<std::int32_t> edgeUses_;
    std::vector<std::int32_t> candidates_;
    std::vector<double> candidateCosts_;
    std::uint32_t stampNow_ = 0;
    std::vector<std::int64_t> histogram_ = std::vector<std::int64_t>(kHistogramBins, 0);
};

}  // namespace kinemo
