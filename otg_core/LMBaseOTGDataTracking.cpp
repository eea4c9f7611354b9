// Tracking mode of the data element: a five-state machine that approaches a
// moving target with the tracking planner, blends the commanded motion onto
// it with one blending filter per DOF, follows it for the configured time,
// waits, and ramps down with velocity-based planning. Nothing here allocates
// after initTrackingPlanner.
#include <cmath>
#include <cstdint>

#include "BlendingPolynomFilter.h"
#include "LMBaseOTGData.h"
#include "TrackingPlanner.h"

namespace {
enum ETrackingState { APPROACH = 0, BLENDING = 1, TRACKING = 2, TRACKING_TIMEOUT = 3, RAMP_DOWN = 4 };

// Value shown on "trackingState" in each state (APPROACH keeps the phase value
// 0 until the planner has switched to velocity-based planning).
constexpr int32_t kShownVelocityApproach = 1;
constexpr int32_t kShownBlending = 2;
constexpr int32_t kShownTracking = 3;
constexpr int32_t kShownTimeout = 4;
constexpr int32_t kShownRampDown = 5;

// Share of the look-ahead shift still applied after the blend's k-th step:
// 1 at the start, 0 at the end, with zero slope at both ends (no jump in
// position or velocity).
double remainingShift(const BlendingPolynomFilter& f) {
    const double N = f.getStepCount();
    if (!(N > 0.0)) return 0.0;
    const double k = std::floor(f.getNormalisedTime() * N + 0.5) + 1.0;
    double s = k / N;
    if (s > 1.0) s = 1.0;
    return 1.0 - (3.0 * s * s - 2.0 * s * s * s);
}
}  // namespace

void CLM_BaseOTG_Data::initTrackingPlanner() {
    if (!m_useForTracking) return;
    TrackingPlanner::sParameters p;
    p.numberOfDOFs = m_nDOF > 0 ? static_cast<uint32_t>(m_nDOF) : 0u;
    p.sendPeriod = static_cast<uint32_t>(m_trackingSendPeriod);
    p.beta = m_trackingBeta;
    p.maxPositionDelta = m_trackingMaxPositionDelta;
    p.maxVelocityDelta = m_trackingMaxVelocityDelta;
    p.selectedFilter = m_trackingSelectedFilter;
    p.cycleTime = m_cycleTime;
    p.relaxConstraintsOnTrackingLoss = m_trackingRelaxConstraintsOnTrackingLoss;
    if (m_pOTG == nullptr) {
        // The planner works on the facade; without it tracking cannot run.
        m_pLogger->E("%s: no trajectory library, no tracking planner", "initTrackingPlanner");
        return;
    }
    delete m_pTrackingPlanner;
    m_pTrackingPlanner = new TrackingPlanner(p, *m_pOTG);
    m_trackingLookAheadShift.assign(p.numberOfDOFs, 0.0);
}

bool CLM_BaseOTG_Data::executeTrackingStep() {
    const double dt = m_cycleTime;
    // Held by the module: nothing moves (and the state keeps showing it)
    // until a new target; the motion then starts from the held state at rest.
    bool held = false;
    if (m_commandHeld) {
        if (m_newTarget) {
            m_commandHeld = false;
            restartTrackingBlending();
        } else {
            held = true;
        }
    }
    switch (m_trackingState) {
        case APPROACH: {
            const bool r = held || executeTrackingPlanning();
            // A "remainingTime" without storage reads NaN: no move from it.
            if ((m_nDOF <= 0 || isNearTarget() || m_remainingTime.getRawValue() <= dt) && blendCanTakeOver()) {
                m_trackingState = BLENDING;
                m_pLogger->D("Changed tracking state to BLENDING");
                initTrackingBlending();
            }
            if (m_pTrackingPlanner != nullptr && m_trackingStateOut.hasStorage() &&
                m_trackingStateOut.getRawValue() == 0 &&
                m_pTrackingPlanner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING) {
                m_trackingStateOut = kShownVelocityApproach;
                m_pLogger->D("Changed OTG planning mode to VELOCITY");
            }
            return r;
        }
        case BLENDING:
            // The filters command the motion: the approach's last library
            // result must not be reported again in every cycle.
            if (!held) {
                m_otgState = TRAJ_WORKING;
                if (executeTrackingBlending()) {
                    m_trackingState = TRACKING;
                    m_pLogger->D("Changed tracking state to TRACKING");
                }
            }
            m_trackingStateOut = kShownBlending;
            return true;
        case TRACKING:
            if (!held) {
                m_otgState = TRAJ_WORKING;
                (void)executeTrackingBlending();
            }
            m_trackingElapsedTime += dt;
            if (m_trackingElapsedTime >= m_trackingTime) {
                m_trackingState = TRACKING_TIMEOUT;
                m_pLogger->D("Changed tracking state to TRACKING_TIMEOUT");
                m_hasTargetBeenReached = true;
                m_zeroSpeedTime = 0.0;
            }
            m_trackingStateOut = kShownTracking;
            return true;
        case TRACKING_TIMEOUT:
            if (!held) {
                m_otgState = TRAJ_WORKING;
                (void)executeTrackingBlending();
            }
            m_zeroSpeedTime += dt;
            if (m_zeroSpeedTime >= m_maintainingSyncTimeOut) initTrackingStopping();
            m_trackingStateOut = kShownTimeout;
            return true;
        case RAMP_DOWN: {
            const bool r = held || executeTrackingPlanning();
            m_trackingStateOut = kShownRampDown;
            return r;
        }
        default:
            m_pLogger->LogMessage(1, "Unknown tracking state %d: Should not be!", m_trackingState);
            return false;
    }
}

bool CLM_BaseOTG_Data::executeTrackingPlanning() {
    (void)setTrajInputs();
    (void)setTrajVelocityInputs();
    if (m_trackingRampDownStart && m_pOTG != nullptr) {
        // The ramp-down's first step starts at acceleration 0 (the commanded
        // acceleration may be the finite difference of a target that moved
        // in steps), so that it brakes within the limits and the way the
        // blend left for it; and from the override in force (the library's
        // override filter has not seen it while the blend commanded).
        m_trackingRampDownStart = false;
        for (int i = 0; i < m_nDOF; ++i) (*m_pVelInput->CurrentAcc)[i] = 0.0;
        (void)m_pOTG->SetupOverrideFilter(m_overrideCalc, m_OTGOverrideFilterFactor * m_cycleTime);
    }
    if (m_pTrackingPlanner == nullptr) {
        m_pLogger->E("%s: no tracking planner", "executeTrackingPlanning");
        return false;
    }
    m_pTrackingPlanner->executeTrackingPlanning(m_pPosInput, m_pPosOutput, m_posFlags, m_pVelInput, m_pVelOutput,
                                                m_velFlags);
    if (m_pTrackingPlanner->getPlanningAlgorithm() == TrackingPlanner::POSITION_BASED_PLANNING) {
        getTrajOutputs();
        m_otgState = m_pTrackingPlanner->getOTGState();
        m_remainingTime = extractRemainingTime(*m_pPosOutput);
        if (!m_otgState.hasStorage() || m_otgState.getRawValue() < 0) {
            if (m_pLogger->IsEnabled(2))
                m_pLogger->LogMessage(2, " otg error %d on tracking in position control\n",
                                      static_cast<int>(m_otgState.getRawValue()));
            printCurrentData();
            return false;
        }
        return true;
    }
    getTrajVelocityOutputs();
    m_remainingTime = extractRemainingTime(*m_pVelOutput);
    m_otgState = m_pTrackingPlanner->getOTGState();
    if (!m_otgState.hasStorage() || m_otgState.getRawValue() < 0) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, " otg error %d on tracking in velocity control\n",
                                  static_cast<int>(m_otgState.getRawValue()));
        return false;
    }
    return true;
}

void CLM_BaseOTG_Data::initTrackingBlending() {
    const double dt = m_cycleTime;
    const double lookAhead = m_targetLookAheadTime.getRawValue();
    // NaN (no storage) compares false: no look-ahead.
    const double L = lookAhead > dt ? lookAhead - dt : 0.0;
    const double* tgtPos = blendedTargetPositions();
    const double* tgtVel = blendedTargetVelocities();
    for (int i = 0; i < m_nDOF; ++i) {
        BlendingPolynomFilter& f = *m_pBlendingFilters[i];
        const double shift = tgtVel[i] * L;
        if (static_cast<std::size_t>(i) < m_trackingLookAheadShift.size()) m_trackingLookAheadShift[i] = shift;
        f.init(tgtPos[i] - shift, tgtVel[i], m_pInternalDofCmd[i], m_pInternalDofSpeedCmd[i], m_pInternalDofCur[i]);
        m_pLogger->D("Blending pos diff axis %d: %f    vel diff: %f", i, f.getPositionDifference(),
                     f.getVelocityDifference());
        m_pLogger->D("Blending initial velocity axis %d: %f cropped: %f stepsize: %f", i, f.getUncroppedSlope(),
                     f.getInitialSlope(), f.getStepCount());
    }
    m_remainingTime = 0.0;
}

void CLM_BaseOTG_Data::restartTrackingBlending() {
    if (m_trackingState != BLENDING && m_trackingState != TRACKING && m_trackingState != TRACKING_TIMEOUT) return;
    if (m_pBlendingFilters == nullptr) return;
    const double* tgtPos = blendedTargetPositions();
    const double* tgtVel = blendedTargetVelocities();
    for (int i = 0; i < m_nDOF; ++i) {
        if (static_cast<std::size_t>(i) < m_trackingLookAheadShift.size()) m_trackingLookAheadShift[i] = 0.0;
        m_pBlendingFilters[i]->init(tgtPos[i], tgtVel[i], m_pInternalDofCmd[i], 0.0, m_pInternalDofCmd[i]);
    }
}

const double* CLM_BaseOTG_Data::blendedTargetPositions() const {
    return m_targetStateFilterSize >= 1 && m_unfilteredTargetSet ? m_pUnfilteredTgtPos : m_pInternalDofTgt;
}

const double* CLM_BaseOTG_Data::blendedTargetVelocities() const {
    return m_targetStateFilterSize >= 1 && m_unfilteredTargetSet ? m_pUnfilteredTgtVel : m_pInternalDofSpeedTgt;
}

bool CLM_BaseOTG_Data::executeTrackingBlending() {
    const double* tgtPos = blendedTargetPositions();
    const double* tgtVel = blendedTargetVelocities();
    bool finished = true;
    // The filters reproduce any target exactly where the limits allow it; a
    // target that jumps, runs too fast or leaves the position limits is
    // followed at the limits instead. The override scales time as in the
    // library: velocity x ov, acceleration x ov^2, jerk x ov^3 (for ov > 1
    // the acceleration only x ov). A velocity beyond a lowered override is
    // braked at the full acceleration.
    for (int i = 0; i < m_nDOF; ++i) {
        BlendingPolynomFilter& f = *m_pBlendingFilters[i];
        setBlendingBounds(i);
        // The blend started from the target shifted back by the look-ahead;
        // the shift is taken out along the blend instead of at its first step.
        double input = tgtPos[i];
        if (static_cast<std::size_t>(i) < m_trackingLookAheadShift.size() && m_trackingLookAheadShift[i] != 0.0)
            input -= m_trackingLookAheadShift[i] * remainingShift(f);
        if (!f.execute(input, tgtVel[i], m_pInternalDofCmd[i], m_pInternalDofSpeedCmd[i], m_pInternalDofAccCmd[i]))
            finished = false;
    }
    return finished;
}

void CLM_BaseOTG_Data::setBlendingBounds(int i) {
    const double ov = m_overrideCalc;
    const double ov2 = ov * ov;
    const double acc = m_pDofMaxAcc[i];
    m_pBlendingFilters[i]->setBounds(m_pDofMaxVel[i] * ov, acc * (ov2 < ov ? ov2 : ov), acc * (ov > 1.0 ? ov : 1.0),
                                     m_pDofMaxJerk[i] * ov2 * ov, m_pDofPosMin[i], m_pDofPosMax[i]);
}

bool CLM_BaseOTG_Data::blendCanTakeOver() {
    // Up to override 1 the blend keeps the approach's acceleration (A ov^2).
    // Above it the blend keeps only A ov: an approach that brakes towards a
    // position limit at A ov^2 is handed over only once the blend can still
    // stop before the limit (at the latest at rest there).
    if (!(m_overrideCalc > 1.0) || m_pBlendingFilters == nullptr) return true;
    for (int i = 0; i < m_nDOF; ++i) {
        setBlendingBounds(i);
        if (!m_pBlendingFilters[i]->canTakeOver(m_pInternalDofCmd[i], m_pInternalDofCur[i])) return false;
    }
    return true;
}

bool CLM_BaseOTG_Data::isNearTarget() const {
    for (int i = 0; i < m_nDOF; ++i) {
        if (!(std::fabs(m_pInternalDofTgt[i] - m_pInternalDofCmd[i]) <= m_targetPositionConvergenceEpsilon))
            return false;
        if (!(std::fabs(m_pInternalDofSpeedTgt[i] - m_pInternalDofSpeedCmd[i]) <= m_targetVelocityConvergenceEpsilon))
            return false;
    }
    return true;
}

void CLM_BaseOTG_Data::initTrackingStopping() {
    if (m_trackingState == RAMP_DOWN) return;
    m_trackingState = RAMP_DOWN;
    m_pLogger->D("Changed tracking state to RAMP_DOWN");
    if (m_pTrackingPlanner != nullptr) {
        m_pTrackingPlanner->setPlanningAlgorithm(TrackingPlanner::VELOCITY_BASED_PLANNING);
        // Braking to rest from the commanded state at the library's limits,
        // wherever the target goes meanwhile.
        m_pTrackingPlanner->startRampDown();
    }
    m_trackingRampDownStart = true;
}

bool CLM_BaseOTG_Data::isRampDownAtRest() const {
    if (m_trackingState != RAMP_DOWN) return false;
    for (int i = 0; i < m_nDOF; ++i)
        if (!(m_pInternalDofSpeedCur[i] < 1e-6 && m_pInternalDofSpeedCur[i] > -1e-6)) return false;
    return true;
}
