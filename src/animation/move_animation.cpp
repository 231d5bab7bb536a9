/*
 * Implements the elementary motions (translation, rotation about a pivot, rotation combined with a
 * displacement, and scaling) and the container that plays one part's motions in order. Each motion
 * turns elapsed time into a weight in [0, 1] through getRunTime (amount / |speed|). applyWeight
 * then writes the part's live transform from the start state that the record captured. The
 * container passes its part on to its moves, builds reversed copies by reversing the order and
 * inverting each move, and reads and writes the text block made of "[STEP>>NAME]" sub-blocks.
 * Legacy reading converts old parent-frame translations and position blocks into moves.
 */
#include "animation/move_animation.h"

#include <cmath>
#include <cstring>

#include "animation/animation_group.h"
#include "animation/animation_section.h"
#include "animation/motion_data.h"
#include "animation/section_keys.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "scene/group_node.h"
#include "scene/node_table.h"
#include "scene/reading_state.h"
#include "scene/transform_math.h"

namespace kinemo {
namespace {

using tmath::Quat;

// The array is ordered axis x, y, z, then angle; rot and the captured start rotations use this
// layout.
Quat quatOf(const float r[4]) { return tmath::fromAxisAngle(r[0], r[1], r[2], r[3]); }

// Treats the matrix as row-major, so out[i] is row i dotted with the input.
void rotate(const Quat& q, const double in[3], double out[3]) {
    double m[9];
    tmath::toMatrix(q, m);
    for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * in[0] + m[3 * i + 1] * in[1] + m[3 * i + 2] * in[2];
}

// Null when the node is missing or is not a transform node; every caller then writes nothing.
TransformData* currentOf(Node* n) {
    TransformNode* t = n ? n->asTransformNode() : nullptr;
    return t ? &t->currentTransform : nullptr;
}

// Writes "(x, y, z)" with three decimals; for example, {1, 0.5, 2} gives "(1.000, 0.500, 2.000)".
void appendVector(std::string& out, const float* v, int n) {
    out += "(";
    for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += formatC("%4.3f", double(v[i]));
    }
    out += ")";
}

// On a missing key or a failed read, out is left as it was, so the member defaults survive; n must
// not exceed 4, the size of the buffer.
void readVector(const BlockText& b, std::string_view key, float* out, int n) {
    double v[4] = {0, 0, 0, 0};
    if (!b.numbers(key, v, n)) return;
    for (int i = 0; i < n; ++i) out[i] = float(v[i]);
}

// NaN or infinite speeds fall back to 1.
float readSpeed(const BlockText& b) {
    const double s = b.number("speed", 1.0);
    return std::isfinite(s) ? float(s) : 1.0f;
}

void writeSpeed(std::string& out, float speed) { out += formatC("\n#   speed %f", double(speed)); }

}  // namespace

Node* MoveObject::getComponent() const { return component_; }

// A node that is not a group leaves the motion with no part.
void MoveObject::replaceComponent(Node* node) { component_ = node ? node->asGroupNode() : nullptr; }

bool MoveObject::setComponent(Node* node) {
    GroupNode* g = node ? node->asGroupNode() : nullptr;
    const bool align = preferencesFile().getFloat("AlignClonesGlobally", 0.0f) > 0.5f;
    if (!g) {
        // Either way a non-group is refused and the current part is kept; the message is shown
        // only when aligning.
        if (align) reportMessage(node ? "Some nodes are not groups" : "Some nodes are undefined", 1, true);
        return false;
    }
    // A first part is no change of frame; the same part neither.
    if (align && component_ && component_ != g) {
        TransformData& from = component_->initialTransform;
        TransformData& to = g->initialTransform;
        mapDirections([&](float v[3], bool isAxis) {
            // The original length, used to give an axis back its length after the frame change.
            // For example, axis (0,0,2) mapped to (0,3,0) becomes (0,2,0).
            const double before = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
            float world[3], local[3];
            from.toGlobalDirection(v, world);
            to.toLocalDirection(world, local);
            // A non-finite result leaves the parameter unchanged.
            if (!tmath::finite3(local)) return;
            if (isAxis) {
                const double after =
                    std::sqrt(double(local[0]) * local[0] + double(local[1]) * local[1] + double(local[2]) * local[2]);
                // A length this close to zero cannot be rescaled, so the axis is left as it was.
                if (!(after > 1.0e-30)) return;
                for (int i = 0; i < 3; ++i) local[i] = float(local[i] * before / after);
            }
            for (int i = 0; i < 3; ++i) v[i] = local[i];
        });
    }
    component_ = g;
    return true;
}

// For example, speed 50 and a displacement of length 100 give 2 s. A speed below 1e-20, or NaN,
// gives 1e-6 s. A non-finite amount gives 0, and a non-finite duration or one above 1e6 gives
// hugeDuration().
double MoveObject::getRunTime() const {
    const double s = std::fabs(double(speed));
    if (!(s >= 1.0e-20)) return 1.0e-6;
    const double amount = getMaxParameter();
    double d = std::isfinite(amount) ? std::fabs(amount) / s : 0.0;
    if (!std::isfinite(d) || d > 1.0e6) d = hugeDuration();
    return d;
}

bool MoveObject::animate(AnimationAtomRef& ref, double t, bool forward) {
    // A speed this large comes from makeInstantaneous. The nudge pushes u past 1 even at t = 0, so
    // the motion ends on its first call. Without it, u = 0 and the motion would not yet count as
    // finished.
    if (speed > 1.0e29f) t += forward ? 0.001 : -0.001;
    const double duration = getRunTime();
    // A NaN time counts as the start.
    if (std::isnan(t)) t = 0;
    double w;
    bool finished;
    if (!(duration > 0)) {
        // A motion of no length is at its end forward and at its start backward, at once.
        w = forward ? 1.0 : 0.0;
        finished = true;
    } else {
        const double u = t / duration;
        // The weight is clamped to [0, 1], but the motion is finished only once u is strictly past
        // the end. With duration 2 going forward, t = 2 gives w = 1 and not finished, while t = 3
        // gives u = 1.5, w = 1 and finished.
        w = u < 0 ? 0 : u > 1 ? 1 : u;
        finished = forward ? u > 1 : u < 0;
    }
    // Without a part no pose is written, but finished is still returned.
    if (component_) applyWeight(ref, w);
    return finished;
}

double TranslationAnimationObject::getMaxParameter() const {
    return std::sqrt(double(displ[0]) * displ[0] + double(displ[1]) * displ[1] + double(displ[2]) * displ[2]);
}

void TranslationAnimationObject::applyWeight(AnimationAtomRef& ref, double w) {
    auto* r = dynamic_cast<MoveObjectRef*>(&ref);
    TransformData* c = currentOf(component_);
    if (!r || !c) {
        // Only a record of the wrong type is reported; a part without a transform is skipped
        // silently.
        if (!r) reportMessage("Fatal error in TranslationAnimationObject::animate", 1, true);
        return;
    }
    const float* s = c->scale();
    const double d[3] = {w * displ[0] * s[0], w * displ[1] * s[1], w * displ[2] * s[2]};
    double out[3];
    rotate(quatOf(c->rotation()), d, out);
    c->setTranslation(float(r->startTranslation[0] + out[0]), float(r->startTranslation[1] + out[1]),
                      float(r->startTranslation[2] + out[2]));
}

void TranslationAnimationObject::invert() {
    for (float& v : displ) v = -v;
}

std::unique_ptr<MoveObject> TranslationAnimationObject::copy() const {
    auto m = std::make_unique<TranslationAnimationObject>(parent(), false);
    m->speed = speed;
    m->comment = comment;
    m->component_ = component_;
    m->displ = displ;
    return m;
}

void TranslationAnimationObject::writeBlock(std::string& out) const {
    out += "\n#   [STEP>>TRANS]";
    writeSpeed(out, speed);
    out += "\n#   displ ";
    appendVector(out, displ.data(), 3);
    out += "\n#";
}

void TranslationAnimationObject::readBlock(const BlockText& b) {
    speed = readSpeed(b);
    if (b.has("displ"))
        readVector(b, "displ", displ.data(), 3);
    else
        speed *= 40.0f;
}

// The angle is the amount; getRunTime takes its absolute value, so a negative angle runs just as
// long.
double RotationAnimationObject::getMaxParameter() const { return rot[3]; }

// Callers check that the part's transform exists before calling. The incremental turn is applied
// after q0 (q0 * turn), so the axis is taken in the part's start orientation. The translation adds
// the arm rotated by q minus the arm rotated by q0, so at w = 0 it equals the start translation
// exactly.
void RotationAnimationObject::poseAt(const RotationAnimationRef& r, double w, double t[3], float outRot[4]) const {
    TransformData* c = currentOf(component_);
    const Quat q0 = quatOf(r.startRotation);
    const Quat q = tmath::multiply(q0, tmath::fromAxisAngle(rot[0], rot[1], rot[2], w * rot[3]));
    tmath::toAxisAngle(q, outRot);
    const float* s = c->scale();
    const float* cc = c->center();
    const double arm[3] = {s[0] * double(cc[0] - center[0]), s[1] * double(cc[1] - center[1]),
                           s[2] * double(cc[2] - center[2])};
    double a[3], b[3];
    rotate(q, arm, a);
    rotate(q0, arm, b);
    for (int i = 0; i < 3; ++i) t[i] = r.startTranslation[i] + a[i] - b[i];
}

void RotationAnimationObject::applyWeight(AnimationAtomRef& ref, double w) {
    auto* r = dynamic_cast<RotationAnimationRef*>(&ref);
    TransformData* c = currentOf(component_);
    // A record of the wrong type is reported; a part without a transform is skipped.
    if (!r) {
        reportMessage("Fatal error in RotationAnimationObject::animate", 1, true);
        return;
    }
    if (!c) return;
    double t[3];
    float q[4];
    poseAt(*r, w, t, q);
    c->setRotation(q[0], q[1], q[2], q[3]);
    c->setTranslation(float(t[0]), float(t[1]), float(t[2]));
}

// The axis is kept and only the angle changes sign.
void RotationAnimationObject::invert() { rot[3] = -rot[3]; }

std::unique_ptr<MoveObject> RotationAnimationObject::copy() const {
    auto m = std::make_unique<RotationAnimationObject>(parent(), false);
    m->speed = speed;
    m->comment = comment;
    m->component_ = component_;
    m->center = center;
    m->rot = rot;
    return m;
}

void RotationAnimationObject::writeBlock(std::string& out) const {
    out += "\n#   [STEP>>ROT]";
    writeSpeed(out, speed);
    out += "\n#   center ";
    appendVector(out, center.data(), 3);
    out += "\n#   rot ";
    appendVector(out, rot.data(), 4);
}

void RotationAnimationObject::readBlock(const BlockText& b) {
    speed = readSpeed(b);
    readVector(b, "center", center.data(), 3);
    readVector(b, "rot", rot.data(), 4);
}

// The displacement is scaled by the current scale and rotated by the start rotation, not the
// current one. It therefore runs along the start axes while the turn progresses, and it is added
// on top of the pivot-preserving translation.
void TransRotAnimationObject::applyWeight(AnimationAtomRef& ref, double w) {
    auto* r = dynamic_cast<RotationAnimationRef*>(&ref);
    TransformData* c = currentOf(component_);
    if (!r) {
        reportMessage("Fatal error in TransRotAnimationObject::getAnimationValuesForWeight", 1, true);
        return;
    }
    if (!c) return;
    double t[3];
    float q[4];
    poseAt(*r, w, t, q);
    const float* s = c->scale();
    const double d[3] = {w * displ[0] * s[0], w * displ[1] * s[1], w * displ[2] * s[2]};
    double out[3];
    rotate(quatOf(r->startRotation), d, out);
    c->setRotation(q[0], q[1], q[2], q[3]);
    c->setTranslation(float(t[0] + out[0]), float(t[1] + out[1]), float(t[2] + out[2]));
}

// The backward run starts at the end pose, whose rotation is start * R. Expressing the
// displacement in that frame as -(R^-1 d) gives the world displacement -(start d), which undoes
// the forward one. The angle is negated first so that quatOf(rot) here is R^-1.
void TransRotAnimationObject::invert() {
    rot[3] = -rot[3];
    const double d[3] = {displ[0], displ[1], displ[2]};
    double out[3];
    rotate(quatOf(rot.data()), d, out);
    for (int i = 0; i < 3; ++i) displ[std::size_t(i)] = float(-out[i]);
}

std::unique_ptr<MoveObject> TransRotAnimationObject::copy() const {
    auto m = std::make_unique<TransRotAnimationObject>(parent(), false);
    m->speed = speed;
    m->comment = comment;
    m->component_ = component_;
    m->center = center;
    m->rot = rot;
    m->displ = displ;
    return m;
}

void TransRotAnimationObject::writeBlock(std::string& out) const {
    out += "\n#   [STEP>>TRANSROT]";
    writeSpeed(out, speed);
    out += "\n#   center ";
    appendVector(out, center.data(), 3);
    out += "\n#   rot ";
    appendVector(out, rot.data(), 4);
    out += "\n#   displ ";
    appendVector(out, displ.data(), 3);
    out += "\n#";
}

void TransRotAnimationObject::readBlock(const BlockText& b) {
    // Takes speed, center and rot as a plain rotation does, then adds displ.
    RotationAnimationObject::readBlock(b);
    readVector(b, "displ", displ.data(), 3);
}

// Each factor contributes (g - 1/g)^2, with g clamped to at least 1e-6. Because f and 1/f give the
// same term, an inverted scaling runs as long as the original. For example, factors (2,1,1) give
// sqrt(1.5^2) = 1.5.
double ScaleAnimationObject::getMaxParameter() const {
    double sum = 0;
    for (float f : factor) {
        const double g = std::max(double(f), 1.0e-6);
        sum += (g - 1 / g) * (g - 1 / g);
    }
    return std::sqrt(sum);
}

void ScaleAnimationObject::applyWeight(AnimationAtomRef& ref, double w) {
    auto* r = dynamic_cast<ScaleAnimationRef*>(&ref);
    TransformData* c = currentOf(component_);
    // A record of the wrong type is reported; a part without a transform is skipped.
    if (!r) {
        reportMessage("Fatal error in ScaleAnimationObject::animate", 1, true);
        return;
    }
    if (!c) return;
    double sn[3], d[3];
    const float* cc = c->center();
    for (int i = 0; i < 3; ++i) {
        const double s0 = r->startScale[i];
        // Each scale moves linearly from s0 to s0 * factor; for example, s0 1, factor 2 and w 0.5
        // give 1.5. The offset d, rotated by the start rotation, shifts the translation by the
        // centre's distance from the scaling centre times the scale change.
        sn[i] = s0 + w * (s0 * factor[std::size_t(i)] - s0);
        d[i] = double(cc[i] - center[std::size_t(i)]) * (sn[i] - s0);
    }
    double out[3];
    rotate(quatOf(r->startRotation), d, out);
    c->setScale(float(sn[0]), float(sn[1]), float(sn[2]));
    c->setTranslation(float(r->startTranslation[0] + out[0]), float(r->startTranslation[1] + out[1]),
                      float(r->startTranslation[2] + out[2]));
}

void ScaleAnimationObject::adjustLegacySpeed(const float s0[3]) {
    // The flag is set before any early return, so a call that gives up on a zero change is not
    // retried.
    if (speedAdjusted) return;
    speedAdjusted = true;
    double change = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // change is the length of the absolute scale change from s0.
        const double d = double(s0[i]) * factor[i] - s0[i];
        change += d * d;
    }
    change = std::sqrt(change);
    const double amount = getMaxParameter();
    if (!(change > 1.0e-20) || !std::isfinite(amount)) return;
    // Makes amount / speed equal the old change / speed. For example, s0 (1,1,1), factors (2,1,1)
    // and speed 1 give change 1 and amount 1.5, so the speed becomes 1.5 and the run time stays 1
    // s.
    const double converted = double(speed) * amount / change;
    if (std::isfinite(converted) && std::fabs(converted) < 1.0e30) speed = float(converted);
}

void ScaleAnimationObject::invert() {
    for (float& f : factor) {
        // Zero, negative and NaN factors all fail this test and become 1.
        if (!(f > 1.0e-20f)) {
            f = 1;
            reportMessage("Inverted scale factor of value below smallest allowed boundary has been set to 1.", 2,
                          false);
        } else {
            f = 1 / f;
        }
    }
}

std::unique_ptr<MoveObject> ScaleAnimationObject::copy() const {
    auto m = std::make_unique<ScaleAnimationObject>(parent(), false);
    m->speed = speed;
    m->comment = comment;
    m->component_ = component_;
    m->center = center;
    m->factor = factor;
    // The flag is carried over, so a copy of a converted scaling is not converted again.
    m->speedAdjusted = speedAdjusted;
    return m;
}

void ScaleAnimationObject::writeBlock(std::string& out) const {
    out += "\n#   [STEP>>SCALE]";
    writeSpeed(out, speed);
    out += "\n#   center ";
    appendVector(out, center.data(), 3);
    out += "\n#   scale ";
    appendVector(out, factor.data(), 3);
    out += "\n#";
}

void ScaleAnimationObject::readBlock(const BlockText& b) {
    speed = readSpeed(b);
    readVector(b, "center", center.data(), 3);
    readVector(b, "scale", factor.data(), 3);
}

ReportLevel& MoveAnimationObject::reportLevel() {
    // One level, shared by every container.
    static ReportLevel level{"MoveAnimationObjectReportLevel"};
    return level;
}

std::string MoveAnimationObject::getName() const { return component_ ? component_->getName() : "No Object!"; }

double MoveAnimationObject::getRunTime() const {
    // An empty container counts as 1 s; otherwise it runs for the sum of its moves' durations.
    if (moves_.empty()) return 1.0;
    double sum = 0;
    for (const auto& m : moves_) sum += m->getRunTime();
    return sum;
}

// A null move is ignored. Each added move waits for the one before it and takes the container's
// part through replaceComponent, so no alignment is applied.
void MoveAnimationObject::appendMove(std::unique_ptr<MoveObject> move) {
    if (!move) return;
    move->setParent(parent());
    move->dowait = true;
    if (component_) move->replaceComponent(component_);
    moves_.push_back(std::move(move));
}

std::unique_ptr<MoveObject> MoveAnimationObject::removeLastMove() {
    // Hands back null on an empty container.
    if (moves_.empty()) return nullptr;
    std::unique_ptr<MoveObject> last = std::move(moves_.back());
    moves_.pop_back();
    return last;
}

Node* MoveAnimationObject::getComponent() const { return component_; }

void MoveAnimationObject::replaceComponent(Node* node) {
    component_ = node ? node->asGroupNode() : nullptr;
    // Null is passed on too, so no move keeps a part that is going away.
    for (auto& m : moves_) m->replaceComponent(component_);
}

bool MoveAnimationObject::setComponent(Node* node) {
    GroupNode* g = node ? node->asGroupNode() : nullptr;
    // A non-group is refused and the container and its moves are left unchanged.
    if (!g) return false;
    component_ = g;
    // Each move goes through its own setComponent, so directions may be aligned to the new part;
    // the moves' results are not checked.
    for (auto& m : moves_) m->setComponent(g);
    return true;
}

namespace {

// The pose that the move containers of chapter leave their parts in, from the initial pose.
void playMovesToTheirEnds(AnimationGroup& chapter) {
    for (std::size_t i = 0; i < chapter.childCount(); ++i) {
        AnimationAtom* step = chapter.child(i);
        for (std::size_t m = 0; m < step->moveCount(); ++m) {
            AnimationAtom* move = step->moveAt(m);
            if (!move) continue;
            // The start state is captured first, so each move plays from where the one before left
            // the part; a huge time forward then drives the weight to 1.
            move->getRef().getCurrentState();
            move->animate(move->getRef(), 1.0e30, true);
        }
    }
}

}  // namespace

void MoveAnimationObject::makeInstantaneous() {
    // Each move gets speed 1e30; the container has no speed of its own.
    for (auto& m : moves_) m->makeInstantaneous();
}

std::unique_ptr<AnimationAtom> MoveAnimationObject::clone() const {
    // The copies go through appendMove, so they take the clone's parent and part and have dowait
    // set.
    auto c = std::make_unique<MoveAnimationObject>(parent(), true);
    c->dowait = dowait;
    c->componentId = componentId;
    c->component_ = component_;
    for (const auto& m : moves_) c->appendMove(m->copy());
    return c;
}

// The last move comes first. Each is inverted so that, from the end pose, it leads back to the
// pose it started from.
StepList MoveAnimationObject::createReverseSteps(AnimationGroup& chapter) {
    auto c = std::make_unique<MoveAnimationObject>(&chapter, true);
    c->dowait = dowait;
    c->componentId = componentId;
    c->component_ = component_;
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        std::unique_ptr<MoveObject> m = (*it)->copy();
        m->invert();
        c->appendMove(std::move(m));
    }
    return reverseStepOf(std::move(c), chapter);
}

const char* MoveAnimationObject::readFromText(const char* text, AnimationGroup* chapterSoFar) {
    BlockText block(text, "[END]");
    // The conversion is done only when a chapter is given and the file is older than version
    // 2.075.
    const bool frameOfParent = chapterSoFar && !versionAtLeast(readingState().fileVersion, 2.075);
    const std::int32_t id = block.integer("id", -1);
    dowait = block.boolean("dowait", true);
    // A missing or negative id leaves the node null, which reads as invalid below.
    Node* node = id >= 0 ? nodeTable().at(id) : nullptr;
    if (node && node->asGroupNode()) {
        component_ = node->asGroupNode();
    } else {
        // The moves are kept: a save must not write the container empty.
        reportMessage("MoveAnimationObject has invalid GroupNode", 1, true);
    }
    componentId = id;
    bool legacyPoseTaken = false;
    const std::string_view t = block.text();
    std::size_t pos = t.find("[STEP>>");
    while (pos != std::string_view::npos) {
        // 7 is the length of "[STEP>>", so the name runs up to the next ']'; a tag without ']'
        // ends the reading.
        const std::size_t nameStart = pos + 7;
        const std::size_t close = t.find(']', nameStart);
        if (close == std::string_view::npos) break;
        const std::string_view name = t.substr(nameStart, close - nameStart);
        std::size_t next = t.find("[STEP>>", close);
        // The body reaches to the next tag or to the end of the block.
        const std::string_view body =
            t.substr(close + 1, (next == std::string_view::npos ? t.size() : next) - close - 1);
        BlockText sub(body);
        std::unique_ptr<MoveObject> m;
        if (name == "TRANS")
            m = std::make_unique<TranslationAnimationObject>(parent(), false);
        else if (name == "ROT")
            m = std::make_unique<RotationAnimationObject>(parent(), false);
        else if (name == "TRANSROT")
            m = std::make_unique<TransRotAnimationObject>(parent(), false);
        else if (name == "SCALE")
            m = std::make_unique<ScaleAnimationObject>(parent(), false);
        else if (name == "COMPLEXMOVE")
            m = std::make_unique<ComplexMoveAnimationObject>(parent(), false);
        // Unknown step names create no move and are skipped.
        if (m) {
            m->readBlock(sub);
            MoveObject* raw = m.get();
            appendMove(std::move(m));
            if (frameOfParent && component_) {
                if (!legacyPoseTaken) {
                    // Done once per block, before the first move: initial pose, then the chapter
                    // so far, so the first conversion sees the pose this container starts from.
                    restoreInitialTransforms();
                    playMovesToTheirEnds(*chapterSoFar);
                    legacyPoseTaken = true;
                }
                // The parent-frame displacement is taken into the part's frame at the current pose
                // and clamped to float range.
                if (auto* tr = dynamic_cast<TranslationAnimationObject*>(raw)) {
                    const double inParent[3] = {tr->displ[0], tr->displ[1], tr->displ[2]};
                    double local[3];
                    component_->currentTransform.deltaToLocal(inParent, local);
                    for (int i = 0; i < 3; ++i) tr->displ[std::size_t(i)] = tmath::clampToFloat(local[i]);
                }
                // The next sub-block starts where this motion ends.
                raw->getRef().getCurrentState();
                raw->animate(raw->getRef(), 1.0e30, true);
            }
        }
        pos = next;
    }
    // The scene is left at its initial pose after the conversion.
    if (legacyPoseTaken) restoreInitialTransforms();
    return block.after();
}

const char* MoveAnimationObject::readPositionBlock(const char* text) {
    BlockText block(text, "[END]");
    const std::int32_t id = block.integer("id", -1);
    Node* node = id >= 0 ? nodeTable().at(id) : nullptr;
    componentId = id;
    if (!node || !node->asGroupNode()) {
        reportMessage("MoveAnimationObject has invalid GroupNode", 1, true);
        return block.after();
    }
    component_ = node->asGroupNode();
    // Missing keys keep these defaults: zero positions and no turn about z.
    double po[3] = {0, 0, 0}, pn[3] = {0, 0, 0}, ro[4] = {0, 0, 1, 0}, rn[4] = {0, 0, 1, 0};
    block.numbers("po", po, 3);
    block.numbers("pn", pn, 3);
    block.numbers("ro", ro, 4);
    block.numbers("rn", rn, 4);
    const TransformData& frame = component_->initialTransform;
    bool turned = false;
    // The rotations count as different when any component differs by more than 0.0001.
    for (int i = 0; i < 4; ++i) turned = turned || std::fabs(ro[i] - rn[i]) > 0.0001;
    const Quat qOld = tmath::fromAxisAngle(ro[0], ro[1], ro[2], ro[3]);
    const Quat qNew = tmath::fromAxisAngle(rn[0], rn[1], rn[2], rn[3]);
    if (turned) {
        // The turn in the part's own frame: new = old * turn.
        const Quat turn = tmath::multiply({qOld.w, -qOld.x, -qOld.y, -qOld.z}, qNew);
        auto r = std::make_unique<RotationAnimationObject>(parent(), false);
        float axisAngle[4];
        tmath::toAxisAngle(turn, axisAngle);
        for (int i = 0; i < 4; ++i) r->rot[std::size_t(i)] = axisAngle[i];
        // The pivot is the part's initial centre, and the rotation keeps its constructor speed.
        for (int i = 0; i < 3; ++i) r->center[std::size_t(i)] = frame.center()[i];
        appendMove(std::move(r));
    }
    // The way from the old to the new position, along the part's axes and scale at the new
    // rotation.
    const double way[3] = {pn[0] - po[0], pn[1] - po[1], pn[2] - po[2]};
    double along[3];
    // Rotating by the conjugate of qNew expresses the world path in the part's axes at its new
    // rotation.
    rotate({qNew.w, -qNew.x, -qNew.y, -qNew.z}, way, along);
    auto t = std::make_unique<TranslationAnimationObject>(parent(), false);
    // At speed 1 the run time equals the displacement's length in the part's units.
    t->speed = 1.0f;
    const float* scale = frame.scale();
    for (int i = 0; i < 3; ++i) {
        // A scale too small to divide by counts as 1. For example, path (2,0,0) with no rotation
        // and scale 2 gives displ (1,0,0).
        const double s = std::fabs(scale[i]) > TransformData::kSmallestScale ? scale[i] : 1.0;
        t->displ[std::size_t(i)] = tmath::clampToFloat(along[i] / s);
    }
    appendMove(std::move(t));
    return block.after();
}

void MoveAnimationObject::writeBlock(std::string& out) const {
    out += "\n# [ACTION>>MOVE]";
    // After renumbering an id that was not resolved would name another part.
    out += formatC("\n# id %ld", long(component_ ? component_->id() : -1));
    out += dowait ? "\n# dowait true" : "\n# dowait false";
    out += "\n#";
    // The moves are written in play order, each as its own sub-block.
    for (const auto& m : moves_) m->writeBlock(out);
    out += "\n# [END]";
    out += "\n";
}

bool MoveAnimationObject::writeToFile(std::FILE* file) {
    std::string out;
    writeBlock(out);
    // True only when every byte was written.
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace kinemo
