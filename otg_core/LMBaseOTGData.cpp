// Common data element: life cycle, init parameters, channels and the
// non-cyclic phase operations.
#include "LMBaseOTGData.h"

#include <cmath>

#include "BlendingPolynomFilter.h"
#include "TrackingPlanner.h"
#include "MovingAverageFilter.h"

namespace {
// Deletes the array and nulls the member. A second release of the same member then only deletes
// null.
template <class T>
void releaseArray(T*& p) {
    delete[] p;
    p = nullptr;
}

// Returns an array of n doubles, each set to value. A zero or negative n gives a zero-length array
// that is never written but must still be deleted.
double* newArray(int n, double value) {
    double* p = new double[n > 0 ? n : 0];
    for (int i = 0; i < n; ++i) p[i] = value;
    return p;
}
}  // namespace

// Every owned pointer starts null, so destroying an element before allocateArrays deletes only
// nulls. A null instanceName gets the logger for the empty name. m_nDOF starts at 6 and
// m_cycleCounter at 0, which tuningExecute counts from.
CLM_BaseOTG_Data::CLM_BaseOTG_Data(const char* instanceName)
    : m_activationRefused(false),
      m_moduleErrorText(""),
      m_moduleErrorRaised(false),
      m_commandHeld(false),
      m_pendingError(nullptr),
      m_pDofAccFactor(nullptr),
      m_pDofVelFactor(nullptr),
      m_pDofCfgMaxVel(nullptr),
      m_pDofCfgMaxAcc(nullptr),
      m_pDofSelection(nullptr),
      m_TimeOutZeroSpeed(0.0),
      m_FilterCoefficientForNumericalDerivatives(0.0),
      m_deactivateVelocityControl(true),
      m_TargetId(0),
      m_MinimumSynchronizationTime(0.1),
      m_deactivateGoalReachedMsg(false),
      m_OTGOverrideFilterFactor(10.0),
      m_useForTracking(false),
      m_filterStepSize(100.0),
      m_targetPositionConvergenceEpsilon(0.5),
      m_targetVelocityConvergenceEpsilon(0.5),
      m_targetStateFilterSize(0),
      m_trackingSendPeriod(1),
      m_trackingBeta(0.01),
      m_trackingMaxPositionDelta(0.5),
      m_trackingMaxVelocityDelta(0.5),
      m_trackingSelectedFilter(0),
      m_trackingRelaxConstraintsOnTrackingLoss(false),
      m_maintainingSyncTimeOut(1.0),
      m_trackingTime(0.0),
      m_synchronizeAcceleration(false),
      m_SynchronizationBehaviour(0),
      m_useMsrToEstimate(false),
      m_MsrFilterSize(15),
      m_pAxisQMsr(nullptr),
      m_pAxisQCmdT1m(nullptr),
      m_OverrideCmd(1.0),
      m_StopMotionRequest(0),
      m_targetLookAheadTime(),
      m_pAxisQCmd(nullptr),
      m_otgState(0),
      m_DBG_AsyncEventCount(0),
      m_remainingTime(1e8),
      m_OverrideCur(1.0),
      m_IpoStopped(false),
      m_trackingStateOut(0),
      m_hasTargetBeenReached(false),
      m_pTargetDistance(nullptr),
      m_pVelocityDifference(nullptr),
      m_pLogger(Logging::GetLogger(instanceName ? instanceName : "")),
      m_targetFromRequest(false),
      m_cycleCounter(0),
      m_debugPrint(false),
      m_nDOF(6),
      m_pOTG(nullptr),
      m_pPosInput(nullptr),
      m_pPosOutput(nullptr),
      m_posFlags(),
      m_pVelInput(nullptr),
      m_pVelOutput(nullptr),
      m_velFlags(),
      m_warmUpLibrary(true),
      m_pWarmOTG(nullptr),
      m_pWarmPosInput(nullptr),
      m_pWarmPosOutput(nullptr),
      m_pWarmVelInput(nullptr),
      m_pWarmVelOutput(nullptr),
      m_cycleTime(0.001),
      m_pInternalDofCur(nullptr),
      m_pInternalDofSpeedCur(nullptr),
      m_pInternalDofAccCur(nullptr),
      m_pInternalDofCmd(nullptr),
      m_pInternalDofSpeedCmd(nullptr),
      m_pInternalDofAccCmd(nullptr),
      m_pInternalDofTgtSaved(nullptr),
      m_pInternalDofTgt(nullptr),
      m_pInternalDofSpeedTgt(nullptr),
      m_overrideCalc(1.0),
      m_pDofPosMax(nullptr),
      m_pDofPosMin(nullptr),
      m_pDofMaxJerk(nullptr),
      m_pDofMaxAcc(nullptr),
      m_pDofMaxVel(nullptr),
      m_pEstPos(nullptr),
      m_pEstPosPrev(nullptr),
      m_pEstPosPrev2(nullptr),
      m_pEstVel(nullptr),
      m_pEstAcc(nullptr),
      m_pUnfilteredTgtPos(nullptr),
      m_pUnfilteredTgtVel(nullptr),
      m_unfilteredTargetSet(false),
      m_trackingRampDownStart(false),
      m_OTGPlanningState(2),
      m_goalReached(false),
      m_goalReported(false),
      m_newTarget(true),
      m_zeroSpeedTime(0.0),
      m_zeroSpeedReached(false),
      m_pTrackingPlanner(nullptr),
      m_pBlendingFilters(nullptr),
      m_trackingState(0),
      m_trackingElapsedTime(0.0),
      m_internalOverride(1.0),
      m_negativeOverrideReported(false),
      m_stopFactor(1.0),
      m_stopRamp(0.0),
      m_stopState(0),
      m_pReportedTgtPos(nullptr),
      m_pReportedTgtVel(nullptr),
      m_reportedTargetId(0),
      m_reportedTargetValid(false)
#ifdef LM_KERNEL_BUILD
      ,
      m_pRecorder(),
      m_writeOnFinish(false),
      m_numTraceRows(3000)
#endif
{
    // Both generators' flag sets are filled here, before any allocation. The velocity set only
    // gets its synchronisation, limits and extrema fields, with a different synchronisation value
    // than the position set.
    m_posFlags.SyncBehave = 0;
    m_posFlags.LimitsBehave = 0;
    m_posFlags.CalcExtrema = true;
    m_posFlags.FinBehave = 0;
    m_posFlags.VelLimitRecovery = 0;
    m_posFlags.FallBackStrat = false;
    m_velFlags.SyncBehave = 3;
    m_velFlags.LimitsBehave = 0;
    m_velFlags.CalcExtrema = true;
}

// Releases what allocateArrays and the constructor's null members set up. Objects come first, then
// arrays, library parameter sets, planner and filters, each pointer nulled after release.
CLM_BaseOTG_Data::~CLM_BaseOTG_Data() {
    delete m_pAxisQMsr;
    delete m_pAxisQCmdT1m;
    delete m_pAxisQCmd;
    delete m_pTargetDistance;
    delete m_pVelocityDifference;
    // All five channels share the pointer type, so one chained assignment nulls them.
    m_pAxisQMsr = m_pAxisQCmdT1m = m_pAxisQCmd = m_pTargetDistance = m_pVelocityDifference = nullptr;

    delete m_pOTG;
    m_pOTG = nullptr;

    releaseArray(m_pDofAccFactor);
    releaseArray(m_pDofVelFactor);
    releaseArray(m_pDofCfgMaxVel);
    releaseArray(m_pDofCfgMaxAcc);
    releaseArray(m_pDofSelection);
    releaseArray(m_pInternalDofCur);
    releaseArray(m_pInternalDofSpeedCur);
    releaseArray(m_pInternalDofAccCur);
    releaseArray(m_pInternalDofCmd);
    releaseArray(m_pInternalDofSpeedCmd);
    releaseArray(m_pInternalDofAccCmd);
    releaseArray(m_pInternalDofTgtSaved);
    releaseArray(m_pReportedTgtPos);
    releaseArray(m_pReportedTgtVel);
    releaseArray(m_pInternalDofTgt);
    releaseArray(m_pInternalDofSpeedTgt);
    releaseArray(m_pDofPosMax);
    releaseArray(m_pDofPosMin);
    releaseArray(m_pDofMaxJerk);
    releaseArray(m_pDofMaxAcc);
    releaseArray(m_pDofMaxVel);
    releaseArray(m_pEstPos);
    releaseArray(m_pEstPosPrev);
    releaseArray(m_pEstPosPrev2);
    releaseArray(m_pEstVel);
    releaseArray(m_pEstAcc);

    deleteObjectPointer(m_pPosInput);
    m_pPosInput = nullptr;
    delete m_pPosOutput;
    m_pPosOutput = nullptr;
    delete m_pVelInput;
    m_pVelInput = nullptr;
    delete m_pVelOutput;
    m_pVelOutput = nullptr;
    delete m_pWarmOTG;
    m_pWarmOTG = nullptr;
    delete m_pWarmPosInput;
    m_pWarmPosInput = nullptr;
    delete m_pWarmPosOutput;
    m_pWarmPosOutput = nullptr;
    delete m_pWarmVelInput;
    m_pWarmVelInput = nullptr;
    delete m_pWarmVelOutput;
    m_pWarmVelOutput = nullptr;

    delete m_pTrackingPlanner;
    m_pTrackingPlanner = nullptr;

    releaseArray(m_pUnfilteredTgtPos);
    releaseArray(m_pUnfilteredTgtVel);

    // Each filter is deleted, then the vector is swapped with an empty one so that its storage is
    // given back as well.
    for (filters::MovingAverageFilter* f : m_velocityFilters) delete f;
    std::vector<filters::MovingAverageFilter*>().swap(m_velocityFilters);
    for (filters::MovingAverageFilter* f : m_accelerationFilters) delete f;
    std::vector<filters::MovingAverageFilter*>().swap(m_accelerationFilters);

    // Exactly the first m_nDOF entries are deleted. That count must equal the n the array was
    // built with in allocateArrays.
    if (m_pBlendingFilters != nullptr) {
        for (int i = 0; i < m_nDOF; ++i) delete m_pBlendingFilters[i];
        delete[] m_pBlendingFilters;
        m_pBlendingFilters = nullptr;
    }

    if (m_pLogger->IsEnabled(7)) m_pLogger->LogMessage(7, "destroy recorder ?");
#ifdef LM_KERNEL_BUILD
    // Resets the recorder holder to null before the final log message.
    m_pRecorder = static_cast<REC_LarkspanDFEAdapter*>(nullptr);
#endif
    if (m_pLogger->IsEnabled(7)) m_pLogger->LogMessage(7, "destructor of data element");
}

// ---------------------------------------------------------------------------
// Init-parameter readers

int CLM_BaseOTG_Data::readInt(CMessage& message, const char* key, int defaultValue) const {
    // A missing parameter, or one whose read returns non-zero, gives defaultValue. Only values
    // actually found are logged, at level 5.
    CMessage::CMessageParamHeader p = message.findParam(key);
    int value = 0;
    if (!p.isValid() || p.readInt(value) != 0) return defaultValue;
    if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "found %s %i", key, value);
    return value;
}

// Same scheme as readInt, for doubles.
double CLM_BaseOTG_Data::readDouble(CMessage& message, const char* key, double defaultValue) const {
    CMessage::CMessageParamHeader p = message.findParam(key);
    double value = 0.0;
    if (!p.isValid() || p.readDouble(value) != 0) return defaultValue;
    if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "found %s %f", key, value);
    return value;
}

// Read as an int; only exactly 1 gives true. A present value of 2 or -1 yields false, not the
// default.
bool CLM_BaseOTG_Data::readBool(CMessage& message, const char* key, bool defaultValue) const {
    CMessage::CMessageParamHeader p = message.findParam(key);
    int value = 0;
    if (!p.isValid() || p.readInt(value) != 0) return defaultValue;
    if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "found %s %i", key, value);
    return value == 1;
}

// Note the order: upper bound before lower. A missing key or null destination leaves destination
// untouched, and so does a failed read. Otherwise each of the n entries is clamped, lower bound
// first. With bounds 0 and 1, -0.5 becomes 0 and 1.5 becomes 1. A NaN entry fails both comparisons
// and is kept.
void CLM_BaseOTG_Data::readDoubleArrayWithBounds(CMessage& message, const char* key, double* destination,
                                                 int count, double upperBound, double lowerBound) const {
    CMessage::CMessageParamHeader p = message.findParam(key);
    if (!p.isValid() || destination == nullptr) return;
    int n = count;
    if (p.readDoubleArray(destination, n) != 0) return;
    if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "found %s", key);
    for (int i = 0; i < n; ++i) {
        if (lowerBound > destination[i])
            destination[i] = lowerBound;
        else if (destination[i] > upperBound)
            destination[i] = upperBound;
    }
}

// ---------------------------------------------------------------------------
// Initialisation

bool CLM_BaseOTG_Data::processInitParams(CMessage& params) {
    // Only bits 1 and 2 of showDebugInfo switch debug printing on: 2, 3, 4 or 6 do, 1 alone does
    // not.
    m_debugPrint = (readInt(params, "showDebugInfo", 0) & 6) != 0;

    // The read default of 0.001 matches the constructor's. The cycle time feeds the blending
    // filters, the warm-up instance and the override filter time, so it must be valid before
    // allocateArrays runs.
    m_cycleTime = readDouble(params, "SAMPLERATE", 0.001);
    // Accepting form: NaN is refused as well; it would poison every
    // derivative and the library's cycle.
    if (!(m_cycleTime >= kOTGMinCycleTime && m_cycleTime <= kOTGMaxCycleTime)) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "Invalid sample rate: %f", m_cycleTime);
        return false;
    }

    // Zero, negatives and NaN are refused. activeInitialise multiplies this factor by the cycle
    // time, e.g. 10 × 0.001 s gives an override filter time of 0.01 s.
    m_OTGOverrideFilterFactor = readDouble(params, "OTGOverrideFilterFactor", 10.0);
    if (!(m_OTGOverrideFilterFactor > 0.0)) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "Invalid override filter factor: %lf", m_OTGOverrideFilterFactor);
        return false;
    }

    // The read default of 0.01 differs from the constructor's 0.0. Negative or NaN is refused, and
    // anything above 0.1 is cut to 0.1, e.g. 0.5 becomes 0.1.
    m_TimeOutZeroSpeed = readDouble(params, "TimeOutZeroSpeed", 0.01);
    if (!(m_TimeOutZeroSpeed >= 0.0)) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "Invalid time out zero speed: %lf", m_TimeOutZeroSpeed);
        return false;
    }
    if (m_TimeOutZeroSpeed > 0.1) m_TimeOutZeroSpeed = 0.1;

    // The read default of 0.01 replaces the constructor's 0.1. The same refusal and 0.1 ceiling
    // apply as for TimeOutZeroSpeed.
    m_MinimumSynchronizationTime = readDouble(params, "MinimumSynchronizationTime", 0.01);
    if (!(m_MinimumSynchronizationTime >= 0.0)) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "Invalid minimum synchronization time: %lf", m_MinimumSynchronizationTime);
        return false;
    }
    if (m_MinimumSynchronizationTime > 0.1) m_MinimumSynchronizationTime = 0.1;

    // Clamped into [0, 1]: -0.2 becomes 0.0, 1.7 becomes 1.0.
    m_FilterCoefficientForNumericalDerivatives = readDouble(params, "FilterCoefficientForNumericalDerivatives", 0.0);
    if (m_FilterCoefficientForNumericalDerivatives < 0.0)
        m_FilterCoefficientForNumericalDerivatives = 0.0;
    else if (m_FilterCoefficientForNumericalDerivatives > 1.0)
        m_FilterCoefficientForNumericalDerivatives = 1.0;

    m_deactivateVelocityControl = readBool(params, "deactivateVelocityControl", true);
    m_deactivateGoalReachedMsg = readBool(params, "deactivateGoalReachedMsg", false);
    m_useForTracking = readBool(params, "useForTracking", false);
    m_trackingBeta = readDouble(params, "trackingBeta", 0.01);
    m_trackingMaxPositionDelta = readDouble(params, "trackingMaxPositionDelta", 0.5);
    m_trackingMaxVelocityDelta = readDouble(params, "trackingMaxVelocityDelta", 0.5);
    // Zero is accepted; only negative periods are refused.
    m_trackingSendPeriod = readInt(params, "trackingSendPeriod", 1);
    if (m_trackingSendPeriod < 0) {
        // The planner takes the period as an unsigned count.
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "Invalid tracking send period: %i", m_trackingSendPeriod);
        return false;
    }
    m_trackingSelectedFilter = readInt(params, "trackingSelectedFilter", 0);
    m_trackingRelaxConstraintsOnTrackingLoss = readBool(params, "trackingRelaxConstraintsOnTrackingLoss", false);
    m_targetPositionConvergenceEpsilon = readDouble(params, "targetPositionConvergenceEpsilon", 0.5);
    m_targetVelocityConvergenceEpsilon = readDouble(params, "targetVelocityConvergenceEpsilon", 0.5);
    // Only sizes above the maximum are refused. allocateArrays creates the unfiltered target
    // buffers only for a size above 0, so 0 or a negative size leaves them null.
    m_targetStateFilterSize = readInt(params, "targetStateFilterSize", 0);
    if (m_targetStateFilterSize > kOTGMaxFilterWindow) {
        // Every axis gets two windows of this many samples.
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "Invalid target state filter size: %i (at most %i)", m_targetStateFilterSize,
                                  kOTGMaxFilterWindow);
        return false;
    }
    m_synchronizeAcceleration = readBool(params, "synchronizeAcceleration", false);

    // Values below 20 are raised to 20, e.g. 5 becomes 20. That equals the minimum step size each
    // BlendingPolynomFilter is given in allocateArrays, so the step size never falls below it.
    m_filterStepSize = readDouble(params, "filterStepSize", 100.0);
    if (std::isnan(m_filterStepSize)) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "Invalid filter step size: %lf", m_filterStepSize);
        return false;
    }
    if (m_filterStepSize < 20.0) m_filterStepSize = 20.0;

    m_maintainingSyncTimeOut = readDouble(params, "maintainingSyncTimeOut", 1.0);
    // Read as whole milliseconds and stored in seconds: 250 becomes 0.25.
    m_trackingTime = readInt(params, "trackingTime", 0) * 0.001;
    m_SynchronizationBehaviour = readInt(params, "SynchronizationBehaviour", 0);
    m_useMsrToEstimate = readBool(params, "useMsrToEstimate", false);

    // Both filter windows of every DOF are built with this size in allocateArrays. tuningExecute
    // also waits this many cycles plus two before finishing.
    m_MsrFilterSize = readInt(params, "MsrFilterSize", 15);
    if (m_MsrFilterSize <= 0) {
        // The estimation's moving averages divide by the window size.
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "Invalid msr filter size: %i", m_MsrFilterSize);
        return false;
    }
    if (m_MsrFilterSize > kOTGMaxFilterWindow) {
        // Every DOF gets two windows of this many samples; tuning lasts as many cycles.
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "Invalid msr filter size: %i (at most %i)", m_MsrFilterSize, kOTGMaxFilterWindow);
        return false;
    }

#ifdef LM_KERNEL_BUILD
    // Trace parameters are read only when bit 0 of m_debugFlags is set; otherwise the
    // constructor's values stay.
    if ((m_debugFlags & 1) != 0) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "USE TRACE");
        m_writeOnFinish = readBool(params, "WRITEONFINISH", false);
        m_numTraceRows = readInt(params, "NUMTRACEROWS", 3000);
        if (m_numTraceRows > kOTGMaxTraceRows) {
            // The recorder holds every row in memory.
            if (m_pLogger->IsEnabled(2))
                m_pLogger->LogMessage(2, "Invalid number of trace rows: %i (at most %i)", m_numTraceRows,
                                      kOTGMaxTraceRows);
            return false;
        }
    }
#endif
    return true;
}

// Must run after processInitParams, since it uses the cycle time, filter step size, measurement
// filter size and target state filter size read there. A negative n is treated as 0.
void CLM_BaseOTG_Data::allocateArrays(int n) {
    if (n < 0) n = 0;
    m_pDofSelection = new bool[n];
    for (int i = 0; i < n; ++i) m_pDofSelection[i] = true;

    m_pDofCfgMaxVel = newArray(n, 1.0);
    m_pDofCfgMaxAcc = newArray(n, 1.0);
    m_pDofVelFactor = newArray(n, 1.0);
    m_pDofAccFactor = newArray(n, 1.0);

    m_pInternalDofCur = newArray(n, 0.0);
    m_pInternalDofSpeedCur = newArray(n, 0.0);
    m_pInternalDofAccCur = newArray(n, 0.0);
    m_pInternalDofCmd = newArray(n, 0.0);
    m_pInternalDofSpeedCmd = newArray(n, 0.0);
    m_pInternalDofAccCmd = newArray(n, 0.0);
    m_pInternalDofTgtSaved = newArray(n, 0.0);
    m_pReportedTgtPos = newArray(n, 0.0);
    m_pReportedTgtVel = newArray(n, 0.0);
    m_pInternalDofTgt = newArray(n, 0.0);
    m_pInternalDofSpeedTgt = newArray(n, 0.0);

    // Position limits start at ±1e100, which is effectively unbounded. Velocity, acceleration and
    // jerk limits start at 1.0 until set.
    m_pDofPosMax = newArray(n, 1e100);
    m_pDofPosMin = newArray(n, -1e100);
    m_pDofMaxJerk = newArray(n, 1.0);
    m_pDofMaxAcc = newArray(n, 1.0);
    m_pDofMaxVel = newArray(n, 1.0);

    // The library classes take the DOF count as unsigned; n is already non-negative here.
    const unsigned int dofs = static_cast<unsigned int>(n);
    m_pPosInput = new TrajPositionInputParameters(dofs);
    m_pPosOutput = new TrajPositionOutputParameters(dofs);
    m_pPosOutput->TargetOvershoot = false;
    m_pVelInput = new TrajVelocityInputParameters(dofs);
    m_pVelOutput = new TrajVelocityOutputParameters(dofs);
    // A second library instance with its own input and output sets, used only by warmUpLibrary.
    // Warming up therefore never runs through m_pOTG's own parameter sets.
    m_pWarmOTG = new TrajectoryAPI(dofs, m_cycleTime, 0u, 2.0);
    m_pWarmPosInput = new TrajPositionInputParameters(dofs);
    m_pWarmPosOutput = new TrajPositionOutputParameters(dofs);
    m_pWarmPosOutput->TargetOvershoot = false;
    m_pWarmVelInput = new TrajVelocityInputParameters(dofs);
    m_pWarmVelOutput = new TrajVelocityOutputParameters(dofs);

    // These channels must exist before initIOs registers them with the data-flow manager.
    m_pAxisQMsr = new LKArray<Double>(n, false);
    m_pAxisQCmdT1m = new LKArray<Double>(n, false);
    m_pAxisQCmd = new LKArray<Double>(n, false);
    m_pTargetDistance = new LKArray<Double>(n, false);
    m_pVelocityDifference = new LKArray<Double>(n, false);

    m_pEstPos = newArray(n, 0.0);
    m_pEstPosPrev = newArray(n, 0.0);
    m_pEstPosPrev2 = newArray(n, 0.0);
    m_pEstVel = newArray(n, 0.0);
    m_pEstAcc = newArray(n, 0.0);

    if (m_targetStateFilterSize > 0) {
        m_pUnfilteredTgtPos = newArray(n, 0.0);
        m_pUnfilteredTgtVel = newArray(n, 0.0);
    }

    // One blending filter per DOF. Each gets the cycle time, the configured step size and 20.0 as
    // minimum step size.
    m_pBlendingFilters = new BlendingPolynomFilter*[n > 0 ? n : 0];
    for (int i = 0; i < n; ++i)
        m_pBlendingFilters[i] = new BlendingPolynomFilter(m_cycleTime, m_filterStepSize, 20.0);

    m_velocityFilters.reserve(static_cast<std::size_t>(n) + 1);
    m_accelerationFilters.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        m_velocityFilters.push_back(new filters::MovingAverageFilter(m_MsrFilterSize));
        m_accelerationFilters.push_back(new filters::MovingAverageFilter(m_MsrFilterSize));
    }
}

// Call after allocateArrays, since the array channels registered here are the ones allocated
// there. Only a missing data-flow manager makes it fail.
bool CLM_BaseOTG_Data::initIOs() {
    ILKDFEManager* dfe = m_pDFEManager;
    if (dfe == nullptr) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: No data-flow manager!", "initIOs");
        return false;
    }
    int r = 0;
    // The channels registered with 0 as second argument are exactly those this file reads:
    // measured and previous commanded axes, override, stop request and look-ahead time. The ones
    // it writes get 1.
    r = dfe->registerDFE("otgState", 1, &m_otgState, 1);
    r = dfe->registerDFE("remainingTime", 1, &m_remainingTime, 1);
    r = dfe->registerDFE("DBG_AsyncEventCount", 1, &m_DBG_AsyncEventCount, 1);
    r = dfe->registerDFE("axisQMsr", 0, m_pAxisQMsr, 0);
    r = dfe->registerDFE("axisQCmdT1m", 0, m_pAxisQCmdT1m, 0);
    r = dfe->registerDFE("axisQCmd", 1, m_pAxisQCmd, 1);
    r = dfe->registerDFE("OverrideCur", 1, &m_OverrideCur, 1);
    r = dfe->registerDFE("OverrideCmd", 0, &m_OverrideCmd, 1);
    r = dfe->registerDFE("StopMotionRequest", 0, &m_StopMotionRequest, 1);
    r = dfe->registerDFE("IpoStopped", 1, &m_IpoStopped, 1);
    r = dfe->registerDFE("trackingState", 1, &m_trackingStateOut, 1);
    r = dfe->registerDFE("targetLookAheadTime", 0, &m_targetLookAheadTime, 1);
    r = dfe->registerDFE("hasTargetBeenReached", 1, &m_hasTargetBeenReached, 1);
    r = dfe->registerDFE("targetDistance", 1, m_pTargetDistance, 1);
    r = dfe->registerDFE("velocityDifference", 1, m_pVelocityDifference, 1);
    // Registration results are the host's business; a missing manager is not.
    (void)r;
    // The trace recorder is installed only after every channel is registered.
    installTraceRecorder();
    return true;
}

// ---------------------------------------------------------------------------
// Phases

double* CLM_BaseOTG_Data::channelStorage(LKArray<Double>* channel, const char* channelName,
                                         const char* operation) const {
    // A null channel and a channel without storage are treated alike: null is returned and a
    // level-2 message names the operation and channel.
    double* p = channel ? channel->getDataPtr() : nullptr;
    if (p == nullptr && m_pLogger->IsEnabled(2))
        m_pLogger->LogMessage(2, "%s: Channel %s has no storage!", operation, channelName);
    return p;
}

namespace {
// Binds an input that is not connected elsewhere to its own storage and
// gives it its start value.
template <class C, class V>
void bindInputLocally(C& channel, V value) {
    // Inputs bound to another producer are left alone, so that producer's value stands. Only
    // unbound or locally bound inputs get own storage, lose write protection and take the start
    // value.
    const int ref = channel.getRefType();
    if (ref == CLKPrimitiveDatatype::REF_NONE || ref == CLKPrimitiveDatatype::REF_LOCAL) {
        channel.setRefLocal();
        channel.disableWriteProtection();
        channel = value;
    }
}
}  // namespace

bool CLM_BaseOTG_Data::tuningInitialise() {
    // Tracking state -2 marks tuning; pre-active sets -1 and active 0.
    m_trackingStateOut = -2;
    // Measured or previous commanded axes are the estimation source, depending on
    // useMsrToEstimate.
    LKArray<Double>* source = m_useMsrToEstimate ? m_pAxisQMsr : m_pAxisQCmdT1m;
    const double* q =
        channelStorage(source, m_useMsrToEstimate ? "axisQMsr" : "axisQCmdT1m", "tuningInitialise");
    if (q == nullptr) return false;
    // Both history slots take the current position, so the history starts at rest where the axes
    // are, with no step from zero.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pEstPosPrev[i] = q[i];
        m_pEstPosPrev2[i] = q[i];
    }
    for (int i = 0; i < m_nDOF; ++i) {
        m_velocityFilters[static_cast<std::size_t>(i)]->init(0.0);
        m_accelerationFilters[static_cast<std::size_t>(i)]->init(0.0);
    }
    // Unconnected inputs start at no stop request, override 1.0 and no look-ahead.
    bindInputLocally(m_StopMotionRequest, static_cast<int32_t>(0));
    bindInputLocally(m_OverrideCmd, 1.0);
    bindInputLocally(m_targetLookAheadTime, 0.0);
    correctTraceAddresses();
    return true;
}

// Both estimations run every cycle as separate statements, so a failure of the first never skips
// the second.
bool CLM_BaseOTG_Data::tuningExecute(ECompoundFunctionStatus& status) {
    status = eCFS_Continue;
    const bool estimated = estimatePoseVelocityAndAcceleration();
    const bool extrapolated = estimateNextCommandedPose();
    m_OverrideCur = m_OverrideCmd.getRawValue();
    // A cycle counts only when both estimations succeed and the tuning mode is at most 1. Counting
    // from the constructor's 0 with a filter size of 15, the 18th counted cycle gives 18 > 17 and
    // finishes tuning.
    if (estimated && extrapolated && m_tuningMode <= 1) {
        ++m_cycleCounter;
        if (m_cycleCounter > static_cast<int64_t>(m_MsrFilterSize) + 2) status = eCFS_Finished;
    }
    return estimated && extrapolated;
}

// The counter advances on every call here, whatever the result. A trace row is collected only when
// the estimation succeeded.
bool CLM_BaseOTG_Data::tuningFinishedExecute() {
    ++m_cycleCounter;
    const bool estimated = estimatePoseVelocityAndAcceleration();
    const bool extrapolated = estimateNextCommandedPose();
    m_OverrideCur = m_OverrideCmd.getRawValue();
    if (estimated) collectTraceRow();
    return estimated && extrapolated;
}

// Like tuningFinishedExecute, but it neither counts cycles nor collects trace rows.
bool CLM_BaseOTG_Data::doTuningExecute() {
    const bool estimated = estimatePoseVelocityAndAcceleration();
    const bool extrapolated = estimateNextCommandedPose();
    m_OverrideCur = m_OverrideCmd.getRawValue();
    return estimated && extrapolated;
}

// From here on the estimation always follows the previous commanded axes, even if tuning used
// measurements. Position and both history slots take the same value, with velocity and
// acceleration at zero, so the estimate restarts at rest.
bool CLM_BaseOTG_Data::preActiveInitialise() {
    m_trackingStateOut = -1;
    m_pLogger->D("enter preActiveInitialise");
    m_useMsrToEstimate = false;
    const double* q = channelStorage(m_pAxisQCmdT1m, "axisQCmdT1m", "preActiveInitialise");
    if (q == nullptr) return false;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pEstPos[i] = q[i];
        m_pEstPosPrev[i] = q[i];
        m_pEstPosPrev2[i] = q[i];
        m_pEstVel[i] = 0.0;
        m_pEstAcc[i] = 0.0;
    }
    for (int i = 0; i < m_nDOF; ++i) {
        m_velocityFilters[static_cast<std::size_t>(i)]->init(0.0);
        m_accelerationFilters[static_cast<std::size_t>(i)]->init(0.0);
    }
    return true;
}

// Pre-active cycles share tuningFinishedExecute's counting and tracing.
bool CLM_BaseOTG_Data::preActiveExecute() { return tuningFinishedExecute(); }

// The order matters. The state is estimated, checked for finite values, copied into the commands,
// then the library's override filter is set up, and only then is the library warmed up from the
// current state. A refusal is kept in m_activationRefused and skips every later step.
bool CLM_BaseOTG_Data::activeInitialise() {
    m_trackingStateOut = 0;
    // The estimation's result is not used here: the commanded state follows
    // from the current one either way.
    (void)estimatePoseVelocityAndAcceleration();
    // A state that is not finite would give commands that are not either,
    // for the whole motion.
    m_activationRefused = !checkFiniteState();
    if (m_activationRefused) return false;
    initOTGCommands();
    const double overrideCmd = commandedOverride();
    if (m_pOTG != nullptr)
        (void)m_pOTG->SetupOverrideFilter(libraryOverride(overrideCmd), m_OTGOverrideFilterFactor * m_cycleTime);
    // The override that took effect at activation is remembered as the internal override.
    m_internalOverride = overrideCmd;
    if (m_warmUpLibrary) warmUpLibrary();
    return true;
}

// Does nothing unless both library instances and both real input sets exist.
void CLM_BaseOTG_Data::warmUpLibrary() {
    if (m_pOTG == nullptr || m_pWarmOTG == nullptr || m_pPosInput == nullptr || m_pVelInput == nullptr) return;
    // From the current state a way of half a second at the velocity limit
    // (to rest), then on from the reached state; the same with the
    // velocity-based generator to the velocity limit.
    TrajPositionInputParameters& in = *m_pWarmPosInput;
    in = *m_pPosInput;
    TrajVelocityInputParameters& vin = *m_pWarmVelInput;
    vin = *m_pVelInput;
    for (int i = 0; i < m_nDOF; ++i) {
        const unsigned int k = static_cast<unsigned int>(i);
        (*in.Selection)[k] = (*vin.Selection)[k] = true;
        (*in.CurrentPos)[k] = (*vin.CurrentPos)[k] = m_pInternalDofCur[i];
        (*in.CurrentVel)[k] = (*vin.CurrentVel)[k] = 0.0;
        (*in.CurrentAcc)[k] = (*vin.CurrentAcc)[k] = 0.0;
        (*in.MaxVel)[k] = m_pDofMaxVel[i];
        (*in.MaxAcc)[k] = (*vin.MaxAcc)[k] = m_pDofMaxAcc[i];
        (*in.MaxJerk)[k] = (*vin.MaxJerk)[k] = m_pDofMaxJerk[i];
        (*in.DestPos)[k] = m_pInternalDofCur[i] + 0.5 * m_pDofMaxVel[i];
        (*in.DestVel)[k] = 0.0;
        (*vin.DestVel)[k] = m_pDofMaxVel[i];
    }
    in.OverrideValue = vin.OverrideValue = 1.0;
    (void)m_pWarmOTG->SetupOverrideFilter(1.0, 0.0);
    // Two cycles, each feeding the new state back as the current state of the next one.
    for (int cycle = 0; cycle < 2; ++cycle) {
        (void)m_pWarmOTG->TrajPosition(in, m_pWarmPosOutput, m_posFlags);
        (void)m_pWarmOTG->TrajVelocity(vin, m_pWarmVelOutput, m_velFlags);
        *in.CurrentPos = *m_pWarmPosOutput->NewPos;
        *in.CurrentVel = *m_pWarmPosOutput->NewVel;
        *in.CurrentAcc = *m_pWarmPosOutput->NewAcc;
        *vin.CurrentPos = *m_pWarmVelOutput->NewPos;
        *vin.CurrentVel = *m_pWarmVelOutput->NewVel;
        *vin.CurrentAcc = *m_pWarmVelOutput->NewAcc;
    }
}

// The tracking stop is started only in tracking use and only when the tracking state is neither 3
// nor 4.
bool CLM_BaseOTG_Data::maintainingInitialise() {
    m_OTGPlanningState = 2;
    if (m_useForTracking && m_trackingState != 3 && m_trackingState != 4) initTrackingStopping();
    return true;
}

// The commands start at the current position, velocity and acceleration, so the first generated
// cycle continues from where the axes are. Any held command is released.
void CLM_BaseOTG_Data::initOTGCommands() {
    m_commandHeld = false;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofCmd[i] = m_pInternalDofCur[i];
        m_pInternalDofSpeedCmd[i] = m_pInternalDofSpeedCur[i];
        m_pInternalDofAccCmd[i] = m_pInternalDofAccCur[i];
    }
    // The six arrays are logged only at level 6.
    if (m_pLogger->IsEnabled(6)) {
        array2LogMsg("m_pInternalDofCmd", m_pInternalDofCmd, m_nDOF);
        array2LogMsg("m_pInternalDofCur", m_pInternalDofCur, m_nDOF);
        array2LogMsg("m_pInternalDofSpeedCmd", m_pInternalDofSpeedCmd, m_nDOF);
        array2LogMsg("m_pInternalDofSpeedCur", m_pInternalDofSpeedCur, m_nDOF);
        array2LogMsg("m_pInternalDofAccCmd", m_pInternalDofAccCmd, m_nDOF);
        array2LogMsg("m_pInternalDofAccCur", m_pInternalDofAccCur, m_nDOF);
    }
}
