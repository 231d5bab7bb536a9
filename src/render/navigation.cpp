#include "render/navigation.h"

#include "core/messages.h"

namespace kinemo {

V_EventPick::V_EventPick(std::shared_ptr<NavigationScene> scene, const Ray& ray, bool extend, Post post)
    : scene_(std::move(scene)), ray_(ray), extend_(extend), post_(std::move(post)) {}

void V_EventPick::execute() {
    if (scene_ != nullptr) {
        std::optional<PickResult> result = scene_->castPick(ray_);
        std::weak_ptr<NavigationScene> scene = scene_;
        auto deliver = [scene, result, extend = extend_] {
            if (std::shared_ptr<NavigationScene> s = scene.lock()) s->picked(result, extend);
        };
        // The event holds the scene no longer than it runs.
        scene_.reset();
        if (post_)
            post_(std::move(deliver));
        else
            deliver();
    }
    setDone();
}

ViewNavigation::ViewNavigation(Renderer& renderer) : renderer_(renderer) {}

void ViewNavigation::pickAt(int x, int y) {
    queue(std::make_shared<V_EventPick>(scene_, renderer_.pickRayWorld(float(x), float(y)), shift_, post_));
}

void ViewNavigation::setScene(std::shared_ptr<NavigationScene> scene) {
    scene_ = std::move(scene);
    centreNode_ = nullptr;
    centre_ = {};
    haveLast_ = false;
}

void ViewNavigation::queue(EventHandle event) {
    if (sink_)
        sink_(std::move(event));
    else
        renderer_.pushEvent(std::move(event));
}

bool ViewNavigation::blocked() const { return scene_ == nullptr || renderer_.isPauseRequested(); }

void ViewNavigation::wheel(int delta) {
    if (blocked()) return;
    zoom(float(delta) * kWheelScale);
}

void ViewNavigation::leftButtonDown(int x, int y) {
    if (blocked()) return;
    setRotationCentre(float(x), float(y));
    leftDown_ = true;
    capture_ = true;
    if (mode_ == MouseMode::Pick) pickAt(x, y);
}

void ViewNavigation::leftButtonUp(int, int) {
    leftDown_ = false;
    capture_ = false;
}

void ViewNavigation::rightButtonDown(int x, int y) {
    if (blocked()) return;
    setRotationCentre(float(x), float(y));
    mode_ = MouseMode::Pick;
    capture_ = true;
    pickAt(x, y);
}

void ViewNavigation::rightButtonUp(int, int) {
    if (mode_ == MouseMode::Pick) mode_ = MouseMode::Translate;
    if (scene_) scene_->endPick();
    capture_ = false;
}

bool ViewNavigation::mouseMove(int x, int y, bool leftButton, bool shift, bool ctrl) {
    const bool focus = shift || ctrl;
    shift_ = shift;
    if (blocked()) return focus;
    if (!haveLast_) {
        // The first move only sets where the drag starts.
        haveLast_ = true;
        lastX_ = x;
        lastY_ = y;
        return focus;
    }
    const float dx = float(lastX_ - x);
    const float dy = float(lastY_ - y);
    lastX_ = x;
    lastY_ = y;
    if (dx == 0.0f && dy == 0.0f) return focus;
    switch (mode_) {
        case MouseMode::Rotate:
            if (leftButton) {
                rotateVertical(dx * kRotateScale);
                rotateHorizontal(dy * kRotateScale);
            }
            break;
        case MouseMode::Zoom:
            zoom(dy * kZoomDragScale);
            break;
        case MouseMode::Translate:
            if (leftButton) translate(dx, dy);
            break;
        case MouseMode::Pick:
            break;
    }
    return focus;
}

void ViewNavigation::modifiersChanged(bool shift, bool ctrl) {
    shift_ = shift;
    if (shift || ctrl) {
        if (!modeFromKeys_) modeBeforeKeys_ = mode_;  // the released keys give back the chosen mode
        mode_ = shift ? MouseMode::Rotate : MouseMode::Pick;
        modeFromKeys_ = true;
    } else if (modeFromKeys_) {
        mode_ = modeBeforeKeys_;
        modeFromKeys_ = false;
    }
}

void ViewNavigation::resize(int width, int height) { queue(std::make_shared<V_EventResize>(renderer_, width, height)); }

void ViewNavigation::setRotationCentre(float x, float y) {
    if (scene_ == nullptr) return;
    const Ray ray = renderer_.pickRayWorld(x, y);
    std::optional<RayHit> hit;
    // The parts' transforms belong to the render thread while it runs (playback moves them): the
    // surface under the cursor is found there, between two frames. A job that times out may still
    // run later, so it owns what it touches.
    if (!renderer_.isRunning()) {
        hit = scene_->hitTest(ray);
    } else {
        auto found = std::make_shared<std::optional<RayHit>>();
        if (renderer_.runOnRenderThread([found, scene = scene_, ray] { *found = scene->hitTest(ray); })) hit = *found;
    }
    if (hit && hit->node != nullptr) {
        centreNode_ = hit->node;
        centre_ = hit->point;
        return;
    }
    if (centreNode_ != nullptr) return;
    centreNode_ = scene_->rootNode();
    const Bounds b = scene_->rootBounds();
    if (!b.empty()) {
        for (int i = 0; i < 3; ++i) centre_[i] = (b.min[i] + b.max[i]) * 0.5f;
    }
}

void ViewNavigation::rotateAbout(const Vec3& cameraAxis, float amount) {
    if (scene_ == nullptr || amount == 0.0f) return;
    queue(std::make_shared<V_EventRotateViewPoint>(
        renderer_, scene_, std::array<float, 4>{cameraAxis[0], cameraAxis[1], cameraAxis[2], amount}, centre_,
        RotationFrame::Camera));
}

void ViewNavigation::rotateVertical(float amount) { rotateAbout({0.0f, 1.0f, 0.0f}, amount); }
void ViewNavigation::rotateHorizontal(float amount) { rotateAbout({1.0f, 0.0f, 0.0f}, amount); }
void ViewNavigation::rotateView(float amount) { rotateAbout({0.0f, 0.0f, 1.0f}, amount); }

void ViewNavigation::zoom(float amount) {
    if (scene_ == nullptr || amount == 0.0f) return;
    queue(std::make_shared<V_EventZoomViewPoint>(renderer_, scene_, amount, centre_, zoomSpeed_));
}

void ViewNavigation::translate(float dx, float dy) {
    if (scene_ == nullptr) return;
    queue(V_EventTranslateViewPoint::fromDrag(renderer_, scene_, dx, dy, centre_, renderer_.viewScales()));
}

void ViewNavigation::changeView(void (NavigationScene::*change)()) {
    if (scene_ == nullptr) return;
    NavigationScene& scene = *scene_;
    // The camera belongs to the render thread while it runs: the change is made there, between
    // two frames. A pause would empty the event queue and with it a chapter that is playing.
    if (!renderer_.isRunning())
        (scene.*change)();
    else if (!renderer_.runOnRenderThread([&scene, change] { (scene.*change)(); }))
        reportMessage("The view could not be changed", 1, true);
    renderer_.requestRedraw();
}

void ViewNavigation::fitToWorkpart() { changeView(&NavigationScene::fitToWorkpart); }

void ViewNavigation::initialView() { changeView(&NavigationScene::initialView); }

}  // namespace kinemo
