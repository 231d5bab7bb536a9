#include "export/u3d_bit_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "u3d_decoder.h"

namespace kinemo {
namespace {

using testing::BitDecoder;

struct Op {
    enum Kind { U8, U16, U32, F32, Str, CU32, CU8 } kind;
    std::uint32_t context = 0;
    std::uint32_t value = 0;
    std::string text = {};
};

std::string encode(const std::vector<Op>& ops) {
    U3dBitStream bits;
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::U8:
                bits.writeU8(std::uint8_t(op.value));
                break;
            case Op::U16:
                bits.writeU16(std::uint16_t(op.value));
                break;
            case Op::U32:
                bits.writeU32(op.value);
                break;
            case Op::F32:
                bits.writeF32(std::bit_cast<float>(op.value));
                break;
            case Op::Str:
                bits.writeString(op.text);
                break;
            case Op::CU32:
                bits.writeCompressedU32(op.context, op.value);
                break;
            case Op::CU8:
                bits.writeCompressedU8(op.context, std::uint8_t(op.value));
                break;
        }
    }
    std::string out;
    bits.appendTo(out);
    return out;
}

void expectDecodes(const std::vector<Op>& ops, const std::string& data) {
    ASSERT_EQ(data.size() % 4, 0u);
    BitDecoder in(data);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        std::uint32_t got = 0;
        switch (op.kind) {
            case Op::U8:
                got = in.u8();
                break;
            case Op::U16:
                got = in.u16();
                break;
            case Op::U32:
                got = in.u32();
                break;
            case Op::F32:
                got = std::bit_cast<std::uint32_t>(in.f32());
                break;
            case Op::Str:
                ASSERT_EQ(in.str(), op.text) << "op " << i;
                continue;
            case Op::CU32:
                got = in.compressedU32(op.context);
                break;
            case Op::CU8:
                got = in.compressedU8(op.context);
                break;
        }
        ASSERT_EQ(got, op.value) << "op " << i << " context " << op.context;
    }
}

TEST(U3dBitStream, UncompressedValuesAloneAreTheirLittleEndianBytes) {
    U3dBitStream bits;
    bits.writeU32(0x11223344);
    bits.writeU16(0xA1B2);
    bits.writeU8(0x7F);
    std::string out;
    bits.appendTo(out);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out.substr(0, 7), std::string("\x44\x33\x22\x11\xB2\xA1\x7F", 7));
}

TEST(U3dBitStream, RandomMixesOfEveryKindOfValueDecodeBack) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<Op> ops;
        const int n = 200 + int(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            Op op{Op::Kind(rng() % 7)};
            switch (op.kind) {
                case Op::U8:
                    op.value = rng() & 0xFF;
                    break;
                case Op::U16:
                    op.value = rng() & 0xFFFF;
                    break;
                case Op::U32:
                case Op::F32:
                    op.value = rng();
                    break;
                case Op::Str:
                    op.text = std::string(rng() % 12, char('a' + rng() % 26));
                    break;
                case Op::CU32: {
                    const int which = int(rng() % 4);
                    if (which == 0) {
                        op.context = 1 + rng() % 9;  // adaptive, small alphabet with rare large values
                        op.value = rng() % 10 == 0 ? rng() : rng() % 6;
                    } else if (which == 1) {
                        const std::uint32_t range = 1 + rng() % 0x3FFE;
                        op.context = 1024 + range;
                        op.value = rng() % range;
                    } else if (which == 2) {
                        op.context = 1024 + 0x3FFF + rng() % 100000;  // past the static ranges: uncoded
                        op.value = rng();
                    } else {
                        op.context = 0;
                        op.value = rng();
                    }
                    break;
                }
                case Op::CU8:
                    op.context = 1 + rng() % 9;
                    op.value = rng() % 3;
                    break;
            }
            ops.push_back(op);
        }
        expectDecodes(ops, encode(ops));
    }
}

TEST(U3dBitStream, AdaptiveContextsHalveTheirCountsAndStayDecodable) {
    // Far more symbols than the cumulative limit in one context, with a skewed distribution.
    std::mt19937 rng(3);
    std::vector<Op> ops;
    for (int i = 0; i < 60000; ++i) {
        Op op{Op::CU32, 5};
        op.value = rng() % 100 < 90 ? 0 : 1 + rng() % 300;
        ops.push_back(op);
    }
    const std::string data = encode(ops);
    expectDecodes(ops, data);
    // Adaptive coding of a skewed source takes far less than a raw word per value.
    EXPECT_LT(data.size(), ops.size());
}

TEST(U3dBitStream, StaticContextsOfTheLargestAllowedRangeCodeEveryValue) {
    std::vector<Op> ops;
    for (std::uint32_t v : {0u, 1u, 0x3FFDu, 0x2000u, 0x3FFEu - 1}) ops.push_back({Op::CU32, 1024 + 0x3FFE, v});
    for (std::uint32_t v : {0u, 16383u, 16384u, 70000u}) ops.push_back({Op::CU32, 1024 + 70001, v});
    expectDecodes(ops, encode(ops));
}

TEST(U3D_VectorU32, CumulativeCountsAndSearchAgreeWithPlainSums) {
    std::mt19937 rng(11);
    U3D_VectorU32 v;
    std::vector<std::uint32_t> plain(0xFFFF, 0);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t s = rng() % 8 == 0 ? rng() % 0xFFFF : rng() % 40;
        v.add(s, 1);
        ++plain[s];
        if (i % 5000 == 4999) {
            v.halve();
            for (auto& c : plain) c >>= 1;
            plain[0] += 1;
        }
    }
    std::uint32_t sum = 0;
    for (std::uint32_t s = 0; s < 0xFFFF; s += 1 + s / 7) {
        std::uint32_t expected = 0;
        for (std::uint32_t k = 0; k < s; ++k) expected += plain[k];
        ASSERT_EQ(v.cumulative(s), expected) << s;
        if (plain[s] > 0) {
            EXPECT_EQ(v.find(expected), s);
            EXPECT_EQ(v.find(expected + plain[s] - 1), s);
        }
    }
    for (std::uint32_t c : plain) sum += c;
    EXPECT_EQ(v.total(), sum);
}

}  // namespace
}  // namespace kinemo
