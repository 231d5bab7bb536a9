#pragma once
// The engine as one object: the open document with its undo stack, reading and writing it, and
// the drawer, the playback and the renderer that show it. The desktop program and kinemo-tool
// reach the engine through this class only, so that both open, fit, draw and let go of a
// stubborn render thread alike. Main thread only; the scene itself stays the process's one
// current scene.
#include <functional>
#include <memory>
#include <string>

namespace kinemo {

class Picking;
class Playback;
class PlaybackChapters;
class PlayerPanelModel;
class Renderer;
class Scene;
class SceneDrawer;
class UndoableStack;
class ViewPoint;

class EngineSession {
public:
    // Plugs every reader the build has into the scene reader (once per process).
    EngineSession();
    // A render thread that is still running keeps what it draws: see releaseRenderer.
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // The document.
    Scene* scene() const;
    bool hasDocument() const { return scene() != nullptr; }
    // Stops playback, takes the scene from the renderer and drops the undo stack and the chapters
    // of the old guide (they point into the old scene) ahead of a read.
    void prepareForRead();
    // Showing: a scene without a camera gets one, from the front and fitted to its bounds.
    // Reading: the scene stays as the file has it (counted, converted, edited and written).
    enum class OpenFor { Showing, Reading };
    // Reads path as the new current scene; true when a scene was read (the reader has reported
    // problems). The undo stack is cleared and the document counts as saved.
    bool open(const std::string& path, OpenFor purpose = OpenFor::Showing);
    // Nothing of the document stays: no scene, no chapters, an empty undo stack.
    void discard();
    // Writes the scene by the path's type (pack: the packed form) while the renderer holds still.
    // True only when written; the caller decides whether that marks the stack saved.
    bool write(const std::string& path, bool pack = false);

    // Before a save: every listed chapter that reaches its first stop without a viewpoint step is
    // named in a warning box, since a viewer would start it on a black scene.
    void checkViewpoints();

    // The workpart selection and the routing of picks in the document.
    Picking& picking() const { return *picking_; }

    // The undo stack of the document.
    UndoableStack& undoStack() const;
    // Undo and redo of the stack; false when nothing was taken back or done again.
    bool undo();
    bool redo();
    bool modified() const;

    // The language the texts of the guide are shown and edited in; false for an unknown name.
    bool setLanguage(const std::string& name);

    // Runs a change of the scene while the renderer holds still; a redraw follows. Playback is
    // stopped first.
    void changeScene(const std::function<void()>& change);

    // The renderer shows the document: made here, started by the caller. viewpoint: the camera
    // to draw from; none: the one the guide or the scene has current.
    void attachRenderer(std::shared_ptr<Renderer> renderer);
    Renderer* renderer() const { return renderer_.get(); }
    void setDrawnViewpoint(ViewPoint* viewpoint);
    // Asks the render thread to end, once; a thread that did not end is not waited for again.
    void stopRenderer();
    bool rendererRunning() const;
    // Lets go of the renderer. A thread still running may still read the drawer and report to
    // the player: then both are left to it. True when the thread was left running.
    bool releaseRenderer();
    bool rendererAbandoned() const { return abandoned_; }

    // The player commands over the current chapter and the panel's state, made anew with each
    // renderer; post runs the panel's jobs on the main thread.
    void makePlayer(std::function<void(std::function<void()>)> post);
    Playback* playback() const { return playback_.get(); }
    PlayerPanelModel* playerModel() const { return playerModel_.get(); }

private:
    void dropPlayer(bool leak);
    void dropDrawer();
    void attachDrawer();

    std::shared_ptr<Renderer> renderer_;
    std::unique_ptr<Picking> picking_;
    std::unique_ptr<SceneDrawer> drawer_;
    ViewPoint* drawnViewpoint_ = nullptr;
    std::unique_ptr<PlaybackChapters> chapters_;
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<PlayerPanelModel> playerModel_;
    bool stopAsked_ = false;
    bool abandoned_ = false;
};

}  // namespace kinemo
