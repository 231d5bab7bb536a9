#include "ui/animation_structure_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "animation/animation_group.h"
#include "animation/editing_selection.h"
#include "animation/stop_pause_steps.h"
#include "animation/text_step.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "authoring/replace_by_workpart.h"
#include "authoring/structure_editor.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "scene/node.h"
#include "text/translator.h"
#include "ui/qt_platform.h"
#include "ui/rich_text_dialog.h"
#include "ui/value_window.h"
#include "authoring/action_records.h"
#include "ui/move_dialog.h"
#include "ui/qt_platform.h"
#include "ui/step_editor_dialogs.h"
#include "animation/colour_steps.h"
#include "animation/move_animation.h"
#include "animation/viewpoint_step.h"
#include "authoring/colour_editor.h"
#include "authoring/move_composer.h"
#include "authoring/viewpoint_editor.h"

namespace kinemo {

namespace {

constexpr int kAtomRole = Qt::UserRole + 1;

struct EntryRow {
    const char* label;
    const char* actionName;  // "" for an entry the action log does not name
    CommandId command;       // Count: the entry picks its command by the selected item, or has none yet
};

// In Entry order. The labels and action names are the editor's own; the commands are the table's.
constexpr EntryRow kEntries[] = {
    {"New Animation Group", "OnEditNewAnimationGroup", CommandId::StructureNewChapter},
    {"Cut", "OnEditCut", CommandId::StructureCut},
    {"Copy", "OnEditCopy", CommandId::StructureCopy},
    {"Paste", "OnEditPaste", CommandId::StructurePaste},
    {"Move 1 Up", "OnEditMove1up", CommandId::StructureMoveUp},
    {"Move 1 Down", "OnEditMove1down", CommandId::StructureMoveDown},
    {"Edit Step", "OnEditEditStepOrGroup", CommandId::Count},
    {"Run Simultaneously", "OnRunSequentially", CommandId::StructureRunSimultaneously},
    // Acts on the selected steps, which the table's row (for scripts, by node) cannot name.
    {"Replace Animated Object by Workpart", "", CommandId::EditReplaceByWorkpart},
    {"Delete", "OnEditDelete", CommandId::StructureDelete},
    {"Edit Viewpoints", "OnEditEditviewpoints", CommandId::Count},
    {"Update Visibility On Selection", "OnUpdateVisibility", CommandId::StructureUpdateVisibility},
    {"Stop", "", CommandId::StructureAddStop},
    {"Pause", "", CommandId::StructureAddPause},
    {"Text", "", CommandId::StructureAddText},
    {"Appear", "", CommandId::StructureAddAppear},
    {"Disappear", "", CommandId::StructureAddDisappear},
    // The step editors' windows; their scripts' rows take world values instead.
    {"Move", "OnAddMove", CommandId::Count},
    {"Color", "OnAddColor", CommandId::Count},
    {"Blink", "OnAddBlink", CommandId::Count},
    {"Viewpoint", "OnAddViewpoint", CommandId::Count},
};
static_assert(std::size(kEntries) == AnimationStructureDialog::EntryCount, "one row per entry");

AnimationAtom* atomOf(const QModelIndex& index) {
    return reinterpret_cast<AnimationAtom*>(index.data(kAtomRole).value<quintptr>());
}

// The command that edits item, with the prompt that asks for its new value; none for kinds the
// editor cannot edit here.
struct ItemEdit {
    CommandId command;
    QString title;
    QString prompt;
    QString value;
};

std::optional<ItemEdit> itemEdit(AnimationAtom* item) {
    if (!item) return std::nullopt;
    if (AnimationGroup* chapter = item->asAnimationGroup())
        return ItemEdit{CommandId::StructureRenameChapter, "Edit Group", "Edit Group", toQt(chapter->getName())};
    if (auto* pause = dynamic_cast<PauseAnimationObject*>(item))
        return ItemEdit{CommandId::StructureEditPause, "Edit Pause Step", kPauseQuestion,
                        QString::number(pause->delay())};
    if (item->kindMask() == KindText)
        return ItemEdit{CommandId::StructureEditText, "Edit Text Step", "Text", QString()};
    return std::nullopt;
}

}  // namespace

AnimationStructureDialog::AnimationStructureDialog(CommandHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("AnimationStructureDialog");
    setWindowTitle(tr("Animation Structure"));
    askText = [this](const QString& title, const QString& prompt, const QString& value) -> std::optional<QString> {
        return askValue(this, title, prompt, value);
    };

    askMarkup = [this](const QString& title, const std::string& markup) { return RichTextDialog::edit(this, title, markup); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    editMenu_ = menuBar_->addMenu(tr("Edit"));
    editMenu_->setObjectName("structureEditMenu");
    toolBar_ = new QToolBar(this);
    layout->addWidget(toolBar_);
    tree_ = new QTreeView(this);
    tree_->setObjectName("structureTree");
    model_ = new QStandardItemModel(this);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->installEventFilter(this);
    layout->addWidget(tree_, 1);
    visibilityBox_ = new QCheckBox(tr("Update Visibility On Selection"), this);
    visibilityBox_->setObjectName("updateVisibilityBox");
    layout->addWidget(visibilityBox_);
    buildEntries();

    connect(tree_, &QTreeView::customContextMenuRequested, this, &AnimationStructureDialog::showContextMenu);
    connect(visibilityBox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (syncing_) return;
        logAction(UpdateVisibility);
        toggleVisibilityUpdate(checked);
    });
    connect(editMenu_, &QMenu::aboutToShow, this, &AnimationStructureDialog::updateEntries);

    // Selections made elsewhere (a script line, an edit selecting what it made) show in the tree.
    animationState().stepSelected = [this](AnimationAtom*) {
        if (!syncing_) showEngineSelection();
    };
    ActionLogger::instance().registerDialog(this);
    refresh();
}

AnimationStructureDialog::~AnimationStructureDialog() {
    // An editor window still open goes with its parent later: it must not call back into this one.
    if (stepEditor_) disconnect(stepEditor_, nullptr, this, nullptr);
    animationState().stepSelected = {};
    ActionLogger::instance().unRegisterDialog(this);
}

void AnimationStructureDialog::buildEntries() {
    for (int e = 0; e < EntryCount; ++e) {
        const Entry entry = Entry(e);
        auto* action = new QAction(tr(kEntries[e].label), this);
        action->setObjectName(QString("structure_") + QString::number(e));
        actions_[e] = action;
        if (entry == UpdateVisibility) {
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this](bool checked) { visibilityBox_->setChecked(checked); });
        } else {
            connect(action, &QAction::triggered, this, [this, entry] { trigger(entry); });
        }
        if (entry >= AddStop) {
            toolBar_->addAction(action);
            continue;
        }
        if (entry == Delete || entry == EditViewpoints) editMenu_->addSeparator();
        editMenu_->addAction(action);
    }
    actions_[Cut]->setShortcut(QKeySequence("Ctrl+X"));
    actions_[Copy]->setShortcut(QKeySequence("Ctrl+C"));
    actions_[Paste]->setShortcut(QKeySequence("Ctrl+V"));
    for (QAction* a : actions_) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({actions_[Cut], actions_[Copy], actions_[Paste]});
}

void AnimationStructureDialog::refresh() {
    syncing_ = true;
    model_->clear();
    rows_.clear();
    if (host_.session().hasDocument()) {
        AnimationGroup& root = rootChapter();
        for (std::size_t i = 0; i < root.childCount(); ++i) addRow(model_->invisibleRootItem(), root.child(i), 0);
    }
    tree_->expandAll();
    syncing_ = false;
    showEngineSelection();
    // Rebuilt with every refresh: the model's selection model stays the same object.
    disconnect(tree_->selectionModel(), nullptr, this, nullptr);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { treeSelectionChanged(); });
    updateEntries();
}

void AnimationStructureDialog::addRow(QStandardItem* parent, AnimationAtom* atom, int depth) {
    auto* row = new QStandardItem(toQt(atom->getDisplayName()));
    row->setData(QVariant::fromValue(quintptr(atom)), kAtomRole);
    parent->appendRow(row);
    rows_.insert(atom, row);
    AnimationGroup* chapter = atom->asAnimationGroup();
    if (!chapter || depth >= AnimationGroup::kMaxSearchDepth) return;
    for (std::size_t i = 0; i < chapter->childCount(); ++i) addRow(row, chapter->child(i), depth + 1);
}

QStandardItem* AnimationStructureDialog::itemOf(const AnimationAtom* atom) const { return rows_.value(atom, nullptr); }

void AnimationStructureDialog::showEngineSelection() {
    syncing_ = true;
    QItemSelectionModel* selection = tree_->selectionModel();
    selection->clearSelection();
    QModelIndex current;
    for (AnimationAtom* atom : selectedRange())
        if (QStandardItem* item = itemOf(atom)) selection->select(item->index(), QItemSelectionModel::Select);
    if (QStandardItem* item = itemOf(selectedItem())) {
        current = item->index();
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        tree_->scrollTo(current);
    }
    syncing_ = false;
}

void AnimationStructureDialog::treeSelectionChanged() {
    if (syncing_) return;
    logTreeSelection();
    const QModelIndexList rows = tree_->selectionModel()->selectedIndexes();
    AnimationAtom* focus = atomOf(tree_->selectionModel()->currentIndex());
    if (rows.isEmpty()) {
        clearSelection();
    } else {
        if (!focus || !tree_->selectionModel()->isSelected(tree_->selectionModel()->currentIndex()))
            focus = atomOf(rows.last());
        AnimationGroup* chapter = focus->parentChapter();
        long first = focus->indexInParent(), last = first;
        bool oneChapter = chapter != nullptr;
        for (const QModelIndex& row : rows) {
            AnimationAtom* atom = atomOf(row);
            if (!atom || atom->parentChapter() != chapter) {
                oneChapter = false;
                break;
            }
            first = std::min(first, atom->indexInParent());
            last = std::max(last, atom->indexInParent());
        }
        if (rows.size() == 1 || !oneChapter) {
            if (!oneChapter) reportMessage("Cannot select across multiple animation groups", 0, true);
            select(focus, false);
        } else {
            // The focus is the selected item: the range runs from the far end to it.
            const long at = focus->indexInParent();
            selectRange(*chapter, std::int32_t(at == first ? last : first), std::int32_t(at));
        }
        if (AnimationAtom* item = selectedItem())
            host_.session().changeScene([item] {
                if (animationState().updateVisibilityOnSelection || item->asAnimationGroup() == nullptr) {
                    AnimationGroup* parent = item->parentChapter();
                    if (parent && parent->hasTimeline() && parent->startEntryIndex(item) >= 0)
                        parent->runToAtom(
                            item, animationState().updateVisibilityOnSelection ? KindAll : KindAll & ~KindVisibility);
                }
            });
    }
    showEngineSelection();
    updateEntries();
}

bool AnimationStructureDialog::entryEnabled(Entry entry) const {
    if (!host_.session().hasDocument()) return false;
    AnimationAtom* item = selectedItem();
    switch (entry) {
        case EditItem: {
            const std::optional<ItemEdit> edit = itemEdit(item);
            return edit.has_value() || dynamic_cast<MoveAnimationObject*>(item) ||
                   dynamic_cast<ColorAnimationObject*>(item) || dynamic_cast<ViewpointAnimationObject*>(item);
        }
        case UpdateVisibility:
        case EditViewpoints:
            return true;
        case AddMove:
        case AddColour:
        case AddBlink:
        case AddViewpoint:
            return !stepEditor_;
        default:
            break;
    }
    if (kEntries[entry].command == CommandId::Count) return false;
    switch (entry) {
        case Cut:
        case Copy:
        case Delete:
        case RunSimultaneously:
        case ReplaceByWorkpart:
            return item != nullptr;
        case Paste:
            return !clipboard().empty();
        case MoveUp:
            return item && item->canMoveUp();
        case MoveDown:
            return item && item->canMoveDown();
        default:
            return true;
    }
}

void AnimationStructureDialog::updateEntries() {
    for (int e = 0; e < EntryCount; ++e) actions_[e]->setEnabled(entryEnabled(Entry(e)));
    AnimationAtom* item = selectedItem();
    actions_[EditItem]->setText(item && item->asAnimationGroup() ? tr("Edit Group Name") : tr("Edit Step"));
    actions_[RunSimultaneously]->setCheckable(true);
    actions_[RunSimultaneously]->setChecked(item && !item->dowait);
    syncing_ = true;
    actions_[UpdateVisibility]->setChecked(animationState().updateVisibilityOnSelection);
    visibilityBox_->setChecked(animationState().updateVisibilityOnSelection);
    syncing_ = false;
}

void AnimationStructureDialog::logAction(Entry entry) {
    // Entries without a name of their own are recorded under their menu action's name, so that a
    // replay repeats them too.
    std::string name = kEntries[entry].actionName;
    const CommandId command = kEntries[entry].command;
    if (name.empty() && command != CommandId::Count) name = commandRow(command).objectName;
    logLine("AnimationStructureDialog: " + name);
    ActionLogger::instance().logCommand(kLoggedEntryFirstId + entry, name, this);
}

bool AnimationStructureDialog::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) {
    if (message == kMessageContextMenu) {
        // The entry chosen from it is a record of its own: the menu itself is not shown again.
        long x = 0, y = 0;
        unpackPoint(second, x, y);
        selectForContextMenu(QPoint(int(x), int(y)));
        return true;
    }
    if (message != kMessageCommand || first < kLoggedEntryFirstId || first >= kLoggedEntryFirstId + EntryCount)
        return false;
    const Entry entry = Entry(first - kLoggedEntryFirstId);
    if (entry == UpdateVisibility)
        visibilityBox_->toggle();
    else
        trigger(entry);
    return true;
}

namespace {

// The rows of the tree in the order they are shown, chapters before their steps.
void collectRows(const QStandardItem* parent, std::vector<QModelIndex>& out) {
    for (int i = 0; i < parent->rowCount(); ++i) {
        const QStandardItem* row = parent->child(i);
        out.push_back(row->index());
        collectRows(row, out);
    }
}

}  // namespace

void AnimationStructureDialog::selectLogged(std::intptr_t value) {
    std::vector<QModelIndex> rows;
    collectRows(model_->invisibleRootItem(), rows);
    if (value < 0 || std::size_t(value) >= rows.size()) {
        logLine(formatC("AnimationStructureDialog: no row %ld to select", long(value)));
        return;
    }
    tree_->selectionModel()->setCurrentIndex(rows[std::size_t(value)], QItemSelectionModel::ClearAndSelect);
}

void AnimationStructureDialog::logTreeSelection() {
    const QModelIndex current = tree_->selectionModel()->currentIndex();
    std::vector<QModelIndex> rows;
    collectRows(model_->invisibleRootItem(), rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == current) ActionLogger::instance().logSelection(this, long(i));
}

bool AnimationStructureDialog::runEntryCommand(CommandId command, const CommandArguments& arguments) {
    return showOutcome(runCommand(host_, command, arguments));
}

bool AnimationStructureDialog::showOutcome(const CommandOutcome& outcome) {
    refresh();
    if (outcome.status == CommandStatus::Done) return true;
    if (!outcome.message.empty())
        platform().showMessageBox(
            {outcome.message, "Animation Structure", MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok});
    return false;
}

bool AnimationStructureDialog::trigger(Entry entry) {
    updateEntries();
    if (!entryEnabled(entry)) return false;
    logAction(entry);
    switch (entry) {
        case UpdateVisibility:
            visibilityBox_->setChecked(!visibilityBox_->isChecked());
            return true;
        case AddStop:
            // The author answers the question of the overhang; a script cannot.
            return showOutcome(addStop(host_.session(), StopQuestion::Ask));
        case NewGroup: {
            const auto title = askText(tr("New Animation Group"), toQt(kNewChapterQuestion), toQt(kNewChapterDefault));
            return title && runEntryCommand(CommandId::StructureNewChapter, {fromQt(*title)});
        }
        case EditItem: {
            // Text steps are edited as formatted texts, in the current language.
            if (auto* step = dynamic_cast<TextAnimationObject*>(selectedItem())) {
                const TranslatedText* text = step->findText(Translator::currentLanguage());
                const auto markup = askMarkup(tr("Edit Text Step"), text ? text->text() : std::string());
                return markup && runEntryCommand(CommandId::StructureEditText, {*markup});
            }
            const std::optional<ItemEdit> edit = itemEdit(selectedItem());
            if (!edit) return openStepEditor(entry, selectedItem());
            const auto value = askText(edit->title, edit->prompt, edit->value);
            return value && runEntryCommand(edit->command, {fromQt(*value)});
        }
        case AddMove:
        case AddColour:
        case AddBlink:
        case AddViewpoint:
            return openStepEditor(entry, nullptr);
        case EditViewpoints:
            ViewpointListWindow::open(host_.session(), window());
            return true;
        case AddPause: {
            const auto ms = askText(tr("Pause"), toQt(kPauseQuestion), toQt(kPauseDefault));
            return ms && runEntryCommand(CommandId::StructureAddPause, {fromQt(*ms)});
        }
        case AddText: {
            const auto markup = askMarkup(tr("Text"), std::string());
            return markup && runEntryCommand(CommandId::StructureAddText, {*markup});
        }
        case AddAppear:
        case AddDisappear: {
            // The workparts go to the row by id, since names need not be unique; with none the row
            // refuses with its own message.
            CommandArguments parts;
            for (const Node* node : host_.session().picking().workparts().nodes())
                parts.push_back(std::to_string(node->id()));
            return runEntryCommand(kEntries[entry].command, parts);
        }
        case ReplaceByWorkpart: {
            std::string refusal;
            const std::vector<AnimationAtom*> range = selectedRange();
            host_.session().changeScene([&] {
                refusal = replaceAnimatedObjectByWorkpart(range, host_.session().picking().workparts(),
                                                          host_.session().undoStack());
            });
            if (refusal.empty()) return showOutcome({});
            return showOutcome({CommandStatus::Refused, refusal});
        }
        default:
            return runEntryCommand(kEntries[entry].command, {});
    }
}

MoveDialog* AnimationStructureDialog::moveDialog() const { return qobject_cast<MoveDialog*>(stepEditor_.data()); }

QDialog* AnimationStructureDialog::stepEditor() const { return stepEditor_.data(); }

void AnimationStructureDialog::showRefusal(const std::string& message) {
    platform().showMessageBox({message, "Animation Structure", MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok});
}

bool AnimationStructureDialog::openStepEditor(Entry entry, AnimationAtom* edited) {
    if (stepEditor_) {
        stepEditor_->raise();
        return false;
    }
    EngineSession& session = host_.session();
    const std::vector<Node*>& workparts = session.picking().workparts().nodes();
    std::string refusal;
    QDialog* opened = nullptr;
    if (auto* move = dynamic_cast<MoveAnimationObject*>(edited)) {
        if (auto composer = MoveComposer::edit(session, *move, refusal))
            opened = new MoveDialog(session, std::move(composer), window());
    } else if (auto* colour = dynamic_cast<ColorAnimationObject*>(edited)) {
        if (auto editor = ColourEditor::forEdit(session, *colour, refusal))
            opened = new ColorPickDialog(std::move(editor), window());
    } else if (auto* flight = dynamic_cast<ViewpointAnimationObject*>(edited)) {
        if (auto editor = ViewpointEditor::forEdit(session, *flight, refusal))
            opened = new ViewpointDialog(std::move(editor), window());
    } else if (entry == AddMove) {
        if (auto composer = MoveComposer::compose(session, workparts, refusal))
            opened = new MoveDialog(session, std::move(composer), window());
    } else if (entry == AddColour || entry == AddBlink) {
        std::unique_ptr<ColorAnimationObject> step;
        if (entry == AddBlink)
            step = std::make_unique<BlinkAnimationAtom>(nullptr, true);
        else
            step = std::make_unique<ColorAnimationObject>(nullptr, true);
        if (auto editor = ColourEditor::forNewStep(session, std::move(step), workparts, refusal))
            opened = new ColorPickDialog(std::move(editor), window());
    } else if (entry == AddViewpoint) {
        opened = new ViewpointDialog(
            ViewpointEditor::forNew(session, workparts.empty() ? nullptr : workparts.front(), true), window());
    }
    if (!opened) {
        showRefusal(refusal.empty() ? "Can't edit" : refusal);
        return false;
    }
    stepEditor_ = opened;
    connect(opened, &QObject::destroyed, this, [this] {
        stepEditor_ = nullptr;
        refresh();
        updateEntries();
    });
    opened->show();
    updateEntries();
    return true;
}

void AnimationStructureDialog::toggleVisibilityUpdate(bool checked) {
    if (animationState().updateVisibilityOnSelection != checked)
        showOutcome(runCommand(host_, CommandId::StructureUpdateVisibility));
    tree_->setFocus();
}

QMenu* AnimationStructureDialog::contextMenuFor(AnimationAtom* item) {
    updateEntries();
    auto* menu = new QMenu(this);
    const bool chapter = item && item->asAnimationGroup();
    const bool reference = item && item->referencedChapter();
    auto entry = [&](Entry e) { menu->addAction(actions_[e]); };
    // Entries of the resource with no action here are shown disabled, as the menus have them.
    auto inert = [&](const char* label) { menu->addAction(tr(label))->setEnabled(false); };
    if (chapter) {
        entry(NewGroup);
        inert("New Animation Subgroup");
        menu->addSeparator();
    }
    entry(Cut);
    entry(Copy);
    entry(Paste);
    inert("Paste In Reversed Order");
    entry(Delete);
    menu->addSeparator();
    entry(MoveUp);
    entry(MoveDown);
    entry(EditItem);
    if (reference) entry(RunSimultaneously);
    inert("Show Runtime");
    if (chapter) {
        QAction* use = menu->addAction(tr("Use in Chapterlist"));
        use->setCheckable(true);
        use->setChecked(item->asAnimationGroup()->displayInChapter);
        use->setEnabled(false);
        menu->addSeparator();
        entry(EditViewpoints);
    }
    return menu;
}

void AnimationStructureDialog::selectForContextMenu(const QPoint& position) {
    const QModelIndex index = tree_->indexAt(position);
    AnimationAtom* item = atomOf(index);
    if (item && !tree_->selectionModel()->isSelected(index))
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void AnimationStructureDialog::showContextMenu(const QPoint& position) {
    ActionLogger::instance().logContextMenu(this, position.x(), position.y());
    selectForContextMenu(position);
    QMenu* menu = contextMenuFor(selectedItem());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(tree_->viewport()->mapToGlobal(position));
}

bool AnimationStructureDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        std::optional<Entry> entry;
        if (key->text() == "." && key->modifiers() == Qt::NoModifier) entry = Delete;
        if (key->modifiers() == Qt::ControlModifier) {
            if (key->key() == Qt::Key_X) entry = Cut;
            if (key->key() == Qt::Key_C) entry = Copy;
            if (key->key() == Qt::Key_V) entry = Paste;
        }
        if (entry) {
            // Only as the editor's Edit menu would allow it.
            trigger(*entry);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kinemo
