// Installing a polygon reduction into a face set.
#include <memory>

#include "geometry/face_object.h"
#include "geometry/polygon_reducer.h"
#include "scene/tree_hooks.h"

namespace kinemo {

std::int32_t FaceObject::reducePolygons(float fraction, const PausedInstall& runPaused) {
    // Only a cleaned face set holds the triangle lists the reducer reads.
    if (!(fraction > 0.0f) || fraction > 1.0f || lineIndex || !coordIndex || !points || state_ < Cleaned) return -1;
    const bool withNormals = normals && normalIndex && normalIndex->count() == coordIndex->count();
    const std::int32_t length = coordIndex->count();
    const std::int32_t triangles = (length + 1) / 4;
    if (triangles == 0) return -1;

    // The reduction runs on copies, while the renderer may still draw the old lists.
    PolygonReducer reducer(*coordIndex, withNormals ? normalIndex.get() : nullptr, *points,
                           withNormals ? normals.get() : nullptr, fraction);
    const int texCorners =
        texCoordIndex && texCoordIndex->count() == length ? reducer.addCornerList(*texCoordIndex) : -1;
    const bool colourPerCorner = settings.colorPerVertex && colours && colorIndex && colorIndex->count() == length;
    const bool colourPerFace = !settings.colorPerVertex && colours && colorIndex && colorIndex->count() >= triangles;
    const int colourCorners = colourPerCorner ? reducer.addCornerList(*colorIndex) : -1;
    reducer.reduceIndices();

    auto newCoord = std::make_unique<VectorL>();
    auto newNormalIndex = std::make_unique<VectorL>();
    auto newPoints = std::make_unique<MatrixF>();
    auto newNormals = std::make_unique<MatrixF>();
    reducer.getResult(*newCoord, *newNormalIndex, *newPoints, *newNormals);
    newPoints->setKind(points->kind());
    if (withNormals) newNormals->setKind(normals->kind());
    // Texture points and colours keep their rows; only which row a corner names changes.
    std::unique_ptr<VectorL> newTexIndex;
    if (texCorners >= 0) {
        newTexIndex = std::make_unique<VectorL>();
        newTexIndex->setKind(texCoordIndex->kind());
        reducer.cornerList(texCorners, *newTexIndex);
    }
    std::unique_ptr<VectorL> newColourIndex;
    if (colourCorners >= 0) {
        newColourIndex = std::make_unique<VectorL>();
        reducer.cornerList(colourCorners, *newColourIndex);
    } else if (colourPerFace) {
        newColourIndex = std::make_unique<VectorL>();
        for (std::int32_t face : reducer.keptTriangles()) newColourIndex->push((*colorIndex)[face]);
    }
    if (newColourIndex) newColourIndex->setKind(colorIndex->kind());

    auto install = [&] {
        coordIndex = std::move(newCoord);
        points = std::move(newPoints);
        if (withNormals) {
            normalIndex = std::move(newNormalIndex);
            normals = std::move(newNormals);
        }
        if (newTexIndex) texCoordIndex = std::move(newTexIndex);
        if (newColourIndex) colorIndex = std::move(newColourIndex);
        // Cleaned, not Read: the lists are clean already, and cleaning would renumber the points.
        state_ = Cleaned;
        prepare();
        renderArrays();
    };
    if (runPaused) {
        runPaused(install);
    } else {
        TreeEditPause pause;
        install();
    }
    return countTriangles();
}

}  // namespace kinemo
