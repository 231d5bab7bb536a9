#include "authoring/motion_table.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "animation/animation_group.h"
#include "animation/move_animation.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/undoable_operation_group.h"
#include "core/undoable_stack.h"

namespace kinemo {

namespace {

enum class MotionKind { Translation, Rotation, Helical };

struct TableMotion {
    MoveAnimationObject* container;
    MoveObject* motion;
    std::size_t index;  // among the container's motions, kinds without a line included
    MotionKind kind;
};

// The motions with a line, in table order: the chapter list, its move containers that have a
// part, their translations, rotations and helical motions.
std::vector<TableMotion> tableMotions() {
    std::vector<TableMotion> out;
    for (AnimationGroup* chapter : chapterList()) {
        for (std::size_t i = 0; i < chapter->childCount(); ++i) {
            auto* container = dynamic_cast<MoveAnimationObject*>(chapter->child(i));
            if (!container || !container->getComponent()) continue;
            for (std::size_t m = 0; m < container->moveCount(); ++m) {
                MoveObject* motion = container->move(m);
                // The helical motion is a rotation too: it is asked for first.
                if (dynamic_cast<TransRotAnimationObject*>(motion))
                    out.push_back({container, motion, m, MotionKind::Helical});
                else if (dynamic_cast<RotationAnimationObject*>(motion))
                    out.push_back({container, motion, m, MotionKind::Rotation});
                else if (dynamic_cast<TranslationAnimationObject*>(motion))
                    out.push_back({container, motion, m, MotionKind::Translation});
            }
        }
    }
    return out;
}

const char* kindWord(MotionKind kind) {
    switch (kind) {
        case MotionKind::Translation:
            return "T";
        case MotionKind::Rotation:
            return "R";
        case MotionKind::Helical:
            return "TR";
    }
    return "";
}

// The values after the name, in line order (the helical line's empty field left out).
std::size_t valueCount(MotionKind kind) {
    switch (kind) {
        case MotionKind::Translation:
            return 6;
        case MotionKind::Rotation:
            return 9;
        case MotionKind::Helical:
            return 13;
    }
    return 0;
}

struct Direction {
    float x, y, z, length;
};

Direction unitDirection(const std::array<float, 3>& v) {
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (!(length > 0)) return {1, 0, 0, 0};
    return {float(v[0] / length), float(v[1] / length), float(v[2] / length), float(length)};
}

// Same rotation, angle not negative.
std::array<float, 4> positiveAngle(const std::array<float, 4>& rot) {
    if (rot[3] < 0) return {-rot[0], -rot[1], -rot[2], -rot[3]};
    return rot;
}

constexpr std::string_view kParallelPrefix = "| |  ";

std::string_view withoutParallelPrefix(std::string_view name) {
    if (name.substr(0, kParallelPrefix.size()) == kParallelPrefix) name.remove_prefix(kParallelPrefix.size());
    return name;
}

// What one motion and its container hold that a line can change.
struct MotionValues {
    std::array<float, 3> displ{0, 0, 0};
    std::array<float, 4> rot{0, 0, 1, 0};
    std::array<float, 3> center{0, 0, 0};
    float speed = 0;
    bool dowait = true;
};

MotionValues valuesOf(const TableMotion& m) {
    MotionValues v;
    v.speed = m.motion->speed;
    v.dowait = m.container->dowait;
    if (auto* r = dynamic_cast<RotationAnimationObject*>(m.motion)) {
        v.rot = r->rot;
        v.center = r->center;
    }
    if (auto* h = dynamic_cast<TransRotAnimationObject*>(m.motion)) v.displ = h->displ;
    if (auto* t = dynamic_cast<TranslationAnimationObject*>(m.motion)) v.displ = t->displ;
    return v;
}

void setValues(const TableMotion& m, const MotionValues& v) {
    m.motion->speed = v.speed;
    m.container->dowait = v.dowait;
    if (auto* r = dynamic_cast<RotationAnimationObject*>(m.motion)) {
        r->rot = v.rot;
        r->center = v.center;
    }
    if (auto* h = dynamic_cast<TransRotAnimationObject*>(m.motion)) h->displ = v.displ;
    if (auto* t = dynamic_cast<TranslationAnimationObject*>(m.motion)) t->displ = v.displ;
}

// One line of the table applied to its motion. Each line sets its container's dowait; undone in
// reverse order, the first line of a container puts back the value from before the import.
class MotionLineOperation : public UndoableOperation {
public:
    MotionLineOperation(TableMotion motion, const MotionValues& after)
        : motion_(motion), before_(valuesOf(motion)), after_(after) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override {
        setValues(motion_, after_);
        return true;
    }
    bool undoOperation() override {
        setValues(motion_, before_);
        return true;
    }
    std::string getName() const override { return "Import Moves"; }

private:
    TableMotion motion_;
    MotionValues before_;
    MotionValues after_;
};

// The lines as one edit; the run times change with the speeds, so the timelines are rebuilt
// once for the whole table.
class ImportMovesOperation : public UndoableOperationGroup {
public:
    ImportMovesOperation() : UndoableOperationGroup("Import Moves") {}
    bool doOperation() override {
        const bool done = UndoableOperationGroup::doOperation();
        initializeAnimation();
        return done;
    }
    bool undoOperation() override {
        const bool done = UndoableOperationGroup::undoOperation();
        initializeAnimation();
        return done;
    }
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool wholeInteger(std::string_view field, long long& value) {
    field = trimmed(field);
    return !field.empty() && parseLongPrefix(field, value) == field.size();
}

// A finite number that a float holds.
bool wholeNumber(std::string_view field, float& value) {
    field = trimmed(field);
    double v = 0;
    if (field.empty() || parseDoublePrefix(field, v) != field.size() || !std::isfinite(v)) return false;
    value = float(v);
    return std::isfinite(value);
}

void fail(const std::string& text, int level) { reportMessage(text, level, true); }

// Splits line at its tabs.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// Reads one line for motion into after; false after a report.
bool readLine(std::string_view& rest, int lineNumber, const TableMotion& motion, MotionValues& after) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() < 2) return fail(formatC("Missing tabulator on line %d", lineNumber), 3), false;
    if (fields.size() < 3) return fail(formatC("Missing tabulator after type on line %d", lineNumber), 3), false;
    if (fields.size() < 4) return fail(formatC("Missing tabulator after name on line %d", lineNumber), 3), false;

    const std::string expectedName = motion.container->getDisplayName();
    if (withoutParallelPrefix(fields[2]) != withoutParallelPrefix(expectedName)) {
        fail(formatC("Found name '%s' when expecting '%s' on line %d", std::string(fields[2]).c_str(),
                     expectedName.c_str(), lineNumber),
             1);
        return false;
    }
    long long index = 0;
    if (!wholeInteger(fields[1], index)) {
        fail(formatC("Found index '%s' when expecting %d on line %d", std::string(trimmed(fields[1])).c_str(),
                     int(motion.index), lineNumber),
             1);
        return false;
    }
    if (index != (long long)motion.index) {
        fail(formatC("Found index %lld when expecting %d on line %d", index, int(motion.index), lineNumber), 1);
        return false;
    }
    if (end == std::string_view::npos) return fail(formatC("Missing end of line on line %d", lineNumber), 3), false;
    const char* expectedKind = kindWord(motion.kind);
    if (trimmed(fields[0]) != expectedKind) {
        fail(formatC("Found type '%s' when expecting '%s' on line %d", std::string(fields[0]).c_str(), expectedKind,
                     lineNumber),
             1);
        return false;
    }

    // The helical line holds an empty field between the angle and the centre.
    std::vector<std::string_view> valueFields(fields.begin() + 3, fields.end());
    const bool helical = motion.kind == MotionKind::Helical;
    const std::size_t expectedFields = valueCount(motion.kind) + (helical ? 1 : 0);
    if (valueFields.size() != expectedFields || (helical && !trimmed(valueFields[10]).empty())) {
        fail(formatC("Found %d fields when expecting %d on line %d", int(fields.size()), int(expectedFields + 3),
                     lineNumber),
             3);
        return false;
    }
    if (helical) valueFields.erase(valueFields.begin() + 10);

    long long wait = 0;
    if (!wholeInteger(valueFields[0], wait) || (wait != 0 && wait != 1)) {
        fail(formatC("Found '%s' when expecting 0 or 1 in field 4 on line %d", std::string(valueFields[0]).c_str(),
                     lineNumber),
             3);
        return false;
    }
    float v[12] = {};
    for (std::size_t i = 1; i < valueFields.size(); ++i) {
        if (!wholeNumber(valueFields[i], v[i - 1])) {
            const int field = int(i) + 4 + (helical && i >= 10 ? 1 : 0);
            fail(formatC("Found '%s' when expecting a number in field %d on line %d",
                         std::string(valueFields[i]).c_str(), field, lineNumber),
                 3);
            return false;
        }
    }
    after = valuesOf(motion);
    after.dowait = wait != 0;
    const double duration = std::fabs(double(v[0])) + 1e-6;
    double speed = 1.0 / duration;
    switch (motion.kind) {
        case MotionKind::Translation:
            after.displ = {v[1] * v[4], v[2] * v[4], v[3] * v[4]};
            speed = v[4] / duration;
            break;
        case MotionKind::Rotation:
            after.rot = {v[1], v[2], v[3], v[4]};
            after.center = {v[5], v[6], v[7]};
            speed = v[4] / duration;
            break;
        case MotionKind::Helical:
            after.displ = {v[1] * v[4], v[2] * v[4], v[3] * v[4]};
            after.rot = {v[5], v[6], v[7], v[8]};
            after.center = {v[9], v[10], v[11]};
            break;
    }
    after.speed = float(speed);
    for (float f : after.displ)
        if (!std::isfinite(f)) after.speed = NAN;
    if (!std::isfinite(after.speed)) {
        fail(formatC("Found a motion too large on line %d", lineNumber), 3);
        return false;
    }
    rest.remove_prefix(end + 1);
    return true;
}

}  // namespace

std::string writeMotionTable() {
    std::string out;
    for (const TableMotion& m : tableMotions()) {
        const std::string name = m.container->getDisplayName();
        const int wait = m.container->dowait ? 1 : 0;
        const double duration = m.motion->getRunTime();
        const int index = int(m.index);
        switch (m.kind) {
            case MotionKind::Translation: {
                const Direction d = unitDirection(static_cast<TranslationAnimationObject*>(m.motion)->displ);
                out += formatC("T\t%d\t%s\t%d\t%6.2f\t%7.4f\t%7.4f\t%7.4f\t%6.3f\n", index, name.c_str(), wait,
                               duration, d.x, d.y, d.z, d.length);
                break;
            }
            case MotionKind::Rotation: {
                auto* r = static_cast<RotationAnimationObject*>(m.motion);
                const std::array<float, 4> rot = positiveAngle(r->rot);
                out += formatC("R\t%d\t%s\t%d\t%6.2f\t%7.4f\t%7.4f\t%7.4f\t%6.3f\t%7.4f\t%7.4f\t%7.4f\n", index,
                               name.c_str(), wait, duration, rot[0], rot[1], rot[2], rot[3], r->center[0], r->center[1],
                               r->center[2]);
                break;
            }
            case MotionKind::Helical: {
                auto* h = static_cast<TransRotAnimationObject*>(m.motion);
                const Direction d = unitDirection(h->displ);
                const std::array<float, 4> rot = positiveAngle(h->rot);
                // An empty field between the angle and the centre: the tab pair is part of the form.
                out += formatC(
                    "TR\t%d\t%s\t%d\t%6.2f\t%7.4f\t%7.4f\t%7.4f\t%6.3f\t%7.4f\t%7.4f\t%7.4f\t%6.3f\t\t%7.4f\t%7.4f\t%7."
                    "4f\n",
                    index, name.c_str(), wait, duration, d.x, d.y, d.z, d.length, rot[0], rot[1], rot[2], rot[3],
                    h->center[0], h->center[1], h->center[2]);
                break;
            }
        }
    }
    return out;
}

bool exportMoves(const std::string& path) {
    const std::string table = writeMotionTable();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(table.data(), std::streamsize(table.size()));
    if (!out) {
        reportMessage(formatC("Could not open for write file: %s", path.c_str()), 3, true);
        return false;
    }
    return true;
}

bool readMotionTable(std::string_view text, std::unique_ptr<UndoableOperation>& operation) {
    operation.reset();
    if (text.empty()) return true;
    auto group = std::make_unique<ImportMovesOperation>();
    int lineNumber = 0;
    for (const TableMotion& motion : tableMotions()) {
        ++lineNumber;
        MotionValues after;
        if (!readLine(text, lineNumber, motion, after)) return false;
        group->add(std::make_unique<MotionLineOperation>(motion, after));
    }
    // Lines the guide has no motion for would be lost without a word.
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        ++lineNumber;
        if (!trimmed(rest.substr(0, end)).empty()) {
            fail(formatC("Found more lines than motions on line %d", lineNumber), 3);
            return false;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    if (!group->members().empty()) operation = std::move(group);
    return true;
}

bool importMoves(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reportMessage(formatC("Could not open for read file: %s", path.c_str()), 3, true);
        return false;
    }
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::unique_ptr<UndoableOperation> operation;
    if (!readMotionTable(text, operation)) return false;
    return !operation || undoStack().apply(std::move(operation));
}

}  // namespace kinemo
