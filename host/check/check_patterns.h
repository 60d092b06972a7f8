// Choosing checks by name: a name, or a shell-style pattern (`flag.10*`).
#pragma once

#include <string>

bool matchesPattern(const std::string& pattern, const std::string& name);
