/*
 * Builds a lighting dialog of five spin boxes seeded from the committed scene light, and pushes
 * every value change straight to the live light so the view follows each edit. OK hands the
 * opening and final values to changeSceneLight as one change. Cancel reverts the live light and
 * reapplies the committed one. The window registers with the action logger while it exists and
 * unregisters in its destructor.
 */
#include "ui/light_window.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include "authoring/appearance_settings.h"
#include "core/messages.h"

namespace kinemo {

LightWindow::LightWindow(EngineSession& session, QWidget* parent)
    : QDialog(parent), session_(session), before_(sceneLight().committed) {
    setObjectName("LightWindow");
    setWindowTitle(tr("Set Lighting"));
    auto* layout = new QFormLayout(this);
    const char* labels[5] = {"Direction x", "Direction y", "Direction z", "Intensity", "Ambient intensity"};
    const float values[5] = {before_.direction[0], before_.direction[1], before_.direction[2], before_.intensity,
                             before_.ambientIntensity};
    for (int i = 0; i < 5; ++i) {
        auto* field = new QDoubleSpinBox(this);
        field->setObjectName(QString("lightField%1").arg(i));
        field->setDecimals(3);
        field->setSingleStep(0.05);
        // Direction components run from -1 to 1 and both intensities from 0 to 1; setValue after
        // setRange clamps a stored value into the range, so an intensity of 1.5 opens as 1.0.
        field->setRange(i < 3 ? -1.0 : 0.0, 1.0);
        field->setValue(values[i]);
        // Connected only after setValue, so seeding the fields does not push a live light while
        // the dialog is still being built.
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] { takeFields(); });
        layout->addRow(tr(labels[i]), field);
        fields_[i] = field;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LightWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LightWindow::reject);
    ActionLogger::instance().registerDialog(this);
}

LightWindow::~LightWindow() { ActionLogger::instance().unRegisterDialog(this); }

void LightWindow::takeFields() {
    // Starting from before_ keeps any light value that has no field at its opening value.
    LightValues live = before_;
    for (int i = 0; i < 3; ++i) live.direction[i] = float(fields_[i]->value());
    // A zero direction lights nothing: keep the last usable one.
    if (live.direction[0] == 0 && live.direction[1] == 0 && live.direction[2] == 0)
        for (int i = 0; i < 3; ++i) live.direction[i] = sceneLight().live.direction[i];
    live.intensity = float(fields_[3]->value());
    live.ambientIntensity = float(fields_[4]->value());
    setLiveSceneLight(live);
}

void LightWindow::accept() {
    logLine("LightWindow: OnOK");
    // The live result is read first, because setSceneLight(before_) below puts the opening values
    // back before the before/after pair goes to changeSceneLight.
    const LightValues after = sceneLight().live;
    setSceneLight(before_);
    changeSceneLight(session_, before_, after);
    QDialog::accept();
}

void LightWindow::reject() {
    logLine("LightWindow: OnCancel");
    revertSceneLight();
    setSceneLight(sceneLight().committed);
    QDialog::reject();
}

}  // namespace kinemo
