// The assembly structure editor under the offscreen platform, on the example guide: the tree
// shows the scene and the workparts, a click makes the workpart, the menus run the command
// table's rows (questions answered by the test), Attach To Group waits for the next pick, and
// the editor takes part in the window registry.
#include "ui/assembly_structure_dialog.h"

#include <QAction>
#include <QMenu>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>

#include "animation/animation_group.h"
#include "authoring/action_logger.h"
#include "authoring/assembly_operations.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "ui/qt_platform.h"
#include "ui/texture_window.h"

using namespace kinemo;

namespace {

// A CommandHost that opens the example guide for reading into its own EngineSession when built,
// and calls discard on that session when destroyed. Each test makes its own GuideHost, so every
// test starts from a freshly opened guide. `opened` records whether the open succeeded, and tests
// check it before they use the session.
class GuideHost : public CommandHost {
public:
    GuideHost() { opened = session_.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading); }
    ~GuideHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    bool opened = false;

private:
    EngineSession session_;
};

// Looks a node up by name through findScriptNode. The error text is thrown away, so callers see
// only the returned pointer, which the tests check with QVERIFY where it matters.
Node* named(const char* name) {
    std::string error;
    return findScriptNode(name, error);
}

}  // namespace

class AssemblyStructureDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Installs one headless platform, with recording switched off, for every test in this class.
    // setPlatform receives the raw pointer and nothing here deletes it, so it stays alive for the
    // whole run.
    void initTestCase() {
        auto* headless = new HeadlessPlatform;
        headless->setRecording(false);
        setPlatform(headless);
    }

    void theTreeShowsTheSceneAndAClickMakesTheWorkpart() {
        GuideHost host;
        QVERIFY(host.opened);
        AssemblyStructureDialog dialog(host);
        // The tree holds an item for each scene node, and its text is the node's treeLabel.
        QStandardItem* cover = dialog.itemOf(named("Cover"));
        QVERIFY(cover);
        QCOMPARE(cover->text(), QString::fromStdString(named("Cover")->treeLabel()));
        // A choice without the extra flag replaces the workparts with the one node. With the flag
        // set, the node is added instead, so Cover followed by Gear leaves two workparts and two
        // selected tree indexes.
        dialog.nodeChosen(*named("Cover"), false);
        QCOMPARE(host.session().picking().workparts().nodes(), std::vector<Node*>{named("Cover")});
        dialog.nodeChosen(*named("Gear"), true);
        QCOMPARE(host.session().picking().workparts().nodes().size(), std::size_t(2));
        QCOMPARE(dialog.tree()->selectionModel()->selectedIndexes().size(), 2);
    }

    void theMenusRunTheTableAndAskFirst() {
        GuideHost host;
        AssemblyStructureDialog dialog(host);
        QStringList titles;
        for (int m = 0; m < 4; ++m) titles << dialog.menu(m)->title();
        QCOMPARE(titles, (QStringList{"Edit", "Part", "Position", "Appearance"}));
        QVERIFY(dialog.action(CommandId::AssemblyOptimizeParts));
        dialog.nodeChosen(*named("Cover"), false);
        QString asked;
        // The dialog asks its questions through this replaceable hook. The test records the title
        // and the value offered, expecting "Rename Part|Cover", and answers "Hood", which becomes
        // the part's new name.
        dialog.askText = [&](const QString& title, const QString&, const QString& value) -> std::optional<QString> {
            asked = title + "|" + value;
            return QString("Hood");
        };
        dialog.action(CommandId::AssemblyRename)->trigger();
        QCOMPARE(asked, QString("Rename Part|Cover"));
        QVERIFY(named("Hood"));
        // The rename goes onto the undo stack, and the stack's undo label carries the command's
        // name.
        QCOMPARE(QString::fromStdString(undoStack().undoLabel()), QString("Undo Rename"));
        // A cancelled question changes nothing.
        dialog.askText = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };
        // An empty optional from askText counts as Cancel. trigger then returns false, and the
        // stack's size shows that nothing was pushed.
        const std::size_t entries = undoStack().size();
        QVERIFY(!dialog.trigger(CommandId::AssemblyChangeScale));
        QCOMPARE(undoStack().size(), entries);
        // Deleting a part that steps use asks about the steps; Cancel keeps them.
        dialog.nodeChosen(*named("Screw1"), false);
        const std::size_t steps = stepsInvolving(*named("Screw1")).size();
        QVERIFY(steps > 0);
        std::string question;
        dialog.confirm = [&](const std::string& q) {
            question = q;
            return false;
        };
        // The pointer is taken before the delete, so it can still be handed to stepsInvolving and
        // itemOf after the node has left the tree.
        Node* screw = named("Screw1");
        // The confirm hook answers false. The command still reports success and removes the tree
        // item, yet the number of steps using Screw1 is unchanged. The question text must name the
        // part.
        QVERIFY(dialog.trigger(CommandId::AssemblyDeletePart));
        QVERIFY(question.find("Screw1") != std::string::npos);
        QCOMPARE(stepsInvolving(*screw).size(), steps);
        QVERIFY(!dialog.itemOf(screw));
    }

    void attachWaitsForTheNextNodeChosen() {
        GuideHost host;
        AssemblyStructureDialog dialog(host);
        Node* screw = named("Screw2");
        dialog.nodeChosen(*screw, false);
        // With Screw2 as the workpart, Attach To Group does not move anything yet. It leaves the
        // dialog waiting, retitled, and installed as the picking handler.
        QVERIFY(dialog.trigger(CommandId::AssemblyAttachToGroup));
        QVERIFY(dialog.attachPending());
        QCOMPARE(dialog.windowTitle(), QString("Select a Group"));
        QCOMPARE(host.session().picking().handler(), static_cast<PickHandler*>(&dialog));
        // The next node chosen is taken as the target group. Screw2 becomes Housing's child,
        // Housing becomes the only workpart, the handler is cleared, and Screw2's tree item moves
        // under Housing's item.
        dialog.nodeChosen(*named("Housing"), false);
        QVERIFY(!dialog.attachPending());
        QCOMPARE(screw->parent(), named("Housing"));
        QCOMPARE(host.session().picking().workparts().nodes(), std::vector<Node*>{named("Housing")});
        QVERIFY(host.session().picking().handler() == nullptr);
        QCOMPARE(dialog.itemOf(screw)->parent(), dialog.itemOf(named("Housing")));
    }

    void theTextureWindowShowsItsChangesAtOnceAndCancelTakesThemBack() {
        GuideHost host;
        auto* housing = named("Housing")->asGroupNode();
        const std::size_t entries = undoStack().size();
        {
            // Each TextureWindow lives in its own block, so it is destroyed before the checks that
            // follow. Setting the mapping and file applies a texture to Housing's first shape at
            // once. reject removes it again and leaves the undo stack at its earlier size.
            TextureWindow window(host.session(), *housing);
            QCOMPARE(window.windowTitle(), QString("Edit Texture"));
            window.setMapping("z-Projection");
            window.setFile(QString(KINEMO_TEST_DATA) + "/geometry/grey_16x9.jpg");
            auto* shape = housing->child(0)->asShapeNode();
            QVERIFY(shape->appearance().texture());
            window.reject();
            QVERIFY(!shape->appearance().texture());
        }
        QCOMPARE(undoStack().size(), entries);
        {
            TextureWindow window(host.session(), *housing);
            window.setFile(QString(KINEMO_TEST_DATA) + "/geometry/grey_16x9.jpg");
            // accept keeps the texture and pushes one "Change Texture" entry. Undoing through the
            // session removes the texture again.
            window.accept();
        }
        QCOMPARE(QString::fromStdString(undoStack().undoLabel()), QString("Undo Change Texture"));
        QVERIFY(housing->child(0)->asShapeNode()->appearance().texture());
        host.session().undo();
        QVERIFY(!housing->child(0)->asShapeNode()->appearance().texture());
    }

    void theEditorTakesPartInTheWindowRegistry() {
        GuideHost host;
        // The logger is reset first, so only this dialog can be found. Building the dialog
        // registers it at index 0 under its class name, and deleting it removes the entry. The
        // dialog is made on the heap so the test controls exactly when it is deleted.
        ActionLogger::instance().reset();
        auto* dialog = new AssemblyStructureDialog(host);
        QCOMPARE(ActionLogger::instance().findGui(0, "AssemblyStructureDialog"), dialog);
        delete dialog;
        QVERIFY(ActionLogger::instance().findGui(0, "AssemblyStructureDialog") == nullptr);
    }
};

QTEST_MAIN(AssemblyStructureDialogTest)
#include "assembly_structure_dialog_test.moc"
