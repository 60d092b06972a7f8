// blockhost linearize MODULE [--time T] [--state X,...] [--input U,...] [--json]:
// the block's linear model about an operating point and what follows from it.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/discrete_model.h"
#include "analysis/locus_plots.h"
#include "analysis/margins.h"
#include "analysis/model_properties.h"
#include "analysis/transfer_function.h"
#include "analysis_options.h"
#include "block_call_end.h"
#include "commands.h"
#include "io/gnuplot_script.h"
#include "io/output_path.h"
#include "io/printable.h"
#include "io/replacing_file.h"
#include "json_output.h"
#include "model_text.h"

namespace {

// The text --help prints after the options. It promises behaviour coded elsewhere: the exit
// statuses come from runLinearize and main, the "not given:" and "infinite" wording from printText
// and marginsText, so a change there has to be made here too.
constexpr const char* LINEARIZE_FOOTER =
    R"(Moves each state and input both ways about the operating point and prints the
linear model A, B, C, D; its poles and transmission zeros, its DC gain, each
complex pole pair's natural frequency and damping, and for one input and one
output the transfer function (from the poles, zeros and gain; when it does not
give back the model's response or overflows, "not given:" says why and the
status stays 0); and each pair's gain and phase margins with their crossover
frequencies ("infinite" where there is no crossover). A warning on standard
error names an entry where the one-sided slopes differ (the block is not
smooth there), where a quarter of the step gives another slope, or that no
step resolves.

Examples:
  blockhost linearize Zavik_sf.mexa64
  blockhost linearize Zavik_sf.mexa64 --state 0.1,0 --input 1 --json
  blockhost linearize Zavik_sf.mexa64 --discrete=tustin
  blockhost linearize Zavik_sf.mexa64 --discrete --format octave > model.m

Exit status: 0 the model was printed; 1 the block refused to start, reported
an error or gave NaN or inf while it was perturbed, or the model has an entry
or a pole that is not finite; 2 bad usage (an operating point of the wrong
width, or --discrete for a block whose inputs are not sampled) or a module
that cannot be loaded; 141 standard output was a pipe that closed.)";

// What the command line fills in and runLinearize reads. The two ways to ask for JSON are separate
// fields, and either is enough: --json together with --format octave prints JSON, because
// runLinearize tests for JSON first.
struct LinearizeOptions {
    std::string module;
    OperatingPointOptions point;
    bool json = false;
    std::string discrete;        // empty, "zoh" or "tustin"
    std::string pzmap;           // the pole-zero map's picture, when asked for
    std::string format = "text"; // text, json, octave or python
    CLI::Option* formatOption = nullptr;
};

// A matrix as the user's tool reads it, every number in its shortest form
// that reads back to the same double: Octave's [a b; c d], or numpy's
// np.array([[a, b], [c, d]]).
std::string matrixIn(const Eigen::MatrixXd& M, bool python) {
    // A matrix with no rows or no columns still has a shape the script needs. A 1 x 0 matrix
    // becomes zeros(1, 0), where empty brackets would lose the 1 and the model's dimensions would
    // no longer agree.
    if (M.size() == 0) {
        return python ? fmt::format("np.zeros(({}, {}))", M.rows(), M.cols())
                      : fmt::format("zeros({}, {})", M.rows(), M.cols());
    }
    std::string text = python ? "np.array([" : "[";
    for (Eigen::Index r = 0; r < M.rows(); ++r) {
        // Python closes every row in its own brackets and puts a comma between rows; Octave only
        // needs a semicolon before each row after the first. The rows 1 2 and 3 4 give [[1, 2],
        // [3, 4]] inside np.array, or [1 2; 3 4].
        text += python ? (r == 0 ? "[" : ", [") : (r == 0 ? "" : "; ");
        for (Eigen::Index c = 0; c < M.cols(); ++c) {
            text += fmt::format("{}{}", c == 0 ? "" : (python ? ", " : " "), M(r, c));
        }
        text += python ? "]" : "";
    }
    // The double 1.0 is written as 1, so a matrix of whole numbers would become an integer array
    // in numpy without the dtype.
    return text + (python ? "], dtype=float)" : "]");
}

// A ready-to-run script that builds the model: ss(A, B, C, D) in Octave (the
// sample time after it for a discrete model), scipy.signal.StateSpace in Python.
void printScript(const LinearModel& model, const std::string& module, bool python) {
    const char* comment = python ? "#" : "%";
    // The first line is a comment in the script's own language, so the output runs as it stands.
    // stem() drops the directory and the last extension: Zavik_sf.mexa64 is shown as Zavik_sf.
    fmt::print("{} {}: the linear model about t = {}, x = {}, u = {} ({})\n", comment,
               printable(std::filesystem::path(module).stem().string()), model.point.time,
               listText(model.point.states), listText(model.point.inputs),
               model.samplePeriod > 0.0 ? "discrete, " + model.discretisation : "continuous");
    if (python) {
        fmt::print("import numpy as np\nfrom scipy import signal\n");
    } else {
        fmt::print("pkg load control\n");
    }
    // The script's variables must bear these four names, since the closing ss or StateSpace call
    // refers to them. The semicolon added for Octave keeps it from echoing each matrix.
    const std::pair<const char*, const Eigen::MatrixXd*> matrices[] = {
        {"A", &model.A}, {"B", &model.B}, {"C", &model.C}, {"D", &model.D}};
    for (const auto& [name, M] : matrices) {
        fmt::print("{} = {}{}\n", name, matrixIn(*M, python), python ? "" : ";");
    }
    // The last argument of the constructor call, with its leading comma, or nothing for a
    // continuous model. A period of 0.01 gives D, dt=0.01) in Python and D, 0.01) in Octave;
    // leaving it out is what makes either tool build a continuous system.
    const std::string period = model.samplePeriod > 0.0
                                   ? (python ? fmt::format(", dt={}", model.samplePeriod)
                                             : fmt::format(", {}", model.samplePeriod))
                                   : "";
    if (python) {
        fmt::print("sys = signal.StateSpace(A, B, C, D{})\n", period);
    } else {
        fmt::print("sys = ss(A, B, C, D{});\n", period);
    }
}

// Builds the failure without throwing it, so callers write throw usage(...). runLinearize catches
// it, prints the message and takes the exit status from its cause.
AnalysisFailure usage(const std::string& message) {
    return {AnalysisFailure::Cause::Usage, message};
}

std::string quotedPath(const std::string& path) {
    return "'" + printable(path) + "'";
}

// The poles (x) and zeros (o) of the model in the complex plane, drawn with
// gnuplot into `path`, which is written whole or left as it was.
void drawPoleZeros(const LinearModel& model, const std::string& module, const std::string& path) {
    // The picture goes to the replacing file's own path first and takes the name `path` only at
    // commit(). Every failure before that throws, so commit() is not reached and no half-drawn
    // picture is put in place.
    ReplacingFile picture;
    if (auto failure = picture.open(path)) {
        throw usage(fmt::format("cannot draw {}: {}", quotedPath(path), *failure));
    }
    picture.close(); // gnuplot writes it
    const std::string title = fmt::format("{}: poles and zeros{} about t = {}",
                                          std::filesystem::path(module).stem().string(),
                                          model.samplePeriod > 0.0 ? " (z)" : "", model.point.time);
    // zerosOf is asked only when zerosDefined agrees, here as in printJson and printText. Without
    // defined zeros the map is still drawn, with the poles alone.
    const std::vector<std::complex<double>> zeros =
        zerosDefined(model) ? zerosOf(model) : std::vector<std::complex<double>>{};
    // It is given both paths: `path` is the name the user chose, writtenPath() the file gnuplot is
    // to fill. The flag before them tells it the model is discrete.
    if (auto failure = drawPoleZeroMap(polesOf(model), zeros, model.samplePeriod > 0.0, path,
                                       printable(title), picture.writtenPath())) {
        throw usage(*failure);
    }
    if (auto failure = picture.commit()) {
        throw usage(fmt::format("cannot draw {}: {}", quotedPath(path), *failure));
    }
}

// A matrix as a JSON array of its rows. A 2 x 0 matrix gives [[], []] and a 0 x 2 one gives [], so
// the column count is lost when there are no rows.
nlohmann::json rows(const Eigen::MatrixXd& M) {
    nlohmann::json out = nlohmann::json::array();
    for (Eigen::Index r = 0; r < M.rows(); ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (Eigen::Index c = 0; c < M.cols(); ++c) {
            row.push_back(M(r, c));
        }
        out.push_back(row);
    }
    return out;
}

// JSON has no complex numbers, so each becomes an object: -1 + 2j is {"re": -1, "im": 2}. An empty
// list gives [], which printJson keeps distinct from null.
nlohmann::json complexes(const std::vector<std::complex<double>>& values) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : values) {
        out.push_back({{"re", c.real()}, {"im", c.imag()}});
    }
    return out;
}

// Output first, then input, like the transfer function between them. `row` counts rows of C and
// `col` columns of B, so the model needs a name for each of these.
std::string pairName(const LinearModel& model, int row, int col) {
    return fmt::format("{}/{}", model.outputNames[static_cast<std::size_t>(row)],
                       model.inputNames[static_cast<std::size_t>(col)]);
}

// Which model this is: the continuous one, or the discrete one at a period.
nlohmann::json modelJson(const LinearModel& model) {
    // A samplePeriod above zero is what marks a model as discrete throughout this file. The method
    // and sample_time keys appear only then, so a reader of the JSON should look at kind first.
    if (model.samplePeriod > 0.0) {
        return {{"kind", "discrete"},
                {"method", model.discretisation},
                {"sample_time", model.samplePeriod}};
    }
    return {{"kind", "continuous"}};
}

std::string modelText(const LinearModel& model) {
    if (model.samplePeriod > 0.0) {
        return fmt::format("discrete ({}) at the input's sample time {} s: x[k+1] = A x[k] + B "
                           "u[k], y[k] = C x[k] + D u[k]",
                           model.discretisation, number(model.samplePeriod));
    }
    return "continuous: dx/dt = A x + B u, y = C x + D u";
}

// Builds the whole document before printing it, so an exception on the way leaves no partial JSON
// on standard output. Values that do not exist are null rather than left out, apart from
// transfer_function_refused, which is present only when there is a refusal.
void printJson(const LinearModel& model) {
    const auto poles = polesOf(model);
    nlohmann::json doc;
    doc["model"] = modelJson(model);
    doc["operating_point"] = {
        {"time", model.point.time}, {"state", model.point.states}, {"input", model.point.inputs}};
    doc["A"] = rows(model.A);
    doc["B"] = rows(model.B);
    doc["C"] = rows(model.C);
    doc["D"] = rows(model.D);
    doc["poles"] = complexes(poles);
    // null means the zeros are not defined for this model, [] that they are defined and there are
    // none.
    doc["zeros"] = zerosDefined(model) ? complexes(zerosOf(model)) : nlohmann::json(nullptr);
    const auto dc = dcGainOf(model);
    doc["dc_gain"] = dc ? rows(*dc) : nlohmann::json(nullptr);
    // Natural frequency and damping are worked out from poles in the s plane. A discrete model's
    // poles lie in the z plane, so its list is left empty.
    nlohmann::json pairs = nlohmann::json::array();
    for (const PolePair& pair :
         model.samplePeriod > 0.0 ? std::vector<PolePair>{} : polePairsOf(poles)) {
        pairs.push_back({{"re", pair.pole.real()},
                         {"im", pair.pole.imag()},
                         {"natural_frequency", pair.naturalFrequency},
                         {"damping", pair.damping}});
    }
    doc["pole_pairs"] = pairs;
    // Stays null in two cases: transferFunctionOf gives nothing, or it gives a result with a
    // reason in `refused`. Only the second adds transfer_function_refused, which tells them apart.
    doc["transfer_function"] = nullptr;
    if (const auto tf = transferFunctionOf(model)) {
        if (tf->refused.empty()) {
            doc["transfer_function"] = {{"numerator", tf->numerator},
                                        {"denominator", tf->denominator}};
        } else {
            doc["transfer_function_refused"] = tf->refused;
        }
    }
    nlohmann::json warnings = nlohmann::json::array();
    for (const RoughEntry& entry : model.rough) {
        warnings.push_back(describeRoughEntry(model, entry));
    }
    // One entry per output and input, the inputs varying fastest. Each is the object marginsJson
    // returns with the key "pair" added, such as "y/u" for an output y and an input u.
    nlohmann::json margins = nlohmann::json::array();
    for (int row = 0; row < static_cast<int>(model.C.rows()); ++row) {
        for (int col = 0; col < static_cast<int>(model.B.cols()); ++col) {
            nlohmann::json pair = marginsJson(marginsOf(model, row, col));
            pair["pair"] = pairName(model, row, col);
            margins.push_back(pair);
        }
    }
    doc["margins"] = margins;
    doc["warnings"] = warnings;
    fmt::print("{}\n", jsonText(doc));
}

// Prints the same analysis as printJson for a reader, line by line as it is worked out. A result
// added to one of the two usually belongs in the other.
void printText(const LinearModel& model) {
    fmt::print("model: {}\n", modelText(model));
    fmt::print("operating point: t = {}, x = {}, u = {}\n", number(model.point.time),
               listText(model.point.states), listText(model.point.inputs));
    printMatrix("A", model.A);
    printMatrix("B", model.B);
    printMatrix("C", model.C);
    printMatrix("D", model.D);
    const auto poles = polesOf(model);
    fmt::print("poles:{}\n", poles.empty() ? " none" : "");
    for (const auto& p : poles) {
        fmt::print("  {}\n", complexText(p));
    }
    for (const PolePair& pair :
         model.samplePeriod > 0.0 ? std::vector<PolePair>{} : polePairsOf(poles)) {
        fmt::print("pole pair {} ± {}j: natural frequency {} rad/s, damping {}\n",
                   number(pair.pole.real()), number(pair.pole.imag()),
                   number(pair.naturalFrequency), number(pair.damping));
    }
    // Zeros can be undefined for two reasons. Unequal numbers of outputs and inputs show in the
    // counts printed; when the counts are equal the system matrix must be singular at every s, and
    // only then is that said.
    if (!zerosDefined(model)) {
        fmt::print("zeros: not defined ({} outputs, {} inputs{})\n", model.C.rows(), model.B.cols(),
                   model.B.cols() == model.C.rows() ? ", a system matrix singular at every s" : "");
    } else {
        const auto zeros = zerosOf(model);
        fmt::print("zeros:{}\n", zeros.empty() ? " none" : "");
        for (const auto& z : zeros) {
            fmt::print("  {}\n", complexText(z));
        }
    }
    if (const auto dc = dcGainOf(model)) {
        printMatrix("DC gain", *dc);
    } else {
        // No DC gain means a pole where the steady state is evaluated: s = 0 for a continuous
        // model, z = 1 for a discrete one.
        fmt::print("DC gain: infinite (a pole at {})\n",
                   model.samplePeriod > 0.0 ? "z = 1" : "the origin");
    }
    for (int row = 0; row < static_cast<int>(model.C.rows()); ++row) {
        for (int col = 0; col < static_cast<int>(model.B.cols()); ++col) {
            fmt::print("margins {}: {}\n", pairName(model, row, col),
                       marginsText(marginsOf(model, row, col)));
        }
    }
    const char variable = model.samplePeriod > 0.0 ? 'z' : 's';
    // The transfer function is given for one input and one output, which is why the first names
    // are the right ones here. For other models nothing is printed.
    if (const auto tf = transferFunctionOf(model)) {
        if (tf->refused.empty()) {
            fmt::print("transfer function {}/{}: ({}) / ({})\n", model.outputNames[0],
                       model.inputNames[0], polynomialText(tf->numerator, variable),
                       polynomialText(tf->denominator, variable));
        } else {
            fmt::print("transfer function {}/{}: not given: {}\n", model.outputNames[0],
                       model.inputNames[0], tf->refused);
        }
    }
}

// Checks the options, linearises, discretises if asked, prints, then draws. Failures of the
// analysis and of loading become one line and a status here; the std::system_error of a failed
// write to standard output is left for main, which reports it.
int runLinearize(const LinearizeOptions& options) {
    try {
        // The flag accepts any text after its equals sign, so the value is checked here. Empty
        // means that no discrete model was asked for.
        if (!options.discrete.empty() && options.discrete != "zoh" &&
            options.discrete != "tustin") {
            throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                                  fmt::format("--discrete takes zoh or tustin, not '{}'",
                                              printable(options.discrete)));
        }
        // Whatever can be known about the picture beforehand is checked before the block is
        // loaded. The module comparison must come before any drawing, since the commit would
        // replace the module with the picture.
        if (!options.pzmap.empty()) {
            if (sameFile(options.pzmap, options.module)) {
                throw usage(fmt::format("--pzmap {} is the module; it would be overwritten",
                                        quotedPath(options.pzmap)));
            }
            if (auto problem = checkCanDrawWithGnuplot(options.pzmap, "pzmap")) {
                throw usage("--pzmap: " + *problem);
            }
        }
        const LinearisedBlock block = lineariseBlock(options.module, options.point);
        // The warnings are about the slopes measured on the block, so they are printed before any
        // discretisation and whatever the output format.
        for (const RoughEntry& entry : block.model.rough) {
            printCommandError("linearize", "warning: " + describeRoughEntry(block.model, entry));
        }
        // A copy, because `block` is const and the model may be replaced by its discrete form.
        // From here on printing and drawing see only this one, so they agree on which model it is.
        LinearModel model = block.model;
        if (!options.discrete.empty()) {
            // The period comes from the block's input ports, not from the user. Without one there
            // is nothing to discretise at, and noInputPeriod holds the reason shown.
            if (!block.inputPeriod) {
                throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                                      "--discrete: " + block.noInputPeriod);
            }
            model = discretised(model, *block.inputPeriod,
                                options.discrete == "tustin" ? Discretisation::Tustin
                                                             : Discretisation::ZeroOrderHold);
        }
        if (options.json || options.format == "json") {
            printJson(model);
        } else if (options.format == "octave" || options.format == "python") {
            printScript(model, options.module, options.format == "python");
        } else {
            printText(model);
        }
        // Drawn after the model is printed: a drawing that fails still leaves the full model on
        // standard output, but the command ends with the failure's status.
        if (!options.pzmap.empty()) {
            drawPoleZeros(model, options.module, options.pzmap);
        }
        return EXIT_OK;
    } catch (const AnalysisFailure& e) {
        printCommandError("linearize", e.what());
        return exitStatusOf(e);
    } catch (const ModuleLoadError& e) {
        printCommandError("linearize", e.what());
        return EXIT_USAGE;
    }
}

} // namespace

CommandRunner addLinearizeCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and writes to them while parsing, after this function
    // has returned. The runner's copy of the pointer keeps them alive, so the runner must exist
    // until parsing is done.
    auto options = std::make_shared<LinearizeOptions>();
    CLI::App* cmd =
        app.add_subcommand("linearize", "The block's linear model about an operating point");
    cmd->footer(LINEARIZE_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->required()
        ->option_text("FILE, required");
    options->point.addTo(*cmd);
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    // The transform replaces a match by the listed spelling, so --format JSON arrives as json and
    // the exact comparisons in runLinearize hold.
    options->formatOption =
        cmd->add_option("--format", options->format,
                        "How to print the model: text (default), json (as --json), octave (a "
                        "script building ss(A,B,C,D)) or python (scipy.signal.StateSpace), every "
                        "number in the digits that read back to the same double")
            ->check(CLI::IsMember({"text", "json", "octave", "python"}, CLI::ignore_case))
            ->transform(CLI::IsMember({"text", "json", "octave", "python"}, CLI::ignore_case))
            ->option_text("text|json|octave|python");
    cmd->add_option("--pzmap", options->pzmap,
                    "Draw the pole-zero map into FILE.svg or FILE.png (with gnuplot): poles x, "
                    "zeros o, the unit circle for a discrete model")
        ->type_name("FILE");
    // The braces give the value of the bare flag: --discrete stores zoh, --discrete=tustin stores
    // tustin, and without the flag the string stays empty. A value has to be joined by the equals
    // sign.
    cmd->add_flag("--discrete{zoh}", options->discrete,
                  "The discrete model at the input ports' sample time, as the block declares "
                  "it: --discrete or --discrete=zoh with the input held (as run and the FMUs "
                  "hold it), --discrete=tustin by the bilinear map")
        ->option_text("[=zoh|tustin]");
    // main calls every command's runner in turn. The -1 says this command was not the one given,
    // and main goes on to the next; a status of zero or more ends the search.
    return [options, cmd]() {
        if (!cmd->parsed()) {
            return -1;
        }
        watchBlockCalls("blockhost linearize");
        return runLinearize(*options);
    };
}
