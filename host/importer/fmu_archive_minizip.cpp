// The archive read with zlib's minizip, where the build has it (Linux).
#include <minizip/unzip.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "importer/fmu_archive.h"

namespace {

// Owns the minizip handle. names() and unpack() move the same current-entry cursor, so each starts
// again from the first entry, and currentName() and extractCurrent() act on wherever it stands.
class Archive {
  public:
    explicit Archive(const std::string& path) : path_(path), zip_(unzOpen64(path.c_str())) {
        if (zip_ == nullptr) {
            throw std::runtime_error(path + " is not a readable zip archive");
        }
    }
    ~Archive() { unzClose(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::vector<std::string> names() {
        std::vector<std::string> all;
        for (int s = unzGoToFirstFile(zip_); s == UNZ_OK; s = unzGoToNextFile(zip_)) {
            all.push_back(currentName());
        }
        return all;
    }

    void unpack(const std::filesystem::path& folder) {
        for (int s = unzGoToFirstFile(zip_); s == UNZ_OK; s = unzGoToNextFile(zip_)) {
            const std::string name = currentName();
            const std::filesystem::path target = folder / name;
            // A trailing slash marks a folder. back() needs a non-empty name, which holds because
            // unpackArchive has refused empty ones.
            if (name.back() == '/') {
                std::filesystem::create_directories(target);
                continue;
            }
            // An archive need not list its folders, so a file's parents are created here.
            std::filesystem::create_directories(target.parent_path());
            extractCurrent(name, target);
        }
    }

  private:
    std::string currentName() {
        unz_file_info64 info{};
        char name[1024];
        // A name that fills the buffer may have been cut, so the longest accepted is 1023 bytes.
        if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename >= sizeof name) {
            throw std::runtime_error(path_ + " has an entry whose name cannot be read");
        }
        return std::string(name, info.size_filename);
    }

    void extractCurrent(const std::string& name, const std::filesystem::path& target) {
        if (unzOpenCurrentFile(zip_) != UNZ_OK) {
            throw std::runtime_error(path_ + ": cannot read the entry " + name);
        }
        std::FILE* out = std::fopen(target.c_str(), "wb");
        char buffer[1 << 16];
        int got = 0;
        bool written = out != nullptr;
        // A positive count is data, zero the end of the entry and a negative one an error. If the
        // target could not be opened, nothing is read.
        while (written && (got = unzReadCurrentFile(zip_, buffer, sizeof buffer)) > 0) {
            written = std::fwrite(buffer, 1, static_cast<std::size_t>(got), out) ==
                      static_cast<std::size_t>(got);
        }
        // A damaged entry fails its checksum at the close.
        const bool whole = unzCloseCurrentFile(zip_) == UNZ_OK && got == 0;
        // fclose stands before the old value of written so that the file is closed even after a
        // failed write.
        written = out != nullptr && std::fclose(out) == 0 && written;
        // Tested first because a failed write stops the reading early, which makes whole false
        // too.
        if (!written) {
            throw std::runtime_error("cannot write " + target.string());
        }
        if (!whole) {
            throw std::runtime_error(path_ + ": the entry " + name + " is damaged");
        }
    }

    std::string path_;
    unzFile zip_;
};

} // namespace

// Every name is checked before anything is written, so one refused name leaves the folder
// untouched.
void unpackArchive(const std::string& path, const std::filesystem::path& folder) {
    Archive archive(path);
    for (const std::string& name : archive.names()) {
        if (const std::string reason = outsideReason(name); !reason.empty()) {
            throw std::runtime_error(path + ": the entry \"" + name + "\" " + reason);
        }
    }
    archive.unpack(folder);
}
