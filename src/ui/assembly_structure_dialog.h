#pragma once
// The assembly structure editor: a tree of the scene's nodes beside the 3D view, with the menus
// "Edit", "Part", "Position" and "Appearance" and a context menu per node. Selecting a node makes
// it the workpart, as a pick in the view does (Shift or Ctrl adds it). Every entry runs a row of
// the command table, so the editor, kinemo-tool edit and the tests change the document alike;
// the editor only asks the questions (names, numbers, files, OK/Cancel) first.
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/action_logger.h"
#include "authoring/command_table.h"
#include "authoring/pick_handler.h"

class QAction;
class QMenu;
class QMenuBar;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace kinemo {

class Node;

class AssemblyStructureDialog : public QWidget, public LoggableDialogInterface, public PickHandler {
    Q_OBJECT
public:
    explicit AssemblyStructureDialog(CommandHost& host, QWidget* parent = nullptr);
    ~AssemblyStructureDialog() override;

    std::string loggedClassName() const override { return "AssemblyStructureDialog"; }

    // The tree shows the scene anew, with the workparts selected.
    void refresh();
    // The tree's selection follows the workparts (after a pick in the view).
    void followWorkparts() { showWorkparts(); }
    // Carries out a command as its menu entry would: asks what it needs, runs it, shows a
    // refusal. False when cancelled or refused.
    bool trigger(CommandId command);
    // The context menu of a node (caller owns it).
    QMenu* contextMenuFor(Node* node);
    // "Attach To Group" waits for the next node picked here or in the 3D view.
    bool attachPending() const { return attachPending_; }
    // A node chosen in the tree (or by a pick): the workpart, or the target of a pending attach.
    void nodeChosen(Node& node, bool extend);
    // A pick in the 3D view while an attach waits.
    void onPick(const PickResult& pick) override;

    QTreeView* tree() const { return tree_; }
    QMenu* menu(int index) const { return menus_[index]; }
    QAction* action(CommandId command) const { return actions_.value(int(command), nullptr); }
    QStandardItem* itemOf(const Node* node) const { return rows_.value(node, nullptr); }

    // How the editor asks for a text, a file and an OK/Cancel answer; replaceable so that tests
    // answer without modal dialogs.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& value)> askText;
    std::function<std::optional<std::string>(const std::string& title)> askPartFile;
    std::function<bool(const std::string& question)> confirm;

private:
    void addRow(QStandardItem* parent, Node* node, int depth);
    void showWorkparts();
    void treeSelectionChanged();
    void showContextMenu(const QPoint& position);
    void logAction(CommandId command);
    bool run(CommandId command, const CommandArguments& arguments);
    bool show(const CommandOutcome& outcome);
    void endAttach();
    // The entries follow the document and the workparts ("Set Solid" / "Set Not Solid" offer
    // the state the workpart does not have).
    void updateEntries();

    CommandHost& host_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* menus_[4] = {};
    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QHash<int, QAction*> actions_;
    QHash<const Node*, QStandardItem*> rows_;
    bool syncing_ = false;
    bool attachPending_ = false;
    std::vector<Node*> attaching_;
    const void* attachScene_ = nullptr;  // the document the attach began in
};

}  // namespace kinemo
