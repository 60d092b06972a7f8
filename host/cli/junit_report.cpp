#include "junit_report.h"

#if defined(BLOCKHOST_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

#include <fmt/format.h>

std::optional<std::string> writeJunitReport(const std::string& path, const std::string& suite,
                                            const std::vector<JunitCase>& cases) {
#if defined(BLOCKHOST_HAVE_PUGIXML)
    int failures = 0;
    int skipped = 0;
    double seconds = 0.0;
    for (const JunitCase& c : cases) {
        failures += c.outcome == "FAIL" ? 1 : 0;
        skipped += c.outcome == "SKIP" ? 1 : 0;
        seconds += c.seconds;
    }
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suites = document.append_child("testsuites");
    pugi::xml_node node = suites.append_child("testsuite");
    node.append_attribute("name") = suite.c_str();
    node.append_attribute("tests") = static_cast<unsigned>(cases.size());
    node.append_attribute("failures") = failures;
    node.append_attribute("errors") = 0;
    node.append_attribute("skipped") = skipped;
    node.append_attribute("time") = fmt::format("{:.6f}", seconds).c_str();
    for (const JunitCase& c : cases) {
        pugi::xml_node testcase = node.append_child("testcase");
        testcase.append_attribute("classname") = "blockhost.check";
        testcase.append_attribute("name") = c.name.c_str();
        testcase.append_attribute("time") = fmt::format("{:.6f}", c.seconds).c_str();
        if (c.outcome == "FAIL") {
            pugi::xml_node failure = testcase.append_child("failure");
            failure.append_attribute("message") = c.detail.c_str();
            failure.text() = (c.detail + "\nreproduce: " + c.reproduce).c_str();
        } else if (c.outcome == "SKIP") {
            testcase.append_child("skipped").append_attribute("message") = c.detail.c_str();
        }
    }
    if (!document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
        return fmt::format("cannot write the JUnit report '{}'", path);
    }
    return std::nullopt;
#else
    (void)cases;
    (void)suite;
    return fmt::format("this build cannot write JUnit reports ('{}')", path);
#endif
}
