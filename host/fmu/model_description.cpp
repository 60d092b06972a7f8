/*
 * Builds the XML text that tells an importer what the co-simulation FMU contains, for FMI 2.0 or
 * FMI 3.0. The entry point picks one of two builders, and each creates the root, appends its
 * children in the order the FMI schema prescribes, and prints the document to a string. Helpers
 * write what the versions share, and the version's own code adds the rest to the same nodes. Nodes
 * are light handles into the builder's local document, so none may be kept after it returns. Each
 * builder numbers its variables through a single VariableMap, which keeps the variable list and
 * the model structure in agreement.
 */
#include "fmu/model_description.h"

#include "fmu/cosim_instance.h"
#include "fmu/number_text.h"

#include <pugixml.hpp>

#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const BLOCK_TEXT =
    "A continuous, linear, second-order block with one input and one output, stepped with "
    "the classic Runge-Kutta method at its fixed internal step";

// LOG_CATEGORIES is the one source of the names, so a category added to that table appears in both
// versions without a change here.
void logCategories(pugi::xml_node root) {
    pugi::xml_node categories = root.append_child("LogCategories");
    for (const LogCategory& c : LOG_CATEGORIES) {
        pugi::xml_node category = categories.append_child("Category");
        category.append_attribute("name") = c.name;
        category.append_attribute("description") = c.description;
    }
}

// pugixml copies a value when it is assigned, so c_str() of a temporary string is enough: the
// temporary lives to the end of its statement. The suggested step is the block's internal step, so
// an importer that follows the defaults communicates once per internal step.
void defaultExperiment(pugi::xml_node root, const BlockDescription& block) {
    pugi::xml_node experiment = root.append_child("DefaultExperiment");
    experiment.append_attribute("startTime") = shortestNumberText(FMU_START_TIME).c_str();
    experiment.append_attribute("stopTime") = shortestNumberText(FMU_STOP_TIME).c_str();
    experiment.append_attribute("stepSize") = shortestNumberText(block.step).c_str();
}

// The capabilities every version shares; false ones are written out so that no
// importer has to know the defaults.
void sharedCapabilities(pugi::xml_node cs) {
    cs.append_attribute("needsExecutionTool") = "false";
    cs.append_attribute("canHandleVariableCommunicationStepSize") = "true";
    cs.append_attribute("canBeInstantiatedOnlyOncePerProcess") = "false";
}

// The document's declaration and its root with the attributes every version
// shares, the token under `tokenAttribute`.
pugi::xml_node descriptionRoot(pugi::xml_document& doc, const char* fmiVersion,
                               const char* tokenAttribute, const BlockDescription& block,
                               const FmuProvenance& provenance) {
    // The declaration is appended ahead of the root because XML allows it only at the very start
    // of a document.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("fmiModelDescription");
    root.append_attribute("fmiVersion") = fmiVersion;
    root.append_attribute("modelName") = FMU_MODEL_IDENTIFIER;
    // FMI 2.0 calls this attribute guid and FMI 3.0 instantiationToken. The importer hands the
    // text back when it instantiates the FMU, so it has to be the token the binary expects.
    root.append_attribute(tokenAttribute) = block.token().c_str();
    root.append_attribute("description") = BLOCK_TEXT;
    // Pointers to the caller's strings, used only before this function returns, so no string is
    // copied into the table.
    const std::pair<const char*, const std::string*> said[] = {
        {"version", &provenance.version},
        {"author", &provenance.author},
        {"copyright", &provenance.copyright},
        {"license", &provenance.license},
        {"generationTool", &provenance.generationTool},
        {"generationDateAndTime", &provenance.generationDateAndTime},
    };
    for (const auto& [name, value] : said) {
        // An empty field is left out rather than written as an empty attribute. The attributes are
        // optional, and an empty generationDateAndTime would not be a valid date in the schema.
        if (!value->empty()) {
            root.append_attribute(name) = value->c_str();
        }
    }
    return root;
}

// A variable's element with what every version says of it; the version adds
// its type and start value.
pugi::xml_node variable(pugi::xml_node list, const char* element, const VariableMap& variables,
                        std::uint32_t vr) {
    pugi::xml_node v = list.append_child(element);
    v.append_attribute("name") = variables.name(vr).c_str();
    v.append_attribute("valueReference") = vr;
    // The kind alone decides causality and variability, so both versions describe a variable
    // alike. Start values and units are left to the caller, because FMI 2.0 puts the start on a
    // child element and FMI 3.0 on the variable itself.
    switch (variables.at(vr).kind) {
    case VariableKind::Time:
        v.append_attribute("causality") = "independent";
        v.append_attribute("variability") = "continuous";
        v.append_attribute("description") = "Simulation time";
        break;
    case VariableKind::Input:
        v.append_attribute("causality") = "input";
        v.append_attribute("variability") = "continuous";
        v.append_attribute("description") = "Block input, held over each communication step";
        break;
    case VariableKind::Output:
        v.append_attribute("causality") = "output";
        v.append_attribute("variability") = "continuous";
        // A calculated value is worked out by the FMU during initialization, and FMI allows no
        // start value beside it. This is why the version-specific code gives a start to inputs
        // only.
        v.append_attribute("initial") = "calculated";
        v.append_attribute("description") = "Block output";
        break;
    case VariableKind::State:
        v.append_attribute("causality") = "local";
        v.append_attribute("variability") = "continuous";
        v.append_attribute("initial") = "calculated";
        v.append_attribute("description") = "Continuous state of the block (read-only)";
        break;
    case VariableKind::None:
        break;
    }
    return v;
}

// Scanning the references upwards gives the outputs in ascending order, the order in which both
// structure writers then list them.
std::vector<std::uint32_t> outputReferences(const VariableMap& variables) {
    std::vector<std::uint32_t> outputs;
    for (std::uint32_t vr = 0; vr < variables.count(); ++vr) {
        if (variables.at(vr).kind == VariableKind::Output) {
            outputs.push_back(vr);
        }
    }
    return outputs;
}

// An unknown's dependencies: the inputs it depends on at the same instant,
// by index (FMI 2.0, where the 1-based index in ModelVariables is the value
// reference) or value reference (FMI 3.0). Written even when there are none:
// without the attribute an unknown depends on every known.
void dependencies(pugi::xml_node unknown, const VariableMap& variables) {
    // Direct inputs 1 and 2 give "1 2", and no direct inputs give an empty attribute. The list
    // does not depend on which unknown is passed, so every output is declared with the same
    // dependencies.
    std::string list;
    for (const std::uint32_t vr : variables.directInputs()) {
        if (!list.empty()) {
            list += ' ';
        }
        list += std::to_string(vr);
    }
    unknown.append_attribute("dependencies") = list.c_str();
}

// The document already holds its own declaration, so pugixml does not add a second one when it
// saves.
std::string saved(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// ---- FMI 2.0 ----------------------------------------------------------------

void fmi2CoSimulation(pugi::xml_node cs) {
    cs.append_attribute("modelIdentifier") = FMU_MODEL_IDENTIFIER;
    sharedCapabilities(cs);
    // FMI 2.0 writes FMUstate with a small s and FMI 3.0 writes FMUState. Attribute names are
    // case-sensitive, so these two capabilities cannot move into sharedCapabilities as they stand.
    cs.append_attribute("canGetAndSetFMUstate") = "true";
    cs.append_attribute("canSerializeFMUstate") = "true";
    cs.append_attribute("providesDirectionalDerivative") = "false";
    cs.append_attribute("canInterpolateInputs") = "false";
    cs.append_attribute("maxOutputDerivativeOrder") = "0";
    // The odd spelling is that of the FMI 2.0 schema; a corrected name would not be recognized.
    cs.append_attribute("canRunAsynchronuously") = "false";
    // Tells the importer that the FMU does not use the memory callbacks it passes at
    // instantiation.
    cs.append_attribute("canNotUseMemoryManagementFunctions") = "true";
}

// Leaving out the time is what makes position and reference equal: reference 1 is the first
// element written, reference 2 the second. Skipping any other reference would shift the later
// positions, and the indices written by fmi2Structure and dependencies would then point at the
// wrong variables.
void fmi2Variables(pugi::xml_node list, const VariableMap& variables) {
    for (std::uint32_t vr = 0; vr < variables.count(); ++vr) {
        const VariableKind::Kind kind = variables.at(vr).kind;
        if (kind == VariableKind::Time) {
            continue; // FMI 2.0 has no variable for the time
        }
        pugi::xml_node v = variable(list, "ScalarVariable", variables, vr);
        if (kind == VariableKind::Input) {
            // FMI requires a start value for an input, so it is declared to begin at zero.
            v.append_child("Real").append_attribute("start") = "0";
        } else if (kind == VariableKind::Output || kind == VariableKind::State) {
            v.append_child("Real");
        }
    }
}

// The lists are by 1-based position in ModelVariables, which here is the value
// reference (the time, reference 0, is not listed).
void fmi2Structure(pugi::xml_node structure, const VariableMap& variables) {
    const std::vector<std::uint32_t> outputs = outputReferences(variables);
    // Both lists hold the same unknowns: every output is also calculated at initialization, so it
    // has to appear under InitialUnknowns as well.
    for (const char* list : {"Outputs", "InitialUnknowns"}) {
        pugi::xml_node unknowns = structure.append_child(list);
        for (const std::uint32_t vr : outputs) {
            pugi::xml_node unknown = unknowns.append_child("Unknown");
            unknown.append_attribute("index") = vr;
            dependencies(unknown, variables);
        }
    }
}

std::string fmi2Description(const BlockDescription& block, const FmuProvenance& provenance) {
    pugi::xml_document doc;
    pugi::xml_node root = descriptionRoot(doc, "2.0", "guid", block, provenance);
    // With the structured convention an importer may parse dots and brackets in names as a
    // hierarchy, so the names from VariableMap have to keep to that syntax.
    root.append_attribute("variableNamingConvention") = "structured";
    root.append_attribute("numberOfEventIndicators") = "0";
    // From here on the order of the calls is the order of the elements in the file. The schema
    // defines a sequence, so swapping two of these calls gives a document that does not validate.
    fmi2CoSimulation(root.append_child("CoSimulation"));
    logCategories(root);
    defaultExperiment(root, block);
    const VariableMap variables(block);
    fmi2Variables(root.append_child("ModelVariables"), variables);
    fmi2Structure(root.append_child("ModelStructure"), variables);
    return saved(doc);
}

// ---- FMI 3.0 ----------------------------------------------------------------

void fmi3CoSimulation(pugi::xml_node cs, const BlockDescription& block) {
    cs.append_attribute("modelIdentifier") = FMU_MODEL_IDENTIFIER;
    // FMI 3.0 can state the internal step outright. It is formatted from the same number as
    // stepSize in DefaultExperiment, so the two texts agree.
    cs.append_attribute("fixedInternalStepSize") = shortestNumberText(block.step).c_str();
    sharedCapabilities(cs);
    cs.append_attribute("canGetAndSetFMUState") = "true";
    cs.append_attribute("canSerializeFMUState") = "true";
    cs.append_attribute("providesDirectionalDerivatives") = "false";
    cs.append_attribute("canReturnEarlyAfterIntermediateUpdate") = "false";
    cs.append_attribute("hasEventMode") = "false";
    cs.append_attribute("mightReturnEarlyFromDoStep") = "false";
    cs.append_attribute("providesIntermediateUpdate") = "false";
    cs.append_attribute("providesAdjointDerivatives") = "false";
    cs.append_attribute("maxOutputDerivativeOrder") = "0";
    cs.append_attribute("providesEvaluateDiscreteStates") = "false";
    cs.append_attribute("recommendedIntermediateInputSmoothness") = "0";
}

// The second, the unit of the time.
void fmi3Units(pugi::xml_node root) {
    pugi::xml_node second = root.append_child("UnitDefinitions").append_child("Unit");
    // The time variable refers to this unit by name, so the name here and the unit attribute in
    // fmi3Variables must change together.
    second.append_attribute("name") = "s";
    // The attribute is the exponent of the SI base unit: seconds to the first power.
    second.append_child("BaseUnit").append_attribute("s") = "1";
}

// Unlike FMI 2.0, the time is listed here as the independent variable. References are written out
// explicitly and fmi3Structure uses them directly, so an element's position carries no meaning.
void fmi3Variables(pugi::xml_node list, const VariableMap& variables) {
    for (std::uint32_t vr = 0; vr < variables.count(); ++vr) {
        pugi::xml_node v = variable(list, "Float64", variables, vr);
        const VariableKind::Kind kind = variables.at(vr).kind;
        if (kind == VariableKind::Input) {
            v.append_attribute("start") = "0";
        } else if (kind == VariableKind::Time) {
            v.append_attribute("unit") = "s";
        }
    }
}

// FMI 3.0 has no enclosing lists: the elements stand directly under ModelStructure, grouped by
// kind. Outputs 2 and 3 give Output 2, Output 3, InitialUnknown 2, InitialUnknown 3. The outer
// loop therefore has to run over the element names and not over the outputs.
void fmi3Structure(pugi::xml_node structure, const VariableMap& variables) {
    const std::vector<std::uint32_t> outputs = outputReferences(variables);
    for (const char* element : {"Output", "InitialUnknown"}) {
        for (const std::uint32_t vr : outputs) {
            pugi::xml_node unknown = structure.append_child(element);
            unknown.append_attribute("valueReference") = vr;
            dependencies(unknown, variables);
        }
    }
}

std::string fmi3Description(const BlockDescription& block, const FmuProvenance& provenance) {
    pugi::xml_document doc;
    pugi::xml_node root = descriptionRoot(doc, "3.0", "instantiationToken", block, provenance);
    fmi3CoSimulation(root.append_child("CoSimulation"), block);
    // The units belong between CoSimulation and LogCategories in the FMI 3.0 sequence.
    fmi3Units(root);
    logCategories(root);
    defaultExperiment(root, block);
    const VariableMap variables(block);
    fmi3Variables(root.append_child("ModelVariables"), variables);
    fmi3Structure(root.append_child("ModelStructure"), variables);
    return saved(doc);
}

} // namespace

// Any version other than Two is described as FMI 3.0, so a new enumerator would need its own case
// here.
std::string modelDescriptionXml(const BlockDescription& block, FmiVersion version,
                                const FmuProvenance& provenance) {
    return version == FmiVersion::Two ? fmi2Description(block, provenance)
                                      : fmi3Description(block, provenance);
}
