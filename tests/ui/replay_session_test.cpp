// A session of the desktop program, driven here by QTest with recording switched on, is replayed
// by the replay package's script into a fresh run of the program, which must save the same scene
// file (its creation date aside); the script fails once the reference is altered.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "animation/animation_group.h"
#include "animation/playback.h"
#include "authoring/action_logger.h"
#include "authoring/engine_session.h"
#include "core/definitions.h"
#include "core/run_command.h"
#include "core/undoable_stack.h"
#include "ui/animation_structure_dialog.h"
#include "ui/kinemo_app.h"
#include "ui/main_frame.h"
#include "ui/player_panel.h"
#include "ui/rich_text_dialog.h"
#include "ui/value_window.h"
#include "ui/viewer_view.h"

using namespace kinemo;

namespace {

// Answers the next modal window that answer accepts; polls the event loop for it.
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<bool(QWidget*)> answer) : answer_(std::move(answer)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // A window that is still up after its answer (not ready for it yet) is answered again.
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && (!done || modal == answered_.data()) && answer_(modal)) {
                done = true;
                answered_ = modal;
            }
        });
        timer_.start(20);
    }
    bool done = false;

private:
    std::function<bool(QWidget*)> answer_;
    QPointer<QWidget> answered_;
    QTimer timer_;
};

// The file dialog takes path as if typed and confirmed.
std::unique_ptr<ModalAnswer> answerFileDialog(const QString& path) {
    return std::make_unique<ModalAnswer>([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return false;
        // Typed into the name box, as a user would (selectFile leaves a focused box alone).
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return false;
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
        return true;
    });
}

// Text steps are edited in the formatted text editor: the text typed there replaces the old one.
std::unique_ptr<ModalAnswer> answerTextEditor(const QString& text) {
    return std::make_unique<ModalAnswer>([text](QWidget* modal) {
        auto* window = qobject_cast<RichTextDialog*>(modal);
        if (!window) return false;
        window->editor()->selectAll();
        QTest::keyClicks(window->editor(), text);
        window->accept();
        return true;
    });
}

QByteArray withoutCreationDate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.startsWith("#CreationDate")) out += line + '\n';
    return out;
}

void sendMouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

}  // namespace

class ReplaySessionTest : public QObject {
    Q_OBJECT
private slots:
    void aRecordedSessionReplaysIntoAFreshRunAndSavesTheSameScene() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString folder = temp.path();
        if (qEnvironmentVariableIsSet("KINEMO_KEEP_TEST_FOLDER")) temp.setAutoRemove(false), qInfo() << folder;
        qputenv("TMPDIR", folder.toUtf8());
        QVERIFY(QFile::copy(QStringLiteral(KINEMO_EXAMPLE_GUIDE), folder + "/example.iv"));
        // The program of the replay runs in this folder, the package lies below it.
        {
            QFile definitions(folder + "/Definitions.txt");
            QVERIFY(definitions.open(QIODevice::WriteOnly));
            definitions.write(
                "[Definitions]\n"
                "ActionLogger.WriteInterfaceLog=true\n"
                "ActionLogger.ReplayDirectory=package\n"
                "ActionLogger.KinemoDirectoryFromReplayDirectory=..\n"
                "ActionLogger.ReplayComment=example guide session\n"
                "ActionLogger.KinemoCommand=" KINEMO_PROGRAM "\n");
        }
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(folder.toStdString());
        ActionLogger::instance().reset();
        const QString saved = folder + "/session.iv";
        {
            // Message boxes are not part of the session: any that comes is answered with its default.
            ModalAnswer boxes([](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box) box->defaultButton() ? box->defaultButton()->click() : box->accept();
                return false;
            });
            CKinemoApp app;
            QVERIFY(app.initInstance("", KINEMO_PROGRAM));
            CMainFrame* frame = app.mainWindow();
            QTRY_VERIFY(frame->viewerView()->framesPainted() > 0 || frame->viewerView()->isVisible());
            QVERIFY(ActionLogger::instance().recording());
            EngineSession& session = frame->session();

            auto open = answerFileDialog(folder + "/example.iv");
            frame->commandAction(CommandId::FileOpen)->trigger();
            QVERIFY(open->done);
            QTRY_VERIFY(session.currentChapter() != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(session.rendererRunning(), 20000);

            // The reader's speed, then the first chapter to its first stop.
            QSlider* speed = frame->playerPanel()->speedSlider();
            speed->setValue(speed->maximum());
            QTest::mouseClick(frame->playerPanel()->button(PlayerPanel::Button::PlayForward), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!session.playback()->isPlaying(), 60000);

            // The second language of the menu.
            QVERIFY(frame->languageMenu()->actions().size() > 2);
            frame->languageMenu()->actions()[1]->trigger();
            QTest::qWait(50);

            // Edit the first text step of the chapter, then take the edit back.
            frame->commandAction(CommandId::EditAnimationStructure)->trigger();
            AnimationStructureDialog* structure = frame->structureDialog();
            QVERIFY(structure);
            AnimationGroup* chapter = session.currentChapter();
            AnimationAtom* text = nullptr;
            for (std::size_t i = 0; i < chapter->childCount() && !text; ++i)
                if (chapter->child(i)->kindMask() == KindText) text = chapter->child(i);
            QVERIFY(text);
            QStandardItem* row = structure->itemOf(text);
            QVERIFY(row);
            structure->tree()->selectionModel()->setCurrentIndex(row->index(), QItemSelectionModel::ClearAndSelect);
            auto value = answerTextEditor("Replayed text");
            structure->action(AnimationStructureDialog::EditItem)->trigger();
            QVERIFY(value->done);
            QVERIFY(session.undoStack().canUndo());
            frame->commandAction(CommandId::EditUndo)->trigger();
            // A second edit stays, so that the file shows it.
            auto again = answerTextEditor("Kept text");
            structure->action(AnimationStructureDialog::EditItem)->trigger();
            QVERIFY(again->done);

            // Drag across the 3D view.
            QWidget* view = frame->viewerView();
            const QPoint centre(view->width() / 2, view->height() / 2);
            sendMouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
            for (int i = 1; i <= 10; ++i)
                sendMouse(view, QEvent::MouseMove, centre + QPoint(4 * i, 2 * i), Qt::NoButton, Qt::LeftButton);
            sendMouse(view, QEvent::MouseButtonRelease, centre + QPoint(40, 20), Qt::LeftButton, Qt::NoButton);
            QTest::qWait(100);

            auto saveAs = answerFileDialog(saved);
            frame->commandAction(CommandId::FileSaveAs)->trigger();
            QVERIFY(saveAs->done);
            QTRY_VERIFY(QFile::exists(saved));

            frame->commandAction(CommandId::FileExit)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(frame->logic().shutdownState() == ShutdownState::Closed, 20000);
        }
        ActionLogger::instance().reset();
        const QString script = folder + "/package/runTest.sh";
        QVERIFY(QFile::exists(script));
        QVERIFY(QFile::exists(folder + "/sessiob.wrl"));
        QFile log(folder + "/package/GuiLogTest.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray recorded = log.readAll();
        for (const char* record :
             {"RE  CMainFrame 0", "A  CMainFrame 0 57601 OnFileOpen", "A  CCommandView 0 1004 OnPlayForward",
              "ST  CCommandView 0  100", "A  CMainFrame 0 35001 OnLanguage1", "ST  AnimationStructureDialog 0  ",
              "RE  RichTextDialog 0", "T  RichTextDialog 0 1000 Value, [\"\n", "Replayed text", "A  RichTextDialog 0 1 OnOK",
              "A  CMainFrame 0 32539 OnEditUndo", "LBDOWN  CViewerView 0  1 ", "MOUSEM  CViewerView 0  1 ",
              "A  CMainFrame 0 32502 OnFileSaveas"})
            QVERIFY2(recorded.contains(record), record);
        QVERIFY(recorded.contains(("R       1 " + saved + " file").toUtf8()));

        // The replay: a fresh run of the program, started by the script.
        const QByteArray recordedScene = withoutCreationDate(saved);
        QVERIFY(recordedScene.contains("Kept text"));
        QVERIFY(QFile::remove(saved));
        QCOMPARE(runCommand(std::vector<std::string>{"sh", script.toStdString()}, "replay", ""), 0);
        QVERIFY(QFile::exists(saved));
        QCOMPARE(withoutCreationDate(saved), recordedScene);
        // The recording's settings are back in place.
        QFile definitions(folder + "/Definitions.txt");
        QVERIFY(definitions.open(QIODevice::ReadOnly));
        QVERIFY(definitions.readAll().contains("ActionLogger.WriteInterfaceLog=true"));

        // An altered reference is found.
        QFile reference(folder + "/sessiob.wrl");
        QVERIFY(reference.open(QIODevice::Append));
        reference.write("# altered\n");
        reference.close();
        QVERIFY(runCommand(std::vector<std::string>{"sh", script.toStdString()}, "replay", "") != 0);
        std::filesystem::current_path(before);
    }
};

QTEST_MAIN(ReplaySessionTest)
#include "replay_session_test.moc"
