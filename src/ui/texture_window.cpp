/*
 * Builds a form from ChangeTextureOperation's present parameters, shown in author units: rotation
 * negated and multiplied by kDegrees, scale inverted, translation negated. Every field change
 * rebuilds the full parameter set and applies the operation again inside session_.changeScene.
 * accept hands the operation to the undo stack; reject, or destruction while the operation is
 * still held, undoes it. Both accept and reject reset operation_, so the destructor's undo runs
 * only when neither did.
 */
#include "ui/texture_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "authoring/engine_session.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "scene/reading_state.h"
#include "ui/qt_platform.h"

namespace kinemo {

namespace {

constexpr double kDegrees = 57.2958;
const char* const kMappings[] = {"Default mapping", "x-Projection", "y-Projection", "z-Projection",
                                 "x-Cylinder",      "y-Cylinder",   "z-Cylinder"};

QDoubleSpinBox* spin(QWidget* parent, double value, double low, double high) {
    // The range is set before the value, so the value is not clamped to the spin box's default
    // range.
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(3);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

}  // namespace

TextureWindow::TextureWindow(EngineSession& session, GroupNode& group, QWidget* parent)
    : QDialog(parent), session_(session), operation_(std::make_unique<ChangeTextureOperation>(group)) {
    setObjectName("TextureWindow");
    setWindowTitle(tr("Edit Texture"));
    const TextureParameters p = operation_->present();
    auto* form = new QFormLayout(this);
    auto pair = [&](QDoubleSpinBox*(&boxes)[2], const char* label, double x, double y, double low, double high) {
        auto* row = new QHBoxLayout;
        for (int i = 0; i < 2; ++i) {
            boxes[i] = spin(this, i == 0 ? x : y, low, high);
            row->addWidget(boxes[i]);
        }
        form->addRow(tr(label), row);
    };
    // The fields show what an author thinks in: degrees, repetitions and offsets the other way.
    pair(centre_, "Center", p.centre[0], p.centre[1], -1e6, 1e6);
    // A stored rotation of 0.5 is shown as -28.648.
    rotation_ = spin(this, -(kDegrees * p.rotation), -3600, 3600);
    form->addRow(tr("Rotation Angle"), rotation_);
    // The lowest allowed field value, 0.001, keeps 1/value finite; a stored scale of 0.25 is shown
    // as 4.
    pair(scale_, "Scale", 1.0 / p.scale[0], 1.0 / p.scale[1], 0.001, 1e6);
    pair(translation_, "Translation", -p.translation[0], -p.translation[1], -1e6, 1e6);
    repeat_[0] = new QCheckBox(tr("Repeat x"), this);
    repeat_[1] = new QCheckBox(tr("Repeat y"), this);
    envMap_ = new QCheckBox(tr("Environment mapping"), this);
    repeat_[0]->setChecked(p.repeatS);
    repeat_[1]->setChecked(p.repeatT);
    envMap_->setChecked(p.envMap);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(repeat_[0]);
    boxes->addWidget(repeat_[1]);
    boxes->addWidget(envMap_);
    form->addRow(boxes);
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(toQt(p.file), this);
    // The name changes only through the browse button or No Texture.
    file_->setReadOnly(true);
    auto* browse = new QPushButton(tr("..."), this);
    auto* none = new QPushButton(tr("No Texture"), this);
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(none);
    form->addRow(tr("Texture File"), fileRow);
    mapping_ = new QComboBox(this);
    // Each item's data holds the untranslated name, which parameters stores and setMapping
    // searches, whatever language the labels are shown in.
    for (const char* m : kMappings) mapping_->addItem(tr(m), QString(m));
    form->addRow(tr("Mapping"), mapping_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);

    for (QDoubleSpinBox* box :
         {centre_[0], centre_[1], rotation_, scale_[0], scale_[1], translation_[0], translation_[1]})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyFields(); });
    for (QCheckBox* box : {repeat_[0], repeat_[1], envMap_})
        connect(box, &QCheckBox::toggled, this, [this] { applyFields(); });
    connect(mapping_, &QComboBox::currentIndexChanged, this, [this] { applyFields(); });
    connect(browse, &QPushButton::clicked, this, &TextureWindow::chooseFile);
    connect(none, &QPushButton::clicked, this, [this] { setFile(QString()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TextureWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextureWindow::reject);
    ActionLogger::instance().registerDialog(this);
    // The first apply runs only now, once every field exists, so the view shows the read-back
    // parameters.
    loading_ = false;
    applyFields();
}

TextureWindow::~TextureWindow() {
    // Closed without OK: the shapes get their own textures back.
    if (operation_) session_.changeScene([this] { operation_->undoOperation(); });
    ActionLogger::instance().unRegisterDialog(this);
}

TextureParameters TextureWindow::parameters() const {
    TextureParameters p;
    p.file = fromQt(file_->text());
    p.mapping = fromQt(mapping_->currentData().toString());
    p.repeatS = repeat_[0]->isChecked();
    p.repeatT = repeat_[1]->isChecked();
    p.envMap = envMap_->isChecked();
    for (int i = 0; i < 2; ++i) {
        p.centre[i] = float(centre_[i]->value());
        // These undo the constructor's conversions: a field of 4 gives a scale of 0.25.
        p.scale[i] = float(1.0 / scale_[i]->value());
        p.translation[i] = float(-translation_[i]->value());
    }
    p.rotation = float(-rotation_->value() / kDegrees);
    return p;
}

bool TextureWindow::applyFields() {
    if (loading_ || !operation_) return false;
    bool applied = false;
    // Applied inside changeScene; per the header, a false result means the image could not be
    // read.
    session_.changeScene([&] { applied = operation_->apply(parameters()); });
    return applied;
}

void TextureWindow::setFile(const QString& file) {
    file_->setText(file);
    applyFields();
}

void TextureWindow::setMapping(const QString& mapping) {
    const int at = mapping_->findData(mapping);
    // An unknown name is ignored; a real index change fires currentIndexChanged, which reapplies
    // the fields.
    if (at >= 0) mapping_->setCurrentIndex(at);
}

void TextureWindow::chooseFile() {
    // Textures live in "Materials" beside the document and are named relative to it.
    const std::string folder = readingState().documentDirectory + "Materials";
    FileDialogRequest request;
    request.mode = FileDialogMode::Open;
    request.title = "Select Texture File in Subdirectory Materials";
    request.filter = "Image File (*.jpg,*.gif)|*.jpg;*.gif||";
    request.initialDirectory = folder;
    const std::optional<std::string> chosen = platform().askFileName(request);
    if (!chosen) return;
    // Only the file name is kept, so a file picked from another folder is still named Materials/
    // plus that name.
    setFile(toQt("Materials/" + std::filesystem::path(*chosen).filename().string()));
}

void TextureWindow::accept() {
    // An operation that cannot be undone is not pushed and is simply dropped.
    if (operation_ && operation_->canUndo()) session_.undoStack().push(std::move(operation_));
    operation_.reset();
    QDialog::accept();
}

void TextureWindow::reject() {
    // Takes the live edit back, so the shapes return to their own textures before the window
    // closes.
    if (operation_) session_.changeScene([this] { operation_->undoOperation(); });
    operation_.reset();
    QDialog::reject();
}

}  // namespace kinemo
