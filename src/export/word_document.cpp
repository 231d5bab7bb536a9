#include "export/word_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "export/docx_xml.h"

namespace kinemo {
namespace {

constexpr double kEmuPerPoint = 12700;
constexpr int kCellMarginTwips = 108;                 // left and right inside every cell
constexpr std::string_view kBorderColour = "808080";  // 8421504

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(std::llround(value)));
    return buffer;
}

std::string emu(double points) { return number(std::max(0.0, points) * kEmuPerPoint); }

std::string rgbHex(std::uint32_t bgr) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", unsigned(bgr & 0xFF), unsigned((bgr >> 8) & 0xFF),
                  unsigned((bgr >> 16) & 0xFF));
    return buffer;
}

// A value taken as it stood in the template's XML (entities unresolved) written back into a
// double-quoted attribute: only a double quote from a single-quoted original needs escaping.
std::string asAttribute(std::string_view raw) {
    std::string out;
    for (char c : raw) out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

std::string plainRun(std::string_view text) {
    return "<w:r><w:t xml:space=\"preserve\">" + xmlText(text) + "</w:t></w:r>";
}

}  // namespace

CellPair cellPairOf(int k, int pairsPerRow) {
    CellPair pair;
    pair.row = (k - 1) / pairsPerRow + 1;
    pair.pictureColumn = ((k - 1) % pairsPerRow) * 2 + 1;
    pair.textColumn = pair.pictureColumn + 1;
    return pair;
}

int tableRows(int count, int pairsPerRow) { return count <= 0 ? 0 : (count + pairsPerRow - 1) / pairsPerRow; }

WordDocument::WordDocument(WordTemplate base) : base_(std::move(base)) {
    const std::string* rels = base_.package.part(base_.relationshipsPart);
    relationshipPrefix_ = "rIdKinemoPicture";
    while (rels && rels->find(relationshipPrefix_) != std::string::npos) relationshipPrefix_ += "X";
    // Drawings and bookmarks the template's body holds keep their ids; ours count on above them.
    auto highest = [&](std::string_view element, int floor) {
        int top = floor;
        std::size_t from = 0;
        while (auto tag = findStartTag(base_.bodyContent, element, from)) {
            from = tag->end;
            const auto id = attributeOf(tag->text, element == "wp:docPr" ? "id" : "w:id");
            int value = 0;
            if (id && std::from_chars(id->data(), id->data() + id->size(), value).ec == std::errc() && value >= top &&
                value < 1000000000)
                top = value + 1;
        }
        return top;
    };
    nextDrawingId_ = highest("wp:docPr", nextDrawingId_);
    nextBookmarkId_ = highest("w:bookmarkStart", nextBookmarkId_);
}

void WordDocument::addHeading(std::string_view text) {
    const int id = nextBookmarkId_++;
    const std::string bookmark = "_TocKinemo" + std::to_string(headingTexts_.size() + 1);
    headingTexts_.emplace_back(text);
    headingBookmarks_.push_back(bookmark);
    headingBlocks_.push_back(blocks_.size());
    blocks_.push_back({"<w:p><w:pPr><w:pStyle w:val=\"" + asAttribute(base_.headingStyleId) +
                           "\"/></w:pPr><w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + bookmark +
                           "\"/>" + plainRun(text) + "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/></w:p>",
                       -1});
}

void WordDocument::addParagraph() { blocks_.push_back({"<w:p/>", -1}); }

void WordDocument::addTable(int count, int pairsPerRow) {
    if (count <= 0) return;
    Table table;
    table.count = count;
    table.pairsPerRow = std::max(1, pairsPerRow);
    table.cells.assign(std::size_t(tableRows(count, table.pairsPerRow) * 2 * table.pairsPerRow), "<w:p/>");
    table.rowHeights.assign(std::size_t(tableRows(count, table.pairsPerRow)), 20.0);
    tables_.push_back(std::move(table));
    blocks_.push_back({{}, int(tables_.size()) - 1});
    // Word joins tables that touch; a paragraph keeps them apart.
    addParagraph();
}

int WordDocument::columnWidth(const Table& table) const { return base_.textWidth() / (2 * table.pairsPerRow); }

double WordDocument::pictureWidth() const {
    if (tables_.empty()) return 0;
    return double(columnWidth(tables_.back()) - 2 * kCellMarginTwips) / 20.0;
}

void WordDocument::setTextCell(int k, const RichText& text) {
    if (tables_.empty()) return;
    Table& table = tables_.back();
    if (k < 1 || k > table.count) return;
    const CellPair pair = cellPairOf(k, table.pairsPerRow);
    table.cells[std::size_t((pair.row - 1) * 2 * table.pairsPerRow + pair.textColumn - 1)] = runsXml(text);
}

void WordDocument::setPictureCell(int k, std::string png, int pixelWidth, int pixelHeight,
                                  const std::vector<WordTextBox>& boxes) {
    if (tables_.empty() || pixelWidth <= 0 || pixelHeight <= 0) return;
    Table& table = tables_.back();
    if (k < 1 || k > table.count) return;
    const double width = pictureWidth();
    const double height = double(pixelHeight) * width / double(pixelWidth);
    const std::string relationship = addPicturePart(std::move(png));
    std::string cell = "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>" + pictureXml(relationship, width, height);
    for (const WordTextBox& box : boxes) {
        WordTextBox placed = box;
        // Boxes stay over the picture.
        placed.width = std::min(placed.width, width);
        placed.height = std::min(placed.height, height);
        placed.left = std::clamp(placed.left, 0.0, std::max(0.0, width - placed.width - 1));
        placed.top = std::clamp(placed.top, 0.0, std::max(0.0, height - placed.height));
        cell += textBoxXml(placed);
    }
    cell += "</w:p>";
    const CellPair pair = cellPairOf(k, table.pairsPerRow);
    table.cells[std::size_t((pair.row - 1) * 2 * table.pairsPerRow + pair.pictureColumn - 1)] = std::move(cell);
    double& rowHeight = table.rowHeights[std::size_t(pair.row - 1)];
    rowHeight = std::max(rowHeight, height + 6);
}

std::string WordDocument::addPicturePart(std::string png, std::string_view extension) {
    const std::size_t n = pictures_.size() + 1;
    Picture picture;
    picture.part = "media/kinemo_picture" + std::to_string(n) + "." + std::string(extension);
    picture.relationship = relationshipPrefix_ + std::to_string(n);
    picture.png = std::move(png);
    pictures_.push_back(std::move(picture));
    return pictures_.back().relationship;
}

std::string WordDocument::pictureXml(const std::string& relationship, double widthPoints, double heightPoints) {
    const std::string id = std::to_string(nextDrawingId_++);
    const std::string cx = emu(widthPoints), cy = emu(heightPoints);
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
           "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"" +
           id + "\" name=\"Picture " + id + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
           relationship +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
           "</a:graphic></wp:inline></w:drawing></w:r>";
}

std::string WordDocument::textBoxXml(const WordTextBox& box) {
    const std::string id = std::to_string(nextDrawingId_++);
    const std::string cx = emu(box.width), cy = emu(box.height), inset = emu(box.margin);
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"" +
           id +
           "\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"column\"><wp:posOffset>" +
           emu(box.left) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" +
           emu(box.top) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
           "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" + id +
           "\" name=\"Text Box " + id +
           "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr "
           "txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFFFFF\"/>"
           "</a:solidFill><a:ln w=\"6350\"><a:solidFill><a:srgbClr val=\"808080\"/></a:solidFill></a:ln></wps:spPr>"
           "<wps:txbx><w:txbxContent>" +
           runsXml(box.text) + "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" wrap=\"square\" lIns=\"" + inset +
           "\" tIns=\"" + inset + "\" rIns=\"" + inset + "\" bIns=\"" + inset +
           "\" anchor=\"t\"><a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
           "</w:drawing></w:r>";
}

std::string WordDocument::runsXml(const RichText& text) {
    std::string out;
    for (const RichParagraph& p : text) out += paragraphXml(p);
    return out.empty() ? "<w:p/>" : out;
}

std::string WordDocument::paragraphXml(const RichParagraph& paragraph) {
    std::string out = "<w:p><w:pPr>";
    if (paragraph.bullet) out += "<w:ind w:left=\"360\" w:hanging=\"360\"/>";
    if (paragraph.alignment == RichAlignment::Right) out += "<w:jc w:val=\"right\"/>";
    if (paragraph.alignment == RichAlignment::Center) out += "<w:jc w:val=\"center\"/>";
    out += "</w:pPr>";
    if (paragraph.bullet) out += "<w:r><w:t>\xE2\x80\xA2</w:t></w:r><w:r><w:tab/></w:r>";
    for (const RichRun& run : paragraph.runs) {
        std::string props = "<w:rPr><w:rFonts w:ascii=\"" + xmlText(run.face) + "\" w:hAnsi=\"" + xmlText(run.face) +
                            "\" w:cs=\"" + xmlText(run.face) + "\"/>";
        if (run.bold) props += "<w:b/>";
        if (run.italic) props += "<w:i/>";
        if (run.strikeout) props += "<w:strike/>";
        props += "<w:color w:val=\"" + rgbHex(run.colour) + "\"/>";
        if (run.offsetPoints != 0) props += "<w:position w:val=\"" + number(run.offsetPoints * 2) + "\"/>";
        const std::string half = number(std::clamp(run.sizePoints, 1.0, 1638.0) * 2);
        props += "<w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half + "\"/>";
        if (run.underline) props += "<w:u w:val=\"single\"/>";
        props += "</w:rPr>";
        if (!run.png.empty()) {
            const std::string relationship = addPicturePart(run.png, run.pictureExtension);
            std::string picture = pictureXml(relationship, run.widthPoints, run.heightPoints);
            picture.insert(std::string_view("<w:r>").size(), props);
            out += picture;
            continue;
        }
        // Tabs are elements of their own in a run.
        std::string body;
        std::size_t start = 0;
        while (start <= run.text.size()) {
            std::size_t tab = run.text.find('\t', start);
            if (tab == std::string::npos) tab = run.text.size();
            if (tab > start)
                body += "<w:t xml:space=\"preserve\">" + xmlText(run.text.substr(start, tab - start)) + "</w:t>";
            if (tab < run.text.size()) body += "<w:tab/>";
            start = tab + 1;
        }
        if (!body.empty()) out += "<w:r>" + props + body + "</w:r>";
    }
    return out + "</w:p>";
}

std::string WordDocument::tableXml(const Table& table) const {
    const int columns = 2 * table.pairsPerRow;
    const int width = columnWidth(table);
    const std::string w = std::to_string(width);
    std::string border;
    for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        border += "<w:" + std::string(side) + " w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"" +
                  std::string(kBorderColour) + "\"/>";
    std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(width * columns) +
                      "\" w:type=\"dxa\"/><w:tblBorders>" + border +
                      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"" +
                      std::to_string(kCellMarginTwips) + "\" w:type=\"dxa\"/><w:right w:w=\"" +
                      std::to_string(kCellMarginTwips) + "\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    for (int c = 0; c < columns; ++c) out += "<w:gridCol w:w=\"" + w + "\"/>";
    out += "</w:tblGrid>";
    const int rows = tableRows(table.count, table.pairsPerRow);
    for (int r = 0; r < rows; ++r) {
        out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
        for (int c = 0; c < columns; ++c)
            out += "<w:tc><w:tcPr><w:tcW w:w=\"" + w + "\" w:type=\"dxa\"/></w:tcPr>" +
                   table.cells[std::size_t(r * columns + c)] + "</w:tc>";
        out += "</w:tr>";
    }
    return out + "</w:tbl>";
}

// The page each heading lands on, for the contents as written before the first update: the
// blocks flow down pages of the template's text height, table rows do not split and a heading
// keeps with the first row after it.
std::vector<int> WordDocument::estimatedPages(double contentsHeight) const {
    constexpr double kHeading = 36, kParagraph = 14;
    const double pageHeight = base_.textHeight() / 20.0;
    int page = 1;
    double y = contentsHeight;
    auto place = [&](double h) {
        if (y > 0 && y + h > pageHeight) {
            ++page;
            y = 0;
        }
        // What is higher than a page runs over onto the following ones.
        y += h;
        while (y > pageHeight) {
            ++page;
            y -= pageHeight;
        }
    };
    auto firstRowAfter = [&](std::size_t b) {
        for (std::size_t n = b + 1; n < blocks_.size() && n <= b + 2; ++n)
            if (blocks_[n].table >= 0) {
                const Table& t = tables_[std::size_t(blocks_[n].table)];
                return t.rowHeights.empty() ? 0.0 : t.rowHeights.front() + kParagraph;
            }
        return 0.0;
    };
    std::vector<int> pages;
    std::size_t nextHeading = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        if (block.table >= 0) {
            for (double h : tables_[std::size_t(block.table)].rowHeights) place(h);
            continue;
        }
        if (nextHeading < headingBlocks_.size() && headingBlocks_[nextHeading] == b) {
            const double together = kHeading + firstRowAfter(b);
            if (y > 0 && y + together > pageHeight) {
                ++page;
                y = 0;
            }
            pages.push_back(page);
            ++nextHeading;
            place(kHeading);
        } else {
            place(kParagraph);
        }
    }
    return pages;
}

void WordDocument::addTableOfContents(std::string_view heading) {
    // The contents' own heading is a heading like the others and so one of the entries.
    headingTexts_.insert(headingTexts_.begin(), std::string(heading));
    headingBookmarks_.insert(headingBookmarks_.begin(), "_TocKinemo0");
    std::vector<int> pages = estimatedPages(36 + 17.0 * double(headingTexts_.size()) + 14);
    pages.insert(pages.begin(), 1);
    const int id = nextBookmarkId_++;
    std::string out = "<w:p><w:pPr><w:pStyle w:val=\"" + asAttribute(base_.headingStyleId) +
                      "\"/></w:pPr><w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"_TocKinemo0\"/>" +
                      plainRun(heading) + "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/></w:p>";
    const std::string style =
        base_.tocStyleId.empty() ? std::string() : "<w:pStyle w:val=\"" + asAttribute(base_.tocStyleId) + "\"/>";
    const std::string tabs = "<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"" +
                             std::to_string(base_.textWidth()) + "\"/></w:tabs>";
    for (std::size_t i = 0; i < headingTexts_.size(); ++i) {
        out += "<w:p><w:pPr>" + style + tabs + "</w:pPr>";
        if (i == 0)
            out +=
                "<w:r><w:fldChar w:fldCharType=\"begin\" w:dirty=\"true\"/></w:r><w:r><w:instrText "
                "xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar "
                "w:fldCharType=\"separate\"/></w:r>";
        const std::string& bookmark = headingBookmarks_[i];
        out += "<w:hyperlink w:anchor=\"" + bookmark + "\" w:history=\"1\">" + plainRun(headingTexts_[i]) +
               "<w:r><w:tab/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
               "xml:space=\"preserve\"> PAGEREF " +
               bookmark + " \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" +
               std::to_string(i < pages.size() ? pages[i] : 1) +
               "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink></w:p>";
    }
    out += "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    toc_ = std::move(out);
}

DocxPackage WordDocument::package() const {
    DocxPackage package = base_.package;
    std::string body = base_.rootStartTag + "<w:body>" + toc_ + base_.bodyContent;
    for (const Block& block : blocks_)
        body += block.table >= 0 ? tableXml(tables_[std::size_t(block.table)]) : block.xml;
    body += base_.sectionProperties + "</w:body></w:document>";
    package.setPart(base_.mainPart, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body);

    const std::size_t slash = base_.mainPart.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base_.mainPart.substr(0, slash + 1);
    std::string rels = package.part(base_.relationshipsPart)
                           ? *package.part(base_.relationshipsPart)
                           : std::string(
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                 "relationships\"></Relationships>");
    std::string added;
    for (const Picture& picture : pictures_) {
        package.setPart(folder + picture.part, picture.png);
        added += "<Relationship Id=\"" + picture.relationship +
                 "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
                 picture.part + "\"/>";
    }
    const std::size_t end = rels.rfind("</Relationships>");
    if (end != std::string::npos) rels.insert(end, added);
    package.setPart(base_.relationshipsPart, std::move(rels));
    return package;
}

bool WordDocument::save(const std::filesystem::path& path, std::string& error) const {
    return package().writeZipFile(path, error);
}

}  // namespace kinemo
