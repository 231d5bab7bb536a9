#pragma once
// The animation structure editor: a tree of the chapters and steps beside the 3D view, with its
// "Edit" menu, a context menu per item, the editing keys and the box "Update Visibility On
// Selection". The tree's selection is the engine's editing selection, and every entry runs a
// command of the command table, so the editor, the edit scripts and the tests change the guide
// the same way. An entry with no command yet stays disabled.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "authoring/action_logger.h"
#include "authoring/command_table.h"

class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QTreeView;
class QItemSelection;

namespace kinemo {

class AnimationAtom;
class AnimationGroup;

class AnimationStructureDialog : public QWidget, public LoggableDialogInterface {
    Q_OBJECT
public:
    enum Entry {
        NewGroup,
        Cut,
        Copy,
        Paste,
        MoveUp,
        MoveDown,
        EditItem,
        RunSimultaneously,
        ReplaceByWorkpart,
        Delete,
        EditViewpoints,
        UpdateVisibility,
        AddStop,
        AddPause,
        AddText,
        AddAppear,
        AddDisappear,
        AddMove,
        AddColour,
        AddBlink,
        AddViewpoint,
        EntryCount
    };

    explicit AnimationStructureDialog(CommandHost& host, QWidget* parent = nullptr);
    ~AnimationStructureDialog() override;

    std::string loggedClassName() const override { return "AnimationStructureDialog"; }
    // A replayed entry (command message with the entry's logged id) or tree row (its position in
    // the tree as shown).
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) override;
    void selectLogged(std::intptr_t value) override;
    // The log's command id of entry e is this plus e.
    static constexpr int kLoggedEntryFirstId = 37000;

    // The tree shows the chapter tree anew and the editing selection; the entries follow.
    void refresh();
    // Whether the entry can act now, as its menu item shows it.
    bool entryEnabled(Entry entry) const;
    // Carries out an entry as its menu item would; false when it was disabled or refused.
    bool trigger(Entry entry);
    // The context menu of item, built as it is shown (caller owns it).
    QMenu* contextMenuFor(AnimationAtom* item);

    QTreeView* tree() const { return tree_; }
    QMenu* editMenu() const { return editMenu_; }
    QCheckBox* visibilityBox() const { return visibilityBox_; }
    QAction* action(Entry entry) const { return actions_[entry]; }
    // The row of item in the tree; none when it is not shown.
    QStandardItem* itemOf(const AnimationAtom* atom) const;

    // The step editors' windows opened from here (none when closed).
    class MoveDialog* moveDialog() const;
    QDialog* stepEditor() const;

    // How the editor asks for a text or a number (prompt, title, default); none on cancel.
    // Replaceable so that tests answer without a modal dialog.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& value)> askText;
    // How the editor asks for a formatted text (the rich text editor); none on cancel.
    std::function<std::optional<std::string>(const QString& title, const std::string& markup)> askMarkup;

private:
    void buildEntries();
    void addRow(QStandardItem* parent, AnimationAtom* atom, int depth);
    void treeSelectionChanged();
    void showEngineSelection();
    void updateEntries();
    void showContextMenu(const QPoint& position);
    // What a right click at position (in the tree's viewport) selects.
    void selectForContextMenu(const QPoint& position);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs a command of the table and shows a refusal; true when it was done.
    bool runEntryCommand(CommandId command, const CommandArguments& arguments);
    bool showOutcome(const CommandOutcome& outcome);
    void logAction(Entry entry);
    void logTreeSelection();
    void toggleVisibilityUpdate(bool checked);
    // Opens the window of a step kind's editor for a new step or for the selected one.
    bool openStepEditor(Entry entry, AnimationAtom* edited);
    void showRefusal(const std::string& message);

    CommandHost& host_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QCheckBox* visibilityBox_ = nullptr;
    QAction* actions_[EntryCount] = {};
    QHash<const AnimationAtom*, QStandardItem*> rows_;
    bool syncing_ = false;
    QPointer<QDialog> stepEditor_;
};

}  // namespace kinemo
