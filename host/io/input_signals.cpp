#include "io/input_signals.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "io/csv_input.h"
#include "io/frequency_text.h"
#include "io/printable.h"
#include "io/word_match.h"
#include "number_text.h"

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double FOREVER = std::numeric_limits<double>::infinity();

// A time within this many steps of a step counts as that step.
constexpr double ON_STEP = 1e-9;

// The run's time grid t0 + n*h, once the signal is told it.
struct Grid {
    // Both stay 0 until alignTo() passes in a run's grid, and a step of 0 is what known() reads as
    // "no grid yet".
    double start = 0.0;
    double step = 0.0;

    bool known() const { return step > 0.0; }
    // The time in steps from the start, and its nearest whole step when `time`
    // counts as one (the error of computing the ratio is allowed for too).
    double steps(double time) const { return (time - start) / step; }
    std::optional<double> wholeStep(double time) const {
        const double ratio = steps(time);
        const double whole = std::round(ratio);
        // Rounding in the ratio grows with its size, so the slack does too: at ratio 3 the fixed
        // 1e-9 decides, while at 1e7 the relative part adds about 1.8e-8. With start 0 and step
        // 0.1, time 0.3 gives 2.9999999999999996 and still counts as step 3.
        const double slack =
            ON_STEP + 8 * std::numeric_limits<double>::epsilon() * std::fabs(ratio);
        // A step of 0 makes the ratio infinite or NaN, which is refused here, so an unknown grid
        // has no whole steps.
        if (!std::isfinite(ratio) || std::fabs(ratio - whole) > slack) {
            return std::nullopt;
        }
        return whole;
    }
    // The step an edge at `time` takes effect at: its own when it falls on one,
    // else the first after it.
    double stepOf(double time) const {
        // The whole step is tried first because ceil alone would push a ratio a hair above 3 on to
        // step 4. With start 0 and step 0.1, an edge at 0.25 has ratio 2.5 and takes effect at
        // step 3.
        const auto whole = wholeStep(time);
        return whole ? *whole : std::ceil(steps(time));
    }
    // A time that falls on a step becomes that step's time, computed as the step
    // loop computes it, so that t >= edge holds from that step on; others stay.
    double snap(double time) const {
        // The result is start + n*step rather than the time itself, because the two can differ in
        // the last bit and a t >= edge test would then switch one step late.
        const auto whole = wholeStep(time);
        return known() && whole ? start + *whole * step : time;
    }
};

// A single jump from 0 to the amplitude. The edge itself belongs to the high side, so at(edge_)
// already returns the amplitude.
class Step final : public InputSignal {
  public:
    Step(double amplitude, double time) : amplitude_(amplitude), time_(time), edge_(time) {}
    // Snaps from time_, not from the previous edge_, so a call with another grid starts afresh.
    // The texts below also print time_, the value the user gave.
    void alignTo(double start, double step) override { edge_ = Grid{start, step}.snap(time_); }
    double at(double t) const override { return t >= edge_ ? amplitude_ : 0.0; }
    // Pairs the value at t with the time it holds until: the edge while the signal is still 0, and
    // without end after it. It must agree with at(), so change both together.
    Held heldFrom(double t) const override {
        return t >= edge_ ? Held{amplitude_, FOREVER} : Held{0.0, edge_};
    }
    std::string describe() const override { return fmt::format("step:{},{}", amplitude_, time_); }
    std::string inWords() const override {
        return fmt::format("step of {} at t = {} s", amplitude_, time_);
    }

  private:
    double amplitude_, time_;
    double edge_; // time_, on the step it falls on
};

// A pulse one input sample wide whose area is `area`: AREA / T from the
// first input sample at or after `time` for one sample period T (the step
// for continuous inputs), 0 before and after.
class Impulse final : public InputSignal {
  public:
    Impulse(double area, double time) : area_(area), time_(time), edge_(time), end_(time + 1.0) {}
    void alignTo(double start, double step) override {
        step_ = step;
        sampledEvery(start, step);
    }
    // The sample's edges put on the steps as the step loop computes them.
    void sampledEvery(double start, double period) override {
        const Grid steps{start, step_};
        const double k = Grid{start, period}.stepOf(time_);
        width_ = period;
        edge_ = steps.snap(start + k * period);
        end_ = steps.snap(start + (k + 1.0) * period);
    }
    double at(double t) const override { return t >= edge_ && t < end_ ? area_ / width_ : 0.0; }
    std::string describe() const override { return fmt::format("impulse:{},{}", area_, time_); }
    std::string inWords() const override {
        return fmt::format("impulse of area {} at t = {} s", area_, time_);
    }

  private:
    double area_, time_;
    double edge_, end_; // the sample's first time and the next sample's
    double width_ = 1.0;
    double step_ = 0.0;
};

class Pulse final : public InputSignal {
  public:
    Pulse(double amplitude, double period, double width)
        : amplitude_(amplitude), period_(period), width_(width) {}
    // On a grid the pulse is decided in steps: by whole step counts when the
    // period, width and start are whole numbers of steps, else by the step each
    // edge takes effect at.
    void alignTo(double start, double step) override {
        grid_ = Grid{start, step};
        const auto period = grid_.wholeStep(start + period_);
        const auto width = grid_.wholeStep(start + width_);
        const auto phase = grid_.wholeStep(0.0);
        whole_ =
            period && width && phase && *period >= 1 && std::fabs(*phase) < 9e15 && *period < 9e15;
        if (whole_) {
            periodSteps_ = static_cast<std::int64_t>(*period);
            widthSteps_ = static_cast<std::int64_t>(*width);
            phaseSteps_ = static_cast<std::int64_t>(-*phase); // the start, in steps from t = 0
        }
    }
    double at(double t) const override {
        // A pulse as wide as its period never falls. Decided by its edges, a
        // period shorter than a step would put each rise and fall on one step
        // and leave it low.
        if (width_ >= period_) {
            return amplitude_;
        }
        if (!grid_.known()) {
            const double phase = t - std::floor(t / period_) * period_;
            return phase < width_ ? amplitude_ : 0.0;
        }
        const double n = std::round(grid_.steps(t)); // the step t is on
        if (whole_ && std::fabs(n) < 9e15) {
            std::int64_t m = (phaseSteps_ + static_cast<std::int64_t>(n)) % periodSteps_;
            m = m < 0 ? m + periodSteps_ : m;
            return m < widthSteps_ ? amplitude_ : 0.0;
        }
        // The last rise at or before step n, then whether its fall comes after n.
        double k = std::floor(t / period_) + 1;
        for (int i = 0; i < 3 && grid_.stepOf(k * period_) > n; ++i) {
            --k;
        }
        return n < grid_.stepOf(k * period_ + width_) ? amplitude_ : 0.0;
    }
    std::string describe() const override {
        return fmt::format("pulse:{},{},{}", amplitude_, period_, width_);
    }
    std::string inWords() const override {
        return fmt::format("pulse of {} for {} s every {} s", amplitude_, width_, period_);
    }

  private:
    double amplitude_, period_, width_;
    Grid grid_;
    bool whole_ = false; // period, width and start are whole numbers of steps
    // Used only while whole_ is true; a period of at least 1 is then assured, so the remainder
    // never divides by 0.
    std::int64_t periodSteps_ = 1, widthSteps_ = 0, phaseSteps_ = 0;
};

// Smooth everywhere, so it has no edge to move and does not override alignTo().
class Sine final : public InputSignal {
  public:
    Sine(double amplitude, double frequency, double phase)
        : amplitude_(amplitude), frequency_(frequency), phase_(phase) {}
    double at(double t) const override {
        return amplitude_ * std::sin(TWO_PI * frequency_ * t + phase_);
    }
    std::string describe() const override {
        return fmt::format("sine:{},{},{}", amplitude_, frequency_, phase_);
    }
    std::string inWords() const override {
        return fmt::format("sine of amplitude {} at {} Hz, phase {} rad", amplitude_, frequency_,
                           phase_);
    }

  private:
    double amplitude_, frequency_, phase_;
};

class Ramp final : public InputSignal {
  public:
    Ramp(double slope, double time) : slope_(slope), time_(time), edge_(time) {}
    void alignTo(double start, double step) override { edge_ = Grid{start, step}.snap(time_); }
    // Measured from edge_ rather than time_, so the ramp is exactly 0 on the step where it begins.
    double at(double t) const override { return t >= edge_ ? slope_ * (t - edge_) : 0.0; }
    Held heldFrom(double t) const override {
        // Once the ramp moves its value changes constantly, so the base class answers; only the
        // flat part before the edge is reported as held.
        return t >= edge_ ? InputSignal::heldFrom(t) : Held{0.0, edge_};
    }
    std::string describe() const override { return fmt::format("ramp:{},{}", slope_, time_); }
    std::string inWords() const override {
        return fmt::format("ramp of slope {}/s from t = {} s", slope_, time_);
    }

  private:
    double slope_, time_;
    double edge_; // time_, on the step it falls on
};

// A linear sweep: the frequency goes from f0 at t = 0 to f1 at t = duration and
// stays there; the phase is continuous throughout.
class Chirp final : public InputSignal {
  public:
    Chirp(double f0, double f1, double duration) : f0_(f0), f1_(f1), duration_(duration) {}
    double at(double t) const override {
        // The phase in cycles is the integral of the frequency, which gives the half in the
        // quadratic term. Dividing by the duration relies on the maker having refused 0.
        const double sweep = (f1_ - f0_) / duration_;
        if (t <= duration_) {
            return std::sin(TWO_PI * (f0_ * t + 0.5 * sweep * t * t));
        }
        // Carries on from the phase reached at the end of the sweep, so the sine does not jump
        // there. With the defaults the sweep is 0.99 Hz per second and ends at 1 + 49.5 = 50.5
        // cycles, after which 10 cycles are added per second.
        const double phaseAtEnd = f0_ * duration_ + 0.5 * sweep * duration_ * duration_;
        return std::sin(TWO_PI * (phaseAtEnd + f1_ * (t - duration_)));
    }
    std::string describe() const override {
        return fmt::format("chirp:{},{},{}", f0_, f1_, duration_);
    }
    std::string inWords() const override {
        return fmt::format("chirp from {} to {} Hz over {} s", f0_, f1_, duration_);
    }

  private:
    double f0_, f1_, duration_;
};

class Constant final : public InputSignal {
  public:
    explicit Constant(double value) : value_(value) {}
    double at(double) const override { return value_; }
    Held heldFrom(double) const override { return {value_, FOREVER}; }
    std::string describe() const override { return fmt::format("constant:{}", value_); }
    std::string inWords() const override { return fmt::format("constant {}", value_); }

  private:
    double value_;
};

// Owns the rows read from a file and leaves the lookup to the csv functions. The interpolation
// mode is fixed at construction, and at() and heldFrom() must branch on it alike.
class Table final : public InputSignal {
  public:
    Table(std::string path, InputTable table, Interpolation interpolation)
        : path_(std::move(path)), table_(std::move(table)), interpolation_(interpolation) {}
    // Row times that fall on a step move onto it; snapping keeps their order.
    void alignTo(double start, double step) override {
        const Grid grid{start, step};
        for (double& time : table_.time) {
            time = grid.snap(time);
        }
    }
    double at(double t) const override {
        return interpolation_ == Interpolation::Linear ? linearValue(table_, t)
                                                       : holdValue(table_, t);
    }
    Held heldFrom(double t) const override {
        // Between rows a linear table keeps changing, so only hold mode can promise a value for a
        // stretch of time.
        return interpolation_ == Interpolation::Linear ? InputSignal::heldFrom(t)
                                                       : heldValue(table_, t);
    }
    std::string describe() const override {
        return fmt::format("csv:{} ({})", path_,
                           interpolation_ == Interpolation::Linear ? "linear" : "hold");
    }
    std::string inWords() const override {
        return fmt::format("table {}, {}", path_ == "-" ? "from standard input" : path_,
                           interpolation_ == Interpolation::Linear ? "linear between rows"
                                                                   : "held between rows");
    }
    // Needs at least one row. After alignTo() this is the moved time, not the one written in the
    // file.
    std::optional<double> firstTime() const override { return table_.time.front(); }

  private:
    std::string path_;
    InputTable table_;
    Interpolation interpolation_;
};

// One row per kind. The length of defaults is also the largest number of parameters accepted, and
// make may index p up to that length because parseParameters() never changes the size.
struct Kind {
    std::string_view name;
    std::vector<double> defaults;
    std::unique_ptr<InputSignal> (*make)(const std::vector<double>& p);
};

std::unique_ptr<InputSignal> requirePositive(double value, const char* what,
                                             std::unique_ptr<InputSignal> signal) {
    // Written as a negation so that NaN would be refused as well. The signal is already built when
    // this runs, which is harmless because the constructors passed in only store their numbers.
    if (!(value > 0.0)) {
        throw InputError(fmt::format("the {} must be greater than 0, not {}", what, value));
    }
    return signal;
}

const std::array<Kind, 7>& kinds() {
    static const std::array<Kind, 7> table = {{
        {"step",
         {1.0, 0.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return std::make_unique<Step>(p[0], p[1]);
         }},
        {"impulse",
         {1.0, 0.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return std::make_unique<Impulse>(p[0], p[1]);
         }},
        {"pulse",
         {1.0, 1.0, 0.5},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             if (!(p[2] >= 0.0 && p[2] <= p[1])) {
                 throw InputError(fmt::format(
                     "the pulse width must lie between 0 and the period {}, not {}", p[1], p[2]));
             }
             return requirePositive(p[1], "pulse period",
                                    std::make_unique<Pulse>(p[0], p[1], p[2]));
         }},
        {"sine",
         {1.0, 1.0, 0.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return std::make_unique<Sine>(p[0], p[1], p[2]);
         }},
        {"ramp",
         {1.0, 0.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return std::make_unique<Ramp>(p[0], p[1]);
         }},
        {"chirp",
         {0.1, 10.0, 10.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return requirePositive(p[2], "chirp duration",
                                    std::make_unique<Chirp>(p[0], p[1], p[2]));
         }},
        {"constant",
         {1.0},
         [](const std::vector<double>& p) -> std::unique_ptr<InputSignal> {
             return std::make_unique<Constant>(p[0]);
         }},
    }};
    return table;
}

std::vector<double> parseParameters(std::string_view kind, std::string_view text,
                                    std::vector<double> values) {
    if (text.empty()) {
        return values;
    }
    std::size_t index = 0;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        const std::string_view item = text.substr(begin, comma - begin);
        if (index >= values.size()) {
            throw InputError(fmt::format("input '{}' takes at most {} parameter{}", kind,
                                         values.size(), values.size() == 1 ? "" : "s"));
        }
        // A frequency parameter may carry its unit (2Hz, 12.5rad/s); Hz is its own.
        const bool frequency = (kind == "sine" && index == 1) || (kind == "chirp" && index < 2);
        if (frequency && readNumber(item).refusal == NumberRefusal::NotANumber) {
            if (const auto hz = readFrequency(item, FrequencyUnit::Hertz, FrequencyUnit::Hertz)) {
                values[index++] = *hz;
                if (comma == std::string_view::npos) {
                    return values;
                }
                begin = comma + 1;
                continue;
            }
        }
        const NumberReading number = readNumber(item);
        if (number.refusal == NumberRefusal::OutOfRange) {
            throw InputError(fmt::format("parameter {} of input '{}' is '{}', out of the range "
                                         "of a double",
                                         index + 1, kind, printable(item, 40)));
        }
        if (number.refusal != NumberRefusal::None) {
            throw InputError(fmt::format("parameter {} of input '{}' is '{}', not a finite number",
                                         index + 1, kind, printable(item, 40)));
        }
        values[index++] = number.value;
        if (comma == std::string_view::npos) {
            return values;
        }
        begin = comma + 1;
    }
}

} // namespace

std::unique_ptr<InputSignal> makeInputSignal(std::string_view signal, Interpolation interpolation,
                                             CsvSeparator separator, std::string* note) {
    const std::size_t colon = signal.find(':');
    const std::string_view name = signal.substr(0, colon);
    const std::string_view rest =
        colon == std::string_view::npos ? std::string_view{} : signal.substr(colon + 1);
    if (equalsInAnyCase(name, "csv")) {
        if (rest.empty()) {
            throw InputError("input 'csv' needs a file: csv:FILE");
        }
        std::string path(rest);
        InputTable table = readInputTable(path, separator);
        if (note != nullptr) {
            *note = table.note;
        }
        return std::make_unique<Table>(std::move(path), std::move(table), interpolation);
    }
    std::vector<std::string> known;
    for (const Kind& kind : kinds()) {
        if (equalsInAnyCase(kind.name, name)) {
            return kind.make(parseParameters(kind.name, rest, kind.defaults));
        }
        known.emplace_back(kind.name);
    }
    // The kinds are named from the table, so a new kind is offered too.
    std::string kindList;
    for (const std::string& kind : known) {
        kindList += (kindList.empty() ? "" : ", ") + kind;
    }
    known.emplace_back("csv");
    const std::string nearest = nearestWord(name, known);
    throw InputError(fmt::format(
        "unknown input '{}'{}; use {} or csv:FILE", printable(name, 40),
        nearest.empty() ? "" : fmt::format(" (did you mean '{}'?)", nearest), kindList));
}
