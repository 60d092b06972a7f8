// blockhost as users expect a command-line tool to behave: where the samples
// go, a reader that stops reading, errors that help, CSV headers and spans,
// the check battery's lines and statuses, the plot's signals and titles, and
// long runs that say so.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <thread>

#include "io/plot_recorder.h"
#include "run_support.h"

namespace {

namespace fs = std::filesystem;

// How one child process ended and what it wrote. endOf fills the first two fields from the wait
// status, and wait adds the two texts once the process is gone. The status of -1 stands for a
// result that was not filled in, since an exit status read back by the parent lies between 0 and
// 255.
struct Ended {
    bool signalled = false; // ended by a signal (then `status` is its number)
    int status = -1;
    std::string out;
    std::string err;
};

// Sorts a raw wait status into a death by signal or a normal exit. The signal is asked about first
// because WEXITSTATUS has a meaning only after a normal exit. A process killed by SIGPIPE gives
// signalled = true and status 13 on Linux; one that returns 2 gives false and 2.
Ended endOf(int raw) {
    Ended end;
    end.signalled = WIFSIGNALED(raw);
    end.status = end.signalled ? WTERMSIG(raw) : WEXITSTATUS(raw);
    return end;
}

// Starts blockhost with `arguments`, no shell between, in `dir`; standard
// input from `input` when given, standard output to out.txt, or into a pipe
// whose reader is gone when `closedPipe`.
pid_t start(const fs::path& dir, const std::vector<std::string>& arguments, bool closedPipe = false,
            const std::string& input = {}) {
    // The pointers lead into the strings of the caller's vector, which outlives the fork and so
    // the execv in the child. execv asks for pointers to non-const char but does not write through
    // them, hence the casts. Building the array before the fork leaves the child nothing to
    // allocate.
    std::vector<char*> argv{const_cast<char*>(BLOCKHOST)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    // Input goes through a file, so the parent need not feed a pipe while the child runs. An empty
    // string means no redirection at all: the child then keeps the test's own standard input, so
    // an empty table cannot be given this way.
    if (!input.empty()) {
        writeFile(dir / "in.txt", input);
    }
    // The ends stay at -1 unless a pipe was asked for; the later branches test closedPipe again
    // and do not touch them otherwise.
    int pipeEnds[2] = {-1, -1};
    if (closedPipe && ::pipe(pipeEnds) != 0) {
        return -1;
    }
    // The child's branch does not return into the test: it either becomes blockhost or leaves with
    // 127. It leaves by _exit, because exit would flush the copied stdio buffers and run the exit
    // handlers of the test program a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // From here relative names belong to the scratch directory: the redirection files opened
        // below as well as names in the arguments, such as p.svg or csv:table.csv.
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        if (!input.empty()) {
            ::dup2(::open("in.txt", O_RDONLY), 0);
        }
        // A pipe counts as having a reader while one process holds its read end open, so the child
        // drops its inherited copy before blockhost starts to write. The other choice is a file,
        // emptied on opening, so that a second run in the same directory does not see the rows of
        // the first.
        if (closedPipe) {
            ::close(pipeEnds[0]); // nobody reads
            ::dup2(pipeEnds[1], 1);
        } else {
            ::dup2(::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        }
        ::dup2(::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The test process may ignore SIGPIPE; blockhost must not rely on it.
        std::signal(SIGPIPE, SIG_DFL);
        ::execv(BLOCKHOST, argv.data());
        ::_exit(127);
    }
    // After the fork the parent holds both ends too. Its read end has to go, or the pipe would
    // still have a reader and blockhost's writes would raise no SIGPIPE.
    if (closedPipe) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
    // The process is still running at this point. Callers that want to watch or interrupt it use
    // the number directly; the rest hand it to wait, which must happen once per process so that it
    // is reaped.
    return pid;
}

// Blocks until the process has ended and only then reads the two files, so the texts are complete.
// After a start with closedPipe nothing was sent to out.txt, and just the status and the err text
// describe the run.
Ended wait(const fs::path& dir, pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    Ended end = endOf(raw);
    end.out = readFile(dir / "out.txt");
    end.err = readFile(dir / "err.txt");
    return end;
}

// Gives a test its own scratch directory and removes it with its contents afterwards. Runs within
// one test share the directory: out.txt and err.txt are overwritten by the next run, which does no
// harm to earlier results since Ended holds copies, while plots and tables stay until the test is
// over.
class Manners : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = scratchDir("manners"); }
    void TearDown() override { fs::remove_all(dir_); }
    // Runs blockhost to its end with an open standard output. A test that needs a closed pipe, or
    // has to act while the process runs, calls start and wait itself.
    Ended run(const std::vector<std::string>& arguments, const std::string& input = {}) {
        return wait(dir_, start(dir_, arguments, false, input));
    }
    fs::path dir_;
};

// ---- Where the samples go ---------------------------------------------------

TEST_F(Manners, SamplesGoToStandardOutputOnlyWhenNothingElseIsAsked) {
    // One input, one output and two states make up the columns after time; the sample rows
    // compared in later tests follow the same order.
    const std::string header = "time,u,y,x0,x1\n";
    const Ended bare = run({"run", ZAVIK, "--stop", "0.01", "--quiet"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // asks whether the text begins with the header. The same form is used for message prefixes
    // below.
    EXPECT_EQ(bare.out.rfind(header, 0), 0u);
    // With the default step of 0.001 s a stop at 0.01 s makes 10 steps and 11 samples, counting
    // the one at t = 0; the header is the twelfth line.
    EXPECT_EQ(linesOf(bare.out).size(), 12u);

    const Ended plotOnly = run({"run", ZAVIK, "--stop", "0.01", "--quiet", "--plot", "p.svg"});
    EXPECT_EQ(plotOnly.status, 0) << plotOnly.err;
    EXPECT_EQ(plotOnly.out, "");
    EXPECT_TRUE(fs::exists(dir_ / "p.svg"));

    const Ended fileOnly = run({"run", ZAVIK, "--stop", "0.01", "--quiet", "--output", "o.csv"});
    EXPECT_EQ(fileOnly.out, "");
    // The file must hold the same bytes as standard output did, header included, so the
    // destination has no influence on the format.
    EXPECT_EQ(readFile(dir_ / "o.csv"), bare.out);

    // --output - asks for standard output beside the plot, and names no file "-".
    const Ended both =
        run({"run", ZAVIK, "--stop", "0.01", "--quiet", "--output", "-", "--plot", "q.svg"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, bare.out);
    EXPECT_FALSE(fs::exists(dir_ / "-"));
}

// A run asked for no output, whose standard output is a terminal (a
// pseudo-terminal here), prints a short summary there instead of its rows.
TEST_F(Manners, ARunToATerminalSumsUpInsteadOfPrintingRows) {
    int terminal = -1;
    // forkpty gives the child a new terminal as its standard input, output and error, which is
    // what makes blockhost see a terminal. The error stream is then moved to a file, so that what
    // is read from the terminal is standard output alone.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir_.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::execl(BLOCKHOST, BLOCKHOST, "run", ZAVIK, "--input", "step", "--stop", "0.5",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // The terminal is drained before waitpid. Its buffer is small, and a child blocked on a full
    // one would not end while the parent was waiting for it.
    for (ssize_t got = 0; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got)); // ends with EIO once it closes
    }
    ::close(terminal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << readFile(dir_ / "err.txt");
    std::erase(shown, '\r'); // the terminal's line ends
    const std::vector<std::string> lines = linesOf(shown);
    ASSERT_EQ(lines.size(), 3u) << shown;
    // 0.5 s in steps of 0.001 s is 500 steps, and with both ends counted 501 samples, the number
    // in the third line. The input was given as a bare step and is reported with its defaults,
    // height 1 at time 0.
    EXPECT_EQ(lines[0], "Zavik_sf: 500 steps of 0.001 s from t = 0 to 0.5 s (rk4), input step:1,0");
    // The value of y is left open, so this line does not tie the test to the block's numbers.
    EXPECT_EQ(lines[1].rfind("at t = 0.5: u = 1, y = ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "The 501 samples were not written, since standard output is a terminal: "
                        "--output FILE writes their CSV to FILE, --output - to the terminal.");
    // To a file the same run writes its rows, as to a pipe.
    const Ended toFile = run({"run", ZAVIK, "--input", "step", "--stop", "0.5", "--quiet"});
    // One header and 501 samples: the rows that the terminal run left out.
    EXPECT_EQ(linesOf(toFile.out).size(), 502u);
}

// The same one-row table is read once from standard input and once from a file, and the output
// must agree byte for byte. In the first sample u is already the table's 2, while the output and
// both states are still 0.
TEST_F(Manners, CsvDashReadsTheTableFromStandardInput) {
    const Ended piped =
        run({"run", ZAVIK, "--stop", "0.002", "--quiet", "--input", "csv:-"}, "time,u\n0,2\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    writeFile(dir_ / "table.csv", "time,u\n0,2\n");
    const Ended file =
        run({"run", ZAVIK, "--stop", "0.002", "--quiet", "--input", "csv:table.csv"});
    EXPECT_EQ(piped.out, file.out);
    EXPECT_EQ(linesOf(piped.out).at(1), "0,2,0,0,0");
}

// ---- A reader that stops reading --------------------------------------------

// Every command ends as the standard tools do: by SIGPIPE, without a word.
TEST_F(Manners, AClosedPipeEndsEveryCommandQuietly) {
    // The list mixes long outputs with short ones such as --version, and text with JSON. The two
    // entries that also ask for a plot check that a picture cut short is not left behind.
    const std::vector<std::vector<std::string>> commands = {
        {"run", ZAVIK, "--stop", "100", "--quiet"},
        {"run", ZAVIK, "--stop", "100", "--quiet", "--output", "-", "--plot", "kept.svg"},
        {"check", ZAVIK, "--only", "flag.10*"},
        {"check", ZAVIK, "--only", "flag.10*", "--json"},
        {"check", "--list"},
        {"sizes", ZAVIK},
        {"sizes", ZAVIK, "--json"},
        {"help", "run"},
        {"run", "--help"},
        {"--version"},
        {"info", ZAVIK},
        {"info", ZAVIK, "--json"},
        {"linearize", ZAVIK},
        {"linearize", ZAVIK, "--json"},
        {"bode", ZAVIK},
        {"bode", ZAVIK, "--output", "-", "--plot", "kept.svg"},
        {"run", ZAVIK, "--input", "step", "--stop", "2", "--quiet", "--stepinfo"},
        {"run", ZAVIK, "--input", "step", "--stop", "2", "--quiet", "--stepinfo", "--json"},
        {"help", "bode"},
    };
    for (const std::vector<std::string>& arguments : commands) {
        std::string shown;
        for (const std::string& a : arguments) {
            // The joined arguments appear in a failure message, which would otherwise not tell
            // which command went wrong.
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const Ended end = wait(dir_, start(dir_, arguments, true));
        // The process must really die by the signal. One that caught the failed write and exited
        // with 141 would show the same number in a shell, 128 + 13, but has signalled = false here
        // and fails.
        EXPECT_TRUE(end.signalled);
        EXPECT_EQ(end.status, SIGPIPE);
        EXPECT_EQ(end.err, "");
    }
    // The run that was cut short left no picture and no temporary file behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        // Standard output went to the pipe and no input was given, so err.txt is the one file
        // start itself creates. A kept.svg or a temporary file under another name would be found
        // here.
        EXPECT_EQ(entry.path().filename(), "err.txt");
    }
}

// ---- Errors that help -------------------------------------------------------

struct BadInvocation {
    std::vector<std::string> arguments;
    std::string says; // the one line on standard error, or its start
};

// Wrong words on the command line must end with status 2, print nothing on standard output, and
// name the nearest known word where there is one. The entry --frobnicate covers the opposite case:
// nothing is close to it, so its message goes straight on to the pointer to the help.
TEST_F(Manners, BadInvocationsSayWhatWasMeant) {
    const std::string module = ZAVIK;
    const std::vector<BadInvocation> cases = {
        {{"run", module, "--stpo", "2"},
         "blockhost run: unknown option '--stpo'; did you mean '--stop'? (see blockhost help "
         "run)"},
        {{"run", module, "--plto=x.svg"},
         "blockhost run: unknown option '--plto'; did you mean '--plot'?"},
        {{"run", module, "--frobnicate"}, "blockhost run: unknown option '--frobnicate' (see"},
        {{"run", module, "--trace", "values"},
         "blockhost run: 'values' is not expected here; --trace takes its value after '=': "
         "--trace=values"},
        {{"check", module, "--jbos", "2"},
         "blockhost check: unknown option '--jbos'; did you "
         "mean '--jobs'?"},
        {{"rnu", module},
         "blockhost: unknown command 'rnu' (did you mean 'run'?); the commands "
         "are sizes, check, run, info, linearize, bode, report, help"},
        {{"run", module, "--calls", "flag"},
         "blockhost run: --calls: 'flag' is not one of flags, slots; did you mean 'flags'?"},
        {{"run", module, "--stop", "2s"}, "blockhost run: --stop: '2s' is not a number of seconds"},
        {{"--verison"}, "blockhost: unknown option '--verison'; did you mean '--version'?"},
        {{"help", "chekc"}, "blockhost help: unknown command 'chekc'; did you mean 'check'?"},
        {{"linearize", module, "--sate", "0,0"},
         "blockhost linearize: unknown option '--sate'; did you mean '--state'? (see blockhost "
         "help linearize)"},
        {{"linearize", module, "--state", "0,x1"},
         "blockhost linearize: --state: 'x1' is not a number"},
        {{"linearize", module, "--time", "1s"},
         "blockhost linearize: --time: '1s' is not a number of seconds"},
        {{"info", module, "--jsno"},
         "blockhost info: unknown option '--jsno'; did you mean '--json'?"},
        {{"bode", module, "--from", "ten"}, "blockhost bode: --from 'ten' is not a frequency"},
        {{"bode", module, "--omega", "1,1O"}, "blockhost bode: --omega '1O' is not a frequency"},
        {{"bode", module, "--points", "2.5"},
         "blockhost bode: --points: '2.5' is not a whole number of frequencies"},
        {{"bode", module, "--plto", "b.svg"},
         "blockhost bode: unknown option '--plto'; did you mean '--plot'?"},
        {{"run", module, "--stepinfo", "--jsno"},
         "blockhost run: unknown option '--jsno'; did you mean '--json'?"},
        {{"run", module, "--plot-signals", "y"},
         "blockhost run: --plot-signals applies to a "
         "--plot only"},
        {{"run", module, "--plot", "p.svg", "--plot-signals", "u,z"},
         "blockhost run: --plot-signals: 'z' is not a signal"},
        {{"run", module, "--plot", "p.svg", "--plot-signals", "u,x7"},
         "blockhost run: cannot draw 'p.svg': --plot-signals: the block has no signal 'x7'; its "
         "signals are u, y, x0, x1"},
    };
    for (const BadInvocation& c : cases) {
        SCOPED_TRACE(c.says);
        const Ended end = run(c.arguments);
        EXPECT_EQ(end.status, 2);
        const std::vector<std::string> lines = linesOf(end.err);
        // back() on an empty vector is undefined, so a silent failure has to stop the test before
        // the next line.
        ASSERT_FALSE(lines.empty());
        // The message is looked for in the last line, which allows other lines before it, and is
        // compared from the line's start. A case may therefore leave out the tail, as several here
        // do.
        EXPECT_EQ(lines.back().rfind(c.says, 0), 0u) << end.err;
        EXPECT_EQ(end.out, "");
    }
}

// Every kind of failure the argument parser reports, in the project's words:
// the whole line, never the parser's own text.
TEST_F(Manners, ParserFailuresAreWordedPlainly) {
    // Stricter than the test before: standard error must consist of exactly one line. The cases go
    // through the kinds of failure one by one, including an empty argument list.
    const std::string module = ZAVIK;
    const std::vector<BadInvocation> cases = {
        // A required word missing.
        {{"run"},
         "blockhost run: MODULE is missing: blockhost run MODULE [options] (see "
         "blockhost help run)"},
        // An option given twice that is taken once.
        {{"run", module, "--input", "step", "--input", "sine"},
         "blockhost run: --input is given 2 times; give it once (see blockhost help run)"},
        // An option without its value.
        {{"run", module, "--stop"},
         "blockhost run: --stop needs a value: --stop SECONDS (see blockhost help run)"},
        {{"run", module, "--calls"},
         "blockhost run: --calls needs a value: --calls flags|slots (see blockhost help run)"},
        // A flag given a value it cannot take.
        {{"run", module, "--quiet=abc"},
         "blockhost run: --quiet takes no value, or true or false after '=', not 'abc' (see "
         "blockhost help run)"},
        // An unknown option goes before a missing MODULE.
        {{"run", "--nope"}, "blockhost run: unknown option '--nope' (see blockhost help run)"},
        // A word no option takes.
        {{"info", module, module},
         "blockhost info: '" + module + "' is not expected here (see blockhost help info)"},
        // A value a validator refuses, in any case for a closed set.
        {{"run", module, "--trace=VALUSE"},
         "blockhost run: --trace: 'VALUSE' is not one of calls, values; did you mean 'values'?"},
        {{"run", module, "--csv-separator", "pipe", "--input", "csv:u.csv"},
         "blockhost run: --csv-separator: 'pipe' is not a separator; use comma, semicolon or "
         "tab (or ',', ';')"},
        // No command, an unknown command.
        {{}, "blockhost: a command is needed: sizes, check, run, info, linearize, bode"},
    };
    for (const BadInvocation& c : cases) {
        SCOPED_TRACE(c.says);
        const Ended end = run(c.arguments);
        EXPECT_EQ(end.status, 2);
        const std::vector<std::string> lines = linesOf(end.err);
        ASSERT_EQ(lines.size(), 1u) << end.err;
        EXPECT_EQ(lines[0].rfind(c.says, 0), 0u) << end.err;
        // Fragments of the parser library's own wording. They are searched for in the full error
        // text, so they would also be caught in the part of a line that the expected text leaves
        // open.
        for (const char* parserText : {"required", "At Most", "Could not convert", "Expected"}) {
            EXPECT_EQ(end.err.find(parserText), std::string::npos) << end.err;
        }
    }
}

// What the host says itself: numbers in their shortest form, a file that is no
// module named as what it is, names in any case.
TEST_F(Manners, MessagesSayWhatIsMeantInPlainWords) {
    // The files written first are refused for what they contain: one is empty, one is text, and
    // one is 22 bytes that must be recognised as a zip archive. That last content is built with
    // explicit lengths, since it holds NUL bytes that would end a plain C string.
    const std::string module = ZAVIK;
    writeFile(dir_ / "empty.mexa64", "");
    writeFile(dir_ / "table.csv", "time,u\n0,1\n");
    writeFile(dir_ / "notes.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // The suggested times are the whole steps on either side. From 0.1 to 0.3005 is 200.5 steps of
    // 0.001, so 200 steps give 0.3 and 201 give 0.301. They must print in that short form, without
    // the trailing digits that binary rounding can add. An interval of 0.0015 is 1.5 steps, hence
    // 0.001 and 0.002.
    const std::vector<BadInvocation> cases = {
        {{"run", module, "--stop", "1.0005"},
         "blockhost run: the stop time 1.0005 is not a whole number of steps of 0.001 from the "
         "start 0; the nearest are 1 and 1.001"},
        {{"run", module, "--start", "0.1", "--stop", "0.3005"},
         "blockhost run: the stop time 0.3005 is not a whole number of steps of 0.001 from the "
         "start 0.1; the nearest are 0.3 and 0.301"},
        {{"run", module, "--output-interval", "0.0015"},
         "blockhost run: the output interval 0.0015 is not a whole number of steps of 0.001; "
         "the nearest are 0.001 and 0.002"},
        {{"info", ZAVIK_FMU},
         "blockhost info: cannot load module '" + std::string(ZAVIK_FMU) +
             "': it is an FMU (FMI 2, the model Zavik_sf), not a block module: fmu_import runs "
             "an FMU (fmu_import FMU --input u.csv), and blockhost takes the block's module, "
             "such as Zavik_sf.mexa64"},
        {{"run", "table.csv"},
         "blockhost run: cannot load module 'table.csv': it is a text file, not a block module; "
         "blockhost run reads a table with --input csv:FILE"},
        {{"sizes", "empty.mexa64"},
         "blockhost sizes: cannot load module 'empty.mexa64': it is empty, not a block module"},
        {{"info", "notes.zip"},
         "blockhost info: cannot load module 'notes.zip': it is a zip archive, not a block "
         "module"},
        {{"run", module, "--input", "stpe"},
         "blockhost run: unknown input 'stpe' (did you mean 'step'?); use step, impulse, pulse, "
         "sine, ramp, chirp, constant or csv:FILE"},
        {{"run", module, "--solver", "RK5"},
         "blockhost run: unknown solver 'RK5' (did you mean 'rk4'?); the solvers are:"},
    };
    for (const BadInvocation& c : cases) {
        SCOPED_TRACE(c.says);
        const Ended end = run(c.arguments);
        EXPECT_EQ(end.status, 2);
        // Here the start of the whole error text is compared, not the last line, because a message
        // may go on over further lines, as the one that ends in a colon before a list of solvers.
        EXPECT_EQ(end.err.rfind(c.says, 0), 0u) << end.err;
    }
    // Names of a closed set in any case.
    const Ended mixed = run({"run", module, "--stop", "0.002", "--input", "Step:2", "--solver",
                             "RK4", "--interp", "Hold", "--input", "CSV:table.csv"});
    // Two inputs are given, spelled in different case, and it is the repetition that must be
    // reported.
    EXPECT_NE(mixed.err.find("--input is given 2 times"), std::string::npos) << mixed.err;
    // With one input the same kind of spelling must run. The row below shows that Step:2 was
    // understood: u is 2 from t = 0 on.
    const Ended anyCase = run({"run", module, "--stop", "0.002", "--quiet", "--input", "Step:2",
                               "--solver", "RK4", "--calls", "SLOTS", "--trace=Calls"});
    EXPECT_EQ(anyCase.status, 0) << anyCase.err;
    EXPECT_EQ(linesOf(anyCase.out).at(1), "0,2,0,0,0");
}

// Both ways of asking for help, the command and the option, must give the same text, so the
// phrases are looked for in just one of them.
TEST_F(Manners, HelpSaysWhatGoesWhereWithExamplesAndStatuses) {
    const Ended top = run({"help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.out, run({"--help"}).out);
    EXPECT_NE(top.out.find("Exit status"), std::string::npos);

    const Ended runHelp = run({"help", "run"});
    EXPECT_EQ(runHelp.status, 0);
    EXPECT_EQ(runHelp.out, run({"run", "--help"}).out);
    // Phrases are looked for however the help wraps them.
    std::string runText;
    // Reading word by word and joining with single blanks undoes line breaks and indentation. A
    // phrase such as --step SECONDS is then found even if the help breaks the line in the middle
    // of it.
    std::istringstream words(runHelp.out);
    for (std::string word; words >> word;) {
        runText += word + ' ';
    }
    // The 141 is what a shell reports for a command ended by SIGPIPE, 128 + 13, and the help has
    // to mention it.
    for (const char* part : {"--step SECONDS", "--output FILE|-", "--plot FILE", "--input SIGNAL",
                             "--trace [=calls|values]", "PHASE in rad", "HZ", "WIDTH s",
                             "linearly from F0 to F1 Hz", "Examples:", "Exit status", "141"}) {
        EXPECT_NE(runText.find(part), std::string::npos) << part;
    }
    // The next three lines look for leftovers: a placeholder that was not filled in, and type
    // names of the parser where the help should name a quantity such as SECONDS. The raw text is
    // searched, with the blank in front, so that longer words ending in the same letters do not
    // match.
    EXPECT_EQ(runHelp.out.find("{calls}"), std::string::npos);
    EXPECT_EQ(runHelp.out.find(" TEXT"), std::string::npos);
    EXPECT_EQ(runHelp.out.find(" FLOAT"), std::string::npos);
    EXPECT_NE(runText.find("with --output, --plot or --stepinfo, only with --output -"),
              std::string::npos);
    for (const char* command : {"sizes", "check", "info", "linearize", "bode"}) {
        const Ended help = run({"help", command});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out, run({command, "--help"}).out) << command;
        EXPECT_NE(help.out.find("MODULE FILE"), std::string::npos) << command;
        // This phrase contains a line break and an indentation, so it is searched for in the raw
        // text and fixes the layout: the first example stands directly below its heading and shows
        // the command itself.
        EXPECT_NE(help.out.find("Examples:\n  blockhost " + std::string(command)),
                  std::string::npos)
            << command;
        EXPECT_NE(help.out.find("Exit status"), std::string::npos) << command;
        EXPECT_NE(help.out.find("141"), std::string::npos) << command;
        for (const char* parserWord : {" TEXT", " WORD", " FLOAT", " INT", " UINT"}) {
            EXPECT_EQ(help.out.find(parserWord), std::string::npos) << command << parserWord;
        }
    }
    // These phrases are looked for in the unjoined text, so an option and its value must stand on
    // the same line of the help.
    const std::string bode = run({"help", "bode"}).out;
    for (const char* part :
         {"--time SECONDS", "--state X0,X1,...", "--input U0,U1,...", "--from FREQ", "--to FREQ",
          "--points N", "--omega FREQ,...", "--output FILE|-", "--plot FILE"}) {
        EXPECT_NE(bode.find(part), std::string::npos) << part;
    }
}

// The step of 0.01 s is well formed but ten times the block's own. The refusal comes from the
// block when it starts, and the status is 1, not the 2 of a wrong command line.
TEST_F(Manners, ARefusedStepNamesTheStepsTheBlockOffers) {
    const Ended end = run({"run", ZAVIK, "--step", "0.01", "--stop", "1", "--quiet"});
    EXPECT_EQ(end.status, 1);
    // The host's one line leads; the block's own text follows as it stands.
    const std::vector<std::string> lines = linesOf(end.err);
    // Exactly two lines: the host's explanation and the block's message. The second is compared
    // only up to the first words of the block's text.
    ASSERT_EQ(lines.size(), 2u) << end.err;
    EXPECT_EQ(lines[0], "blockhost run: --step 0.01 is refused by the block, which takes the "
                        "step 0.001 s (its discrete sample time, the default without --step)");
    EXPECT_EQ(lines[1].rfind("blockhost run: error from the block at flag 117 (mdlStart), t = 0: "
                             "This Real-Time Workshop generated S-function cannot be used",
                             0),
              0u)
        << lines[1];
}

// ---- CSV input --------------------------------------------------------------

struct HeaderCase {
    std::string table;
    std::string says; // empty: the table is read
};

// Accepted headers differ in case, quotes, separator, an additional column or a comment line
// before them, and all give the same first sample with u = 1. For a refused one the message must
// name the line and quote what was read.
TEST_F(Manners, CsvHeadersAreMatchedInAnyCaseAndQuotedWhenRefused) {
    const std::string expected = "the header must name the columns time and u (for example "
                                 "time,u), but it reads ";
    // The last table starts like a binary file. Its length is given because NUL bytes follow, and
    // the literal is split after \x7f because the E would otherwise be read as another digit of
    // the hexadecimal escape.
    const std::vector<HeaderCase> cases = {
        {"Time,U\n0,1\n", ""},
        {"\"TIME\",\"u\",note\n0,1,a\n", ""},
        {"t,u\n0,1\n", ""},
        {"time;u\n0;1\n", ""},
        {"# made by hand\ntime,u\n0,1\n", ""},
        {"time,value\n0,1\n", expected + "'time,value'"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(60, '\0') + "\n",
         "the line holds a NUL byte, so this is no text file: '\\x7fELF\\x02\\x01\\x01'"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.says);
        // The stream is a temporary, so it is closed, and its contents written out, at the end of
        // this statement, before blockhost opens the file. Opening for writing also empties the
        // table of the previous case.
        std::ofstream(dir_ / "in.csv", std::ios::binary) << c.table;
        const Ended end =
            run({"run", ZAVIK, "--stop", "0.002", "--quiet", "--input", "csv:in.csv"});
        if (c.says.empty()) {
            EXPECT_EQ(end.status, 0) << end.err;
            EXPECT_EQ(linesOf(end.out).at(1), "0,1,0,0,0");
            continue;
        }
        EXPECT_EQ(end.status, 2);
        EXPECT_NE(end.err.find("blockhost run: in.csv:1: " + c.says), std::string::npos) << end.err;
    }
    // A binary line is quoted as far as a cell is, and marked as cut.
    std::ofstream(dir_ / "in.csv", std::ios::binary) << std::string(500, '\x01') << "\n";
    const Ended binary = run({"run", ZAVIK, "--quiet", "--input", "csv:in.csv"});
    // Unprintable bytes are quoted as four characters, as \x01, so the 500 of them would take
    // 2000. A message under 400 characters shows that the quotation was cut.
    EXPECT_LT(binary.err.size(), 400u) << binary.err;
}

// Before the first row of a table there is no value to use, so a run starting at 0 with a table
// starting at 0.5 is refused, and not a single row is printed.
TEST_F(Manners, ATableMustCoverTheRunsStart) {
    writeFile(dir_ / "late.csv", "time,u\n0.5,1\n1,2\n");
    const Ended late = run({"run", ZAVIK, "--stop", "1", "--quiet", "--input", "csv:late.csv"});
    EXPECT_EQ(late.status, 2);
    EXPECT_NE(late.err.find("the input starts at t = 0.5 s, after the run's start t = 0 s"),
              std::string::npos)
        << late.err;
    EXPECT_EQ(late.out, "");
    // A run that starts where the table does, or later, reads it; after its
    // last row the last value holds.
    const Ended onTime = run({"run", ZAVIK, "--start", "0.5", "--stop", "1.5", "--quiet",
                              "--output-interval", "0.5", "--input", "csv:late.csv"});
    EXPECT_EQ(onTime.status, 0) << onTime.err;
    const std::vector<std::string> rows = linesOf(onTime.out);
    // From 0.5 to 1.5 s at an interval of 0.5 s there are three samples, at 0.5, 1 and 1.5, and
    // the header. The last one lies beyond the table's end at t = 1 and must repeat its final
    // value 2.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].rfind("0.5,1,", 0), 0u);
    EXPECT_EQ(rows[3].rfind("1.5,2,", 0), 0u);
}

// ---- check's lines and statuses ---------------------------------------------

// A PE header alone is taken for a Windows module, which this host does not load.
void writeForeignModule(const fs::path& path) {
    // The rest of the 512 bytes stays zero; just the fields that identify the format are filled
    // in.
    std::string pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    // A PE file keeps the offset of its signature at 0x3c. It is 0x40 here, where the next line
    // puts the signature, so the two must be changed together.
    pe[0x3c] = 0x40;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    // The machine type follows the four bytes of the signature, low byte first: 0x64 and 0x86 read
    // as 0x8664, which is x86-64. The casts are there because 0x86 does not fit a signed char.
    pe[0x44] = static_cast<char>(0x64);
    pe[0x45] = static_cast<char>(0x86);
    std::ofstream(path, std::ios::binary) << pe;
}

// Skipped checks are not failures, yet a battery that skipped everything must not look like a
// success. Status 3 tells the two apart.
TEST_F(Manners, ABatteryThatRanNoMethodCheckEndsWithItsOwnStatus) {
    const fs::path foreign = dir_ / "Zavik_sf.mexw64";
    writeForeignModule(foreign);
    // Without its exports checked there is no failure: status 3 alone says
    // that nothing was checked.
    const Ended methods = run({"check", foreign.string(), "--only", "flag.*", "lifecycle"});
    EXPECT_EQ(methods.status, 3) << methods.out;
    const std::vector<std::string> lines = linesOf(methods.out);
    ASSERT_EQ(lines.size(), 4u) << methods.out;
    // Skipped checks in a row share one line that names the first, the last and their number. The
    // number must agree with the closing count, 146 in both.
    EXPECT_EQ(lines[0], "SKIP  flag.-1 ... lifecycle (146 checks)");
    EXPECT_EQ(lines[1].rfind("      not loadable here: a PE file", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "none of the module's method checks ran: nothing of its behaviour was "
                        "checked (status 3)");
    EXPECT_EQ(lines[3], "0 passed, 0 failed, 146 skipped");

    // The JSON report carries the same verdict in two fields: no method check ran, and passed is
    // false even though no check failed.
    const Ended json = run({"check", foreign.string(), "--only", "flag.*", "--json"});
    EXPECT_EQ(json.status, 3);
    EXPECT_NE(json.out.find("\"methodChecksRun\": 0"), std::string::npos);
    EXPECT_NE(json.out.find("\"passed\": false"), std::string::npos);

    // Checks of the file alone ran what was asked.
    EXPECT_EQ(run({"check", ZAVIK, "--only", "exports"}).status, 0);
}

TEST_F(Manners, EveryCheckSaysWhatItChecksAndPassesCarryNoCommand) {
    const Ended list = run({"check", "--list"});
    EXPECT_EQ(list.status, 0);
    const std::vector<std::string> lines = linesOf(list.out);
    ASSERT_GT(lines.size(), 150u);
    std::set<std::string> descriptions;
    // A line is a name, padding and a description. The first blank ends the name and the search
    // from there skips the padding, so the width of the column does not matter.
    for (const std::string& line : lines) {
        const auto gap = line.find(' ');
        ASSERT_NE(gap, std::string::npos) << line;
        const std::string description = line.substr(line.find_first_not_of(' ', gap));
        EXPECT_GT(description.size(), 20u) << line;
        descriptions.insert(description);
    }
    // A set keeps equal texts once, so two checks with the same description would make it smaller
    // than the list.
    EXPECT_EQ(descriptions.size(), lines.size()) << "each check says something of its own";

    const Ended passes = run({"check", ZAVIK, "--only", "flag.10?"});
    EXPECT_EQ(passes.status, 0);
    // The words would begin a command line for repeating a check, which has no use beside one that
    // passed.
    EXPECT_EQ(passes.out.find("blockhost check"), std::string::npos) << passes.out;
    EXPECT_EQ(linesOf(passes.out).size(), 11u);
}

// ---- The plot ---------------------------------------------------------------

TEST_F(Manners, ThePlotDrawsTheChosenSignalsUnderATitleInWords) {
    // Asking for x draws both states, so x0 and x1 must each appear with the axis label state. The
    // input was not asked for and must be missing.
    const Ended states = run({"run", ZAVIK, "--stop", "0.5", "--quiet", "--input", "step", "--plot",
                              "p.svg", "--plot-signals", "y,x"});
    ASSERT_EQ(states.status, 0) << states.err;
    const std::string svg = readFile(dir_ / "p.svg");
    for (const char* curve : {">y<", ">x0<", ">x1<", ">state<"}) {
        EXPECT_NE(svg.find(curve), std::string::npos) << curve;
    }
    EXPECT_EQ(svg.find(">u<"), std::string::npos);
    // The three escaped bytes are the UTF-8 form of the long dash between the block's name and the
    // description of the input and solver.
    EXPECT_NE(svg.find("<title>Zavik_sf \xE2\x80\x94 step of 1 at t = 0 s; classic Runge-Kutta, "
                       "h = 0.001 s</title>"),
              std::string::npos);
    EXPECT_EQ(svg.find("<title>Gnuplot</title>"), std::string::npos);

    // Without --plot-signals the picture shows input and output but no states. The title spells
    // out the three numbers of the input as amplitude, frequency in Hz and phase in rad.
    const Ended standard = run(
        {"run", ZAVIK, "--stop", "0.5", "--quiet", "--input", "sine:2,3,0.5", "--plot", "s.svg"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    const std::string sine = readFile(dir_ / "s.svg");
    EXPECT_NE(sine.find(">u<"), std::string::npos);
    EXPECT_NE(sine.find(">y<"), std::string::npos);
    EXPECT_EQ(sine.find(">x0<"), std::string::npos);
    EXPECT_NE(sine.find("sine of amplitude 2 at 3 Hz, phase 0.5 rad"), std::string::npos);
}

// No time is given, so the response is taken about t = 0, and the title must say so.
TEST_F(Manners, TheBodePictureIsTitledInWordsToo) {
    const Ended bode = run({"bode", ZAVIK, "--plot", "b.svg"});
    ASSERT_EQ(bode.status, 0) << bode.err;
    const std::string svg = readFile(dir_ / "b.svg");
    EXPECT_NE(svg.find("<title>Zavik_sf: frequency response about t = 0</title>"),
              std::string::npos);
    EXPECT_EQ(svg.find("<title>Gnuplot</title>"), std::string::npos);
    for (const char* label : {"magnitude (dB)", "phase (deg)", "frequency (rad/s)"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
}

// A step at the run's start rises from the value before it; a signal that
// does not jump there starts where it is.
TEST(PlotStart, AStepAtTheStartIsDrawnFromTheValueBeforeIt) {
    // This test drives the recorder directly in the test process and reads the plot script as
    // text, so no blockhost process is started.
    struct Case {
        const char* input;
        double start;
        const char* curveStart; // the input curve's first lines
    };
    // For a step of 2 at the start, the curve has two points at the same time, 0 and then 2, which
    // draws a vertical edge. A step at 0.5 has not happened yet at t = 0, so the curve simply
    // begins at 0. The constant was 3 before the start as well and gets no second point.
    const std::vector<Case> cases = {
        {"step:2,0", 0.0, "$curve0 << EOD\n0 0\n0 2\n0.001 2\n"},
        {"step:2,1", 1.0, "$curve0 << EOD\n1 0\n1 2\n"},
        {"step:2,0.5", 0.0, "$curve0 << EOD\n0 0\n0.001 0\n"},
        {"constant:3", 0.0, "$curve0 << EOD\n0 3\n0.001 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::unique_ptr<InputSignal> input = makeInputSignal(c.input);
        input->alignTo(c.start, 0.001);
        PlotRecorder plot("p.svg", "Zavik_sf");
        // The recorder is handed a plain pointer while the signal stays with the unique_ptr. That
        // one is declared earlier, so it is destroyed after the recorder.
        plot.setInput(input.get());
        // The plan is filled in by hand and its numbers must agree with each other: two steps of
        // 0.001 s end at start + 0.002 and give three samples, the number the loop below delivers.
        RunPlan plan;
        plan.solver = "rk4";
        plan.step = 0.001;
        plan.start = c.start;
        plan.stop = c.start + 0.002;
        plan.steps = 2;
        plan.samples = 3;
        plan.shape.inputWidths = {1};
        plan.shape.outputWidths = {1};
        plan.shape.states = 2;
        plot.begin(plan);
        for (int n = 0; n < 3; ++n) {
            const double t = c.start + n * 0.001;
            // The order and count follow the shape in the plan: one input, one output, two states.
            // The last three stay 0 because the check concerns the input's curve.
            const double values[4] = {input->at(t), 0.0, 0.0, 0.0};
            plot.sample(t, values);
        }
        const std::string script = plot.script("p.svg");
        // The expected text includes the line that opens the curve's data, so the points compared
        // are the first ones and not a match further on.
        EXPECT_NE(script.find(c.curveStart), std::string::npos) << script;
    }
}

// ---- Long runs --------------------------------------------------------------

TEST_F(Manners, ALongRunSaysHowManyStepsItWillTake) {
    // The run has 1e6 / 0.001 = 1e9 steps and is not meant to finish, so it is started without
    // waiting. Writing to /dev/null keeps its rows off the disk.
    const pid_t pid =
        start(dir_, {"run", DECAY, "--step", "0.001", "--stop", "1e6", "--output", "/dev/null"});
    // The announcement comes before the first step.
    std::string err;
    // The error file is read again every 20 ms, 200 times at most, which gives the message about 4
    // s to appear. If it does not come, the run is interrupted all the same and the expectation
    // below fails.
    for (int i = 0; i < 200 && err.find("steps to take") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        err = readFile(dir_ / "err.txt");
    }
    ::kill(pid, SIGINT);
    const Ended end = wait(dir_, pid);
    // 130 is 128 plus the number of SIGINT, 2, and here it is an exit status. Had the signal
    // killed the process outright, endOf would have given 2, so this also shows that blockhost
    // handled the interruption and left by itself.
    EXPECT_EQ(end.status, 130);
    EXPECT_NE(end.err.find("blockhost run: 1000000000 steps to take, which may take a long while "
                           "(--progress reports how far it has come)"),
              std::string::npos)
        << end.err;
    // A run of 1000 steps is short enough to go without the announcement.
    const Ended shortRun = run({"run", DECAY, "--step", "0.001", "--stop", "1", "--output", "o"});
    EXPECT_EQ(shortRun.err.find("steps to take"), std::string::npos);
}

// Off a terminal a long run reports how far it has come only when asked, and
// then every few seconds.
TEST_F(Manners, ProgressOffATerminalComesWhenAsked) {
    // Both runs are quiet, so the first shows that --progress is obeyed even beside --quiet, and
    // the second that nothing is reported without it.
    const std::vector<std::string> longRun = {"run", DECAY,      "--step",    "0.001",  "--stop",
                                              "1e6", "--output", "/dev/null", "--quiet"};
    std::vector<std::string> withProgress = longRun;
    withProgress.push_back("--progress");
    const pid_t asked = start(dir_, withProgress);
    std::string err;
    // Up to 400 looks 25 ms apart, about 10 s, leave time for the first report, which comes after
    // a few seconds and not at once. The percent sign with the bracket is part of the progress
    // line.
    for (int i = 0; i < 400 && err.find("% (") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        err = readFile(dir_ / "err.txt");
    }
    ::kill(asked, SIGINT);
    const Ended end = wait(dir_, asked);
    EXPECT_EQ(end.status, 130);
    EXPECT_NE(end.err.find(" of 1000000000 steps), about "), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("--progress reports"), std::string::npos) << end.err;

    // The first process has been waited for, so it no longer writes to err.txt, and this start
    // empties the file. What is found there later belongs to the silent run.
    const pid_t silent = start(dir_, longRun);
    // An absence can only be shown by waiting. The pause has to be longer than the interval
    // between two reports, or the check below would pass without having shown anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    ::kill(silent, SIGINT);
    const Ended quiet = wait(dir_, silent);
    EXPECT_EQ(quiet.err.find("% ("), std::string::npos) << quiet.err;
}

} // namespace
