#include "export/u3d_motions.h"

#include <algorithm>
#include <cmath>

#include "animation/animation_group.h"
#include "animation/move_animation.h"
#include "core/text_encoding.h"
#include "export/u3d_bit_stream.h"
#include "export/u3d_names.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"

namespace kinemo {

using namespace u3dmath;

namespace {

constexpr double kFarTime = 1.0e10;

bool sameValues(const U3dKeyFrame& a, const U3dKeyFrame& b) {
    return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

double largestStep(const std::vector<U3dKeyFrame>& frames, int what) {
    double m = 0;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        const U3dKeyFrame& a = frames[k - 1];
        const U3dKeyFrame& b = frames[k];
        for (int i = 0; i < (what == 1 ? 4 : 3); ++i) {
            const double d = what == 0   ? b.position[std::size_t(i)] - a.position[std::size_t(i)]
                             : what == 1 ? b.rotation[std::size_t(i)] - a.rotation[std::size_t(i)]
                                         : b.scale[std::size_t(i)] - a.scale[std::size_t(i)];
            m = std::max(m, std::fabs(d));
        }
    }
    return std::max(0.0001, 0.0001 * m);
}

Q normalised(Q q) {
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len == 0) return {1, 0, 0, 0};
    for (double& x : q) x /= len;
    return q;
}

// Writes the sign bits and quantised magnitudes of d and returns what a decoder rebuilds.
V3 writeQuantised(U3dBitStream& bits, const V3& d, double iq, std::uint32_t signContext, std::uint32_t magContext) {
    std::uint8_t signs = 0;
    std::uint32_t mags[3];
    V3 rebuilt{};
    for (int i = 0; i < 3; ++i) {
        const double v = d[std::size_t(i)];
        const double q = std::min(std::round(std::fabs(v) / iq), 4.0e9);
        mags[i] = std::uint32_t(q);
        if (v < 0 && mags[i] > 0) signs = std::uint8_t(signs | (1 << i));
        rebuilt[std::size_t(i)] = (v < 0 ? -1.0 : 1.0) * double(mags[i]) * iq;
    }
    bits.writeCompressedU8(signContext, signs);
    for (std::uint32_t m : mags) bits.writeCompressedU32(magContext, m);
    return rebuilt;
}

}  // namespace

std::vector<U3dKeyFrame> thinKeyFrames(const std::vector<U3dKeyFrame>& frames) {
    std::vector<U3dKeyFrame> kept;
    for (const U3dKeyFrame& f : frames) {
        if (kept.empty() || f.time >= kept.back().time + 0.001) {
            kept.push_back(f);
        } else if (!sameValues(f, kept.back())) {
            U3dKeyFrame moved = f;
            moved.time = kept.back().time + 0.001;
            kept.push_back(moved);
        }
    }
    if (kept.size() == 1) kept.push_back(kept.front());
    return kept;
}

int moveSampleCount(double duration, const V3* previousScale, const V3& scale, double rotationAngle) {
    double n = 1;
    if (previousScale)
        for (int i = 0; i < 3; ++i) {
            const double s = scale[std::size_t(i)], p = (*previousScale)[std::size_t(i)];
            if (!(s > 0) || !(p > 0)) continue;
            n = std::max(n, std::floor(std::fabs(std::log(s / p) / std::log(0.95))));
        }
    if (std::isfinite(rotationAngle)) n = std::max(n, std::floor(std::fabs(rotationAngle) * 33.333));
    const double perSecond = std::round(duration * 100);
    n = perSecond >= 1 ? std::min(n, perSecond) : 1;
    if (!(n >= 1)) n = 1;
    return int(std::min(n, double(kMaxSamples)));
}

U3dBlock motionResource(const std::string& motionName, const std::string& trackName,
                        const std::vector<U3dKeyFrame>& frames, const U3dKeyFrame& reference) {
    const double timeIq = 0.001;
    // Everything is expressed in the reference's frame: displacement and rotation relative to it.
    const Q refInverse = conj(normalised(reference.rotation));
    const M3 toRef = matrix(refInverse);
    std::vector<U3dKeyFrame> local(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        local[k].time = frames[k].time;
        local[k].position = applyM(toRef, sub(frames[k].position, reference.position));
        local[k].rotation = normalised(mul(refInverse, normalised(frames[k].rotation)));
        local[k].scale = frames[k].scale;
    }
    const double displacementIq = largestStep(local, 0);
    const double rotationIq = largestStep(local, 1);
    const double scaleIq = largestStep(local, 2);

    U3dBitStream bits;
    bits.writeString(motionName);
    bits.writeU32(1);
    bits.writeF32(float(timeIq));
    bits.writeF32(float(rotationIq));
    bits.writeString(trackName);
    bits.writeU32(std::uint32_t(local.size()));
    bits.writeF32(float(displacementIq));
    bits.writeF32(float(scaleIq));
    // The decoder's state: each delta is taken against it, so rounding does not add up.
    double time = 0;
    V3 position{}, scale{};
    Q rotation{1, 0, 0, 0};
    for (std::size_t k = 0; k < local.size(); ++k) {
        const U3dKeyFrame& f = local[k];
        if (k == 0) {
            bits.writeF32(float(f.time));
            for (double v : f.position) bits.writeF32(float(v));
            for (double v : f.rotation) bits.writeF32(float(v));
            const V3 ds = sub(f.scale, reference.scale);
            for (double v : ds) bits.writeF32(float(v));
            time = float(f.time);
            for (int i = 0; i < 3; ++i) {
                position[std::size_t(i)] = float(f.position[std::size_t(i)]);
                scale[std::size_t(i)] = reference.scale[std::size_t(i)] + float(ds[std::size_t(i)]);
            }
            for (int i = 0; i < 4; ++i) rotation[std::size_t(i)] = float(f.rotation[std::size_t(i)]);
        } else if (k + 1 == local.size()) {
            bits.writeF32(float(f.time - time));
            for (double v : sub(f.position, position)) bits.writeF32(float(v));
            for (double v : f.rotation) bits.writeF32(float(v));
            for (double v : sub(f.scale, scale)) bits.writeF32(float(v));
        } else {
            const double steps = std::max(1.0, std::round((f.time - time) / timeIq));
            bits.writeCompressedU8(2, 0);
            bits.writeCompressedU32(3, std::uint32_t(std::min(steps, 4.0e9)));
            time += steps * timeIq;
            position = add(position, writeQuantised(bits, sub(f.position, position), displacementIq, 4, 5));
            Q delta = mul(conj(rotation), f.rotation);
            if (delta[0] < 0)
                for (double& x : delta) x = -x;
            std::uint8_t signs = 0;
            std::uint32_t mags[3];
            Q rebuilt{0, 0, 0, 0};
            for (int i = 1; i < 4; ++i) {
                const double v = delta[std::size_t(i)];
                mags[i - 1] = std::uint32_t(std::min(std::round(std::fabs(v) / rotationIq), 4.0e9));
                if (v < 0 && mags[i - 1] > 0) signs = std::uint8_t(signs | (1 << i));
                rebuilt[std::size_t(i)] = (v < 0 ? -1.0 : 1.0) * mags[i - 1] * rotationIq;
            }
            bits.writeCompressedU8(6, signs);
            for (std::uint32_t m : mags) bits.writeCompressedU32(7, m);
            const double w2 = 1 - rebuilt[1] * rebuilt[1] - rebuilt[2] * rebuilt[2] - rebuilt[3] * rebuilt[3];
            rebuilt[0] = w2 > 0 ? std::sqrt(w2) : 0;
            rotation = normalised(mul(rotation, normalised(rebuilt)));
            scale = add(scale, writeQuantised(bits, sub(f.scale, scale), scaleIq, 8, 9));
        }
    }
    U3dBlock block(u3d::MotionResource);
    block.appendBits(bits);
    return block;
}

void U3dMotions::prepare(GroupNode& root) {
    fields_.clear();
    groupModifiers_.clear();
    cameraModifiers_.clear();
    std::vector<GroupNode*> stack{&root};
    while (!stack.empty()) {
        GroupNode* g = stack.back();
        stack.pop_back();
        GroupExportState& s = fields_[g];
        const TransformData& t = g->currentTransform;
        s.savedRotation = fromAxisAngle(t.rotation());
        s.savedTranslation = v3(t.translation());
        s.savedScale = v3(t.scale());
        s.centre = v3(t.center());
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (GroupNode* c = g->child(i)->asGroupNode()) stack.push_back(c);
    }
    for (AnimationGroup* chapter : chapterList()) {
        if (!chapter) continue;
        for (TimelineEntry* entry : chapter->timeline()) {
            if (!entry || !entry->isStart || !entry->ref || !entry->ref->atom) continue;
            AnimationAtom* step = entry->ref->atom;
            if (!step->isElementaryMove()) continue;
            Node* component = step->getComponent();
            GroupNode* g = component ? component->asGroupNode() : nullptr;
            if (!g) continue;
            GroupExportState& s = fields_[g];
            ++s.moveCount;
            if (auto* r = dynamic_cast<RotationAnimationObject*>(step))
                s.pivot = {r->center[0], r->center[1], r->center[2]};
            else if (auto* sc = dynamic_cast<ScaleAnimationObject*>(step))
                s.pivot = {sc->center[0], sc->center[1], sc->center[2]};
        }
    }
}

std::int32_t U3dMotions::moveCount(const GroupNode& group) const {
    const auto it = fields_.find(&group);
    return it == fields_.end() ? 0 : it->second.moveCount;
}

GroupExportState U3dMotions::stateOf(const GroupNode& group) const {
    const auto it = fields_.find(&group);
    if (it != fields_.end()) return it->second;
    GroupExportState s;
    const TransformData& t = group.currentTransform;
    s.savedRotation = fromAxisAngle(t.rotation());
    s.savedTranslation = v3(t.translation());
    s.savedScale = v3(t.scale());
    s.centre = v3(t.center());
    return s;
}

U3dKeyFrame U3dMotions::groupFrame(GroupNode& group, double time) const {
    const GroupExportState s = stateOf(group);
    const TransformData& t = group.currentTransform;
    U3dKeyFrame f;
    f.time = time;
    f.rotation = fromAxisAngle(t.rotation());
    f.scale = v3(t.scale());
    const M3 r = matrix(f.rotation), r0 = matrix(s.savedRotation);
    const V3& c = s.centre;
    const V3& v = s.pivot;
    f.position = add(
        add(v3(t.translation()), applyM(r0, scaled(s.savedScale, c))),
        sub(sub(applyM(r, scaled(f.scale, v)), applyM(r, scaled(f.scale, c))), applyM(r0, scaled(s.savedScale, v))));
    return f;
}

void U3dMotions::writeGroupMotions(GroupNode& group, std::string& out) {
    const std::string name = cp1252ToUtf8(u3dNodeName(group));
    std::vector<U3dBlock>& modifiers = groupModifiers_[&group];
    for (AnimationGroup* chapter : chapterList()) {
        if (!chapter) continue;
        bool moves = false;
        for (TimelineEntry* e : chapter->timeline())
            if (e && e->ref && e->ref->atom && e->ref->atom->isElementaryMove() &&
                e->ref->atom->getComponent() == &group)
                moves = true;
        if (!moves) continue;
        animationState().currentChapter = chapter;
        chapter->rewindChapter();
        // The reference of this chapter's motion: the part as the chapter starts.
        GroupExportState& s = fields_[&group];
        const TransformData& t = group.currentTransform;
        s.savedRotation = fromAxisAngle(t.rotation());
        s.savedTranslation = v3(t.translation());
        s.savedScale = v3(t.scale());
        U3dKeyFrame reference;
        reference.position = s.savedTranslation;
        reference.rotation = s.savedRotation;
        reference.scale = s.savedScale;
        std::vector<U3dKeyFrame> frames;
        double firstStart = -1;
        for (TimelineEntry* e : chapter->timeline()) {
            if (!e || !e->ref || !e->ref->atom) continue;
            AnimationAtom* step = e->ref->atom;
            if (!step->isElementaryMove() || step->getComponent() != &group) continue;
            if (e->isStart) {
                if (firstStart < 0) firstStart = e->time;
                step->animate(*e->ref, 0, false);
                frames.push_back(groupFrame(group, e->time));
                continue;
            }
            const double d = step->getRunTime();
            step->animate(*e->ref, kFarTime, true);
            U3dKeyFrame end = groupFrame(group, e->time);
            int n = 1;
            if (d > 0.02) {
                const auto* rotation = dynamic_cast<RotationAnimationObject*>(step);
                n = moveSampleCount(d, frames.empty() ? nullptr : &frames.back().scale, end.scale,
                                    rotation ? double(rotation->rot[3]) : 0.0);
            }
            if (n <= 1) {
                frames.push_back(end);
                continue;
            }
            const double start = e->ref->startEntry.time;
            for (int i = 1; i <= n; ++i) {
                step->animate(*e->ref, d * i / n, true);
                frames.push_back(groupFrame(group, start + d * i / n));
            }
        }
        if (frames.empty()) continue;
        std::stable_sort(frames.begin(), frames.end(),
                         [](const U3dKeyFrame& a, const U3dKeyFrame& b) { return a.time < b.time; });
        const std::string motion = name + "##" + cp1252ToUtf8(names_(*chapter));
        motionResource(motion, name, thinKeyFrames(frames), reference).write(out);
        U3dBlock modifier(u3d::AnimationModifier);
        modifier.appendString(name);
        modifier.appendU32(1);
        modifier.appendU32(5);
        modifier.appendF32(1.0f);
        modifier.appendU32(1);
        modifier.appendString(motion);
        modifier.appendU32(0);
        modifier.appendF32(float(std::max(0.0, firstStart) * 1000));
        modifier.appendF32(1.0f);
        modifier.appendF32(1.0f);
        modifiers.push_back(std::move(modifier));
    }
}

std::vector<U3dBlock> U3dMotions::groupModifiers(const GroupNode& group) const {
    const auto it = groupModifiers_.find(&group);
    return it == groupModifiers_.end() ? std::vector<U3dBlock>{} : it->second;
}

void U3dMotions::writeCameraMotions(std::string& out) {
    cameraModifiers_.clear();
    auto cameraFrame = [](double time) {
        U3dKeyFrame f;
        f.time = time;
        if (ViewPoint* vp = currentViewpoint()) {
            double p[3];
            float r[4];
            vp->worldPose(p, r);
            f.position = {p[0], p[1], p[2]};
            f.rotation = fromAxisAngle(r);
        }
        return f;
    };
    for (AnimationGroup* chapter : chapterList()) {
        if (!chapter) continue;
        animationState().currentChapter = chapter;
        chapter->rewindChapter();
        const U3dKeyFrame reference = cameraFrame(0);
        std::vector<U3dKeyFrame> frames;
        for (TimelineEntry* e : chapter->timeline()) {
            if (!e || !e->ref || !e->ref->atom || e->ref->atom->kindMask() != KindViewpoint) continue;
            e->ref->atom->animate(*e->ref, e->isStart ? 0 : kFarTime, !e->isStart);
            frames.push_back(cameraFrame(e->time));
        }
        U3dKeyFrame last = cameraFrame(chapter->getRunTime() + 1);
        last.position[0] += 0.002;
        frames.push_back(last);
        std::stable_sort(frames.begin(), frames.end(),
                         [](const U3dKeyFrame& a, const U3dKeyFrame& b) { return a.time < b.time; });
        const std::string motion = "camera##" + cp1252ToUtf8(names_(*chapter));
        motionResource(motion, "camera", thinKeyFrames(frames), reference).write(out);
        U3dBlock modifier(u3d::AnimationModifier);
        modifier.appendString("camera");
        modifier.appendU32(1);
        modifier.appendU32(5);
        modifier.appendF32(1.0f);
        modifier.appendU32(1);
        modifier.appendString(motion);
        modifier.appendU32(0);
        modifier.appendF32(0.0f);
        modifier.appendF32(1.0f);
        modifier.appendF32(1.0f);
        cameraModifiers_.push_back(std::move(modifier));
    }
}

}  // namespace kinemo
