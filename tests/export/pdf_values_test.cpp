#include "export/pdf_values.h"

#include <gtest/gtest.h>

#include <random>

namespace kinemo {
namespace {

std::string randomBytes(std::mt19937& rng, std::size_t n, bool manyZeros) {
    std::string s(n, '\0');
    for (char& c : s) c = manyZeros && rng() % 3 == 0 ? '\0' : static_cast<char>(rng() & 0xff);
    return s;
}

TEST(PdfValues, Encode85RoundTripsAnyBytesWithShortLines) {
    std::mt19937 rng(7);
    for (std::size_t n = 0; n < 700; n += 1 + n / 5) {
        for (bool zeros : {false, true}) {
            const std::string bytes = randomBytes(rng, n, zeros);
            const std::string text = encode85(bytes);
            EXPECT_EQ(decode85(text), bytes) << n;
            ASSERT_GE(text.size(), 3u);
            EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
            std::size_t line = 0;
            for (char c : text) {
                line = c == '\n' ? 0 : line + 1;
                EXPECT_LE(line, 150u);
                EXPECT_TRUE(c == '\n' || (c >= '!' && c <= 'u') || c == 'z' || c == '~');
            }
        }
    }
}

TEST(PdfValues, Encode85WritesFourZeroBytesAsZAndPartialGroupsOneLonger) {
    EXPECT_EQ(encode85(std::string(4, '\0')), "z~>\n");
    EXPECT_EQ(encode85(std::string(1, '\0')), "!!~>\n");
    EXPECT_EQ(encode85("Man "), "9jqo^~>\n");
    // 150 characters fill the line; the end marker goes on the next.
    const std::string full = encode85(std::string(120, 'a'));
    EXPECT_EQ(full.substr(full.size() - 4), "\n~>\n");
}

TEST(PdfValues, MadeStringsReadBackAsOneStringWhateverTheyHold) {
    std::mt19937 rng(3);
    const std::string alphabet = std::string("()\\ab)(\r\n>", 10) + std::string(1, '\0');
    for (int round = 0; round < 300; ++round) {
        std::string s;
        for (std::size_t i = rng() % 20; i > 0; --i) s += alphabet[rng() % alphabet.size()];
        const std::string literal = "(" + makePdfString(s) + ")";
        const auto info = PdfObjectMetaInfo::at(literal + "/Next", 0);
        EXPECT_EQ(info.type, PdfType::String);
        EXPECT_EQ(info.end, literal.size()) << literal;
    }
    EXPECT_EQ(makePdfString(std::string("a\0b", 3)), "a\\000b");
}

TEST(PdfValues, ClassifiesEveryKindAndFindsItsEnd) {
    struct Case {
        const char* text;
        PdfType type;
        std::size_t end;
    } cases[] = {
        {"12 ", PdfType::Number, 2},
        {"-3.5]", PdfType::Real, 4},
        {"12 0 R/X", PdfType::Reference, 6},
        {"7 0 obj<<>>", PdfType::Object, 7},
        {"12 0 Rx", PdfType::Number, 2},
        {"(a\\)b(c)d)x", PdfType::String, 10},
        {"<0A b>", PdfType::String, 6},
        {"<</A<</B(>>)>>/C[1]>>x", PdfType::Dictionary, 21},
        {"[1 [2 (]) ] <<>>]x", PdfType::Array, 17},
        {"/Type/Pages", PdfType::Name, 5},
        {"true ", PdfType::Boolean, 4},
        {"null]", PdfType::Null, 4},
        {"  % comment\n/N", PdfType::Name, 14},
    };
    for (const Case& c : cases) {
        const auto info = PdfObjectMetaInfo::at(c.text, 0);
        EXPECT_EQ(info.type, c.type) << c.text;
        EXPECT_EQ(info.end, c.end) << c.text;
    }
    EXPECT_STREQ(pdfTypeName(PdfType::Reference), "REFERENCE");
}

TEST(PdfValues, RefusesWhatIsNoValue) {
    for (const char* bad : {"", "   ", "xyz", "<0G>", "(open", "[1 2", "<</A 1", ")"})
        EXPECT_THROW(PdfObjectMetaInfo::at(bad, 0), PdfError) << bad;
    try {
        PdfObjectMetaInfo::at("<12x>", 0);
        FAIL();
    } catch (const PdfError& e) {
        EXPECT_NE(std::string(e.what()).find("Unexpected character in hex string "), std::string::npos);
    }
    // Deep nesting ends in an error, not in a stack overflow.
    EXPECT_THROW(PdfObjectMetaInfo::at(std::string(100000, '['), 0), PdfError);
}

TEST(PdfValues, KeysMatchWholeNamesAtTheTopLevelOnly) {
    const std::string dict = "<</Types 1/Inner<</Type/Wrong>>/S(/Type/Fake \\) >>)/Type/Page/Kids[1 0 R]>>";
    EXPECT_EQ(valueOfKey(dict, "/Type"), "/Page");
    EXPECT_EQ(valueOfKey(dict, "/Types"), "1");
    EXPECT_EQ(valueOfKey(dict, "/Kids"), "[1 0 R]");
    EXPECT_EQ(valueOfKey(dict, "/Missing"), "");
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"/Types", "/Inner", "/S", "/Type", "/Kids"}));
}

TEST(PdfValues, RemovingAndInsertingEntriesKeepsTheRestIntact) {
    std::string dict = "<< /A [1 (])] /B <</C (>>)>> /D 5 0 R >>";
    EXPECT_EQ(removeKey(dict, "/B"), "<</C (>>)>>");
    EXPECT_EQ(valueOfKey(dict, "/A"), "[1 (])]");
    EXPECT_EQ(valueOfKey(dict, "/D"), "5 0 R");
    EXPECT_EQ(removeKey(dict, "/B"), "");
    insertEntry(dict, "/E/F ");
    EXPECT_EQ(valueOfKey(dict, "/E"), "/F");
    EXPECT_EQ(keysOf(dict).size(), 3u);
    std::string noDict = "[1 2]";
    EXPECT_THROW(insertEntry(noDict, "/X 1"), PdfError);
}

TEST(PdfValues, ReferencesAndCrossReferenceEntries) {
    ASSERT_TRUE(parsePdfRef(" 12 3 R "));
    EXPECT_EQ(parsePdfRef("12 3 R")->number, 12);
    EXPECT_EQ(parsePdfRef("12 3 R")->generation, 3);
    EXPECT_FALSE(parsePdfRef("12 3 R 4"));
    EXPECT_FALSE(parsePdfRef("/Name"));
    const auto refs = referencesInArray("[1 0 R 2 (x) 3 0 R <<>> 44 1 R]");
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[2].text(), "44 1 R");
    EXPECT_EQ(xrefEntry(1234), "0000001234 00000 n");
    // Offsets past 4 GB still fit the ten digits.
    EXPECT_EQ(xrefEntry(6'000'000'000LL), "6000000000 00000 n");
    EXPECT_THROW(xrefEntry(100'000'000'000LL), PdfError);
}

}  // namespace
}  // namespace kinemo
