// Windows hands a program its arguments in wide characters, which hold any
// name; inside the program they are UTF-8, as every file name is.
#pragma once

#if defined(_WIN32)
#include <cwchar>

// Runs main with the wide arguments as UTF-8 and returns what it returns.
int mainWithUtf8Arguments(int argc, wchar_t** argv, int (*main)(int, char**));
#endif
