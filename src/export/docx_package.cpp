#include "export/docx_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace kinemo {
namespace {

struct ZipError {
    zip_error_t error;
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    std::string text() { return zip_error_strerror(&error); }
};

bool isPicture(std::string_view name) {
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    return endsWith(".png") || endsWith(".jpeg") || endsWith(".jpg") || endsWith(".gif");
}

}  // namespace

bool DocxPackage::readZip(std::span<const std::uint8_t> bytes, std::string& error) {
    parts_.clear();
    ZipError ze;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze.error);
    if (!source) {
        error = "cannot read the archive: " + ze.text();
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &ze.error);
    if (!archive) {
        zip_source_free(source);
        error = "not a zip archive: " + ze.text();
        return false;
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || std::uint64_t(count) > kMaxParts) {
        error = "the archive holds too many parts";
        return false;
    }
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!rawName) continue;
        std::string name = rawName;
        if (name.empty() || name.back() == '/') continue;  // folders
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            error = "cannot unpack " + name + ": " + zip_strerror(archive);
            parts_.clear();
            return false;
        }
        std::string content;
        bool failed = false;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) break;
            total += std::uint64_t(n);
            if (content.size() + std::size_t(n) > kMaxPartSize || total > kMaxTotalSize) {
                zip_fclose(file);
                error = "the archive unpacks to more than the allowed size";
                parts_.clear();
                return false;
            }
            content.append(buffer.data(), std::size_t(n));
        }
        zip_fclose(file);
        if (failed) {
            error = "cannot unpack " + name;
            parts_.clear();
            return false;
        }
        parts_[name] = std::move(content);
    }
    return true;
}

bool DocxPackage::readZipFile(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxTotalSize) {
        error = "cannot read " + path.string();
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readZip(bytes, error);
}

const std::string* DocxPackage::part(std::string_view name) const {
    auto it = parts_.find(name);
    return it == parts_.end() ? nullptr : &it->second;
}

void DocxPackage::setPart(const std::string& name, std::string bytes) { parts_[name] = std::move(bytes); }

void DocxPackage::removePart(std::string_view name) {
    auto it = parts_.find(name);
    if (it != parts_.end()) parts_.erase(it);
}

std::string DocxPackage::zipBytes(std::string& error) const {
    ZipError ze;
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &ze.error);
    if (!target) {
        error = ze.text();
        return {};
    }
    zip_source_keep(target);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> targetOwner(target, &zip_source_free);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &ze.error);
    if (!archive) {
        error = ze.text();
        return {};
    }
    auto add = [&](const std::string& name, const std::string& content) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Pictures are compressed already; a fixed time keeps equal documents byte-equal.
        zip_set_file_compression(archive, zip_uint64_t(index), isPicture(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive, zip_uint64_t(index), 315532800 + 86400 * 366 * 20, 0);
        return true;
    };
    bool ok = true;
    // Readers that sniff the package look for the content types first.
    if (const std::string* types = part("[Content_Types].xml")) ok = add("[Content_Types].xml", *types);
    for (const auto& [name, content] : parts_)
        if (ok && name != "[Content_Types].xml") ok = add(name, content);
    if (!ok) {
        error = zip_strerror(archive);
        zip_discard(archive);
        return {};
    }
    if (zip_close(archive) != 0) {
        error = zip_strerror(archive);
        zip_discard(archive);
        return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
        error = "cannot read the written archive";
        return {};
    }
    std::string bytes(std::size_t(st.size), '\0');
    const zip_int64_t n = zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
    if (n < 0 || zip_uint64_t(n) != st.size) {
        error = "cannot read the written archive";
        return {};
    }
    return bytes;
}

bool DocxPackage::writeZipFile(const std::filesystem::path& path, std::string& error) const {
    const std::string bytes = zipBytes(error);
    if (bytes.empty()) return false;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    const int savedErrno = errno;
    // mkstemp makes the file private; the document is an ordinary one.
    ::fchmod(fd, 0644);
    const bool closed = ::close(fd) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(pattern, ec);
        error = "cannot write " + path.string() + ": " + std::strerror(savedErrno);
        return false;
    }
    std::filesystem::rename(pattern, path, ec);
    if (ec) {
        std::filesystem::remove(pattern, ec);
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace kinemo
