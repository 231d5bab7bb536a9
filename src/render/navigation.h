#pragma once
// The 3D view's navigation: mouse gestures turned into view events, the rotation centre, the
// mouse mode and the view commands "Fit To Workpart" and "Initial View". Knows nothing of the
// window system: the 3D view widget forwards its mouse events here in window pixels (origin top
// left), and the scene side answers through a NavigationScene.
#include <functional>
#include <memory>
#include <optional>

#include "render/view_events.h"

namespace kinemo {

class BasicObject;

enum class MouseMode : int { Translate = 1, Rotate = 2, Zoom = 3, Pick = 4 };

class ShapeNode;

// The pick result: where the ray met the nearest shape, all in world coordinates.
struct PickResult {
    Vec3 point{};
    Vec3 normal{};     // unit; the face's normal by its winding (for a shape without faces: against the ray)
    Vec3 direction{};  // the ray's unit direction
    ShapeNode* shape = nullptr;
    float distance = 0.0f;  // from the ray's origin to point
};

struct RayHit {
    Vec3 point{};
    BasicObject* node = nullptr;  // the transform node of the shape hit (observed)
    float distance = 0.0f;
};

// What navigation needs of the open scene. getCamera, setCamera, hitTest and castPick run on the
// render thread while it runs (from the events and between frames); the rest on the interface
// thread.
class NavigationScene : public NavigationCamera {
public:
    // The nearest shape hit by a world ray.
    virtual std::optional<RayHit> hitTest(const Ray& ray) = 0;
    // The scene root, the centre node when nothing is hit, and its world bounds.
    virtual BasicObject* rootNode() = 0;
    virtual Bounds rootBounds() = 0;
    // Fits the current viewpoint to the root ("Fit To Workpart" until workparts exist).
    virtual void fitToWorkpart() = 0;
    // Back to the scene's initial viewpoint.
    virtual void initialView() = 0;
    // Picking (right button and pick mode), in two halves: the cast runs on the render thread,
    // where playback moves the parts, and its result is handed to picked on the interface thread.
    // extend: Shift was held.
    virtual std::optional<PickResult> castPick(const Ray&) { return std::nullopt; }
    virtual void picked(const std::optional<PickResult>&, bool extend) {}
    virtual void endPick() {}
};

// Casts a pick ray on the render thread and posts the result to the scene's picked through post
// (to the interface thread). Runs behind a playing chapter like the navigation events. A scene
// let go of before the result arrives is not told.
class V_EventPick : public V_Event {
public:
    using Post = std::function<void(std::function<void()>)>;
    V_EventPick(std::shared_ptr<NavigationScene> scene, const Ray& ray, bool extend, Post post);
    void execute() override;
    bool isNavigation() const override { return true; }

private:
    std::shared_ptr<NavigationScene> scene_;
    Ray ray_;
    bool extend_;
    Post post_;
};

class ViewNavigation {
public:
    static constexpr float kWheelScale = 0.001f;
    static constexpr float kRotateScale = 0.00625f;
    static constexpr float kZoomDragScale = 0.0033333f;

    explicit ViewNavigation(Renderer& renderer);

    // The scene to navigate (may be null: the gestures then do nothing). A new scene forgets the
    // rotation centre.
    void setScene(std::shared_ptr<NavigationScene> scene);
    NavigationScene* scene() const { return scene_.get(); }

    // The events go to sink instead of the renderer's queue (a host that runs them itself).
    void setEventSink(std::function<void(EventHandle)> sink) { sink_ = std::move(sink); }
    // How pick results reach the interface thread (its event loop); without one they are handed
    // over on the thread that cast them.
    void setInterfacePost(V_EventPick::Post post) { post_ = std::move(post); }

    MouseMode mouseMode() const { return mode_; }
    void setMouseMode(MouseMode mode) { mode_ = modeBeforeKeys_ = mode; }
    // The "ZoomSpeed" setting; negative is automatic.
    void setZoomSpeed(float speed) { zoomSpeed_ = speed; }
    float zoomSpeed() const { return zoomSpeed_; }

    // Mouse handlers. Nothing happens while the renderer is paused. mouseMove returns true when
    // the view should take the keyboard focus (shift or ctrl held).
    void wheel(int delta);
    void leftButtonDown(int x, int y);
    void leftButtonUp(int x, int y);
    void rightButtonDown(int x, int y);
    void rightButtonUp(int x, int y);
    bool mouseMove(int x, int y, bool leftButton, bool shift, bool ctrl);
    // Shift held: rotate mode ("shift = rotate"); ctrl held: pick mode ("ctrl = pick"); released:
    // back to translate when the keys had set the mode.
    void modifiersChanged(bool shift, bool ctrl);
    // The view's new client size: a resize event is queued.
    void resize(int width, int height);
    // True between a button press and its release: the widget keeps the mouse.
    bool capturesMouse() const { return capture_; }

    // The rotation centre from the pixel: a shape hit gives its transform node and the hit point;
    // otherwise the previous centre node stays; without one the root and its bounds centre.
    void setRotationCentre(float x, float y);
    Vec3 rotationCentre() const { return centre_; }
    BasicObject* centreNode() const { return centreNode_; }

    // Queue rotations about the centre: around the view's vertical axis, its horizontal axis and
    // the view axis (angles in radians).
    void rotateVertical(float amount);
    void rotateHorizontal(float amount);
    void rotateView(float amount);
    // Queues a zoom toward the rotation centre.
    void zoom(float amount);
    // Queues a translation by a drag of (dx, dy) pixels, previous minus new position.
    void translate(float dx, float dy);

    // The view commands; a chapter that is playing goes on.
    void fitToWorkpart();
    void initialView();

private:
    void changeView(void (NavigationScene::*change)());
    bool blocked() const;
    void queue(EventHandle event);
    void rotateAbout(const Vec3& cameraAxis, float amount);

    Renderer& renderer_;
    void pickAt(int x, int y);

    std::function<void(EventHandle)> sink_;
    V_EventPick::Post post_;
    std::shared_ptr<NavigationScene> scene_;
    bool shift_ = false;
    MouseMode mode_ = MouseMode::Translate;
    float zoomSpeed_ = -1.0f;
    Vec3 centre_{};
    BasicObject* centreNode_ = nullptr;
    bool leftDown_ = false;
    bool modeFromKeys_ = false;
    MouseMode modeBeforeKeys_ = MouseMode::Translate;
    bool capture_ = false;
    bool haveLast_ = false;
    int lastX_ = 0, lastY_ = 0;
};

}  // namespace kinemo
