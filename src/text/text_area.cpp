/*
 * Keeps a process-wide list of every text area, filled by the constructor and emptied by the
 * destructor, and reads and writes each area as a "# <kmxTEXT_AREA>" comment block inside its
 * group. Index lookup and fresh indices both scan that list. registerTextAreaFileHooks puts the
 * area reader and writer in front of the previously set shape-field reader and node writer, which
 * still get every other keyword and node.
 */
#include "text/text_area.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/messages.h"
#include "core/numbers.h"
#include "scene/group_node.h"
#include "scene/keywords.h"
#include "scene/node_readers.h"
#include "scene/scene_file_hooks.h"

namespace kinemo {
namespace {

constexpr std::string_view kEndTag = "</kmxTEXT_AREA>";
// The anchor is looked for near the start of the block only, as the block writes it there.
constexpr std::size_t kAnchorReach = 200;

// A function-local static, so the list exists before the first area registers; it holds raw
// pointers and owns nothing.
std::vector<TextArea*>& areaList() {
    static std::vector<TextArea*> list;
    return list;
}

// The number after key in block (a key at a line's start after "# "); fallback when missing.
double numberAfter(std::string_view block, std::string_view key, double fallback) {
    // The key must start the block or follow a blank or newline, so "posX" is not taken from
    // inside a longer word; the first such occurrence followed by a finite number wins.
    for (std::size_t at = block.find(key); at != std::string_view::npos; at = block.find(key, at + 1)) {
        if (at > 0 && block[at - 1] != ' ' && block[at - 1] != '\n') continue;
        double value = 0;
        if (parseDoublePrefix(block.substr(at + key.size()), value) > 0 && std::isfinite(value)) return value;
    }
    return fallback;
}

std::int32_t integerAfter(std::string_view block, std::string_view key, std::int32_t fallback) {
    const double v = numberAfter(block, key, fallback);
    // Clamping before the cast keeps out-of-range doubles defined; fractions are cut toward zero,
    // so 12.7 gives 12.
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::int32_t sizeAfter(std::string_view block, std::string_view key) {
    // Missing or negative sizes give 0, and sizes are capped at 100000 pixels.
    return std::clamp(integerAfter(block, key, 0), 0, 100000);
}

float finiteFloat(double v) {
    if (!std::isfinite(v)) return 0.0f;
    // Clamping to ±1e30 keeps the value inside float's range; NaN and infinities become 0.
    return static_cast<float>(std::clamp(v, -1.0e30, 1.0e30));
}

}  // namespace

TextArea::TextArea() : Node(true) {
    std::vector<TextArea*>& list = areaList();
    if (std::find(list.begin(), list.end(), this) != list.end()) {
        reportMessage(formatC("registering text area that is already registered: %p", static_cast<void*>(this)), 1,
                      true);
        return;
    }
    list.push_back(this);
}

TextArea::~TextArea() { std::erase(areaList(), this); }

static std::function<std::string(std::int32_t)>& namer() {
    static std::function<std::string(std::int32_t)> f;
    return f;
}

std::string TextArea::getName() const { return namer() ? namer()(index) : std::string("text"); }

void setTextAreaNamer(std::function<std::string(std::int32_t index)> f) { namer() = std::move(f); }

bool TextArea::writeToFile(std::FILE* file) {
    std::string out;
    writeBlock(out);
    // The block is built whole and written with one fwrite; false unless every byte was written.
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

Node* TextArea::cloneUnder(GroupNode& parent) {
    auto copy = std::make_unique<TextArea>();
    // A fresh index keeps textAreaByIndex from finding only one of two areas; the copy starts from
    // the saved placement, not the current one.
    copy->index = nextTextAreaIndex();
    copy->saved = saved;
    copy->current = saved;
    std::copy(std::begin(anchor), std::end(anchor), copy->anchor);
    return parent.addChild(std::move(copy));
}

void TextArea::writeBlock(std::string& out) const {
    out += "\n\n# <kmxTEXT_AREA> ";
    // An area without a parent writes partId -1; readBlock ignores partId and pins the area to the
    // group being read.
    out += formatC("\n# partId %ld", long(parent() ? parent()->id() : -1));
    out += formatC("\n# index %ld", long(index));
    out += formatC("\n# posX %f", double(saved.x));
    out += formatC("\n# posY %f", double(saved.y));
    out += formatC("\n# sizeX %ld", long(saved.width));
    out += formatC("\n# sizeY %ld", long(saved.height));
    out += formatC("\n# anchorPoint %4.3f %4.3f %4.3f", double(anchor[0]), double(anchor[1]), double(anchor[2]));
    out += "\n# </kmxTEXT_AREA>";
}

bool TextArea::readBlock(std::string_view text, std::size_t& end) {
    const std::size_t close = text.find(kEndTag);
    if (close == std::string_view::npos) {
        // Without the end tag, reading resumes three characters on (or at the text's end) and the
        // area stays unread.
        end = std::min<std::size_t>(3, text.size());
        return false;
    }
    const std::string_view block = text.substr(0, close);
    end = close + kEndTag.size();
    // The part is the group being read; the id the file gives is no longer its id.
    index = integerAfter(block, "index", -1);
    // The constructor has already registered this area, so finding itself under the index is no
    // clash; a negative or missing index, or one held by another area, gets the next free one.
    if (index < 0 || (textAreaByIndex(index) && textAreaByIndex(index) != this)) index = nextTextAreaIndex();
    saved.x = finiteFloat(numberAfter(block, "posX", 0));
    saved.y = finiteFloat(numberAfter(block, "posY", 0));
    saved.width = sizeAfter(block, "sizeX");
    saved.height = sizeAfter(block, "sizeY");
    current = saved;
    const std::size_t at = block.substr(0, kAnchorReach).find("anchorPoint");
    if (at != std::string_view::npos) {
        std::string_view rest = block.substr(at + std::strlen("anchorPoint"));
        // Reads up to three numbers; at the first that does not parse, the remaining components
        // keep their values (0 for a new area).
        for (float& value : anchor) {
            double v = 0;
            const std::size_t used = parseDoublePrefix(rest, v);
            if (used == 0) break;
            value = finiteFloat(v);
            rest.remove_prefix(used);
        }
    }
    return true;
}

const std::vector<TextArea*>& textAreas() { return areaList(); }

TextArea* textAreaByIndex(std::int32_t index) {
    if (index < 0) return nullptr;
    for (TextArea* area : areaList())
        if (area->index == index) return area;
    return nullptr;
}

std::int32_t nextTextAreaIndex() {
    std::int32_t next = 0;
    // One past the highest index, so gaps are not reused: indices 0 and 3 give 4, and an empty
    // list gives 0.
    for (const TextArea* area : areaList()) next = std::max(next, area->index + 1);
    return next;
}

std::vector<TextArea*> visibleTextAreas() {
    std::vector<TextArea*> out;
    for (TextArea* area : areaList()) {
        if (!area->shown) continue;
        bool visible = area->visible();
        int depth = 0;
        // Every ancestor must be visible too; the climb stops after 1000 levels.
        for (const Node* n = area->parent(); n && visible && depth < 1000; n = n->parent(), ++depth)
            visible = n->visible();
        if (visible && area->parent()) out.push_back(area);
    }
    return out;
}

void registerTextAreaFileHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const FieldReader fieldsBefore = shapeFieldReader();
        setShapeFieldReader([](GroupNode& group, Keyword keyword, const char* start, const char* after) -> const char* {
            if (keyword != kw::commentKmxTextArea)
                return fieldsBefore ? fieldsBefore(group, keyword, start, after) : nullptr;
            auto area = std::make_unique<TextArea>();
            std::size_t end = 0;
            const bool read = area->readBlock(std::string_view(after), end);
            // An area that was not read is not added and unregisters itself when destroyed here;
            // the returned position still moves past what readBlock consumed.
            if (read) group.addChild(std::move(area));
            return after + end;
        });
        SceneFileHooks& hooks = sceneFileHooks();
        static const auto writeBefore = hooks.writeOtherNode;
        hooks.writeOtherNode = [](Scene& scene, Node& node, std::FILE* file) {
            if (auto* area = dynamic_cast<TextArea*>(&node))
                return area->writeToFile(file) ? NodeWriteResult::Written : NodeWriteResult::Failed;
            return writeBefore ? writeBefore(scene, node, file) : NodeWriteResult::Unknown;
        };
    });
}

}  // namespace kinemo
