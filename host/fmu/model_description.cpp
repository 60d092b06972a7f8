#include "fmu/model_description.h"

#include "fmu/cosim_instance.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

std::string number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

const char* const BLOCK_TEXT =
    "A continuous, linear, second-order block with one input and one output, stepped with "
    "the classic Runge-Kutta method at its fixed internal step";

void logCategories(pugi::xml_node root) {
    pugi::xml_node categories = root.append_child("LogCategories");
    pugi::xml_node error = categories.append_child("Category");
    error.append_attribute("name") = LOG_STATUS_ERROR;
    error.append_attribute("description") =
        "Errors: the block's own reports and raises, refused calls";
    pugi::xml_node calls = categories.append_child("Category");
    calls.append_attribute("name") = LOG_CALLS;
    calls.append_attribute("description") = "The instance's lifecycle and every step";
}

void defaultExperiment(pugi::xml_node root, const BlockDescription& block) {
    pugi::xml_node experiment = root.append_child("DefaultExperiment");
    experiment.append_attribute("startTime") = number(FMU_START_TIME).c_str();
    experiment.append_attribute("stopTime") = number(FMU_STOP_TIME).c_str();
    experiment.append_attribute("stepSize") = number(block.step).c_str();
}

// The common capabilities; false ones are written out so that no importer has
// to know the defaults.
void coSimulation(pugi::xml_node cs, FmiVersion version, const BlockDescription& block) {
    const bool two = version == FmiVersion::Two;
    cs.append_attribute("modelIdentifier") = FMU_MODEL_IDENTIFIER;
    if (!two) {
        cs.append_attribute("fixedInternalStepSize") = number(block.step).c_str();
    }
    cs.append_attribute("needsExecutionTool") = "false";
    cs.append_attribute("canHandleVariableCommunicationStepSize") = "true";
    cs.append_attribute("canBeInstantiatedOnlyOncePerProcess") = "false";
    cs.append_attribute(two ? "canGetAndSetFMUstate" : "canGetAndSetFMUState") = "true";
    cs.append_attribute(two ? "canSerializeFMUstate" : "canSerializeFMUState") = "true";
    cs.append_attribute(two ? "providesDirectionalDerivative" : "providesDirectionalDerivatives") =
        "false";
    if (two) {
        cs.append_attribute("canInterpolateInputs") = "false";
        cs.append_attribute("maxOutputDerivativeOrder") = "0";
        cs.append_attribute("canRunAsynchronuously") = "false";
        cs.append_attribute("canNotUseMemoryManagementFunctions") = "true";
    } else {
        cs.append_attribute("canReturnEarlyAfterIntermediateUpdate") = "false";
        cs.append_attribute("hasEventMode") = "false";
        cs.append_attribute("mightReturnEarlyFromDoStep") = "false";
        cs.append_attribute("providesIntermediateUpdate") = "false";
        cs.append_attribute("providesAdjointDerivatives") = "false";
        cs.append_attribute("maxOutputDerivativeOrder") = "0";
        cs.append_attribute("providesEvaluateDiscreteStates") = "false";
        cs.append_attribute("recommendedIntermediateInputSmoothness") = "0";
    }
}

} // namespace

std::string modelDescriptionXml(const BlockDescription& block, FmiVersion version) {
    const bool two = version == FmiVersion::Two;
    const VariableMap variables(block);
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";

    pugi::xml_node root = doc.append_child("fmiModelDescription");
    root.append_attribute("fmiVersion") = two ? "2.0" : "3.0";
    root.append_attribute("modelName") = FMU_MODEL_IDENTIFIER;
    root.append_attribute(two ? "guid" : "instantiationToken") = block.token().c_str();
    root.append_attribute("description") = BLOCK_TEXT;
    root.append_attribute("generationTool") = "Zavik_sf fmu_describe";
    if (two) {
        root.append_attribute("variableNamingConvention") = "structured";
        root.append_attribute("numberOfEventIndicators") = "0";
    }
    coSimulation(root.append_child("CoSimulation"), version, block);
    logCategories(root);
    defaultExperiment(root, block);

    pugi::xml_node list = root.append_child("ModelVariables");
    std::vector<std::uint32_t> outputs; // FMI 2.0: 1-based index; 3.0: value reference
    for (std::uint32_t vr = 0; vr < variables.count(); ++vr) {
        const VariableKind kind = variables.at(vr);
        if (two && kind.kind == VariableKind::Time) {
            continue; // FMI 2.0 has no variable for the time
        }
        pugi::xml_node v = list.append_child(two ? "ScalarVariable" : "Float64");
        v.append_attribute("name") = variables.name(vr).c_str();
        v.append_attribute("valueReference") = vr;
        pugi::xml_node typed = v;
        switch (kind.kind) {
        case VariableKind::Time:
            v.append_attribute("causality") = "independent";
            v.append_attribute("variability") = "continuous";
            v.append_attribute("description") = "Simulation time";
            break;
        case VariableKind::Input:
            v.append_attribute("causality") = "input";
            v.append_attribute("variability") = "continuous";
            v.append_attribute("description") = "Block input, held over each communication step";
            if (two) {
                typed = v.append_child("Real");
            }
            typed.append_attribute("start") = "0";
            break;
        case VariableKind::Output:
            v.append_attribute("causality") = "output";
            v.append_attribute("variability") = "continuous";
            v.append_attribute("initial") = "calculated";
            v.append_attribute("description") = "Block output";
            if (two) {
                v.append_child("Real");
            }
            outputs.push_back(vr);
            break;
        case VariableKind::State:
            v.append_attribute("causality") = "local";
            v.append_attribute("variability") = "continuous";
            v.append_attribute("initial") = "calculated";
            v.append_attribute("description") = "Continuous state of the block (read-only)";
            if (two) {
                v.append_child("Real");
            }
            break;
        case VariableKind::None:
            break;
        }
    }

    pugi::xml_node structure = root.append_child("ModelStructure");
    if (two) {
        // In FMI 2.0 the list is by 1-based position in ModelVariables, which
        // here is the value reference (the time, reference 0, is not listed).
        pugi::xml_node outs = structure.append_child("Outputs");
        for (const std::uint32_t vr : outputs) {
            outs.append_child("Unknown").append_attribute("index") = vr;
        }
        pugi::xml_node initial = structure.append_child("InitialUnknowns");
        for (const std::uint32_t vr : outputs) {
            initial.append_child("Unknown").append_attribute("index") = vr;
        }
    } else {
        for (const std::uint32_t vr : outputs) {
            structure.append_child("Output").append_attribute("valueReference") = vr;
        }
        for (const std::uint32_t vr : outputs) {
            structure.append_child("InitialUnknown").append_attribute("valueReference") = vr;
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
