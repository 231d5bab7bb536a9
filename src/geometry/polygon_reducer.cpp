#include "geometry/polygon_reducer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/numbers.h"

namespace kinemo {

namespace {

std::atomic<std::int32_t> gCollapseCount{0};

// Rotating a remaining triangle's normal by more than about 78 degrees counts as turning it over:
// such a collapse folds the surface onto itself.
constexpr double kMinNormalCosine = 0.2;
// A border edge costs this share of the maximum error: just above what flat inner points cost.
constexpr double kBorderShare = 1.0e-7;
// A border point that slides opens a gap to the part next to it, which shows more than a dent of
// the same volume: its cost is weighted up.
constexpr double kBorderWeight = 100.0;
// The histogram spans eight decades below the maximum error.
constexpr double kHistogramDecades = 8.0;

inline void sub(const float* a, const float* b, double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = double(a[i]) - double(b[i]);
}
inline void crossD(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dotD(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Unnormalised normal of the triangle p1 p2 p3: (p2 - p1) x (p3 - p2).
inline void triangleNormal(const float* p1, const float* p2, const float* p3, double out[3]) {
    double a[3], b[3];
    sub(p2, p1, a);
    sub(p3, p2, b);
    crossD(a, b, out);
}

}  // namespace

ReportLevel& PolygonReducer::reportLevel() {
    static ReportLevel level{"PolygonReducerReportLevel"};
    return level;
}

std::int32_t PolygonReducer::collapseCount() { return gCollapseCount.load(std::memory_order_relaxed); }

PolygonReducer::PolygonReducer(const VectorL& coordIndex, const VectorL* normalIndex, const MatrixF& points,
                               const MatrixF* normals, float targetFraction)
    : targetFraction_(targetFraction) {
    reportLevel().readOnce();
    pointCount_ = points.columns() >= 3 ? points.rows() : 0;
    points_.resize(std::size_t(pointCount_) * 3);
    for (std::int32_t r = 0; r < pointCount_; ++r)
        for (int i = 0; i < 3; ++i) points_[std::size_t(r) * 3 + i] = points.row(r)[i];

    const std::int32_t n = coordIndex.count();
    sourceLength_ = n;
    // Faces are fanned; triangles with a point index outside the points or a repeated corner are
    // left out, as drawing shows nothing of them.
    const std::int32_t* ci = coordIndex.data();
    std::int32_t face = 0;
    for (std::int32_t i = 0, start = 0; i <= n; ++i) {
        if (i < n && ci[i] >= 0) continue;
        for (std::int32_t k = start + 1; k + 1 < i; ++k) {
            const std::int32_t at[3] = {start, k, k + 1};
            const std::int32_t a = ci[at[0]], b = ci[at[1]], c = ci[at[2]];
            if (a >= pointCount_ || b >= pointCount_ || c >= pointCount_ || a == b || b == c || a == c) continue;
            for (int j = 0; j < 3; ++j) {
                tri_.push_back(ci[at[j]]);
                source_.push_back(at[j]);
            }
            face_.push_back(face);
        }
        if (i > start || i < n) ++face;
        start = i + 1;
    }
    trianglesAtStart_ = trianglesNow_ = std::int32_t(tri_.size() / 3);
    alive_.assign(std::size_t(trianglesNow_), 1);
    hasNormals_ = normals && normalIndex && normalIndex->count() == n && normals->columns() >= 3;
    if (hasNormals_) {
        normals_.copyFrom(normals);
        addCornerList(*normalIndex);
    }
}

int PolygonReducer::addCornerList(const VectorL& list) {
    if (list.count() != sourceLength_) return -1;
    std::vector<std::int32_t> perCorner(source_.size());
    for (std::size_t k = 0; k < source_.size(); ++k) perCorner[k] = list[source_[k]];
    corners_.push_back(std::move(perCorner));
    return int(corners_.size()) - (hasNormals_ ? 2 : 1);
}

void PolygonReducer::buildPointLists() {
    const std::int32_t triangles = trianglesAtStart_;
    pointTriangles_.assign(std::size_t(pointCount_), {});
    std::vector<std::int32_t> uses(std::size_t(pointCount_), 0);
    for (std::int32_t v : tri_) ++uses[std::size_t(v)];
    for (std::int32_t p = 0; p < pointCount_; ++p)
        pointTriangles_[std::size_t(p)].reserve(std::size_t(uses[std::size_t(p)]));
    for (std::int32_t t = 0; t < triangles; ++t)
        for (int j = 0; j < 3; ++j) pointTriangles_[std::size_t(tri_[std::size_t(t) * 3 + j])].push_back(t);

    triNormal_.assign(std::size_t(triangles) * 3, 0.0f);
    for (std::int32_t t = 0; t < triangles; ++t) updateNormalForTriangle(t);

    // Border edges belong to one triangle. A point with other than two border edges, or on an edge
    // of more than two triangles, is where surfaces meet in a way a collapse cannot keep: pinned.
    pointBorders_.assign(std::size_t(pointCount_), {});
    pinned_.assign(std::size_t(pointCount_), 0);
    stamp_.assign(std::size_t(pointCount_), 0);
    edgeUses_.assign(std::size_t(pointCount_), 0);
    std::vector<std::int32_t> around;
    for (std::int32_t a = 0; a < pointCount_; ++a) {
        const auto& list = pointTriangles_[std::size_t(a)];
        if (list.empty()) continue;
        nextStamp();
        around.clear();
        for (std::int32_t t : list) {
            for (int j = 0; j < 3; ++j) {
                const std::int32_t v = tri_[std::size_t(t) * 3 + j];
                if (v == a) continue;
                if (stamp_[std::size_t(v)] != stampNow_) {
                    stamp_[std::size_t(v)] = stampNow_;
                    edgeUses_[std::size_t(v)] = 0;
                    around.push_back(v);
                }
                ++edgeUses_[std::size_t(v)];
            }
        }
        for (std::int32_t v : around) {
            const std::int32_t uses = edgeUses_[std::size_t(v)];
            if (uses == 1) pointBorders_[std::size_t(a)].push_back(v);
            if (uses > 2) pinned_[std::size_t(a)] = 1;
        }
        if (!pointBorders_[std::size_t(a)].empty() && pointBorders_[std::size_t(a)].size() != 2)
            pinned_[std::size_t(a)] = 1;
    }
}

void PolygonReducer::measureBounds() {
    float lo[3] = {1.0e30f, 1.0e30f, 1.0e30f}, hi[3] = {-1.0e30f, -1.0e30f, -1.0e30f};
    for (std::int32_t v : tri_) {
        const float* p = &points_[std::size_t(v) * 3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    double e[3] = {0, 0, 0};
    if (!tri_.empty())
        for (int i = 0; i < 3; ++i) e[i] = double(hi[i]) - lo[i];
    const double largestExtent = std::max({e[0], e[1], e[2]});
    largestFace_ = float(std::max({e[0] * e[1], e[1] * e[2], e[0] * e[2]}));
    // A flat or thin part has (nearly) no volume; without a floor every error and the histogram's
    // range would be zero, and border points would cost nothing to move.
    const double floorVolume = std::max(1.0e-6 * largestExtent * largestExtent * largestExtent, 1.0e-30);
    boundsVolume_ = float(std::max(e[0] * e[1] * e[2], floorVolume));
    minError_ = 0.0f;
    maxError_ = 0.1f * boundsVolume_;
}

void PolygonReducer::updateNormalForTriangle(std::int32_t t) {
    const std::int32_t* v = &tri_[std::size_t(t) * 3];
    const float *p1 = &points_[std::size_t(v[0]) * 3], *p2 = &points_[std::size_t(v[1]) * 3],
                *p3 = &points_[std::size_t(v[2]) * 3];
    double nrm[3];
    triangleNormal(p1, p2, p3, nrm);
    const double len = std::sqrt(dotD(nrm, nrm));
    float* out = &triNormal_[std::size_t(t) * 3];
    if (!(len > 1.0e-30)) {
        if (reportLevel().reaches(6))
            logLine(formatC(
                "PolygonReducer.updateNormalForTriangle found singular points p1:%f %f %f,p2:%f %f %f,p3:%f %f %f",
                p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], p3[0], p3[1], p3[2]));
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = float(nrm[i] / len);
}

std::uint32_t PolygonReducer::nextStamp() {
    if (++stampNow_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        stampNow_ = 1;
    }
    return stampNow_;
}

void PolygonReducer::pruneDeadTriangles(std::int32_t p) {
    auto& list = pointTriangles_[std::size_t(p)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](std::int32_t t) { return !alive_[std::size_t(t)]; }),
               list.end());
}

float PolygonReducer::evaluatePoint(std::int32_t c, float threshold) {
    if (c < 0 || c >= pointCount_ || pinned_[std::size_t(c)]) return -1.0f;
    pruneDeadTriangles(c);
    const auto& list = pointTriangles_[std::size_t(c)];
    if (list.empty()) return -1.0f;
    const auto& borders = pointBorders_[std::size_t(c)];
    // Border points are dearer than inner ones: a share of the maximum error per border edge, so
    // that inner points of equal error go first. CAD exports often have nothing but border points
    // (faces triangulated from their outlines, parts cut where the colour changes), so a border
    // point may still slide along its border; what it then costs is the area it cuts off the
    // outline times the distance it moves, weighted up (kBorderWeight).
    const double borderCost = double(borders.size()) * kBorderShare * double(maxError_);

    // A border point may only slide along its border; an inner point may go to any neighbour.
    candidates_.clear();
    if (!borders.empty()) {
        candidates_.assign(borders.begin(), borders.end());
    } else {
        nextStamp();
        stamp_[std::size_t(c)] = stampNow_;
        for (std::int32_t t : list)
            for (int j = 0; j < 3; ++j) {
                const std::int32_t v = tri_[std::size_t(t) * 3 + j];
                if (stamp_[std::size_t(v)] != stampNow_) {
                    stamp_[std::size_t(v)] = stampNow_;
                    candidates_.push_back(v);
                }
            }
    }
    const float* pc = &points_[std::size_t(c) * 3];
    candidateCosts_.resize(candidates_.size());
    for (std::size_t k = 0; k < candidates_.size(); ++k) {
        const float* pb = &points_[std::size_t(candidates_[k]) * 3];
        double cb[3];
        sub(pc, pb, cb);
        double sum = 0.0;
        for (std::int32_t t : list) {
            const std::int32_t* v = &tri_[std::size_t(t) * 3];
            const int at = v[0] == c ? 0 : v[1] == c ? 1 : 2;
            const float* e1 = &points_[std::size_t(v[(at + 1) % 3]) * 3];
            const float* e2 = &points_[std::size_t(v[(at + 2) % 3]) * 3];
            double be1[3], e1e2[3], x[3];
            sub(pb, e1, be1);
            sub(e1, e2, e1e2);
            crossD(cb, be1, x);
            sum += std::fabs(dotD(x, e1e2)) / 8.0;
        }
        if (borders.size() == 2) {
            const std::int32_t x = borders[0] == candidates_[k] ? borders[1] : borders[0];
            double cx[3], area[3];
            sub(pc, &points_[std::size_t(x) * 3], cx);
            crossD(cb, cx, area);
            sum += kBorderWeight * 0.5 * std::sqrt(dotD(area, area)) * std::sqrt(dotD(cb, cb));
        }
        candidateCosts_[k] = sum;
    }
    // Cheapest neighbour first.
    for (std::size_t i = 1; i < candidates_.size(); ++i)
        for (std::size_t k = i; k > 0 && candidateCosts_[k] < candidateCosts_[k - 1]; --k) {
            std::swap(candidateCosts_[k], candidateCosts_[k - 1]);
            std::swap(candidates_[k], candidates_[k - 1]);
        }
    // The error is that of the cheapest neighbour c may go to now: counting moves the surface or
    // the flip test forbids would set the next threshold where nothing can collapse, and end the
    // reduction early.
    for (std::size_t k = 0; k < candidates_.size(); ++k) {
        if (!canCollapse(c, candidates_[k])) continue;
        const double error = candidateCosts_[k] + borderCost;
        if (threshold < 0.0f || error > double(threshold)) return float(std::min(error, 1.0e28));
        collapse(c, candidates_[k]);
        return kCollapsed;
    }
    return -1.0f;
}

bool PolygonReducer::canCollapse(std::int32_t c, std::int32_t b) {
    if (pinned_[std::size_t(b)]) return false;
    pruneDeadTriangles(b);
    const auto& aroundC = pointTriangles_[std::size_t(c)];
    const auto& aroundB = pointTriangles_[std::size_t(b)];
    const bool border = !pointBorders_[std::size_t(c)].empty();
    int shared = 0;
    for (std::int32_t t : aroundC) {
        const std::int32_t* v = &tri_[std::size_t(t) * 3];
        shared += v[0] == b || v[1] == b || v[2] == b;
    }
    if (shared != (border ? 1 : 2)) return false;
    if (border) {
        // Sliding c into b must not close a hole of three border edges onto itself.
        const auto& bordersC = pointBorders_[std::size_t(c)];
        const std::int32_t x = bordersC[0] == b ? bordersC[1] : bordersC[0];
        for (std::int32_t v : pointBorders_[std::size_t(b)])
            if (v == x) return false;
    }
    // A border point on one triangle (an ear) may go with its triangle, which cuts the ear off the
    // outline; a tetrahedron would fold into a sheet of two faces.
    if (!border && aroundC.size() <= 3 && aroundB.size() <= 3) return false;
    // The link condition: c and b may share no neighbour but the far corners of their common
    // triangles, or the collapse pinches the surface into an edge of more than two triangles.
    const std::uint32_t ofC = nextStamp();
    for (std::int32_t t : aroundC)
        for (int j = 0; j < 3; ++j) stamp_[std::size_t(tri_[std::size_t(t) * 3 + j])] = ofC;
    const std::uint32_t counted = nextStamp();
    stamp_[std::size_t(c)] = counted;
    stamp_[std::size_t(b)] = counted;
    int common = 0;
    for (std::int32_t t : aroundB)
        for (int j = 0; j < 3; ++j) {
            const std::int32_t v = tri_[std::size_t(t) * 3 + j];
            if (stamp_[std::size_t(v)] == ofC) {
                stamp_[std::size_t(v)] = counted;
                ++common;
            }
        }
    if (common != shared) return false;
    // No remaining triangle may turn over or lose its area.
    const float* pb = &points_[std::size_t(b) * 3];
    for (std::int32_t t : aroundC) {
        const std::int32_t* v = &tri_[std::size_t(t) * 3];
        if (v[0] == b || v[1] == b || v[2] == b) continue;
        const float* p[3];
        for (int j = 0; j < 3; ++j) p[j] = v[j] == c ? pb : &points_[std::size_t(v[j]) * 3];
        double nrm[3];
        triangleNormal(p[0], p[1], p[2], nrm);
        const float* old = &triNormal_[std::size_t(t) * 3];
        const double before[3] = {old[0], old[1], old[2]};
        if (dotD(before, before) == 0.0) continue;  // no orientation to keep
        const double len = std::sqrt(dotD(nrm, nrm));
        if (!(len > 1.0e-30) || dotD(before, nrm) < kMinNormalCosine * len) return false;
    }
    return true;
}

void PolygonReducer::collapse(std::int32_t c, std::int32_t b) {
    auto& aroundC = pointTriangles_[std::size_t(c)];
    auto& aroundB = pointTriangles_[std::size_t(b)];
    std::int32_t donors[2] = {-1, -1};
    int nDonors = 0;
    for (std::int32_t t : aroundC) {
        const std::int32_t* v = &tri_[std::size_t(t) * 3];
        if (v[0] == b || v[1] == b || v[2] == b) {
            if (nDonors < 2) donors[nDonors++] = t;
            alive_[std::size_t(t)] = 0;
            --trianglesNow_;
        }
    }
    for (std::int32_t t : aroundC) {
        if (!alive_[std::size_t(t)]) continue;
        std::int32_t* v = &tri_[std::size_t(t) * 3];
        const int at = v[0] == c ? 0 : v[1] == c ? 1 : 2;
        v[at] = b;
        aroundB.push_back(t);
        updateNormalForTriangle(t);
        if (corners_.empty()) continue;
        // The corner takes b's normal (texture point, colour) from the vanished triangle on its side
        // of the edge c-b: the one that shares one of its other points.
        std::int32_t donor = donors[0];
        for (int k = 0; k < nDonors; ++k) {
            const std::int32_t* d = &tri_[std::size_t(donors[k]) * 3];
            for (int j = 0; j < 3; ++j)
                if (d[j] != c && d[j] != b && (d[j] == v[(at + 1) % 3] || d[j] == v[(at + 2) % 3])) donor = donors[k];
        }
        const std::int32_t* d = &tri_[std::size_t(donor) * 3];
        const int bAt = d[0] == b ? 0 : d[1] == b ? 1 : 2;
        for (auto& list : corners_) list[std::size_t(t) * 3 + at] = list[std::size_t(donor) * 3 + bAt];
    }
    aroundC.clear();
    auto& bordersC = pointBorders_[std::size_t(c)];
    if (!bordersC.empty()) {
        const std::int32_t x = bordersC[0] == b ? bordersC[1] : bordersC[0];
        for (std::int32_t& v : pointBorders_[std::size_t(b)])
            if (v == c) v = x;
        for (std::int32_t& v : pointBorders_[std::size_t(x)])
            if (v == c) v = b;
        bordersC.clear();
    }
    gCollapseCount.fetch_add(1, std::memory_order_relaxed);
}

void PolygonReducer::clearHistogram() { std::fill(histogram_.begin(), histogram_.end(), 0); }

void PolygonReducer::addToHistogram(float error) {
    const double d = 1.0e-8 * double(maxError_);
    int bin = 0;
    // Errors at or below the bottom (a flat region's zero) go into the first bin, errors past the
    // maximum (several border edges, collapsed points) into the last: every point is counted.
    if (double(error) > d && d > 0.0) {
        const double at = double(kHistogramBins) * std::log10(double(error) / d) / kHistogramDecades;
        bin = at >= double(kHistogramBins - 1) ? kHistogramBins - 1 : int(at);
    }
    ++histogram_[std::size_t(bin)];
}

std::int64_t PolygonReducer::histogramCount() const {
    std::int64_t n = 0;
    for (std::int64_t v : histogram_) n += v;
    return n;
}

float PolygonReducer::findTresholdFromHistogramFraction(float fraction) const {
    const double d = 1.0e-8 * double(maxError_);
    const double wanted = double(fraction) * double(histogramCount());
    std::int64_t sum = 0;
    for (int j = 0; j < kHistogramBins; ++j) {
        sum += histogram_[std::size_t(j)];
        // The bin's upper edge: with its lower edge a pass whose crossing bin is the lowest one in
        // use would let no point through and end the reduction early.
        if (double(sum) > wanted) return float(d * std::pow(10.0, kHistogramDecades * (j + 1) / kHistogramBins));
    }
    // Errors past the maximum share the last bin, so the threshold never exceeds the maximum
    // error while they are counted: a change of more than a tenth of the bounds volume is never
    // made, however far the target is.
    return 1.0e20f;
}

void PolygonReducer::reduceIndices() {
    gCollapseCount.store(0, std::memory_order_relaxed);
    ReportLevel& level = reportLevel();
    buildPointLists();
    measureBounds();
    if (level.reaches(8)) {
        logLine(formatC("PolygonReducer.reduceIndices indices: %ld\n", long(sourceLength_)));
        logLine(formatC("PolygonReducer.reduceIndices points: %ld\n", long(pointCount_)));
    }
    targetTriangles_ = std::int32_t(std::lround(double(targetFraction_) * trianglesAtStart_));
    currentFraction_ = trianglesAtStart_ > 0 ? 1.0f : 0.0f;

    clearHistogram();
    float newMin = 1.0e30f, newMax = 0.0f;
    for (std::int32_t c = 0; c < pointCount_; ++c) {
        const float e = evaluatePoint(c, -1.0f);
        if (e < 0.0f) continue;
        newMin = std::min(newMin, e);
        newMax = std::max(newMax, e);
        addToHistogram(e);
    }
    if (level.reaches(5))
        logLine(formatC(
            "PolygonReducer.reduceIndices minError: %f,maxError: %f,newMinError: %f,newMaxError: %f,threshold: %f\n\n",
            minError_, maxError_, newMin, newMax, threshold_));

    while (currentFraction_ > targetFraction_ && 4 * trianglesNow_ - 1 > 4) {
        const float eliminate = std::min(currentFraction_ - targetFraction_, 0.5f);
        threshold_ = findTresholdFromHistogramFraction(eliminate);
        if (level.reaches(6))
            logLine(
                formatC("PolygonReducer.reduceIndices minError: %f,maxError: %f,threshold: %f,fractionToBeElliminated: "
                        "%f,currentFraction_: %f\n",
                        minError_, maxError_, threshold_, eliminate, currentFraction_));
        const std::int32_t before = collapseCount();
        clearHistogram();
        for (std::int32_t c = 0; c < pointCount_; ++c) {
            // The pass ends at the requested count, not only between passes: one pass may be
            // allowed far more collapses than are still wanted.
            if (trianglesNow_ <= targetTriangles_ || collapseCount() >= kCollapseLimit) break;
            if (level.reaches(4) && c % 4096 == 0)
                showStatus(formatC("Processing point %ld, threshold:%f6.3", long(c), threshold_));
            const float e = evaluatePoint(c, threshold_);
            if (e >= 0.0f) addToHistogram(e);
        }
        currentFraction_ = trianglesAtStart_ > 0 ? float(trianglesNow_) / float(trianglesAtStart_) : 0.0f;
        if (level.reaches(4))
            logLine(formatC("PolygonReducer.reduceIndices nTriangle: %ld,minError:%f,currentFraction_:%f\n",
                            long(trianglesNow_), minError_, currentFraction_));
        showStatus(formatC("Current fraction:%f6.3", currentFraction_));
        if (collapseCount() == before || collapseCount() >= kCollapseLimit || trianglesNow_ <= targetTriangles_) break;
    }
    if (level.reaches(9)) {
        VectorL ci;
        layOut(tri_, ci);
        std::string text = "PolygonReducer.reduceIndices new Indices ";
        ci.writeText(text);
        logLine(text);
    }
}

void PolygonReducer::layOut(const std::vector<std::int32_t>& perCorner, VectorL& out) const {
    const std::int32_t kept = trianglesNow_;
    out.resize(kept > 0 ? 4 * kept - 1 : 0);
    std::int32_t w = 0;
    for (std::size_t t = 0; t < alive_.size(); ++t) {
        if (!alive_[t]) continue;
        if (w > 0) out[w++] = -1;
        for (int j = 0; j < 3; ++j) out[w++] = perCorner[t * 3 + j];
    }
}

void PolygonReducer::getResult(VectorL& coordIndex, VectorL& normalIndex, MatrixF& points, MatrixF& normals) const {
    layOut(tri_, coordIndex);
    coordIndex.setKind(VectorL::KindCoordinateIndex);
    points.resize(pointCount_, 3);
    std::copy(points_.begin(), points_.end(), points.data());
    compactifyIndexList(coordIndex, points);
    if (hasNormals_) {
        layOut(corners_[0], normalIndex);
        normalIndex.setKind(VectorL::KindNormalIndex);
        normals.copyFrom(&normals_);
        compactifyIndexList(normalIndex, normals);
    } else {
        normalIndex.resize(0);
        normals.resize(0, 3);
    }
}

void PolygonReducer::cornerList(int which, VectorL& out) const {
    const std::size_t at = std::size_t(which) + (hasNormals_ ? 1 : 0);
    if (which < 0 || at >= corners_.size()) {
        out.resize(0);
        return;
    }
    layOut(corners_[at], out);
}

std::vector<std::int32_t> PolygonReducer::keptTriangles() const {
    std::vector<std::int32_t> out;
    out.reserve(std::size_t(trianglesNow_));
    for (std::size_t t = 0; t < alive_.size(); ++t)
        if (alive_[t]) out.push_back(face_[t]);
    return out;
}

void PolygonReducer::compactifyIndexList(VectorL& index, MatrixF& rows) {
    const std::int32_t n = rows.rows(), columns = rows.columns();
    std::vector<std::int32_t> renumber(std::size_t(n), -1);
    for (std::int32_t v : index)
        if (v >= 0 && v < n) renumber[std::size_t(v)] = 0;
    std::int32_t kept = 0;
    for (std::int32_t r = 0; r < n; ++r) {
        if (renumber[std::size_t(r)] < 0) continue;
        if (kept != r) std::copy(rows.row(r), rows.row(r) + columns, rows.row(kept));
        renumber[std::size_t(r)] = kept++;
    }
    if (kept == n) return;
    for (std::int32_t& v : index)
        if (v >= 0 && v < n) v = renumber[std::size_t(v)];
    rows.resize(kept, columns);
}

}  // namespace kinemo
