#pragma once
// CMainFrame: the main window with its toolbar, the status bar of four fields and the splitter
// holding the player panel (left) and the 3D view (right). What its commands do lives in
// MainFrameLogic; this class only turns widget events into calls on it.
#include <QMainWindow>
#include <array>
#include <memory>

#include "authoring/action_logger.h"
#include "authoring/command_table.h"
#include "authoring/steering_table.h"

#include "core/dynamic_menu.h"
#include "core/main_frame_logic.h"
#include "core/steering.h"
#include "core/window_placement.h"
#include "render/navigation.h"

class QAction;
class QComboBox;
class QFontComboBox;
class QToolBar;
class QLabel;
class QMenu;
class QSocketNotifier;
class QDockWidget;
class QSplitter;

namespace kinemo {

class AnimationStructureDialog;
class AssemblyStructureDialog;
class DesktopServices;
class PlayerPanel;
class QtPlatform;
class TimingWindow;
class PositionToolWindow;
class DirectionToolWindow;
class ViewerView;
class DynamicMenu;

class CMainFrame : public QMainWindow, public SteeringHost, public LoggableDialogInterface {
    Q_OBJECT
public:
    // platform must be installed (setPlatform) for as long as the window lives.
    CMainFrame(QtPlatform& platform, DesktopServices& services);
    ~CMainFrame() override;

    MainFrameLogic& logic() override { return logic_; }
    // The commands of the table run with this window as their host.
    EngineSession& session() override;
    std::string loggedClassName() const override { return "CMainFrame"; }
    // A replayed command: carried out as the menu would.
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) override;
    // A command of the menus, the toolbar or the dynamic menus by its id: recorded, then run (a
    // dynamic menu's entry after the menu has closed).
    void carryOut(int commandId);
    CommandOutcome hostCommand(CommandId id, const CommandArguments& arguments) override;
    // The menu action of a command; none for a command the menus do not show.
    QAction* commandAction(CommandId id) const;
    // Undo and Redo name the operations of the undo stack and are enabled only when they can act.
    void refreshUndoRedo();
    // Every command's entry enabled as its row says, and the undo and redo labels.
    void refreshCommandStates();
    PlayerPanel* playerPanel() const { return playerPanel_; }
    ViewerView* viewerView() const { return viewerView_; }
    QSplitter* splitter() const { return splitter_; }
    QLabel* statusLabel(StatusField field) const { return status_[static_cast<int>(field)]; }
    bool initialised() const { return initialised_; }
    // Listens for steering records; false when another instance has the socket (logged).
    bool openSteering(std::string_view path = {});
    const SteeringServer& steering() const { return steering_; }

    // Start-up from the command line: the document is read at the first paint of the 3D view.
    void takeCommandLine(std::string_view argumentText, std::string_view executablePath);
    // The dialog initialisation: splitter columns, placement, shown.
    void initialise(const WindowSizeSettings& size);

    // The view commands of the menus and the toolbar.
    void fitToWorkpart();
    void initialView();
    void setMouseMode(MouseMode mode);
    enum class RotationAxis { Vertical, Horizontal, View };
    // "Rotate Around Vertical Axis", "Rotate Around Horizontal Axis", "Rotate View": one step of
    // 15 degrees about the rotation centre.
    void rotateByStep(RotationAxis axis);
    // "Zoom Speed": the value window; the value confirmed is used and kept in the preferences.
    void askZoomSpeed();
    // "Eye Distance for Stereo": the value window; the value confirmed is kept in the preferences.
    void askEyeDistance();
    // "Set Lighting...": the light window on the scene light.
    void openLightWindow();
    // The font entries: the font dialog on a named format (0 secure, 1 standart, 2 enclosedText,
    // 3 chapterText); keepOffset leaves the format's raise as it was.
    void chooseNamedFont(int position, bool keepOffset);
    // "Font yOffset in Circles and Squares": the raise of the enclosed characters, in points.
    void askEnclosedOffset();
    // "Draw Text Area Connection Lines".
    void toggleTextAreaLines();
    void blackBackground();
    // "Background Color..." and "Set Object Color": the colour editor's window.
    bool openColourWindow(CommandId id);
    void showAnimationTiming();
    // "Floating ChapterDlg": the chapter list moves between the panel and a window of its own.
    void toggleChapterWindow();
    // "Save Bmp": the 3D view into a bitmap file chosen in a save dialog.
    void saveBitmap();
    // "Export to PDF with Template...": the dialog, then the export with a progress display.
    bool exportPdfWithTemplate();
    // "Start Write Image Sequence": starts or stops the recording of the view.
    void toggleImageSequence();
    TimingWindow* timingWindow() const { return timingWindow_; }
    // "Animation Structure": the structure editor beside the 3D view; "No Scene" without a guide.
    bool showAnimationStructure();
    AnimationStructureDialog* structureDialog() const { return structureDialog_; }
    // "Assembly Structure": the tree of parts beside the 3D view (made hidden with the window).
    bool showAssemblyStructure();
    AssemblyStructureDialog* assemblyDialog() const { return assemblyDialog_; }
    // The position and direction tools, made when first opened.
    PositionToolWindow* positionTool() const { return positionTool_; }
    DirectionToolWindow* directionTool() const { return directionTool_; }
    // A pick of the 3D view, on the interface thread: routed, then the view and the tools follow.
    void picked(const std::optional<PickResult>& pick, bool extend);
    // The toolbar while a text is edited in place: the short one ("Dynamic Toolbar Short") with
    // the format buttons, the image button and the font boxes after it ("Dynamic Toolbar Long").
    enum class TextFormat {
        Bold, Italic, Underline,
        AlignLeft, Center, AlignRight, Bullets, Secure,
        Circle, Square, Colour, Standard,
        Count
    };
    void setTextEditing(bool editing);
    // The action log's ids of the format buttons (plus their TextFormat) and of the image button.
    static constexpr int kTextFormatFirstId = 33200;
    static constexpr int kTextImageId = 33220;
    bool textEditing() const { return textEditing_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The long toolbar's actions in bar order (separators and boxes included).
    const QList<QAction*>& longToolbarActions() const { return longActions_; }
    QFontComboBox* fontNameBox() const { return fontNameBox_; }
    QComboBox* fontSizeBox() const { return fontSizeBox_; }
    QMenu* chapterMenu() const { return chapterMenu_; }
    QMenu* languageMenu() const { return languageMenu_; }
    QMenu* viewpointMenu() const { return viewpointMenu_; }

signals:
    // For the text being edited: a format button, a picture chosen by the image button (its
    // object name, "references\" and the file's name), a font from the boxes.
    void textFormatRequested(int format);
    void textImageChosen(const QString& objectName);
    void textFontChosen(const QString& face, int size);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenusAndToolbar();
    void buildLongToolbar();
    // A button of the long toolbar: recorded, then carried out.
    void runTextToolbarButton(int commandId);
    void addCommandActions(QMenu* menu, CommandMenu which);
    void readSteering();
    void onFirstPaint();
    // The panel and the 3D view follow the services' player model and renderer.
    void hookPlayer();
    void showPlayerModel();
    // The menu shows the entries of the dynamic menu; a choice is carried out after the menu
    // has closed (it may rebuild the menu).
    void showDynamicMenu(QMenu* menu, const DynamicMenu& entries);
    void runMenuCommandLater(int commandId);
    QString dynamicEntryTip(const DynamicMenu& menu, const DynamicMenu::Entry& entry) const;
    void logMainCommand(int commandId);
    void showChapterList();
    // When playback has moved to another chapter: the title, the caption, the timing rows.
    void followCurrentChapter();
    std::string sequenceName() const;

    QtPlatform& platform_;
    DesktopServices& services_;
    MainFrameLogic logic_;
    PlayerPanel* playerPanel_ = nullptr;
    ViewerView* viewerView_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* status_[kStatusFieldCount] = {};
    SteeringServer steering_;
    QSocketNotifier* steeringNotifier_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QList<QAction*> longActions_;
    QFontComboBox* fontNameBox_ = nullptr;
    QComboBox* fontSizeBox_ = nullptr;
    bool textEditing_ = false;
    QMenu* chapterMenu_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QMenu* viewpointMenu_ = nullptr;
    QAction* imageSequenceAction_ = nullptr;
    QAction* chapterWindowAction_ = nullptr;
    QAction* modeActions_[3] = {};
    std::array<QAction*, std::size_t(CommandId::Count)> commandActions_{};
    TimingWindow* timingWindow_ = nullptr;
    QDockWidget* structureDock_ = nullptr;
    AnimationStructureDialog* structureDialog_ = nullptr;
    QDockWidget* assemblyDock_ = nullptr;
    AssemblyStructureDialog* assemblyDialog_ = nullptr;
    PositionToolWindow* positionTool_ = nullptr;
    DirectionToolWindow* directionTool_ = nullptr;
    void openPositionTool();
    void openDirectionTool();
    const void* shownChapter_ = nullptr;
    bool playing_ = false;
    bool initialised_ = false;
    bool closeAllowed_ = false;
};

}  // namespace kinemo
