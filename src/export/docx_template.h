#pragma once
// The base of an exported Word document: a user's .docx or .dotx template, whose styles,
// headers, footers and page setup are kept, or a plain default package. Reading a template
// finds what the writer needs in it and makes sure it has a "heading 1" style.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "export/docx_package.h"

namespace kinemo {

struct WordTemplate {
    DocxPackage package;
    std::string mainPart = "word/document.xml";
    std::string relationshipsPart = "word/_rels/document.xml.rels";
    // The start tag of the main part's root element, with every namespace the writer uses.
    std::string rootStartTag;
    // The template's body content before its last section properties, kept in the document.
    std::string bodyContent;
    // The body's closing section properties (page size, margins, header and footer references).
    std::string sectionProperties;
    std::string headingStyleId;
    std::string tocStyleId;  // empty when the template has no "toc 1" style
    // Page geometry in twips.
    int pageWidth = 11906;
    int pageHeight = 16838;
    int marginLeft = 1417;
    int marginRight = 1417;
    int marginTop = 1417;
    int marginBottom = 1134;

    int textWidth() const { return pageWidth - marginLeft - marginRight; }
    int textHeight() const { return pageHeight - marginTop - marginBottom; }
};

// The package a document without template starts from: A4, Arial, a "heading 1" style.
WordTemplate defaultWordTemplate();

// Reads a template from its bytes. False with error set when it is no Word package. A missing
// "heading 1" style is added to its styles, a missing styles part created.
bool readWordTemplate(std::span<const std::uint8_t> bytes, WordTemplate& out, std::string& error);

// Reads the template file. The binary ".doc" and ".dot" formats of another program cannot be
// read and are refused with a message saying so; other names are read by their content.
bool readWordTemplateFile(const std::filesystem::path& path, WordTemplate& out, std::string& error);

}  // namespace kinemo
