// blockhost: the reference host for block modules of this record layout.
#include <fmt/format.h>

#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"blockhost: load a block module and drive it"};
    app.require_subcommand(1);
    // The same command line on every platform: on Windows, CLI11 would otherwise
    // take a path that starts with '/' for an option.
    app.allow_windows_style_options(false);
    std::vector<CommandRunner> commands;
    commands.push_back(addSizesCommand(app));
    commands.push_back(addRunCommand(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_USAGE;
    }
    for (const CommandRunner& run : commands) {
        const int status = run();
        if (status >= 0) {
            return status;
        }
    }
    return EXIT_USAGE;
}
