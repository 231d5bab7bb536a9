#pragma once
// A reader of U3D files for the tests, written from the standard's description: the block
// walker and the arithmetic decoder of compressed values with its own, plainly counted
// contexts. It shares nothing with the program's encoder.
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinemo::testing {

struct DecodedBlock {
    std::uint32_t type = 0;
    std::string data;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::size_t declaredMetadataSize = 0;
};

// Little-endian reads over a byte range; throws when a read runs past the end.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes_[pos_ + std::size_t(i)])) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = std::uint16_t(std::uint8_t(bytes_[pos_]) | (std::uint8_t(bytes_[pos_ + 1]) << 8));
        pos_ += 2;
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        return lo | (std::uint64_t(u32()) << 32);
    }
    float f32() { return std::bit_cast<float>(u32()); }
    std::string str() {
        const std::uint16_t n = u16();
        return std::string(take(n));
    }
    std::string_view take(std::size_t n) {
        need(n);
        const std::string_view v = bytes_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    void align4(std::size_t base = 0) {
        while ((pos_ - base) % 4) take(1);
    }
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    void need(std::size_t n) const {
        if (pos_ + n > bytes_.size()) throw std::runtime_error("read past the end");
    }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

inline DecodedBlock readBlock(ByteReader& in) {
    DecodedBlock b;
    const std::size_t start = in.pos();
    b.type = in.u32();
    const std::uint32_t dataSize = in.u32();
    const std::uint32_t metaSize = in.u32();
    b.declaredMetadataSize = metaSize;
    b.data = std::string(in.take(dataSize));
    in.align4(start);
    if (metaSize > 0) {
        const std::size_t metaStart = in.pos();
        const std::uint32_t count = in.u32();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (in.u32() != 0) throw std::runtime_error("binary metadata value");
            std::string key = in.str();
            std::string value = in.str();
            b.metadata.emplace_back(std::move(key), std::move(value));
        }
        if (in.pos() - metaStart != metaSize) throw std::runtime_error("metadata size disagrees");
        in.align4(start);
    }
    return b;
}

inline std::vector<DecodedBlock> readBlocks(std::string_view file) {
    ByteReader in(file);
    std::vector<DecodedBlock> blocks;
    while (!in.atEnd()) blocks.push_back(readBlock(in));
    return blocks;
}

struct DecodedChain {
    std::string name;
    std::uint32_t type = 0, attributes = 0;
    std::vector<DecodedBlock> modifiers;
};

inline DecodedChain readChain(const DecodedBlock& block) {
    ByteReader in(block.data);
    DecodedChain c;
    c.name = in.str();
    c.type = in.u32();
    c.attributes = in.u32();
    in.align4();
    const std::uint32_t count = in.u32();
    for (std::uint32_t i = 0; i < count; ++i) c.modifiers.push_back(readBlock(in));
    if (!in.atEnd()) throw std::runtime_error("bytes after the last modifier");
    return c;
}

// The decoder of the bit encoding: 16-bit interval arithmetic decoding, bits taken least
// significant first from the data's bytes.
class BitDecoder {
public:
    explicit BitDecoder(std::string_view data) : data_(data) {
        for (int i = 0; i < 16; ++i) code_ = (code_ << 1) | bit();
    }
    std::uint8_t u8() {
        const std::uint32_t s = symbol(0) - 1;
        std::uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v = std::uint8_t(v | (((s >> i) & 1) << (7 - i)));
        return v;
    }
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return std::uint16_t(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (std::uint32_t(u16()) << 16);
    }
    float f32() { return std::bit_cast<float>(u32()); }
    std::string str() {
        std::string s(u16(), '\0');
        for (char& c : s) c = char(u8());
        return s;
    }
    std::uint32_t compressedU32(std::uint32_t context) { return compressed(context, 4); }
    std::uint8_t compressedU8(std::uint32_t context) { return std::uint8_t(compressed(context, 1)); }
    std::size_t bitsRead() const { return pos_; }

private:
    static constexpr std::uint32_t kStatic = 1024, kMaxRange = 1024 + 0x3FFF;
    bool adaptive(std::uint32_t c) const { return c != 0 && c < kStatic; }

    std::uint32_t compressed(std::uint32_t context, int bytes) {
        if (context == 0 || context >= kMaxRange) return bytes == 4 ? u32() : u8();
        const std::uint32_t s = symbol(context);
        if (s != 0) return s - 1;
        const std::uint32_t v = bytes == 4 ? u32() : u8();
        add(context, v + 1);
        return v;
    }
    std::uint32_t bit() {
        const std::size_t byte = pos_ / 8;
        const std::uint32_t b = byte < data_.size() ? (std::uint8_t(data_[byte]) >> (pos_ % 8)) & 1 : 0;
        ++pos_;
        return b;
    }
    std::vector<std::uint32_t>& counts(std::uint32_t c) {
        auto& v = counts_[c];
        if (v.empty()) v.push_back(1);
        return v;
    }
    std::uint32_t total(std::uint32_t c) {
        if (c == 0) return 256;
        if (!adaptive(c)) return c - kStatic;
        std::uint32_t t = 0;
        for (std::uint32_t x : counts(c)) t += x;
        return t;
    }
    void add(std::uint32_t c, std::uint32_t s) {
        if (!adaptive(c) || s >= 0xFFFF) return;
        auto& v = counts(c);
        if (total(c) >= 0x1FFF) {
            for (std::uint32_t& x : v) x /= 2;
            v[0] += 1;
        }
        if (v.size() <= s) v.resize(s + 1, 0);
        v[s] += 1;
    }
    std::uint32_t symbol(std::uint32_t c) {
        const std::uint32_t t = total(c);
        if (t == 0) throw std::runtime_error("empty static context");
        const std::uint32_t range = high_ - low_ + 1;
        const std::uint32_t value = std::uint32_t((std::uint64_t(code_ - low_ + 1) * t - 1) / range);
        std::uint32_t s = 0, cum = 0, freq = 0;
        if (!adaptive(c)) {
            if (value >= t) throw std::runtime_error("value past the static range");
            s = value + 1;
            cum = value;
            freq = 1;
        } else {
            const auto& v = counts(c);
            for (s = 0; s < v.size(); ++s) {
                if (value < cum + v[s]) break;
                cum += v[s];
            }
            if (s == v.size()) throw std::runtime_error("value past the adaptive range");
            freq = v[s];
        }
        high_ = low_ - 1 + std::uint32_t(std::uint64_t(range) * (cum + freq) / t);
        low_ = low_ + std::uint32_t(std::uint64_t(range) * cum / t);
        add(c, s);
        for (;;) {
            if ((high_ & 0x8000) == (low_ & 0x8000)) {
                low_ = (low_ << 1) & 0xFFFF;
                high_ = ((high_ << 1) | 1) & 0xFFFF;
                code_ = ((code_ << 1) | bit()) & 0xFFFF;
            } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
                low_ = (low_ - 0x4000) << 1;
                high_ = ((high_ - 0x4000) << 1) | 1;
                code_ = (((code_ - 0x4000) << 1) | bit()) & 0xFFFF;
            } else {
                break;
            }
        }
        return s;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    std::uint32_t low_ = 0, high_ = 0xFFFF, code_ = 0;
    std::map<std::uint32_t, std::vector<std::uint32_t>> counts_;
};

}  // namespace kinemo::testing
