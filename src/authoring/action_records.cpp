/*
 * Builds each action log line with snprintf from fixed patterns, parses lines back into kind,
 * window, instance, up to three numbers and a trailing word, and reads a log line by line from a
 * file or a string. Writers and parsers share the kind prefixes of action_records.h, each with its
 * trailing blank, so a parse strips a prefix by its length and reads blank-separated words after
 * it. ReplayLog keeps one current line: open and openText read the first line at once, and advance
 * replaces it until the input runs out, which sets the end state and releases the input.
 */
#include "authoring/action_records.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace kinemo {

namespace {

// Measures with a null buffer first, then writes into a string of exactly that length; size() + 1
// lets snprintf put its terminator on the string's own trailing null. A negative count gives an
// empty string.
std::string format(const char* pattern, auto... values) {
    const int n = std::snprintf(nullptr, 0, pattern, values...);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, values...);
    return out;
}

// Copies the view so that c_str yields a null-terminated argument for %s; a string_view need not
// be terminated.
std::string text(std::string_view s) { return std::string(s); }

// Only kinds that name a window; "R " is absent because dialog records carry none. None of these
// is a prefix of another, so at most one matches a line.
constexpr std::array<std::string_view, 11> kWindowKinds = {
    kRecordRegister, kRecordAction,   kRecordText,    kRecordContextMenu, kRecordSelection, kRecordComboSelection,
    kRecordLeftUp,   kRecordLeftDown, kRecordRightUp, kRecordRightDown,   kRecordMouseMove};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of line from pos on; empty at the end.
std::string_view nextWord(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

// Only a word that from_chars consumes whole counts: "12x", "+5" or a value out of long's range
// give none; "-3" is accepted.
std::optional<long> number(std::string_view word) {
    if (word.empty()) return std::nullopt;
    long value = 0;
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || p != end) return std::nullopt;
    return value;
}

}  // namespace

// The kind's own blank plus the pattern's blank give two blanks, as in "RE  CMainFrame 0";
// parseRecord skips runs of blanks.
std::string registerRecord(std::string_view className, long instance) {
    return format("%s %s %ld", text(kRecordRegister).c_str(), text(className).c_str(), instance);
}

std::string actionRecord(std::string_view className, long instance, long commandId, std::string_view actionName) {
    return format("%s %s %ld %ld %s", text(kRecordAction).c_str(), text(className).c_str(), instance, commandId,
                  text(actionName).c_str());
}

std::string textRecord(std::string_view className, long instance, long controlId, std::string_view label,
                       std::string_view body) {
    // kTextOpen ends in a line feed, so the body starts on a line of its own and the record ends
    // with the closing quote and bracket that the replay's text reader looks for.
    const std::string enclosed = text(kTextOpen) + text(body) + text(kTextClose);
    return format("%s %s %ld %ld %s, %s", text(kRecordText).c_str(), text(className).c_str(), instance, controlId,
                  text(label).c_str(), enclosed.c_str());
}

// No blank after the kind in the pattern: %7ld right-aligns the result in seven columns, so result
// 1 gives six blanks then "1"; parseDialogRecord skips them.
std::string dialogRecord(long result, std::string_view path) {
    return format("%s%7ld %s file", text(kRecordDialog).c_str(), result, text(path).c_str());
}

std::string contextMenuRecord(std::string_view className, long instance, long x, long y) {
    return format("%s %s %ld  %ld %ld", text(kRecordContextMenu).c_str(), text(className).c_str(), instance, x, y);
}

std::string selectionRecord(std::string_view className, long instance, long value) {
    return format("%s %s %ld  %ld", text(kRecordSelection).c_str(), text(className).c_str(), instance, value);
}

std::string comboSelectionRecord(std::string_view className, long instance, long index) {
    return format("%s %s %ld  %ld", text(kRecordComboSelection).c_str(), text(className).c_str(), instance, index);
}

std::string mouseRecord(std::string_view kind, std::string_view className, long instance, long flags, long x, long y) {
    return format("%s %s %ld  %ld %ld %ld", text(kind).c_str(), text(className).c_str(), instance, flags, x, y);
}

// Compares whole kinds including the trailing blank, so it expects kind as parsed ("LBUP "), not
// "LBUP".
std::uint32_t mouseMessageOf(std::string_view kind) {
    if (kind == kRecordLeftUp) return kMessageLeftUp;
    if (kind == kRecordLeftDown) return kMessageLeftDown;
    if (kind == kRecordRightUp) return kMessageRightUp;
    if (kind == kRecordRightDown) return kMessageRightDown;
    if (kind == kRecordMouseMove) return kMessageMouseMove;
    return 0;
}

// Example: x = -1, y = 2 gives 65535 + 2 * 65536 = 196607.
std::intptr_t packPoint(long x, long y) {
    // Each coordinate in 16 bits, as the window system packs them; negative ones survive the trip.
    return std::intptr_t(std::uint16_t(x)) + 65536 * std::intptr_t(std::uint16_t(y));
}

// Reads each 16-bit half back as signed, so 196607 gives x = -1, y = 2; coordinates outside
// -32768..32767 come back wrapped.
void unpackPoint(std::intptr_t packed, long& x, long& y) {
    x = std::int16_t(std::uint16_t(packed & 0xFFFF));
    y = std::int16_t(std::uint16_t((packed >> 16) & 0xFFFF));
}

// Example: "A CMainFrame 0 32771 OnManual3" gives kind "A ", className "CMainFrame", instance 0,
// numbers[0] = 32771, numberCount 1, word "OnManual3".
std::optional<ParsedRecord> parseRecord(std::string_view line) {
    ParsedRecord record;
    for (std::string_view kind : kWindowKinds)
        if (line.substr(0, kind.size()) == kind) record.kind = kind;
    if (record.kind.empty()) return std::nullopt;
    std::size_t pos = record.kind.size();
    record.className = nextWord(line, pos);
    const std::optional<long> instance = number(nextWord(line, pos));
    if (record.className.empty() || !instance) return std::nullopt;
    record.instance = *instance;
    // Each number is tried on a copy of pos, so the first word that is not a number stays unread
    // for record.word; a fourth number would become the word.
    while (record.numberCount < 3) {
        std::size_t next = pos;
        const std::optional<long> value = number(nextWord(line, next));
        if (!value) break;
        record.numbers[record.numberCount++] = *value;
        pos = next;
    }
    // Only one blank-free word is kept and the rest of the line ignored; for a text record with a
    // blank-free label that word ends in the comma the writer puts after the label.
    record.word = nextWord(line, pos);
    return record;
}

// The path is everything after the single blank that follows the number, so blanks inside or at
// the start of a path survive.
std::optional<DialogRecord> parseDialogRecord(std::string_view line) {
    constexpr std::string_view kEnd = " file";
    if (line.substr(0, kRecordDialog.size()) != kRecordDialog) return std::nullopt;
    if (line.size() < kRecordDialog.size() + kEnd.size() || line.substr(line.size() - kEnd.size()) != kEnd)
        return std::nullopt;
    line.remove_suffix(kEnd.size());
    std::size_t pos = kRecordDialog.size();
    const std::optional<long> result = number(nextWord(line, pos));
    // The number is followed by exactly one blank; what comes after it is the path as it was.
    if (!result || pos >= line.size() || line[pos] != ' ') return std::nullopt;
    return DialogRecord{*result, std::string(line.substr(pos + 1))};
}

// Clears the stream's error flags so a reopened log reads from its start, and reads the first line
// at once so current() is valid right after; a failed open leaves the log at its end with an empty
// line.
bool ReplayLog::open(const std::string& path) {
    fromText_ = false;
    file_.close();
    file_.clear();
    file_.open(path, std::ios::binary);
    lineNumber_ = 0;
    const bool opened = file_.is_open();
    atEnd_ = !opened;
    current_.clear();
    if (opened) advance();
    return opened;
}

// An empty text reaches the end at once, through advance.
void ReplayLog::openText(std::string text) {
    file_.close();
    fromText_ = true;
    text_ = std::move(text);
    textPos_ = 0;
    lineNumber_ = 0;
    atEnd_ = false;
    current_.clear();
    advance();
}

// Text mode returns a last line that has no line feed, but nothing after a final line feed, so
// "a\n" gives one line, not two. Both modes drop one trailing CR, so CRLF logs read like LF logs.
bool ReplayLog::readLine(std::string& out) {
    out.clear();
    if (fromText_) {
        if (textPos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', textPos_);
        const std::size_t stop = end == std::string::npos ? text_.size() : end;
        out.assign(text_, textPos_, stop - textPos_);
        textPos_ = end == std::string::npos ? text_.size() : end + 1;
    } else {
        if (!file_.is_open() || !std::getline(file_, out)) return false;
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
}

// lineNumber_ counts only lines actually read; at the end the file is closed and the text freed,
// and later calls return at once.
void ReplayLog::advance() {
    if (atEnd_) return;
    if (readLine(current_)) {
        ++lineNumber_;
        return;
    }
    current_.clear();
    atEnd_ = true;
    file_.close();
    text_.clear();
}

}  // namespace kinemo
