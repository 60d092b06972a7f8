// Fuzzes blockhost's CSV input reader. The input bytes are the file; the last
// bytes also choose the separator (or its detection) and a few times at which
// the table is then read, held and interpolated.
//
// Every file must give a table or an InputError, nothing else. A table is
// never empty, its times never go backwards, all its cells are finite, and a
// value read from it lies between the values of the rows around the time asked.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "io/csv_input.h"
#include "io/input_signals.h"

namespace {

[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "csv input: %s\n", what.c_str());
    std::abort();
}

void removeScratchFile();

// The reader takes a path, so each input is written to a file of this process's own.
const std::string& scratchFile() {
    static const std::string path = "/tmp/csv_input_fuzzer_" + std::to_string(getpid()) + ".csv";
    // Registered after the path exists, so it runs before the path is destroyed.
    static const bool removedAtExit = std::atexit(removeScratchFile) == 0;
    (void)removedAtExit;
    return path;
}

void removeScratchFile() {
    std::remove(scratchFile().c_str());
}

void checkTable(const InputTable& table) {
    if (table.time.empty() || table.time.size() != table.value.size()) {
        violated("an empty or ragged table");
    }
    for (std::size_t i = 0; i < table.time.size(); ++i) {
        if (!std::isfinite(table.time[i]) || !std::isfinite(table.value[i])) {
            violated("a cell that is not finite");
        }
        if (i > 0 && table.time[i] < table.time[i - 1]) {
            violated("a time that goes backwards");
        }
    }
}

// The value read at t must lie between the values of the rows around t (the
// first or the last row alone before and after the table).
void checkRead(const InputTable& table, double t) {
    const std::size_t rows = table.time.size();
    const auto atOrBefore = static_cast<std::size_t>(
        std::upper_bound(table.time.begin(), table.time.end(), t) - table.time.begin());
    const std::size_t hi = std::min(atOrBefore, rows - 1);
    const std::size_t lo = atOrBefore == 0 || atOrBefore == rows ? hi : atOrBefore - 1;
    const double low = std::min(table.value[lo], table.value[hi]);
    const double high = std::max(table.value[lo], table.value[hi]);
    const double held = holdValue(table, t);
    const double linear = linearValue(table, t);
    if (!(held >= low && held <= high)) {
        violated("held value " + std::to_string(held) + " outside its rows");
    }
    if (!(linear >= low && linear <= high)) {
        violated("interpolated value " + std::to_string(linear) + " at t = " + std::to_string(t) +
                 " outside [" + std::to_string(low) + ", " + std::to_string(high) + "]");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const double probes[] = {in.ConsumeFloatingPoint<double>(),
                             in.ConsumeFloatingPointInRange<double>(-10.0, 10.0),
                             in.ConsumeProbability<double>()};
    const auto separator = static_cast<CsvSeparator>(in.ConsumeIntegralInRange<int>(0, 3));
    const std::string text = in.ConsumeRemainingBytesAsString();
    {
        std::ofstream file(scratchFile(), std::ios::binary | std::ios::trunc);
        file << text;
    }
    InputTable table;
    try {
        table = readInputTable(scratchFile(), separator);
    } catch (const InputError& e) {
        if (std::string(e.what()).find(scratchFile()) == std::string::npos) {
            violated(std::string("a message that does not name the file: ") + e.what());
        }
        return 0;
    }
    if (!table.note.empty() && table.note.find(scratchFile()) == std::string::npos) {
        violated("a note that does not name the file: " + table.note);
    }
    checkTable(table);
    for (const double t : probes) {
        checkRead(table, t);
    }
    checkRead(table, table.time.front());
    checkRead(table, table.time.back());
    return 0;
}
