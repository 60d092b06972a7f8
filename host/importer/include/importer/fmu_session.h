// One FMU instance behind a version-neutral face, so that an importer of ours
// drives FMI 2.0 and FMI 3.0 the same way (fmu_import, and the tests, which
// test each behaviour through both).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "importer/fmi_binary.h"

namespace importer {

// Value references of the block's FMU (see its model description).
inline constexpr std::uint32_t VR_TIME = 0;
inline constexpr std::uint32_t VR_U = 1;
inline constexpr std::uint32_t VR_Y = 2;
inline constexpr std::uint32_t VR_X0 = 3;
inline constexpr std::uint32_t VR_X1 = 4;

// FMI 2.0 and 3.0 number these two alike, and the statuses from OK to fatal grow with severity, so
// std::max of several statuses keeps the worst.
inline constexpr int OK = 0;
inline constexpr int ERROR = 3;

// Statuses pass through as plain ints, so a caller compares them with OK without knowing the
// version. A derived session keeps only a reference to its Fmi2 or Fmi3, which must therefore
// outlive it.
class Session {
  public:
    virtual ~Session() = default;
    // The constructors do not throw when the FMU refuses to instantiate, so a caller has to ask
    // here before any other call.
    bool instantiated() const { return instance_ != nullptr; }
    virtual int setReal(std::uint32_t vr, double value) = 0;
    virtual int getReal(std::uint32_t vr, double& value) = 0;
    // Several values in one call; `values` has a place for each reference.
    virtual int setReals(const std::vector<std::uint32_t>& vr,
                         const std::vector<double>& values) = 0;
    virtual int getReals(const std::vector<std::uint32_t>& vr, std::vector<double>& values) = 0;
    virtual int enterInit(double start) = 0;
    virtual int exitInit() = 0;
    virtual int doStep(double t, double h) = 0;
    virtual int terminate() = 0;
    virtual int reset() = 0;
    // State handles are passed by reference because the FMU writes the pointer itself; by the FMI
    // standard a null one asks for a new copy and an earlier one is reused.
    virtual int getState(void*& state) = 0;
    virtual int setState(void* state) = 0;
    virtual int freeState(void*& state) = 0;
    virtual int serialize(void* state, std::vector<std::uint8_t>& bytes) = 0;
    virtual int deserialize(const std::vector<std::uint8_t>& bytes, void*& state) = 0;
    virtual int setDebugLogging(bool on, std::vector<const char*> categories) = 0;
    // The free call on the instance, which stays this session's to free again.
    virtual void freeInstance() = 0;

    // Instantiated and initialised at `start` with the input `u`.
    int begin(double start, double u) {
        // u is set before initialisation mode, so the FMU initialises from it. A failure does not
        // stop the later calls; the worst status is returned, so 0, 3, 0 gives 3.
        int s = setReal(VR_U, u);
        s = std::max(s, enterInit(start));
        return std::max(s, exitInit());
    }
    double y() {
        double value = 0.0;
        getReal(VR_Y, value);
        return value;
    }
    // Lives in the base class, so it is still there when a derived destructor frees the instance
    // and the FMU may log once more. The FMU is given its address, so a session must stay where it
    // was made.
    Log log;

  protected:
    void* instance_ = nullptr;
};

class Session2 final : public Session {
  public:
    Session2(const Fmi2& api, const char* guid, bool logger = true, bool loggingOn = true)
        : api_(api) {
        // The callbacks are filled in before fmi2Instantiate, since the FMU may log from inside
        // that call, about a refused token for instance.
        callbacks_.logger = logger ? fmi2Logger : nullptr;
        callbacks_.componentEnvironment = &log;
        instance_ = api_.fmi2Instantiate("test", fmi2CoSimulation, guid, "file:///tmp/",
                                         &callbacks_, fmi2False, loggingOn ? fmi2True : fmi2False);
    }
    ~Session2() override { api_.fmi2FreeInstance(instance_); }
    void freeInstance() override { api_.fmi2FreeInstance(instance_); }
    int setReal(std::uint32_t vr, double value) override {
        return api_.fmi2SetReal(instance_, &vr, 1, &value);
    }
    int getReal(std::uint32_t vr, double& value) override {
        return api_.fmi2GetReal(instance_, &vr, 1, &value);
    }
    int setReals(const std::vector<std::uint32_t>& vr, const std::vector<double>& values) override {
        return api_.fmi2SetReal(instance_, vr.data(), vr.size(), values.data());
    }
    int getReals(const std::vector<std::uint32_t>& vr, std::vector<double>& values) override {
        return api_.fmi2GetReal(instance_, vr.data(), vr.size(), values.data());
    }
    int enterInit(double start) override {
        // Tolerance and stop time are both passed as undefined, so their 0.0 is ignored.
        // Initialisation mode is entered even when the setup failed, and the worse status is
        // returned.
        const int s = api_.fmi2SetupExperiment(instance_, fmi2False, 0.0, start, fmi2False, 0.0);
        return std::max(s, static_cast<int>(api_.fmi2EnterInitializationMode(instance_)));
    }
    int exitInit() override { return api_.fmi2ExitInitializationMode(instance_); }
    int doStep(double t, double h) override { return api_.fmi2DoStep(instance_, t, h, fmi2True); }
    int terminate() override { return api_.fmi2Terminate(instance_); }
    int reset() override { return api_.fmi2Reset(instance_); }
    int getState(void*& state) override { return api_.fmi2GetFMUstate(instance_, &state); }
    int setState(void* state) override { return api_.fmi2SetFMUstate(instance_, state); }
    int freeState(void*& state) override { return api_.fmi2FreeFMUstate(instance_, &state); }
    int serialize(void* state, std::vector<std::uint8_t>& bytes) override {
        std::size_t size = 0;
        // The FMU is asked for the size first, so that the buffer fits when it is filled. If that
        // call does not return OK, `bytes` keeps what it held.
        if (const int s = api_.fmi2SerializedFMUstateSize(instance_, state, &size); s != OK) {
            return s;
        }
        bytes.resize(size);
        return api_.fmi2SerializeFMUstate(instance_, state,
                                          reinterpret_cast<fmi2Byte*>(bytes.data()), size);
    }
    int deserialize(const std::vector<std::uint8_t>& bytes, void*& state) override {
        return api_.fmi2DeSerializeFMUstate(
            instance_, reinterpret_cast<const fmi2Byte*>(bytes.data()), bytes.size(), &state);
    }
    int setDebugLogging(bool on, std::vector<const char*> categories) override {
        return api_.fmi2SetDebugLogging(instance_, on ? fmi2True : fmi2False, categories.size(),
                                        categories.data());
    }

  private:
    const Fmi2& api_;
    // A member rather than a local of the constructor, because an FMI 2.0 instance may go on using
    // the pointer to it until it is freed.
    fmi2CallbackFunctions callbacks_{};
};

class Session3 final : public Session {
  public:
    Session3(const Fmi3& api, const char* token, bool logger = true, bool loggingOn = true)
        : api_(api) {
        // Logger and environment are passed directly, so there is no callback structure to keep
        // alive. Event mode and early return are turned off here, which is why doStep takes a
        // request for either as an error.
        instance_ = api_.fmi3InstantiateCoSimulation("test", token, "/tmp/", false, loggingOn,
                                                     false, false, nullptr, 0, &log,
                                                     logger ? fmi3Logger : nullptr, nullptr);
    }
    ~Session3() override { api_.fmi3FreeInstance(instance_); }
    void freeInstance() override { api_.fmi3FreeInstance(instance_); }
    int setReal(std::uint32_t vr, double value) override {
        // The last 1 counts values apart from references, since an FMI 3.0 variable may be an
        // array; here the one reference stands for one scalar.
        return api_.fmi3SetFloat64(instance_, &vr, 1, &value, 1);
    }
    int getReal(std::uint32_t vr, double& value) override {
        return api_.fmi3GetFloat64(instance_, &vr, 1, &value, 1);
    }
    int setReals(const std::vector<std::uint32_t>& vr, const std::vector<double>& values) override {
        return api_.fmi3SetFloat64(instance_, vr.data(), vr.size(), values.data(), values.size());
    }
    int getReals(const std::vector<std::uint32_t>& vr, std::vector<double>& values) override {
        return api_.fmi3GetFloat64(instance_, vr.data(), vr.size(), values.data(), values.size());
    }
    int enterInit(double start) override {
        return api_.fmi3EnterInitializationMode(instance_, false, 0.0, start, false, 0.0);
    }
    int exitInit() override { return api_.fmi3ExitInitializationMode(instance_); }
    int doStep(double t, double h) override {
        // Set to the values that would be refused, so an FMU that returns OK without writing them
        // is caught below: with `early` left true, 0 becomes 3.
        bool event = true, terminate = true, early = true;
        double last = -1.0;
        const int s = api_.fmi3DoStep(instance_, t, h, true, &event, &terminate, &early, &last);
        // Only an OK is turned into ERROR; a warning or worse is returned as it came.
        if (s == OK && (event || terminate || early)) {
            return ERROR; // none of these may be asked for by this FMU
        }
        return s;
    }
    int terminate() override { return api_.fmi3Terminate(instance_); }
    int reset() override { return api_.fmi3Reset(instance_); }
    int getState(void*& state) override { return api_.fmi3GetFMUState(instance_, &state); }
    int setState(void* state) override { return api_.fmi3SetFMUState(instance_, state); }
    int freeState(void*& state) override { return api_.fmi3FreeFMUState(instance_, &state); }
    int serialize(void* state, std::vector<std::uint8_t>& bytes) override {
        std::size_t size = 0;
        if (const int s = api_.fmi3SerializedFMUStateSize(instance_, state, &size); s != OK) {
            return s;
        }
        bytes.resize(size);
        return api_.fmi3SerializeFMUState(instance_, state, bytes.data(), size);
    }
    int deserialize(const std::vector<std::uint8_t>& bytes, void*& state) override {
        return api_.fmi3DeserializeFMUState(instance_, bytes.data(), bytes.size(), &state);
    }
    int setDebugLogging(bool on, std::vector<const char*> categories) override {
        return api_.fmi3SetDebugLogging(instance_, on, categories.size(), categories.data());
    }

  private:
    const Fmi3& api_;
};

} // namespace importer
