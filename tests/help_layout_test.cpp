// blockhost's help fits the terminal: wrapped to its width, 80 columns when
// standard output is no terminal, COLUMNS when it says; and wrapping loses no
// word.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

const std::vector<std::string> HELPS = {"",     "run",       "sizes", "check",
                                        "info", "linearize", "bode",  "help"};

// blockhost help COMMAND's standard output, with `environment` set for it.
std::string helpOf(const std::string& command, const std::string& environment) {
    const std::string line =
        "env -u COLUMNS " + environment + " '" BLOCKHOST "' help " + command + " 2>&1";
    std::string out;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

// The same on a terminal `columns` wide.
std::string helpOnTerminal(const std::string& command, int columns) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 50;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        ::unsetenv("COLUMNS");
        ::execl(BLOCKHOST, BLOCKHOST, "help", command.empty() ? nullptr : command.c_str(), nullptr);
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::waitpid(pid, nullptr, 0);
    ::close(terminal);
    for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) {
        out.erase(at, 1); // the terminal's line ends
    }
    return out;
}

// The words, with a wrapped command's continuation marks left out.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word != "\\") {
            words.push_back(word);
        }
    }
    return words;
}

TEST(HelpLayout, EveryLineFitsTheWidthAndNoWordIsLost) {
    for (const std::string& command : HELPS) {
        const std::string widest = helpOf(command, "COLUMNS=100");
        ASSERT_NE(widest.find("Usage:"), std::string::npos) << command << widest;
        for (const int width : {40, 57, 72, 80, 100}) {
            SCOPED_TRACE("help " + command + " at " + std::to_string(width));
            const std::string help = helpOf(command, "COLUMNS=" + std::to_string(width));
            for (const std::string& line : linesOf(help)) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
            }
            EXPECT_EQ(wordsOf(help), wordsOf(widest));
        }
        // One blank line between parts; value names without the parser's
        // names of their checks (N, not N:POSITIVE).
        EXPECT_EQ(widest.find("\n\n\n"), std::string::npos) << command;
        EXPECT_FALSE(std::regex_search(widest, std::regex("  -[-a-z]+ [A-Z_,.]+:[A-Z]")))
            << command << widest;
    }
}

TEST(HelpLayout, EightyColumnsOffATerminalAndTheTerminalsWidthOnOne) {
    EXPECT_EQ(helpOf("run", ""), helpOf("run", "COLUMNS=80"));
    EXPECT_EQ(helpOf("run", "COLUMNS=garbage"), helpOf("run", "COLUMNS=80"));
    EXPECT_EQ(helpOnTerminal("run", 64), helpOf("run", "COLUMNS=64"));
    EXPECT_EQ(helpOnTerminal("", 90), helpOf("", "COLUMNS=90"));
    // Narrower than 40 or wider than 100 is laid out at those.
    EXPECT_EQ(helpOnTerminal("bode", 20), helpOf("bode", "COLUMNS=40"));
    EXPECT_EQ(helpOf("bode", "COLUMNS=300"), helpOf("bode", "COLUMNS=100"));
}

TEST(HelpLayout, TermsKeepTheirTextAndCommandsTheirContinuation) {
    const std::string help = helpOf("run", "COLUMNS=60");
    // Beside the option at 60 columns, under it at 40.
    EXPECT_NE(help.find("  --stop SECONDS              Stop time in s (default 10)\n"),
              std::string::npos)
        << help;
    EXPECT_NE(helpOf("run", "COLUMNS=40").find("  --stop SECONDS\n      Stop time in s"),
              std::string::npos);
    // A signal's text goes under it when there are too few columns beside it.
    EXPECT_NE(help.find("step[:AMPLITUDE,TIME]\n                                    AMPLITUDE"),
              std::string::npos)
        << help;
    // A long example is continued after a backslash, more deeply indented.
    EXPECT_NE(help.find("  blockhost run Zavik_sf.mexa64 --input step --stop 2 \\\n      --output"),
              std::string::npos)
        << help;
}

} // namespace
