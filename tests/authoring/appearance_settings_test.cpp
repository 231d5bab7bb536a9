/*
 * Checks that font formats and lighting set by edit-script commands behave as ordinary document
 * edits. They change the saved file and read back as set, and two undos or redos return the exact
 * saved text, creation-date lines left out. Bad arguments are refused with no change and no undo
 * entry. definitionsWithFontFormats replaces the font lines where they stand and keeps the other
 * lines.
 */
#include "authoring/appearance_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/edit_script.h"
#include "core/undoable_stack.h"
#include "scene/scene_light.h"
#include "session_host.h"
#include "text/font_formats.h"

namespace kinemo {
namespace {

// Saves to the test temp folder and drops every line naming CreationDate, since the date changes
// with every save. A line break is added after each kept line.
std::string savedText(EngineSession& session, const std::string& name) {
    const std::string path = ::testing::TempDir() + name;
    EXPECT_TRUE(session.write(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The creation date changes with every save.
    std::string out, line;
    std::istringstream lines(all.str());
    while (std::getline(lines, line))
        if (line.find("CreationDate") == std::string::npos) out += line + '\n';
    return out;
}

TEST(AppearanceSettings, FontFormatsAndLightAreEditsThatSaveReloadAndUndoToTheSameBytes) {
    testing::SessionHost host;
    EngineSession& session = host.session();
    const std::string original = savedText(session, "appearance_original.iv");

    // One undo entry per line. The font format gets its face, height 300 and offset -40, and the
    // lighting's fourth value, 0.5, becomes the committed intensity.
    ASSERT_EQ(runEditScript(host, "set-font-format enclosedText \"Times New Roman\" 300 -40\n"
                                  "set-lighting 0 -1 0 0.5 0.25\n",
                            "appearance")
                  .status,
              0);
    EXPECT_EQ(fontFormats().enclosedText.faceName, "Times New Roman");
    EXPECT_EQ(fontFormats().enclosedText.height, 300);
    EXPECT_EQ(fontFormats().enclosedText.offset, -40);
    EXPECT_FLOAT_EQ(sceneLight().committed.intensity, 0.5f);
    const std::string changed = savedText(session, "appearance_changed.iv");
    EXPECT_NE(changed, original);
    EXPECT_NE(changed.find("szFaceName = \"Times New Roman\""), std::string::npos);

    // The definitions read back give the formats set.
    FontFormats reread;
    EXPECT_EQ(readFontFormats(changed, reread), 4);
    EXPECT_EQ(reread.enclosedText, fontFormats().enclosedText);
    EXPECT_EQ(reread.standart, fontFormats().standart);

    // Undo both edits: the original bytes, font lines and light included; redo: the changed ones.
    session.undoStack().undo();
    session.undoStack().undo();
    EXPECT_EQ(savedText(session, "appearance_undone.iv"), original);
    session.undoStack().redo();
    session.undoStack().redo();
    EXPECT_EQ(savedText(session, "appearance_redone.iv"), changed);
}

TEST(AppearanceSettings, BadValuesAreRefusedAndChangeNothing) {
    testing::SessionHost host;
    const LightValues light = sceneLight().committed;
    const CharFormat standart = fontFormats().standart;
    // Refused in turn: an unknown format name, height 0, an empty face, a nan offset, zeros as the
    // lighting's first three values, a fourth value of 2, and a non-numeric last value.
    for (const char* line : {"set-font-format bold Arial 240", "set-font-format standart Arial 0",
                             "set-font-format standart \"\" 240", "set-font-format standart Arial 240 nan",
                             "set-lighting 0 0 0 1 0", "set-lighting 0 0 1 2 0", "set-lighting 0 0 1 1 x"})
        EXPECT_NE(runEditScript(host, std::string(line) + "\n", "bad").status, 0) << line;
    EXPECT_EQ(fontFormats().standart, standart);
    EXPECT_FLOAT_EQ(sceneLight().committed.intensity, light.intensity);
    // No refused line left an undo entry.
    EXPECT_FALSE(host.session().undoStack().canUndo());
}

TEST(AppearanceSettings, FontLinesAreReplacedInPlaceOrAppended) {
    // Works on the global formats, which are reset before and after so other tests see the
    // defaults.
    resetFontFormats();
    std::string lines;
    writeFontFormats(lines, fontFormats());
    EXPECT_EQ(definitionsWithFontFormats(""), lines);
    const std::string kept = "\n# <kmxOTHER a = \"1\" />\n";
    fontFormats().secure.height = 480;
    std::string fresh;
    writeFontFormats(fresh, fontFormats());
    // The font block between the kept lines is replaced where it stands by the block with height
    // 480.
    EXPECT_EQ(definitionsWithFontFormats(kept + lines + kept), kept + fresh + kept);
    resetFontFormats();
}

}  // namespace
}  // namespace kinemo
