#pragma once
// "Export to PDF with Template...", the part both faces share: the open guide written as a 3D
// annotation with its player into a page of a template, while the renderer holds still.
#include <string>

#include "export/pdf_export.h"

namespace kinemo {

class EngineSession;

// The poster is drawn by the session's running renderer at 500 x 500; without one, by
// fallbackPoster (none: a plain poster). Problems are reported; false when nothing was written.
bool exportSessionToPdf(EngineSession& session, const std::string& outputPath, const PdfExportChoices& choices,
                        const PosterPainter& fallbackPoster = {}, const PdfProgress& progress = {});

// The output name the dialog proposes: the document's path with ".pdf" in place of its extension.
std::string proposedPdfName(const std::string& documentPath);

}  // namespace kinemo
