#pragma once
// The lines of the action log: one writer per kind of record with its fixed format, the parse of
// a line back into its fields, and the reader that hands a log out line by line. The formats are
// the file format: a log written by one run is replayed by another.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo {

// The kinds, each ending in its blank.
inline constexpr std::string_view kRecordRegister = "RE ";
inline constexpr std::string_view kRecordAction = "A ";
inline constexpr std::string_view kRecordText = "T ";
inline constexpr std::string_view kRecordDialog = "R ";
inline constexpr std::string_view kRecordContextMenu = "CM ";
inline constexpr std::string_view kRecordSelection = "ST ";
inline constexpr std::string_view kRecordComboSelection = "SC ";
inline constexpr std::string_view kRecordLeftUp = "LBUP ";
inline constexpr std::string_view kRecordLeftDown = "LBDOWN ";
inline constexpr std::string_view kRecordRightUp = "RBUP ";
inline constexpr std::string_view kRecordRightDown = "RBDOWN ";
inline constexpr std::string_view kRecordMouseMove = "MOUSEM ";

// The window messages a replayed record is delivered as.
inline constexpr std::uint32_t kMessageSetText = 12;       // first: control id, second: const std::string*
inline constexpr std::uint32_t kMessageContextMenu = 123;  // second: x + 65536 * y
inline constexpr std::uint32_t kMessageCommand = 273;      // first: command id
inline constexpr std::uint32_t kMessageMouseMove = 512;
inline constexpr std::uint32_t kMessageLeftDown = 513;
inline constexpr std::uint32_t kMessageLeftUp = 514;
inline constexpr std::uint32_t kMessageRightDown = 516;
inline constexpr std::uint32_t kMessageRightUp = 517;

// The dialog results of a file dialog record.
inline constexpr long kDialogOk = 1;
inline constexpr long kDialogCancel = 2;

// The opening and closing of a text record's text.
inline constexpr std::string_view kTextOpen = "[\"\n";
inline constexpr std::string_view kTextClose = "\"]";

std::string registerRecord(std::string_view className, long instance);
std::string actionRecord(std::string_view className, long instance, long commandId, std::string_view actionName);
// Spans several lines when text does: the text follows on the next line and ends in "\"]".
std::string textRecord(std::string_view className, long instance, long controlId, std::string_view label,
                       std::string_view text);
std::string dialogRecord(long result, std::string_view path);
std::string contextMenuRecord(std::string_view className, long instance, long x, long y);
std::string selectionRecord(std::string_view className, long instance, long value);
std::string comboSelectionRecord(std::string_view className, long instance, long index);
// kind is one of the five mouse kinds.
std::string mouseRecord(std::string_view kind, std::string_view className, long instance, long flags, long x, long y);

// The message of a mouse kind; 0 for any other text.
std::uint32_t mouseMessageOf(std::string_view kind);
// The two coordinates packed as the mouse and context menu messages carry them, and back.
std::intptr_t packPoint(long x, long y);
void unpackPoint(std::intptr_t packed, long& x, long& y);

// A record line taken apart: its kind (with its blank), the window it names and the numbers after
// that (up to three; the command id, the control id, x and y, ...). The action name or label is
// the word after the numbers of an "A " or "T " record.
struct ParsedRecord {
    std::string kind;
    std::string className;
    long instance = 0;
    long numbers[3] = {0, 0, 0};
    int numberCount = 0;
    std::string word;
};
// The record of a line that starts with a known kind and names a window and instance; none for
// anything else ("R " records name no window: see parseDialogRecord).
std::optional<ParsedRecord> parseRecord(std::string_view line);

struct DialogRecord {
    long result = kDialogCancel;
    std::string path;
};
// An "R " line: the result and the path between the blank after it and the closing " file".
std::optional<DialogRecord> parseDialogRecord(std::string_view line);

// Hands a log out line by line. Lines are read whole, whatever their length; a CR before the line
// feed is dropped. The end of the log is a state of its own, so an empty line inside the log is
// not taken for the end.
class ReplayLog {
public:
    ReplayLog() = default;
    // False when the file cannot be opened (the log is then at its end).
    bool open(const std::string& path);
    // Reads from text instead of a file (tests, the fuzz target).
    void openText(std::string text);

    bool atEnd() const { return atEnd_; }
    // The current line; "" at the end.
    const std::string& current() const { return current_; }
    // Moves on to the next line; at the end of the input the log is closed.
    void advance();
    // How many lines were taken so far (the current one included).
    long lineNumber() const { return lineNumber_; }

private:
    bool readLine(std::string& out);

    std::ifstream file_;
    std::string text_;
    std::size_t textPos_ = 0;
    bool fromText_ = false;
    std::string current_;
    bool atEnd_ = true;
    long lineNumber_ = 0;
};

}  // namespace kinemo
