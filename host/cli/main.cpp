// blockhost: the reference host for block modules of this record layout.
#include <fmt/format.h>

#include <cstdio>

#include <string>
#include <system_error>
#include <vector>

#include "commands.h"

namespace {

// CLI11 reports a missing subcommand before an unknown first word; this names
// the word instead.
bool isUnknownCommand(CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return false;
    }
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->check_name(argv[1])) {
            return false;
        }
    }
    return true;
}

// "blockhost run" when the command line names a command, else "blockhost".
std::string commandPrefix(CLI::App& app, int argc, char** argv) {
    if (argc >= 2) {
        for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
            if (sub->check_name(argv[1])) {
                return "blockhost " + sub->get_name();
            }
        }
    }
    return "blockhost";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"blockhost: load a block module and drive it"};
    app.require_subcommand(1);
    // The same command line on every platform: on Windows, CLI11 would otherwise
    // take a path that starts with '/' for an option.
    app.allow_windows_style_options(false);
    std::vector<CommandRunner> commands;
    commands.push_back(addSizesCommand(app));
    commands.push_back(addCheckCommand(app));
    commands.push_back(addRunCommand(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, so that a script sees exactly what was wrong, led by the
        // command it is about.
        if (isUnknownCommand(app, argc, argv)) {
            fmt::print(stderr, "blockhost: unknown command '{}' (see --help)\n", argv[1]);
        } else {
            fmt::print(stderr, "{}: {} (see --help)\n", commandPrefix(app, argc, argv), e.what());
        }
        return EXIT_USAGE;
    }
    try {
        for (const CommandRunner& run : commands) {
            const int status = run();
            if (status >= 0) {
                return status;
            }
        }
    } catch (const std::system_error& e) {
        // Output that cannot be written (a closed pipe, a full disk) ends the
        // command with one line rather than an uncaught exception.
        std::fputs(
            (commandPrefix(app, argc, argv) + ": cannot write output: " + e.what() + "\n").c_str(),
            stderr);
        return EXIT_USAGE;
    }
    return EXIT_USAGE;
}
