/*
 * Declares the data records and entry points of a seven-axis, fixed-step discrete model. The host
 * writes the packed input record before a step and reads the packed output record after it. The
 * model object ties the parameter, signal, state, input and output records together with timing
 * and logging data, and exposes its phases as function pointers. The wrapper calls them in order:
 * sizes, sample times, start, then outputs followed by update once per step. The state record also
 * holds two slots and atomic indices that pass event data from the host's event context into the
 * step.
 */
#pragma once
// Joint-target filter model "quillonFilter": ramps seven joint positions
// towards event-delivered targets within speed limits, smooths the ramp with
// a selectable second-order low-pass, checks targets against joint limits and
// passes stop and tuning flags on with fixed delays. One step every 0.001 s.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "rt_logging.h"
#include "rt_sim.h"
#include "rtw_capi.h"

// Sizes every per-axis array below, so each such array of doubles takes 56 bytes; changing it
// breaks the byte counts checked by the static_asserts.
#define QF_NUM_AXES 7
// Equals the number of fields in ExtY_quillonFilter, 14, with each array counted as one.
#define QF_LOG_PORTS 14

// Input buffer: exactly 124 bytes, written by the host before every step.
#pragma pack(push, 1)
struct ExtU_quillonFilter {
    // With pack(1) this 4-byte int32 is followed directly by the doubles, so axisQCur starts at 4
    // rather than at the 8 that natural double alignment usually gives.
    int32_t QTFisTuning;
    double axisQCur[QF_NUM_AXES];
    int32_t OperationMode;
    double axisQMsr[QF_NUM_AXES];
    int32_t StopMotionRequest;
};

// Output buffer: exactly 428 bytes, read by the host after every step.
struct ExtY_quillonFilter {
    // Offsets are running sums: seven doubles take 56 bytes, so DBG_axisQmd starts at 56 and
    // outCounterSetParameter at 112; the int32 otgState at 128 pushes DBG_Parameter to 132, and
    // its twelve doubles end at 228.
    double DBG_axisQTgt[QF_NUM_AXES];
    double DBG_axisQmd[QF_NUM_AXES];
    double outCounterSetParameter;
    double remainingTime;
    int32_t otgState;
    double DBG_Parameter[12];
    double DBG_axisQCur[QF_NUM_AXES];
    double axisQCmdBessel[QF_NUM_AXES];
    double OverrideCur;
    int32_t IpoStopped;
    double DBG_overrideIn;
    double isT1;
    int32_t QTFtuningFinished;
    double DBG_axisQMsr[QF_NUM_AXES];
};
#pragma pack(pop)

// These checks stop the build when a field is moved, resized or retyped; the wrapper's port table
// repeats the same offsets (4, 60, 64, 120 for inputs) and must change with them. Input sum: 4 +
// 56 + 4 + 56 + 4 = 124.
static_assert(sizeof(ExtU_quillonFilter) == 124, "input buffer layout");
static_assert(offsetof(ExtU_quillonFilter, QTFisTuning) == 0, "input layout");
static_assert(offsetof(ExtU_quillonFilter, axisQCur) == 4, "input layout");
static_assert(offsetof(ExtU_quillonFilter, OperationMode) == 60, "input layout");
static_assert(offsetof(ExtU_quillonFilter, axisQMsr) == 64, "input layout");
static_assert(offsetof(ExtU_quillonFilter, StopMotionRequest) == 120, "input layout");

// Five arrays of seven doubles (280), five single doubles (40), three int32 fields (12) and the
// twelve DBG_Parameter doubles (96) add up to 428.
static_assert(sizeof(ExtY_quillonFilter) == 428, "output buffer layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_axisQTgt) == 0, "output layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_axisQmd) == 56, "output layout");
static_assert(offsetof(ExtY_quillonFilter, outCounterSetParameter) == 112, "output layout");
static_assert(offsetof(ExtY_quillonFilter, remainingTime) == 120, "output layout");
static_assert(offsetof(ExtY_quillonFilter, otgState) == 128, "output layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_Parameter) == 132, "output layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_axisQCur) == 228, "output layout");
static_assert(offsetof(ExtY_quillonFilter, axisQCmdBessel) == 284, "output layout");
static_assert(offsetof(ExtY_quillonFilter, OverrideCur) == 340, "output layout");
static_assert(offsetof(ExtY_quillonFilter, IpoStopped) == 348, "output layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_overrideIn) == 352, "output layout");
static_assert(offsetof(ExtY_quillonFilter, isT1) == 360, "output layout");
static_assert(offsetof(ExtY_quillonFilter, QTFtuningFinished) == 368, "output layout");
static_assert(offsetof(ExtY_quillonFilter, DBG_axisQMsr) == 372, "output layout");

// Tunable parameters: 34 doubles in this order.
struct P_quillonFilter {
    double MaxVelFactor;
    double MinimumSynchronizationTime;
    double SAMPLERATE;
    double TimeOutZeroSpeed;
    double axisQDeltaMax[QF_NUM_AXES];
    double maxAxSpeed[QF_NUM_AXES];
    double overrideFilterPar;
    double overrideFilterPar2;
    double positionLimitMax[QF_NUM_AXES];
    double positionLimitMin[QF_NUM_AXES];
};
// Four single doubles, four per-axis arrays (28) and the two filter parameters give 34; this check
// fixes only the total size, not the field order.
static_assert(sizeof(P_quillonFilter) == 34 * sizeof(double), "parameter record layout");

// Constant table of the test-signal generator.
struct ConstP_quillonFilter {
    double amplitude[QF_NUM_AXES];
    double bias[QF_NUM_AXES];
    double sinStep[QF_NUM_AXES];
    double cosStep[QF_NUM_AXES];
    double minusSinStep[QF_NUM_AXES];
};
// Five per-axis arrays of seven doubles give 35.
static_assert(sizeof(ConstP_quillonFilter) == 35 * sizeof(double), "constant table layout");

// Signals of one step; also what the signal map shows.
struct B_quillonFilter {
    double axisQCmd[QF_NUM_AXES];  // event parameter "axisQCmd"
    double FilterNo;               // event parameter "FilterNo"
    double eventCountOld;          // event count before the last event
    double eventCount;             // event count as handed over
    double holdPosition[QF_NUM_AXES];
    double targetChanged;
    double newEvent;
    double commandedOverride;
    double risingOverride;
    double override_;
    double overrideChanged;
    double tuningChanged;
    double replan;
    double mode;
    double nSync;
    double nHold;
    double velocityFactor;
    double t1Factor;
    double speedLimit[QF_NUM_AXES];
    double maxStep[QF_NUM_AXES];
    double distance[QF_NUM_AXES];
    double increment[QF_NUM_AXES];
    double rampPosition[QF_NUM_AXES];
    double rampLength;
    double rampStep;
    double filterOutput[QF_NUM_AXES];
    double filterSelect;
    double filterSet;
    double velocityEstimate[QF_NUM_AXES];
    double pulse;
    double testSine[QF_NUM_AXES];
    double deltaValues[QF_NUM_AXES];
    double deltaResult[QF_NUM_AXES];
    double targetViolation;
    double deltaViolation;
    double tuning;
    double modelTime;
    double remainingSteps;
    double sumSquaredDistance;
    double holdSteps;
    double rampOver;
    double secondFlagTarget;
    double secondFlagDelta;
};

// States, delay lines and the event hand-off.
struct DW_quillonFilter {
    int32_t delayedTuning;
    int32_t previousTuning;
    double previousRampOutput[QF_NUM_AXES];
    double previousTarget[QF_NUM_AXES];
    double previousEventCount;
    double risingOverrideState;
    double overrideSmoothingState;
    double previousOverride;
    bool rampStarted;
    int64_t rampStep;    // k: may pass 2^31 while a saturated ramp length runs
    int32_t rampLength;  // N
    double rampRemainingTime;
    double rampIncrement[QF_NUM_AXES];
    double rampPosition[QF_NUM_AXES];
    double rampTarget[QF_NUM_AXES];
    double filterX1[QF_NUM_AXES];
    double filterX2[QF_NUM_AXES];
    double filterY1[QF_NUM_AXES];
    double filterY2[QF_NUM_AXES];
    double previousCommand[QF_NUM_AXES];
    int32_t stopDelay[100];
    int32_t tuningDelay[10];
    int32_t stopDelayHead;
    int32_t tuningDelayHead;
    double sineState[QF_NUM_AXES];
    double cosineState[QF_NUM_AXES];
    bool testSignalStart;
    int32_t pulseCounter;
    int32_t targetEmitterId;
    int32_t deltaEmitterId;
    // Event hand-off between the host's event context and the step.
    double eventCount;
    double slot[2];
    std::atomic<uint8_t> writer;
    std::atomic<uint8_t> reader;
    std::atomic<uint8_t> lastWritten;
};

// 255 lies outside the slot indices 0 and 1 of slot[2], so it can mark that no slot is held.
enum : uint8_t { QF_SLOT_IDLE = 255 };

struct RT_MODEL_quillonFilter;
// Every phase pointer in RT_MODEL_quillonFilter has this form and receives the model object, so
// each phase reaches its data only through that object's pointers.
typedef void (*QFModelFunction)(RT_MODEL_quillonFilter*);

struct QFTiming {
    const char* solverName;
    double stepSize;
    double t;
    int64_t clockTick;
    double taskTime;
    // One element each, matching one sample rate; the wrapper hands these arrays to the timing
    // engine with sizes.numSampTimes, and getSamplingRate falls back to element 0.
    double sampleTimes[1];
    double offsetTimes[1];
    int sampleHits[1];
    int sampleTimeTaskIDs[1];
    double tStart;
    double tFinal;
    // Both are filled by rt_SimInitTimingEngine in the wrapper; the engine is destroyed through
    // timingData before the wrapper deletes this record.
    RTSimTimingData* timingData;
    double* taskTimePtrs;
};

struct QFSizes {
    // numSampTimes is the count passed to every timing-engine call in the wrapper, so it must not
    // exceed the one-element sample arrays.
    int numContStates, numU, numY, numSampTimes, numBlocks, numBlockIO, numBlockPrms;
};

struct RT_MODEL_quillonFilter {
    // Non-null means failure; the wrapper checks it after construction, after mdlStart and before
    // each step, and prints it as the error text.
    const char* errorStatus;
    QFTiming* timing;
    RTWLogInfo* logInfo;
    RTLogSignal* logSignals;
    QFSizes sizes;
    QFModelFunction mdlInitializeSizes;
    QFModelFunction mdlInitializeSampleTimes;
    QFModelFunction mdlStart;
    QFModelFunction mdlOutputs;
    QFModelFunction mdlUpdate;
    QFModelFunction mdlTerminate;
    B_quillonFilter* blockIO;
    P_quillonFilter* params;
    bool paramIsPrivate;
    DW_quillonFilter* dwork;
    ExtU_quillonFilter* inputs;
    ExtY_quillonFilter* outputs;
    // Set by the wrapper's createModel and setCurrentHelper; getCurrentHelper returns it.
    void* hostHandle;
    // When true, the wrapper's nextStep returns 0 without running a step.
    bool stopRequested;
    rtwCAPI_ModelMappingInfo mmi;
    // The wrapper frees this and vardimsMap with delete[]; when it is still null after
    // construction, the wrapper builds it with quillonFilter_InitializeDataMapInfo.
    void** addressMap;
    int32_t* vardimsMap;  // companion of the address map
};

extern P_quillonFilter quillonFilter_DefaultParameters;
extern const ConstP_quillonFilter quillonFilter_ConstP;
extern const char* const RT_MEMORY_ALLOCATION_ERROR;

RT_MODEL_quillonFilter* quillonFilter();
void quillonFilter_initialize(bool firstTime, RT_MODEL_quillonFilter* S, P_quillonFilter* params,
                              B_quillonFilter* blockIO, DW_quillonFilter* dwork, ExtU_quillonFilter* inputs,
                              ExtY_quillonFilter* outputs);
void quillonFilter_InitializeDataMapInfo(RT_MODEL_quillonFilter* S);
const rtwCAPI_ModelMappingStaticInfo* quillonFilter_capiGetmmiStatic();
void quillonFilter_terminate();

void MdlInitializeSizes(RT_MODEL_quillonFilter* S);
void MdlInitializeSampleTimes(RT_MODEL_quillonFilter* S);
void MdlStart(RT_MODEL_quillonFilter* S);
void MdlOutputs(RT_MODEL_quillonFilter* S);
void MdlUpdate(RT_MODEL_quillonFilter* S);
void MdlTerminate(RT_MODEL_quillonFilter* S);
int QTFAsyncEventCallback_ABC_SetParameter(void* model);

// The step length parameter and the model's fixed step.
constexpr double QF_STEP_SIZE = 0.001;
