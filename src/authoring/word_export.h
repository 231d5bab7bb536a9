#pragma once
// The printable guide: every chapter as a heading and a table of the view's picture at each
// stop beside the texts shown up to it, the secure texts as "Safety notes" and a table of
// contents, written as a Word document (.docx) on a user's template. The desktop program and
// kinemo-tool both run it; they differ only in the view the pictures come from.
#include <functional>
#include <string>
#include <vector>

#include "authoring/command_table.h"
#include "export/markup_rich_text.h"

namespace kinemo {

class EngineSession;
struct PixelImage;

// "WordExportColumnPairs", "WordExportTextAreaContentScaleFactor",
// "WordExportNormalContentScaleFactor" and "SleepTimeBeforeAddImage" from the definitions, read
// once; "TextBoxMargin" read at every export.
struct WordExportSettings {
    int columnPairs = 1;
    float textAreaScale = 1.0f;
    float normalScale = 1.0f;
    float textBoxMargin = 2.0f;
    int sleepMilliseconds = 0;
};
WordExportSettings readWordExportSettings();

// A text area shown over the view: its window's offset from the view's top-left corner and its
// size in pixels, and its text.
struct ShownTextArea {
    double left = 0;
    double top = 0;
    int sizeX = 100;
    int sizeY = 50;
    std::string markup;
};

class ViewPoint;

// Where the pictures come from.
class WordExportView {
public:
    virtual ~WordExportView() = default;
    // Runs a change of the scene (playing a chapter to a place) while nothing draws.
    virtual void change(const std::function<void()>& change) = 0;
    // The view as it is drawn now; false when it cannot be drawn.
    virtual bool capture(PixelImage& image) = 0;
    // The camera the pictures are drawn from; none: no text areas are placed.
    virtual ViewPoint* camera() { return nullptr; }
    // The text areas shown now over a picture of width x height pixels.
    virtual std::vector<ShownTextArea> textAreas(int width, int height);
};

// The session's renderer as the view: at width x height off-screen, or at the view's size for
// 0 x 0, the view following each step.
class SessionExportView : public WordExportView {
public:
    SessionExportView(EngineSession& session, int width = 0, int height = 0)
        : session_(session), width_(width), height_(height) {}
    void change(const std::function<void()>& change) override;
    bool capture(PixelImage& image) override;
    ViewPoint* camera() override;

private:
    EngineSession& session_;
    int width_;
    int height_;
};

// Draws enclosed characters as the text areas draw them, as PNG pictures; empty in a build
// without text drawing.
EnclosedDrawer enclosedCharacterDrawer();

struct WordExportRequest {
    std::string templatePath;  // empty: the default document
    std::string outputPath;
    // Draws enclosed characters as pictures; empty: they are shown bracketed.
    EnclosedDrawer drawEnclosed = enclosedCharacterDrawer();
    // Reads the pictures texts name; empty: from the document's folder.
    PictureLoader loadPicture;
    WordExportSettings settings = readWordExportSettings();
};

// Runs the export over the chapter list in the current language, showing its progress in the
// status line. Returns "" when the document was written, else what went wrong; a failed export
// leaves nothing under the output name. The current chapter is rewound afterwards.
std::string exportWord(const WordExportRequest& request, WordExportView& view);

// The "Export To Word" command: the template dialog, then the save dialog (arguments: the
// template and the output instead); Cancel on either ends it.
CommandOutcome exportToWordCommand(CommandHost& host, CommandId id, const CommandArguments& arguments);

}  // namespace kinemo
