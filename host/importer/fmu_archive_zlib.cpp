// The archive read with zlib alone, where the build has no zip library (the
// Windows builds: Debian packages zlib for MinGW, not minizip or libzip). The
// zip container is read as its format note lays it out: the end record, the
// central directory, each entry's local header, then its data, stored or
// deflated, checked against the directory's size and CRC-32. Multi-disk,
// ZIP64 and encrypted archives are refused; FMUs are none of these.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "importer/fmu_archive.h"
#include "platform/file_names.h"

namespace {

// Signatures as little() returns them: the bytes 50 4b 05 06 in the file read as 0x06054b50.
constexpr std::uint32_t END_RECORD = 0x06054b50;
constexpr std::uint32_t DIRECTORY_ENTRY = 0x02014b50;
constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
// The sizes cover only the fixed part of each record. Names, extra fields and comments follow it,
// with their lengths given inside the fixed part.
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 46;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t LONGEST_COMMENT = 0xffff;
constexpr unsigned STORED = 0;
constexpr unsigned DEFLATED = 8;

// The result of fclose is dropped here, which is fine for files being read. extract closes its
// output itself, because there the result matters.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Assembles up to four bytes from the last to the first, so the result does not depend on the
// machine's byte order: 1e 00 gives 0x001e, which is 30.
std::uint32_t little(const unsigned char* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// What the central directory says of an entry. Sizes, method and CRC are taken from here and not
// from the local header, where a streaming writer may have left them zero.
struct Entry {
    std::string name;
    unsigned method = 0;
    unsigned flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeader = 0;
};

// The constructor reads the whole directory, so an Archive that exists has a complete list of
// entries, each neither encrypted nor packed by another method than the two read here. extract()
// relies on that and can be called for the entries in any order, since every read seeks first.
class Archive {
  public:
    explicit Archive(const std::string& path) : path_(path), file_(openFile(path, "rb")) {
        if (!file_ || std::fseek(file_.get(), 0, SEEK_END) != 0) {
            fail("is not a readable file");
        }
        length_ = std::ftell(file_.get());
        readDirectory();
    }

    const std::vector<Entry>& entries() const { return entries_; }

    void extract(const Entry& entry, const std::filesystem::path& target) {
        unsigned char header[LOCAL_HEADER_SIZE];
        read(entry.localHeader, header, sizeof header);
        if (little(header, 4) != LOCAL_HEADER) {
            fail("has a damaged entry " + entry.name);
        }
        // The name and extra field are measured again from the local header, because its extra
        // field may differ in length from the directory's. A header at 100 with an 8-byte name and
        // no extra field puts the data at 100 + 30 + 8 = 138.
        const std::int64_t data = static_cast<std::int64_t>(entry.localHeader) + LOCAL_HEADER_SIZE +
                                  little(header + 26, 2) + little(header + 28, 2);
        File out(openFile(utf8Name(target), "wb"));
        if (!out) {
            throw std::runtime_error("cannot write " + utf8Name(target));
        }
        // Two branches are enough, since readDirectory refuses every other method. The CRC is
        // known only once the data has been written, so an entry refused below can leave a file at
        // the target.
        const std::uint32_t crc = entry.method == STORED ? copyStored(entry, data, out.get())
                                                         : inflateDeflated(entry, data, out.get());
        if (crc != entry.crc) {
            fail("has a damaged entry " + entry.name);
        }
        // release() gives up ownership first, so that the deleter does not close the file again.
        // The result is checked because buffered data may fail to reach the disk only now.
        if (std::fclose(out.release()) != 0) {
            throw std::runtime_error("cannot write " + utf8Name(target));
        }
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path_ + " " + what);
    }

    // Offsets are 64-bit, so that no sum of the archive's 32-bit fields wraps;
    // what lies past the end of the file is refused before it is read.
    void read(std::int64_t offset, unsigned char* into, std::size_t size) {
        if (offset < 0 || offset + static_cast<std::int64_t>(size) > length_ ||
            std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(into, 1, size, file_.get()) != size) {
            fail("is cut short or not a zip archive");
        }
    }

    void readDirectory() {
        // The end record is the last 22 bytes but for a comment of up to 64 KiB.
        const std::int64_t tail =
            std::min<std::int64_t>(length_, END_RECORD_SIZE + LONGEST_COMMENT);
        // For a file of 100000 bytes the tail is 65557 bytes from offset 34443, and the search
        // starts at 65535 within it. A shorter file is taken whole, and one under 22 bytes makes
        // the start negative, which is reported as no zip archive.
        std::vector<unsigned char> end(static_cast<std::size_t>(tail));
        read(length_ - tail, end.data(), end.size());
        std::int64_t at = tail - static_cast<std::int64_t>(END_RECORD_SIZE);
        // Searching backwards finds the signature nearest the end. Starting 22 bytes before the
        // end guarantees that the record's fixed fields lie within the buffer.
        while (at >= 0 && little(&end[static_cast<std::size_t>(at)], 4) != END_RECORD) {
            --at;
        }
        if (at < 0) {
            fail("is not a zip archive");
        }
        const unsigned char* record = &end[static_cast<std::size_t>(at)];
        const std::uint32_t count = little(record + 10, 2);
        const std::uint32_t size = little(record + 12, 4);
        const std::uint32_t offset = little(record + 16, 4);
        // The disk numbers must be zero and the entry count on this disk must equal the total. All
        // bits set in the count or the offset is how ZIP64 says that the real value is stored
        // elsewhere.
        if (little(record + 4, 2) != 0 || little(record + 6, 2) != 0 ||
            count != little(record + 8, 2) || count == 0xffff || offset == 0xffffffff) {
            fail("is a multi-disk or ZIP64 archive, which is not read");
        }
        // Checked before the vector is allocated, so that a false size in the record cannot ask
        // for gigabytes of memory.
        if (static_cast<std::int64_t>(offset) + size > length_) {
            fail("has a damaged central directory");
        }
        std::vector<unsigned char> directory(size);
        read(offset, directory.data(), directory.size());
        std::size_t p = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The fixed part must fit before any of its fields is read; the second check, further
            // down, covers the variable part once its lengths are known.
            if (p + DIRECTORY_ENTRY_SIZE > directory.size() ||
                little(&directory[p], 4) != DIRECTORY_ENTRY) {
                fail("has a damaged central directory");
            }
            const unsigned char* d = &directory[p];
            Entry entry;
            entry.flags = little(d + 8, 2);
            entry.method = little(d + 10, 2);
            entry.crc = little(d + 16, 4);
            entry.packedSize = little(d + 20, 4);
            entry.size = little(d + 24, 4);
            const std::size_t nameLength = little(d + 28, 2);
            // The name, extra field and comment together. An 8-byte name with neither of the
            // others moves p on by 46 + 8 = 54 to the next entry.
            const std::size_t rest = nameLength + little(d + 30, 2) + little(d + 32, 2);
            entry.localHeader = little(d + 42, 4);
            if (p + DIRECTORY_ENTRY_SIZE + rest > directory.size()) {
                fail("has a damaged central directory");
            }
            entry.name.assign(reinterpret_cast<const char*>(d + DIRECTORY_ENTRY_SIZE), nameLength);
            // Bit 0 of the flags marks an encrypted entry.
            if ((entry.flags & 1) != 0) {
                fail("has an encrypted entry " + entry.name);
            }
            if (entry.method != STORED && entry.method != DEFLATED) {
                fail("has an entry " + entry.name + " packed in a way that is not read");
            }
            entries_.push_back(std::move(entry));
            p += DIRECTORY_ENTRY_SIZE + rest;
        }
    }

    std::uint32_t copyStored(const Entry& entry, std::int64_t data, std::FILE* out) {
        // Stored data is not packed, so the two sizes must agree.
        if (entry.packedSize != entry.size) {
            fail("has a damaged entry " + entry.name);
        }
        std::uint32_t crc = crc32(0, nullptr, 0);
        std::vector<unsigned char> buffer(1 << 16);
        for (std::uint32_t done = 0; done < entry.size;) {
            // Copies at most 64 KiB at a time: 150000 bytes go as 65536, 65536 and 18928. An empty
            // entry skips the loop and returns the initial CRC, zero.
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), entry.size - done));
            read(data + done, buffer.data(), n);
            crc = crc32(crc, buffer.data(), n);
            if (std::fwrite(buffer.data(), 1, n, out) != n) {
                throw std::runtime_error("cannot write the entry " + entry.name);
            }
            done += n;
        }
        return crc;
    }

    std::uint32_t inflateDeflated(const Entry& entry, std::int64_t data, std::FILE* out) {
        z_stream stream{};
        // Raw deflate data, without zlib's header.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            fail("cannot be inflated");
        }
        std::uint32_t crc = crc32(0, nullptr, 0);
        std::vector<unsigned char> in(1 << 16), outBuffer(1 << 16);
        std::uint32_t readSoFar = 0, written = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // Input is refilled only once it is used up: inflate may stop because the output
            // buffer is full, and the bytes it has not yet taken must stay in place.
            if (stream.avail_in == 0) {
                const auto n = static_cast<std::uint32_t>(
                    std::min<std::size_t>(in.size(), entry.packedSize - readSoFar));
                if (n == 0) {
                    break;
                }
                read(data + readSoFar, in.data(), n);
                readSoFar += n;
                stream.next_in = in.data();
                stream.avail_in = n;
            }
            // The output buffer is offered afresh on each turn, so what is missing from avail_out
            // afterwards is exactly what this turn produced.
            stream.next_out = outBuffer.data();
            stream.avail_out = static_cast<uInt>(outBuffer.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                break;
            }
            const auto n = static_cast<std::uint32_t>(outBuffer.size() - stream.avail_out);
            // Kept as a running total so that an entry that unpacks to more than its declared size
            // is stopped within one buffer of it.
            written += n;
            crc = crc32(crc, outBuffer.data(), n);
            if (written > entry.size || std::fwrite(outBuffer.data(), 1, n, out) != n) {
                break;
            }
        }
        inflateEnd(&stream);
        // The stream must have reached its own end and have produced the declared size; either one
        // alone would let a truncated or mislabelled entry through.
        if (status != Z_STREAM_END || written != entry.size) {
            fail("has a damaged entry " + entry.name);
        }
        return crc;
    }

    std::string path_;
    File file_;
    std::int64_t length_ = 0;
    std::vector<Entry> entries_;
};

} // namespace

// The first loop checks all names before the second writes anything, so one refused name means
// nothing is unpacked. It also refuses empty names, which back() below depends on.
void unpackArchive(const std::string& path, const std::filesystem::path& folder) {
    Archive archive(path);
    for (const Entry& entry : archive.entries()) {
        if (const std::string reason = outsideReason(entry.name); !reason.empty()) {
            throw std::runtime_error(path + ": the entry \"" + entry.name + "\" " + reason);
        }
    }
    for (const Entry& entry : archive.entries()) {
        const std::filesystem::path target = folder / filePath(entry.name);
        if (entry.name.back() == '/') {
            std::filesystem::create_directories(target);
            continue;
        }
        // Folders may be missing from the list or come after their files, so each file's parents
        // are created first.
        std::filesystem::create_directories(target.parent_path());
        archive.extract(entry, target);
    }
}
