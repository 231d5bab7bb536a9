#include "render/text_drawing.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/image_files.h"
#include "text/markup.h"

namespace kinemo {
namespace {

PixelImage greyPicture(int width, int height) {
    PixelImage image;
    image.cols = width;
    image.rows = height;
    image.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    auto* bytes = const_cast<std::uint8_t*>(image.bytes());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        bytes[i * 4] = bytes[i * 4 + 1] = bytes[i * 4 + 2] = 60;
        bytes[i * 4 + 3] = 255;
    }
    return image;
}

// Pixel (x, y) counted from the top left, as the picture is seen.
std::array<int, 4> seen(const PixelImage& image, int x, int y) { return image.rgba(image.rows - 1 - y, x); }

// The baseline's pixels, rows bottom to top like the renderer's; empty when there is none.
std::vector<std::uint8_t> readBaseline(const std::string& path, int width, int height) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (int(png.width) != width || int(png.height) != height ||
        !png_image_finish_read(&png, nullptr, rgba.data(), -int(width) * 4, nullptr))
        return {};
    return rgba;
}

const char* const kMarkup =
    "<kmxPARAGRAPH alignment = \"Center\"><kmxFONT dweffects = \"Bold\" height = \"240\">Step </kmxFONT>"
    "<kmxMETA_CIRCLE sizex = \"300\" sizey = \"300\" name = \"1\"></kmxMETA_CIRCLE>\r\n</kmxPARAGRAPH>"
    "<kmxPARAGRAPH numbering = \"True\"><kmxFONT crColor = \"ff\">red</kmxFONT> and <kmxFONT dweffects = \"Italic\">"
    "italic</kmxFONT></kmxPARAGRAPH>\r\n<kmxFONT offset = \"-60\">low</kmxFONT> "
    "<kmxMETA_SQUARE sizex = \"300\" sizey = \"300\" name = \"2\"></kmxMETA_SQUARE>";

TEST(TextDrawing, AreasAreDrawnAsTheirBaselineShowsThem) {
    PixelImage image = greyPicture(240, 160);
    TextAreaPicture area;
    area.x = 60;
    area.y = 20;
    area.width = 160;
    area.height = 110;
    area.anchorX = 20;
    area.anchorY = 150;
    area.text = parseMarkup(kMarkup);
    TextAreaPicture outside = area;
    outside.x = 230;
    outside.y = -40;
    drawTextAreas(image, {area, outside});

    // The box is white inside, framed, and the leader line leaves from its corner.
    EXPECT_EQ(seen(image, 200, 120), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_LT(seen(image, 60, 70)[0], 100);
    EXPECT_EQ(seen(image, 5, 5), (std::array<int, 4>{60, 60, 60, 255}));
    EXPECT_LT(seen(image, 40, 85)[0], 60);

    const std::string baseline = std::string(KINEMO_TEST_DATA) + "/render/text_areas.png";
    const std::vector<std::uint8_t> expected = readBaseline(baseline, image.cols, image.rows);
    if (expected.empty()) {
        writePngFile(baseline, image.cols, image.rows, image.bytes());
        FAIL() << "no baseline: written to " << baseline;
    }
    long different = 0;
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(expected[i + c]) - int(image.bytes()[i + c])));
        if (d > 48) ++different;
    }
    // Font hinting may move a few glyph edges; the layout may not.
    EXPECT_LT(different, long(image.pixels.size() / 100)) << "see " << baseline;
}

TEST(TextDrawing, EmptyTextsAndDegenerateSizesDrawWithoutHarm) {
    PixelImage image = greyPicture(8, 8);
    TextAreaPicture area;
    area.width = 0;
    area.height = -5;
    area.anchorX = 1.0e12;
    drawTextAreas(image, {area});
    const PixelImage text = drawFormattedText(parseMarkup("a\r\n\r\nb"), 1, 1);
    EXPECT_EQ(text.cols, 1);
    EXPECT_EQ(text.pixels.size(), 1u);
}

}  // namespace
}  // namespace kinemo
