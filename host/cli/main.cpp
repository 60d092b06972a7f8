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

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"blockhost: load a block module and drive it"};
    app.require_subcommand(1);
    // The same command line on every platform: on Windows, CLI11 would otherwise
    // take a path that starts with '/' for an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "blockhost " ZAVIK_VERSION);
    std::vector<CommandRunner> commands;
    commands.push_back(addSizesCommand(app));
    commands.push_back(addCheckCommand(app));
    commands.push_back(addRunCommand(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, so that a script sees exactly what was wrong.
        if (isUnknownCommand(app, argc, argv)) {
            fmt::print(stderr, "error: unknown command '{}' (see --help)\n", argv[1]);
        } else {
            fmt::print(stderr, "error: {} (see --help)\n", e.what());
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
        std::fputs(("error: cannot write output: " + std::string(e.what()) + "\n").c_str(), stderr);
        return EXIT_USAGE;
    }
    return EXIT_USAGE;
}
