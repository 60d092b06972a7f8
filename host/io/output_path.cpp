#include "io/output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_names.h"

#include "io/temporary_names.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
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

namespace {

#if !defined(_WIN32)
// The descriptor a path names by its text alone, as the kernel's /dev/fd and
// /proc/*/fd folders do.
std::optional<int> descriptorOfName(const std::string& path) {
    if (path == "/dev/stdin") {
        return 0;
    }
    if (path == "/dev/stdout") {
        return 1;
    }
    if (path == "/dev/stderr") {
        return 2;
    }
    std::string number;
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
          std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (path.rfind(folder, 0) == 0) {
            number = path.substr(folder.size());
            break;
        }
    }
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(number);
}
#endif

} // namespace

std::optional<int> descriptorNamed(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return std::nullopt;
#else
    constexpr int MOST_LINKS = 40;
    fs::path current = fs::path(path).lexically_normal();
    std::error_code error;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        if (const std::optional<int> fd = descriptorOfName(current.string())) {
            return fd;
        }
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return std::nullopt;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return std::nullopt;
        }
        current = (next.is_absolute() ? next : current.parent_path() / next).lexically_normal();
    }
    return std::nullopt;
#endif
}

std::optional<std::string> whyDescriptorNotWritable(int fd) {
#if defined(_WIN32)
    (void)fd;
    return std::nullopt;
#else
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return "descriptor " + std::to_string(fd) + " is not open";
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return "descriptor " + std::to_string(fd) + " is open for reading only";
    }
    return std::nullopt;
#endif
}

std::optional<std::string> whyNotWritable(const std::string& linkedPath) {
    if (const std::optional<int> fd = descriptorNamed(linkedPath)) {
        return whyDescriptorNotWritable(*fd);
    }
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
    if (std::filesystem::is_directory(status)) {
        return std::string("it is a directory");
    }
    // A file of this process's own beside the target, as the output will be
    // written: the target itself, which another run may be replacing at this
    // moment, is neither opened nor removed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = temporaryNameFor(path);
#if defined(_WIN32)
        const int fd = ::_wopen(wideText(probe).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IWRITE);
        if (fd >= 0) {
            ::_close(fd);
#else
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
#endif
            std::filesystem::remove(filePath(probe), ignored);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return std::string(std::strerror(errno));
}

bool canHoldPicture(const std::string& path) {
    if (descriptorNamed(path)) {
        return false;
    }
    const std::optional<std::string> resolved = pathThroughLinks(path);
    std::error_code ignored;
    const fs::file_status status = fs::status(filePath(resolved.value_or(path)), ignored);
    return !fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status);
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
