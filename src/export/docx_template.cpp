#include "export/docx_template.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include "export/docx_xml.h"

namespace kinemo {
namespace {

constexpr std::string_view kDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr std::string_view kStylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
constexpr std::string_view kSettingsType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr std::string_view kRelationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The namespaces the writer's elements use, declared on the root when the template lacks them.
constexpr std::pair<std::string_view, std::string_view> kNamespaces[] = {
    {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
};

constexpr std::string_view kDefaultSection =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" "
    "w:gutter=\"0\"/></w:sectPr>";

constexpr std::string_view kHeadingStyle =
    "<w:style w:type=\"paragraph\" w:styleId=\"%ID%\"><w:name w:val=\"heading 1\"/><w:next w:val=\"Normal\"/>"
    "<w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/>"
    "</w:pPr><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:b/><w:sz w:val=\"32\"/>"
    "<w:szCs w:val=\"32\"/></w:rPr></w:style>";

constexpr std::string_view kDefaultStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"60\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"100\"/></w:pPr></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";

constexpr std::string_view kDefaultSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:defaultTabStop w:val=\"708\"/><w:updateFields w:val=\"true\"/><w:compat>"
    "<w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
    "w:val=\"15\"/></w:compat></w:settings>";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string folderOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The relationships part that belongs to a part: "word/_rels/document.xml.rels".
std::string relationshipsOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + std::string(name) + ".rels";
}

// The part a relationship target names, relative to the source part's folder; ".." steps back.
std::string resolveTarget(std::string_view sourceFolder, std::string_view target) {
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                : std::string(sourceFolder) + std::string(target);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!pieces.empty()) pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& piece : pieces) out += (out.empty() ? "" : "/") + piece;
    return out;
}

// The target part of the first internal relationship whose type ends in typeTail; empty if none.
std::string relationshipTarget(const DocxPackage& package, std::string_view relsPart, std::string_view sourceFolder,
                               std::string_view typeTail) {
    const std::string* rels = package.part(relsPart);
    if (!rels) return {};
    std::size_t from = 0;
    while (auto tag = findStartTag(*rels, "Relationship", from)) {
        from = tag->end;
        const auto type = attributeOf(tag->text, "Type");
        const auto target = attributeOf(tag->text, "Target");
        const auto mode = attributeOf(tag->text, "TargetMode");
        if (type && target && !(mode && *mode == "External") && endsWith(*type, typeTail))
            return resolveTarget(sourceFolder, *target);
    }
    return {};
}

void insertBefore(std::string& xml, std::string_view closing, std::string_view addition) {
    const std::size_t at = xml.rfind(closing);
    if (at == std::string::npos) return;
    xml.insert(at, addition);
}

// A relationship id that the part does not use yet.
std::string freeId(std::string_view rels, std::string_view base) {
    std::string id(base);
    for (int n = 1; rels.find("\"" + id + "\"") != std::string_view::npos; ++n)
        id = std::string(base) + std::to_string(n);
    return id;
}

void addRelationship(DocxPackage& package, const std::string& relsPart, std::string_view type,
                     std::string_view target) {
    std::string rels = package.part(relsPart) ? *package.part(relsPart)
                                              : std::string(
                                                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                                                    "package/2006/relationships\"></Relationships>");
    const std::string id = freeId(rels, "rIdKinemo" + std::string(type));
    insertBefore(rels, "</Relationships>",
                 "<Relationship Id=\"" + id + "\" Type=\"" + std::string(kRelationshipBase) + std::string(type) +
                     "\" Target=\"" + std::string(target) + "\"/>");
    package.setPart(relsPart, std::move(rels));
}

void addOverride(DocxPackage& package, std::string_view part, std::string_view type) {
    std::string types = *package.part("[Content_Types].xml");
    insertBefore(types, "</Types>",
                 "<Override PartName=\"/" + std::string(part) + "\" ContentType=\"" + std::string(type) + "\"/>");
    package.setPart("[Content_Types].xml", std::move(types));
}

// The style id of the paragraph style named name (compared without case), or empty.
std::string styleIdNamed(std::string_view styles, std::string_view name) {
    std::size_t from = 0;
    while (auto style = findStartTag(styles, "w:style", from)) {
        from = style->end;
        const std::size_t end = findEndTag(styles, "w:style", *style);
        if (end == std::string_view::npos) break;
        const std::string_view body = styles.substr(style->end, end - style->end);
        const auto nameTag = findStartTag(body, "w:name");
        const auto value = nameTag ? attributeOf(nameTag->text, "w:val") : std::nullopt;
        const auto id = attributeOf(style->text, "w:styleId");
        if (value && id && lower(*value) == name) return std::string(*id);
    }
    return {};
}

int twipsAttribute(std::string_view tag, std::string_view name, int fallback, int lowest, int highest) {
    const auto value = attributeOf(tag, name);
    if (!value) return fallback;
    int v = 0;
    const char* first = value->data();
    if (!value->empty() && *first == '-') ++first;
    const auto [end, ec] = std::from_chars(first, value->data() + value->size(), v);
    if (ec != std::errc() || v < lowest || v > highest) return fallback;
    return v;
}

void readPageGeometry(WordTemplate& t) {
    const std::string_view sect = t.sectionProperties;
    if (auto size = findStartTag(sect, "w:pgSz")) {
        t.pageWidth = twipsAttribute(size->text, "w:w", t.pageWidth, 1440, 31680);
        t.pageHeight = twipsAttribute(size->text, "w:h", t.pageHeight, 1440, 31680);
    }
    if (auto margins = findStartTag(sect, "w:pgMar")) {
        t.marginLeft = twipsAttribute(margins->text, "w:left", t.marginLeft, 0, 31680);
        t.marginRight = twipsAttribute(margins->text, "w:right", t.marginRight, 0, 31680);
        t.marginTop = twipsAttribute(margins->text, "w:top", t.marginTop, 0, 31680);
        t.marginBottom = twipsAttribute(margins->text, "w:bottom", t.marginBottom, 0, 31680);
    }
    // Margins that leave no room fall back to the default page.
    if (t.textWidth() < 1440 || t.textHeight() < 1440) {
        const WordTemplate plain;
        t.pageWidth = plain.pageWidth;
        t.pageHeight = plain.pageHeight;
        t.marginLeft = plain.marginLeft;
        t.marginRight = plain.marginRight;
        t.marginTop = plain.marginTop;
        t.marginBottom = plain.marginBottom;
    }
}

std::string withNamespaces(std::string_view rootTag) {
    std::string tag(rootTag);
    const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    std::string additions;
    for (const auto& [prefix, uri] : kNamespaces)
        if (!attributeOf(tag, "xmlns:" + std::string(prefix)))
            additions += " xmlns:" + std::string(prefix) + "=\"" + std::string(uri) + "\"";
    tag.insert(tag.size() - (selfClosing ? 2 : 1), additions);
    if (selfClosing) tag.erase(tag.size() - 2, 1);
    return tag;
}

// The styles part, created when missing, with "heading 1" (and the contents entry style when
// present) found or added.
void prepareStyles(WordTemplate& t) {
    const std::string mainFolder = folderOf(t.mainPart);
    std::string stylesPart = relationshipTarget(t.package, t.relationshipsPart, mainFolder, "/styles");
    if (stylesPart.empty() || !t.package.hasPart(stylesPart)) {
        stylesPart = mainFolder + "styles.xml";
        if (!t.package.hasPart(stylesPart)) {
            t.package.setPart(stylesPart, std::string(kDefaultStyles));
            addOverride(t.package, stylesPart, kStylesType);
        }
        addRelationship(t.package, t.relationshipsPart, "styles", stylesPart.substr(mainFolder.size()));
    }
    std::string styles = *t.package.part(stylesPart);
    t.headingStyleId = styleIdNamed(styles, "heading 1");
    if (t.headingStyleId.empty()) {
        std::string id = "Heading1";
        for (int n = 2; styles.find("w:styleId=\"" + id + "\"") != std::string::npos; ++n)
            id = "KinemoHeading" + std::to_string(n);
        std::string style(kHeadingStyle);
        style.replace(style.find("%ID%"), 4, id);
        insertBefore(styles, "</w:styles>", style);
        t.headingStyleId = id;
        t.package.setPart(stylesPart, styles);
    }
    t.tocStyleId = styleIdNamed(styles, "toc 1");
}

// Fields, the table of contents among them, are brought up to date when the document opens.
void prepareSettings(WordTemplate& t) {
    const std::string mainFolder = folderOf(t.mainPart);
    std::string settingsPart = relationshipTarget(t.package, t.relationshipsPart, mainFolder, "/settings");
    if (settingsPart.empty() || !t.package.hasPart(settingsPart)) {
        settingsPart = mainFolder + "settings.xml";
        if (!t.package.hasPart(settingsPart)) {
            t.package.setPart(settingsPart, std::string(kDefaultSettings));
            addOverride(t.package, settingsPart, kSettingsType);
        }
        addRelationship(t.package, t.relationshipsPart, "settings", settingsPart.substr(mainFolder.size()));
    }
    std::string settings = *t.package.part(settingsPart);
    if (findStartTag(settings, "w:updateFields")) return;
    // The schema orders the settings: updateFields goes before the first of these.
    static constexpr std::string_view kLater[] = {"w:hdrShapeDefaults",
                                                  "w:footnotePr",
                                                  "w:endnotePr",
                                                  "w:compat",
                                                  "w:docVars",
                                                  "w:rsids",
                                                  "m:mathPr",
                                                  "w:attachedSchema",
                                                  "w:themeFontLang",
                                                  "w:clrSchemeMapping",
                                                  "w:doNotIncludeSubdocsInStats",
                                                  "w:doNotAutoCompressPictures",
                                                  "w:forceUpgrade",
                                                  "w:captions",
                                                  "w:readModeInkLockDown",
                                                  "w:smartTagType",
                                                  "sl:schemaLibrary",
                                                  "w:shapeDefaults",
                                                  "w:doNotEmbedSmartTags",
                                                  "w:decimalSymbol",
                                                  "w:listSeparator"};
    std::size_t at = std::string::npos;
    for (std::string_view name : kLater)
        if (auto tag = findStartTag(settings, name)) at = std::min(at, tag->begin);
    if (at == std::string::npos) at = settings.rfind("</w:settings>");
    if (at == std::string::npos) return;
    settings.insert(at, "<w:updateFields w:val=\"true\"/>");
    t.package.setPart(settingsPart, std::move(settings));
}

// The main part becomes a document, not a template; PNG pictures get their content type.
void prepareContentTypes(WordTemplate& t) {
    std::string types = *t.package.part("[Content_Types].xml");
    std::size_t from = 0;
    while (auto tag = findStartTag(types, "Override", from)) {
        from = tag->end;
        const auto name = attributeOf(tag->text, "PartName");
        const auto type = attributeOf(tag->text, "ContentType");
        if (!name || !type || resolveTarget("", *name) != t.mainPart || *type == kDocumentType) continue;
        const std::size_t at = types.find(*type, tag->begin);
        types.replace(at, type->size(), kDocumentType);
        break;
    }
    // The picture formats the document may hold.
    for (const auto& [extension, type] :
         {std::pair{"png", "image/png"}, std::pair{"jpeg", "image/jpeg"}, std::pair{"gif", "image/gif"}}) {
        bool known = false;
        from = 0;
        while (auto tag = findStartTag(types, "Default", from)) {
            from = tag->end;
            const auto ext = attributeOf(tag->text, "Extension");
            if (ext && lower(*ext) == extension) known = true;
        }
        if (!known)
            insertBefore(types, "</Types>",
                         "<Default Extension=\"" + std::string(extension) + "\" ContentType=\"" + type + "\"/>");
    }
    t.package.setPart("[Content_Types].xml", std::move(types));
}

}  // namespace

WordTemplate defaultWordTemplate() {
    WordTemplate t;
    DocxPackage& p = t.package;
    p.setPart("[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"png\" ContentType=\"image/png\"/>"
              "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
              "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                  std::string(kDocumentType) + "\"/><Override PartName=\"/word/styles.xml\" ContentType=\"" +
                  std::string(kStylesType) + "\"/><Override PartName=\"/word/settings.xml\" ContentType=\"" +
                  std::string(kSettingsType) + "\"/></Types>");
    p.setPart("_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  std::string(kRelationshipBase) + "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    p.setPart("word/_rels/document.xml.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  std::string(kRelationshipBase) + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                  std::string(kRelationshipBase) + "settings\" Target=\"settings.xml\"/></Relationships>");
    p.setPart("word/styles.xml", std::string(kDefaultStyles));
    p.setPart("word/settings.xml", std::string(kDefaultSettings));
    t.rootStartTag = withNamespaces("<w:document>");
    t.sectionProperties = std::string(kDefaultSection);
    prepareStyles(t);
    return t;
}

bool readWordTemplate(std::span<const std::uint8_t> bytes, WordTemplate& out, std::string& error) {
    WordTemplate t;
    if (!t.package.readZip(bytes, error)) return false;
    if (!t.package.hasPart("[Content_Types].xml")) {
        error = "the template is no Word document (it has no content types)";
        return false;
    }
    std::string main = relationshipTarget(t.package, "_rels/.rels", "", "/officeDocument");
    if (main.empty()) main = "word/document.xml";
    const std::string* document = t.package.part(main);
    if (!document) {
        error = "the template is no Word document (it has no main part)";
        return false;
    }
    t.mainPart = main;
    t.relationshipsPart = relationshipsOf(main);
    const std::string_view xml = *document;
    const auto root = findStartTag(xml, "w:document");
    const auto body = root ? findStartTag(xml, "w:body", root->end) : std::nullopt;
    const std::size_t bodyEnd = body ? findEndTag(xml, "w:body", *body) : std::string_view::npos;
    if (!root || root->selfClosing || !body || bodyEnd == std::string_view::npos) {
        error = "the template's main part holds no document body";
        return false;
    }
    t.rootStartTag = withNamespaces(root->text);
    const std::string_view inner = xml.substr(body->end, bodyEnd - body->end);
    // The body's own section properties are its last child.
    std::size_t last = std::string_view::npos;
    for (std::size_t from = 0; auto tag = findStartTag(inner, "w:sectPr", from);) {
        const std::size_t end = findEndTag(inner, "w:sectPr", *tag);
        if (end == std::string_view::npos) break;
        const std::size_t after = tag->selfClosing ? tag->end : end + std::string_view("</w:sectPr>").size();
        if (inner.find_first_not_of(" \t\r\n", after) == std::string_view::npos) last = tag->begin;
        from = after;
    }
    if (last != std::string_view::npos) {
        t.bodyContent = std::string(inner.substr(0, last));
        t.sectionProperties = std::string(inner.substr(last));
    } else {
        t.bodyContent = std::string(inner);
        t.sectionProperties = std::string(kDefaultSection);
    }
    readPageGeometry(t);
    // An empty relationships list written as one self-closing tag gets its end tag, so that
    // relationships can be added.
    if (const std::string* rels = t.package.part(t.relationshipsPart);
        rels && rels->find("</Relationships>") == std::string::npos) {
        if (auto tag = findStartTag(*rels, "Relationships"); tag && tag->selfClosing) {
            std::string open(tag->text.substr(0, tag->text.size() - 2));
            while (!open.empty() && open.back() == ' ') open.pop_back();
            std::string fixed = rels->substr(0, tag->begin) + open + "></Relationships>" + rels->substr(tag->end);
            t.package.setPart(t.relationshipsPart, std::move(fixed));
        }
    }
    prepareContentTypes(t);
    prepareStyles(t);
    prepareSettings(t);
    out = std::move(t);
    return true;
}

bool readWordTemplateFile(const std::filesystem::path& path, WordTemplate& out, std::string& error) {
    const std::string ext = lower(path.extension().string());
    if (ext == ".doc" || ext == ".dot") {
        error =
            "Templates in the binary Word format (.doc, .dot) cannot be read; please save the template as .docx "
            "or .dotx: " +
            path.string();
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > DocxPackage::kMaxTotalSize) {
        error = "Could not open for read file: " + path.string();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Could not open for read file: " + path.string();
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!readWordTemplate(bytes, out, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

}  // namespace kinemo
