#pragma once
// The bit encoding of U3D block data: an adaptive arithmetic coder over 16-bit intervals with a
// context manager, packing the coded bits least significant first into 32-bit words.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo {

// Counts of one adaptive context as a Fenwick tree over the symbols, so that the cumulative
// frequency of any symbol up to 0xFFFF is found without a linear scan.
class U3D_VectorU32 {
public:
    std::uint32_t frequency(std::uint32_t symbol) const { return symbol < counts_.size() ? counts_[symbol] : 0; }
    // Sum of the counts of the symbols below symbol.
    std::uint32_t cumulative(std::uint32_t symbol) const;
    std::uint32_t total() const { return total_; }
    void add(std::uint32_t symbol, std::uint32_t amount);
    // Every count halved (the escape symbol keeps at least one).
    void halve();
    // The symbol whose cumulative range holds value (a decoder's search).
    std::uint32_t find(std::uint32_t value) const;

private:
    void grow(std::size_t size);
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> tree_;  // Fenwick sums, 1-based
    std::uint32_t total_ = 0;
};

// The frequencies of the contexts: 1 to 1023 adapt to what was coded, 0 is the static 8-bit
// context, 1024 + n is the static range of n symbols (below kMaxRange).
class U3dContextManager {
public:
    static constexpr std::uint32_t kStaticFull = 0x400;
    static constexpr std::uint32_t kMaxRange = kStaticFull + 0x3FFF;
    static constexpr std::uint32_t kMaxCumulative = 0x1FFF;
    static constexpr std::uint32_t kMaxSymbol = 0xFFFF;

    static bool isAdaptive(std::uint32_t context) { return context != 0 && context < kStaticFull; }
    std::uint32_t symbolFrequency(std::uint32_t context, std::uint32_t symbol) const;
    std::uint32_t cumulativeFrequency(std::uint32_t context, std::uint32_t symbol) const;
    std::uint32_t totalFrequency(std::uint32_t context) const;
    // Counts symbol in an adaptive context (halving first when the total has grown too large).
    void addSymbol(std::uint32_t context, std::uint32_t symbol);
    // The symbol of a static or adaptive context whose range holds value.
    std::uint32_t symbolAt(std::uint32_t context, std::uint32_t value) const;

private:
    const U3D_VectorU32* histogram(std::uint32_t context) const;
    std::vector<std::unique_ptr<U3D_VectorU32>> histograms_ = std::vector<std::unique_ptr<U3D_VectorU32>>(kStaticFull);
};

class U3dBitStream {
public:
    void writeU8(std::uint8_t value);
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    void writeF32(float value);
    void writeString(std::string_view text);
    // Context 0 or a context past the static ranges writes the value as it is; an adaptive
    // context escapes a value it has not seen and counts it afterwards.
    void writeCompressedU32(std::uint32_t context, std::uint32_t value);
    void writeCompressedU16(std::uint32_t context, std::uint16_t value);
    void writeCompressedU8(std::uint32_t context, std::uint8_t value);
    // Flushes the coder (once) and appends the words, little-endian, to out.
    void appendTo(std::string& out);

private:
    // Returns true when the symbol was escaped.
    bool writeSymbol(std::uint32_t context, std::uint32_t symbol);
    void writeBit(std::uint32_t bit);
    U3dContextManager contexts_;
    std::vector<std::uint32_t> words_;
    std::uint32_t current_ = 0;
    unsigned bitOffset_ = 0;
    std::uint32_t low_ = 0, high_ = 0xFFFF, underflow_ = 0;
    bool compressed_ = false;
    bool flushed_ = false;
};

// Reads what U3dBitStream writes, from the start of a block's data. Reading past the end gives
// zero bits, so that a damaged block ends in harmless values; atEnd tells when that happened.
class U3dBitReader {
public:
    explicit U3dBitReader(std::string_view data);
    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    float readF32();
    std::string readString();
    std::uint32_t readCompressedU32(std::uint32_t context);
    std::uint8_t readCompressedU8(std::uint32_t context);
    // More bits were asked for than the data holds (beyond the coder's look-ahead).
    bool overrun() const { return position_ > data_.size() * 8 + 32; }

private:
    std::uint32_t readSymbol(std::uint32_t context);
    std::uint32_t bit();
    U3dContextManager contexts_;
    std::string_view data_;
    std::size_t position_ = 0;
    std::uint32_t low_ = 0, high_ = 0xFFFF, code_ = 0;
};

}  // namespace kinemo
