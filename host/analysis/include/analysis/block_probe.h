// A block held open for analysis: its session taken through the first call,
// start and initial conditions, then asked for its outputs and slopes at
// points of the analysis's choosing, then terminated. The calls are the
// session's; this only strings them together and turns their failures into
// AnalysisFailure.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sim/block_session.h"

class BlockProbe {
  public:
    // `modelName` is what the host writes into the record (the module file's base name).
    BlockProbe(const Module& module, std::string modelName);

    // The first call and the sample times; throws AnalysisFailure.
    void open();
    // Start and initial conditions, at `time`, stepping at the block's fastest
    // discrete period (1 ms for a block with continuous sample times alone);
    // the outcome, so that a refused start can be told apart.
    RunOutcome tryStart(double time);
    // The same; throws AnalysisFailure when the block refuses.
    void start(double time);

    const SampleShape& shape() const { return session_.shape(); }
    // The states as initial conditions left them.
    const std::vector<double>& initialStates() const { return initialStates_; }

    struct Values {
        std::vector<double> outputs; // every output port's elements, in sample order
        std::vector<double> slopes;  // one per state
    };
    // The block's outputs and slopes at (time, states, inputs); throws
    // AnalysisFailure when the block ends with an error, or gives a NaN or ±inf.
    Values evaluate(double time, std::span<const double> states, std::span<const double> inputs);

    // Terminate, once; throws AnalysisFailure when terminate reported.
    void finish();

    BlockSession& session() { return session_; }
    const BlockSession& session() const { return session_; }

  private:
    BlockSession session_;
    std::vector<double> initialStates_;
};
