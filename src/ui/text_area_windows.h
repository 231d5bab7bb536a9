#pragma once
// The windows of the text areas over the 3D view: a frameless rich text field per visible area,
// placed where its part stands on the screen, with the leader line to the part. The render
// thread works out the places with each frame and hands them over; the windows are made, filled,
// moved and shown on the interface thread only.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTextBrowser;

namespace kinemo {

// The places the render thread hands over; shared, so that a render thread that outlives the view
// still has somewhere to put them.
class TextAreaPlaces {
public:
    struct Place {
        std::int32_t index = -1;
        int x = 0, y = 0, width = 0, height = 0;
        double anchorX = 0, anchorY = 0;
        std::string markup;
    };
    // Render thread: the places of the visible areas in a frame of width x height.
    void take(int width, int height);
    std::vector<Place> latest();

private:
    std::mutex mutex_;
    std::vector<Place> places_;
};

class TextAreaWindows : public QWidget {
    Q_OBJECT
public:
    // Covers view (its child) to draw the leader lines; mouse events pass through.
    explicit TextAreaWindows(QWidget* view);
    ~TextAreaWindows() override;

    std::shared_ptr<TextAreaPlaces> places() const { return places_; }
    // The interface thread's part: windows made, filled, moved, shown or hidden as last handed over.
    void refresh();
    // The window of the area with that index, none while it is not shown.
    QTextBrowser* window(std::int32_t index) const;
    void setLeaderLines(bool on) {
        leaderLines_ = on;
        update();
    }
    bool leaderLines() const { return leaderLines_; }
    // Told when the user has dragged an area's window: its new offset from the anchor in view
    // units (pixels divided by the projection scale).
    std::function<void(std::int32_t index, float x, float y)> moved;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Place = TextAreaPlaces::Place;
    std::shared_ptr<TextAreaPlaces> places_ = std::make_shared<TextAreaPlaces>();
    std::vector<Place> shown_;
    std::map<std::int32_t, QPointer<QTextBrowser>> windows_;
    std::map<std::int32_t, std::string> markups_;
    bool leaderLines_ = true;
    // The window being dragged: where the press was, on the screen, and where the window stood.
    std::int32_t dragged_ = -1;
    QPoint pressedAt_, startedAt_;
};

}  // namespace kinemo
