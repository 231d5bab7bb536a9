/*
 * Runs the PDF 3D export in two layers. exportPdf writes the current scene as a U3D file and a
 * 500×500 RGB poster into an ExportFolder, turns the dialog's millimetres into points and its page
 * into a 0-based index, and hands these to PdfExport::run. run checks the parameters, opens the
 * template, refuses one that already holds U3D, has addAnimation build the elements on the chosen
 * page, and saves the output. Progress flows through step. Each std::exception thrown inside
 * exportPdf becomes a reported message and a false result, and the folder's destructor removes the
 * temporary files on either path.
 */
#include "export/pdf_export.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/definitions.h"
#include "core/messages.h"
#include "core/paths.h"
#include "export/pdf_document.h"
#include "export/pdf_elements.h"
#include "export/u3d_writer.h"
#include "scene/scene.h"

namespace kinemo {
namespace {

// The status is always shown. The callback is called only when one was given, since calling an
// empty std::function throws bad_function_call.
void step(const PdfProgress& progress, int percent, std::string_view what) {
    showStatus(what);
    if (progress) progress(percent, what);
}

// The stream state is read after close, so a failure to open, to write or to flush on close all
// give false.
bool writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A folder of its own for one export, inside the user's private temporary folder, removed with
// everything in it when the export ends.
class ExportFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so it needs the
    // writable buffer from pattern.data(). When base is empty or mkdtemp fails, path_ stays empty,
    // and exportPdf treats that as an error.
    ExportFolder() {
        const std::string base = privateTemporaryDirectory();
        if (base.empty()) return;
        std::string pattern = base + "/pdf-export-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    // Removal errors go into ignored, so the destructor does not throw while an export exception
    // is unwinding.
    ~ExportFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // Copying is refused so that two objects can never remove the same folder.
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

// All four paths are checked before the template is opened, so a missing one fails without reading
// any file. The percentages 10, 30, 60, 95 and 100 continue the 2 and 5 that exportPdf reports
// first.
void PdfExport::run(const PdfProgress& progress) {
    const PdfExportParameters& p = parameters;
    if (p.templatePath.empty()) throw PdfError("No PDF template specified");
    if (p.u3dPath.empty()) throw PdfError("No U3D file specified");
    if (p.outputPath.empty()) throw PdfError("No output destination specified");
    if (p.imagePath.empty()) throw PdfError("No initial image specified");
    step(progress, 10, "Starting PDF Export...");
    PdfDocument doc;
    doc.open(p.templatePath);
    step(progress, 30, "   ...Source document opend");
    // The user sees this message here, and the throw then makes exportPdf report "Exception in
    // pdfExport: Cannot handle PDF file type" as well.
    if (doc.containsU3D()) {
        reportMessage(
            "PDF template already contains an U3D object. Please start with a PDF template without U3D "
            "objects.",
            3, true);
        throw PdfError("Cannot handle PDF file type");
    }
    PdfPage& page = doc.getPage(p.pageIndex);
    PdfAnimationPlacement placement;
    placement.u3dPath = p.u3dPath;
    placement.imagePath = p.imagePath;
    placement.x = p.x;
    placement.y = p.y;
    placement.rotation = p.rotation;
    placement.width = p.width;
    placement.height = p.height;
    placement.imageWidth = p.imageWidth;
    placement.imageHeight = p.imageHeight;
    placement.enableInteraction = p.enableInteraction;
    // Text output is taken from the definitions rather than from the parameters. Streams are
    // ASCII85-encoded exactly when the template's asciiFilter says so.
    placement.showText = getDefinitionBool("PdfTextOutputEnabled", true);
    placement.ascii85 = doc.asciiFilter();
    // The document takes over the document-level script that addAnimation returns, for its
    // catalog. This must happen before save.
    doc.setDocumentScript(addAnimation(page, placement));
    step(progress, 60, "   ...Animaton added");
    doc.save(p.outputPath);
    step(progress, 95, "   ...Document saved");
    step(progress, 100, "Inserted animation successfully");
}

// Position, size, page and rotation use the layered getters with the dialog's defaults. The page
// is stored as a float and rounded, so 2.6 becomes page 3.
PdfExportChoices PdfExportChoices::fromSettings() {
    PdfExportChoices c;
    Definitions& prefs = preferencesFile();
    c.templatePath = prefs.getString("PdfTemplateFileName", "");
    c.enableInteraction = prefs.getBool("PdfEnable3dInteraction", false);
    c.x = getLayeredFloat(prefs, "PdfExportU3dWindowX", 10.0f);
    c.y = getLayeredFloat(prefs, "PdfExportU3dWindowY", 10.0f);
    c.width = getLayeredFloat(prefs, "PdfExportU3dWindowWidth", 100.0f);
    c.height = getLayeredFloat(prefs, "PdfExportU3dWindowHeight", 100.0f);
    c.page = static_cast<int>(std::lround(getLayeredFloat(prefs, "PdfExportU3dWindowPage", 1.0f)));
    c.rotation = getLayeredLong(prefs, "PdfExportU3dWindowRotation", 0);
    c.exportDirectory = getLayeredString(prefs, "PdfExportDirectory", "");
    return c;
}

// Neither rotation nor this object's exportDirectory is written. The directory stored is the
// outputDirectory argument.
void PdfExportChoices::store(std::string_view outputDirectory) const {
    Definitions& prefs = preferencesFile();
    prefs.setFloat("PdfExportU3dWindowX", static_cast<float>(x));
    prefs.setFloat("PdfExportU3dWindowY", static_cast<float>(y));
    prefs.setFloat("PdfExportU3dWindowWidth", static_cast<float>(width));
    prefs.setFloat("PdfExportU3dWindowHeight", static_cast<float>(height));
    prefs.setFloat("PdfExportU3dWindowPage", static_cast<float>(page));
    prefs.setString("PdfTemplateFileName", templatePath);
    prefs.setBool("PdfEnable3dInteraction", enableInteraction);
    prefs.setString("PdfExportDirectory", outputDirectory);
    prefs.writeFile();
}

bool exportPdf(const std::string& outputPath, const PdfExportChoices& choices, const PosterPainter& poster,
               const PdfProgress& progress) {
    Scene* scene = currentScene();
    if (!scene) {
        reportMessage("No Scene Available", 3, true);
        return false;
    }
    try {
        ExportFolder folder;
        // Without the folder no temporary file can be written, so the export stops before doing
        // any work.
        if (folder.path().empty()) throw PdfError("No private temporary folder for the export");
        // The template is checked before the scene is written: a wrong template fails at once.
        std::error_code ec;
        // equivalent is asked only when both files exist. This catches an output path that reaches
        // the template under another name.
        if (std::filesystem::exists(outputPath, ec) && std::filesystem::exists(choices.templatePath, ec) &&
            std::filesystem::equivalent(outputPath, choices.templatePath, ec))
            throw PdfError("The output file must not be the PDF template");
        step(progress, 2, "Writing the U3D file...");
        U3dExportOptions options;
        // The U3D background takes the three components of the scene's sky colour.
        for (int i = 0; i < 3; ++i) options.xml.background[i] = scene->skyColor[i];
        const std::string u3d = folder.path() + "/out.u3d";
        if (!writeU3DFile(u3d, options)) throw PdfError("Could not write U3D file");

        step(progress, 5, "Drawing the poster...");
        constexpr int size = 500;
        std::vector<std::uint8_t> rgb;
        // A missing painter, a failed draw or a buffer whose size is not 500·500·3 = 750000 bytes
        // all lead to a uniform poster of 0xe0 bytes, so the export carries on.
        if (!poster || !poster(size, size, rgb) || rgb.size() != std::size_t(size) * size * 3) {
            logLine("exportPdf: the scene could not be drawn; the poster stays plain");
            rgb.assign(std::size_t(size) * size * 3, 0xe0);
        }
        const std::string raw = folder.path() + "/Scene.raw";
        // The raw poster is required; if it cannot be written, the export stops.
        if (!writeBytes(raw, {reinterpret_cast<const char*>(rgb.data()), rgb.size()}))
            throw PdfError("Image not found: " + raw);
        char header[96];
        std::snprintf(header, sizeof header, "P5\n# Exported by Brevalonix Kinemo\n%d %d\n%d\n", size, size, 255);
        std::string pgm = header;
        for (std::size_t i = 0; i < rgb.size(); i += 3) pgm += static_cast<char>(rgb[i]);
        writeBytes(folder.path() + "/test.pgm", pgm);

        PdfExport exporter;
        PdfExportParameters& p = exporter.parameters;
        p.templatePath = choices.templatePath;
        p.u3dPath = u3d;
        p.outputPath = outputPath;
        p.imagePath = raw;
        // The dialog's page is 1-based and run's index is 0-based. Millimetres become points by
        // the factor 2.83464, so 100 mm gives 283.464 points.
        p.pageIndex = choices.page - 1;
        p.x = choices.x * kPointsPerMillimetre;
        p.y = choices.y * kPointsPerMillimetre;
        p.width = choices.width * kPointsPerMillimetre;
        p.height = choices.height * kPointsPerMillimetre;
        p.rotation = choices.rotation;
        // The poster size given to run must match the 500×500 buffer written above.
        p.imageWidth = size;
        p.imageHeight = size;
        p.enableInteraction = choices.enableInteraction;
        // If run throws, true is never returned and the catch below reports the message.
        exporter.run(progress);
        return true;
    } catch (const std::exception& e) {
        reportMessage(std::string("Exception in pdfExport: ") + e.what(), 1, true);
        return false;
    }
}

}  // namespace kinemo
