#include "io/replacing_file.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "io/temporary_names.h"
#include "platform/file_names.h"

#include "io/output_path.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A new file that nobody else holds: created only if the name is free.
std::FILE* createExclusive(const std::string& path) {
#ifdef _WIN32
    const int fd = ::_wopen(wideText(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                            _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        holdTemporary(fd);
    }
    return fd < 0 ? nullptr : ::fdopen(fd, "wb");
#endif
}

// A target that is not a regular file, opened where it is. Opening a pipe
// waits for a process to read it; that wait looks at `stop` now and then, so
// that an interrupt still ends the run.
std::FILE* openInPlace(const std::string& path, const StopRequest* stop, std::string& failure) {
#ifdef _WIN32
    (void)stop;
    std::FILE* stream = openFile(path, "wb");
#else
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
        if (stop != nullptr && stop->reason() != 0) {
            failure = "interrupted while waiting for a process to read the pipe";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd >= 0) { // written as any file once it is open
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    std::FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (stream == nullptr && fd >= 0) {
        ::close(fd);
    }
#endif
    if (stream == nullptr && failure.empty()) {
        failure = std::strerror(errno);
    }
    return stream;
}

// The temporary files open now. Never destroyed: an exit from inside a block
// call runs the static destructors before the handler that removes them.
std::vector<std::string>& openTemporaries() {
    static auto* names = new std::vector<std::string>;
    return *names;
}

// The same names as C strings in fixed slots, for a signal handler; a slot is
// taken (used = 1) only once its name is written whole.
struct SignalSlot {
    char name[4096];
    volatile std::sig_atomic_t used;
};
SignalSlot g_signalSlots[8];

void keepForSignal(const std::string& name) {
    for (SignalSlot& slot : g_signalSlots) {
        if (slot.used == 0 && name.size() < sizeof slot.name) {
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.used = 1;
            return;
        }
    }
}

void dropForSignal(const std::string& name) {
    for (SignalSlot& slot : g_signalSlots) {
        if (slot.used != 0 && name == slot.name) {
            slot.used = 0;
            return;
        }
    }
}

void forgetTemporary(const std::string& name) {
    dropForSignal(name);
    std::vector<std::string>& names = openTemporaries();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end()) {
        names.erase(found);
    }
}

} // namespace

void removeOpenTemporariesFromSignal() noexcept {
#if !defined(_WIN32)
    for (SignalSlot& slot : g_signalSlots) {
        if (slot.used != 0) {
            ::unlink(slot.name);
        }
    }
#endif
}

void removeOpenTemporaries() noexcept {
    for (const std::string& name : openTemporaries()) {
        std::error_code ignored;
        fs::remove(filePath(name), ignored);
        dropForSignal(name);
    }
    openTemporaries().clear();
}

std::optional<std::string> ReplacingFile::open(const std::string& linkedTarget,
                                               const StopRequest* stop) {
    discard();
#if !defined(_WIN32)
    // /dev/stdout and its kin: the descriptor the shell opened, written through
    // a copy of it. Renaming over the file it names would replace what the
    // shell appends to; reopening it by name would start at its first byte.
    if (const std::optional<int> fd = descriptorNamed(linkedTarget)) {
        if (auto why = whyDescriptorNotWritable(*fd)) {
            return why;
        }
        const int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
        stream_ = copy < 0 ? nullptr : ::fdopen(copy, "wb");
        if (stream_ == nullptr) {
            if (copy >= 0) {
                ::close(copy);
            }
            return std::string(std::strerror(errno));
        }
        target_ = written_ = linkedTarget;
        inPlace_ = true;
        return std::nullopt;
    }
#endif
    // A link is written through: the file it names, there or not, is the one
    // replaced, and the link stays.
    const std::optional<std::string> resolved = pathThroughLinks(linkedTarget);
    if (!resolved) {
        return std::string(std::strerror(ELOOP));
    }
    const std::string& target = *resolved;
    std::error_code error;
    const fs::file_status status = fs::status(filePath(target), error); // not_found sets `error`
    error.clear();
    if (fs::is_directory(status)) {
        return std::string("it is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        std::string failure;
        stream_ = openInPlace(target, stop, failure);
        if (stream_ == nullptr) {
            return failure;
        }
        target_ = written_ = target;
        inPlace_ = true;
        return std::nullopt;
    }
    target_ = target;
    removeStaleTemporaries(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        written_ = temporaryNameFor(target_);
        stream_ = createExclusive(written_);
        if (stream_ != nullptr) {
            open_ = true;
            openTemporaries().push_back(written_);
            keepForSignal(written_);
            if (fs::exists(status)) { // the replacement keeps the target's permissions
                fs::permissions(filePath(written_), status.permissions(), error);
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
    fs::rename(filePath(written_), filePath(target_), error);
    if (error) {
        return error.message();
    }
    open_ = false;
    forgetTemporary(written_);
    return std::nullopt;
}

void ReplacingFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (open_) {
        std::error_code ignored;
        fs::remove(filePath(written_), ignored);
        open_ = false;
        forgetTemporary(written_);
    }
}
