#include "io/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::optional<std::string> whyNotWritable(const std::string& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    std::FILE* file = std::fopen(path.c_str(), "ab"); // appending keeps what is there
    if (file == nullptr) {
        return std::string(std::strerror(errno));
    }
    std::fclose(file);
    if (!existed) {
        std::filesystem::remove(path, ignored);
    }
    return std::nullopt;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error) && !error) {
        return true;
    }
    const auto left = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
    if (error) {
        return false;
    }
    const auto right = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
    return !error && left == right;
}
