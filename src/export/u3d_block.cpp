#include "export/u3d_block.h"

#include <bit>

#include "export/u3d_bit_stream.h"

namespace kinemo {

namespace {
void putU32(std::string& out, std::uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}
void putString(std::string& out, std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    out.push_back(char(n & 0xFF));
    out.push_back(char(n >> 8));
    out.append(text.substr(0, n));
}
std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t(3); }
}  // namespace

void U3dBlock::appendU16(std::uint16_t value) {
    data_.push_back(char(value & 0xFF));
    data_.push_back(char(value >> 8));
}
void U3dBlock::appendU32(std::uint32_t value) { putU32(data_, value); }
void U3dBlock::appendU64(std::uint64_t value) {
    putU32(data_, std::uint32_t(value));
    putU32(data_, std::uint32_t(value >> 32));
}
void U3dBlock::appendF32(float value) { putU32(data_, std::bit_cast<std::uint32_t>(value)); }
void U3dBlock::appendString(std::string_view text) { putString(data_, text); }
void U3dBlock::appendBits(U3dBitStream& bits) { bits.appendTo(data_); }
void U3dBlock::addMetadata(std::string key, std::string value) {
    pairs_.emplace_back(std::move(key), std::move(value));
}

std::uint32_t U3dBlock::metadataSize() const {
    if (pairs_.empty()) return 0;
    std::size_t n = 4;
    for (const auto& [k, v] : pairs_)
        n += 4 + 2 + std::min<std::size_t>(k.size(), 0xFFFF) + 2 + std::min<std::size_t>(v.size(), 0xFFFF);
    return std::uint32_t(n);
}

std::size_t U3dBlock::size() const { return 12 + padded(data_.size()) + padded(metadataSize()); }

std::size_t U3dBlock::write(std::string& out) const {
    const std::size_t start = out.size();
    putU32(out, type_);
    putU32(out, std::uint32_t(data_.size()));
    putU32(out, metadataSize());
    out += data_;
    out.append(padded(data_.size()) - data_.size(), '\0');
    if (!pairs_.empty()) {
        const std::size_t metaStart = out.size();
        putU32(out, std::uint32_t(pairs_.size()));
        for (const auto& [k, v] : pairs_) {
            putU32(out, 0);
            putString(out, k);
            putString(out, v);
        }
        const std::size_t n = out.size() - metaStart;
        out.append(padded(n) - n, '\0');
    }
    return out.size() - start;
}

U3dModifierChain::U3dModifierChain(std::string_view name) : U3dBlock(u3d::ModifierChain) {
    appendString(name);
    appendU32(0);  // chain type: node
    appendU32(0);  // attributes: no bounds
    data().append(((data().size() + 3) & ~std::size_t(3)) - data().size(), '\0');
    countOffset_ = data().size();
    appendU32(0);
}

void U3dModifierChain::addModifier(const U3dBlock& modifier) {
    modifier.write(data());
    ++count_;
    std::string& d = data();
    for (int i = 0; i < 4; ++i) d[countOffset_ + std::size_t(i)] = char((count_ >> (8 * i)) & 0xFF);
}

}  // namespace kinemo
