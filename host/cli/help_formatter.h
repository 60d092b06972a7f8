// How blockhost lays out its help texts (CLI11's formatter): option names as a
// user types them, and every line wrapped to the width of the terminal.
//
// A help text (a command's description, an option's, a footer) is laid out
// to the width: prose at the margin runs on to the next blank line, however it
// is broken in the source; an indented line stands alone. A line too long is
// wrapped at spaces, continued under the text of its term ("  euler  explicit
// Euler": two spaces or more after a term) or at its own indent, and when the
// term leaves too few columns, its text goes under it, as in a manual page.
// The indented lines of a paragraph headed "Examples:" are commands: one that
// is too long is continued on the next line after a backslash. So an option's
// help is one string given where the option is added, and a list in it is one
// indented line per entry.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

// The width help is wrapped to: COLUMNS when it holds a width, else the
// terminal's when standard output is one, else 80.
int helpWidth();

// `text` wrapped to `width` columns by the rules above.
std::string wrapHelpText(std::string_view text, int width);

class HelpFormatter final : public CLI::Formatter {
  public:
    explicit HelpFormatter(int width);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* command) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_footer(const CLI::App* app) const override;

  private:
    std::string entry(const std::string& name, const std::string& description) const;

    int width_;
};
