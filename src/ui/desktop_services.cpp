#include "ui/desktop_services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "animation/animation_group.h"
#include "animation/player_panel_model.h"
#include "animation/text_step.h"
#include "authoring/assembly_commands.h"
#include "core/messages.h"
#include "core/undoable_stack.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "text/translator.h"
#include "scene/viewpoint.h"
#include "core/platform.h"
#include "core/product.h"
#include "ui/rich_text_dialog.h"

namespace kinemo {

DesktopServices::DesktopServices() {
    makePlayer();
    languageHandler_ = Translator::addLanguageChangedHandler([this](const std::string&) {
        // A chapter may be playing: the render thread shows texts meanwhile.
        if (PlayerPanelModel* model = playerModel()) model->showText(shownText(-1));
        if (onLanguageChanged) onLanguageChanged();
    });
}

DesktopServices::~DesktopServices() {
    Translator::removeLanguageChangedHandler(languageHandler_);
    if (session_.renderer()) {
        session_.renderer()->setFrameSink({});
        session_.stopRenderer();
        session_.releaseRenderer();
    }
    dropPostTarget();
}

void DesktopServices::dropPostTarget() {
    // A render thread left running may still queue jobs for the player it was left.
    if (session_.rendererAbandoned())
        (void)postTarget_.release();
    else
        postTarget_.reset();
}

void DesktopServices::makePlayer() {
    postTarget_ = std::make_unique<QObject>();
    QObject* target = postTarget_.get();
    session_.makePlayer([target](std::function<void()> job) {
        QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
    });
    // The text panel follows the text steps: the render thread shows them, the panel takes them on
    // the interface thread. A render thread left running keeps the model and the target alive.
    PlayerPanelModel* model = session_.playerModel();
    setTextShower([model, target](const TextAnimationObject*, std::int32_t area, const std::string& text) {
        if (area != -1) return;
        QMetaObject::invokeMethod(
            target, [model, text] { model->showText(text); }, Qt::QueuedConnection);
    });
    if (onPlayerMade) onPlayerMade();
}

bool DesktopServices::startRenderer(std::function<void(int, int, const std::uint8_t*)> frameSink,
                                    std::function<void(const std::string&)> fatal) {
    std::shared_ptr<Renderer> renderer = Renderer::create();
    Renderer::setCurrent(renderer);
    renderer->setFrameSink(std::move(frameSink));
    renderer->setFatalHandler(std::move(fatal));
    // While the interface thread waits for the render thread, its queued calls still run.
    renderer->setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    session_.attachRenderer(renderer);
    makePlayer();
    return renderer->start();
}

bool DesktopServices::hasScene() { return session_.hasDocument(); }

bool DesktopServices::hasUnsavedChanges() { return session_.modified(); }

void DesktopServices::markSaved() { session_.undoStack().markSaved(); }

void DesktopServices::checkViewpoints() { session_.checkViewpoints(); }

void DesktopServices::prepareForRead() {
    if (onSceneChanged) onSceneChanged(nullptr);
    session_.prepareForRead();
}

bool DesktopServices::readDocument(const std::string& path) {
    if (!session_.open(path)) return false;
    // A CAD export loses its unnamed groups and gets its shapes joined, once, after loading.
    cleanUpCadImport(session_);
    if (onSceneChanged) onSceneChanged(&session_.scene()->root());
    return true;
}

void DesktopServices::discardDocument() {
    session_.discard();
    if (onSceneChanged) onSceneChanged(nullptr);
}

void DesktopServices::documentLoaded() {
    // A reader opens a guide to play it: the first listed chapter stands ready at its first stop.
    if (!session_.currentChapter() && session_.chapterCount() > 0) changeScene([] { switchChapter(true); });
    // The new document's chapters report to the panel again.
    if (PlayerPanelModel* model = playerModel()) model->attachToAnimationState();
}

void DesktopServices::changeScene(const std::function<void()>& change) { session_.changeScene(change); }

int DesktopServices::chapterCount() { return session_.chapterCount(); }

bool DesktopServices::selectChapter(int position) { return session_.selectChapter(position); }

bool DesktopServices::hasCurrentChapter() { return session_.currentChapter() != nullptr; }

bool DesktopServices::runToStep(int position) { return session_.runToStep(position); }

std::optional<std::string> DesktopServices::currentChapterTitle() {
    AnimationGroup* chapter = session_.currentChapter();
    if (!chapter) return std::nullopt;
    return chapter->getName();
}

int DesktopServices::currentChapterPosition() { return session_.currentChapterPosition(); }

std::vector<MenuItem> DesktopServices::chapterMenuItems() {
    std::vector<MenuItem> items;
    AnimationGroup* current = session_.currentChapter();
    for (const ChapterMenuEntry& entry : chapterMenu()) items.push_back({entry.title, false, entry.chapter == current});
    return items;
}

void DesktopServices::chooseChapterMenuItem(int index) {
    const std::vector<ChapterMenuEntry> menu = chapterMenu();
    if (index < 0 || index >= int(menu.size())) return;
    AnimationGroup* chapter = menu[std::size_t(index)].chapter;
    changeScene([chapter] { chapter->processMenuSelect(); });
}

std::vector<MenuItem> DesktopServices::languageMenuItems() {
    const LanguageMenu menu = Translator::buildLanguageMenu();
    std::vector<MenuItem> items;
    for (const LanguageMenuEntry& entry : menu.languages) items.push_back({entry.name, false, entry.checked});
    items.push_back({std::string(), true, false});
    items.push_back({menu.moveToTopText, false, false});
    return items;
}

void DesktopServices::chooseLanguageMenuItem(int index) {
    // A text being edited is kept for the new language, or dropped.
    RichTextDialog* editing = RichTextDialog::openOne();
    if (editing && index < Translator::languageCount()) {
        const MessageAnswer answer = platform().showMessageBox({"Do you want to keep the text for the new language?",
                                                                 std::string(kBuilderTitle), MessageIcon::Question,
                                                                 MessageButtons::YesNo, MessageAnswer::Yes});
        if (answer == MessageAnswer::Yes) editing->accept();
        else editing->reject();
    }
    Translator::runLanguageMenuCommand(Translator::kFirstMenuCommandId + index);
}

std::vector<MenuItem> DesktopServices::viewpointMenuItems() {
    std::vector<MenuItem> items;
    const ViewPoint* current = currentViewpoint();
    for (int i = 0; i < viewpointCount(); ++i)
        if (const ViewPoint* v = viewpointAt(i)) items.push_back({viewpointLabel(*v), false, v == current});
    return items;
}

void DesktopServices::chooseViewpointMenuItem(int index) {
    ViewPoint* viewpoint = viewpointAt(index);
    if (!viewpoint) return;
    changeScene([viewpoint] { viewpoint->processMenuSelect(); });
}

bool DesktopServices::writeDocument(const std::string& path, bool pack) { return session_.write(path, pack); }

void DesktopServices::showChapterCaption(const std::string& title, int position) {
    if (PlayerPanelModel* model = playerModel()) model->showChapter(title.empty() ? 0 : position, chapterCount(), title);
    if (onChapterCaption) onChapterCaption(title, position);
}

void DesktopServices::playForward(bool fast) {
    if (PlayerPanelModel* model = playerModel()) model->press(fast ? PlayerButton::PlayToEnd : PlayerButton::PlayForward);
}

void DesktopServices::playBackward() {
    if (PlayerPanelModel* model = playerModel()) model->press(PlayerButton::PlayBackward);
}

void DesktopServices::stopAnimation() {
    if (Renderer* renderer = session_.renderer()) renderer->abortEvents();
    // An aborted clock does not report its end: the panel shows the stop here.
    if (PlayerPanelModel* model = playerModel()) model->playbackStopped();
}

bool DesktopServices::hasRenderer() { return session_.renderer() != nullptr; }

// The wait happens once; a thread that did not end then is not waited for again.
void DesktopServices::stopRenderer() { session_.stopRenderer(); }

bool DesktopServices::rendererRunning() { return session_.rendererRunning(); }

void DesktopServices::releaseRenderer() {
    if (!session_.renderer()) return;
    session_.releaseRenderer();
    dropPostTarget();
    if (onPlayerMade) onPlayerMade();
}

void DesktopServices::endMainLoop() {
    if (onEndMainLoop) onEndMainLoop();
}

}  // namespace kinemo
