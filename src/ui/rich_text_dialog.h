#pragma once
// The editor of formatted texts (text steps, in the current language): a rich text field with
// the effects, the font dialog with the raise choice, alignment and bullets. OK hands back the
// markup; the caller turns it into an undoable edit.
#include <QDialog>
#include <optional>
#include <string>

#include "authoring/action_logger.h"

class QTextEdit;

namespace kinemo {

class RichTextDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    RichTextDialog(const QString& title, const std::string& markup, QWidget* parent = nullptr);
    ~RichTextDialog() override;
    static constexpr int kEditId = 1000;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    std::string loggedClassName() const override { return "RichTextDialog"; }
    // A replay sets the recorded markup and answers OK or Cancel as the user did.
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) override;
    void accept() override;
    void reject() override;

    std::string markup() const;
    QTextEdit* editor() const { return editor_; }

    // The one dialog open now, if any (the language menu asks it whether to keep its text).
    static RichTextDialog* openOne();
    // Opens the dialog modally; the markup on OK, none on cancel.
    static std::optional<std::string> edit(QWidget* parent, const QString& title, const std::string& markup);

private:
    void logAction(const char* name);
    void chooseFont();
    QTextEdit* editor_ = nullptr;
};

// The font dialog with the raise choice ("Normal", "Higher", "Lower" and "%d pt"): offset in
// twips, positive raises. Returns false when cancelled.
bool chooseCharFormat(QWidget* parent, QFont& font, int& offsetTwips);

}  // namespace kinemo
