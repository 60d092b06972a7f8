/*
 * Decides whether an archive entry's name may be joined to the target folder, returning an empty
 * string if so and otherwise the reason as a phrase for the caller's message.
 */
#include "importer/fmu_archive.h"

std::string outsideReason(const std::string& name) {
    const std::filesystem::path path(name);
    if (name.empty() || path.has_root_path() || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos) {
        return "is not a relative name";
    }
    // Any ".." part is refused, even in "a/../b", which would stay inside.
    for (const std::filesystem::path& part : path) {
        if (part == "..") {
            return "lies outside the archive's folder";
        }
    }
    return "";
}
