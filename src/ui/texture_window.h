#pragma once
// "Edit Texture": the texture of the shapes below a group. The window builds its Change Texture
// edit when it opens and applies it again at every change of a field, so that the view shows
// the texture at once; OK hands the edit to the undo stack, Cancel takes it back.
#include <QDialog>
#include <memory>

#include "authoring/action_logger.h"
#include "authoring/assembly_operations.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace kinemo {

class EngineSession;
class GroupNode;

class TextureWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    TextureWindow(EngineSession& session, GroupNode& group, QWidget* parent = nullptr);
    ~TextureWindow() override;

    std::string loggedClassName() const override { return "TextureWindow"; }

    // The fields read back as parameters, with the window's conversions undone.
    TextureParameters parameters() const;
    // Applies the fields; false when the image could not be read.
    bool applyFields();
    void setFile(const QString& file);
    void setMapping(const QString& mapping);
    void accept() override;
    void reject() override;

private:
    void chooseFile();
    EngineSession& session_;
    std::unique_ptr<ChangeTextureOperation> operation_;
    QDoubleSpinBox* centre_[2] = {};
    QDoubleSpinBox* rotation_ = nullptr;
    QDoubleSpinBox* scale_[2] = {};
    QDoubleSpinBox* translation_[2] = {};
    QCheckBox* repeat_[2] = {};
    QCheckBox* envMap_ = nullptr;
    QLineEdit* file_ = nullptr;
    QComboBox* mapping_ = nullptr;
    bool loading_ = true;
};

}  // namespace kinemo
