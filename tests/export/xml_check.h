/*
 * parseXml yields an XmlDocument that owns the libxml2 tree and converts to false when the bytes
 * are not well formed. texts and count then evaluate XPath against that tree with entities
 * decoded, so tests compare what any reader would see.
 */
#pragma once
// Test helpers: XML parts checked and searched with libxml2, an independent parser.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>
#include <vector>

namespace kinemo::testing {

struct XmlDocument {
    // Owns the tree: xmlFreeDoc runs on destruction or reset, and null marks a failed parse.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc{nullptr, &xmlFreeDoc};
    explicit operator bool() const { return doc != nullptr; }

    // The text content of every node the XPath selects (prefixes w, wp, a, pic, wps, r, ct, rel).
    std::vector<std::string> texts(const std::string& path) const {
        std::vector<std::string> out;
        // A failed parse gives no matches rather than an error.
        if (!doc) return out;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                                 &xmlXPathFreeContext);
        const std::pair<const char*, const char*> spaces[] = {
            {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
            {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
            {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
            {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
            {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
            {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
            {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
            {"rel", "http://schemas.openxmlformats.org/package/2006/relationships"}};
        // Prefixes are bound here, not taken from the document, so paths work whatever prefixes a
        // part itself uses.
        for (const auto& [prefix, uri] : spaces) xmlXPathRegisterNs(context.get(), BAD_CAST prefix, BAD_CAST uri);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST path.c_str(), context.get()), &xmlXPathFreeObject);
        // An invalid path, or a result that is not a node set, such as the number from an XPath
        // count(), yields nothing.
        if (!result || !result->nodesetval) return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // Attributes give their value; elements give the joined text of all descendants, which
            // is how a whole table cell or paragraph compares as one string.
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return out;
    }
    // The number of nodes the path selects.
    std::size_t count(const std::string& path) const { return texts(path).size(); }
};

// The part parsed; empty when it is not well formed.
inline XmlDocument parseXml(const std::string& bytes) {
    XmlDocument d;
    // NONET blocks network fetches and the other two flags silence libxml2's messages, so a
    // malformed part just leaves a null tree.
    d.doc.reset(xmlReadMemory(bytes.data(), int(bytes.size()), "part.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    return d;
}

}  // namespace kinemo::testing
