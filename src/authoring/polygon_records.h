#pragma once
// "Reduce Polygons" as an undoable edit. While the reducer runs over the workpart, every face set
// it changes is written twice, as it was to the undo record file and as it became to the redo
// record file; undo and redo read the face sets back from those files. A record is
// "\n  #faceObject N" (N: the shape's depth-first position among the shapes below the scene
// root) followed by one line per list: "point", "vector", "coordIndex", "normalIndex",
// "texCoordIndex" and "colorIndex", each "  key [v v ...]". The files live in "runtimeLogs"
// under the program's private temporary folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/undoable_operation.h"

namespace kinemo {

class FaceObject;
class GroupNode;
class ShapeBasics;
class ShapeNode;

struct FaceRecord {
    long index = -1;
    std::vector<float> points, normals;
    std::vector<std::int32_t> coordIndex, normalIndex, texCoordIndex, colorIndex;
    bool hasNormals = false, hasNormalIndex = false, hasTexCoordIndex = false, hasColorIndex = false;
};

// Appends face's record under index.
void appendFaceRecord(std::string& out, long index, const FaceObject& face);
// Reads every record of text; each key is looked for only inside its own record. False, with
// error set, on the first record that is malformed (a missing index, "point" or "coordIndex", a
// list not closed, a number that does not read, a point list not in threes).
bool parseFaceRecords(std::string_view text, std::vector<FaceRecord>& records, std::string& error);
// Whether record fits face: point and normal lists in threes, every index within its list or
// -1, the corner lists as long as coordIndex. error says what does not fit.
bool recordFitsFace(const FaceRecord& record, const FaceObject& face, std::string& error);
// Gives face the lists of record (checked with recordFitsFace first) and prepares it.
void installFaceRecord(FaceObject& face, const FaceRecord& record);

// The shapes below root in depth-first order, and the position of one among them (-1: none).
std::vector<ShapeNode*> shapesInOrder(GroupNode& root);

// The folder of the record files: "runtimeLogs" in the private temporary folder, made when
// missing; empty when it cannot be had.
std::string recordFolder();

class ReducePolygonOperation : public UndoableOperation {
public:
    // Opens both record files (numbered by a process-wide counter). When either cannot be
    // opened, recordsOpen() is false and nothing may be reduced.
    explicit ReducePolygonOperation(GroupNode& sceneRoot);
    ~ReducePolygonOperation() override;
    bool recordsOpen() const { return undoFile_ != nullptr && redoFile_ != nullptr; }
    // Reduces every face set below part to about fraction of its triangles, recording each one
    // changed; closes the files. Returns false when nothing changed or a record could not be
    // written (then the face sets are as they were).
    bool reduce(GroupNode& part, float fraction);
    long trianglesBefore() const { return trianglesBefore_; }
    long trianglesAfter() const { return trianglesAfter_; }
    const std::string& undoFileName() const { return undoName_; }
    const std::string& redoFileName() const { return redoName_; }

    bool canDo() const override { return !redoName_.empty(); }
    bool canUndo() const override { return !undoName_.empty(); }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Reduce Polygons"; }

private:
    bool update(std::string& fileName, bool undoing);
    GroupNode* root_;
    std::string undoName_, redoName_;
    std::FILE* undoFile_ = nullptr;
    std::FILE* redoFile_ = nullptr;
    long trianglesBefore_ = 0, trianglesAfter_ = 0;
    // Shared face sets were given a copy of their own to reduce: the references come back on undo.
    struct Unshared {
        ShapeNode* shape;
        std::unique_ptr<ShapeBasics> other;
    };
    std::vector<Unshared> unshared_;
    bool reduced_ = false;  // the reduced lists are in place
};

}  // namespace kinemo
