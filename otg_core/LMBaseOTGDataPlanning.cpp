// Planning cycle of the data element: the order of the active and the
// maintaining cycle, position planning, velocity planning and idling, the
// library's inputs and their checks, result handling with the one retry after
// a synchronization error, and the goal bookkeeping. Nothing here allocates.
#include <cmath>
#include <cstdint>

#include "LMBaseOTGData.h"

namespace {
constexpr int kSyncError = -102;

bool stateAtLeastZero(const Integer& state) { return state.hasStorage() && state.getRawValue() >= 0; }

void copyInto(TrajVector<double>* v, const double* source) {
    for (uint32_t i = 0; i < v->Dimension; ++i) (*v)[i] = source[i];
}

void copyFrom(double* target, const TrajVector<double>* v) {
    for (uint32_t i = 0; i < v->Dimension; ++i) target[i] = (*v)[i];
}

// The record's own validity test; a rejected record is logged with its code
// and the failing DOF, or the DOF count for the record-wide codes 6 and 7.
template <typename Record>
bool inputAccepted(const Record& in, int dofCount, ILogger* logger, const char* caller) {
    unsigned int where = static_cast<unsigned int>(dofCount);
    int code = 0;
    if (in.CheckForValidity(&where, &code)) return true;
    if (logger->IsEnabled(3))
        logger->LogMessage(3, "%s: Invalid OTG Input: Could lead to unexpected Motions errorcode: %d,%d", caller,
                           code, static_cast<int>(where));
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------
// Cycles

bool CLM_BaseOTG_Data::activeExecute() {
    ++m_cycleCounter;
    if (m_activationRefused) return false;
    loopBackOTGData();
    updateTarget();
    // Tracking that ramps down (also after its time-out) brakes to rest at
    // the limits, then asks for the stop ramp, so that it ends stopped as in
    // maintaining. The stop ramp at speed would brake harder than the limits.
    checkStopRequestAndUpdateOverride(m_useForTracking && isRampDownAtRest());
    const bool stepped = m_useForTracking ? executeTrackingStep() : executeOTGPlanningStep();
    const bool written = updateOutputs();
    collectTraceRow();
    return stepped && written;
}

bool CLM_BaseOTG_Data::maintainingExecute() {
    ++m_cycleCounter;
    if (m_activationRefused) return false;
    loopBackOTGData();
    if (!m_useForTracking) {
        // Every maintaining cycle asks for the stop ramp.
        checkStopRequestAndUpdateOverride(true);
        return executeOTGDuringMaintaining();
    }
    updateTarget();
    checkStopRequestAndUpdateOverride(m_trackingState == 4);
    const bool stepped = executeTrackingStep();
    const bool written = updateOutputs();
    return stepped && written;
}

bool CLM_BaseOTG_Data::executeOTGPlanningStep() {
    (void)setTrajInputs();
    (void)setTrajVelocityInputs();
    if (m_newTarget && m_OTGPlanningState != 0) {
        if (m_pLogger->IsEnabled(7)) m_pLogger->LogMessage(7, "set position mode");
        m_OTGPlanningState = 0;
        m_zeroSpeedTime = 0.0;
        m_zeroSpeedReached = false;
    }
    if (m_OTGPlanningState == 0) {
        (void)executeOTGPositionPlanning();
    } else if (m_OTGPlanningState == 1) {
        (void)executeOTGVelocityPlanning();
    } else {
        // Idle: the remaining time keeps counting down (also below zero).
        m_remainingTime = m_remainingTime.getRawValue() - m_cycleTime;
    }
    return true;
}

void CLM_BaseOTG_Data::holdCommandedState(const double* pose) {
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofCmd[i] = pose[i];
        m_pInternalDofSpeedCmd[i] = 0.0;
        m_pInternalDofAccCmd[i] = 0.0;
    }
    m_OTGPlanningState = 2;
    m_newTarget = false;
    m_commandHeld = true;
}

// ---------------------------------------------------------------------------
// Position planning

bool CLM_BaseOTG_Data::executeOTGPositionPlanning() {
    const int r = m_pOTG->TrajPosition(*m_pPosInput, m_pPosOutput, m_posFlags);
    // Both output records are kept current every cycle.
    (void)m_pOTG->TrajVelocity(*m_pVelInput, m_pVelOutput, m_velFlags);
    m_otgState = r;
    getTrajOutputs();
    m_OverrideCur = m_pPosOutput->AppliedOverride;
    if (stateAtLeastZero(m_otgState)) {
        handleOTGPositionPlanningInterpolationState();
        return true;
    }
    if (handleOTGError()) {
        handleOTGPositionPlanningInterpolationState();
        return true;
    }
    // A target the library refused is not reached; standing between the
    // reported target and a return to it, it makes reaching that one again
    // a new goal.
    if (!isReportedTarget()) {
        m_goalReached = false;
        m_goalReported = false;
    }
    return false;
}

void CLM_BaseOTG_Data::handleOTGPositionPlanningInterpolationState() {
    if (m_otgState.hasStorage() && m_otgState.getRawValue() == 0) {
        m_goalReached = false;
        if (!isReportedTarget()) m_goalReported = false;
        m_remainingTime = extractRemainingTime(*m_pPosOutput);
        return;
    }
    m_goalReached = true;
    // A module may find its target "new" in every cycle (a target velocity
    // carries the axes on, a deselected axis stays away from its target); the
    // goal of one target is still reported once.
    if (m_newTarget && !isReportedTarget()) m_goalReported = false;
    m_newTarget = false;
    if (m_pLogger->IsEnabled(7)) m_pLogger->LogMessage(7, "position finished");
    if (m_pLogger->IsEnabled(7)) m_pLogger->LogMessage(7, "change state to Speed\n");
    m_OTGPlanningState = m_deactivateVelocityControl ? 2 : 1;
    if (m_remainingTime.getRawValue() < 0.0) m_remainingTime = 0.0;
}

bool CLM_BaseOTG_Data::handleOTGError() {
    if (m_otgState.hasStorage() && m_otgState.getRawValue() == kSyncError) {
        if (m_pLogger->IsEnabled(3)) m_pLogger->LogMessage(3, "%s: SyncError! Try to increase acc!", "handleOTGError");
        initOTGLimits(1.0, 2.5, 6.25);
        copyInto(m_pPosInput->MaxAcc, m_pDofMaxAcc);
        copyInto(m_pPosInput->MaxJerk, m_pDofMaxJerk);
        const int r = m_pOTG->TrajPosition(*m_pPosInput, m_pPosOutput, m_posFlags);
        m_otgState = r;
        getTrajOutputs();
        m_OverrideCur = m_pPosOutput->AppliedOverride;
        m_remainingTime = extractRemainingTime(*m_pPosOutput);
        // The raised limits serve this one retry only: later motions plan
        // with the configured limits again, whether the retry worked or not.
        initOTGLimits(1.0, 1.0, 1.0);
        if (stateAtLeastZero(m_otgState)) return true;
    }
    if (m_pLogger->IsEnabled(2))
        m_pLogger->LogMessage(2, "Error: Invalid OTG-State (%i) !!! Abort", static_cast<int>(m_otgState.getRawValue()));
    if (m_debugPrint) printCurrentData();
    printNewData();
#ifdef LM_KERNEL_BUILD
    m_writeOnFinish = true;
#endif
    return false;
}

bool CLM_BaseOTG_Data::isTargetReached() {
    if (m_deactivateGoalReachedMsg || m_goalReported || !m_goalReached) return false;
    m_goalReported = true;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pReportedTgtPos[i] = m_pInternalDofTgt[i];
        m_pReportedTgtVel[i] = m_pInternalDofSpeedTgt[i];
    }
    m_reportedTargetId = m_TargetId;
    m_reportedTargetValid = true;
    return true;
}

bool CLM_BaseOTG_Data::isReportedTarget() const {
    if (!m_reportedTargetValid || m_reportedTargetId != m_TargetId) return false;
    for (int i = 0; i < m_nDOF; ++i) {
        if (!(std::fabs(m_pInternalDofTgt[i] - m_pReportedTgtPos[i]) <= 1e-6) ||
            !(std::fabs(m_pInternalDofSpeedTgt[i] - m_pReportedTgtVel[i]) <= 1e-6))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Velocity planning

bool CLM_BaseOTG_Data::executeOTGVelocityPlanning() {
    m_remainingTime = m_remainingTime.getRawValue() - m_cycleTime;
    m_zeroSpeedTime += m_cycleTime;
    if (m_zeroSpeedTime >= m_TimeOutZeroSpeed) {
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofSpeedTgt[i] = 0.0;
        m_zeroSpeedReached = true;
    }
    copyInto(m_pVelInput->DestVel, m_pInternalDofSpeedTgt);
    const int r = m_pOTG->TrajVelocity(*m_pVelInput, m_pVelOutput, m_velFlags);
    (void)m_pOTG->TrajPosition(*m_pPosInput, m_pPosOutput, m_posFlags);
    m_otgState = r;
    getTrajVelocityOutputs();
    m_OverrideCur = m_pVelOutput->AppliedOverride;
    if (stateAtLeastZero(m_otgState)) {
        if (r == 1) {
            if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "Velocity Planning finished:");
            if (m_debugPrint) array2LogMsg("tgtspeed", m_pInternalDofSpeedTgt, m_nDOF);
            if (m_zeroSpeedReached) {
                m_OTGPlanningState = 2;
                m_zeroSpeedTime = 0.0;
            }
        } else if (r == 0) {
            m_remainingTime = extractRemainingTime(*m_pVelOutput);
        }
        return true;
    }
    if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "OTG Speed Error");
#ifdef LM_KERNEL_BUILD
    m_writeOnFinish = true;
#endif
    return false;
}

bool CLM_BaseOTG_Data::executeOTGDuringMaintaining() {
    (void)setTrajInputs();
    (void)setTrajVelocityInputs();
    const int r = m_pOTG->TrajVelocity(*m_pVelInput, m_pVelOutput, m_velFlags);
    (void)m_pOTG->TrajPosition(*m_pPosInput, m_pPosOutput, m_posFlags);
    getTrajVelocityOutputs();
    m_OverrideCur = m_pVelOutput->AppliedOverride;
    m_otgState = r;
    if (m_debugPrint && m_pVelOutput->NewCalculation) printCurrentData();
    bool result = updateOutputs();
    if (!stateAtLeastZero(m_otgState)) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: Error: Invalid OTG-State: %i !!! Abort", "executeOTGDuringMaintaining",
                                  static_cast<int>(m_otgState.getRawValue()));
        if (m_debugPrint) printCurrentData();
#ifdef LM_KERNEL_BUILD
        m_writeOnFinish = true;
#endif
        result = false;
    }
    collectTraceRow();
    return result;
}

// ---------------------------------------------------------------------------
// Library inputs

bool CLM_BaseOTG_Data::setTrajInputs() {
    TrajPositionInputParameters& in = *m_pPosInput;
    in.OverrideValue = m_overrideCalc;
    copyInto(in.MaxVel, m_pDofMaxVel);
    copyInto(in.MaxAcc, m_pDofMaxAcc);
    copyInto(in.MaxJerk, m_pDofMaxJerk);
    copyInto(in.CurrentPos, m_pInternalDofCur);
    copyInto(in.CurrentVel, m_pInternalDofSpeedCur);
    copyInto(in.CurrentAcc, m_pInternalDofAccCur);
    copyInto(in.DestPos, m_pInternalDofTgt);
    copyInto(in.DestVel, m_pInternalDofSpeedTgt);
    in.MinimumSynchronizationTime = m_MinimumSynchronizationTime;

    if (inputAccepted(in, m_nDOF, m_pLogger, "setTrajInputs")) return true;
    printCurrentData();
    return false;
}

bool CLM_BaseOTG_Data::setTrajVelocityInputs() {
    TrajVelocityInputParameters& in = *m_pVelInput;
    in.OverrideValue = m_overrideCalc;
    copyInto(in.MaxAcc, m_pDofMaxAcc);
    copyInto(in.MaxJerk, m_pDofMaxJerk);
    copyInto(in.CurrentPos, m_pInternalDofCur);
    copyInto(in.CurrentVel, m_pInternalDofSpeedCur);
    copyInto(in.CurrentAcc, m_pInternalDofAccCur);
    copyInto(in.DestVel, m_pInternalDofSpeedTgt);
    in.MinimumSynchronizationTime = m_MinimumSynchronizationTime;

    if (inputAccepted(in, m_nDOF, m_pLogger, "setTrajVelocityInputs")) return true;
    printCurrentData();
    return false;
}

// ---------------------------------------------------------------------------
// Outputs

double CLM_BaseOTG_Data::extractRemainingTime(const TrajOutputParameters& output) const {
    // Without synchronization the motion lasts as long as its slowest DOF.
    if (m_SynchronizationBehaviour == 2 && output.SlowestDOF < output.ExecutionTimes->Dimension)
        return (*output.ExecutionTimes)[output.SlowestDOF];
    return output.RemainingTime;
}

void CLM_BaseOTG_Data::loopBackOTGData() {
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofCur[i] = m_pInternalDofCmd[i];
        m_pInternalDofSpeedCur[i] = m_pInternalDofSpeedCmd[i];
        m_pInternalDofAccCur[i] = m_pInternalDofAccCmd[i];
    }
}

void CLM_BaseOTG_Data::getTrajOutputs() {
    copyFrom(m_pInternalDofCmd, m_pPosOutput->NewPos);
    copyFrom(m_pInternalDofSpeedCmd, m_pPosOutput->NewVel);
    copyFrom(m_pInternalDofAccCmd, m_pPosOutput->NewAcc);
}

void CLM_BaseOTG_Data::getTrajVelocityOutputs() {
    copyFrom(m_pInternalDofCmd, m_pVelOutput->NewPos);
    copyFrom(m_pInternalDofSpeedCmd, m_pVelOutput->NewVel);
    copyFrom(m_pInternalDofAccCmd, m_pVelOutput->NewAcc);
}
