/*
 * Splits a tab-separated table into key/value entries, finds values by key and lays a value out
 * with the caption row chosen for a language. read replaces both the kept text and the entries,
 * and lookup and describe search only those entries; readMetaBlock separately cuts the table's
 * text out of a scene file.
 */
#include "text/meta_info.h"

#include "core/messages.h"

namespace kinemo {
namespace {

constexpr int kMaxItems = 99;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Always returns at least one part: "" gives one empty part, and "a\tb\t" gives "a", "b" and "".
std::vector<std::string_view> splitTabs(std::string_view s) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t tab = s.find('\t');
        parts.push_back(s.substr(0, tab));
        if (tab == std::string_view::npos) break;
        s.remove_prefix(tab + 1);
    }
    return parts;
}

}  // namespace

void MetaInfo::read(std::string_view text) {
    text_.assign(text);
    entries_.clear();
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines, including a line holding only a CR, are skipped without a report.
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            reportMessage(std::string("MetaInfo enh\xe4lt keinen Tabulator f\xfcr Eintrag:").append(line), 1, true);
            continue;
        }
        // Only the first tab splits, so the value keeps any further tabs as field separators for
        // describe.
        entries_.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
}

std::string MetaInfo::lookup(std::string_view key) const {
    key = trimmed(key);
    // Stored keys are compared as read, not trimmed, and the first of duplicate keys wins.
    for (const auto& [k, v] : entries_)
        if (k == key) return v;
    return {};
}

std::string MetaInfo::describe(std::string_view value, std::string_view language) const {
    std::string captions = lookup(std::string("Meta").append(language));
    if (captions.empty()) captions = lookup("MetaEnglish");
    if (captions.empty()) captions = lookup("MetaDeutsch");
    std::string out;
    if (captions.empty()) {
        for (char c : value) {
            if (c == '\t')
                out += ", ";
            else
                out += c;
        }
        return out;
    }
    const std::vector<std::string_view> names = splitTabs(captions);
    const std::vector<std::string_view> values = splitTabs(value);
    // Values past the last caption get none: captions "Name\tSize" with value "Bolt\tM6\tsteel"
    // give "Name: Bolt\nSize: M6\nsteel".
    for (std::size_t i = 0; i < values.size() && i < std::size_t(kMaxItems); ++i) {
        if (i) out += '\n';
        if (i < names.size()) {
            out += names[i];
            out += ": ";
        }
        out += values[i];
    }
    return out;
}

std::size_t readMetaBlock(std::string_view text, std::string& table) {
    constexpr std::string_view kEnd = "</kmxMETA_INFO>";
    table.clear();
    std::size_t p = 0;
    // Accepts "\n", "\r\n" or "\n\r\n" before the table.
    if (p < text.size() && text[p] == '\n') ++p;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
    const std::size_t end = text.find(kEnd, p);
    if (end == std::string_view::npos) return text.size();
    table.assign(text.substr(p, end - p));
    return end + kEnd.size();
}

}  // namespace kinemo
