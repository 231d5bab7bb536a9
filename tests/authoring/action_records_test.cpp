#include "authoring/action_records.h"

#include <gtest/gtest.h>

#include <random>

#include "test_folder.h"

namespace kinemo {
namespace {

TEST(ActionRecords, WriteTheFixedLineFormats) {
    EXPECT_EQ(registerRecord("CMainFrame", 0), "RE  CMainFrame 0");
    EXPECT_EQ(actionRecord("CMainFrame", 0, 57601, "OnFileOpen"), "A  CMainFrame 0 57601 OnFileOpen");
    EXPECT_EQ(textRecord("CValueDialog", 1, 1000, "Value", "a\nb"), "T  CValueDialog 1 1000 Value, [\"\na\nb\"]");
    EXPECT_EQ(dialogRecord(1, "/tmp/x.wrl"), "R       1 /tmp/x.wrl file");
    EXPECT_EQ(contextMenuRecord("CViewerView", 0, 10, 20), "CM  CViewerView 0  10 20");
    EXPECT_EQ(selectionRecord("AnimationStructureDialog", 0, 7), "ST  AnimationStructureDialog 0  7");
    EXPECT_EQ(comboSelectionRecord("CMainFrame", 0, 3), "SC  CMainFrame 0  3");
    EXPECT_EQ(mouseRecord(kRecordLeftDown, "CViewerView", 0, 1, 100, 200), "LBDOWN  CViewerView 0  1 100 200");
}

TEST(ActionRecords, ParseWhatTheWritersWrote) {
    auto a = parseRecord(actionRecord("CMainFrame", 2, 32502, "OnFileSaveas"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, "A ");
    EXPECT_EQ(a->className, "CMainFrame");
    EXPECT_EQ(a->instance, 2);
    EXPECT_EQ(a->numberCount, 1);
    EXPECT_EQ(a->numbers[0], 32502);
    EXPECT_EQ(a->word, "OnFileSaveas");
    auto m = parseRecord(mouseRecord(kRecordMouseMove, "CViewerView", 0, 5, -3, 70000));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, "MOUSEM ");
    EXPECT_EQ(m->numberCount, 3);
    EXPECT_EQ(m->numbers[1], -3);
    EXPECT_EQ(m->numbers[2], 70000);
    EXPECT_FALSE(parseRecord("X  CMainFrame 0"));
    EXPECT_FALSE(parseRecord("A  CMainFrame"));
    EXPECT_FALSE(parseRecord("A  CMainFrame zero 1 OnX"));
    EXPECT_FALSE(parseRecord(""));
}

// Any path a dialog can give, blanks at either end included, comes back unchanged, whatever the
// width of the result.
TEST(ActionRecords, DialogRecordsRoundTripAnyPath) {
    std::mt19937 random(7);
    const std::string alphabet = " /._-abcXYZ019\tfile ";
    for (int i = 0; i < 2000; ++i) {
        std::string path;
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k) path += alphabet[random() % alphabet.size()];
        const long result = (i % 3 == 0) ? long(random()) : long(random() % 3);
        const auto parsed = parseDialogRecord(dialogRecord(result, path));
        ASSERT_TRUE(parsed) << path;
        EXPECT_EQ(parsed->result, result);
        EXPECT_EQ(parsed->path, path);
    }
    EXPECT_FALSE(parseDialogRecord("R       1 /tmp/x.wrl"));
    EXPECT_FALSE(parseDialogRecord("R  file"));
    EXPECT_FALSE(parseDialogRecord("A       1 x file"));
}

TEST(ActionRecords, PointsSurviveThePackingOfMouseMessages) {
    for (long x : {0L, 1L, 639L, -1L, -300L, 32767L})
        for (long y : {0L, 2L, 479L, -5L, -32768L}) {
            long px = 99, py = 99;
            unpackPoint(packPoint(x, y), px, py);
            EXPECT_EQ(px, x);
            EXPECT_EQ(py, y);
        }
    EXPECT_EQ(packPoint(3, 2), 3 + 65536 * 2);
}

TEST(ReplayLog, ReadsWholeLinesOfAnyLengthAndKeepsEmptyLinesApartFromTheEnd) {
    testing::TestFolder folder;
    const std::string longLine(100000, 'x');
    const std::string path = folder.write("GuiLog.txt", "RE  CMainFrame 0\r\n\n" + longLine + "\nlast");
    ReplayLog log;
    ASSERT_TRUE(log.open(path));
    EXPECT_EQ(log.current(), "RE  CMainFrame 0");
    log.advance();
    EXPECT_FALSE(log.atEnd());
    EXPECT_EQ(log.current(), "");
    log.advance();
    EXPECT_EQ(log.current(), longLine);
    log.advance();
    EXPECT_EQ(log.current(), "last");
    EXPECT_EQ(log.lineNumber(), 4);
    log.advance();
    EXPECT_TRUE(log.atEnd());
    EXPECT_EQ(log.current(), "");
    log.advance();
    EXPECT_TRUE(log.atEnd());
    EXPECT_FALSE(log.open(folder.file("missing.txt")));
    EXPECT_TRUE(log.atEnd());
}

}  // namespace
}  // namespace kinemo
