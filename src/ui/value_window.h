#pragma once
// The value window: a prompt, one line of text, OK and Cancel. It takes part in the action log as
// "CValueDialog": the text confirmed is recorded before the button, and a replay fills in the
// text and presses the button.
#include <QDialog>
#include <optional>

#include "authoring/action_logger.h"

class QLineEdit;

namespace kinemo {

class ValueWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    static constexpr int kEditId = 1000;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    ValueWindow(QWidget* parent, const QString& title, const QString& prompt, const QString& value);
    ~ValueWindow() override;

    std::string loggedClassName() const override { return "CValueDialog"; }
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) override;
    QLineEdit* edit() const { return edit_; }

    void accept() override;
    void reject() override;

private:
    QLineEdit* edit_ = nullptr;
};

// Shows a value window modally; none when cancelled.
std::optional<QString> askValue(QWidget* parent, const QString& title, const QString& prompt, const QString& value);

}  // namespace kinemo
