/*
 * Runs a modal editor for formatted text. It holds a QTextEdit loaded from markup through the rich
 * text bridge, a toolbar of effect, font, alignment and bullet actions, and OK and Cancel buttons.
 * Toolbar actions write log lines, while accept and reject log the final text and the command
 * through ActionLogger. A replay can then drive handleLoggedMessage to set the same text and press
 * the same button. A static pointer tracks the newest live dialog for openOne.
 */
#include "ui/rich_text_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "authoring/action_records.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "ui/qt_platform.h"
#include "ui/rich_text_bridge.h"

namespace kinemo {
namespace {

// Holds only the most recently constructed dialog. The destructor clears it only while it still
// points to that dialog, so an older dialog closing leaves a newer one in place.
RichTextDialog*& current() {
    static RichTextDialog* dialog = nullptr;
    return dialog;
}

}  // namespace

bool chooseCharFormat(QWidget* parent, QFont& font, int& offsetTwips) {
    QFontDialog dialog(font, parent);
    // Uses Qt's own dialog rather than the native one, since the extra row is added to its layout.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // The raise choice sits under the font dialog's own fields.
    auto* row = new QWidget(&dialog);
    auto* layout = new QHBoxLayout(row);
    auto* choice = new QComboBox(row);
    choice->setObjectName("offsetChoice");
    choice->addItems({"Normal", "Higher", "Lower"});
    auto* points = new QLineEdit(row);
    points->setObjectName("offsetPoints");
    layout->addWidget(choice);
    layout->addWidget(points);
    layout->addWidget(new QLabel("pt", row));
    // The row goes before the last item of a vertical layout and is appended to any other kind of
    // layout. With no layout, it is left unplaced.
    if (auto* box = qobject_cast<QVBoxLayout*>(dialog.layout()))
        box->insertWidget(box->count() - 1, row);
    else if (dialog.layout())
        dialog.layout()->addWidget(row);
    // Index 1 raises and 2 lowers. The field shows whole points, so 70 twips shows as 4 (3.5
    // rounded).
    choice->setCurrentIndex(offsetTwips > 0 ? 1 : offsetTwips < 0 ? 2 : 0);
    if (offsetTwips != 0) points->setText(QString::number(std::lround(std::abs(offsetTwips) / 20.0)));
    if (dialog.exec() != QDialog::Accepted) return false;
    font = dialog.selectedFont();
    double value = 0;
    parseDoublePrefix(points->text().toStdString(), value);
    // The chosen row sets the sign and the typed number's own sign is ignored. For example, Lower
    // with 2.5 gives -50 twips, and Normal always gives 0.
    int twips = int(std::lround(std::abs(value) * 20));
    if (choice->currentIndex() == 0) twips = 0;
    if (choice->currentIndex() == 2) twips = -twips;
    offsetTwips = twips;
    return true;
}

RichTextDialog::RichTextDialog(const QString& title, const std::string& markup, QWidget* parent) : QDialog(parent) {
    setObjectName("RichTextDialog");
    setWindowTitle(title);
    // Registers with the logger and becomes the current dialog before any widgets are built.
    ActionLogger::instance().registerDialog(this);
    current() = this;
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    layout->addWidget(tools);
    editor_ = new QTextEdit(this);
    editor_->setObjectName("richTextEdit");
    // Pasted rich text is taken as plain text, so only formats set through the toolbar reach the
    // document.
    editor_->setAcceptRichText(false);
    layout->addWidget(editor_, 1);
    setMarkup(*editor_->document(), markup);
    // Clearing the stacks keeps Undo from taking the field back past the loaded markup.
    editor_->document()->clearUndoRedoStacks();

    // Each action made here logs its name and merges a format built by apply from the format at
    // the cursor. So each action toggles against the current state and changes only the property
    // apply sets.
    auto effect = [this, tools](const QString& label, const char* name, auto apply) {
        QAction* action = tools->addAction(label);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, name, apply] {
            logAction(name);
            QTextCharFormat format;
            apply(format, editor_->currentCharFormat());
            editor_->mergeCurrentCharFormat(format);
        });
    };
    effect("B", "actionBold", [](QTextCharFormat& f, const QTextCharFormat& now) {
        f.setFontWeight(now.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    });
    effect("I", "actionItalic",
           [](QTextCharFormat& f, const QTextCharFormat& now) { f.setFontItalic(!now.fontItalic()); });
    effect("U", "actionUnderline",
           [](QTextCharFormat& f, const QTextCharFormat& now) { f.setFontUnderline(!now.fontUnderline()); });
    effect("S", "actionStrikeOut",
           [](QTextCharFormat& f, const QTextCharFormat& now) { f.setFontStrikeOut(!now.fontStrikeOut()); });
    QAction* font = tools->addAction("Font...");
    font->setObjectName("actionFont");
    connect(font, &QAction::triggered, this, [this] {
        logAction("actionFont");
        chooseFont();
    });
    tools->addSeparator();
    auto align = [this, tools](const QString& label, const char* name, Qt::Alignment alignment) {
        QAction* action = tools->addAction(label);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, name, alignment] {
            logAction(name);
            editor_->setAlignment(alignment);
        });
    };
    align("Left", "actionAlignLeft", Qt::AlignLeft);
    align("Center", "actionAlignCenter", Qt::AlignHCenter);
    align("Right", "actionAlignRight", Qt::AlignRight);
    QAction* bullet = tools->addAction("Bullet");
    bullet->setObjectName("actionBullet");
    connect(bullet, &QAction::triggered, this, [this] {
        logAction("actionBullet");
        // Inside a list, the block is taken out and its indent reset to 0. Otherwise the block
        // starts a new disc list.
        QTextCursor cursor = editor_->textCursor();
        if (QTextList* list = cursor.currentList()) {
            list->remove(cursor.block());
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
        } else {
            cursor.createList(QTextListFormat::ListDisc);
        }
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RichTextDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RichTextDialog::reject);
    resize(480, 300);
}

RichTextDialog::~RichTextDialog() {
    if (current() == this) current() = nullptr;
    ActionLogger::instance().unRegisterDialog(this);
}

// Logs the text first and the OK command second, so a replay sets the text before it presses OK.
void RichTextDialog::accept() {
    ActionLogger& logger = ActionLogger::instance();
    // The log holds lines: paragraph ends are written as line feeds and read back as CR LF.
    std::string text = markup();
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    logger.logText(this, kEditId, "Value", lines);
    logger.logCommand(kOkId, "OnOK", this);
    QDialog::accept();
}

void RichTextDialog::reject() {
    ActionLogger::instance().logCommand(kCancelId, "OnCancel", this);
    QDialog::reject();
}

// On replay, a set-text message for the edit field carries in second a pointer to the logged
// std::string. OK and Cancel commands go through accept and reject, which log them again just as a
// user's click would.
bool RichTextDialog::handleLoggedMessage(std::uint32_t message, std::intptr_t first, std::intptr_t second) {
    if (message == kMessageSetText && first == kEditId) {
        const std::string& lines = *reinterpret_cast<const std::string*>(second);
        std::string text;
        for (char c : lines) {
            // Every LF gets a CR before it, the reverse of accept's removal, so "a\nb" becomes
            // "a\r\nb".
            if (c == '\n') text += '\r';
            text += c;
        }
        setMarkup(*editor_->document(), text);
        return true;
    }
    if (message == kMessageCommand && first == kOkId) {
        accept();
        return true;
    }
    if (message == kMessageCommand && first == kCancelId) {
        reject();
        return true;
    }
    return false;
}

// Read at scale 1, matching the setMarkup calls in this file.
std::string RichTextDialog::markup() const { return getMarkup(*editor_->document()); }

RichTextDialog* RichTextDialog::openOne() { return current(); }

// The dialog lives on the stack, so its destructor clears the current pointer before edit returns.
std::optional<std::string> RichTextDialog::edit(QWidget* parent, const QString& title, const std::string& markup) {
    RichTextDialog dialog(title, markup, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.markup();
}

void RichTextDialog::logAction(const char* name) { logLine(std::string("RichTextDialog: ") + name); }

// Opens chooseCharFormat on the format at the cursor and merges back a complete format. The face,
// size and four font effects come from the chosen font and the raise from the extra row. Pitch,
// character set and protection are kept from the current format.
void RichTextDialog::chooseFont() {
    const QTextCharFormat now = editor_->currentCharFormat();
    QFont font = now.font();
    const CharFormat kinemo = fromQtFormat(now);
    int offset = kinemo.offset;
    if (!chooseCharFormat(this, font, offset)) return;
    CharFormat chosen = kinemo;
    chosen.faceName = fromQt(font.family());
    // Point size becomes twips: 10.5 pt gives 210.
    chosen.height = int(std::lround(font.pointSizeF() * 20));
    // Only the four font effects are replaced; the protected flag stays as it was.
    chosen.effects &= ~(kEffectBold | kEffectItalic | kEffectUnderline | kEffectStrikeout);
    if (font.bold()) chosen.effects |= kEffectBold;
    if (font.italic()) chosen.effects |= kEffectItalic;
    if (font.underline()) chosen.effects |= kEffectUnderline;
    if (font.strikeOut()) chosen.effects |= kEffectStrikeout;
    chosen.offset = offset;
    editor_->mergeCurrentCharFormat(toQtFormat(chosen));
}

}  // namespace kinemo
