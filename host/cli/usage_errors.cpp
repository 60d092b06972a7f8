#include "usage_errors.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "help_formatter.h"
#include "io/csv_input.h"

namespace {

const CLI::App* activeCommand(const CLI::App& app) {
    const auto parsed = app.get_subcommands();
    return parsed.empty() ? nullptr : parsed.front();
}

// Every long name of the command's visible options ("--stop", "--plot", ...).
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) {
            continue; // hidden
        }
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// A flag that takes an optional value after '=' (--trace[=values]), given
// with the value as the next word: the word that was meant as its value.
std::string valueMeantFor(const CLI::App& command, const std::vector<std::string>& extras,
                          std::string& flag) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->count() > 0 && option->get_option_text().starts_with("[=") && !extras.empty() &&
            !extras.front().starts_with('-')) {
            flag = option->get_name(false, false);
            return extras.front();
        }
    }
    return {};
}

// The part of the message after "blockhost run: ".
std::string whatWentWrong(const CLI::App& app, const CLI::Error& error) {
    const CLI::App* command = activeCommand(app);
    const std::string help = command != nullptr ? "blockhost help " + command->get_name()
                                                : std::string("blockhost help");
    if (command == nullptr) {
        const std::vector<std::string> extras = app.remaining();
        if (extras.empty()) {
            return fmt::format("a command is needed: {} (see blockhost help)",
                               fmt::join(commandNames(app), ", "));
        }
        if (extras.front().starts_with('-')) {
            const std::string name = extras.front().substr(0, extras.front().find('='));
            const std::string nearest = nearestWord(name, optionNames(app));
            return fmt::format("unknown option '{}'{} (see blockhost help)", name,
                               nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest));
        }
        {
            const std::string nearest = nearestWord(extras.front(), commandNames(app));
            return fmt::format("unknown command '{}'{}; the commands are {} (see blockhost help)",
                               extras.front(),
                               nearest.empty() ? "" : fmt::format(" (did you mean '{}'?)", nearest),
                               fmt::join(commandNames(app), ", "));
        }
    }
    if (command != nullptr && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::vector<std::string> extras = command->remaining();
        std::string flag;
        if (const std::string value = valueMeantFor(*command, extras, flag); !value.empty()) {
            return fmt::format("'{}' is not expected here; {} takes its value after '=': {}={} "
                               "(see {})",
                               value, flag, flag, value, help);
        }
        for (const std::string& extra : extras) {
            if (!extra.starts_with("-")) {
                continue;
            }
            const std::string name = extra.substr(0, extra.find('='));
            const std::string nearest = nearestWord(name, optionNames(*command));
            return fmt::format("unknown option '{}'{} (see {})", name,
                               nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest),
                               help);
        }
        if (!extras.empty()) {
            return fmt::format("'{}' is not expected here (see {})", extras.front(), help);
        }
    }
    return fmt::format("{} (see {})", error.what(), help);
}

} // namespace

CLI::Validator oneOf(std::vector<std::string> choices) {
    std::string shown;
    for (const std::string& choice : choices) {
        shown += (shown.empty() ? "" : "|") + choice;
    }
    return CLI::Validator(
        [choices](std::string& value) -> std::string {
            // The names are a closed set, read in any case.
            for (const std::string& choice : choices) {
                if (equalsInAnyCase(value, choice)) {
                    value = choice;
                    return {};
                }
            }
            const std::string nearest = nearestWord(value, choices);
            return fmt::format("'{}' is not one of {}{}", value, fmt::join(choices, ", "),
                               nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest));
        },
        shown);
}

CLI::Validator csvSeparatorChoice() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty() || csvSeparatorNamed(value)) {
                return {};
            }
            const std::string nearest = nearestWord(value, {"comma", "semicolon", "tab"});
            return fmt::format("'{}' is not a separator; use comma, semicolon or tab (or ',', "
                               "';'){}",
                               value,
                               nearest.empty() ? "" : fmt::format("; did you mean '{}'?", nearest));
        },
        "");
}

CLI::Validator numberOf(std::string unit) {
    return CLI::Validator(
        [unit](std::string& value) -> std::string {
            double number = 0.0;
            if (CLI::detail::lexical_cast(value, number)) {
                return {};
            }
            return fmt::format("'{}' is not a number{}", value, unit.empty() ? "" : " of " + unit);
        },
        "");
}

CLI::Validator wholeNumberOf(std::string what) {
    return CLI::Validator(
        [what](std::string& value) -> std::string {
            long long number = 0;
            if (CLI::detail::lexical_cast(value, number)) {
                return {};
            }
            return fmt::format("'{}' is not a whole number of {}", value, what);
        },
        "");
}

std::string commandName(const CLI::App& app) {
    const CLI::App* command = activeCommand(app);
    return command != nullptr ? "blockhost " + command->get_name() : std::string("blockhost");
}

void useBlockhostUsageMessages(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>(helpWidth()));
    app.failure_message([](const CLI::App* top, const CLI::Error& error) {
        return fmt::format("{}: {}\n", commandName(*top), whatWentWrong(*top, error));
    });
}
