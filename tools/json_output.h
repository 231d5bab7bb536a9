#pragma once
// JSON pieces the reading commands print.
#include <string>
#include <string_view>

#include "core/numbers.h"
#include "core/text_encoding.h"

namespace kinemo::tool {

// A Windows-1252 text as a JSON string in UTF-8, quotes, backslashes and control characters escaped.
inline std::string jsonString(std::string_view text) {
    const std::string utf8 = cp1252ToUtf8(text);
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A coordinate with nine significant digits, in the C form whatever the locale.
inline std::string jsonDecimal(double v) { return formatC("%.9g", v); }

}  // namespace kinemo::tool
