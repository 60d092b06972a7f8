// Runs the built blockhost as a user's shell would, its standard output and
// error caught in files of the test's own folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"

struct ProcessRun {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// `word` in single quotes, for a POSIX shell.
inline std::string shellQuoted(const std::string& word) {
    std::string q = "'";
    for (const char c : word) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Where a program runs: in the test's current folder, or in the folder that
// catches its output.
enum class RunsIn { CurrentFolder, OutputFolder };

// Runs `program` with `args`; its standard output and error are caught in the
// files "out" and "err" of `folder`. `environment` ("NAME=value ...") is set
// for it alone.
inline ProcessRun runProgram(const std::filesystem::path& folder, RunsIn where,
                             const std::string& program, const std::vector<std::string>& args,
                             const std::string& environment = "") {
    std::string command =
        where == RunsIn::OutputFolder ? "cd " + shellQuoted(folder.string()) + " && " : "";
    command += environment + " " + shellQuoted(program);
    for (const std::string& arg : args) {
        command.append(" ").append(shellQuoted(arg));
    }
    command.append(" >").append(shellQuoted((folder / "out").string()));
    command.append(" 2>").append(shellQuoted((folder / "err").string()));
    const int raw = std::system(command.c_str());
    ProcessRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = readFile(folder / "out");
    run.err = readFile(folder / "err");
    return run;
}
