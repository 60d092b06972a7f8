// Thinning long curves for a plot: the span is cut into equal slices of time,
// and each slice keeps, per curve, its first, lowest, highest and last sample in
// time order. A picture a few thousand pixels wide then shows what every
// sample would (a single-sample spike included), from a few thousand points.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

class PlotThinning {
  public:
    // `slices` slices of [start, stop] for `curves` curves.
    void reset(double start, double stop, std::size_t slices, std::size_t curves);
    // One sample: the time and a value per curve.
    void add(double time, std::span<const double> values);
    // The points curve `curve` keeps, in time order.
    std::vector<std::pair<double, double>> points(std::size_t curve) const;

  private:
    struct Point {
        double time;
        double value;
    };
    struct Slice {
        Point first, low, high, last;
    };

    double start_ = 0.0;
    double perSlice_ = 1.0; // slices per second
    std::size_t curves_ = 0;
    std::vector<Slice> slices_; // slice-major: slices_[slice * curves_ + curve]
    std::vector<bool> used_;    // per slice
};
