#pragma once
// "Set Lighting...": the scene light's direction and intensities. The window edits the live light,
// so the view shows each change at once; OK makes the change one undoable edit, Cancel puts the
// light back as it was.
#include <QDialog>

#include "authoring/action_logger.h"
#include "scene/scene_light.h"

class QDoubleSpinBox;

namespace kinemo {

class EngineSession;

class LightWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    LightWindow(EngineSession& session, QWidget* parent = nullptr);
    ~LightWindow() override;
    std::string loggedClassName() const override { return "CLightDialog"; }

    QDoubleSpinBox* field(int index) const { return fields_[index]; }
    void accept() override;
    void reject() override;

private:
    void takeFields();
    EngineSession& session_;
    LightValues before_;
    // Direction x, y, z, intensity, ambient intensity.
    QDoubleSpinBox* fields_[5] = {};
};

}  // namespace kinemo
