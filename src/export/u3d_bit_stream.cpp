#include "export/u3d_bit_stream.h"

#include <bit>
#include <cstring>

namespace kinemo {

std::uint32_t U3D_VectorU32::cumulative(std::uint32_t symbol) const {
    std::uint32_t sum = 0;
    for (std::size_t i = std::min<std::size_t>(symbol, counts_.size()); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
}

void U3D_VectorU32::grow(std::size_t size) {
    if (size <= counts_.size()) return;
    std::size_t capacity = counts_.empty() ? 16 : counts_.size();
    while (capacity < size) capacity *= 2;
    // Rebuilt in linear time; growth doubles, so this stays rare.
    counts_.resize(capacity, 0);
    tree_.assign(capacity + 1, 0);
    for (std::size_t i = 1; i <= capacity; ++i) {
        tree_[i] += counts_[i - 1];
        const std::size_t up = i + (i & (~i + 1));
        if (up <= capacity) tree_[up] += tree_[i];
    }
}

void U3D_VectorU32::add(std::uint32_t symbol, std::uint32_t amount) {
    grow(std::size_t(symbol) + 1);
    counts_[symbol] += amount;
    total_ += amount;
    for (std::size_t i = std::size_t(symbol) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += amount;
}

void U3D_VectorU32::halve() {
    total_ = 0;
    for (auto& c : counts_) {
        c >>= 1;
        total_ += c;
    }
    if (counts_.empty()) counts_.resize(1, 0);
    counts_[0] += 1;
    ++total_;
    const std::size_t capacity = counts_.size();
    tree_.assign(capacity + 1, 0);
    for (std::size_t i = 1; i <= capacity; ++i) {
        tree_[i] += counts_[i - 1];
        const std::size_t up = i + (i & (~i + 1));
        if (up <= capacity) tree_[up] += tree_[i];
    }
}

std::uint32_t U3D_VectorU32::find(std::uint32_t value) const {
    // Descends the Fenwick tree to the last symbol whose cumulative count is <= value.
    std::size_t pos = 0;
    std::size_t step = std::bit_floor(counts_.size());
    for (; step > 0; step >>= 1) {
        if (pos + step < tree_.size() && tree_[pos + step] <= value) {
            pos += step;
            value -= tree_[pos];
        }
    }
    return std::uint32_t(pos);
}

const U3D_VectorU32* U3dContextManager::histogram(std::uint32_t context) const {
    return isAdaptive(context) ? histograms_[context].get() : nullptr;
}

std::uint32_t U3dContextManager::symbolFrequency(std::uint32_t context, std::uint32_t symbol) const {
    if (!isAdaptive(context)) return 1;
    const U3D_VectorU32* h = histogram(context);
    if (!h) return symbol == 0 ? 1 : 0;
    return h->frequency(symbol);
}

std::uint32_t U3dContextManager::cumulativeFrequency(std::uint32_t context, std::uint32_t symbol) const {
    if (!isAdaptive(context)) return symbol - 1;
    const U3D_VectorU32* h = histogram(context);
    if (!h) return 0;
    return h->cumulative(symbol);
}

std::uint32_t U3dContextManager::totalFrequency(std::uint32_t context) const {
    if (context == 0) return 256;
    if (!isAdaptive(context)) return context - kStaticFull;
    const U3D_VectorU32* h = histogram(context);
    return h ? h->total() : 1;
}

void U3dContextManager::addSymbol(std::uint32_t context, std::uint32_t symbol) {
    if (!isAdaptive(context) || symbol >= kMaxSymbol) return;
    auto& h = histograms_[context];
    if (!h) {
        h = std::make_unique<U3D_VectorU32>();
        h->add(0, 1);  // the escape symbol is always possible
    }
    if (h->total() >= kMaxCumulative) h->halve();
    h->add(symbol, 1);
}

std::uint32_t U3dContextManager::symbolAt(std::uint32_t context, std::uint32_t value) const {
    if (!isAdaptive(context)) return value + 1;
    const U3D_VectorU32* h = histogram(context);
    return h ? h->find(value) : 0;
}

void U3dBitStream::writeBit(std::uint32_t bit) {
    current_ |= (bit & 1u) << bitOffset_;
    if (++bitOffset_ == 32) {
        words_.push_back(current_);
        current_ = 0;
        bitOffset_ = 0;
    }
}

bool U3dBitStream::writeSymbol(std::uint32_t context, std::uint32_t symbol) {
    ++symbol;  // symbol 0 is the escape
    std::uint32_t freq = contexts_.symbolFrequency(context, symbol);
    if (freq == 0) symbol = 0;
    const std::uint32_t total = contexts_.totalFrequency(context);
    const std::uint32_t cum = contexts_.cumulativeFrequency(context, symbol);
    freq = contexts_.symbolFrequency(context, symbol);
    const std::uint32_t range = high_ + 1 - low_;
    high_ = low_ - 1 + std::uint32_t(std::uint64_t(range) * (cum + freq) / total);
    low_ = low_ + std::uint32_t(std::uint64_t(range) * cum / total);
    contexts_.addSymbol(context, symbol);
    for (;;) {
        if ((high_ & 0x8000) == (low_ & 0x8000)) {
            const std::uint32_t bit = low_ >> 15;
            writeBit(bit);
            for (; underflow_ > 0; --underflow_) writeBit(bit ^ 1);
            low_ = (low_ << 1) & 0xFFFF;
            high_ = ((high_ << 1) | 1) & 0xFFFF;
        } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
            // The interval straddles the middle closely: widen it and remember the pending bit.
            low_ = (low_ - 0x4000) << 1;
            high_ = ((high_ - 0x4000) << 1) | 1;
            ++underflow_;
        } else {
            break;
        }
    }
    return symbol == 0;
}

void U3dBitStream::writeU8(std::uint8_t value) {
    // Bit-reversed, so that an uncompressed byte lands in the word in its usual bit order.
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = std::uint8_t(r | (((value >> i) & 1) << (7 - i)));
    writeSymbol(0, r);
}

void U3dBitStream::writeU16(std::uint16_t value) {
    writeU8(std::uint8_t(value & 0xFF));
    writeU8(std::uint8_t(value >> 8));
}

void U3dBitStream::writeU32(std::uint32_t value) {
    writeU16(std::uint16_t(value & 0xFFFF));
    writeU16(std::uint16_t(value >> 16));
}

void U3dBitStream::writeF32(float value) { writeU32(std::bit_cast<std::uint32_t>(value)); }

void U3dBitStream::writeString(std::string_view text) {
    writeU16(std::uint16_t(text.size()));
    for (char c : text) writeU8(std::uint8_t(c));
}

void U3dBitStream::writeCompressedU32(std::uint32_t context, std::uint32_t value) {
    compressed_ = true;
    if (context != 0 && context < U3dContextManager::kMaxRange) {
        if (writeSymbol(context, value)) {
            writeU32(value);
            contexts_.addSymbol(context, value + 1);
        }
    } else {
        writeU32(value);
    }
}

void U3dBitStream::writeCompressedU16(std::uint32_t context, std::uint16_t value) {
    compressed_ = true;
    if (context != 0 && context < U3dContextManager::kMaxRange) {
        if (writeSymbol(context, value)) {
            writeU16(value);
            contexts_.addSymbol(context, std::uint32_t(value) + 1);
        }
    } else {
        writeU16(value);
    }
}

void U3dBitStream::writeCompressedU8(std::uint32_t context, std::uint8_t value) {
    compressed_ = true;
    if (context != 0 && context < U3dContextManager::kMaxRange) {
        if (writeSymbol(context, value)) {
            writeU8(value);
            contexts_.addSymbol(context, std::uint32_t(value) + 1);
        }
    } else {
        writeU8(value);
    }
}

void U3dBitStream::appendTo(std::string& out) {
    if (!flushed_) {
        // Enough coded zeros push the coder's pending state out for a decoder reading ahead.
        if (compressed_) writeU32(0);
        if (bitOffset_ > 0) {
            words_.push_back(current_);
            current_ = 0;
            bitOffset_ = 0;
        }
        flushed_ = true;
    }
    for (std::uint32_t w : words_) {
        const char bytes[4] = {char(w & 0xFF), char((w >> 8) & 0xFF), char((w >> 16) & 0xFF), char(w >> 24)};
        out.append(bytes, 4);
    }
}

}  // namespace kinemo

namespace kinemo {

U3dBitReader::U3dBitReader(std::string_view data) : data_(data) {
    for (int i = 0; i < 16; ++i) code_ = (code_ << 1) | bit();
}

std::uint32_t U3dBitReader::bit() {
    const std::size_t byte = position_ / 8;
    const std::uint32_t b =
        byte < data_.size() ? (static_cast<unsigned char>(data_[byte]) >> (position_ % 8)) & 1u : 0u;
    ++position_;
    return b;
}

std::uint32_t U3dBitReader::readSymbol(std::uint32_t context) {
    const std::uint32_t total = contexts_.totalFrequency(context);
    if (total == 0) return 0;
    const std::uint32_t range = high_ + 1 - low_;
    const std::uint64_t scaled = (std::uint64_t(code_ - low_ + 1) * total - 1) / range;
    const std::uint32_t value = std::uint32_t(std::min<std::uint64_t>(scaled, total - 1));
    const std::uint32_t symbol = contexts_.symbolAt(context, value);
    const std::uint32_t cum = contexts_.cumulativeFrequency(context, symbol);
    const std::uint32_t freq = contexts_.symbolFrequency(context, symbol);
    high_ = low_ - 1 + std::uint32_t(std::uint64_t(range) * (cum + freq) / total);
    low_ = low_ + std::uint32_t(std::uint64_t(range) * cum / total);
    contexts_.addSymbol(context, symbol);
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
    return symbol;
}

std::uint8_t U3dBitReader::readU8() {
    const std::uint32_t s = readSymbol(0);
    const std::uint32_t raw = s > 0 ? s - 1 : 0;
    std::uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v = std::uint8_t(v | (((raw >> i) & 1) << (7 - i)));
    return v;
}

std::uint16_t U3dBitReader::readU16() {
    const std::uint16_t lo = readU8();
    return std::uint16_t(lo | (readU8() << 8));
}

std::uint32_t U3dBitReader::readU32() {
    const std::uint32_t lo = readU16();
    return lo | (std::uint32_t(readU16()) << 16);
}

float U3dBitReader::readF32() { return std::bit_cast<float>(readU32()); }

std::string U3dBitReader::readString() {
    std::string s(readU16(), '\0');
    for (char& c : s) c = char(readU8());
    return s;
}

std::uint32_t U3dBitReader::readCompressedU32(std::uint32_t context) {
    if (context == 0 || context >= U3dContextManager::kMaxRange) return readU32();
    const std::uint32_t s = readSymbol(context);
    if (s != 0) return s - 1;
    const std::uint32_t v = readU32();
    contexts_.addSymbol(context, v + 1);
    return v;
}

std::uint8_t U3dBitReader::readCompressedU8(std::uint32_t context) {
    if (context == 0 || context >= U3dContextManager::kMaxRange) return readU8();
    const std::uint32_t s = readSymbol(context);
    if (s != 0) return std::uint8_t(s - 1);
    const std::uint8_t v = readU8();
    contexts_.addSymbol(context, std::uint32_t(v) + 1);
    return v;
}

}  // namespace kinemo
