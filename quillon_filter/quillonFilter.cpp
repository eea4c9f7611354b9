/*
 * Runs a fixed-step discrete model that turns joint targets into a ramp on which all axes arrive
 * together, scaled by a filtered override and speed limits, then smoothed by one of six
 * second-order filters. quillonFilter() allocates the records, chooses the parameter record, hooks
 * the Mdl functions and zeroes the state; MdlStart then registers parameters, two message emitters
 * and the SetParameter event with the host. In each step MdlOutputs must run before MdlUpdate,
 * which carries that step's results into the work record. The event callback and MdlOutputs share
 * an event count through a two-slot hand-off.
 */
#include "quillonFilter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "LKModelHosting.h"
#include "rt_nonfinite.h"

namespace {

constexpr int kAxes = QF_NUM_AXES;
// Smallest difference in a target or the override that counts as a change; smaller drifts trigger
// no replanning.
constexpr double kChangeTolerance = 1e-6;
// Added to the ramp's remaining steps when reporting remainingTime, so on the ramp's last step it
// reports 160 steps, not 0.
constexpr int kFilterAllowanceSteps = 160;
// Caps for the synchronisation and hold step counts; a NaN or overlong time gives exactly these.
constexpr int kMaxSyncSteps = 100;
constexpr int kMaxHoldSteps = 100;
// Speed scale applied while OperationMode is 1.
constexpr double kT1Factor = 0.4;
// Upper bound for MaxVelFactor.
constexpr double kMaxVelocityFactor = 0.95;
// With a filter number of exactly 2.0, an axis whose filter output lies within this of the ramp
// position outputs the ramp position itself.
constexpr double kSnapDistance = 8e-5;
// pulse is 1 on every twelfth step, and testSine is refreshed only on those steps.
constexpr int kPulsePeriod = 12;
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// Coefficients of the biquad y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2; its steady-state gain is
// (b0 + b1 + b2) / (1 + a1 + a2).
struct FilterCoefficients {
    double b0, b1, b2, a1, a2;
};

// Set 4 uses the numerator c, 2c, c like its neighbours, with c chosen for
// unit steady-state gain: 4c = 1 + a1 + a2.
constexpr double kSet4A1 = -1.0722295286007404;
constexpr double kSet4A2 = 0.32534858483307005;
// Worked: 1 − 1.0722295 + 0.3253486 = 0.2531191, so c ≈ 0.0632798.
constexpr double kSet4C = (1.0 + kSet4A1 + kSet4A2) / 4.0;
// Indexed by the floored filter number, 0 to 5. Sets 1 and 2 hold the same first-order
// coefficients (b2 = a2 = 0). In set 0 the numerator sum and 1 + a1 + a2 are both 0.0107942, so it
// passes a constant unchanged.
constexpr FilterCoefficients kFilterSets[6] = {
    {0.002698558100902, 0.005397116201803, 0.002698558100902, -1.817410223204721, 0.828204455608328},
    {0.030478810877929412, 0.030478810877929412, 0.0, -0.9390625058174924, 0.0},
    {0.030478810877929412, 0.030478810877929412, 0.0, -0.9390625058174924, 0.0},
    {0.000706408705979, 0.001412817411958, 0.000706408705979, -1.907231615256299, 0.910057250080215},
    {kSet4C, 2.0 * kSet4C, kSet4C, kSet4A1, kSet4A2},
    {0.0009339714645799505, 0.001867942929159901, 0.0009339714645799505, -1.8931095931212278,
     0.8968525984294679},
};

// NaN fails both comparisons and comes back unchanged, which is why the inputs go through
// saturateOr.
double saturate(double u, double lo, double hi) { return u > hi ? hi : (u < lo ? lo : u); }

// Non-finite values never enter the model's states: each input falls back to
// its safe side (no faster than the limits, a stop always honoured).
double saturateOr(double u, double lo, double hi, double ifNaN) { return std::isnan(u) ? ifNaN : saturate(u, lo, hi); }
double finiteOr(double u, double fallback) { return std::isfinite(u) ? u : fallback; }

// Whole number of steps from a quotient that may be huge, infinite or NaN.
int32_t saturatingSteps(double steps) {
    // NaN and anything at or above INT32_MAX give INT32_MAX, so an infinite quotient such as d / 0
    // becomes a maximal count; values in range are truncated toward zero.
    if (std::isnan(steps) || steps >= static_cast<double>(kIntMax)) return kIntMax;
    if (steps <= static_cast<double>(kIntMin)) return kIntMin;
    return static_cast<int32_t>(steps);
}

// Narrows a 64-bit step count by clamping, e.g. INT32_MAX + 160 becomes INT32_MAX.
int32_t clampToInt(int64_t v) {
    return v > kIntMax ? kIntMax : (v < kIntMin ? kIntMin : static_cast<int32_t>(v));
}

// The two-slot hand-off: the step reads the slot that the event side is not
// writing, or the one written last when it is idle.
double readHandOff(DW_quillonFilter* dw) {
    // Reads the slot other than the one the event side has marked in writer; with no write in
    // progress it reads lastWritten, the newest value.
    const uint8_t writer = dw->writer.load(std::memory_order_acquire);
    uint8_t slot;
    if (writer == 0) slot = 1;
    else if (writer == 1) slot = 0;
    else slot = dw->lastWritten.load(std::memory_order_acquire);
    // Marking the slot in reader makes the event callback pick the other slot while the value is
    // copied; reader returns to idle right after.
    dw->reader.store(slot, std::memory_order_release);
    const double value = dw->slot[slot];
    dw->reader.store(QF_SLOT_IDLE, std::memory_order_release);
    return value;
}

// Value-initialisation zeroes the record; nothrow new yields null instead of throwing when
// allocation fails.
template <class T>
T* allocZero() {
    return new (std::nothrow) T();
}

// Set once the first model's records are allocated and never reset, so only that model shares
// quillonFilter_DefaultParameters.
bool g_firstModelCreated = false;

}  // namespace

void quillonFilter_terminate() {}

void MdlInitializeSizes(RT_MODEL_quillonFilter* S) {
    S->sizes.numContStates = 0;
    S->sizes.numU = 17;
    S->sizes.numY = 55;
    S->sizes.numSampTimes = 1;
    S->sizes.numBlocks = 185;
    S->sizes.numBlockIO = 66;
    S->sizes.numBlockPrms = 34;
}

void MdlInitializeSampleTimes(RT_MODEL_quillonFilter*) {}

// Called once before the first step: registers host-writable parameters, the emitters and the
// event, and gives the state its starting values.
void MdlStart(RT_MODEL_quillonFilter* S) {
    B_quillonFilter* B = S->blockIO;
    DW_quillonFilter* DW = S->dwork;
    ExtY_quillonFilter* Y = S->outputs;
    for (double& q : B->axisQCmd) q = 0.0;
    B->eventCount = 0.0;
    Y->outCounterSetParameter = 0.0;
    // Full override until the host writes OverrideCmd.
    Y->DBG_overrideIn = 1.0;
    B->FilterNo = 0.0;
    DW->pulseCounter = 0;

    static const char kDescription[] =
        "Emits message, if StopRequest (DFE SafetyStopState > 0) is issued\n"
        "Attached Data: \"axisQCur\"                                        ";
    void* host = S->hostHandle;
    // The host writes targets straight into B->axisQCmd, which MdlOutputs reads on every step.
    LKModuleRegisterParameter(host, "axisQCmd", kAxes, LK_TYPE_DOUBLE, B->axisQCmd);
    DW->targetEmitterId = LKModuleRegisterMSGEmit(host, "Target Outside Joint Limit", 10004, 1,
                                                  "<S25>/EmitMessage_SAFETA_STOP_REQUEST1", kDescription);
    // The host calls the event with S as its context; each call raises the event count that
    // MdlOutputs reads.
    LKModuleRegisterAsyncEvent(host, QTFAsyncEventCallback_ABC_SetParameter, "SetParameter", "<Root>/S-Function2",
                               "", S);
    // OverrideCmd writes into the output field DBG_overrideIn, which MdlOutputs reads back as the
    // commanded override; the byte offset addresses it within the packed output record.
    LKModuleRegisterParameter(host, "OverrideCmd", 1, LK_TYPE_DOUBLE,
                              reinterpret_cast<unsigned char*>(Y) + offsetof(ExtY_quillonFilter, DBG_overrideIn));
    LKModuleRegisterParameter(host, "FilterNo", 1, LK_TYPE_DOUBLE, &B->FilterNo);
    DW->deltaEmitterId = LKModuleRegisterMSGEmit(host, "Target Outside accepted Delta", 0, 1,
                                                 "<S25>/EmitMessage_SAFETA_STOP_REQUEST2", kDescription);

    // Starting in tuning makes the first step hold at the measured position, replan and bypass the
    // output filter; tuningDelay starts at 1 to match.
    DW->delayedTuning = 1;
    DW->previousTuning = 0;
    for (int i = 0; i < kAxes; ++i) {
        // Hold position fallback for an axis whose measured position is not finite on the first
        // step.
        DW->previousRampOutput[i] = 1.0;
        DW->previousTarget[i] = 0.0;
        DW->filterX1[i] = DW->filterX2[i] = DW->filterY1[i] = DW->filterY2[i] = 0.0;
    }
    DW->previousEventCount = 0.0;
    // A rising state of 1 makes a first full override appear at once: f = p·1 + (1 − p)·1 = 1.
    DW->risingOverrideState = 1.0;
    DW->overrideSmoothingState = 0.0;
    DW->previousOverride = 0.0;
    DW->rampStarted = false;
    for (int32_t& v : DW->tuningDelay) v = 1;
    for (int32_t& v : DW->stopDelay) v = 0;
    DW->stopDelayHead = DW->tuningDelayHead = 0;
    DW->eventCount = 0.0;
    DW->slot[0] = DW->slot[1] = 0.0;
    DW->writer.store(QF_SLOT_IDLE);
    DW->reader.store(QF_SLOT_IDLE);
    DW->lastWritten.store(0);
    DW->testSignalStart = true;
}

// Runs on the host's event side: counts one more event and stores the new count in a slot the step
// is not reading. Returns -1 without a model or work record, otherwise the index of the slot
// written.
int QTFAsyncEventCallback_ABC_SetParameter(void* model) {
    auto* S = static_cast<RT_MODEL_quillonFilter*>(model);
    if (!S || !S->dwork) return -1;
    DW_quillonFilter* DW = S->dwork;
    S->blockIO->eventCountOld = DW->eventCount;
    DW->eventCount += 1.0;
    const double value = DW->eventCount;
    const uint8_t reader = DW->reader.load(std::memory_order_acquire);
    uint8_t writer;
    if (reader == 0) writer = 1;
    else if (reader == 1) writer = 0;
    else writer = DW->lastWritten.load(std::memory_order_acquire) == 0 ? 1 : 0;
    DW->writer.store(writer, std::memory_order_release);
    DW->slot[writer] = value;
    DW->lastWritten.store(writer, std::memory_order_release);
    DW->writer.store(QF_SLOT_IDLE, std::memory_order_release);
    return writer;
}

void MdlOutputs(RT_MODEL_quillonFilter* S) {
    B_quillonFilter* B = S->blockIO;
    DW_quillonFilter* DW = S->dwork;
    const ExtU_quillonFilter* U = S->inputs;
    ExtY_quillonFilter* Y = S->outputs;
    const P_quillonFilter* P = S->params;
    const double h = P->SAMPLERATE;
    // The ramp's step length: one that is no positive number counts as no speed.
    const double step = h > 0.0 && std::isfinite(h) ? h : 0.0;

    // Inputs of the packed buffer, copied once to aligned locals.
    double qCur[kAxes], qMsr[kAxes];
    std::memcpy(qCur, reinterpret_cast<const unsigned char*>(U) + offsetof(ExtU_quillonFilter, axisQCur), sizeof qCur);
    std::memcpy(qMsr, reinterpret_cast<const unsigned char*>(U) + offsetof(ExtU_quillonFilter, axisQMsr), sizeof qMsr);
    const int32_t stopRequest = U->StopMotionRequest;
    const int32_t operationMode = U->OperationMode;

    // 1. time
    const double t = static_cast<double>(S->timing->clockTick + 1) * QF_STEP_SIZE;
    // Output time is one step ahead of clockTick: the first call, with clockTick 0, reports
    // QF_STEP_SIZE.
    S->timing->t = t;
    B->modelTime = t;

    // 2. target check against the joint limits
    double attached[3 * kAxes];
    // Attached data for the emitter: the commands, then the lower limits, then the upper limits,
    // one block of kAxes each.
    for (int i = 0; i < kAxes; ++i) {
        attached[i] = B->axisQCmd[i];
        attached[kAxes + i] = P->positionLimitMin[i];
        attached[2 * kAxes + i] = P->positionLimitMax[i];
    }
    double target[kAxes];
    int32_t violation = 0, secondFlag = 0;
    // The emitter gets the limits and commands and fills target and the two flags; a violation
    // also stops the model at step 22.
    LKModuleDoMSGEmit(S->hostHandle, DW->targetEmitterId, P->positionLimitMin, B->axisQCmd, P->positionLimitMax,
                      kAxes, attached, 3 * kAxes, target, &violation, &secondFlag);
    B->targetViolation = violation != 0 ? 1.0 : 0.0;
    B->secondFlagTarget = secondFlag;
    // An axis whose target is no number keeps its previous one.
    for (int i = 0; i < kAxes; ++i) {
        target[i] = finiteOr(target[i], DW->previousTarget[i]);
        Y->DBG_axisQTgt[i] = target[i];
    }

    // 3. hold position
    const bool tuning = DW->delayedTuning != 0;
    B->tuning = tuning ? 1.0 : 0.0;
    // While tuning, the hold position follows the measured position; otherwise it is the previous
    // step's ramp output.
    for (int i = 0; i < kAxes; ++i)
        B->holdPosition[i] = tuning ? finiteOr(qCur[i], DW->previousRampOutput[i]) : DW->previousRampOutput[i];

    // 4. target change
    bool targetChanged = false;
    for (int i = 0; i < kAxes; ++i)
        if (std::fabs(target[i] - DW->previousTarget[i]) >= kChangeTolerance) targetChanged = true;
    B->targetChanged = targetChanged;

    // 5. event count
    const double count = readHandOff(DW);
    Y->outCounterSetParameter = count;
    // Each SetParameter event raises the count, so a count above last step's means at least one
    // new event.
    const bool newEvent = count > DW->previousEventCount;
    B->newEvent = newEvent;

    // 6.-8. override
    // A commanded override that is no number means standstill.
    const double commanded = stopRequest >= 1 ? 0.0 : saturateOr(Y->DBG_overrideIn, 0.0, 1.0, 0.0);
    B->commandedOverride = commanded;
    // Filter parameters that are no number: no rise (p = 1), no delay of a
    // fall (q = 0).
    const double p = saturateOr(P->overrideFilterPar, 0.0, 1.0, 1.0);
    // Rising stage: an upward step approaches commanded geometrically, e.g. p = 0.9 from 0 toward
    // 1 gives 0.1, then 0.19; a fall passes at once, since the result never exceeds commanded.
    const double f = p * DW->risingOverrideState + (1.0 - p) * commanded;
    const double rising = f >= commanded ? commanded : f;
    B->risingOverride = rising;
    double override_;
    // Outside tuning a second low-pass with q also delays falls; while tuning the rising value
    // passes straight through.
    if (!tuning) {
        const double q = saturateOr(P->overrideFilterPar2, 0.0, 1.0, 0.0);
        override_ = q * DW->overrideSmoothingState + (1.0 - q) * rising;
    } else {
        override_ = rising;
    }
    B->override_ = override_;

    // 9.-11. change flags, replanning, override trend
    const bool overrideChanged = std::fabs(override_ - DW->previousOverride) >= kChangeTolerance;
    const bool tuningChanged = DW->previousTuning != DW->delayedTuning;
    B->overrideChanged = overrideChanged;
    B->tuningChanged = tuningChanged;
    // Every tuning step replans, so the ramp keeps following the measured hold position.
    const bool replan = targetChanged || newEvent || overrideChanged || tuningChanged || tuning;
    B->replan = replan;
    // mode is 0 when unchanged, 1 when the override rose, -1 when it fell by at least the
    // tolerance and -2 when it fell by less; any negative mode restarts the ramp from the hold
    // position.
    const int mode = (overrideChanged ? 1 : 0) - (override_ < DW->previousOverride ? 2 : 0);
    B->mode = mode;

    // 12. step counts
    int32_t nSync = 1;
    // The negated test also admits NaN, whose quotient gives kMaxSyncSteps. Example: 0.012 / 0.004
    // gives 3 steps; h = 0 gives infinity and so 100.
    if (!(P->MinimumSynchronizationTime <= 0.0)) {
        const double n = std::ceil(P->MinimumSynchronizationTime / h);
        nSync = n >= kMaxSyncSteps || std::isnan(n) ? kMaxSyncSteps : saturatingSteps(n);
        if (nSync < 1) nSync = 1;
    }
    int32_t nHold = 0;
    if (!(P->TimeOutZeroSpeed < 0.0)) {
        // Floor instead of ceil, and zero is allowed: 0.01 / 0.004 gives 2 hold steps, and a
        // negative time keeps 0.
        const double n = std::floor(P->TimeOutZeroSpeed / h);
        nHold = n >= kMaxHoldSteps || std::isnan(n) ? kMaxHoldSteps : saturatingSteps(n);
        if (nHold < 0) nHold = 0;
    }
    B->nSync = nSync;
    B->nHold = nHold;

    // 13. speed limits
    const double velocityFactor = saturateOr(P->MaxVelFactor, 0.0, kMaxVelocityFactor, 0.0);
    const double t1 = operationMode == 1 ? kT1Factor : 1.0;
    B->velocityFactor = velocityFactor;
    B->t1Factor = t1;
    double v[kAxes];
    for (int i = 0; i < kAxes; ++i) {
        // An axis speed that is no finite positive number stops the axis.
        const double speed = P->maxAxSpeed[i] > 0.0 && std::isfinite(P->maxAxSpeed[i]) ? P->maxAxSpeed[i] : 0.0;
        v[i] = velocityFactor * speed * override_ * t1;
        B->speedLimit[i] = v[i];
        // The largest move an axis may make in one step.
        B->maxStep[i] = v[i] * step;
    }

    // 14. first step
    if (!DW->rampStarted) {
        // Only the first call seeds the ramp at the hold position with length 0, so an idle ramp
        // starts where the axes are.
        DW->rampStarted = true;
        DW->rampStep = 0;
        DW->rampLength = 0;
        DW->rampRemainingTime = 0.0;
        for (int i = 0; i < kAxes; ++i) {
            DW->rampIncrement[i] = v[i] * step;
            DW->rampPosition[i] = B->holdPosition[i];
            DW->rampTarget[i] = B->holdPosition[i];
        }
    }

    // 15. replanning: all axes arrive together after N steps
    if (replan) {
        // A falling override restarts the ramp from the hold position instead of continuing the
        // running one.
        if (mode < 0)
            for (int i = 0; i < kAxes; ++i) DW->rampPosition[i] = B->holdPosition[i];
        double sumSquares = 0.0;
        int32_t n = nSync;
        for (int i = 0; i < kAxes; ++i) {
            const double d = target[i] - DW->rampPosition[i];
            B->distance[i] = d;
            sumSquares += d * d;
            // An axis that would exceed its per-step limit over nSync steps lengthens the ramp.
            // Example: nSync 10, |d| 0.5, v·step 0.01: 0.05 > 0.01, so m = 50, n = 50 and every
            // axis moves d/50 per step. A zero limit with a nonzero distance gives INT32_MAX
            // steps.
            if (std::fabs(d) / nSync > v[i] * step) {
                const int32_t m = saturatingSteps(std::ceil(std::fabs(d) / (v[i] * step)));
                if (m > n) n = m;
            }
        }
        DW->rampLength = n;
        for (int i = 0; i < kAxes; ++i) {
            DW->rampIncrement[i] = B->distance[i] / n;
            DW->rampTarget[i] = target[i];
        }
        B->sumSquaredDistance = sumSquares;
        // The ramp is planned anew for the remaining distance, so its step
        // count starts again: continuing it would end the ramp short of the
        // target after an override change.
        DW->rampStep = 0;
    }

    // 16. advance
    const int64_t rampEnd = static_cast<int64_t>(DW->rampLength) + nHold;
    int32_t otgState;
    // Past the ramp and its hold steps the state is 1, and remainingTime falls by one step per
    // call, going below zero.
    if (DW->rampStep >= rampEnd) {
        otgState = 1;
        DW->rampRemainingTime -= step;
        B->rampOver = 1.0;
    } else {
        ++DW->rampStep;
        if (DW->rampStep < DW->rampLength) {
            for (int i = 0; i < kAxes; ++i) DW->rampPosition[i] += DW->rampIncrement[i];
        } else if (DW->rampStep == DW->rampLength) {
            // Last ramp step lands exactly on the target; hold steps stay there.
            for (int i = 0; i < kAxes; ++i) DW->rampPosition[i] = DW->rampTarget[i];
        }
        otgState = 0;
        // Example: length 50 at step 10 reports (50 − 10 + 160)·step; the last ramp step reports
        // 160·step.
        const int64_t remainingSteps =
            static_cast<int64_t>(DW->rampLength) - DW->rampStep + kFilterAllowanceSteps;
        DW->rampRemainingTime = clampToInt(remainingSteps) * step;
        B->rampOver = 0.0;
    }
    B->rampLength = DW->rampLength;
    B->rampStep = static_cast<double>(DW->rampStep);
    B->holdSteps = nHold;

    // 17. ramp outputs
    Y->remainingTime = DW->rampRemainingTime;
    Y->otgState = otgState;
    for (int i = 0; i < kAxes; ++i) {
        Y->DBG_axisQmd[i] = DW->rampPosition[i];
        B->rampPosition[i] = DW->rampPosition[i];
        B->increment[i] = DW->rampIncrement[i];
    }
    std::memcpy(reinterpret_cast<unsigned char*>(Y) + offsetof(ExtY_quillonFilter, DBG_axisQCur), qCur, sizeof qCur);
    // Entries not listed start at zero; the speeds fill index 4 onward and the override sits at
    // index 11.
    double parameters[12] = {P->MinimumSynchronizationTime, P->TimeOutZeroSpeed, static_cast<double>(nSync),
                             static_cast<double>(nHold)};
    for (int i = 0; i < kAxes; ++i) parameters[4 + i] = v[i];
    parameters[11] = override_;
    std::memcpy(reinterpret_cast<unsigned char*>(Y) + offsetof(ExtY_quillonFilter, DBG_Parameter), parameters,
                sizeof parameters);

    // 18.-19. output filter
    // A filter number that is no number is out of range: set 0, the default.
    const double F = saturateOr(B->FilterNo, 0.0, 5.0, 0.0);
    // set is floor(F), so 2.7 selects set 2; the extra bounds checks keep the index within
    // kFilterSets.
    int set = static_cast<int>(std::floor(F));
    if (!(set >= 0)) set = 0;
    if (set > 5) set = 5;
    B->filterSelect = F;
    B->filterSet = set;
    const FilterCoefficients& c = kFilterSets[set];
    double command[kAxes];
    for (int i = 0; i < kAxes; ++i) {
        const double x = DW->rampPosition[i];
        // Uses the previous ramp positions and commands that MdlUpdate stored as filter history.
        const double y = c.b0 * x + c.b1 * DW->filterX1[i] + c.b2 * DW->filterX2[i] - c.a1 * DW->filterY1[i] -
                         c.a2 * DW->filterY2[i];
        B->filterOutput[i] = y;
        // Tuning outputs the ramp unfiltered; a filter number of exactly 2.0 snaps an axis to the
        // ramp once it lies within kSnapDistance.
        if (tuning) command[i] = x;
        else if (F == 2.0 && std::fabs(x - y) <= kSnapDistance) command[i] = x;
        else command[i] = y;
    }
    std::memcpy(reinterpret_cast<unsigned char*>(Y) + offsetof(ExtY_quillonFilter, axisQCmdBessel), command,
                sizeof command);

    // 20. other outputs
    Y->OverrideCur = override_;
    // The heads hold the oldest entries, so IpoStopped repeats StopMotionRequest from 100 updates
    // earlier and QTFtuningFinished the tuning flag from 10 updates earlier.
    Y->IpoStopped = DW->stopDelay[DW->stopDelayHead];
    Y->isT1 = operationMode == 1 ? 1.0 : 0.0;
    Y->QTFtuningFinished = DW->tuningDelay[DW->tuningDelayHead];
    std::memcpy(reinterpret_cast<unsigned char*>(Y) + offsetof(ExtY_quillonFilter, DBG_axisQMsr), qMsr, sizeof qMsr);

    // 21. inspection signals
    for (int i = 0; i < kAxes; ++i) B->velocityEstimate[i] = (command[i] - DW->previousCommand[i]) * 1000.0;
    B->pulse = DW->pulseCounter == 0 ? 1.0 : 0.0;
    DW->pulseCounter = (DW->pulseCounter + 1) % kPulsePeriod;
    // The sine and cosine states start at phase 0.3·t of the first step; from then on MdlUpdate
    // advances them.
    if (DW->testSignalStart) {
        for (int i = 0; i < kAxes; ++i) {
            DW->sineState[i] = std::sin(0.3 * t);
            DW->cosineState[i] = std::cos(0.3 * t);
        }
        DW->testSignalStart = false;
    }
    if (B->pulse != 0.0)
        for (int i = 0; i < kAxes; ++i)
            B->testSine[i] = quillonFilter_ConstP.amplitude[i] * DW->sineState[i] + quillonFilter_ConstP.bias[i];

    // 22. a violated joint limit stops the model
    if (violation != 0) S->stopRequested = true;

    // 23. delta check against the measured position
    double deltaLow[kAxes], deltaHigh[kAxes];
    for (int i = 0; i < kAxes; ++i) {
        deltaLow[i] = -P->axisQDeltaMax[i];
        deltaHigh[i] = P->axisQDeltaMax[i];
        // The deviation checked is the command minus the measured position, against
        // ±axisQDeltaMax.
        B->deltaValues[i] = B->axisQCmd[i] - qMsr[i];
    }
    int32_t deltaViolation = 0, deltaSecond = 0;
    LKModuleDoMSGEmit(S->hostHandle, DW->deltaEmitterId, deltaLow, B->deltaValues, deltaHigh, kAxes, B->deltaValues,
                      kAxes, B->deltaResult, &deltaViolation, &deltaSecond);
    B->deltaViolation = deltaViolation != 0 ? 1.0 : 0.0;
    B->secondFlagDelta = deltaSecond;
    if (deltaViolation != 0) S->stopRequested = true;
}

// Must follow MdlOutputs of the same step: it reads that step's outputs and block values and turns
// them into the previous-value states of the next step.
void MdlUpdate(RT_MODEL_quillonFilter* S) {
    B_quillonFilter* B = S->blockIO;
    DW_quillonFilter* DW = S->dwork;
    const ExtU_quillonFilter* U = S->inputs;
    const ExtY_quillonFilter* Y = S->outputs;

    const int32_t usedTuning = DW->delayedTuning;
    const bool tuning = usedTuning != 0;
    // The tuning input is read here, so it only takes effect in the next step's outputs.
    DW->delayedTuning = U->QTFisTuning;
    DW->previousEventCount = Y->outCounterSetParameter;
    DW->risingOverrideState = B->risingOverride;
    DW->overrideSmoothingState = B->override_;
    DW->previousOverride = B->override_;
    DW->previousTuning = usedTuning;

    double command[kAxes];
    std::memcpy(command, reinterpret_cast<const unsigned char*>(Y) + offsetof(ExtY_quillonFilter, axisQCmdBessel),
                sizeof command);
    for (int i = 0; i < kAxes; ++i) {
        const double x = DW->rampPosition[i];
        DW->previousRampOutput[i] = x;
        DW->previousTarget[i] = Y->DBG_axisQTgt[i];
        // While tuning, all four history values equal x, so once tuning ends the first filtered
        // output is x for unit-gain sets such as 0, 3 and 4.
        if (tuning) {
            DW->filterX1[i] = DW->filterX2[i] = DW->filterY1[i] = DW->filterY2[i] = x;
        } else {
            DW->filterX2[i] = DW->filterX1[i];
            DW->filterX1[i] = x;
            DW->filterY2[i] = DW->filterY1[i];
            // The history keeps the command actually sent, so after a snap the filter continues
            // from the ramp value.
            DW->filterY1[i] = command[i];
        }
        DW->previousCommand[i] = command[i];
    }

    // Delay lines: the head holds the oldest value, which the new one replaces.
    DW->stopDelay[DW->stopDelayHead] = U->StopMotionRequest;
    DW->stopDelayHead = (DW->stopDelayHead + 1) % 100;
    DW->tuningDelay[DW->tuningDelayHead] = usedTuning;
    DW->tuningDelayHead = (DW->tuningDelayHead + 1) % 10;

    // Rotates each sine-cosine pair by the constant per-step tables, so the test sine advances
    // without calling sin.
    for (int i = 0; i < kAxes; ++i) {
        const double s = DW->sineState[i], co = DW->cosineState[i];
        DW->sineState[i] = s * quillonFilter_ConstP.cosStep[i] + co * quillonFilter_ConstP.sinStep[i];
        DW->cosineState[i] = co * quillonFilter_ConstP.cosStep[i] + s * quillonFilter_ConstP.minusSinStep[i];
    }

    // Advancing the tick makes the next MdlOutputs report the next step's time.
    ++S->timing->clockTick;
    S->timing->taskTime = S->timing->t;
}

// Resets the timing, the log setup and the records; the parameter record is left as it is.
void quillonFilter_initialize(bool, RT_MODEL_quillonFilter* S, P_quillonFilter*, B_quillonFilter* blockIO,
                              DW_quillonFilter* dwork, ExtU_quillonFilter* inputs, ExtY_quillonFilter* outputs) {
    rt_InitInfAndNaN(sizeof(double));
    QFTiming* tm = S->timing;
    tm->solverName = "FixedStepDiscrete";
    tm->stepSize = QF_STEP_SIZE;
    tm->sampleTimes[0] = QF_STEP_SIZE;
    tm->offsetTimes[0] = 0.0;
    tm->sampleTimeTaskIDs[0] = 0;
    tm->tStart = 0.0;
    tm->tFinal = 20.0;
    tm->t = 0.0;
    tm->clockTick = 0;
    RTWLogInfo* li = S->logInfo;
    rtliSetLogMaxRows(li, 5000);
    rtliSetLogDecimation(li, 1);
    rtliSetLogVarNameModifier(li, "rt_");
    rtliSetLogY(li, "yout");
    rtliSetLogT(li, "");
    // Only the plain records are cleared with memset; the work record is constructed anew instead.
    std::memset(static_cast<void*>(blockIO), 0, sizeof *blockIO);
    std::memset(static_cast<void*>(inputs), 0, sizeof *inputs);
    std::memset(static_cast<void*>(outputs), 0, sizeof *outputs);
    // The work record holds atomics: construct it anew, zeroed.
    new (dwork) DW_quillonFilter();
    dwork->writer.store(QF_SLOT_IDLE);
    dwork->reader.store(QF_SLOT_IDLE);
}

namespace {

// The logged output ports, in the order of the port table.
void setLogSignals(RT_MODEL_quillonFilter* S) {
    // Each entry points into the live output record, so the log reads the values of every step;
    // the 14 ports mark the three int32 outputs with isInt.
    const unsigned char* y = reinterpret_cast<const unsigned char*>(S->outputs);
    RTLogSignal* sig = S->logSignals;
    int n = 0;
    auto add = [&](std::size_t offset, int count, int isInt) { sig[n++] = {y + offset, count, isInt}; };
    add(offsetof(ExtY_quillonFilter, DBG_axisQTgt), kAxes, 0);
    add(offsetof(ExtY_quillonFilter, DBG_axisQmd), kAxes, 0);
    add(offsetof(ExtY_quillonFilter, outCounterSetParameter), 1, 0);
    add(offsetof(ExtY_quillonFilter, remainingTime), 1, 0);
    add(offsetof(ExtY_quillonFilter, otgState), 1, 1);
    add(offsetof(ExtY_quillonFilter, DBG_Parameter), 12, 0);
    add(offsetof(ExtY_quillonFilter, DBG_axisQCur), kAxes, 0);
    add(offsetof(ExtY_quillonFilter, axisQCmdBessel), kAxes, 0);
    add(offsetof(ExtY_quillonFilter, OverrideCur), 1, 0);
    add(offsetof(ExtY_quillonFilter, IpoStopped), 1, 1);
    add(offsetof(ExtY_quillonFilter, DBG_overrideIn), 1, 0);
    add(offsetof(ExtY_quillonFilter, isT1), 1, 0);
    add(offsetof(ExtY_quillonFilter, QTFtuningFinished), 1, 1);
    add(offsetof(ExtY_quillonFilter, DBG_axisQMsr), kAxes, 0);
    S->logInfo->signals = sig;
    S->logInfo->numSignals = n;
}

}  // namespace

// Allocates each record nothrow; if any fails, errorStatus is RT_MEMORY_ALLOCATION_ERROR and the
// partly filled record is returned without parameters or function pointers, so callers must check
// errorStatus.
RT_MODEL_quillonFilter* quillonFilter() {
    auto* S = allocZero<RT_MODEL_quillonFilter>();
    if (!S) return nullptr;
    S->timing = allocZero<QFTiming>();
    S->logInfo = allocZero<RTWLogInfo>();
    S->logSignals = new (std::nothrow) RTLogSignal[QF_LOG_PORTS]();
    S->blockIO = allocZero<B_quillonFilter>();
    S->dwork = allocZero<DW_quillonFilter>();
    S->inputs = allocZero<ExtU_quillonFilter>();
    S->outputs = allocZero<ExtY_quillonFilter>();
    if (!S->timing || !S->logInfo || !S->logSignals || !S->blockIO || !S->dwork || !S->inputs || !S->outputs) {
        S->errorStatus = RT_MEMORY_ALLOCATION_ERROR;
        return S;
    }

    // The first model works on the shared default record itself; later ones
    // get a private copy of what it holds now.
    if (!g_firstModelCreated) {
        g_firstModelCreated = true;
        S->params = &quillonFilter_DefaultParameters;
        S->paramIsPrivate = false;
    } else {
        // The copy is taken at creation, so later changes to the default record do not reach this
        // model.
        S->params = new (std::nothrow) P_quillonFilter(quillonFilter_DefaultParameters);
        S->paramIsPrivate = S->params != nullptr;
        if (!S->params) {
            S->errorStatus = RT_MEMORY_ALLOCATION_ERROR;
            return S;
        }
    }

    S->mdlInitializeSizes = MdlInitializeSizes;
    S->mdlInitializeSampleTimes = MdlInitializeSampleTimes;
    S->mdlStart = MdlStart;
    S->mdlOutputs = MdlOutputs;
    S->mdlUpdate = MdlUpdate;
    S->mdlTerminate = MdlTerminate;
    quillonFilter_InitializeDataMapInfo(S);

    quillonFilter_initialize(true, S, S->params, S->blockIO, S->dwork, S->inputs, S->outputs);
    setLogSignals(S);
    return S;
}

// Frees the parameter record only when it is private; the shared default stays. Deleting a null
// member does nothing, so a partly built model can be passed here.
void MdlTerminate(RT_MODEL_quillonFilter* S) {
    if (!S) return;
    delete S->blockIO;
    delete S->inputs;
    delete S->outputs;
    if (S->paramIsPrivate) delete S->params;
    delete S->dwork;
    if (S->logInfo && S->logInfo->data) rt_StopDataLogging(nullptr, S->logInfo);
    delete[] S->logSignals;
    delete S->logInfo;
    delete[] S->addressMap;
    delete[] S->vardimsMap;
    delete S->timing;
    delete S;
}
