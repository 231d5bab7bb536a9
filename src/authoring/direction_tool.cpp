#include "authoring/direction_tool.h"

#include <cmath>

#include "core/messages.h"
#include "core/numbers.h"
#include "scene/group_node.h"

namespace kinemo {

namespace {

const char* const kModeNames[] = {"Normal to Face", "As Edge Between Two Faces", "From 1st to 2nd Point"};

}  // namespace

const char* directionModeName(DirectionMode mode) { return kModeNames[int(mode)]; }

DirectionTool::DirectionTool() { prompt(); }

void DirectionTool::setMode(DirectionMode mode) {
    mode_ = mode;
    pending_.clear();
    prompt();
}

void DirectionTool::prompt() {
    switch (mode_) {
        case DirectionMode::NormalToFace:
            setPromptText("Select Face");
            break;
        case DirectionMode::EdgeBetweenFaces:
            setPromptText(pending_.empty() ? "Select First Plain" : "Select Second Plain");
            break;
        case DirectionMode::FromFirstToSecondPoint:
            setPromptText(pending_.empty() ? "Select First Point" : "Select Second Point");
            break;
    }
}

void DirectionTool::onPick(const PickResult& pick) {
    if (pick.shape == nullptr) {
        reportMessage("Cannot handle picked shape", 1, false);
        return;
    }
    onPointSelect(Point3{pick.point[0], pick.point[1], pick.point[2]},
                  Point3{pick.normal[0], pick.normal[1], pick.normal[2]});
}

void DirectionTool::onPointSelect(const Point3& point, const Point3& normal) {
    switch (mode_) {
        case DirectionMode::NormalToFace:
            setWorldDirection(normal);
            break;
        case DirectionMode::EdgeBetweenFaces:
            pending_.push_back(normal);
            if (pending_.size() == 2) {
                const Point3& a = pending_[0];
                const Point3& b = pending_[1];
                pending_.clear();
                setWorldDirection(
                    Point3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]});
            }
            break;
        case DirectionMode::FromFirstToSecondPoint:
            pending_.push_back(point);
            if (pending_.size() == 2) {
                const Measurement m = measureTwoPoints(pending_[0], pending_[1]);
                pending_.clear();
                // Equal points have no direction: the tool says so instead of normalising nothing.
                setWorldDirection(m.direction ? m.vector : Point3{0, 0, 0});
            }
            break;
    }
    prompt();
}

void DirectionTool::flip() {
    if (direction_)
        for (double& c : *direction_) c = 0.0 - c;  // no "-0.000" for a zero component
}

bool DirectionTool::setWorldDirection(const std::optional<Point3>& direction) {
    if (!direction) {
        reportMessage("Error in DirectionPanel.setWorldDirection direction = NULL", 1, true);
        return false;
    }
    const Point3& d = *direction;
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0.0) || !std::isfinite(len)) {
        reportMessage("Error in DirectionPanel.setWorldDirection direction = (0,0,0)", 1, true);
        return false;
    }
    direction_ = Point3{d[0] / len, d[1] / len, d[2] / len};
    return true;
}

std::string DirectionTool::text(GroupNode* part) const {
    if (!direction_) return {};
    Point3 d = *direction_;
    if (part != nullptr) {
        const float in[3] = {float(d[0]), float(d[1]), float(d[2])};
        float out[3];
        part->currentTransform.toLocalDirection(in, out);
        const double len = std::sqrt(double(out[0]) * out[0] + double(out[1]) * out[1] + double(out[2]) * out[2]);
        if (len > 0.0 && std::isfinite(len)) d = Point3{out[0] / len, out[1] / len, out[2] / len};
    }
    return formatC("%4.3f %4.3f %4.3f", d[0], d[1], d[2]);
}

}  // namespace kinemo
