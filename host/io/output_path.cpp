#include "io/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_names.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::optional<std::string> pathThroughLinks(const std::string& path) {
    constexpr int MOST_LINKS = 40; // as the kernel follows them
    fs::path current = filePath(path);
    std::error_code error;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return utf8Name(current);
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return std::nullopt;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::nullopt;
}

std::optional<std::string> whyNotWritable(const std::string& linkedPath) {
    // The file itself: removing what the test created must not remove a link.
    const std::optional<std::string> resolved = pathThroughLinks(linkedPath);
    if (!resolved) {
        return std::string(std::strerror(ELOOP));
    }
    const std::string& path = *resolved;
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(filePath(path), ignored);
#if !defined(_WIN32)
    // A pipe or a device is written in place, once the run has its signals:
    // opening a pipe here would wait for a reader, and closing it again would
    // end what that reader reads. Whether it may be written is asked instead.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        if (::access(path.c_str(), W_OK) != 0) {
            return std::string(std::strerror(errno));
        }
        return std::nullopt;
    }
#endif
    const bool existed = std::filesystem::exists(status);
    std::FILE* file = openFile(path, "ab"); // appending keeps what is there
    if (file == nullptr) {
        return std::string(std::strerror(errno));
    }
    std::fclose(file);
    if (!existed) {
        std::filesystem::remove(filePath(path), ignored);
    }
    return std::nullopt;
}

bool sameFile(const std::string& linkedA, const std::string& linkedB) {
    // A dangling link names the file it would create.
    const std::string a = pathThroughLinks(linkedA).value_or(linkedA);
    const std::string b = pathThroughLinks(linkedB).value_or(linkedB);
    std::error_code error;
    if (std::filesystem::equivalent(filePath(a), filePath(b), error) && !error) {
        return true;
    }
    const auto left =
        std::filesystem::weakly_canonical(std::filesystem::absolute(filePath(a)), error);
    if (error) {
        return false;
    }
    const auto right =
        std::filesystem::weakly_canonical(std::filesystem::absolute(filePath(b)), error);
    return !error && left == right;
}
