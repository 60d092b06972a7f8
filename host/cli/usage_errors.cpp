/*
 * Turns a failed parse of the command line into a single line of plain advice.
 * useBlockhostUsageMessages installs a callback that CLI11 calls with the error; it joins
 * commandName and whatWentWrong, which looks first at the words left over and then hands the error
 * to inPlainWords. The validators run earlier, during parsing, and their refusals pass through as
 * they are. inPlainWords recognises failures by CLI11's English texts, so an upgrade that rewords
 * them leads to a more general message or to CLI11's own.
 */
#include "usage_errors.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>

#include "help_formatter.h"
#include "io/csv_input.h"

namespace {

// Called without a filter, get_subcommands returns just the commands found on the command line;
// the first is taken, and null means none was named.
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
        // CLI11 stores long names without their dashes. Positionals and options with only a short
        // name have none and add nothing, so they are not suggested.
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter that accepts everything is needed: without one the call would return the parsed
    // commands, which are none when the command is missing or misspelt.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// A flag that takes an optional value after '=' (--trace[=values]), given
// with the value as the next word: the word that was meant as its value.
std::string valueMeantFor(const CLI::App& command, const std::vector<std::string>& extras,
                          std::string& flag) {
    // For "--trace values" the leftover word is "values": `flag` becomes "--trace" and the word is
    // returned. Only the first leftover is looked at, and it must not start with a dash. The first
    // given option whose text starts with "[=" wins. An empty result means no match, with `flag`
    // untouched.
    for (const CLI::Option* option : command.get_options()) {
        if (option->count() > 0 && option->get_option_text().starts_with("[=") && !extras.empty() &&
            !extras.front().starts_with('-')) {
            flag = option->get_name(false, false);
            return extras.front();
        }
    }
    return {};
}

// How an option of the command is written with its value ("--stop SECONDS").
std::string withValue(const CLI::App* command, const std::string& name) {
    // The lookup that returns null instead of throwing, because `name` was cut out of a message
    // and may not be an option at all.
    const CLI::Option* option = command != nullptr ? command->get_option_no_throw(name) : nullptr;
    if (option == nullptr) {
        return name;
    }
    const std::string text = option->get_option_text();
    const std::string type = option->get_type_name();
    // The option's own text comes first, then its type name, then the plain word VALUE.
    return name + " " + (!text.empty() ? text : type.empty() ? std::string("VALUE") : type);
}

// The text of `what` after `prefix` and before `suffix`, when it has both.
std::optional<std::string> between(const std::string& what, const std::string& prefix,
                                   const std::string& suffix) {
    // The length test keeps prefix and suffix from overlapping. "abc" starts with "ab" and ends
    // with "bc", yet 3 - 2 - 2 would wrap around as an unsigned length.
    if (what.size() < prefix.size() + suffix.size() || !what.starts_with(prefix) ||
        !what.ends_with(suffix)) {
        return std::nullopt;
    }
    return what.substr(prefix.size(), what.size() - prefix.size() - suffix.size());
}

// CLI11's own text for a parse failure, in the project's words. Its texts
// name the option first ("--stop: 1 required SECONDS missing"); each kind of
// failure is worded here, and a text this does not know is passed on.
std::string inPlainWords(const CLI::App& app, const CLI::App* command, const CLI::Error& error) {
    const std::string what = error.what();
    // "--stop: 1 required SECONDS missing" splits into the name "--stop" and the rest "1 required
    // SECONDS missing". Without a colon the name is the whole text and the rest is empty.
    const std::string name = what.substr(0, what.find(':'));
    const std::string rest =
        what.find(": ") == std::string::npos ? std::string() : what.substr(what.find(": ") + 2);
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        // "MODULE is required" becomes "MODULE is missing: blockhost run MODULE [options]".
        if (const auto missing = between(what, "", " is required")) {
            return fmt::format("{} is missing: {} {} [options]", *missing, commandName(app),
                               *missing);
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // With an empty suffix, `given` is everything after the prefix, here the count of times
        // the option was given.
        if (const auto given = between(rest, "At Most 1 required but received ", "")) {
            return fmt::format("{} is given {} times; give it once", name, *given);
        }
        if (rest.ends_with(" missing")) {
            return fmt::format("{} needs a value: {}", name, withValue(command, name));
        }
        // This text has no colon after the option, so it is tested on `what` and the name is cut
        // at the first space.
        if (what.ends_with(" was given a disallowed flag override")) {
            return fmt::format("{} takes no value", what.substr(0, what.find(' ')));
        }
        return fmt::format("{} is given the wrong number of values: {}", name,
                           withValue(command, name));
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // "Could not convert: --quiet = abc": a flag given a value it cannot take.
        if (const auto pair = between(what, "Could not convert: ", "")) {
            // "--quiet = abc" gives the option "--quiet" and the value "abc"; the 3 below is the
            // length of " = ".
            const std::string option = pair->substr(0, pair->find(" = "));
            const std::string value =
                pair->find(" = ") == std::string::npos ? "" : pair->substr(pair->find(" = ") + 3);
            return fmt::format("{} takes no value, or true or false after '=', not '{}'", option,
                               value);
        }
        if (rest == "too many inputs for a flag") {
            return fmt::format("{} takes no value", name);
        }
    }
    if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
        const auto at = what.find(" requires ");
        if (at != std::string::npos) {
            // 10 is the length of " requires " with both spaces, and of " excludes " below.
            return fmt::format("{} needs {} too", what.substr(0, at), what.substr(at + 10));
        }
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        const auto at = what.find(" excludes ");
        if (at != std::string::npos) {
            return fmt::format("{} and {} cannot be given together", what.substr(0, at),
                               what.substr(at + 10));
        }
    }
    // whatWentWrong names the offending word when the command holds leftovers; this general line
    // serves when it holds none.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        return "there are words on the command line that no option takes";
    }
    // A validator's refusal is the project's own text already: "--stop: 'abc' is not a number".
    return what;
}

// The part of the message after "blockhost run: ".
std::string whatWentWrong(const CLI::App& app, const CLI::Error& error) {
    const CLI::App* command = activeCommand(app);
    const std::string help = command != nullptr ? "blockhost help " + command->get_name()
                                                : std::string("blockhost help");
    // No command was recognised, so the leftovers belong to the top-level app: none at all, a
    // misspelt option or a misspelt command.
    if (command == nullptr) {
        const std::vector<std::string> extras = app.remaining();
        if (extras.empty()) {
            return fmt::format("a command is needed: {} (see blockhost help)",
                               fmt::join(commandNames(app), ", "));
        }
        if (extras.front().starts_with('-')) {
            // The value is cut off before comparing, so "--stpo=3" is matched as "--stpo"; without
            // '=' the whole word is kept.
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
    // An unknown option is what went wrong first, even when MODULE is missing too.
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    const bool required = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    if (command != nullptr && (extras || required)) {
        // Inside this block `extras` is the list of leftover words and hides the bool of the same
        // name. The value meant for a flag is tried first, since it has no dash and would
        // otherwise be reported as merely unexpected.
        const std::vector<std::string> extras = command->remaining();
        std::string flag;
        if (const std::string value = valueMeantFor(*command, extras, flag); !value.empty()) {
            return fmt::format("'{}' is not expected here; {} takes its value after '=': {}={} "
                               "(see {})",
                               value, flag, flag, value, help);
        }
        // Reports the first leftover that looks like an option and passes over plain words before
        // it.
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
        // When something required is missing, a stray plain word is passed over and inPlainWords
        // names what is missing.
        if (!extras.empty() && !required) {
            return fmt::format("'{}' is not expected here (see {})", extras.front(), help);
        }
    }
    return fmt::format("{} (see {})", inPlainWords(app, command, error), help);
}

} // namespace

// The choices are copied into the lambda because the validator outlives this call. Joined with
// '|', they also serve as its description.
CLI::Validator oneOf(std::vector<std::string> choices) {
    std::string shown;
    for (const std::string& choice : choices) {
        shown += (shown.empty() ? "" : "|") + choice;
    }
    return CLI::Validator(
        [choices](std::string& value) -> std::string {
            // The names are a closed set, read in any case.
            for (const std::string& choice : choices) {
                // An empty string means accepted. The value is replaced by the listed spelling, so
                // later code can compare it exactly.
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
            // An empty value is let through. Unlike oneOf, this does not rewrite the value to a
            // listed name.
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
            // The converted number is thrown away: the conversion only tests the text, so that the
            // refusal can be worded here. With the unit "seconds", abc is refused as "'abc' is not
            // a number of seconds".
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
            // 2.5 is refused, as is a number too large for long long. Sign and range are not
            // tested: -3 passes, so a limit needs a check of its own.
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
    // CLI11 prints the returned text as it is, so the line break has to be part of it.
    app.failure_message([](const CLI::App* top, const CLI::Error& error) {
        return fmt::format("{}: {}\n", commandName(*top), whatWentWrong(*top, error));
    });
}
