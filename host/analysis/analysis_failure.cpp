/*
 * Turns a run outcome into a failure: ModuleError and NonFinite blame the block, other statuses
 * usage.
 */
#include "analysis/analysis_failure.h"

AnalysisFailure AnalysisFailure::of(const RunOutcome& outcome) {
    const bool block =
        outcome.status == RunStatus::ModuleError || outcome.status == RunStatus::NonFinite;
    return {block ? Cause::Block : Cause::Usage, outcome.message};
}
