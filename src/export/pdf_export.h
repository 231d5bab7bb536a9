#pragma once
// The PDF 3D export: the open scene as a U3D annotation with a small player (buttons, chapter
// list, text field and two scripts) added to one page of a user's PDF template.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo {

// Steps of an export as they are done (0 to 100), for a progress display.
using PdfProgress = std::function<void(int percent, std::string_view what)>;

struct PdfExportParameters {
    std::string templatePath;
    std::string u3dPath;
    std::string outputPath;
    std::string imagePath;  // raw RGB poster, top row first
    int pageIndex = 0;
    double x = 0, y = 0;           // lower-left corner of the placement, points
    double width = 0, height = 0;  // the 3D window, points
    int rotation = 0;
    int imageWidth = 500, imageHeight = 500;
    bool enableInteraction = false;
};

class PdfExport {
public:
    PdfExportParameters parameters;
    // Opens the template, adds the animation to the page and saves the output. Throws PdfError
    // with the user's message; the output is then not written.
    void run(const PdfProgress& progress = {});
};

// The choices of the export dialog, in millimetres and with a 1-based page.
struct PdfExportChoices {
    std::string templatePath;
    double x = 10, y = 10, width = 100, height = 100;
    int page = 1;
    int rotation = 0;
    bool enableInteraction = false;
    std::string exportDirectory;

    // The dialog's fields as the settings give them.
    static PdfExportChoices fromSettings();
    // Stores the choices and outputDirectory in the preferences and writes them at once.
    void store(std::string_view outputDirectory) const;
};

// Draws the scene into width × height RGB bytes, top row first; false when it cannot draw.
using PosterPainter = std::function<bool(int width, int height, std::vector<std::uint8_t>& rgb)>;

// The scene side of the export: U3D file and poster in a private temporary folder, then the
// export. Problems are reported ("Exception in pdfExport: ..."); false when nothing was written.
bool exportPdf(const std::string& outputPath, const PdfExportChoices& choices, const PosterPainter& poster,
               const PdfProgress& progress = {});

inline constexpr double kPointsPerMillimetre = 2.83464;

}  // namespace kinemo
