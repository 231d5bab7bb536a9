/*
 * Escapes text for the XML parts of a Word package, and finds start tags, matching end tags and
 * attribute values by plain string scanning, without building a tree. findStartTag and findEndTag
 * walk the text the same way. They jump to each "<", step over comments, processing instructions,
 * CDATA and declarations with skipSpecial, and find the tag's end with tagEnd, so that a ">"
 * inside a quoted attribute does not end the tag. Callers take the XmlTag from findStartTag, pass
 * it to findEndTag to get the element's extent, and read its attributes from tag.text with
 * attributeOf.
 */
#include "export/docx_xml.h"

#include "core/text_encoding.h"

namespace kinemo {
namespace {

// Characters that can continue an element name. The byte after a matched name must not be one of
// them, so searching for "w:p" does not match "<w:pPr>".
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.';
}

// Past the markup that starts at i ("<!--", "<?", "<![CDATA["), or i when none starts there.
std::size_t skipSpecial(std::string_view xml, std::size_t i) {
    // An unterminated construct runs to the end of the text, so the scans stop there instead of
    // reading its inside as tags.
    auto skipTo = [&](std::string_view end) {
        const std::size_t e = xml.find(end, i);
        return e == std::string_view::npos ? xml.size() : e + end.size();
    };
    if (xml.compare(i, 4, "<!--") == 0) return skipTo("-->");
    if (xml.compare(i, 9, "<![CDATA[") == 0) return skipTo("]]>");
    if (xml.compare(i, 2, "<?") == 0) return skipTo("?>");
    // Checked after the CDATA test: any other "<!" declaration, such as a DOCTYPE, ends at its
    // first ">".
    if (xml.compare(i, 2, "<!") == 0) return skipTo(">");
    return i;
}

// The position past the ">" of the tag that starts at i, honouring quoted attribute values.
std::size_t tagEnd(std::string_view xml, std::size_t i) {
    // quote holds the opening quote character while the scan is inside an attribute value, so the
    // ">" in <w:t a="x>y"> is taken as text.
    char quote = 0;
    for (std::size_t j = i + 1; j < xml.size(); ++j) {
        const char c = xml[j];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j + 1;
        }
    }
    // No ">" outside quotes means the tag never ends, and both finders then give up with npos or
    // none.
    return std::string_view::npos;
}

}  // namespace

std::string xmlEscapeUtf8(std::string_view utf8) {
    std::string out;
    // Leaves room for a few escapes beyond the input length, so most strings need no regrowth.
    out.reserve(utf8.size() + utf8.size() / 8);
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Only bytes below 0x20 are dropped. Bytes of 0x80 and above, which are the parts
                // of multi-byte UTF-8 characters, pass unchanged.
                if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                out += c;
        }
    }
    return out;
}

// The text is converted before escaping, so the escaping always works on UTF-8.
std::string xmlText(std::string_view cp1252) { return xmlEscapeUtf8(cp1252ToUtf8(cp1252)); }

std::optional<XmlTag> findStartTag(std::string_view xml, std::string_view name, std::size_t from) {
    std::size_t i = from;
    // Each pass either returns, skips a special construct or moves past one whole tag, so the loop
    // always advances.
    while (i < xml.size()) {
        i = xml.find('<', i);
        if (i == std::string_view::npos) return std::nullopt;
        const std::size_t skipped = skipSpecial(xml, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const std::size_t end = tagEnd(xml, i);
        if (end == std::string_view::npos) return std::nullopt;
        // The name is matched right after "<", so end tags such as "</w:p>" never match. The byte
        // after the name must end it, so a search for "w:style" skips "<w:styles>".
        if (xml.compare(i + 1, name.size(), name) == 0 &&
            (i + 1 + name.size() >= xml.size() || !isNameChar(xml[i + 1 + name.size()]))) {
            XmlTag tag;
            tag.begin = i;
            tag.end = end;
            // The tag closes itself when the byte before ">" is "/", as in "<w:b/>".
            tag.selfClosing = end >= 2 && xml[end - 2] == '/';
            tag.text = xml.substr(i, end - i);
            return tag;
        }
        i = end;
    }
    return std::nullopt;
}

std::size_t findEndTag(std::string_view xml, std::string_view name, const XmlTag& start) {
    // A self-closing element has no end tag; its extent ends with the start tag itself.
    if (start.selfClosing) return start.end;
    // depth counts the open elements of the same name. In <a><a/><a></a></a>, the "<a/>" leaves
    // depth at 1 and the third "<a>" raises it to 2. The first "</a>" brings it back to 1, and the
    // position of the second "</a>", which reaches 0, is returned.
    int depth = 1;
    std::size_t i = start.end;
    while (i < xml.size()) {
        i = xml.find('<', i);
        if (i == std::string_view::npos) return std::string_view::npos;
        const std::size_t skipped = skipSpecial(xml, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const std::size_t end = tagEnd(xml, i);
        if (end == std::string_view::npos) return std::string_view::npos;
        // Only tags of the searched name change the depth; all other tags are stepped over whole.
        const bool closing = xml[i + 1] == '/';
        const std::size_t nameAt = i + (closing ? 2 : 1);
        if (xml.compare(nameAt, name.size(), name) == 0 && nameAt + name.size() < xml.size() &&
            !isNameChar(xml[nameAt + name.size()])) {
            if (closing) {
                if (--depth == 0) return i;
            } else if (xml[end - 2] != '/') {
                ++depth;
            }
        }
        i = end;
    }
    return std::string_view::npos;
}

// Tries each occurrence of the name and accepts it only when whitespace comes before it and "="
// comes after it, with spaces allowed around the "=". So "val" does not match inside "w:val".
// Example: in <w:style w:styleId="Heading1">, the name "w:styleId" gives Heading1.
std::optional<std::string_view> attributeOf(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while ((i = tag.find(name, i)) != std::string_view::npos) {
        const bool startsName =
            i > 0 && (tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n' || tag[i - 1] == '\r');
        std::size_t j = i + name.size();
        while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\n' || tag[j] == '\r')) ++j;
        if (startsName && j < tag.size() && tag[j] == '=') {
            ++j;
            while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\n' || tag[j] == '\r')) ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                const char quote = tag[j];
                const std::size_t close = tag.find(quote, j + 1);
                // An opening quote without a matching closing quote ends the search with no value.
                if (close == std::string_view::npos) return std::nullopt;
                return tag.substr(j + 1, close - j - 1);
            }
        }
        i += name.size();
    }
    return std::nullopt;
}

}  // namespace kinemo
