// Input signals: the built-in kinds, their parameter errors, and CSV tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "io/csv_input.h"
#include "record_fixture.h"
#include "run_support.h"

namespace {

// These tests cover the signals that feed a block's input: text such as "pulse:3,1,0.25" is turned
// into a signal by makeInputSignal(), and CSV files into tables by readInputTable(). They check
// values at single times, the messages thrown as InputError, and how a table is held or
// interpolated between its rows. Two tests bring in the step loop's view, one by simulating a
// whole run and one by imitating the loop's reuse of held values. Tests that need files make a
// scratch directory and remove it at their end.
constexpr double PI = std::numbers::pi;

TEST(InputSignals, KindsAtChosenTimes) {
    struct Case {
        const char* signal;
        double t;
        double expected;
    };
    // Edges belong to the new value: the step is already 2 at exactly 0.5, and the pulse, 0.25
    // wide in a period of 1, is already 0 at 0.25 and high again at 1.1. For the chirp 1,3,2 the
    // phase after its 2 seconds is 1*2 + 0.5*4 = 4 turns, to which 0.1 s at the final frequency 3
    // adds 0.3.
    const Case cases[] = {
        {"step", 0.0, 1.0},
        {"step", -0.001, 0.0},
        {"step:2,0.5", 0.49, 0.0},
        {"step:2,0.5", 0.5, 2.0},
        {"pulse:3,1,0.25", 0.1, 3.0},
        {"pulse:3,1,0.25", 0.25, 0.0},
        {"pulse:3,1,0.25", 1.1, 3.0},
        {"sine:2,1,0", 0.25, 2.0},
        {"sine:1,2,0.5", 0.1, std::sin(2 * PI * 2 * 0.1 + 0.5)},
        {"ramp:3,1", 0.5, 0.0},
        {"ramp:3,1", 2.0, 3.0},
        // Phase 2*pi*(f0*t + (f1 - f0)/(2*duration)*t^2), then f1 beyond the duration.
        {"chirp:1,3,2", 0.5, std::sin(2 * PI * (0.5 + 0.5 * 0.25))},
        {"chirp:1,3,2", 2.1, std::sin(2 * PI * (4.0 + 3 * 0.1))},
        {"constant:-4.5", 7.0, -4.5},
        {"constant", 0.0, 1.0},
        // Kinds are read in any case.
        {"Step:2,0.5", 0.5, 2.0},
        {"SINE:2,1,0", 0.25, 2.0},
    };
    for (const Case& c : cases) {
        const auto signal = makeInputSignal(c.signal);
        // The tolerance absorbs rounding in the sines, whose phases may be computed in another
        // order than the expected values.
        EXPECT_NEAR(signal->at(c.t), c.expected, 1e-12) << c.signal << " at " << c.t;
    }
}

TEST(InputSignals, BadSignalsAreRefusedWithAReason) {
    struct Case {
        const char* signal;
        const char* messagePart;
    };
    // Parameters are counted from 1 in the messages. A trailing comma, as in "ramp:1,", makes an
    // empty second parameter and not a missing one, and a pulse of width 2 doesn't fit its period
    // of 1.
    const Case cases[] = {
        {"square", "unknown input 'square'"},
        {"stpe", "unknown input 'stpe' (did you mean 'step'?)"},
        {"step:1,2,3", "at most 2 parameters"},
        {"sine:abc", "parameter 1 of input 'sine' is 'abc'"},
        {"ramp:1,", "parameter 2 of input 'ramp' is ''"},
        {"constant:nan", "not a finite number"},
        {"pulse:1,1,2", "pulse width"},
        {"pulse:1,0,0", "pulse period"},
        {"chirp:1,2,0", "chirp duration"},
        {"csv:", "needs a file"},
        {"step:1e400", "parameter 1 of input 'step' is '1e400', out of the range of a double"},
        {"sine:1,\x01", "parameter 2 of input 'sine' is '\\x01', not a finite number"},
    };
    for (const Case& c : cases) {
        try {
            makeInputSignal(c.signal);
            // Reached only when nothing was thrown. An exception of another type isn't caught here
            // and fails the test as well.
            ADD_FAILURE() << c.signal << " was accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos)
                << c.signal << ": " << e.what();
        }
    }
}

// Reads a table that must be refused, expecting `messagePart` in the message
// (after the file's name when it starts with ':': FILE:LINE: ...); returns the
// message, empty when the table was accepted.
std::string refusal(const std::filesystem::path& path, const std::string& messagePart) {
    // A part starting with ':' gets the path put before it, so ":5: time" is looked for as the
    // full "FILE:5: time"; other parts may stand anywhere in the message.
    const std::string expected = messagePart[0] == ':' ? path.string() + messagePart : messagePart;
    try {
        readInputTable(path.string());
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
            << path.filename() << ": " << e.what();
        return e.what();
    }
    // Records the failure without ending the test, so the remaining tables are still tried.
    ADD_FAILURE() << path.filename() << " was accepted";
    return {};
}

TEST(CsvInput, ErrorsNameTheFileAndLine) {
    const auto dir = scratchDir("csv_errors");
    struct Case {
        const char* name;
        const char* text; // null: no such file
        const char* messagePart;
    };
    const Case cases[] = {
        {"missing.csv", nullptr, "cannot read input file"},
        {"empty.csv", "", "the file is empty"},
        {"header.csv", "t,value\n0,1\n", ":1: the header must name the columns time and u"},
        {"back.csv", "time,u\n0,1\n1,2\n\n0.5,3\n", ":5: time 0.5 goes backwards"},
        {"rows.csv", "time,u\n\n", "no rows after the header"},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        // A null text leaves the file unwritten, which is the case of a missing input; an empty
        // text does create a file, with nothing in it.
        if (c.text != nullptr) {
            writeFile(path, c.text);
        }
        const std::string message = refusal(path, c.messagePart);
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    }
    std::filesystem::remove_all(dir);
}

// The tables people write: separators, comments, quotes, time columns by
// another name, and the cells that cannot be read, each with its values or
// its whole message (after "FILE").
TEST(CsvInput, TablesAsPeopleWriteThem) {
    const auto dir = scratchDir("csv_forms");
    struct Case {
        // Names the case in failure messages; it has no part in the check itself.
        const char* form;
        std::string text;
        std::vector<double> time, value; // empty: refused
        // For an accepted table this is the note it must carry, empty if there is none; for a
        // refused one it is the complete message after the path.
        std::string says;                // the message after FILE, or the table's note
        CsvSeparator separator = CsvSeparator::Detect;
    };
    // The NUL case gives its length, 11, because a string built from a plain literal would end at
    // the NUL. The "2" after it is added separately, since "\x002" would be read as one escape. In
    // the decimal comma case the semicolon is the separator, so '0,5' arrives as a single cell and
    // the message can say what is wrong with it.
    const std::vector<Case> cases = {
        {"commas", "time,u\n0,1\n0.5,2\n", {0, 0.5}, {1, 2}, ""},
        {"semicolons", "time;u\n0;1\n0.5;-2\n", {0, 0.5}, {1, -2}, ""},
        {"tabs", "time\tu\n0\t1\n0.5\t2\n", {0, 0.5}, {1, 2}, ""},
        {"tabs with spaces", "time \t u\n 0 \t 1 \n", {0}, {1}, ""},
        {"separator named", "time;u\n0;1\n", {0}, {1}, "", CsvSeparator::Semicolon},
        {"comments anywhere",
         "# from the bench\ntime,u\n# start\n0,1\n  # held\n1,2\n",
         {0, 1},
         {1, 2},
         ""},
        {"blank lines", "\n\ntime,u\n\n0,1\n \t\n1,2\n\n\n", {0, 1}, {1, 2}, ""},
        {"quoted cells", "\"time\",\"u\"\n\"0\",\"1.5\"\n\"1\", \"-2\" \n", {0, 1}, {1.5, -2}, ""},
        {"quoted separators", "\"time\";\"u\";\"a;b;c\"\n0;1;x\n", {0}, {1}, ""},
        {"quote in a header cell", "time,\"u\",\"say \"\"hi\"\"\"\n0,1,x\n", {0}, {1}, ""},
        {"t", "t,u\n0,1\n", {0}, {1}, ""},
        {"Time [s]", "Time [s],u (V)\n0,1\n", {0}, {1}, ""},
        {"TIME (s)", "u;TIME (s)\n1;0\n2;3\n", {0, 3}, {1, 2}, ""},
        {"first column as time",
         "seconds,u\n0,1\n2,3\n",
         {0, 2},
         {1, 3},
         ": no column is named time, so the first column, 'seconds', is taken as time"},
        {"BOM and CRLF", "\xEF\xBB\xBFTime,U\r\n0,1\r\n1,2\r\n", {0, 1}, {1, 2}, ""},
        {"extra columns", "note,time,u,y\na,0,1,9\nb,1,2,9\n", {0, 1}, {1, 2}, ""},
        {"leading +", "time,u\n+0,+1e3\n", {0}, {1000}, ""},
        {"empty cell",
         "time,u\n0,1\n1,\n",
         {},
         {},
         ":3: column 2 (u) is empty; the row reads '1,'"},
        {"empty quoted time",
         "Time [s];u\n\"\";1\n",
         {},
         {},
         ":2: column 1 (Time [s]) is empty; the row reads '\"\";1'"},
        {"word",
         "time,u\n0,1\n1,abc,x\n",
         {},
         {},
         ":3: column 2 (u) holds 'abc', which is not a number; the row reads '1,abc,x'"},
        {"decimal comma",
         "time;u\n0;0,5\n",
         {},
         {},
         ":2: column 2 (u) holds '0,5', which is not a number (write the decimal point as "
         "'.'); the row reads '0;0,5'"},
        {"nan",
         "time,u\nnan,1\n",
         {},
         {},
         ":2: column 1 (time) holds 'nan', which is not a finite number; the row reads "
         "'nan,1'"},
        {"inf",
         "time,u\n0,-inf\n",
         {},
         {},
         ":2: column 2 (u) holds '-inf', which is not a finite number; the row reads '0,-inf'"},
        {"short row",
         "time,u\n0,1\n# a comment is no row\n1\n",
         {},
         {},
         ":4: the row has 1 cell where the header needs 2 (time in column 1, u in column 2); "
         "it reads '1'"},
        {"open quote", "time,u\n0,\"1\n", {}, {}, ":2: a quote is not closed on its line: '0,\"1'"},
        {"no header",
         "0,1\n1,2\n",
         {},
         {},
         ":1: the header must name the columns time and u (for example time,u), but it reads "
         "'0,1'; the first line is a row, and a header must come before it"},
        {"wrong separator named",
         "time,u\n0,1\n",
         {},
         {},
         ":1: the header must name the columns time and u (for example time,u), but it reads "
         "'time,u'; --csv-separator asks for semicolons, but the header uses commas",
         CsvSeparator::Semicolon},
        {"only u, first",
         "u,value\n1,2\n",
         {},
         {},
         ":1: no column is named time (time, t or Time [s]), and the first column, which would "
         "be taken as time, is u: 'u,value'"},
        {"comments only",
         "# nothing yet\n\n",
         {},
         {},
         ": the file holds comment and blank lines only; its first other line must be the "
         "header time,u"},
        {"NUL byte",
         std::string("time,u\n0,1\x00", 11) + "2\n",
         {},
         {},
         ":2: the line holds a NUL byte, so this is no text file: '0,1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // The cases share one file name, and each overwrites the table before it.
        const auto path = dir / "table.csv";
        writeFile(path, c.text);
        // No expected times means the table must be refused; an accepted one here has at least one
        // row.
        if (c.time.empty()) {
            try {
                readInputTable(path.string(), c.separator);
                ADD_FAILURE() << "accepted";
            } catch (const InputError& e) {
                // The whole message is compared, so a change of wording shows up here, unlike in
                // refusal(), which looks for a part.
                EXPECT_EQ(e.what(), path.string() + c.says);
            }
            continue;
        }
        try {
            const InputTable table = readInputTable(path.string(), c.separator);
            EXPECT_EQ(table.time, c.time);
            EXPECT_EQ(table.value, c.value);
            // The note starts with the path, like an error, but the table is still delivered.
            EXPECT_EQ(table.note, c.says.empty() ? "" : path.string() + c.says);
        } catch (const InputError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // A separator can be given by name, in capitals too, or as the character itself; an unknown
    // name gives no value instead of an exception.
    EXPECT_EQ(csvSeparatorNamed("TAB"), CsvSeparator::Tab);
    EXPECT_EQ(csvSeparatorNamed(";"), CsvSeparator::Semicolon);
    EXPECT_EQ(csvSeparatorNamed("pipe"), std::nullopt);
    std::filesystem::remove_all(dir);
}

// Edges that fall on a step switch at that step, however the step's time and
// the edge's time round: the samples follow whole step counts.
TEST(InputSignals, EdgesLandOnTheirStep) {
    const auto dir = scratchDir("edges");
    writeFile(dir / "u.csv", "time,u\n0,0\n0.34,1\n");
    struct Case {
        std::string signal;
        double start;
        double stop;
        // The expected level is worked out in whole steps, free of the rounding this test is
        // about. The lambdas capture nothing, so they fit a plain function pointer.
        bool (*high)(std::int64_t n); // at step n
    };
    // With a step of 0.001, a period of 0.2 is 200 steps and a width of 0.1 is 100. A run from 0.1
    // starts 100 steps into the period, hence n + 100. An edge at 0.34 seen from 0.1 falls on step
    // (0.34 - 0.1) / 0.001 = 240, for the step signal and the table alike.
    const Case cases[] = {
        {"pulse:1,0.2,0.1", 0.0, 10.0, [](std::int64_t n) { return n % 200 < 100; }},
        {"pulse:1,0.2,0.1", 0.1, 10.0, [](std::int64_t n) { return (n + 100) % 200 < 100; }},
        {"pulse:1,0.003,0.001", 0.0, 3.0, [](std::int64_t n) { return n % 3 < 1; }},
        // As wide as its period, however short: it never falls.
        {"pulse:1,1e-300,1e-300", 0.0, 1.0, [](std::int64_t) { return true; }},
        {"pulse:1,0.0004,0.0004", 0.1, 1.0, [](std::int64_t) { return true; }},
        {"step:1,0.34", 0.1, 1.0, [](std::int64_t n) { return n >= 240; }},
        {"csv:" + (dir / "u.csv").string(), 0.1, 1.0, [](std::int64_t n) { return n >= 240; }},
    };
    for (const Case& c : cases) {
        const auto input = makeInputSignal(c.signal);
        RunSettings settings = settingsWith("euler", 0.001, c.stop);
        settings.start = c.start;
        // The signal is passed as a bare pointer, so `input` has to outlive the run.
        const RunResult r = simulate(ZAVIK, settings, input.get());
        ASSERT_EQ(r.outcome.status, RunStatus::Completed) << r.outcome.message;
        const std::size_t u = r.samples.column("u");
        // Mismatches are counted and only the first step is kept, so one wrong edge gives a single
        // message instead of thousands.
        std::size_t wrong = 0;
        std::int64_t first = -1;
        for (std::size_t n = 0; n < r.samples.rows(); ++n) {
            // An exact comparison will do, because these signals only take the values 0 and 1.
            const bool high = r.samples.at(n, u) == 1.0;
            if (high != c.high(static_cast<std::int64_t>(n))) {
                ++wrong;
                first = first < 0 ? static_cast<std::int64_t>(n) : first;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.signal << " from " << c.start << ", first at step " << first;
    }
    std::filesystem::remove_all(dir);
}

// The step loop samples a signal again only once the value it holds runs out:
// the held value must be the signal's own at every step, edges included.
TEST(InputSignals, HeldValuesAreTheSignalsOwnAtEveryStep) {
    const auto dir = scratchDir("held");
    // Rows on a step, off it, and a jump (a repeated time).
    writeFile(dir / "u.csv", "time,u\n0,0\n0.34,1\n0.3457,3\n0.5,-2\n0.5,7\n0.8,1\n");
    const std::string table = "csv:" + (dir / "u.csv").string();
    struct Case {
        std::string signal;
        Interpolation interpolation = Interpolation::Hold;
    };
    // Steps, pulses and held rows stay constant for a while, whereas a ramp, sine, chirp or
    // interpolated table changes between steps, so long and very short holds are both covered.
    const Case cases[] = {
        {"step:2,0.34"},  {"step:-1,0"},  {"ramp:3,0.2"},
        {"constant:4.5"}, {"sine:1,3,0"}, {"pulse:1,0.2,0.1"},
        {"chirp:1,3,2"},  {table},        {table, Interpolation::Linear},
    };
    for (const Case& c : cases) {
        // The start at -0.0005 puts the step times half a step away from the edges at 0 and 0.34,
        // and begins before time zero.
        for (const double start : {0.0, 0.1, -0.0005}) {
            const auto signal = makeInputSignal(c.signal, c.interpolation);
            const double h = 0.001;
            // Has to come before the first sample: it gives the signal the run's start and step,
            // by which edges are tied to whole steps.
            signal->alignTo(start, h);
            // A hold that ended at minus infinity forces a fresh sample at step 0, whatever the
            // start time.
            InputSignal::Held held{0.0, -std::numeric_limits<double>::infinity()};
            for (std::int64_t n = 0; n <= 1000; ++n) {
                // Calculated from the step number and not by adding h repeatedly, which would let
                // rounding errors pile up over 1000 steps.
                const double t = start + static_cast<double>(n) * h;
                // `until` is exclusive: the held value may no longer be used at that time itself.
                if (t >= held.until) {
                    held = signal->heldFrom(t);
                    // Equality is allowed. A signal that changes all the time can return `until`
                    // equal to t, which makes the next step sample again; a time before t would
                    // mean a hold that had already run out.
                    ASSERT_GE(held.until, t) << c.signal;
                }
                // Comparing the bits is stricter than ==, which takes 0 and -0 as equal.
                ASSERT_EQ(bitsOf(held.value), bitsOf(signal->at(t)))
                    << c.signal << " from " << start << " at step " << n;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// What a file can hold that must neither exhaust memory nor garble a message.
TEST(CsvInput, LongLinesOddCellsAndDirectories) {
    const auto dir = scratchDir("csv_limits");
    struct Case {
        const char* name;
        std::string text;
        std::string messagePart; // after FILE when it starts with ':'
    };
    const std::string longCell(100, 'z');
    // long.csv has a line one character above the limit of 1 MiB, and the long header shows that
    // even a line of spaces is bounded. A number too small for a double, -1e-400, is refused like
    // one too large and not rounded to zero. Of the 100 characters in cut.csv the message keeps
    // 40, and a control character appears as \x1a.
    const Case cases[] = {
        {"long.csv", "time,u\n0,1\n" + std::string(1024 * 1024 + 1, '1'),
         ":3: the line is longer than 1 MiB"},
        {"longheader.csv", std::string(2 * 1024 * 1024, ' '), ":1: the line is longer than 1 MiB"},
        {"range.csv", "time,u\n0,1e400\n",
         ":2: column 2 (u) holds '1e400', which is out of the range of a double"},
        {"tiny.csv", "time,u\n-1e-400,0\n", ":2: column 1 (time) holds '-1e-400', which is out of"},
        {"cut.csv", "time,u\n0," + longCell + "\n",
         ":2: column 2 (u) holds '" + longCell.substr(0, 40) + "...', which is not a number"},
        {"control.csv", "time,u\n0,1\x1a\n\n",
         ":2: column 2 (u) holds '1\\x1a', which is not a number; the row reads '0,1\\x1a'"},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        writeFile(path, c.text);
        // The returned message isn't needed, as refusal() has already checked it.
        refusal(path, c.messagePart);
    }
    try {
        readInputTable(dir.string());
        ADD_FAILURE() << "a directory was accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("it is a directory"), std::string::npos) << e.what();
    }
    // A reader that first collected the whole line would never come back from this device; it has
    // to give up once the limit is passed.
    if (std::filesystem::exists("/dev/zero")) { // endless, and no line end in it
        // The inner catch checks the message and throws the same exception on, so that
        // EXPECT_THROW can still check its type.
        EXPECT_THROW(
            try { readInputTable("/dev/zero"); } catch (const InputError& e) {
                EXPECT_NE(std::string(e.what()).find("/dev/zero:1: the line is longer"),
                          std::string::npos)
                    << e.what();
                throw;
            },
            InputError);
    }
    // A header in quotes, as spreadsheets write it.
    writeFile(dir / "quoted.csv", "\"time\",\"u\"\n0,1\n1,2\n");
    const InputTable table = readInputTable((dir / "quoted.csv").string());
    EXPECT_EQ(table.value, (std::vector<double>{1.0, 2.0}));
    std::filesystem::remove_all(dir);
}

// A repeated time is a jump; the end values hold outside the table.
TEST(CsvInput, HoldAgainstLinearInterpolation) {
    // Tries both ways of reading between rows on one table, so the two columns of expected values
    // can be compared directly.
    const auto dir = scratchDir("csv_interp");
    const auto path = dir / "u.csv";
    // Windows line ends, spaces around cells and a third column of text are mixed in; none of them
    // may affect the numbers.
    writeFile(path, "time,u,note\r\n0,0,a\r\n1,10,b\r\n1,20,c\r\n 2 , 0 ,d\r\n");
    const InputTable table = readInputTable(path.string());
    struct Case {
        double t, hold, linear;
    };
    // At t = 1 the later of the two rows counts, so both ways give 20. Just before it, at 0.999,
    // holding still gives 0 while the line from 0 to 10 has reached 9.99. At 1.5 the line from 20
    // down to 0 is at 10.
    const Case cases[] = {
        {-1.0, 0.0, 0.0},  {0.0, 0.0, 0.0},   {0.5, 0.0, 5.0}, {0.999, 0.0, 9.99},
        {1.0, 20.0, 20.0}, {1.5, 20.0, 10.0}, {2.0, 0.0, 0.0}, {3.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(holdValue(table, c.t), c.hold) << c.t;
        EXPECT_NEAR(linearValue(table, c.t), c.linear, 1e-12) << c.t;
    }
    // The same table by way of the signal text, which shows that the chosen interpolation reaches
    // the signal: holding would give 0 at 0.5.
    const auto linear = makeInputSignal("csv:" + path.string(), Interpolation::Linear);
    EXPECT_DOUBLE_EQ(linear->at(0.5), 5.0);
    std::filesystem::remove_all(dir);
}

} // namespace
