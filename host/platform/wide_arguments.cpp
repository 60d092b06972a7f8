#include "platform/wide_arguments.h"

#if defined(_WIN32)

#include <string>
#include <vector>

#include "platform/file_names.h"

int mainWithUtf8Arguments(int argc, wchar_t** argv, int (*main)(int, char**)) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(utf8Text(argv[i]));
    }
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments) {
        utf8Argv.push_back(argument.data());
    }
    utf8Argv.push_back(nullptr);
    return main(argc, utf8Argv.data());
}

#endif
