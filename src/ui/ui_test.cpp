// The widgets under the offscreen platform: composition of the main window, queued calls from
// other threads, steering records arriving through the event loop, and frames reaching the view.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <thread>

#include "animation/animation_group.h"
#include "animation/playback.h"
#include "animation/player_panel_model.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/platform.h"
#include "core/steering.h"
#include "core/undoable_stack.h"
#include "render/navigation.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "authoring/action_records.h"
#include "ui/control_recorder.h"
#include "ui/desktop_services.h"
#include "ui/kinemo_app.h"
#include "ui/main_frame.h"
#include "ui/player_panel.h"
#include "ui/qt_platform.h"
#include "ui/viewer_view.h"

using namespace kinemo;

namespace {

// A scene of one camera and nothing to hit.
class CameraOnly : public NavigationScene {
public:
    // Public so a test can read the camera's position after navigation has moved it.
    Camera camera;
    // Always succeeds and copies out the camera stored here.
    bool getCamera(Camera& out) override {
        out = camera;
        return true;
    }
    void setCamera(const Camera& c) override { camera = c; }
    // No ray ever hits anything, so navigation never finds a pick target in this scene.
    std::optional<RayHit> hitTest(const Ray&) override { return std::nullopt; }
    // No root object and empty bounds; fitting and the initial view do nothing, leaving the camera
    // exactly where the test put it.
    BasicObject* rootNode() override { return nullptr; }
    Bounds rootBounds() override { return {}; }
    void fitToWorkpart() override {}
    void initialView() override {}
};

// An edit that changes nothing but counts, for the undo stack behind the Edit menu.
class CountedEdit : public UndoableOperation {
public:
    // Holds a reference to a counter owned by the caller, so that counter must outlive every stack
    // entry holding this edit.
    explicit CountedEdit(int& applied) : applied_(applied) {}
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    // The comma operator raises the count and then reports success, so one apply or redo adds
    // exactly one.
    bool doOperation() override { return ++applied_, true; }
    bool undoOperation() override { return --applied_, true; }
    // The stack's action labels are built from this name, which is why the test expects "Undo Move
    // Part" and "Redo Move Part".
    std::string getName() const override { return "Move Part"; }

private:
    int& applied_;
};

// Answers the next message box with button and keeps its text; none shown leaves the text empty.
class MessageBoxAnswer : public QObject {
public:
    // Every 20 ms the timer looks for a modal message box. A modal exec runs a nested event loop,
    // so the timer keeps firing while the box waits and answers it from inside that loop.
    explicit MessageBoxAnswer(QMessageBox::StandardButton button) : button_(button) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Only a QMessageBox counts; any other modal widget, or none, leaves text untouched.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->button(button_)->click();
            }
        });
        timer_.start();
    }
    // Text of the last box answered; it stays empty when no box appeared while this object lived.
    QString text;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

}  // namespace

// QTest runs each private slot as one test in declaration order, with initTestCase first. Tests
// that install a platform remove it again at the end, before the local platform is destroyed.
class UiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        // Temporary files and the settings files of the code under test go into this test's own
        // directory, which is removed with the test object.
        qputenv("TMPDIR", temp.path().toUtf8());
        initSettingsFiles(temp.path().toStdString());
    }

    void mainWindowHoldsThePanelLeftOfTheViewAndFourStatusFields() {
        QtPlatform platform;
        // The platform is installed globally, so the frame built next and anything it posts find
        // it; it is removed at the end because it lives only on this stack frame.
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        // Initialising with the saved window size is what makes initialised() true at the end.
        frame.initialise(readWindowSizeSettings());
        QCOMPARE(frame.splitter()->count(), 2);
        QCOMPARE(frame.splitter()->widget(0), static_cast<QWidget*>(frame.playerPanel()));
        QCOMPARE(frame.splitter()->widget(1), static_cast<QWidget*>(frame.viewerView()));
        // Every status field from 0 to kStatusFieldCount - 1 must have its own label.
        for (int i = 0; i < kStatusFieldCount; ++i) QVERIFY(frame.statusLabel(static_cast<StatusField>(i)));
        QCOMPARE(frame.windowTitle(), QString("Brevalonix Kinemo Standard"));
        QCOMPARE(frame.playerPanel()->button(PlayerPanel::Button::PlayForward)->toolTip(),
                 QString("Play forward to next stop"));
        QVERIFY(frame.initialised());
        setPlatform(nullptr);
    }

    // A status set on a worker thread must reach the label only through the interface thread's
    // event loop.
    void statusFromAnotherThreadArrivesThroughTheEventLoop() {
        QtPlatform platform;
        QLabel label;
        platform.setStatusLabel(StatusField::Message, &label);
        std::thread worker([&] {
            // The literal is split in two so the final letter is not read as part of the preceding
            // hex escape.
            platform.setStatusField(StatusField::Message,
                                    "Gr\xFC\xDF"
                                    "e");
        });
        worker.join();
        // The worker has finished, but no event has been processed yet, so the label must still be
        // empty.
        QCOMPARE(label.text(), QString());  // nothing touched the widget from the other thread
        // QTRY_COMPARE keeps running the event loop until the queued update arrives or the wait
        // times out.
        QTRY_COMPARE(label.text(), QString::fromUtf8("Grüße"));
    }

    void steeringRecordsAreCarriedOutOnTheInterfaceThread() {
        QtPlatform platform;
        setPlatform(&platform);
        resetMessageService();
        DesktopServices services;
        CMainFrame frame(platform, services);
        // The steering channel is named by a path inside the test's directory.
        const std::string path = (temp.path() + "/steer").toStdString();
        // The frame has to open the channel before a record is sent to it.
        QVERIFY(frame.openSteering(path));
        QVERIFY(sendSteeringCommand({SteerStopAnim, 0}, nullptr, path));
        // The record must reach both the message service and the frame's status label, and each
        // check waits for the event loop to deliver it.
        QTRY_COMPARE(QString::fromStdString(lastStatusText()), QString("Interface called StopAnim"));
        QTRY_COMPARE(frame.statusLabel(StatusField::Message)->text(), QString("Interface called StopAnim"));
        // A window-size record of 640 resizes the frame to a width of 640.
        QVERIFY(sendSteeringCommand({SteerWindowSizeX, 640}, nullptr, path));
        QTRY_COMPARE(frame.width(), 640);
        setPlatform(nullptr);
    }

    // Positions set by the program must not emit the panel's signals; only a change made on the
    // slider itself is reported.
    void slidersSetByTheProgramDoNotReportBack() {
        PlayerPanel panel;
        QSignalSpy speed(&panel, &PlayerPanel::speedMoved);
        QSignalSpy progress(&panel, &PlayerPanel::progressMoved);
        panel.setSpeedPosition(50, "x2.8");
        panel.setProgressPosition(30, "30%");
        QCOMPARE(speed.count(), 0);
        QCOMPARE(progress.count(), 0);
        QCOMPARE(panel.speedSlider()->value(), 50);
        // Setting the slider directly acts like the reader moving it, so exactly one progressMoved
        // follows.
        panel.progressSlider()->setValue(40);
        QCOMPARE(progress.count(), 1);
    }

    // A click only reports the button; whether it is shown pressed is left to showPressed and
    // releaseAll.
    void aButtonPressIsReportedAndShownOnlyByThePanel() {
        PlayerPanel panel;
        QSignalSpy pressed(&panel, &PlayerPanel::buttonPressed);
        QTest::mouseClick(panel.button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.front().front().toInt(), static_cast<int>(PlayerPanel::Button::PlayForward));
        QVERIFY(!panel.button(PlayerPanel::Button::PlayForward)->isChecked());
        panel.showPressed(static_cast<int>(PlayerPanel::Button::PlayForward));
        QVERIFY(panel.button(PlayerPanel::Button::PlayForward)->isChecked());
        panel.releaseAll();
        QVERIFY(!panel.button(PlayerPanel::Button::PlayForward)->isChecked());
    }

    // With no chapter loaded, none of the four play buttons stays pressed in the model or shows
    // checked on the panel.
    void playingWithoutAChapterLeavesEveryButtonReleased() {
        QtPlatform platform;
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        QVERIFY(services.playerModel());
        for (auto which : {PlayerPanel::Button::PlayForward, PlayerPanel::Button::PlayToEnd,
                           PlayerPanel::Button::PlayBackward, PlayerPanel::Button::JumpToEnd}) {
            QTest::mouseClick(frame.playerPanel()->button(which), Qt::LeftButton);
            // Lets the frame's queued reaction to the click run before the checks.
            QCoreApplication::processEvents();
            QVERIFY(!services.playerModel()->pressedButton());
            for (int i = 0; i < PlayerPanel::kButtonCount; ++i)
                QVERIFY(!frame.playerPanel()->button(static_cast<PlayerPanel::Button>(i))->isChecked());
        }
        setPlatform(nullptr);
    }

    // The speed slider's two ends map onto the speed limits, with 100 giving the maximum and 0 the
    // minimum.
    void theReadersSpeedSliderSetsThePlaybackSpeed() {
        QtPlatform platform;
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        PlaybackState& state = playbackState();
        frame.playerPanel()->speedSlider()->setValue(100);
        QCOMPARE(state.speed.load(), state.maxSpeed);
        // At the maximum speed of 20 the model's text reads "x20".
        QCOMPARE(services.playerModel()->speedText(), std::string("x20"));
        frame.playerPanel()->speedSlider()->setValue(0);
        QCOMPARE(state.speed.load(), state.minSpeed);
        // The playback state is global, so the speed is put back for the tests that follow.
        state.speed = 1.0f;
        setPlatform(nullptr);
    }

    // One wheel notch away from the reader must queue exactly one navigation event, and running it
    // must lower the camera's z position.
    void theWheelTurnedAwayFromTheReaderMovesTheCameraCloser() {
        auto renderer = Renderer::create();
        auto scene = std::make_shared<CameraOnly>();
        ViewerView view;
        view.resize(100, 100);
        view.attachRenderer(renderer.get());
        view.setNavigationScene(scene);
        QVERIFY(view.navigation());
        std::vector<EventHandle> queued;
        // The sink collects navigation events here, so the test runs them itself on this thread.
        view.navigation()->setEventSink([&](EventHandle e) { queued.push_back(std::move(e)); });
        // The angle delta is (0, 120), one notch away from the reader; the pixel delta is zero.
        QWheelEvent forward(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &forward);
        QCOMPARE(queued.size(), std::size_t(1));
        const float before = scene->camera.position[2];
        queued.front()->execute();
        QVERIFY(scene->camera.position[2] < before);
        // Detaching the renderer drops the navigation, so navigation() returns null again.
        view.attachRenderer(nullptr);
        QVERIFY(!view.navigation());
    }

    // A frame handed over from another thread must be painted through the event loop.
    void framesFromTheRenderThreadArePainted() {
        ViewerView view;
        view.resize(4, 2);
        view.show();
        auto sink = view.frameSink();
        // A 4 by 2 frame with 4 bytes per pixel makes 32 bytes. The loop visits i = 0, 4, …, 28
        // and sets the red and alpha bytes to 255, giving eight opaque red pixels.
        std::vector<std::uint8_t> red(4 * 2 * 4, 0);
        for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
        std::thread renderThread([&] { sink(4, 2, red.data()); });
        renderThread.join();
        // Waits until the queued repaint has taken and painted exactly one frame.
        QTRY_VERIFY(view.framesPainted() == 1);
        QImage shot = view.grab().toImage();
        // grab() renders the widget again, so the pixel read here comes from the copied image, not
        // from the buffer sent.
        QCOMPARE(QColor(shot.pixel(1, 1)), QColor(Qt::red));
    }

    // The preferences are read from a file in the current directory, so a fresh directory is made
    // current for the start-up.
    void startUpTakesTheSpeedLimitsAndTheZoomSpeedFromThePreferences() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile preferences(home.path() + "/Preferences.txt");
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        // A minimum of 2, a maximum of 5 and a zoom speed of 0.5.
        preferences.write("[Definitions]\nMinAnimationSpeed=2\nMaxAnimationSpeed=5\nZoomSpeed=0.5\n");
        preferences.close();
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(home.path()));
        // Points the runtime directory at the test's temporary directory before the application
        // starts.
        qputenv("XDG_RUNTIME_DIR", temp.path().toUtf8());
        {
            // The scope destroys the application before the working directory and the global state
            // are put back.
            CKinemoApp app;
            QVERIFY(app.initInstance("", "/usr/bin/kinemo"));
            QCOMPARE(playbackState().minSpeed, 2.0f);
            // At least ten times the minimum.
            QCOMPARE(playbackState().maxSpeed, 20.0f);
            // The panel opened with the speed clamped into the slider's range.
            QCOMPARE(playbackState().speed.load(), 2.0f);
            QCOMPARE(app.mainWindow()->viewerView()->zoomSpeed(), 0.5f);
        }
        // Restores the directory, the settings files, the speed limits and the speed, which later
        // tests depend on.
        QDir::setCurrent(before);
        initSettingsFiles(temp.path().toStdString());
        setSpeedLimits(0.4f, 20.0f);
        playbackState().speed = 1.0f;
    }

    // The menus and the toolbar hold the same actions, one for each row of the command table.
    void menusAndToolbarShareTheActionsOfTheCommandTable() {
        QtPlatform platform;
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        // Rows whose menu is None are skipped. Every other row needs an action carrying its object
        // name, and that action must be the one commandAction returns for the row's id.
        for (const CommandRow& row : commandTable()) {
            if (row.menu == CommandMenu::None) continue;
            QAction* action = frame.findChild<QAction*>(QString::fromLatin1(row.objectName));
            QVERIFY2(action, row.objectName);
            QCOMPARE(action, frame.commandAction(row.id));
        }
        QList<QAction*> onBar = frame.findChild<QToolBar*>("toolbar")->actions();
        // Entries equal to CommandId::Count are skipped; each other entry's action must sit on the
        // toolbar.
        for (CommandId id : toolbarCommands())
            if (id != CommandId::Count) QVERIFY(onBar.contains(frame.commandAction(id)));
        // A menu action runs its row's handler through the table.
        std::vector<CommandId> ran;
        setCommandObserver([&ran](CommandId id) { ran.push_back(id); });
        frame.commandAction(CommandId::ViewBlackBackground)->trigger();
        // The observer is cleared because its lambda refers to ran, which goes away when this test
        // ends.
        setCommandObserver({});
        QCOMPARE(ran.size(), std::size_t(1));
        QVERIFY(ran[0] == CommandId::ViewBlackBackground);
        setPlatform(nullptr);
    }

    void undoAndRedoFollowTheStackAndTheTitleMarksUnsavedChanges() {
        QtPlatform platform;
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        // Opening a document gives a clean history with no unsaved mark.
        QVERIFY(frame.logic().openDocument(KINEMO_EXAMPLE_GUIDE));
        QAction* undo = frame.findChild<QAction*>("actionUndo");
        QAction* redo = frame.findChild<QAction*>("actionRedo");
        QVERIFY(undo && redo);
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->text(), QString("Can't Undo"));
        QVERIFY(!frame.windowTitle().endsWith(" *"));

        int applied = 0;
        // apply runs doOperation at once, so the counter goes from 0 to 1 and the title gains "
        // *".
        QVERIFY(undoStack().apply(std::make_unique<CountedEdit>(applied)));
        QCOMPARE(applied, 1);
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QString("Undo Move Part"));
        QVERIFY(frame.windowTitle().endsWith(" *"));

        // Undo brings the counter back to 0 and returns the document to its saved state, so the
        // mark goes.
        undo->trigger();
        QCOMPARE(applied, 0);
        QVERIFY(!frame.windowTitle().endsWith(" *"));
        QVERIFY(redo->isEnabled());
        QCOMPARE(redo->text(), QString("Redo Move Part"));
        QCOMPARE(undo->text(), QString("Can't Undo"));
        {
            // Back at the saved state nothing is asked.
            MessageBoxAnswer answer(QMessageBox::Cancel);
            QVERIFY(frame.logic().confirmDiscard());
            // No box appeared, so the answer's text stayed empty.
            QVERIFY(answer.text.isEmpty());
        }
        redo->trigger();
        QCOMPARE(applied, 1);
        QVERIFY(frame.windowTitle().endsWith(" *"));
        {
            // Cancel keeps the document; No lets it go unsaved.
            MessageBoxAnswer answer(QMessageBox::Cancel);
            // With a pending change, Cancel makes confirmDiscard return false; the box's text
            // shows that a question was asked.
            QVERIFY(!frame.logic().confirmDiscard());
            QCOMPARE(answer.text, QString("Save changes to file?"));
        }
        {
            MessageBoxAnswer answer(QMessageBox::No);
            // No lets the document go unsaved, so the title stays marked.
            QVERIFY(frame.logic().confirmDiscard());
        }
        QVERIFY(frame.windowTitle().endsWith(" *"));
        // Opening a document starts a new history.
        {
            MessageBoxAnswer answer(QMessageBox::No);
            // The document is modified, so opening again asks first. Answering No lets it open,
            // and the history starts fresh.
            QVERIFY(frame.logic().openDocument(KINEMO_EXAMPLE_GUIDE));
        }
        QVERIFY(!undo->isEnabled());
        QVERIFY(!frame.windowTitle().endsWith(" *"));
        setPlatform(nullptr);
    }

    // A document opened before the view is first painted is not read again then: its edits stay.
    void aDocumentOpenedBeforeTheFirstPaintIsNotReadAgain() {
        QtPlatform platform;
        setPlatform(&platform);
        {
            DesktopServices services;
            CMainFrame frame(platform, services);
            // An empty command line names no document for the first paint to open.
            frame.takeCommandLine("", "/usr/bin/kinemo");
            QVERIFY(frame.logic().openDocument(KINEMO_EXAMPLE_GUIDE));
            int applied = 0;
            QVERIFY(undoStack().apply(std::make_unique<CountedEdit>(applied)));
            // The spy is attached before initialise, so the first paint cannot be missed.
            QSignalSpy painted(frame.viewerView(), &ViewerView::firstPainted);
            frame.initialise(readWindowSizeSettings());
            QTRY_COMPARE(painted.size(), 1);
            // Lets the handlers queued on the first paint run before the history is checked.
            QCoreApplication::processEvents();
            // The edit is still on the stack, so the document was not read again.
            QVERIFY(undoStack().canUndo());
            // Clearing the stack here matters because the edit refers to applied, which ends with
            // this scope.
            undoStack().clear();
        }
        // The chapter and the scene are global, so they are reset for the tests that follow.
        resetRootChapter();
        destroyCurrentScene();
        setPlatform(nullptr);
    }

    // A tool window's buttons and box are recorded and a replay works them again.
    void toolWindowControlsAreRecordedAndReplayed() {
        // A local panel that takes part in the action log under the class name "TestPanel".
        class Panel : public QWidget, public LoggableDialogInterface {
        public:
            std::string loggedClassName() const override { return "TestPanel"; }
        } panel;
        auto* first = new QPushButton("First", &panel);
        auto* second = new QPushButton("Second", &panel);
        auto* box = new QComboBox(&panel);
        box->addItems({"a", "b", "c"});
        int clicks[2] = {0, 0};
        connect(first, &QPushButton::clicked, [&] { ++clicks[0]; });
        connect(second, &QPushButton::clicked, [&] { ++clicks[1]; });
        // The recorder gives the buttons ids counted from kFirstId in the order they are added, so
        // kFirstId + 2 names no button here.
        ControlRecorder recorder(panel);
        recorder.addButton(first, "First");
        recorder.addButton(second, "Second");
        recorder.setComboBox(box);

        // The logger is a single shared instance. It is reset, then set to write the interface log
        // under the test's directory.
        ActionLogger::instance().reset();
        ActionLoggerSettings settings;
        settings.writeInterfaceLog = true;
        settings.replayDirectory = "package";
        ActionLogger::instance().initialise(settings, temp.path().toStdString());
        ActionLogger::instance().registerDialog(&panel);
        second->click();
        // Emitting activated acts like the reader picking item 1.
        emit box->activated(1);
        QFile log(temp.path() + "/runtimeLogs/GuiLog.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Three records are expected, in order: the panel's registration, the second button's
        // command with its handler name, and the box's selection of 1.
        QCOMPARE(log.readAll(), QByteArray("RE  TestPanel 0\nA  TestPanel 0 2001 OnSecond\nST  TestPanel 0  1\n"));

        // A replayed command with the first id clicks the first button.
        QVERIFY(recorder.handle(kMessageCommand, ControlRecorder::kFirstId));
        QCOMPARE(clicks[0], 1);
        QVERIFY(!recorder.handle(kMessageCommand, ControlRecorder::kFirstId + 2));
        recorder.select(2);
        QCOMPARE(box->currentIndex(), 2);
        // Index 7 is out of range, so the box keeps index 2.
        recorder.select(7);
        QCOMPARE(box->currentIndex(), 2);
        // Reset again so the logger no longer refers to the panel, which is destroyed when this
        // test ends.
        ActionLogger::instance().reset();
    }

private:
    // Lives as long as the test object and holds the settings files, the steering channel and the
    // logs of every test.
    QTemporaryDir temp;
};

QTEST_MAIN(UiTest)
#include "ui_test.moc"
