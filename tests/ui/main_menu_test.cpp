// The menu bar walked as a user opens it: every entry of the command table is there with its
// status tip, enabled exactly when its row says, and no two entries carry the same command id;
// the menus built at run time take their ids from their own ranges. Rows added to the table are
// covered without a change here.
#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "animation/animation_group.h"
#include "authoring/action_records.h"
#include "authoring/command_table.h"
#include "authoring/engine_session.h"
#include "core/definitions.h"
#include "core/dynamic_menu.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "scene/scene.h"
#include "ui/desktop_services.h"
#include "ui/main_frame.h"
#include "ui/qt_platform.h"

using namespace kinemo;

namespace {

// Stands in for a real edit: every step reports success, and its name is what the Undo entry must
// show in round 2 ("Undo Move Part").
class NamedEdit : public UndoableOperation {
public:
    bool canDo() const override { return true; }
    bool canUndo() const override { return true; }
    bool doOperation() override { return true; }
    bool undoOperation() override { return true; }
    std::string getName() const override { return "Move Part"; }
};

// ids gathers every numeric id seen anywhere on the bar, so a duplicate is caught across menus and
// submenus alike. dynamicIds keeps, in visit order, the ids that have no row in the command table.
struct Walk {
    QSet<int> ids;
    QList<int> dynamicIds;
};

// Opens each menu of the bar (its labels and states are refreshed then) and checks its entries.
void walkMenu(CMainFrame& frame, QMenu* menu, Walk& walk) {
    // Emitting the signal directly runs the menu's refresh handlers without opening a popup, so
    // the labels and enabled states read below are the current ones.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // Submenus share the same Walk, so an id repeated at another nesting level still counts as
        // a duplicate.
        if (action->menu()) {
            walkMenu(frame, action->menu(), walk);
            continue;
        }
        bool isNumber = false;
        // Data that is not a number, or a number of zero or below, fails the check on the next
        // line.
        const int id = action->data().toInt(&isNumber);
        // The failure message names the entry by its path, such as "File / Open".
        const QByteArray name = (menu->title() + " / " + action->text()).toUtf8();
        QVERIFY2(isNumber && id > 0, name.constData());
        QVERIFY2(!walk.ids.contains(id), name.constData());
        walk.ids.insert(id);
        QVERIFY2(!action->statusTip().isEmpty(), name.constData());
        // An entry with a table row must be the very QAction the frame hands out for that command.
        if (const CommandRow* row = commandRowByNumber(id)) {
            QCOMPARE(action, frame.commandAction(row->id));
            QVERIFY2(action->isEnabled() == commandEnabled(frame, row->id), name.constData());
        } else {
            // An id without a row must lie in one of the three ranges used by the menus built at
            // run time.
            QVERIFY2((id >= kChapterMenuFirstId && id <= kChapterMenuLastId) ||
                         (id >= kLanguageMenuFirstId && id <= kLanguageMenuLastId) ||
                         (id >= kViewpointMenuFirstId && id <= kViewpointMenuLastId),
                     name.constData());
            walk.dynamicIds << id;
        }
    }
}

// Only top-level actions that carry a menu are walked.
Walk walkMenuBar(CMainFrame& frame) {
    Walk walk;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu()) walkMenu(frame, top->menu(), walk);
    return walk;
}

}  // namespace

class MainMenuTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", temp.path().toUtf8());
        initSettingsFiles(temp.path().toStdString());
    }

    // The walk runs three times: on a bare frame, after opening the example guide, and after one
    // edit has been applied. Each round checks against the state left by the round before it.
    void everyCommandIsInTheMenuBarWithItsTipItsStateAndAnIdOfItsOwn() {
        QtPlatform platform;
        setPlatform(&platform);
        {
            DesktopServices services;
            CMainFrame frame(platform, services);
            for (int round = 0; round < 3; ++round) {
                if (round == 1) QVERIFY(frame.logic().openDocument(KINEMO_EXAMPLE_GUIDE));
                if (round == 2) QVERIFY(undoStack().apply(std::make_unique<NamedEdit>()));
                const Walk walk = walkMenuBar(frame);
                // A failed QVERIFY inside the helpers returns only from the helper, so the test
                // has to stop here by itself.
                if (QTest::currentTestFailed()) return;
                // Every row assigned to a menu must have been met during the walk.
                for (const CommandRow& row : commandTable())
                    if (row.menu != CommandMenu::None) QVERIFY2(walk.ids.contains(row.number), row.label);
                // The toolbar offers the menu's own entries.
                for (QAction* action : frame.findChild<QToolBar*>("toolbar")->actions())
                    if (!action->isSeparator() && !qobject_cast<QWidget*>(action->parent()))
                        QVERIFY(walk.ids.contains(action->data().toInt()));
                // Undo is enabled only once the edit has been applied in round 2.
                QAction* undo = frame.commandAction(CommandId::EditUndo);
                QCOMPARE(undo->isEnabled(), round == 2);
                if (round == 2) QCOMPARE(undo->text(), QString("Undo Move Part"));
                if (round == 0) {
                    // Without a document, the first id from a run-time menu must not lie below the
                    // start of the language range.
                    QVERIFY(walk.dynamicIds.isEmpty() || walk.dynamicIds.front() >= kLanguageMenuFirstId);
                } else {
                    // Three chapters and the language menu with its separator before its last entry.
                    QVERIFY(walk.ids.contains(kChapterMenuFirstId + 2));
                    // There must be exactly three chapter entries: the third id is present and the
                    // fourth is absent.
                    QVERIFY(!walk.ids.contains(kChapterMenuFirstId + 3));
                    QVERIFY(walk.ids.contains(kLanguageMenuFirstId));
                }
            }
            // The undo stack outlives the frame, so the edit pushed in round 2 is removed here.
            undoStack().clear();
        }
        // The chapters refer to the scene's nodes: they go first.
        resetRootChapter();
        // This runs after the frame's block has closed, so the scene goes while no frame still
        // refers to it.
        destroyCurrentScene();
        setPlatform(nullptr);
    }

    void theToolbarGrowsWhileATextIsEditedAndShrinksAfterwards() {
        QtPlatform platform;
        setPlatform(&platform);
        DesktopServices services;
        CMainFrame frame(platform, services);
        frame.show();
        QToolBar* bar = frame.toolBar();
        // Encodes the visible toolbar as text: "|" for a separator, the pixel width for any widget
        // that is not a tool button, and "b" for a button.
        auto shown = [bar] {
            QStringList kinds;
            for (QAction* action : bar->actions()) {
                if (!action->isVisible()) continue;
                if (action->isSeparator())
                    kinds << "|";
                else if (bar->widgetForAction(action) && !qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                    kinds << QString::number(bar->widgetForAction(action)->width());
                else
                    kinds << "b";
            }
            return kinds.join(' ');
        };
        const QString shortBar = shown();
        QCOMPARE(bar->windowTitle(), QString("Dynamic Toolbar Short"));
        // open, save | undo, redo | animation structure | the view's turns | about
        QVERIFY(shortBar.startsWith("b b | b b | b |"));
        QVERIFY(shortBar.endsWith("| b"));
        frame.setTextEditing(true);
        QCOMPARE(bar->windowTitle(), QString("Dynamic Toolbar Long"));
        // QTRY is needed because the new widgets get their widths during layout. The long bar
        // keeps the short bar as its prefix and adds four button groups, then four widgets whose
        // widths are compared as literals.
        QTRY_COMPARE(shown(), shortBar + " | b b b | b b b b b | b b b b | b | 6 150 12 50");
        QSignalSpy formats(&frame, &CMainFrame::textFormatRequested);
        // The second long-toolbar action is expected to request bold formatting.
        frame.longToolbarActions()[1]->trigger();
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats[0][0].toInt(), int(CMainFrame::TextFormat::Bold));
        // Replayed, a format button acts as when pressed.
        QVERIFY(frame.handleLoggedMessage(kMessageCommand,
                                          CMainFrame::kTextFormatFirstId + int(CMainFrame::TextFormat::Square), 0));
        QCOMPARE(formats.size(), 2);
        QCOMPARE(formats[1][0].toInt(), int(CMainFrame::TextFormat::Square));
        // The font boxes must show the expected size and weight.
        QCOMPARE(frame.fontSizeBox()->font().pixelSize(), 12);
        QVERIFY(frame.fontNameBox()->font().bold());
        // Leaving text editing must return the bar exactly to its earlier short form.
        frame.setTextEditing(false);
        QCOMPARE(shown(), shortBar);
        QCOMPARE(bar->windowTitle(), QString("Dynamic Toolbar Short"));
        setPlatform(nullptr);
    }

    void theEyeDistanceConfirmedIsKeptInThePreferences() {
        QtPlatform platform;
        setPlatform(&platform);
        {
            DesktopServices services;
            CMainFrame frame(platform, services);
            // The scripted text answers the input prompt. A number is parsed and written at once,
            // and the default of 100 applies only while the key is absent.
            platform.setScriptedText(std::string("3.5"));
            frame.commandAction(CommandId::ViewEyeDistance)->trigger();
            QCOMPARE(getLayeredFloat(preferencesFile(), "StereoEyeDistance", 100.0f), 3.5f);
            // Input that is not a number leaves the stored 3.5 untouched.
            platform.setScriptedText(std::string("no number"));
            frame.commandAction(CommandId::ViewEyeDistance)->trigger();
            QCOMPARE(getLayeredFloat(preferencesFile(), "StereoEyeDistance", 100.0f), 3.5f);
        }
        setPlatform(nullptr);
    }

private:
    // Lives as long as the test object, because TMPDIR and the settings files point into it for
    // every test.
    QTemporaryDir temp;
};

QTEST_MAIN(MainMenuTest)
#include "main_menu_test.moc"
