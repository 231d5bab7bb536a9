#include "authoring/step_commands.h"

#include <cmath>
#include <memory>
#include <optional>

#include "animation/animation_operations.h"
#include "animation/colour_steps.h"
#include "animation/editing_selection.h"
#include "animation/move_animation.h"
#include "animation/viewpoint_step.h"
#include "authoring/colour_editor.h"
#include "authoring/engine_session.h"
#include "authoring/move_composer.h"
#include "authoring/picking.h"
#include "authoring/viewpoint_editor.h"
#include "core/numbers.h"
#include "core/undoable_stack.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"

namespace kinemo {

namespace {

constexpr double kPi = 3.14159265358979323846;

CommandOutcome bad(std::string message) { return {CommandStatus::BadArgument, std::move(message)}; }
CommandOutcome refused(std::string message) { return {CommandStatus::Refused, std::move(message)}; }

std::optional<double> number(const std::string& text) {
    double value = 0;
    const std::size_t used = parseDoublePrefix(text, value);
    if (used == 0 || used != text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads every argument as a number; false with the outcome set at the first that is none.
bool numbers(const CommandArguments& arguments, std::vector<double>& out, CommandOutcome& outcome) {
    for (const std::string& a : arguments) {
        const std::optional<double> v = number(a);
        if (!v) {
            outcome = bad("not a number: " + a);
            return false;
        }
        out.push_back(*v);
    }
    return true;
}

// The script's open composition. It outlives no document: a read or a discard makes it stale,
// and it is then dropped without touching anything.
struct Composition {
    EngineSession* session = nullptr;
    std::uint64_t document = 0;
    std::unique_ptr<MoveComposer> composer;
};

Composition& composition() {
    // Kept to the end of the process: steps must not be destroyed after the registries they use.
    static Composition* held = new Composition;
    return *held;
}

MoveComposer* openComposition(EngineSession& session) {
    Composition& c = composition();
    if (!c.composer) return nullptr;
    if (c.session != &session || c.document != session.documentNumber()) {
        // Its part belongs to a document that is gone: the composition is dropped without
        // touching the part (destroying a composer leaves the scene alone).
        c.composer.reset();
        return nullptr;
    }
    return c.composer.get();
}

CommandOutcome addMotion(EngineSession& session, const WorldMotion& world) {
    MoveComposer* open = openComposition(session);
    std::unique_ptr<MoveComposer> single;
    if (!open) {
        std::string refusal;
        single = MoveComposer::compose(session, session.picking().workparts().nodes(), refusal);
        if (!single) return refused(refusal);
        open = single.get();
    }
    std::unique_ptr<MoveObject> motion = open->newMotion(world.kind);
    std::string error;
    if (!shapeFromWorld(*motion, open->component(), world, error)) {
        open->discardMotion(std::move(motion));
        if (single) single->cancel();
        return bad(error);
    }
    open->acceptMotion(std::move(motion), false);
    if (!single) return {};
    const CommandOutcome outcome = single->commit();
    if (outcome.status != CommandStatus::Done) single->cancel();
    return outcome;
}

// Optional trailing centre (three numbers) and seconds after `fixed` leading numbers.
bool takeCentreAndSeconds(const std::vector<double>& v, std::size_t fixed, WorldMotion& w, CommandOutcome& outcome) {
    const std::size_t extra = v.size() - fixed;
    if (extra != 0 && extra != 1 && extra != 3 && extra != 4) {
        outcome = bad("give the centre as three numbers");
        return false;
    }
    if (extra >= 3) {
        w.hasCentre = true;
        for (int i = 0; i < 3; ++i) w.centre[i] = v[fixed + std::size_t(i)];
    }
    if (extra == 1 || extra == 4) {
        w.timed = true;
        w.seconds = v.back();
    }
    return true;
}

bool validSeconds(const WorldMotion& w, CommandOutcome& outcome) {
    if (w.timed && w.seconds < 0) {
        outcome = bad("a duration is never negative");
        return false;
    }
    return true;
}

}  // namespace

MoveComposer* scriptComposition(EngineSession& session) { return openComposition(session); }

CommandOutcome motionCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    if (!session.hasDocument()) return refused("No document open");
    CommandOutcome outcome;
    if (id == CommandId::StepCompose) {
        if (openComposition(session)) return refused("a composition is open already: commit it first");
        std::string refusal;
        std::unique_ptr<MoveComposer> composer =
            MoveComposer::compose(session, session.picking().workparts().nodes(), refusal);
        if (!composer) return refused(refusal);
        composition() = Composition{&session, session.documentNumber(), std::move(composer)};
        return {};
    }
    if (id == CommandId::StepCommit) {
        MoveComposer* open = openComposition(session);
        if (!open) return refused("no composition is open");
        outcome = open->commit();
        if (outcome.status != CommandStatus::Done) open->cancel();
        composition().composer.reset();
        return outcome;
    }
    if (id == CommandId::StepAddMotionFile) {
        MoveComposer* open = openComposition(session);
        std::unique_ptr<MoveComposer> single;
        if (!open) {
            std::string refusal;
            single = MoveComposer::compose(session, session.picking().workparts().nodes(), refusal);
            if (!single) return refused(refusal);
            open = single.get();
        }
        if (!open->addMotionFile(arguments.empty() ? std::string() : arguments[0])) {
            if (single) single->cancel();
            return refused("no motion in " + (arguments.empty() ? std::string() : arguments[0]));
        }
        if (!single) return {};
        const CommandOutcome outcome = single->commit();
        if (outcome.status != CommandStatus::Done) single->cancel();
        return outcome;
    }
    std::vector<double> v;
    if (!numbers(arguments, v, outcome)) return outcome;
    WorldMotion w;
    switch (id) {
        case CommandId::StepAddMove:
            w.kind = MotionKind::Translation;
            for (int i = 0; i < 3; ++i) w.vector[i] = v[std::size_t(i)];
            if (v.size() == 4) {
                w.timed = true;
                w.seconds = v[3];
            }
            break;
        case CommandId::StepAddTurn:
            w.kind = MotionKind::Rotation;
            for (int i = 0; i < 3; ++i) w.vector[i] = v[std::size_t(i)];
            w.degrees = v[3];
            if (!takeCentreAndSeconds(v, 4, w, outcome)) return outcome;
            break;
        case CommandId::StepAddScrew:
            w.kind = MotionKind::Helix;
            for (int i = 0; i < 3; ++i) w.vector[i] = v[std::size_t(i)];
            w.degrees = v[3];
            w.distance = v[4];
            if (!takeCentreAndSeconds(v, 5, w, outcome)) return outcome;
            break;
        case CommandId::StepAddScale:
            w.kind = MotionKind::Scale;
            w.factor = v[0];
            if (v.size() == 2) {
                w.timed = true;
                w.seconds = v[1];
            }
            break;
        default:
            return refused("not a motion command");
    }
    if (!validSeconds(w, outcome)) return outcome;
    return addMotion(session, w);
}

CommandOutcome colourCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    if (!session.hasDocument()) return refused("No document open");
    CommandOutcome outcome;
    std::vector<double> v;
    if (!numbers(arguments, v, outcome)) return outcome;
    if (v.size() < 3) return bad("a colour is three whole numbers 0..255");
    for (std::size_t i = 0; i < 3; ++i)
        if (v[i] != std::floor(v[i])) return bad("a colour is three whole numbers 0..255");
    const std::vector<Node*>& workparts = session.picking().workparts().nodes();
    std::unique_ptr<ColourEditor> editor;
    std::string refusal;
    switch (id) {
        case CommandId::StepAddColour:
            editor = ColourEditor::forNewStep(session, std::make_unique<ColorAnimationObject>(nullptr, true), workparts,
                                              refusal);
            break;
        case CommandId::StepAddBlink:
            if (v.size() == 5) return bad("give both the on and the off time");
            editor = ColourEditor::forNewStep(session, std::make_unique<BlinkAnimationAtom>(nullptr, true), workparts,
                                              refusal);
            break;
        case CommandId::EditSetObjectColor:
            if (workparts.empty()) return refused("Select Parts");
            if (session.picking().workparts().needsGroups()) return refused("All workparts must be 3D parts!");
            editor = ColourEditor::forParts(session, workparts, refusal);
            break;
        case CommandId::ViewBackgroundColor:
            editor = ColourEditor::forBackground(session);
            break;
        default:
            return refused("not a colour command");
    }
    if (!editor) return refused(refusal);
    editor->setColour(std::llround(v[0]), std::llround(v[1]), std::llround(v[2]));
    if (id == CommandId::StepAddColour) {
        const double seconds = v.size() > 3 ? v[3] : 0.0;
        if (seconds < 0) {
            editor->cancel();
            return bad("a duration is never negative");
        }
        editor->choose(ColourEntry::TransitionTime, seconds);
    } else if (id == CommandId::StepAddBlink) {
        for (std::size_t i = 3; i < v.size(); ++i)
            if (v[i] < 0) {
                editor->cancel();
                return bad("blink counts and times are never negative");
            }
        if (v.size() > 3) editor->choose(ColourEntry::BlinkCount, v[3]);
        if (v.size() > 5) {
            editor->choose(ColourEntry::OnTime, v[4]);
            editor->choose(ColourEntry::OffTime, v[5]);
        }
    }
    return editor->ok();
}

CommandOutcome viewpointCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    EngineSession& session = host.session();
    if (!session.hasDocument()) return refused("No document open");
    std::string error;
    switch (id) {
        case CommandId::ViewCamera: {
            std::vector<double> v;
            CommandOutcome outcome;
            if (!numbers(arguments, v, outcome)) return outcome;
            const double position[3] = {v[0], v[1], v[2]};
            const float rotation[4] = {float(v[3]), float(v[4]), float(v[5]), float(v[6] * kPi / 180.0)};
            return placeCamera(session, position, rotation);
        }
        case CommandId::StepAddViewpoint: {
            if (arguments.empty() || arguments[0].empty()) return bad("a viewpoint needs a name");
            std::unique_ptr<ViewpointEditor> editor = ViewpointEditor::forNew(session, nullptr, false);
            editor->setName(arguments[0]);
            return editor->ok();
        }
        case CommandId::StepAddFlight: {
            ViewPoint* target = findViewpoint(arguments[0], error);
            if (!target) return bad(error);
            double seconds = 0;
            if (arguments.size() > 1) {
                const std::optional<double> s = number(arguments[1]);
                if (!s || *s < 0) return bad("a duration is a number of seconds, never negative");
                seconds = *s;
            }
            auto step = std::make_unique<ViewpointAnimationObject>(nullptr, true);
            step->setViewpoint(target);
            step->setDuration(seconds);
            AnimationAtom* added = step.get();
            bool done = false;
            session.changeScene([&] {
                done = session.undoStack().apply(std::make_unique<AddStepOperation>(std::move(step), selectedItem()));
            });
            if (!done) return refused("Cannot add the viewpoint step here");
            select(added);
            return {};
        }
        case CommandId::StepRenameViewpoint: {
            ViewPoint* target = findViewpoint(arguments[0], error);
            if (!target) return bad(error);
            return renameViewpoint(session, *target, arguments[1]);
        }
        case CommandId::StepRemoveViewpoint: {
            ViewPoint* target = findViewpoint(arguments[0], error);
            if (!target) return bad(error);
            return removeViewpoint(session, *target);
        }
        default:
            return refused("not a viewpoint command");
    }
}

}  // namespace kinemo
