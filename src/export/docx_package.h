#pragma once
// An Office Open XML package (a .docx or .dotx file) held in memory: its parts by name, read
// from and written as a zip archive. What the parts mean is the document writer's business.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kinemo {

class DocxPackage {
public:
    // Limits on what a read package may unpack to, so that a small hostile archive cannot
    // exhaust memory.
    static constexpr std::size_t kMaxParts = 4096;
    static constexpr std::uint64_t kMaxPartSize = 64u << 20;
    static constexpr std::uint64_t kMaxTotalSize = 256u << 20;

    // Replaces the parts by those of the zip archive in bytes. False, with error set and the
    // parts left empty, for anything that is no readable archive or exceeds the limits.
    bool readZip(std::span<const std::uint8_t> bytes, std::string& error);
    bool readZipFile(const std::filesystem::path& path, std::string& error);

    // Part names as in the archive, without a leading "/" ("word/document.xml").
    const std::string* part(std::string_view name) const;
    bool hasPart(std::string_view name) const { return part(name) != nullptr; }
    void setPart(const std::string& name, std::string bytes);
    void removePart(std::string_view name);
    const std::map<std::string, std::string, std::less<>>& parts() const { return parts_; }

    // The archive's bytes: "[Content_Types].xml" first, pictures stored, XML deflated. Empty,
    // with error set, when libzip fails.
    std::string zipBytes(std::string& error) const;
    // Writes the archive to a temporary file beside path and renames it over path once it is
    // complete, so that a failure never leaves a partial file under path. False with error set.
    bool writeZipFile(const std::filesystem::path& path, std::string& error) const;

private:
    std::map<std::string, std::string, std::less<>> parts_;
};

}  // namespace kinemo
