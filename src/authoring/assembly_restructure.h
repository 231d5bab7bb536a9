#pragma once
// The tree algorithms behind the restructuring commands of the assembly structure editor. Each
// one applies its elementary changes (undoable operations) one by one below start and collects
// them, applied, in group; it answers how many it made. Groups that animation steps animate are
// kept by the trims, so that the guide still plays on the same parts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kinemo {

class GroupNode;
class Node;
class ShapeNode;
class UndoableOperationGroup;

// Every group named name below start is removed with its subtree.
int deleteGroupsByName(GroupNode& start, const std::string& name, UndoableOperationGroup& group);
// Every group below start whose name is name (or, with nonames, matches the name patterns) is
// removed and its children take its place and its transform.
int trimGroupsByName(GroupNode& start, const std::string& name, UndoableOperationGroup& group);
int trimNonameGroups(GroupNode& start, UndoableOperationGroup& group);
// Groups below start with a single child give way to that child.
int trimOneChildGroups(GroupNode& start, UndoableOperationGroup& group);
// Within every group of the subtree (start included), shapes of equal look whose face sets can
// be joined become one shape.
int mergeShapes(GroupNode& start, UndoableOperationGroup& group);
// Groups below start that hold only shapes pass them to their parents, which then merge them.
int mergeLeaves(GroupNode& start, UndoableOperationGroup& group);
// The triangles of every face set below start are turned so that neighbours agree, and a closed
// surface faces outwards.
int correctOrientations(GroupNode& start, UndoableOperationGroup& group);

// One face set of the shapes' face sets joined (their points, normals and indices one after the
// other); none when any of them cannot be joined with the first.
std::unique_ptr<ShapeNode> joinShapes(const std::vector<ShapeNode*>& shapes);
// The pieces of shape's face set that share no point, each a shape of its own with the same
// look; fewer than two when there is nothing to split or the face set cannot be split.
std::vector<std::unique_ptr<ShapeNode>> splitShape(const ShapeNode& shape);
// Turns faces of a coordIndex (polygons each ended by -1) so that every edge shared by two faces
// is walked in opposite directions, and each closed piece faces outwards (positive volume); a
// parallel normalIndex turns with it. Returns the number of faces turned.
long orientFaces(std::vector<std::int32_t>& coordIndex, std::vector<std::int32_t>* normalIndex, const float* points,
                 std::int32_t pointCount);

}  // namespace kinemo
