// The desktop program on a real guide under the offscreen platform: the chapter caption, the
// menus built at run time, the language switch, playback to the first stop and through every
// chapter, and the view commands of the menus.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/playback.h"
#include "animation/player_panel_model.h"
#include "authoring/picking.h"
#include "geometry/shape_node.h"
#include "render/ray_cast.h"
#include "ui/pick_tool_windows.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/platform.h"
#include "export/word_document.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/viewpoint.h"
#include "text/translator.h"
#include "ui/animation_structure_dialog.h"
#include "ui/desktop_services.h"
#include "ui/main_frame.h"
#include "ui/player_panel.h"
#include "ui/qt_platform.h"
#include "ui/timing_window.h"
#include "ui/viewer_view.h"

using namespace kinemo;

namespace {

QStringList labelsOf(QMenu* menu) {
    QStringList labels;
    // A separator becomes "-", so a whole menu, separators included, can be compared against one
    // QStringList.
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QString("-") : a->text());
    return labels;
}

// A menu choice is carried out once the menu has closed, from the event loop.
void choose(QAction* action) {
    // QVERIFY inside this helper only returns from choose when it fails. The calling test carries
    // on, and fails at its own next check.
    QVERIFY(action);
    action->trigger();
    // Runs the work the trigger queued, so the caller's checks see its effect.
    QCoreApplication::processEvents();
}

QAction* entry(QMenu* menu, const QString& label) {
    // Returns the first action whose text matches exactly, or nullptr. Callers that dereference
    // the result rely on the label being there.
    for (QAction* a : menu->actions())
        if (a->text() == label) return a;
    return nullptr;
}

// The desktop platform with its message boxes answered at once and kept for the checks.
class AnsweringPlatform : public QtPlatform {
public:
    // Keeps the text of every message box and answers with the request's own default, so no box
    // waits for a person. The tests later search the kept texts through showed.
    MessageAnswer showMessageBox(const MessageBoxRequest& request) override {
        boxes.push_back(request.text);
        return request.defaultAnswer;
    }
    bool showed(const std::string& part) const {
        // A substring search over every kept text, used with a path or with a part of a file name
        // such as ".dot".
        for (const std::string& text : boxes)
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> boxes;
};

QByteArray firstBytes(const QString& path, int count) {
    QFile file(path);
    // Gives up to count bytes from the start of the file, or an empty array when the file cannot
    // be opened, so a comparison with the expected bytes fails rather than stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.read(count) : QByteArray();
}

void putBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncate makes the file hold exactly these bytes, even when it already existed and was
    // longer.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

class DesktopGuideTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        // TMPDIR and the settings files both point into the temporary directory, so files the
        // program writes during the run land there.
        qputenv("TMPDIR", temp.path().toUtf8());
        initSettingsFiles(temp.path().toStdString());
        guide = temp.path() + "/example.iv";
        // The example guide under a sky-blue background.
        QFile example(QStringLiteral(KINEMO_EXAMPLE_GUIDE));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray text = example.readAll();
        const qsizetype light = text.indexOf("DirectionalLight {");
        // The Background node is inserted just before the first DirectionalLight. indexOf must
        // find it past the start of the text. The sky colour 0.2, 0.3, 0.8 times 255 gives 51,
        // 76.5 and 204, which the view test compares as (51, 76, 204) with a tolerance of 4.
        QVERIFY(light > 0);
        text.insert(light, "Background { skyColor 0.2 0.3 0.8 }\n\n");
        QFile copy(guide);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // write returns the number of bytes written, so comparing it with the size checks that the
        // whole copy reached the disk.
        QCOMPARE(copy.write(text), text.size());
    }

    void init() {
        // Every test gets a new platform, services and frame. The platform is installed before the
        // frame that uses it is built. The renderer is started on the view's frame sink and
        // attached to the view before initialise triggers the first paint.
        resetMessageService();
        platform = std::make_unique<AnsweringPlatform>();
        setPlatform(platform.get());
        Translator::setCurrentLanguage("English");
        services = std::make_unique<DesktopServices>();
        frame = std::make_unique<CMainFrame>(*platform, *services);
        QVERIFY(services->startRenderer(frame->viewerView()->frameSink(), [](const std::string&) {}));
        frame->viewerView()->attachRenderer(services->renderer());
        // As at start-up: the guide named on the command line is read at the view's first paint.
        frame->takeCommandLine(guide.toStdString(), "/usr/bin/kinemo");
        frame->initialise(readWindowSizeSettings());
        // QTRY polls the event loop until the paint has read the guide and a current chapter
        // exists.
        QTRY_VERIFY(currentScene() != nullptr);
        QTRY_VERIFY(animationState().currentChapter != nullptr);
        // Commands that need the render thread find it running.
        QVERIFY(services->renderer()->waitUntilRunning(std::chrono::seconds(20)));
        // Playback runs at its top speed in every test, so waits for stops and chapter ends fit
        // within the timeouts. cleanup puts the speed back to 1.
        playbackState().speed = playbackState().maxSpeed;
    }

    void cleanup() {
        // The teardown runs in the reverse order of init. Playback stops first, then the frame
        // goes before the renderer is stopped and released, then the services. The platform is
        // unset before the object it points to is freed.
        if (services && services->playback()) services->playback()->stopPlayback();
        frame.reset();
        if (services) {
            services->stopRenderer();
            services->releaseRenderer();
        }
        services.reset();
        // The chapters refer to the scene's nodes: they go first.
        resetRootChapter();
        destroyCurrentScene();
        setPlatform(nullptr);
        platform.reset();
        playbackState().speed = 1.0f;
    }

    void theGuideOpensOnItsFirstChapterWithTheRightTitle() {
        // The title is the program name, the guide's path without its ".iv" extension, and the
        // current chapter's name. The caption "1(3)" reads as chapter 1 of 3.
        QCOMPARE(frame->windowTitle(), "Brevalonix Kinemo Standard - " + temp.path() + "/example: Disassembly");
        QCOMPARE(frame->playerPanel()->chapterLabel()->text(), QString("1(3): Disassembly"));
    }

    void theChapterMenuAndTheChapterListHoldEveryListedChapter() {
        QCOMPARE(labelsOf(frame->chapterMenu()), QStringList({"Disassembly", "Assembly", "Gear and screws"}));
        // Each chapter entry carries a number in its data. Only the second entry's value is
        // checked here.
        QCOMPARE(frame->chapterMenu()->actions()[1]->data().toInt(), 34001);
        QCOMPARE(frame->playerPanel()->chapterList()->count(), 3);
        choose(frame->chapterMenu()->actions()[1]);
        // Choosing the second entry moves the caption to "2(3)", the title to that chapter, and
        // the chapter list to row 1, counted from zero.
        QTRY_COMPARE(frame->playerPanel()->chapterLabel()->text(), QString("2(3): Assembly"));
        QVERIFY(frame->windowTitle().endsWith(": Assembly"));
        QCOMPARE(frame->playerPanel()->chapterList()->currentRow(), 1);
    }

    void steeringChoosesChaptersAndStepsOfTheGuide() {
        // With 1000 first, the second value picks a chapter counted from one: 2 gives
        // chapterList()[1], while 4 is past the three chapters and leaves the chapter as it was.
        // With 1001 first, the request is echoed in the status text, and 0 is reported there as
        // invalid.
        runSteering(*frame, {1000, 2});
        QCOMPARE(frame->playerPanel()->chapterLabel()->text(), QString("2(3): Assembly"));
        QCOMPARE(animationState().currentChapter, chapterList()[1]);
        runSteering(*frame, {1000, 4});  // outside the list: nothing
        QCOMPARE(animationState().currentChapter, chapterList()[1]);
        runSteering(*frame, {1001, 2});
        QCOMPARE(QString::fromStdString(lastStatusText()), QString("Interface called SetAnimStep 2"));
        runSteering(*frame, {1001, 0});
        QCOMPARE(QString::fromStdString(lastStatusText()), QString("Interface called invalid SetAnimStep 0"));
    }

    void theLanguageMenuSwitchesCaptionMenusAndText() {
        const QStringList languages = labelsOf(frame->languageMenu());
        // Six entries, with a separator at index 4. The checked entry marks the current language.
        QCOMPARE(languages.size(), 6);
        QCOMPARE(languages[4], QString("-"));
        QVERIFY(entry(frame->languageMenu(), "English")->isChecked());
        // Play to the first stop so that a text stands in the panel.
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
        // pressedButton becomes empty once playback halts, here at the first stop, within 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 30000);
        QTRY_VERIFY(!frame->playerPanel()->textPanel()->toPlainText().isEmpty());
        const QString english = frame->playerPanel()->textPanel()->toPlainText();
        // Switching to Deutsch changes the caption, the panel's text, the chapter menu and the
        // check marks. The language is set back to English at the end because it is global state.
        choose(entry(frame->languageMenu(), "Deutsch"));
        QTRY_COMPARE(frame->playerPanel()->chapterLabel()->text(), QString("1(3): Demontage"));
        QVERIFY(frame->playerPanel()->textPanel()->toPlainText() != english);
        QVERIFY(!frame->playerPanel()->textPanel()->toPlainText().isEmpty());
        QCOMPARE(labelsOf(frame->chapterMenu()).front(), QString("Demontage"));
        QVERIFY(entry(frame->languageMenu(), "Deutsch")->isChecked());
        QVERIFY(!entry(frame->languageMenu(), "English")->isChecked());
        Translator::setCurrentLanguage("English");
    }

    void playForwardToNextStopHaltsAtTheFirstStop() {
        AnimationGroup* chapter = animationState().currentChapter;
        QVERIFY(chapter);
        const double start = animationState().currentTime;
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
        // The button is pressed at once and is released when playback halts. The chapter is the
        // same, and the time has moved forward but not to the chapter's end.
        QVERIFY(services->playerModel()->isPressed(PlayerButton::PlayForward));
        QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 30000);
        QCOMPARE(animationState().currentChapter, chapter);
        QVERIFY(animationState().currentTime > start);
        QVERIFY(animationState().currentTime < chapter->getRunTime());
        QVERIFY(!frame->playerPanel()->button(PlayerPanel::Button::PlayForward)->isChecked());
    }

    void everyChapterPlaysForwardToItsEndAndBackToItsStart() {
        const std::vector<AnimationGroup*> chapters = chapterList();
        QCOMPARE(chapters.size(), std::size_t(3));
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            // For each chapter, playing to its end makes the next chapter current, and its caption
            // begins with "i+2(3)": for i = 0 that is "2(3)". The last chapter stays current at
            // its end.
            choose(frame->chapterMenu()->actions()[int(i)]);
            QTRY_COMPARE(animationState().currentChapter, chapters[i]);
            QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayToEnd), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 60000);
            // Past the end the next chapter stands ready; the last one stays at its end.
            if (i + 1 < chapters.size()) {
                QCOMPARE(animationState().currentChapter, chapters[i + 1]);
                QTRY_COMPARE(frame->playerPanel()->chapterLabel()->text().left(4), QString("%1(3)").arg(i + 2));
            }
            choose(frame->chapterMenu()->actions()[int(i)]);
            QTRY_COMPARE(animationState().currentChapter, chapters[i]);
            QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::JumpToEnd), Qt::LeftButton);
            // Jump To End sets the time exactly to the run time, so QCOMPARE can test it without a
            // tolerance.
            QCOMPARE(animationState().currentTime, chapters[i]->getRunTime());
            // Backward from stop to stop until the chapter's start, where playing on backward
            // stays (the first chapter) or goes to the previous chapter.
            for (int stops = 0; stops < 20 && animationState().currentChapter == chapters[i]; ++stops) {
                const double before = animationState().currentTime;
                QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayBackward), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 60000);
                if (animationState().currentChapter != chapters[i] || animationState().currentTime == before) break;
                QVERIFY(animationState().currentTime < before);
            }
            // Within 1e-3 of the end of the first stop means playing backward stopped in this
            // chapter, at its start.
            if (animationState().currentChapter == chapters[i])
                QVERIFY(animationState().currentTime <= chapters[i]->firstStopEnd() + 1e-3);
            else
                QCOMPARE(animationState().currentChapter, chapters[i - 1]);
        }
    }

    // "Animation Structure" docks the editor beside the view; an undo from the main menu shows in
    // its tree at once.
    void theStructureEditorOpensFromTheEditMenuAndFollowsUndo() {
        QAction* open = frame->commandAction(CommandId::EditAnimationStructure);
        QVERIFY(open);
        // The command's menu text is checked, then choosing it shows the editor inside a dock
        // widget in the left area of the main frame.
        QCOMPARE(open->text(), QString("Animation Structure"));
        choose(open);
        AnimationStructureDialog* editor = frame->structureDialog();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        auto* dock = qobject_cast<QDockWidget*>(editor->parentWidget());
        QVERIFY(dock);
        QCOMPARE(frame->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        AnimationGroup* chapter = rootChapter().child(0)->asAnimationGroup();
        // The editor shows one row per child of the first chapter.
        const int rows = editor->itemOf(chapter)->rowCount();
        QCOMPARE(rows, int(chapter->childCount()));
        // The step is selected through select, outside the editor, and refresh is called before
        // the editor's Delete acts on it. The delete removes one row, and the main menu's undo
        // brings the row back without another refresh.
        select(chapter->child(2));
        editor->refresh();
        QVERIFY(editor->trigger(AnimationStructureDialog::Delete));
        QCOMPARE(editor->itemOf(chapter)->rowCount(), rows - 1);
        choose(frame->commandAction(CommandId::EditUndo));
        QCOMPARE(editor->itemOf(chapter)->rowCount(), rows);
        QVERIFY(frame->windowTitle().endsWith(": Disassembly"));
    }

    void theViewpointsMenuListsTheViewpointsAndActivatesThem() {
        // The guide defines three viewpoints besides the scene's own camera.
        QCOMPARE(labelsOf(frame->viewpointMenu()), QStringList({"Right", "Front", "Gear"}));
        // The entry is unchecked before it is chosen and checked once the menu has been rebuilt
        // after the choice. Viewpoint 0 is the one labelled "Right".
        QVERIFY(!entry(frame->viewpointMenu(), "Right")->isChecked());
        choose(entry(frame->viewpointMenu(), "Right"));
        QCOMPARE(currentViewpoint(), viewpointAt(0));
        frame->logic().rebuildViewpointMenu();
        QVERIFY(entry(frame->viewpointMenu(), "Right")->isChecked());
    }

    void theViewShowsTheSamePictureAfterAChapterPlayedAndWasRewound() {
        ViewerView* view = frame->viewerView();
        // A pixel counts as differing when any channel is more than 12 apart. Fewer than one pixel
        // in 200 may differ: an 800 by 600 view, for example, allows 2399. The shown picture must
        // also match an off-screen render of the same scene.
        const QImage before = shownView();
        QCOMPARE(before.size(), view->size());
        // A corner shows the scene's background, opaque.
        QVERIFY2(nearColour(before.pixel(2, 2), qRgb(51, 76, 204)), qPrintable(showColour(before.pixel(2, 2))));
        QVERIFY(differingPixels(before, renderedView()) < before.width() * before.height() / 200);

        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 30000);
        const QImage atStop = shownView();
        // Playing to the first stop must move parts. Choosing the first chapter again rewinds it,
        // and the picture must be back within the same tolerance of the one taken before.
        QVERIFY2(differingPixels(before, atStop) > 0, "the parts did not move");
        choose(frame->chapterMenu()->actions()[0]);
        const QImage after = shownView();
        // No copy of the parts where they stood while playing.
        const int differing = differingPixels(before, after);
        QVERIFY2(differing < before.width() * before.height() / 200, qPrintable(QString::number(differing)));
        QVERIFY(differingPixels(after, renderedView()) < before.width() * before.height() / 200);
    }

    void viewCommandsAndSaveBmpLetPlaybackGoOn() {
        const std::vector<AnimationGroup*> chapters = chapterList();
        // A speed of 4 replaces the top speed set in init, so the chapter is still playing when
        // the view commands and Save Bmp run 100 ms later. The scripted file name answers the save
        // dialog and is cleared at once.
        playbackState().speed = 4.0f;
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayToEnd), Qt::LeftButton);
        QTest::qWait(100);
        const QString file = temp.path() + "/playing.bmp";
        platform->setScriptedFileName(file.toStdString());
        frame->findChild<QAction*>("actionFitToWorkpart")->trigger();
        frame->findChild<QAction*>("actionInitialView")->trigger();
        frame->findChild<QAction*>("actionSaveBmp")->trigger();
        platform->setScriptedFileName(std::nullopt);
        QVERIFY(QFile::exists(file));
        // The commands do not stop playback. The button stays pressed until the chapter ends and
        // the second chapter stands ready.
        QVERIFY(services->playerModel()->isPressed(PlayerButton::PlayToEnd));
        // The chapter plays on to its end, where the next one stands ready and the button is up.
        QTRY_VERIFY_WITH_TIMEOUT(!services->playerModel()->pressedButton(), 20000);
        QCOMPARE(animationState().currentChapter, chapters[1]);
        QVERIFY(!frame->playerPanel()->button(PlayerPanel::Button::PlayToEnd)->isChecked());
    }

    void theViewCommandsChangeTheView() {
        ViewNavigation* navigation = frame->viewerView()->navigation();
        QVERIFY(navigation && navigation->scene());
        Camera initial;
        QVERIFY(navigation->scene()->getCamera(initial));
        // The camera is moved 500 along x. Fit To Workpart must change that x, and Initial View
        // must restore the starting x exactly.
        navigation->scene()->setCamera(
            Camera{{initial.position[0] + 500, initial.position[1], initial.position[2]}, initial.orientation});
        frame->findChild<QAction*>("actionFitToWorkpart")->trigger();
        Camera fitted;
        QVERIFY(navigation->scene()->getCamera(fitted));
        QVERIFY(fitted.position[0] != initial.position[0] + 500);
        frame->findChild<QAction*>("actionInitialView")->trigger();
        Camera back;
        QVERIFY(navigation->scene()->getCamera(back));
        QCOMPARE(back.position[0], initial.position[0]);
        // The two mode actions set the mouse mode that later drags use.
        frame->findChild<QAction*>("actionRotateMode")->trigger();
        QCOMPARE(navigation->mouseMode(), MouseMode::Rotate);
        frame->findChild<QAction*>("actionTranslateMode")->trigger();
        QCOMPARE(navigation->mouseMode(), MouseMode::Translate);
    }

    void theReaderRotatesPansAndZoomsWithTheMouseWhilePlaying() {
        ViewerView* view = frame->viewerView();
        NavigationScene* scene = view->navigation()->scene();
        QVERIFY(scene);
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayToEnd), Qt::LeftButton);
        // Reads the navigation scene's current camera. Its success result is not checked.
        auto camera = [&] {
            Camera c;
            scene->getCamera(c);
            return c;
        };
        // The button is pressed, the mouse moves one pixel, then moves to the target, then the
        // button is released. Both moves are sent with the left button held, as a real drag would
        // be.
        auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(1, 1)), view->mapToGlobal(QPointF(from)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &move);
            QMouseEvent move2(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &move2);
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        };
        const QPoint centre = view->rect().center();
        choose(frame->findChild<QAction*>("actionRotateMode"));
        const Camera beforeRotation = camera();
        drag(centre, centre + QPoint(40, 0));
        // QTRY because the camera change can arrive after the event has been handled. The rotation
        // drag changes the orientation, and the pan drag changes the position.
        QTRY_VERIFY(camera().orientation != beforeRotation.orientation);
        choose(frame->findChild<QAction*>("actionTranslateMode"));
        const Camera beforePan = camera();
        drag(centre, centre + QPoint(0, 30));
        QTRY_VERIFY(camera().position != beforePan.position);
        const Camera beforeZoom = camera();
        // A wheel turn of 120 in angleDelta, one notch in Qt's units, must zoom and so move the
        // camera.
        QWheelEvent wheel(QPointF(centre), view->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
        QTRY_VERIFY(camera().position != beforeZoom.position);
        services->playback()->stopPlayback();
    }

    // Right clicks on a part, while the first chapter plays: the part becomes the workpart and its
    // name stands in the status line; Shift adds another; the background changes nothing.
    void clickingAPartMakesItTheWorkpartAndTheBackgroundLeavesTheSelection() {
        ViewerView* view = frame->viewerView();
        Renderer& renderer = *services->renderer();
        GroupNode& root = currentScene()->root();
        std::vector<std::pair<QPoint, Node*>> parts;
        QPoint background(-1, -1);
        // The pick ray is made from the camera of the last frame drawn.
        QTRY_VERIFY((renderer.requestRedraw(), renderer.framesDrawn() > 2));
        {
            // The renderer is paused while the view is scanned every 9 pixels from (5, 5). Each
            // hit's shape parent is recorded once, with its first pixel. Each miss replaces the
            // background point, so the last miss found is used.
            RendererPause pause(renderer);
            for (int y = 5; y < view->height(); y += 9)
                for (int x = 5; x < view->width(); x += 9) {
                    const std::optional<PickResult> hit = castRay(root, renderer.pickRayWorld(float(x), float(y)));
                    if (!hit) {
                        background = QPoint(x, y);
                        continue;
                    }
                    Node* part = hit->shape->parent();
                    bool known = false;
                    for (auto& p : parts) known = known || p.second == part;
                    if (!known) parts.emplace_back(QPoint(x, y), part);
                }
        }
        QVERIFY(!parts.empty());
        QVERIFY(background.x() >= 0);
        WorkpartSelection& selection = frame->session().picking().workparts();
        // Siblings, so that Shift may add the second.
        std::pair<QPoint, Node*> first = parts[0], second{};
        // A second part is a different node with the same parent as the first. If there is no such
        // part, the Shift step is skipped.
        for (auto& p : parts)
            if (p.second != first.second && p.second->parent() == first.second->parent()) second = p;
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, first.first);
        QTRY_COMPARE(selection.nodes(), std::vector<Node*>{first.second});
        QVERIFY(first.second->workpart());
        QCOMPARE(frame->statusLabel(StatusField::Workpart)->text(), toQt(first.second->getName()));
        if (second.second) {
            // A mouse move with Shift held reaches the view before the Shift right click on the
            // second part.
            QMouseEvent shiftMove(QEvent::MouseMove, QPointF(second.first), view->mapToGlobal(QPointF(second.first)),
                                  Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
            QCoreApplication::sendEvent(view, &shiftMove);
            QTest::mouseClick(view, Qt::RightButton, Qt::ShiftModifier, second.first);
            QTRY_COMPARE(selection.nodes().size(), std::size_t(2));
        }
        const std::vector<Node*> before = selection.nodes();
        // The background click should change nothing, so there is no state for QTRY to wait on. A
        // fixed 200 ms wait gives the click time to be handled.
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, background);
        QTest::qWait(200);
        QCOMPARE(selection.nodes(), before);
        services->playback()->stopPlayback();
    }

    // The position tool takes the picks while it is open: the point is shown and a mark is added,
    // and the workpart stays.
    void thePositionToolTakesPicksWhileOpen() {
        ViewerView* view = frame->viewerView();
        Renderer& renderer = *services->renderer();
        QPoint onPart(-1, -1);
        QTRY_VERIFY((renderer.requestRedraw(), renderer.framesDrawn() > 2));
        {
            RendererPause pause(renderer);
            // Both loop conditions stop at the first pixel whose ray hits the scene.
            for (int y = 5; y < view->height() && onPart.x() < 0; y += 9)
                for (int x = 5; x < view->width() && onPart.x() < 0; x += 9)
                    if (castRay(currentScene()->root(), renderer.pickRayWorld(float(x), float(y)))) onPart = QPoint(x, y);
        }
        QVERIFY(onPart.x() >= 0);
        choose(frame->findChild<QAction*>("actionPositionTool"));
        QTRY_VERIFY(frame->positionTool() && frame->positionTool()->isVisible());
        // While the tool is open, a right click on a part adds exactly one mark, shows a point
        // text, and leaves the workparts empty. Once the tool is hidden, the same click makes a
        // workpart.
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, onPart);
        QTRY_COMPARE(frame->positionTool()->tool().marks().size(), std::size_t(1));
        QVERIFY(!frame->positionTool()->shownText().isEmpty());
        QVERIFY(frame->session().picking().workparts().empty());
        frame->positionTool()->hide();
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, onPart);
        QTRY_VERIFY(!frame->session().picking().workparts().empty());

        // Another document: the tool holding the old scene's marks goes with it and is made anew.
        QVERIFY(frame->logic().openDocument(frame->logic().documentPath));
        QVERIFY(frame->positionTool() == nullptr);
        choose(frame->findChild<QAction*>("actionPositionTool"));
        QTRY_VERIFY(frame->positionTool() && frame->positionTool()->isVisible());
        QVERIFY(frame->positionTool()->tool().marks().empty());
        frame->positionTool()->hide();
    }

    void closingWhilePlayingEndsWithoutAHang() {
        QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayToEnd), Qt::LeftButton);
        // Closing while Play To End runs must reach the Closed state within 5 seconds and leave no
        // renderer.
        frame->logic().closeMainWindow();
        QTRY_COMPARE_WITH_TIMEOUT(frame->logic().shutdownState(), ShutdownState::Closed, 5000);
        QVERIFY(!services->renderer());
    }

    void theRotationButtonsTurnTheView() {
        NavigationScene* scene = frame->viewerView()->navigation()->scene();
        // Each rotation action must change the camera's orientation. The action's name is the
        // failure message.
        for (const char* name : {"actionRotateVertical", "actionRotateHorizontal", "actionRotateView"}) {
            Camera before;
            QVERIFY(scene->getCamera(before));
            frame->findChild<QAction*>(name)->trigger();
            QTRY_VERIFY2(
                [&] {
                    Camera now;
                    scene->getCamera(now);
                    return now.orientation != before.orientation;
                }(),
                name);
        }
    }

    void theZoomSpeedIsUsedAndKeptInThePreferences() {
        // The scripted text answers the input dialog. 2.5 is used by the navigation and written to
        // the preferences. A separate Definitions that reads the same file shows the value is on
        // disk.
        platform->setScriptedText("2.5");
        frame->findChild<QAction*>("actionZoomSpeed")->trigger();
        platform->setScriptedText(std::nullopt);
        QCOMPARE(frame->viewerView()->navigation()->zoomSpeed(), 2.5f);
        QCOMPARE(preferencesFile().getFloat("ZoomSpeed", 0.0f), 2.5f);
        Definitions reread;
        reread.setPath(preferencesFile().path());
        QVERIFY(reread.readFile());
        QCOMPARE(reread.getFloat("ZoomSpeed", 0.0f), 2.5f);
        // Text that is not a number leaves the zoom speed at 2.5.
        platform->setScriptedText("fast");
        frame->findChild<QAction*>("actionZoomSpeed")->trigger();
        platform->setScriptedText(std::nullopt);
        QCOMPARE(frame->viewerView()->zoomSpeed(), 2.5f);
    }

    void blackBackgroundClearsTheSkyColour() {
        // The red channel is set to 0.5 first, so the check for 0 sees the action's effect.
        currentScene()->skyColor[0] = 0.5f;
        frame->findChild<QAction*>("actionBlackBackground")->trigger();
        QCOMPARE(currentScene()->skyColor[0], 0.0f);
    }

    void theTimingWindowShowsOneRowPerStep() {
        frame->findChild<QAction*>("actionShowAnimationTiming")->trigger();
        QVERIFY(frame->timingWindow()->isVisible());
        QTRY_VERIFY(!frame->timingWindow()->shown().rows.empty());
        // One row for each timing step of the current chapter, under a fixed header line.
        QCOMPARE(frame->timingWindow()->shown().rows.size(), timingStepsOf(*animationState().currentChapter).size());
        QCOMPARE(frame->timingWindow()->shown().formatLine,
                 std::string("Time format: start time/ellapsed time/duration"));
    }

    void theChapterListFloatsAndComesBack() {
        QAction* toggle = frame->findChild<QAction*>("actionFloatingChapterDlg");
        // The entry's text is rewritten at each toggle. After floating it offers the integrated
        // window. After returning, the list is again a child of the player panel and the text
        // offers the separated window.
        QCOMPARE(toggle->text(), QString("Floating ChapterDlg"));
        toggle->trigger();
        QVERIFY(!frame->playerPanel()->chapterListIntegrated());
        QVERIFY(frame->playerPanel()->chapterWindow()->isVisible());
        QCOMPARE(toggle->text(), QString("Show Chapters in Integrated Window"));
        toggle->trigger();
        QVERIFY(frame->playerPanel()->chapterListIntegrated());
        QCOMPARE(frame->playerPanel()->chapterList()->parentWidget(), static_cast<QWidget*>(frame->playerPanel()));
        QCOMPARE(toggle->text(), QString("Show Chapters in Separated Window"));
    }

    void saveBmpWritesTheViewAsABitmap() {
        const QString file = temp.path() + "/view.bmp";
        platform->setScriptedFileName(file.toStdString());
        frame->findChild<QAction*>("actionSaveBmp")->trigger();
        platform->setScriptedFileName(std::nullopt);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A bitmap starts with "BM" and has a 54-byte header (14 for the file, 40 for the info
        // block), so a file with any pixel data is larger than 54 bytes.
        QCOMPARE(written.read(2), QByteArray("BM"));
        QVERIFY(written.size() > 54);
    }

    void exportToWordWritesThePrintableGuideOnTheChosenTemplate() {
        // Both dialogs get the same name: the document is read as the template, then replaced.
        const QString file = temp.path() + "/guide.docx";
        std::string error;
        // The target document is first written from the default template. The same scripted name
        // then answers both the template question and the save question.
        QVERIFY(WordDocument(defaultWordTemplate()).save(file.toStdString(), error));
        platform->setScriptedFileName(file.toStdString());
        frame->findChild<QAction*>("actionExportToWord")->trigger();
        platform->setScriptedFileName(std::nullopt);
        QVERIFY(platform->showed("Word export ready"));
        DocxPackage written;
        QVERIFY(written.readZipFile(file.toStdString(), error));
        // One picture per stop and per text after a chapter's last stop, drawn at the view's size.
        int pictures = 0;
        for (const auto& [name, bytes] : written.parts()) pictures += name.starts_with("word/media/") ? 1 : 0;
        // The export holds 14 media parts, one picture per stop and per text after a chapter's
        // last stop. After the export the first chapter is current again.
        QCOMPARE(pictures, 14);
        QVERIFY(written.part("word/document.xml")->find("Disassembly") != std::string::npos);
        QCOMPARE(animationState().currentChapter.load(), chapterList().front());

        const QString binary = temp.path() + "/guide.dot";
        // A ".dot" file whose content is not a Word package is refused with a message naming
        // ".dot", and its bytes stay as they were.
        putBytes(binary, "binary");
        platform->setScriptedFileName(binary.toStdString());
        frame->findChild<QAction*>("actionExportToWord")->trigger();
        platform->setScriptedFileName(std::nullopt);
        QVERIFY(platform->showed(".dot"));
        QCOMPARE(firstBytes(binary, 6), QByteArray("binary"));
    }

    void theImageSequenceEntryTogglesItsLabel() {
        QAction* sequence = frame->findChild<QAction*>("actionImageSequence");
        // The label alternates with recording. The first label says Image Sequence and later ones
        // say Video. The renderer's recording flag follows each trigger.
        QCOMPARE(sequence->text(), QString("Start Write Image Sequence"));
        sequence->trigger();
        QCOMPARE(sequence->text(), QString("Stop Write Video"));
        QTRY_VERIFY(services->renderer()->getRecording());
        sequence->trigger();
        QCOMPARE(sequence->text(), QString("Start Write Video"));
        QTRY_VERIFY(!services->renderer()->getRecording());
    }

    void aFileThatIsNotAGuideIsRefusedAndTheOpenGuideStaysAsItWas() {
        const QString bad = temp.path() + "/bad.bvr";
        putBytes(bad, "garbage");
        Scene* scene = currentScene();
        SceneDrawer* drawn = services->renderer()->scene();
        QVERIFY(drawn);
        const QString title = frame->windowTitle();
        const QString caption = frame->playerPanel()->chapterLabel()->text();
        platform->setScriptedFileName(bad.toStdString());
        // The open fails with a message naming the file. The scene, the renderer's scene, the
        // chapters, the caption, the title and the document path all stay the same.
        frame->logic().openDocumentWithDialog();
        platform->setScriptedFileName(std::nullopt);
        QVERIFY(platform->showed(bad.toStdString()));
        QCOMPARE(currentScene(), scene);
        QCOMPARE(services->renderer()->scene(), drawn);
        QCOMPARE(chapterList().size(), std::size_t(3));
        QCOMPARE(frame->playerPanel()->chapterLabel()->text(), caption);
        QCOMPARE(frame->windowTitle(), title);
        QCOMPARE(QString::fromStdString(frame->logic().documentPath), guide);
        // Saving afterwards writes the guide that is still open and leaves the refused file
        // untouched.
        QVERIFY(frame->logic().saveDocument());
        QCOMPARE(firstBytes(bad, 100), QByteArray("garbage"));
    }

    void anUpperCaseGuideOpensAndKeepsItsOwnFormWhenSaved() {
        const QString upper = temp.path() + "/GUIDE.BVR";
        QFile::remove(upper);
        platform->setScriptedFileName(upper.toStdString());
        // Save As to an upper-case ".BVR" name writes the file starting with "#KINEMBIN". Opening
        // that file and saving it again keeps that start.
        QVERIFY(frame->logic().saveDocumentAs(false));
        platform->setScriptedFileName(std::nullopt);
        QCOMPARE(firstBytes(upper, 9), QByteArray("#KINEMBIN"));
        QVERIFY(frame->logic().openDocument(upper.toStdString()));
        QVERIFY(currentScene());
        QCOMPARE(chapterList().size(), std::size_t(3));
        QVERIFY(services->renderer()->scene());
        QTRY_COMPARE(frame->playerPanel()->chapterLabel()->text(), QString("1(3): Disassembly"));
        QVERIFY(frame->logic().saveDocument());
        QCOMPARE(firstBytes(upper, 9), QByteArray("#KINEMBIN"));
    }

    void aGuideThatFailsToReadLeavesNothingToDrawAndNothingToSaveOver() {
        const QString broken = temp.path() + "/broken.bvr";
        // A valid-looking header followed by 64 filler bytes that fail to read.
        const QByteArray bytes = QByteArray("#KINEMBIN V01") + QByteArray(64, '\x5a');
        putBytes(broken, bytes);
        // The failed open clears everything: no scene, nothing for the renderer to draw, no
        // chapters, no path, and the bare program name as title. Save then refuses, and the file
        // keeps its bytes.
        QVERIFY(!frame->logic().openDocument(broken.toStdString()));
        QCOMPARE(currentScene(), nullptr);
        QCOMPARE(services->renderer()->scene(), nullptr);
        QVERIFY(chapterList().empty());
        QCOMPARE(frame->logic().documentPath, std::string());
        QCOMPARE(frame->windowTitle(), QString("Brevalonix Kinemo Standard"));
        QVERIFY(!frame->logic().saveDocument());
        QCOMPARE(firstBytes(broken, 1000), bytes);
    }

private:
    // The 3D view as the window shows it, once the frames have stopped coming.
    QImage shownView() {
        ViewerView* view = frame->viewerView();
        // Waits in 100 ms rounds until three rounds in a row pass with no queued renderer events
        // and no new painted frame, for at most 200 rounds (20 seconds). It then grabs the view's
        // area from its window.
        std::uint64_t painted = view->framesPainted();
        for (int quiet = 0, rounds = 0; quiet < 3 && rounds < 200; ++rounds) {
            QTest::qWait(100);
            const bool idle = services->renderer()->queuedEvents() == 0;
            quiet = idle && view->framesPainted() == painted ? quiet + 1 : 0;
            painted = view->framesPainted();
        }
        const QPoint at = view->mapTo(view->window(), QPoint(0, 0));
        return view->screen()
            ->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The same view drawn off-screen, top row first.
    QImage renderedView() {
        Renderer* renderer = services->renderer();
        PixelImage pixels;
        {
            // The capture runs while the renderer is paused. A failed capture returns a null
            // image, which differingPixels counts as differing everywhere.
            RendererPause pause(*renderer);
            if (!renderer->capture(pixels, 0, 0)) return {};
        }
        QImage image(pixels.cols, pixels.rows, QImage::Format_RGB32);
        for (int y = 0; y < pixels.rows; ++y)
            for (int x = 0; x < pixels.cols; ++x) {
                // The captured rows are read from the last to the first, so row y of the image is
                // pixel row rows-1-y.
                const std::array<int, 4> p = pixels.rgba(pixels.rows - 1 - y, x);
                image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
            }
        return image;
    }
    static bool nearColour(QRgb a, QRgb b, int tolerance = 4) {
        // Compares red, green and blue separately and ignores alpha. The default tolerance is 4
        // per channel.
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    }
    static QString showColour(QRgb c) { return QString("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }
    // Pixels further apart than the tolerance; every pixel when the sizes differ.
    static int differingPixels(const QImage& a, const QImage& b) {
        // max with 1 makes even two empty images of different sizes count as differing.
        if (a.size() != b.size()) return std::max(1, a.width() * a.height());
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!nearColour(a.pixel(x, y), b.pixel(x, y), 12)) ++count;
        return count;
    }

    // The temporary directory and the guide copy last for the whole run. The platform, services
    // and frame are made in init and released in cleanup for each test.
    QTemporaryDir temp;
    QString guide;
    std::unique_ptr<AnsweringPlatform> platform;
    std::unique_ptr<DesktopServices> services;
    std::unique_ptr<CMainFrame> frame;
};

QTEST_MAIN(DesktopGuideTest)
#include "desktop_guide_test.moc"
