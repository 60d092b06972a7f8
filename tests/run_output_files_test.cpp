// What blockhost run leaves on disk when an output cannot be finished, holds
// values a picture cannot show, or is named through a link.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string err;
};

// Runs `shell` (a shell's command line that runs "$BLOCKHOST") in `dir`,
// standard output thrown away, standard error kept.
Ran inDir(const fs::path& dir, const std::string& shell) {
    const std::string command = "cd '" + dir.string() + "' && BLOCKHOST='" + BLOCKHOST +
                                "' && MODULE='" + ZAVIK + "' && " + shell + " >/dev/null 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "err.txt")};
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class RunOutputFiles : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = scratchDir("output_files"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A full disk, as a file size limit that any user may set: gnuplot's writes
// fail and it still exits 0. The picture is not committed (the old one stays,
// no temporary file is left) and the run ends with status 2; the CSV, which
// fits, is committed all the same.
TEST_F(RunOutputFiles, APictureCutShortIsNotCommittedAndTheCsvStays) {
    for (const char* picture : {"p.svg", "p.png"}) {
        SCOPED_TRACE(picture);
        writeFile(dir_ / picture, "kept\n");
        writeFile(dir_ / "o.csv", "kept\n");
        // 4 blocks: 2 KiB in a POSIX shell, 4 KiB in bash; pictures are larger.
        const Ran r = inDir(dir_, std::string("ulimit -f 4 && trap '' XFSZ && \"$BLOCKHOST\" run "
                                              "\"$MODULE\" --quiet --stop 0.01 --output o.csv "
                                              "--plot ") +
                                      picture);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(std::string("cannot draw '") + picture + "': the "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir_ / picture), "kept\n");
        EXPECT_EQ(lineCount(readFile(dir_ / "o.csv")), 12u); // the header and 11 samples
        EXPECT_EQ(filesIn(dir_), (std::set<std::string>{"err.txt", "o.csv", picture}));
        fs::remove(dir_ / picture);
    }
}

// An infinite value with --allow-nonfinite is a gap in the picture, not the
// end of the run: both the CSV, infinities included, and the picture are there.
TEST_F(RunOutputFiles, NonFiniteValuesAreDrawnAsGaps) {
    const Ran r = inDir(dir_, "\"$BLOCKHOST\" run \"$MODULE\" --quiet --input ramp:1e308 "
                              "--allow-nonfinite --stop 0.5 --output o.csv --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string csv = readFile(dir_ / "o.csv");
    EXPECT_EQ(lineCount(csv), 502u);
    EXPECT_NE(csv.find(",inf,"), std::string::npos);
    const std::string svg = readFile(dir_ / "p.svg");
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// A link is written through to the file it names, whether that file exists or
// not, across a chain of links; the links stay links. A chain that loops is
// refused before the run.
TEST_F(RunOutputFiles, LinksAreWrittenThroughToTheirTargets) {
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("sub/new.csv", dir_ / "dangling.csv");
    fs::create_symlink("dangling.csv", dir_ / "chain.csv");
    fs::create_symlink("../p.svg", dir_ / "sub" / "up.svg");
    const Ran r = inDir(dir_, "\"$BLOCKHOST\" run \"$MODULE\" --quiet --stop 0.01 --output "
                              "chain.csv --plot sub/up.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "chain.csv"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.csv"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "sub" / "up.svg"));
    EXPECT_EQ(lineCount(readFile(dir_ / "sub" / "new.csv")), 12u);
    EXPECT_NE(readFile(dir_ / "p.svg").find("</svg>"), std::string::npos);
    EXPECT_EQ(filesIn(dir_ / "sub"), (std::set<std::string>{"new.csv", "up.svg"}));

    fs::create_symlink("loop-b.csv", dir_ / "loop-a.csv");
    fs::create_symlink("loop-a.csv", dir_ / "loop-b.csv");
    fs::create_symlink("self.svg", dir_ / "self.svg");
    for (const char* option : {"--output loop-a.csv", "--plot self.svg"}) {
        const Ran loop = inDir(
            dir_, std::string("\"$BLOCKHOST\" run \"$MODULE\" --quiet --stop 0.01 ") + option);
        EXPECT_EQ(loop.status, 2) << option << "\n" << loop.err;
        EXPECT_EQ(lineCount(loop.err), 1u) << loop.err;
        EXPECT_NE(loop.err.find("symbolic links"), std::string::npos) << loop.err;
    }
}

} // namespace
