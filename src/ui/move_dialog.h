#pragma once
// The motion step composer's window and its four kind windows. The windows hold fields and
// buttons only: the composition, its previews, commit and cancel are MoveComposer's. A kind
// window shapes one motion from world values (direction, point, amount), picking directions and
// points in the view with its own direction and position tools, while the part shows the motion's
// end. Every window registers with the action log and logs its actions.
#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "authoring/action_logger.h"
#include "authoring/move_composer.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace kinemo {

class DirectionTool;
class EngineSession;
class MoveObject;
class PositionTool;

// Three number fields for a world vector or point.
struct VectorFields {
    QLineEdit* x = nullptr;
    QLineEdit* y = nullptr;
    QLineEdit* z = nullptr;
    bool read(double out[3]) const;
    void show(const double v[3]) const;
};

class MotionKindDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    // replacesLast: the window edits the container's last motion (motion is its copy).
    MotionKindDialog(EngineSession& session, MoveComposer& composer, std::unique_ptr<MoveObject> motion,
                     bool replacesLast, MotionKind kind, QWidget* parent);
    ~MotionKindDialog() override;
    // By kind, so that the name is right from the constructor on (it registers there).
    std::string loggedClassName() const override;

    MotionKind kind() const { return kind_; }
    bool okEnabled() const;
    QString errorText() const;
    // The fields as a test or a replayed log fills them in.
    VectorFields& directionFields() { return direction_; }
    VectorFields& alongFields() { return along_; }
    VectorFields& pointFields() { return point_; }
    QLineEdit* amountField() const { return amount_; }
    QLineEdit* distanceField() const { return distance_; }
    VectorFields& factorFields() { return factors_; }
    QRadioButton* instantButton() const { return instant_; }
    QSlider* speedSlider() const { return slider_; }
    QPushButton* runButton() const { return run_; }
    // Reads the fields and shapes the motion; the part shows its end.
    void fieldsChanged();
    void ok();
    void cancel();

signals:
    // accepted: the motion went into the container.
    void done(bool accepted);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildAmountRow(QGridLayout* grid, int& row);
    void showWorld(const WorldMotion& w);
    void updateSpeedText();
    void startPicking(int what);
    void pollPick();
    void log(const char* action) const;

    EngineSession& session_;
    MoveComposer& composer_;
    std::unique_ptr<MoveObject> motion_;
    bool replacesLast_;
    MotionKind kind_;
    bool finished_ = false;
    bool filling_ = false;
    bool shown_ = false;
    VectorFields direction_, along_, point_, factors_;
    QLineEdit* amount_ = nullptr;
    QLineEdit* distance_ = nullptr;
    QRadioButton* instant_ = nullptr;
    QRadioButton* timed_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::unique_ptr<DirectionTool> directionTool_;
    std::unique_ptr<PositionTool> positionTool_;
    QTimer* pickTimer_ = nullptr;
    int picking_ = 0;  // 0 none, 1 direction, 2 translation direction, 3 point, 4 centre of a circle
    std::optional<std::array<double, 3>> pickedBefore_;
    StepTimeRange range_;
};

class TranslationAnimationDialog : public MotionKindDialog {
    Q_OBJECT
public:
    using MotionKindDialog::MotionKindDialog;
};

class RotationAnimationDialog : public MotionKindDialog {
    Q_OBJECT
public:
    using MotionKindDialog::MotionKindDialog;
};

class TransRotAnimationDialog : public MotionKindDialog {
    Q_OBJECT
public:
    using MotionKindDialog::MotionKindDialog;
};

class ScaleAnimationDialog : public MotionKindDialog {
    Q_OBJECT
public:
    using MotionKindDialog::MotionKindDialog;
};

class MoveDialog : public QDialog, public LoggableDialogInterface {
    Q_OBJECT
public:
    MoveDialog(EngineSession& session, std::unique_ptr<MoveComposer> composer, QWidget* parent);
    ~MoveDialog() override;
    std::string loggedClassName() const override { return "MoveDialog"; }

    MoveComposer& composer() const { return *composer_; }
    // The kind window open now, or none.
    MotionKindDialog* kindWindow() const { return kind_; }
    QListWidget* subSteps() const { return list_; }
    QPushButton* animateButton() const { return animate_; }
    QCheckBox* alignBox() const { return align_; }

    // The commands as the buttons carry them out.
    MotionKindDialog* addMotion(MotionKind kind);
    bool addMotionFile(const QString& path);
    void removeLast();
    MotionKindDialog* editLast();
    void toggleAnimate();
    // True when the step was added (or the edit applied) and the window closed.
    bool ok();
    void cancel();

    // How the window asks for a data file; replaceable so that tests answer without a dialog.
    std::function<QString()> askDataFile;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MotionKindDialog* openKind(std::unique_ptr<MoveObject> motion, bool replacesLast, MotionKind kind);
    void refresh();
    void watchPreview();
    void refused(const std::string& message);
    void log(const char* action) const;

    EngineSession& session_;
    std::unique_ptr<MoveComposer> composer_;
    QPointer<MotionKindDialog> kind_;
    QListWidget* list_ = nullptr;
    QPushButton* animate_ = nullptr;
    QCheckBox* wait_ = nullptr;
    QCheckBox* align_ = nullptr;
    QList<QPushButton*> commands_;
};

}  // namespace kinemo
