#include "text/meta_info.h"

#include <gtest/gtest.h>

#include "text_test_support.h"

namespace kinemo {
namespace {

using MetaInfoTest = testing::TextTest;

TEST_F(MetaInfoTest, DescribesAPartWithTheCaptionsOfTheLanguageOrWithout) {
    MetaInfo meta;
    meta.read("MetaEnglish\tName\tWeight\nP1\tBolt\t12 g\r\n");
    EXPECT_EQ(meta.describe(meta.lookup("P1"), "English"), "Name: Bolt\nWeight: 12 g");
    // English captions stand in for a language without its own.
    EXPECT_EQ(meta.describe(meta.lookup(" \tP1 "), "Francais"), "Name: Bolt\nWeight: 12 g");
    MetaInfo bare;
    bare.read("P1\tBolt\t12 g\n");
    EXPECT_EQ(bare.describe(bare.lookup("P1"), "English"), "Bolt, 12 g");
    EXPECT_EQ(bare.lookup("P2"), "");
    // A value with more fields than captions shows the rest alone.
    EXPECT_EQ(meta.describe("a\tb\tc", "English"), "Name: a\nWeight: b\nc");
}

TEST_F(MetaInfoTest, SkipsAndReportsALineWithoutTabAndKeepsTheFirstOfTwoEqualKeys) {
    MetaInfo meta;
    meta.read("no tab here\nP1\tfirst\nP1\tsecond\n");
    EXPECT_TRUE(reported("MetaInfo enh\xe4lt keinen Tabulator f\xfcr Eintrag:no tab here"));
    ASSERT_EQ(meta.entries().size(), 2u);
    EXPECT_EQ(meta.lookup("P1"), "first");
}

TEST_F(MetaInfoTest, TheBlockRunsToItsLiteralEndTagWhateverKeywordsTheTableHolds) {
    std::string table;
    const std::string block = "\n\r\nP1\t# ANIMATIONS <kmxDEFINITION> Shape {\n</kmxMETA_INFO>rest";
    const std::size_t end = readMetaBlock(block, table);
    EXPECT_EQ(table, "P1\t# ANIMATIONS <kmxDEFINITION> Shape {\n");
    EXPECT_EQ(block.substr(end), "rest");
    EXPECT_EQ(readMetaBlock("P1\tx\n", table), 5u);
    EXPECT_EQ(table, "");
}

}  // namespace
}  // namespace kinemo
