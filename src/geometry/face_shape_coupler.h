#pragma once
// Points on the faces of a shape, each tied to a node, kept in the scene file as a comment block
// inside a shape of their own so that other VRML readers pass over it. Positions are tied to
// geometry through them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/shape_basics.h"

namespace kinemo {

class Node;

class FaceShapeCoupler : public ShapeBasics {
public:
    struct Point {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::int32_t nodeId = -1;
        Node* node = nullptr;  // set by resolve
    };
    // More point lines than this are not read: the count comes from the file.
    static constexpr std::size_t kMaxPoints = 100000;

    // The block "\n\n# <kmxFACE_SHAPE_COUPLER> ... \n# </kmxFACE_SHAPE_COUPLER>" with the current
    // ids of the shape and the nodes; nothing ("Not writing FaceShapeCoupler without valid face
    // object") while the shape is not resolved or holds no face set.
    void writeText(std::string& out) const override;
    const char* getTypeName() const override { return "FaceShapeCoupler"; }
    void render(ShapeNode& node, const ShapeDrawContext& context) override {}
    // The block after its keyword. It is made of comment lines only and ends at its end tag or at
    // the first line that is no comment, so the shape's own text after it is left to the shape.
    // No "numPoint" reports "Parsing problem in FaceShapeCoupler".
    const char* readFromString(const char* text, const char* end, ShapeNode* node) override;
    bool hasGeometry() const override { return false; }
    std::unique_ptr<ShapeBasics> makeReference() override { return std::make_unique<FaceShapeCoupler>(*this); }

    // Finds the shape and the points' nodes by id in the node table. Ids that name nothing or the
    // wrong kind of node are reported and left unresolved (points so named are dropped); false
    // when the shape was not found.
    bool resolve();

    std::int32_t shapeId() const { return shapeId_; }
    ShapeNode* shape() const { return shape_; }
    const std::vector<Point>& points() const { return points_; }
    void setShape(ShapeNode* shape);
    void addPoint(const float xyz[3], Node* node);

    static ReportLevel& reportLevel();

private:
    std::int32_t shapeId_ = -1;
    ShapeNode* shape_ = nullptr;
    std::vector<Point> points_;
};

class GroupNode;
// Resolves the couplers of every shape below root (after a scene was read); returns how many.
int resolveFaceShapeCouplers(GroupNode& root);

}  // namespace kinemo
