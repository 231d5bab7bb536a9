#include "animation/text_step.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "animation/animation_group.h"
#include "animation/section_keys.h"
#include "animation/step_ids.h"
#include "core/numbers.h"
#include "text/text_form.h"
#include "text/translator.h"

namespace kinemo {
namespace {

// The render thread shows texts while playing; the interface thread reads them when the language
// changes and clears them when a guide is closed. Both go through the mutex.
struct ShownTexts {
    std::mutex mutex;
    TextShower shower;
    std::map<std::int32_t, const TextAnimationObject*> shown;
};
// Never destroyed: chapters held in other statics delete their text steps at exit, and those
// look here.
ShownTexts& shownTexts() {
    static ShownTexts* s = new ShownTexts;
    return *s;
}

// The shower is told outside the lock, so that it may look at the shown texts itself.
void show(const TextAnimationObject* step, std::int32_t area) {
    const std::string text = step ? step->displayText() : std::string();
    ShownTexts& s = shownTexts();
    TextShower shower;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.shown[area] = step;
        shower = s.shower;
    }
    if (shower) shower(step, area, text);
}

}  // namespace

void setTextShower(TextShower shower) {
    ShownTexts& s = shownTexts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.shower = std::move(shower);
}

const TextAnimationObject* shownTextStep(std::int32_t area) {
    ShownTexts& s = shownTexts();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.shown.find(area);
    return it == s.shown.end() ? nullptr : it->second;
}

std::string shownText(std::int32_t area) {
    ShownTexts& s = shownTexts();
    // Held while the text is taken, so that the step cannot go meanwhile (its destructor waits).
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.shown.find(area);
    return it == s.shown.end() || it->second == nullptr ? std::string() : it->second->displayText();
}

void clearShownTexts() {
    ShownTexts& s = shownTexts();
    std::vector<std::int32_t> cleared;
    TextShower shower;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& [area, step] : s.shown)
            if (step) cleared.push_back(area);
        s.shown.clear();
        shower = s.shower;
    }
    if (shower)
        for (std::int32_t area : cleared) shower(nullptr, area, std::string());
}

TextAnimationObject::~TextAnimationObject() {
    ShownTexts& s = shownTexts();
    std::vector<std::int32_t> places;
    TextShower shower;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& [area, step] : s.shown)
            if (step == this) {
                step = nullptr;
                places.push_back(area);
            }
        shower = s.shower;
    }
    if (shower)
        for (std::int32_t area : places) shower(nullptr, area, std::string());
}

std::unique_ptr<AnimationAtomRef> TextAnimationObject::createRef() {
    return std::make_unique<TextAnimationObjectRef>(*this);
}

bool TextAnimationObject::animate(AnimationAtomRef& ref, double, bool forward) {
    const TextAnimationObject* chosen = this;
    if (!forward) {
        // The previous text step of the same place; the first of its place shows its own text.
        auto* r = dynamic_cast<TextAnimationObjectRef*>(&ref);
        const AnimationAtom* previous = r ? r->previousTextStep : nullptr;
        const TextAnimationObject* p = dynamic_cast<const TextAnimationObject*>(previous);
        if (p) chosen = p;
    }
    show(chosen, textAreaIndex);
    return true;
}

std::unique_ptr<AnimationAtom> TextAnimationObject::clone() const {
    auto c = std::make_unique<TextAnimationObject>(parent(), true);
    static_cast<TextHolder&>(*c) = static_cast<const TextHolder&>(*this);
    c->textAreaIndex = textAreaIndex;
    c->dowait = dowait;
    return c;
}

StepList TextAnimationObject::createReverseSteps(AnimationGroup& chapter) {
    if (AnimationGroup* own = parentChapter())
        for (long i = own->indexOf(this) - 1; i >= 0; --i) {
            const auto* earlier = dynamic_cast<const TextAnimationObject*>(own->child(std::size_t(i)));
            if (earlier && earlier->textAreaIndex == textAreaIndex) return reverseStepOf(earlier->clone(), chapter);
        }
    std::unique_ptr<AnimationAtom> blank = clone();
    static_cast<TextAnimationObject&>(*blank).clearTexts();
    return reverseStepOf(std::move(blank), chapter);
}

void TextAnimationObject::writeBlock(std::string& out) const {
    out += "\n\n# [ACTION>>TEXT]";
    out += formatC("\n# id %ld", long(textAreaIndex));
    writeTagBlock(out, id());
    out += "\n# [END]\n";
}

bool TextAnimationObject::writeToFile(std::FILE* file) {
    std::string out;
    writeBlock(out);
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

const char* TextAnimationObject::readFromText(const char* text) {
    BlockText block(text, "[END]");
    const std::string_view t = block.text();
    if (!textTagForm()) {
        readBracketBlock(t);
        if (id() < 0) setId(takeStepId());
        return block.after();
    }
    textAreaIndex = block.integer("id", -1);
    if (textAreaIndex < -1) textAreaIndex = -1;
    const std::size_t tag = t.find("<kmxTEXT");
    if (tag != std::string_view::npos) {
        int readId = -1;
        readTagBlock(t.substr(tag), readId);
        if (readId >= 0) setId(readId);
    }
    return block.after();
}

}  // namespace kinemo
