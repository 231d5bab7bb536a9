#pragma once
// The engine as one object: the open document with its undo stack, reading and writing it, and
// the drawer, the playback and the renderer that show it. The desktop program and kinemo-tool
// reach the engine through this class only, so that both open, fit, draw and let go of a
// stubborn render thread alike. Main thread only; the scene itself stays the process's one
// current scene.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kinemo {

class AnimationGroup;
class Node;
class Picking;
class Playback;
class PlaybackChapters;
class PlayerPanelModel;
class Renderer;
class Scene;
class SceneDrawer;
class UndoableStack;
class ViewPoint;
struct PixelImage;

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

    // Changes whenever the document is let go or another is read: what points into a document
    // compares it to tell whether it is still the one it was made for.
    std::uint64_t documentNumber() const { return documentNumber_; }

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

    // The guide as the player shows it. Chapter positions count from 1 in the chapter list.
    int chapterCount() const;
    // None before a chapter is chosen; 0 when it is not listed.
    AnimationGroup* currentChapter() const;
    int currentChapterPosition() const;
    double currentTime() const;
    // Makes the listed chapter current and rewinds it; false outside the list.
    bool selectChapter(int position);
    // Plays the current chapter to its step at position; false without chapter or step.
    bool runToStep(int position);
    // The camera shown: the one the guide's viewpoint steps left, else the scene's current one.
    ViewPoint* shownViewpoint() const;
    // The listed viewpoints that viewpoint steps and the viewpoint menu count from 0.
    int viewpointCount() const;
    ViewPoint* viewpoint(int index) const;
    // The node table of the read, by node id; none for an id no node has.
    std::int32_t nodeCount() const;
    Node* node(std::int32_t id) const;
    // The text panel's text in the current language; empty when it shows none.
    std::string shownText() const;
    std::string language() const;
    // The scene's sky colour and the renderer's background; a redraw follows.
    void setBackground(float red, float green, float blue);
    // The view drawn between two frames, at the view's size; false without a running renderer
    // or a document.
    bool captureView(PixelImage& image);
    // Starts or stops recording the view as an image sequence named by basePath; the new state,
    // none without a running renderer.
    std::optional<bool> toggleImageSequence(const std::string& basePath);
    // The user's system language; the language a start-up file names (false when it names none).
    void useSystemLanguage();
    bool readStartupLanguage(const std::string& path);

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
    std::uint64_t documentNumber_ = 0;
    bool stopAsked_ = false;
    bool abandoned_ = false;
};

}  // namespace kinemo
