/*
 * Holds the step editors' widgets: a hue-and-shade colour area inside the colour pick dialog, the
 * viewpoint dialog, and the window listing viewpoints. The two dialogs own an editor object, pass
 * each user change to it and show its state back. OK asks the editor to finish and reports a
 * failed outcome, and any close that leaves the editor unfinished cancels it. The list window
 * works through EngineSession, activating the chosen viewpoint as a scene change and requesting a
 * redraw. All three delete themselves on close and stay registered with ActionLogger while they
 * exist.
 */
#include "ui/step_editor_dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "animation/colour_steps.h"
#include "authoring/engine_session.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "render/renderer.h"
#include "scene/viewpoint.h"
#include "text/text_holder.h"
#include "ui/qt_platform.h"

namespace kinemo {

namespace {

// Does nothing while the session has no renderer.
void redraw(EngineSession& session) {
    if (Renderer* r = session.renderer()) r->requestRedraw();
}

// The single open list window. QPointer turns null once the window is deleted, so open then finds
// none.
QPointer<ViewpointListWindow>& openList() {
    static QPointer<ViewpointListWindow> window;
    return window;
}

}  // namespace

ColourArea::ColourArea(QWidget* parent) : QWidget(parent) {
    setObjectName("colourArea");
    setMinimumSize(160, 64);
    setCursor(Qt::CrossCursor);
}

// Maps a point in unit coordinates to a colour, with x picking the hue and y the shade. Both are
// clamped to 0..1, and the hue is held just below 1. For example, red at y 0.25 is white mixed
// halfway toward red, (1, 0.5, 0.5); y 0.5 gives the pure hue and y 1 gives black.
QColor ColourArea::colourAt(double x, double y) {
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    // The top half runs from white to the full hue, the bottom half from it to black.
    const QColor hue = QColor::fromHsvF(float(std::min(x, 0.9999)), 1.0f, 1.0f);
    auto mix = [](const QColor& a, const QColor& b, double f) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                                float(a.greenF() + (b.greenF() - a.greenF()) * f),
                                float(a.blueF() + (b.blueF() - a.blueF()) * f));
    };
    return y < 0.5 ? mix(Qt::white, hue, y * 2) : mix(hue, Qt::black, (y - 0.5) * 2);
}

void ColourArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    // Painted in 4-pixel squares, each taking the colour at its top-left corner, which keeps the
    // per-pixel colour computation down.
    const int step = 4;
    for (int x = 0; x < w; x += step)
        for (int y = 0; y < h; y += step)
            painter.fillRect(x, y, step, step,
                             colourAt(double(x) / std::max(w - 1, 1), double(y) / std::max(h - 1, 1)));
}

void ColourArea::pick(const QPointF& at) {
    // Dividing by width - 1 puts the right and bottom edges at exactly 1. The max with 1 avoids
    // dividing by zero on a one-pixel widget. Points dragged outside the widget are clamped in
    // colourAt.
    emit picked(colourAt(at.x() / std::max(width() - 1, 1), at.y() / std::max(height() - 1, 1)));
}

void ColourArea::mousePressEvent(QMouseEvent* event) { pick(event->position()); }

// Moving with the left button held keeps picking colours.
void ColourArea::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) pick(event->position());
}

ColorPickDialog::ColorPickDialog(std::unique_ptr<ColourEditor> editor, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("colorPickDialog");
    setWindowTitle(toQt(editor_->title()));
    // askNumber is a replaceable member. By default it asks with a text input and returns a number
    // only when the whole trimmed text parses, so "12abc", an empty answer or Cancel give none.
    askNumber = [this](const QString& title, const QString& prompt, const QString& start) -> std::optional<double> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, start, &ok);
        if (!ok) return std::nullopt;
        double v = 0;
        const std::string t = fromQt(text.trimmed());
        if (t.empty() || parseDoublePrefix(t, v) != t.size()) return std::nullopt;
        return v;
    };
    auto* layout = new QVBoxLayout(this);
    entries_ = new QComboBox(this);
    entries_->setObjectName("entries");
    // In Background mode the entry box is hidden, though it still exists and is filled.
    if (editor_->mode() != ColourEditorMode::Background)
        layout->addWidget(entries_);
    else
        entries_->hide();
    auto* area = new ColourArea(this);
    layout->addWidget(area, 1);
    auto* row = new QHBoxLayout;
    const char* labels[] = {"Red:", "Green:", "Blue:"};
    for (int i = 0; i < 3; ++i) {
        row->addWidget(new QLabel(toQt(labels[i]), this));
        fields_[i] = new QLineEdit(this);
        fields_[i]->setObjectName(QString("colour%1").arg(i));
        fields_[i]->setMaximumWidth(50);
        row->addWidget(fields_[i]);
        // A field is read when its editing finishes: on Enter or when focus leaves it.
        connect(fields_[i], &QLineEdit::editingFinished, this, [this, i] { fieldEdited(i); });
    }
    swatch_ = new QLabel(this);
    swatch_->setObjectName("swatch");
    swatch_->setMinimumSize(32, 20);
    row->addWidget(swatch_);
    layout->addLayout(row);
    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName("ok");
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // A pick sets the colour on the editor; the fields and swatch are then shown from the editor's
    // colour, not from the pick itself.
    connect(area, &ColourArea::picked, this, [this](const QColor& c) {
        editor_->setColour(c.red(), c.green(), c.blue());
        showColour();
    });
    connect(entries_, &QComboBox::activated, this, [this](int row) { chooseEntry(row); });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    ActionLogger::instance().registerDialog(this);
    fillEntries();
    showColour();
}

ColorPickDialog::~ColorPickDialog() {
    // Destroying the dialog while its editor is unfinished cancels the edit first.
    if (!editor_->finished()) editor_->cancel();
    ActionLogger::instance().unRegisterDialog(this);
}

void ColorPickDialog::fillEntries() {
    // chooseEntry ignores activations while filling_ is set.
    filling_ = true;
    entries_->clear();
    for (const ColourEntryRow& row : editor_->entries()) entries_->addItem(toQt(row.label));
    // After each refill the selection goes back to the first row.
    entries_->setCurrentIndex(0);
    filling_ = false;
}

void ColorPickDialog::showColour() {
    const std::array<int, 3> c = editor_->colour();
    for (int i = 0; i < 3; ++i) fields_[i]->setText(QString::number(c[std::size_t(i)]));
    swatch_->setStyleSheet(QString("background: rgb(%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]));
}

// Takes the chosen entry from a fresh copy of the editor's rows, ignoring rows out of range. An
// entry with a question asks it first. If that question is cancelled or answered with something
// that is not a number, the editor is left unchanged and the list is only refilled. An entry with
// no question is chosen with no answer.
void ColorPickDialog::chooseEntry(int row) {
    if (filling_) return;
    const std::vector<ColourEntryRow> rows = editor_->entries();
    if (row < 0 || std::size_t(row) >= rows.size()) return;
    const ColourEntry entry = rows[std::size_t(row)].entry;
    logLine("ColorPickDialog: " + rows[std::size_t(row)].label);
    std::optional<double> answer;
    const std::string question = editor_->question(entry);
    if (!question.empty()) {
        answer = askNumber(toQt(question), toQt(question), toQt(editor_->initialAnswer(entry)));
        if (!answer) {
            fillEntries();
            return;
        }
    }
    editor_->choose(entry, answer);
    fillEntries();
    showColour();
}

void ColorPickDialog::fieldEdited(int i) {
    // A field that does not parse keeps the editor's value for that channel. The editor gets the
    // whole colour either way, and the fields are rewritten from what it then holds, so a rejected
    // entry reverts on screen.
    const std::optional<int> value = parseColourField(fromQt(fields_[i]->text()));
    std::array<int, 3> c = editor_->colour();
    if (value) c[std::size_t(i)] = *value;
    editor_->setColour(c[0], c[1], c[2]);
    showColour();
}

// Reports the outcome's message only when the OK failed and the message is not empty. The dialog
// closes either way, and closeEvent cancels an editor that is still unfinished. The return value
// tells whether the edit was done.
bool ColorPickDialog::ok() {
    logLine("ColorPickDialog: OnOK");
    const CommandOutcome outcome = editor_->ok();
    if (outcome.status != CommandStatus::Done && !outcome.message.empty()) reportMessage(outcome.message, 1, true);
    close();
    return outcome.status == CommandStatus::Done;
}

void ColorPickDialog::cancel() {
    logLine("ColorPickDialog: OnCancel");
    editor_->cancel();
    close();
}

// Covers closing through the window frame. The finished check keeps cancel from running on an
// editor that already reports finished.
void ColorPickDialog::closeEvent(QCloseEvent* event) {
    if (!editor_->finished()) editor_->cancel();
    QDialog::closeEvent(event);
}

ViewpointDialog::ViewpointDialog(std::unique_ptr<ViewpointEditor> editor, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("viewpointDialog");
    setWindowTitle(tr("Viewpoint"));
    name_ = new QLineEdit(toQt(editor_->name()), this);
    name_->setObjectName("name");
    fixed_ = new QRadioButton(toQt("Fixed"), this);
    fixed_->setObjectName("fixed");
    withWorkpart_ = new QRadioButton(toQt("Move With Workpart"), this);
    withWorkpart_->setObjectName("withWorkpart");
    (editor_->movement() == ViewpointEditor::Movement::Fixed ? fixed_ : withWorkpart_)->setChecked(true);
    fixed_->setEnabled(editor_->movementEditable());
    withWorkpart_->setEnabled(editor_->canMoveWithWorkpart());
    // Without a duration, the field shows "0.0" and is disabled.
    duration_ = new QLineEdit(toQt(editor_->durationEnabled() ? editor_->durationText() : std::string("0.0")), this);
    duration_->setObjectName("duration");
    duration_->setEnabled(editor_->durationEnabled());
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Name:"), this));
    nameRow->addWidget(name_);
    layout->addLayout(nameRow);
    layout->addWidget(fixed_);
    layout->addWidget(withWorkpart_);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(new QLabel(tr("Duration [sec]:"), this));
    durationRow->addWidget(duration_);
    layout->addLayout(durationRow);
    layout->addWidget(new QLabel(tr("Move the view to the pose the viewpoint should have, then OK."), this));
    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName("ok");
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // Only Fixed's toggled signal is watched. The two radio buttons share a parent and are
    // mutually exclusive, so checking either one toggles Fixed.
    connect(fixed_, &QRadioButton::toggled, this, [this](bool on) {
        editor_->setMovement(on ? ViewpointEditor::Movement::Fixed : ViewpointEditor::Movement::MoveWithWorkpart);
    });
    // A rejected duration is reported. Either way the field is reset to the editor's text, so it
    // shows what the editor holds.
    connect(duration_, &QLineEdit::editingFinished, this, [this] {
        if (!editor_->setDuration(fromQt(duration_->text()))) reportMessage("Enter a number of seconds", 0, true);
        duration_->setText(toQt(editor_->durationText()));
    });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    ActionLogger::instance().registerDialog(this);
}

ViewpointDialog::~ViewpointDialog() {
    if (!editor_->finished()) editor_->cancel();
    ActionLogger::instance().unRegisterDialog(this);
}

// The name, and the duration when its field is enabled, reach the editor only here. The duration's
// result is not checked at this point.
bool ViewpointDialog::ok() {
    logLine("ViewpointDialog: OnOK");
    editor_->setName(fromQt(name_->text()));
    if (duration_->isEnabled()) editor_->setDuration(fromQt(duration_->text()));
    const CommandOutcome outcome = editor_->ok();
    if (outcome.status != CommandStatus::Done && !outcome.message.empty()) reportMessage(outcome.message, 1, true);
    close();
    return outcome.status == CommandStatus::Done;
}

void ViewpointDialog::cancel() {
    logLine("ViewpointDialog: OnCancel");
    editor_->cancel();
    close();
}

void ViewpointDialog::closeEvent(QCloseEvent* event) {
    if (!editor_->finished()) editor_->cancel();
    QDialog::closeEvent(event);
}

// Selecting a row activates that viewpoint, and finishing an edit of the name field renames the
// selected one. Remove deletes the selected viewpoint through the session.
ViewpointListWindow::ViewpointListWindow(EngineSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("editViewpoints");
    setWindowTitle(toQt("Edit Viewpoints"));
    list_ = new QListWidget(this);
    list_->setObjectName("viewpoints");
    name_ = new QLineEdit(this);
    name_->setObjectName("name");
    prompt_ = new QLabel(this);
    prompt_->setObjectName("prompt");
    auto* remove = new QPushButton(toQt("Remove"), this);
    remove->setObjectName("remove");
    auto* closeButton = new QPushButton(toQt("Close"), this);
    closeButton->setObjectName("close");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(name_);
    layout->addWidget(prompt_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_) selectRow(row);
    });
    connect(name_, &QLineEdit::editingFinished, this, [this] { rename(name_->text()); });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        logLine("EditViewpointsPanel: OnClose");
        close();
    });
    ActionLogger::instance().registerDialog(this);
    refresh();
    // The first viewpoint is selected, and so activated, as soon as the window is built.
    if (list_->count() > 0) selectRow(0);
}

ViewpointListWindow::~ViewpointListWindow() { ActionLogger::instance().unRegisterDialog(this); }

// Allows one list window at a time. An open window is closed, which deletes it through
// WA_DeleteOnClose, before the new one is made and remembered.
ViewpointListWindow* ViewpointListWindow::open(EngineSession& session, QWidget* parent) {
    if (ViewpointListWindow* old = openList()) {
        logLine("EditViewpointsPanel: closing existing panel");
        old->close();
    }
    auto* window = new ViewpointListWindow(session, parent);
    openList() = window;
    window->show();
    return window;
}

// Rebuilds the labels and keeps the selected row index, clamped to the new length; a previous row
// of -1 becomes 0. filling_ stops those row changes from activating viewpoints.
void ViewpointListWindow::refresh() {
    filling_ = true;
    const int row = list_->currentRow();
    list_->clear();
    for (ViewPoint* v : listedViewpoints()) list_->addItem(toQt(viewpointListLabel(*v)));
    if (list_->count() > 0) list_->setCurrentRow(std::clamp(row, 0, list_->count() - 1));
    filling_ = false;
}

// Rows out of range, such as -1 when the list is empty, are reported and change nothing. Otherwise
// the row is marked without re-entering selectRow, and the name and the in-use note are filled in.
// The viewpoint is then activated as a scene change and redrawn.
void ViewpointListWindow::selectRow(int row) {
    const std::vector<ViewPoint*> list = listedViewpoints();
    if (row < 0 || std::size_t(row) >= list.size()) {
        reportMessage("No ViewPoint", 3, true);
        return;
    }
    ViewPoint* v = list[std::size_t(row)];
    filling_ = true;
    list_->setCurrentRow(row);
    filling_ = false;
    name_->setText(toQt(v->names().displayText()));
    prompt_->setText(removalBlocker(*v).empty() ? QString() : toQt("Viewpoint used in animation"));
    session_.changeScene([v] { activate(*v); });
    redraw(session_);
}

void ViewpointListWindow::rename(const QString& name) {
    const std::vector<ViewPoint*> list = listedViewpoints();
    const int row = list_->currentRow();
    if (row < 0 || std::size_t(row) >= list.size()) {
        reportMessage("Select Viewpoint!", 1, true);
        return;
    }
    ViewPoint* v = list[std::size_t(row)];
    // An unchanged or blank name leaves the viewpoint as it is.
    if (fromQt(name) == v->names().displayText() || name.trimmed().isEmpty()) return;
    logLine("EditViewpointsPanel: OnRename");
    renameViewpoint(session_, *v, fromQt(name));
    refresh();
}

bool ViewpointListWindow::removeSelected() {
    logLine("EditViewpointsPanel: OnRemove");
    const std::vector<ViewPoint*> list = listedViewpoints();
    const int row = list_->currentRow();
    if (row < 0 || std::size_t(row) >= list.size()) {
        reportMessage("Select Viewpoint!", 1, true);
        return false;
    }
    // A failed removal reports the outcome's message and then the selection prompt, and leaves the
    // list as it was.
    const CommandOutcome outcome = removeViewpoint(session_, *list[std::size_t(row)]);
    if (outcome.status != CommandStatus::Done) {
        reportMessage(outcome.message, 1, true);
        reportMessage("Select Viewpoint!", 1, true);
        return false;
    }
    refresh();
    // After a removal the same row index is selected again, or the new last row. For example,
    // removing row 4 of 5 selects row 3.
    if (list_->count() > 0) selectRow(std::min(row, list_->count() - 1));
    return true;
}

}  // namespace kinemo
