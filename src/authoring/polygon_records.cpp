#include "authoring/polygon_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/utilities.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/tree_hooks.h"

namespace kinemo {

namespace {

constexpr std::string_view kHeader = "#faceObject";

long& fileCounter() {
    static long counter = 0;
    return counter;
}

void appendFloats(std::string& out, std::string_view key, const float* values, std::int32_t count) {
    out += "\n  ";
    out += key;
    out += " [";
    char buffer[32];
    for (std::int32_t i = 0; i < count; ++i) {
        // The shortest text that reads back to the same float: undo gives back the same bits.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        out += ' ';
        out.append(buffer, error == std::errc() ? end : buffer);
    }
    out += " ]";
}

void appendInts(std::string& out, std::string_view key, const VectorL* list) {
    if (!list) return;
    out += "\n  ";
    out += key;
    out += " [";
    char buffer[16];
    for (std::int32_t v : *list) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
        out += ' ';
        out.append(buffer, end);
    }
    out += " ]";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// The list after key inside record: "[" values "]". Absent: false with found false.
template <class T>
bool readList(std::string_view record, std::string_view key, std::vector<T>& out, bool& found, std::string& error) {
    found = false;
    std::size_t at = 0;
    // The key stands at the start of its line.
    for (;;) {
        at = record.find(key, at);
        if (at == std::string_view::npos) return true;
        const std::size_t after = at + key.size();
        const bool lineStart = at == 0 || record[at - 1] == ' ' || record[at - 1] == '\n';
        if (lineStart && after < record.size() && record[after] == ' ') break;
        at = after;
    }
    found = true;
    std::size_t p = at + key.size();
    while (p < record.size() && isSpace(record[p])) ++p;
    if (p >= record.size() || record[p] != '[') {
        error = std::string(key) + " without [";
        return false;
    }
    ++p;
    for (;;) {
        while (p < record.size() && isSpace(record[p])) ++p;
        if (p >= record.size()) {
            error = std::string(key) + " not closed";
            return false;
        }
        if (record[p] == ']') return true;
        T value{};
        const auto [end, failure] = std::from_chars(record.data() + p, record.data() + record.size(), value);
        if (failure != std::errc() || end == record.data() + p) {
            error = std::string(key) + ": not a number";
            return false;
        }
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                error = std::string(key) + ": not a finite number";
                return false;
            }
        }
        out.push_back(value);
        p = std::size_t(end - record.data());
    }
}

bool indicesWithin(const std::vector<std::int32_t>& list, std::int32_t rows) {
    for (std::int32_t v : list)
        if (v < -1 || v >= rows) return false;
    return true;
}

void collectShapes(Node& node, std::vector<ShapeNode*>& out) {
    if (ShapeNode* shape = node.asShapeNode()) {
        out.push_back(shape);
        return;
    }
    if (GroupNode* group = node.asGroupNode())
        for (std::size_t i = 0; i < group->childCount(); ++i) collectShapes(*group->child(i), out);
}

std::unique_ptr<MatrixF> rowsOf(const std::vector<float>& values, const MatrixF* like) {
    auto m = std::make_unique<MatrixF>(std::int32_t(values.size() / 3), 3);
    if (!values.empty()) std::copy(values.begin(), values.end(), m->data());
    if (like) m->setKind(like->kind());
    return m;
}

std::unique_ptr<VectorL> listOf(const std::vector<std::int32_t>& values, const VectorL* like) {
    auto v = std::make_unique<VectorL>();
    v->reserveExact(std::int32_t(values.size()));
    for (std::int32_t x : values) v->push(x);
    if (like) v->setKind(like->kind());
    return v;
}

}  // namespace

void appendFaceRecord(std::string& out, long index, const FaceObject& face) {
    out += "\n  ";
    out += kHeader;
    out += ' ';
    out += std::to_string(index);
    if (face.points) appendFloats(out, "point", face.points->data(), face.points->rows() * 3);
    if (face.normals && face.normals->columns() == 3)
        appendFloats(out, "vector", face.normals->data(), face.normals->rows() * 3);
    appendInts(out, "coordIndex", face.coordIndex.get());
    appendInts(out, "normalIndex", face.normalIndex.get());
    appendInts(out, "texCoordIndex", face.texCoordIndex.get());
    appendInts(out, "colorIndex", face.colorIndex.get());
    out += '\n';
}

bool parseFaceRecords(std::string_view text, std::vector<FaceRecord>& records, std::string& error) {
    std::size_t at = text.find(kHeader);
    while (at != std::string_view::npos) {
        const std::size_t bodyStart = at + kHeader.size();
        const std::size_t next = text.find(kHeader, bodyStart);
        // Everything a record holds lies before the next header.
        const std::string_view record =
            text.substr(bodyStart, next == std::string_view::npos ? text.npos : next - bodyStart);
        FaceRecord r;
        std::size_t p = 0;
        while (p < record.size() && record[p] == ' ') ++p;
        const auto [end, failure] = std::from_chars(record.data() + p, record.data() + record.size(), r.index);
        if (failure != std::errc() || r.index < 0) {
            error = "record without index";
            return false;
        }
        const std::string_view body = record.substr(std::size_t(end - record.data()));
        bool found = false;
        if (!readList(body, "point", r.points, found, error)) return false;
        if (!found) {
            error = "ReducePolygonOperation.updateComponent  point==NULL";
            return false;
        }
        if (!readList(body, "vector", r.normals, r.hasNormals, error)) return false;
        if (!readList(body, "coordIndex", r.coordIndex, found, error)) return false;
        if (!found) {
            error = "ReducePolygonOperation.updateComponent  coordIndex==NULL";
            return false;
        }
        if (!readList(body, "normalIndex", r.normalIndex, r.hasNormalIndex, error)) return false;
        if (!readList(body, "texCoordIndex", r.texCoordIndex, r.hasTexCoordIndex, error)) return false;
        if (!readList(body, "colorIndex", r.colorIndex, r.hasColorIndex, error)) return false;
        if (r.points.size() % 3 != 0 || r.normals.size() % 3 != 0) {
            error = "point list not in threes";
            return false;
        }
        records.push_back(std::move(r));
        at = next;
    }
    return true;
}

bool recordFitsFace(const FaceRecord& r, const FaceObject& face, std::string& error) {
    const auto pointRows = std::int32_t(r.points.size() / 3);
    const auto normalRows = std::int32_t(r.normals.size() / 3);
    if (r.points.size() > std::size_t(INT32_MAX / 4) || r.normals.size() > std::size_t(INT32_MAX / 4)) {
        error = "record too large";
        return false;
    }
    if (!indicesWithin(r.coordIndex, pointRows)) {
        error = "coordIndex beyond the points";
        return false;
    }
    if (r.hasNormalIndex &&
        (!indicesWithin(r.normalIndex, normalRows) || r.normalIndex.size() != r.coordIndex.size())) {
        error = "normalIndex does not fit";
        return false;
    }
    const std::int32_t texRows = face.texCoord ? face.texCoord->rows() : 0;
    if (r.hasTexCoordIndex &&
        (!indicesWithin(r.texCoordIndex, texRows) || r.texCoordIndex.size() != r.coordIndex.size())) {
        error = "texCoordIndex does not fit";
        return false;
    }
    const std::int32_t colourRows = face.colours ? face.colours->rows() : 0;
    if (r.hasColorIndex && !indicesWithin(r.colorIndex, colourRows)) {
        error = "colorIndex does not fit";
        return false;
    }
    return true;
}

void installFaceRecord(FaceObject& face, const FaceRecord& r) {
    face.points = rowsOf(r.points, face.points.get());
    if (r.hasNormals) {
        face.normals = rowsOf(r.normals, face.normals.get());
    } else {
        face.normals.reset();
    }
    face.coordIndex = listOf(r.coordIndex, face.coordIndex.get());
    if (r.hasNormalIndex)
        face.normalIndex = listOf(r.normalIndex, face.normalIndex.get());
    else
        face.normalIndex.reset();
    if (r.hasTexCoordIndex) face.texCoordIndex = listOf(r.texCoordIndex, face.texCoordIndex.get());
    if (r.hasColorIndex) face.colorIndex = listOf(r.colorIndex, face.colorIndex.get());
    face.setState(FaceObject::Cleaned);
    face.prepare();
}

std::vector<ShapeNode*> shapesInOrder(GroupNode& root) {
    std::vector<ShapeNode*> shapes;
    collectShapes(root, shapes);
    return shapes;
}

std::string recordFolder() {
    const std::string base = privateTemporaryDirectory();
    if (base.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(base) / "runtimeLogs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return {};
    return folder.string();
}

ReducePolygonOperation::ReducePolygonOperation(GroupNode& sceneRoot) : root_(&sceneRoot) {
    const std::string folder = recordFolder();
    if (folder.empty()) return;
    long& counter = fileCounter();
    undoName_ = folder + formatC("/ReducePolygon%ld.txt", counter);
    redoName_ = folder + formatC("/ReducePolygon%ld.txt", counter + 1);
    counter += 2;
    undoFile_ = std::fopen(undoName_.c_str(), "wb");
    redoFile_ = std::fopen(redoName_.c_str(), "wb");
    if (!undoFile_) undoName_.clear();
    if (!redoFile_) redoName_.clear();
}

ReducePolygonOperation::~ReducePolygonOperation() {
    if (undoFile_) std::fclose(undoFile_);
    if (redoFile_) std::fclose(redoFile_);
    std::error_code ec;
    if (!undoName_.empty()) std::filesystem::remove(undoName_, ec);
    if (!redoName_.empty()) std::filesystem::remove(redoName_, ec);
}

bool ReducePolygonOperation::reduce(GroupNode& part, float fraction) {
    if (!recordsOpen()) return false;
    const std::vector<ShapeNode*> all = shapesInOrder(*root_);
    std::vector<ShapeNode*> below = shapesInOrder(part);
    std::string undoText, redoText;
    bool written = true;
    for (std::size_t index = 0; index < all.size(); ++index) {
        ShapeNode* shape = all[index];
        if (std::find(below.begin(), below.end(), shape) == below.end()) continue;
        ShapeBasics* g = shape->geometry();
        if (!g) continue;
        const FaceObject* source = g->asFaceObject();
        if (auto* ref = dynamic_cast<FaceRef*>(g)) source = &ref->target();
        if (!source || source->holdsLineSet() || source->countTriangles() == 0) continue;
        // A shared face set is copied first, so that the other shapes that hold it keep theirs.
        auto own = std::make_unique<FaceObject>();
        own->copyFrom(*source);
        const std::int32_t before = own->countTriangles();
        undoText.clear();
        appendFaceRecord(undoText, long(index), *own);
        const std::int32_t after = own->reducePolygons(fraction);
        if (after < 0 || after == before) continue;
        redoText.clear();
        appendFaceRecord(redoText, long(index), *own);
        written = written && std::fwrite(undoText.data(), 1, undoText.size(), undoFile_) == undoText.size();
        written = written && std::fwrite(redoText.data(), 1, redoText.size(), redoFile_) == redoText.size();
        trianglesBefore_ += before;
        trianglesAfter_ += after;
        std::unique_ptr<ShapeBasics> previous = shape->releaseGeometry();
        shape->setGeometry(std::move(own));
        unshared_.push_back({shape, std::move(previous)});
    }
    written = std::fflush(undoFile_) == 0 && std::fflush(redoFile_) == 0 && written;
    written = std::fclose(undoFile_) == 0 && written;
    written = std::fclose(redoFile_) == 0 && written;
    undoFile_ = redoFile_ = nullptr;
    reduced_ = true;
    if (!written) {
        // Without both records the edit could not be undone: the old geometry goes back.
        for (Unshared& u : unshared_) {
            std::unique_ptr<ShapeBasics> now = u.shape->releaseGeometry();
            u.shape->setGeometry(std::move(u.other));
        }
        unshared_.clear();
        reduced_ = false;
        undoName_.clear();
        redoName_.clear();
        return false;
    }
    requestRedraw();
    return trianglesBefore_ != trianglesAfter_;
}

bool ReducePolygonOperation::update(std::string& fileName, bool undoing) {
    std::string text;
    std::vector<FaceRecord> records;
    std::string error;
    bool ok = readFileText(fileName, text) == ReadResult::Ok;
    if (!ok) logLine("ReducePolygonOperation.updateComponent textString==NULL");
    ok = ok && parseFaceRecords(text, records, error);
    const std::vector<ShapeNode*> all = shapesInOrder(*root_);
    std::vector<std::pair<FaceObject*, const FaceRecord*>> targets;
    for (const FaceRecord& r : records) {
        if (!ok) break;
        if (r.index < 0 || std::size_t(r.index) >= all.size()) {
            error = "face index beyond the shapes";
            ok = false;
            break;
        }
        ShapeBasics* g = all[std::size_t(r.index)]->geometry();
        FaceObject* face = g ? g->asFaceObject() : nullptr;
        if (!face && undoing) {
            // The shape holds its reference again only after the records are read: take the copy.
            for (Unshared& u : unshared_)
                if (u.shape == all[std::size_t(r.index)] && u.other) face = u.other->asFaceObject();
        }
        ok = face != nullptr && recordFitsFace(r, *face, error);
        if (ok) targets.emplace_back(face, &r);
    }
    if (!ok) {
        if (!error.empty()) logLine("ReducePolygonOperation.updateComponent " + error);
        reportMessage("Undo operation failed due to file IO problem", 1, true);
        fileName.clear();
        return false;
    }
    // Everything was read and checked before the first face set changes.
    TreeEditPause pause;
    for (auto& [face, record] : targets) installFaceRecord(*face, *record);
    requestRedraw();
    return true;
}

bool ReducePolygonOperation::doOperation() {
    if (!canDo() || reduced_) return false;
    // The shapes hold their own copies again, then the reduced lists go into them.
    for (Unshared& u : unshared_) {
        std::unique_ptr<ShapeBasics> now = u.shape->releaseGeometry();
        u.shape->setGeometry(std::move(u.other));
        u.other = std::move(now);
    }
    if (!update(redoName_, false)) {
        for (Unshared& u : unshared_) {
            std::unique_ptr<ShapeBasics> now = u.shape->releaseGeometry();
            u.shape->setGeometry(std::move(u.other));
            u.other = std::move(now);
        }
        return false;
    }
    reduced_ = true;
    return true;
}

bool ReducePolygonOperation::undoOperation() {
    if (!canUndo() || !reduced_) return false;
    if (!update(undoName_, true)) return false;
    for (Unshared& u : unshared_) {
        std::unique_ptr<ShapeBasics> now = u.shape->releaseGeometry();
        u.shape->setGeometry(std::move(u.other));
        u.other = std::move(now);
    }
    reduced_ = false;
    return true;
}

}  // namespace kinemo
