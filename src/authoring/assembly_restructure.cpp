/*
 * Restructures an assembly's scene tree: it removes or trims groups, joins shapes whose face sets
 * are compatible, splits a face set into pieces that share no point, and turns faces to a
 * consistent orientation. Each public routine gathers the groups of a subtree with groupsBelow,
 * builds one undoable operation per change, applies it at once, adds it to the caller's operation
 * group and counts it. Nodes that animation steps animate are found once per call through
 * animatedNodes and are left out of trims and merges. Joining and splitting both build their
 * results with faceLike, finish and shapeLike.
 */
#include "authoring/assembly_restructure.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <typeinfo>
#include <unordered_map>

#include "animation/animation_atom.h"
#include "authoring/assembly_operations.h"
#include "core/undoable_operation_group.h"
#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/material.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/name_patterns.h"

namespace kinemo {

namespace {

// Groups below start (start itself not), parents before children.
void groupsBelow(GroupNode& start, std::vector<GroupNode*>& out) {
    // Groups come out in pre-order, so a parent always precedes its descendants. trimMatching
    // walks the list backwards to reach children first, and deleteGroupsByName walks it forwards
    // to meet a group before its descendants.
    for (std::size_t i = 0; i < start.childCount(); ++i)
        if (GroupNode* g = start.child(i)->asGroupNode()) {
            out.push_back(g);
            groupsBelow(*g, out);
        }
}

// Nodes that steps animate: the trims keep them.
std::vector<const Node*> animatedNodes() {
    std::vector<const Node*> nodes;
    // There is one entry per step, so a node animated by several steps appears more than once.
    // Sorting lets isAnimated use a binary search, and the duplicates do no harm there.
    for (AnimationAtom* step : animatedSteps()) nodes.push_back(step->getComponent());
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

bool isAnimated(const std::vector<const Node*>& animated, const Node* node) {
    // Requires the vector to be sorted the way animatedNodes returns it.
    return std::binary_search(animated.begin(), animated.end(), node);
}

// Compares exact types, so any class derived from GroupNode fails and the trims leave it alone.
bool plainGroup(const GroupNode& g) {
    // Viewpoints, LODs and the like are groups with a job of their own.
    return typeid(g) == typeid(GroupNode);
}

template <class Match>
int trimMatching(GroupNode& start, UndoableOperationGroup& group, Match match) {
    std::vector<GroupNode*> groups;
    groupsBelow(start, groups);
    const std::vector<const Node*> animated = animatedNodes();
    int made = 0;
    // Children before their parents: an inner group is gone before its parent moves its children.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        GroupNode* g = *it;
        // A group is skipped when the predicate rejects it, when a step animates it, or when
        // TrimGroupOperation reports it cannot be trimmed. An operation that cannot run or does
        // not succeed is dropped and not counted.
        if (!match(*g) || isAnimated(animated, g) || !TrimGroupOperation::trimmable(*g)) continue;
        auto op = std::make_unique<TrimGroupOperation>(*g);
        if (!op->canDo() || !op->doOperation()) continue;
        group.add(std::move(op));
        ++made;
    }
    return made;
}

const FaceObject* faceOf(const ShapeNode& shape) {
    const ShapeBasics* g = shape.geometry();
    if (!g) return nullptr;
    // A reference resolves to the face set it targets, so shapes that share one geometry read the
    // same lists.
    if (auto* ref = dynamic_cast<const FaceRef*>(g)) return &ref->target();
    return g->asFaceObject();
}

bool joinable(const FaceObject& f) {
    // Only indexed polygon sets with three-column points qualify. Colours and texture coordinates
    // are refused because joinShapes and splitShape carry over only points, normals and their
    // indices.
    if (f.lineIndex || !f.coordIndex || !f.points || f.points->columns() != 3) return false;
    if (f.colours || f.colorIndex || f.texCoord || f.texCoordIndex) return false;
    // A face set that is not yet cleaned is refused, since finish marks its result Cleaned without
    // renumbering it.
    if (f.state() < FaceObject::Cleaned) return false;
    // Normals must have three columns and a normalIndex parallel to coordIndex (same count),
    // because the join and the split copy normalIndex entry for entry with coordIndex. A
    // normalIndex without normals is refused.
    if (f.normals) {
        if (f.normals->columns() != 3 || !f.normalIndex || f.normalIndex->count() != f.coordIndex->count())
            return false;
    } else if (f.normalIndex) {
        return false;
    }
    return true;
}

bool sameSettings(const FaceObject& a, const FaceObject& b) {
    // Besides the shading flags, both sets must have normals or both must lack them, so the joined
    // normalIndex stays parallel to the joined coordIndex.
    return a.settings.solid == b.settings.solid && a.settings.ccw == b.settings.ccw &&
           a.settings.creaseAngle == b.settings.creaseAngle && a.settings.colorPerVertex == b.settings.colorPerVertex &&
           (a.normals != nullptr) == (b.normals != nullptr);
}

bool canJoin(const ShapeNode& a, const ShapeNode& b) {
    const FaceObject* fa = faceOf(a);
    const FaceObject* fb = faceOf(b);
    // Each geometry must qualify on its own and the two must agree on settings; isMergeableWith
    // must also accept the shapes themselves.
    return fa && fb && joinable(*fa) && joinable(*fb) && sameSettings(*fa, *fb) && a.isMergeableWith(b);
}

std::unique_ptr<ShapeNode> shapeLike(const ShapeNode& model) {
    // The new shape takes its model's material values, settings and name. The caller sets its
    // geometry afterwards.
    auto shape = std::make_unique<ShapeNode>(true);
    shape->appearance().material().copyValues(model.appearance().material(), false);
    shape->appearance().material().copyValues(model.appearance().material(), true);
    shape->settings = model.settings;
    shape->setName(model.getName());
    return shape;
}

std::unique_ptr<FaceObject> faceLike(const FaceObject& model) {
    auto face = std::make_unique<FaceObject>();
    // Only the settings and the kinds of the lists are copied, and the lists start empty for
    // finish to fill. Normal lists are made only when the model has normals, which joinable ties
    // to having a normalIndex.
    copyShapeSettings(face->settings, model.settings);
    face->settings.colorPerVertex = model.settings.colorPerVertex;
    face->points = std::make_unique<MatrixF>();
    face->points->setKind(model.points->kind());
    face->coordIndex = std::make_unique<VectorL>();
    face->coordIndex->setKind(model.coordIndex->kind());
    if (model.normals) {
        face->normals = std::make_unique<MatrixF>();
        face->normals->setKind(model.normals->kind());
        face->normalIndex = std::make_unique<VectorL>();
        face->normalIndex->setKind(model.normalIndex->kind());
    }
    return face;
}

void finish(FaceObject& face, std::vector<float>& points, std::vector<float>& normals, std::vector<std::int32_t>& coord,
            std::vector<std::int32_t>& normalIndex) {
    // Rows are three floats each, so a points vector of 12 floats becomes a 4 by 3 matrix.
    face.points->resize(std::int32_t(points.size() / 3), 3);
    std::copy(points.begin(), points.end(), face.points->data());
    for (std::int32_t v : coord) face.coordIndex->push(v);
    if (face.normals) {
        face.normals->resize(std::int32_t(normals.size() / 3), 3);
        std::copy(normals.begin(), normals.end(), face.normals->data());
        for (std::int32_t v : normalIndex) face.normalIndex->push(v);
    }
    // The lists come from cleaned face sets: preparing must not clean (renumber) them again.
    face.setState(FaceObject::Cleaned);
    face.prepare();
}

// Disjoint sets over the point indices 0 to n-1, each index starting as its own root.
struct UnionFind {
    std::vector<std::int32_t> parent;
    explicit UnionFind(std::int32_t n) : parent(std::size_t(n)) { std::iota(parent.begin(), parent.end(), 0); }
    // Uses path halving: each entry visited on the way to the root is pointed at its grandparent,
    // which shortens later searches.
    std::int32_t find(std::int32_t x) {
        while (parent[std::size_t(x)] != x) x = parent[std::size_t(x)] = parent[std::size_t(parent[std::size_t(x)])];
        return x;
    }
    // Hangs a's root under b's root; no ranks are kept.
    void unite(std::int32_t a, std::int32_t b) { parent[std::size_t(find(a))] = find(b); }
};

}  // namespace

int deleteGroupsByName(GroupNode& start, const std::string& name, UndoableOperationGroup& group) {
    std::vector<GroupNode*> groups;
    groupsBelow(start, groups);
    int made = 0;
    // Visiting parents first means that a descendant of a removed group is no longer below start,
    // so isAncestorOrSelfOf rejects it. A group without a parent is skipped as well. Unlike in the
    // trims, animated groups are not spared here.
    for (GroupNode* g : groups) {
        // A group inside one already removed went with it.
        if (g->getName() != name || !start.isAncestorOrSelfOf(g) || !g->parent()) continue;
        auto op = std::make_unique<AddRemoveComponentOperation>(*g);
        if (!op->doOperation()) continue;
        group.add(std::move(op));
        ++made;
    }
    return made;
}

int trimGroupsByName(GroupNode& start, const std::string& name, UndoableOperationGroup& group) {
    // Matches only plain groups whose name equals name exactly.
    return trimMatching(start, group, [&](const GroupNode& g) { return g.getName() == name && plainGroup(g); });
}

int trimNonameGroups(GroupNode& start, UndoableOperationGroup& group) {
    // matchesEliminatableName's patterns decide which names qualify.
    return trimMatching(start, group,
                        [](const GroupNode& g) { return plainGroup(g) && matchesEliminatableName(g.getName()); });
}

int trimOneChildGroups(GroupNode& start, UndoableOperationGroup& group) {
    // Children are checked before their parents, so a chain of trimmable one-child groups can
    // collapse in a single call down to its innermost child.
    return trimMatching(start, group, [](const GroupNode& g) { return plainGroup(g) && g.childCount() == 1; });
}

std::unique_ptr<ShapeNode> joinShapes(const std::vector<ShapeNode*>& shapes) {
    // An empty list yields no shape, and so does any shape that canJoin refuses against the first.
    // The first shape is also checked against itself, which applies joinable to it.
    if (shapes.empty()) return nullptr;
    for (ShapeNode* s : shapes)
        if (!canJoin(*shapes.front(), *s)) return nullptr;
    const FaceObject& first = *faceOf(*shapes.front());
    std::unique_ptr<FaceObject> face = faceLike(first);
    std::vector<float> points, normals;
    std::vector<std::int32_t> coord, normalIndex;
    for (ShapeNode* s : shapes) {
        const FaceObject& f = *faceOf(*s);
        // Each shape's indices are offset by the rows already collected. For example, if the first
        // shape had 4 points, a second shape's face 0 1 2 -1 becomes 4 5 6 -1. Negative separators
        // are kept as they are.
        const auto pointBase = std::int32_t(points.size() / 3);
        const auto normalBase = std::int32_t(normals.size() / 3);
        points.insert(points.end(), f.points->data(), f.points->data() + f.points->rows() * 3);
        for (std::int32_t v : *f.coordIndex) coord.push_back(v < 0 ? v : v + pointBase);
        // sameSettings made all the shapes agree on having normals, so normalIndex is filled for
        // every shape or for none.
        if (f.normals) {
            normals.insert(normals.end(), f.normals->data(), f.normals->data() + f.normals->rows() * 3);
            for (std::int32_t v : *f.normalIndex) normalIndex.push_back(v < 0 ? v : v + normalBase);
        }
    }
    finish(*face, points, normals, coord, normalIndex);
    // The joined shape takes its look and name from the first shape.
    std::unique_ptr<ShapeNode> shape = shapeLike(*shapes.front());
    shape->setGeometry(std::move(face));
    return shape;
}

int mergeShapes(GroupNode& start, UndoableOperationGroup& group) {
    // Unlike the trims, start itself is included, so shapes directly under start can merge.
    std::vector<GroupNode*> groups{&start};
    groupsBelow(start, groups);
    const std::vector<const Node*> animated = animatedNodes();
    int made = 0;
    for (GroupNode* g : groups) {
        // Shapes are sorted into classes greedily: each goes into the first class whose first
        // member it can join, or else starts a new class. That first member is also the shape
        // joinShapes checks all the others against.
        std::vector<std::vector<ShapeNode*>> classes;
        for (std::size_t i = 0; i < g->childCount(); ++i) {
            ShapeNode* shape = g->child(i)->asShapeNode();
            if (!shape || isAnimated(animated, shape) || !faceOf(*shape) || !joinable(*faceOf(*shape))) continue;
            auto fits = std::find_if(classes.begin(), classes.end(),
                                     [&](const std::vector<ShapeNode*>& c) { return canJoin(*c.front(), *shape); });
            if (fits == classes.end())
                classes.push_back({shape});
            else
                fits->push_back(shape);
        }
        for (const std::vector<ShapeNode*>& c : classes) {
            // A class of one has nothing to merge with.
            if (c.size() < 2) continue;
            std::unique_ptr<ShapeNode> joined = joinShapes(c);
            if (!joined) continue;
            std::vector<std::unique_ptr<Node>> added;
            added.push_back(std::move(joined));
            // In g, the members of the class are replaced by the single joined shape.
            auto op = std::make_unique<ReplaceChildrenOperation>(*g, std::vector<Node*>(c.begin(), c.end()),
                                                                 std::move(added), "Merge Shape");
            op->doOperation();
            group.add(std::move(op));
            ++made;
        }
    }
    return made;
}

int mergeLeaves(GroupNode& start, UndoableOperationGroup& group) {
    // First lifts the shapes out of every plain, non-empty group that holds nothing but shapes,
    // innermost first. Then it merges the shapes that now sit together in their parents.
    const int trimmed = trimMatching(start, group, [](const GroupNode& g) {
        if (!plainGroup(g) || g.childCount() == 0) return false;
        for (std::size_t i = 0; i < g.childCount(); ++i)
            if (!g.child(i)->asShapeNode()) return false;
        return true;
    });
    return trimmed + mergeShapes(start, group);
}

long orientFaces(std::vector<std::int32_t>& coord, std::vector<std::int32_t>* normalIndex, const float* points,
                 std::int32_t pointCount) {
    struct Face {
        std::size_t begin, end;
    };
    std::vector<Face> faces;
    std::size_t start = 0;
    // Faces are found by their -1 separators, and the end of the list closes a last face even
    // without one. Runs shorter than three indices are not treated as faces and are left alone.
    for (std::size_t i = 0; i <= coord.size(); ++i)
        if (i == coord.size() || coord[i] < 0) {
            if (i > start + 2) faces.push_back({start, i});
            start = i + 1;
        }
    // Any index at or past pointCount makes the whole call return 0 before anything has changed.
    for (const Face& f : faces)
        for (std::size_t i = f.begin; i < f.end; ++i)
            if (coord[i] >= pointCount) return 0;
    // Every edge with the faces that walk it, forwards (from the smaller point) or backwards.
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::size_t, bool>>> edges;
    // Both orders of an edge give the same key, with the smaller point in the high 32 bits and the
    // larger in the low 32 bits. Edges 3-7 and 7-3 both map to (3<<32)|7.
    auto key = [](std::int32_t a, std::int32_t b) {
        return (std::uint64_t(std::uint32_t(std::min(a, b))) << 32) | std::uint32_t(std::max(a, b));
    };
    for (std::size_t fi = 0; fi < faces.size(); ++fi)
        for (std::size_t i = faces[fi].begin; i < faces[fi].end; ++i) {
            // A face's last vertex wraps to its first, so face 0 1 2 has the edges 0-1, 1-2 and
            // 2-0. Degenerate edges from a repeated point are skipped. The bool records whether
            // the face walks the edge from its smaller point.
            const std::int32_t a = coord[i], b = coord[i + 1 < faces[fi].end ? i + 1 : faces[fi].begin];
            if (a != b) edges[key(a, b)].push_back({fi, a < b});
        }
    // -1 marks a face not yet reached. Otherwise 0 keeps the face and 1 turns it, relative to the
    // seed of its connected piece.
    std::vector<int> flip(faces.size(), -1);
    long turned = 0;
    // Each face not yet reached seeds a flood fill across edges shared by exactly two faces. An
    // edge with one user, or more than two, marks the piece as not closed, and the fill does not
    // cross it.
    for (std::size_t seed = 0; seed < faces.size(); ++seed) {
        if (flip[seed] >= 0) continue;
        std::vector<std::size_t> piece{seed}, queue{seed};
        flip[seed] = 0;
        bool closed = true;
        while (!queue.empty()) {
            const std::size_t fi = queue.back();
            queue.pop_back();
            for (std::size_t i = faces[fi].begin; i < faces[fi].end; ++i) {
                const std::int32_t a = coord[i], b = coord[i + 1 < faces[fi].end ? i + 1 : faces[fi].begin];
                if (a == b) continue;
                const auto& users = edges[key(a, b)];
                if (users.size() != 2) {
                    closed = false;
                    continue;
                }
                const auto& self = users[0].first == fi ? users[0] : users[1];
                const auto& other = users[0].first == fi ? users[1] : users[0];
                // A face that uses the same edge twice is its own neighbour and is skipped, and so
                // is a face that already has a decision; the first decision wins. For example, if
                // face 0 keeps and walks 3 to 7 forwards, and face 1 also walks it forwards, face
                // 1 gets 1.
                if (other.first == fi || flip[other.first] >= 0) continue;
                // Neighbours agree when they walk the shared edge in opposite directions.
                flip[other.first] = (self.second == other.second) != (flip[fi] == 1) ? 1 : 0;
                piece.push_back(other.first);
                queue.push_back(other.first);
            }
        }
        // Only closed pieces get the outward check. The fan triangles p0, pi, pi+1 of each face
        // give determinants whose sum is six times the enclosed signed volume, with turned faces
        // counted negative. A negative sum means the piece as decided faces inwards, so every face
        // in it is turned the other way.
        if (closed) {
            double volume = 0;
            for (std::size_t fi : piece) {
                const Face& f = faces[fi];
                const float* p0 = points + 3 * std::size_t(coord[f.begin]);
                for (std::size_t i = f.begin + 1; i + 1 < f.end; ++i) {
                    const float* p1 = points + 3 * std::size_t(coord[i]);
                    const float* p2 = points + 3 * std::size_t(coord[i + 1]);
                    const double det = double(p0[0]) * (double(p1[1]) * p2[2] - double(p1[2]) * p2[1]) -
                                       double(p0[1]) * (double(p1[0]) * p2[2] - double(p1[2]) * p2[0]) +
                                       double(p0[2]) * (double(p1[0]) * p2[1] - double(p1[1]) * p2[0]);
                    volume += flip[fi] ? -det : det;
                }
            }
            if (volume < 0)
                for (std::size_t fi : piece) flip[fi] = 1 - flip[fi];
        }
    }
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
        if (flip[fi] != 1) continue;
        // Turning keeps the first index and reverses the rest: 0 1 2 3 becomes 0 3 2 1, the same
        // polygon walked backwards.
        std::reverse(coord.begin() + long(faces[fi].begin) + 1, coord.begin() + long(faces[fi].end));
        // normalIndex is turned along with coord only when it is parallel to coord; otherwise it
        // is left as it was.
        if (normalIndex && normalIndex->size() == coord.size())
            std::reverse(normalIndex->begin() + long(faces[fi].begin) + 1, normalIndex->begin() + long(faces[fi].end));
        ++turned;
    }
    return turned;
}

int correctOrientations(GroupNode& start, UndoableOperationGroup& group) {
    // Every shape directly in start or in a group below it is checked. Only the index lists need
    // to be usable here, not the full joinable conditions.
    std::vector<GroupNode*> groups{&start};
    groupsBelow(start, groups);
    int made = 0;
    for (GroupNode* g : groups)
        for (std::size_t i = 0; i < g->childCount(); ++i) {
            ShapeNode* shape = g->child(i)->asShapeNode();
            const FaceObject* f = shape ? faceOf(*shape) : nullptr;
            if (!f || f->lineIndex || !f->coordIndex || !f->points || f->points->columns() != 3) continue;
            std::vector<std::int32_t> coord(f->coordIndex->begin(), f->coordIndex->end());
            std::vector<std::int32_t> normals;
            if (f->normalIndex) normals.assign(f->normalIndex->begin(), f->normalIndex->end());
            // The work is done on copies of the index lists. A shape whose faces already agree, or
            // that has an index out of range, is left untouched and makes no operation.
            if (orientFaces(coord, f->normalIndex ? &normals : nullptr, f->points->data(), f->points->rows()) == 0)
                continue;
            // The new geometry is a copy of the old one carrying the turned lists, and it replaces
            // the shape's geometry through SwapGeometryOperation.
            auto copy = std::make_unique<FaceObject>();
            copy->copyFrom(*f);
            copy->coordIndex->clear();
            for (std::int32_t v : coord) copy->coordIndex->push(v);
            if (copy->normalIndex) {
                copy->normalIndex->clear();
                for (std::int32_t v : normals) copy->normalIndex->push(v);
            }
            // The copy is marked Cleaned before prepare, as in finish, so the new index order is
            // not renumbered.
            copy->setState(FaceObject::Cleaned);
            copy->prepare();
            auto op = std::make_unique<SwapGeometryOperation>(*shape, std::move(copy), "Correct Orientations");
            op->doOperation();
            group.add(std::move(op));
            ++made;
        }
    return made;
}

std::vector<std::unique_ptr<ShapeNode>> splitShape(const ShapeNode& shape) {
    std::vector<std::unique_ptr<ShapeNode>> pieces;
    const FaceObject* f = faceOf(shape);
    if (!f || !joinable(*f)) return pieces;
    const std::int32_t pointCount = f->points->rows();
    // Points joined by any face end up in one set. Every valid index of a face is united with the
    // face's first valid index, and a negative or out-of-range index starts over.
    UnionFind sets(pointCount);
    const VectorL& coord = *f->coordIndex;
    std::int32_t first = -1;
    for (std::int32_t i = 0; i < coord.count(); ++i) {
        const std::int32_t v = coord[i];
        if (v < 0 || v >= pointCount) {
            first = -1;
            continue;
        }
        if (first < 0)
            first = v;
        else
            sets.unite(first, v);
    }
    std::map<std::int32_t, std::size_t> pieceOf;
    std::vector<std::vector<std::size_t>> faceStarts;
    // A face is assigned to a piece by the root of its first index, and pieces are numbered in
    // order of first appearance. A face that starts past the points, or an empty run, joins no
    // piece.
    for (std::int32_t i = 0; i < coord.count();) {
        std::int32_t end = i;
        while (end < coord.count() && coord[end] >= 0) ++end;
        if (end > i && coord[i] < pointCount) {
            const std::int32_t root = sets.find(coord[i]);
            auto [it, added] = pieceOf.emplace(root, faceStarts.size());
            if (added) faceStarts.emplace_back();
            faceStarts[it->second].push_back(std::size_t(i));
        }
        i = end + 1;
    }
    // One piece, or none, leaves nothing to split, and the empty list is returned.
    if (faceStarts.size() < 2) return pieces;
    for (const std::vector<std::size_t>& starts : faceStarts) {
        std::unique_ptr<FaceObject> face = faceLike(*f);
        std::vector<float> points, normals;
        std::vector<std::int32_t> newCoord, newNormalIndex;
        // Each piece renumbers its points and normals in order of first use. For example, a piece
        // whose faces use points 5, 8 and 9 gets rows 0, 1 and 2 holding those points.
        std::unordered_map<std::int32_t, std::int32_t> pointMap, normalMap;
        for (std::size_t s : starts)
            for (std::int32_t i = std::int32_t(s); i < coord.count() && coord[i] >= 0; ++i) {
                auto [p, newPoint] = pointMap.emplace(coord[i], std::int32_t(points.size() / 3));
                if (newPoint) points.insert(points.end(), f->points->row(coord[i]), f->points->row(coord[i]) + 3);
                newCoord.push_back(p->second);
                if (f->normals) {
                    const std::int32_t n = (*f->normalIndex)[i];
                    // A normal index out of range abandons the whole split and returns no pieces
                    // at all, not just this one.
                    if (n < 0 || n >= f->normals->rows()) return {};
                    auto [q, newNormal] = normalMap.emplace(n, std::int32_t(normals.size() / 3));
                    if (newNormal) normals.insert(normals.end(), f->normals->row(n), f->normals->row(n) + 3);
                    newNormalIndex.push_back(q->second);
                }
            }
        // Faces end with -1 each: put the separators back where the faces ended.
        std::vector<std::int32_t> separated, separatedNormals;
        // newCoord holds the piece's faces back to back without separators. k walks through it
        // while the original faces are walked again to find where each one ends.
        std::size_t k = 0;
        for (std::size_t s : starts) {
            for (std::int32_t i = std::int32_t(s); i < coord.count() && coord[i] >= 0; ++i, ++k) {
                separated.push_back(newCoord[k]);
                if (f->normals) separatedNormals.push_back(newNormalIndex[k]);
            }
            separated.push_back(-1);
            if (f->normals) separatedNormals.push_back(-1);
        }
        finish(*face, points, normals, separated, separatedNormals);
        std::unique_ptr<ShapeNode> piece = shapeLike(shape);
        piece->setGeometry(std::move(face));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace kinemo
