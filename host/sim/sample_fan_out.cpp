/*
 * Passes one stream of begin, sample and end calls on to several observers, in list order.
 * StepFanOut gives its step observers each sample but thins what its recorder gets.
 */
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

void StepFanOut::begin(const RunPlan& plan) {
    for (SampleObserver* observer : stepObservers_) {
        observer->begin(plan);
    }
    recorder_.begin(plan);
    // Zero lets the run's first sample through to the recorder.
    untilRecord_ = 0;
}

void StepFanOut::sample(double time, std::span<const double> values) {
    for (SampleObserver* observer : stepObservers_) {
        observer->sample(time, values);
    }
    // With every_ at 3, samples 0, 3, 6 reach the recorder: the count goes 3, 2, 1, 0 between
    // them.
    if (untilRecord_ == 0) {
        recorder_.sample(time, values);
        untilRecord_ = every_;
    }
    --untilRecord_;
}

void StepFanOut::end() {
    for (SampleObserver* observer : stepObservers_) {
        observer->end();
    }
    recorder_.end();
}
