#pragma once
// The direction tool: a direction taken from picks (the normal of a face, the edge between two
// faces, from one point to another), flipped on request, shown in world or part coordinates.
#include <optional>
#include <string>
#include <vector>

#include "authoring/pick_handler.h"
#include "authoring/position_tool.h"

namespace kinemo {

class GroupNode;

enum class DirectionMode { NormalToFace, EdgeBetweenFaces, FromFirstToSecondPoint };
// "Normal to Face", "As Edge Between Two Faces", "From 1st to 2nd Point".
const char* directionModeName(DirectionMode mode);

class DirectionTool : public PickHandler {
public:
    DirectionTool();

    DirectionMode mode() const { return mode_; }
    void setMode(DirectionMode mode);

    void onPick(const PickResult& pick) override;
    // One pick of a point with the face normal there, for the current mode.
    void onPointSelect(const Point3& point, const Point3& normal);
    // "Flip Direction".
    void flip();
    // Takes a world direction: none reports "Error in DirectionPanel.setWorldDirection direction
    // = NULL", a zero one "... = (0,0,0)"; the direction kept is then unchanged. Others are
    // normalised.
    bool setWorldDirection(const std::optional<Point3>& direction);
    // The unit world direction, none until one was made.
    const std::optional<Point3>& direction() const { return direction_; }
    // The direction with "%4.3f" per component, in world coordinates or (with part) in the part's.
    std::string text(GroupNode* part) const;

private:
    void prompt();
    DirectionMode mode_ = DirectionMode::NormalToFace;
    std::vector<Point3> pending_;
    std::optional<Point3> direction_;
};

}  // namespace kinemo
