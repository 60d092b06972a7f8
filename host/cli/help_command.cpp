// blockhost help [COMMAND]: the help text of blockhost or of one command, as
// --help prints it.
#include <fmt/format.h>

#include <memory>
#include <string>

#include "commands.h"
#include "platform/diagnostics.h"
#include "usage_errors.h"

namespace {

int runHelp(CLI::App& app, const std::string& command) {
    if (command.empty()) {
        // app.help() would show the help of the command being run, this one.
        fmt::print(
            "{}", app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal));
        return EXIT_OK;
    }
    std::vector<std::string> names;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->check_name(command)) {
            fmt::print("{}", sub->help(app.get_name()));
            return EXIT_OK;
        }
        names.push_back(sub->get_name());
    }
    const std::string nearest = nearestWord(command, names);
    writeDiagnostic(
        stderr,
        fmt::format("blockhost help: unknown command '{}'{} (see blockhost help)\n", command,
                    nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest)));
    return EXIT_USAGE;
}

} // namespace

// Added after every other command, which it names.
CommandRunner addHelpCommand(CLI::App& app) {
    auto command = std::make_shared<std::string>();
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    CLI::App* cmd = app.add_subcommand("help", "Show the help of blockhost or of one command");
    cmd->add_option("COMMAND", *command, "The command: " + names + " or help")->type_name("");
    cmd->footer("Examples:\n  blockhost help run\n  blockhost help bode");
    return [command, cmd, &app]() { return cmd->parsed() ? runHelp(app, *command) : -1; };
}
