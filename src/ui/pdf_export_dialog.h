#pragma once
// The dialog "PDF Export" of "Export to PDF with Template...": page, position and size of the 3D
// window in millimetres, the template, the 3D interaction switch. "Export..." asks for the output
// file and stores the choices in the preferences.
#include <QDialog>
#include <string>

#include "authoring/action_logger.h"
#include "export/pdf_export.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kinemo {

class Platform;

class PdfExportDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    // proposedOutput: the file name the save dialog starts with.
    PdfExportDialog(Platform& platform, std::string proposedOutput, QWidget* parent);
    ~PdfExportDialog() override;
    std::string loggedClassName() const override { return "PdfExportDialog"; }

    // After acceptance: the choices and the output file.
    const PdfExportChoices& choices() const { return choices_; }
    const std::string& outputPath() const { return output_; }

    // The template name as the dialog shows it: ".." and the last 47 characters of a long one.
    static std::string shownTemplateName(const std::string& path);

private:
    void selectTemplate();
    void exportClicked();

    Platform& platform_;
    PdfExportChoices choices_;
    std::string output_;
    QLineEdit* page_;
    QLineEdit* x_;
    QLineEdit* y_;
    QLineEdit* width_;
    QLineEdit* height_;
    QLabel* templateName_;
    QCheckBox* interaction_;
};

}  // namespace kinemo
