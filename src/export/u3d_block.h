#pragma once
// U3D blocks as they are built: a type, a little-endian data buffer and string metadata pairs.
// A modifier chain is a block whose data collects complete modifier blocks.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinemo {

class U3dBitStream;

class U3dBlock {
public:
    explicit U3dBlock(std::uint32_t type = 0) : type_(type) {}

    void appendU8(std::uint8_t value) { data_.push_back(char(value)); }
    void appendU16(std::uint16_t value);
    void appendU32(std::uint32_t value);
    void appendU64(std::uint64_t value);
    void appendF32(float value);
    void appendBytes(std::string_view bytes) { data_.append(bytes); }
    // A uint16 length and the bytes, no terminator; longer texts are cut at 65535 bytes.
    void appendString(std::string_view text);
    // The coded words of a finished bit stream.
    void appendBits(U3dBitStream& bits);
    void addMetadata(std::string key, std::string value);

    std::uint32_t type() const { return type_; }
    const std::string& data() const { return data_; }
    std::string& data() { return data_; }
    std::size_t pairCount() const { return pairs_.size(); }
    // Bytes of the metadata section: 0 without pairs, else the pair list plus the pair count.
    std::uint32_t metadataSize() const;
    // Bytes the block occupies in a file, paddings included.
    std::size_t size() const;
    // Appends the block as it stands in a file and returns its size.
    std::size_t write(std::string& out) const;

private:
    std::uint32_t type_;
    std::string data_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

class U3dModifierChain : public U3dBlock {
public:
    explicit U3dModifierChain(std::string_view name);
    void addModifier(const U3dBlock& modifier);
    std::uint32_t modifierCount() const { return count_; }

private:
    std::size_t countOffset_ = 0;
    std::uint32_t count_ = 0;
};

namespace u3d {
inline constexpr std::uint32_t FileHeader = 0x00443355;
inline constexpr std::uint32_t PriorityUpdate = 0xFFFFFF15;
inline constexpr std::uint32_t ModifierChain = 0xFFFFFF14;
inline constexpr std::uint32_t GroupNode = 0xFFFFFF21;
inline constexpr std::uint32_t ModelNode = 0xFFFFFF22;
inline constexpr std::uint32_t LightNode = 0xFFFFFF23;
inline constexpr std::uint32_t ViewNode = 0xFFFFFF24;
inline constexpr std::uint32_t ClodMeshDeclaration = 0xFFFFFF31;
inline constexpr std::uint32_t ClodBaseMesh = 0xFFFFFF3B;
inline constexpr std::uint32_t AnimationModifier = 0xFFFFFF43;
inline constexpr std::uint32_t ShadingModifier = 0xFFFFFF45;
inline constexpr std::uint32_t LightResource = 0xFFFFFF51;
inline constexpr std::uint32_t MaterialResource = 0xFFFFFF54;
inline constexpr std::uint32_t MotionResource = 0xFFFFFF56;
}  // namespace u3d

}  // namespace kinemo
