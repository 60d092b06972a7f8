/*
 * Lists a run's signal names and group sizes. Time comes first, so readers find the name of value
 * v at columns[v + 1].
 */
#include "io/signal_layout.h"

#include "sim/sample_columns.h"

SignalLayout layoutOf(const SampleShape& shape) {
    SignalLayout layout;
    layout.columns.push_back("time");
    for (std::string& name : sampleValueNames(shape)) {
        layout.columns.push_back(std::move(name));
    }
    layout.inputs = shape.inputValues();
    layout.outputs = shape.outputValues();
    layout.states = static_cast<std::size_t>(shape.states);
    return layout;
}
