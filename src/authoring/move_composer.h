#pragma once
// The motion step composer without a window: a move container for one part is built from
// elementary motions one after the other, each shaped (by a kind window or a script line) while
// the part shows its new pose, and committed as one move step for the workparts, or as the edit
// of an existing move step. The part always shows the container's end while nothing is being
// shaped. A preview plays on the render thread; every change first finishes it and waits for
// it, since the event reads the motions that the change may delete. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/command_table.h"

namespace kinemo {

class EditStepOrGroupOperation;
class EngineSession;
class GroupNode;
class MoveAnimationObject;
class MoveObject;
class Node;
class V_EventAnimation;
class AnimationAtom;

enum class MotionKind { Translation, Rotation, Helix, Scale };
struct WorldMotion;

// The speed slider of the motion windows: a position 0..200 stands for a step time between the
// preferences "MinAnimationStepTime" and "MaxAnimationStepTimed".
struct StepTimeRange {
    double min = 0.25;
    double max = 4.0;
    // Read from the preferences with the defaults 0.25 s and 4 s; min at least 1e-8, max at least
    // ten times min.
    static StepTimeRange fromPreferences();
};
// The speed for a slider position: amount over the step time, at least 1e-8, to two significant
// digits.
float speedForSlider(double amount, int position, const StepTimeRange& range);
// The slider position of a motion's amount and speed, 0..200.
int sliderForSpeed(double amount, float speed, const StepTimeRange& range);
// Above this a motion counts as instantaneous.
inline constexpr float kInstantSpeed = 1.0e29f;

// The pose of a part: what the composer puts back.
struct PartPose {
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 1, 0};
    float scale[3] = {1, 1, 1};
    static PartPose of(const GroupNode& part);
    void applyTo(GroupNode& part) const;
};

class MoveComposer {
public:
    // Runs a preview event; the default hands it to the session's renderer. Tests put in their
    // own thread.
    using PreviewSink = std::function<bool(std::shared_ptr<V_EventAnimation>)>;

    // A new composition for the workparts; the first one is the moved part. None, with refusal
    // set, for no workpart ("Select workpart"), the scene's top group ("Cannot move top assembly
    // group, animate viewpoint instead") or a part that is no group ("select group").
    static std::unique_ptr<MoveComposer> compose(EngineSession& session, const std::vector<Node*>& workparts,
                                                 std::string& refusal);
    // Edits a move step of the tree through an edit operation that it holds until commit. The
    // part is taken where the step starts (its chapter runs there).
    static std::unique_ptr<MoveComposer> edit(EngineSession& session, MoveAnimationObject& step, std::string& refusal);
    // Finishes the preview; the scene is left as it is (cancel() restores it).
    ~MoveComposer();
    MoveComposer(const MoveComposer&) = delete;
    MoveComposer& operator=(const MoveComposer&) = delete;

    MoveAnimationObject& container() const { return *container_; }
    GroupNode& component() const { return *component_; }
    bool editing() const { return operation_ != nullptr; }
    const std::vector<Node*>& workparts() const { return workparts_; }
    // "Move " followed by the part's name.
    std::string title() const;
    std::size_t motionCount() const;

    // A new motion of kind for the part with its defaults; the container runs to its end first
    // and the motion captures its start state there. Not part of the container until accepted.
    std::unique_ptr<MoveObject> newMotion(MotionKind kind);
    // Shows motion (not yet accepted) at its end, from its captured start: while shaping.
    void showMotion(MoveObject& motion);
    // The motion captures its start state again (its pivot or centre changed).
    void recapture(MoveObject& motion);
    // A kind window's fields: the motion (not yet accepted) is shaped from world values in the
    // part's frame at the motion's start, then shown at its end. False with error set (the
    // motion then shows its start) when they make no motion.
    bool reshape(MoveObject& motion, const WorldMotion& world, std::string& error);
    // Kind window OK: appended (replacing the last motion when replacesLast) and shown at its end.
    void acceptMotion(std::unique_ptr<MoveObject> motion, bool replacesLast);
    // Kind window Cancel: the motion is dropped and the part shows the container's end again.
    void discardMotion(std::unique_ptr<MoveObject> motion);
    // "Remove last sub-step": false with "No more steps to remove" on an empty container.
    bool removeLast(std::string& refusal);
    // Edit last sub-step: the last motion is shown at its start and a copy of it comes back for
    // its kind window, to be accepted with replacesLast. None with "No Steps to edit".
    std::unique_ptr<MoveObject> editLast(std::string& refusal);
    // "Move workpart with data from file": the motion read from path is appended and shown at
    // its end. False when the file gave no motion (the reader has reported why).
    bool addMotionFile(const std::string& path);

    void setWait(bool wait);
    bool wait() const;
    // The "AlignClonesGlobally" box, from the preference at opening.
    bool alignClones = false;

    // The part at the container's end or start, from the pose it had when the composer opened.
    void runToEnd();
    void runToStart();

    // "Animate" / "Run": plays the container (or one motion not yet accepted) from its start on
    // the render thread. False when nothing can play it.
    bool startPreview(MoveObject* single = nullptr);
    // Finishes the running preview and waits for a step in progress; nothing when none runs.
    void stopPreview();
    bool previewRunning() const;
    void setPreviewSink(PreviewSink sink) { sink_ = std::move(sink); }
    // Told (on the render thread) when a preview reaches its end by itself.
    void setPreviewEndedHandler(std::function<void()> handler) { previewEnded_ = std::move(handler); }

    // OK. A new composition is added for the workparts through addSteps (refused with "No
    // moves" when empty); an edit applies and pushes the held operation. The box's value of
    // "AlignClonesGlobally" is written to the preferences when it changed. After a commit the
    // composer is spent.
    CommandOutcome commit();
    // Cancel: the part goes back to the pose of the step as it was (edit) or as before the
    // composer opened (new); nothing is pushed. The box's value stays in memory only.
    void cancel();
    bool finished() const { return finished_; }
    // The document it was opened on is gone (another was read, or it was let go): nothing is
    // touched any more, and commit refuses.
    bool stale() const;

private:
    MoveComposer(EngineSession& session, GroupNode& component);
    void changed(const std::function<void()>& change);
    // Puts the part at the start pose and plays each motion of moves to its end, each capturing
    // its start state on the way.
    void playThrough(const MoveAnimationObject& moves);
    // The box's value into the preferences in memory; true when it differs from the one there.
    bool takeAlignPreference() const;

    EngineSession& session_;
    std::uint64_t document_;
    GroupNode* component_;
    PartPose start_;
    std::vector<Node*> workparts_;
    std::unique_ptr<MoveAnimationObject> owned_;  // a new composition
    std::unique_ptr<EditStepOrGroupOperation> operation_;
    std::unique_ptr<MoveAnimationObject> original_;  // the edited step's moves as they were
    MoveAnimationObject* container_ = nullptr;
    std::unique_ptr<AnimationAtom> previewTarget_;
    std::shared_ptr<V_EventAnimation> preview_;
    PreviewSink sink_;
    std::function<void()> previewEnded_;
    bool finished_ = false;
};

// The script's world-coordinate motions, converted into the part's frame at its current pose.
// centre: a world point, or none for the middle of the part's box. seconds: none for an
// instantaneous motion. Directions must not be zero; factors must be positive.
struct WorldMotion {
    MotionKind kind = MotionKind::Translation;
    double vector[3] = {0, 0, 0};  // displacement, or axis
    double degrees = 0;
    double distance = 0;  // along the axis, or along `along` when given (helix)
    bool hasAlong = false;
    double along[3] = {0, 0, 0};
    double factor = 1;              // scaling
    double factors[3] = {0, 0, 0};  // per axis of the part, used when all are given
    bool hasCentre = false;
    double centre[3] = {0, 0, 0};
    bool timed = false;
    double seconds = 0;
};
// Shapes motion (made by MoveComposer::newMotion for part) from world values; false with error
// set when they make no motion.
bool shapeFromWorld(MoveObject& motion, GroupNode& part, const WorldMotion& world, std::string& error);
// The other way: a motion's parameters as world values, for the part at its current pose (the
// motion's start). Speeds above kInstantSpeed read as untimed.
WorldMotion describeInWorld(const MoveObject& motion, GroupNode& part);

}  // namespace kinemo
