#include "io/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_names.h"

std::optional<std::string> whyNotWritable(const std::string& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(filePath(path), ignored);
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

bool sameFile(const std::string& a, const std::string& b) {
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
