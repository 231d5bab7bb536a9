#include "authoring/engine_session.h"

#include <optional>

#include "animation/animation_group.h"
#include "animation/animation_section.h"
#include "animation/playback.h"
#include "animation/player_panel_model.h"
#include "animation/text_step.h"
#include "authoring/picking.h"
#include "core/file_type.h"
#include "core/platform.h"
#include "export/u3d_reader.h"
#include "export/u3d_writer.h"
#include "core/undoable_stack.h"
#include "render/render_context.h"
#include "render/renderer.h"
#include "render/view_event.h"
#include "scene/node_table.h"
#include "scene/scene.h"
#include "scene/scene_reader.h"
#include "scene/scene_writer.h"
#include "scene/viewpoint.h"
#include "text/font_formats.h"
#include "text/text_area.h"
#include "text/translator.h"
#include "authoring/text_areas.h"
#ifdef KINEMO_HAVE_TREE_DRAWER
#include "geometry/shape_node.h"
#include "render/tree_drawer.h"
#endif

namespace kinemo {

namespace {

void installReaders() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    installSceneReader();
    registerAnimationSectionHandlers();
    installU3dReader();
#ifdef KINEMO_HAVE_TREE_DRAWER
    registerShapeReaders();
#endif
    // After the shape readers, which set the field reader that this one hands on to.
    registerTextAreaFileHooks();
    installTextAreaPlayback();
}

}  // namespace

EngineSession::EngineSession() : picking_(std::make_unique<Picking>()) { installReaders(); }

EngineSession::~EngineSession() {
    if (renderer_) {
        renderer_->setFrameSink({});
        stopRenderer();
        releaseRenderer();
    }
    dropPlayer(false);
}

Scene* EngineSession::scene() const { return currentScene(); }

UndoableStack& EngineSession::undoStack() const { return kinemo::undoStack(); }

void EngineSession::prepareForRead() {
    ++documentNumber_;
    if (playback_) playback_->stopPlayback();
    if (playerModel_) playerModel_->playbackStopped();
    if (renderer_) renderer_->abortEvents();
    dropDrawer();
    drawnViewpoint_ = nullptr;
    picking_->forget();
    // The operations may point into the old scene, which the read deletes.
    undoStack().clear();
    // The reader adds the new guide's chapters to the chapter tree: the old ones, whose steps
    // point into the old scene, go before it does.
    clearShownTexts();
    resetRootChapter();
}

bool EngineSession::open(const std::string& path, OpenFor purpose) {
    ++documentNumber_;
    Scene* read = Scene::readFromFile(path);
    if (!read) return false;
    if (purpose == OpenFor::Showing && !dynamic_cast<ViewPoint*>(read->currentViewpoint) && !currentViewpoint()) {
        // A scene without a camera is still shown: from the front, fitted to its bounds.
        auto made = std::make_unique<ViewPoint>();
        ViewPoint* viewpoint = made.get();
        read->root().addChild(std::move(made));
        read->root().updateBounds();
        fitToBoundingBox(*viewpoint, read->root());
        read->currentViewpoint = viewpoint;
    }
    // The font formats: the built-in ones and the settings', then those the file defines.
    initFontFormats();
    fontFormats() = defaultFontFormats();
    readFontFormats(read->kept.definitionsTail, fontFormats());
    // The edits and the selection of the previous document cannot apply to this one.
    undoStack().clear();
    picking_->forget();
    picking_->setSpecialGroups(&read->tempDatumLayer(), &read->cornerPointDatumLayer());
    attachDrawer();
    return true;
}

void EngineSession::discard() {
    ++documentNumber_;
    dropDrawer();
    drawnViewpoint_ = nullptr;
    picking_->forget();
    // The operations and the chapters point into the scene: they go first.
    undoStack().clear();
    clearShownTexts();
    resetRootChapter();
    destroyCurrentScene();
}

bool EngineSession::write(const std::string& path, bool pack) {
    Scene* current = scene();
    if (!current) return false;
    std::optional<RendererPause> pause;
    if (renderer_ && renderer_->isRunning()) pause.emplace(*renderer_);
    if (fileTypeOf(path) == FileTypeU3d) {
        U3dExportOptions options;
        for (int i = 0; i < 3; ++i) options.xml.background[i] = current->skyColor[i];
        return writeU3DFile(path, options);
    }
    return writeToFile(*current, path, pack);
}

void EngineSession::checkViewpoints() {
    if (!scene()) return;
    for (const std::string& title : chaptersWithoutViewpointBeforeFirstStop())
        platform().showMessageBox({"Animation has no viewpoint step before first stop\nViewer may start with a black "
                                   "scene in " + title,
                                   "Warning", MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok});
}

bool EngineSession::undo() {
    UndoableStack& stack = undoStack();
    const auto before = stack.current();
    changeScene([&stack] { stack.undo(); });
    return stack.current() != before;
}

bool EngineSession::redo() {
    UndoableStack& stack = undoStack();
    const auto before = stack.current();
    changeScene([&stack] { stack.redo(); });
    return stack.current() != before;
}

bool EngineSession::modified() const { return undoStack().modified(); }

bool EngineSession::setLanguage(const std::string& name) {
    const int index = Translator::languageIndex(name);
    if (index < 0) return false;
    // The language change handlers refresh the texts shown; the render thread may be showing one.
    changeScene([index] { Translator::setCurrentLanguage(*Translator::languageName(index)); });
    return true;
}

void EngineSession::changeScene(const std::function<void()>& change) {
    if (playback_) playback_->stopPlayback();
    if (playerModel_) playerModel_->playbackStopped();
    {
        std::optional<RendererPause> pause;
        if (renderer_ && renderer_->isRunning()) pause.emplace(*renderer_);
        change();
    }
    if (renderer_) renderer_->requestRedraw();
}

void EngineSession::attachRenderer(std::shared_ptr<Renderer> renderer) {
    dropDrawer();
    renderer_ = std::move(renderer);
    stopAsked_ = false;
    attachDrawer();
}

void EngineSession::setDrawnViewpoint(ViewPoint* viewpoint) {
    drawnViewpoint_ = viewpoint;
#ifdef KINEMO_HAVE_TREE_DRAWER
    if (auto* tree = dynamic_cast<TreeDrawer*>(drawer_.get())) {
        std::optional<RendererPause> pause;
        if (renderer_ && renderer_->isRunning()) pause.emplace(*renderer_);
        tree->setViewpoint(viewpoint);
    }
#endif
}

void EngineSession::attachDrawer() {
#ifdef KINEMO_HAVE_TREE_DRAWER
    Scene* current = scene();
    if (!renderer_ || !current) return;
    renderer_->setBackground({current->skyColor[0], current->skyColor[1], current->skyColor[2]});
    auto drawer = std::make_unique<TreeDrawer>(*current);
    if (drawnViewpoint_) drawer->setViewpoint(drawnViewpoint_);
    drawer_ = std::move(drawer);
    renderer_->setScene(drawer_.get());
    renderer_->requestRedraw();
#endif
}

void EngineSession::dropDrawer() {
    if (renderer_) renderer_->setScene(nullptr);  // pauses for the swap
    drawer_.reset();
}

void EngineSession::stopRenderer() {
    if (!renderer_ || stopAsked_) return;
    stopAsked_ = true;
    renderer_->stop();
}

bool EngineSession::rendererRunning() const { return renderer_ && renderer_->isRunning(); }

bool EngineSession::releaseRenderer() {
    if (!renderer_) return false;
    renderer_->setFrameSink({});
    // The render thread holds its own reference while it runs, and what it may still read or
    // report to is left to it.
    const bool leftRunning = renderer_->isRunning();
    if (leftRunning) {
        abandoned_ = true;
        (void)drawer_.release();
        dropPlayer(true);
    } else {
        renderer_->setScene(nullptr);
        drawer_.reset();
        dropPlayer(false);
    }
    if (Renderer::current().get() == renderer_.get()) Renderer::setCurrent(nullptr);
    renderer_.reset();
    return leftRunning;
}

void EngineSession::makePlayer(std::function<void(std::function<void()>)> post) {
    dropPlayer(false);
    chapters_ = makeChapterPlayback();
    playback_ = std::make_unique<Playback>(renderer_.get(), *chapters_);
    playerModel_ = std::make_unique<PlayerPanelModel>(*playback_, std::move(post));
    playerModel_->attachToAnimationState();
}

void EngineSession::dropPlayer(bool leak) {
    if (leak) {
        (void)playerModel_.release();
        (void)playback_.release();
        (void)chapters_.release();
        return;
    }
    if (playerModel_) setTextShower({});
    playerModel_.reset();
    playback_.reset();
    chapters_.reset();
}

int EngineSession::chapterCount() const { return int(chapterList().size()); }

AnimationGroup* EngineSession::currentChapter() const { return animationState().currentChapter; }

int EngineSession::currentChapterPosition() const {
    AnimationGroup* chapter = currentChapter();
    const std::vector<AnimationGroup*>& list = chapterList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == chapter) return int(i) + 1;
    return 0;
}

double EngineSession::currentTime() const { return animationState().currentTime; }

bool EngineSession::selectChapter(int position) {
    const std::vector<AnimationGroup*>& list = chapterList();
    if (position < 1 || position > int(list.size())) return false;
    AnimationGroup* chapter = list[std::size_t(position - 1)];
    changeScene([chapter] { chapter->processMenuSelect(); });
    return true;
}

bool EngineSession::runToStep(int position) {
    AnimationGroup* chapter = currentChapter();
    if (!chapter || position < 1 || std::size_t(position) > chapter->childCount()) return false;
    AnimationAtom* step = chapter->child(std::size_t(position - 1));
    changeScene([chapter, step] { chapter->runToAtom(step, 255); });
    return true;
}

ViewPoint* EngineSession::shownViewpoint() const {
    if (ViewPoint* stepped = currentViewpoint()) return stepped;
    Scene* current = scene();
    return current ? dynamic_cast<ViewPoint*>(current->currentViewpoint) : nullptr;
}

int EngineSession::viewpointCount() const { return kinemo::viewpointCount(); }

ViewPoint* EngineSession::viewpoint(int index) const { return viewpointAt(index); }

std::int32_t EngineSession::nodeCount() const { return std::int32_t(nodeTable().size()); }

Node* EngineSession::node(std::int32_t id) const { return nodeTable().at(id); }

std::string EngineSession::shownText() const {
    const TextAnimationObject* shown = shownTextStep(-1);
    return shown ? shown->displayText() : std::string();
}

std::string EngineSession::language() const { return Translator::currentLanguage(); }

void EngineSession::setBackground(float red, float green, float blue) {
    if (Scene* current = scene()) {
        current->skyColor[0] = red;
        current->skyColor[1] = green;
        current->skyColor[2] = blue;
    }
    if (renderer_) {
        renderer_->setBackground({red, green, blue});
        renderer_->requestRedraw();
    }
}

bool EngineSession::captureView(PixelImage& image) {
    if (!rendererRunning() || !scene()) return false;
    // Drawn on the render thread between two frames: a chapter that is playing goes on (a pause
    // would end it).
    return renderer_->capture(image, 0, 0) && image.cols > 0 && image.rows > 0;
}

std::optional<bool> EngineSession::toggleImageSequence(const std::string& basePath) {
    if (!rendererRunning()) return std::nullopt;
    const bool on = !renderer_->getRecording();
    renderer_->pushEvent(std::make_shared<V_EventImageSequence>(*renderer_, on, basePath));
    return on;
}

void EngineSession::useSystemLanguage() { Translator::setCurrentLanguage(Translator::systemLanguage()); }

bool EngineSession::readStartupLanguage(const std::string& path) { return Translator::readStartupLanguageFile(path); }

}  // namespace kinemo
