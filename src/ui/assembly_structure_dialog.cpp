/*
 * Builds the assembly structure editor: four menus of command entries and a tree that mirrors the
 * scene graph of the session's document. Every menu and context entry calls trigger with its
 * command id, which asks for any input through the replaceable askText, askPartFile and confirm
 * callbacks and then runs a table command or an assembly operation. Each outcome passes through
 * show, which rebuilds the tree with refresh; refresh then calls showWorkparts to copy the
 * picking's workpart selection into the tree. Clicks in the tree go to nodeChosen, which either
 * changes the workpart selection or, while an attach is pending, ends the attach on the chosen
 * group. Attach mode starts in trigger, makes the dialog the picking handler so 3D picks arrive
 * through onPick, and is ended by endAttach, which the destructor also calls.
 */
#include "ui/assembly_structure_dialog.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "authoring/assembly_commands.h"
#include "authoring/assembly_operations.h"
#include "authoring/engine_session.h"
#include "authoring/picking.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "geometry/face_object.h"
#include "geometry/shape_node.h"
#include "scene/group_node.h"
#include "scene/scene.h"
#include "ui/qt_platform.h"
#include "ui/texture_window.h"

namespace kinemo {

namespace {

// Role under which each tree row keeps its node's address as a quintptr; nodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;
using enum CommandId;

// The menus in order; Count stands for a separator.
constexpr CommandId kEditMenu[] = {
    AssemblyRename,       AssemblyNewChildrenGroup, AssemblyAttachToGroup,   AssemblyFindByName,       Count,
    AssemblyDeleteByName, AssemblyTrimNodesByName,  AssemblyTrimNonameNodes, AssemblyTrimTreeStructure};
// The Part menu has two separators, so its entries fall into three blocks.
constexpr CommandId kPartMenu[] = {
    AssemblyAddPart,       AssemblyDeletePart,  AssemblySubstitutePart,      AssemblySubstituteByName, Count,
    AssemblyOptimizeParts, AssemblyMergeLeaves, AssemblyCorrectOrientations, AssemblyReducePolygons,   Count,
    AssemblyClone,         AssemblySplitPart,   AssemblyAddViewpoint};
// Position entries before the separator, scale entries after it.
constexpr CommandId kPositionMenu[] = {
    AssemblyChangePosition, AssemblyChangeRotation, AssemblyChangeCenter, Count,
    AssemblyChangeScale,    AssemblyChangeXScale,   AssemblyChangeYScale, AssemblyChangeZScale};
constexpr CommandId kAppearanceMenu[] = {AssemblyShow, AssemblyHide,      AssemblyShowWorkpartOnly,
                                         Count,        AssemblySetSolid,  AssemblySetNotSolid,
                                         Count,        AssemblySetTexture};
// The context menu shows the same QAction objects as the menu bar, so its entries share their
// enabled state.
constexpr CommandId kContextMenu[] = {AssemblyShow,      AssemblyHide,          AssemblyShowWorkpartOnly, Count,
                                      AssemblyRename,    AssemblyAttachToGroup, AssemblyNewChildrenGroup, Count,
                                      AssemblyDeletePart};
// Indexed like the lists in the constructor's loop, and also used in the menus' object names, e.g.
// "assemblyPartMenu".
constexpr const char* kMenuTitles[] = {"Edit", "Part", "Position", "Appearance"};

// Depth-first search in child order: the node itself when it is a shape, else the first shape
// found below it; null for a group with no shape anywhere below it.
ShapeNode* firstShapeBelow(Node& node) {
    if (ShapeNode* s = node.asShapeNode()) return s;
    if (GroupNode* g = node.asGroupNode())
        for (std::size_t i = 0; i < g->childCount(); ++i)
            if (ShapeNode* s = firstShapeBelow(*g->child(i))) return s;
    return nullptr;
}

// An index outside any row carries no data, so the value is 0 and the result is null, which every
// caller checks.
Node* nodeOf(const QModelIndex& index) { return reinterpret_cast<Node*>(index.data(kNodeRole).value<quintptr>()); }

// Formats three floats with %g, e.g. {1, 0.5, 0} gives "1 0.5 0", as the default text of a prompt.
QString triple(const float* v) {
    return QString::fromStdString(formatC("%g %g %g", double(v[0]), double(v[1]), double(v[2])));
}

// Numbers typed in one line, separated by blanks or commas.
CommandArguments words(const QString& text) {
    CommandArguments out;
    // The copy is needed because replace changes its string; "1, 2  3" becomes the arguments "1",
    // "2", "3", and blank text gives no arguments.
    for (const QString& w : QString(text).replace(',', ' ').split(' ', Qt::SkipEmptyParts)) out.push_back(fromQt(w));
    return out;
}

}  // namespace

AssemblyStructureDialog::AssemblyStructureDialog(CommandHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("AssemblyStructureDialog");
    setWindowTitle(tr("Assembly Structure"));
    // Default prompt: a modal line edit preset with value; Cancel gives none.
    askText = [this](const QString& title, const QString& prompt, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    // Default file prompt: opens a VRML file through the platform's file dialog.
    askPartFile = [](const std::string& title) {
        FileDialogRequest request;
        request.mode = FileDialogMode::Open;
        request.title = title;
        request.filter = "VRML File (*.wrl)|*.wrl||";
        request.defaultExtension = "wrl";
        return platform().askFileName(request);
    };
    // Default confirmation: true only when the user answers OK, which is also the preset answer.
    confirm = [](const std::string& question) {
        return platform().showMessageBox({question, "Assembly Structure", MessageIcon::Question,
                                          MessageButtons::OkCancel, MessageAnswer::Ok}) == MessageAnswer::Ok;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    // These lists pair with kMenuTitles by index; the loop bound of 4 must match both arrays.
    const std::span<const CommandId> lists[] = {kEditMenu, kPartMenu, kPositionMenu, kAppearanceMenu};
    for (int m = 0; m < 4; ++m) {
        menus_[m] = menuBar_->addMenu(tr(kMenuTitles[m]));
        menus_[m]->setObjectName(QString("assembly") + kMenuTitles[m] + "Menu");
        for (CommandId command : lists[m]) {
            // Count marks a separator, not a command, so it gets no action.
            if (command == Count) {
                menus_[m]->addSeparator();
                continue;
            }
            const CommandRow& row = commandRow(command);
            auto* action = new QAction(tr(row.label), this);
            action->setObjectName(QString("assembly_") + row.scriptName);
            action->setStatusTip(tr(row.statusTip));
            // Each action passes its own command id to trigger, so one slot serves every entry.
            connect(action, &QAction::triggered, this, [this, command] { trigger(command); });
            // Actions are keyed by the command's int value; action() and the context menu look
            // them up here.
            actions_.insert(int(command), action);
            menus_[m]->addAction(action);
        }
        // Enabling is recomputed just before each menu opens, not whenever the selection changes.
        connect(menus_[m], &QMenu::aboutToShow, this, &AssemblyStructureDialog::updateEntries);
    }
    tree_ = new QTreeView(this);
    tree_->setObjectName("assemblyTree");
    model_ = new QStandardItemModel(this);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    // Extended selection is allowed for display, but the workpart selection is changed only
    // through the click handler below.
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tree_, 1);
    connect(tree_, &QTreeView::customContextMenuRequested, this, &AssemblyStructureDialog::showContextMenu);
    // A click with Shift or Ctrl held extends the workpart selection; a plain click replaces it.
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (Node* node = nodeOf(index))
            nodeChosen(*node, QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    });
    // Registered with the action logger here and unregistered in the destructor.
    ActionLogger::instance().registerDialog(this);
    refresh();
}

AssemblyStructureDialog::~AssemblyStructureDialog() {
    // Ends attach mode first so the picking no longer holds this dialog as its handler.
    endAttach();
    ActionLogger::instance().unRegisterDialog(this);
}

void AssemblyStructureDialog::refresh() {
    // syncing_ stays raised while the model is rebuilt and its selection is set.
    syncing_ = true;
    model_->clear();
    // Emptied together with the model, so itemOf never returns a deleted row.
    rows_.clear();
    // Without a scene the tree stays empty.
    if (Scene* scene = host_.session().scene()) addRow(model_->invisibleRootItem(), &scene->root(), 0);
    // Expands the rows at depths 0 and 1, so the root's grandchildren are visible.
    tree_->expandToDepth(1);
    syncing_ = false;
    // The rebuild dropped the tree's selection, so the workparts are selected again.
    showWorkparts();
}

void AssemblyStructureDialog::addRow(QStandardItem* parent, Node* node, int depth) {
    auto* row = new QStandardItem(toQt(node->treeLabel()));
    // The raw address is only good until the next refresh, which rebuilds every row.
    row->setData(QVariant::fromValue(quintptr(node)), kNodeRole);
    // Hidden nodes are drawn in the palette's disabled text colour.
    if (!node->visible()) row->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    parent->appendRow(row);
    rows_.insert(node, row);
    GroupNode* group = node->asGroupNode();
    // Recursion stops below depth 60: a group at depth 61 gets its own row but none for its
    // children.
    if (!group || depth > 60) return;
    for (std::size_t i = 0; i < group->childCount(); ++i) addRow(row, group->child(i), depth + 1);
}

void AssemblyStructureDialog::updateEntries() {
    EngineSession& session = host_.session();
    const bool document = session.hasDocument();
    const std::vector<Node*>& parts = session.picking().workparts().nodes();
    // Every entry starts enabled when a document is open; the loops below narrow that.
    for (QAction* a : std::as_const(actions_)) a->setEnabled(document);
    // "Find by Name" and the restructurings by name start at the root without a workpart.
    for (CommandId c :
         {AssemblyRename, AssemblyAttachToGroup, AssemblyAddPart, AssemblyDeletePart, AssemblySubstitutePart,
          AssemblyChangePosition, AssemblyChangeRotation, AssemblyChangeCenter, AssemblyChangeScale,
          AssemblyChangeXScale, AssemblyChangeYScale, AssemblyChangeZScale, AssemblyShow, AssemblyHide,
          AssemblyShowWorkpartOnly, AssemblyClone, AssemblySplitPart, AssemblySetTexture})
        if (QAction* a = action(c)) a->setEnabled(document && !parts.empty());
    // Solidity is judged from the first shape below the first workpart only.
    const ShapeNode* shape = parts.empty() ? nullptr : firstShapeBelow(*parts.front());
    const FaceObject* face = shape && shape->geometry() ? shape->geometry()->asFaceObject() : nullptr;
    const bool solid = face && face->settings.solid;
    // With exactly one workpart, Set Solid is offered when its shape is not solid or has no face
    // geometry, and Set Not Solid only when it is solid.
    if (QAction* a = action(AssemblySetSolid)) a->setEnabled(document && parts.size() == 1 && !solid);
    if (QAction* a = action(AssemblySetNotSolid)) a->setEnabled(document && parts.size() == 1 && solid);
}

// Workparts without a row, such as nodes below the depth limit, are skipped; each selected row is
// scrolled to, so the last one ends up in view.
void AssemblyStructureDialog::showWorkparts() {
    syncing_ = true;
    QItemSelectionModel* selection = tree_->selectionModel();
    selection->clearSelection();
    for (Node* node : host_.session().picking().workparts().nodes())
        if (QStandardItem* item = itemOf(node)) {
            selection->select(item->index(), QItemSelectionModel::Select);
            tree_->scrollTo(item->index());
        }
    syncing_ = false;
}

void AssemblyStructureDialog::nodeChosen(Node& node, bool extend) {
    // After another document was read the parts remembered are gone with the old one.
    if (attachPending_ && (host_.session().picking().handler() != this || host_.session().scene() != attachScene_))
        endAttach();
    if (attachPending_) {
        // Copied because endAttach clears attaching_.
        std::vector<Node*> parts = attaching_;
        endAttach();
        // Attach mode has ended either way, so choosing a non-group cancels the attach.
        if (!node.asGroupNode()) {
            show({CommandStatus::Refused, "Select a Group!"});
            return;
        }
        WorkpartSelection& workparts = host_.session().picking().workparts();
        workparts.clear();
        // The remembered parts are selected again: the first replaces the selection and each later
        // one extends it.
        for (std::size_t i = 0; i < parts.size(); ++i) workparts.select(*parts[i], i > 0);
        // A node with a non-negative id goes through the command by that id; any other node gets
        // the operation directly.
        if (node.id() >= 0) {
            run(AssemblyAttachToGroup, {std::to_string(node.id())});
        } else {
            show(attachWorkpartsToGroup(host_.session(), node));
        }
        return;
    }
    // A refused choice leaves the selection as it was: the tree shows it again either way.
    host_.session().picking().workparts().select(node, extend);
    showWorkparts();
}

void AssemblyStructureDialog::onPick(const PickResult& pick) {
    // Picks count only while an attach is pending and only when they hit a shape, which is mapped
    // to its workpart.
    if (!attachPending_ || !pick.shape) return;
    Node* part = host_.session().picking().workpartOf(*pick.shape);
    if (!part) {
        reportMessage("No part selected", 1, false);
        return;
    }
    nodeChosen(*part, false);
}

void AssemblyStructureDialog::endAttach() {
    // Does nothing outside attach mode, and clears the handler only if the picking still points
    // here.
    if (!attachPending_) return;
    attachPending_ = false;
    attaching_.clear();
    Picking& picking = host_.session().picking();
    if (picking.handler() == this) picking.setHandler(nullptr);
    setWindowTitle(tr("Assembly Structure"));
}

QMenu* AssemblyStructureDialog::contextMenuFor(Node* node) {
    auto* menu = new QMenu(this);
    // Count again stands for a separator.
    for (CommandId command : kContextMenu) {
        if (command == Count) {
            menu->addSeparator();
            continue;
        }
        menu->addAction(actions_.value(int(command)));
    }
    (void)node;
    return menu;
}

void AssemblyStructureDialog::showContextMenu(const QPoint& position) {
    Node* node = nodeOf(tree_->indexAt(position));
    // A right click on empty space shows no menu.
    if (!node) return;
    // The node under the pointer is what the entries act on.
    if (!host_.session().picking().workparts().contains(node)) nodeChosen(*node, false);
    QMenu* menu = contextMenuFor(node);
    // exec blocks until the menu closes; deleteLater frees it afterwards.
    menu->exec(tree_->viewport()->mapToGlobal(position));
    menu->deleteLater();
}

void AssemblyStructureDialog::logAction(CommandId command) {
    const CommandRow& row = commandRow(command);
    // An action with a name is logged by that name; otherwise the command row's number is logged.
    if (*row.actionName)
        logLine(std::string("AssemblyStructureDialog: ") + row.actionName);
    else
        logLine(formatC("unlogged action %ld in AssemblyStructureDialog", long(row.number)));
}

bool AssemblyStructureDialog::show(const CommandOutcome& outcome) {
    // The tree is rebuilt even on a refusal, so it shows the scene as the operation left it.
    refresh();
    if (outcome.status == CommandStatus::Done) return true;
    // A refusal without a message returns false silently.
    if (!outcome.message.empty())
        platform().showMessageBox(
            {outcome.message, "Assembly Structure", MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok});
    return false;
}

bool AssemblyStructureDialog::run(CommandId command, const CommandArguments& arguments) {
    return show(runCommand(host_, command, arguments));
}

bool AssemblyStructureDialog::trigger(CommandId command) {
    EngineSession& session = host_.session();
    // Without a document nothing is logged or asked.
    if (!session.hasDocument()) return show({CommandStatus::Refused, "No scene found!"});
    // Logged before any prompt, so an entry cancelled at its prompt is still logged.
    logAction(command);
    const std::vector<Node*>& parts = session.picking().workparts().nodes();
    Node* first = parts.empty() ? nullptr : parts.front();
    // The same translated text serves as both the prompt window's title and its prompt.
    auto ask = [this](const char* title, const QString& value) { return askText(tr(title), tr(title), value); };
    switch (command) {
        case AssemblyRename: {
            if (!first) return show({CommandStatus::Refused, "No workpart selected!"});
            const auto name = ask("Rename Part", toQt(first->getName()));
            // Cancelling the prompt returns false without running the command.
            return name && run(command, {fromQt(*name)});
        }
        case AssemblyNewChildrenGroup: {
            const auto name = ask("Enter Group Name", "New Group");
            return name && run(command, {fromQt(*name)});
        }
        case AssemblyAttachToGroup: {
            if (parts.empty()) return show({CommandStatus::Refused, "No workpart selected!"});
            // Nothing changes yet: the parts are remembered and nodeChosen finishes the attach
            // once a group is chosen in the tree or picked in the 3D view.
            attaching_ = parts;
            attachPending_ = true;
            attachScene_ = session.scene();
            session.picking().setHandler(this);
            setWindowTitle(tr("Select a Group"));
            showStatus("OK");
            return true;
        }
        case AssemblyFindByName: {
            const auto name = ask("Name to search", QString());
            return name && run(command, {fromQt(*name)});
        }
        case AssemblyAddPart: {
            const auto path = askPartFile("Select Input File of Part to be Added");
            return path && run(command, {*path});
        }
        case AssemblyDeletePart:
            return show(deleteParts(session, confirm));
        case AssemblyDeleteByName:
        case AssemblyTrimNodesByName: {
            const bool deleting = command == AssemblyDeleteByName;
            const auto name =
                ask(deleting ? "Name of assemblies to be deleted" : "Name of assemblies to be elliminated", QString());
            return name && show(restructure(session, deleting ? Restructuring::DeleteByName : Restructuring::TrimByName,
                                            fromQt(*name), confirm));
        }
        case AssemblySubstitutePart: {
            // Without exactly one workpart the command runs with an empty argument and reports its
            // own outcome.
            if (parts.size() != 1) return run(command, {std::string()});
            const std::vector<AnimationAtom*> steps = stepsInvolving(*first);
            // With 2 steps the question reads "used by 2 animation steps" and "the references";
            // declining stops before the file prompt.
            if (!steps.empty() &&
                !confirm("The workpart which you wish to substitute is used by " + std::to_string(steps.size()) +
                         " animation " + (steps.size() == 1 ? "step" : "steps") +
                         ". \n Do you want to substitute the " + (steps.size() == 1 ? "reference" : "references") +
                         " to the substituted workpart?"))
                return false;
            const auto path = askPartFile("Select Input File of Part to be Substituted");
            // The question was already asked above, so the operation gets a confirmation that
            // always agrees.
            return path && show(substitutePart(session, *path, [](const std::string&) { return true; }));
        }
        case AssemblySubstituteByName: {
            const auto name = ask("Name to search", QString());
            if (!name) return false;
            const auto path = askPartFile("Select Input File for Parts to be Substituted");
            return path && run(command, {fromQt(*name), *path});
        }
        case AssemblyTrimNonameNodes:
            return show(restructure(session, Restructuring::TrimNonames, {}, confirm));
        case AssemblyTrimTreeStructure:
            return show(restructure(session, Restructuring::TrimTree, {}, confirm));
        case AssemblyOptimizeParts:
            return show(restructure(session, Restructuring::OptimizeParts, {}, confirm));
        case AssemblyMergeLeaves:
            return show(restructure(session, Restructuring::MergeLeaves, {}, confirm));
        case AssemblyCorrectOrientations:
            return show(restructure(session, Restructuring::CorrectOrientations, {}, confirm));
        case AssemblyReducePolygons: {
            const auto fraction = ask("Desired Polygon Fraction", "0.9");
            return fraction && run(command, {fromQt(*fraction)});
        }
        case AssemblyChangePosition:
        case AssemblyChangeCenter:
        case AssemblyChangeRotation: {
            // Only a transform node pre-fills its current values; otherwise the prompt starts at
            // "0 0 0".
            TransformNode* t = first ? first->asTransformNode() : nullptr;
            QString value = "0 0 0";
            if (t && command == AssemblyChangePosition) value = triple(t->initialTransform.translation());
            if (t && command == AssemblyChangeCenter) value = triple(t->initialTransform.center());
            if (t && command == AssemblyChangeRotation) {
                const float* r = t->initialTransform.rotation();
                // The rotation shows its axis and its angle r[3] turned from radians into degrees
                // by 57.2958, e.g. 1.5708 shows as about 90.
                value = triple(r) + QString::fromStdString(formatC(" %g", double(r[3]) * 57.2958));
            }
            const char* title = command == AssemblyChangePosition ? "Change Position"
                                : command == AssemblyChangeCenter ? "Change Center"
                                                                  : "Change Rotation (axis x y z, degrees)";
            const auto text = ask(title, value);
            // Each number typed becomes its own argument.
            return text && run(command, words(*text));
        }
        case AssemblyChangeScale:
        case AssemblyChangeXScale:
        case AssemblyChangeYScale:
        case AssemblyChangeZScale: {
            const char* title = command == AssemblyChangeScale    ? "Enter Scale Factor"
                                : command == AssemblyChangeXScale ? "Enter x-Scale Factor"
                                : command == AssemblyChangeYScale ? "Enter y-Scale Factor"
                                                                  : "Enter z-Scale Factor";
            const auto factor = ask(title, "1.0");
            return factor && run(command, {fromQt(*factor)});
        }
        case AssemblySetTexture: {
            // Only a single workpart that is a group gets a texture window; a shape workpart is
            // refused.
            GroupNode* group = first && parts.size() == 1 ? first->asGroupNode() : nullptr;
            if (!group) {
                reportMessage("No workpart", 2, true);
                return false;
            }
            auto* window = new TextureWindow(session, *group, this);
            // The window deletes itself when closed and the call returns at once, before any
            // texture is set.
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
            return true;
        }
        default:
            // All other entries, e.g. Show, Hide or Set Solid, run their command with no
            // arguments.
            return run(command, {});
    }
}

}  // namespace kinemo
