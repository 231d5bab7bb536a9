#pragma once
// A printable Word document built on a template: headings, tables of picture and text cells,
// text boxes over the pictures and a table of contents at the start, written as an Office Open
// XML package. Texts come in as Windows-1252 and leave as UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/docx_template.h"
#include "export/rich_text_runs.h"

namespace kinemo {

// A text box laid over a picture; position and size in points from the picture's top left.
struct WordTextBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double margin = 2;  // inner margin on all four sides, points
    RichText text;
};

// Where cell pair k (from 1) of a table with p pairs per row lies: row and columns from 1.
struct CellPair {
    int row = 0;
    int pictureColumn = 0;
    int textColumn = 0;
};
CellPair cellPairOf(int k, int pairsPerRow);
// Rows of a table that holds count pairs, p per row.
int tableRows(int count, int pairsPerRow);

class WordDocument {
public:
    explicit WordDocument(WordTemplate base);

    // Appends a heading in the "heading 1" style; it becomes an entry of the table of contents.
    void addHeading(std::string_view text);
    // Appends an empty paragraph.
    void addParagraph();
    // Appends a table for count cell pairs, pairsPerRow per row (ceil(count / p) rows, 2p
    // columns, grey borders); the cells below fill it. No table for count 0.
    void addTable(int count, int pairsPerRow);
    // The width a picture in a cell of the last table takes, in points.
    double pictureWidth() const;
    // Fills the text cell of pair k (from 1) of the last table.
    void setTextCell(int k, const RichText& text);
    // Fills the picture cell of pair k with a PNG of pixelWidth x pixelHeight, scaled to the
    // cell's width at its aspect ratio, and the text boxes over it.
    void setPictureCell(int k, std::string png, int pixelWidth, int pixelHeight, const std::vector<WordTextBox>& boxes);
    // Puts a heading and a table of contents of every heading at the start of the document. The
    // entries are filled in now; the field is marked to be brought up to date when opened.
    void addTableOfContents(std::string_view heading);

    int pictureCount() const { return int(pictures_.size()); }
    const std::vector<std::string>& headings() const { return headingTexts_; }

    // The package with the main part, the pictures and their relationships.
    DocxPackage package() const;
    // Writes the package; see DocxPackage::writeZipFile.
    bool save(const std::filesystem::path& path, std::string& error) const;

private:
    struct Table {
        int count = 0;
        int pairsPerRow = 1;
        std::vector<std::string> cells;  // row-major, 2p per row
        std::vector<double> rowHeights;  // points, from the pictures in the row
    };
    struct Block {
        std::string xml;
        int table = -1;  // index in tables_ when the block is a table
    };
    struct Picture {
        std::string part;
        std::string relationship;
        std::string png;
    };

    std::string paragraphXml(const RichParagraph& paragraph);
    std::string runsXml(const RichText& text);
    std::string pictureXml(const std::string& relationship, double widthPoints, double heightPoints);
    std::string textBoxXml(const WordTextBox& box);
    std::string addPicturePart(std::string bytes, std::string_view extension = "png");
    std::string tableXml(const Table& table) const;
    int columnWidth(const Table& table) const;
    std::string tocXml(std::string_view heading);
    std::vector<int> estimatedPages(double contentsHeight) const;

    WordTemplate base_;
    std::vector<Block> blocks_;
    std::vector<Table> tables_;
    std::vector<Picture> pictures_;
    std::vector<std::string> headingTexts_;
    std::vector<std::string> headingBookmarks_;
    std::vector<std::size_t> headingBlocks_;
    std::string toc_;
    std::string relationshipPrefix_;
    int nextDrawingId_ = 10000;
    int nextBookmarkId_ = 9000;
};

}  // namespace kinemo
