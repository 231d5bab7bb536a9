#pragma once
// The PDF value syntax as far as the template update needs it: classifying the value at a place in
// a text and finding where it ends, reading, removing and inserting dictionary entries, and the
// encodings of written strings and streams. Texts are bytes; nothing here decodes or renders.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo {

// The failure of the PDF engine and of the export built on it; the text is the user's message.
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const std::string& text) : std::runtime_error(text) {}
};

enum class PdfType : int {
    Unknown = 0,
    Boolean,
    Number,
    Real,
    Null,
    String,
    Name,
    Array,
    Dictionary,
    Stream,
    Object,
    Reference,
};

// "UNKNOWN", "BOOLEAN", ... as messages name the types.
const char* pdfTypeName(PdfType type);

// One value found in a text: [start, end) holds it whole, nested arrays, dictionaries and
// strings with their escapes included. closing is the last character of a string value.
struct PdfObjectMetaInfo {
    PdfType type = PdfType::Unknown;
    std::size_t start = 0;
    std::size_t end = 0;
    char closing = 0;

    // Classifies the value at pos, after white space and comments. Throws PdfError for anything
    // that is no PDF value ("Unknown object encountered near ...") or that runs off the text.
    static PdfObjectMetaInfo at(std::string_view text, std::size_t pos);
};

// pos moved past white space (NUL, tab, LF, FF, CR, blank) and comments.
std::size_t skipPdfSpace(std::string_view text, std::size_t pos);
bool isPdfSpace(char c);
bool isPdfDelimiter(char c);

// An object reference "N G R" (or an object header "N G obj").
struct PdfRef {
    std::int64_t number = 0;
    int generation = 0;
    bool operator==(const PdfRef&) const = default;
    std::string text() const;  // "N G R"
};
// The reference the whole text is (blanks around allowed); nothing for any other text.
std::optional<PdfRef> parsePdfRef(std::string_view text);
// Every reference in an array text "[...]", in order; other elements are left out.
std::vector<PdfRef> referencesInArray(std::string_view arrayText);

// The entry of key (a name with its "/", matched whole) at the top level of the first dictionary
// in text: where the key starts and where its value starts and ends. Nothing when absent.
struct PdfEntry {
    std::size_t keyStart = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};
std::optional<PdfEntry> findPdfEntry(std::string_view text, std::string_view key);

// The text of key's value in the first dictionary of text; "" when the key is absent.
std::string valueOfKey(std::string_view dictionary, std::string_view key);
// Removes key and its value from the first dictionary of object; returns the value ("" when the
// key was absent).
std::string removeKey(std::string& object, std::string_view key);
// Inserts text right after the first "<<" of object; throws PdfError when it has none.
void insertEntry(std::string& object, std::string_view text);
// The whole names in a dictionary's top level, in order (for merging dictionaries).
std::vector<std::string> keysOf(std::string_view dictionary);
// The text between the outer "<<" and ">>" of a dictionary text (the whole text when it is none).
std::string_view dictionaryBody(std::string_view dictionary);

// The body of a literal string for text: "(", ")" and "\" escaped, NUL as "\000".
std::string makePdfString(std::string_view text);
// ASCII base-85 with "~>" at the end, a line feed after every 150 characters and at the end.
std::string encode85(std::string_view bytes);
// The inverse, for tests and checks; throws PdfError on bad input.
std::string decode85(std::string_view text);
// "0000001234 00000 n": offset right-aligned in ten digits.
std::string xrefEntry(std::int64_t offset);

// Locale-independent "%f" (six decimals).
std::string pdfReal(double value);

}  // namespace kinemo
