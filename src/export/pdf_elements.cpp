/*
 * Builds the objects that put an interactive 3D animation on a PDF page: images with the forms
 * that draw them, script streams, the U3D stream, the 3D annotation, and button, list box and text
 * field widgets. Each object's text comes from a fixed template whose KVX_ placeholders
 * fillPdfTemplate replaces. Each write calls beginObject to get the object's number and then
 * appends the text to the PdfUpdateWriter. An object that refers to another reads that object's
 * number while it is written, so the referenced object must be written first. addAnimation lays
 * the elements out in a frame turned with the page and the placement, then adds them to the page
 * in an order that meets this rule.
 */
#include "export/pdf_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "core/messages.h"

namespace kinemo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// cos and sin of whole degrees, exact for the quarter turns that pages use.
std::pair<double, double> cosSin(int degrees) {
    // Folds any angle, negative ones included, into 0..359; for example -90 gives ((-90 % 360) +
    // 360) % 360 = 270. This is how the negative angle used by addAnimation is handled.
    const int d = ((degrees % 360) + 360) % 360;
    switch (d) {
        case 0:
            return {1, 0};
        case 90:
            return {0, 1};
        case 180:
            return {-1, 0};
        case 270:
            return {0, -1};
        default:
            // Only angles that are not quarter turns reach the trigonometric functions, so the
            // quarter turns avoid results like 6e-17 where 0 is meant.
            return {std::cos(d * kPi / 180), std::sin(d * kPi / 180)};
    }
}

// Rounds to an integer and prints it without decimals.
std::string whole(double v) {
    char buffer[64];
    // Adding 0.0 turns a negative zero into positive zero, so whole(-0.0) prints "0" and not "-0".
    // This matters in matrixText, where -s is -0.0 for rotation 0.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::nearbyint(v) + 0.0, std::chars_format::fixed, 0);
    return std::string(buffer, r.ptr);
}

// New objects of the update always use generation 0.
std::string ref(std::int64_t number) { return std::to_string(number) + " 0 R"; }

std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // ok is false when the file cannot be opened. It is also false, after reading, when the stream
    // reports a hard read error.
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !in.bad();
    return bytes;
}

// Object templates. The stream dictionaries end with "stream\n" so their data follows directly.
// kU3DDictionary does not end that way, so PdfU3DStream::write adds "stream\n" itself.
const char* const kPlainFormDictionary =
    "<</Subtype/Form /Length KVX_LENGTH /Matrix[KVX_FORM_MATRIX] /Resources<</ProcSet[/PDF]>>/Type/XObject "
    "/BBox[KVX_BBOX_COORD] /FormType 1 >>stream\n";
const char* const kPlainFormContent =
    "0.0 G\n1.0 1.0 1.0 rg\n0.0 0.0 0.0 RG\n0 0 m\n0 KVX_Y2 l\nKVX_WIDTH KVX_HEIGTH l\nKVX_WIDTH 0 l\nf ";
const char* const kPictureFormDictionary =
    "<</Subtype/Form /Length KVX_LENGTH /Matrix[KVX_FORM_MATRIX] /Resources<</XObject<</Im0 KVX_IMAGEREF>> "
    "/ProcSet[/PDF/ImageC/ImageI]>> /Type/XObject /BBox[KVX_BBOX_COORD]>>stream\n";
const char* const kPictureFormContent =
    "0.0 G\n1.0 1.0 1.0 rg\n0 0 m\n0 KVX_Y2 l\nKVX_WIDTH KVX_HEIGTH l\nKVX_WIDTH 0 l\nf\nq\nKVX_A 0 0 KVX_D KVX_E "
    "KVX_F cm\n/Im0 Do\nQ\n\n";
const char* const kJpegDictionary =
    "<< /Type/XObject /Subtype/Image /Width KVX_WIDTH /Height KVX_HEIGTH /Filter/DCTDecode /ColorSpace/DeviceRGB "
    "/BitsPerComponent 8 /Length KVX_LENGTH>>stream\n";
const char* const kRawDictionary =
    "<< /Type/XObject /Subtype/Image /Width KVX_WIDTH /Height KVX_HEIGTH /ColorSpace/DeviceRGB /BitsPerComponent 8 "
    "/Length KVX_LENGTH>>stream\n";
const char* const kScriptDictionary = "<</Length KVX_LENGTHKVX_FILTER>>stream\n";
const char* const kU3DDictionary =
    "<</Subtype/U3D/Length KVX_LENGTH/Type/3D/OnInstantiate KVX_SCRIPT/DV<</LS<</Subtype/Artwork>>>>KVX_FILTER>>";
const char* const k3DAnnotation =
    "<</Type/Annot /Subtype/3D /3DD KVX_U3D /3DI KVX_ENABLEINTERACTION /Rect[KVX_RECT_COORD] /P KVX_PAGE /F 68 "
    "/Contents(3D Model) /3DA<</DIS/I/TB false>> /AP<</N KVX_INITALIMAGE>>>>";
const char* const kButton =
    "<</Rect[KVX_RECT_COORD]/Subtype/Widget/A KVX_ACTION/F 4/P KVX_PAGE/T(KVX_TEXT)/DA(/HeBo 12 Tf 0 g)/FT/Btn"
    "/Type/Annot/Ff 65536/MK<</BG[0.75293]/TP 1/CA(KVX_TEXT)/IF<<>>/R 0>>/AP<</N KVX_IMAGE>>>>";
const char* const kListbox =
    "<</Rect[KVX_RECT_COORD]/Subtype/Widget/F 4/P KVX_PAGE/T(KVX_TEXT)/DA(/Helv 9 Tf 0 g)/FT/Ch/Type/Annot"
    "/AA<</K KVX_ACTION>>/MK<<KVX_ROT/BG[1.0]/BC[0.666656 0.666656 0.666656]>>/AP<</N KVX_AP>>>>";
const char* const kTextField =
    "<</Rect[KVX_RECT_COORD]/Subtype/Widget/F 4/P KVX_PAGE/T(KVX_NAME)/DA(/Helv 12 Tf 0 g)/FT/Tx/Type/Annot"
    "/Ff 4097/MK<<KVX_ROT/BG[1.0 1.0 1.0]/BC[0.75 0.75 0.75]>>/AP<</N KVX_AP>>>>";

// makePdfString prepares the script as the body of a literal string; the result is an inline
// JavaScript action dictionary.
std::string action(std::string_view script) { return "<</S/JavaScript/JS(" + makePdfString(script) + ")>>"; }

// Gives an empty string for rotation 0, and "/R 90" for 90. The result goes inside the widget's
// /MK dictionary.
std::string rotationEntry(int rotation) { return rotation ? "/R " + std::to_string(rotation) : std::string(); }

// The white form behind the list box and the text field, written as one object.
std::int64_t writePlainForm(PdfUpdateWriter& writer, const PdfElementLocation& at) {
    // The form's bounding box starts at the origin and keeps the element's size. Its matrix
    // carries only the rotation, so the same form works for any place on the page.
    PdfElementLocation box = at;
    box.x = box.y = 0;
    const std::string content = fillPdfTemplate(
        kPlainFormContent,
        {{"KVX_WIDTH", pdfReal(at.width)}, {"KVX_Y2", pdfReal(at.height)}, {"KVX_HEIGTH", pdfReal(at.height)}});
    // The form is written before the widget that uses it, so the returned number can go straight
    // into the widget's /AP.
    const std::int64_t n = writer.beginObject();
    writer.out += fillPdfTemplate(kPlainFormDictionary, {{"KVX_LENGTH", std::to_string(content.size())},
                                                         {"KVX_FORM_MATRIX", at.matrixText()},
                                                         {"KVX_BBOX_COORD", box.bboxText()}});
    writer.out += content;
    writer.out += "\nendstream\nendobj\n";
    return n;
}

}  // namespace

std::pair<double, double> PdfElementLocation::rotatePoint(double px, double py) const {
    // Counter-clockwise turn by rotation degrees. For 90: (10, 20) becomes (-20, 10).
    const auto [c, s] = cosSin(rotation);
    return {c * px - s * py, s * px + c * py};
}

std::string PdfElementLocation::rectText() const {
    const auto [c, s] = cosSin(rotation);
    const auto [rx, ry] = rotatePoint(x, y);
    // The size vector is turned like the corner, so the two rect points are not ordered. Example:
    // rotation 90, x 10, y 20, width 100, height 50 gives "-20 10 -70 110".
    const double w = c * width - s * height, h = s * width + c * height;
    return pdfReal(rx) + ' ' + pdfReal(ry) + ' ' + pdfReal(rx + w) + ' ' + pdfReal(ry + h);
}

std::string PdfElementLocation::bboxText() const {
    // Unrotated and unordered-safe, unlike rectText: the box in the element's own frame, which the
    // form matrix then turns.
    return pdfReal(x) + ' ' + pdfReal(y) + ' ' + pdfReal(x + width) + ' ' + pdfReal(y + height);
}

std::string PdfElementLocation::matrixText() const {
    const auto [c, s] = cosSin(rotation);
    // Only the rotation, with no translation. For 90 this gives "0 1 -1 0 0 0".
    return whole(c) + ' ' + whole(s) + ' ' + whole(-s) + ' ' + whole(c) + " 0 0";
}

std::string fillPdfTemplate(std::string_view text, std::vector<std::pair<std::string, std::string>> values) {
    // Longer names are tried first, so a name that is a prefix of another cannot match in its
    // place. stable_sort keeps the given order among names of equal length.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t k = text.find("KVX_", p);
        if (k == std::string_view::npos) break;
        // Inserted values are appended to out and never rescanned, so a value containing "KVX_" is
        // left as it is.
        out.append(text.substr(p, k - p));
        const auto hit = std::find_if(values.begin(), values.end(),
                                      [&](const auto& v) { return text.substr(k, v.first.size()) == v.first; });
        if (hit == values.end()) {
            // An unknown placeholder is copied through as text, and scanning resumes right after
            // its "KVX_".
            out.append("KVX_");
            p = k + 4;
        } else {
            out.append(hit->second);
            p = k + hit->first.size();
        }
    }
    out.append(text.substr(p));
    return out;
}

PdfImage::PdfImage(double width, double height, int pixelWidth, int pixelHeight, int rotation, int resourceId,
                   bool stretch)
    : form_{0, 0, rotation, 1, width, height},
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      resourceId_(resourceId),
      stretch_(stretch) {
    pdfResource(resourceId);  // a missing resource fails now, not half-way through writing
}

PdfImage::PdfImage(double width, double height, int pixelWidth, int pixelHeight, int rotation, std::string path,
                   bool raw, bool stretch)
    : form_{0, 0, rotation, 1, width, height},
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      path_(std::move(path)),
      raw_(raw),
      stretch_(stretch) {
    // The resource constructor checks its input when built. Here only an empty path fails early; a
    // missing file is found in write.
    if (path_.empty()) throw PdfError("Missing Filename in PdfImage");
}

void PdfImage::write(PdfUpdateWriter& writer) {
    std::string data;
    if (resourceId_) {
        data = std::string(pdfResource(resourceId_));
    } else {
        bool ok = false;
        data = readFile(path_, ok);
        if (!ok) throw PdfError("Image not found: " + path_);
        // Raw data must be exactly 3 bytes per pixel. For 35 by 35 pixels that is 3675 bytes.
        if (raw_ && data.size() != std::size_t(pixelWidth_) * std::size_t(pixelHeight_) * 3)
            throw PdfError("Image has not the expected size: " + path_);
    }
    // Two objects are written: the image, whose number goes to imageNumber, and the form that
    // draws it, whose number goes to number. Buttons and the 3D annotation refer to number, the
    // form.
    imageNumber = writer.beginObject();
    writer.out +=
        fillPdfTemplate(raw_ ? kRawDictionary : kJpegDictionary, {{"KVX_WIDTH", std::to_string(pixelWidth_)},
                                                                  {"KVX_HEIGTH", std::to_string(pixelHeight_)},
                                                                  {"KVX_LENGTH", std::to_string(data.size())}});
    writer.out += data;
    writer.out += "\nendstream\nendobj\n";

    const double w = form_.width, h = form_.height;
    // When stretched, the image fills the form. Otherwise it is drawn at 0.75 times its pixel
    // count and centered. Example: width 100 and 80 pixels give a = 60 and an x offset of (100 -
    // 60) / 2 = 20.
    const double a = stretch_ ? w : 0.75 * pixelWidth_, d = stretch_ ? h : 0.75 * pixelHeight_;
    const std::string content = fillPdfTemplate(kPictureFormContent, {{"KVX_WIDTH", pdfReal(w)},
                                                                      {"KVX_Y2", pdfReal(h)},
                                                                      {"KVX_HEIGTH", pdfReal(h)},
                                                                      {"KVX_A", pdfReal(a)},
                                                                      {"KVX_D", pdfReal(d)},
                                                                      {"KVX_E", pdfReal((w - a) / 2)},
                                                                      {"KVX_F", pdfReal((h - d) / 2)}});
    number = writer.beginObject();
    writer.out += fillPdfTemplate(kPictureFormDictionary, {{"KVX_LENGTH", std::to_string(content.size())},
                                                           {"KVX_FORM_MATRIX", form_.matrixText()},
                                                           {"KVX_IMAGEREF", ref(imageNumber)},
                                                           {"KVX_BBOX_COORD", form_.bboxText()}});
    writer.out += content;
    writer.out += "\nendstream\nendobj\n";
}

PdfScriptStream::PdfScriptStream(int resourceId, bool showText, bool ascii85)
    : text_(pdfResource(resourceId)), ascii85_(ascii85) {
    if (!showText) {
        const std::string on = "var showText = true;";
        // The search resumes at the replaced text, which no longer contains the "true" form. Every
        // occurrence is switched and the loop ends.
        for (std::size_t p = text_.find(on); p != std::string::npos; p = text_.find(on, p))
            text_.replace(p, on.size(), "var showText = false;");
    }
}

void PdfScriptStream::write(PdfUpdateWriter& writer) {
    // /Length is the size of the bytes as stored, which is the encoded size when ASCII85 is used.
    const std::string body = ascii85_ ? encode85(text_) : text_;
    number = writer.beginObject();
    writer.out += fillPdfTemplate(kScriptDictionary, {{"KVX_LENGTH", std::to_string(body.size())},
                                                      {"KVX_FILTER", ascii85_ ? "/Filter/ASCII85Decode" : ""}});
    writer.out += body;
    writer.out += "\nendstream\nendobj\n";
}

PdfU3DStream::PdfU3DStream(const std::string& path, PdfScriptStream& controller, bool ascii85)
    : controller_(controller), ascii85_(ascii85) {
    bool ok = false;
    data_ = readFile(path, ok);
    // The file header block holds the whole file's size (64 bits at byte 24): a file cut short by
    // a full disk or a crashed writer is caught here.
    std::uint64_t declared = 0;
    // Bytes 24..31 are read little-endian: byte 31 is the most significant. A file under 32 bytes,
    // or one not starting with the four-byte signature, leaves declared at 0.
    if (ok && data_.size() >= 32 && data_.compare(0, 4, std::string("U3D\0", 4)) == 0)
        for (int k = 7; k >= 0; --k)
            declared = (declared << 8) | static_cast<unsigned char>(data_[24 + std::size_t(k)]);
    if (!ok || declared != data_.size()) {
        reportMessage("Could not read U3D file " + path, 1, true);
        throw PdfError("Could not read U3D file");
    }
}

void PdfU3DStream::write(PdfUpdateWriter& writer) {
    const std::string body = ascii85_ ? encode85(data_) : std::string();
    const std::string& written = ascii85_ ? body : data_;
    number = writer.beginObject();
    // /OnInstantiate takes the controller's number, so the controller script must already be
    // written. addAnimation adds it before this stream.
    writer.out += fillPdfTemplate(kU3DDictionary, {{"KVX_SCRIPT", ref(controller_.number)},
                                                   {"KVX_LENGTH", std::to_string(written.size())},
                                                   {"KVX_FILTER", ascii85_ ? "/Filter/ASCII85Decode" : ""}});
    writer.out += "stream\n";
    writer.out += written;
    writer.out += "\nendstream\nendobj\n";
}

Pdf3DAnnot::Pdf3DAnnot(const PdfElementLocation& location, PdfRef page, PdfU3DStream& u3d, PdfImage& poster,
                       bool enableInteraction)
    : location_(location), page_(page), u3d_(u3d), poster_(poster), interaction_(enableInteraction) {
    // The widgets and the 3D annotation each set both flags; images and script streams keep the
    // defaults.
    listed = true;
    isAnnotation = true;
}

void Pdf3DAnnot::write(PdfUpdateWriter& writer) {
    number = writer.beginObject();
    // Reads the numbers of the U3D stream and of the poster's form, so both must be written before
    // this object.
    writer.out += fillPdfTemplate(k3DAnnotation, {{"KVX_U3D", ref(u3d_.number)},
                                                  {"KVX_ENABLEINTERACTION", interaction_ ? "true" : "false"},
                                                  {"KVX_RECT_COORD", location_.rectText()},
                                                  {"KVX_PAGE", page_.text()},
                                                  {"KVX_INITALIMAGE", ref(poster_.number)}});
    writer.out += "\nendobj\n";
}

PdfButton::PdfButton(const PdfElementLocation& location, PdfRef page, std::string action, std::string label,
                     PdfImage& picture)
    : location_(location), page_(page), action_(std::move(action)), label_(std::move(label)), picture_(picture) {
    listed = true;
    isAnnotation = true;
}

void PdfButton::write(PdfUpdateWriter& writer) {
    number = writer.beginObject();
    // The picture's form number is the button's normal appearance, and its label is the caption.
    writer.out += fillPdfTemplate(kButton, {{"KVX_RECT_COORD", location_.rectText()},
                                            {"KVX_ACTION", action(action_)},
                                            {"KVX_PAGE", page_.text()},
                                            {"KVX_TEXT", makePdfString(label_)},
                                            {"KVX_IMAGE", ref(picture_.number)}});
    writer.out += "\nendobj\n";
}

PdfListbox::PdfListbox(const PdfElementLocation& location, PdfRef page, std::string action, std::string name)
    : location_(location), page_(page), action_(std::move(action)), name_(std::move(name)) {
    listed = true;
    isAnnotation = true;
}

void PdfListbox::write(PdfUpdateWriter& writer) {
    // Unlike the button, the list box and the text field write their own appearance form first.
    const std::int64_t appearance = writePlainForm(writer, location_);
    number = writer.beginObject();
    writer.out += fillPdfTemplate(kListbox, {{"KVX_RECT_COORD", location_.rectText()},
                                             {"KVX_PAGE", page_.text()},
                                             {"KVX_TEXT", makePdfString(name_)},
                                             {"KVX_ACTION", action(action_)},
                                             {"KVX_ROT", rotationEntry(location_.rotation)},
                                             {"KVX_AP", ref(appearance)}});
    writer.out += "\nendobj\n";
}

PdfTextBox::PdfTextBox(const PdfElementLocation& location, PdfRef page, std::string name)
    : location_(location), page_(page), name_(std::move(name)) {
    listed = true;
    isAnnotation = true;
}

void PdfTextBox::write(PdfUpdateWriter& writer) {
    const std::int64_t appearance = writePlainForm(writer, location_);
    number = writer.beginObject();
    writer.out += fillPdfTemplate(kTextField, {{"KVX_RECT_COORD", location_.rectText()},
                                               {"KVX_PAGE", page_.text()},
                                               {"KVX_NAME", makePdfString(name_)},
                                               {"KVX_ROT", rotationEntry(location_.rotation)},
                                               {"KVX_AP", ref(appearance)}});
    writer.out += "\nendobj\n";
}

std::unique_ptr<PdfObject> addAnimation(PdfPage& page, const PdfAnimationPlacement& placement) {
    const int p = page.rotation;
    // The corner in whole points, turned with the page, then moved to where the page's visible
    // lower-left corner lies after the turn.
    PdfElementLocation pageTurn{0, 0, p, 1, 0, 0};
    // Layout works in whole points, so the placement is truncated before and after each turn.
    auto [px, py] = pageTurn.rotatePoint(std::trunc(placement.x), std::trunc(placement.y));
    if (page.hasCropBox) {
        const auto& box = page.cropBox;  // llx, lly, urx, ury
        // After the turn, the crop box corner that shows as lower left is added. Example: page
        // rotation 90, placement (100, 50) turns to (-50, 100); with box 0 0 612 792 it becomes
        // (562, 100).
        switch (p) {
            case 0:
                px += box[0], py += box[1];
                break;
            case 90:
                px += box[2], py += box[1];
                break;
            case 180:
                px += box[2], py += box[3];
                break;
            case 270:
                px += box[0], py += box[3];
                break;
            // Page rotations that are not quarter turns get no shift.
            default:
                break;
        }
    } else if (p != 0) {
        reportMessage(
            "Cannot determine left lower corner of PDF document. If you don't see the animation in the "
            "export try negative page offsets",
            3, true);
    }
    const int r = p + placement.rotation;
    const PdfElementLocation back{0, 0, -r, 1, 0, 0};
    // Turns the page point back by the total rotation r, into the frame where the elements are
    // laid out. rectText later turns each rect by r again. In the example above, with placement
    // rotation 0, (562, 100) becomes (100, -562) here, and rectText maps it back to (562, 100).
    const auto [X, Y] = back.rotatePoint(std::trunc(px), std::trunc(py));
    const double W = placement.width, H = placement.height;
    // The 3D view starts 210 points right of the corner. The left column, 200 points wide, holds
    // the controls. Example: W 400, H 300 at (0, 0): the view spans 210..610 by 0..300, and the
    // button row sits at y 278.
    const double X0 = std::trunc(X), Y0 = std::trunc(Y), Xa = std::trunc(X + 210);
    const double Wa = std::trunc(Xa + W) - Xa, Ha = std::trunc(Y + H) - Y0, Yb = std::trunc(Y + H - 22);
    // Hc is the column height below the button row; with H 300 it is 268. The list box then takes
    // y 118..268 and the text box y 0..108.
    const double Wc = std::trunc(X + 200) - X0, Hc = std::trunc(Y + H - 32) - Y0;
    auto at = [r](double x, double y, double w, double h) { return PdfElementLocation{x, y, r, 1, w, h}; };

    const bool a85 = placement.ascii85;
    // page.add returns the element it now owns, so the cast gives back the type just made. That
    // reference is kept for the objects that refer to it.
    auto& poster = static_cast<PdfImage&>(page.add(std::make_unique<PdfImage>(
        Wa, Ha, placement.imageWidth, placement.imageHeight, r, placement.imagePath, true, true)));
    auto& controller = static_cast<PdfScriptStream&>(
        page.add(std::make_unique<PdfScriptStream>(kControllerScript, placement.showText, a85)));
    auto& u3d =
        static_cast<PdfU3DStream&>(page.add(std::make_unique<PdfU3DStream>(placement.u3dPath, controller, a85)));
    // Each element is added after every element its write reads the number of: poster, controller
    // and U3D stream before the annotation, and each picture before its button.
    page.add(std::make_unique<Pdf3DAnnot>(at(Xa, Y0, Wa, Ha), page.ref, u3d, poster, placement.enableInteraction));
    struct ButtonSpec {
        const char* label;
        const char* script;
        int picture;
    };
    const ButtonSpec buttons[] = {{"Reset", "reset();", kResetPicture},
                                  {"Play to stop", "playToStop();", kPlayToStopPicture},
                                  {"Play", "play();", kPlayPicture},
                                  {"Stop", "pause();", kStopPicture}};
    for (int i = 0; i < 4; ++i) {
        // Each button's picture is a 35 by 35 pixel resource, stretched over the 22 by 22 button.
        auto& picture =
            static_cast<PdfImage&>(page.add(std::make_unique<PdfImage>(22, 22, 35, 35, r, buttons[i].picture, true)));
        // Buttons are 22 points wide and 27 apart, in the top row of the left column.
        page.add(std::make_unique<PdfButton>(at(X0 + 27 * i, Yb, 22, 22), page.ref, buttons[i].script, buttons[i].label,
                                             picture));
    }
    auto& banner =
        static_cast<PdfImage&>(page.add(std::make_unique<PdfImage>(103, 22, 900, 150, r, kEnablePicture, true)));
    // This button shares the top row with the four buttons, starting at the same x and spanning
    // 150 points.
    page.add(std::make_unique<PdfButton>(at(X0, Yb, 150, 22), page.ref, "initialize();", "Enable Animation", banner));
    page.add(
        std::make_unique<PdfListbox>(at(X0, Y0 + Hc - 150, Wc, 150), page.ref, "changeAnimation();", "lbAnimations"));
    page.add(std::make_unique<PdfTextBox>(at(X0, Y0, Wc, Hc - 160), page.ref, "textOutput"));
    // The document script is returned, not added to the page's elements.
    return std::make_unique<PdfScriptStream>(kDocumentScript, placement.showText, a85);
}

}  // namespace kinemo
