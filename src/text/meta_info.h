#pragma once
// Meta information: a table of texts keyed by part name, imported from a tab-separated file and
// kept in the scene file. When a part is selected, its entry is shown with field captions in
// the current language (the entries "Meta" followed by a language name).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinemo {

class MetaInfo {
public:
    // Keeps text and splits it into lines; the first tab of a line separates key and value (a
    // trailing CR is dropped). A line without a tab is reported and skipped.
    void read(std::string_view text);
    const std::string& text() const { return text_; }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // The value of the first entry whose key equals key trimmed of blanks and tabs; "" when none.
    std::string lookup(std::string_view key) const;
    // The value with captions: "Meta"+language, else "MetaEnglish", else "MetaDeutsch". With
    // captions, "caption: value" items joined by "\n" (at most 99); without, tabs become ", ".
    std::string describe(std::string_view value, std::string_view language) const;

private:
    std::string text_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The meta block of a scene file (the text after "<kmxMETA_INFO>" up to the end tag): after the
// opening tag one LF, CR and LF are skipped when present; the text runs to the literal
// "</kmxMETA_INFO>", whatever keywords the table holds. Returns the position after the end tag,
// or text.size() when it is missing (the block is then not read and table stays empty).
std::size_t readMetaBlock(std::string_view text, std::string& table);

}  // namespace kinemo
