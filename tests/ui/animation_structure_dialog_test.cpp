// The animation structure editor under the offscreen platform, on the state guide: the tree
// follows the chapter tree and the editing selection, the entries, keys and context menus act
// through the command table, and the editor takes part in the window registry.
#include "ui/animation_structure_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/visibility_steps.h"
#include "authoring/action_logger.h"
#include "authoring/action_records.h"
#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/definitions.h"
#include "core/headless_platform.h"
#include "core/messages.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "scene/node.h"
#include "ui/qt_platform.h"

using namespace kinemo;

namespace {

class GuideHost : public CommandHost {
public:
    GuideHost() { opened = session_.open(KINEMO_STATE_GUIDE, EngineSession::OpenFor::Reading); }
    ~GuideHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    bool opened = false;

private:
    EngineSession session_;
};

// The names of a chapter's rows, as the tree shows them.
QStringList rowNames(QStandardItem* chapter) {
    QStringList names;
    for (int i = 0; i < chapter->rowCount(); ++i) names << chapter->child(i)->text();
    return names;
}

QStringList childNames(const AnimationGroup& chapter) {
    QStringList names;
    for (std::size_t i = 0; i < chapter.childCount(); ++i) names << toQt(chapter.child(i)->getDisplayName());
    return names;
}

QStringList actionTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

Node* nodeNamed(const char* name) {
    std::string error;
    return findScriptNode(name, error);
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

class AnimationStructureDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", temp.path().toUtf8());
        initSettingsFiles(temp.path().toStdString());
        openLogFile("structure_test_Log.txt");
        setPlatform(&platform);
    }
    void cleanupTestCase() {
        setPlatform(nullptr);
        closeLogFile();
    }
    void init() {
        host = std::make_unique<GuideHost>();
        QVERIFY(host->opened);
        dialog = std::make_unique<AnimationStructureDialog>(*host);
        dialog->resize(300, 500);
        dialog->show();
        chapter = rootChapter().child(0)->asAnimationGroup();
        QVERIFY(chapter);
    }
    void cleanup() {
        dialog.reset();
        host.reset();
        platform.clearRecords();
    }

    void treeShowsTheChaptersWithTheirSteps() {
        AnimationGroup& root = rootChapter();
        QCOMPARE(dialog->tree()->model()->rowCount(), int(root.childCount()));
        for (std::size_t i = 0; i < root.childCount(); ++i) {
            QStandardItem* row = dialog->itemOf(root.child(i));
            QVERIFY(row);
            QCOMPARE(rowNames(row), childNames(*root.child(i)->asAnimationGroup()));
        }
    }

    // Rows picked in the tree are the engine's selection: a range within one chapter with the
    // focus on the current row; rows of two chapters leave the current row alone.
    void treeSelectionIsTheEditingSelection() {
        QItemSelectionModel* selection = dialog->tree()->selectionModel();
        selection->setCurrentIndex(dialog->itemOf(chapter->child(1))->index(), QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(dialog->itemOf(chapter->child(3))->index(), QItemSelectionModel::Select);
        QCOMPARE(editingSelection().selectedChapter, chapter);
        QCOMPARE(selectedRange().size(), std::size_t(3));
        QCOMPARE(selectedItem(), chapter->child(3));
        // The range is filled in the tree too.
        QVERIFY(selection->isSelected(dialog->itemOf(chapter->child(2))->index()));

        AnimationAtom* other = rootChapter().child(1)->asAnimationGroup()->child(0);
        selection->setCurrentIndex(dialog->itemOf(other)->index(), QItemSelectionModel::Select);
        QCOMPARE(selectedRange().size(), std::size_t(1));
        QCOMPARE(selectedItem(), other);
        QCOMPARE(selection->selectedIndexes().size(), 1);
    }

    // A selection made by a script shows in the tree without a refresh.
    void selectionsMadeElsewhereShowInTheTree() {
        select(chapter->child(2));
        QItemSelectionModel* selection = dialog->tree()->selectionModel();
        QVERIFY(selection->isSelected(dialog->itemOf(chapter->child(2))->index()));
        QCOMPARE(selection->currentIndex(), dialog->itemOf(chapter->child(2))->index());
    }

    // The entries follow the selection: nothing to paste, the first step cannot go up, the
    // chapter's edit renames it.
    void entriesAreEnabledOnlyWhenTheyCanAct() {
        using D = AnimationStructureDialog;
        QVERIFY(!dialog->entryEnabled(D::Cut));
        QVERIFY(!dialog->entryEnabled(D::Paste));
        select(chapter->child(0));
        dialog->refresh();
        QVERIFY(dialog->entryEnabled(D::Cut));
        QVERIFY(!dialog->entryEnabled(D::MoveUp));
        QVERIFY(dialog->entryEnabled(D::MoveDown));
        QVERIFY(dialog->entryEnabled(D::EditViewpoints));  // the viewpoint list opens from here
        QVERIFY(!dialog->trigger(D::MoveUp));
        QCOMPARE(undoStack().size(), std::size_t(0));
        select(chapter);
        dialog->refresh();
        QCOMPARE(dialog->action(D::EditItem)->text(), QString("Edit Group Name"));
        QVERIFY(dialog->trigger(D::Copy));
        QVERIFY(dialog->entryEnabled(D::Paste));
    }

    // Cut and paste through the editor move the steps and are taken back one by one.
    void cutAndPasteMoveStepsAndUndoPutsThemBack() {
        const QStringList before = childNames(*chapter);
        QItemSelectionModel* selection = dialog->tree()->selectionModel();
        selection->setCurrentIndex(dialog->itemOf(chapter->child(1))->index(), QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(dialog->itemOf(chapter->child(2))->index(), QItemSelectionModel::Select);
        QVERIFY(dialog->trigger(AnimationStructureDialog::Cut));
        QCOMPARE(int(chapter->childCount()), before.size() - 2);
        QCOMPARE(rowNames(dialog->itemOf(chapter)), childNames(*chapter));
        select(chapter->child(chapter->childCount() - 1));
        dialog->refresh();
        QVERIFY(dialog->trigger(AnimationStructureDialog::Paste));
        QStringList moved = before;
        moved.append(moved.takeAt(1));
        moved.append(moved.takeAt(1));
        QCOMPARE(childNames(*chapter), moved);
        QCOMPARE(rowNames(dialog->itemOf(chapter)), moved);
        QVERIFY(host->session().undo());
        QVERIFY(host->session().undo());
        dialog->refresh();
        QCOMPARE(childNames(*chapter), before);
        QCOMPARE(rowNames(dialog->itemOf(chapter)), before);
    }

    // "." deletes and Ctrl+C copies, as the Edit menu would; with nothing selected they do nothing.
    void keysRunTheEditEntries() {
        const std::size_t count = chapter->childCount();
        dialog->tree()->setFocus();
        QTest::keyClick(dialog->tree(), '.');
        QCOMPARE(chapter->childCount(), count);
        select(chapter->child(1));
        dialog->refresh();
        QTest::keyClick(dialog->tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard().size(), std::size_t(1));
        QTest::keyClick(dialog->tree(), '.');
        QCOMPARE(chapter->childCount(), count - 1);
        QCOMPARE(undoStack().size(), std::size_t(1));
    }

    // The chapter menu and the step menu, with their entries shown or taken out as the item asks.
    void contextMenusDependOnTheItem() {
        select(chapter);
        std::unique_ptr<QMenu> chapterMenu(dialog->contextMenuFor(chapter));
        const QStringList chapterEntries = actionTexts(chapterMenu.get());
        QVERIFY(chapterEntries.contains("New Animation Group"));
        QVERIFY(chapterEntries.contains("Edit Group Name"));
        QAction* use = actionNamed(chapterMenu.get(), "Use in Chapterlist");
        QVERIFY(use && use->isCheckable() && use->isChecked() && !use->isEnabled());
        QVERIFY(!actionNamed(chapterMenu.get(), "Paste")->isEnabled());
        QVERIFY(!chapterEntries.contains("Run Simultaneously"));

        select(chapter->child(1));
        std::unique_ptr<QMenu> stepMenu(dialog->contextMenuFor(chapter->child(1)));
        const QStringList stepEntries = actionTexts(stepMenu.get());
        QVERIFY(!stepEntries.contains("New Animation Group"));
        QVERIFY(!stepEntries.contains("Use in Chapterlist"));
        QVERIFY(!stepEntries.contains("Run Simultaneously"));
        QVERIFY(!stepEntries.contains("Set Icon Image"));
        QVERIFY(!stepEntries.contains("Replace Animated Object by Workpart"));
        QVERIFY(!actionNamed(stepMenu.get(), "Show Runtime")->isEnabled());
    }

    // Appear and Disappear add one step per workpart after the selected step, all in one undo
    // entry; with no workpart they are refused and tell the author why.
    void appearAndDisappearAddStepsForTheWorkparts() {
        using D = AnimationStructureDialog;
        select(chapter->child(2));
        dialog->refresh();
        const std::size_t count = chapter->childCount();
        QVERIFY(!dialog->trigger(D::AddDisappear));
        QCOMPARE(chapter->childCount(), count);
        QCOMPARE(undoStack().size(), std::size_t(0));
        QCOMPARE(platform.messageBoxes().size(), std::size_t(1));
        QCOMPARE(platform.messageBoxes().back().text, std::string("Select workpart"));

        Node* base = nodeNamed("Base");
        Node* lid = nodeNamed("Lid");
        QVERIFY(base && lid);
        WorkpartSelection& workparts = host->session().picking().workparts();
        QVERIFY(workparts.select(*base, false));
        QVERIFY(workparts.select(*lid, true));
        QVERIFY(dialog->trigger(D::AddAppear));
        QCOMPARE(chapter->childCount(), count + 2);
        QCOMPARE(undoStack().size(), std::size_t(1));
        QVERIFY(dynamic_cast<AppearAnimationObject*>(chapter->child(3)));
        QVERIFY(dynamic_cast<AppearAnimationObject*>(chapter->child(4)));
        QCOMPARE(chapter->child(3)->getComponent(), base);
        QCOMPARE(chapter->child(4)->getComponent(), lid);
        QCOMPARE(rowNames(dialog->itemOf(chapter)), childNames(*chapter));

        workparts.clear();
        QVERIFY(workparts.select(*lid, false));
        QVERIFY(dialog->trigger(D::AddDisappear));
        QCOMPARE(chapter->childCount(), count + 3);
        QVERIFY(dynamic_cast<DisappearAnimationObject*>(chapter->child(5)));
        QCOMPARE(chapter->child(5)->getComponent(), lid);
        QVERIFY(host->session().undo());
        QVERIFY(host->session().undo());
        QCOMPARE(chapter->childCount(), count);
        // Both are toolbar buttons beside the other steps the editor adds.
        QCOMPARE(dialog->action(D::AddAppear)->text(), QString("Appear"));
        QCOMPARE(dialog->action(D::AddDisappear)->text(), QString("Disappear"));
    }

    // The Edit menu's "Replace Animated Object by Workpart" lets every selected step that animates
    // a part animate the one workpart instead, as one undo entry; the refusals are shown.
    void replaceByWorkpartSwapsTheComponentOfTheSelectedSteps() {
        using D = AnimationStructureDialog;
        QVERIFY(actionTexts(dialog->editMenu()).contains("Replace Animated Object by Workpart"));
        QVERIFY(!dialog->entryEnabled(D::ReplaceByWorkpart));
        Node* part = nodeNamed("Part");
        Node* lid = nodeNamed("Lid");
        Node* base = nodeNamed("Base");
        QVERIFY(part && lid && base);
        // The text, the move of the part and the disappearance of the lid.
        QCOMPARE(chapter->child(4)->getComponent(), part);
        QCOMPARE(chapter->child(5)->getComponent(), lid);
        selectRange(*chapter, 3, 5);
        dialog->refresh();
        QVERIFY(dialog->entryEnabled(D::ReplaceByWorkpart));
        QVERIFY(!dialog->trigger(D::ReplaceByWorkpart));
        QCOMPARE(platform.messageBoxes().back().text, std::string("Select workpart"));
        QCOMPARE(undoStack().size(), std::size_t(0));

        WorkpartSelection& workparts = host->session().picking().workparts();
        QVERIFY(workparts.select(*base, false));
        QVERIFY(workparts.select(*lid, true));
        QVERIFY(!dialog->trigger(D::ReplaceByWorkpart));
        QCOMPARE(platform.messageBoxes().back().text, std::string("Cannot handle multiple workparts"));

        workparts.clear();
        QVERIFY(workparts.select(*base, false));
        const QStringList before = childNames(*chapter);
        QVERIFY(dialog->trigger(D::ReplaceByWorkpart));
        QCOMPARE(undoStack().size(), std::size_t(1));
        QCOMPARE(undoStack().undoLabel(), std::string("Undo Replace step"));
        QCOMPARE(chapter->child(3)->getComponent(), nullptr);
        QCOMPARE(chapter->child(4)->getComponent(), base);
        QCOMPARE(chapter->child(5)->getComponent(), base);
        QCOMPARE(rowNames(dialog->itemOf(chapter)), childNames(*chapter));
        QVERIFY(host->session().undo());
        QCOMPARE(chapter->child(4)->getComponent(), part);
        QCOMPARE(chapter->child(5)->getComponent(), lid);
        QCOMPARE(childNames(*chapter), before);

        // A text step animates no part.
        select(chapter->child(3));
        dialog->refresh();
        QVERIFY(!dialog->trigger(D::ReplaceByWorkpart));
        QCOMPARE(platform.messageBoxes().back().text, std::string("No steps were modified"));
    }

    // Editing a chapter asks for its name and renames it in place; undo gives the old name back.
    void editGroupNameAsksAndRenamesInPlace() {
        select(chapter);
        dialog->refresh();
        const std::string title = chapter->getName();
        QString asked;
        dialog->askText = [&](const QString&, const QString&, const QString& value) -> std::optional<QString> {
            asked = value;
            return QString("Umbau");
        };
        QVERIFY(dialog->trigger(AnimationStructureDialog::EditItem));
        QCOMPARE(asked, toQt(title));
        QCOMPARE(rootChapter().child(0), static_cast<AnimationAtom*>(chapter));
        QCOMPARE(chapter->getName(), std::string("Umbau"));
        QCOMPARE(dialog->itemOf(chapter)->text(), QString("Umbau"));
        QVERIFY(host->session().undo());
        QCOMPARE(chapter->getName(), title);
        // A cancelled question changes nothing.
        dialog->askText = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };
        QVERIFY(!dialog->trigger(AnimationStructureDialog::EditItem));
        QCOMPARE(undoStack().size(), std::size_t(1));
    }

    // The box is the engine's "Update Visibility On Selection" and the menu entry follows it.
    void visibilityBoxFollowsTheSetting() {
        const bool before = animationState().updateVisibilityOnSelection;
        dialog->visibilityBox()->click();
        QCOMPARE(animationState().updateVisibilityOnSelection, !before);
        QCOMPARE(dialog->action(AnimationStructureDialog::UpdateVisibility)->isChecked(), !before);
        dialog->visibilityBox()->click();
        QCOMPARE(animationState().updateVisibilityOnSelection, before);
    }

    // The editor registers as its own class and logs the action names of its entries.
    void editorRegistersAndLogsItsActions() {
        const int instance = ActionLogger::instance().instanceNumber(dialog.get());
        QVERIFY(instance >= 0);
        QCOMPARE(ActionLogger::instance().findGui(instance, "AnimationStructureDialog"),
                 static_cast<LoggableDialogInterface*>(dialog.get()));
        select(chapter->child(1));
        dialog->refresh();
        QVERIFY(dialog->trigger(AnimationStructureDialog::Copy));
        QFile log(QString::fromStdString(logFilePath()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("AnimationStructureDialog: OnEditCopy"));
        dialog.reset();
        QCOMPARE(ActionLogger::instance().findGui(instance, "AnimationStructureDialog"), nullptr);
        // A new editor takes the next number, never the old one.
        AnimationStructureDialog again(*host);
        QCOMPARE(ActionLogger::instance().instanceNumber(&again), instance + 1);
    }

    // Recorded: the row chosen, the right click and the entry; replayed, the click selects its row
    // again without showing the menu, and the entry is carried out.
    void editorRecordsItsRowsClicksAndEntriesForAReplay() {
        dialog.reset();
        ActionLogger::instance().reset();
        ActionLoggerSettings settings;
        settings.writeInterfaceLog = true;
        settings.replayDirectory = "package";
        ActionLogger::instance().initialise(settings, temp.path().toStdString());
        dialog = std::make_unique<AnimationStructureDialog>(*host);
        dialog->resize(300, 500);
        dialog->show();
        QStandardItem* row = dialog->itemOf(chapter->child(1));
        QVERIFY(row);
        dialog->tree()->expandAll();
        const QPoint at = dialog->tree()->visualRect(row->index()).center();
        emit dialog->tree()->customContextMenuRequested(at);
        QCOMPARE(selectedItem(), chapter->child(1));
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) popup->close();
        QVERIFY(dialog->trigger(AnimationStructureDialog::Copy));
        QFile log(temp.path() + "/runtimeLogs/GuiLog.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray recorded = log.readAll();
        QVERIFY(recorded.contains(QStringLiteral("CM  AnimationStructureDialog 0  %1 %2\n").arg(at.x()).arg(at.y()).toUtf8()));
        QVERIFY(recorded.contains("A  AnimationStructureDialog 0 37002 OnEditCopy\n"));

        select(chapter->child(0));
        QVERIFY(dialog->handleLoggedMessage(kMessageContextMenu, 0, packPoint(at.x(), at.y())));
        QCOMPARE(selectedItem(), chapter->child(1));
        QVERIFY(!QApplication::activePopupWidget());
        dialog->selectLogged(0);
        QCOMPARE(selectedItem(), static_cast<AnimationAtom*>(rootChapter().child(0)));
        clipboard().clear();
        QVERIFY(dialog->handleLoggedMessage(kMessageCommand, AnimationStructureDialog::kLoggedEntryFirstId +
                                                                 AnimationStructureDialog::Copy, 0));
        QCOMPARE(clipboard().size(), std::size_t(1));
        dialog.reset();
        ActionLogger::instance().reset();
    }

private:
    QTemporaryDir temp;
    HeadlessPlatform platform;
    std::unique_ptr<GuideHost> host;
    std::unique_ptr<AnimationStructureDialog> dialog;
    AnimationGroup* chapter = nullptr;
};

QTEST_MAIN(AnimationStructureDialogTest)
#include "animation_structure_dialog_test.moc"
