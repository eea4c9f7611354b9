// Model-mapping information: the names, types and dimensions of the signals
// and tunable parameters that a host can inspect, and the per-instance
// address map that points at them.
#include <new>

#include "quillonFilter.h"

namespace {

// Index values into kDimensions, used as the dim of each signal and parameter. kScalar selects {0,
// 0, 2}: scalar orientation, two dimensions starting at kDimensionArray[0], which gives 1×1.
enum { kScalar = 0, kVector7 = 1, kVector12 = 2 };
// The sample-time map stores the address of this constant and of the offset, so both need static
// storage, which namespace-scope constexpr objects have.
constexpr double kSamplePeriod = QF_STEP_SIZE;
constexpr double kSampleOffset = 0.0;

// The only data type: every signal and parameter entry below uses data-type index 0, so each
// mapped value is a plain double.
const rtwCAPI_DataTypeMap kDataTypes[] = {
    {"real_T", "double", 0, 0, sizeof(double), 0, 0},
};

// Pairs of dimensions read by kDimensions: kVector7 maps to {1, 2, 2}, which reads elements 2 and
// 3 and gives 7×1; kVector12 reads elements 4 and 5 and gives 12×1.
const uint32_t kDimensionArray[] = {1, 1, 7, 1, 12, 1};
const rtwCAPI_DimensionMap kDimensions[] = {
    {0, 0, 2},
    {1, 2, 2},
    {1, 4, 2},
};

const rtwCAPI_SampleTimeMap kSampleTimes[] = {
    {&kSamplePeriod, &kSampleOffset, 0, 0},
};

// One published block signal: its path, its name, its dimension index and its byte offset. The
// position in kSignalEntries becomes the signal's slot in the address map.
struct SignalEntry {
    const char* blockPath;
    const char* name;
    uint16_t dim;
    std::size_t offset;  // in the block signals
};

// Stringifies the field for the signal name and puts the model name in front of the path. offsetof
// needs B_quillonFilter to be a standard-layout type.
#define QF_SIG(path, field, dim) {"quillonFilter/" path, #field, dim, offsetof(B_quillonFilter, field)}
// Some fields appear twice under different paths (distance, increment, filterOutput, override_,
// modelTime), so two address-map slots hold the same address, and a write through either one
// changes both.
const SignalEntry kSignalEntries[] = {
    QF_SIG("axisQCmd", axisQCmd, kVector7),
    QF_SIG("FilterNo", FilterNo, kScalar),
    QF_SIG("EventCounter/Old", eventCountOld, kScalar),
    QF_SIG("EventCounter/Count", eventCount, kScalar),
    QF_SIG("Ramp/HoldPosition", holdPosition, kVector7),
    QF_SIG("Ramp/TargetChanged", targetChanged, kScalar),
    QF_SIG("Ramp/NewEvent", newEvent, kScalar),
    QF_SIG("Override/Commanded", commandedOverride, kScalar),
    QF_SIG("Override/Rising", risingOverride, kScalar),
    QF_SIG("Override/Smoothed", override_, kScalar),
    QF_SIG("Override/Changed", overrideChanged, kScalar),
    QF_SIG("Tuning/Changed", tuningChanged, kScalar),
    QF_SIG("Ramp/Replan", replan, kScalar),
    QF_SIG("Override/Mode", mode, kScalar),
    QF_SIG("Ramp/NSync", nSync, kScalar),
    QF_SIG("Ramp/NHold", nHold, kScalar),
    QF_SIG("Ramp/VelocityFactor", velocityFactor, kScalar),
    QF_SIG("Ramp/T1Factor", t1Factor, kScalar),
    QF_SIG("Ramp/SpeedLimit", speedLimit, kVector7),
    QF_SIG("Ramp/MaxStep", maxStep, kVector7),
    QF_SIG("Ramp/Distance", distance, kVector7),
    QF_SIG("Ramp/Increment", increment, kVector7),
    QF_SIG("Ramp/Position", rampPosition, kVector7),
    QF_SIG("Ramp/Length", rampLength, kScalar),
    QF_SIG("Ramp/Step", rampStep, kScalar),
    QF_SIG("Filter/Output", filterOutput, kVector7),
    QF_SIG("Filter/Select", filterSelect, kScalar),
    QF_SIG("Filter/Set", filterSet, kScalar),
    QF_SIG("Filter/VelocityEstimate", velocityEstimate, kVector7),
    QF_SIG("TestSignal/Pulse", pulse, kScalar),
    QF_SIG("TestSignal/Sine", testSine, kVector7),
    QF_SIG("DeltaCheck/Values", deltaValues, kVector7),
    QF_SIG("DeltaCheck/Result", deltaResult, kVector7),
    QF_SIG("TargetCheck/Violation", targetViolation, kScalar),
    QF_SIG("DeltaCheck/Violation", deltaViolation, kScalar),
    QF_SIG("Tuning/Flag", tuning, kScalar),
    QF_SIG("Clock/Time", modelTime, kScalar),
    QF_SIG("Ramp/RemainingSteps", remainingSteps, kScalar),
    QF_SIG("Ramp/SumSquaredDistance", sumSquaredDistance, kScalar),
    QF_SIG("Ramp/HoldSteps", holdSteps, kScalar),
    QF_SIG("Ramp/Over", rampOver, kScalar),
    QF_SIG("TargetCheck/SecondFlag", secondFlagTarget, kScalar),
    QF_SIG("DeltaCheck/SecondFlag", secondFlagDelta, kScalar),
    QF_SIG("Ramp/DistanceCopy", distance, kVector7),
    QF_SIG("Ramp/IncrementCopy", increment, kVector7),
    QF_SIG("Filter/OutputCopy", filterOutput, kVector7),
    QF_SIG("Override/InForce", override_, kScalar),
    QF_SIG("Clock/TimeCopy", modelTime, kScalar),
};
#undef QF_SIG
// The count comes from the table, and the assert pins it at 48. Adding a row fails the build until
// the assert is updated, and it also moves the first parameter slot.
constexpr uint32_t kNumSignals = sizeof kSignalEntries / sizeof kSignalEntries[0];
static_assert(kNumSignals == 48, "the map names 48 block signals");

struct ParamEntry {
    const char* name;
    uint16_t dim;
    std::size_t offset;  // in the parameter record
};
#define QF_PAR(field, dim) {#field, dim, offsetof(P_quillonFilter, field)}
// Parameter offsets are taken inside P_quillonFilter, not inside the block signals, so these
// addresses point into S->params.
const ParamEntry kParamEntries[] = {
    QF_PAR(MaxVelFactor, kScalar),       QF_PAR(MinimumSynchronizationTime, kScalar),
    QF_PAR(SAMPLERATE, kScalar),         QF_PAR(TimeOutZeroSpeed, kScalar),
    QF_PAR(axisQDeltaMax, kVector7),     QF_PAR(maxAxSpeed, kVector7),
    QF_PAR(overrideFilterPar, kScalar),  QF_PAR(overrideFilterPar2, kScalar),
    QF_PAR(positionLimitMax, kVector7),  QF_PAR(positionLimitMin, kVector7),
};
#undef QF_PAR
// Parameter k occupies address-map slot kNumSignals + k, so the ten parameters fill slots 48 to
// 57.
constexpr uint32_t kNumParams = sizeof kParamEntries / sizeof kParamEntries[0];
static_assert(kNumParams == 10, "the map names 10 tunable parameters");

// Builds the C-API records from the two entry tables. Signal i gets address index i, data type 0,
// sample time 0 and its own dimension index. Parameter i gets address index 48 + i. The last field
// of info is the size of the address map, 58.
struct StaticTables {
    rtwCAPI_Signals signals[kNumSignals];
    rtwCAPI_ModelParameters params[kNumParams];
    rtwCAPI_ModelMappingStaticInfo info;
    StaticTables() {
        for (uint32_t i = 0; i < kNumSignals; ++i)
            signals[i] = {i, 0, kSignalEntries[i].blockPath, kSignalEntries[i].name, 0, 0, kSignalEntries[i].dim, 0, 0};
        for (uint32_t i = 0; i < kNumParams; ++i)
            params[i] = {kNumSignals + i, kParamEntries[i].name, 0, kParamEntries[i].dim, 0};
        info = {signals, kNumSignals, params, kNumParams, kDataTypes, kDimensions, kDimensionArray, kSampleTimes,
                kNumSignals + kNumParams};
    }
};

// A function-local static is built on the first call, is initialised thread-safely since C++11,
// and lives until the program exits, so the pointer that quillonFilter_capiGetmmiStatic returns
// never dangles.
const StaticTables& tables() {
    static const StaticTables t;
    return t;
}

}  // namespace

const rtwCAPI_ModelMappingStaticInfo* quillonFilter_capiGetmmiStatic() { return &tables().info; }

// Sets up the per-instance address map. It frees any earlier maps, allocates 58 address slots and
// one zeroed vardims entry, fills each slot with an address inside this instance's blockIO or
// params, and then points S->mmi at the static tables and the new maps.
void quillonFilter_InitializeDataMapInfo(RT_MODEL_quillonFilter* S) {
    // Deleting first lets the function be called again without leaking. It requires both fields to
    // be nullptr or to come from an earlier new[].
    delete[] S->addressMap;
    delete[] S->vardimsMap;
    const uint32_t n = kNumSignals + kNumParams;
    S->addressMap = new (std::nothrow) void*[n];
    S->vardimsMap = new (std::nothrow) int32_t[1]();
    // If an allocation fails, the function flags the model and returns before S->mmi is touched,
    // so mmi keeps whatever it held before.
    if (!S->addressMap || !S->vardimsMap) {
        S->errorStatus = RT_MEMORY_ALLOCATION_ERROR;
        return;
    }
    // Byte pointers make the offsets add in bytes. The map stores addresses inside blockIO and
    // params, so these records must already be allocated and must not move afterwards.
    unsigned char* b = reinterpret_cast<unsigned char*>(S->blockIO);
    unsigned char* p = reinterpret_cast<unsigned char*>(S->params);
    // For example, slot 1 (FilterNo) becomes blockIO + offsetof(B_quillonFilter, FilterNo).
    for (uint32_t i = 0; i < kNumSignals; ++i) S->addressMap[i] = b + kSignalEntries[i].offset;
    // For example, MaxVelFactor lands in slot 48 and positionLimitMin in slot 57.
    for (uint32_t i = 0; i < kNumParams; ++i) S->addressMap[kNumSignals + i] = p + kParamEntries[i].offset;
    S->mmi.staticMap = quillonFilter_capiGetmmiStatic();
    S->mmi.dataAddrMap = S->addressMap;
    S->mmi.vardimsAddrMap = S->vardimsMap;
}
