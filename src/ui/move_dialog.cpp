/*
 * Composes one move step out of sub-steps in two dialogs. MoveDialog owns a MoveComposer, lists
 * the sub-steps of its container and opens at most one MotionKindDialog at a time, held in kind_;
 * while that window is open, every command button is disabled. MotionKindDialog edits one
 * MoveObject, either a new motion or a copy of the last one. Its fields are read into a
 * WorldMotion and reshaped by the composer. Picks made through a position or direction tool are
 * polled by a timer. OK hands the motion back with acceptMotion, and Cancel or closing hands it
 * back with discardMotion; either way the window emits done, and MoveDialog then clears kind_ and
 * refreshes.
 */
#include "ui/move_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "animation/move_animation.h"
#include "authoring/direction_tool.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/position_tool.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "render/renderer.h"
#include "scene/bounding_box.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "ui/qt_platform.h"

namespace kinemo {

namespace {

// Limit on the magnitude of a rotation or helix angle; fieldsChanged clamps a larger entry to plus
// or minus this value and warns.
constexpr double kMaxDegrees = 100000.0;

// The fields are owned by the dialog through Qt's parent. The object names let fields be found by
// name.
QLineEdit* numberField(QWidget* parent, const char* name) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setMaximumWidth(90);
    return f;
}

// Puts the label in column 0 and the three fields in columns 1 to 3 of the given grid row. The
// fields are named from the base, e.g. "direction" gives "directionX", "directionY" and
// "directionZ".
VectorFields vectorRow(QWidget* parent, QGridLayout* grid, int row, const char* label, const char* name) {
    VectorFields v;
    grid->addWidget(new QLabel(toQt(label), parent), row, 0);
    const std::string base(name);
    v.x = numberField(parent, (base + "X").c_str());
    v.y = numberField(parent, (base + "Y").c_str());
    v.z = numberField(parent, (base + "Z").c_str());
    grid->addWidget(v.x, row, 1);
    grid->addWidget(v.y, row, 2);
    grid->addWidget(v.z, row, 3);
    return v;
}

// Accepts a number only when the whole trimmed text parses and the value is finite. So "", "3abc",
// "inf" and "nan" all fail, and out is left untouched.
bool readNumber(const QLineEdit* field, double& out) {
    const std::string text = fromQt(field->text().trimmed());
    double v = 0;
    if (text.empty() || parseDoublePrefix(text, v) != text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Four decimals at most, without trailing zeros: "13", "0.5", "-2.1234".
QString numberText(double v) {
    // A value within 5e-5 of zero is written as plain 0, so that a tiny negative value does not
    // come out as "-0".
    std::string t = formatC("%.4f", std::fabs(v) < 5e-5 ? 0.0 : v);
    // Strips trailing zeros and then the dot, e.g. "13.0000" becomes "13." and then "13". The
    // break after removing the dot keeps the zeros of the integer part, so "10.0000" ends as "10"
    // and not "1".
    while (t.find('.') != std::string::npos && (t.back() == '0' || t.back() == '.')) {
        const bool dot = t.back() == '.';
        t.pop_back();
        if (dot) break;
    }
    return toQt(t);
}

// The middle of the part's box in the world, for a first pivot or centre.
void partMiddle(GroupNode& part, double out[3]) {
    // An empty box has min above max, so the part's global translation is used instead of the box
    // middle.
    BoundingBox box;
    part.extendBounds(box);
    const double* g = part.currentTransform.globalTranslation();
    // The emptiness test is checked only on the x range, and it decides for all three coordinates.
    for (int i = 0; i < 3; ++i) out[i] = box.min[0] > box.max[0] ? g[i] : 0.5 * (double(box.min[i]) + box.max[i]);
}

}  // namespace

// Reading stops at the first bad field, so components after that one are not written.
bool VectorFields::read(double out[3]) const {
    return readNumber(x, out[0]) && readNumber(y, out[1]) && readNumber(z, out[2]);
}

void VectorFields::show(const double v[3]) const {
    x->setText(numberText(v[0]));
    y->setText(numberText(v[1]));
    z->setText(numberText(v[2]));
}

// The motion is owned until OK or Cancel hands it back to the composer. replacesLast marks it as a
// copy of the composer's last sub-step rather than a new one.
MotionKindDialog::MotionKindDialog(EngineSession& session, MoveComposer& composer, std::unique_ptr<MoveObject> motion,
                                   bool replacesLast, MotionKind kind, QWidget* parent)
    : QDialog(parent),
      session_(session),
      composer_(composer),
      motion_(std::move(motion)),
      replacesLast_(replacesLast),
      kind_(kind),
      range_(StepTimeRange::fromPreferences()) {
    // Closing deletes the window, which is why the preview handler below guards itself with a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    const std::string name = composer.component().getName();
    // Titles, speed labels and logged class names are arrays indexed by the kind's value. Their
    // four entries follow the order Translation, Rotation, Helix, Scale.
    const char* titles[] = {"Translate ", "Rotate ", "Helical Move For ", "Scale "};
    setWindowTitle(toQt(titles[int(kind)] + name));
    setObjectName("motionKindDialog");

    auto* grid = new QGridLayout;
    int row = 0;
    const bool turns = kind == MotionKind::Rotation || kind == MotionKind::Helix;
    const char* directionPrompt =
        kind == MotionKind::Translation ? "Select Translation Direction" : "Select Axis Direction";
    // Row layout: a scale has no direction, only a helix has the along row, and a translation has
    // no point. Each pick button sits in column 4 and starts picking with its own code: 1 for
    // direction, 2 for along, 3 for point.
    if (kind != MotionKind::Scale) {
        direction_ = vectorRow(this, grid, row, kind == MotionKind::Translation ? "Direction:" : "Axis:", "direction");
        auto* pick = new QPushButton(tr("Pick"), this);
        pick->setObjectName("pickDirection");
        pick->setToolTip(toQt(directionPrompt));
        grid->addWidget(pick, row++, 4);
        connect(pick, &QPushButton::clicked, this, [this] { startPicking(1); });
    }
    if (kind == MotionKind::Helix) {
        along_ = vectorRow(this, grid, row, "Translation:", "along");
        auto* pick = new QPushButton(tr("Pick"), this);
        pick->setObjectName("pickAlong");
        pick->setToolTip(toQt("Select Translation Direction"));
        grid->addWidget(pick, row++, 4);
        connect(pick, &QPushButton::clicked, this, [this] { startPicking(2); });
    }
    if (kind != MotionKind::Translation) {
        point_ = vectorRow(this, grid, row, turns ? "Axis point:" : "Center:", "point");
        auto* pick = new QPushButton(tr("Pick"), this);
        pick->setObjectName("pickPoint");
        pick->setToolTip(toQt("Select Point"));
        grid->addWidget(pick, row++, 4);
        connect(pick, &QPushButton::clicked, this, [this] { startPicking(3); });
    }
    buildAmountRow(grid, row);

    instant_ = new QRadioButton(tr("Instantaneous"), this);
    instant_->setObjectName("instant");
    timed_ = new QRadioButton(tr("Speed"), this);
    timed_->setObjectName("timed");
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("speedSlider");
    // The slider's 0 to 200 scale is turned into a speed by speedForSlider over range_. A new
    // motion starts at the middle, 100.
    slider_->setRange(0, 200);
    speed_ = new QLabel(this);
    speed_->setObjectName("speed");
    const char* speedLabels[] = {"Speed [dist/sec]:", "Speed [deg/sec]:", "Speed [Deg/sec]:", "Speed:"};
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(instant_);
    speedRow->addWidget(timed_);
    speedRow->addWidget(new QLabel(toQt(speedLabels[int(kind)]), this));
    speedRow->addWidget(speed_);
    error_ = new QLabel(this);
    error_->setObjectName("error");
    error_->setStyleSheet("color: #a00000");
    run_ = new QPushButton(tr("Run"), this);
    run_->setObjectName("run");
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName("ok");
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(speedRow);
    layout->addWidget(slider_);
    layout->addWidget(error_);
    layout->addLayout(buttons);

    // The fields show the motion as it stands: a copy of the last one, or the defaults.
    WorldMotion w = describeInWorld(*motion_, composer.component());
    // A copy of the last motion is shown unchanged. A new one is timed and pivots or scales about
    // the middle of the part's box.
    if (!replacesLast) {
        w.timed = true;
        w.hasCentre = true;
        partMiddle(composer.component(), w.centre);
        // A new translation shows (1, 0, 0) with distance 0 until the author enters one.
        if (kind == MotionKind::Translation) w.vector[0] = 0;
        // A new rotation or helix shows the axis (0, 0, 1).
        if (turns) w.vector[0] = 0, w.vector[1] = 0, w.vector[2] = 1;
        if (kind == MotionKind::Helix) w.hasAlong = true, w.along[2] = 1;
    }
    showWorld(w);
    const double amount = motion_->getMaxParameter();
    // For a copy, the slider position is derived back from its speed and maximum parameter.
    slider_->setValue(replacesLast ? sliderForSpeed(amount, motion_->speed, range_) : 100);
    (w.timed ? timed_ : instant_)->setChecked(true);

    // Every line edit already built is connected. Leaving any field re-reads all of them.
    for (QLineEdit* f : findChildren<QLineEdit*>())
        connect(f, &QLineEdit::editingFinished, this, [this] { fieldsChanged(); });
    connect(instant_, &QRadioButton::toggled, this, [this] { fieldsChanged(); });
    connect(slider_, &QSlider::valueChanged, this, [this] { fieldsChanged(); });
    connect(run_, &QPushButton::clicked, this, [this] {
        // The Run button toggles. Stopping puts the part back as the motion shows it.
        if (composer_.previewRunning()) {
            log("OnStop");
            composer_.stopPreview();
            composer_.showMotion(*motion_);
            run_->setText(tr("Run"));
            return;
        }
        log("OnRun");
        // The label changes to Stop only if the composer actually started the preview.
        if (composer_.startPreview(motion_.get())) run_->setText(tr("Stop"));
    });
    connect(ok_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    pickTimer_ = new QTimer(this);
    // A pick is looked for every 100 ms while a pick is pending.
    pickTimer_->setInterval(100);
    connect(pickTimer_, &QTimer::timeout, this, [this] { pollPick(); });
    // A preview that ends by itself gives the button back; told on the render thread.
    QPointer<MotionKindDialog> self(this);
    // This replaces any handler on the shared composer, including the one MoveDialog installed.
    // The queued call runs the lambda on the application's thread, and the QPointer skips it once
    // the window has been deleted.
    composer_.setPreviewEndedHandler([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->run_->setText(tr("Run"));
            },
            Qt::QueuedConnection);
    });
    ActionLogger::instance().registerDialog(this);
    // Runs once with shown_ still false, so the defaults set the button states without reporting a
    // message.
    fieldsChanged();
    // A turn waits for a pick of a cylinder or a hole from the start.
    if (turns) startPicking(4);
}

MotionKindDialog::~MotionKindDialog() {
    // Closed without OK or Cancel (its composer window went): the motion is dropped.
    if (!finished_) {
        // Setting finished_ first keeps any later call from handing the motion back a second time.
        finished_ = true;
        composer_.discardMotion(std::move(motion_));
    }
    Picking& picking = session_.picking();
    // The picking handler is released only if it is one of this window's tools, so a handler set
    // by another window stays.
    if (picking.handler() == directionTool_.get() || picking.handler() == positionTool_.get())
        picking.setHandler(nullptr);
    // The position tool's closing is carried out as a scene change.
    if (positionTool_) session_.changeScene([this] { positionTool_->closed(); });
    ActionLogger::instance().unRegisterDialog(this);
}

// The name under which the action log records this window, one per kind.
std::string MotionKindDialog::loggedClassName() const {
    const char* names[] = {"TranslationAnimationDialog", "RotationAnimationDialog", "TransRotAnimationDialog",
                           "ScaleAnimationDialog"};
    return names[int(kind_)];
}

// amount_ holds the distance of a translation and the angle of a rotation or helix. A helix also
// gets distance_. A scale has neither; it has only the three factor fields.
void MotionKindDialog::buildAmountRow(QGridLayout* grid, int& row) {
    switch (kind_) {
        case MotionKind::Translation:
            grid->addWidget(new QLabel(tr("Distance:"), this), row, 0);
            amount_ = numberField(this, "distance");
            grid->addWidget(amount_, row++, 1);
            break;
        case MotionKind::Rotation:
            grid->addWidget(new QLabel(tr("Angle [deg]:"), this), row, 0);
            amount_ = numberField(this, "angle");
            grid->addWidget(amount_, row++, 1);
            break;
        case MotionKind::Helix:
            grid->addWidget(new QLabel(tr("Angle:"), this), row, 0);
            amount_ = numberField(this, "angle");
            grid->addWidget(amount_, row++, 1);
            grid->addWidget(new QLabel(tr("Distance:"), this), row, 0);
            distance_ = numberField(this, "distance");
            grid->addWidget(distance_, row++, 1);
            break;
        case MotionKind::Scale:
            factors_ = vectorRow(this, grid, row++, "Factors:", "factor");
            break;
    }
}

// While filling_ is set, fieldsChanged returns at once, so writing the fields here cannot start a
// reshape.
void MotionKindDialog::showWorld(const WorldMotion& w) {
    filling_ = true;
    if (direction_.x) {
        // A translation's vector is split into a unit direction and its length, e.g. (0, 3, 4)
        // shows (0, 0.6, 0.8) and distance 5. A vector shorter than 1e-8 shows (1, 0, 0) and 0.
        if (kind_ == MotionKind::Translation) {
            const double n = std::hypot(w.vector[0], w.vector[1], w.vector[2]);
            const double unit[3] = {n > 1e-8 ? w.vector[0] / n : 1, n > 1e-8 ? w.vector[1] / n : 0,
                                    n > 1e-8 ? w.vector[2] / n : 0};
            direction_.show(unit);
            amount_->setText(numberText(n > 1e-8 ? n : 0));
        } else {
            direction_.show(w.vector);
        }
    }
    if (along_.x) along_.show(w.along);
    if (point_.x) point_.show(w.centre);
    if (kind_ == MotionKind::Rotation || kind_ == MotionKind::Helix) amount_->setText(numberText(w.degrees));
    if (distance_) distance_->setText(numberText(w.distance));
    // An axis whose own factor is not positive shows the uniform factor instead.
    if (factors_.x) {
        const double f[3] = {w.factors[0] > 0 ? w.factors[0] : w.factor, w.factors[1] > 0 ? w.factors[1] : w.factor,
                             w.factors[2] > 0 ? w.factors[2] : w.factor};
        factors_.show(f);
    }
    filling_ = false;
}

bool MotionKindDialog::okEnabled() const { return ok_->isEnabled(); }

QString MotionKindDialog::errorText() const { return error_->text(); }

// Builds a fresh WorldMotion from the fields, has the composer reshape the motion, then sets the
// error text and the OK, Run and slider states. It does nothing while fields are being filled or
// once the window has finished.
void MotionKindDialog::fieldsChanged() {
    if (filling_ || finished_) return;
    WorldMotion w;
    w.kind = kind_;
    std::string problem;
    double distance = 0;
    if (direction_.x && !direction_.read(w.vector)) problem = "Enter numbers";
    // An unreadable along or point row does not raise an error. It only marks that part of the
    // motion as absent.
    if (along_.x) w.hasAlong = along_.read(w.along);
    if (point_.x) w.hasCentre = point_.read(w.centre);
    if (amount_ && !readNumber(amount_, distance)) problem = "Enter numbers";
    if (kind_ == MotionKind::Translation) {
        const double n = std::hypot(w.vector[0], w.vector[1], w.vector[2]);
        // The direction is rescaled to the entered length, e.g. (0, 0, 2) with distance 5 becomes
        // (0, 0, 5). An all-zero direction stays zero.
        if (n > 0)
            for (double& v : w.vector) v = v / n * distance;
        if (problem.empty() && distance == 0) problem = "Change distance value!";
    } else if (kind_ != MotionKind::Scale) {
        // Rotation and helix: the amount field holds degrees. A value over the limit is written
        // back clamped, e.g. -250000 becomes -100000.
        if (std::fabs(distance) > kMaxDegrees) {
            distance = std::copysign(kMaxDegrees, distance);
            filling_ = true;
            amount_->setText(numberText(distance));
            // The box takes the focus from the field, which would read it again meanwhile.
            platform().showMessageBox({"Maximum allowed rotation angle exceeded. Angle set to 100'000.0", "Warning",
                                       MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok});
            filling_ = false;
        }
        w.degrees = distance;
        if (distance_ && !readNumber(distance_, w.distance)) problem = "Enter numbers";
        if (problem.empty() && kind_ == MotionKind::Rotation && w.degrees == 0) problem = "Angle must NOT be 0";
        if (problem.empty() && kind_ == MotionKind::Helix && w.degrees == 0 && w.distance == 0)
            problem = "Change distance or angle value";
    } else {
        // Each factor is held at 1e-6 or above, and the clamped values are written back into the
        // fields.
        double f[3] = {1, 1, 1};
        if (!factors_.read(f)) problem = "Enter numbers";
        for (int i = 0; i < 3; ++i) w.factors[i] = std::max(f[i], 1.0e-6);
        filling_ = true;
        factors_.show(w.factors);
        filling_ = false;
    }
    std::string error;
    // reshape is tried only when the fields raised no problem. Its own error text is shown only in
    // that case.
    const bool shaped = problem.empty() && composer_.reshape(*motion_, w, error);
    // An instantaneous motion keeps its speed. A timed one gets the slider's speed for its new
    // maximum parameter.
    if (shaped && timed_->isChecked())
        motion_->speed = speedForSlider(motion_->getMaxParameter(), slider_->value(), range_);
    // A scaling that leaves the part as it is adds nothing.
    const bool unchanged = kind_ == MotionKind::Scale && w.factors[0] == 1 && w.factors[1] == 1 && w.factors[2] == 1;
    if (problem.empty() && !shaped) problem = error;
    error_->setText(toQt(problem));
    // The window's first look at its defaults is no error of the author's.
    if (!problem.empty() && shown_) reportMessage(problem, 0, true);
    shown_ = true;
    // OK and Run both need a shaped motion that actually changes the part.
    ok_->setEnabled(shaped && !unchanged);
    run_->setEnabled(shaped && !unchanged);
    slider_->setEnabled(timed_->isChecked());
    updateSpeedText();
}

// Shows nothing when instantaneous. A rotation's speed is multiplied by 57.2958 (degrees per
// radian); a helix's is shown unscaled.
void MotionKindDialog::updateSpeedText() {
    if (instant_->isChecked()) {
        speed_->setText(QString());
        return;
    }
    double shown = motion_->speed;
    if (kind_ == MotionKind::Rotation || kind_ == MotionKind::Helix)
        shown *= kind_ == MotionKind::Rotation ? 57.2958 : 1.0;
    // Speeds under 0.05 use %f so that small values keep their digits, e.g. 0.01 shows "0.010000".
    speed_->setText(toQt(formatC(shown >= 0.05 ? "%.2f" : "%f", shown)));
}

// what: 1 direction, 2 along, 3 point, 4 the centre of a cylinder or hole. The matching tool
// becomes the session's picking handler until pollPick sees a new result.
void MotionKindDialog::startPicking(int what) {
    Picking& picking = session_.picking();
    picking_ = what;
    if (what >= 3) {
        // The position tool is made on first use on the scene's temporary datum layer. With no
        // scene, no pick starts and the timer stays off.
        if (!positionTool_) {
            Scene* scene = session_.scene();
            if (!scene) return;
            positionTool_ = std::make_unique<PositionTool>(scene->tempDatumLayer());
            positionTool_->setTreeEdit([this](const std::function<void()>& change) { session_.changeScene(change); });
        }
        // 4: the centre of a cylinder or circular hole around the pick becomes the pivot.
        positionTool_->setMode(what == 4 ? PositionMode::DetectCenter : PositionMode::CursorLocation);
        if (what == 3) log("OnSelectPoint");
        setPromptText(what == 4
                          ? "Select cylinder top, cylinder outside, cylinder inside or surface beside circular hole"
                          : "Select Point");
        // The tool's present result is remembered so that pollPick reacts only to a result that
        // differs from it.
        pickedBefore_ = positionTool_->currentPoint();
        picking.setHandler(positionTool_.get());
    } else {
        log(what == 1 ? "OnSelectDirection" : "OnSelectTranslationDirection");
        if (!directionTool_) directionTool_ = std::make_unique<DirectionTool>();
        directionTool_->setMode(DirectionMode::NormalToFace);
        setPromptText(what == 2 || kind_ == MotionKind::Translation ? "Select Translation Direction"
                                                                    : "Select Axis Direction");
        pickedBefore_ = directionTool_->direction();
        picking.setHandler(directionTool_.get());
    }
    // The motion shows its start while the author picks on the part.
    composer_.stopPreview();
    run_->setText(tr("Run"));
    session_.changeScene([this] { motion_->setToStart(motion_->getRef()); });
    pickTimer_->start();
}

// Codes 3 and 4 both write the point row. Codes 1 and 2 write the direction or along row. With
// nothing new, it returns and the timer keeps polling.
void MotionKindDialog::pollPick() {
    // Only a new pick counts: the tools keep their last result.
    if (picking_ >= 3 && positionTool_ && positionTool_->currentPoint() &&
        positionTool_->currentPoint() != pickedBefore_) {
        const Point3& p = *positionTool_->currentPoint();
        const double v[3] = {p[0], p[1], p[2]};
        point_.show(v);
        showStatus(kind_ == MotionKind::Scale ? "Scale center changed" : "Rotcenter changed");
    } else if ((picking_ == 1 || picking_ == 2) && directionTool_ && directionTool_->direction() &&
               directionTool_->direction() != pickedBefore_) {
        const Point3& d = *directionTool_->direction();
        const double v[3] = {d[0], d[1], d[2]};
        (picking_ == 1 ? direction_ : along_).show(v);
    } else {
        return;
    }
    // Once a pick lands, polling stops, this window's tool is released as handler, and the fields
    // are read again.
    pickTimer_->stop();
    if (session_.picking().handler() == directionTool_.get() || session_.picking().handler() == positionTool_.get())
        session_.picking().setHandler(nullptr);
    picking_ = 0;
    setPromptText("");
    fieldsChanged();
}

// Ignored once finished or while OK is disabled. finished_ is set before the hand-over, so the
// close below does not cancel.
void MotionKindDialog::ok() {
    if (finished_ || !ok_->isEnabled()) return;
    log("OnOK");
    finished_ = true;
    composer_.acceptMotion(std::move(motion_), replacesLast_);
    // done is emitted before close, while the window still exists, so MoveDialog clears kind_
    // first.
    emit done(true);
    close();
}

void MotionKindDialog::cancel() {
    if (finished_) return;
    log("OnCancel");
    finished_ = true;
    composer_.discardMotion(std::move(motion_));
    emit done(false);
    close();
}

// Closing by the window frame counts as Cancel.
void MotionKindDialog::closeEvent(QCloseEvent* event) {
    if (!finished_) cancel();
    QDialog::closeEvent(event);
}

void MotionKindDialog::log(const char* action) const { logLine(loggedClassName() + ": " + action); }

// The composer is owned here for the dialog's whole life. askDataFile is a member callback that
// asks for a .txt file; if it is empty, no file is asked for.
MoveDialog::MoveDialog(EngineSession& session, std::unique_ptr<MoveComposer> composer, QWidget* parent)
    : QDialog(parent), session_(session), composer_(std::move(composer)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("moveDialog");
    setWindowTitle(toQt(composer_->title()));
    askDataFile = [this] { return QFileDialog::getOpenFileName(this, tr("Select Input File"), QString(), "*.txt"); };

    struct Command {
        const char* label;
        const char* name;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"Move workpart", "moveWorkpart", [this] { addMotion(MotionKind::Translation); }},
        {"Rotate workpart", "rotateWorkpart", [this] { addMotion(MotionKind::Rotation); }},
        {"Move and rotate workpart", "helixWorkpart", [this] { addMotion(MotionKind::Helix); }},
        {"Move workpart with data from file", "dataFile",
         [this] {
             const QString path = askDataFile ? askDataFile() : QString();
             if (!path.isEmpty()) addMotionFile(path);
         }},
        {"Resize workpart", "resizeWorkpart", [this] { addMotion(MotionKind::Scale); }},
        {"Remove last sub-step", "removeLast", [this] { removeLast(); }},
        {"Edit last sub-step", "editLast", [this] { editLast(); }},
    };
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int i = 0;
    // Buttons fill a grid two per row in the listed order, e.g. the fifth, "Resize workpart",
    // lands at row 2, column 0.
    for (const Command& c : commands) {
        auto* button = new QPushButton(toQt(c.label), this);
        button->setObjectName(c.name);
        connect(button, &QPushButton::clicked, this, c.run);
        grid->addWidget(button, i / 2, i % 2);
        commands_ << button;
        ++i;
    }
    layout->addLayout(grid);
    list_ = new QListWidget(this);
    list_->setObjectName("subSteps");
    layout->addWidget(list_, 1);
    animate_ = new QPushButton(tr("Animate"), this);
    animate_->setObjectName("animate");
    connect(animate_, &QPushButton::clicked, this, [this] { toggleAnimate(); });
    wait_ = new QCheckBox(tr("Wait"), this);
    wait_->setObjectName("wait");
    wait_->setChecked(composer_->wait());
    connect(wait_, &QCheckBox::toggled, this, [this](bool on) {
        log("OnWait");
        composer_->setWait(on);
    });
    align_ = new QCheckBox(toQt("AlignClonesGlobally"), this);
    align_->setObjectName("alignClones");
    align_->setChecked(composer_->alignClones);
    connect(align_, &QCheckBox::toggled, this, [this](bool on) { composer_->alignClones = on; });
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(animate_);
    boxes->addWidget(wait_);
    boxes->addWidget(align_);
    layout->addLayout(boxes);
    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName("ok");
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancel");
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // Animate, OK and Cancel join the command buttons, so refresh disables all of them while a
    // kind window is open.
    commands_ << animate_ << okButton << cancelButton;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    watchPreview();
    ActionLogger::instance().registerDialog(this);
    // Before the first listing, the composer runs to the end of its sub-steps.
    composer_->runToEnd();
    refresh();
}

MoveDialog::~MoveDialog() {
    // An open kind window is deleted with this one, and its destructor discards its motion. Only
    // then is an unfinished composer cancelled.
    if (kind_) delete kind_.data();
    if (!composer_->finished()) composer_->cancel();
    ActionLogger::instance().unRegisterDialog(this);
}

// Installed again after each kind window is done, because that window replaces the composer's
// handler with its own.
void MoveDialog::watchPreview() {
    // A preview that ends by itself gives the button back; told on the render thread.
    QPointer<MoveDialog> self(this);
    composer_->setPreviewEndedHandler([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->animate_->setText(tr("Animate"));
            },
            Qt::QueuedConnection);
    });
}

void MoveDialog::log(const char* action) const { logLine(std::string("MoveDialog: ") + action); }

void MoveDialog::refused(const std::string& message) { reportMessage(message, 1, true); }

// Rebuilds the sub-step list from the container. Each entry shows its name and either "(at once)"
// or its run time in seconds.
void MoveDialog::refresh() {
    list_->clear();
    const MoveAnimationObject& c = composer_->container();
    for (std::size_t i = 0; i < c.moveCount(); ++i) {
        const MoveObject* m = c.move(i);
        // A speed above kInstantSpeed counts as instantaneous.
        const bool instant = m->speed > kInstantSpeed;
        list_->addItem(
            toQt(m->getName() + (instant ? std::string(" (at once)") : formatC(" (%.2f s)", m->getRunTime()))));
    }
    const bool idle = !kind_;
    for (QPushButton* b : commands_) b->setEnabled(idle);
    if (Renderer* renderer = session_.renderer()) renderer->requestRedraw();
}

// Makes the window class for the kind. When it is done, kind_ is cleared, this dialog's preview
// handler is restored and the list is refreshed.
MotionKindDialog* MoveDialog::openKind(std::unique_ptr<MoveObject> motion, bool replacesLast, MotionKind kind) {
    MotionKindDialog* window = nullptr;
    switch (kind) {
        case MotionKind::Translation:
            window = new TranslationAnimationDialog(session_, *composer_, std::move(motion), replacesLast, kind, this);
            break;
        case MotionKind::Rotation:
            window = new RotationAnimationDialog(session_, *composer_, std::move(motion), replacesLast, kind, this);
            break;
        case MotionKind::Helix:
            window = new TransRotAnimationDialog(session_, *composer_, std::move(motion), replacesLast, kind, this);
            break;
        case MotionKind::Scale:
            window = new ScaleAnimationDialog(session_, *composer_, std::move(motion), replacesLast, kind, this);
            break;
    }
    kind_ = window;
    connect(window, &MotionKindDialog::done, this, [this] {
        kind_ = nullptr;
        watchPreview();
        refresh();
    });
    refresh();
    window->show();
    return window;
}

// Returns null and does nothing while another kind window is open.
MotionKindDialog* MoveDialog::addMotion(MotionKind kind) {
    if (kind_) return nullptr;
    const char* actions[] = {"OnMoveWorkpart", "OnRotateWorkpart", "OnMoveAndRotateWorkpart", "OnResizeWorkpart"};
    log(actions[int(kind)]);
    if (kind == MotionKind::Scale) showStatus("New Scale");
    animate_->setText(tr("Animate"));
    return openKind(composer_->newMotion(kind), false, kind);
}

// The file's motion is added by the composer directly, with no kind window. The result tells
// whether it was added.
bool MoveDialog::addMotionFile(const QString& path) {
    if (kind_) return false;
    log("OnMoveWithDataFromFile");
    animate_->setText(tr("Animate"));
    const bool added = composer_->addMotionFile(fromQt(path));
    refresh();
    return added;
}

void MoveDialog::removeLast() {
    if (kind_) return;
    log("OnRemoveLastSubStep");
    animate_->setText(tr("Animate"));
    std::string refusal;
    // A refusal comes back as text and is reported with the code 1.
    if (!composer_->removeLast(refusal)) refused(refusal);
    refresh();
}

MotionKindDialog* MoveDialog::editLast() {
    if (kind_) return nullptr;
    log("OnEditLastSubStep");
    animate_->setText(tr("Animate"));
    std::string refusal;
    // The copy is edited in a window. The last sub-step is replaced only through OK.
    std::unique_ptr<MoveObject> copy = composer_->editLast(refusal);
    if (!copy) {
        refused(refusal);
        return nullptr;
    }
    // A helix is a rotation too: the more special kinds are asked first.
    MotionKind kind = MotionKind::Translation;
    // A motion of none of the four window classes is refused, and its copy is handed back to the
    // composer.
    if (dynamic_cast<ScaleAnimationObject*>(copy.get()))
        kind = MotionKind::Scale;
    else if (dynamic_cast<TransRotAnimationObject*>(copy.get()))
        kind = MotionKind::Helix;
    else if (dynamic_cast<RotationAnimationObject*>(copy.get()))
        kind = MotionKind::Rotation;
    else if (!dynamic_cast<TranslationAnimationObject*>(copy.get())) {
        // A data motion has no window: it stays as it is.
        composer_->discardMotion(std::move(copy));
        refused("No Steps to edit");
        return nullptr;
    }
    return openKind(std::move(copy), true, kind);
}

// Stopping the preview also runs the composer to its end, so the part shows the finished step.
void MoveDialog::toggleAnimate() {
    if (composer_->previewRunning()) {
        log("OnStopAnimate");
        composer_->stopPreview();
        composer_->runToEnd();
        animate_->setText(tr("Animate"));
        return;
    }
    log("OnAnimate");
    if (composer_->startPreview()) animate_->setText(tr("Stop"));
}

bool MoveDialog::ok() {
    // No commit while a kind window is open. A commit that is not Done is reported, and the dialog
    // stays open.
    if (kind_) return false;
    log("OnOK");
    const CommandOutcome outcome = composer_->commit();
    if (outcome.status != CommandStatus::Done) {
        refused(outcome.message);
        return false;
    }
    close();
    return true;
}

void MoveDialog::cancel() {
    log("OnCancel");
    // Any open kind window is cancelled before the composer.
    if (kind_) kind_->cancel();
    composer_->cancel();
    close();
}

void MoveDialog::closeEvent(QCloseEvent* event) {
    if (kind_) kind_->cancel();
    // Cancels only if the composer has not already finished, so closing after a successful OK does
    // not undo the commit.
    if (!composer_->finished()) composer_->cancel();
    QDialog::closeEvent(event);
}

}  // namespace kinemo
