#pragma once
// The colour editor without a window: it shapes the material change of a colour or blink step,
// recolours parts directly, or edits the scene's background colour. While it is open the parts
// show the change; the document changes only on ok(): a new step through addSteps, an edited
// step through its held edit operation, a direct recolouring as the barrier "Color Change", the
// background through an undoable operation. cancel() puts every look back. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/command_table.h"
#include "core/undoable_operation.h"
#include "geometry/material.h"

namespace kinemo {

class ColorAnimationObject;
class EditStepOrGroupOperation;
class EngineSession;
class Node;

enum class ColourEditorMode { Step, Direct, Background };

// The entry list's choices.
enum class ColourEntry { Direct, ResetColor, ResetTransparency, TransitionTime, OnTime, OffTime, BlinkCount };

struct ColourEntryRow {
    ColourEntry entry;
    std::string label;
};

// Blink cycles are at most this many; on and off times at most this many seconds.
inline constexpr std::int32_t kMaxBlinkCycles = 10000;
inline constexpr double kMaxBlinkSeconds = 3600.0;

// A colour field's whole number: below 0 becomes 0, 256 and more become 255.
int clampColourField(long long value);
// The same for typed text; text without a number gives none.
std::optional<int> parseColourField(std::string_view text);

// The scene's background colour as an undoable edit; set applies a colour (the scene's sky colour
// and the renderer's background).
class BackgroundColorOperation : public UndoableOperation {
public:
    using Setter = std::function<void(const std::array<float, 3>&)>;
    BackgroundColorOperation(std::array<float, 3> before, std::array<float, 3> after, Setter set);
    bool canDo() const override { return static_cast<bool>(set_); }
    bool canUndo() const override { return static_cast<bool>(set_); }
    bool doOperation() override;
    bool undoOperation() override;
    std::string getName() const override { return "Background Color"; }

private:
    std::array<float, 3> before_, after_;
    Setter set_;
};

class ColourEditor {
public:
    // A new colour or blink step for the workparts (groups). None, with refusal set, without one.
    static std::unique_ptr<ColourEditor> forNewStep(EngineSession& session, std::unique_ptr<ColorAnimationObject> step,
                                                    const std::vector<Node*>& workparts, std::string& refusal);
    // An existing colour or blink step, through an edit operation held until ok().
    static std::unique_ptr<ColourEditor> forEdit(EngineSession& session, ColorAnimationObject& step,
                                                 std::string& refusal);
    // Direct recolouring of the workparts: refused with "Color Dialog cannot colorize this part"
    // when the first has no shape with a material.
    static std::unique_ptr<ColourEditor> forParts(EngineSession& session, const std::vector<Node*>& workparts,
                                                  std::string& refusal);
    // "Background Color...".
    static std::unique_ptr<ColourEditor> forBackground(EngineSession& session);
    // Leaves the looks as they are (cancel() restores them).
    ~ColourEditor();
    ColourEditor(const ColourEditor&) = delete;
    ColourEditor& operator=(const ColourEditor&) = delete;

    ColourEditorMode mode() const { return mode_; }
    std::string title() const;
    // The step being shaped; none in the other modes.
    ColorAnimationObject* step() const { return step_; }
    bool isBlink() const;

    // The entries for the mode, in order.
    std::vector<ColourEntryRow> entries() const;
    // The question an asking entry puts and the answer it starts with; empty for the others.
    std::string question(ColourEntry entry) const;
    std::string initialAnswer(ColourEntry entry) const;
    // Carries out an entry; an asking entry takes the answer (refused without one, or with one
    // that is no finite number).
    bool choose(ColourEntry entry, std::optional<double> answer = std::nullopt);

    // The colour fields (0..255).
    std::array<int, 3> colour() const { return colour_; }
    // Clamped like the fields; the change takes the colour and the parts show it.
    void setColour(long long red, long long green, long long blue);
    const MaterialChange& change() const;

    CommandOutcome ok();
    void cancel();
    bool finished() const { return finished_; }

private:
    ColourEditor(EngineSession& session, ColourEditorMode mode);
    void collectShapes(const std::vector<Node*>& parts);
    void restoreLooks();
    void showChange();
    void colourFromChange();

    bool stale() const;

    EngineSession& session_;
    std::uint64_t document_;
    ColourEditorMode mode_;
    std::vector<Node*> workparts_;
    std::unique_ptr<ColorAnimationObject> owned_;  // a new step
    std::unique_ptr<EditStepOrGroupOperation> operation_;
    ColorAnimationObject* step_ = nullptr;
    MaterialChange directChange_;
    std::array<int, 3> colour_{255, 255, 255};
    std::array<float, 3> storedBackground_{0, 0, 0};
    // Every shape shown with the change, with its look at opening.
    std::vector<std::pair<Node*, Material>> looks_;
    bool finished_ = false;
};

}  // namespace kinemo
