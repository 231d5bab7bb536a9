#include "render/ray_cast.h"

#include <cmath>

#include "geometry/face_object.h"
#include "geometry/face_ref.h"
#include "geometry/ray_triangle.h"
#include "geometry/shape_node.h"
#include "render/scene_navigation.h"
#include "scene/bounding_box.h"
#include "scene/group_node.h"

namespace kinemo {

namespace {

constexpr int kMaxDepth = 1000;

struct WorldRay {
    double origin[3];
    double direction[3];  // unit
};

const FaceObject* faceOf(ShapeBasics& g) {
    if (auto* ref = dynamic_cast<FaceRef*>(&g)) return &ref->target();
    return g.asFaceObject();
}

// The frame of a group's shapes: world = linear * local + offset, and back by inverse.
struct Frame {
    double linear[9];
    double inverse[9];
    double offset[3];
};

bool frameOf(GroupNode& group, Frame& f) {
    TransformData& t = group.currentTransform;
    const float* l = t.localToGlobal();
    const float* inv = t.globalToLocal();
    const double* off = t.globalTranslation();
    for (int i = 0; i < 9; ++i) {
        f.linear[i] = l[i];
        f.inverse[i] = inv[i];
        if (!std::isfinite(f.linear[i]) || !std::isfinite(f.inverse[i])) return false;
    }
    for (int i = 0; i < 3; ++i) f.offset[i] = off[i];
    return true;
}

void apply(const double m[9], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
}

// Normals go by the inverse transpose, so that they stay perpendicular to faces under scaling.
void normalToWorld(const Frame& f, const double local[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = f.inverse[i] * local[0] + f.inverse[3 + i] * local[1] + f.inverse[6 + i] * local[2];
    const double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0.0 && std::isfinite(len))
        for (int i = 0; i < 3; ++i) out[i] /= len;
}

class Caster {
public:
    explicit Caster(const WorldRay& ray) : ray_(ray) {
        box_.origin = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
        box_.direction = {float(ray.direction[0]), float(ray.direction[1]), float(ray.direction[2])};
    }

    void walk(GroupNode& group, int depth) {
        if (depth > kMaxDepth || (!group.visible() && group.childCount() > 0)) return;
        bool haveFrame = false, frameUsable = false;
        Frame frame{};
        for (std::size_t i = 0; i < group.childCount(); ++i) {
            Node* child = group.child(i);
            if (GroupNode* g = child->asGroupNode()) {
                walk(*g, depth + 1);
                continue;
            }
            ShapeNode* shape = child->asShapeNode();
            if (shape == nullptr || !shape->visible() || shape->geometry() == nullptr) continue;
            if (!haveFrame) {
                frameUsable = frameOf(group, frame);
                haveFrame = true;
            }
            if (!frameUsable) continue;
            BoundingBox local;
            shape->extendLocalBounds(local);
            if (local.isEmpty()) continue;
            // The box is only a gate: its entry lies before any hit inside, so a box entered beyond
            // the best hit cannot hold a nearer one.
            const std::optional<float> entry = rayEntersBox(box_, worldBox(frame, local));
            if (!entry || (best_ && double(*entry) > best_->distance * (1.0 + 1.0e-6) + 1.0e-6)) continue;
            testShape(*shape, frame);
        }
    }

    std::optional<PickResult> result() const {
        if (!best_) return std::nullopt;
        PickResult r;
        for (int i = 0; i < 3; ++i) {
            r.point[i] = float(best_->point[i]);
            r.normal[i] = float(best_->normal[i]);
            r.direction[i] = float(ray_.direction[i]);
        }
        r.shape = best_->shape;
        r.distance = float(best_->distance);
        return r;
    }

private:
    struct Best {
        double point[3];
        double normal[3];
        double distance;
        ShapeNode* shape;
    };

    static Bounds worldBox(const Frame& f, const BoundingBox& local) {
        Bounds out;
        out.min = {1e30f, 1e30f, 1e30f};
        out.max = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < 8; ++k) {
            const double p[3] = {(k & 1) ? local.max[0] : local.min[0], (k & 2) ? local.max[1] : local.min[1],
                                 (k & 4) ? local.max[2] : local.min[2]};
            double w[3];
            apply(f.linear, p, w);
            out.extend({float(w[0] + f.offset[0]), float(w[1] + f.offset[1]), float(w[2] + f.offset[2])});
        }
        // Float rounding of the corners must not shave off a hit on the box's face.
        for (int i = 0; i < 3; ++i) {
            const float pad = 1.0e-5f * (std::fabs(out.min[i]) + std::fabs(out.max[i])) + 1.0e-6f;
            out.min[i] -= pad;
            out.max[i] += pad;
        }
        return out;
    }

    void testShape(ShapeNode& shape, const Frame& f) {
        double rel[3], lo[3], ld[3];
        for (int i = 0; i < 3; ++i) rel[i] = ray_.origin[i] - f.offset[i];
        apply(f.inverse, rel, lo);
        apply(f.inverse, ray_.direction, ld);
        double localPoint[3], localNormal[3] = {0.0, 0.0, 0.0};
        bool haveNormal = false;
        ShapeBasics& geometry = *shape.geometry();
        if (const FaceObject* face = faceOf(geometry)) {
            // The local direction is the world one mapped back, unnormalised: t is then a world
            // distance for every frame, scaled or not.
            const TriangleHit hit = intersectTriangles(*face, lo, ld);
            if (hit.triangle < 0) return;
            for (int i = 0; i < 3; ++i) {
                localPoint[i] = lo[i] + hit.t * ld[i];
                localNormal[i] = hit.normal[i];
            }
            haveNormal = true;
        } else {
            const float o[3] = {float(lo[0]), float(lo[1]), float(lo[2])};
            const float d[3] = {float(ld[0]), float(ld[1]), float(ld[2])};
            float hit[3];
            if (!(geometry.intersectRay(hit, o, d) < 1.0e29f)) return;
            for (int i = 0; i < 3; ++i) localPoint[i] = hit[i];
            if (geometry.getTypeName() == std::string_view("Sphere")) {
                for (int i = 0; i < 3; ++i) localNormal[i] = hit[i];
                haveNormal = true;
            }
        }
        double world[3];
        apply(f.linear, localPoint, world);
        double distance = 0.0;
        for (int i = 0; i < 3; ++i) {
            world[i] += f.offset[i];
            distance += (world[i] - ray_.origin[i]) * ray_.direction[i];
        }
        if (!std::isfinite(distance) || distance < 0.0 || (best_ && distance >= best_->distance)) return;
        Best b{};
        for (int i = 0; i < 3; ++i) b.point[i] = world[i];
        if (haveNormal) {
            normalToWorld(f, localNormal, b.normal);
        } else {
            for (int i = 0; i < 3; ++i) b.normal[i] = -ray_.direction[i];
        }
        b.distance = distance;
        b.shape = &shape;
        best_ = b;
    }

    WorldRay ray_;
    Ray box_;
    std::optional<Best> best_;
};

}  // namespace

std::optional<PickResult> castRay(GroupNode& root, const Ray& ray) {
    WorldRay w{};
    double len = 0.0;
    for (int i = 0; i < 3; ++i) {
        w.origin[i] = ray.origin[i];
        w.direction[i] = ray.direction[i];
        len += w.direction[i] * w.direction[i];
        if (!std::isfinite(w.origin[i])) return std::nullopt;
    }
    len = std::sqrt(len);
    if (!(len > 0.0) || !std::isfinite(len)) return std::nullopt;
    for (double& d : w.direction) d /= len;
    Caster caster(w);
    caster.walk(root, 0);
    return caster.result();
}

}  // namespace kinemo
