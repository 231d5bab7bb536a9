/*
 * Opens a PDF template and appends an incremental update to it: the original bytes stay unchanged,
 * and new or replaced objects, a cross-reference section and a trailer are written after them.
 * openBytes indexes every "N G obj" header and the members of object streams, finds the newest
 * cross-reference section, merges the trailers and lists the pages in tree order. It must succeed
 * before getPage or buildUpdate, which checks opened_. getPage hands out editable PdfPage copies
 * kept in modifiedPages_. buildUpdate writes these pages, then the catalog with merged script
 * names and form fields, then cross references in the template's own form.
 */
#include "export/pdf_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/definitions.h"
#include "core/messages.h"

namespace kinemo {
namespace {

// A decoded object stream larger than this is refused: a small template cannot need it, and a
// crafted one must not exhaust the memory.
constexpr std::size_t kMaxDecodedStream = std::size_t(256) << 20;
// The deepest nesting that is followed in the page tree, in the ancestor walk from a page and in
// the script name tree; deeper parts are skipped.
constexpr int kMaxTreeDepth = 1000;
// Larger numbers are no objects any writer made; they would only overflow the numbering.
constexpr std::int64_t kMaxObjectNumber = 10'000'000'000LL;

// The entries sorted by number; an object written twice keeps its last revision only.
std::vector<PdfUpdateWriter::Entry> sortedEntries(std::vector<PdfUpdateWriter::Entry> entries) {
    std::stable_sort(entries.begin(), entries.end());
    // After sorting, repeats of a number sit next to each other; each later one overwrites the
    // earlier, so the cross-reference section gets one row per object.
    std::vector<PdfUpdateWriter::Entry> unique;
    for (const auto& e : entries) {
        if (!unique.empty() && unique.back().number == e.number)
            unique.back() = e;
        else
            unique.push_back(e);
    }
    return unique;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool keywordAt(std::string_view text, std::size_t pos, std::string_view word) {
    // The word matches only when a space, a delimiter or the end of the text follows it, so
    // "stream" is not found at the start of "streams".
    if (pos > text.size() || text.substr(pos, word.size()) != word) return false;
    const std::size_t after = pos + word.size();
    return after >= text.size() || isPdfSpace(text[after]) || isPdfDelimiter(text[after]);
}

template <class T>
bool parseInteger(std::string_view text, T& value) {
    // Leading and trailing PDF whitespace and a leading "+" are allowed, and anything else fails.
    // " 42 " gives 42, while "42 0 R" fails because text remains after the number.
    const std::size_t p = skipPdfSpace(text, 0);
    const char* first = text.data() + p;
    const char* last = text.data() + text.size();
    if (first < last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && skipPdfSpace(text, std::size_t(r.ptr - text.data())) == text.size();
}

// The numbers of an array text; other elements end the list.
std::vector<double> numbersInArray(std::string_view arrayText) {
    std::vector<double> values;
    std::size_t p = skipPdfSpace(arrayText, 0);
    // The text must start with "[". "[0 0 595 842]" gives four numbers, while "[0 0 /A 1]" stops
    // at the name and gives two.
    if (p >= arrayText.size() || arrayText[p] != '[') return values;
    ++p;
    for (;;) {
        p = skipPdfSpace(arrayText, p);
        if (p >= arrayText.size() || arrayText[p] == ']') break;
        const PdfObjectMetaInfo info = PdfObjectMetaInfo::at(arrayText, p);
        if (info.type != PdfType::Number && info.type != PdfType::Real) break;
        double v = 0;
        const char* first = arrayText.data() + info.start;
        if (*first == '+') ++first;
        std::from_chars(first, arrayText.data() + info.end, v);
        values.push_back(v);
        p = info.end;
    }
    return values;
}

// zlib inflate of a whole stream; false on damaged data or when it would exceed the limit.
bool inflateAll(std::string_view in, std::string& out) {
    // Zero-initialised, so zlib uses its default allocator.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), 0xffffffffu));
    char buffer[1 << 15];
    int rc = Z_OK;
    // Inflates in 32 KiB pieces appended to out. The loop ends at the end of the stream, on an
    // error, when the size limit is passed, or when all input is used up and the buffer was not
    // filled.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, sizeof buffer - z.avail_out);
        // Passing the limit forces an error code, so the function returns false.
        if (out.size() > kMaxDecodedStream) rc = Z_MEM_ERROR;
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    // Reaching the end of the stream succeeds. Input that runs out before the end succeeds only
    // when it produced some output.
    return rc == Z_STREAM_END || (rc == Z_OK && !out.empty());
}

// The key of a name-tree entry as bytes, for sorting: the string's escapes undone roughly.
std::string nameTreeKey(std::string_view text) {
    // Literal strings lose their parentheses, and each backslash keeps the next byte as it is, so
    // (a\)b) gives "a)b". Hex strings and other forms are compared as their raw text.
    std::string key;
    if (text.size() >= 2 && text.front() == '(') {
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\\' && i + 2 < text.size()) ++i;
            key += text[i];
        }
    } else {
        key = text;
    }
    return key;
}

}  // namespace

std::int64_t PdfUpdateWriter::beginObject() {
    // New objects get consecutive numbers from next_ and generation 0.
    const std::int64_t number = next_++;
    beginObject(PdfRef{number, 0});
    return number;
}

void PdfUpdateWriter::beginObject(PdfRef existing) {
    // The entry records the offset where the header is about to start, which is the offset the
    // cross-reference row must point to.
    entries_.push_back({existing.number, offset(), existing.generation});
    out += std::to_string(existing.number) + ' ' + std::to_string(existing.generation) + " obj\n";
}

void PdfObject::write(PdfUpdateWriter& writer) {
    // The object's number is known only once it is written; fieldNumbers relies on the number
    // being set here.
    number = writer.beginObject();
    writer.out += dictionary;
    if (!streamData.empty()) {
        writer.out += streamData;
        writer.out += "\nendstream";
    }
    writer.out += "\nendobj\n";
}

PdfObject& PdfPage::add(std::unique_ptr<PdfObject> element) {
    elements.push_back(std::move(element));
    return *elements.back();
}

void PdfPage::write(PdfUpdateWriter& writer) {
    // A page with no added elements writes nothing, so its original object stays in force.
    if (elements.empty()) return;
    std::string content = "[", annots = "[";
    // The existing content streams and annotations come first, so added content is drawn after the
    // original and added annotations follow the old ones.
    for (const PdfRef& r : contents) content += r.text() + ' ';
    for (const PdfRef& r : annotations) annots += r.text() + ' ';
    bool anyContent = !contents.empty();
    for (auto& element : elements) {
        element->write(writer);
        // Unlisted elements are written but referenced from neither array.
        if (!element->listed) continue;
        const std::string ref = std::to_string(element->number) + " 0 R ";
        if (element->isAnnotation) {
            annots += ref;
        } else {
            content += ref;
            anyContent = true;
        }
    }
    content += ']';
    annots += ']';
    // A page without content stays without; its annotations are listed all the same.
    std::string entries;
    // The Contents and Annots arrays are written as objects of their own. The page dictionary
    // comes last, under its existing reference, so the new cross-reference row for that number
    // points to this revision.
    if (anyContent) {
        writer.out += "\n\n";
        const std::int64_t n = writer.beginObject();
        writer.out += content + "\nendobj\n";
        entries += "/Contents " + std::to_string(n) + " 0 R ";
    }
    writer.out += "\n\n";
    const std::int64_t annotsNumber = writer.beginObject();
    writer.out += annots + "\nendobj\n";
    entries += "/Annots " + std::to_string(annotsNumber) + " 0 R ";
    std::string text = dictionary;
    insertEntry(text, entries);
    writer.out += "\n\n";
    writer.beginObject(ref);
    writer.out += text + "\nendobj\n";
}

std::vector<std::int64_t> PdfPage::fieldNumbers() const {
    // Only elements already written have a number of zero or more, so the list is complete only
    // after write.
    std::vector<std::int64_t> numbers;
    for (const auto& e : elements)
        if (e->isFormField() && e->number >= 0) numbers.push_back(e->number);
    return numbers;
}

// The flag is set only when the definition DefaultPdfStreamFilter reads "ASCII85Decode".
PdfDocument::PdfDocument() : asciiFilter_(getDefinitionString("DefaultPdfStreamFilter", "") == "ASCII85Decode") {}

void PdfDocument::open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A directory is refused explicitly, with the same message as a missing file.
    if (!in || std::filesystem::is_directory(path)) {
        reportMessage("PDF file not found: " + path, 3, true);
        throw PdfError("PDF file not found");
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() after the read catches read errors that happen partway through the file.
    if (in.bad()) {
        reportMessage("PDF file not found: " + path, 3, true);
        throw PdfError("PDF file not found");
    }
    openBytes(std::move(bytes), path);
}

void PdfDocument::openBytes(std::string bytes, const std::string& name) {
    // All state from a previous template is cleared first. opened_ becomes true only at the very
    // end, so a failed open leaves a document that buildUpdate refuses.
    opened_ = false;
    name_ = name;
    data_ = std::move(bytes);
    objects_.clear();
    trailers_.clear();
    pageRefs_.clear();
    modifiedPages_.clear();
    if (data_.size() < 8 || data_.compare(0, 4, "%PDF") != 0) {
        reportMessage("This is not a valid PDF file: " + name, 3, true);
        throw PdfError("Invalid PDF");
    }
    // The header reads "%PDF-M.m": byte 5 holds the major version and byte 6 holds the dot.
    const char major = data_[5];
    if ((major != '1' && major != '2') || data_[6] != '.') {
        reportMessage("Unexpected version of PDF file " + name, 3, true);
        throw PdfError("Invalid PDF");
    }
    std::size_t end = 7;
    while (end < data_.size() && isDigit(data_[end])) ++end;
    minorVersion = 0;
    std::from_chars(data_.data() + 7, data_.data() + end, minorVersion);
    // Minor versions are ranked on one scale: "%PDF-1.4" gives 4 and "%PDF-2.0" gives 10.
    if (major == '2') minorVersion += 10;  // 2.x ranks above every 1.x
    if (minorVersion < 6) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "PDF file %s was created with a too low Acrobat version number: %d. Trying to upgrade. "
                      "Upgrade may fail...",
                      name.c_str(), minorVersion + 2);
        logLine(line);
    }
    // The order matters: readTrailers takes the dictionaries of cross-reference streams from the
    // index, and the root and size it finds are checked right after.
    indexObjects();
    readStartXref();
    readTrailers();
    if (size < 0 || rootValue.empty()) throw PdfError("PDF parser error (mandatory trailer entry not found)");
    // Whitespace around the /Encrypt value is trimmed, so a value that is all spaces, or "null",
    // counts as not encrypted.
    std::string encrypt = encryptValue;
    while (!encrypt.empty() && isPdfSpace(encrypt.back())) encrypt.pop_back();
    encrypt.erase(0, skipPdfSpace(encrypt, 0));
    if (!encrypt.empty() && encrypt != "null") {
        reportMessage("The PDF template is encrypted. Insertion of additional information is not possible.", 3, true);
        throw PdfError("The PDF template is encrypted");
    }
    const auto root = parsePdfRef(rootValue);
    if (!root) throw PdfError("PDF parser error (mandatory trailer entry not found)");
    root_ = *root;
    // The root must resolve to a dictionary before the page tree is read from it.
    if (PdfObjectMetaInfo::at(objectValue(root_), 0).type != PdfType::Dictionary)
        throw PdfError("PDF parser error (catalog is no dictionary)");
    readPageTree();
    opened_ = true;
}

void PdfDocument::indexObjects() {
    const std::string_view d = data_;
    std::size_t p = 0;
    for (;;) {
        // Every "obj" in the file is a candidate. Walking backwards from it checks that it is the
        // keyword of an "N G obj" header.
        const std::size_t o = d.find("obj", p);
        if (o == std::string_view::npos) break;
        p = o + 3;
        // "N G obj" standing on its own: digits, space, digits, space, the keyword.
        if (o + 3 < d.size() && !isPdfSpace(d[o + 3]) && !isPdfDelimiter(d[o + 3])) continue;
        std::size_t q = o;
        // "endobj" is rejected here, since the byte before its "obj" is not a space.
        if (q == 0 || !isPdfSpace(d[q - 1])) continue;
        while (q > 0 && isPdfSpace(d[q - 1])) --q;
        const std::size_t genEnd = q;
        while (q > 0 && isDigit(d[q - 1])) --q;
        // Each number needs at least one digit, with whitespace between them. The object number
        // may follow a delimiter or stand at the very start of the file.
        if (q == genEnd || q == 0 || !isPdfSpace(d[q - 1])) continue;
        const std::size_t genStart = q;
        while (q > 0 && isPdfSpace(d[q - 1])) --q;
        const std::size_t numEnd = q;
        while (q > 0 && isDigit(d[q - 1])) --q;
        if (q == numEnd || (q > 0 && !isPdfSpace(d[q - 1]) && !isPdfDelimiter(d[q - 1]))) continue;
        std::int64_t number = 0;
        int generation = 0;
        // Numbers that fail to parse, or that exceed the object-number limit or a generation of
        // 65535, are not taken as headers.
        if (std::from_chars(d.data() + q, d.data() + numEnd, number).ec != std::errc() ||
            std::from_chars(d.data() + genStart, d.data() + genEnd, generation).ec != std::errc() ||
            number > kMaxObjectNumber || generation > 65535)
            continue;
        Located at;
        at.start = q;
        at.generation = generation;
        // Whatever follows a header must read; a template with damaged objects is refused, as
        // the update could otherwise change how its damaged parts read.
        const std::string header = std::to_string(number) + ' ' + std::to_string(generation) + " obj";
        PdfObjectMetaInfo value;
        try {
            value = PdfObjectMetaInfo::at(d, o + 3);
        } catch (const PdfError&) {
            throw PdfError("PDF parser error. Please check your PDF template file. Object " + header +
                           " cannot be read");
        }
        at.valueStart = value.start;
        at.valueEnd = value.end;
        const std::size_t after = skipPdfSpace(d, value.end);
        // Only a dictionary followed by "stream" has data. Moving p past that data keeps binary
        // bytes that happen to contain "obj" from being read as headers.
        if (value.type == PdfType::Dictionary && keywordAt(d, after, "stream")) {
            std::size_t s = after + 6;
            // An optional CR and then an optional LF after the keyword are stepped over; the data
            // start after them.
            if (s < d.size() && d[s] == '\r') ++s;
            if (s < d.size() && d[s] == '\n') ++s;
            std::size_t streamEnd = std::string_view::npos;
            const std::string lengthText = valueOfKey(d.substr(value.start, value.end - value.start), "/Length");
            std::int64_t length = -1;
            // A direct /Length must end exactly before "endstream". With data at 1000 and /Length
            // 50, the keyword must follow offset 1050 after optional whitespace.
            if (parseInteger(lengthText, length)) {
                const std::size_t e =
                    length >= 0 && std::uint64_t(length) <= d.size() - s ? s + std::size_t(length) : 0;
                if (e == 0 || !keywordAt(d, skipPdfSpace(d, e), "endstream"))
                    throw PdfError("PDF parser error. Please check your PDF template file. The stream of object " +
                                   header + " does not end where its length says");
                streamEnd = e;
            } else {
                // An indirect length: the data end before the first keyword.
                const std::size_t k = d.find("endstream", s);
                if (k == std::string_view::npos)
                    throw PdfError("PDF parser error. Please check your PDF template file. The stream of object " +
                                   header + " has no end");
                streamEnd = k;
                // The line end before "endstream" belongs to the syntax, not to the data, so it is
                // dropped.
                if (streamEnd > s && d[streamEnd - 1] == '\n') --streamEnd;
                if (streamEnd > s && d[streamEnd - 1] == '\r') --streamEnd;
            }
            at.hasStream = true;
            at.streamStart = s;
            at.streamEnd = streamEnd;
            p = streamEnd;
        } else {
            p = value.end;
        }
        objects_[number] = at;  // later in the file is newer
    }
    // Objects inside object streams, each ranked by the position of its stream.
    std::vector<std::pair<std::int64_t, Located>> streams;
    // The object streams are collected first, so that indexObjectStream, which adds to objects_,
    // does not change the map while it is being iterated.
    for (const auto& [number, at] : objects_)
        if (at.hasStream && valueOfKey(valueText(at), "/Type") == "/ObjStm") streams.emplace_back(number, at);
    for (const auto& [number, at] : streams) {
        try {
            indexObjectStream(number, at);
        } catch (const PdfError& e) {
            logLine("PdfDocument.indexObjects: object stream " + std::to_string(number) + " skipped: " + e.what());
        }
    }
}

void PdfDocument::indexObjectStream(std::int64_t number, const Located& stream) {
    const std::string_view dict = valueText(stream);
    // /N is the member count, and /First is the offset of the first member's value in the decoded
    // data. The header before that offset holds N pairs: an object number and an offset relative
    // to /First.
    std::int64_t count = 0, first = 0;
    if (!parseInteger(valueOfKey(dict, "/N"), count) || !parseInteger(valueOfKey(dict, "/First"), first) || count < 0 ||
        first < 0)
        throw PdfError("object stream without /N or /First");
    // Shared, so that each member's Located keeps the decoded text alive after this function
    // returns.
    auto decoded = std::make_shared<std::string>(streamBytes(stream));
    const std::string_view text = *decoded;
    if (std::uint64_t(first) > text.size()) throw PdfError("object stream shorter than its /First");
    std::vector<std::pair<std::int64_t, std::size_t>> members;
    std::size_t p = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t n = 0, offset = 0;
        for (std::int64_t* target : {&n, &offset}) {
            // A count larger than the decoded size cannot have that many header pairs, so it is
            // refused before the loop runs long.
            if (count > std::int64_t(text.size())) throw PdfError("object stream header damaged");
            p = skipPdfSpace(text, p);
            const std::size_t s = p;
            while (p < text.size() && isDigit(text[p])) ++p;
            if (p == s || std::from_chars(text.data() + s, text.data() + p, *target).ec != std::errc())
                throw PdfError("object stream header damaged");
        }
        // The value must lie inside the data: with /First 20 and offset 35, the member's value
        // starts at 55.
        if (std::uint64_t(offset) > text.size() - std::size_t(first))
            throw PdfError("object stream offset past its end");
        members.emplace_back(n, std::size_t(first) + std::size_t(offset));
    }
    for (const auto& [n, start] : members) {
        const auto existing = objects_.find(n);
        // A member loses to an object already indexed from a later position in the file, since
        // later means newer. A stream never indexes its own number.
        if (existing != objects_.end() && (existing->second.start > stream.start || n == number)) continue;
        PdfObjectMetaInfo value;
        try {
            value = PdfObjectMetaInfo::at(text, start);
        } catch (const PdfError&) {
            continue;
        }
        Located at;
        // The member ranks by its stream's position, just as a direct object ranks by its header's
        // position.
        at.start = stream.start;
        at.valueStart = value.start;
        at.valueEnd = value.end;
        at.holder = decoded;
        objects_[n] = at;
    }
}

std::string_view PdfDocument::valueText(const Located& at) const {
    // Members of object streams are read from their decoded text in holder; all other objects are
    // read from the file.
    const std::string_view source = at.holder ? std::string_view(*at.holder) : std::string_view(data_);
    return source.substr(at.valueStart, at.valueEnd - at.valueStart);
}

std::string PdfDocument::streamBytes(const Located& at) const {
    const std::string_view raw = std::string_view(data_).substr(at.streamStart, at.streamEnd - at.streamStart);
    const std::string_view dict = valueText(at);
    std::string filter = valueOfKey(dict, "/Filter");
    // Unfiltered data come back as they are. Only FlateDecode is decoded, alone or as a
    // one-element array and without /DecodeParms; anything else throws.
    if (filter.empty()) return std::string(raw);
    if (!valueOfKey(dict, "/DecodeParms").empty()) throw PdfError("stream with decoding parameters not supported");
    if (filter.front() == '[') {
        const std::size_t a = filter.find('/');
        const std::size_t b = filter.find('/', a + 1);
        if (a == std::string::npos || b != std::string::npos) throw PdfError("stream filter chain not supported");
        // "[/FlateDecode]" is reduced to "/FlateDecode"; an array with a second "/" was refused
        // above.
        filter = filter.substr(a, filter.find_first_of(" \t\r\n]", a) - a);
    }
    if (filter != "/FlateDecode") throw PdfError("stream filter not supported: " + filter);
    std::string out;
    if (!inflateAll(raw, out)) throw PdfError("stream data damaged");
    return out;
}

const PdfDocument::Located* PdfDocument::locate(PdfRef ref) const {
    const auto it = objects_.find(ref.number);
    // Only the newest revision of each number is indexed, so a reference with another generation
    // finds nothing.
    if (it == objects_.end() || it->second.generation != ref.generation) return nullptr;
    return &it->second;
}

bool PdfDocument::exists(PdfRef ref) const { return locate(ref) != nullptr; }

std::string PdfDocument::findObject(PdfRef ref) const {
    const Located* at = locate(ref);
    const std::string pattern = std::to_string(ref.number) + ' ' + std::to_string(ref.generation) + " obj";
    if (!at) {
        logLine("Object " + pattern + " not found");
        throw PdfError("PDF parser error (object not found)");
    }
    // Members of object streams have no header in the file, so one is built around their value.
    if (at->holder) return pattern + '\n' + std::string(valueText(*at)) + "\nendobj";
    const std::size_t from = at->hasStream ? at->streamEnd : at->valueEnd;
    const std::size_t end = data_.find("endobj", from);
    if (end == std::string::npos) {
        reportMessage("PDF parser error. Please check your PDF template file. Tag endobj not found while parsing " +
                          pattern + ".",
                      1, true);
        throw PdfError("PDF parser error (dictionary not found)");
    }
    // The text runs from the header through "endobj" inclusive, 6 being the length of that
    // keyword. The search starts after the value or the stream data, so that those bytes cannot
    // end it early.
    return data_.substr(at->start, end + 6 - at->start);
}

std::string PdfDocument::objectValue(PdfRef ref) const {
    const Located* at = locate(ref);
    if (!at) {
        logLine("Object content of " + ref.text() + " not found");
        throw PdfError("PDF parser error (object content not found)");
    }
    return std::string(valueText(*at));
}

std::string PdfDocument::objectContent(PdfRef ref) const { return std::string(dictionaryBody(objectValue(ref))); }

std::string PdfDocument::resolve(std::string_view value) const {
    // A reference is followed one level; any other value is returned as given.
    if (const auto ref = parsePdfRef(value)) return objectValue(*ref);
    return std::string(value);
}

// Accepts an array of references, null, or a reference to either a stream or an array; an absent
// key gives an empty list. A referenced stream becomes the only element, so "/Contents 5 0 R"
// naming a stream gives {5 0 R}.
std::vector<PdfRef> PdfDocument::getObjRefs(std::string_view dictionary, std::string_view key) const {
    const std::string value = valueOfKey(dictionary, key);
    if (value.empty()) return {};
    const PdfObjectMetaInfo info = PdfObjectMetaInfo::at(value, 0);
    if (info.type == PdfType::Array) return referencesInArray(value);
    if (info.type == PdfType::Null) return {};
    if (info.type == PdfType::Reference) {
        const auto ref = parsePdfRef(value);
        const Located* at = ref ? locate(*ref) : nullptr;
        if (!at) throw PdfError("PDF parser error (object not found)");
        if (at->hasStream) return {*ref};
        const std::string target(valueText(*at));
        const PdfObjectMetaInfo inner = PdfObjectMetaInfo::at(target, 0);
        if (inner.type == PdfType::Array) return referencesInArray(target);
        if (inner.type == PdfType::Null) return {};
        throw PdfError("Unexpected type " + std::string(pdfTypeName(inner.type)) + " for key " + std::string(key) +
                       " in getObjRefs");
    }
    // Any other type, such as a dictionary or a number, is refused.
    throw PdfError("Unexpected type " + std::string(pdfTypeName(info.type)) + " for key " + std::string(key) +
                   " in getObjRefs");
}

void PdfDocument::readStartXref() {
    // The last "startxref" in the file names the newest cross-reference section.
    const std::size_t at = data_.rfind("startxref");
    if (at == std::string::npos) throw PdfError("Could not find startxref in original PDF");
    const std::size_t p = skipPdfSpace(data_, at + 9);
    std::size_t e = p;
    while (e < data_.size() && (isDigit(data_[e]) || data_[e] == '-')) ++e;
    if (e == p) throw PdfError("Could not find startxref number in original PDF");
    if (std::from_chars(data_.data() + p, data_.data() + e, prevXref).ec != std::errc() || prevXref < 0)
        throw PdfError("Could not parse startxref number in original PDF");
    // The update builds on this section; a template whose pointer leads nowhere is refused
    // rather than extended into a file no reader can follow.
    if (std::uint64_t(prevXref) >= data_.size())
        throw PdfError("Could not find the cross-reference section named by startxref in original PDF");
    const std::size_t x = skipPdfSpace(data_, std::size_t(prevXref));
    // A classic table starts with the keyword "xref". Otherwise the offset must hold an object
    // whose dictionary has /Type /XRef. xrefIsStream chooses the form that writeCrossReferences
    // continues in.
    if (keywordAt(data_, x, "xref")) {
        xrefIsStream = false;
        return;
    }
    try {
        const PdfObjectMetaInfo header = PdfObjectMetaInfo::at(data_, x);
        if (header.type == PdfType::Object) {
            const PdfObjectMetaInfo dict = PdfObjectMetaInfo::at(data_, header.end);
            if (dict.type == PdfType::Dictionary &&
                valueOfKey(std::string_view(data_).substr(dict.start, dict.end - dict.start), "/Type") == "/XRef") {
                xrefIsStream = true;
                return;
            }
        }
    } catch (const PdfError&) {
    }
    throw PdfError("Could not find the cross-reference section named by startxref in original PDF");
}

void PdfDocument::readTrailers() {
    const std::string_view d = data_;
    // Every "trailer" keyword followed by a dictionary counts; text that fails to parse is passed
    // over.
    for (std::size_t p = d.find("trailer"); p != std::string_view::npos; p = d.find("trailer", p + 7)) {
        const std::size_t s = d.find("<<", p);
        if (s == std::string_view::npos) break;
        try {
            const PdfObjectMetaInfo dict = PdfObjectMetaInfo::at(d, s);
            if (dict.type == PdfType::Dictionary) trailers_.emplace_back(p, std::string(d.substr(s, dict.end - s)));
        } catch (const PdfError&) {
        }
    }
    for (const auto& [number, at] : objects_) {
        if (at.holder) continue;
        const std::string_view dict = valueText(at);
        // The dictionaries of cross-reference streams carry trailer keys too, and they are ranked
        // by their object's position.
        if (at.hasStream && valueOfKey(dict, "/Type") == "/XRef") trailers_.emplace_back(at.start, std::string(dict));
    }
    // Sorted by file position, so that the lookup can walk from newest to oldest.
    std::sort(trailers_.begin(), trailers_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The newest dictionary holding the key wins, unless an older one declares a larger /Size.
    // That older one then takes over, with a logged warning when its value differs. With equal
    // sizes the newer one stays. Example: newest /Size 20 with /Root 1 0 R and older /Size 25 with
    // /Root 7 0 R give 7 0 R.
    auto lookup = [this](std::string_view key) -> std::string {
        std::string best, latest;
        std::int64_t bestSize = -1;
        bool found = false;
        for (auto it = trailers_.rbegin(); it != trailers_.rend(); ++it) {
            const std::string value = valueOfKey(it->second, key);
            if (value.empty()) continue;
            std::int64_t s = -1;
            parseInteger(valueOfKey(it->second, "/Size"), s);
            if (!found) latest = value;
            if (!found || s > bestSize) {
                if (found && value != best) {
                    char line[1024];
                    std::snprintf(
                        line, sizeof line,
                        "Warning: Value %s for key %s found in dictionary %s, but dictionaries are not ordered "
                        "according to size, using dictionary with larger size",
                        value.substr(0, 200).c_str(), std::string(key).c_str(), it->second.substr(0, 300).c_str());
                    logLine(line);
                }
                best = value;
                bestSize = s;
                found = true;
            }
        }
        if (!found) logLine("Key " + std::string(key) + " not found in any " + "trailer");
        return best;
    };
    idValue = lookup("/ID");
    rootValue = lookup("/Root");
    infoValue = lookup("/Info");
    encryptValue = lookup("/Encrypt");
    const std::string sizeText = lookup("/Size");
    size = -1;
    // An absent, unparsable or negative /Size leaves -1, which openBytes refuses.
    if (!sizeText.empty() && (!parseInteger(sizeText, size) || size < 0)) size = -1;
}

void PdfDocument::readPageTree() {
    const std::string catalog = objectValue(root_);
    const auto pages = parsePdfRef(valueOfKey(catalog, "/Pages"));
    if (!pages) throw PdfError("PDF parser error (page tree not found)");
    // visited records node numbers, so a node reached a second time, as in a cyclic tree, is
    // logged and skipped.
    std::set<std::int64_t> visited{pages->number};
    // Depth-first in document order, with an explicit stack so that deep trees cost no stack.
    struct Level {
        std::vector<PdfRef> kids;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    auto kidsOf = [this](PdfRef node) {
        const std::string dict = objectValue(node);
        return referencesInArray(resolve(valueOfKey(dict, "/Kids")));
    };
    const std::string rootDict = objectValue(*pages);
    // A /Pages entry that is itself a page makes a one-page document.
    if (valueOfKey(rootDict, "/Type") == "/Page") {
        pageRefs_.push_back(*pages);
        return;
    }
    stack.push_back({kidsOf(*pages), 0});
    while (!stack.empty()) {
        // Each level keeps its kids and the index of the next one. Each kid's subtree is finished
        // before the next kid starts, so pages are listed in document order.
        Level& level = stack.back();
        if (level.next >= level.kids.size()) {
            stack.pop_back();
            continue;
        }
        const PdfRef kid = level.kids[level.next++];
        if (!visited.insert(kid.number).second) {
            logLine("PdfDocument.readPageTree: page tree node " + kid.text() + " met twice, skipped");
            continue;
        }
        const std::string dict = objectValue(kid);
        const std::string type = valueOfKey(dict, "/Type");
        // A node without /Type counts as an intermediate node when it has /Kids, and as a page
        // when it has none.
        const bool isPages = type == "/Pages" || (type.empty() && !valueOfKey(dict, "/Kids").empty());
        if (isPages) {
            // Beyond the depth limit, a subtree is reported and left out instead of being
            // followed.
            if (stack.size() >= std::size_t(kMaxTreeDepth)) {
                reportMessage("Maximum recursion level exceeded in getAllReferencesForKeyRecursively", 1, true);
                continue;
            }
            stack.push_back({kidsOf(kid), 0});
        } else if (type == "/Page" || type.empty()) {
            pageRefs_.push_back(kid);
        } else {
            // Nodes of any other type are reported and not listed as pages.
            reportMessage("unexpected kid in getAllReferencesForKeyRecursively: " + kid.text(), 1, true);
        }
    }
}

bool PdfDocument::containsU3D() const {
    // The exact spelling is tried first as a quick test; the loop then catches other spacings.
    if (data_.find("<</Type/Annot /Subtype/3D /3DD") != std::string::npos) return true;
    // The same annotation as other programs write it, with any spacing: a /Subtype whose value
    // is the name /3D.
    const std::string_view d = data_;
    for (std::size_t p = d.find("/Subtype"); p != std::string_view::npos; p = d.find("/Subtype", p + 8)) {
        const std::size_t v = skipPdfSpace(d, p + 8);
        // The name must end after "/3D", so "/3DD" is not counted.
        if (d.substr(v, 3) == "/3D" && (v + 3 >= d.size() || isPdfSpace(d[v + 3]) || isPdfDelimiter(d[v + 3])))
            return true;
    }
    return false;
}

PdfPage& PdfDocument::getPage(int index) {
    // index is zero-based; the message shows it one-based.
    if (index < 0 || index >= pageCount()) {
        char line[128];
        std::snprintf(line, sizeof line, "Page %d not found in PDF document", index + 1);
        reportMessage(line, 1, true);
        throw PdfError("Page not found");
    }
    const PdfRef ref = pageRefs_[std::size_t(index)];
    // A page already handed out is returned again, so all changes to it collect in one object.
    for (auto& page : modifiedPages_)
        if (page->ref == ref) return *page;
    auto page = std::make_unique<PdfPage>();
    page->ref = ref;
    page->dictionary = objectValue(ref);
    page->contents = getObjRefs(page->dictionary, "/Contents");
    page->annotations = getObjRefs(page->dictionary, "/Annots");
    // Contents and Annots are held in the lists, and PdfPage::write puts new entries back, so the
    // stored dictionary keeps neither key.
    removeKey(page->dictionary, "/Contents");
    removeKey(page->dictionary, "/Annots");
    // Rotation and boxes may sit on any ancestor in the page tree.
    std::string rotate, crop, media;
    std::set<std::int64_t> visited{ref.number};
    std::string node = page->dictionary;
    // Each attribute takes its value from the nearest node that has it, starting at the page. The
    // walk stops at a missing, absent or repeated parent.
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (rotate.empty()) rotate = resolve(valueOfKey(node, "/Rotate"));
        if (crop.empty()) crop = resolve(valueOfKey(node, "/CropBox"));
        if (media.empty()) media = resolve(valueOfKey(node, "/MediaBox"));
        const auto parent = parsePdfRef(valueOfKey(node, "/Parent"));
        if (!parent || !visited.insert(parent->number).second || !exists(*parent)) break;
        node = objectValue(*parent);
    }
    std::int64_t degrees = 0;
    // A real value such as "90.0" fails the integer parse, so it is read as a real and truncated.
    if (!rotate.empty() && !parseInteger(rotate, degrees)) {
        double real = 0;
        const std::size_t s = skipPdfSpace(rotate, 0);
        std::from_chars(rotate.data() + s, rotate.data() + rotate.size(), real);
        degrees = static_cast<std::int64_t>(real);
    }
    // Normalised to the range 0 to 359: -90 gives 270, and 450 gives 90.
    page->rotation = static_cast<int>(((degrees % 360) + 360) % 360);
    // The crop box is tried first. The media box is used only when the crop box is missing or is
    // not exactly four numbers.
    for (const std::string* box : {&crop, &media}) {
        if (box->empty()) continue;
        std::vector<double> values;
        try {
            values = numbersInArray(*box);
        } catch (const PdfError&) {
        }
        if (values.size() == 4) {
            // The corners are ordered, so [612 792 0 0] becomes {0, 0, 612, 792}.
            page->cropBox = {std::min(values[0], values[2]), std::min(values[1], values[3]),
                             std::max(values[0], values[2]), std::max(values[1], values[3])};
            page->hasCropBox = true;
            break;
        }
    }
    // Kept, so that later calls return this same page and buildUpdate writes it.
    modifiedPages_.push_back(std::move(page));
    return *modifiedPages_.back();
}

std::string PdfDocument::mergedNames(std::string_view scriptRef) const {
    // Starts from the catalog's /Names dictionary when it resolves to one, and from an empty
    // dictionary otherwise.
    std::string names = "<<>>";
    std::string catalog = objectValue(root_);
    const std::string value = valueOfKey(catalog, "/Names");
    if (!value.empty()) {
        std::string resolved = resolve(value);
        if (PdfObjectMetaInfo::at(resolved, 0).type == PdfType::Dictionary) names = std::move(resolved);
    }
    // The leaves of an existing script name tree, gathered so that ours joins them.
    std::vector<std::pair<std::string, std::string>> entries;
    // The old /JavaScript tree is taken out and rebuilt flat, with all of its leaves and ours in
    // one /Names array.
    const std::string scripts = removeKey(names, "/JavaScript");
    if (!scripts.empty()) {
        std::set<std::int64_t> visited;
        // pending pairs each node's text with its depth. Kids are pushed in reverse so they pop in
        // order, which keeps the leaves in tree order.
        std::vector<std::pair<std::string, int>> pending{{scripts, 0}};
        while (!pending.empty()) {
            auto [nodeText, depth] = pending.back();
            pending.pop_back();
            if (const auto ref = parsePdfRef(nodeText)) {
                // Each referenced node is visited once, and references to missing objects are
                // skipped.
                if (!visited.insert(ref->number).second || !exists(*ref)) continue;
                nodeText = objectValue(*ref);
            }
            if (depth > kMaxTreeDepth || PdfObjectMetaInfo::at(nodeText, 0).type != PdfType::Dictionary) continue;
            const std::string array = resolve(valueOfKey(nodeText, "/Names"));
            if (!array.empty() && array[0] == '[') {
                std::size_t p = 1;
                for (;;) {
                    p = skipPdfSpace(array, p);
                    if (p >= array.size() || array[p] == ']') break;
                    // The /Names array alternates keys and values; each pair is kept as text.
                    const PdfObjectMetaInfo key = PdfObjectMetaInfo::at(array, p);
                    const PdfObjectMetaInfo val = PdfObjectMetaInfo::at(array, key.end);
                    entries.emplace_back(array.substr(key.start, key.end - key.start),
                                         array.substr(val.start, val.end - val.start));
                    p = val.end;
                }
            }
            const std::string kids = resolve(valueOfKey(nodeText, "/Kids"));
            const auto refs = referencesInArray(kids);
            for (auto it = refs.rbegin(); it != refs.rend(); ++it) pending.emplace_back(it->text(), depth + 1);
        }
    }
    // Our key avoids the existing ones: when "(main)" is taken it becomes "(main1)", then
    // "(main2)".
    std::string ourKey = "(main)";
    for (int i = 1; std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == ourKey; }); ++i)
        ourKey = "(main" + std::to_string(i) + ")";
    entries.emplace_back(ourKey, "<</S/JavaScript/JS " + std::string(scriptRef) + ">>");
    // Entries are sorted by their byte keys; the stable sort keeps equal keys in the order they
    // were found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return nameTreeKey(a.first) < nameTreeKey(b.first); });
    std::string tree = "/JavaScript<</Names[";
    for (const auto& [k, v] : entries) tree += k + v;
    tree += "]>> ";
    insertEntry(names, tree);
    return names;
}

std::string PdfDocument::mergedAcroForm(const std::vector<std::int64_t>& fields, PdfUpdateWriter& writer) const {
    std::string form = "<<>>";
    const std::string catalog = objectValue(root_);
    // The form fields already listed stay first, and the new field numbers follow them. Existing
    // /DR fonts are kept. /Helv and /HeBo are added as new font objects only when missing, and a
    // default /DA is added only when none exists.
    const std::string value = valueOfKey(catalog, "/AcroForm");
    if (!value.empty()) {
        std::string resolved = resolve(value);
        if (PdfObjectMetaInfo::at(resolved, 0).type == PdfType::Dictionary) form = std::move(resolved);
    }
    std::string list = "[";
    const std::string existing = resolve(removeKey(form, "/Fields"));
    for (const PdfRef& r : referencesInArray(existing)) list += r.text() + ' ';
    for (std::int64_t n : fields) list += std::to_string(n) + " 0 R ";
    list += ']';
    std::string resources = resolve(removeKey(form, "/DR"));
    if (resources.empty() || PdfObjectMetaInfo::at(resources, 0).type != PdfType::Dictionary) resources = "<<>>";
    std::string fonts = resolve(removeKey(resources, "/Font"));
    if (fonts.empty() || PdfObjectMetaInfo::at(fonts, 0).type != PdfType::Dictionary) fonts = "<<>>";
    // The widgets' appearance strings name these two fonts.
    for (const auto& [key, base] : {std::pair{"/Helv", "Helvetica"}, std::pair{"/HeBo", "Helvetica-Bold"}}) {
        if (findPdfEntry(fonts, key)) continue;
        writer.out += '\n';
        const std::int64_t n = writer.beginObject();
        // The font object is written now, before the catalog that will refer to it through the
        // form.
        writer.out +=
            std::string("<</Type/Font/Subtype/Type1/BaseFont/") + base + "/Encoding/WinAnsiEncoding>>\nendobj\n";
        insertEntry(fonts, std::string(key) + ' ' + std::to_string(n) + " 0 R ");
    }
    insertEntry(resources, "/Font" + fonts + ' ');
    insertEntry(form, "/Fields" + list + "/DR" + resources + ' ');
    if (!findPdfEntry(form, "/DA")) insertEntry(form, "/DA(/Helv 0 Tf 0 g)");
    return form;
}

std::string PdfDocument::catalogForUpdate(PdfUpdateWriter& writer, const std::vector<std::int64_t>& fields) {
    std::string catalog = objectValue(root_);
    // The script object is written first, so its number is known for the name-tree entry.
    if (documentScript_) {
        writer.out += '\n';
        documentScript_->write(writer);
        const std::string names = mergedNames(std::to_string(documentScript_->number) + " 0 R");
        removeKey(catalog, "/Names");
        insertEntry(catalog, "/Names" + names + ' ');
    }
    if (!fields.empty()) {
        const std::string form = mergedAcroForm(fields, writer);
        removeKey(catalog, "/AcroForm");
        insertEntry(catalog, "/AcroForm" + form + ' ');
    }
    // 3D annotations need 1.6; a newer version, in the header or the catalog, stays.
    int version = minorVersion;
    const std::string current = valueOfKey(catalog, "/Version");
    if (current.size() >= 4 && current[0] == '/' && (current[1] == '1' || current[1] == '2') && current[2] == '.') {
        int minor = 0;
        std::from_chars(current.data() + 3, current.data() + current.size(), minor);
        version = std::max(version, current[1] == '2' ? minor + 10 : minor);
    }
    if (version < 6) {
        removeKey(catalog, "/Version");
        insertEntry(catalog, "/Version/1.6 ");
    }
    return catalog;
}

void PdfDocument::writeCrossReferences(PdfUpdateWriter& writer, std::int64_t catalogNumber) {
    (void)catalogNumber;
    std::string& out = writer.out;
    if (!xrefIsStream) {
        const auto entries = sortedEntries(writer.entries());
        out += '\n';
        const std::int64_t xrefOffset = writer.offset();
        out += "xref\n";
        // Entries are split into subsections of consecutive numbers: objects 3, 4, 5 and 9 give "3
        // 3" with three rows, then "9 1" with one.
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i + 1;
            while (j < entries.size() && entries[j].number == entries[j - 1].number + 1) ++j;
            out += std::to_string(entries[i].number) + ' ' + std::to_string(j - i) + '\n';
            for (; i < j; ++i) {
                std::string row = xrefEntry(entries[i].offset);
                // The generation, kept to at most five digits by the modulo, overwrites the part
                // of the row that ends at its sixteenth byte.
                const std::string generation = std::to_string(entries[i].generation % 100000);
                row.replace(16 - generation.size(), generation.size(), generation);
                out += row + "\r\n";
            }
        }
        // /Prev links to the template's newest section, so readers still find every older object.
        // /Size is one past the highest number used.
        out += "trailer\n<< /Size " + std::to_string(writer.nextNumber()) + " /Root " + rootValue + " /Prev " +
               std::to_string(prevXref);
        if (!infoValue.empty()) out += " /Info " + infoValue;
        if (!idValue.empty()) out += " /ID " + idValue;
        if (!encryptValue.empty()) out += " /Encrypt " + encryptValue;
        out += " \n>>\nstartxref\n" + std::to_string(xrefOffset) + '\n';
    } else {
        // A template read through a cross-reference stream is continued by one.
        out += '\n';
        const std::int64_t xrefOffset = writer.offset();
        // The stream's own object takes the next number and lists itself in its rows.
        const std::int64_t self = writer.nextNumber();
        auto written = writer.entries();
        written.push_back({self, xrefOffset, 0});
        const auto entries = sortedEntries(written);
        std::string index, rows;
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i + 1;
            while (j < entries.size() && entries[j].number == entries[j - 1].number + 1) ++j;
            index += std::to_string(entries[i].number) + ' ' + std::to_string(j - i) + ' ';
            for (; i < j; ++i) {
                // Each row is type 1, an 8-byte big-endian offset and a 2-byte generation,
                // matching /W[1 8 2]. An offset of 1000 gives six zero bytes followed by 03 and
                // E8.
                rows += '\1';
                for (int k = 7; k >= 0; --k)
                    rows += static_cast<char>((std::uint64_t(entries[i].offset) >> (8 * k)) & 0xff);
                rows += static_cast<char>((entries[i].generation >> 8) & 0xff);
                rows += static_cast<char>(entries[i].generation & 0xff);
            }
        }
        // This call takes self as its number, since nothing has been numbered since self was read.
        // /Size is read afterwards and so equals self + 1.
        writer.beginObject();
        out += "<</Type/XRef /Size " + std::to_string(writer.nextNumber()) + " /Root " + rootValue + " /Prev " +
               std::to_string(prevXref);
        if (!infoValue.empty()) out += " /Info " + infoValue;
        if (!idValue.empty()) out += " /ID " + idValue;
        // The rows are written unfiltered, so /Length is their byte count.
        out += " /W[1 8 2] /Index[" + index + "] /Length " + std::to_string(rows.size()) + ">>\nstream\n";
        out += rows;
        out += "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + '\n';
    }
    // Appended as a plain string: never through a format that would read its percent signs.
    out.append("%%EOF\n");
}

// The original bytes, unchanged, followed by the update.
std::string PdfDocument::saveToBytes() { return data_ + buildUpdate(); }

std::string PdfDocument::buildUpdate() {
    if (!opened_) throw PdfError("No PDF template opened");
    // New numbers start past both the trailers' /Size and the highest indexed object number.
    std::int64_t next = size;
    if (!objects_.empty()) next = std::max(next, objects_.rbegin()->first + 1);
    // The writer's offsets start at the template's length, because the update is appended after
    // it.
    PdfUpdateWriter writer(static_cast<std::int64_t>(data_.size()), next);
    writer.out += '\n';
    std::vector<std::int64_t> fields;
    // Pages are written first, because the catalog needs the numbers of their form fields.
    for (auto& page : modifiedPages_) {
        page->write(writer);
        const auto numbers = page->fieldNumbers();
        fields.insert(fields.end(), numbers.begin(), numbers.end());
    }
    const std::string catalog = catalogForUpdate(writer, fields);
    writer.out += "\n";
    // The catalog is rewritten under the root's own number, so the trailer's /Root still points at
    // it.
    writer.beginObject(root_);
    writer.out += catalog + "\nendobj\n";
    writeCrossReferences(writer, root_.number);
    return std::move(writer.out);
}

void PdfDocument::save(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Writing to the template is refused both when the two paths name the same existing file and
    // when they resolve to the same path.
    if (!name_.empty() && fs::exists(path, ec) && fs::equivalent(path, name_, ec))
        throw PdfError("The output file must not be the PDF template");
    if (!name_.empty()) {
        std::error_code first, second;
        const fs::path out = fs::weakly_canonical(path, first), in = fs::weakly_canonical(name_, second);
        if (!first && !second && !out.empty() && out == in)
            throw PdfError("The output file must not be the PDF template");
    }
    // Built whole before anything is written: a failure leaves no file behind.
    const std::string update = buildUpdate();
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden temporary name in the target's own folder; mkstemp replaces the XXXXXX. Using the
    // same folder lets the rename replace the target in one step.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Closes and removes the temporary file when one is still open, reports the failure and
    // throws. Callers that have already closed the file remove it themselves and pass -1.
    auto fail = [&](int fd) {
        if (fd >= 0) ::close(fd);
        if (fd >= 0) ::unlink(temp.c_str());
        reportMessage("Could not write to output file " + path + " is it already open?", 1, true);
        throw PdfError("Could not write to output file");
    };
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(fd);
    // The umask can only be read by setting it, so it is restored at once. The file then gets the
    // mode a newly created file would get, instead of the owner-only mode that mkstemp gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    auto writeAll = [fd](std::string_view bytes) {
        while (!bytes.empty()) {
            // A partial write continues with the rest, and an interrupted call is retried. Any
            // other error, or a write of zero bytes, fails.
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(std::size_t(n));
        }
        return true;
    };
    if (!writeAll(data_) || !writeAll(update)) fail(fd);
    // close can report write failures that were delayed, so the target is replaced only after a
    // clean close.
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        fail(-1);
    }
    // rename replaces any existing target in one step, so readers see either the old file or the
    // complete new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        fail(-1);
    }
}

}  // namespace kinemo
