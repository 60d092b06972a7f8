// A small FMI importer for the tests: the importer's binary loading
// (importer/fmi_binary.h), and an FMU unpacked with libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "importer/fmi_binary.h"

namespace fmutest {

using namespace importer;

// Extracts every entry of the archive into `dir`; returns the entry names.
inline std::vector<std::string> unpack(const std::string& archivePath,
                                       const std::filesystem::path& dir) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot open " + archivePath);
    }
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        names.emplace_back(st.name);
        const std::filesystem::path target = dir / st.name;
        std::filesystem::create_directories(target.parent_path());
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // The whole entry is held in memory and read with one call, so a short read, or the -1 of
        // a failed one, shows up as a difference from st.size below.
        std::vector<char> bytes(st.size);
        const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(st.size)) {
            // The archive is a raw handle that no destructor closes, so it has to be released
            // before the throw. Discarding suits an archive opened only for reading: nothing is
            // written back.
            zip_discard(archive);
            throw std::runtime_error("cannot read " + std::string(st.name));
        }
        std::ofstream(target, std::ios::binary).write(bytes.data(), got);
    }
    zip_discard(archive);
    return names;
}

} // namespace fmutest
