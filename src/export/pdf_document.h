#pragma once
// A PDF template and the incremental update that adds objects to its pages. The template's bytes
// are kept unchanged; saving writes them followed by the new and changed objects, a cross-reference
// section (a table, or a stream when the template ends with one) and a trailer pointing back to the
// template's own. Objects are found through an index of every "N G obj" header (and of the objects
// inside object streams) built once when the template is read.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/pdf_values.h"

namespace kinemo {

// The bytes of the update as they are written, with the offsets of the objects in them.
class PdfUpdateWriter {
public:
    PdfUpdateWriter(std::int64_t base, std::int64_t firstNumber) : base_(base), next_(firstNumber) {}
    std::string out;
    // Offset in the whole output file of the next byte written.
    std::int64_t offset() const { return base_ + static_cast<std::int64_t>(out.size()); }
    // Starts a new object under the next free number: records its offset and writes its header.
    std::int64_t beginObject();
    // Starts a new revision of an existing object under its own number and generation.
    void beginObject(PdfRef existing);
    std::int64_t nextNumber() const { return next_; }
    struct Entry {
        std::int64_t number;
        std::int64_t offset;
        int generation;
        bool operator<(const Entry& o) const { return number < o.number; }
    };
    // Every object written, in writing order.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::int64_t base_;
    std::int64_t next_;
    std::vector<Entry> entries_;
};

// One object of the update. dictionary is the text before the stream data (for a stream it ends
// with "stream\n"); number is set when it was written.
class PdfObject {
public:
    PdfObject() = default;
    PdfObject(std::string dictionaryText, std::string stream = {})
        : dictionary(std::move(dictionaryText)), streamData(std::move(stream)) {}
    virtual ~PdfObject() = default;
    PdfObject(const PdfObject&) = delete;
    PdfObject& operator=(const PdfObject&) = delete;

    // Writes the object (and first whatever it refers to that is not written yet).
    virtual void write(PdfUpdateWriter& writer);
    // A widget that must be listed in the form's /Fields.
    virtual bool isFormField() const { return false; }

    std::string dictionary;
    std::string streamData;
    std::int64_t number = -1;
    bool listed = false;
    bool isAnnotation = false;
};
using PdfObjects = std::vector<std::unique_ptr<PdfObject>>;

// A page handed out for change: its dictionary, what it inherits, its content and annotation
// references and the elements added to it.
class PdfPage {
public:
    PdfRef ref;
    std::string dictionary;           // "<<...>>" without /Contents and /Annots
    std::vector<PdfRef> contents;     // existing content streams
    std::vector<PdfRef> annotations;  // existing annotations
    int rotation = 0;                 // /Rotate, inherited, in 0, 90, 180 or 270
    std::array<double, 4> cropBox{};  // /CropBox, else /MediaBox, inherited
    bool hasCropBox = false;
    PdfObjects elements;

    PdfObject& add(std::unique_ptr<PdfObject> element);
    // Writes the new elements, the content and annotation arrays and the page's new revision;
    // nothing when no element was added.
    void write(PdfUpdateWriter& writer);
    // Object numbers of the form fields written.
    std::vector<std::int64_t> fieldNumbers() const;
};

class PdfDocument {
public:
    // Reads "DefaultPdfStreamFilter" from the definitions.
    PdfDocument();

    // Reads the template file; throws PdfError with the user's message on any problem.
    void open(const std::string& path);
    // The same on bytes already in memory; name is used in messages.
    void openBytes(std::string bytes, const std::string& name);

    bool containsU3D() const;
    int pageCount() const { return static_cast<int>(pageRefs_.size()); }
    // The 0-based page, handed out once and kept for save; throws "Page not found".
    PdfPage& getPage(int index);
    // The document-level script written with the update and named in the catalog.
    void setDocumentScript(std::unique_ptr<PdfObject> script) { documentScript_ = std::move(script); }

    // Writes template and update to path through a temporary file in the same folder that is
    // renamed at the end; path must not name the template.
    void save(const std::string& path);
    // Template bytes and update, as save writes them.
    std::string saveToBytes();

    // The object "N G obj ... endobj" (newest revision); throws when it does not exist.
    std::string findObject(PdfRef ref) const;
    // The object's value (a dictionary with its "<<" and ">>", an array, ...), without stream.
    std::string objectValue(PdfRef ref) const;
    // objectValue without an outer "<<" ">>" pair.
    std::string objectContent(PdfRef ref) const;
    // A reference resolved to its object's value; any other value unchanged.
    std::string resolve(std::string_view value) const;
    // The references of a key's value: a reference to a stream (itself), to an array (its
    // elements) or an inline array. Throws for any other type.
    std::vector<PdfRef> getObjRefs(std::string_view dictionary, std::string_view key) const;
    bool exists(PdfRef ref) const;

    bool asciiFilter() const { return asciiFilter_; }
    const std::string& data() const { return data_; }
    const std::vector<PdfRef>& pageRefs() const { return pageRefs_; }

    // The trailer values (as text) and what the update builds on.
    std::string idValue, infoValue, encryptValue, rootValue;
    std::int64_t size = -1;
    std::int64_t prevXref = 0;
    bool xrefIsStream = false;
    int minorVersion = 0;

private:
    struct Located {
        std::size_t start = 0;        // of the header, or of the holding object stream
        std::size_t valueStart = 0;   // the value after "obj"
        std::size_t valueEnd = 0;     // before "stream" or "endobj"
        std::size_t streamStart = 0;  // stream data
        std::size_t streamEnd = 0;
        bool hasStream = false;
        int generation = 0;
        std::shared_ptr<const std::string> holder;  // decoded object stream for compressed objects
    };
    void indexObjects();
    void indexObjectStream(std::int64_t number, const Located& stream);
    const Located* locate(PdfRef ref) const;
    std::string_view valueText(const Located& at) const;
    std::string streamBytes(const Located& at) const;
    std::string buildUpdate();
    void readTrailers();
    void readPageTree();
    void readStartXref();
    std::string catalogForUpdate(PdfUpdateWriter& writer, const std::vector<std::int64_t>& fields);
    std::string mergedNames(std::string_view scriptRef) const;
    std::string mergedAcroForm(const std::vector<std::int64_t>& fields, PdfUpdateWriter& writer) const;
    void writeCrossReferences(PdfUpdateWriter& writer, std::int64_t catalogNumber);

    std::string name_;
    std::string data_;
    bool asciiFilter_ = false;
    std::map<std::int64_t, Located> objects_;
    std::vector<std::pair<std::size_t, std::string>> trailers_;  // position, dictionary
    std::vector<PdfRef> pageRefs_;
    std::vector<std::unique_ptr<PdfPage>> modifiedPages_;
    std::unique_ptr<PdfObject> documentScript_;
    PdfRef root_;
    bool opened_ = false;
};

}  // namespace kinemo
