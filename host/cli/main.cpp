// blockhost: the reference host for block modules of this record layout.
#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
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

// "blockhost run", or "blockhost" before a command is known.
std::string commandName(CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) {
        return "blockhost " + sub->get_name();
    }
    return "blockhost";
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

// Output that cannot be written (a full disk, a closed pipe) ends the command
// with one line and status 2, whatever it would have returned. A command that
// ended with status 2 has printed its one line already.
int finishOutput(CLI::App& app, int status, const std::string& failure = {}) {
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    if (failure.empty() && flushed && std::ferror(stdout) == 0 && std::cout.good()) {
        return status;
    }
    if (failure.empty() && status == EXIT_USAGE) {
        return status; // the command has said what went wrong
    }
    const std::string reason =
        !failure.empty() ? failure : std::string(errno != 0 ? std::strerror(errno) : "write error");
    std::fputs((commandName(app) + ": cannot write to standard output: " + reason + "\n").c_str(),
               stderr);
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
    // A closed pipe is a write error to report, not a signal that ends the
    // process without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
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
    commands.push_back(addInfoCommand(app));
    commands.push_back(addLinearizeCommand(app));
    commands.push_back(addBodeCommand(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help or --version: printed, and nothing to run.
        errno = 0;
        return finishOutput(app, app.exit(e));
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
            errno = 0;
            const int status = run();
            if (status >= 0) {
                return finishOutput(app, status);
            }
        }
    } catch (const std::system_error& e) {
        return finishOutput(app, EXIT_USAGE, e.code().message());
    }
    return EXIT_USAGE;
}
