/*
 * Builds the position and direction tool windows and ties each window's tool to the shared Picking
 * object. Showing a window makes its tool the picking handler; hiding or destroying it clears the
 * handler only if that tool still holds it, so one window never takes the handler from another.
 * Each control change goes to the tool and then to refresh(), which formats the tool's result into
 * the label, in the first workpart's frame when the part button is checked. A ControlRecorder per
 * window ties the controls to names for the action log, and each window registers with
 * ActionLogger while it lives.
 */
#include "ui/pick_tool_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "authoring/picking.h"
#include "core/numbers.h"
#include "scene/group_node.h"
#include "ui/qt_platform.h"

namespace kinemo {

namespace {

// The first workpart as a transform frame, or none.
GroupNode* referencePart(Picking& picking) {
    // Only the first workpart serves as the frame; with no workparts, or when asGroupNode gives
    // null, there is no part frame and the position window keeps world coordinates.
    const auto& nodes = picking.workparts().nodes();
    return nodes.empty() ? nullptr : nodes.front()->asGroupNode();
}

// Subtracts the part's global translation, then multiplies by globalToLocal read as a row-major
// 3x3 matrix, row i being m[3i..3i+2]; e.g. origin (1,0,0), identity matrix, world (3,2,0) gives
// (2,2,0).
Point3 toPart(GroupNode& part, const Point3& world) {
    TransformData& t = part.currentTransform;
    const float* m = t.globalToLocal();
    const double* o = t.globalTranslation();
    const double d[3] = {world[0] - o[0], world[1] - o[1], world[2] - o[2]};
    Point3 out;
    for (int i = 0; i < 3; ++i) out[i] = m[i * 3] * d[0] + m[i * 3 + 1] * d[1] + m[i * 3 + 2] * d[2];
    return out;
}

}  // namespace

PositionToolWindow::PositionToolWindow(Picking& picking, GroupNode& marks, PositionTool::TreeEdit runPaused,
                                       QWidget* parent)
    : QDialog(parent), picking_(picking), tool_(std::make_unique<PositionTool>(marks)) {
    setObjectName("positionTool");
    setWindowTitle(tr("Position"));
    tool_->setTreeEdit(std::move(runPaused));
    mode_ = new QComboBox(this);
    // Combo index i stands for PositionMode(i), and the handler below casts the index straight
    // back, so the five entries must stay in enum order.
    for (int i = 0; i < 5; ++i) mode_->addItem(toQt(positionModeName(PositionMode(i))));
    point_ = new QLabel(this);
    point_->setObjectName("point");
    world_ = new QRadioButton(toQt("World CS"), this);
    part_ = new QRadioButton(toQt("Part CS at Ref."), this);
    world_->setChecked(true);
    keep_ = new QCheckBox(toQt("Keep Mark"), this);
    removeMark_ = new QPushButton(toQt("Select Mark To Remove"), this);
    // While this button is down, picks select mark spheres, and refresh() removes the one picked.
    removeMark_->setCheckable(true);
    auto* reset = new QPushButton(toQt("Reset"), this);
    auto* frames = new QHBoxLayout;
    frames->addWidget(world_);
    frames->addWidget(part_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(keep_);
    buttons->addWidget(removeMark_);
    buttons->addWidget(reset);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mode_);
    layout->addWidget(point_);
    layout->addLayout(frames);
    layout->addLayout(buttons);
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        tool_->setMode(PositionMode(i));
        refresh();
    });
    // Only world_ needs a connection: the two radio buttons are auto-exclusive siblings, so a
    // switch either way toggles world_ and refreshes once.
    connect(world_, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(keep_, &QCheckBox::toggled, this, [this](bool on) { tool_->setKeepMarks(on); });
    connect(removeMark_, &QPushButton::toggled, this, [this](bool on) { picking_.setSphereSelection(on); });
    // The recorder is built after every control exists, since it is handed those controls and
    // their logged names.
    recorder_ = new ControlRecorder(*this, this);
    recorder_->setComboBox(mode_);
    recorder_->addButton(world_, "WorldCS");
    recorder_->addButton(part_, "PartCS");
    recorder_->addButton(keep_, "KeepMark");
    recorder_->addButton(removeMark_, "SelectMarkToRemove");
    recorder_->addButton(reset, "Reset");
    connect(reset, &QPushButton::clicked, this, [this] {
        tool_->removeAllMarks();
        refresh();
    });
    ActionLogger::instance().registerDialog(this);
    // With no current point yet the label starts empty.
    refresh();
}

PositionToolWindow::~PositionToolWindow() {
    if (picking_.handler() == tool_.get()) picking_.setHandler(nullptr);
    picking_.setSphereSelection(false);
    ActionLogger::instance().unRegisterDialog(this);
}

void PositionToolWindow::showEvent(QShowEvent* event) {
    // Taken unconditionally: the window shown last gets the picks.
    picking_.setHandler(tool_.get());
    QDialog::showEvent(event);
}

void PositionToolWindow::hideEvent(QHideEvent* event) {
    if (picking_.handler() == tool_.get()) picking_.setHandler(nullptr);
    picking_.setSphereSelection(false);
    // Unchecking also turns sphere selection off through the toggled connection, so the next show
    // starts outside removal mode.
    removeMark_->setChecked(false);
    tool_->closed();
    QDialog::hideEvent(event);
}

void PositionToolWindow::refresh() {
    // A mark is removed only if one is selected and the tool accepts it; then the button pops up,
    // which also ends sphere selection, so each press removes at most one mark.
    if (removeMark_->isChecked()) {
        if (Node* mark = picking_.selectedMark(); mark && tool_->removeMark(mark)) removeMark_->setChecked(false);
    }
    point_->setText(shownText());
}

QString PositionToolWindow::shownText() const {
    if (!tool_->currentPoint()) return {};
    Point3 p = *tool_->currentPoint();
    if (part_->isChecked())
        if (GroupNode* part = referencePart(picking_)) p = toPart(*part, p);
    // Three decimals with a minimum width of 4, e.g. 1.5 shows as "1.500".
    return toQt(formatC("%4.3f %4.3f %4.3f", p[0], p[1], p[2]));
}

DirectionToolWindow::DirectionToolWindow(Picking& picking, QWidget* parent) : QDialog(parent), picking_(picking) {
    setObjectName("directionTool");
    setWindowTitle(tr("Direction"));
    mode_ = new QComboBox(this);
    // As for positions, combo index i is DirectionMode(i), so the three entries follow enum order.
    for (int i = 0; i < 3; ++i) mode_->addItem(toQt(directionModeName(DirectionMode(i))));
    direction_ = new QLabel(this);
    direction_->setObjectName("direction");
    world_ = new QRadioButton(toQt("World CS"), this);
    part_ = new QRadioButton(toQt("Part CS"), this);
    world_->setChecked(true);
    auto* flip = new QPushButton(toQt("Flip Direction"), this);
    flip->setObjectName("flip");
    auto* frames = new QHBoxLayout;
    frames->addWidget(world_);
    frames->addWidget(part_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mode_);
    layout->addWidget(direction_);
    layout->addLayout(frames);
    layout->addWidget(flip);
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        tool_.setMode(DirectionMode(i));
        refresh();
    });
    connect(world_, &QRadioButton::toggled, this, [this] { refresh(); });
    recorder_ = new ControlRecorder(*this, this);
    recorder_->setComboBox(mode_);
    recorder_->addButton(world_, "WorldCS");
    recorder_->addButton(part_, "PartCS");
    recorder_->addButton(flip, "FlipDirection");
    connect(flip, &QPushButton::clicked, this, [this] {
        tool_.flip();
        refresh();
    });
    ActionLogger::instance().registerDialog(this);
    refresh();
}

DirectionToolWindow::~DirectionToolWindow() {
    // Cleared only if this tool still holds the handler, as on hide.
    if (picking_.handler() == &tool_) picking_.setHandler(nullptr);
    ActionLogger::instance().unRegisterDialog(this);
}

void DirectionToolWindow::showEvent(QShowEvent* event) {
    picking_.setHandler(&tool_);
    QDialog::showEvent(event);
}

void DirectionToolWindow::hideEvent(QHideEvent* event) {
    if (picking_.handler() == &tool_) picking_.setHandler(nullptr);
    QDialog::hideEvent(event);
}

void DirectionToolWindow::refresh() { direction_->setText(shownText()); }

QString DirectionToolWindow::shownText() const {
    // The tool gets the part frame, or nullptr for world coordinates or when no workpart exists,
    // and formats the direction itself.
    return toQt(tool_.text(part_->isChecked() ? referencePart(picking_) : nullptr));
}

}  // namespace kinemo
