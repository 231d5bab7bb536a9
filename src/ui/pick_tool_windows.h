#pragma once
// The windows of the position and direction tools. While one is shown, its tool waits for the
// picks of the 3D view; the window shows what the tool made, in world coordinates or in those of
// the workpart. Both register with the action log.
#include <QDialog>
#include <functional>
#include <memory>

#include "authoring/action_logger.h"
#include "ui/control_recorder.h"
#include "authoring/direction_tool.h"
#include "authoring/position_tool.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kinemo {

class ControlRecorder;
class GroupNode;
class Picking;

class PositionToolWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    // marks: the group the mark spheres go into; runPaused runs a change of the marks while the
    // renderer holds still (the render thread casts picks against them).
    PositionToolWindow(Picking& picking, GroupNode& marks, PositionTool::TreeEdit runPaused, QWidget* parent);
    ~PositionToolWindow() override;
    std::string loggedClassName() const override { return "PointPanel"; }
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t) override {
        return recorder_->handle(message, first);
    }
    void selectLogged(std::intptr_t value) override { recorder_->select(value); }
    PositionTool& tool() { return *tool_; }
    // Shows the tool's point again; a mark picked for removal is removed. Called after each pick.
    void refresh();
    QString shownText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Picking& picking_;
    std::unique_ptr<PositionTool> tool_;
    QComboBox* mode_;
    QLabel* point_;
    QRadioButton* world_;
    QRadioButton* part_;
    QCheckBox* keep_;
    QPushButton* removeMark_;
    ControlRecorder* recorder_;
};

class DirectionToolWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    DirectionToolWindow(Picking& picking, QWidget* parent);
    ~DirectionToolWindow() override;
    std::string loggedClassName() const override { return "DirectionPanel"; }
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t) override {
        return recorder_->handle(message, first);
    }
    void selectLogged(std::intptr_t value) override { recorder_->select(value); }
    DirectionTool& tool() { return tool_; }
    void refresh();
    QString shownText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Picking& picking_;
    DirectionTool tool_;
    QComboBox* mode_;
    QLabel* direction_;
    QRadioButton* world_;
    QRadioButton* part_;
    ControlRecorder* recorder_;
};

}  // namespace kinemo
