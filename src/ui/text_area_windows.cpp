/*
 * The render thread calls TextAreaPlaces::take each frame to place the text areas seen from the
 * current viewpoint and swaps the result in under a mutex. On the interface thread, refresh copies
 * the latest places into shown_, then makes or reuses one QTextBrowser per area index, refills it
 * only when its markup changes, moves it and shows it, and hides the windows of areas missing from
 * that frame. An event filter on each browser's viewport lets the user drag a window and reports
 * the new offset through moved. paintEvent draws the leader lines from shown_.
 */
#include "ui/text_area_windows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBrowser>

#include "authoring/text_areas.h"
#include "scene/viewpoint.h"
#include "ui/rich_text_bridge.h"

namespace kinemo {

TextAreaWindows::TextAreaWindows(QWidget* view) : QWidget(view) {
    setObjectName("textAreaWindows");
    // The overlay never takes clicks; the browsers are made as children of the view, not of the
    // overlay, and receive their own mouse events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
}

TextAreaWindows::~TextAreaWindows() = default;

void TextAreaPlaces::take(int width, int height) {
    std::vector<Place> places;
    // With no current viewpoint the list stays empty, so the next refresh hides every window.
    if (ViewPoint* camera = currentViewpoint()) {
        for (const PlacedTextArea& placed : placeTextAreas(*camera, width, height))
            places.push_back({placed.index, placed.x, placed.y, placed.width, placed.height, placed.anchorX,
                              placed.anchorY, placed.markup});
    }
    // The lock covers only the swap, so working out the places never holds the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    places_ = std::move(places);
}

std::vector<TextAreaPlaces::Place> TextAreaPlaces::latest() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is returned, so the caller reads it without holding the lock.
    return places_;
}

QTextBrowser* TextAreaWindows::window(std::int32_t index) const {
    auto it = windows_.find(index);
    // The QPointer is null once its browser has been deleted, and that counts as not shown.
    return it == windows_.end() || !it->second || !it->second->isVisible() ? nullptr : it->second.data();
}

void TextAreaWindows::refresh() {
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    shown_ = places_->latest();
    std::map<std::int32_t, bool> seen;
    for (const Place& place : shown_) {
        // For a new index, operator[] inserts a null QPointer, which the next step fills.
        QPointer<QTextBrowser>& window = windows_[place.index];
        if (!window) {
            window = new QTextBrowser(parentWidget());
            window->setObjectName(QString("textArea%1").arg(place.index));
            window->setFrameShape(QFrame::Box);
            window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The property lets eventFilter map a viewport back to its area index.
            window->viewport()->setProperty("textAreaIndex", place.index);
            window->viewport()->installEventFilter(this);
            // A new browser has an empty document, so any cached markup is dropped to force
            // setMarkup below.
            markups_.erase(place.index);
        }
        auto markup = markups_.find(place.index);
        // Markup is set only when it differs from what was last set, so the document is not
        // rebuilt every frame.
        if (markup == markups_.end() || markup->second != place.markup) {
            setMarkup(*window->document(), place.markup);
            markups_[place.index] = place.markup;
        }
        // Each side is at least 2 pixels: a 0 by 5 place becomes 2 by 5.
        const QRect where(place.x, place.y, std::max(place.width, 2), std::max(place.height, 2));
        // Moved only when the place has changed, keeping its size; not while the user drags it.
        if (window->geometry() != where && dragged_ != place.index) window->setGeometry(where);
        if (!window->isVisible()) window->show();
        window->raise();
        seen[place.index] = true;
    }
    // Windows are hidden but kept, along with their cached markup, so an area that returns reuses
    // its window.
    for (auto& [index, window] : windows_)
        if (window && !seen.count(index) && window->isVisible()) window->hide();
    update();
}

bool TextAreaWindows::eventFilter(QObject* watched, QEvent* event) {
    const QVariant index = watched->property("textAreaIndex");
    // Only viewports tagged in refresh carry the property; events for anything else pass on
    // untouched.
    if (!index.isValid()) return false;
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return false;
    QTextBrowser* window = windows_[index.toInt()];
    if (!window) return false;
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        dragged_ = index.toInt();
        // Global positions are used because the window moves under the cursor, which would shift
        // any local coordinates.
        pressedAt_ = mouse->globalPosition().toPoint();
        startedAt_ = window->pos();
        return true;
    }
    if (event->type() == QEvent::MouseMove && dragged_ == index.toInt()) {
        // Started at (100,50), pressed at (400,300), now at (410,295): the window moves to
        // (110,45).
        window->move(startedAt_ + mouse->globalPosition().toPoint() - pressedAt_);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragged_ == index.toInt()) {
        dragged_ = -1;
        const double s = projectionScale(parentWidget() ? parentWidget()->height() : height());
        for (const Place& place : shown_) {
            // If there is no callback, or the scale is zero, negative or NaN, nothing is reported.
            if (place.index != index.toInt() || !moved || !(s > 0)) continue;
            // Window x 150, anchor x 100, scale 200: reported x is 0.25.
            moved(place.index, float((window->x() - place.anchorX) / s), float((window->y() - place.anchorY) / s));
        }
        return true;
    }
    return false;
}

void TextAreaWindows::paintEvent(QPaintEvent*) {
    if (!leaderLines_) return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    for (const Place& place : shown_)
        painter.drawLine(QPointF(place.x, place.y), QPointF(place.anchorX, place.anchorY));
}

}  // namespace kinemo
