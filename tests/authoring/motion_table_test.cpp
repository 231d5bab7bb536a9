#include "authoring/motion_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/animation_group.h"
#include "animation/move_animation.h"
#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "core/headless_platform.h"
#include "core/platform.h"
#include "core/undoable_operation.h"
#include "core/undoable_stack.h"

namespace kinemo {
namespace {

// The table of the motion guide as written: the scaling and the container without a part have
// no line, the negative angle turns its axis round, the container that does not wait keeps its
// "| |  " prefix and the helical line has its empty field.
const char* const kGuideTable =
    "T\t0\tPart\t1\t  2.00\t 0.0000\t 0.0000\t 1.0000\t10.000\n"
    "R\t2\tPart\t1\t  1.57\t-0.0000\t-0.0000\t-1.0000\t 1.571\t10.0000\t 0.0000\t 0.0000\n"
    "TR\t0\t| |  Lid\t0\t  2.00\t 0.0000\t 1.0000\t 0.0000\t 5.000\t 0.0000\t 1.0000\t 0.0000\t 3.142\t\t "
    "0.0000\t20.0000\t"
    " 0.0000\n"
    "T\t1\t| |  Lid\t0\t  0.00\t 1.0000\t 0.0000\t 0.0000\t 0.000\n";

class MotionGuide : public CommandHost {
public:
    MotionGuide() {
        setPlatform(&platform_);
        EXPECT_TRUE(
            session_.open(KINEMO_TEST_DATA "/animation/motion_table_guide.iv", EngineSession::OpenFor::Reading));
        const AnimationGroup* chapter = chapterList().at(0);
        part = dynamic_cast<MoveAnimationObject*>(chapter->child(0));
        lid = dynamic_cast<MoveAnimationObject*>(chapter->child(3));
    }
    ~MotionGuide() override {
        session_.discard();
        setPlatform(nullptr);
        std::remove(path_.c_str());
    }
    EngineSession& session() override { return session_; }

    // A table file of this process.
    const std::string& write(const std::string& text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        return path_;
    }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every report so far, message boxes and status lines alike.
    std::vector<std::string> reports() const {
        std::vector<std::string> out;
        for (const PlatformRecord& r : platform_.records())
            if (r.call == "messageBox" || (r.call == "status" && r.number == 0)) out.push_back(r.text);
        return out;
    }
    // What the import can change, as text, to compare before and after.
    std::string motions() const { return writeMotionTable() + (lid->dowait ? "w" : "-"); }

    TranslationAnimationObject* partTranslation() const {
        return dynamic_cast<TranslationAnimationObject*>(part->move(0));
    }

    MoveAnimationObject* part = nullptr;
    MoveAnimationObject* lid = nullptr;
    HeadlessPlatform platform_;

private:
    EngineSession session_;
    std::string path_ = ::testing::TempDir() + "motion_table_" + std::to_string(::getpid()) + ".txt";
};

TEST(MotionTable, ExportWritesOneLinePerTranslationRotationAndHelicalMotion) {
    MotionGuide guide;
    ASSERT_NE(guide.part, nullptr);
    EXPECT_EQ(writeMotionTable(), kGuideTable);
    const std::string& path = guide.write("");
    ASSERT_TRUE(exportMoves(path));
    EXPECT_EQ(guide.read(), kGuideTable);
    EXPECT_FALSE(exportMoves("/no/such/folder/table.txt"));
    EXPECT_EQ(guide.reports().back(), "Could not open for write file: /no/such/folder/table.txt");
}

// The table is no save: an unsaved edit stays unsaved after the export.
TEST(MotionTable, ExportLeavesTheDocumentModified) {
    MotionGuide guide;
    ASSERT_TRUE(importMoves(guide.write("T\t0\tPart\t1\t4\t0\t0\t1\t20\n" +
                                        std::string(kGuideTable).substr(std::string(kGuideTable).find('\n') + 1))));
    ASSERT_TRUE(guide.session().modified());
    EXPECT_EQ(runCommand(guide, CommandId::FileExportMoves, {guide.write("")}).status, CommandStatus::Done);
    EXPECT_TRUE(guide.session().modified());
    EXPECT_EQ(guide.read().substr(0, 41), "T\t0\tPart\t1\t  4.00\t 0.0000\t 0.0000\t 1.0000");
}

// An edited table is applied as one edit, which undo takes back and redo makes again.
TEST(MotionTable, ImportAppliesTheTableAsOneUndoableEdit) {
    MotionGuide guide;
    const std::string before = guide.motions();
    std::string table = kGuideTable;
    table.replace(0, table.find('\n'), "T\t0\tPart\t1\t4.00\t0.6\t0\t0.8\t20.000");
    // The Lid's lines now wait, and the last line decides.
    const std::string helical = "TR\t0\t| |  Lid\t0";
    table.replace(table.find(helical), helical.size(), "TR\t0\t| |  Lid\t1");
    const std::string path = guide.write(table);
    const ScriptResult result = runEditScript(guide, "import-moves " + path + "\n", "import");
    ASSERT_EQ(result.status, 0) << result.message;
    ASSERT_EQ(undoStack().size(), 1u);
    EXPECT_EQ(undoStack().top()->getName(), "Import Moves");
    EXPECT_TRUE(guide.session().modified());

    const TranslationAnimationObject* t = guide.partTranslation();
    EXPECT_FLOAT_EQ(t->displ[0], 12.0f);
    EXPECT_FLOAT_EQ(t->displ[2], 16.0f);
    EXPECT_FLOAT_EQ(t->speed, float(20.0 / (4.0 + 1e-6)));
    EXPECT_FALSE(guide.lid->dowait);  // the helical line said 1, the translation after it 0
    const std::string after = guide.motions();
    EXPECT_NE(after, before);

    EXPECT_TRUE(guide.session().undo());
    EXPECT_EQ(guide.motions(), before);
    EXPECT_FALSE(guide.session().modified());
    EXPECT_TRUE(guide.session().redo());
    EXPECT_EQ(guide.motions(), after);
}

// Reading the table just written gives the motions the table shows: a second round trip writes
// the same bytes, and the durations come back as the speeds the table asks for.
TEST(MotionTable, ReadingTheWrittenTableGivesTheSameTableAgain) {
    MotionGuide guide;
    ASSERT_TRUE(importMoves(guide.write(kGuideTable)));
    EXPECT_EQ(writeMotionTable(), kGuideTable);
    EXPECT_FLOAT_EQ(guide.partTranslation()->speed, float(10.0 / (2.0 + 1e-6)));
    const auto* rotation = dynamic_cast<RotationAnimationObject*>(guide.part->move(2));
    EXPECT_FLOAT_EQ(rotation->rot[2], -1.0f);
    EXPECT_FLOAT_EQ(rotation->rot[3], 1.571f);
}

// Names are compared without the prefix of a step that does not wait, on either side; lines
// ended by CR LF read as well.
TEST(MotionTable, ImportComparesNamesWithoutTheParallelPrefix) {
    MotionGuide guide;
    std::string table;
    for (std::string line :
         {"T\t0\t| |  Part\t1\t2\t0\t0\t1\t10\r\n", "R\t2\tPart\t1\t1.57\t0\t0\t1\t1.571\t10\t0\t0\n",
          "TR\t0\tLid\t0\t2\t0\t1\t0\t5\t0\t1\t0\t3.142\t\t0\t20\t0\n", "T\t1\tLid\t1\t0\t1\t0\t0\t0\n"})
        table += line;
    ASSERT_TRUE(importMoves(guide.write(table))) << (guide.reports().empty() ? "" : guide.reports().back());
    EXPECT_TRUE(guide.lid->dowait);
}

TEST(MotionTable, EmptyTableChangesNothingAndMissingFileIsReported) {
    MotionGuide guide;
    EXPECT_TRUE(importMoves(guide.write("")));
    EXPECT_EQ(undoStack().size(), 0u);
    EXPECT_FALSE(importMoves("/no/such/table.txt"));
    EXPECT_EQ(guide.reports().back(), "Could not open for read file: /no/such/table.txt");
}

struct BadTable {
    const char* what;
    std::string table;
    const char* report;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Every table that does not match is refused with its line named, and nothing of the guide has
// changed, not even the motions of the lines before the wrong one.
TEST(MotionTable, ImportRefusesTablesThatDoNotMatchAndChangesNothing) {
    const std::string good = kGuideTable;
    const std::string lastLine = "T\t1\t| |  Lid\t0\t  0.00\t 1.0000\t 0.0000\t 0.0000\t 0.000\n";
    const std::vector<BadTable> cases = {
        {"renamed part", replaced(good, "T\t0\tPart", "T\t0\tBolt"),
         "Found name 'Bolt' when expecting 'Part' on line 1"},
        {"motion deleted", replaced(good, "R\t2\tPart", "R\t1\tPart"), "Found index 1 when expecting 2 on line 2"},
        {"index no number", replaced(good, "R\t2\tPart", "R\tx\tPart"), "Found index 'x' when expecting 2 on line 2"},
        {"no tab", replaced(good, lastLine, "T 1\n"), "Missing tabulator on line 4"},
        {"no tab after type", replaced(good, lastLine, "T\t1\n"), "Missing tabulator after type on line 4"},
        {"no tab after name", replaced(good, lastLine, "T\t1\t| |  Lid\n"), "Missing tabulator after name on line 4"},
        {"no line feed", good.substr(0, good.size() - 1), "Missing end of line on line 4"},
        {"table too short", good.substr(0, good.find('\n') + 1), "Missing tabulator on line 2"},
        {"wrong kind", replaced(good, "R\t2", "T\t2"), "Found type 'T' when expecting 'R' on line 2"},
        {"field missing", replaced(good, "\t10.000\n", "\n"), "Found 8 fields when expecting 9 on line 1"},
        {"field too many", replaced(good, "\t10.000\n", "\t10.000\t1\n"), "Found 10 fields when expecting 9 on line 1"},
        {"helical with one tab", replaced(good, " 3.142\t\t", " 3.142\t"),
         "Found 16 fields when expecting 17 on line 3"},
        {"helical empty field filled", replaced(good, " 3.142\t\t", " 3.142\t7\t"),
         "Found 17 fields when expecting 17 on line 3"},
        {"not a number", replaced(good, "\t10.000\n", "\tten\n"),
         "Found 'ten' when expecting a number in field 9 on line 1"},
        {"number with trailing text", replaced(good, "\t10.000\n", "\t10.0mm\n"),
         "Found '10.0mm' when expecting a number in field 9 on line 1"},
        {"nan", replaced(good, "\t10.0000\t 0.0000\t 0.0000\n", "\tnan\t 0.0000\t 0.0000\n"),
         "Found 'nan' when expecting a number in field 10 on line 2"},
        {"infinity", replaced(good, "  2.00\t 0.0000\t 1.0000", "  inf\t 0.0000\t 1.0000"),
         "Found '  inf' when expecting a number in field 5 on line 3"},
        {"past a float", replaced(good, "\t20.0000\t", "\t1e39\t"),
         "Found '1e39' when expecting a number in field 16 on line 3"},
        {"empty number", replaced(good, "\t 1.571\t", "\t\t"), "Found '' when expecting a number in field 9 on line 2"},
        {"wait not a flag", replaced(good, "Part\t1\t  2.00", "Part\t2\t  2.00"),
         "Found '2' when expecting 0 or 1 in field 4 on line 1"},
        {"too fast", replaced(good, "  2.00\t 0.0000\t 0.0000\t 1.0000\t10.000", "0\t0\t0\t1\t1e38"),
         "Found a motion too large on line 1"},
        {"line left over", good + "T\t0\tPart\t1\t1\t1\t0\t0\t1\n", "Found more lines than motions on line 5"},
    };
    MotionGuide guide;
    const std::string before = guide.motions();
    for (const BadTable& c : cases) {
        EXPECT_FALSE(importMoves(guide.write(c.table))) << c.what;
        ASSERT_FALSE(guide.reports().empty()) << c.what;
        EXPECT_EQ(guide.reports().back(), c.report) << c.what;
        EXPECT_EQ(guide.motions(), before) << c.what;
        EXPECT_EQ(undoStack().size(), 0u) << c.what;
        guide.platform_.clearRecords();
    }
    // A trailing empty line is no left-over motion.
    EXPECT_TRUE(importMoves(guide.write(good + "\n")));
}

// The menu command asks for the file with the dialogs of its own titles; a cancel does nothing.
TEST(MotionTable, MenuCommandsAskForTheFile) {
    MotionGuide guide;
    guide.platform_.queueFileName(std::nullopt);
    EXPECT_EQ(runCommand(guide, CommandId::FileImportMoves).status, CommandStatus::Done);
    guide.platform_.queueFileName(guide.write(""));
    EXPECT_EQ(runCommand(guide, CommandId::FileExportMoves).status, CommandStatus::Done);
    EXPECT_EQ(guide.read(), kGuideTable);
    const std::vector<FileDialogRequest> asked = guide.platform_.fileRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Select Import File");
    EXPECT_EQ(asked[0].mode, FileDialogMode::Open);
    EXPECT_EQ(asked[1].title, "Select Export File");
    EXPECT_EQ(asked[1].mode, FileDialogMode::Save);
    EXPECT_EQ(asked[1].defaultExtension, "txt");
    EXPECT_EQ(undoStack().size(), 0u);
}

}  // namespace
}  // namespace kinemo
