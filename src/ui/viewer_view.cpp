/*
 * Shows the newest frame the render thread produced and passes the mouse, the wheel, the keys and
 * its size on to a ViewNavigation. It also writes mouse actions to the action log and replays
 * them. The render thread stores frames in a shared LatestFrame, whose notifier only queues a
 * repaint, and paintEvent copies the frame into a QImage on the interface thread. attachRenderer
 * rebuilds the navigation and gives it the scene, mouse mode and zoom speed kept in the view. The
 * first paint emits firstPainted from a zero timer and turns on dropping.
 */
#include "ui/viewer_view.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>

#include "authoring/action_records.h"
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include "render/navigation.h"
#include "render/renderer.h"
#include "ui/text_area_windows.h"

namespace kinemo {

ViewerView::ViewerView(QWidget* parent) : QWidget(parent), latest_(std::make_shared<LatestFrame>()) {
    // Each paint fills the whole rectangle, with either the image or black, so Qt need not clear
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 50);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    ActionLogger::instance().registerDialog(this);
    // The notifier runs on the render thread: it only queues a repaint to the application object,
    // which lives longer than any view; the guard is looked at on the interface thread only.
    QPointer<ViewerView> guard(this);
    // Created before the notifier is set, because the queued repaint refreshes these windows.
    textAreaWindows_ = new TextAreaWindows(this);
    latest_->setNotifier([guard] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                // The guard is null once the view is destroyed, so a repaint still queued then
                // does nothing.
                if (guard) {
                    guard->update();
                    guard->textAreaWindows_->refresh();
                }
            },
            Qt::QueuedConnection);
    });
}

ViewerView::~ViewerView() {
    ActionLogger::instance().unRegisterDialog(this);
    // Frames still arriving must not post to a view that is gone.
    latest_->setNotifier({});
}

// The old navigation is dropped before anything else, so it never outlives the renderer it was
// built on. With nullptr the view keeps no navigation.
void ViewerView::attachRenderer(Renderer* renderer) {
    renderer_ = renderer;
    navigation_.reset();
    if (!renderer_) return;
    // The renderer learns the view's size before navigation starts using it.
    renderer_->setViewSize(width(), height());
    navigation_ = std::make_unique<ViewNavigation>(*renderer_);
    // Pick results come from the render thread; the view's event loop hands them on (and drops
    // them with the view).
    navigation_->setInterfacePost(
        [this](std::function<void()> job) { QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection); });
    // The settings stored in the view are passed to the new navigation, so they survive a change
    // of renderer.
    navigation_->setScene(navigationScene_);
    navigation_->setMouseMode(mouseMode_);
    navigation_->setZoomSpeed(zoomSpeed_);
}

// Stored even without a navigation, so the next attachRenderer can apply it.
void ViewerView::setMouseMode(MouseMode mode) {
    mouseMode_ = mode;
    if (navigation_) navigation_->setMouseMode(mode);
}

void ViewerView::setZoomSpeed(float speed) {
    zoomSpeed_ = speed;
    if (navigation_) navigation_->setZoomSpeed(speed);
}

void ViewerView::setNavigationScene(std::shared_ptr<NavigationScene> scene) {
    navigationScene_ = std::move(scene);
    if (navigation_) navigation_->setScene(navigationScene_);
}

std::function<void(int, int, const std::uint8_t*)> ViewerView::frameSink() const {
    // The places of the text areas are worked out with each frame, on the render thread, which
    // owns the scene while it draws; the windows follow on the interface thread.
    auto sink = frameSinkInto(latest_);
    // The lambda holds the places by shared pointer, so they stay alive for as long as the
    // renderer keeps the sink.
    std::shared_ptr<TextAreaPlaces> places = textAreaWindows_->places();
    return [sink, places](int width, int height, const std::uint8_t* pixels) {
        // The places are taken before the frame is stored. The refresh queued by the store then
        // sees places at least as new as this frame.
        places->take(width, height);
        sink(width, height, pixels);
    };
}

void ViewerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame is taken only when a newer one has arrived, and zero-sized frames are skipped. The
    // stride is 4 bytes per pixel, so a 4-wide frame has 16 bytes per row.
    if (latest_->takeIfNewer(frame_) && frame_.width > 0 && frame_.height > 0) {
        // Frames are opaque; taken as such, a stray alpha can never let an older frame show through.
        image_ =
            QImage(frame_.rgba.data(), frame_.width, frame_.height, frame_.width * 4, QImage::Format_RGBX8888).copy();
        // Counts only newly taken frames; repaints of an old image leave the count unchanged.
        ++framesPainted_;
    }
    // Black until the first frame arrives.
    if (image_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), image_);
    // Runs once. The zero timer emits firstPainted after this paint has finished, not while it is
    // running.
    if (!painted_) {
        painted_ = true;
        setAcceptDrops(true);
        QTimer::singleShot(0, this, &ViewerView::firstPainted);
    }
}

void ViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With a navigation the new size goes through it; otherwise it goes straight to the renderer.
    if (navigation_)
        navigation_->resize(event->size().width(), event->size().height());
    else if (renderer_)
        renderer_->setViewSize(event->size().width(), event->size().height());
}

namespace {

// The key flags of the action log's mouse records.
constexpr long kFlagLeft = 1, kFlagRight = 2, kFlagShift = 4, kFlagControl = 8, kFlagMiddle = 16;

// Packs buttons and modifiers into the log's flags; for example, left plus Shift gives 1 | 4 = 5.
long mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    long flags = 0;
    if (buttons & Qt::LeftButton) flags |= kFlagLeft;
    if (buttons & Qt::RightButton) flags |= kFlagRight;
    if (buttons & Qt::MiddleButton) flags |= kFlagMiddle;
    if (keys & Qt::ShiftModifier) flags |= kFlagShift;
    if (keys & Qt::ControlModifier) flags |= kFlagControl;
    return flags;
}

}  // namespace

void ViewerView::logMouse(std::string_view kind, const QMouseEvent& event) {
    const QPoint p = event.position().toPoint();
    ActionLogger::instance().logMouse(this, kind, mouseFlags(event.buttons(), event.modifiers()), p.x(), p.y());
}

// The first argument carries the flags and the second a packed point. Messages other than the five
// mouse kinds return false. The synthetic event goes through the same handlers as a real one, so
// it is logged again and drives navigation. For example, flags 5 give the left button held with
// Shift.
bool ViewerView::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) {
    QEvent::Type type = QEvent::None;
    Qt::MouseButton button = Qt::NoButton;
    switch (message) {
        case kMessageLeftDown: type = QEvent::MouseButtonPress, button = Qt::LeftButton; break;
        case kMessageLeftUp: type = QEvent::MouseButtonRelease, button = Qt::LeftButton; break;
        case kMessageRightDown: type = QEvent::MouseButtonPress, button = Qt::RightButton; break;
        case kMessageRightUp: type = QEvent::MouseButtonRelease, button = Qt::RightButton; break;
        case kMessageMouseMove: type = QEvent::MouseMove; break;
        default: return false;
    }
    long x = 0, y = 0;
    unpackPoint(second, x, y);
    Qt::MouseButtons buttons;
    if (first & kFlagLeft) buttons |= Qt::LeftButton;
    if (first & kFlagRight) buttons |= Qt::RightButton;
    if (first & kFlagMiddle) buttons |= Qt::MiddleButton;
    Qt::KeyboardModifiers keys;
    if (first & kFlagShift) keys |= Qt::ShiftModifier;
    if (first & kFlagControl) keys |= Qt::ControlModifier;
    const QPointF local{double(x), double(y)};
    QMouseEvent event(type, local, mapToGlobal(local), button, buttons, keys);
    switch (type) {
        case QEvent::MouseButtonPress: mousePressEvent(&event); break;
        case QEvent::MouseButtonRelease: mouseReleaseEvent(&event); break;
        default: mouseMoveEvent(&event); break;
    }
    return true;
}

void ViewerView::mousePressEvent(QMouseEvent* event) {
    // Every press is logged; any button other than right is recorded as a left press.
    logMouse(event->button() == Qt::RightButton ? kRecordRightDown : kRecordLeftDown, *event);
    if (!navigation_) return;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        navigation_->leftButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        navigation_->rightButtonDown(p.x(), p.y());
}

void ViewerView::mouseReleaseEvent(QMouseEvent* event) {
    logMouse(event->button() == Qt::RightButton ? kRecordRightUp : kRecordLeftUp, *event);
    if (!navigation_) return;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        navigation_->leftButtonUp(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        navigation_->rightButtonUp(p.x(), p.y());
}

void ViewerView::mouseMoveEvent(QMouseEvent* event) {
    logMouse(kRecordMouseMove, *event);
    if (!navigation_) return;
    const QPoint p = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    // When the navigation reports true, the view takes focus so that later key events reach it.
    if (navigation_->mouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0, (keys & Qt::ShiftModifier) != 0,
                               (keys & Qt::ControlModifier) != 0))
        setFocus(Qt::MouseFocusReason);
}

void ViewerView::wheelEvent(QWheelEvent* event) {
    if (!navigation_) return;
    // A positive zoom moves the camera back; the wheel turned away from the reader zooms in.
    navigation_->wheel(-event->angleDelta().y());
    // Accepted so the wheel event does not reach the parent widget.
    event->accept();
}

void ViewerView::keyPressEvent(QKeyEvent* event) {
    if (navigation_) {
        const Qt::KeyboardModifiers keys = event->modifiers();
        // Only the Shift and Control state is passed on; the base class still handles the key.
        navigation_->modifiersChanged((keys & Qt::ShiftModifier) != 0, (keys & Qt::ControlModifier) != 0);
    }
    QWidget::keyPressEvent(event);
}

void ViewerView::keyReleaseEvent(QKeyEvent* event) {
    if (navigation_) {
        const Qt::KeyboardModifiers keys = event->modifiers();
        navigation_->modifiersChanged((keys & Qt::ShiftModifier) != 0, (keys & Qt::ControlModifier) != 0);
    }
    QWidget::keyReleaseEvent(event);
}

namespace {

// Returns the first local file among the URLs; empty for null data, no URLs or only remote ones.
QString firstLocalFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

}  // namespace

// Accepts a drag only when it carries a local file; drops are enabled only after the first paint.
void ViewerView::dragEnterEvent(QDragEnterEvent* event) {
    if (!firstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ViewerView::dropEvent(QDropEvent* event) {
    const QString file = firstLocalFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    // QFile::encodeName gives the name as bytes in the local file-name encoding.
    emit fileDropped(QFile::encodeName(file));
}

}  // namespace kinemo
