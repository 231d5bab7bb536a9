#include "authoring/position_tool.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "geometry/circle_detection.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/primitives.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"

namespace kinemo {

namespace {

const char* const kModeNames[] = {"Use Cursor Location", "Detect Center", "Midpoint Between 2 Points",
                                  "MeasureTwoPoints", "Circle Center Of 3 Points"};

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point3& a) { return std::sqrt(dot(a, a)); }
Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Solves m x = b by the inverse of m (rows of m given); false when m is singular.
bool solve3(const Point3 rows[3], const Point3& b, Point3& x) {
    const Point3 c0 = cross(rows[1], rows[2]), c1 = cross(rows[2], rows[0]), c2 = cross(rows[0], rows[1]);
    const double det = dot(rows[0], c0);
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    // The inverse's columns are the cofactor rows over the determinant.
    for (int i = 0; i < 3; ++i) x[i] = (c0[i] * b[0] + c1[i] * b[1] + c2[i] * b[2]) / det;
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

int& markNumber() {
    static int n = 0;
    return n;
}

int& lineNumber() {
    static int n = 0;
    return n;
}

void appendNumber(std::string& out, double v) { out += formatC("%.9g", v); }

}  // namespace

const char* positionModeName(PositionMode mode) { return kModeNames[int(mode)]; }

std::optional<PositionMode> positionModeFromName(std::string_view name) {
    for (int i = 0; i < 5; ++i)
        if (name == kModeNames[i]) return PositionMode(i);
    return std::nullopt;
}

Measurement measureTwoPoints(const Point3& p1, const Point3& p2) {
    Measurement m;
    m.vector = minus(p2, p1);
    m.distance = length(m.vector);
    if (m.distance > 0.0 && std::isfinite(m.distance))
        m.direction = Point3{m.vector[0] / m.distance, m.vector[1] / m.distance, m.vector[2] / m.distance};
    return m;
}

std::string measurementText(const Measurement& m) {
    const Point3 d = m.direction.value_or(Point3{0, 0, 0});
    return formatC("Distance: %6.3f, Direction: (%6.4f,%6.4f,%6.4f), Vector: (%6.3f,%6.3f,%6.3f)", m.distance, d[0],
                   d[1], d[2], m.vector[0], m.vector[1], m.vector[2]);
}

std::string measurementJson(const Measurement& m) {
    std::string out = "{\"distance\": ";
    appendNumber(out, m.distance);
    out += ", \"direction\": ";
    if (m.direction) {
        out += "[";
        for (int i = 0; i < 3; ++i) {
            if (i) out += ", ";
            appendNumber(out, (*m.direction)[i]);
        }
        out += "]";
    } else {
        out += "null";
    }
    out += ", \"vector\": [";
    for (int i = 0; i < 3; ++i) {
        if (i) out += ", ";
        appendNumber(out, m.vector[i]);
    }
    out += "]}";
    return out;
}

CircleCentre circleCentreOf3Points(const Point3& p1, const Point3& p2, const Point3& p3) {
    CircleCentre r;
    const Point3 t = minus(p1, p3), u = minus(p2, p1), n = cross(t, u);
    const double lt = length(t), lu = length(u), ln = length(n);
    if (!(lt >= 1.0e-20)) {
        r.message = "Use 3 distinct points!";
        r.logLine = "PointPanel.processPoint lenth12 approximately 0";
        return r;
    }
    if (!(lu >= 1.0e-20)) {
        r.message = "Use 3 distinct points!";
        r.logLine = "PointPanel.processPoint lenth23 approximately 0";
        return r;
    }
    if (!(lt * lu * 0.01 <= ln)) {
        r.message = "Points must NOT lie on a line!";
        r.logLine = "PointPanel.processPoint points almost collinear";
        return r;
    }
    // The centre lies on the mid-planes of both chords and in the plane of the three points.
    const Point3 rows[3] = {t, u, n};
    const Point3 b{dot(t, Point3{(p3[0] + p1[0]) / 2, (p3[1] + p1[1]) / 2, (p3[2] + p1[2]) / 2}),
                   dot(u, Point3{(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2, (p1[2] + p2[2]) / 2}), dot(n, p3)};
    Point3 c;
    if (!solve3(rows, b, c)) {
        r.message = "Points must NOT lie on a line!";
        r.logLine = "PointPanel.processPoint points almost collinear";
        return r;
    }
    r.centre = c;
    return r;
}

PositionTool::PositionTool(GroupNode& marks) : marksGroup_(&marks) { prompt(); }

PositionTool::~PositionTool() { closed(); }

void PositionTool::closed() {
    if (!keep_) removeAllMarksQuietly();
    pending_.clear();
}

void PositionTool::setMode(PositionMode mode) {
    mode_ = mode;
    pending_.clear();
    measurement_.reset();
    prompt();
}

void PositionTool::prompt() {
    switch (mode_) {
        case PositionMode::CursorLocation:
            setPromptText("Select Point");
            break;
        case PositionMode::DetectCenter:
            setPromptText("Select cylinder top, cylinder outside, cylinder inside or surface beside circular hole");
            break;
        case PositionMode::Midpoint:
        case PositionMode::MeasureTwoPoints:
            setPromptText(pending_.empty() ? "Select first point" : "Select second point");
            break;
        case PositionMode::CircleCenter:
            setPromptText(pending_.empty() ? "Select first point"
                                           : (pending_.size() == 1 ? "Select second point" : "Select third point"));
            break;
    }
}

void PositionTool::onPick(const PickResult& pick) {
    if (pick.shape == nullptr) {
        reportMessage("Cannot handle picked shape", 1, false);
        return;
    }
    for (int i = 0; i < 3; ++i) viewDirection_[i] = pick.direction[i];
    const Point3 hit{pick.point[0], pick.point[1], pick.point[2]};
    if (mode_ != PositionMode::DetectCenter) {
        processPoint(hit);
        return;
    }
    ShapeBasics* g = pick.shape->geometry();
    if (g == nullptr || (g->asFaceObject() == nullptr && dynamic_cast<FaceRef*>(g) == nullptr)) {
        reportMessage("Cannot handle picked shape  type", 1, false);
        return;
    }
    const float hitF[3] = {pick.point[0], pick.point[1], pick.point[2]};
    const float normal[3] = {pick.normal[0], pick.normal[1], pick.normal[2]};
    const float view[3] = {pick.direction[0], pick.direction[1], pick.direction[2]};
    if (std::optional<CircleMatch> m = detectCircle(hitF, normal, view, *pick.shape))
        processPoint(Point3{m->centre[0], m->centre[1], m->centre[2]});
}

void PositionTool::processPoint(const Point3& point) {
    switch (mode_) {
        case PositionMode::CursorLocation:
        case PositionMode::DetectCenter:
            addPoint(point);
            break;
        case PositionMode::Midpoint:
            pending_.push_back(point);
            if (pending_.size() == 2) {
                const Point3& a = pending_[0];
                const Point3& b = pending_[1];
                addLine(a, b);
                addPoint(Point3{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
                pending_.clear();
            }
            break;
        case PositionMode::MeasureTwoPoints:
            pending_.push_back(point);
            if (pending_.size() == 2) {
                measurement_ = measureTwoPoints(pending_[0], pending_[1]);
                addLine(pending_[0], pending_[1]);
                pending_.clear();
                showMessageBox(measurementText(*measurement_), "Measurement", MessageIcon::Information);
            }
            break;
        case PositionMode::CircleCenter:
            pending_.push_back(point);
            if (pending_.size() == 3) {
                const CircleCentre c = circleCentreOf3Points(pending_[0], pending_[1], pending_[2]);
                pending_.clear();
                if (c.centre) {
                    addPoint(*c.centre);
                } else {
                    logLine(c.logLine);
                    showMessageBox(c.message, "Circle Center Of 3 Points", MessageIcon::Warning);
                }
            }
            break;
        default:
            logLine("PointPanel.processPoint unknown mode ");
            break;
    }
    prompt();
}

void PositionTool::addPoint(const Point3& point) {
    current_ = point;
    auto group = std::make_unique<GroupNode>(false);
    group->setName(formatC("Sphere%d", ++markNumber()));
    group->currentTransform.setTranslation(float(point[0]), float(point[1]), float(point[2]));
    group->initialTransform.setTranslation(float(point[0]), float(point[1]), float(point[2]));
    auto shape = std::make_unique<ShapeNode>(false);
    auto sphere = std::make_unique<Sphere>();
    sphere->setRadius(markRadius_);
    shape->setGeometry(std::move(sphere));
    group->addChild(std::move(shape));
    editMarks([&] { marks_.push_back(marksGroup_->addChild(std::move(group))); });
    reportMessage("Point added", 1, false);
}

void PositionTool::addLine(const Point3& from, const Point3& to) {
    // The line is drawn in world coordinates: its group keeps the identity transform.
    auto group = std::make_unique<GroupNode>(false);
    group->setName(formatC("Line%d", ++lineNumber()));
    auto shape = std::make_unique<ShapeNode>(false);
    auto path = std::make_unique<Path3D>();
    path->addPoint(float(from[0]), float(from[1]), float(from[2]));
    path->addPoint(float(to[0]), float(to[1]), float(to[2]));
    shape->setGeometry(std::move(path));
    group->addChild(std::move(shape));
    editMarks([&] { marks_.push_back(marksGroup_->addChild(std::move(group))); });
}

bool PositionTool::removeMark(Node* mark) {
    const auto it = std::find(marks_.begin(), marks_.end(), mark);
    if (it == marks_.end()) return false;
    marks_.erase(it);
    editMarks([&] { marksGroup_->removeChild(mark); });
    return true;
}

void PositionTool::removeAllMarksQuietly() {
    if (marks_.empty()) return;
    editMarks([&] {
        for (Node* m : marks_) marksGroup_->removeChild(m);
    });
    marks_.clear();
}

void PositionTool::editMarks(const std::function<void()>& change) {
    if (treeEdit_)
        treeEdit_(change);
    else
        change();
}

void PositionTool::removeAllMarks() {
    removeAllMarksQuietly();
    reportMessage("All marks have been removed", 1, false);
}

}  // namespace kinemo
