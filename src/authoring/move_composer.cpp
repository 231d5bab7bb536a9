#include "authoring/move_composer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/animation_group.h"
#include "animation/animation_operations.h"
#include "animation/editing_selection.h"
#include "animation/motion_data.h"
#include "animation/move_animation.h"
#include "animation/playback.h"
#include "authoring/engine_session.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/undoable_stack.h"
#include "render/renderer.h"
#include "scene/bounding_box.h"
#include "scene/group_node.h"
#include "scene/scene.h"

namespace kinemo {

namespace {

double roundTwoDigits(double v) {
    if (!(v > 0) || !std::isfinite(v)) return v;
    const double magnitude = std::pow(10.0, std::floor(std::log10(v)) - 1);
    return std::round(v / magnitude) * magnitude;
}

// Plays the container's motions one after the other from their own records, which the composer
// has captured along the container; on the render thread.
class ContainerPreview : public AnimationAtom {
public:
    explicit ContainerPreview(MoveAnimationObject& container) : AnimationAtom(nullptr, false), container_(container) {}
    double getRunTime() const override { return container_.getRunTime(); }
    bool animate(double time, bool forward) override {
        double start = 0;
        const std::size_t n = container_.moveCount();
        for (std::size_t i = 0; i < n; ++i) {
            MoveObject* move = container_.move(i);
            const double length = move->getRunTime();
            if (i + 1 < n && time >= start + length) {
                move->setToEnd(move->getRef());
                start += length;
                continue;
            }
            const bool finished = move->animate(time - start, forward);
            return i + 1 == n && finished;
        }
        return true;
    }

private:
    MoveAnimationObject& container_;
};

// The scene as it stands where a step added now would start: after the selected step, or at the
// start of the selected chapter, so that the new motions are shaped from the pose they will
// start from when the chapter plays.
void showWhereNewStepStarts() {
    AnimationAtom* item = selectedItem();
    if (!item || !item->isUsed()) return;
    if (AnimationGroup* chapter = item->asAnimationGroup()) {
        if (chapter->hasTimeline()) chapter->rewindChapter();
        return;
    }
    AnimationGroup* chapter = item->parentChapter();
    if (!chapter || !chapter->hasTimeline()) return;
    const long next = chapter->indexOf(item) + 1;
    if (next < long(chapter->childCount()))
        chapter->runToAtom(chapter->child(std::size_t(next)), KindAll);
    else
        chapter->runChapterToEnd();
}

bool isTopGroup(EngineSession& session, const Node* node) {
    Scene* scene = session.scene();
    return scene && (node == &scene->root() || node == &scene->superRoot() || node == &scene->top());
}

}  // namespace

StepTimeRange StepTimeRange::fromPreferences() {
    StepTimeRange r;
    r.min = getLayeredFloat(preferencesFile(), "MinAnimationStepTime", 0.25f);
    if (!(r.min >= 1.0e-8)) r.min = 1.0e-8;
    r.max = getLayeredFloat(preferencesFile(), "MaxAnimationStepTimed", 4.0f);
    if (!(r.max >= 10 * r.min)) r.max = 10 * r.min;
    return r;
}

float speedForSlider(double amount, int position, const StepTimeRange& range) {
    position = std::clamp(position, 0, 200);
    double stepTime = range.min * std::pow(range.max / range.min, (100.0 - position) / 100.0);
    stepTime = std::min(stepTime, 1.0e7);
    double speed = (std::fabs(amount) + 1.0e-12) / stepTime;
    speed = std::max(speed, 1.0e-8);
    return float(roundTwoDigits(speed));
}

int sliderForSpeed(double amount, float speed, const StepTimeRange& range) {
    const double ratio = (std::fabs(amount) + 1.0e-12) / (std::fabs(double(speed)) + 1.0e-12) / range.min;
    const double p = 100.0 - std::round(100.0 * std::log(ratio) / std::log(range.max / range.min));
    if (!std::isfinite(p)) return p > 0 ? 200 : 0;
    return int(std::clamp(p, 0.0, 200.0));
}

PartPose PartPose::of(const GroupNode& part) {
    PartPose p;
    const TransformData& t = part.currentTransform;
    std::memcpy(p.translation, t.translation(), sizeof p.translation);
    std::memcpy(p.rotation, t.rotation(), sizeof p.rotation);
    std::memcpy(p.scale, t.scale(), sizeof p.scale);
    return p;
}

void PartPose::applyTo(GroupNode& part) const {
    TransformData& t = part.currentTransform;
    t.setTranslation(translation[0], translation[1], translation[2]);
    t.setRotation(rotation[0], rotation[1], rotation[2], rotation[3]);
    t.setScale(scale[0], scale[1], scale[2]);
}

MoveComposer::MoveComposer(EngineSession& session, GroupNode& component)
    : session_(session), document_(session.documentNumber()), component_(&component), start_(PartPose::of(component)) {
    alignClones = preferencesFile().getFloat("AlignClonesGlobally", 0.0f) > 0.5f;
    sink_ = [this](std::shared_ptr<V_EventAnimation> event) {
        Renderer* renderer = session_.renderer();
        if (!renderer || !renderer->isRunning()) return false;
        renderer->pushEvent(std::move(event));
        return true;
    };
}

std::unique_ptr<MoveComposer> MoveComposer::compose(EngineSession& session, const std::vector<Node*>& workparts,
                                                    std::string& refusal) {
    if (workparts.empty() || !workparts.front()) {
        refusal = "Select workpart";
        return nullptr;
    }
    Node* first = workparts.front();
    if (isTopGroup(session, first)) {
        refusal = "Cannot move top assembly group, animate viewpoint instead";
        return nullptr;
    }
    GroupNode* part = first->asGroupNode();
    if (!part) {
        refusal = "select group";
        return nullptr;
    }
    session.changeScene(showWhereNewStepStarts);
    std::unique_ptr<MoveComposer> c(new MoveComposer(session, *part));
    c->workparts_ = workparts;
    c->owned_ = std::make_unique<MoveAnimationObject>(nullptr, true);
    c->owned_->setComponent(part);
    c->container_ = c->owned_.get();
    return c;
}

std::unique_ptr<MoveComposer> MoveComposer::edit(EngineSession& session, MoveAnimationObject& step,
                                                 std::string& refusal) {
    // The part of the last move, else the container's own.
    Node* node = step.moveCount() ? step.moveAt(step.moveCount() - 1)->getComponent() : step.getComponent();
    GroupNode* part = node ? node->asGroupNode() : nullptr;
    if (!part) {
        refusal = "select group";
        return nullptr;
    }
    // The part where the step starts.
    session.changeScene([&] {
        if (AnimationGroup* chapter = step.parentChapter(); chapter && chapter->hasTimeline())
            chapter->runToAtom(&step, KindAll);
    });
    std::unique_ptr<AnimationAtom> copy = step.clone();
    copy->ensureUniqueId(step);
    auto* edited = dynamic_cast<MoveAnimationObject*>(copy.get());
    std::unique_ptr<AnimationAtom> original = step.clone();
    if (!edited || !original) {
        refusal = "Can't edit";
        return nullptr;
    }
    std::unique_ptr<MoveComposer> c(new MoveComposer(session, *part));
    c->workparts_ = {part};
    c->original_.reset(static_cast<MoveAnimationObject*>(original.release()));
    c->operation_ = std::make_unique<EditStepOrGroupOperation>(&step, std::move(copy), editLabel(step));
    c->container_ = edited;
    c->changed([&] { c->playThrough(*c->container_); });
    return c;
}

MoveComposer::~MoveComposer() { stopPreview(); }

std::string MoveComposer::title() const { return "Move " + component_->getName(); }

std::size_t MoveComposer::motionCount() const { return container_->moveCount(); }

bool MoveComposer::stale() const { return document_ != session_.documentNumber(); }

void MoveComposer::changed(const std::function<void()>& change) {
    stopPreview();
    if (stale()) return;
    session_.changeScene(change);
}

void MoveComposer::playThrough(const MoveAnimationObject& moves) {
    start_.applyTo(*component_);
    for (std::size_t i = 0; i < moves.moveCount(); ++i) {
        MoveObject* move = moves.move(i);
        AnimationAtomRef& ref = move->getRef();
        ref.getCurrentState();
        move->setToEnd(ref);
    }
}

void MoveComposer::runToEnd() {
    changed([this] { playThrough(*container_); });
}

void MoveComposer::runToStart() {
    changed([this] { start_.applyTo(*component_); });
}

std::unique_ptr<MoveObject> MoveComposer::newMotion(MotionKind kind) {
    std::unique_ptr<MoveObject> motion;
    switch (kind) {
        case MotionKind::Translation:
            motion = std::make_unique<TranslationAnimationObject>();
            break;
        case MotionKind::Rotation:
            motion = std::make_unique<RotationAnimationObject>();
            break;
        case MotionKind::Helix:
            motion = std::make_unique<TransRotAnimationObject>();
            break;
        case MotionKind::Scale:
            motion = std::make_unique<ScaleAnimationObject>();
            break;
    }
    motion->replaceComponent(component_);
    if (kind == MotionKind::Scale) {
        auto* scaling = static_cast<ScaleAnimationObject*>(motion.get());
        std::copy_n(component_->currentTransform.center(), 3, scaling->center.begin());
    }
    changed([&] {
        playThrough(*container_);
        motion->getRef().getCurrentState();
    });
    return motion;
}

void MoveComposer::showMotion(MoveObject& motion) {
    changed([&] { motion.setToEnd(motion.getRef()); });
}

void MoveComposer::recapture(MoveObject& motion) {
    changed([&] {
        playThrough(*container_);
        motion.getRef().getCurrentState();
        motion.setToEnd(motion.getRef());
    });
}

bool MoveComposer::reshape(MoveObject& motion, const WorldMotion& world, std::string& error) {
    bool shaped = false;
    changed([&] {
        motion.setToStart(motion.getRef());
        shaped = shapeFromWorld(motion, *component_, world, error);
        if (shaped) motion.setToEnd(motion.getRef());
    });
    return shaped;
}

void MoveComposer::acceptMotion(std::unique_ptr<MoveObject> motion, bool replacesLast) {
    if (!motion) return;
    changed([&] {
        if (replacesLast) container_->removeLastMove();
        container_->appendMove(std::move(motion));
        playThrough(*container_);
    });
}

void MoveComposer::discardMotion(std::unique_ptr<MoveObject> motion) {
    // The motion may be the one a preview plays.
    stopPreview();
    motion.reset();
    runToEnd();
}

bool MoveComposer::removeLast(std::string& refusal) {
    if (container_->moveCount() == 0) {
        refusal = "No more steps to remove";
        return false;
    }
    changed([&] {
        container_->removeLastMove();
        playThrough(*container_);
    });
    return true;
}

std::unique_ptr<MoveObject> MoveComposer::editLast(std::string& refusal) {
    if (container_->moveCount() == 0) {
        refusal = "No Steps to edit";
        return nullptr;
    }
    std::unique_ptr<MoveObject> copy;
    changed([&] {
        playThrough(*container_);
        MoveObject* last = container_->move(container_->moveCount() - 1);
        last->setToStart(last->getRef());
        copy = last->copy();
        copy->getRef().getCurrentState();
    });
    return copy;
}

bool MoveComposer::addMotionFile(const std::string& path) {
    bool added = false;
    changed([&] {
        playThrough(*container_);
        std::unique_ptr<ComplexMoveAnimationObject> motion = importMotionDataFile(path, component_);
        if (!motion) return;
        container_->appendMove(std::move(motion));
        playThrough(*container_);
        added = true;
    });
    return added;
}

void MoveComposer::setWait(bool wait) { container_->dowait = wait; }

bool MoveComposer::wait() const { return container_->dowait; }

bool MoveComposer::startPreview(MoveObject* single) {
    stopPreview();
    if (stale() || (!single && container_->moveCount() == 0)) return false;
    if (single) {
        changed([&] {
            playThrough(*container_);
            single->getRef().getCurrentState();
        });
        preview_ = std::make_shared<V_EventAnimation>(single, 0.0);
    } else {
        runToEnd();  // every motion's record holds its start along the container
        changed([this] { start_.applyTo(*component_); });
        previewTarget_ = std::make_unique<ContainerPreview>(*container_);
        preview_ = std::make_shared<V_EventAnimation>(previewTarget_.get(), 0.0);
    }
    playbackState().playingForward = true;
    // The callback may run on the render thread after this composer is gone: it holds its own copy.
    if (previewEnded_) preview_->setCallback([ended = previewEnded_] { ended(); });
    if (!sink_ || !sink_(preview_)) {
        preview_.reset();
        previewTarget_.reset();
        runToEnd();
        return false;
    }
    return true;
}

void MoveComposer::stopPreview() {
    if (!preview_) return;
    preview_->finishAndWait();
    preview_.reset();
    previewTarget_.reset();
}

bool MoveComposer::previewRunning() const { return preview_ && !preview_->isFinished(); }

bool MoveComposer::takeAlignPreference() const {
    const bool stored = preferencesFile().getFloat("AlignClonesGlobally", 0.0f) > 0.5f;
    preferencesFile().setFloat("AlignClonesGlobally", alignClones ? 1.0f : 0.0f);
    return stored != alignClones;
}

CommandOutcome MoveComposer::commit() {
    stopPreview();
    if (finished_) return {CommandStatus::Refused, "No moves"};
    if (stale()) return {CommandStatus::Refused, "The document has changed"};
    if (container_->moveCount() == 0) {
        reportMessage("No moves", 1, true);
        return {CommandStatus::Refused, "No moves"};
    }
    // The clones for the other workparts follow the box, as the step's own part does.
    const bool preferenceChanged = takeAlignPreference();
    CommandOutcome outcome;
    session_.changeScene([&] {
        playThrough(*container_);
        if (operation_) {
            if (!session_.undoStack().apply(std::move(operation_))) outcome = {CommandStatus::Refused, "Can't edit"};
            return;
        }
        const std::vector<AnimationAtom*> added = addSteps(std::move(owned_), workparts_, session_.undoStack());
        if (added.empty())
            outcome = {CommandStatus::Refused, "No steps were added"};
        else
            select(added.back());
    });
    if (outcome.status != CommandStatus::Done) return outcome;
    if (preferenceChanged) preferencesFile().writeFile();
    finished_ = true;
    return outcome;
}

void MoveComposer::cancel() {
    stopPreview();
    takeAlignPreference();
    if (finished_) return;
    finished_ = true;
    if (stale()) return;
    session_.changeScene([this] {
        if (original_)
            playThrough(*original_);
        else
            start_.applyTo(*component_);
    });
}

bool shapeFromWorld(MoveObject& motion, GroupNode& part, const WorldMotion& world, std::string& error) {
    TransformData& frame = part.currentTransform;
    auto toLocalVector = [&](const double in[3], float out[3]) {
        const float v[3] = {float(in[0]), float(in[1]), float(in[2])};
        frame.toLocalDirection(v, out);
    };
    auto unitLocalAxis = [&](float out[3]) {
        const double n = std::hypot(world.vector[0], world.vector[1], world.vector[2]);
        if (!(n > 1.0e-12) || !std::isfinite(n)) {
            error = "the axis must not be zero";
            return false;
        }
        toLocalVector(world.vector, out);
        const double m = std::hypot(double(out[0]), double(out[1]), double(out[2]));
        if (!(m > 0) || !std::isfinite(m)) {
            error = "the part's frame is singular";
            return false;
        }
        for (int i = 0; i < 3; ++i) out[i] = float(out[i] / m);
        return true;
    };
    auto localCentre = [&](float out[3]) {
        double c[3];
        if (world.hasCentre) {
            std::copy_n(world.centre, 3, c);
        } else {
            BoundingBox box;
            part.extendBounds(box);
            if (box.min[0] > box.max[0]) {
                const double* g = frame.globalTranslation();
                std::copy_n(g, 3, c);
            } else {
                for (int i = 0; i < 3; ++i) c[i] = 0.5 * (double(box.min[i]) + box.max[i]);
            }
        }
        const double* g = frame.globalTranslation();
        const double d[3] = {c[0] - g[0], c[1] - g[1], c[2] - g[2]};
        toLocalVector(d, out);
    };
    double amount = 0;
    switch (world.kind) {
        case MotionKind::Translation: {
            auto* m = dynamic_cast<TranslationAnimationObject*>(&motion);
            if (!m) break;
            toLocalVector(world.vector, m->displ.data());
            amount = m->getMaxParameter();
            if (!(amount > 0)) {
                error = "the displacement must not be zero";
                return false;
            }
            break;
        }
        case MotionKind::Rotation:
        case MotionKind::Helix: {
            auto* m = dynamic_cast<RotationAnimationObject*>(&motion);
            if (!m) break;
            float axis[3];
            if (!unitLocalAxis(axis)) return false;
            if (std::fabs(world.degrees) > 100000) {
                error = "Maximum allowed rotation angle exceeded";
                return false;
            }
            const double radians = world.degrees / 57.2958;
            m->rot = {axis[0], axis[1], axis[2], float(radians)};
            localCentre(m->center.data());
            if (auto* h = dynamic_cast<TransRotAnimationObject*>(m)) {
                const double* d = world.hasAlong ? world.along : world.vector;
                const double n = std::hypot(d[0], d[1], d[2]);
                if (!(n > 1.0e-12) && world.distance != 0) {
                    error = "the translation direction must not be zero";
                    return false;
                }
                const double k = n > 1.0e-12 ? world.distance / n : 0.0;
                const double along[3] = {d[0] * k, d[1] * k, d[2] * k};
                toLocalVector(along, h->displ.data());
                if (radians == 0 && world.distance == 0) {
                    error = "Change distance or angle value";
                    return false;
                }
                amount = 1.0;
            } else {
                if (radians == 0) {
                    error = "Angle must NOT be 0";
                    return false;
                }
                amount = std::fabs(radians);
            }
            break;
        }
        case MotionKind::Scale: {
            auto* m = dynamic_cast<ScaleAnimationObject*>(&motion);
            if (!m) break;
            const bool perAxis = world.factors[0] > 0 && world.factors[1] > 0 && world.factors[2] > 0;
            for (int i = 0; i < 3; ++i) {
                const double f = perAxis ? world.factors[i] : world.factor;
                if (!(f > 0) || !std::isfinite(f)) {
                    error = "the factor must be above 0";
                    return false;
                }
                // A factor is at least 1e-6, as the fields have it.
                m->factor[std::size_t(i)] = std::max(float(f), 1.0e-6f);
            }
            localCentre(m->center.data());
            amount = m->getMaxParameter();
            break;
        }
    }
    if (world.timed && world.seconds > 0)
        motion.speed = float(std::max(amount / world.seconds, 1.0e-8));
    else
        motion.makeInstantaneous();
    return true;
}

WorldMotion describeInWorld(const MoveObject& motion, GroupNode& part) {
    TransformData& frame = part.currentTransform;
    WorldMotion w;
    auto toWorld = [&](const float* local, double out[3]) {
        float v[3] = {local[0], local[1], local[2]}, r[3];
        frame.toGlobalDirection(v, r);
        for (int i = 0; i < 3; ++i) out[i] = r[i];
    };
    auto pointToWorld = [&](const float* local, double out[3]) {
        const double p[3] = {local[0], local[1], local[2]};
        frame.toGlobalPoint(p, out);
    };
    if (const auto* t = dynamic_cast<const TranslationAnimationObject*>(&motion)) {
        w.kind = MotionKind::Translation;
        toWorld(t->displ.data(), w.vector);
    } else if (const auto* r = dynamic_cast<const RotationAnimationObject*>(&motion)) {
        w.kind = MotionKind::Rotation;
        toWorld(r->rot.data(), w.vector);
        w.degrees = double(r->rot[3]) * 57.2958;
        w.hasCentre = true;
        pointToWorld(r->center.data(), w.centre);
        if (const auto* h = dynamic_cast<const TransRotAnimationObject*>(r)) {
            w.kind = MotionKind::Helix;
            w.hasAlong = true;
            toWorld(h->displ.data(), w.along);
            w.distance = std::hypot(w.along[0], w.along[1], w.along[2]);
        }
    } else if (const auto* s = dynamic_cast<const ScaleAnimationObject*>(&motion)) {
        w.kind = MotionKind::Scale;
        w.factor = s->factor[0];
        for (int i = 0; i < 3; ++i) w.factors[i] = s->factor[std::size_t(i)];
        w.hasCentre = true;
        pointToWorld(s->center.data(), w.centre);
    }
    w.timed = !(motion.speed > kInstantSpeed);
    if (w.timed) w.seconds = motion.getRunTime();
    return w;
}

}  // namespace kinemo
