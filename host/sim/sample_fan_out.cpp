#include "sim/sample_fan_out.h"

void SampleFanOut::begin(const RunPlan& plan) {
    for (SampleObserver* observer : observers_) {
        observer->begin(plan);
    }
}

void SampleFanOut::sample(double time, std::span<const double> values) {
    for (SampleObserver* observer : observers_) {
        observer->sample(time, values);
    }
}

void SampleFanOut::end() {
    for (SampleObserver* observer : observers_) {
        observer->end();
    }
}
