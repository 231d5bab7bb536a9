/*
 * Scans PDF value syntax in raw text without building any objects. classify looks at the first
 * character after space and comments. It reads numbers, strings, names and keywords, and through
 * containerEnd it reads nested arrays and dictionaries; the result is only a type and a [start,
 * end) span. References and object headers are found by looking ahead for a second integer and a
 * keyword. The dictionary helpers walk the top level of the first "<<", classifying a key name and
 * then its value in turn, and they splice the text by those spans. The rest of the file writes
 * values: escaped strings, ASCII base-85 and its inverse, cross-reference entries and fixed-point
 * reals.
 */
#include "export/pdf_values.h"

#include <charconv>
#include <cstring>

namespace kinemo {
namespace {

// Nesting deeper than this is no template anyone made; it would only exhaust the stack.
constexpr int kMaxNesting = 500;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A position at or past the end has nothing to show, so it gets a general message. Otherwise up to
// 40 characters from pos go into the message.
[[noreturn]] void unknownNear(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) throw PdfError("Unknown object encountered because of general parser problem");
    throw PdfError("Unknown object encountered near " + std::string(text.substr(pos, 40)));
}

// End of the unsigned or signed number at pos, with "." making it real; pos when none.
std::size_t numberEnd(std::string_view text, std::size_t pos, bool& real) {
    // Digits and dots may mix freely, so "1.2.3" counts as one real. A sign or dots without any
    // digit give pos back, so "-x" and "." are no number.
    std::size_t p = pos;
    real = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    bool digits = false;
    while (p < text.size() && (isDigit(text[p]) || text[p] == '.')) {
        if (text[p] == '.')
            real = true;
        else
            digits = true;
        ++p;
    }
    return digits ? p : pos;
}

// True when the keyword word stands at pos as a token of its own.
bool keywordAt(std::string_view text, std::size_t pos, std::string_view word) {
    // The word must be followed by space, a delimiter or the end, so "nullx" is no keyword while
    // the R in "R]" is.
    if (text.substr(pos, word.size()) != word) return false;
    const std::size_t after = pos + word.size();
    return after >= text.size() || isPdfSpace(text[after]) || isPdfDelimiter(text[after]);
}

// pos is the opening "(", which makes depth 1 at once. Inner parentheses raise and lower the
// depth, so "(a(b)c)" ends after its last ")". A backslash skips the next character, so "\)" never
// closes the string.
std::size_t literalStringEnd(std::string_view text, std::size_t pos) {
    int depth = 0;
    for (std::size_t p = pos; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '\\') {
            ++p;  // the escaped character never opens or closes
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return p + 1;
        }
    }
    throw PdfError("Unterminated string in PDF text");
}

// Scanning starts after "<". Only hex digits and space may come before ">", so "<4 1>" is
// accepted, while "<4G>" throws with the text read so far.
std::size_t hexStringEnd(std::string_view text, std::size_t pos) {
    for (std::size_t p = pos + 1; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '>') return p + 1;
        if (!isHexDigit(c) && !isPdfSpace(c))
            throw PdfError("Unexpected character in hex string " + std::string(text.substr(pos, p - pos + 1)));
    }
    throw PdfError("Unterminated hex string in PDF text");
}

// Declared ahead because classify and containerEnd call each other for nested values.
PdfObjectMetaInfo classify(std::string_view text, std::size_t pos, int depth);

// End of an array or dictionary opened at pos, its elements classified one by one.
std::size_t containerEnd(std::string_view text, std::size_t pos, bool dictionary, int depth) {
    // depth counts the containers around this one. Past kMaxNesting the recursion stops with an
    // error instead of growing the stack.
    if (depth > kMaxNesting) throw PdfError("PDF value nested too deeply");
    std::size_t p = pos + (dictionary ? 2 : 1);
    for (;;) {
        p = skipPdfSpace(text, p);
        if (p >= text.size())
            throw PdfError(dictionary ? "Unterminated dictionary in PDF text" : "Unterminated array in PDF text");
        // Keys and values are not paired here; any sequence of values up to ">>" is accepted as a
        // dictionary.
        if (dictionary && text.substr(p, 2) == ">>") return p + 2;
        if (!dictionary && text[p] == ']') return p + 1;
        // Operators such as R inside arrays come as part of the reference; a stray keyword is
        // taken as one token so that damaged but balanced values still end.
        const PdfObjectMetaInfo inner = classify(text, p, depth + 1);
        p = inner.end;
    }
}

PdfObjectMetaInfo classify(std::string_view text, std::size_t pos, int depth) {
    PdfObjectMetaInfo info;
    pos = skipPdfSpace(text, pos);
    info.start = pos;
    if (pos >= text.size()) unknownNear(text, pos);
    const char c = text[pos];
    // A sign or a dot can start a number as well as a digit, so "+5" is a Number and ".5" a Real.
    if (isDigit(c) || c == '-' || c == '+' || c == '.') {
        bool real = false;
        std::size_t end = numberEnd(text, pos, real);
        if (end == pos) unknownNear(text, pos);
        info.type = real ? PdfType::Real : PdfType::Number;
        info.end = end;
        // Only an unsigned integer can begin a reference. For "12 0 R" the first number ends after
        // 12, a second integer 0 follows after space, and the keyword R moves the end just past R.
        // For "12 0 5" the span stays a Number ending after 12, and the 0 is classified on the
        // next call.
        if (!real && isDigit(c)) {
            // "N G R" and "N G obj": a second unsigned integer and the keyword.
            std::size_t p2 = skipPdfSpace(text, end);
            bool real2 = false;
            std::size_t end2 = numberEnd(text, p2, real2);
            // Requiring p2 > end means space must separate the two integers, and p3 > end2 means
            // space must come before the keyword.
            if (p2 > end && end2 > p2 && !real2 && isDigit(text[p2])) {
                std::size_t p3 = skipPdfSpace(text, end2);
                if (p3 > end2 && keywordAt(text, p3, "R")) {
                    info.type = PdfType::Reference;
                    info.end = p3 + 1;
                } else if (p3 > end2 && keywordAt(text, p3, "obj")) {
                    info.type = PdfType::Object;
                    info.end = p3 + 3;
                }
            }
        }
        return info;
    }
    switch (c) {
        case '(':
            info.type = PdfType::String;
            info.end = literalStringEnd(text, pos);
            info.closing = ')';
            return info;
        case '<':
            // "<<" opens a dictionary; a single "<" opens a hex string.
            if (pos + 1 < text.size() && text[pos + 1] == '<') {
                info.type = PdfType::Dictionary;
                info.end = containerEnd(text, pos, true, depth);
                return info;
            }
            info.type = PdfType::String;
            info.end = hexStringEnd(text, pos);
            info.closing = '>';
            return info;
        case '[':
            info.type = PdfType::Array;
            info.end = containerEnd(text, pos, false, depth);
            return info;
        case '/': {
            std::size_t p = pos + 1;
            while (p < text.size() && !isPdfSpace(text[p]) && !isPdfDelimiter(text[p])) ++p;
            info.type = PdfType::Name;
            info.end = p;
            return info;
        }
        default:
            break;
    }
    // The length is chosen by the first character: 4 for "true", 5 for "false".
    if (keywordAt(text, pos, "true") || keywordAt(text, pos, "false")) {
        info.type = PdfType::Boolean;
        info.end = pos + (c == 't' ? 4 : 5);
        return info;
    }
    if (keywordAt(text, pos, "null")) {
        info.type = PdfType::Null;
        info.end = pos + 4;
        return info;
    }
    // unknownNear never returns, so classify does not fall off its end.
    unknownNear(text, pos);
}

}  // namespace

const char* pdfTypeName(PdfType type) {
    static const char* const names[] = {"UNKNOWN", "BOOLEAN", "NUMBER",     "REAL",   "NULL",   "STRING",
                                        "NAME",    "ARRAY",   "DICTIONARY", "STREAM", "OBJECT", "REFERENCE"};
    const int i = static_cast<int>(type);
    // 12 is the number of enumerators from Unknown to Reference; any value outside that range is
    // named "UNKNOWN".
    return i >= 0 && i < 12 ? names[i] : names[0];
}

bool isPdfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// strchr would find the string's terminating NUL for c == '\0', so the second test excludes it.
bool isPdfDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }

// A "%" comment runs up to the line end. The loop then skips that line end as space on its next
// round, so several comment lines are skipped in turn.
std::size_t skipPdfSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (isPdfSpace(text[pos])) {
            ++pos;
        } else if (text[pos] == '%') {
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
        } else {
            break;
        }
    }
    return pos;
}

PdfObjectMetaInfo PdfObjectMetaInfo::at(std::string_view text, std::size_t pos) { return classify(text, pos, 0); }

std::string PdfRef::text() const { return std::to_string(number) + ' ' + std::to_string(generation) + " R"; }

// Classification errors become nullopt, so any text can be tested. The whole text must be the
// reference: " 5 0 R " gives {5, 0}, while "5 0 R x" gives nothing. from_chars reads the number,
// then the generation after the spaces, and an out-of-range value gives nothing.
std::optional<PdfRef> parsePdfRef(std::string_view text) {
    std::size_t p = skipPdfSpace(text, 0);
    if (p >= text.size() || !isDigit(text[p])) return std::nullopt;
    PdfObjectMetaInfo info;
    try {
        info = PdfObjectMetaInfo::at(text, p);
    } catch (const PdfError&) {
        return std::nullopt;
    }
    if (info.type != PdfType::Reference || skipPdfSpace(text, info.end) != text.size()) return std::nullopt;
    PdfRef ref;
    const char* first = text.data() + info.start;
    const char* last = text.data() + info.end;
    auto r = std::from_chars(first, last, ref.number);
    if (r.ec != std::errc()) return std::nullopt;
    while (r.ptr < last && isPdfSpace(*r.ptr)) ++r.ptr;
    if (std::from_chars(r.ptr, last, ref.generation).ec != std::errc()) return std::nullopt;
    return ref;
}

// Each element is classified and skipped whole, so references inside nested arrays or dictionaries
// are not collected. A text not starting with "[" gives an empty list, and classify's errors on a
// bad element propagate.
std::vector<PdfRef> referencesInArray(std::string_view arrayText) {
    std::vector<PdfRef> refs;
    std::size_t p = skipPdfSpace(arrayText, 0);
    if (p >= arrayText.size() || arrayText[p] != '[') return refs;
    ++p;
    for (;;) {
        p = skipPdfSpace(arrayText, p);
        if (p >= arrayText.size() || arrayText[p] == ']') break;
        const PdfObjectMetaInfo info = PdfObjectMetaInfo::at(arrayText, p);
        if (info.type == PdfType::Reference)
            if (auto ref = parsePdfRef(arrayText.substr(info.start, info.end - info.start))) refs.push_back(*ref);
        p = info.end;
    }
    return refs;
}

// Only the first "<<" is searched. Because each value is skipped whole, keys inside nested
// dictionaries never match. The comparison includes the "/", so "/Type" matches "/Type" but not
// "/TypeX". A non-name where a key belongs throws.
std::optional<PdfEntry> findPdfEntry(std::string_view text, std::string_view key) {
    std::size_t p = text.find("<<");
    if (p == std::string_view::npos) return std::nullopt;
    p += 2;
    for (;;) {
        p = skipPdfSpace(text, p);
        if (p >= text.size() || text.substr(p, 2) == ">>") return std::nullopt;
        const PdfObjectMetaInfo name = PdfObjectMetaInfo::at(text, p);
        if (name.type != PdfType::Name) throw PdfError("dictionary has unexpected content for key " + std::string(key));
        const PdfObjectMetaInfo value = PdfObjectMetaInfo::at(text, name.end);
        if (text.substr(name.start, name.end - name.start) == key) return PdfEntry{name.start, value.start, value.end};
        p = value.end;
    }
}

std::string valueOfKey(std::string_view dictionary, std::string_view key) {
    const auto entry = findPdfEntry(dictionary, key);
    if (!entry) return {};
    return std::string(dictionary.substr(entry->valueStart, entry->valueEnd - entry->valueStart));
}

// The erased span runs from the key's start to the value's end. Space before the key stays, and
// space between the key and its value is removed.
std::string removeKey(std::string& object, std::string_view key) {
    const auto entry = findPdfEntry(object, key);
    if (!entry) return {};
    std::string value = object.substr(entry->valueStart, entry->valueEnd - entry->valueStart);
    object.erase(entry->keyStart, entry->valueEnd - entry->keyStart);
    return value;
}

// No space is added, so text must bring its own separation wherever it would otherwise join the
// following entry.
void insertEntry(std::string& object, std::string_view text) {
    const std::size_t p = object.find("<<");
    if (p == std::string::npos) throw PdfError("PDF parser error (dictionary not found)");
    object.insert(p + 2, text);
}

std::vector<std::string> keysOf(std::string_view dictionary) {
    std::vector<std::string> keys;
    std::size_t p = dictionary.find("<<");
    if (p == std::string_view::npos) return keys;
    p += 2;
    for (;;) {
        p = skipPdfSpace(dictionary, p);
        if (p >= dictionary.size() || dictionary.substr(p, 2) == ">>") return keys;
        const PdfObjectMetaInfo name = PdfObjectMetaInfo::at(dictionary, p);
        if (name.type != PdfType::Name) throw PdfError("dictionary has unexpected content");
        keys.emplace_back(dictionary.substr(name.start, name.end - name.start));
        p = PdfObjectMetaInfo::at(dictionary, name.end).end;
    }
}

// The end is the last ">>" in the text, so "<</A 1>>" gives "/A 1" and "<<>>" gives an empty body.
std::string_view dictionaryBody(std::string_view dictionary) {
    const std::size_t first = dictionary.find("<<");
    const std::size_t last = dictionary.rfind(">>");
    if (first == std::string_view::npos || last == std::string_view::npos || last < first + 2) return dictionary;
    return dictionary.substr(first + 2, last - first - 2);
}

// All other bytes, line ends included, pass through unchanged, so "a(b)" becomes "a\(b\)".
std::string makePdfString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 4);
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\0') {
            out += "\\000";
        } else {
            out += c;
        }
    }
    return out;
}

// Each 4 bytes form a big-endian 32-bit value, written as 5 base-85 digits counted from '!', most
// significant first; an all-zero group becomes the single "z". A last group of 1 to 3 bytes is
// zero-padded and written as rest+1 digits, so 2 bytes give 3 characters. column counts written
// characters, so a line feed follows each 150.
std::string encode85(std::string_view bytes) {
    std::string out;
    const std::size_t n = bytes.size();
    out.reserve(n / 4 * 5 + n / 4 * 5 / 150 + 16);
    std::size_t column = 0;
    auto put = [&](const char* chars, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out += chars[i];
            if (++column == 150) {
                out += '\n';
                column = 0;
            }
        }
    };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    char group[5];
    for (; i + 4 <= n; i += 4) {
        std::uint32_t v = (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) |
                          (std::uint32_t(data[i + 2]) << 8) | std::uint32_t(data[i + 3]);
        if (v == 0) {
            put("z", 1);
            continue;
        }
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        put(group, 5);
    }
    if (const std::size_t rest = n - i; rest > 0) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | (k < rest ? data[i + k] : 0u);
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        put(group, rest + 1);
    }
    // The end marker starts a new line when its two characters would pass column 150.
    if (column + 2 > 150) out += '\n';
    out += "~>\n";
    return out;
}

// Space is skipped, "z" counts only between groups, and each 5 digits give 4 bytes. A tail of 2 to
// 4 digits is padded with the top digit 84 ('u') and gives count-1 bytes, so 3 digits give 2
// bytes. "~>" must end the data.
std::string decode85(std::string_view text) {
    std::string out;
    std::uint32_t v = 0;
    int count = 0;
    std::size_t p = 0;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (isPdfSpace(c)) continue;
        if (c == '~') break;
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') throw PdfError("Bad character in ASCII85 data");
        v = v * 85 + std::uint32_t(c - '!');
        if (++count == 5) {
            for (int k = 3; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
            v = 0;
            count = 0;
        }
    }
    if (p >= text.size() || text.substr(p, 2) != "~>") throw PdfError("ASCII85 data without end marker");
    if (count == 1) throw PdfError("ASCII85 data with a lone last character");
    if (count > 1) {
        for (int k = count; k < 5; ++k) v = v * 85 + 84;
        for (int k = 0; k < count - 1; ++k) out += static_cast<char>((v >> (24 - 8 * k)) & 0xff);
    }
    return out;
}

// Negative offsets are written as 0, and an offset of eleven or more digits throws. For example,
// 42 gives "0000000042 00000 n".
std::string xrefEntry(std::int64_t offset) {
    std::string digits = std::to_string(offset < 0 ? 0 : offset);
    if (digits.size() > 10) throw PdfError("Offset too large for a cross-reference table");
    return std::string(10 - digits.size(), '0') + digits + " 00000 n";
}

// to_chars writes with six decimals in fixed notation, so 283.464 gives "283.464000".
std::string pdfReal(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

}  // namespace kinemo
