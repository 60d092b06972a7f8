// blockhost run as a user meets it: exit statuses, messages, files written.
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_support.h"

namespace {

// These end-to-end tests start the blockhost program as a separate process in a scratch directory
// and judge it by its exit status, the text on its two output streams and the files it leaves
// behind. Two routes lead to an Invocation: blockhost() goes through a shell, while
// startBlockhost() and finished() fork and wait directly, which suits odd arguments and signals.
// Both send the streams to out.txt and err.txt in that directory, so a later run there overwrites
// the earlier texts. Status 0 stands for success, 1 for a run the block or its values ended, 2 for
// bad usage, input or output.
struct Invocation {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs blockhost with `arguments` (and an optional environment prefix) in `dir`.
Invocation blockhost(const std::filesystem::path& dir, const std::string& arguments,
                     const std::string& environment = "") {
    // The cd comes first, so relative names in the arguments and both redirections resolve inside
    // `dir`. The environment text stands directly before the program, which makes the shell set it
    // for this one process and leaves the test's own environment alone. Only the two paths are
    // quoted here; `arguments` reaches the shell as it stands, so callers quote what needs it.
    const std::string command = "cd '" + dir.string() + "' && " + environment + " '" + BLOCKHOST +
                                "' " + arguments + " > out.txt 2> err.txt";
    // system() returns a wait status, not an exit code: an exit with 2 must be taken out with
    // WEXITSTATUS, and only after WIFEXITED has confirmed a normal exit.
    const int raw = std::system(command.c_str());
    Invocation result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The files are read after the process has ended, so the texts are complete.
    result.out = readFile(dir / "out.txt");
    result.err = readFile(dir / "err.txt");
    return result;
}

// Starts blockhost with `arguments` as they stand, no shell between, in `dir`:
// for arguments a shell would have to quote, newlines included, and for a
// process the test signals. Its output goes to out.txt and err.txt.
pid_t startBlockhost(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    // execv wants pointers to non-const characters but does not write through them, hence the
    // casts. The pointers borrow from `arguments`, which must stay alive and unchanged until the
    // fork has copied the process.
    std::vector<char*> argv{const_cast<char*>(BLOCKHOST)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the list by this null pointer; without it, it would read past the
    // vector.
    argv.push_back(nullptr);
    // Both names are built before the fork, which leaves little but system calls for the child to
    // do.
    const std::string out = (dir / "out.txt").string();
    const std::string err = (dir / "err.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit, not exit or return: otherwise it would go on running the
        // test program's code, or flush buffers and run exit handlers it inherited from the
        // parent. Status 127, the shell's own for a command it can't start, marks a failure before
        // blockhost took over.
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::execv(BLOCKHOST, argv.data());
        ::_exit(127);
    }
    // Returns at once while the program runs. The caller owes one call of finished() for this pid,
    // which collects the process and its output.
    return pid;
}

// Waits for a process from startBlockhost() and gathers its results. `dir` must be the directory
// it was started in, since the output is found there by name.
Invocation finished(const std::filesystem::path& dir, pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    Invocation result;
    // No shell stands between, so death by a signal shows here as -1. A status such as 130 can
    // therefore only come from the program's own exit, which InterruptsEndTheRunCleanly relies on.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(dir / "out.txt");
    result.err = readFile(dir / "err.txt");
    return result;
}

// Runs to completion like blockhost(), but hands the arguments over untouched: newlines, quotes
// and backticks need no escaping.
Invocation blockhostExact(const std::filesystem::path& dir,
                          const std::vector<std::string>& arguments) {
    return finished(dir, startBlockhost(dir, arguments));
}

// Counts line ends, so a last line without a newline doesn't count. Expecting 1 for a message thus
// also demands that it ends properly.
std::size_t countLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives the tests a scratch directory in dir_ and deletes it with its contents afterwards, also
// when an ASSERT has left the test early.
class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = scratchDir("cli"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Start of a run command for the Zavik module. The quotes shield its path from the shell, and
    // the trailing space lets a test append options directly.
    std::string zavik() const { return std::string("run '") + ZAVIK + "' "; }
    std::filesystem::path dir_;
};

TEST_F(RunCommand, StepResponseWritesCsvAndSvg) {
    const Invocation r =
        blockhost(dir_, zavik() + "--input step --stop 2 --output step.csv --plot step.svg");
    // ASSERT, because the checks below read files that a failed run would not have written; the
    // message carries what the program said.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("solver rk4, step 0.001, output interval 0.001, start 0, stop 2"),
              std::string::npos)
        << r.err;
    // The settings line is the one thing a successful run says on standard error.
    EXPECT_EQ(countLines(r.err), 1u) << r.err;
    const std::string csv = readFile(dir_ / "step.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "time,u,y,x0,x1");
    // From 0 to 2 in intervals of 0.001 there are 2001 samples, both ends included, and the header
    // makes 2002 lines.
    EXPECT_EQ(countLines(csv), 2002u);
    const std::string svg = readFile(dir_ / "step.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(RunCommand, PlotExtensionsInEitherCase) {
    for (const char* name : {"p.SVG", "p.Png"}) {
        const Invocation r = blockhost(dir_, zavik() + "--quiet --stop 0.1 --plot " + name);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        // The exit status alone would not show that a picture was drawn; the size bound rules out
        // an empty or stub file.
        EXPECT_GT(std::filesystem::file_size(dir_ / name), 1000u) << name;
    }
}

TEST_F(RunCommand, QuietRunWritesCsvToStandardOutput) {
    const Invocation r = blockhost(dir_, zavik() + "--quiet --stop 0.002 --solver ode1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The stop time is itself a sample, so two steps give three rows. The comparison is exact,
    // which also fixes how numbers are printed.
    EXPECT_EQ(r.out, "time,u,y,x0,x1\n0,0,0,0,0\n0.001,0,0,0,0\n0.002,0,0,0,0\n");
}

TEST_F(RunCommand, ModuleErrorsGiveStatusOneWithTheBlocksText) {
    const Invocation refused = blockhost(dir_, zavik() + "--step 0.002");
    // Status 1 sets an error the block reports apart from the status 2 of a command that was wrong
    // from the start.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("at flag 117 (mdlStart), t = 0: This Real-Time Workshop "
                               "generated S-function cannot be used in a simulation with the "
                               "current fixed step size"),
              std::string::npos)
        << refused.err;

    // The two environment variables tell the failing block at which flag and from what time to
    // report its error, here in the middle of the run.
    const Invocation midRun =
        blockhost(dir_, std::string("run '") + FAILING + "' --step 0.01 --stop 1 --trace",
                  "FAILING_BLOCK_FLAG=104 FAILING_BLOCK_AT=0.5");
    EXPECT_EQ(midRun.status, 1);
    EXPECT_NE(midRun.err.find("at flag 104 (mdlOutputs), t = 0.5: failing block: reported from "
                              "flag 104"),
              std::string::npos)
        << midRun.err;
    // The trace shows the report, then terminate and nothing else.
    const auto reported =
        midRun.err.find("trace: t=0.5 flag 104 mdlOutputs reported: failing block");
    // The newline in the pattern makes sure the terminate call itself reported nothing.
    const auto terminated = midRun.err.find("trace: t=0.5 flag 107 mdlTerminate\n");
    ASSERT_NE(reported, std::string::npos) << midRun.err;
    ASSERT_NE(terminated, std::string::npos) << midRun.err;
    // Searching from one past the report skips that line's own "trace:", so the next hit must be
    // the terminate line: no other call may come between.
    EXPECT_EQ(midRun.err.find("trace:", reported + 1), terminated);
    // At a step of 0.01 the samples run from t = 0 to 0.49, which is 50 rows; the sample at 0.5,
    // where the block reports, is not written.
    EXPECT_EQ(countLines(midRun.out), 51u); // header and the samples before the report
}

TEST_F(RunCommand, BadUsageAndUnreadableInputGiveStatusTwo) {
    // The time falls from 0 to -1 on the third line, counting the header as the first; the message
    // expected below names that line.
    writeFile(dir_ / "back.csv", "time,u\n0,1\n-1,2\n");
    struct Case {
        std::string arguments;
        const char* messagePart;
    };
    // Each case has one fault and looks for the part of the message that names it. For example, an
    // output interval of 0.0015 is one and a half steps of 0.001, and --interp is refused even
    // with its value 'hold' when the input is no csv file.
    const Case cases[] = {
        {zavik() + "--solver ode9", "unknown solver 'ode9'"},
        {zavik() + "--input csv:nothing.csv", "cannot read input file 'nothing.csv'"},
        {zavik() + "--input csv:back.csv", "back.csv:3: time -1 goes backwards"},
        {zavik() + "--input wobble", "unknown input 'wobble'"},
        {zavik() + "--plot out.pdf", "must end in .html, .svg or .png"},
        {zavik() + "--output-interval 0.0015", "not a whole number of steps"},
        {zavik() + "--stop -1", "before the start time"},
        {zavik() + "--interp cubic", "cubic"},
        {zavik() + "--input sine --interp linear", "--interp applies to a csv:FILE input only"},
        {zavik() + "--interp hold", "--interp applies to a csv:FILE input only"},
        {zavik() + "--calls record", "record"},
        {zavik() + "--output no/such/dir/x.csv", "cannot write 'no/such/dir/x.csv'"},
        {"run nothing.mexa64", "cannot load module 'nothing.mexa64'"},
        {"run", "MODULE"},
    };
    for (const Case& c : cases) {
        const Invocation r = blockhost(dir_, c.arguments);
        // The arguments go into the failure text, since the loop would otherwise not tell which
        // case failed.
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << c.arguments << "\n" << r.err;
    }
}

TEST_F(RunCommand, CallsThroughSlotsWriteTheSameFileAsFlags) {
    for (const char* calls : {"flags", "slots"}) {
        // The two runs differ only in --calls and in the output name, which is taken from the same
        // word, so a difference between the files must come from the way the block is called.
        const Invocation r = blockhost(dir_, zavik() +
                                                 "--quiet --input sine:1,5,0 --stop 1 "
                                                 "--solver rk4 --calls " +
                                                 calls + " --output " + calls + ".csv");
        ASSERT_EQ(r.status, 0) << calls << "\n" << r.err;
    }
    const std::string flags = readFile(dir_ / "flags.csv");
    // Guards the comparison below, which two empty files would pass: 1001 samples from 0 to 1, and
    // the header.
    EXPECT_EQ(countLines(flags), 1002u);
    // The texts must match character for character; no rounding tolerance is allowed between the
    // two ways of calling.
    EXPECT_EQ(flags, readFile(dir_ / "slots.csv"));
}

// Without gnuplot a picture is refused before the run, in one line that
// names the page as what works; the page itself needs no gnuplot.
TEST_F(RunCommand, WithoutGnuplotAPictureIsRefusedAndAPageIsDrawn) {
    for (const char* picture : {"p.svg", "p.PNG"}) {
        // The search path is emptied for blockhost alone. The program itself is still found
        // because it is started by its path.
        const Invocation r =
            blockhost(dir_, zavik() + "--output p.csv --plot " + picture, "PATH=/nonexistent");
        EXPECT_EQ(r.status, 2);
        // The whole message is compared. The name appears as the user typed it, p.PNG included,
        // while the suggestion keeps the stem and changes the ending to .html.
        EXPECT_EQ(r.err, std::string("blockhost run: cannot draw '") + picture +
                             "': the program 'gnuplot' was not found on PATH; --plot p.html "
                             "draws an HTML page without it, or install gnuplot (the package "
                             "gnuplot-nox on Debian and Ubuntu, gnuplot on Fedora, RHEL and "
                             "Arch)\n");
        // The CSV would be opened by the run, so its absence shows that the check for gnuplot
        // comes earlier.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "p.csv")) << "refused before the run";
    }
    const Invocation r =
        blockhost(dir_, zavik() + "--quiet --stop 1 --plot p.html", "PATH=/nonexistent");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = readFile(dir_ / "p.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    // The closing tag at the very end shows the page was written to its end, not cut off.
    EXPECT_TRUE(page.ends_with("</html>\n"));
    // This forbids links to outside scripts or styles, and a namespace address inside the page
    // would fail it too.
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page names no address";
}

TEST_F(RunCommand, CsvInputWithLinearInterpolation) {
    // The input climbs from 0 to 4 within one second, so a step of 0.25 samples it at exactly 0,
    // 1, 2, 3 and 4; holding the last row instead would give 0 until t = 1.
    writeFile(dir_ / "u.csv", "time,u\n0,0\n1,4\n");
    const Invocation r =
        blockhost(dir_, std::string("run '") + DECAY +
                            "' --quiet --step 0.25 --stop 1 --input csv:u.csv --interp linear");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> u;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        const auto first = line.find(',');
        // Takes the second column, between the first two commas. In "0.25,1,..." the commas stand
        // at 4 and 6, so one character from position 5 is kept.
        u.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
    }
    EXPECT_EQ(u, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

// A newline in a path or title would end a line of the gnuplot script and run
// what follows it; such names are refused, and quotes in the rest stay quoted.
TEST_F(RunCommand, PlotNamesCannotCarryGnuplotCommands) {
    // If gnuplot ran this as a script line of its own, a file named pwned would appear in the
    // working directory, which is what the test looks for.
    const std::string command = "system \"touch pwned\"";
    // The table with the newlines in its name really exists, so the third case can't be refused
    // merely because its input is missing.
    writeFile(dir_ / ("u\n" + command + "\n.csv"), "time,u\n0,1\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--plot", "a\n" + command + "\n.svg"},
        {"--plot", "a\r.svg"},
        {"--input", "csv:u\n" + command + "\n.csv", "--plot", "p.svg"},
    };
    // The arguments go through blockhostExact() because the names hold newlines and double quotes
    // that a shell command line would have to escape.
    for (const auto& arguments : cases) {
        std::vector<std::string> all = {"run", ZAVIK, "--quiet", "--stop", "0.01"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Invocation r = blockhostExact(dir_, all);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
        // The refused name contains line ends, yet the message quoting it must still be a single
        // line.
        EXPECT_EQ(countLines(r.err), 1u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
    }
    // Quotes of both kinds and a backslash reach gnuplot as part of the name.
    const std::string odd = "it's \"q\" \\ `x`.svg";
    const Invocation r = blockhostExact(
        dir_, {"run", ZAVIK, "--quiet", "--stop", "0.01", "--output", "o.csv", "--plot", odd});
    EXPECT_EQ(r.status, 0) << r.err;
    // Reading the picture back under the same odd name shows that no character was lost or changed
    // on the way through the gnuplot script.
    EXPECT_NE(readFile(dir_ / odd).find("</svg>"), std::string::npos);
}

// A run that fails leaves the files it would write as they were, and nothing
// beside them.
TEST_F(RunCommand, FailedRunsLeaveExistingFilesAlone) {
    writeFile(dir_ / "back.csv", "time,u\n0,1\n-1,2\n");
    struct Case {
        std::string arguments;
        int status;
    };
    // The three runs fail at different stages: the block refuses the step size at its start, the
    // input table is rejected, and the block reports an error halfway through, when samples
    // already exist.
    const Case cases[] = {
        {zavik() + "--step 0.002", 1},
        {zavik() + "--input csv:back.csv", 2},
        {std::string("run '") + FAILING + "' --step 0.01 --stop 1", 1},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so damage done by one run can't be blamed on the next.
        writeFile(dir_ / "keep.csv", "kept\n");
        writeFile(dir_ / "keep.svg", "kept\n");
        const Invocation r = blockhost(dir_, c.arguments + " --output keep.csv --plot keep.svg",
                                       "FAILING_BLOCK_FLAG=104 FAILING_BLOCK_AT=0.5");
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        EXPECT_EQ(readFile(dir_ / "keep.csv"), "kept\n") << c.arguments;
        EXPECT_EQ(readFile(dir_ / "keep.svg"), "kept\n") << c.arguments;
        // Counting the directory's entries catches leftovers under names the test doesn't know,
        // such as a temporary file that was never removed.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) {
            ++files;
        }
        EXPECT_EQ(files, 5u) << c.arguments; // back.csv, keep.*, out.txt, err.txt
    }
    // A run that succeeds replaces them; through a link, the file it names.
    std::filesystem::create_symlink("keep.csv", dir_ / "link.csv");
    // The output names the link, while the checks look at keep.csv, its target.
    const Invocation r = blockhost(dir_, zavik() + "--stop 0.002 --output link.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // The header and the samples at 0, 0.001 and 0.002 have taken the place of the one line
    // "kept".
    EXPECT_EQ(countLines(readFile(dir_ / "keep.csv")), 4u);
    // Renaming a finished file onto the link's own name would replace the link and leave its
    // target stale; this check forbids that.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.csv"));
}

// Every output option of every command refuses the module, the input table
// or another output as its target, under any name (a hard or symbolic link).
TEST_F(RunCommand, OutputsThatNameWhatACommandReadsAreRefused) {
    // The tests aim outputs at a copy, so a refusal that doesn't come would destroy this file and
    // not the module the other tests load.
    std::filesystem::copy_file(ZAVIK, dir_ / "Zavik_sf.mexa64");
    // A hard link is the same file under a second name, with no path from one to the other, so
    // comparing or resolving names can't find it; the identity of the file must be compared.
    std::filesystem::create_hard_link(dir_ / "Zavik_sf.mexa64", dir_ / "link.mexa64");
    std::filesystem::create_symlink("Zavik_sf.mexa64", dir_ / "sym.mexa64");
    std::filesystem::create_directory(dir_ / "sub");
    writeFile(dir_ / "u.csv", "time,u\n0,1\n");
    // Taken before the first run and compared after each one, because a refusal that comes only
    // after the output was opened would already have cut the module short.
    const auto moduleSize = std::filesystem::file_size(dir_ / "Zavik_sf.mexa64");
    struct Case {
        const char* arguments;
        const char* messagePart;
    };
    // Spellings such as ./sub/../link.mexa64 reach the same file by a detour, which is why `sub`
    // has to exist. In the x.svg and b.svg cases neither output exists yet, so those clashes must
    // be found without a file to look at.
    const Case cases[] = {
        {"run Zavik_sf.mexa64 --output Zavik_sf.mexa64",
         "--output 'Zavik_sf.mexa64' is the module"},
        {"run Zavik_sf.mexa64 --output ./sub/../link.mexa64", "is the module"},
        {"run Zavik_sf.mexa64 --plot Zavik_sf.mexa64", "--plot 'Zavik_sf.mexa64' is the module"},
        {"run Zavik_sf.mexa64 --input csv:u.csv --output ./u.csv", "is the input file"},
        {"run Zavik_sf.mexa64 --output x.svg --plot ./x.svg",
         "--output and --plot name the same file 'x.svg'"},
        {"run Zavik_sf.mexa64 --output sub", "cannot write 'sub': it is a directory"},
        {"bode Zavik_sf.mexa64 --output sym.mexa64", "--output 'sym.mexa64' is the module"},
        {"bode Zavik_sf.mexa64 --plot link.mexa64", "names the module"},
        {"bode Zavik_sf.mexa64 --output b.svg --plot ./b.svg", "or the --output file"},
        {"check Zavik_sf.mexa64 --only exports --junit Zavik_sf.mexa64",
         "--junit 'Zavik_sf.mexa64' is the module"},
        {"check Zavik_sf.mexa64 --only exports --junit sym.mexa64", "is the module"},
        {"check Zavik_sf.mexa64 --only exports --junit ./sub/../link.mexa64", "is the module"},
    };
    for (const Case& c : cases) {
        const Invocation r = blockhost(dir_, c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(countLines(r.err), 1u) << r.err;
        EXPECT_EQ(std::filesystem::file_size(dir_ / "Zavik_sf.mexa64"), moduleSize);
        EXPECT_EQ(readFile(dir_ / "u.csv"), "time,u\n0,1\n");
    }
}

// The first write that fails ends the run there, not at its stop time.
TEST_F(RunCommand, AFailedWriteEndsTheRunAtOnce) {
    // /dev/full is a Linux device on which writing fails as on a full disk; elsewhere the test is
    // skipped.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const Invocation r = blockhost(dir_, zavik() + "--quiet --stop 1000 --output /dev/full");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(countLines(r.err), 1u) << r.err;
    // The message is checked up to the point where the time starts, since that time depends on how
    // many rows are gathered before the first real write.
    const std::string prefix = "blockhost run: cannot write the samples to '/dev/full' at t = ";
    ASSERT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
    // stod reads the number after the prefix and ignores the text behind it. The bound of 10
    // leaves room for buffered rows yet lies far below the stop time of 1000.
    EXPECT_LT(std::stod(r.err.substr(prefix.size())), 10.0) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

// bode's --output that cannot be written is named as the file it is, not as
// standard output.
TEST_F(RunCommand, BodeOutputOnAFullDiskNamesTheFile) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const Invocation r = blockhost(dir_, std::string("bode '") + ZAVIK + "' --output /dev/full");
    EXPECT_EQ(r.status, 2) << r.err;
    // An exact comparison: the message names the target, gives the system's reason and is the only
    // line.
    EXPECT_EQ(r.err, "blockhost bode: cannot write '/dev/full': No space left on device\n");
}

// A value that becomes NaN or inf ends the run with status 1, naming it, the
// call after which it appeared and the time; --allow-nonfinite lets it go on.
TEST_F(RunCommand, NonFiniteValuesEndTheRun) {
    const std::string decay = std::string("run '") + DECAY + "' --quiet --stop 8 ";
    struct Case {
        std::string arguments;
        const char* message;
    };
    // The inputs lie close to the largest double, about 1.8e308, so a single operation overflows:
    // a slope of 1.7e308 over a step of 2 already gives inf. In the chirp, f1 - f0 is -2e308 and
    // becomes -inf, and multiplied by t^2 = 0 at the start it gives NaN.
    const Case cases[] = {
        {zavik() + "--quiet --input ramp:1e308",
         "output y is inf after flag 104 (mdlOutputs) at t = "},
        {zavik() + "--quiet --input chirp:1e308,-1e308,1e-300",
         "the input signal chirp:1e+308,-1e+308,1e-300 is NaN at t = 0 "},
        {decay + "--step 2 --solver euler --input constant:1.7e308",
         "state x0 is inf after flag 106 (mdlDerivatives) at t = 2 "},
        {decay + "--step 4 --solver rk4 --input constant:1.7e308",
         "the slope of x0 is NaN after flag 106 (mdlDerivatives) at t = 4 "},
    };
    for (const Case& c : cases) {
        const Invocation r = blockhost(dir_, c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        // The message must also point to the option that lifts the limit.
        EXPECT_NE(r.err.find("--allow-nonfinite"), std::string::npos) << r.err;
        EXPECT_EQ(countLines(r.err), 1u) << r.err;
        // The same command with the option added must run to its stop time. The rows then contain
        // nan even where the first bad value was inf.
        const Invocation allowed = blockhost(dir_, c.arguments + " --allow-nonfinite");
        EXPECT_EQ(allowed.status, 0) << c.arguments << "\n" << allowed.err;
        EXPECT_NE(allowed.out.find("nan"), std::string::npos) << c.arguments;
    }
}

// An interrupt ends a long run at a sample (the loop looks every 1024 steps):
// whole rows are kept, the block is terminated, and the status tells which
// signal it was.
TEST_F(RunCommand, InterruptsEndTheRunCleanly) {
    // Both signals must be handled alike and differ only in the status: 130 for SIGINT and 143 for
    // SIGTERM on Linux.
    for (const int signal : {SIGINT, SIGTERM}) {
        // Old contents, so the header check below proves that an interrupted run still replaces
        // the file, unlike a failed one.
        writeFile(dir_ / "run.csv", "kept\n");
        // The last run's messages would say it has begun before this one has.
        std::filesystem::remove(dir_ / "err.txt");
        // The stop time is far out of reach, so the run can't finish by itself before the signal
        // arrives.
        const pid_t pid = startBlockhost(
            dir_, {"run", ZAVIK, "--input", "sine", "--stop", "1e6", "--output", "run.csv"});
        // Signalled once the run has begun: the settings line is printed as the block starts.
        for (int i = 0; i < 5000 && readFile(dir_ / "err.txt").find("solver") == std::string::npos;
             ++i) {
            ::usleep(1000);
        }
        ::usleep(50000);
        ::kill(pid, signal);
        // Blocks until the process has closed its run, so the file checks below see its final
        // state.
        const Invocation r = finished(dir_, pid);
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        const std::string said = "blockhost run: interrupted at t = ";
        const auto at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << r.err;
        // The first line end after the message must be the last character of the text.
        EXPECT_EQ(r.err.find('\n', at), r.err.size() - 1) << r.err; // the last line
        // Cuts out the time between the fixed words and the final newline, as text, so that it can
        // be compared without rounding.
        const std::string stoppedAt =
            r.err.substr(at + said.size(), r.err.size() - 1 - at - said.size());
        const std::string csv = readFile(dir_ / "run.csv");
        ASSERT_FALSE(csv.empty());
        // The header is 14 characters and its newline makes 15.
        EXPECT_EQ(csv.substr(0, 15), "time,u,y,x0,x1\n");
        EXPECT_EQ(csv.back(), '\n');
        std::istringstream lines(csv);
        std::string line;
        std::string last;
        while (std::getline(lines, line)) {
            // Four commas mean five columns; fewer would show a row cut off in the middle.
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
            last = line;
        }
        // The time in the message is that of the last row in the file: nothing was computed and
        // dropped, or announced and not written.
        EXPECT_EQ(last.substr(0, last.find(',')), stoppedAt);
        // More than the header and one sample, so the signal did hit a run under way.
        EXPECT_GT(countLines(csv), 2u);
    }
}

// Every command's errors name it first.
TEST_F(RunCommand, ErrorsStartWithTheirCommand) {
    struct Case {
        std::string arguments;
        const char* start;
    };
    // Where no command is recognised, as with 'frob' or no arguments at all, the message starts
    // with the program's name alone.
    const Case cases[] = {
        {zavik() + "--stop x", "blockhost run: "},
        {"run", "blockhost run: "},
        {"sizes", "blockhost sizes: "},
        {"sizes nothing.mexa64", "blockhost sizes: "},
        {"check", "blockhost check: "},
        {std::string("check '") + ZAVIK + "' --only no.such", "blockhost check: no check named"},
        {"frob", "blockhost: unknown command 'frob'"},
        {"", "blockhost: "},
    };
    for (const Case& c : cases) {
        const Invocation r = blockhost(dir_, c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.err;
        // Compares only as many characters as the expected start has; a shorter message simply
        // fails to match.
        EXPECT_EQ(r.err.substr(0, std::strlen(c.start)), c.start) << c.arguments << "\n" << r.err;
    }
}

// --trace=values shows what each call saw and left: inputs, states, outputs.
TEST_F(RunCommand, TraceValuesShowsInputsStatesAndOutputs) {
    // A stop time of one step keeps the trace small while still running through a full set of
    // solver stages.
    const Invocation r =
        blockhost(dir_, zavik() + "--quiet --stop 0.001 --input step --trace=values");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("trace: t=0 flag 0 first call\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("trace: t=0 flag 104 mdlOutputs u=[1] x=[0,0] y=[0]\n"), std::string::npos)
        << r.err;
    // The default solver, rk4, evaluates slopes at half a step, t = 0.0005. The first slope of x0
    // is 1, so half a step of 0.001 brings it to 0.0005.
    EXPECT_NE(r.err.find("trace: t=0.0005 flag 106 mdlDerivatives u=[1] x=[0.0005,0] y=[0]\n"),
              std::string::npos)
        << r.err;
    // Without "=values" the line must end right after the call's name, which the newline in the
    // pattern checks.
    const Invocation plain = blockhost(dir_, zavik() + "--quiet --stop 0.001 --trace");
    EXPECT_NE(plain.err.find("trace: t=0 flag 104 mdlOutputs\n"), std::string::npos) << plain.err;
}

} // namespace
