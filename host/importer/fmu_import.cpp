// fmu_import: runs a Co-Simulation FMU of the block as an importer would, from
// its archive, under an input table, and writes what it sees.
//
//   fmu_import FMU --input u.csv [--step H] [--stop T] [--output out.csv] [--log]
//
// The archive is unpacked into a temporary folder (an entry whose name is
// absolute or steps out of the folder is refused); its model description
// gives the FMI version (2.0 or 3.0), the token and the default experiment
// (start, stop and step, which --step and --stop replace), and the binary of
// this build's platform (Linux, or Windows of this width) is loaded. At every
// communication point t = start + n*H the input u is set to the table's value
// held at t (the table as blockhost run --input csv:FILE reads it), the FMU
// steps to the next point, and y is read there. The output is CSV,
// time,u,y, one row per communication point from the start to the stop, in
// shortest round-trip form: for H = 0.001 the same rows as the first three
// columns of blockhost run's. The FMU's log goes to standard error when a call
// fails, or always with --log. Exits 1 when the FMU refuses a call, 2 for bad
// usage or an unreadable archive or input.
#include <CLI/CLI.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "importer/fmu_archive.h"
#include "importer/fmu_session.h"
#include "io/csv_input.h"
#include "io/input_error.h"
#include "io/replacing_file.h"
#include "platform/file_names.h"
#include "platform/wide_arguments.h"

namespace {

using namespace importer;

#if defined(_WIN32)
int processId() {
    return _getpid();
}
// The folder and file of the binary for this build's platform.
const char* binaryFolder(bool two) {
    return sizeof(void*) == 8 ? (two ? "win64" : "x86_64-windows")
                              : (two ? "win32" : "x86-windows");
}
constexpr const char* BINARY_SUFFIX = ".dll";
#else
int processId() {
    return getpid();
}
const char* binaryFolder(bool two) {
    return two ? "linux64" : "x86_64-linux";
}
constexpr const char* BINARY_SUFFIX = ".so";
#endif

std::string text(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A folder the run makes for itself in the temporary folder: a name that is
// there already (left by another run, or a link someone planted) is passed
// over, so nothing is unpacked into a folder someone else chose. Empty when
// none could be made.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        for (int n = 0; !error && n < 1000; ++n) {
            const std::filesystem::path candidate =
                base / ("fmu_import-" + std::to_string(processId()) + "-" + std::to_string(n));
            if (std::filesystem::create_directory(candidate, error)) {
                path = candidate;
                return;
            }
            error.clear();
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

void printLog(const Log& log) {
    for (const LogRecord& r : log.records) {
        std::fprintf(stderr, "fmu_import: [%s] %s\n", r.category.c_str(), r.message.c_str());
    }
}

int importMain(int argc, char** argv) {
    CLI::App app{"Runs a Co-Simulation FMU of the block under an input table"};
    // A path such as /tmp/u.csv is a path on every platform, not a Windows switch.
    app.allow_windows_style_options(false);
    std::string fmuPath, inputPath, outputPath;
    std::optional<double> step, stop;
    bool showLog = false;
    app.add_option("FMU", fmuPath, "the .fmu archive")->required();
    app.add_option("--input", inputPath, "CSV input table with columns time,u")->required();
    app.add_option("--step", step, "communication step (default: the description's)");
    app.add_option("--stop", stop, "stop time (default: the description's)");
    app.add_option("--output", outputPath, "CSV output (default: standard output)");
    app.add_flag("--log", showLog, "show the FMU's log (shown anyway when a call fails)");
    CLI11_PARSE(app, argc, argv);

    InputTable table;
    try {
        table = readInputTable(inputPath);
    } catch (const InputError& e) {
        std::fprintf(stderr, "fmu_import: %s\n", e.what());
        return 2;
    }
    TemporaryFolder folder;
    if (folder.path.empty()) {
        std::fprintf(stderr, "fmu_import: cannot make a folder to unpack into in the temporary "
                             "folder\n");
        return 2;
    }
    try {
        unpackArchive(fmuPath, folder.path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fmu_import: %s\n", e.what());
        return 2;
    }
    namespace tree = boost::property_tree;
    tree::ptree description;
    try {
        std::ifstream file(folder.path / "modelDescription.xml");
        tree::read_xml(file, description);
    } catch (const tree::ptree_error&) {
        std::fprintf(stderr, "fmu_import: %s has no readable modelDescription.xml\n",
                     fmuPath.c_str());
        return 2;
    }
    // What a description lacks reads as empty, and so as the defaults below.
    const tree::ptree none;
    const tree::ptree& root = description.get_child("fmiModelDescription", none);
    const bool two = root.get("<xmlattr>.fmiVersion", "") == "2.0";
    const std::string token = root.get(two ? "<xmlattr>.guid" : "<xmlattr>.instantiationToken", "");
    const std::string identifier = root.get("CoSimulation.<xmlattr>.modelIdentifier", "");
    // The binary's name, which must name a file in the binaries' folder.
    if (identifier.empty() || identifier.find_first_of("/\\:") != std::string::npos ||
        identifier == "." || identifier == "..") {
        std::fprintf(stderr, "fmu_import: %s names its binary \"%s\", which is no file name\n",
                     fmuPath.c_str(), identifier.c_str());
        return 2;
    }
    const tree::ptree& experiment = root.get_child("DefaultExperiment.<xmlattr>", none);
    const double start = experiment.get("startTime", 0.0);
    const double h = step.value_or(experiment.get("stepSize", 0.001));
    const double end = stop.value_or(experiment.get("stopTime", 10.0));
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(h) || !(h > 0.0)) {
        std::fprintf(stderr, "fmu_import: the start, the stop and the step must be finite and "
                             "the step greater than 0\n");
        return 2;
    }
    const double span = (end - start) / h;
    const double rounded = std::nearbyint(span);
    // Up to 2^53 steps, each communication point start + n*h has its own n.
    constexpr double MOST_STEPS = 9007199254740992.0;
    if (!(rounded <= MOST_STEPS)) {
        std::fprintf(stderr, "fmu_import: %g steps from the start to the stop; at most 2^53\n",
                     span);
        return 2;
    }
    if (!(rounded >= 1.0) || std::fabs(span - rounded) > 1e-9 * rounded) {
        std::fprintf(stderr, "fmu_import: the stop time is not a whole number of steps\n");
        return 2;
    }
    const auto steps = static_cast<long long>(rounded);
    const std::filesystem::path binary =
        folder.path / "binaries" / binaryFolder(two) / filePath(identifier + BINARY_SUFFIX);

    std::unique_ptr<Fmi2> api2;
    std::unique_ptr<Fmi3> api3;
    std::unique_ptr<Session> fmu;
    try {
        if (two) {
            api2 = std::make_unique<Fmi2>(utf8Name(binary));
            fmu = std::make_unique<Session2>(*api2, token.c_str());
        } else {
            api3 = std::make_unique<Fmi3>(utf8Name(binary));
            fmu = std::make_unique<Session3>(*api3, token.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fmu_import: %s\n", e.what());
        return 2;
    }
    // The output replaces an existing file only once the run has completed.
    ReplacingFile file;
    std::FILE* out = stdout;
    if (!outputPath.empty()) {
        if (const std::optional<std::string> why = file.open(outputPath)) {
            std::fprintf(stderr, "fmu_import: cannot write %s: %s\n", outputPath.c_str(),
                         why->c_str());
            return 2;
        }
        out = file.stream();
    }
    std::fprintf(out, "time,u,y\n");
    bool ok = fmu->instantiated();
    // Without --log, only what went wrong is logged, to be shown if the run fails.
    if (ok && !showLog) {
        ok = fmu->setDebugLogging(true, {"logStatusWarning", "logStatusDiscard", "logStatusError",
                                         "logStatusFatal"}) == OK;
    }
    ok = ok && fmu->begin(start, holdValue(table, start)) == OK;
    for (long long n = 0; ok && n <= steps; ++n) {
        const double t = start + static_cast<double>(n) * h;
        const double u = holdValue(table, t);
        ok = fmu->setReal(VR_U, u) == OK;
        double y = 0.0;
        ok = ok && fmu->getReal(VR_Y, y) == OK;
        if (!ok) {
            break;
        }
        std::fprintf(out, "%s,%s,%s\n", text(t).c_str(), text(u).c_str(), text(y).c_str());
        if (ok && n < steps) {
            const double next = start + static_cast<double>(n + 1) * h;
            ok = fmu->doStep(t, next - t) == OK;
        }
    }
    ok = ok && fmu->terminate() == OK;
    std::optional<std::string> unwritten;
    if (out == stdout) {
        if (std::fflush(out) != 0) {
            unwritten = "standard output";
        }
    } else if (!ok) {
        file.discard(); // a failed run leaves an existing file as it was
    } else if (const std::optional<std::string> why = file.commit()) {
        unwritten = outputPath + ": " + *why;
    }
    if (showLog || !ok) {
        printLog(fmu->log);
    }
    if (unwritten) {
        std::fprintf(stderr, "fmu_import: cannot write %s\n", unwritten->c_str());
        return 2;
    }
    return ok ? 0 : 1;
}

} // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    return mainWithUtf8Arguments(argc, argv, importMain);
}
#else
int main(int argc, char** argv) {
    return importMain(argc, argv);
}
#endif
