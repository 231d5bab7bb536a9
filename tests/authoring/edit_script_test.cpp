#include "authoring/edit_script.h"

#include <gtest/gtest.h>

#include "core/undoable_stack.h"
#include "recorded_edit.h"
#include "scene/node.h"
#include "session_host.h"
#include "text/translator.h"

namespace kinemo {
namespace {

struct Parsed {
    bool ok;
    const CommandRow* row;
    CommandArguments arguments;
    std::string error;
};

Parsed parse(std::string_view line) {
    ScriptCommand command;
    std::string error;
    const bool ok = parseScriptLine(line, 7, command, error);
    return {ok, command.row, command.arguments, error};
}

TEST(EditScriptLine, SkipsBlankAndCommentLines) {
    for (std::string_view line : {"", "   ", "\t", "# a comment", "   # indented comment", "\r"}) {
        const Parsed p = parse(line);
        EXPECT_TRUE(p.ok) << line;
        EXPECT_EQ(p.row, nullptr) << line;
    }
}

TEST(EditScriptLine, TakesWordsQuotedArgumentsAndWindowsLineEnds) {
    Parsed p = parse("language   Deutsch  \r");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.row->id, CommandId::Language);
    EXPECT_EQ(p.arguments, CommandArguments{"Deutsch"});
    p = parse("\tlanguage \"Simplified Chinese\"");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.arguments, CommandArguments{"Simplified Chinese"});
    p = parse("undo");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.row->id, CommandId::EditUndo);
    EXPECT_TRUE(p.arguments.empty());
}

TEST(EditScriptLine, ConvertsUtf8ToWindows1252) {
    const Parsed p = parse("language Fran\xC3\xA7" "ais");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.arguments, CommandArguments{"Fran\xE7" "ais"});
}

TEST(EditScriptLine, RefusesUnknownCommandsAndWrongArgumentCounts) {
    for (std::string_view line : {"bogus", "Undo", "undo now", "language", "language a b", "language \"open",
                                  "language \"a\"b", "open file.iv"}) {
        const Parsed p = parse(line);
        EXPECT_FALSE(p.ok) << line;
        EXPECT_FALSE(p.error.empty()) << line;
    }
}

TEST(EditScriptNode, DigitsAreIdsAndOtherTextsNameExactlyOneNode) {
    testing::SessionHost host;
    std::string error;
    Node* root = findScriptNode("0", error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->id(), 0);
    EXPECT_EQ(findScriptNode("999999", error), nullptr);
    EXPECT_NE(error.find("999999"), std::string::npos);
    Node* part = findScriptNode("Part", error);
    ASSERT_NE(part, nullptr) << error;
    EXPECT_EQ(part->getName(), "Part");
    // The id the name led to leads back to the same node.
    EXPECT_EQ(findScriptNode(std::to_string(part->id()), error), part);
    error.clear();
    EXPECT_EQ(findScriptNode("No Such Part", error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(EditScript, ReportsTheLineAndStatusOfTheFirstError) {
    testing::SessionHost host;
    ScriptResult r = runEditScript(host, "# start\n\nundo\nbogus\nlanguage Deutsch\n", "s.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(r.message.rfind("s.txt:4: ", 0), 0u) << r.message;

    r = runEditScript(host, "undo\nlanguage Klingon\n", "s.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.message.rfind("s.txt:2: ", 0), 0u) << r.message;

    r = runEditScript(host, "language Deutsch\nredo\n\n", "s.txt");
    EXPECT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(Translator::currentLanguage(), "Deutsch");
    EXPECT_EQ(runEditScript(host, "language English", "s.txt").status, 0);
    EXPECT_EQ(Translator::currentLanguage(), "English");
}

// A wrong line anywhere stops the script before its first command has run.
TEST(EditScript, AWrongLineStopsTheScriptBeforeAnythingRuns) {
    testing::SessionHost host;
    testing::EditedDocument document;
    undoStack().apply(testing::edit(document, 1));
    const ScriptResult r = runEditScript(host, "undo\nundo extra\n", "s");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(document.edits, std::vector<int>{1});
    undoStack().clear();
}

TEST(EditScript, ARefusedCommandIsStatusOneWithItsMessage) {
    struct Refusing : testing::SessionHost {
        CommandOutcome hostCommand(CommandId, const CommandArguments&) override {
            return {CommandStatus::Refused, "out.iv could not be written"};
        }
    } host;
    const ScriptResult r = runEditScript(host, "undo\nsave\nundo\n", "s");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "s:2: out.iv could not be written");
}

TEST(EditScript, CommandListNamesEveryScriptCommandWithItsArguments) {
    const std::string list = scriptCommandList();
    for (const CommandRow& row : commandTable())
        if (*row.scriptName)
            EXPECT_NE(list.find("  " + std::string(row.scriptName) +
                                (*row.scriptArguments ? " " + std::string(row.scriptArguments) : std::string())),
                      std::string::npos)
                << row.scriptName;
}

}  // namespace
}  // namespace kinemo
