#pragma once
// The action log for a tool window's plain controls: each button's click is recorded as a command
// of the window with an id of its own, and its combo box's choice as the window's selection; a
// replay clicks the button or chooses the entry again. The window forwards its replayed messages
// and selections here.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "authoring/action_logger.h"

class QAbstractButton;
class QComboBox;

namespace kinemo {

class ControlRecorder : public QObject {
public:
    // window: the logged window the controls belong to (it outlives the recorder).
    explicit ControlRecorder(LoggableDialogInterface& window, QObject* parent = nullptr);

    // Records the button's clicks under action name "On" + name; the ids count up from kFirstId.
    void addButton(QAbstractButton* button, const QString& name);
    // Records the box's choices (the one selection of the window).
    void setComboBox(QComboBox* box);

    // A replayed command of one of the buttons; false for any other message.
    bool handle(std::uint32_t message, std::intptr_t first);
    void select(std::intptr_t value);

    static constexpr int kFirstId = 2000;

private:
    LoggableDialogInterface& window_;
    std::vector<QPointer<QAbstractButton>> buttons_;
    QPointer<QComboBox> box_;
};

}  // namespace kinemo
