#include "check_patterns.h"

#if defined(_WIN32)
#include <shlwapi.h>
#include <windows.h>
#else
#include <fnmatch.h>
#endif

bool matchesPattern(const std::string& pattern, const std::string& name) {
    if (pattern == name) {
        return true;
    }
#if defined(_WIN32)
    // '*' and '?' as a shell has them; a check name never holds ';' or a space.
    return PathMatchSpecA(name.c_str(), pattern.c_str()) != FALSE;
#else
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
#endif
}
