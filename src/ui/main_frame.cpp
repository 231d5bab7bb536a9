/*
 * Builds the desktop main window: menus, toolbar and status bar from the shared command table, and
 * a splitter holding the player panel and the viewer view. It wires the player model, the dynamic
 * chapter, language and viewpoint menus and the services' callbacks to its refresh methods. Menu
 * and toolbar actions go through carryOut, which logs the command and runs it with runCommand; the
 * commands this window handles itself land in hostCommand. Dynamic-menu commands are logged and
 * then queued to run after the current event. The destructor clears the callbacks the constructor
 * installed on the services, menus, undo stack and platform, so none reaches a destroyed window.
 */
#include "ui/main_frame.h"

#include <QAction>
#include <cmath>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "animation/animation_group.h"
#include "authoring/action_records.h"
#include "authoring/command_table.h"
#include "authoring/pdf_export_session.h"
#include "authoring/picking.h"
#include "authoring/reference_files.h"
#include "core/undoable_stack.h"
#include "animation/player_panel_model.h"
#include "core/definitions.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/rich_text_html.h"
#include "render/image_files.h"
#include "render/render_context.h"
#include "render/renderer.h"
#include "render/view_event.h"
#include "scene/bounding_box.h"
#include "scene/scene.h"
#include "text/translator.h"
#include "ui/animation_structure_dialog.h"
#include "ui/pdf_export_dialog.h"
#include "ui/assembly_structure_dialog.h"
#include "ui/desktop_services.h"
#include "ui/pick_tool_windows.h"
#include "ui/step_editor_dialogs.h"
#include "authoring/colour_editor.h"
#include "ui/player_panel.h"
#include "ui/qt_platform.h"
#include "ui/timing_window.h"
#include "ui/light_window.h"
#include "ui/rich_text_bridge.h"
#include "ui/rich_text_dialog.h"
#include "ui/text_area_windows.h"
#include "authoring/appearance_settings.h"
#include "text/font_formats.h"
#include "ui/viewer_view.h"
#ifdef KINEMO_HAVE_SCENE_NAVIGATION
#include "render/scene_navigation.h"
#endif

namespace kinemo {

CMainFrame::CMainFrame(QtPlatform& platform, DesktopServices& services)
    : platform_(platform), services_(services), logic_(services, &platform) {
    setObjectName("mainFrame");
    ActionLogger::instance().registerDialog(this);
    platform_.setMainWindow(this);
    // The texts speak the reader's language from the start.
    services_.session().useSystemLanguage();
    buildMenusAndToolbar();

    // Field 0 takes the spare width with a minimum of 200 pixels; the others keep a minimum of 80.
    // Each label is handed to the platform under its StatusField index.
    for (int i = 0; i < kStatusFieldCount; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("statusField%1").arg(i));
        status_[i]->setMinimumWidth(i == 0 ? 200 : 80);
        statusBar()->addWidget(status_[i], i == 0 ? 1 : 0);
        platform_.setStatusLabel(static_cast<StatusField>(i), status_[i]);
    }

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("splitter");
    playerPanel_ = new PlayerPanel(splitter_);
    viewerView_ = new ViewerView(splitter_);
    viewerView_->setObjectName("viewerView");
    splitter_->addWidget(playerPanel_);
    splitter_->addWidget(viewerView_);
    // Stretch goes to index 1, the view, so a wider window widens the view while the panel keeps
    // its width.
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);
    connect(viewerView_, &ViewerView::firstPainted, this, &CMainFrame::onFirstPaint);
    connect(viewerView_, &ViewerView::fileDropped, this, [this](const QByteArray& path) {
        // A dropped file replaces the document only when confirmDiscard agrees.
        if (logic_.confirmDiscard()) logic_.openDocument(path.toStdString());
    });

    // The panel's widgets report to the player model; it answers through showPlayerModel.
    connect(playerPanel_, &PlayerPanel::buttonPressed, this, [this](int button) {
        // The button index is checked against kPlayerButtonCount before the cast. With no model or
        // an index out of range, the panel is redrawn from the model state, and with no model that
        // releases every button, so a press that did nothing does not stay drawn.
        if (PlayerPanelModel* model = services_.playerModel(); model && button >= 0 && button < kPlayerButtonCount)
            model->press(static_cast<PlayerButton>(button));
        else
            showPlayerModel();
    });
    connect(playerPanel_, &PlayerPanel::speedMoved, this, [this](int position) {
        if (PlayerPanelModel* model = services_.playerModel()) model->setSpeedFromSlider(position);
    });
    connect(playerPanel_, &PlayerPanel::progressMoved, this, [this](int position) {
        if (PlayerPanelModel* model = services_.playerModel()) model->setProgressFromSlider(position);
    });
    // Called each time the services make a player, so a new model gets the change handler and the
    // renderer is attached again.
    services_.onPlayerMade = [this] { hookPlayer(); };
    // List row n becomes command kChapterMenuFirstId + n. It takes the same logged, queued path as
    // the Chapters menu, so a replay cannot tell the two apart.
    connect(playerPanel_, &PlayerPanel::chapterChosen, this,
            [this](int row) { runMenuCommandLater(kChapterMenuFirstId + row); });
    timingWindow_ = new TimingWindow(
        [this](int width) {
            PlayerPanelModel* model = services_.playerModel();
            // Without a model the timing window draws an empty layout.
            return model ? model->timing(width) : TimingLayout{};
        },
        this);
    logic_.chapterMenu.setChangedHandler([this] {
        showDynamicMenu(chapterMenu_, logic_.chapterMenu);
        showChapterList();
    });
    logic_.languageMenu.setChangedHandler([this] { showDynamicMenu(languageMenu_, logic_.languageMenu); });
    logic_.viewpointMenu.setChangedHandler([this] { showDynamicMenu(viewpointMenu_, logic_.viewpointMenu); });
    // The timing steps are rebuilt only when a chapter is shown and the session still has one; the
    // panel is redrawn in every case.
    services_.onLanguageChanged = [this] {
        if (PlayerPanelModel* model = services_.playerModel(); model && shownChapter_)
            if (AnimationGroup* chapter = services_.session().currentChapter())
                model->setTimingSteps(timingStepsOf(*chapter));
        showPlayerModel();
    };
    // The chapter list is part of the panel unless the preferences say otherwise.
    playerPanel_->setChapterListIntegrated(getLayeredBool(preferencesFile(), "ChapterViewIsIntegrated", true));
    services_.onSceneChanged = [this](GroupNode* root) {
        // Cleared so followCurrentChapter treats the new scene's chapter as new, even if it lands
        // at the old pointer.
        shownChapter_ = nullptr;
        // The position tool holds the marks group and the marks of the scene it was opened on:
        // it is made again for the next one when it is opened.
        if (positionTool_) {
            positionTool_->hide();
            positionTool_->deleteLater();
            positionTool_ = nullptr;
        }
#ifdef KINEMO_HAVE_SCENE_NAVIGATION
        std::shared_ptr<SceneNavigation> navigation;
        if (root) {
            // A null root leaves the pointer empty, which detaches navigation from the view.
            navigation = std::make_shared<SceneNavigation>(*root);
            Picking& picking = session().picking();
            // The cast runs on the render thread and reads only the tree; the routing changes the
            // selection here.
            navigation->setPickRouting([&picking, root](const Ray& ray) { return picking.cast(*root, ray); },
                                       [this](const std::optional<PickResult>& pick, bool extend) {
                                           picked(pick, extend);
                                       });
            navigation->setWorkparts([&picking] { return picking.workparts().nodes(); });
        }
        viewerView_->setNavigationScene(navigation);
#else
        (void)root;
#endif
    };
    // Catches a player model that already exists before onPlayerMade was set.
    hookPlayer();
    services_.onEndMainLoop = [this] {
        // Must be set before close(); otherwise closeEvent would ignore the close and send it back
        // to closeMainWindow.
        closeAllowed_ = true;
        steering_.close();
        close();
        QApplication::quit();
    };
    setWindowTitle(toQt(kProductTitle));
    // Every edit, undo, redo, save and load moves the stack: the menu labels and the title's mark
    // follow it.
    services_.session().undoStack().setChangeListener([this] {
        refreshUndoRedo();
        logic_.updateTitle();
        if (structureDialog_) structureDialog_->refresh();
        // The assembly tree is refreshed only while its dock is visible; showAssemblyStructure
        // refreshes it on opening.
        if (assemblyDialog_ && assemblyDock_->isVisible()) assemblyDialog_->refresh();
    });
    // The assembly structure window exists from the start, hidden; loading a CAD export cleans it
    // up through it.
    assemblyDock_ = new QDockWidget(tr("Assembly Structure"), this);
    assemblyDock_->setObjectName("assemblyStructureDock");
    assemblyDialog_ = new AssemblyStructureDialog(*this, assemblyDock_);
    assemblyDock_->setWidget(assemblyDialog_);
    addDockWidget(Qt::RightDockWidgetArea, assemblyDock_);
    assemblyDock_->hide();
}

EngineSession& CMainFrame::session() { return services_.session(); }

CMainFrame::~CMainFrame() {
    ActionLogger::instance().unRegisterDialog(this);
    // Written after unregistering, while the logger still has the window's replay file open.
    ActionLogger::instance().writeReplayFileExit();
    services_.session().undoStack().setChangeListener({});
    delete steeringNotifier_;  // before the socket it watches is closed
    steeringNotifier_ = nullptr;
    platform_.setMainWindow(nullptr);
    // The labels are children of this window and are deleted with it; the platform's references to
    // them are cleared first.
    for (int i = 0; i < kStatusFieldCount; ++i) platform_.setStatusLabel(static_cast<StatusField>(i), nullptr);
    services_.onPlayerMade = {};
    services_.onSceneChanged = {};
    services_.onLanguageChanged = {};
    logic_.chapterMenu.setChangedHandler({});
    logic_.languageMenu.setChangedHandler({});
    logic_.viewpointMenu.setChangedHandler({});
    // The model can outlive this window, so its handler into showPlayerModel is removed.
    if (PlayerPanelModel* model = services_.playerModel()) model->setChangedHandler({});
    services_.onEndMainLoop = {};
}

// Walks the whole table and keeps the rows of one menu. Each action carries the row's number as
// data, plus a shortcut and a tip only when the row's string is not empty. The action is stored by
// CommandId for commandAction. A click looks the row up again and calls carryOut with its number,
// so clicks and replayed commands take the same logging path.
void CMainFrame::addCommandActions(QMenu* menu, CommandMenu which) {
    for (const CommandRow& row : commandTable()) {
        if (row.menu != which) continue;
        if (row.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(toQt(row.label));
        action->setObjectName(QString::fromLatin1(row.objectName));
        action->setData(row.number);
        if (*row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (*row.statusTip) {
            action->setStatusTip(toQt(row.statusTip));
            action->setToolTip(toQt(row.statusTip));
        }
        action->setCheckable(row.checkable);
        const CommandId id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { carryOut(commandRow(id).number); });
        commandActions_[std::size_t(id)] = action;
    }
}

QAction* CMainFrame::commandAction(CommandId id) const {
    // Ids at or beyond Count give null; the refresh methods test for it.
    return id < CommandId::Count ? commandActions_[std::size_t(id)] : nullptr;
}

void CMainFrame::buildMenusAndToolbar() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    addCommandActions(file, CommandMenu::File);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName("editMenu");
    addCommandActions(edit, CommandMenu::Edit);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    addCommandActions(view, CommandMenu::View);
    // Labels and states follow the document and the undo stack: fresh each time a menu opens.
    for (QMenu* menu : {file, edit, view}) connect(menu, &QMenu::aboutToShow, this, [this] { refreshCommandStates(); });

    chapterMenu_ = menuBar()->addMenu(tr("&Chapters"));
    chapterMenu_->setObjectName("chapterMenu");
    languageMenu_ = menuBar()->addMenu(tr("&Language"));
    languageMenu_->setObjectName("languageMenu");
    viewpointMenu_ = menuBar()->addMenu(tr("View&points"));
    viewpointMenu_->setObjectName("viewpointMenu");
    // The check marks follow the playback and the viewpoint steps: fresh each time a menu opens.
    connect(chapterMenu_, &QMenu::aboutToShow, this, [this] { logic_.rebuildChapterMenu(); });
    connect(viewpointMenu_, &QMenu::aboutToShow, this, [this] { logic_.rebuildViewpointMenu(); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    addCommandActions(help, CommandMenu::Help);
    connect(help, &QMenu::aboutToShow, this, [this] { refreshCommandStates(); });

    const struct {
        CommandId id;
        QStyle::StandardPixmap pixmap;
        const char* theme;
    } icons[] = {{CommandId::FileOpen, QStyle::SP_DialogOpenButton, ""},
                 {CommandId::FileSave, QStyle::SP_DialogSaveButton, ""},
                 {CommandId::EditUndo, QStyle::SP_ArrowBack, "edit-undo"},
                 {CommandId::EditRedo, QStyle::SP_ArrowForward, "edit-redo"},
                 {CommandId::EditAnimationStructure, QStyle::SP_FileDialogDetailedView, ""},
                 {CommandId::ViewFitToWorkpart, QStyle::SP_TitleBarMaxButton, ""},
                 {CommandId::ViewInitialView, QStyle::SP_DirHomeIcon, ""},
                 {CommandId::ViewRotateVertical, QStyle::SP_ArrowRight, ""},
                 {CommandId::ViewRotateHorizontal, QStyle::SP_ArrowUp, ""},
                 {CommandId::ViewRotateView, QStyle::SP_BrowserReload, ""},
                 {CommandId::HelpAbout, QStyle::SP_MessageBoxInformation, ""}};
    // A theme name is tried first and the style's standard icon serves as the fallback; the empty
    // theme names always get the fallback.
    for (const auto& icon : icons)
        commandAction(icon.id)->setIcon(QIcon::fromTheme(QString::fromLatin1(icon.theme), style()->standardIcon(icon.pixmap)));

    // The group makes the three modes exclusive, so checking one unchecks the others; Translate is
    // checked at start, matching setMouseMode's index rule.
    auto* modes = new QActionGroup(this);
    const CommandId modeIds[] = {CommandId::ViewTranslateMode, CommandId::ViewRotateMode, CommandId::ViewZoomMode};
    for (int i = 0; i < 3; ++i) {
        modeActions_[i] = commandAction(modeIds[i]);
        modes->addAction(modeActions_[i]);
    }
    modeActions_[0]->setChecked(true);
    imageSequenceAction_ = commandAction(CommandId::FileImageSequence);
    chapterWindowAction_ = commandAction(CommandId::ViewFloatingChapterDlg);
    if (QAction* lines = commandAction(CommandId::ViewTextAreaLines)) lines->setChecked(true);

    QToolBar* bar = addToolBar(tr("Dynamic Toolbar Short"));
    toolBar_ = bar;
    bar->setObjectName("toolbar");
    bar->setMovable(false);
    for (CommandId id : toolbarCommands()) {
        // In the toolbar list, CommandId::Count marks a separator rather than a command.
        if (id == CommandId::Count)
            bar->addSeparator();
        else
            bar->addAction(commandAction(id));
    }
    // The text tools are appended after the short toolbar's buttons and stay hidden until
    // setTextEditing(true).
    buildLongToolbar();
    refreshUndoRedo();
    // The menus exist from here on: the dynamic ones are located.
    logic_.rebuildDynamicMenus();
}

// Appends the text-formatting controls to the one toolbar and collects every action, separator and
// spacer in longActions_, so setTextEditing shows or hides them as one block.
void CMainFrame::buildLongToolbar() {
    struct Button {
        TextFormat format;
        const char* label;
        const char* tip;
    };
    // Three groups: character effects, paragraphs and secure text, enclosed characters and colour.
    static constexpr Button kButtons[] = {
        {TextFormat::Bold, "B", "Bold"},
        {TextFormat::Italic, "I", "Italic"},
        {TextFormat::Underline, "U", "Underline"},
        {TextFormat::AlignLeft, "Left", "Align the paragraph left"},
        {TextFormat::Center, "Center", "Center the paragraph"},
        {TextFormat::AlignRight, "Right", "Align the paragraph right"},
        {TextFormat::Bullets, "Bullets", "Bullets before the paragraphs"},
        {TextFormat::Secure, "Secure", "Mark the selection as secure text"},
        {TextFormat::Circle, "(1)", "Draw the selected characters in a circle"},
        {TextFormat::Square, "[1]", "Draw the selected characters in a square"},
        {TextFormat::Colour, "Colour", "Colour of the selected text"},
        {TextFormat::Standard, "Standard", "Back to the standard format"},
    };
    static_assert(std::size(kButtons) == std::size_t(TextFormat::Count), "one button per format");
    auto separate = [this] { longActions_ << toolBar_->addSeparator(); };
    separate();
    for (const Button& button : kButtons) {
        if (button.format == TextFormat::AlignLeft || button.format == TextFormat::Circle) separate();
        QAction* action = toolBar_->addAction(tr(button.label));
        action->setObjectName(QStringLiteral("textFormat%1").arg(int(button.format)));
        action->setToolTip(tr(button.tip));
        action->setStatusTip(tr(button.tip));
        const int format = int(button.format);
        // Format value n sends command kTextFormatFirstId + n; handleLoggedMessage maps exactly
        // that range back to this method during a replay.
        connect(action, &QAction::triggered, this, [this, format] { runTextToolbarButton(kTextFormatFirstId + format); });
        longActions_ << action;
    }
    separate();
    QAction* image = toolBar_->addAction(tr("Image"));
    image->setObjectName("textImage");
    image->setStatusTip(tr("Insert a picture from the References folder"));
    connect(image, &QAction::triggered, this, [this] { runTextToolbarButton(kTextImageId); });
    longActions_ << image;
    separate();
    // A fixed-width empty widget serves as spacing; its action joins longActions_ so it hides with
    // the boxes.
    auto gap = [this](int width) {
        auto* spacer = new QWidget(toolBar_);
        spacer->setFixedWidth(width);
        longActions_ << toolBar_->addWidget(spacer);
    };
    // Both boxes in the bold 12-pixel system font, items 13 pixels high.
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPixelSize(12);
    boxFont.setBold(true);
    gap(6);
    fontNameBox_ = new QFontComboBox(toolBar_);
    fontNameBox_->setObjectName("fontNameBox");
    fontNameBox_->setFixedWidth(150);
    fontNameBox_->setFont(boxFont);
    fontNameBox_->setStyleSheet(QStringLiteral("QAbstractItemView::item { height: 13px; }"));
    longActions_ << toolBar_->addWidget(fontNameBox_);
    gap(12);
    fontSizeBox_ = new QComboBox(toolBar_);
    fontSizeBox_->setObjectName("fontSizeBox");
    fontSizeBox_->setFixedWidth(50);
    fontSizeBox_->setFont(boxFont);
    fontSizeBox_->setStyleSheet(QStringLiteral("QAbstractItemView::item { height: 13px; }"));
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) fontSizeBox_->addItem(QString::number(size));
    longActions_ << toolBar_->addWidget(fontSizeBox_);
    // Emits both boxes' current values whichever one changed; a size text that is not a number
    // arrives as 0.
    auto chosen = [this] { emit textFontChosen(fontNameBox_->currentFont().family(), fontSizeBox_->currentText().toInt()); };
    connect(fontNameBox_, &QFontComboBox::currentFontChanged, this, chosen);
    connect(fontSizeBox_, &QComboBox::currentTextChanged, this, chosen);
    for (QComboBox* box : {static_cast<QComboBox*>(fontNameBox_), fontSizeBox_})
        connect(box, &QComboBox::activated, this, [this](int index) { ActionLogger::instance().logComboSelection(this, index); });
    // The block starts hidden; the toolbar shows only its short form until text editing begins.
    for (QAction* action : longActions_) action->setVisible(false);
}

// Logs first, under OnTextImage or OnTextFormat plus the format offset (offset 3 gives
// OnTextFormat3). A format is only emitted; the image chooser may be cancelled, and then nothing
// is emitted even though the click was logged.
void CMainFrame::runTextToolbarButton(int commandId) {
    const bool isImage = commandId == kTextImageId;
    ActionLogger::instance().logCommand(
        commandId, isImage ? "OnTextImage" : "OnTextFormat" + std::to_string(commandId - kTextFormatFirstId), this);
    if (!isImage) {
        emit textFormatRequested(commandId - kTextFormatFirstId);
        return;
    }
    if (const std::optional<std::string> name = chooseTextImage(logic_.programDirectory))
        emit textImageChosen(toQt(*name));
}

// The toolbar's title follows the state, so it names the short or long form that is showing.
void CMainFrame::setTextEditing(bool editing) {
    textEditing_ = editing;
    for (QAction* action : longActions_) action->setVisible(editing);
    toolBar_->setWindowTitle(editing ? tr("Dynamic Toolbar Long") : tr("Dynamic Toolbar Short"));
}

void CMainFrame::refreshCommandStates() {
    // Each action's enabled state is recomputed from commandEnabled rather than cached, since it
    // depends on the document and the selection at that moment.
    for (const CommandRow& row : commandTable())
        if (QAction* action = commandAction(row.id)) action->setEnabled(commandEnabled(*this, row.id));
    refreshUndoRedo();
}

void CMainFrame::refreshUndoRedo() {
    const UndoableStack& stack = services_.session().undoStack();
    if (QAction* undo = commandAction(CommandId::EditUndo)) {
        // The labels come from the stack, so they name the step that Undo or Redo would take.
        undo->setText(toQt(stack.undoLabel()));
        undo->setEnabled(commandEnabled(*this, CommandId::EditUndo));
    }
    if (QAction* redo = commandAction(CommandId::EditRedo)) {
        redo->setText(toQt(stack.redoLabel()));
        redo->setEnabled(commandEnabled(*this, CommandId::EditRedo));
    }
}

// Commands the window carries out itself. done becomes false when the called method reports a
// refusal; the others count as done. Ids not listed go to CommandHost::hostCommand.
CommandOutcome CMainFrame::hostCommand(CommandId id, const CommandArguments& arguments) {
    bool done = true;
    switch (id) {
        case CommandId::FileOpen: logic_.openDocumentWithDialog(); break;
        case CommandId::FileSave: done = logic_.saveDocument(); break;
        case CommandId::FileSaveAs: done = logic_.saveDocumentAs(false); break;
        case CommandId::FilePackAndGo: done = logic_.saveDocumentAs(true); break;
        case CommandId::FileSaveBmp: saveBitmap(); break;
        case CommandId::FileImageSequence: toggleImageSequence(); break;
        case CommandId::FileExportPdf: done = exportPdfWithTemplate(); break;
        case CommandId::FileExit: logic_.closeMainWindow(); break;
        case CommandId::EditAnimationStructure: done = showAnimationStructure(); break;
        case CommandId::EditAssemblyStructure: done = showAssemblyStructure(); break;
        case CommandId::ViewFitToWorkpart: fitToWorkpart(); break;
        case CommandId::ViewPositionTool: openPositionTool(); break;
        case CommandId::ViewDirectionTool: openDirectionTool(); break;
        case CommandId::ViewInitialView: initialView(); break;
        case CommandId::ViewTranslateMode: setMouseMode(MouseMode::Translate); break;
        case CommandId::ViewRotateMode: setMouseMode(MouseMode::Rotate); break;
        case CommandId::ViewZoomMode: setMouseMode(MouseMode::Zoom); break;
        case CommandId::ViewRotateVertical: rotateByStep(RotationAxis::Vertical); break;
        case CommandId::ViewRotateHorizontal: rotateByStep(RotationAxis::Horizontal); break;
        case CommandId::ViewRotateView: rotateByStep(RotationAxis::View); break;
        case CommandId::ViewZoomSpeed: askZoomSpeed(); break;
        case CommandId::ViewEyeDistance: askEyeDistance(); break;
        case CommandId::ViewSetLighting: openLightWindow(); break;
        case CommandId::ViewSecureFont: chooseNamedFont(0, false); break;
        case CommandId::ViewStandardFont: chooseNamedFont(1, false); break;
        case CommandId::ViewEnclosedFont: chooseNamedFont(2, true); break;
        case CommandId::ViewEnclosedOffset: askEnclosedOffset(); break;
        case CommandId::ViewChapterTreeFont: chooseNamedFont(3, true); break;
        case CommandId::ViewTextAreaLines: toggleTextAreaLines(); break;
        case CommandId::ViewBlackBackground: blackBackground(); break;
        case CommandId::ViewBackgroundColor:
        case CommandId::EditSetObjectColor: done = openColourWindow(id); break;
        case CommandId::ViewShowAnimationTiming: showAnimationTiming(); break;
        case CommandId::ViewFloatingChapterDlg: toggleChapterWindow(); break;
        case CommandId::HelpAbout:
            QMessageBox::about(this, tr("About Kinemo"),
                               toQt(std::string(kProductTitle) + "\nVersion " + KINEMO_VERSION +
                                    "\n\nPlays and authors animated 3D assembly guides."));
            break;
        case CommandId::HelpSupport:
            QMessageBox::information(this, tr("Support"),
                                     tr("For help with Kinemo, write to the support team of Brevalonix: "
                                        "support@brevalonix.example"));
            break;
        default: return CommandHost::hostCommand(id, arguments);
    }
    // A refusal has been shown to the user already.
    return done ? CommandOutcome{} : CommandOutcome{CommandStatus::Refused, {}};
}

// Rebuilds the menu from scratch on each change. An entry is checkable only when it is checked, so
// unchecked entries are plain actions; each runs its command through the queued path. A menu with
// no entries is disabled.
void CMainFrame::showDynamicMenu(QMenu* menu, const DynamicMenu& entries) {
    if (!menu) return;
    menu->clear();
    for (const DynamicMenu::Entry& entry : entries.entries()) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(toQt(entry.label));
        action->setData(entry.commandId);
        action->setStatusTip(dynamicEntryTip(entries, entry));
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        const int id = entry.commandId;
        connect(action, &QAction::triggered, this, [this, id] { runMenuCommandLater(id); });
    }
    menu->setEnabled(!entries.entries().empty());
}

void CMainFrame::logMainCommand(int commandId) {
    // Commands without a name of their own are recorded under their menu action's, so that a
    // replay repeats every one.
    std::string name = ActionLogger::actionName(commandId);
    // The table's objectName is used only when the logger knows no name for the number.
    if (name.empty())
        if (const CommandRow* row = commandRowByNumber(commandId)) name = row->objectName;
    ActionLogger::instance().logCommand(commandId, name, this);
}

// Dynamic-menu numbers go to runMenuCommandLater, which logs them itself, so they are not logged
// twice. A number found in neither a dynamic menu nor the table is written to the log file and
// dropped without running.
void CMainFrame::carryOut(int commandId) {
    if (logic_.chapterMenu.holds(commandId) || logic_.languageMenu.holds(commandId) ||
        logic_.viewpointMenu.holds(commandId)) {
        runMenuCommandLater(commandId);
        return;
    }
    const CommandRow* row = commandRowByNumber(commandId);
    if (!row) {
        logLine(formatC("unlogged action %ld", long(commandId)));
        return;
    }
    logMainCommand(commandId);
    runCommand(*this, row->id);
}

// The replay entry point: only command messages are taken. kTextImageId and numbers in
// [kTextFormatFirstId, kTextFormatFirstId + Count) go to the text toolbar, and all others to
// carryOut. Every command message counts as handled, even an unknown number.
bool CMainFrame::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t) {
    if (message != kMessageCommand) return false;
    if (first == kTextImageId || (first >= kTextFormatFirstId && first < kTextFormatFirstId + int(TextFormat::Count))) {
        runTextToolbarButton(int(first));
        return true;
    }
    carryOut(int(first));
    return true;
}

// The menu is recognised by its address, so only the three menus owned by logic_ are told apart.
QString CMainFrame::dynamicEntryTip(const DynamicMenu& menu, const DynamicMenu::Entry& entry) const {
    if (&menu == &logic_.chapterMenu) return tr("Go to the start of this chapter");
    if (&menu == &logic_.viewpointMenu) return tr("Show the guide from this viewpoint");
    // The language menu ends in its one command.
    if (&entry == &menu.entries().back()) return tr("Make the current language the first one");
    return toQt(commandRow(CommandId::Language).statusTip);
}

// Logs at once and runs after the current event. The command may rebuild the very menu whose
// action is firing, and showDynamicMenu clears that menu's actions; queuing lets the triggered
// signal finish first.
void CMainFrame::runMenuCommandLater(int commandId) {
    logMainCommand(commandId);
    QMetaObject::invokeMethod(
        this, [this, commandId] { logic_.runMenuCommand(commandId); }, Qt::QueuedConnection);
}

void CMainFrame::showChapterList() {
    QStringList titles;
    int current = -1;
    const auto& entries = logic_.chapterMenu.entries();
    // current ends at the last checked entry, or -1 when none is checked, which the panel receives
    // as is.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        titles << toQt(entries[i].label);
        if (entries[i].checked) current = int(i);
    }
    playerPanel_->setChapterEntries(titles, current);
}

bool CMainFrame::showAssemblyStructure() {
    if (!session().hasDocument()) {
        reportMessage("No Scene", 0, true);
        return false;
    }
    assemblyDialog_->refresh();
    assemblyDock_->show();
    assemblyDock_->raise();
    return true;
}

bool CMainFrame::showAnimationStructure() {
    if (!session().hasDocument()) {
        reportMessage("No Scene", 0, true);
        return false;
    }
    // The animation dock is made on first use and reused afterwards; the assembly dock is made in
    // the constructor.
    if (!structureDock_) {
        structureDock_ = new QDockWidget(tr("Animation Structure"), this);
        structureDock_->setObjectName("animationStructureDock");
        structureDialog_ = new AnimationStructureDialog(*this, structureDock_);
        structureDock_->setWidget(structureDialog_);
        addDockWidget(Qt::LeftDockWidgetArea, structureDock_);
    }
    structureDialog_->refresh();
    structureDock_->show();
    structureDock_->raise();
    return true;
}

// Reached through the navigation's pick routing: the selection changes first, then the open tools
// follow it. Hidden tools are skipped and refresh when shown.
void CMainFrame::picked(const std::optional<PickResult>& pick, bool extend) {
    session().picking().pickShape(pick, extend);
    if (assemblyDialog_ && assemblyDock_->isVisible()) assemblyDialog_->followWorkparts();
    if (positionTool_ && positionTool_->isVisible()) positionTool_->refresh();
    if (directionTool_ && directionTool_->isVisible()) directionTool_->refresh();
    // The workpart flags and the marks are drawn anew.
    if (Renderer* renderer = session().renderer()) renderer->requestRedraw();
}

// The tool is made once per scene; onSceneChanged deletes it, so the marks layer and radius always
// belong to the scene in view.
void CMainFrame::openPositionTool() {
    Scene* scene = session().scene();
    if (!scene) return;
    if (!positionTool_) {
        positionTool_ = new PositionToolWindow(
            session().picking(), scene->tempDatumLayer(),
            [this](const std::function<void()>& change) { session().changeScene(change); }, this);
        // Marks a little larger than a pixel at the distance the whole scene fills the view.
        BoundingBox box;
        // Bounds are updated before being read so that the box matches the current tree.
        scene->root().updateBounds();
        scene->root().extendBounds(box);
        if (!box.isEmpty()) {
            const float d[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
            // The radius is 0.005 of the box diagonal; a 3 by 4 by 0 box has diagonal 5 and gives
            // 0.025. An empty box leaves the tool's own radius.
            positionTool_->tool().setMarkRadius(0.005f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        }
    }
    // Only one of the two pick tools is shown at a time.
    if (directionTool_) directionTool_->hide();
    positionTool_->show();
    positionTool_->raise();
}

void CMainFrame::openDirectionTool() {
    if (!directionTool_) directionTool_ = new DirectionToolWindow(session().picking(), this);
    if (positionTool_) positionTool_->hide();
    directionTool_->show();
    directionTool_->raise();
}

void CMainFrame::fitToWorkpart() {
    if (ViewNavigation* navigation = viewerView_->navigation()) navigation->fitToWorkpart();
}

void CMainFrame::initialView() {
    if (ViewNavigation* navigation = viewerView_->navigation()) navigation->initialView();
}

void CMainFrame::rotateByStep(RotationAxis axis) {
    ViewNavigation* navigation = viewerView_->navigation();
    // With no navigation or no scene the command does nothing.
    if (!navigation || !navigation->scene()) return;
    // Without a centre picked yet, the view turns about what lies under its middle.
    if (!navigation->centreNode())
        navigation->setRotationCentre(viewerView_->width() / 2.0f, viewerView_->height() / 2.0f);
    // Each step is 15 degrees, so 24 presses make a full turn.
    constexpr float kStep = 3.14159265f / 12.0f;
    switch (axis) {
        case RotationAxis::Vertical:
            navigation->rotateVertical(kStep);
            break;
        case RotationAxis::Horizontal:
            navigation->rotateHorizontal(kStep);
            break;
        case RotationAxis::View:
            navigation->rotateView(kStep);
            break;
    }
}

void CMainFrame::setMouseMode(MouseMode mode) {
    viewerView_->setMouseMode(mode);
    // Action i is checked when the mode's value is i + 1, so modeActions_, in the order Translate,
    // Rotate, Zoom, must match mode values 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        if (modeActions_[i]) modeActions_[i]->setChecked(i + 1 == static_cast<int>(mode));
}

void CMainFrame::askZoomSpeed() {
    // Cancelling or entering text that valueFromText rejects changes nothing. The value is also
    // stored as ZoomSpeed, which the application reads at start-up.
    const auto text = platform_.askText("Zoom Speed", "Zoom Speed or -1 for Automatic Zoom",
                                        formatC("%f", double(viewerView_->zoomSpeed())));
    if (!text) return;
    const auto value = valueFromText(*text);
    if (!value) return;
    viewerView_->setZoomSpeed(*value);
    rememberPreference("ZoomSpeed", *value);
}

void CMainFrame::askEyeDistance() {
    // 100 is shown when no distance has been stored yet.
    const float current = getLayeredFloat(preferencesFile(), "StereoEyeDistance", 100.0f);
    const auto text = platform_.askText("Eye Distance for Stereo", "Enter Eye Distance for Stereo",
                                        formatC("%f", double(current)));
    if (!text) return;
    // Read with the scene's settings at the next load, as the renderer's stereo passes use it.
    if (const auto value = valueFromText(*text)) rememberPreference("StereoEyeDistance", *value);
}

// Without a document the method returns false with no message. Otherwise a missing selection, a
// workpart that is not a 3D part, or a refusal filled in by forParts is reported, and the method
// returns false. The colour window opens non-modally as a child of this window.
bool CMainFrame::openColourWindow(CommandId id) {
    EngineSession& s = session();
    if (!s.hasDocument()) return false;
    std::unique_ptr<ColourEditor> editor;
    std::string refusal;
    if (id == CommandId::ViewBackgroundColor) {
        editor = ColourEditor::forBackground(s);
    } else {
        const WorkpartSelection& workparts = s.picking().workparts();
        if (workparts.empty()) refusal = "Select Parts";
        else if (workparts.needsGroups()) refusal = "All workparts must be 3D parts!";
        else editor = ColourEditor::forParts(s, workparts.nodes(), refusal);
    }
    if (!editor) {
        reportMessage(refusal, 1, true);
        return false;
    }
    auto* window = new ColorPickDialog(std::move(editor), this);
    window->show();
    return true;
}

void CMainFrame::openLightWindow() {
    if (!services_.session().hasDocument()) {
        reportMessage("No Scene Available", 3, true);
        return;
    }
    // Modal and on the stack: exec returns after OK or Cancel, and the destructor then unregisters
    // it from the logger.
    LightWindow window(services_.session(), this);
    window.exec();
}

// position selects the font format: 0 secure, 1 standard, 2 enclosed, 3 chapter tree. Heights are
// stored in twentieths of a point, so 12 pt becomes 240. The four effect bits are cleared and then
// set from the font the dialog returns. With keepOffset the stored offset stays. An unchanged
// format records no edit.
void CMainFrame::chooseNamedFont(int position, bool keepOffset) {
    EngineSession& session = services_.session();
    if (!session.hasDocument()) {
        reportMessage("No Scene Available", 3, true);
        return;
    }
    const CharFormat current = fontFormats().byPosition(position);
    QFont font = toQtFormat(current).font();
    int offset = current.offset;
    if (!chooseCharFormat(this, font, offset)) return;
    CharFormat chosen = current;
    chosen.faceName = fromQt(font.family());
    if (font.pointSizeF() > 0) chosen.height = int(std::lround(font.pointSizeF() * 20));
    chosen.effects &= ~(kEffectBold | kEffectItalic | kEffectUnderline | kEffectStrikeout);
    if (font.bold()) chosen.effects |= kEffectBold;
    if (font.italic()) chosen.effects |= kEffectItalic;
    if (font.underline()) chosen.effects |= kEffectUnderline;
    if (font.strikeOut()) chosen.effects |= kEffectStrikeout;
    if (!keepOffset) chosen.offset = offset;
    if (chosen == current) return;
    changeFontFormat(session, position, chosen);
}

void CMainFrame::askEnclosedOffset() {
    EngineSession& session = services_.session();
    if (!session.hasDocument()) {
        reportMessage("No Scene Available", 3, true);
        return;
    }
    const CharFormat current = fontFormats().enclosedText;
    // The offset is stored in twentieths and shown in points: -40 appears as -2.
    const auto text = platform_.askText("Font yOffset in Circles and Squares", "yOffset in pt (negative lowers)",
                                        formatC("%g", current.offset / 20.0));
    if (!text) return;
    const auto value = valueFromText(*text);
    // Rejected text or values beyond 1600 pt either way change nothing; 1.5 is stored as 30.
    if (!value || std::fabs(*value) > 1600) return;
    CharFormat chosen = current;
    chosen.offset = int(std::lround(*value * 20));
    // Position 2 is the enclosed-text format, the same one chooseNamedFont(2) edits.
    if (chosen.offset != current.offset) changeFontFormat(session, 2, chosen);
}

void CMainFrame::toggleTextAreaLines() {
    TextAreaWindows* windows = viewerView_ ? viewerView_->textAreaWindows() : nullptr;
    if (!windows) return;
    windows->setLeaderLines(!windows->leaderLines());
    // The check mark is set from the windows' state after the toggle, not flipped on its own.
    if (QAction* action = commandAction(CommandId::ViewTextAreaLines)) action->setChecked(windows->leaderLines());
}

void CMainFrame::blackBackground() { services_.session().setBackground(0.0f, 0.0f, 0.0f); }

void CMainFrame::showAnimationTiming() {
    timingWindow_->show();
    timingWindow_->raise();
    timingWindow_->update();
}

void CMainFrame::toggleChapterWindow() {
    const bool integrated = !playerPanel_->chapterListIntegrated();
    playerPanel_->setChapterListIntegrated(integrated);
    // The menu label is rewritten for the new state on each toggle.
    chapterWindowAction_->setText(toQt(chapterWindowMenuLabel(integrated)));
}

void CMainFrame::saveBitmap() {
    EngineSession& engine = services_.session();
    // A capture needs both a running renderer and a document.
    if (!engine.rendererRunning() || !engine.hasDocument()) {
        reportMessage("No Scene Available", 0, true);
        return;
    }
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Save as BMP";
    request.defaultExtension = "bmp";
    request.filter = "*.bmp|*.bmp||";
    request.initialDirectory = logic_.documentDirectory;
    request.overwritePrompt = true;
    const auto chosen = platform_.askFileName(request);
    // A cancelled or empty file name stops before the view is captured.
    if (!chosen || chosen->empty()) return;
    PixelImage image;
    if (!engine.captureView(image)) {
        reportMessage("The view could not be captured", 1, true);
        return;
    }
    // The file path appears in the status bar only after a successful write.
    if (writeBitmapFile(*chosen, image.cols, image.rows, image.bytes(), image.cols)) showStatus(*chosen);
}

bool CMainFrame::exportPdfWithTemplate() {
    EngineSession& engine = services_.session();
    if (!engine.hasDocument()) {
        reportMessage("No Scene Available", 3, true);
        return false;
    }
    PdfExportDialog dialog(platform_, proposedPdfName(logic_.documentPath), this);
    // A cancelled dialog returns false without a message.
    if (dialog.exec() != QDialog::Accepted) return false;
    // The empty cancel text leaves the dialog with no Cancel button; the export runs to the end.
    QProgressDialog progress(tr("Exporting to PDF..."), QString(), 0, 100, this);
    progress.setObjectName("pdfExportProgress");
    progress.setWindowTitle(toQt("PDF Export"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const bool written = exportSessionToPdf(engine, dialog.outputPath(), dialog.choices(), {},
                                            [&progress](int percent, std::string_view what) {
                                                progress.setLabelText(toQt(what));
                                                progress.setValue(percent);
                                                // The export runs on this thread, so painting is let
                                                // through while user input is held back.
                                                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                            });
    progress.reset();
    if (written) showStatus(dialog.outputPath());
    return written;
}

// The sequence name is the document path without its extension plus "_sequence". Without a
// document it is the current directory plus "KinemoSequence".
std::string CMainFrame::sequenceName() const {
    if (!logic_.documentPath.empty()) return withoutExtension(logic_.documentPath) + "_sequence";
    return ensureTrailingBackslash(currentDirectory()) + "KinemoSequence";
}

void CMainFrame::toggleImageSequence() {
    // An empty result means nothing changed and the label stays; otherwise it names the new state.
    if (const std::optional<bool> on = services_.session().toggleImageSequence(sequenceName()))
        imageSequenceAction_->setText(toQt(imageSequenceMenuLabel(*on)));
}

bool CMainFrame::openSteering(std::string_view path) {
    // The notifier exists only when the channel opened, so a failed open leaves no watcher.
    if (!steering_.open(path)) return false;
    steeringNotifier_ = new QSocketNotifier(steering_.fd(), QSocketNotifier::Read, this);
    connect(steeringNotifier_, &QSocketNotifier::activated, this, &CMainFrame::readSteering);
    return true;
}

void CMainFrame::readSteering() {
    for (const auto& record : steering_.receivePending()) {
        runSteering(*this, record);
        // Stops once shutdown has reached Closed, so no later record runs against a closing
        // window.
        if (logic_.shutdownState() == ShutdownState::Closed) break;
    }
}

void CMainFrame::takeCommandLine(std::string_view argumentText, std::string_view executablePath) {
    logic_.takeCommandLine(argumentText, executablePath);
}

void CMainFrame::initialise(const WindowSizeSettings& size) {
    // The logical DPI is rounded, and 96 is used when the window has no screen yet.
    const int dpi = screen() ? static_cast<int>(screen()->logicalDotsPerInchX() + 0.5) : 96;
    const int left = playerPanelWidth(dpi);
    playerPanel_->setMinimumWidth(left / 2);
    // Sizes are set before placing the window and again after, when the real width is known; the
    // view always gets at least 200. With a width of 1200 and a panel of 300, the result is 300
    // and 900.
    splitter_->setSizes({left, 200});
    placeMainWindow(platform_, size);
    splitter_->setSizes({left, std::max(200, width() - left)});
    // From here resizeEvent stores sizes; the sizes set during start-up are not remembered.
    initialised_ = true;
}

void CMainFrame::hookPlayer() {
    if (PlayerPanelModel* model = services_.playerModel()) model->setChangedHandler([this] { showPlayerModel(); });
    viewerView_->attachRenderer(services_.renderer());
    showPlayerModel();
}

void CMainFrame::showPlayerModel() {
    PlayerPanelModel* model = services_.playerModel();
    if (!model) {
        playerPanel_->releaseAll();
        return;
    }
    const std::optional<PlayerButton> pressed = model->pressedButton();
    playerPanel_->showPressed(pressed ? static_cast<int>(*pressed) : -1);
    // playing_ holds whether a button was pressed at the last redraw, so the stop line is written
    // once, at the moment the last press ends, and only at report level 1 or higher.
    if (playing_ && !pressed && mainFrameReportLevel().reaches(1)) {
        // Where playback came to rest, for whoever steers the program from outside.
        const EngineSession& engine = services_.session();
        const AnimationGroup* chapter = engine.currentChapter();
        logLine(formatC("CMainFrame: playback stopped at %.3f s of %.3f s in chapter %d of %d", engine.currentTime(),
                        chapter ? chapter->getRunTime() : 0.0, services_.currentChapterPosition(),
                        services_.chapterCount()));
    }
    playing_ = pressed.has_value();
    playerPanel_->setSpeedPosition(model->speedPosition(), toQt(model->speedText()));
    playerPanel_->setProgressPosition(model->progressPosition(), toQt(model->progressText()));
    playerPanel_->setChapterCaption(toQt(model->chapterText()));
    playerPanel_->setText(toQt(markupToHtml(model->text(), logic_.documentDirectory)));
    if (timingWindow_ && timingWindow_->isVisible()) timingWindow_->update();
    followCurrentChapter();
}

void CMainFrame::followCurrentChapter() {
    // While the clock runs the chapter belongs to the render thread; it is looked at once it stops.
    if (Playback* playback = services_.playback(); playback && playback->isPlaying()) return;
    AnimationGroup* chapter = services_.session().currentChapter();
    // Compared by pointer: only a different chapter rebuilds the timing steps, the title and the
    // chapter menu.
    if (chapter == shownChapter_) return;
    shownChapter_ = chapter;
    if (PlayerPanelModel* model = services_.playerModel())
        model->setTimingSteps(chapter ? timingStepsOf(*chapter) : std::vector<TimingStep>{});
    logic_.updateTitle();
    logic_.rebuildChapterMenu();
}

void CMainFrame::onFirstPaint() {
    setPromptText("Builder");
    // A language chosen for this working directory wins over the system's.
    if (services_.session().readStartupLanguage("zzzla")) logic_.rebuildLanguageMenu();
    // A document opened before the view was first shown is not read a second time.
    if (!logic_.documentPath.empty() && !session().hasDocument())
        logic_.openDocument(logic_.documentPath);
    else
        logic_.updateTitle();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    // The close box is the Exit command.
    logMainCommand(commandRow(CommandId::FileExit).number);
    // The window stays open here; the actual close comes later, through onEndMainLoop, once
    // closeAllowed_ has been set.
    logic_.closeMainWindow();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The memory adds the frame of the original window (7 by 47); taking it off here keeps a size
    // restored by resize() from growing run by run.
    if (initialised_) rememberMainWindowSize(event->size().width() - 7, event->size().height() - 47);
}

}  // namespace kinemo
