// blockhost against processes, signals and files that a careless or hostile
// user hands it: modules that start helpers, hang or print, module files that
// are pipes, outputs nobody reads, runs killed half way, closed streams, time
// limits the clock cannot count, names with escape codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blockhost_process.h"
#include "check_report.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("hostile_" + std::string(test->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Ended {
        bool ended = false; // within the time given
        int status = -1;    // the exit status, or 128 + the signal that ended it
        std::string out;
        std::string err;
    };

    // Starts blockhost in the test's folder with `environment` added, its
    // output in out.txt and err.txt, or with standard error closed, or on
    // stderrTo_ when a test set it.
    pid_t start(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}, bool closeStderr = false) {
        std::vector<char*> argv{const_cast<char*>(BLOCKHOST_PATH)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const std::string out = (dir_ / "out.txt").string();
        const std::string err = (dir_ / "err.txt").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir_.c_str()) != 0) {
                ::_exit(127);
            }
            for (const std::string& setting : environment) {
                ::putenv(const_cast<char*>(setting.c_str()));
            }
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            if (closeStderr) {
                ::close(2);
            } else if (!stderrTo_.empty()) {
                ::dup2(::open(stderrTo_.c_str(), O_WRONLY), 2);
            } else {
                ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            }
            ::execv(BLOCKHOST_PATH, argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits for `pid` at most `limit`; one that has not ended by then is killed.
    Ended finish(pid_t pid, std::chrono::milliseconds limit = 20000ms) {
        Ended result;
        int raw = 0;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (::waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                result.out = readFile(dir_ / "out.txt");
                result.err = readFile(dir_ / "err.txt");
                return result;
            }
            std::this_thread::sleep_for(5ms);
        }
        result.ended = true;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        result.out = readFile(dir_ / "out.txt");
        result.err = readFile(dir_ / "err.txt");
        return result;
    }

    Ended blockhost(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}) {
        return finish(start(arguments, environment));
    }

    // Waits until the file holds `text` (a line the process prints as it gets there).
    bool waitForText(const fs::path& file, const std::string& text) {
        for (int i = 0; i < 10000; ++i) {
            if (readFile(file).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::string stderrTo_;
};

// A process is gone when it is not there or only a zombie is left.
bool alive(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') == std::string::npos;
        }
    }
    return false;
}

// The helpers named in `file` that are still alive, after a moment to die in.
std::vector<pid_t> helpersAlive(const fs::path& file) {
    std::vector<pid_t> pids;
    std::istringstream lines(readFile(file));
    for (pid_t pid = 0; lines >> pid;) {
        pids.push_back(pid);
    }
    std::vector<pid_t> living;
    for (int i = 0; i < 200; ++i) {
        living.clear();
        for (const pid_t pid : pids) {
            if (alive(pid)) {
                living.push_back(pid);
            }
        }
        if (living.empty()) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    for (const pid_t pid : living) {
        ::kill(pid, SIGKILL); // not left to the next test
    }
    return living;
}

// ---- check: helpers, interrupts, streams, time limits, names ----------------

// The module starts a helper in every first call, the load probe's too; the
// helper holds the child's result pipe open. Each verdict is taken as its
// result arrives and its child exits, and every helper dies with its check.
TEST_F(Hostile, CheckOfAModuleThatStartsHelpersPassesAndLeavesNone) {
    const fs::path pids = dir_ / "pids";
    const Ended run =
        blockhost({"check", FAULT_WRAPPER_PATH, "--timeout", "5", "--json"},
                  {"FAULT_FLAG=0", "FAULT_KIND=fork-helper", "HELPER_PIDS=" + pids.string()});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(failingChecks(report), std::vector<std::string>{});
    EXPECT_FALSE(readFile(pids).empty());
    EXPECT_EQ(helpersAlive(pids), std::vector<pid_t>{});
}

// A module that daemonises in its first call (setsid and a second fork, out of
// reach of the battery's kill of a check's group) holds none of blockhost's
// streams: the children's standard streams are the battery's own pipes, so a
// reader of blockhost's output sees its end when blockhost ends.
TEST_F(Hostile, ADaemonStartedByTheModuleHoldsNoStreamOfCheck) {
    const std::string pids = (dir_ / "helpers.txt").string();
    const std::string command =
        "cd " + shellQuoted(dir_.string()) +
        " && FAULT_FLAG=0 FAULT_KIND=daemon HELPER_PIDS=" + shellQuoted(pids) + " " +
        shellQuoted(BLOCKHOST_PATH) + " check " + shellQuoted(FAULT_WRAPPER_PATH) +
        " --only first-call 2>&1 | cat > piped.txt";
    const auto begun = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_LT(took, 10s) << "the pipe waited for the daemon";
    EXPECT_NE(readFile(dir_ / "piped.txt").find("1 passed, 0 failed"), std::string::npos)
        << readFile(dir_ / "piped.txt");
    for (const pid_t pid : helpersAlive(pids)) {
        ::kill(pid, SIGKILL); // the daemon is the module's own; not left to the next test
    }
}

// An interrupt while a check hangs kills its child and the child's helpers,
// and ends the battery with the signal's status.
TEST_F(Hostile, AnInterruptedCheckKillsItsChildren) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path pids = dir_ / ("pids" + std::to_string(signal));
        const pid_t pid = start(
            {"check", FAULT_WRAPPER_PATH, "--only", "flag.103", "--timeout", "60"},
            {"FAULT_FLAG=103", "FAULT_KIND=fork-helper,hang", "HELPER_PIDS=" + pids.string()});
        ASSERT_TRUE(waitForText(pids, "\n")); // the check is in its hanging call
        ::kill(pid, signal);
        const Ended run = finish(pid, 5000ms);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_NE(run.err.find("blockhost check: interrupted"), std::string::npos) << run.err;
        EXPECT_EQ(helpersAlive(pids), std::vector<pid_t>{});
    }
}

// With standard error closed the module's own output must not reach the
// report: the report stays JSON, and the checks pass.
TEST_F(Hostile, CheckJsonWithStandardErrorClosedIsJson) {
    const Ended run = finish(start({"check", FAULT_WRAPPER_PATH, "--json", "--only", "flag.103"},
                                   {"FAULT_FLAG=103", "FAULT_KIND=print"}, /*closeStderr=*/true));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("noise from the module"), std::string::npos) << run.out;
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(failingChecks(report), std::vector<std::string>{});
}

// A time limit is refused where it is parsed unless the clocks can count it.
TEST_F(Hostile, CheckTimeLimitsOutsideTheRangeAreRefused) {
    for (const char* limit : {"1e10", "1000001", "0", "-1", "nan", "inf", "x"}) {
        SCOPED_TRACE(limit);
        const Ended run = blockhost({"check", MODULE_PATH, "--timeout", limit});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("blockhost check: --timeout: must be a number of seconds above 0 "
                               "and at most 1e6, not "),
                  std::string::npos)
            << run.err;
    }
    const Ended longest =
        blockhost({"check", MODULE_PATH, "--timeout", "1e6", "--only", "flag.1*"});
    EXPECT_EQ(longest.status, 0) << longest.out << longest.err;
}

// A module path with an escape code reaches no terminal as it is: the lines
// and the command that reproduces a check show it escaped.
TEST_F(Hostile, CheckPrintsModulePathsEscaped) {
    const fs::path folder = dir_ / "a\x1b[31mb";
    fs::create_directories(folder);
    fs::copy_file(MODULE_PATH, folder / "Zavik_sf.mexa64");
    const Ended run =
        blockhost({"check", (folder / "Zavik_sf.mexa64").string(), "--only", "flag.100"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    // Only a failure prints its command; the JSON carries every check's.
    const Ended json =
        blockhost({"check", (folder / "Zavik_sf.mexa64").string(), "--only", "flag.100", "--json"});
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("a'$'\\\\x1b''[31mb/Zavik_sf.mexa64' --only flag.100"),
              std::string::npos)
        << json.out;
    for (const char* command : {"check", "run", "sizes"}) {
        SCOPED_TRACE(command);
        const Ended missing = blockhost({command, (folder / "none.mexa64").string()});
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
        EXPECT_NE(missing.err.find("a\\x1b[31mb/none.mexa64"), std::string::npos) << missing.err;
    }
}

// ---- Module files that are no files -----------------------------------------

// A pipe would block the command in its open for ever, a device would be read
// without end: each is refused before it is opened, by every command.
TEST_F(Hostile, ModuleFilesThatAreNotRegularFilesAreRefused) {
    const fs::path fifo = dir_ / "Zavik_sf.mexa64";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_ / "folder.mexa64";
    fs::create_directories(folder);
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {{fifo.string(), "it is a named pipe, not a regular file"},
                          {folder.string(), "it is a directory, not a regular file"},
                          {"/dev/zero", "it is a character device, not a regular file"}};
    for (const Case& c : cases) {
        for (const char* command : {"run", "sizes", "check"}) {
            SCOPED_TRACE(c.path + " " + command);
            const Ended run = finish(start({command, c.path}), 5000ms);
            ASSERT_TRUE(run.ended) << "still running after 5 s";
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
}

// ---- run: interrupts that must end it ----------------------------------------

// A module that never returns from its first call or from a method: the first
// interrupt asks the loop to stop, which it never reaches; the second ends
// the process at once with the signal's status.
TEST_F(Hostile, ASecondInterruptEndsARunWhoseModuleHangs) {
    for (const char* flag : {"0", "104"}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string("flag ") + flag + ", signal " + std::to_string(signal));
            const pid_t pid = start({"run", FAULT_WRAPPER_PATH, "--output", "out.csv"},
                                    {std::string("FAULT_FLAG=") + flag, "FAULT_KIND=hang"});
            std::this_thread::sleep_for(300ms); // in the hanging call
            ::kill(pid, signal);
            std::this_thread::sleep_for(100ms);
            int raw = 0;
            EXPECT_EQ(::waitpid(pid, &raw, WNOHANG), 0) << "the first interrupt ended it";
            ::kill(pid, signal);
            const Ended run = finish(pid, 5000ms);
            ASSERT_TRUE(run.ended) << "still running after the second interrupt";
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_NE(run.err.find("blockhost run: interrupted again; ended at once\n"),
                      std::string::npos)
                << run.err;
        }
    }
}

// One SIGTERM (or SIGHUP) ends a run within a second even while the block's
// own code never returns (a loop in its first call or in a method): the loop
// is asked to stop, and a second later the process ends, with its temporary
// file removed and the old output left as it was.
TEST_F(Hostile, OneTermEndsARunWithinASecondWhileTheBlockLoops) {
    for (const char* flag : {"0", "104"}) {
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string("flag ") + flag + ", signal " + std::to_string(signal));
            writeFile(dir_ / "out.csv", "old\n");
            const pid_t pid = start({"run", FAULT_WRAPPER_PATH, "--output", "out.csv"},
                                    {std::string("FAULT_FLAG=") + flag, "FAULT_KIND=hang"});
            std::this_thread::sleep_for(300ms); // in the looping call
            const auto sent = std::chrono::steady_clock::now();
            ::kill(pid, signal);
            const Ended run = finish(pid, 3000ms);
            ASSERT_TRUE(run.ended) << "still running 3 s after one signal";
            EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_NE(run.err.find("blockhost run: interrupted; not done within a second, ended "
                                   "at once\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(readFile(dir_ / "out.csv"), "old\n");
            EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"err.txt", "out.csv", "out.txt"}));
        }
    }
}

// SIGHUP ends a run as SIGTERM does: the loop stops at a sample, the block is
// terminated, the rows so far are kept and the status is 129.
TEST_F(Hostile, AHangupEndsARunAsATermDoes) {
    const pid_t pid =
        start({"run", MODULE_PATH, "--input", "sine", "--stop", "1e6", "--output", "out.csv"});
    ASSERT_TRUE(waitForText(dir_ / "err.txt", "solver"));
    std::this_thread::sleep_for(100ms);
    ::kill(pid, SIGHUP);
    const Ended run = finish(pid, 3000ms);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 128 + SIGHUP) << run.err;
    EXPECT_NE(run.err.find("blockhost run: interrupted at t = "), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir_ / "out.csv").substr(0, 15), "time,u,y,x0,x1\n");
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"err.txt", "out.csv", "out.txt"}));
}

// A signal while gnuplot draws ends the drawing with it: gnuplot is killed,
// nothing of the picture is left, and the command ends with the signal's
// status, by run and bode alike.
TEST_F(Hostile, AnInterruptWhileGnuplotDrawsEndsTheDrawingAndTheCommand) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    writeFile(bin / "gnuplot", "#!/bin/sh\necho $$ > '" + (dir_ / "gnuplot.pid").string() +
                                   "'\ncat >/dev/null\nexec sleep 30\n");
    fs::permissions(bin / "gnuplot", fs::perms::owner_all);
    const std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
    for (const int signal : {SIGTERM, SIGINT}) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"run", MODULE_PATH, "--quiet", "--stop", "0.01", "--plot",
                                       "p.svg"},
              std::vector<std::string>{"bode", MODULE_PATH, "--plot", "p.svg"}}) {
            SCOPED_TRACE(arguments[0] + ", signal " + std::to_string(signal));
            fs::remove(dir_ / "gnuplot.pid");
            fs::remove(dir_ / "err.txt");
            const pid_t pid = start(arguments, {path});
            ASSERT_TRUE(waitForText(dir_ / "gnuplot.pid", "\n"));
            const pid_t gnuplot = std::stoi(readFile(dir_ / "gnuplot.pid"));
            ::kill(pid, signal);
            const Ended ended = finish(pid, 3000ms);
            ASSERT_TRUE(ended.ended) << "the drawing held the command";
            EXPECT_EQ(ended.status, 128 + signal) << ended.err;
            EXPECT_NE(ended.err.find("interrupted while drawing 'p.svg'"), std::string::npos)
                << ended.err;
            EXPECT_TRUE(helpersAlive(dir_ / "gnuplot.pid").empty()) << "gnuplot " << gnuplot;
            EXPECT_FALSE(fs::exists(dir_ / "p.svg"));
            for (const std::string& name : namesInFolder()) {
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            }
        }
    }
}

// An output that is a pipe nobody reads: the run waits for a reader, and an
// interrupt ends that wait; with a reader it is written in place.
TEST_F(Hostile, AnOutputPipeWithoutAReaderYieldsToAnInterrupt) {
    const fs::path fifo = dir_ / "out.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = start({"run", MODULE_PATH, "--stop", "0.01", "--output", "out.csv"});
    std::this_thread::sleep_for(300ms);
    ::kill(pid, SIGTERM);
    const Ended stopped = finish(pid, 5000ms);
    ASSERT_TRUE(stopped.ended) << "the wait for a reader ignored SIGTERM";
    EXPECT_EQ(stopped.status, 143) << stopped.err;
    EXPECT_NE(stopped.err.find("interrupted while waiting for a process to read the pipe"),
              std::string::npos)
        << stopped.err;

    const pid_t writer =
        start({"run", MODULE_PATH, "--quiet", "--stop", "0.01", "--output", "out.csv"});
    std::this_thread::sleep_for(100ms); // waiting for its reader
    const std::string csv = readFile(fifo);
    const Ended written = finish(writer);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(csv.substr(0, 15), "time,u,y,x0,x1\n");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 12);
}

// A report that is a pipe nobody reads: asking whether it can be written
// before the battery must not wait for a reader, so that the wait comes where
// an interrupt ends it. A picture is never drawn into a pipe: gnuplot opens
// it by name and the host reads it back, so a pipe is refused before the run,
// by run and bode alike, with one line and nothing else written.
TEST_F(Hostile, APicturePipeIsRefusedAndAReportPipeYieldsToAnInterrupt) {
    const fs::path report = dir_ / "r.xml";
    ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
    const pid_t pid = start({"check", MODULE_PATH, "--only", "exports", "--junit", "r.xml"});
    std::this_thread::sleep_for(500ms);
    ::kill(pid, SIGTERM);
    const Ended stopped = finish(pid, 5000ms);
    ASSERT_TRUE(stopped.ended) << "the wait for a reader ignored SIGTERM";
    EXPECT_EQ(stopped.status, 143) << stopped.err;
    EXPECT_EQ(stopped.err, "blockhost check: cannot write the JUnit report 'r.xml': interrupted "
                           "while waiting for a process to read the pipe\n");
    fs::remove(report);

    const fs::path picture = dir_ / "p.svg";
    ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"run", MODULE_PATH, "--quiet", "--stop", "0.01", "--plot",
                                   "p.svg", "--output", "kept.csv"},
          std::vector<std::string>{"bode", MODULE_PATH, "--plot", "p.svg", "--output",
                                   "kept.csv"}}) {
        SCOPED_TRACE(arguments[0]);
        // A reader waits on the pipe; it must get nothing, and the command must end.
        std::thread reader([&] { (void)readFile(picture); });
        const Ended refused = blockhost(arguments);
        std::ofstream(picture).close(); // lets the reader go
        reader.join();
        ASSERT_TRUE(refused.ended);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "blockhost " + arguments[0] +
                                   ": cannot draw 'p.svg': a picture is drawn into a regular file, "
                                   "not into a pipe, a device or an open descriptor\n");
        EXPECT_FALSE(fs::exists(dir_ / "kept.csv"));
        EXPECT_EQ(namesInFolder().size(), 3u); // the pipe, out.txt and err.txt
    }
}

// Paths that name a descriptor the shell opened (/dev/stdout, /dev/stderr,
// /dev/fd/N) are written through it, where the shell opened it: appended to a
// file opened with >>, into a pipe; the file is never replaced. The same for
// bode's output and the JUnit report ("-" being standard output too). A
// picture there is refused; a descriptor that is not open is an unwritable
// output.
TEST_F(Hostile, OutputsToOpenDescriptorsAreWrittenWhereTheShellOpenedThem) {
    writeFile(dir_ / "log", "1\n2\n3\n");
    const std::string log = shellQuoted((dir_ / "log").string());
    const std::string blockhost = shellQuoted(BLOCKHOST_PATH);
    const std::string module = shellQuoted(MODULE_PATH);
    struct Case {
        std::string command; // run by the shell in the test's folder
        int status;
        std::size_t logLines; // the lines of log after it
    };
    const std::vector<Case> cases = {
        {blockhost + " run " + module + " --stop 0.002 --quiet --output /dev/stdout >>" + log, 0,
         3 + 4},
        {blockhost + " run " + module + " --stop 0.002 --quiet --output /dev/stderr 2>>" + log, 0,
         3 + 4},
        {blockhost + " run " + module + " --stop 0.002 --quiet --output /dev/fd/5 5>>" + log, 0,
         3 + 4},
        {blockhost + " run " + module + " --stop 0.002 --quiet --output /dev/stdout | cat >>" + log,
         0, 3 + 4},
        {blockhost + " bode " + module + " --points 3 --output /dev/fd/5 5>>" + log, 0, 3 + 4},
        {blockhost + " check " + module + " --only exports --junit /dev/stdout >>" + log, 0, 0},
        {blockhost + " check " + module + " --only exports --junit - >>" + log, 0, 0},
        {blockhost + " run " + module + " --stop 0.002 --quiet --plot /dev/stdout >>" + log, 2, 3},
        {blockhost + " run " + module + " --stop 0.002 --quiet --output /dev/fd/7", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        writeFile(dir_ / "log", "1\n2\n3\n");
        // The command's own redirections come after the group's and win.
        const int raw = std::system(("cd " + shellQuoted(dir_.string()) + " && { " + c.command +
                                     "; } 2>>" + shellQuoted((dir_ / "err.txt").string()))
                                        .c_str());
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << readFile(dir_ / "err.txt");
        const std::string text = readFile(dir_ / "log");
        EXPECT_EQ(text.substr(0, 6), "1\n2\n3\n");
        if (c.logLines != 0) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                      c.logLines)
                << text;
        } else {
            EXPECT_NE(text.find("<testsuites>"), std::string::npos) << text;
            EXPECT_EQ(text.find("PASS"), std::string::npos) << "check lines in the report";
        }
    }
}

// gnuplot that fails says why on its standard error, around an echo of the
// script and a caret: its reason is folded into the one line that says the
// picture could not be drawn, and nothing of it reaches the user beside it.
TEST_F(Hostile, WhatAFailingGnuplotSaysIsFoldedIntoOneLine) {
    struct Case {
        std::string says;     // what the stand-in gnuplot writes to standard error
        std::string lineEnds; // how blockhost's one line ends
    };
    const std::vector<Case> cases = {
        {"gnuplot> set output 'x'\n                    ^\n         line 3: cannot open file; "
         "output not changed\nsystem error: No such file or directory\n",
         "exited with status 1: gnuplot says: cannot open file; output not changed\n"},
        {"\n  Could not find a terminal \x1b[31mnamed\n",
         "exited with status 1: gnuplot says: "
         "Could not find a terminal \\x1b[31mnamed\n"},
        {"", "exited with status 1\n"},
    };
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineEnds);
        writeFile(dir_ / "says.txt", c.says);
        writeFile(bin / "gnuplot", "#!/bin/sh\ncat >/dev/null\ncat '" +
                                       (dir_ / "says.txt").string() + "' >&2\nexit 1\n");
        fs::permissions(bin / "gnuplot", fs::perms::owner_all);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"run", MODULE_PATH, "--quiet", "--stop", "0.01", "--plot",
                                       "p.svg", "--output", "kept.csv"},
              std::vector<std::string>{"bode", MODULE_PATH, "--plot", "p.svg", "--output",
                                       "kept.csv"}}) {
            SCOPED_TRACE(arguments[0]);
            fs::remove(dir_ / "kept.csv");
            const Ended drawn = blockhost(arguments, {path});
            EXPECT_EQ(drawn.status, 2);
            const std::string lead = "blockhost " + arguments[0] +
                                     ": cannot draw 'p.svg': " + (bin / "gnuplot").string() + " ";
            EXPECT_EQ(drawn.err.rfind(lead, 0), 0u) << drawn.err;
            EXPECT_TRUE(drawn.err.ends_with(c.lineEnds)) << drawn.err;
            EXPECT_EQ(std::count(drawn.err.begin(), drawn.err.end(), '\n'), 1) << drawn.err;
            EXPECT_FALSE(fs::exists(dir_ / "p.svg"));
            EXPECT_TRUE(fs::exists(dir_ / "kept.csv")) << "the other output was discarded";
        }
    }
}

// ---- Standard streams that cannot be written -----------------------------------

// A standard error that takes nothing (a full disk) ends no command early: each
// ends with the status its work earned, and its output files are in place.
TEST_F(Hostile, AnUnwritableStandardErrorKeepsEveryStatusAndOutput) {
    stderrTo_ = "/dev/full";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* output; // the file it must have written, if any
    };
    const std::vector<Case> cases = {
        {{"run", MODULE_PATH, "--stop", "0.1", "--output", "run.csv"}, 0, "run.csv"},
        {{"run", MODULE_PATH, "--stop", "0.01", "--trace", "--progress", "--output", "t.csv"},
         0,
         "t.csv"},
        {{"run", MODULE_PATH, "--stop", "0.1", "--step", "0.01", "--output", "no.csv"}, 1, nullptr},
        {{"run", MODULE_PATH, "--stpo", "1"}, 2, nullptr},
        {{"info", MODULE_PATH}, 0, nullptr},
        {{"linearize", MODULE_PATH}, 0, nullptr},
        {{"bode", MODULE_PATH, "--output", "bode.csv"}, 0, "bode.csv"},
        {{"check", MODULE_PATH, "--only", "exports", "--junit", "r.xml"}, 0, "r.xml"},
        {{"sizes", MODULE_PATH}, 0, nullptr},
        {{"help", "nosuch"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        const Ended ended = blockhost(c.arguments);
        ASSERT_TRUE(ended.ended);
        EXPECT_EQ(ended.status, c.status);
        if (c.output != nullptr) {
            EXPECT_TRUE(fs::exists(dir_ / c.output));
        }
    }
    const std::string csv = readFile(dir_ / "run.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 102);
}

// Asking before the run whether the picture can be written never opens,
// makes or removes the picture itself: another run may be putting its own
// picture there at that moment. What the pre-check makes is a file of its own
// beside it. The run here fails at its start, after the pre-check, so nothing
// else would touch the picture.
TEST_F(Hostile, ThePlotPreCheckNeverTouchesThePicture) {
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "an existing picture" : "no picture yet");
        fs::remove(dir_ / "p.svg");
        if (exists) {
            writeFile(dir_ / "p.svg", "kept\n");
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(),
                                      IN_CREATE | IN_OPEN | IN_DELETE | IN_MOVED_TO | IN_MODIFY),
                  0);
        const Ended run = blockhost(
            {"run", MODULE_PATH, "--quiet", "--stop", "0.1", "--step", "0.01", "--plot", "p.svg"});
        EXPECT_EQ(run.status, 1) << run.err;
        alignas(inotify_event) char buffer[1 << 16];
        std::vector<std::string> touched;
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == "p.svg") {
                    touched.push_back(std::to_string(event->mask));
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        EXPECT_TRUE(touched.empty())
            << "events on the picture: " << ::testing::PrintToString(touched);
        EXPECT_EQ(fs::exists(dir_ / "p.svg"), exists);
        if (exists) {
            EXPECT_EQ(readFile(dir_ / "p.svg"), "kept\n");
        }
    }
}

// ---- A block that ends the process from inside its call ---------------------

// A crash inside the block prints one line naming the command, the call in
// progress and the simulation time, and ends with the signal's own status; a
// module that calls exit gets the same line, its temporary file is removed and
// the status is 1. The old output stays as it was either way.
TEST_F(Hostile, ACrashOrAnExitInsideTheBlockIsOneLineNamingTheCall) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        std::string line;
    };
    const std::string run = "blockhost run: ";
    const std::vector<std::string> runArgs = {"run",  FAULT_WRAPPER_PATH, "--quiet", "--stop",
                                              "0.01", "--output",         "out.csv"};
    const std::vector<Case> cases = {
        {runArgs,
         {"FAULT_FLAG=104", "FAULT_KIND=segfault", "FAULT_CALL=5"},
         128 + SIGSEGV,
         run + "the process crashed (SIGSEGV, a segmentation fault) in flag 104 (mdlOutputs) at "
               "t = 0.005\n"},
        {runArgs,
         {"FAULT_FLAG=106", "FAULT_KIND=segfault", "FAULT_CALL=5"},
         128 + SIGSEGV,
         run + "the process crashed (SIGSEGV, a segmentation fault) in flag 106 (mdlDerivatives) "
               "at t = 0.0015\n"},
        {runArgs,
         {"FAULT_FLAG=117", "FAULT_KIND=abort"},
         128 + SIGABRT,
         run + "the process aborted (SIGABRT) in flag 117 (mdlStart) at t = 0\n"},
        {runArgs,
         {"FAULT_FLAG=104", "FAULT_KIND=stack-overflow", "FAULT_CALL=3"},
         128 + SIGSEGV,
         run + "the process crashed (SIGSEGV, a segmentation fault) in flag 104 (mdlOutputs) at "
               "t = 0.003\n"},
        {runArgs,
         {"FAULT_FLAG=104", "FAULT_KIND=exit0", "FAULT_CALL=7"},
         1,
         run + "the module called exit in flag 104 (mdlOutputs) at t = 0.007\n"},
        {runArgs,
         {"FAULT_FLAG=0", "FAULT_KIND=exit0"},
         1,
         run + "the module called exit in flag 0 (first call) at t = 0\n"},
        {{"info", FAULT_WRAPPER_PATH},
         {"FAULT_FLAG=104", "FAULT_KIND=segfault"},
         128 + SIGSEGV,
         "blockhost info: the process crashed (SIGSEGV, a segmentation fault) in flag 104 "
         "(mdlOutputs) at t = 0\n"},
        {{"info", FAULT_WRAPPER_PATH},
         {"FAULT_FLAG=107", "FAULT_KIND=exit0"},
         1,
         "blockhost info: the module called exit in flag 107 (mdlTerminate) at t = 0\n"},
        {{"linearize", FAULT_WRAPPER_PATH, "--time", "2"},
         {"FAULT_FLAG=106", "FAULT_KIND=segfault"},
         128 + SIGSEGV,
         "blockhost linearize: the process crashed (SIGSEGV, a segmentation fault) in flag 106 "
         "(mdlDerivatives) at t = 2\n"},
        {{"bode", FAULT_WRAPPER_PATH},
         {"FAULT_FLAG=104", "FAULT_KIND=exit0"},
         1,
         "blockhost bode: the module called exit in flag 104 (mdlOutputs) at t = 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(dir_ / "out.csv", "old\n");
        const Ended ended = blockhost(c.arguments, c.environment);
        ASSERT_TRUE(ended.ended);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_EQ(ended.err, c.line);
        EXPECT_EQ(readFile(dir_ / "out.csv"), "old\n");
        const std::vector<std::string> left = namesInFolder();
        const auto temporaries = std::count_if(left.begin(), left.end(), [](const std::string& n) {
            return n.rfind("out.csv~", 0) == 0;
        });
        // A crash leaves its temporary, for the next run to the target to remove.
        EXPECT_EQ(temporaries, c.status == 1 || c.arguments[0] != "run" ? 0 : 1)
            << ::testing::PrintToString(left);
        for (const std::string& name : left) {
            if (name.rfind("out.csv~", 0) == 0) {
                fs::remove(dir_ / name);
            }
        }
    }
}

// ---- Temporary files ----------------------------------------------------------

// A run killed outright leaves its temporary file; the next run to the same
// target removes it, but never the file of a run still going.
TEST_F(Hostile, TheNextRunRemovesTemporaryFilesOfKilledRunsOnly) {
    const std::vector<std::string> longRun = {"run",    MODULE_PATH, "--input",  "sine",
                                              "--stop", "1e6",       "--output", "out.csv"};
    const pid_t killed = start(longRun);
    ASSERT_TRUE(waitForText(dir_ / "err.txt", "solver"));
    ::kill(killed, SIGKILL);
    EXPECT_EQ(finish(killed).status, 128 + SIGKILL);
    ASSERT_EQ(namesInFolder().size(), 3u); // out.txt, err.txt and the killed run's file

    fs::remove(dir_ / "err.txt"); // so that the next line waited for is the next run's
    const pid_t going = start(longRun);
    ASSERT_TRUE(waitForText(dir_ / "err.txt", "solver"));
    const std::vector<std::string> whileGoing = namesInFolder();
    const std::vector<std::string> shortRun = {"run",  MODULE_PATH, "--quiet", "--stop",
                                               "0.01", "--output",  "out.csv"};
    // Another run's output in the same folder, with its own streams.
    std::vector<char*> argv{const_cast<char*>(BLOCKHOST_PATH)};
    for (const std::string& argument : shortRun) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t next = ::fork();
    if (next == 0) {
        if (::chdir(dir_.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(BLOCKHOST_PATH, argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(next, &raw, 0);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    // Left: the streams, the going run's file and the next run's output.
    std::vector<std::string> left = namesInFolder();
    EXPECT_EQ(left.size(), 4u) << ::testing::PrintToString(left);
    EXPECT_EQ(std::count(left.begin(), left.end(), "out.csv"), 1);
    std::size_t temporaries = 0;
    for (const std::string& name : left) {
        if (name.rfind("out.csv~", 0) == 0) {
            ++temporaries;
            // The going run's: it was there before the next run began.
            EXPECT_NE(std::find(whileGoing.begin(), whileGoing.end(), name), whileGoing.end());
        }
    }
    EXPECT_EQ(temporaries, 1u);
    ::kill(going, SIGINT);
    EXPECT_EQ(finish(going).status, 130);
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"err.txt", "out.csv", "out.txt"}));
}

} // namespace
