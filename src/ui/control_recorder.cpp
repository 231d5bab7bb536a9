#include "ui/control_recorder.h"

#include <QAbstractButton>
#include <QComboBox>

#include "authoring/action_records.h"

namespace kinemo {

ControlRecorder::ControlRecorder(LoggableDialogInterface& window, QObject* parent) : QObject(parent), window_(window) {}

void ControlRecorder::addButton(QAbstractButton* button, const QString& name) {
    const int id = kFirstId + int(buttons_.size());
    buttons_.emplace_back(button);
    const std::string action = "On" + name.toStdString();
    connect(button, &QAbstractButton::clicked, this,
            [this, id, action] { ActionLogger::instance().logCommand(id, action, &window_); });
}

void ControlRecorder::setComboBox(QComboBox* box) {
    box_ = box;
    // activated: the user's choice only, not the window's own setting of the box.
    connect(box, &QComboBox::activated, this,
            [this](int index) { ActionLogger::instance().logSelection(&window_, index); });
}

bool ControlRecorder::handle(std::uint32_t message, std::intptr_t first) {
    if (message != kMessageCommand || first < kFirstId || first >= kFirstId + std::intptr_t(buttons_.size()))
        return false;
    if (QAbstractButton* button = buttons_[std::size_t(first - kFirstId)]) button->click();
    return true;
}

void ControlRecorder::select(std::intptr_t value) {
    if (!box_ || value < 0 || value >= box_->count()) return;
    box_->setCurrentIndex(int(value));
    emit box_->activated(int(value));
}

}  // namespace kinemo
