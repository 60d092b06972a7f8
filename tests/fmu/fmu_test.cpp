// The FMUs as an importer sees them: the archives and their model
// descriptions, the export tables of every binary, and Co-Simulation runs of
// the Linux binaries through FMI 2.0 and FMI 3.0.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <unistd.h>

#include "fmu_session.h"
#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "platform/exported_symbols.h"
#include "sim/module.h"
#include "sim/simulation.h"

namespace fmutest {
namespace {

constexpr double INTERNAL_STEP = 0.001;

struct Unpacked {
    std::filesystem::path dir;
    std::vector<std::string> entries;
    pugi::xml_document xml;
    std::string token;
    std::string linuxBinary;
};

// Each test process unpacks into a folder of its own (ctest runs them side by
// side) and removes it when it ends.
struct UnpackedFolders {
    std::map<int, Unpacked> byVersion;
    ~UnpackedFolders() {
        for (auto& [version, u] : byVersion) {
            std::error_code ignored;
            std::filesystem::remove_all(u.dir, ignored);
        }
    }
};

const Unpacked& unpacked(int version) {
    static UnpackedFolders cache;
    auto [it, fresh] = cache.byVersion.try_emplace(version);
    Unpacked& u = it->second;
    if (fresh) {
        u.dir = std::filesystem::path(FMU_UNPACK_DIR) /
                ("fmi" + std::to_string(version) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(u.dir);
        u.entries = unpack(version == 2 ? FMU2_PATH : FMU3_PATH, u.dir);
        u.xml.load_file((u.dir / "modelDescription.xml").c_str());
        u.token = u.xml.child("fmiModelDescription")
                      .attribute(version == 2 ? "guid" : "instantiationToken")
                      .value();
        u.linuxBinary =
            (u.dir / (version == 2 ? "binaries/linux64" : "binaries/x86_64-linux") / "Zavik_sf.so")
                .string();
    }
    return u;
}

const Fmi2& fmi2() {
    static const Fmi2 api(unpacked(2).linuxBinary);
    return api;
}

const Fmi3& fmi3() {
    static const Fmi3 api(unpacked(3).linuxBinary);
    return api;
}

std::unique_ptr<Session> session(int version, const char* token = nullptr, bool logger = true) {
    const char* t = token != nullptr ? token : unpacked(version).token.c_str();
    if (version == 2) {
        return std::make_unique<Session2>(fmi2(), t, logger);
    }
    return std::make_unique<Session3>(fmi3(), t, logger);
}

// The block's unit-step response: gain 10, natural frequency 10 rad/s, damping 0.25.
double closedForm(double t) {
    const double sigma = 2.5;
    const double wd = std::sqrt(100.0 - sigma * sigma);
    return 10.0 * (1.0 - std::exp(-sigma * t) * (std::cos(wd * t) + sigma / wd * std::sin(wd * t)));
}

// Runs from the FMU's time to `stop` in communication steps of h with points
// at t0 + n*h, as importers compute them; the outputs after each step.
std::vector<double> run(Session& s, double t0, double h, double stop, int* status = nullptr) {
    std::vector<double> ys;
    const auto steps = static_cast<std::int64_t>(std::llround((stop - t0) / h));
    for (std::int64_t n = 0; n < steps; ++n) {
        const double t = t0 + static_cast<double>(n) * h;
        const double next = t0 + static_cast<double>(n + 1) * h;
        const int st = s.doStep(t, next - t);
        if (st != OK) {
            if (status != nullptr) {
                *status = st;
            }
            return ys;
        }
        ys.push_back(s.y());
    }
    if (status != nullptr) {
        *status = OK;
    }
    return ys;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

class Fmu : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Version, Fmu, ::testing::Values(2, 3),
                         [](const auto& info) { return "fmi" + std::to_string(info.param); });

// ---- The archive -------------------------------------------------------------

std::vector<std::string> platformFolders(int version) {
    std::vector<std::string> folders{version == 2 ? "linux64" : "x86_64-linux"};
    if (FMU_HAS_WIN32) {
        folders.emplace_back(version == 2 ? "win32" : "x86-windows");
    }
    if (FMU_HAS_WIN64) {
        folders.emplace_back(version == 2 ? "win64" : "x86_64-windows");
    }
    return folders;
}

TEST_P(Fmu, ArchiveHoldsTheDescriptionAndOneBinaryPerPlatform) {
    const int version = GetParam();
    std::set<std::string> expected{"modelDescription.xml"};
    for (const std::string& folder : platformFolders(version)) {
        const bool windows = folder.find("win") != std::string::npos;
        expected.insert("binaries/" + folder + "/Zavik_sf" + (windows ? ".dll" : ".so"));
    }
    const auto& entries = unpacked(version).entries;
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);
}

TEST_P(Fmu, DescriptionComesFromTheBlock) {
    const int version = GetParam();
    const bool two = version == 2;
    const pugi::xml_node root = unpacked(version).xml.child("fmiModelDescription");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.attribute("fmiVersion").value(), two ? "2.0" : "3.0");
    EXPECT_STREQ(root.attribute("modelName").value(), "Zavik_sf");
    // The four checksum words the block writes at start.
    EXPECT_EQ(unpacked(version).token, "{9E3779B9-2545-F491-C2B2-AE35165667B1}");
    EXPECT_FALSE(root.child("ModelExchange"));
    const pugi::xml_node cs = root.child("CoSimulation");
    EXPECT_STREQ(cs.attribute("modelIdentifier").value(), "Zavik_sf");
    EXPECT_TRUE(cs.attribute("canHandleVariableCommunicationStepSize").as_bool());
    EXPECT_TRUE(cs.attribute(two ? "canGetAndSetFMUstate" : "canGetAndSetFMUState").as_bool());
    EXPECT_TRUE(cs.attribute(two ? "canSerializeFMUstate" : "canSerializeFMUState").as_bool());
    EXPECT_FALSE(cs.attribute("canBeInstantiatedOnlyOncePerProcess").as_bool(true));
    if (!two) {
        EXPECT_EQ(cs.attribute("fixedInternalStepSize").as_double(), INTERNAL_STEP);
        EXPECT_FALSE(cs.attribute("hasEventMode").as_bool(true));
    }
    const pugi::xml_node experiment = root.child("DefaultExperiment");
    EXPECT_EQ(experiment.attribute("startTime").as_double(-1), 0.0);
    EXPECT_EQ(experiment.attribute("stopTime").as_double(), 10.0);
    EXPECT_EQ(experiment.attribute("stepSize").as_double(), INTERNAL_STEP);
    std::set<std::string> categories;
    for (pugi::xml_node c : root.child("LogCategories").children("Category")) {
        categories.insert(c.attribute("name").value());
    }
    EXPECT_TRUE(categories.count("logStatusError"));

    // name, value reference, causality, initial; start where it needs one.
    struct Variable {
        std::string name;
        unsigned vr;
        std::string causality;
        std::string initial;
        bool hasStart;
    };
    std::vector<Variable> expected{{"u", 1, "input", "", true},
                                   {"y", 2, "output", "calculated", false},
                                   {"x0", 3, "local", "calculated", false},
                                   {"x1", 4, "local", "calculated", false}};
    if (!two) {
        expected.insert(expected.begin(), {"time", 0, "independent", "", false});
    }
    std::vector<Variable> found;
    for (pugi::xml_node v : root.child("ModelVariables").children()) {
        EXPECT_STREQ(v.name(), two ? "ScalarVariable" : "Float64");
        const pugi::xml_node typed = two ? v.child("Real") : v;
        found.push_back({v.attribute("name").value(), v.attribute("valueReference").as_uint(),
                         v.attribute("causality").value(), v.attribute("initial").value(),
                         bool(typed.attribute("start"))});
    }
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].vr, expected[i].vr);
        EXPECT_EQ(found[i].causality, expected[i].causality);
        EXPECT_EQ(found[i].initial, expected[i].initial);
        EXPECT_EQ(found[i].hasStart, expected[i].hasStart) << found[i].name;
    }
    // The output, by its 1-based index (2.0) or value reference (3.0), and
    // nothing else: locals are not initial unknowns.
    const pugi::xml_node structure = root.child("ModelStructure");
    if (two) {
        for (const char* list : {"Outputs", "InitialUnknowns"}) {
            std::vector<unsigned> indices;
            for (pugi::xml_node u : structure.child(list).children("Unknown")) {
                indices.push_back(u.attribute("index").as_uint());
            }
            EXPECT_EQ(indices, std::vector<unsigned>{2}) << list;
        }
    } else {
        for (const char* kind : {"Output", "InitialUnknown"}) {
            std::vector<unsigned> refs;
            for (pugi::xml_node u : structure.children(kind)) {
                refs.push_back(u.attribute("valueReference").as_uint());
            }
            EXPECT_EQ(refs, std::vector<unsigned>{VR_Y}) << kind;
        }
    }
}

// What an importer shows of the FMU: the project's version, author,
// copyright and license from its license file, the tool, and the sources'
// date; FMI 3.0's time in seconds.
TEST_P(Fmu, DescriptionSaysWhereItComesFrom) {
    const int version = GetParam();
    const pugi::xml_node root = unpacked(version).xml.child("fmiModelDescription");
    EXPECT_STREQ(root.attribute("version").value(), ZAVIK_VERSION);
    EXPECT_STREQ(root.attribute("author").value(), "The Zavik_sf developers");
    EXPECT_STREQ(root.attribute("copyright").value(), "Copyright (c) 2026 The Zavik_sf developers");
    EXPECT_STREQ(root.attribute("license").value(), "MIT");
    EXPECT_EQ(std::string(root.attribute("generationTool").value()),
              std::string("Zavik_sf ") + ZAVIK_VERSION);
    std::ifstream epochFile(FMU_SOURCE_EPOCH_FILE);
    long long epoch = -1;
    if (epochFile >> epoch) {
        const auto seconds = static_cast<std::time_t>(epoch);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &utc);
        EXPECT_STREQ(root.attribute("generationDateAndTime").value(), expected);
    } else {
        EXPECT_FALSE(root.attribute("generationDateAndTime"));
    }
    if (version == 3) {
        const pugi::xml_node time =
            root.child("ModelVariables")
                .find_child_by_attribute("Float64", "causality", "independent");
        EXPECT_STREQ(time.attribute("unit").value(), "s");
        EXPECT_TRUE(root.child("UnitDefinitions").find_child_by_attribute("Unit", "name", "s"));
    }
}

// The same sources give the same archive byte for byte: the archiver dates
// every entry by the sources' date and marks it a plain file, whenever and
// from whatever files it is run.
TEST_P(Fmu, ArchiveIsTheSameForTheSameSources) {
    const int version = GetParam();
    const Unpacked& u = unpacked(version);
    const std::filesystem::path dir = u.dir.string() + "-repacked";
    std::filesystem::create_directories(dir);
    auto pack = [&](const std::string& name) {
        std::string command = std::string(FMU_PACK_PATH) +
                              " --source-epoch-file=" + FMU_SOURCE_EPOCH_FILE + " " +
                              (dir / name).string();
        for (const std::string& entry : u.entries) {
            command += " " + entry + "=" + (u.dir / entry).string();
        }
        return std::system(command.c_str());
    };
    ASSERT_EQ(pack("first.fmu"), 0);
    for (const std::string& entry : u.entries) {
        std::filesystem::last_write_time(u.dir / entry,
                                         std::filesystem::file_time_type::clock::now());
        std::filesystem::permissions(u.dir / entry, std::filesystem::perms::owner_all);
    }
    ASSERT_EQ(pack("second.fmu"), 0);
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string built = bytes(version == 2 ? FMU2_PATH : FMU3_PATH);
    EXPECT_EQ(bytes(dir / "first.fmu"), built);
    EXPECT_EQ(bytes(dir / "second.fmu"), built);
    std::filesystem::remove_all(dir);
}

std::vector<std::string> requiredCalls(int version) {
    if (version == 2) {
        return {"fmi2GetTypesPlatform",
                "fmi2GetVersion",
                "fmi2SetDebugLogging",
                "fmi2Instantiate",
                "fmi2FreeInstance",
                "fmi2SetupExperiment",
                "fmi2EnterInitializationMode",
                "fmi2ExitInitializationMode",
                "fmi2Terminate",
                "fmi2Reset",
                "fmi2GetReal",
                "fmi2GetInteger",
                "fmi2GetBoolean",
                "fmi2GetString",
                "fmi2SetReal",
                "fmi2SetInteger",
                "fmi2SetBoolean",
                "fmi2SetString",
                "fmi2GetFMUstate",
                "fmi2SetFMUstate",
                "fmi2FreeFMUstate",
                "fmi2SerializedFMUstateSize",
                "fmi2SerializeFMUstate",
                "fmi2DeSerializeFMUstate",
                "fmi2GetDirectionalDerivative",
                "fmi2SetRealInputDerivatives",
                "fmi2GetRealOutputDerivatives",
                "fmi2DoStep",
                "fmi2CancelStep",
                "fmi2GetStatus",
                "fmi2GetRealStatus",
                "fmi2GetIntegerStatus",
                "fmi2GetBooleanStatus",
                "fmi2GetStringStatus"};
    }
    std::vector<std::string> calls{"fmi3GetVersion",
                                   "fmi3SetDebugLogging",
                                   "fmi3InstantiateModelExchange",
                                   "fmi3InstantiateCoSimulation",
                                   "fmi3InstantiateScheduledExecution",
                                   "fmi3FreeInstance",
                                   "fmi3EnterInitializationMode",
                                   "fmi3ExitInitializationMode",
                                   "fmi3EnterEventMode",
                                   "fmi3Terminate",
                                   "fmi3Reset"};
    for (const char* type : {"Float32", "Float64", "Int8", "UInt8", "Int16", "UInt16", "Int32",
                             "UInt32", "Int64", "UInt64", "Boolean", "String", "Binary", "Clock"}) {
        calls.push_back(std::string("fmi3Get") + type);
        calls.push_back(std::string("fmi3Set") + type);
    }
    for (const char* call : {"GetNumberOfVariableDependencies",
                             "GetVariableDependencies",
                             "GetFMUState",
                             "SetFMUState",
                             "FreeFMUState",
                             "SerializedFMUStateSize",
                             "SerializeFMUState",
                             "DeserializeFMUState",
                             "GetDirectionalDerivative",
                             "GetAdjointDerivative",
                             "EnterConfigurationMode",
                             "ExitConfigurationMode",
                             "GetIntervalDecimal",
                             "GetIntervalFraction",
                             "GetShiftDecimal",
                             "GetShiftFraction",
                             "SetIntervalDecimal",
                             "SetIntervalFraction",
                             "SetShiftDecimal",
                             "SetShiftFraction",
                             "EvaluateDiscreteStates",
                             "UpdateDiscreteStates",
                             "EnterContinuousTimeMode",
                             "CompletedIntegratorStep",
                             "SetTime",
                             "SetContinuousStates",
                             "GetContinuousStateDerivatives",
                             "GetEventIndicators",
                             "GetContinuousStates",
                             "GetNominalsOfContinuousStates",
                             "GetNumberOfEventIndicators",
                             "GetNumberOfContinuousStates",
                             "EnterStepMode",
                             "GetOutputDerivatives",
                             "DoStep",
                             "ActivateModelPartition"}) {
        calls.push_back(std::string("fmi3") + call);
    }
    return calls;
}

// Plain undecorated names (no leading underscore, no @N on 32-bit Windows),
// each of the version's calls and nothing else: the block's core, the host
// pieces and the stand-in library stay hidden.
TEST_P(Fmu, EveryBinaryExportsTheVersionsCallsAndNothingElse) {
    const int version = GetParam();
    std::vector<std::string> expected = requiredCalls(version);
    ASSERT_EQ(expected.size(), version == 2 ? 34u : 75u);
    std::sort(expected.begin(), expected.end());
    for (const std::string& entry : unpacked(version).entries) {
        if (entry.rfind("binaries/", 0) != 0) {
            continue;
        }
        const ExportedSymbols symbols =
            readExportedSymbols((unpacked(version).dir / entry).string());
        ASSERT_EQ(symbols.status, ExportedSymbols::Status::Read)
            << entry << ": " << symbols.problem;
        std::vector<std::string> names = symbols.names;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected) << entry;
    }
}

// ---- Co-Simulation -------------------------------------------------------------

struct StepCase {
    int version;
    double h;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "FMI " << c.version << ", h = " << c.h;
}

class FmuStepResponse : public ::testing::TestWithParam<StepCase> {};
INSTANTIATE_TEST_SUITE_P(Steps, FmuStepResponse,
                         ::testing::Values(StepCase{2, 0.001}, StepCase{2, 0.01},
                                           StepCase{3, 0.001}, StepCase{3, 0.01}),
                         [](const auto& info) {
                             return "fmi" + std::to_string(info.param.version) + "_h" +
                                    std::to_string(std::lround(info.param.h * 1000)) + "ms";
                         });

// RK4 at 0.001 s is within about 1.3e-9 of the exact response.
TEST_P(FmuStepResponse, FollowsTheClosedFormUnderAUnitStep) {
    const StepCase c = GetParam();
    auto s = session(c.version);
    ASSERT_TRUE(s->instantiated());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->y(), 0.0);
    int status = ERROR;
    const std::vector<double> ys = run(*s, 0.0, c.h, 2.0, &status);
    ASSERT_EQ(status, OK);
    ASSERT_EQ(ys.size(), static_cast<std::size_t>(std::llround(2.0 / c.h)));
    double worst = 0.0;
    for (std::size_t n = 0; n < ys.size(); ++n) {
        worst = std::max(worst, std::fabs(ys[n] - closedForm(static_cast<double>(n + 1) * c.h)));
    }
    EXPECT_LT(worst, 1e-6);
    RecordProperty("max_abs_error", std::to_string(worst));
    std::printf("max |y - closed form| over 0..2 s at h = %g: %.3g\n", c.h, worst);
    double t = 0.0;
    EXPECT_EQ(s->getReal(VR_X0, t), OK); // every declared variable is gettable
    EXPECT_EQ(s->terminate(), OK);
}

// The same core, hosted the same way: the FMU's outputs and states are
// blockhost run's, bit for bit, at every communication point.
TEST_P(Fmu, GivesBlockhostRunsSamplesBitForBit) {
    const Module module(ZAVIK_MODULE_PATH);
    const auto input = makeInputSignal("step:1,0");
    MemoryRecorder samples;
    Simulation sim(module, "Zavik_sf");
    sim.setInput(input.get());
    sim.addObserver(&samples);
    RunSettings settings;
    settings.stop = 2.0;
    ASSERT_EQ(sim.run(settings).status, RunStatus::Completed);

    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    const std::size_t y = samples.column("y"), x0 = samples.column("x0"), x1 = samples.column("x1");
    ASSERT_EQ(samples.rows(), 2001u);
    for (std::size_t k = 0; k < 200; ++k) { // communication steps of 10 internal steps
        const double t = static_cast<double>(k) * 0.01;
        const double next = static_cast<double>(k + 1) * 0.01;
        ASSERT_EQ(s->doStep(t, next - t), OK);
        const std::size_t row = (k + 1) * 10;
        for (const auto& [vr, column] : {std::pair{VR_Y, y}, {VR_X0, x0}, {VR_X1, x1}}) {
            double value = 0.0;
            ASSERT_EQ(s->getReal(vr, value), OK);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(value),
                      std::bit_cast<std::uint64_t>(samples.at(row, column)))
                << "value reference " << vr << " at t = " << samples.time(row);
        }
    }
}

TEST_P(Fmu, RefusesAStepThatIsNotWholeInternalStepsOrNotFromItsTime) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.0015), ERROR);
    EXPECT_TRUE(s->log.mentions("h = 0.0015"));
    EXPECT_TRUE(s->log.mentions("internal steps of 0.001"));
    // Numbers in their shortest round-trip form, not "0.0025000000000000001".
    EXPECT_EQ(s->doStep(0.0, 0.0025), ERROR);
    EXPECT_TRUE(s->log.mentions("h = 0.0025 "));
    EXPECT_EQ(s->doStep(0.0, 0.0), ERROR);
    EXPECT_EQ(s->doStep(0.0, -0.001), ERROR);
    EXPECT_EQ(s->doStep(0.5, 0.001), ERROR);
    EXPECT_TRUE(s->log.mentions("does not start at the FMU's time"));
    // Nothing was computed: the instance goes on from where it was.
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
    auto fresh = session(GetParam());
    ASSERT_EQ(fresh->begin(0.0, 1.0), OK);
    ASSERT_EQ(fresh->doStep(0.0, 0.001), OK);
    EXPECT_EQ(s->y(), fresh->y());
}

TEST_P(Fmu, RestoredStateContinuesBitForBit) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 1.0);
    void* state = nullptr;
    ASSERT_EQ(s->getState(state), OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(s->serialize(state, bytes), OK);
    const std::vector<double> first = run(*s, 1.0, 0.001, 2.0);

    ASSERT_EQ(s->setState(state), OK);
    double t = 0.0;
    s->getReal(VR_TIME, t);
    EXPECT_EQ(t, 1.0);
    EXPECT_TRUE(sameBits(run(*s, 1.0, 0.001, 2.0), first));

    // Through the serialized form, into another instance.
    auto other = session(GetParam());
    ASSERT_EQ(other->begin(0.0, 0.0), OK);
    void* restored = nullptr;
    ASSERT_EQ(other->deserialize(bytes, restored), OK);
    ASSERT_EQ(other->setState(restored), OK);
    EXPECT_TRUE(sameBits(run(*other, 1.0, 0.001, 2.0), first));
    EXPECT_EQ(other->freeState(restored), OK);
    EXPECT_EQ(restored, nullptr);
    EXPECT_EQ(s->freeState(state), OK);
}

TEST_P(Fmu, RefusesADamagedSerializedState) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 0.5);
    void* state = nullptr;
    ASSERT_EQ(s->getState(state), OK);
    std::vector<std::uint8_t> good;
    ASSERT_EQ(s->serialize(state, good), OK);
    s->freeState(state);

    struct Damage {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<Damage> damages;
    auto flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    damages.push_back({"a flipped bit", flipped, "damaged"});
    damages.push_back({"cut short", {good.begin(), good.end() - 9}, "bytes but"});
    auto version = good;
    version[4] ^= 0x02;
    damages.push_back({"another version", version, "version"});
    damages.push_back({"empty", {}, "too short"});
    auto foreign = good;
    foreign[0] ^= 0xFF;
    damages.push_back({"not a state", foreign, "not a serialized state"});
    for (const Damage& d : damages) {
        void* restored = nullptr;
        EXPECT_EQ(s->deserialize(d.bytes, restored), ERROR) << d.what;
        EXPECT_EQ(restored, nullptr) << d.what;
        EXPECT_TRUE(s->log.mentions(d.message)) << d.what;
    }
    // The instance is unharmed.
    EXPECT_EQ(s->doStep(0.5, 0.01), OK);
}

TEST_P(Fmu, InterleavedInstancesGiveWhatEachGivesAlone) {
    auto alone = [](double u) {
        auto s = session(GetParam());
        s->begin(0.0, u);
        return run(*s, 0.0, 0.001, 1.0);
    };
    const std::vector<double> aloneA = alone(1.0);
    const std::vector<double> aloneB = alone(-2.0);
    auto a = session(GetParam());
    auto b = session(GetParam());
    ASSERT_EQ(a->begin(0.0, 1.0), OK);
    ASSERT_EQ(b->begin(0.0, -2.0), OK);
    std::vector<double> ya, yb;
    for (int n = 0; n < 1000; ++n) {
        const double t = n * 0.001, next = (n + 1) * 0.001;
        ASSERT_EQ(a->doStep(t, next - t), OK);
        ASSERT_EQ(b->doStep(t, next - t), OK);
        ya.push_back(a->y());
        yb.push_back(b->y());
    }
    EXPECT_TRUE(sameBits(ya, aloneA));
    EXPECT_TRUE(sameBits(yb, aloneB));
}

TEST_P(Fmu, ResetReturnsToTheInstantiatedState) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    const std::vector<double> first = run(*s, 0.0, 0.01, 1.0);
    ASSERT_EQ(s->reset(), OK);
    double u = -1.0;
    s->getReal(VR_U, u);
    EXPECT_EQ(u, 0.0); // the input's start value again
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_TRUE(sameBits(run(*s, 0.0, 0.01, 1.0), first));
    // Reset after terminate, too.
    ASSERT_EQ(s->terminate(), OK);
    EXPECT_EQ(s->reset(), OK);
    EXPECT_EQ(s->begin(0.0, 1.0), OK);
}

TEST_P(Fmu, StartsAtAnyStartTime) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(5.0, 1.0), OK);
    const std::vector<double> late = run(*s, 5.0, 0.01, 6.0);
    auto early = session(GetParam());
    ASSERT_EQ(early->begin(0.0, 1.0), OK);
    const std::vector<double> fromZero = run(*early, 0.0, 0.01, 1.0);
    ASSERT_EQ(late.size(), fromZero.size());
    for (std::size_t n = 0; n < late.size(); ++n) {
        EXPECT_NEAR(late[n], fromZero[n], 1e-9);
    }
}

TEST_P(Fmu, InstantiatingWithAnotherTokenFails) {
    const char* other = "{9E3779B9-2545-F491-C2B2-AE35165667B2}";
    auto s = session(GetParam(), other);
    EXPECT_FALSE(s->instantiated());
    EXPECT_TRUE(s->log.mentions(other));
    EXPECT_TRUE(s->log.mentions(unpacked(GetParam()).token));
    auto none = session(GetParam(), "");
    EXPECT_FALSE(none->instantiated());
}

TEST_P(Fmu, CallsOutOfOrderAreAnsweredWithErrors) {
    auto s = session(GetParam());
    ASSERT_TRUE(s->instantiated());
    EXPECT_EQ(s->doStep(0.0, 0.001), ERROR); // before initialisation
    EXPECT_TRUE(s->log.mentions("not allowed in the instantiated mode"));
    EXPECT_EQ(s->exitInit(), ERROR);
    void* state = nullptr;
    EXPECT_EQ(s->getState(state), ERROR);
    EXPECT_EQ(s->terminate(), ERROR);
    EXPECT_EQ(s->setReal(VR_Y, 1.0), ERROR); // an output is not settable
    EXPECT_EQ(s->setReal(99, 1.0), ERROR);
    double value = 0.0;
    EXPECT_EQ(s->getReal(99, value), ERROR);
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->enterInit(0.0), ERROR); // twice
    ASSERT_EQ(s->terminate(), OK);
    EXPECT_EQ(s->doStep(0.0, 0.001), ERROR); // after terminate
}

TEST(FmuCalls, WithoutAnInstanceAreAnsweredWithErrors) {
    fmi2Real value = 0.0;
    const fmi2ValueReference vr = VR_Y;
    EXPECT_EQ(fmi2().fmi2GetReal(nullptr, &vr, 1, &value), fmi2Error);
    EXPECT_EQ(fmi2().fmi2DoStep(nullptr, 0.0, 0.001, fmi2True), fmi2Error);
    EXPECT_EQ(fmi2().fmi2EnterInitializationMode(nullptr), fmi2Error);
    fmi2().fmi2FreeInstance(nullptr);
    EXPECT_EQ(fmi3().fmi3GetFloat64(nullptr, &vr, 1, &value, 1), fmi3Error);
    EXPECT_EQ(fmi3().fmi3DoStep(nullptr, 0.0, 0.001, true, nullptr, nullptr, nullptr, nullptr),
              fmi3Error);
    fmi3().fmi3FreeInstance(nullptr);
    EXPECT_STREQ(fmi2().fmi2GetVersion(), "2.0");
    EXPECT_STREQ(fmi2().fmi2GetTypesPlatform(), "default");
    EXPECT_STREQ(fmi3().fmi3GetVersion(), "3.0");
}

TEST_P(Fmu, ToleratesANullLogger) {
    auto wrong = session(GetParam(), "{00000000-0000-0000-0000-000000000000}", false);
    EXPECT_FALSE(wrong->instantiated());
    auto s = session(GetParam(), nullptr, false);
    ASSERT_TRUE(s->instantiated());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.0015), ERROR);
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
}

TEST_P(Fmu, FreeWorksInEveryState) {
    session(GetParam()); // instantiated
    {
        auto s = session(GetParam());
        s->setReal(VR_U, 1.0);
        s->enterInit(0.0); // initialisation: the block has started
    }
    {
        auto s = session(GetParam());
        s->begin(0.0, 1.0);
        s->doStep(0.0, 0.0015); // after a refused step
    }
    {
        auto s = session(GetParam());
        s->begin(0.0, 1.0);
        s->terminate();
    }
}

TEST(FmuLogging, SetDebugLoggingSwitchesTheDeclaredCategories) {
    const char* token = unpacked(2).token.c_str();
    struct {
        Log log;
    } s;
    fmi2CallbackFunctions callbacks{fmi2Logger, nullptr, nullptr, nullptr, &s.log};
    fmi2Component c = fmi2().fmi2Instantiate("logging", fmi2CoSimulation, token, "", &callbacks,
                                             fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    fmi2().fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi2().fmi2EnterInitializationMode(c);
    fmi2().fmi2ExitInitializationMode(c);

    const fmi2String errors[] = {"logStatusError"};
    const fmi2String calls[] = {"logCalls"};
    const fmi2String unknown[] = {"logNothing"};
    s.log.records.clear();
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2False, 1, errors), fmi2OK);
    EXPECT_EQ(fmi2().fmi2DoStep(c, 0.0, 0.0015, fmi2True), fmi2Error);
    EXPECT_TRUE(s.log.records.empty());
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2True, 1, errors), fmi2OK);
    EXPECT_EQ(fmi2().fmi2DoStep(c, 0.0, 0.0015, fmi2True), fmi2Error);
    ASSERT_EQ(s.log.records.size(), 1u);
    EXPECT_EQ(s.log.records[0].category, "logStatusError");
    EXPECT_EQ(s.log.records[0].status, fmi2Error);

    s.log.records.clear();
    EXPECT_EQ(fmi2().fmi2DoStep(c, 0.0, 0.001, fmi2True), fmi2OK);
    EXPECT_TRUE(s.log.records.empty()); // logCalls is off unless asked for
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2True, 1, calls), fmi2OK);
    EXPECT_EQ(fmi2().fmi2DoStep(c, 0.001, 0.001, fmi2True), fmi2OK);
    EXPECT_TRUE(s.log.mentions("step from t = 0.001"));
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2False, 0, nullptr), fmi2OK); // all off
    s.log.records.clear();
    EXPECT_EQ(fmi2().fmi2DoStep(c, 0.0, 0.001, fmi2True), fmi2Error);
    EXPECT_TRUE(s.log.records.empty());
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2True, 1, errors), fmi2OK);
    EXPECT_EQ(fmi2().fmi2SetDebugLogging(c, fmi2True, 1, unknown), fmi2Error);
    EXPECT_TRUE(s.log.mentions("logNothing"));
    fmi2().fmi2FreeInstance(c);
}

TEST(FmuModelExchange, IsNotOffered) {
    Log log;
    fmi2CallbackFunctions callbacks{fmi2Logger, nullptr, nullptr, nullptr, &log};
    EXPECT_EQ(fmi2().fmi2Instantiate("me", fmi2ModelExchange, unpacked(2).token.c_str(), "",
                                     &callbacks, fmi2False, fmi2False),
              nullptr);
    EXPECT_TRUE(log.mentions("Co-Simulation only"));
    log.records.clear();
    EXPECT_EQ(fmi3().fmi3InstantiateModelExchange("me", unpacked(3).token.c_str(), "", false, false,
                                                  &log, fmi3Logger),
              nullptr);
    EXPECT_TRUE(log.mentions("Co-Simulation only"));
}

} // namespace
} // namespace fmutest
