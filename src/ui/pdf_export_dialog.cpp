/*
 * A modal dialog for placing a PDF export: it starts from the stored export choices (page,
 * position and size in millimetres, template file, 3D interaction) and the proposed output path.
 * Its template button replaces the template through the platform's file dialog. The export button
 * checks the template and the fields, then asks for the output file, and only then writes the
 * choices back, stores them and accepts. The dialog is registered with the action log for its
 * whole lifetime.
 */
#include "ui/pdf_export_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "core/messages.h"
#include "core/platform.h"
#include "ui/qt_platform.h"

namespace kinemo {
namespace {

QString shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.0f", value);
    return QString::fromLatin1(text).trimmed();
}

// A number as the user typed it, with a point or a comma; false when it is none.
bool readNumber(const QLineEdit* field, double& value) {
    // Commas become points so that "12,5" reads as 12.5. The whole text must be consumed, so
    // "12mm" or an empty field is refused.
    std::string text = fromQt(field->text().trimmed());
    for (char& c : text)
        if (c == ',') c = '.';
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The folder of a path, "" for a bare file name.
std::string directoryOfOrEmpty(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

// A path of 50 characters or more keeps only its last 47, behind "..", so that the label stays at
// most 49 characters wide.
std::string PdfExportDialog::shownTemplateName(const std::string& path) {
    if (path.size() >= 50) return ".." + path.substr(path.size() - 47);
    return path;
}

PdfExportDialog::PdfExportDialog(Platform& platform, std::string proposedOutput, QWidget* parent)
    : QDialog(parent),
      platform_(platform),
      choices_(PdfExportChoices::fromSettings()),
      output_(std::move(proposedOutput)) {
    setObjectName("pdfExportDialog");
    setWindowTitle(toQt("PDF Export"));
    // Every field starts from the stored choices, so the last export's values are offered again.
    page_ = new QLineEdit(QString::number(choices_.page), this);
    page_->setObjectName("page");
    x_ = new QLineEdit(shown(choices_.x), this);
    x_->setObjectName("x");
    y_ = new QLineEdit(shown(choices_.y), this);
    y_->setObjectName("y");
    width_ = new QLineEdit(shown(choices_.width), this);
    width_->setObjectName("width");
    height_ = new QLineEdit(shown(choices_.height), this);
    height_->setObjectName("height");
    templateName_ = new QLabel(toQt(shownTemplateName(choices_.templatePath)), this);
    templateName_->setObjectName("templateName");
    templateName_->setMinimumWidth(320);
    auto* select = new QPushButton(toQt("Select Template File..."), this);
    select->setObjectName("selectTemplate");
    interaction_ = new QCheckBox(toQt("Enable 3D-Interaction"), this);
    interaction_->setObjectName("interaction");
    interaction_->setChecked(choices_.enableInteraction);
    auto* exportButton = new QPushButton(toQt("Export..."), this);
    exportButton->setObjectName("export");
    exportButton->setDefault(true);
    auto* cancel = new QPushButton(toQt("Cancel"), this);
    cancel->setObjectName("cancel");

    auto* form = new QFormLayout;
    form->addRow(toQt("Page Number"), page_);
    form->addRow(toQt("x [mm]"), x_);
    form->addRow(toQt("y [mm]"), y_);
    form->addRow(toQt("width [mm]"), width_);
    form->addRow(toQt("height [mm]"), height_);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(templateName_, 1);
    templateRow->addWidget(select);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(templateRow);
    layout->addWidget(interaction_);
    layout->addLayout(buttons);
    connect(select, &QPushButton::clicked, this, &PdfExportDialog::selectTemplate);
    connect(exportButton, &QPushButton::clicked, this, &PdfExportDialog::exportClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This registration is undone in the destructor.
    ActionLogger::instance().registerDialog(this);
}

PdfExportDialog::~PdfExportDialog() { ActionLogger::instance().unRegisterDialog(this); }

void PdfExportDialog::selectTemplate() {
    FileDialogRequest request;
    request.mode = FileDialogMode::Open;
    request.title = "Select PDF Template File";
    request.filter = "Template file (*.pdf)|*.pdf||";
    request.defaultExtension = "pdf";
    // A template path without a folder gives an empty directory, which is the same as giving none.
    if (!choices_.templatePath.empty()) request.initialDirectory = directoryOfOrEmpty(choices_.templatePath);
    const auto chosen = platform_.askFileName(request);
    // Cancelling or an empty answer keeps the previous template and its label.
    if (!chosen || chosen->empty()) return;
    choices_.templatePath = *chosen;
    templateName_->setText(toQt(shownTemplateName(*chosen)));
}

void PdfExportDialog::exportClicked() {
    // The template is checked first, so no number errors are reported while it is missing.
    if (choices_.templatePath.empty()) {
        reportMessage("Please specify a PDF template", 3, true);
        return;
    }
    // The page is read as a double and truncated when it is stored, so "2.7" passes and becomes
    // page 2. The position may be zero or negative; only the size must be positive.
    double x = 0, y = 0, width = 0, height = 0, page = 0;
    if (!readNumber(x_, x) || !readNumber(y_, y) || !readNumber(width_, width) || !readNumber(height_, height) ||
        !readNumber(page_, page) || page < 1 || width <= 0 || height <= 0) {
        reportMessage("Please enter numbers: a page from 1, a position and a positive size in millimetres", 3, true);
        return;
    }
    // The last output folder is offered by the save dialog; the current directory stays as it is.
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Select PDF Output File";
    request.filter = "Output file (*.pdf)|*.pdf||";
    request.defaultExtension = "pdf";
    request.overwritePrompt = true;
    request.initialDirectory = choices_.exportDirectory;
    request.initialFileName = std::filesystem::path(output_).filename().string();
    // The stored export folder wins; without it, the folder of the proposed output path is used.
    if (request.initialDirectory.empty()) request.initialDirectory = directoryOfOrEmpty(output_);
    const auto chosen = platform_.askFileName(request);
    // Cancelling the save dialog leaves the choices untouched and the dialog open.
    if (!chosen || chosen->empty()) return;
    // The choices change only once an output file is chosen, so a cancelled export stores nothing.
    choices_.x = x;
    choices_.y = y;
    choices_.width = width;
    choices_.height = height;
    choices_.page = static_cast<int>(page);
    choices_.enableInteraction = interaction_->isChecked();
    output_ = *chosen;
    choices_.exportDirectory = directoryOfOrEmpty(output_);
    // The folder of the chosen file becomes the next export's starting folder.
    choices_.store(choices_.exportDirectory);
    accept();
}

}  // namespace kinemo
