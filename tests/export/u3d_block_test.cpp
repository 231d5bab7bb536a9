#include "export/u3d_block.h"

#include <gtest/gtest.h>

#include "u3d_decoder.h"

namespace kinemo {
namespace {

using testing::ByteReader;

TEST(U3dBlock, WritesPaddedDataAndMetadataWithTheSizesItReports) {
    for (std::size_t dataBytes = 0; dataBytes < 9; ++dataBytes) {
        for (int pairs = 0; pairs < 3; ++pairs) {
            U3dBlock b(0xFFFFFF99);
            b.appendBytes(std::string(dataBytes, 'x'));
            for (int p = 0; p < pairs; ++p)
                b.addMetadata("key" + std::to_string(p), std::string(std::size_t(p) * 3, 'v'));
            std::string out;
            const std::size_t n = b.write(out);
            ASSERT_EQ(n, out.size());
            ASSERT_EQ(n, b.size());
            ASSERT_EQ(n % 4, 0u);
            ByteReader in(out);
            const testing::DecodedBlock d = testing::readBlock(in);
            EXPECT_TRUE(in.atEnd());
            EXPECT_EQ(d.type, 0xFFFFFF99u);
            EXPECT_EQ(d.data, std::string(dataBytes, 'x'));
            ASSERT_EQ(d.metadata.size(), std::size_t(pairs));
            if (pairs == 0) {
                EXPECT_EQ(d.declaredMetadataSize, 0u);
            }
        }
    }
}

TEST(U3dModifierChain, HoldsCompleteModifierBlocksAndKeepsItsCount) {
    U3dModifierChain chain("abc");
    U3dBlock first(0xFFFFFF22);
    first.appendString("node");
    U3dBlock second(0xFFFFFF45);
    second.appendU32(7);
    second.addMetadata("k", "value");
    chain.addModifier(first);
    chain.addModifier(second);
    std::string out;
    chain.write(out);
    ByteReader in(out);
    const testing::DecodedChain c = testing::readChain(testing::readBlock(in));
    EXPECT_EQ(c.name, "abc");
    EXPECT_EQ(c.type, 0u);
    ASSERT_EQ(c.modifiers.size(), 2u);
    EXPECT_EQ(c.modifiers[0].type, 0xFFFFFF22u);
    EXPECT_EQ(c.modifiers[1].metadata.at(0).second, "value");
}

}  // namespace
}  // namespace kinemo
