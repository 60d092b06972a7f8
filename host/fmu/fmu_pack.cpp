// fmu_pack [--source-epoch-file=FILE] OUT.fmu ENTRY=FILE...: writes a zip
// archive (libzip, entries deflated) holding each FILE under its ENTRY name,
// in the order given, e.g.
// modelDescription.xml=build/fmi2.xml binaries/linux64/Zavik_sf.so=...
// Nothing of the machine or the moment goes in: every entry is dated by the
// sources' date in FILE (see fmu/fmu_provenance.h; 1980-01-01, zip's first
// day, without one) and marked a regular file readable by all, so the same
// inputs give the same archive byte for byte. The archive is written beside
// OUT and renamed over it, so a failed run leaves no half archive.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "fmu/fmu_provenance.h"

namespace {

constexpr std::time_t ZIP_FIRST_DAY = 315532800; // 1980-01-01T00:00:00Z
constexpr std::string_view EPOCH_OPTION = "--source-epoch-file=";

} // namespace

int main(int argc, char** argv) {
    std::time_t entryTime = ZIP_FIRST_DAY;
    if (argc > 1 && std::string_view(argv[1]).starts_with(EPOCH_OPTION)) {
        const std::string file(std::string_view(argv[1]).substr(EPOCH_OPTION.size()));
        if (const auto epoch = readSourceEpoch(file.c_str()); epoch && *epoch >= ZIP_FIRST_DAY) {
            entryTime = static_cast<std::time_t>(*epoch);
        }
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: fmu_pack [--source-epoch-file=FILE] OUT.fmu ENTRY=FILE...\n");
        return 2;
    }
    // Zip stores local time; in UTC the entries' times are the same everywhere.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string out = argv[1];
    const std::string partial = out + ".partial";
    std::remove(partial.c_str());
    int error = 0;
    zip_t* archive = zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::fprintf(stderr, "fmu_pack: cannot create %s: %s\n", partial.c_str(),
                     zip_error_strerror(&e));
        zip_error_fini(&e);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string item = argv[i];
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
            std::fprintf(stderr, "fmu_pack: '%s' is not ENTRY=FILE\n", argv[i]);
            zip_discard(archive);
            return 2;
        }
        const std::string entry = item.substr(0, eq);
        const std::string file = item.substr(eq + 1);
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (source == nullptr) {
            std::fprintf(stderr, "fmu_pack: cannot read %s: %s\n", file.c_str(),
                         zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
        const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            std::fprintf(stderr, "fmu_pack: cannot add %s: %s\n", entry.c_str(),
                         zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        constexpr zip_uint32_t REGULAR_FILE_0644 = 0100644u << 16;
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_mtime(archive, at, entryTime, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, REGULAR_FILE_0644) !=
                0) {
            std::fprintf(stderr, "fmu_pack: cannot set up %s: %s\n", entry.c_str(),
                         zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "fmu_pack: cannot write %s: %s\n", partial.c_str(),
                     zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "fmu_pack: cannot rename %s to %s\n", partial.c_str(), out.c_str());
        return 1;
    }
    return 0;
}
