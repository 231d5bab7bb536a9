/*
 * A modal prompt with one line of text and OK and Cancel, tied into the action log. Accepting
 * records the edited text and then the OK command; rejecting records Cancel. A replayed set-text
 * or command message drives the same edit and buttons. The window registers with the logger when
 * it is built and unregisters when it is destroyed, so replayed messages reach it only while it
 * exists. askValue runs it with exec and returns the text only when it is accepted.
 */
#include "ui/value_window.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "authoring/action_records.h"
#include "ui/qt_platform.h"

namespace kinemo {

ValueWindow::ValueWindow(QWidget* parent, const QString& title, const QString& prompt, const QString& value)
    : QDialog(parent) {
    setObjectName("valueWindow");
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    edit_ = new QLineEdit(value, this);
    edit_->setObjectName("valueEdit");
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ValueWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ValueWindow::reject);
    ActionLogger::instance().registerDialog(this);
}

ValueWindow::~ValueWindow() { ActionLogger::instance().unRegisterDialog(this); }

void ValueWindow::accept() {
    ActionLogger& logger = ActionLogger::instance();
    // The text is logged before OK, so a replay fills in the text before pressing the button.
    logger.logText(this, kEditId, "Value", fromQt(edit_->text()));
    logger.logCommand(kOkId, "OnOK", this);
    QDialog::accept();
}

void ValueWindow::reject() {
    ActionLogger::instance().logCommand(kCancelId, "OnCancel", this);
    QDialog::reject();
}

bool ValueWindow::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) {
    if (message == kMessageSetText && first == kEditId) {
        // For a set-text message, the second argument carries the address of a std::string.
        edit_->setText(toQt(*reinterpret_cast<const std::string*>(second)));
        return true;
    }
    if (message == kMessageCommand && first == kOkId) {
        // Going through accept and reject logs the replayed action just like the reader's.
        accept();
        return true;
    }
    if (message == kMessageCommand && first == kCancelId) {
        reject();
        return true;
    }
    return false;
}

std::optional<QString> askValue(QWidget* parent, const QString& title, const QString& prompt, const QString& value) {
    ValueWindow window(parent, title, prompt, value);
    if (window.exec() != QDialog::Accepted) return std::nullopt;
    return window.edit()->text();
}

}  // namespace kinemo
