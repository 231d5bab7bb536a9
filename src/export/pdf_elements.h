#pragma once
// The objects the 3D export adds to a template page: pictures, the two scripts, the U3D stream,
// the 3D annotation and the player's form fields, each filling a fixed object text, and the
// placement that lays them out on a possibly rotated page.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/pdf_document.h"

namespace kinemo {

// Where an element lies: corner and size in points in the layout frame, turned by rotation
// degrees about the page origin.
struct PdfElementLocation {
    double x = 0, y = 0;
    int rotation = 0;
    double scale = 1;
    double width = 0, height = 0;

    std::pair<double, double> rotatePoint(double px, double py) const;
    std::string rectText() const;    // the turned corner and size: "x y x+w y+h"
    std::string bboxText() const;    // unturned "x y x+w y+h"
    std::string matrixText() const;  // "cos sin -sin cos 0 0", whole numbers
};

// Replaces every placeholder in text in one pass, trying longer names first so that a name that
// begins another ("KVX_A", "KVX_AP") never takes its place; values are not searched again.
std::string fillPdfTemplate(std::string_view text, std::vector<std::pair<std::string, std::string>> values);

// The built-in pictures and scripts by their resource number (1324 to 1330); throws PdfError
// "Could not load PDF resource" for another number.
std::string_view pdfResource(int id);
inline constexpr int kResetPicture = 1324, kPlayToStopPicture = 1325, kPlayPicture = 1326, kStopPicture = 1327,
                     kEnablePicture = 1328, kControllerScript = 1329, kDocumentScript = 1330;

// An image XObject and the form that draws it into the display size; number is the form's.
class PdfImage : public PdfObject {
public:
    PdfImage(double width, double height, int pixelWidth, int pixelHeight, int rotation, int resourceId, bool stretch);
    PdfImage(double width, double height, int pixelWidth, int pixelHeight, int rotation, std::string path, bool raw,
             bool stretch);
    void write(PdfUpdateWriter& writer) override;
    std::int64_t imageNumber = -1;

private:
    PdfElementLocation form_;
    int pixelWidth_, pixelHeight_;
    int resourceId_ = 0;
    std::string path_;
    bool raw_ = false;
    bool stretch_;
};

// A JavaScript program as a stream object.
class PdfScriptStream : public PdfObject {
public:
    // showText false silences the player's text output; ascii85 encodes the stream.
    PdfScriptStream(int resourceId, bool showText, bool ascii85);
    void write(PdfUpdateWriter& writer) override;

private:
    std::string text_;
    bool ascii85_;
};

// The U3D data, read whole when made (a file shorter than its header says is refused).
class PdfU3DStream : public PdfObject {
public:
    PdfU3DStream(const std::string& path, PdfScriptStream& controller, bool ascii85);
    void write(PdfUpdateWriter& writer) override;
    const std::string& bytes() const { return data_; }

private:
    std::string data_;
    PdfScriptStream& controller_;
    bool ascii85_;
};

class Pdf3DAnnot : public PdfObject {
public:
    Pdf3DAnnot(const PdfElementLocation& location, PdfRef page, PdfU3DStream& u3d, PdfImage& poster,
               bool enableInteraction);
    void write(PdfUpdateWriter& writer) override;

private:
    PdfElementLocation location_;
    PdfRef page_;
    PdfU3DStream& u3d_;
    PdfImage& poster_;
    bool interaction_;
};

class PdfButton : public PdfObject {
public:
    PdfButton(const PdfElementLocation& location, PdfRef page, std::string action, std::string label,
              PdfImage& picture);
    void write(PdfUpdateWriter& writer) override;
    bool isFormField() const override { return true; }

private:
    PdfElementLocation location_;
    PdfRef page_;
    std::string action_, label_;
    PdfImage& picture_;
};

// The list box and the text field: a widget with a white appearance form of its own.
class PdfListbox : public PdfObject {
public:
    PdfListbox(const PdfElementLocation& location, PdfRef page, std::string action, std::string name);
    void write(PdfUpdateWriter& writer) override;
    bool isFormField() const override { return true; }

private:
    PdfElementLocation location_;
    PdfRef page_;
    std::string action_, name_;
};

class PdfTextBox : public PdfObject {
public:
    PdfTextBox(const PdfElementLocation& location, PdfRef page, std::string name);
    void write(PdfUpdateWriter& writer) override;
    bool isFormField() const override { return true; }

private:
    PdfElementLocation location_;
    PdfRef page_;
    std::string name_;
};

struct PdfAnimationPlacement {
    std::string u3dPath;
    std::string imagePath;  // raw RGB poster
    double x = 0, y = 0;    // lower-left corner of the whole placement, points
    int rotation = 0;       // added to the page's own
    double width = 0, height = 0;
    int imageWidth = 500, imageHeight = 500;
    bool enableInteraction = false;
    bool showText = true;
    bool ascii85 = false;
};

// Creates the poster, controller script, U3D stream, 3D annotation, buttons, list box and text
// field on the page. Returns the document-level script for the catalog.
std::unique_ptr<PdfObject> addAnimation(PdfPage& page, const PdfAnimationPlacement& placement);

}  // namespace kinemo
