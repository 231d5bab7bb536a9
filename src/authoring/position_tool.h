#pragma once
// The position tool: points made from picks (the cursor location, the centre of a hole or
// cylinder, the midpoint of two points, the centre of a circle through three), the measurement
// between two points, and the marks it leaves in the scene: spheres "Sphere%d" at the points made
// and lines "Line%d" between the two picks of a midpoint or a measurement.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/pick_handler.h"

namespace kinemo {

class GroupNode;
class Node;

using Point3 = std::array<double, 3>;

enum class PositionMode { CursorLocation, DetectCenter, Midpoint, MeasureTwoPoints, CircleCenter };
// The combo box texts: "Use Cursor Location", "Detect Center", ...
const char* positionModeName(PositionMode mode);
std::optional<PositionMode> positionModeFromName(std::string_view name);

// v = p2 - p1, its length and its direction; no direction when the points are equal (a zero
// vector is never normalised).
struct Measurement {
    double distance = 0.0;
    std::optional<Point3> direction;
    Point3 vector{};
};
Measurement measureTwoPoints(const Point3& p1, const Point3& p2);
// "Distance: %6.3f, Direction: (%6.4f,%6.4f,%6.4f), Vector: (%6.3f,%6.3f,%6.3f)"; equal points
// show a zero direction.
std::string measurementText(const Measurement& m);
// The measurement as one JSON object {"distance", "direction", "vector"}, direction null for equal
// points.
std::string measurementJson(const Measurement& m);

// The centre of the circle through three points in pick order, or the message that refuses them
// ("Use 3 distinct points!", "Points must NOT lie on a line!") with its log line.
struct CircleCentre {
    std::optional<Point3> centre;
    const char* message = nullptr;
    const char* logLine = nullptr;
};
CircleCentre circleCentreOf3Points(const Point3& p1, const Point3& p2, const Point3& p3);

class PositionTool : public PickHandler {
public:
    // marks: the group that receives the mark spheres (the scene's temporary datum layer).
    explicit PositionTool(GroupNode& marks);
    ~PositionTool() override;
    PositionTool(const PositionTool&) = delete;
    PositionTool& operator=(const PositionTool&) = delete;

    PositionMode mode() const { return mode_; }
    // Starts the mode afresh (points collected for the previous one are forgotten) and prompts.
    void setMode(PositionMode mode);

    void onPick(const PickResult& pick) override;
    // One picked point for the current mode; a finished operation adds its point or shows its
    // measurement.
    void processPoint(const Point3& point);
    // Adds a mark sphere at point and reports "Point added".
    void addPoint(const Point3& point);
    // Adds a mark line "Line%d" from one point to the other (world coordinates).
    void addLine(const Point3& from, const Point3& to);
    // The last point made, as the tool shows it.
    const std::optional<Point3>& currentPoint() const { return current_; }
    // The last measurement, while the tool shows one.
    const std::optional<Measurement>& lastMeasurement() const { return measurement_; }

    // The marks this tool added and that are still in the scene.
    const std::vector<Node*>& marks() const { return marks_; }
    // "Keep Mark": the marks stay in the scene when the tool goes.
    void setKeepMarks(bool keep) { keep_ = keep; }
    // Removes one mark of this tool (from the scene); false when it is not one.
    bool removeMark(Node* mark);
    // The tool's window closed: the marks go unless "Keep Mark" is on.
    void closed();
    // Removes every mark and reports "All marks have been removed".
    void removeAllMarks();
    // Runs a change of the marks group: the host holds the renderer still around it, since the
    // render thread casts picks against the marks. Without one the change runs at once.
    using TreeEdit = std::function<void(const std::function<void()>& change)>;
    void setTreeEdit(TreeEdit edit) { treeEdit_ = std::move(edit); }
    // Sphere radius of new marks (world units).
    void setMarkRadius(float radius) { markRadius_ = radius; }

private:
    void prompt();
    void removeAllMarksQuietly();
    void editMarks(const std::function<void()>& change);
    PositionMode mode_ = PositionMode::CursorLocation;
    GroupNode* marksGroup_;
    std::vector<Point3> pending_;
    std::optional<Point3> current_;
    std::optional<Measurement> measurement_;
    std::vector<Node*> marks_;
    bool keep_ = false;
    float markRadius_ = 1.0f;
    Point3 viewDirection_{0, 0, -1};
    TreeEdit treeEdit_;
};

}  // namespace kinemo
