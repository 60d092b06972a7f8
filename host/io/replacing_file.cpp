#include "io/replacing_file.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "io/output_path.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// A new file that nobody else holds: created only if the name is free.
std::FILE* createExclusive(const std::string& path) {
#ifdef _WIN32
    const int fd =
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : ::fdopen(fd, "wb");
#endif
}

} // namespace

std::optional<std::string> ReplacingFile::open(const std::string& linkedTarget) {
    discard();
    // A link is written through: the file it names, there or not, is the one
    // replaced, and the link stays.
    const std::optional<std::string> resolved = pathThroughLinks(linkedTarget);
    if (!resolved) {
        return std::string(std::strerror(ELOOP));
    }
    const std::string& target = *resolved;
    std::error_code error;
    const fs::file_status status = fs::status(target, error); // not_found sets `error`
    error.clear();
    if (fs::is_directory(status)) {
        return std::string("it is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        stream_ = std::fopen(target.c_str(), "wb");
        if (stream_ == nullptr) {
            return std::string(std::strerror(errno));
        }
        target_ = written_ = target;
        inPlace_ = true;
        return std::nullopt;
    }
    target_ = target;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        written_ = fmt::format("{}~{:08x}.tmp", target_, random());
        stream_ = createExclusive(written_);
        if (stream_ != nullptr) {
            open_ = true;
            if (fs::exists(status)) { // the replacement keeps the target's permissions
                fs::permissions(written_, status.permissions(), error);
            }
            return std::nullopt;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return std::string(std::strerror(errno));
}

std::optional<std::string> ReplacingFile::close() {
    if (stream_ == nullptr) {
        return std::nullopt;
    }
    const bool failed = std::ferror(stream_) != 0;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0 || failed) {
        return std::string(failed ? "write error" : std::strerror(errno));
    }
    return std::nullopt;
}

std::optional<std::string> ReplacingFile::commit() {
    if (auto failure = close()) {
        return failure;
    }
    if (!open_) {
        return std::nullopt;
    }
    std::error_code error;
    fs::rename(written_, target_, error);
    if (error) {
        return error.message();
    }
    open_ = false;
    return std::nullopt;
}

void ReplacingFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (open_) {
        std::error_code ignored;
        fs::remove(written_, ignored);
        open_ = false;
    }
}
