#pragma once
// Small helpers for the XML parts of a Word package: text escaped for XML (the program's
// Windows-1252 converted to UTF-8 on the way) and a forgiving scan of start tags and attributes
// in parts written by other programs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo {

// Windows-1252 text as UTF-8 character data or attribute value: "&", "<", ">", quotes escaped;
// control characters other than tab, line feed and carriage return, which XML forbids, dropped.
std::string xmlText(std::string_view cp1252);
// The same for text that is UTF-8 already.
std::string xmlEscapeUtf8(std::string_view utf8);

// A start tag found in a part: where it begins, where it ends (past ">") and whether it closes
// itself ("/>").
struct XmlTag {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool selfClosing = false;
    std::string_view text;  // from "<" to ">" inclusive
};

// The next start tag of the element name (prefix included, "w:style") at or after from;
// comments, processing instructions and CDATA are skipped. None when there is none.
std::optional<XmlTag> findStartTag(std::string_view xml, std::string_view name, std::size_t from = 0);
// The position of the end tag ("</name>") that closes the element whose start tag is given,
// counting nested elements of the same name; npos when missing.
std::size_t findEndTag(std::string_view xml, std::string_view name, const XmlTag& start);
// The value of attribute name in a start tag, entities not resolved; none when absent.
std::optional<std::string_view> attributeOf(std::string_view tag, std::string_view name);

}  // namespace kinemo
