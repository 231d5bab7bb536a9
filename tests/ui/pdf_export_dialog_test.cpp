// The PDF Export dialog under the offscreen platform with scripted file dialogs: it refuses to
// export without a template and stays open, keeps the user's choices in the preferences, offers
// the last output folder without changing the current directory, and takes part in the window
// registry.
#include "ui/pdf_export_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "authoring/action_logger.h"
#include "core/definitions.h"
#include "core/headless_platform.h"
#include "core/platform.h"

using namespace kinemo;

class PdfExportDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. Removing Preferences.txt keeps one test's stored choices out of the
    // next, and each test gets a fresh recording platform.
    void init() {
        QVERIFY(folder_.isValid());
        std::filesystem::remove(folder_.filePath("Preferences.txt").toStdString());
        initSettingsFiles(folder_.path().toStdString());
        headless_ = std::make_unique<HeadlessPlatform>();
        setPlatform(headless_.get());
    }
    // The global platform is cleared before the headless one it points at is destroyed.
    void cleanup() {
        setPlatform(nullptr);
        headless_.reset();
    }

    void withoutTemplateItStaysOpenAndSaysSo() {
        PdfExportDialog dialog(*headless_, "/data/guide.pdf", nullptr);
        // Building the dialog registers it with the action logger, which gives it a non-negative
        // instance number.
        QVERIFY(ActionLogger::instance().instanceNumber(&dialog) >= 0);
        QCOMPARE(dialog.findChild<QLineEdit*>("x")->text(), QString("10"));
        QCOMPARE(dialog.findChild<QLineEdit*>("height")->text(), QString("100"));
        QCOMPARE(dialog.findChild<QLineEdit*>("page")->text(), QString("1"));
        dialog.findChild<QPushButton*>("export")->click();
        // Rejected here means the dialog was never accepted, so it stays open.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        const auto boxes = headless_->recordsOf("messageBox");
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(boxes[0].text), QString("Please specify a PDF template"));
        // Without a template, no output file is ever asked for.
        QVERIFY(headless_->recordsOf("askFileName").empty());
    }

    void exportStoresTheChoicesAndLeavesTheCurrentDirectory() {
        const std::string before = std::filesystem::current_path().string();
        const std::string longTemplate =
            folder_.path().toStdString() + "/a/rather/long/folder/name/for/the/template.pdf";
        PdfExportDialog dialog(*headless_, "/data/guide.pdf", nullptr);
        // The queued name answers the next file-name request the platform receives.
        headless_->queueFileName(longTemplate);
        dialog.findChild<QPushButton*>("selectTemplate")->click();
        // The chosen path is longer than 49 characters, so the label shows ".." followed by its
        // last 47.
        QCOMPARE(dialog.findChild<QLabel*>("templateName")->text().toStdString(),
                 ".." + longTemplate.substr(longTemplate.size() - 47));
        // A comma decimal separator is accepted: "12,5" is read as 12.5.
        dialog.findChild<QLineEdit*>("x")->setText("12,5");
        dialog.findChild<QLineEdit*>("page")->setText("2");
        dialog.findChild<QCheckBox*>("interaction")->setChecked(true);
        // A cancelled save dialog returns to the export dialog.
        headless_->queueFileName(std::nullopt);
        dialog.findChild<QPushButton*>("export")->click();
        // After the cancel the result is still Rejected, and the dialog stays open.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        const std::string out = folder_.path().toStdString() + "/out/guide.pdf";
        headless_->queueFileName(out);
        dialog.findChild<QPushButton*>("export")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.outputPath(), out);
        QCOMPARE(dialog.choices().x, 12.5);
        QCOMPARE(dialog.choices().page, 2);
        const auto asked = headless_->recordsOf("askFileName");
        QCOMPARE(QString::fromStdString(asked.back().text), QString("Select PDF Output File"));
        // Neither file dialog may change the process's current directory.
        QCOMPARE(std::filesystem::current_path().string(), before);

        // The preferences are written at once, and the next dialog starts with what was chosen.
        const Definitions stored(folder_.filePath("Preferences.txt").toStdString());
        QCOMPARE(stored.getString("PdfTemplateFileName", ""), longTemplate);
        // Reads the stored choices back the same way a new dialog would start from them.
        const PdfExportChoices again = PdfExportChoices::fromSettings();
        QCOMPARE(again.templatePath, longTemplate);
        QCOMPARE(again.x, 12.5);
        QCOMPARE(again.page, 2);
        QVERIFY(again.enableInteraction);
        // The export folder kept is the folder of the chosen output file, not the file itself.
        QCOMPARE(again.exportDirectory, folder_.path().toStdString() + "/out");
    }

    void shortTemplateNamesAreShownWhole() {
        // A 50-character name becomes ".." plus 47 characters, 49 in all, while a 49-character
        // name is shown whole, so names up to 49 characters pass unchanged.
        QCOMPARE(PdfExportDialog::shownTemplateName("/t.pdf"), std::string("/t.pdf"));
        const std::string fifty(50, 'a');
        QCOMPARE(PdfExportDialog::shownTemplateName(fifty), ".." + std::string(47, 'a'));
        QCOMPARE(PdfExportDialog::shownTemplateName(std::string(49, 'b')), std::string(49, 'b'));
    }

private:
    QTemporaryDir folder_;
    // Owned here so that cleanup can release it only after setPlatform(nullptr).
    std::unique_ptr<HeadlessPlatform> headless_;
};

QTEST_MAIN(PdfExportDialogTest)
#include "pdf_export_dialog_test.moc"
