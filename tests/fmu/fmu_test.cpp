// The FMUs as an importer sees them: the archives and their model
// descriptions, the export tables of every binary, and Co-Simulation runs of
// the Linux binaries through FMI 2.0 and FMI 3.0.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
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

// The length in seconds of one internal step. The description tests compare attributes with it by
// exact equality, so the text in the XML has to parse to the same double as this literal.
constexpr double INTERNAL_STEP = 0.001;

// What one archive yields once unpacked. The XML document cannot be copied, so an entry is built
// in place inside the map of UnpackedFolders and handed out by reference.
struct Unpacked {
    std::filesystem::path dir;
    std::vector<std::string> entries;
    // Nodes and attributes that the tests take are only handles into this document, so it has to
    // outlive them. Keeping it in a cache for the whole process takes care of that.
    pugi::xml_document xml;
    std::string token;
    std::string linuxBinary;
};

// Each test process unpacks into a folder of its own (ctest runs them side by
// side) and removes it when it ends.
struct UnpackedFolders {
    // Keyed by the FMI major version, 2 or 3. A map keeps its elements where they are when another
    // is inserted, so a reference to the entry for 2 stays valid after the entry for 3 arrives.
    std::map<int, Unpacked> byVersion;
    ~UnpackedFolders() {
        // Runs when the process destroys its statics. The overload taking an error code is used
        // because an exception leaving a destructor would end the process; a folder that cannot be
        // removed is left behind.
        for (auto& [version, u] : byVersion) {
            std::error_code ignored;
            std::filesystem::remove_all(u.dir, ignored);
        }
    }
};

// Unpacks on the first call for a version and returns the same entry on later calls, so the tests
// of one process share one folder, one parsed description and one token. A test that changes files
// in the folder changes them for the tests that run after it.
const Unpacked& unpacked(int version) {
    static UnpackedFolders cache;
    // Inserts an empty entry only if the version has none yet; the second half of the pair says
    // whether it did, and so whether the folder has still to be filled.
    auto [it, fresh] = cache.byVersion.try_emplace(version);
    Unpacked& u = it->second;
    if (fresh) {
        // The process id keeps parallel test processes apart: process 4242 unpacks version 2 into
        // "fmi2-4242".
        u.dir = std::filesystem::path(FMU_UNPACK_DIR) /
                ("fmi" + std::to_string(version) + "-" + std::to_string(getpid()));
        // Process ids are reused, and a process that was killed leaves its folder behind, so old
        // contents are cleared first. Removing a folder that does not exist is no error.
        std::filesystem::remove_all(u.dir);
        u.entries = unpack(version == 2 ? FMU2_PATH : FMU3_PATH, u.dir);
        u.xml.load_file((u.dir / "modelDescription.xml").c_str());
        // FMI 2.0 calls the attribute guid and FMI 3.0 instantiationToken. If the element or
        // attribute is missing, pugixml answers with a null handle whose value is an empty string,
        // so the token then fails its comparison in the description test instead of crashing here.
        u.token = u.xml.child("fmiModelDescription")
                      .attribute(version == 2 ? "guid" : "instantiationToken")
                      .value();
        // The two standards name the same platform folder differently: linux64 in 2.0,
        // x86_64-linux in 3.0.
        u.linuxBinary =
            (u.dir / (version == 2 ? "binaries/linux64" : "binaries/x86_64-linux") / "Zavik_sf.so")
                .string();
    }
    return u;
}

const Fmi2& fmi2() {
    // Built once, so the FMI 2.0 sessions of a process run on one Fmi2. Its construction calls
    // unpacked() first, so the folder cache is complete before it and is destroyed after it: the
    // binary's folder is still there while this object is being torn down.
    static const Fmi2 api(unpacked(2).linuxBinary);
    return api;
}

const Fmi3& fmi3() {
    // The same order as in fmi2(): the cache is created during this initialisation and therefore
    // outlives the Fmi3.
    static const Fmi3 api(unpacked(3).linuxBinary);
    return api;
}

// Lets a test be written once for both versions: it picks the class for the version and returns it
// as a Session. A session comes back even when the FMU refuses to instantiate, so tests ask
// instantiated() where that matters.
std::unique_ptr<Session> session(int version, const char* token = nullptr, bool logger = true,
                                 bool loggingOn = true) {
    // Only a null pointer selects the token of the description. The pointer taken from the cached
    // string stays good, since the entry is not changed once it is filled and lives until the
    // process ends.
    const char* t = token != nullptr ? token : unpacked(version).token.c_str();
    if (version == 2) {
        return std::make_unique<Session2>(fmi2(), t, logger, loggingOn);
    }
    return std::make_unique<Session3>(fmi3(), t, logger, loggingOn);
}

// The block's unit-step response: gain 10, natural frequency 10 rad/s, damping 0.25.
double closedForm(double t) {
    // The decay rate is damping times natural frequency, 0.25 * 10 = 2.5. The damped frequency is
    // sqrt(100 - 6.25), about 9.682 rad/s.
    const double sigma = 2.5;
    const double wd = std::sqrt(100.0 - sigma * sigma);
    // Holds for a block at rest whose input goes to 1 at t = 0. There the bracket is 1 - 1 * (1 +
    // 0) = 0, so the response starts at 0; as the exponential dies out it settles at the gain, 10.
    return 10.0 * (1.0 - std::exp(-sigma * t) * (std::cos(wd * t) + sigma / wd * std::sin(wd * t)));
}

// Runs from the FMU's time to `stop` in communication steps of h with points
// at t0 + n*h, as importers compute them; the outputs after each step.
std::vector<double> run(Session& s, double t0, double h, double stop, int* status = nullptr) {
    std::vector<double> ys;
    // Rounded, not cut off: a quotient such as 2.0 / 0.001 may come out just below the whole
    // number, and truncation would then drop the last step.
    const auto steps = static_cast<std::int64_t>(std::llround((stop - t0) / h));
    for (std::int64_t n = 0; n < steps; ++n) {
        const double t = t0 + static_cast<double>(n) * h;
        // Both ends of the step are computed as products from t0, so rounding errors do not add up
        // over the run. The length passed on is their difference, which may differ from h in the
        // last bits.
        const double next = t0 + static_cast<double>(n + 1) * h;
        const int st = s.doStep(t, next - t);
        // The run ends at the first step that is not OK, and the samples up to it are returned. A
        // caller that passes no status notices such an end only by the shorter vector, as sameBits
        // does when it compares lengths.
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

// Compares representations, not values: 0.0 and -0.0 count as different, and a NaN equals one with
// the same bits. Lengths are compared first, so memcmp does not read past the shorter vector; the
// check for empty vectors avoids handing it null pointers, which is not allowed even for zero
// bytes.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The parameter is the FMI major version, so each TEST_P on this fixture runs once for FMI 2.0 and
// once for 3.0.
class Fmu : public ::testing::TestWithParam<int> {};
// Gives the tests readable names ending in /fmi2 and /fmi3. GoogleTest requires the suffixes to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Version, Fmu, ::testing::Values(2, 3),
                         [](const auto& info) { return "fmi" + std::to_string(info.param); });

// ---- The archive -------------------------------------------------------------

std::vector<std::string> platformFolders(int version) {
    // The Linux folder is expected in any build; the Windows ones follow only if the build says it
    // made them.
    std::vector<std::string> folders{version == 2 ? "linux64" : "x86_64-linux"};
    // Read as an ordinary value, not with #ifdef, so the build has to define both flags, with 0
    // when the platform is absent.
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
        // "win" occurs in win32, win64, x86-windows and x86_64-windows but in neither Linux name,
        // so this one search picks the file ending for both versions' spellings.
        const bool windows = folder.find("win") != std::string::npos;
        expected.insert("binaries/" + folder + "/Zavik_sf" + (windows ? ".dll" : ".so"));
    }
    const auto& entries = unpacked(version).entries;
    // Compared as sets, so the order in the archive does not matter, but a surplus file fails the
    // test just as a missing one does.
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);
}

TEST_P(Fmu, DescriptionComesFromTheBlock) {
    const int version = GetParam();
    const bool two = version == 2;
    const pugi::xml_node root = unpacked(version).xml.child("fmiModelDescription");
    // Later lookups on a missing root would only give null handles and a long list of failures
    // that follow from it, so the test stops here.
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.attribute("fmiVersion").value(), two ? "2.0" : "3.0");
    EXPECT_STREQ(root.attribute("modelName").value(), "Zavik_sf");
    // The four checksum words the block writes at start.
    EXPECT_EQ(unpacked(version).token, "{9E3779B9-2545-F491-C2B2-AE35165667B1}");
    // A pugixml handle is false when the element does not exist, so this asks for absence.
    EXPECT_FALSE(root.child("ModelExchange"));
    const pugi::xml_node cs = root.child("CoSimulation");
    EXPECT_STREQ(cs.attribute("modelIdentifier").value(), "Zavik_sf");
    EXPECT_TRUE(cs.attribute("canHandleVariableCommunicationStepSize").as_bool());
    EXPECT_TRUE(cs.attribute(two ? "canGetAndSetFMUstate" : "canGetAndSetFMUState").as_bool());
    EXPECT_TRUE(cs.attribute(two ? "canSerializeFMUstate" : "canSerializeFMUState").as_bool());
    // The default true is what as_bool returns for a missing attribute, so the check passes only
    // if the attribute is there and says false. The same trick is used for hasEventMode below.
    EXPECT_FALSE(cs.attribute("canBeInstantiatedOnlyOncePerProcess").as_bool(true));
    // These two attributes belong to FMI 3.0; the 2.0 schema has no place for them.
    if (!two) {
        EXPECT_EQ(cs.attribute("fixedInternalStepSize").as_double(), INTERNAL_STEP);
        EXPECT_FALSE(cs.attribute("hasEventMode").as_bool(true));
    }
    const pugi::xml_node experiment = root.child("DefaultExperiment");
    // The fallback -1 makes a missing start time fail; with the usual fallback of 0 it would look
    // like the right value. The stop time and step size need no such care, as 0 is wrong for them.
    EXPECT_EQ(experiment.attribute("startTime").as_double(-1), 0.0);
    EXPECT_EQ(experiment.attribute("stopTime").as_double(), 10.0);
    EXPECT_EQ(experiment.attribute("stepSize").as_double(), INTERNAL_STEP);
    std::set<std::string> categories;
    for (pugi::xml_node c : root.child("LogCategories").children("Category")) {
        categories.insert(c.attribute("name").value());
    }
    EXPECT_EQ(categories,
              (std::set<std::string>{"logStatusWarning", "logStatusDiscard", "logStatusError",
                                     "logStatusFatal", "logAll", "logCalls"}));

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
    // Only FMI 3.0 declares the time as a variable. It is expected first, which moves the other
    // four down by one, so the 3.0 list has five entries and the 2.0 list four.
    if (!two) {
        expected.insert(expected.begin(), {"time", 0, "independent", "", false});
    }
    // Filled in document order and compared in that order, because in FMI 2.0 a variable's
    // position is its index in the model structure.
    std::vector<Variable> found;
    for (pugi::xml_node v : root.child("ModelVariables").children()) {
        EXPECT_STREQ(v.name(), two ? "ScalarVariable" : "Float64");
        // FMI 2.0 wraps each variable in a ScalarVariable and keeps the start value on a child
        // named after the type; in 3.0 the element itself is named after the type and carries the
        // start value.
        const pugi::xml_node typed = two ? v.child("Real") : v;
        // For start only the presence of the attribute is recorded, not its value. A missing Real
        // child gives a null handle and so counts as no start value.
        found.push_back({v.attribute("name").value(), v.attribute("valueReference").as_uint(),
                         v.attribute("causality").value(), v.attribute("initial").value(),
                         bool(typed.attribute("start"))});
    }
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].vr, expected[i].vr);
        EXPECT_EQ(found[i].causality, expected[i].causality);
        EXPECT_EQ(found[i].initial, expected[i].initial);
        EXPECT_EQ(found[i].hasStart, expected[i].hasStart) << found[i].name;
    }
    // The output, by its 1-based index (2.0) or value reference (3.0), and
    // nothing else: locals are not initial unknowns. The block declares no
    // direct feedthrough, so y depends on no input at the same instant: an
    // empty dependency list, not a missing one (which would mean every input).
    const pugi::xml_node structure = root.child("ModelStructure");
    if (two) {
        // In 2.0 each kind of unknown has a list element of its own with Unknown children. The
        // index counts from 1 in the variable list: u is 1, y is 2, so both lists must hold just
        // 2.
        for (const char* list : {"Outputs", "InitialUnknowns"}) {
            std::vector<unsigned> indices;
            for (pugi::xml_node u : structure.child(list).children("Unknown")) {
                indices.push_back(u.attribute("index").as_uint());
                // Presence is checked separately because value() gives an empty string for a
                // missing attribute too; the comparison below alone could not tell the two apart.
                ASSERT_TRUE(u.attribute("dependencies")) << list;
                EXPECT_STREQ(u.attribute("dependencies").value(), "") << list;
            }
            EXPECT_EQ(indices, std::vector<unsigned>{2}) << list;
        }
    } else {
        // FMI 3.0 has no list elements: the entries stand directly under ModelStructure and their
        // element name says what they are.
        for (const char* kind : {"Output", "InitialUnknown"}) {
            std::vector<unsigned> refs;
            for (pugi::xml_node u : structure.children(kind)) {
                refs.push_back(u.attribute("valueReference").as_uint());
                ASSERT_TRUE(u.attribute("dependencies")) << kind;
                EXPECT_STREQ(u.attribute("dependencies").value(), "") << kind;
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
    // Whether the date is expected depends on the file: if a number can be read from it, the
    // description must carry that date; otherwise the attribute must be absent.
    if (epochFile >> epoch) {
        const auto seconds = static_cast<std::time_t>(epoch);
        std::tm utc{};
        // Converted as UTC, so the expected text does not depend on the time zone of the machine
        // running the test, and the literal Z in the format is true.
        gmtime_r(&seconds, &utc);
        // The text has 20 characters, as in 2001-02-03T04:05:06Z, plus the terminating zero.
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &utc);
        EXPECT_STREQ(root.attribute("generationDateAndTime").value(), expected);
    } else {
        EXPECT_FALSE(root.attribute("generationDateAndTime"));
    }
    // Looks the time up by its causality rather than its name, then checks that the unit it refers
    // to is itself defined in the description. FMI 2.0 declares no time variable, so there is
    // nothing to look up there.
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
    // A neighbour of the unpacked folder, not inside it; it inherits the process id in the name
    // and so stays apart from parallel test processes.
    const std::filesystem::path dir = u.dir.string() + "-repacked";
    std::filesystem::create_directories(dir);
    // Runs the archiver on the unpacked files with the arguments epoch file, output path and then
    // one "name in archive=file on disk" pair per entry, in the order of the entries. Returns the
    // shell's status, 0 if the archiver succeeded.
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
    // Between the two runs each file gets a new modification time and different permission bits.
    // An archiver that took either from the files would write different bytes the second time.
    for (const std::string& entry : u.entries) {
        std::filesystem::last_write_time(u.dir / entry,
                                         std::filesystem::file_time_type::clock::now());
        std::filesystem::permissions(u.dir / entry, std::filesystem::perms::owner_all);
    }
    ASSERT_EQ(pack("second.fmu"), 0);
    // Reads the file raw: binary mode and stream buffer iterators neither translate nor skip a
    // byte.
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Both repacked archives are compared with the one the build made, not only with each other,
    // so a difference between the build's archive and a later run shows as well.
    const std::string built = bytes(version == 2 ? FMU2_PATH : FMU3_PATH);
    EXPECT_EQ(bytes(dir / "first.fmu"), built);
    EXPECT_EQ(bytes(dir / "second.fmu"), built);
    std::filesystem::remove_all(dir);
}

// The names a binary of the version must export, 34 for FMI 2.0 and 75 for 3.0. The test compares
// for equality, so a name added to or dropped from the exports has to be changed here and in the
// counts there.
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
    // The 3.0 list includes the calls for Model Exchange and Scheduled Execution although the FMU
    // offers Co-Simulation only: they have to be exported, and answer with a refusal when used to
    // instantiate. The 2.0 list leaves the calls specific to Model Exchange out.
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
    // Each of the 14 types stands for a getter and a setter, so 28 names. With the 11 above and
    // the 36 below that makes 75.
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
    // Guards the list itself: a name lost or doubled while editing it is reported here, before any
    // binary is blamed.
    ASSERT_EQ(expected.size(), version == 2 ? 34u : 75u);
    // Both lists are sorted because the order of an export table carries no meaning here. They
    // stay vectors, so a name occurring twice would still count as a difference.
    std::sort(expected.begin(), expected.end());
    for (const std::string& entry : unpacked(version).entries) {
        // With a start position of 0, rfind can only match at the beginning, which makes this a
        // prefix test. It skips modelDescription.xml and leaves the binaries of every platform in
        // the archive.
        if (entry.rfind("binaries/", 0) != 0) {
            continue;
        }
        const ExportedSymbols symbols =
            readExportedSymbols((unpacked(version).dir / entry).string());
        // Checked before the names, so that a file that could not be read is reported with its
        // problem and not as a list of missing exports.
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
    // The communication step in seconds: 0.001 is one internal step, 0.01 is ten.
    double h;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter when a
// test fails, so it has to stay in the namespace of StepCase.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "FMI " << c.version << ", h = " << c.h;
}

class FmuStepResponse : public ::testing::TestWithParam<StepCase> {};
INSTANTIATE_TEST_SUITE_P(Steps, FmuStepResponse,
                         ::testing::Values(StepCase{2, 0.001}, StepCase{2, 0.01},
                                           StepCase{3, 0.001}, StepCase{3, 0.01}),
                         [](const auto& info) {
                             // Names the step in whole milliseconds, as a decimal point is not
                             // allowed in a test name: 0.01 * 1000 rounds to 10 and gives
                             // "fmi2_h10ms".
                             return "fmi" + std::to_string(info.param.version) + "_h" +
                                    std::to_string(std::lround(info.param.h * 1000)) + "ms";
                         });

// RK4 at 0.001 s is within about 1.3e-9 of the exact response.
TEST_P(FmuStepResponse, FollowsTheClosedFormUnderAUnitStep) {
    const StepCase c = GetParam();
    auto s = session(c.version);
    ASSERT_TRUE(s->instantiated());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    // The output is exactly 0 although the input is already 1: the block has no direct
    // feedthrough, so y follows only once the states move.
    EXPECT_EQ(s->y(), 0.0);
    // Starts as ERROR so that the check below passes only if run() really reported success.
    int status = ERROR;
    const std::vector<double> ys = run(*s, 0.0, c.h, 2.0, &status);
    ASSERT_EQ(status, OK);
    // 2000 samples at h = 0.001 and 200 at 0.01. Without this a short run would be compared over
    // fewer points and could still look accurate.
    ASSERT_EQ(ys.size(), static_cast<std::size_t>(std::llround(2.0 / c.h)));
    double worst = 0.0;
    for (std::size_t n = 0; n < ys.size(); ++n) {
        // The first sample is taken after the first step, so sample n belongs to the time (n + 1)
        // * h.
        worst = std::max(worst, std::fabs(ys[n] - closedForm(static_cast<double>(n + 1) * c.h)));
    }
    // Several hundred times the expected integration error, so the bound is not sensitive to
    // rounding on one machine, yet far below what a shift by a single step would cause.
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
    // Simulation is given only pointers to the input and the recorder, so both are declared ahead
    // of it and are destroyed after it.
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
    // Two seconds of 0.001 s steps give 2000 rows, plus one for the start. The row arithmetic
    // below relies on this.
    ASSERT_EQ(samples.rows(), 2001u);
    for (std::size_t k = 0; k < 200; ++k) { // communication steps of 10 internal steps
        const double t = static_cast<double>(k) * 0.01;
        const double next = static_cast<double>(k + 1) * 0.01;
        ASSERT_EQ(s->doStep(t, next - t), OK);
        // Row 0 is the start, so the end of communication step k is row (k + 1) * 10: the first
        // step ends at row 10, the last at row 2000.
        const std::size_t row = (k + 1) * 10;
        for (const auto& [vr, column] : {std::pair{VR_Y, y}, {VR_X0, x0}, {VR_X1, x1}}) {
            double value = 0.0;
            // The bit patterns are compared as integers, so even a difference in the last digit or
            // in the sign of a zero fails. The assertion ends the test at the first difference,
            // since later samples would only carry it on.
            ASSERT_EQ(s->getReal(vr, value), OK);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(value),
                      std::bit_cast<std::uint64_t>(samples.at(row, column)))
                << "value reference " << vr << " at t = " << samples.time(row);
        }
    }
}

// Each refused step is an error: the instance computes nothing and goes to
// its error state, from which only a restored state or a reset takes it on.
TEST_P(Fmu, RefusesAStepThatIsNotWholeInternalStepsOrNotFromItsTime) {
    struct Case {
        double t, h;
        const char* message;
    };
    // The cases fall into groups: lengths that are not a whole number of steps (0.0015 is 1.5 of
    // them), starts that are not the FMU's time, a count just over the bound (100000.001 / 0.001 =
    // 100000001), and ends so far out that neighbouring steps can no longer be told apart. The
    // text is matched as a part of the logged message.
    const Case cases[] = {
        {0.0, 0.0015, "h = 0.0015 from t = 0 is not a whole number of internal steps of 0.001"},
        {0.0, 0.00102, "is not a whole number of internal steps"}, // 2% of a step off
        // Numbers in their shortest round-trip form, not "0.0025000000000000001".
        {0.0, 0.0025, "h = 0.0025 from t = 0"},
        {0.0, 0.0, "not a whole number"},
        {0.0, -0.001, "not a whole number"},
        {0.0, std::nan(""), "not a whole number"},
        {0.5, 0.001, "does not start at the FMU's time 0"},
        {0.0005, 0.001, "does not start at the FMU's time 0"},
        {std::nan(""), 0.001, "does not start"},
        {0.0, 100000.001,
         "takes 100000001 internal steps of 0.001; one step takes at most "
         "100000000"},
        {0.0, 9e12, "where this FMU's times no longer tell its internal steps apart"},
        {0.0, 1e300, "where this FMU's times no longer tell its internal steps apart"},
        {0.0, std::numeric_limits<double>::infinity(), "not a whole number"},
    };
    for (const Case& c : cases) {
        // Each case needs an instance of its own, because a refusal leaves the instance in its
        // error state.
        auto s = session(GetParam());
        ASSERT_EQ(s->begin(0.0, 1.0), OK);
        const double y0 = s->y();
        EXPECT_EQ(s->doStep(c.t, c.h), ERROR) << c.t << " " << c.h;
        EXPECT_TRUE(s->log.mentions(c.message))
            << c.t << " " << c.h << ": " << s->log.records.back().message;
        // This step would be right for an instance that had not moved, so its refusal can only
        // come from the error state.
        EXPECT_EQ(s->doStep(0.0, 0.001), ERROR); // in the error state now
        EXPECT_EQ(s->y(), y0);                   // nothing was computed
    }
    // The bound on one step is a bound, not a refusal of long steps.
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    // 100 s is 100000 internal steps, well under the limit of 100000000. By then the transient has
    // died out, so the output must have settled at the gain.
    EXPECT_EQ(s->doStep(0.0, 100.0), OK);
    EXPECT_NEAR(s->y(), 10.0, 1e-9);
}

TEST_P(Fmu, RestoredStateContinuesBitForBit) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    // Only moves the instance to t = 1; the samples are not needed.
    run(*s, 0.0, 0.01, 1.0);
    void* state = nullptr;
    ASSERT_EQ(s->getState(state), OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(s->serialize(state, bytes), OK);
    // The continuation that each restored run has to repeat. It leaves the instance at t = 2, so
    // the restore that follows really has to turn the time back.
    const std::vector<double> first = run(*s, 1.0, 0.001, 2.0);

    // The saved state is independent of the instance's later steps and is not used up by restoring
    // it: it was already serialized and is freed only at the end.
    ASSERT_EQ(s->setState(state), OK);
    // Only the 3.0 FMU lets its time be read. For 2.0 the following run shows the same, since a
    // step from t = 1 would be refused at any other time.
    if (GetParam() == 3) {
        double t = 0.0;
        ASSERT_EQ(s->getReal(VR_TIME, t), OK);
        EXPECT_EQ(t, 1.0);
    }
    EXPECT_TRUE(sameBits(run(*s, 1.0, 0.001, 2.0), first));

    // Through the serialized form, into another instance.
    auto other = session(GetParam());
    // Begun with input 0 while the saved run had 1. If the state did not carry the input along,
    // the continuation would differ.
    ASSERT_EQ(other->begin(0.0, 0.0), OK);
    void* restored = nullptr;
    ASSERT_EQ(other->deserialize(bytes, restored), OK);
    ASSERT_EQ(other->setState(restored), OK);
    EXPECT_TRUE(sameBits(run(*other, 1.0, 0.001, 2.0), first));
    // Each state is freed through the instance that produced it: this one came from deserialize on
    // the second instance. Freeing also sets the handle to null, so a stale pointer is not left
    // behind.
    EXPECT_EQ(other->freeState(restored), OK);
    EXPECT_EQ(restored, nullptr);
    EXPECT_EQ(s->freeState(state), OK);
}

// An importer resuming a saved run (an initial FMU state file) restores the
// state right after instantiation: the instance is taken to step mode at the
// saved time and goes on as the run that saved it did, bit for bit.
TEST_P(Fmu, ResumesFromASerializedStateInAFreshInstance) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 1.0);
    // Differs from the input the run used so far, so the value can only reach the new instance
    // through the saved state.
    ASSERT_EQ(s->setReal(VR_U, -0.5), OK); // an input set after the last step is kept too
    void* state = nullptr;
    ASSERT_EQ(s->getState(state), OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(s->serialize(state, bytes), OK);
    s->freeState(state);
    // Read before the run below, which moves the saving instance on to t = 2; the state was taken
    // at t = 1.
    const double yThen = s->y();
    const std::vector<double> first = run(*s, 1.0, 0.001, 2.0);

    // Not begun: the restored state alone has to bring the time, the input and the right to take
    // steps.
    auto fresh = session(GetParam());
    void* restored = nullptr;
    ASSERT_EQ(fresh->deserialize(bytes, restored), OK);
    ASSERT_EQ(fresh->setState(restored), OK);
    fresh->freeState(restored);
    // Comparing the bits right after the restore shows that the saved output came back itself,
    // before any new step computes one.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fresh->y()), std::bit_cast<std::uint64_t>(yThen));
    double u = 0.0;
    ASSERT_EQ(fresh->getReal(VR_U, u), OK);
    EXPECT_EQ(u, -0.5);
    EXPECT_TRUE(sameBits(run(*fresh, 1.0, 0.001, 2.0), first));
    EXPECT_EQ(fresh->terminate(), OK);
}

// What a state saved in each state of the instance brings back: the state
// itself (which calls are allowed next) and the values, restored into the
// instance that saved it after it moved on, and into a fresh one.
TEST_P(Fmu, GetsAndSetsItsStateInEveryState) {
    const int version = GetParam();
    // The order matters, as the code below compares with >=. Terminated and Failed come after Step
    // because an instance reaches both by way of step mode.
    enum Reach { Instantiated, Initialization, Step, Terminated, Failed };
    // The 30 samples of an undisturbed run with input 2. The Instantiated case must reproduce them
    // after its restore.
    std::vector<double> reference;
    {
        auto alone = session(version);
        ASSERT_EQ(alone->begin(0.0, 2.0), OK);
        reference = run(*alone, 0.0, 0.01, 0.3);
    }
    for (const Reach reach : {Instantiated, Initialization, Step, Terminated, Failed}) {
        SCOPED_TRACE(reach);
        auto s = session(version);
        // Set while still instantiated, so that even the earliest saved state holds a value other
        // than the start value.
        ASSERT_EQ(s->setReal(VR_U, 2.0), OK);
        if (reach >= Initialization) {
            ASSERT_EQ(s->enterInit(0.0), OK);
        }
        if (reach >= Step) {
            ASSERT_EQ(s->exitInit(), OK);
            run(*s, 0.0, 0.01, 0.3);
        }
        if (reach == Terminated) {
            ASSERT_EQ(s->terminate(), OK);
        }
        if (reach == Failed) {
            // After the run the instance stands at 0.3, so a step from 0 is refused and puts it in
            // the error state.
            ASSERT_EQ(s->doStep(0.0, 0.001), ERROR); // a stale point
        }
        double y = 0.0;
        // Reading a variable is itself out of order in the instantiated state. It would send the
        // instance to its error state, and the state saved next would then be the wrong one.
        if (reach != Instantiated) {
            ASSERT_EQ(s->getReal(VR_Y, y), OK);
        }
        void* state = nullptr;
        ASSERT_EQ(s->getState(state), OK);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(s->serialize(state, bytes), OK);

        // The instance starts afresh and moves on, then goes back.
        auto fresh = session(version);
        void* copy = nullptr;
        ASSERT_EQ(fresh->deserialize(bytes, copy), OK);
        // Input 7 and a longer run leave the time, the input and the block's states different from
        // the saved ones, so a restore that misses one of them shows.
        ASSERT_EQ(s->reset(), OK);
        ASSERT_EQ(s->begin(0.0, 7.0), OK);
        run(*s, 0.0, 0.01, 0.5);
        for (Session* target : {s.get(), fresh.get()}) {
            // Each instance restores through the handle it made itself: the original from
            // getState, the fresh one from deserialize.
            ASSERT_EQ(target->setState(target == s.get() ? state : copy), OK);
            double value = 0.0;
            switch (reach) {
            case Instantiated: // initialisation may begin, with the input kept
                // No input is set after the restore. The run can match the reference only if the
                // saved input, 2, came back with the state.
                ASSERT_EQ(target->enterInit(0.0), OK);
                ASSERT_EQ(target->exitInit(), OK);
                EXPECT_TRUE(sameBits(run(*target, 0.0, 0.01, 0.3), reference));
                break;
            case Initialization:
                ASSERT_EQ(target->getReal(VR_U, value), OK);
                EXPECT_EQ(value, 2.0);
                ASSERT_EQ(target->exitInit(), OK);
                ASSERT_EQ(target->doStep(0.0, 0.01), OK);
                break;
            case Step:
                EXPECT_EQ(target->y(), y);
                // Accepted only if the time was restored too: the original had moved on to 0.5 and
                // the fresh instance had not started.
                ASSERT_EQ(target->doStep(0.3, 0.01), OK);
                break;
            case Terminated:
            case Failed:
                // Values stay readable in both states, but a step from the correct time is still
                // refused. The logged message has to name the right one of the two, in the wording
                // of the FMI version.
                ASSERT_EQ(target->getReal(VR_Y, value), OK);
                EXPECT_EQ(value, y);
                EXPECT_EQ(target->doStep(0.3, 0.01), ERROR);
                EXPECT_TRUE(target->log.mentions(
                    reach == Terminated
                        ? (version == 2 ? "in the terminated state" : "in the Terminated state")
                        : (version == 2 ? "in the error state"
                                        : "in the Terminated (after an error)")));
                break;
            }
        }
        s->freeState(state);
        fresh->freeState(copy);
    }
}

// After an error only what the standard allows then is answered: the FMU
// state calls, reset, free, logging and (for debugging) values.
TEST_P(Fmu, AfterAnErrorAnswersOnlyWhatTheStandardAllows) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    // One communication step of 500 internal steps, so the FMU's time is now 0.5.
    ASSERT_EQ(s->doStep(0.0, 0.5), OK);
    ASSERT_EQ(s->doStep(0.0, 0.5), ERROR); // a repeated communication point
    EXPECT_TRUE(s->log.mentions("a step from t = 0 does not start at the FMU's time 0.5"));
    // Starts at the right time, unlike the call before it, so the error state is the only thing
    // left to refuse it.
    EXPECT_EQ(s->doStep(0.5, 0.5), ERROR);
    EXPECT_EQ(s->setReal(VR_U, 2.0), ERROR);
    EXPECT_EQ(s->terminate(), ERROR);
    EXPECT_EQ(s->exitInit(), ERROR);
    EXPECT_EQ(s->enterInit(0.0), ERROR);
    double y = 0.0;
    EXPECT_EQ(s->getReal(VR_Y, y), OK);
    // The output still belongs to t = 0.5, the end of the last good step: the refused calls,
    // setReal among them, left it alone.
    EXPECT_NEAR(y, closedForm(0.5), 1e-6);
    void* state = nullptr;
    EXPECT_EQ(s->getState(state), OK);
    EXPECT_EQ(s->setDebugLogging(true, {}), OK);
    EXPECT_EQ(s->freeState(state), OK);
    // Reset is what leads out of the error state here; the begin and the step after it show that
    // the instance works again from t = 0.
    EXPECT_EQ(s->reset(), OK);
    EXPECT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.5), OK);
}

// An importer that adds h to its time at every step and shortens its last
// step to land on the stop time (as compliance checkers do): its points drift
// from the grid by rounding, up to about 1.6e-6 s at 1e4 s for h = 0.001, and
// its last step may be a sliver that ends where the FMU already stands.
TEST_P(Fmu, FollowsAnImporterThatSumsItsTimeToALongStopTime) {
    // With h = 0.003 the stop time is not on the importer's grid: 3333333 steps reach 9999.999 and
    // the last one is shortened to about 0.001. With 0.001 the grid does fit, and only rounding
    // can leave a sliver.
    for (const double h : {0.001, 0.003}) {
        auto s = session(GetParam());
        ASSERT_EQ(s->setDebugLogging(false, {"logCalls"}), OK); // not a line per step
        ASSERT_EQ(s->begin(0.0, 1.0), OK);
        const double stop = 1e4;
        double t = 0.0;
        std::int64_t calls = 0;
        while (t < stop) {
            const double step = t + h > stop ? stop - t : h;
            ASSERT_EQ(s->doStep(t, step), OK) << "h = " << h << " at t = " << t << ", step " << step
                                              << ": " << s->log.records.back().message;
            // Summed on purpose, unlike in run(), so that the rounding errors of millions of
            // additions build up in t.
            t += step;
            ++calls;
        }
        // A lower bound only: whether the drift costs one more short step at the end depends on
        // rounding, so the number of calls is not fixed.
        EXPECT_GE(calls, static_cast<std::int64_t>(stop / h));
        EXPECT_NEAR(s->y(), 10.0, 1e-9); // settled
        if (GetParam() == 3) {
            double now = 0.0;
            ASSERT_EQ(s->getReal(VR_TIME, now), OK);
            EXPECT_EQ(now, stop); // t0 + k*step, never summed
        }
    }
}

// A sliver that ends where the FMU stands takes no internal step and leaves
// the steps around it as they were: the steps after it take the count the
// steps before it took, and a step that goes nowhere or back is still refused.
TEST_P(Fmu, StepsAfterASliverCountAsBefore) {
    // Two instances take the same steps side by side; the only difference is the sliver given to
    // the second one, so a change it causes shows as a difference in y.
    auto reference = session(GetParam());
    ASSERT_EQ(reference->begin(0.0, 1.0), OK);
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    for (int n = 0; n < 20; ++n) {
        ASSERT_EQ(reference->doStep(n * 0.002, 0.002), OK);
        if (n == 10) {
            const double y = s->y();
            // At n = 10 the FMU stands at 0.02, and 1e-9 s is a millionth of an internal step. The
            // call is answered with OK although the output does not move.
            ASSERT_EQ(s->doStep(n * 0.002, 1e-9), OK);
            EXPECT_EQ(s->y(), y);
        }
        // Starts at the grid point again, not at the sliver's end. The sliver must not shift the
        // FMU's time or change how many internal steps this call takes, which would show in the
        // exact comparison below.
        ASSERT_EQ(s->doStep(n * 0.002, 0.002), OK) << n;
        EXPECT_EQ(s->y(), reference->y()) << n;
    }
    // A sliver has to lead forward. Lengths of 0 and -0.002 end at or before the FMU's time as
    // well, but are refused.
    for (const double h : {0.0, -0.002}) {
        auto again = session(GetParam());
        ASSERT_EQ(again->begin(0.0, 1.0), OK);
        ASSERT_EQ(again->doStep(0.0, 0.002), OK);
        EXPECT_EQ(again->doStep(0.002, h), ERROR) << h;
        EXPECT_TRUE(again->log.mentions("is not a whole number of internal steps")) << h;
    }
}

// The tolerance for the importer's time is a fraction of the internal step
// whatever the time: at 1.7e9 s a repeated point is refused, and the FMU's
// time does not drift.
TEST_P(Fmu, RefusesStaleCommunicationPointsAtLargeTimes) {
    for (const double start : {0.0, 1.7e9, -3e9}) {
        auto s = session(GetParam());
        ASSERT_EQ(s->begin(start, 1.0), OK) << start;
        // At 1.7e9 neighbouring doubles are about 2.4e-7 apart, so the sum is rounded and the
        // length passed below is only close to 0.001. The FMU has to accept that, yet tell this
        // point from the one before.
        const double next = start + 0.001;
        ASSERT_EQ(s->doStep(start, next - start), OK) << start;
        // The same call again: its start now lies one internal step behind the FMU's time.
        EXPECT_EQ(s->doStep(start, next - start), ERROR) << start;
        EXPECT_TRUE(s->log.mentions("does not start at the FMU's time")) << start;
    }
    // A start time whose neighbours lie further apart than the tolerance.
    auto far = session(GetParam());
    ASSERT_TRUE(far->instantiated());
    // Around 1e12 neighbouring doubles are about 0.00012 apart, an eighth of an internal step. The
    // start is refused when initialisation begins, before a step could be miscounted.
    EXPECT_EQ(far->enterInit(1e12), ERROR);
    EXPECT_TRUE(far->log.mentions("is not a finite time this FMU can step from"));
}

// A NaN or infinite input is refused where it is set; a block that diverges
// ends its step with an error naming the value and the time, and the
// instance keeps the values of its last communication point, from which a
// saved state still takes it on.
TEST_P(Fmu, RefusesNonFiniteInputsAndStopsADivergingBlock) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        auto s = session(GetParam());
        ASSERT_EQ(s->begin(0.0, 1.0), OK);
        EXPECT_EQ(s->setReal(VR_U, bad), ERROR);
        EXPECT_TRUE(s->log.mentions("the input u cannot be")) << bad;
        // Starts at a value that is neither the old input nor the refused one, so the check shows
        // both that the read wrote it and that the input kept its value of 1.
        double u = -1.0;
        ASSERT_EQ(s->getReal(VR_U, u), OK);
        EXPECT_EQ(u, 1.0);
    }
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 0.5);
    void* saved = nullptr;
    ASSERT_EQ(s->getState(saved), OK);
    // The continuation from t = 0.5 with input 1, kept for comparison once the diverging run is
    // over.
    const std::vector<double> onward = run(*s, 0.5, 0.01, 1.0);

    ASSERT_EQ(s->setState(saved), OK);
    ASSERT_EQ(s->setReal(VR_U, 1.7e308), OK); // finite, but y = 10 u overflows
    int status = OK;
    double t = 0.5;
    // Steps until one fails. The bound of 100 s ends the loop if none does, and the status check
    // after it then reports that.
    for (; t < 100.0 && status == OK; t += 0.5) {
        status = s->doStep(t, 0.5);
    }
    ASSERT_EQ(status, ERROR);
    // The loop adds 0.5 once more after the failing step, before its condition is checked again,
    // so that addition is taken back.
    t -= 0.5; // the step that failed began there
    // Whether the overflow is first seen as an infinity or as a NaN, and in the output or in a
    // state, is left open; the message only has to name one of each.
    EXPECT_TRUE(s->log.mentions("is inf") || s->log.mentions("is NaN"))
        << s->log.records.back().message;
    EXPECT_TRUE(s->log.mentions("output y") || s->log.mentions("state x"))
        << s->log.records.back().message;
    EXPECT_TRUE(s->log.mentions("at t = ")) << s->log.records.back().message;
    for (const std::uint32_t vr : {VR_Y, VR_X0, VR_X1}) {
        double value = 0.0;
        ASSERT_EQ(s->getReal(vr, value), OK);
        EXPECT_TRUE(std::isfinite(value)) << vr;
    }
    if (GetParam() == 3) {
        double now = 0.0;
        ASSERT_EQ(s->getReal(VR_TIME, now), OK);
        // The time has not moved past the last good communication point either, so it agrees with
        // the values just read.
        EXPECT_NEAR(now, t, 1e-9);
    }
    // The restore works from the error state and brings back t = 0.5. The bitwise comparison shows
    // that nothing of the diverged run is left in the block.
    ASSERT_EQ(s->setState(saved), OK);
    ASSERT_EQ(s->setReal(VR_U, 1.0), OK);
    EXPECT_TRUE(sameBits(run(*s, 0.5, 0.01, 1.0), onward));
    s->freeState(saved);
}

// The serialized state's checksum can be recomputed by anyone: every field
// is checked against what the instance can reach before any of it is used.
TEST_P(Fmu, RefusesACraftedSerializedState) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 0.5);
    void* state = nullptr;
    ASSERT_EQ(s->getState(state), OK);
    std::vector<std::uint8_t> good;
    ASSERT_EQ(s->serialize(state, good), OK);
    s->freeState(state);

    // The layout's offsets (host/fmu/snapshot_codec.cpp).
    constexpr std::size_t FMI_VERSION = 16, MODE = 20, TOKEN = 24, STEP = 40, STEPS = 48,
                          START = 56, STATES = 64, FIRST_VALUE = 76;
    // A field rewritten and the checksum recomputed, byte by byte.
    auto write = [](std::vector<std::uint8_t>& bytes, std::size_t at, auto value) {
        std::array<std::uint8_t, sizeof value> raw{};
        std::memcpy(raw.data(), &value, sizeof value);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            bytes.at(at + i) = raw[i];
        }
    };
    auto crafted = [&](std::size_t at, auto value) {
        std::vector<std::uint8_t> bytes = good;
        write(bytes, at, value);
        std::uint64_t hash = 0xCBF29CE484222325u;
        for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
            hash = (hash ^ bytes[i]) * 0x100000001B3u;
        }
        write(bytes, bytes.size() - 8, hash);
        return bytes;
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Craft {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Craft crafts[] = {
        {"INT64_MAX steps", crafted(STEPS, std::numeric_limits<std::int64_t>::max()),
         "step count 9223372036854775807"},
        {"negative steps", crafted(STEPS, std::int64_t{-1}), "step count -1"},
        {"NaN start", crafted(START, std::nan("")), "start time"},
        {"infinite start", crafted(START, inf), "start time"},
        {"NaN state", crafted(FIRST_VALUE, std::nan("")), "NaN or infinite"},
        {"infinite state", crafted(FIRST_VALUE, -inf), "NaN or infinite"},
        {"another state count", crafted(STATES, std::uint32_t{3}), "counts do not match"},
        {"another FMI version", crafted(FMI_VERSION, std::uint32_t{GetParam() == 2 ? 3u : 2u}),
         GetParam() == 2 ? "saved by the FMI 3.0 FMU" : "saved by the FMI 2.0 FMU"},
        {"no such FMI version", crafted(FMI_VERSION, std::uint32_t{7}), "FMI version 7"},
        {"no such state", crafted(MODE, std::uint32_t{9}), "state 9"},
        {"instantiated with steps", crafted(MODE, std::uint32_t{0}), "before the first step"},
        {"another FMU", crafted(TOKEN, std::uint32_t{0x12345678}), "another FMU"},
        {"another internal step", crafted(STEP, 0.002), "another FMU"},
    };
    for (const Craft& c : crafts) {
        void* restored = nullptr;
        EXPECT_EQ(s->deserialize(c.bytes, restored), ERROR) << c.what;
        EXPECT_EQ(restored, nullptr) << c.what;
        EXPECT_TRUE(s->log.mentions(c.message)) << c.what << ": " << s->log.records.back().message;
    }
    void* restored = nullptr;
    ASSERT_EQ(s->deserialize(good, restored), OK);
    ASSERT_EQ(s->setState(restored), OK);
    EXPECT_EQ(s->doStep(0.5, 0.01), OK);
    s->freeState(restored);

    // A state rewritten without the words that name its FMU, version and
    // state (so that no instance could tell whose it is) is refused as a
    // format this FMU does not read.
    std::vector<std::uint8_t> anonymous(good.size() - (STEPS - FMI_VERSION));
    for (std::size_t i = 0; i < anonymous.size(); ++i) {
        anonymous[i] = good.at(i < FMI_VERSION ? i : i + (STEPS - FMI_VERSION));
    }
    write(anonymous, 4, std::uint32_t{1});
    write(anonymous, 8, std::uint64_t{anonymous.size()});
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i + 8 < anonymous.size(); ++i) {
        hash = (hash ^ anonymous[i]) * 0x100000001B3u;
    }
    write(anonymous, anonymous.size() - 8, hash);
    restored = nullptr;
    EXPECT_EQ(s->deserialize(anonymous, restored), ERROR);
    EXPECT_EQ(restored, nullptr);
    EXPECT_TRUE(s->log.mentions("format version 1"));
}

// The state argument of deserialize is an output: whatever it held on entry
// is neither read nor freed, be it garbage or a live state of the importer's.
TEST_P(Fmu, DeserializeNeverTouchesWhatTheStateArgumentHeld) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    run(*s, 0.0, 0.01, 0.1);
    void* live = nullptr;
    ASSERT_EQ(s->getState(live), OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(s->serialize(live, bytes), OK);

    void* garbage = reinterpret_cast<void*>(std::uintptr_t{0x5A5A5A5A5A5A5A5A});
    ASSERT_EQ(s->deserialize(bytes, garbage), OK);
    EXPECT_NE(garbage, reinterpret_cast<void*>(std::uintptr_t{0x5A5A5A5A5A5A5A5A}));
    void* overwritten = live;
    ASSERT_EQ(s->deserialize(bytes, overwritten), OK);
    EXPECT_NE(overwritten, live);
    // The live state is still the importer's: it restores, and is freed once.
    ASSERT_EQ(s->setState(live), OK);
    EXPECT_EQ(s->doStep(0.1, 0.01), OK);
    for (void* state : {garbage, overwritten, live}) {
        EXPECT_EQ(s->freeState(state), OK);
    }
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
    damages.push_back({"another format version", version, "format version 1"});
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
    // Each refusal was an error; a good state still takes the instance back.
    EXPECT_EQ(s->doStep(0.5, 0.01), ERROR);
    void* restored = nullptr;
    ASSERT_EQ(s->deserialize(good, restored), OK);
    ASSERT_EQ(s->setState(restored), OK);
    EXPECT_EQ(s->doStep(0.5, 0.01), OK);
    s->freeState(restored);
}

TEST_P(Fmu, InterleavedInstancesGiveWhatEachGivesAlone) {
    // The session ends with the lambda, so the two reference runs do not overlap with each other
    // or with the pair below.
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
    // The instances take turns after every single step and share one loaded binary. Block data
    // kept in a place common to both would be overwritten by the other's input, which has another
    // size and sign.
    for (int n = 0; n < 1000; ++n) {
        // The same products and differences as in run(), so each instance gets exactly the step
        // lengths of its run alone and the results can be compared bit for bit.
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
    // Variables cannot be read in the instantiated state, so initialisation is entered just to
    // look at the input.
    ASSERT_EQ(s->enterInit(0.0), OK);
    double u = -1.0;
    ASSERT_EQ(s->getReal(VR_U, u), OK);
    EXPECT_EQ(u, 0.0); // the input's start value again
    // The second reset starts from initialisation mode; the first one came from step mode.
    ASSERT_EQ(s->reset(), OK);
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
    // 100 steps from 5 to 6. The block's response depends only on the time since the start, so
    // sample n has to agree with sample n of the run from 0, here within 1e-9.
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
    // Differs from the right token only in its last digit, so a comparison that stops early would
    // accept it.
    const char* other = "{9E3779B9-2545-F491-C2B2-AE35165667B2}";
    auto s = session(GetParam(), other);
    EXPECT_FALSE(s->instantiated());
    // The message has to name both the token it was given and the one it expects.
    EXPECT_TRUE(s->log.mentions(other));
    EXPECT_TRUE(s->log.mentions(unpacked(GetParam()).token));
    auto none = session(GetParam(), "");
    EXPECT_FALSE(none->instantiated());
}

// The standard's state machine: a call out of its place is an error, named
// with the state, and sends the instance to its error state.
TEST_P(Fmu, CallsOutOfOrderAreAnsweredWithErrors) {
    const bool two = GetParam() == 2;
    // The setup below uses >=, so Terminated has to follow Step: it is reached through it.
    enum Reach { Instantiated, Initialization, Step, Terminated };
    struct Case {
        Reach reach;
        const char* what;
        // A std::function, not a plain function pointer, because the cases that read a variable
        // capture a reference to value below.
        std::function<int(Session&)> call;
        const char* message;
    };
    double value = 0.0;
    // Where the message is spelled out it checks the version's own names for the call and the
    // state. The three cases with undeclared or wrong references are in a permitted state, and it
    // is the reference that is refused.
    const Case cases[] = {
        {Instantiated, "a step", [](Session& s) { return s.doStep(0.0, 0.001); },
         two ? "fmi2DoStep is not allowed in the instantiated state"
             : "fmi3DoStep is not allowed in the Instantiated state"},
        {Instantiated, "exit", [](Session& s) { return s.exitInit(); }, "not allowed"},
        {Instantiated, "terminate", [](Session& s) { return s.terminate(); }, "not allowed"},
        {Instantiated, "get", [&](Session& s) { return s.getReal(VR_Y, value); }, "not allowed"},
        {Initialization, "terminate", [](Session& s) { return s.terminate(); },
         two ? "fmi2Terminate is not allowed in the initializationMode state"
             : "fmi3Terminate is not allowed in the Initialization Mode state"},
        {Initialization, "a step", [](Session& s) { return s.doStep(0.0, 0.001); }, "not allowed"},
        {Step, "initialisation twice", [](Session& s) { return s.enterInit(0.0); }, "not allowed"},
        {Step, "an output set", [](Session& s) { return s.setReal(VR_Y, 1.0); }, "not an input"},
        {Step, "an unknown set", [](Session& s) { return s.setReal(99, 1.0); }, "not an input"},
        {Step, "an unknown get", [&](Session& s) { return s.getReal(99, value); },
         "no variable has the value reference 99"},
        {Terminated, "a step", [](Session& s) { return s.doStep(0.0, 0.001); }, "not allowed"},
        {Terminated, "a set", [](Session& s) { return s.setReal(VR_U, 1.0); }, "not allowed"},
        {Terminated, "terminate twice", [](Session& s) { return s.terminate(); }, "not allowed"},
    };
    for (const Case& c : cases) {
        // A fresh instance for each case, since the call under test leaves it in the error state.
        auto s = session(GetParam());
        ASSERT_TRUE(s->instantiated());
        if (c.reach == Initialization) {
            ASSERT_EQ(s->enterInit(0.0), OK);
        } else if (c.reach >= Step) {
            ASSERT_EQ(s->begin(0.0, 1.0), OK);
        }
        if (c.reach == Terminated) {
            ASSERT_EQ(s->terminate(), OK);
        }
        EXPECT_EQ(c.call(*s), ERROR) << c.what;
        EXPECT_TRUE(s->log.mentions(c.message)) << c.what;
        EXPECT_EQ(s->log.records.back().category, "logStatusError") << c.what;
        if (c.reach == Step) {
            // No step was taken since begin, so a step from 0 would otherwise be right; its
            // refusal shows the state the failed call left behind.
            EXPECT_EQ(s->doStep(0.0, 0.001), ERROR) << c.what << ": the error state follows";
        }
    }
}

// FMI 2.0 declares no variable for the time (value reference 0 is not in
// its description); FMI 3.0 does.
TEST_P(Fmu, AnswersOnlyTheValueReferencesItDeclares) {
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    ASSERT_EQ(s->doStep(0.0, 0.01), OK);
    double t = -1.0;
    if (GetParam() == 2) {
        EXPECT_EQ(s->getReal(VR_TIME, t), ERROR);
        EXPECT_TRUE(s->log.mentions("no variable has the value reference 0"));
        // The failed read leaves the caller's variable as it was.
        EXPECT_EQ(t, -1.0);
        EXPECT_EQ(s->setReal(VR_TIME, 1.0), ERROR);
    } else {
        EXPECT_EQ(s->getReal(VR_TIME, t), OK);
        // Compared exactly: ten internal steps of 0.001 give the same double as the literal.
        EXPECT_EQ(t, 0.01);
    }
}

// Several values in one call read as they read one by one, before and after
// a reset; a set with one reference that is not an input, or one value that
// is not finite, sets none of them; a get with one unknown reference fails.
TEST_P(Fmu, ReadsAndWritesSeveralValuesInOneCall) {
    auto s = session(GetParam());
    // The second round uses the same instance after the reset at the end of the first, so what a
    // read keeps from one call to the next must not survive the reset.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(s->begin(0.0, 1.0), OK);
        ASSERT_EQ(s->doStep(0.0, 0.01), OK);
        // Not in the order of the value references, so a result stored by reference instead of by
        // position in the request would land in the wrong place.
        const std::vector<std::uint32_t> vrs{VR_X1, VR_U, VR_Y, VR_X0};
        std::vector<double> together(vrs.size(), -1.0);
        ASSERT_EQ(s->getReals(vrs, together), OK);
        for (std::size_t i = 0; i < vrs.size(); ++i) {
            double alone = -2.0;
            ASSERT_EQ(s->getReal(vrs[i], alone), OK);
            EXPECT_EQ(together[i], alone) << "value reference " << vrs[i];
        }
        // Position 1 holds u and position 2 holds y. The fixed input and an output that has left 0
        // show that the comparison above was not between values that are all equal.
        EXPECT_EQ(together[1], 1.0);
        EXPECT_NE(together[2], 0.0);
        ASSERT_EQ(s->reset(), OK);
    }
    // In both cases the first pair alone would be valid. If values were written one after another,
    // u would be 2 by the time the second is refused; it has to stay 1.
    const struct {
        std::vector<std::uint32_t> vrs;
        std::vector<double> values;
        const char* message;
    } refused[] = {
        {{VR_U, VR_Y}, {2.0, 3.0}, "value reference 2 is not an input"},
        {{VR_U, VR_U}, {2.0, std::nan("")}, "the input u cannot be"},
    };
    for (const auto& r : refused) {
        auto t = session(GetParam());
        ASSERT_EQ(t->begin(0.0, 1.0), OK);
        EXPECT_EQ(t->setReals(r.vrs, r.values), ERROR) << r.message;
        EXPECT_TRUE(t->log.mentions(r.message)) << r.message;
        double u = -1.0;
        ASSERT_EQ(t->getReal(VR_U, u), OK);
        EXPECT_EQ(u, 1.0) << r.message;
    }
    auto t = session(GetParam());
    ASSERT_EQ(t->begin(0.0, 1.0), OK);
    std::vector<double> values(2);
    EXPECT_EQ(t->getReals({VR_Y, 99}, values), ERROR);
    EXPECT_TRUE(t->log.mentions("no variable has the value reference 99"));
}

// An importer whose logger calls the FMU back, while the call that logs is in
// progress: the nested call is refused with an error and changes nothing, the
// call in progress ends as it would have, and the refusal is logged after.
TEST_P(Fmu, RefusesEveryCallMadeFromInsideItsLogger) {
    struct Nested {
        const char* what;
        std::function<int(Session&)> call;
    };
    const Nested nested[] = {
        {"terminate", [](Session& s) { return s.terminate(); }},
        {"a step", [](Session& s) { return s.doStep(0.011, 0.001); }},
        {"reset", [](Session& s) { return s.reset(); }},
        {"reading a value",
         [](Session& s) {
             double y = 0.0;
             return s.getReal(VR_Y, y);
         }},
        {"setting a value", [](Session& s) { return s.setReal(VR_U, 5.0); }},
        {"getting the state",
         [](Session& s) {
             void* state = nullptr;
             return s.getState(state);
         }},
        {"freeing the instance",
         [](Session& s) {
             s.freeInstance();
             return ERROR;
         }},
    };
    auto plain = session(GetParam());
    ASSERT_EQ(plain->begin(0.0, 1.0), OK);
    const double expected = run(*plain, 0.0, 0.001, 0.011).back();
    for (const Nested& n : nested) {
        auto s = session(GetParam());
        ASSERT_EQ(s->begin(0.0, 1.0), OK);
        run(*s, 0.0, 0.001, 0.01);
        ASSERT_EQ(s->setDebugLogging(true, {"logCalls", "logStatusError"}), OK);
        int calls = 0;
        int status = OK;
        s->log.onRecord = [&] {
            if (calls++ == 0) {
                status = n.call(*s);
            }
        };
        EXPECT_EQ(s->doStep(0.01, 0.001), OK) << n.what;
        s->log.onRecord = nullptr;
        EXPECT_EQ(status, ERROR) << n.what;
        EXPECT_TRUE(s->log.mentions("called from inside the logger")) << n.what;
        double u = 0.0;
        ASSERT_EQ(s->getReal(VR_U, u), OK) << n.what;
        EXPECT_EQ(u, 1.0) << n.what;
        EXPECT_EQ(s->y(), expected) << n.what;
        EXPECT_EQ(s->doStep(0.011, 0.001), OK) << n.what;
    }
    // A logger that calls back at every record does not loop on the refusals' reports.
    auto s = session(GetParam());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    ASSERT_EQ(s->setDebugLogging(true, {"logCalls", "logStatusError"}), OK);
    s->log.onRecord = [&] { s->terminate(); };
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
    s->log.onRecord = nullptr;
    EXPECT_EQ(s->doStep(0.001, 0.001), OK);
}

// Calls the API directly, as a Session comes with an instance of its own. Freeing a null instance
// returns nothing, so the test only requires that the process survives it, and the version calls
// need no instance.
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
    // The refusal of the token has a message to give but no logger to give it to, so this covers
    // the path where the instance does not exist yet.
    auto wrong = session(GetParam(), "{00000000-0000-0000-0000-000000000000}", false);
    EXPECT_FALSE(wrong->instantiated());
    auto s = session(GetParam(), nullptr, false);
    ASSERT_TRUE(s->instantiated());
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    // An error with nobody to tell: it still comes back as a status, and the instance can be reset
    // and used afterwards.
    EXPECT_EQ(s->doStep(0.0, 0.0015), ERROR);
    ASSERT_EQ(s->reset(), OK);
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
}

TEST_P(Fmu, FreeWorksInEveryState) {
    // A temporary, destroyed at the end of the statement. In each part of this test the session is
    // dropped in another state, and the test passes if that ends without a crash.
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

// Logging off (at instantiation, or switched off) means no call of the
// logger at all, errors included; switched on, only the categories asked
// for are logged, and a list with an unknown category switches nothing.
TEST_P(Fmu, LogsOnlyTheCategoriesSwitchedOn) {
    {
        // A logger is handed over but logging is switched off, unlike in the null logger test,
        // where there is none to call.
        auto off = session(GetParam(), nullptr, true, false);
        ASSERT_TRUE(off->instantiated());
        EXPECT_EQ(off->doStep(0.0, 0.001), ERROR); // out of order
        EXPECT_EQ(off->reset(), OK);
        EXPECT_EQ(off->begin(0.0, 1.0), OK);
        EXPECT_EQ(off->doStep(0.0, 0.0015), ERROR);
        EXPECT_TRUE(off->log.records.empty()) << off->log.records.front().message;
        auto wrongToken =
            session(GetParam(), "{00000000-0000-0000-0000-000000000000}", true, false);
        EXPECT_FALSE(wrongToken->instantiated());
        EXPECT_TRUE(wrongToken->log.records.empty());
    }
    auto s = session(GetParam());
    ASSERT_EQ(s->setDebugLogging(false, {}), OK); // all off
    s->log.records.clear();                       // "instantiated"
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.0015), ERROR);
    EXPECT_TRUE(s->log.records.empty());

    // Answered although the refused step put the instance in its error state; the reset after it
    // is what allows the next begin.
    ASSERT_EQ(s->setDebugLogging(true, {"logStatusError"}), OK);
    ASSERT_EQ(s->reset(), OK);
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
    EXPECT_TRUE(s->log.records.empty()); // the lifecycle is not logged
    // Repeats the step just taken. Exactly one record must come of it, so neither the successful
    // calls before nor a second category adds one.
    EXPECT_EQ(s->doStep(0.0, 0.001), ERROR);
    ASSERT_EQ(s->log.records.size(), 1u);
    EXPECT_EQ(s->log.records[0].category, "logStatusError");
    EXPECT_EQ(s->log.records[0].status, ERROR);

    // One unknown category: an error, and logCalls is not switched on.
    s->log.records.clear();
    EXPECT_EQ(s->setDebugLogging(true, {"logCalls", "logNothing"}), ERROR);
    EXPECT_TRUE(s->log.mentions("logNothing"));
    // The refused step above left the instance in its error state. The records are cleared after
    // the reset, so that what follows is judged on its own.
    ASSERT_EQ(s->reset(), OK);
    s->log.records.clear();
    ASSERT_EQ(s->begin(0.0, 1.0), OK);
    EXPECT_EQ(s->doStep(0.0, 0.001), OK);
    EXPECT_TRUE(s->log.records.empty());

    ASSERT_EQ(s->setDebugLogging(true, {"logCalls"}), OK);
    // Switching a category on takes effect in the middle of a run, from the next call.
    EXPECT_EQ(s->doStep(0.001, 0.001), OK);
    EXPECT_TRUE(s->log.mentions("step from t = 0.001"));
    EXPECT_EQ(s->log.records.back().category, "logCalls");
    // logAll stands for every category here: logStatusError, switched on further up, is off as
    // well, so the stale step below leaves no record.
    ASSERT_EQ(s->setDebugLogging(false, {"logAll"}), OK);
    s->log.records.clear();
    EXPECT_EQ(s->doStep(0.002, 0.001), OK);
    EXPECT_EQ(s->doStep(0.0, 0.001), ERROR);
    EXPECT_TRUE(s->log.records.empty());
}

TEST(FmuModelExchange, IsNotOffered) {
    Log log;
    // The log's address travels as the environment pointer, through which the logger finds its
    // Log. The memory and step callbacks are null.
    fmi2CallbackFunctions callbacks{fmi2Logger, nullptr, nullptr, nullptr, &log};
    // The token is the right one, so only the requested type can be the reason for the null
    // instance.
    EXPECT_EQ(fmi2().fmi2Instantiate("me", fmi2ModelExchange, unpacked(2).token.c_str(), "",
                                     &callbacks, fmi2False, fmi2True),
              nullptr);
    EXPECT_TRUE(log.mentions("Co-Simulation only"));
    // Cleared so that the second message has to come from the FMI 3.0 call.
    log.records.clear();
    EXPECT_EQ(fmi3().fmi3InstantiateModelExchange("me", unpacked(3).token.c_str(), "", false, true,
                                                  &log, fmi3Logger),
              nullptr);
    EXPECT_TRUE(log.mentions("Co-Simulation only"));
}

} // namespace
} // namespace fmutest
