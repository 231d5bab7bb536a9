#pragma once
// The colour editor's window, the viewpoint editor's window and the viewpoint list. They show
// fields and buttons; what they change is done by ColourEditor, ViewpointEditor and the viewpoint
// list functions of src/authoring, as the edit scripts do. Each registers with the action log.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "authoring/action_logger.h"
#include "authoring/colour_editor.h"
#include "authoring/viewpoint_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kinemo {

class EngineSession;

// Hue across, brightness down; the colour follows the mouse while the button is held.
class ColourArea : public QWidget {
    Q_OBJECT
public:
    explicit ColourArea(QWidget* parent);
    QSize sizeHint() const override { return {256, 96}; }
    static QColor colourAt(double x, double y);

signals:
    void picked(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void pick(const QPointF& at);
};

class ColorPickDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    ColorPickDialog(std::unique_ptr<ColourEditor> editor, QWidget* parent);
    ~ColorPickDialog() override;
    std::string loggedClassName() const override { return "ColorPickDialog"; }

    ColourEditor& editor() const { return *editor_; }
    QComboBox* entries() const { return entries_; }
    QLineEdit* field(int i) const { return fields_[i]; }
    // Carries out the entry list's row; an asking entry asks through askNumber.
    void chooseEntry(int row);
    // A typed field value, clamped as the fields are.
    void fieldEdited(int i);
    bool ok();
    void cancel();
    // How the window asks for a number (title, prompt, start text); replaceable for tests.
    std::function<std::optional<double>(const QString&, const QString&, const QString&)> askNumber;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillEntries();
    void showColour();

    std::unique_ptr<ColourEditor> editor_;
    QComboBox* entries_ = nullptr;
    QLineEdit* fields_[3] = {};
    QLabel* swatch_ = nullptr;
    bool filling_ = false;
};

class ViewpointDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    ViewpointDialog(std::unique_ptr<ViewpointEditor> editor, QWidget* parent);
    ~ViewpointDialog() override;
    std::string loggedClassName() const override { return "ViewpointDialog"; }

    ViewpointEditor& editor() const { return *editor_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* durationField() const { return duration_; }
    QRadioButton* fixedButton() const { return fixed_; }
    QRadioButton* withWorkpartButton() const { return withWorkpart_; }
    bool ok();
    void cancel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<ViewpointEditor> editor_;
    QLineEdit* name_ = nullptr;
    QLineEdit* duration_ = nullptr;
    QRadioButton* fixed_ = nullptr;
    QRadioButton* withWorkpart_ = nullptr;
};

// "Edit Viewpoints": one at a time; opening another closes the first.
class ViewpointListWindow : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    ViewpointListWindow(EngineSession& session, QWidget* parent);
    ~ViewpointListWindow() override;
    std::string loggedClassName() const override { return "EditViewpointsPanel"; }
    static ViewpointListWindow* open(EngineSession& session, QWidget* parent);

    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return name_; }
    void refresh();
    void selectRow(int row);
    void rename(const QString& name);
    bool removeSelected();

private:
    EngineSession& session_;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* prompt_ = nullptr;
    bool filling_ = false;
};

}  // namespace kinemo
