// The step editors' windows under the offscreen platform, on a document of parts: the composer
// window and its kind windows shape, preview, commit and cancel as the author expects; the colour
// window clamps its fields; the viewpoint list renames and removes; the structure editor opens
// them all; every window registers with the action log.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "animation/animation_group.h"
#include "animation/colour_steps.h"
#include "animation/editing_selection.h"
#include "animation/move_animation.h"
#include "authoring/action_logger.h"
#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/definitions.h"
#include "core/headless_platform.h"
#include "core/messages.h"
#include "core/platform.h"
#include "core/undoable_stack.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/viewpoint.h"
#include "ui/animation_structure_dialog.h"
#include "ui/move_dialog.h"
#include "ui/qt_platform.h"
#include "ui/step_editor_dialogs.h"

using namespace kinemo;

namespace {

class PartsHost : public CommandHost {
public:
    explicit PartsHost(const char* path) { opened = session_.open(path, EngineSession::OpenFor::Reading); }
    ~PartsHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    bool opened = false;

private:
    EngineSession session_;
};

GroupNode* part(const char* name) {
    std::string error;
    Node* node = findScriptNode(name, error);
    return node ? node->asGroupNode() : nullptr;
}

void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->editingFinished();
}

std::array<float, 3> translationOf(GroupNode* g) {
    const float* t = g->currentTransform.translation();
    return {t[0], t[1], t[2]};
}

}  // namespace

class StepEditorWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", temp.path().toUtf8());
        initSettingsFiles(temp.path().toStdString());
        openLogFile("step_editors_test_Log.txt");
        setPlatform(&platform);
    }
    void cleanupTestCase() {
        setPlatform(nullptr);
        closeLogFile();
    }
    void init() {
        host = std::make_unique<PartsHost>(KINEMO_COMPOSER_PARTS);
        QVERIFY(host->opened);
        tilted = part("Tilted");
        QVERIFY(tilted);
        QVERIFY(host->session().picking().workparts().select(*tilted, false));
    }
    void cleanup() {
        structure.reset();
        host.reset();
        platform.clearRecords();
    }

    // A move and a turn composed in their windows become one move step of two sub-steps.
    void composerWindowsAddOneStepOfTheSubStepsShaped() {
        structure = std::make_unique<AnimationStructureDialog>(*host);
        QVERIFY(structure->trigger(AnimationStructureDialog::AddMove));
        MoveDialog* composer = structure->moveDialog();
        QVERIFY(composer);
        QVERIFY(ActionLogger::instance().instanceNumber(composer) >= 0);
        const auto start = translationOf(tilted);

        MotionKindDialog* move = composer->addMotion(MotionKind::Translation);
        QVERIFY(move);
        QCOMPARE(QString::fromStdString(move->loggedClassName()), QString("TranslationAnimationDialog"));
        QVERIFY(!move->okEnabled());  // distance 0 at first
        type(move->directionFields().x, "0");
        type(move->directionFields().z, "1");
        type(move->amountField(), "10");
        QVERIFY(move->okEnabled());
        QVERIFY(std::fabs(translationOf(tilted)[2] - (start[2] + 10)) < 1e-3);  // shown at its end
        QVERIFY(!composer->addMotion(MotionKind::Rotation));                    // one kind window at a time
        move->ok();
        QCOMPARE(composer->subSteps()->count(), 1);

        MotionKindDialog* turn = composer->addMotion(MotionKind::Rotation);
        type(turn->amountField(), "200000");  // the box says so, and the angle is capped
        QCOMPARE(turn->amountField()->text(), QString("100000"));
        type(turn->amountField(), "0");
        QVERIFY(!turn->okEnabled());
        QCOMPARE(turn->errorText(), QString("Angle must NOT be 0"));
        type(turn->amountField(), "90");
        turn->instantButton()->setChecked(true);
        QVERIFY(turn->okEnabled());
        turn->ok();
        QCOMPARE(composer->subSteps()->count(), 2);
        QVERIFY(composer->ok());
        QCOMPARE(undoStack().size(), std::size_t(1));
        auto* step = dynamic_cast<MoveAnimationObject*>(selectedItem());
        QVERIFY(step);
        QCOMPARE(int(step->moveCount()), 2);
        QVERIFY(step->move(1)->speed > kInstantSpeed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(structure->moveDialog(), nullptr);
        QVERIFY(structure->entryEnabled(AnimationStructureDialog::AddMove));
    }

    // "Edit Step" on a move step opens the composer on it; its OK replaces the step.
    void editStepOpensTheComposerOnTheSelectedMoveStep() {
        QCOMPARE(runEditScript(*host, "add-move 1 0 0 1", "t").status, 0);
        auto* step = dynamic_cast<MoveAnimationObject*>(selectedItem());
        QVERIFY(step);
        structure = std::make_unique<AnimationStructureDialog>(*host);
        QVERIFY(structure->entryEnabled(AnimationStructureDialog::EditItem));
        QVERIFY(structure->trigger(AnimationStructureDialog::EditItem));
        MoveDialog* composer = structure->moveDialog();
        QVERIFY(composer);
        QVERIFY(composer->composer().editing());
        QCOMPARE(composer->subSteps()->count(), 1);
        composer->removeLast();
        QVERIFY(!composer->ok());  // "No moves": an empty step is never committed
        MotionKindDialog* scale = composer->addMotion(MotionKind::Scale);
        QVERIFY(!scale->okEnabled());  // factors of 1 change nothing
        type(scale->factorFields().x, "2");
        QVERIFY(scale->okEnabled());
        scale->ok();
        QVERIFY(composer->ok());
        QCOMPARE(undoStack().undoLabel(), std::string("Undo Edit Move Step"));
        QVERIFY(!step->isUsed());
    }

    // Cancelling the composer after editing the last sub-step leaves the part where it was.
    void cancelAfterEditingTheLastSubStepRestoresThePose() {
        std::string refusal;
        auto composer = std::make_unique<MoveDialog>(
            host->session(), MoveComposer::compose(host->session(), {tilted}, refusal), nullptr);
        const auto start = translationOf(tilted);
        MotionKindDialog* move = composer->addMotion(MotionKind::Translation);
        type(move->amountField(), "4");
        move->ok();
        const auto end = translationOf(tilted);
        MotionKindDialog* again = composer->editLast();
        QVERIFY(again);
        QCOMPARE(again->amountField()->text(), QString("4"));
        type(again->amountField(), "9");  // the copy is shaped from the last sub-step's start
        QVERIFY(std::fabs(translationOf(tilted)[0] - (start[0] + 9)) < 1e-3);
        again->cancel();
        QCOMPARE(translationOf(tilted), end);  // the container's end again after Cancel
        composer->removeLast();
        composer->removeLast();  // "No more steps to remove"
        QVERIFY(!platform.records().empty());
        composer->cancel();
        QCOMPARE(translationOf(tilted), start);
        QCOMPARE(undoStack().size(), std::size_t(0));
    }

    void colourWindowClampsFieldsAndAddsTheStepOnce() {
        std::string refusal;
        auto editor = ColourEditor::forNewStep(host->session(), std::make_unique<BlinkAnimationAtom>(nullptr, true),
                                               {tilted}, refusal);
        QVERIFY(editor);
        auto* window = new ColorPickDialog(std::move(editor), nullptr);
        QCOMPARE(window->windowTitle(), QString("Edit Color Of Tilted"));
        type(window->field(0), "300");
        type(window->field(1), "-5");
        type(window->field(2), "abc");
        QCOMPARE(window->field(0)->text(), QString("255"));
        QCOMPARE(window->field(1)->text(), QString("0"));
        QCOMPARE(window->field(2)->text(), QString("153"));  // not a number: as it was
        window->askNumber = [](const QString&, const QString&, const QString&) { return 2.6; };
        window->chooseEntry(5);
        QCOMPARE(window->entries()->itemText(5), QString("Set Blink Count (3)"));
        QVERIFY(window->ok());
        QCOMPARE(undoStack().size(), std::size_t(1));
        auto* blink = dynamic_cast<BlinkAnimationAtom*>(selectedItem());
        QVERIFY(blink);
        QCOMPARE(blink->numCycle, 3);
        QCOMPARE(blink->parentChapter()->childCount(), std::size_t(1));
    }

    void viewpointWindowsMakeListRenameAndRemoveViewpoints() {
        auto* window = new ViewpointDialog(ViewpointEditor::forNew(host->session(), tilted, true), nullptr);
        QVERIFY(window->withWorkpartButton()->isEnabled());
        QCOMPARE(window->nameField()->text(), QString("New ViewPoint"));
        window->withWorkpartButton()->setChecked(true);
        window->nameField()->setText("Close up");
        type(window->durationField(), "-3");
        QCOMPARE(window->durationField()->text(), QString("  0.00"));
        QVERIFY(window->ok());
        QCOMPARE(listedViewpoints().size(), std::size_t(1));
        QCOMPARE(listedViewpoints().front()->parent(), static_cast<GroupNode*>(tilted));
        QCOMPARE(runEditScript(*host, "add-viewpoint Spare", "t").status, 0);

        ViewpointListWindow* list = ViewpointListWindow::open(host->session(), nullptr);
        QCOMPARE(list->list()->count(), 2);
        QCOMPARE(list->list()->item(0)->text(), QString("Close up(*)"));
        QVERIFY(!list->removeSelected());  // flown to
        list->selectRow(1);
        list->rename("Overview");
        QCOMPARE(list->list()->item(1)->text(), QString("Overview"));
        QVERIFY(list->removeSelected());
        QCOMPARE(list->list()->count(), 1);
        QCOMPARE(undoStack().undoLabel(), std::string("Undo Remove Viewpoint"));
        // A second list closes the first.
        QPointer<ViewpointListWindow> first(list);
        ViewpointListWindow* second = ViewpointListWindow::open(host->session(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QTemporaryDir temp;
    HeadlessPlatform platform;
    std::unique_ptr<PartsHost> host;
    std::unique_ptr<AnimationStructureDialog> structure;
    GroupNode* tilted = nullptr;
};

QTEST_MAIN(StepEditorWindowsTest)
#include "step_editor_windows_test.moc"
