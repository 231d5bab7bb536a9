/*
 * Applies changes to the scene light and to the four named font formats as undoable operations,
 * for the settings windows and for script commands. A script call enters through
 * appearanceSettingsCommand. Its argument checks in lightingFromScript or fontFromScript build the
 * new values from the current ones and hand them to changeSceneLight or changeFontFormat, which
 * put a LightOperation or a FontFormatOperation on the session's undo stack. The font operation
 * also rewrites the scene's kept definitions text, so that the format lines there match
 * fontFormats().
 */
#include "authoring/appearance_settings.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "authoring/engine_session.h"
#include "core/numbers.h"
#include "core/undoable_operation.h"
#include "core/undoable_stack.h"
#include "scene/scene.h"
#include "scene/tree_hooks.h"
#include "text/font_formats.h"

namespace kinemo {
namespace {

// Direction and colour are compared byte for byte with memcmp, so -0.0 against 0.0 counts as a
// change; the scalar members are compared with ==.
bool sameLight(const LightValues& a, const LightValues& b) {
    return std::memcmp(a.direction, b.direction, sizeof a.direction) == 0 &&
           std::memcmp(a.colour, b.colour, sizeof a.colour) == 0 && a.intensity == b.intensity &&
           a.ambientIntensity == b.ambientIntensity && a.headlight == b.headlight;
}

// Holds both light states by value, and doing or undoing only sets one of them, so the pair can be
// redone any number of times and neither step reports failure.
class LightOperation : public UndoableOperation {
public:
    LightOperation(const LightValues& before, const LightValues& after) : before_(before), after_(after) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override {
        setSceneLight(after_);
        return true;
    }
    bool undoOperation() override {
        setSceneLight(before_);
        return true;
    }
    std::string getName() const override { return "Set Lighting"; }

private:
    LightValues before_, after_;
};

class FontFormatOperation : public UndoableOperation {
public:
    // The old format and the definitions text are captured when the operation is built, so it has
    // to be constructed before the format at position changes.
    FontFormatOperation(Scene& scene, int position, const CharFormat& after)
        : scene_(scene), position_(position), before_(fontFormats().byPosition(position)), after_(after),
          definitionsBefore_(scene.kept.definitionsTail) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    // The new definitions are derived from the text captured at construction, so every redo yields
    // the same text as the first run.
    bool doOperation() override {
        fontFormats().byPosition(position_) = after_;
        scene_.kept.definitionsTail = definitionsWithFontFormats(definitionsBefore_);
        requestRedraw();
        return true;
    }
    bool undoOperation() override {
        fontFormats().byPosition(position_) = before_;
        scene_.kept.definitionsTail = definitionsBefore_;
        requestRedraw();
        return true;
    }
    std::string getName() const override { return "Font"; }

private:
    Scene& scene_;
    int position_;
    CharFormat before_, after_;
    std::string definitionsBefore_;
};

CommandOutcome bad(std::string message) { return {CommandStatus::BadArgument, std::move(message)}; }

// Accepts only text that parseDoublePrefix consumes entirely and whose value is finite: "0.5"
// passes, while "0.5x" and "" give nullopt.
std::optional<double> number(const std::string& text) {
    double value = 0;
    const std::size_t used = parseDoublePrefix(text, value);
    if (used == 0 || used != text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Every argument must be a number before the count is checked, so "1 a" reports the bad number
// rather than the count. Only the direction and the two intensities are replaced; colour and
// headlight come from the committed light. The result of changeSceneLight is not looked at, so an
// unchanged light also ends as success.
CommandOutcome lightingFromScript(EngineSession& session, const CommandArguments& arguments) {
    std::vector<double> v;
    for (const std::string& a : arguments) {
        const std::optional<double> n = number(a);
        if (!n) return bad("not a number: " + a);
        v.push_back(*n);
    }
    if (v.size() != 5) return bad("set-lighting needs DX DY DZ INTENSITY AMBIENT");
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) return bad("the light's direction must not be zero");
    if (v[3] < 0 || v[3] > 1 || v[4] < 0 || v[4] > 1) return bad("intensities lie between 0 and 1");
    const LightValues before = sceneLight().committed;
    LightValues after = before;
    for (int i = 0; i < 3; ++i) after.direction[i] = float(v[std::size_t(i)]);
    after.intensity = float(v[3]);
    after.ambientIntensity = float(v[4]);
    changeSceneLight(session, before, after);
    return {};
}

// The format starts as a copy of the current one at that position, so an omitted or empty OFFSET
// keeps the present offset. Heights and offsets are rounded to whole twips, so "240.6" becomes
// 241. Any false from changeFontFormat is reported as no scene.
CommandOutcome fontFromScript(EngineSession& session, const CommandArguments& arguments) {
    if (arguments.size() < 3) return bad("set-font-format needs FORMAT FACE HEIGHT [OFFSET]");
    const int position = fontFormatPosition(arguments[0]);
    if (position < 0) return bad("no font format '" + arguments[0] + "': secure, standart, enclosedText or chapterText");
    CharFormat format = fontFormats().byPosition(position);
    if (arguments[1].empty() || arguments[1].size() > 31) return bad("a face name has 1 to 31 characters");
    const std::optional<double> height = number(arguments[2]);
    if (!height || *height < 20 || *height > 32000) return bad("the height is in twips, 20 to 32000");
    format.faceName = arguments[1];
    format.height = int(std::lround(*height));
    if (arguments.size() > 3 && !arguments[3].empty()) {
        const std::optional<double> offset = number(arguments[3]);
        if (!offset || std::fabs(*offset) > 32000) return bad("the offset is in twips, -32000 to 32000");
        format.offset = int(std::lround(*offset));
    }
    if (!changeFontFormat(session, position, format)) return {CommandStatus::Refused, "No Scene Available"};
    return {};
}

}  // namespace

// When nothing is to be recorded, the scene light is set back to before and the call returns
// false; otherwise the change goes to the undo stack's apply as one LightOperation.
bool changeSceneLight(EngineSession& session, const LightValues& before, const LightValues& after) {
    if (!session.hasDocument() || sameLight(before, after)) {
        setSceneLight(before);
        return false;
    }
    return session.undoStack().apply(std::make_unique<LightOperation>(before, after));
}

int fontFormatPosition(std::string_view name) {
    constexpr std::string_view kNames[] = {"secure", "standart", "enclosedText", "chapterText"};
    for (int i = 0; i < 4; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

bool changeFontFormat(EngineSession& session, int position, const CharFormat& format) {
    // Positions outside 0..3 are refused here, which covers the -1 that fontFormatPosition gives
    // for an unknown name.
    if (!session.hasDocument() || position < 0 || position > 3) return false;
    return session.undoStack().apply(std::make_unique<FontFormatOperation>(*session.scene(), position, format));
}

// The block runs from the first "\n# <kmxFONTFORMAT" up to and including the line holding
// "#<kmxKMX_META_PARAMETERS" after it. For "A\n# <kmxFONTFORMAT x\n#<kmxKMX_META_PARAMETERS y\nB"
// the result is "A" + lines + "B": the newline before the block is dropped along with it.
std::string definitionsWithFontFormats(std::string_view definitions) {
    std::string lines;
    writeFontFormats(lines, fontFormats());
    const std::size_t first = definitions.find("\n# <kmxFONTFORMAT");
    if (first == std::string_view::npos) return std::string(definitions) + lines;
    std::size_t end = definitions.find("#<kmxKMX_META_PARAMETERS", first);
    if (end != std::string_view::npos) {
        end = definitions.find('\n', end);
        end = end == std::string_view::npos ? definitions.size() : end + 1;
    } else {
        // Without a size line: up to the end of the last format line.
        end = definitions.rfind("<kmxFONTFORMAT");
        end = definitions.find('\n', end);
        end = end == std::string_view::npos ? definitions.size() : end + 1;
    }
    return std::string(definitions.substr(0, first)) + lines + std::string(definitions.substr(end));
}

// Without arguments the command is a menu row and the host handles it. With arguments, every id
// other than ViewSetLighting is read as a font command.
CommandOutcome appearanceSettingsCommand(CommandHost& host, CommandId id, const CommandArguments& arguments) {
    if (arguments.empty()) return host.hostCommand(id, arguments);
    EngineSession& session = host.session();
    if (!session.hasDocument()) return {CommandStatus::Refused, "No Scene Available"};
    if (id == CommandId::ViewSetLighting) return lightingFromScript(session, arguments);
    return fontFromScript(session, arguments);
}

}  // namespace kinemo
