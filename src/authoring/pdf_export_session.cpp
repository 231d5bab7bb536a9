#include "authoring/pdf_export_session.h"

#include <optional>

#include "authoring/engine_session.h"
#include "core/messages.h"
#include "render/renderer.h"

namespace kinemo {

bool exportSessionToPdf(EngineSession& session, const std::string& outputPath, const PdfExportChoices& choices,
                        const PosterPainter& fallbackPoster, const PdfProgress& progress) {
    if (!session.hasDocument()) {
        reportMessage("No Scene Available", 3, true);
        return false;
    }
    session.checkViewpoints();
    // Writing the description plays every chapter through: the render thread must not play or
    // draw meanwhile. It may still draw the poster on request while paused.
    Renderer* renderer = session.renderer();
    const bool running = renderer && renderer->isRunning();
    std::optional<RendererPause> pause;
    if (running) pause.emplace(*renderer);
    PosterPainter poster = fallbackPoster;
    if (running) {
        poster = [renderer](int width, int height, std::vector<std::uint8_t>& rgb) {
            PixelImage image;
            if (!renderer->capture(image, width, height) || image.cols != width || image.rows != height) return false;
            // Read-back rows run bottom to top; PDF pictures begin with the top row.
            rgb.resize(std::size_t(width) * std::size_t(height) * 3);
            for (int row = 0; row < height; ++row) {
                const std::uint8_t* src = image.bytes() + std::size_t(height - 1 - row) * std::size_t(width) * 4;
                std::uint8_t* dst = rgb.data() + std::size_t(row) * std::size_t(width) * 3;
                for (int col = 0; col < width; ++col)
                    for (int k = 0; k < 3; ++k) dst[col * 3 + k] = src[col * 4 + k];
            }
            return true;
        };
    }
    return exportPdf(outputPath, choices, poster, progress);
}

std::string proposedPdfName(const std::string& documentPath) {
    if (documentPath.empty()) return "guide.pdf";
    const std::size_t slash = documentPath.find_last_of("/\\");
    const std::size_t dot = documentPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return documentPath + ".pdf";
    return documentPath.substr(0, dot) + ".pdf";
}

}  // namespace kinemo
