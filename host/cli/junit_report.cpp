#include "junit_report.h"

#if defined(BLOCKHOST_HAVE_PUGIXML)
#include <pugixml.hpp>
#include <utf8.h>

#include "io/replacing_file.h"
#endif

#include "io/printable.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#if defined(BLOCKHOST_HAVE_PUGIXML)
namespace {

// Whether XML 1.0 lets the code point stand in a document, even as a reference.
bool isXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` made legal XML: module paths, check names and details come from the
// command line and the module, and may hold control characters or bytes that
// are no UTF-8. Each such byte is written \xNN (a character XML refuses,
// \u{XXXX}); the rest stays as it is.
std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto at = text.begin();
    while (at != text.end()) {
        const auto start = at;
        std::uint32_t c = 0;
        try {
            c = utf8::next(at, text.end());
        } catch (const utf8::exception&) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(*start));
            at = start + 1;
            continue;
        }
        if (!isXmlCharacter(c)) {
            out += c < 0x80 ? fmt::format("\\x{:02x}", c) : fmt::format("\\u{{{:04X}}}", c);
            continue;
        }
        out.append(start, at);
    }
    return out;
}

} // namespace
#endif

std::optional<std::string> writeJunitReport(const std::string& path, const std::string& suite,
                                            const std::vector<JunitCase>& cases,
                                            const StopRequest* stop) {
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
    node.append_attribute("name") = xmlText(suite).c_str();
    node.append_attribute("tests") = static_cast<unsigned>(cases.size());
    node.append_attribute("failures") = failures;
    node.append_attribute("errors") = 0;
    node.append_attribute("skipped") = skipped;
    node.append_attribute("time") = fmt::format("{:.6f}", seconds).c_str();
    for (const JunitCase& c : cases) {
        pugi::xml_node testcase = node.append_child("testcase");
        testcase.append_attribute("classname") = "blockhost.check";
        testcase.append_attribute("name") = xmlText(c.name).c_str();
        testcase.append_attribute("time") = fmt::format("{:.6f}", c.seconds).c_str();
        if (c.outcome == "FAIL") {
            pugi::xml_node failure = testcase.append_child("failure");
            failure.append_attribute("message") = xmlText(c.detail).c_str();
            failure.text() = xmlText(c.detail + "\nreproduce: " + c.reproduce).c_str();
        } else if (c.outcome == "SKIP") {
            testcase.append_child("skipped").append_attribute("message") =
                xmlText(c.detail).c_str();
        }
    }
    if (path == "-") {
        pugi::xml_writer_file out(stdout);
        document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
        }
        return std::nullopt;
    }
    // Written beside the target and renamed over it, as every output is: a
    // failed write leaves an earlier report as it was.
    ReplacingFile file;
    if (auto failure = file.open(path, stop)) {
        return fmt::format("cannot write the JUnit report '{}': {}", printable(path), *failure);
    }
    pugi::xml_writer_file writer(file.stream());
    document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    if (auto failure = file.commit()) {
        return fmt::format("cannot write the JUnit report '{}': {}", printable(path), *failure);
    }
    return std::nullopt;
#else
    (void)cases;
    (void)suite;
    (void)stop;
    return fmt::format("this build cannot write JUnit reports ('{}')", printable(path));
#endif
}
