/*
 * Thins a long run to at most four points per time slice and curve: the first, lowest, highest and
 * last, so that short peaks survive. reset sizes the tables and must come before add; points then
 * reads one curve back in time order.
 */
#include "io/plot_thinning.h"

#include <algorithm>
#include <cmath>

void PlotThinning::reset(double start, double stop, std::size_t slices, std::size_t curves) {
    start_ = start;
    // 100 slices over 0 to 10 s give 10 per second, so time 2.55 falls in slice 25. A run of no
    // length puts everything in slice 0.
    perSlice_ = stop > start ? static_cast<double>(slices) / (stop - start) : 0.0;
    curves_ = curves;
    slices_.assign(slices * curves, Slice{});
    used_.assign(slices, false);
}

void PlotThinning::add(double time, std::span<const double> values) {
    const double at = std::floor((time - start_) * perSlice_);
    const std::size_t last = used_.size() - 1;
    // A sample at `stop` computes one slice too many and is clamped to the last.
    const std::size_t slice = at > 0.0 ? std::min(static_cast<std::size_t>(at), last) : 0;
    const bool fresh = !used_[slice];
    used_[slice] = true;
    for (std::size_t c = 0; c < curves_; ++c) {
        Slice& s = slices_[slice * curves_ + c];
        const Point p{time, values[c]};
        if (fresh) {
            // The first sample takes all four roles, even as NaN; a later number then replaces a
            // NaN low or high.
            s = Slice{p, p, p, p};
            continue;
        }
        s.last = p;
        // NaN compares false both ways, so it never replaces the lowest or highest.
        if (p.value < s.low.value || std::isnan(s.low.value)) {
            s.low = p;
        }
        if (p.value > s.high.value || std::isnan(s.high.value)) {
            s.high = p;
        }
    }
}

std::vector<std::pair<double, double>> PlotThinning::points(std::size_t curve) const {
    std::vector<std::pair<double, double>> out;
    for (std::size_t slice = 0; slice < used_.size(); ++slice) {
        if (!used_[slice]) {
            continue;
        }
        const Slice& s = slices_[slice * curves_ + curve];
        Point kept[] = {s.first, s.low, s.high, s.last};
        std::sort(std::begin(kept), std::end(kept),
                  [](const Point& a, const Point& b) { return a.time < b.time; });
        // One sample may hold several roles; the time test writes it once. Values 1, 5, 2 leave
        // three points, as 1 is both first and lowest.
        for (const Point& p : kept) {
            if (out.empty() || out.back().first != p.time) {
                out.emplace_back(p.time, p.value);
            }
        }
    }
    return out;
}
