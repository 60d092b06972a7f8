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

#include "closed_pipe.h"
#include "commands.h"
#include "platform/diagnostics.h"
#include "platform/wide_arguments.h"
#include "standard_streams.h"
#include "usage_errors.h"

namespace {

// Output that cannot be written (a full disk) ends the command with one line
// and status 2, whatever it would have returned; a reader that went away ends
// it quietly. A command that ended with status 2 has printed its one line
// already.
int finishOutput(CLI::App& app, int status, int failure = 0) {
    const bool thrown = failure != 0; // a write the command made failed
    std::cout.flush();
    if (failure == 0 &&
        (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout.good())) {
        failure = errno != 0 ? errno : EIO;
    }
    if (status == EXIT_CLOSED_PIPE || isClosedPipe(failure)) {
        endAsClosedPipe();
    }
    if (failure == 0 || (!thrown && status == EXIT_USAGE)) {
        return status; // all written, or the command has said what went wrong
    }
    writeDiagnostic(stderr, fmt::format("{}: cannot write to standard output: {}\n",
                                        commandName(app), std::strerror(failure)));
    return EXIT_USAGE;
}

// The examples and exit statuses are also the manual page's
// (cmake/make_man_page.cmake) and the manual's (docs/manual.md).
constexpr const char* FOOTER = R"(See blockhost help COMMAND for the options of each.

Examples:
  blockhost run Zavik_sf.mexa64 --input step --stop 2 --output step.csv --plot step.html
  blockhost run Zavik_sf.mexa64 --input sine:1,2 --stop 5 --plot sine.png --plot-signals u,y,x
  blockhost run Zavik_sf.mexa64 --stop 1 | head -3
  blockhost sizes Zavik_sf.mexa64
  blockhost info Zavik_sf.mexa64
  blockhost linearize Zavik_sf.mexa64 --json
  blockhost bode Zavik_sf.mexa64 --plot bode.svg
  blockhost run Zavik_sf.mexa64 --input step --stop 3 --stepinfo
  blockhost report Zavik_sf.mexa64 --output report.html
  blockhost check Zavik_sf.mexa64 --junit report.xml

Exit status:
  0         success
  1         the module reported an error, or a value became NaN or inf (check, report: a check failed; info, linearize, bode, report: the block refused to start or failed while it was probed)
  2         bad usage, unreadable input, a module that cannot be loaded, or an output that cannot be written
  3         check, report: none of the module's method checks ran, so nothing of its behaviour was checked
  128 + N   a signal N ended the command: 130 for SIGINT (Ctrl+C), 143 for SIGTERM
  141       standard output was a pipe whose reader had gone (SIGPIPE)

Every error is one line on standard error that starts with its command (blockhost run: ...); a misspelt option or command is answered with the nearest known one.)";

int blockhostMain(int argc, char** argv) {
    occupyClosedStandardStreams();
#if !defined(_WIN32)
    // A closed pipe shows as EPIPE on the write, so that a run can still end
    // its block and keep its files; the process then ends as SIGPIPE ends it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    CLI::App app{"blockhost: load a block module and drive it", "blockhost"};
    useBlockhostUsageMessages(app);
    app.require_subcommand(1);
    // The same command line on every platform: on Windows, CLI11 would otherwise
    // take a path that starts with '/' for an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "blockhost " ZAVIK_VERSION);
    app.footer(FOOTER);
    std::vector<CommandRunner> commands;
    commands.push_back(addSizesCommand(app));
    commands.push_back(addCheckCommand(app));
    commands.push_back(addRunCommand(app));
    commands.push_back(addInfoCommand(app));
    commands.push_back(addLinearizeCommand(app));
    commands.push_back(addBodeCommand(app));
    commands.push_back(addReportCommand(app));
    commands.push_back(addHelpCommand(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help or --version: printed, and nothing to run.
        errno = 0;
        return finishOutput(app, app.exit(e));
    } catch (const CLI::ParseError& e) {
        // One line, led by the command it is about (usage_errors.h).
        app.exit(e);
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
        return finishOutput(app, EXIT_USAGE, e.code().value() != 0 ? e.code().value() : EIO);
    }
    return EXIT_USAGE;
}

} // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    return mainWithUtf8Arguments(argc, argv, blockhostMain);
}
#else
int main(int argc, char** argv) {
    return blockhostMain(argc, argv);
}
#endif
