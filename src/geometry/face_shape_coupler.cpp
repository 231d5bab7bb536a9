#include "geometry/face_shape_coupler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/numbers.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/node_table.h"
#include "scene/scene_report.h"

namespace kinemo {
namespace {

constexpr std::string_view kEndTag = "</kmxFACE_SHAPE_COUPLER>";

void report(const char* text) {
    if (FaceShapeCoupler::reportLevel().reaches(1)) sceneReport(text, 1, true);
}

// The current id of a node the coupler observes, or -1 when the node is no longer in the table.
// Only addresses are compared, so a node that went is never touched.
std::int32_t liveId(const Node* node) {
    if (!node) return -1;
    const NodeTable& table = nodeTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.at(std::int32_t(i)) == node) return std::int32_t(i);
    return -1;
}

bool holdsFaceSet(ShapeNode& shape) {
    ShapeBasics* g = shape.geometry();
    return g && (g->asFaceObject() || dynamic_cast<FaceRef*>(g));
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    return s;
}

// "%999s %f %f %f %d": a leading token, three coordinates and a node id.
bool parsePointLine(std::string_view line, FaceShapeCoupler::Point& p) {
    line = skipBlanks(line);
    std::size_t token = 0;
    while (token < line.size() && line[token] != ' ' && line[token] != '\t' && token < 999) ++token;
    if (token == 0) return false;
    line.remove_prefix(token);
    for (float& v : p.xyz) {
        double d;
        const std::size_t n = parseDoublePrefix(line, d);
        if (n == 0) return false;
        v = float(d);
        line.remove_prefix(n);
    }
    long long id;
    const std::size_t n = parseLongPrefix(line, id);
    if (n == 0) return false;
    p.nodeId = id < -1 || id > INT32_MAX ? -1 : std::int32_t(id);
    return true;
}

}  // namespace

ReportLevel& FaceShapeCoupler::reportLevel() {
    static ReportLevel level{"FaceShapeCouplerReportLevel"};
    return level;
}

const char* FaceShapeCoupler::readFromString(const char* text, const char* end, ShapeNode*) {
    reportLevel().readOnce();
    points_.clear();
    shapeId_ = -1;
    shape_ = nullptr;
    if (!text) return text;
    if (!end) end = text + std::strlen(text);
    // The rest of the keyword's line, then every following comment line up to the end tag.
    std::vector<std::string_view> lines;
    const char* pos = text;
    bool first = true;
    while (pos < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(pos, '\n', std::size_t(end - pos)));
        if (!lineEnd) lineEnd = end;
        std::string_view line(pos, std::size_t(lineEnd - pos));
        if (!first) {
            std::string_view body = skipBlanks(line);
            if (body.empty()) {
                pos = lineEnd < end ? lineEnd + 1 : end;
                continue;
            }
            if (body.front() != '#') break;  // the shape's own text: not ours to read
            if (body.find(kEndTag) != std::string_view::npos) {
                pos = line.data() + line.find(kEndTag) + kEndTag.size();
                break;
            }
            lines.push_back(body);
        }
        first = false;
        pos = lineEnd < end ? lineEnd + 1 : end;
    }
    std::size_t i = 0;
    long long count = -1;
    for (; i < lines.size(); ++i) {
        std::string_view l = skipBlanks(lines[i].substr(1));
        long long value;
        if (l.substr(0, 7) == "shapeId") {
            if (parseLongPrefix(l.substr(7), value) > 0 && value >= 0 && value <= INT32_MAX)
                shapeId_ = std::int32_t(value);
        } else if (l.substr(0, 8) == "numPoint") {
            if (parseLongPrefix(l.substr(8), value) > 0) count = value;
            ++i;
            break;
        }
    }
    if (count < 0) {
        report("Parsing problem in FaceShapeCoupler");
        return pos;
    }
    // The count is the file's word: only lines that are there are read, and not too many.
    std::size_t wanted = std::size_t(count);
    if (wanted > kMaxPoints) {
        report(formatC("FaceShapeCoupler has too many points (%lld), reading %zu", count, kMaxPoints).c_str());
        wanted = kMaxPoints;
    }
    points_.reserve(std::min(wanted, lines.size() - i));
    for (; i < lines.size() && points_.size() < wanted; ++i) {
        Point p;
        if (!parsePointLine(lines[i], p)) {
            report("Parsing problem in FaceShapeCoupler");
            break;
        }
        points_.push_back(p);
    }
    return pos;
}

void FaceShapeCoupler::writeText(std::string& out) const {
    const std::int32_t shapeId = liveId(shape_);
    if (shapeId < 0 || !holdsFaceSet(*shape_)) {
        report("Not writing FaceShapeCoupler without valid face object");
        return;
    }
    std::vector<std::pair<const Point*, std::int32_t>> live;
    for (const Point& p : points_) {
        const std::int32_t id = liveId(p.node);
        if (id >= 0) live.emplace_back(&p, id);
    }
    out += "\n\n# <kmxFACE_SHAPE_COUPLER> ";
    out += formatC("\n# shapeId %ld", long(shapeId));
    out += formatC("\n# numPoint %ld", long(live.size()));
    for (const auto& [p, id] : live)
        out += formatC("\n# %f %f %f %ld", double(p->xyz[0]), double(p->xyz[1]), double(p->xyz[2]), long(id));
    out += "\n# </kmxFACE_SHAPE_COUPLER>";
}

bool FaceShapeCoupler::resolve() {
    reportLevel().readOnce();
    shape_ = nullptr;
    if (shapeId_ < 0) {
        report("FaceShapeCoupler cannot identify shape");
    } else if (Node* n = nodeTable().at(shapeId_); !n) {
        report("FaceShapeCoupler referes to unknown shape");
    } else if (ShapeNode* s = n->asShapeNode(); !s) {
        report("FaceShapeCoupler refers to node that is no ShapeNode");
    } else if (!holdsFaceSet(*s)) {
        report("FaceShapeCoupler referes to shape that does NOT contain a faceObject");
    } else {
        shape_ = s;
    }
    std::vector<Point> kept;
    kept.reserve(points_.size());
    for (Point p : points_) {
        Node* n = p.nodeId >= 0 ? nodeTable().at(p.nodeId) : nullptr;
        if (!n) {
            report("FaceShapeCoupler cannot identify node");
            continue;
        }
        if (!n->asGroupNode()) {
            report("FaceShapeCoupler refers to node that is no GroupNode");
            continue;
        }
        p.node = n;
        kept.push_back(p);
    }
    points_.swap(kept);
    return shape_ != nullptr;
}

void FaceShapeCoupler::setShape(ShapeNode* shape) {
    shape_ = shape;
    shapeId_ = shape ? shape->id() : -1;
}

void FaceShapeCoupler::addPoint(const float xyz[3], Node* node) {
    Point p;
    std::memcpy(p.xyz, xyz, sizeof p.xyz);
    p.node = node;
    p.nodeId = node ? node->id() : -1;
    points_.push_back(p);
}

int resolveFaceShapeCouplers(GroupNode& root) {
    int n = 0;
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (GroupNode* g = node->asGroupNode()) {
            for (std::size_t i = g->childCount(); i-- > 0;) stack.push_back(g->child(i));
        } else if (ShapeNode* s = node->asShapeNode()) {
            if (auto* c = dynamic_cast<FaceShapeCoupler*>(s->geometry())) {
                c->resolve();
                ++n;
            }
        }
    }
    return n;
}

}  // namespace kinemo
