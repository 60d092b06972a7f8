// fmu_import: runs a Co-Simulation FMU of the block as an importer would, from
// its archive, under an input table, and writes what it sees.
//
//   fmu_import FMU --input u.csv [--step H] [--stop T] [--output out.csv] [--log]
//
// The archive is unpacked into a temporary folder (an entry whose name is
// absolute or steps out of the folder is refused); its model description
// gives the FMI version (2.0 or 3.0), the token and the default experiment
// (start, stop and step, which --step and --stop replace). At every
// communication point t = start + n*H the input u is set to the table's value
// held at t (the table as blockhost run --input csv:FILE reads it), the FMU
// steps to the next point, and y is read there. The output is CSV,
// time,u,y, one row per communication point from the start to the stop, in
// shortest round-trip form: for H = 0.001 the same rows as the first three
// columns of blockhost run's. The FMU's log goes to standard error when a call
// fails, or always with --log. Exits 1 when the FMU refuses a call, 2 for bad
// usage or an unreadable archive or input.
#include <CLI/CLI.hpp>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "fmu_archive.h"
#include "fmu_session.h"
#include "io/csv_input.h"
#include "io/input_error.h"

namespace {

using namespace fmutest;

std::string text(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder()
        : path(std::filesystem::temp_directory_path() /
               ("fmu_import-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void printLog(const Log& log) {
    for (const LogRecord& r : log.records) {
        std::fprintf(stderr, "fmu_import: [%s] %s\n", r.category.c_str(), r.message.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs a Co-Simulation FMU of the block under an input table"};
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
    pugi::xml_document description;
    try {
        fmuimport::Archive(fmuPath).unpack(folder.path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fmu_import: %s\n", e.what());
        return 2;
    }
    if (!description.load_file((folder.path / "modelDescription.xml").c_str())) {
        std::fprintf(stderr, "fmu_import: %s has no readable modelDescription.xml\n",
                     fmuPath.c_str());
        return 2;
    }
    const pugi::xml_node root = description.child("fmiModelDescription");
    const bool two = std::string(root.attribute("fmiVersion").value()) == "2.0";
    const std::string token = root.attribute(two ? "guid" : "instantiationToken").value();
    const std::string identifier = root.child("CoSimulation").attribute("modelIdentifier").value();
    const pugi::xml_node experiment = root.child("DefaultExperiment");
    const double start = experiment.attribute("startTime").as_double(0.0);
    const double h = step.value_or(experiment.attribute("stepSize").as_double(0.001));
    const double end = stop.value_or(experiment.attribute("stopTime").as_double(10.0));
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
        folder.path / "binaries" / (two ? "linux64" : "x86_64-linux") / (identifier + ".so");

    std::unique_ptr<Fmi2> api2;
    std::unique_ptr<Fmi3> api3;
    std::unique_ptr<Session> fmu;
    try {
        if (two) {
            api2 = std::make_unique<Fmi2>(binary.string());
            fmu = std::make_unique<Session2>(*api2, token.c_str());
        } else {
            api3 = std::make_unique<Fmi3>(binary.string());
            fmu = std::make_unique<Session3>(*api3, token.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fmu_import: %s\n", e.what());
        return 2;
    }
    std::FILE* out = outputPath.empty() ? stdout : std::fopen(outputPath.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "fmu_import: cannot write %s\n", outputPath.c_str());
        return 2;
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
    const bool written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0;
    if (showLog || !ok) {
        printLog(fmu->log);
    }
    if (!written) {
        std::fprintf(stderr, "fmu_import: cannot write %s\n", outputPath.c_str());
        return 2;
    }
    return ok ? 0 : 1;
}
