// The Windows builds' archive reader (host/importer/fmu_archive_zlib.cpp),
// run here, under the sanitizers too: it unpacks both FMUs as libzip does,
// byte for byte, stored entries as well as deflated ones, and answers every
// damaged or hostile archive with one line, writing nothing outside the folder.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmu_importer.h"
#include "importer/fmu_archive.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

// A file that cannot be opened comes back as empty Bytes, the same as a file without content, so a
// test that must tell the two apart has to ask the filesystem.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and the file
// can be read as soon as this returns.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

class ZipReader : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; the removal below clears
        // what an earlier process with the same id left.
        root_ = fs::temp_directory_path() / ("zip_reader_test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    // An archive of the given entries (name, bytes), stored or deflated.
    fs::path archiveOf(const std::vector<std::pair<std::string, std::string>>& entries,
                       bool stored) {
        const fs::path path = root_ / "made.zip";
        fs::remove(path);
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, bytes] : entries) {
            // The last argument, 0, leaves the buffer with the caller: libzip reads it only in
            // zip_close, so `entries` must live until then, and the loop must bind its strings by
            // reference.
            zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                     stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        zip_close(zip);
        return path;
    }

    // Unpacks `archive` into out/; the one-line reason when it is refused.
    std::string refusal(const fs::path& archive) {
        // Only std::runtime_error counts as a refusal; an exception of another type escapes and
        // fails the test.
        try {
            unpackArchive(archive.string(), root_ / "out");
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    // The target folder lies one level below this, so an entry that climbs out by one step still
    // lands where TearDown removes it.
    fs::path root_;
};

TEST_F(ZipReader, UnpacksBothFmusAsLibzipDoes) {
    for (const char* fmu : {FMU2_PATH, FMU3_PATH}) {
        SCOPED_TRACE(fmu);
        fs::remove_all(root_ / "out");
        fs::remove_all(root_ / "libzip");
        unpackArchive(fmu, root_ / "out");
        const std::vector<std::string> names = fmutest::unpack(fmu, root_ / "libzip");
        // Without this, an empty list of names would pass the loop below with nothing compared.
        ASSERT_GE(names.size(), 2u);
        for (const std::string& name : names) {
            EXPECT_EQ(readFile(root_ / "out" / name), readFile(root_ / "libzip" / name)) << name;
        }
    }
}

TEST_F(ZipReader, UnpacksStoredAndDeflatedEntries) {
    // Longer than deflate's 32 KiB window, so unpacking has to carry on well past one window of
    // output.
    const std::string big(300000, 'x');
    for (bool stored : {true, false}) {
        fs::remove_all(root_ / "out");
        const fs::path zip =
            archiveOf({{"a/b.txt", "hello\n"}, {"big", big}, {"empty", ""}}, stored);
        ASSERT_EQ(refusal(zip), "") << (stored ? "stored" : "deflated");
        EXPECT_EQ(readFile(root_ / "out/a/b.txt"), Bytes({'h', 'e', 'l', 'l', 'o', '\n'}));
        EXPECT_EQ(readFile(root_ / "out/big").size(), big.size());
        // Reading the file would not do here: a missing one reads as empty too.
        EXPECT_TRUE(fs::is_regular_file(root_ / "out/empty"));
    }
}

TEST_F(ZipReader, RefusesNamesOutsideTheFolderBeforeWritingAnything) {
    for (const char* name :
         {"../escaped", "a/../../escaped", "/tmp/escaped", "C:escaped", "a\\..\\escaped"}) {
        SCOPED_TRACE(name);
        // The harmless entry comes first, so a reader that checked each name only on reaching it
        // would already have written "first".
        const fs::path zip = archiveOf({{"first", "1"}, {name, "2"}}, false);
        const std::string reason = refusal(zip);
        EXPECT_NE(reason.find(name), std::string::npos) << reason;
        EXPECT_TRUE(fs::is_empty(root_ / "out")) << "the archive was unpacked in part";
        EXPECT_FALSE(fs::exists(root_ / "escaped"));
    }
}

TEST_F(ZipReader, AnswersDamagedArchivesWithOneLine) {
    const Bytes good = readFile(FMU2_PATH);
    const auto endRecord = [&](const Bytes& b) {
        const std::string text(b.begin(), b.end());
        // Searched from the back, since the record closes the archive and the same four bytes may
        // occur earlier in packed data.
        return text.rfind(std::string("PK\x05\x06", 4));
    };
    // Writes little-endian, as ZIP stores numbers, whatever the machine's order: 0x7ffffff0
    // becomes f0 ff ff 7f.
    const auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xff);
        }
    };
    // Each case is a function that damages its own copy, so `good` stays intact for the next.
    const std::vector<std::pair<const char*, std::function<Bytes()>>> cases = {
        {"empty", [] { return Bytes(); }},
        {"random bytes", [] { return Bytes(100, '\x5a'); }},
        {"cut in half", [&] { return Bytes(good.begin(), good.begin() + good.size() / 2); }},
        {"cut before the end record's last bytes",
         [&] { return Bytes(good.begin(), good.end() - 5); }},
        {"an entry's data flipped",
         [&] {
             Bytes b = good;
             for (std::size_t i = 0; i < 16; ++i) {
                 // Inverting changes each byte whatever it held, which writing a constant would
                 // not guarantee.
                 b[b.size() / 3 + i] = static_cast<char>(~b[b.size() / 3 + i]);
             }
             return b;
         }},
        {"the directory past the end",
         [&] {
             Bytes b = good;
             // Bytes 16 to 19 of the end record hold the directory's offset.
             put32(b, endRecord(b) + 16, 0x7ffffff0);
             return b;
         }},
        {"the directory 4 GiB long",
         [&] {
             Bytes b = good;
             // Bytes 12 to 15 hold the directory's size.
             put32(b, endRecord(b) + 12, 0xffffffff);
             return b;
         }},
        {"an entry's header past the end",
         [&] {
             Bytes b = good;
             const std::string text(b.begin(), b.end());
             // Byte 42 of a directory entry starts the offset of its local header. Adding that
             // header's fixed 30 bytes to 0xfffffff0 in 32 bits would wrap round to 14, which
             // looks like a place inside the file.
             put32(b, text.find(std::string("PK\x01\x02", 4)) + 42, 0xfffffff0);
             return b;
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(root_ / "out");
        // A fresh folder for each case, so files from a partly unpacked archive do not reach the
        // next.
        fs::create_directories(root_ / "out");
        writeFile(root_ / "damaged.fmu", make());
        const std::string reason = refusal(root_ / "damaged.fmu");
        EXPECT_NE(reason, "") << "accepted";
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
    EXPECT_NE(refusal(root_ / "no-such.fmu"), "");
}

} // namespace
