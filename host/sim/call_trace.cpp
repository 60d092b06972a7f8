#include "sim/call_trace.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <span>

#include "platform/diagnostics.h"
#include "sim/flag_names.h"
#include "sim/host_block.h"

namespace {

// Ports are numbered when there are several, as the CSV columns are.
std::string portName(char letter, int port, int ports) {
    // Ports count from 0: a lone input prints as u, the second of three as u1.
    return ports == 1 ? std::string(1, letter) : fmt::format("{}{}", letter, port);
}

} // namespace

void StreamTrace::onCall(std::int32_t flag, double time, const char* report) {
    writeDiagnostic(stream_,
                    fmt::format("trace: t={} flag {} {}", time, flag, methodNameOfFlag(flag)));
    if (block_ != nullptr && block_->hasSignals()) {
        printValues();
    }
    if (report != nullptr) {
        writeDiagnostic(stream_, fmt::format(" reported: {}", report));
    }
    std::fputc('\n', stream_);
}

void StreamTrace::printValues() {
    HostBlock& block = *block_;
    for (int p = 0; p < block.numInputPorts(); ++p) {
        writeDiagnostic(stream_,
                        fmt::format(" {}=[{}]", portName('u', p, block.numInputPorts()),
                                    fmt::join(std::span<const double>(
                                                  block.inputValues(p),
                                                  static_cast<std::size_t>(block.inputWidth(p))),
                                              ",")));
    }
    const double* states = block.record().contStates;
    if (states != nullptr && block.numContStates() > 0) {
        writeDiagnostic(
            stream_,
            fmt::format(" x=[{}]",
                        fmt::join(std::span<const double>(
                                      states, static_cast<std::size_t>(block.numContStates())),
                                  ",")));
    }
    for (int p = 0; p < block.numOutputPorts(); ++p) {
        writeDiagnostic(stream_,
                        fmt::format(" {}=[{}]", portName('y', p, block.numOutputPorts()),
                                    fmt::join(std::span<const double>(
                                                  block.outputValues(p),
                                                  static_cast<std::size_t>(block.outputWidth(p))),
                                              ",")));
    }
}
