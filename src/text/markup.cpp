/*
 * Converts between the kmx markup of texts and the FormattedText model, and offers plain-letter
 * views and secure segments read directly from markup. Reading goes through MarkupReader: it keeps
 * one cell per markup character and runs three passes (objects, paragraphs, fonts). Each pass
 * deletes the tags it handled and attaches their settings to the cells that remain, and build then
 * groups the cells into paragraphs and runs. Writing goes through getMarkup, which emits paragraph
 * and font tags only where the format changes. fontTag writes only the differences from the
 * "standart" format, which fontFromTag applies over that same format, so a text reads back equal
 * only under the same FontFormats.
 */
#include "text/markup.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "core/messages.h"
#include "core/numbers.h"
#include "text/tag_attributes.h"

namespace kinemo {
namespace {

// Tags past this cap in one pass stay in the letters, and build strips their names.
constexpr int kMaxTagsPerPass = 9999;
// A report about a missing closing tag quotes at most this many characters of markup.
constexpr std::size_t kReportedTextLength = 200;
// Covers effects, size, colour, face and offset, so applying a secure tag over standart gives the
// secure values in all of these; the character set stays the base's.
constexpr std::uint32_t kSecureMask = kAllEffects | kMaskSize | kMaskColour | kMaskFace | kMaskOffset;

void reportMarkupError(std::string_view detail) {
    reportMessage(std::string("Parsing error in XML text: ").append(detail), 1, true);
}

// The attribute's text up to its closing quote, within element; nullopt when missing.
std::optional<std::string_view> attributeText(std::string_view element, std::string_view name) {
    const auto value = findAttributeValueIn(element, name);
    if (!value) return std::nullopt;
    // Without a closing quote, the value runs to the end of element.
    return value->substr(0, value->find('"'));
}

// A name that is written back into a tag: without the characters that would end the tag early.
std::string tagSafeName(std::string_view value, std::size_t maxLength = std::string_view::npos) {
    // "a<b>\"c" becomes "abc". The cut to maxLength happens after removal, so it counts the
    // characters kept.
    std::string name;
    for (char c : value) {
        if (c != '<' && c != '>' && c != '"') name += c;
    }
    if (name.size() > maxLength) name.resize(maxLength);
    return name;
}

std::optional<std::int32_t> intAttribute(std::string_view element, std::string_view name) {
    const auto value = attributeText(element, name);
    if (!value) return std::nullopt;
    long long number = 0;
    // A zero return from parseLongPrefix counts as no number and gives nullopt.
    if (parseLongPrefix(*value, number) == 0) return std::nullopt;
    // Clamped to the int32 range, so 5000000000 becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

std::optional<std::uint32_t> hexAttribute(std::string_view element, std::string_view name) {
    const auto value = attributeText(element, name);
    if (!value) return std::nullopt;
    return hexValuePrefix(*value);
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += " = \"";
    out += value;
    out += '"';
}

// Starts from base and takes each field from tag only where tag's mask claims it. Effects merge
// bit by bit: with base effects 0x1, a tag mask of 0x3 and tag effects 0x2 give 0x2, while a mask
// of 0x2 alone gives 0x3. The face bit carries pitch along with the name. The result keeps base's
// mask.
CharFormat applyMasked(const CharFormat& base, const CharFormat& tag) {
    CharFormat result = base;
    const std::uint32_t effectMask = tag.mask & kAllEffects;
    result.effects = (base.effects & ~effectMask) | (tag.effects & effectMask);
    if (tag.mask & kMaskSize) result.height = tag.height;
    if (tag.mask & kMaskColour) result.colour = tag.colour;
    if (tag.mask & kMaskOffset) result.offset = tag.offset;
    if (tag.mask & kMaskCharSet) result.charSet = tag.charSet;
    if (tag.mask & kMaskFace) {
        result.faceName = tag.faceName;
        result.pitch = tag.pitch;
    }
    return result;
}

// Left alignment with no bullet gives a bare tag; getMarkup writes a tag only for a format that is
// not the default.
std::string paragraphTag(const ParagraphFormat& format) {
    std::string out = "<kmxPARAGRAPH";
    if (format.alignment == Alignment::Right) appendAttribute(out, "alignment", "Right");
    if (format.alignment == Alignment::Center) appendAttribute(out, "alignment", "Center");
    if (format.bullet) appendAttribute(out, "numbering", "True");
    out += '>';
    return out;
}

// Embedded objects use kmxOLE_OBJECT. The element is written empty with the name in an attribute,
// and tagSafeName removes quotes so the name cannot end the attribute early.
std::string objectTag(const TextObject& object) {
    const char* name = object.kind == ObjectKind::Circle   ? "kmxMETA_CIRCLE"
                       : object.kind == ObjectKind::Square ? "kmxMETA_SQUARE"
                                                           : "kmxOLE_OBJECT";
    std::string out = formatC("<%s sizex = \"%d\" sizey = \"%d\" name = \"", name, object.sizeX, object.sizeY);
    out += tagSafeName(object.name);
    out += "\"></";
    out += name;
    out += '>';
    return out;
}

// One character of the text being read, with the formats the tags gave it.
struct Cell {
    char c = 0;
    int object = -1;           // index into the objects read, for the one character an object takes
    std::uint32_t format = 0;  // index into the format pool
    int alignmentOrder = -1;   // when the paragraph tag that set the alignment closed (-1: none did)
    Alignment alignment = Alignment::Left;
    // The close order of the paragraph tag that turned the bullet on, or -1. A cell can carry a
    // bullet but never a setting that turns it off.
    int bulletOrder = -1;
};

struct TagKind {
    std::string_view open;   // "<kmxFONT"
    std::string_view close;  // "</kmxFONT>"
};

// An opening tag of one pass and, once closed, its element.
struct Element {
    // Index into the TagKind list of the current pass.
    std::size_t kind = 0;
    std::size_t start = 0;         // of "<"
    std::size_t contentStart = 0;  // after ">"
    // Position of the closing tag's "<"; it stays 0 for an element that was never closed.
    std::size_t closeStart = 0;
    std::size_t closeEnd = 0;
    int parent = -1;      // the tag that was open around it
    // Closings are counted within one pass, so an outer element always gets a larger number than
    // the elements inside it.
    int closeOrder = -1;  // -1 while never closed
};

// What the paragraph tags around a character set, with the order in which they closed: a tag
// closed later (an outer one) overrides what it sets.
struct ParagraphSetting {
    // Set only when a closed tag around the character named Left, Right or Center.
    std::optional<Alignment> alignment;
    int alignmentOrder = -1;
    int bulletOrder = -1;
};

// Each pass works on the text left by the one before: objects first, then paragraphs, then
// fonts. Elements of one kind nest like brackets, so each character's formats come from the
// innermost element around it, whose setting already holds those of the elements around it;
// that keeps reading linear however deep the tags nest.
class MarkupReader {
public:
    // Cell i starts as markup character i with format 0, and pool_[0] is the standart format, so
    // every character outside any font tag keeps it.
    MarkupReader(std::string_view markup, const FontFormats& formats) : formats_(formats) {
        cells_.resize(markup.size());
        for (std::size_t i = 0; i < markup.size(); ++i) cells_[i].c = markup[i];
        pool_.push_back(formats.standart);
    }

    // Objects go first, so each object element, including any tags inside it, becomes one object
    // character before the paragraph and font passes search the text.
    FormattedText read() {
        static constexpr TagKind kObjectTags[] = {{"<kmxOLE_OBJECT", "</kmxOLE_OBJECT>"},
                                                  {"<kmxMETA_CIRCLE", "</kmxMETA_CIRCLE>"},
                                                  {"<kmxMETA_SQUARE", "</kmxMETA_SQUARE>"}};
        static constexpr TagKind kParagraphTags[] = {{"<kmxPARAGRAPH", "</kmxPARAGRAPH>"}};
        static constexpr TagKind kFontTags[] = {{"<kmxFONT", "</kmxFONT>"}};
        pass(kObjectTags, true,
             [this](const std::vector<Element>& elements, std::string_view text) { insertObjects(elements, text); });
        pass(kParagraphTags, false,
             [this](const std::vector<Element>& elements, std::string_view text) { applyParagraphs(elements, text); });
        pass(kFontTags, false,
             [this](const std::vector<Element>& elements, std::string_view text) { applyFonts(elements, text); });
        return build();
    }

private:
    // wholeElements: the pass reads objects, whose elements are replaced as a whole.
    template <typename Apply>
    void pass(std::span<const TagKind> kinds, bool wholeElements, Apply apply) {
        // The text is rebuilt from the current cells because earlier passes removed characters.
        // Object cells become NUL so that their stored character cannot start a tag.
        const std::size_t n = cells_.size();
        std::string text(n, '\0');
        for (std::size_t i = 0; i < n; ++i) text[i] = cells_[i].object >= 0 ? '\0' : cells_[i].c;
        // deleted_ is a difference array. It has one extra slot for ranges that end at the end of
        // the text.
        deleted_.assign(n + 1, 0);
        std::vector<Element> elements;
        std::vector<int> stack;
        int handled = 0;
        int closed = 0;
        std::size_t p = 0;
        // Every recognised tag counts toward the cap, including stray and malformed ones.
        while (handled < kMaxTagsPerPass) {
            const std::size_t lt = text.find('<', p);
            if (lt == std::string::npos) break;
            const std::string_view rest = std::string_view(text).substr(lt);
            std::size_t kind = kinds.size();
            bool opening = false;
            // The first kind whose opening or closing name starts here wins. Closing names begin
            // with "</", so they can never match an opening name.
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (rest.starts_with(kinds[k].open)) {
                    kind = k;
                    opening = true;
                    break;
                }
                if (rest.starts_with(kinds[k].close)) {
                    kind = k;
                    break;
                }
            }
            // A "<" that starts no known tag stays as a letter, and the search goes on one
            // character later.
            if (kind == kinds.size()) {
                p = lt + 1;
                continue;
            }
            ++handled;
            if (opening) {
                const std::size_t nameEnd = lt + kinds[kind].open.size();
                // The tag ends at its ">"; a "<" first means the ">" is missing.
                const std::size_t gt = text.find_first_of("<>", nameEnd);
                // In "<kmxFONT a <kmxFONT>", the first tag meets "<" before any ">". It is
                // reported and left as letters, and the search resumes after its name, so the
                // second tag is still found.
                if (gt == std::string::npos || text[gt] != '>') {
                    reportMarkupError(
                        std::string("XML tag ").append(kinds[kind].open.substr(1)).append(" not closed with '>'"));
                    p = nameEnd;
                    continue;
                }
                Element element;
                element.kind = kind;
                element.start = lt;
                element.contentStart = gt + 1;
                // The parent is the innermost element still open, that is, the top of the stack.
                element.parent = stack.empty() ? -1 : stack.back();
                elements.push_back(element);
                stack.push_back(static_cast<int>(elements.size() - 1));
                p = gt + 1;
                continue;
            }
            const std::size_t closeEnd = lt + kinds[kind].close.size();
            p = closeEnd;
            // A stray closing tag is reported and removed from the letters; it closes nothing.
            if (stack.empty()) {
                reportMarkupError(std::string("Found closing XML tag ")
                                      .append(kinds[kind].open.substr(1))
                                      .append(" whithout any opening tag"));
                markDeleted(lt, closeEnd);
                continue;
            }
            Element& element = elements[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            // A closing tag of another kind still closes the innermost open element, so closed
            // elements keep nesting like brackets.
            if (element.kind != kind) {
                reportMarkupError(std::string("Found closing XML tag ")
                                      .append(kinds[element.kind].open.substr(1))
                                      .append(", but expecting ")
                                      .append(kinds[kind].open.substr(1)));
            }
            element.closeStart = lt;
            element.closeEnd = closeEnd;
            element.closeOrder = closed++;
            if (wholeElements) {
                // The element becomes its one object character; an element around it removes both.
                markDeleted(element.start + 1, closeEnd);
            } else {
                // Only the two tags are removed; the content between contentStart and closeStart
                // stays.
                markDeleted(lt, closeEnd);
                markDeleted(element.start, element.contentStart);
            }
        }
        // Elements left open keep closeOrder -1, so the apply steps give them no object and no
        // setting of their own.
        if (!stack.empty()) {
            const Element& last = elements[static_cast<std::size_t>(stack.back())];
            reportMarkupError(std::string("Missing closing XML tag ")
                                  .append(std::string_view(text).substr(last.start, kReportedTextLength)));
            // The letters after an unclosed tag stay; the tag goes, so that no half element is left
            // to pair with a tag written later.
            for (const int open : stack) {
                const Element& element = elements[static_cast<std::size_t>(open)];
                markDeleted(element.start, element.contentStart);
            }
        }
        // apply sees the text before any deletion, while cell indices still match element offsets;
        // the cells are compacted only afterwards.
        apply(elements, text);
        int depth = 0;
        std::size_t kept = 0;
        // The running sum of deleted_ is above zero inside any deleted range, overlaps included.
        // For example, ranges [2,5) and [4,8) give depths 1, 1, 2, 1, 1, 1 over positions 2 to 7
        // and 0 from 8 on.
        for (std::size_t i = 0; i < n; ++i) {
            depth += deleted_[i];
            if (depth == 0) cells_[kept++] = cells_[i];
        }
        cells_.resize(kept);
    }

    // Ranges are half-open. Clipping to to the text size keeps the -1 within the n+1 slots, and
    // empty ranges are ignored.
    void markDeleted(std::size_t from, std::size_t to) {
        to = std::min(to, cells_.size());
        if (from >= to) return;
        ++deleted_[from];
        --deleted_[to];
    }

    // Runs from "<" up to, but not including, ">".
    static std::string_view openingTag(const Element& element, std::string_view text) {
        return text.substr(element.start, element.contentStart - 1 - element.start);
    }

    // For every character, the innermost closed element around it, or -1.
    std::vector<int> innermostElements(const std::vector<Element>& elements) const {
        // Only closed elements with content take part. Because they nest, sorting by start, with
        // the later end first when starts are equal, puts each outer element before the elements
        // inside it.
        std::vector<int> order;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            if (e.closeOrder >= 0 && e.contentStart < e.closeStart) order.push_back(static_cast<int>(i));
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const Element& x = elements[static_cast<std::size_t>(a)];
            const Element& y = elements[static_cast<std::size_t>(b)];
            if (x.contentStart != y.contentStart) return x.contentStart < y.contentStart;
            if (x.closeStart != y.closeStart) return x.closeStart > y.closeStart;
            return a < b;
        });
        std::vector<int> innermost(cells_.size(), -1);
        std::vector<int> active;
        std::size_t next = 0;
        for (std::size_t pos = 0; pos < cells_.size(); ++pos) {
            // Because closed elements nest, the ones whose content has ended sit on top of the
            // stack.
            while (!active.empty() && elements[static_cast<std::size_t>(active.back())].closeStart <= pos)
                active.pop_back();
            while (next < order.size() && elements[static_cast<std::size_t>(order[next])].contentStart == pos) {
                active.push_back(order[next++]);
            }
            // The top of the stack is the innermost element whose content covers pos.
            if (!active.empty()) innermost[pos] = active.back();
        }
        return innermost;
    }

    // Each closed object element becomes one TextObject, held by the cell of its "<". pass deleted
    // the rest of the element, so that cell stands for the whole element. An element inside
    // another object also gets an object, but its cell is deleted together with the outer element.
    void insertObjects(const std::vector<Element>& elements, std::string_view text) {
        for (const Element& element : elements) {
            if (element.closeOrder < 0) continue;
            const std::string_view tag = openingTag(element, text);
            TextObject object;
            // The tag kinds are listed in ObjectKind order, so indices 0, 1 and 2 map to Embedded,
            // Circle and Square.
            object.kind = static_cast<ObjectKind>(element.kind);
            object.sizeX = intAttribute(tag, "sizex").value_or(0);
            object.sizeY = intAttribute(tag, "sizey").value_or(0);
            object.name = tagSafeName(attributeText(tag, "name").value_or(""));
            objects_.push_back(std::move(object));
            cells_[element.start].object = static_cast<int>(objects_.size() - 1);
        }
    }

    void applyParagraphs(const std::vector<Element>& elements, std::string_view text) {
        std::vector<ParagraphSetting> settings(elements.size());
        // Elements are stored in opening order, so a parent's setting is ready before any child
        // reads it.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& element = elements[i];
            ParagraphSetting own;
            if (element.closeOrder >= 0) {
                const std::string_view tag = openingTag(element, text);
                if (const auto value = attributeText(tag, "alignment")) {
                    // Later checks win, so a value holding both "Left" and "Center" gives Center.
                    if (value->find("Left") != std::string_view::npos) own.alignment = Alignment::Left;
                    if (value->find("Right") != std::string_view::npos) own.alignment = Alignment::Right;
                    if (value->find("Center") != std::string_view::npos) own.alignment = Alignment::Center;
                    if (own.alignment) own.alignmentOrder = element.closeOrder;
                }
                if (const auto value = attributeText(tag, "numbering");
                    value && value->find("True") != std::string_view::npos) {
                    own.bulletOrder = element.closeOrder;
                }
            }
            const ParagraphSetting outer =
                element.parent >= 0 ? settings[static_cast<std::size_t>(element.parent)] : ParagraphSetting{};
            ParagraphSetting& merged = settings[i];
            merged = own;
            // Outer settings override the element's own, which matches build's rule that a later
            // close order wins. For example, an inner Center tag closed first (order 0) inside an
            // outer Right tag (order 1) gives Right.
            if (outer.alignment) {
                merged.alignment = outer.alignment;
                merged.alignmentOrder = outer.alignmentOrder;
            }
            // Nesting can add a bullet but never take one away.
            if (outer.bulletOrder >= 0) merged.bulletOrder = outer.bulletOrder;
        }
        const std::vector<int> innermost = innermostElements(elements);
        for (std::size_t pos = 0; pos < cells_.size(); ++pos) {
            if (innermost[pos] < 0) continue;
            const ParagraphSetting& setting = settings[static_cast<std::size_t>(innermost[pos])];
            Cell& cell = cells_[pos];
            // Cells outside every closed paragraph element keep Left with order -1.
            if (setting.alignment) {
                cell.alignment = *setting.alignment;
                cell.alignmentOrder = setting.alignmentOrder;
            }
            cell.bulletOrder = setting.bulletOrder;
        }
    }

    void applyFonts(const std::vector<Element>& elements, std::string_view text) {
        // The tags around an element, folded into one masked format: outer tags win where they set.
        std::vector<CharFormat> settings(elements.size());
        std::vector<std::uint32_t> formatOf(elements.size(), 0);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& element = elements[i];
            // An element with no parent starts from an empty mask, so the outer format adds
            // nothing.
            CharFormat outer;
            outer.mask = 0;
            if (element.parent >= 0) outer = settings[static_cast<std::size_t>(element.parent)];
            // An unclosed element passes its parent's setting on unchanged and gets no pool entry;
            // its formatOf stays 0, the standart format.
            if (element.closeOrder < 0) {
                settings[i] = outer;
                continue;
            }
            const CharFormat own = fontFromTag(openingTag(element, text), formats_);
            // Outer fields replace the element's own where outer's mask claims them. The union of
            // both masks is then passed on to the children.
            settings[i] = applyMasked(own, outer);
            settings[i].mask = own.mask | outer.mask;
            // Each closed element gets one complete pool format: standart, overwritten by every
            // field that its chain of tags claims.
            pool_.push_back(applyMasked(formats_.standart, settings[i]));
            formatOf[i] = static_cast<std::uint32_t>(pool_.size() - 1);
        }
        const std::vector<int> innermost = innermostElements(elements);
        for (std::size_t pos = 0; pos < cells_.size(); ++pos) {
            if (innermost[pos] >= 0) cells_[pos].format = formatOf[static_cast<std::size_t>(innermost[pos])];
        }
    }

    // Walks the cells once and starts a new paragraph at CR, LF or CR LF. A paragraph takes the
    // alignment of the cell with the highest alignmentOrder, and its bullet turns on if any cell
    // carries one, its break included.
    FormattedText build() {
        FormattedText text;
        // Every paragraph comes from the loop, so the default one is cleared first.
        text.paragraphs.clear();
        Paragraph paragraph;
        int alignmentOrder = -1;
        int bulletOrder = -1;
        auto take = [&](const Cell& cell) {
            if (cell.alignmentOrder > alignmentOrder) {
                alignmentOrder = cell.alignmentOrder;
                paragraph.format.alignment = cell.alignment;
            }
            if (cell.bulletOrder > bulletOrder) {
                bulletOrder = cell.bulletOrder;
                paragraph.format.bullet = true;
            }
        };
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const Cell& cell = cells_[i];
            take(cell);
            if (cell.object >= 0) {
                paragraph.items.emplace_back(objects_[static_cast<std::size_t>(cell.object)]);
                continue;
            }
            if (cell.c == '\r' || cell.c == '\n') {
                // CR followed by LF is one break, and both cells' settings count for the paragraph
                // being closed. A lone CR or LF is a break of its own, so "a\n\rb" gives three
                // paragraphs.
                if (cell.c == '\r' && i + 1 < cells_.size() && cells_[i + 1].object < 0 && cells_[i + 1].c == '\n') {
                    take(cells_[++i]);
                }
                text.paragraphs.push_back(std::move(paragraph));
                paragraph = Paragraph{};
                alignmentOrder = -1;
                bulletOrder = -1;
                continue;
            }
            const CharFormat& format = pool_[cell.format];
            if (!paragraph.items.empty()) {
                // The run grows while the formats compare equal; that comparison ignores mask and
                // charSet.
                if (auto* run = std::get_if<TextRun>(&paragraph.items.back()); run && run->format == format) {
                    run->text.push_back(cell.c);
                    continue;
                }
            }
            paragraph.items.emplace_back(TextRun{format, std::string(1, cell.c)});
        }
        text.paragraphs.push_back(std::move(paragraph));
        // normalize joins neighbouring runs, so a tag name split across two runs of equal format
        // becomes one string that the search below can find.
        text.normalize();
        // Tag names left in the letters (tags without ">", tags past the limit) would become tags
        // when the text is written and read again; they are taken out, as often as joining the
        // remaining letters makes new ones.
        while (removeTagNames(text)) text.normalize();
        return text;
    }

    // Erases every tag name in every run and sweeps each run again until a sweep erases nothing.
    // Erasing can join two halves: "<kmx<kmxFONTFONT" becomes "<kmxFONT", which the next sweep
    // removes.
    static bool removeTagNames(FormattedText& text) {
        static constexpr std::string_view kNames[] = {
            "<kmxOLE_OBJECT",    "</kmxOLE_OBJECT>", "<kmxMETA_CIRCLE", "</kmxMETA_CIRCLE>", "<kmxMETA_SQUARE",
            "</kmxMETA_SQUARE>", "<kmxPARAGRAPH",    "</kmxPARAGRAPH>", "<kmxFONT",          "</kmxFONT>"};
        bool removed = false;
        for (Paragraph& paragraph : text.paragraphs) {
            for (Inline& item : paragraph.items) {
                auto* run = std::get_if<TextRun>(&item);
                // Runs containing neither "<kmx" nor "</kmx" cannot hold a tag name and are
                // skipped.
                if (!run ||
                    (run->text.find("<kmx") == std::string::npos && run->text.find("</kmx") == std::string::npos))
                    continue;
                for (bool again = true; again;) {
                    again = false;
                    for (const std::string_view name : kNames) {
                        for (std::size_t at = run->text.find(name); at != std::string::npos;
                             at = run->text.find(name, at)) {
                            run->text.erase(at, name.size());
                            again = removed = true;
                        }
                    }
                }
            }
        }
        // When something was erased, build normalizes again, because the erasing may have left
        // empty runs or runs that can now be joined.
        return removed;
    }

    const FontFormats& formats_;
    std::vector<Cell> cells_;
    std::vector<int> deleted_;  // +1 where a deleted range starts, -1 after it ends
    std::vector<CharFormat> pool_;
    std::vector<TextObject> objects_;
};

}  // namespace

// Reads one font tag into a masked format over standart. mode="secure" returns the secure format
// and ignores every other attribute.
CharFormat fontFromTag(std::string_view tag, const FontFormats& formats) {
    // Text without "<kmxFONT" gives plain standart, with standart's own mask.
    if (tag.find("<kmxFONT") == std::string_view::npos) return formats.standart;
    // The mode value must be exactly "secure".
    if (attributeText(tag, "mode") == std::optional<std::string_view>("secure")) {
        CharFormat secure = formats.secure;
        secure.mask = kSecureMask;
        return secure;
    }
    CharFormat format = formats.standart;
    // The mask starts with the face bit only, so face and pitch, standart's unless the tag names
    // others, always apply. Each attribute read adds its own bit.
    format.mask = kMaskFace;
    if (const auto effects = attributeText(tag, "dweffects"); effects && !effects->empty()) {
        static constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {{"Bold", kEffectBold},
                                                                                {"Italic", kEffectItalic},
                                                                                {"Strikeout", kEffectStrikeout},
                                                                                {"Underline", kEffectUnderline},
                                                                                {"Protected", kEffectProtected}};
        // The writer always names the whole set, so a named set replaces the effects.
        bool named = effects->find("None") != std::string_view::npos;
        // "BoldItalic" gives 0x3, and "None" gives 0, which still replaces the effects. A value
        // naming nothing known leaves both the effects and the mask untouched.
        std::uint32_t bits = 0;
        for (const auto& [name, bit] : kNames) {
            if (effects->find(name) != std::string_view::npos) {
                bits |= bit;
                named = true;
            }
        }
        if (named) {
            format.effects = bits;
            format.mask |= kAllEffects;
        }
    }
    // A negative height is ignored; standart's height stays, and the size bit is not set.
    if (const auto height = intAttribute(tag, "height"); height && *height >= 0) {
        format.height = *height;
        format.mask |= kMaskSize;
    }
    if (const auto offset = intAttribute(tag, "offset")) {
        format.offset = *offset;
        format.mask |= kMaskOffset;
    }
    if (const auto colour = hexAttribute(tag, "crColor")) {
        format.colour = *colour;
        format.mask |= kMaskColour;
    }
    // Without a pitch the standard's stays, so that a tag written without one reads back equal.
    if (const auto pitch = intAttribute(tag, "pitch"))
        format.pitch = static_cast<std::uint8_t>(std::clamp(*pitch, 0, 255));
    // The face name is cut to 31 characters after "<", ">" and quotes are removed.
    if (const auto face = attributeText(tag, "szFaceName")) format.faceName = tagSafeName(*face, kMaxFaceNameLength);
    return format;
}

// Writes only the attributes that differ from standart, so fontFromTag, which starts from
// standart, reads the same format back. An empty result means no tag, and a format equal to secure
// is written as the mode tag.
std::string fontTag(const CharFormat& format, const FontFormats& formats) {
    const CharFormat& standart = formats.standart;
    if (format == standart) return {};
    if (format == formats.secure) return "<kmxFONT mode = \"secure\">";
    std::string out = "<kmxFONT";
    if (format.effects != standart.effects) {
        std::string names;
        // Names are joined without a separator, for example "BoldUnderline", and the reader finds
        // each one as a substring. "None" is written when all effects are off, so that the reader
        // replaces the effects with 0.
        if (format.bold()) names += "Bold";
        if (format.italic()) names += "Italic";
        if (format.strikeout()) names += "Strikeout";
        if (format.underline()) names += "Underline";
        if (format.isProtected()) names += "Protected";
        appendAttribute(out, "dweffects", names.empty() ? "None" : names);
    }
    if (format.height != standart.height) appendAttribute(out, "height", formatC("%d", format.height));
    if (format.offset != standart.offset) appendAttribute(out, "offset", formatC("%d", format.offset));
    if (format.faceName != standart.faceName) appendAttribute(out, "szFaceName", tagSafeName(format.faceName));
    // Hex, as hexAttribute reads crColor back.
    if (format.colour != standart.colour) appendAttribute(out, "crColor", formatC("%x", format.colour));
    if (format.pitch != standart.pitch) appendAttribute(out, "pitch", formatC("%d", format.pitch));
    out += '>';
    return out;
}

// Tracks the open paragraph tag and the format in force. A paragraph change closes the font tag
// first, so the tags nest, and resets previous to standart so the next run reopens its font tag
// inside the new paragraph.
std::string getMarkup(const FormattedText& text, const FontFormats& formats) {
    std::string out;
    CharFormat previous = formats.standart;
    ParagraphFormat previousParagraph;
    bool fontOpen = false;
    bool paragraphOpen = false;
    auto closeFont = [&] {
        if (fontOpen) out += "</kmxFONT>";
        fontOpen = false;
    };
    auto checkParagraph = [&](const ParagraphFormat& format) {
        if (format == previousParagraph) return;
        closeFont();
        if (paragraphOpen) out += "</kmxPARAGRAPH>";
        // A default format closes the old tag without opening a new one.
        paragraphOpen = !format.isDefault();
        if (paragraphOpen) out += paragraphTag(format);
        previous = formats.standart;
        previousParagraph = format;
    };
    for (std::size_t k = 0; k < text.paragraphs.size(); ++k) {
        const Paragraph& paragraph = text.paragraphs[k];
        for (const Inline& item : paragraph.items) {
            if (const auto* object = std::get_if<TextObject>(&item)) {
                // An object can land inside an open font tag. The reader takes objects out before
                // it reads fonts, so this does not change the object.
                checkParagraph(paragraph.format);
                out += objectTag(*object);
                continue;
            }
            const TextRun& run = std::get<TextRun>(item);
            // An empty run writes nothing, not even a paragraph change.
            if (run.text.empty()) continue;
            checkParagraph(paragraph.format);
            // A run equal to the format in force continues without a new tag, for example two Bold
            // runs around an object.
            if (!(run.format == previous)) {
                closeFont();
                const std::string tag = fontTag(run.format, formats);
                fontOpen = !tag.empty();
                out += tag;
                previous = run.format;
            }
            out += run.text;
        }
        // The break is written after the paragraph's format has been checked, so the CR LF sits
        // inside this paragraph's tag and build gives the break cells this paragraph's setting.
        if (k + 1 < text.paragraphs.size()) {
            checkParagraph(paragraph.format);
            out += "\r\n";
        }
    }
    closeFont();
    if (paragraphOpen) out += "</kmxPARAGRAPH>";
    return out;
}

FormattedText parseMarkup(std::string_view markup, const FontFormats& formats) {
    // Each call uses a fresh reader, so no state carries over between texts.
    return MarkupReader(markup, formats).read();
}

// Drops every "<...>" span, whatever its name. An unterminated "<" is reported, and the rest of
// the text, "<" included, is kept as letters.
std::string plainText(std::string_view markup) {
    std::string out;
    std::size_t p = 0;
    while (p < markup.size()) {
        const std::size_t lt = markup.find('<', p);
        if (lt == std::string_view::npos) {
            out += markup.substr(p);
            break;
        }
        out += markup.substr(p, lt - p);
        const std::size_t gt = markup.find('>', lt);
        if (gt == std::string_view::npos) {
            reportMessage("Corrupt XML-tag detected", 1, true);
            out += markup.substr(lt);
            break;
        }
        p = gt + 1;
    }
    return out;
}

// Gives the same letters as plainText but reports nothing: each "<" with a later ">" skips up to
// it, and a "<" without one is kept.
std::string plainLetters(std::string_view markup) {
    std::string out;
    for (std::size_t i = 0; i < markup.size(); ++i) {
        const std::size_t close = markup[i] == '<' ? markup.find('>', i) : std::string_view::npos;
        if (close == std::string_view::npos) out += markup[i];
        else i = close;
    }
    return out;
}

// Collects the markup between each kmxFONT tag whose mode is exactly "secure" and the next
// "</kmxFONT>", tags inside included. The search resumes after the opening tag, so a font tag
// nested in a segment is visited again as a start of its own.
std::vector<std::string> secureSegments(std::string_view markup) {
    std::vector<std::string> segments;
    std::size_t p = 0;
    while (true) {
        const std::size_t start = markup.find("<kmxFONT", p);
        if (start == std::string_view::npos) break;
        const std::size_t gt = markup.find('>', start);
        if (gt == std::string_view::npos) break;
        p = gt + 1;
        const std::size_t close = markup.find("</kmxFONT>", p);
        if (close == std::string_view::npos) break;
        // The opening tag is passed without its ">".
        if (attributeText(markup.substr(start, gt - start), "mode") == std::optional<std::string_view>("secure")) {
            segments.emplace_back(markup.substr(p, close - p));
        }
    }
    return segments;
}

}  // namespace kinemo
