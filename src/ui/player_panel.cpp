/*
 * Builds the player panel and routes each button press and slider move through the action log
 * before reporting it as a signal, so a replayed log can repeat them through handleLoggedMessage
 * and selectLogged. The buttons index two parallel tables, kButtonActions for the logged names and
 * kButtons for tooltip and icon, both sized by kButtonCount. What the program shows (pressed
 * button, slider positions, chapter rows) is set through slots that block signals, so only the
 * reader's own moves are logged and emitted. The chapter list widget moves between the panel's
 * layout and a separate tool window without being rebuilt.
 */
#include "ui/player_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "authoring/action_records.h"

namespace kinemo {

namespace {

struct ButtonLook {
    const char* tip;
    QStyle::StandardPixmap icon;
};

// The action log's names of the buttons.
constexpr const char* kButtonActions[PlayerPanel::kButtonCount] = {
    "OnJumpToStart", "OnPlayBackward", "OnStopAnimation", "OnPlayForward", "OnPlayToEnd", "OnJumpToEnd"};

// Same order as Button and kButtonActions; entry i also gives the object name playerButton<i>.
constexpr ButtonLook kButtons[PlayerPanel::kButtonCount] = {
    {"Jump to start of chapter", QStyle::SP_MediaSkipBackward},
    {"Play backward to next stop", QStyle::SP_MediaSeekBackward},
    {"Stop animation", QStyle::SP_MediaStop},
    {"Play forward to next stop", QStyle::SP_MediaPlay},
    {"Play forward to end of chapter", QStyle::SP_MediaSeekForward},
    {"Jump to end of chapter", QStyle::SP_MediaSkipForward},
};

// Both sliders use 0..100, so logged selections stay apart: speed as 0..100, progress as
// 1000..1100.
QSlider* percentSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    return slider;
}

}  // namespace

PlayerPanel::~PlayerPanel() { ActionLogger::instance().unRegisterDialog(this); }

void PlayerPanel::press(int b) {
    // An out-of-range index is dropped before anything is logged.
    if (b < 0 || b >= kButtonCount) return;
    // E.g. b = 3 logs command 1004 as "OnPlayForward", then emits buttonPressed(3).
    ActionLogger::instance().logCommand(kLoggedButtonFirstId + b, kButtonActions[b], this);
    emit buttonPressed(b);
}

bool PlayerPanel::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t) {
    // Only command ids 1001..1006 belong to this panel; anything else is reported as not handled.
    if (message != kMessageCommand || first < kLoggedButtonFirstId || first >= kLoggedButtonFirstId + kButtonCount)
        return false;
    // A replayed press takes the same path as a click: logged, then emitted.
    press(int(first - kLoggedButtonFirstId));
    return true;
}

void PlayerPanel::selectLogged(std::intptr_t value) {
    // E.g. 1042 sets the progress slider to 42 and 57 sets the speed slider to 57; 200 would be
    // speed 200, past the maximum, and is ignored.
    QSlider* slider = value >= kLoggedProgressFirst ? progressSlider_ : speedSlider_;
    const int position = int(value - (value >= kLoggedProgressFirst ? kLoggedProgressFirst : kLoggedSpeedFirst));
    if (position < slider->minimum() || position > slider->maximum()) return;
    // Not blocked, so this runs the valueChanged handler: logged again and reported as the
    // reader's move.
    slider->setValue(position);
}

PlayerPanel::PlayerPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("playerPanel");
    ActionLogger::instance().registerDialog(this);
    auto* layout = new QVBoxLayout(this);
    layout_ = layout;
    chapterLabel_ = new QLabel(tr("No chapter loaded"), this);
    chapterLabel_->setObjectName("chapterLabel");
    layout->addWidget(chapterLabel_);

    auto* row = new QHBoxLayout;
    for (int i = 0; i < PlayerPanel::kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        // Checkable only so a button can show the pressed state playback reports.
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(kButtons[i].tip));
        b->setIcon(style()->standardIcon(kButtons[i].icon));
        b->setObjectName(QStringLiteral("playerButton%1").arg(i));
        // The panel decides what a press shows; a click only reports it.
        connect(b, &QToolButton::clicked, this, [this, i, b] {
            // A click has already flipped the check state; flipping it back leaves the state to
            // showPressed alone.
            b->setChecked(!b->isChecked());
            press(i);
        });
        buttons_[i] = b;
        row->addWidget(b);
    }
    layout->addLayout(row);

    auto* sliders = new QGridLayout;
    speedSlider_ = percentSlider(this);
    speedSlider_->setObjectName("speedSlider");
    progressSlider_ = percentSlider(this);
    progressSlider_->setObjectName("progressSlider");
    speedLabel_ = new QLabel("x1.0", this);
    progressLabel_ = new QLabel("0%", this);
    sliders->addWidget(new QLabel(tr("Speed"), this), 0, 0);
    sliders->addWidget(speedSlider_, 0, 1);
    sliders->addWidget(speedLabel_, 0, 2);
    sliders->addWidget(new QLabel(tr("Progress"), this), 1, 0);
    sliders->addWidget(progressSlider_, 1, 1);
    sliders->addWidget(progressLabel_, 1, 2);
    layout->addLayout(sliders);
    // The panel's own updates are quiet: a change here is the reader's, and is recorded.
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int position) {
        // Logged as kLoggedSpeedFirst + position, the value selectLogged decodes.
        ActionLogger::instance().logSelection(this, kLoggedSpeedFirst + position);
        emit speedMoved(position);
    });
    connect(progressSlider_, &QSlider::valueChanged, this, [this](int position) {
        ActionLogger::instance().logSelection(this, kLoggedProgressFirst + position);
        emit progressMoved(position);
    });

    chapterList_ = new QListWidget(this);
    chapterList_->setObjectName("chapterList");
    chapterList_->setMaximumHeight(120);
    layout->addWidget(chapterList_);
    // Both activation and a single click report the row.
    connect(chapterList_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit chapterChosen(chapterList_->row(item)); });
    connect(chapterList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit chapterChosen(chapterList_->row(item)); });

    textPanel_ = new QTextEdit(this);
    textPanel_->setReadOnly(true);
    textPanel_->setObjectName("textPanel");
    layout->addWidget(textPanel_, 1);
}

void PlayerPanel::setChapterCaption(const QString& caption) {
    // An empty caption brings back the placeholder.
    chapterLabel_->setText(caption.isEmpty() ? tr("No chapter loaded") : caption);
}

void PlayerPanel::showPressed(int button) {
    // Any index outside 0..5, such as -1, releases every button.
    for (int i = 0; i < PlayerPanel::kButtonCount; ++i) buttons_[i]->setChecked(i == button);
}

void PlayerPanel::releaseAll() { showPressed(-1); }

void PlayerPanel::setSpeedPosition(int position, const QString& label) {
    // Blocked until the function returns, so setting the value neither logs nor emits speedMoved.
    QSignalBlocker quiet(speedSlider_);
    speedSlider_->setValue(position);
    speedLabel_->setText(label);
}

void PlayerPanel::setProgressPosition(int position, const QString& label) {
    QSignalBlocker quiet(progressSlider_);
    progressSlider_->setValue(position);
    progressLabel_->setText(label);
}

void PlayerPanel::setText(const QString& text) {
    // The panel keeps its scroll position while the same text is shown again.
    if (text == shownText_) return;
    // Compared with the string last given, not with the editor's rewritten HTML.
    shownText_ = text;
    textPanel_->setHtml(text);
}

void PlayerPanel::setChapterEntries(const QStringList& titles, int current) {
    QSignalBlocker quiet(chapterList_);
    chapterList_->clear();
    chapterList_->addItems(titles);
    // A current of -1 or past the last row leaves no row marked.
    if (current >= 0 && current < chapterList_->count()) chapterList_->setCurrentRow(current);
}

void PlayerPanel::setChapterListIntegrated(bool integrated) {
    // Repeating the current mode does nothing, so the list is not moved again.
    if (integrated == integrated_) return;
    integrated_ = integrated;
    if (integrated) {
        // Reinserted just above the text panel; insertWidget takes the list back from the window.
        layout_->insertWidget(layout_->indexOf(textPanel_), chapterList_);
        chapterList_->setMaximumHeight(120);
        chapterList_->show();
        // The window is hidden, not deleted, and reused on the next switch.
        if (chapterWindow_) chapterWindow_->hide();
        return;
    }
    if (!chapterWindow_) {
        // Made once, as a tool window owned by the panel, so it goes with the panel.
        chapterWindow_ = new QWidget(this, Qt::Tool);
        chapterWindow_->setObjectName("chapterWindow");
        chapterWindow_->setWindowTitle(tr("Chapters"));
        chapterWindow_->resize(260, 320);
        new QVBoxLayout(chapterWindow_);
    }
    // Adding the list to the window's layout moves it out of the panel; the height cap goes with
    // it.
    chapterWindow_->layout()->addWidget(chapterList_);
    chapterList_->setMaximumHeight(QWIDGETSIZE_MAX);
    chapterList_->show();
    chapterWindow_->show();
}

}  // namespace kinemo
