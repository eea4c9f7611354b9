// Common data element: library limits, external override filter, stop ramp,
// DOF selection and the position-limit check of a requested target.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "LMBaseOTGData.h"

// Library limits are derived per DOF from the configured ones, and jerk is set to 20 times the
// acceleration. The third factor is ignored. ratio ends as the largest vel/acc, which is the
// longest time any DOF needs to reach its velocity limit.
void CLM_BaseOTG_Data::initOTGLimits(double velocityFactor, double accelerationFactor, double /*third*/) {
    double ratio = 0.0;
    for (int i = 0; i < m_nDOF; ++i) {
        libraryLimits(i, m_pDofCfgMaxVel[i], m_pDofCfgMaxAcc[i], velocityFactor, accelerationFactor, m_pDofMaxVel[i],
                      m_pDofMaxAcc[i]);
        m_pDofMaxJerk[i] = 20.0 * m_pDofMaxAcc[i];
        const double r = m_pDofMaxVel[i] / m_pDofMaxAcc[i];
        if (r > ratio) ratio = r;
    }
    if (m_synchronizeAcceleration) {
        // All DOFs reach their velocity limits in the same time.
        for (int i = 0; i < m_nDOF; ++i) {
            // Example: DOF A has vel 2 and acc 4 (0.5 s), and DOF B has vel 1 and acc 1 (1 s).
            // Then ratio = 1, so A's acceleration drops to 2 and both need 1 s.
            m_pDofMaxAcc[i] = m_pDofMaxVel[i] / ratio;
            m_pDofMaxJerk[i] = 20.0 * m_pDofMaxAcc[i];
        }
    }
}

// A negative raw override becomes 0 and is logged once until the value is non-negative again.
// HUGE_VAL maps to kMaxOverride, and every other value passes unchanged.
double CLM_BaseOTG_Data::commandedOverride() {
    const double c = m_OverrideCmd.getRawValue();
    if (c < 0.0) {
        if (!m_negativeOverrideReported && m_pLogger->IsEnabled(3))
            m_pLogger->LogMessage(3, "OverrideCmd is %lf: a negative override counts as 0", c);
        m_negativeOverrideReported = true;
        return 0.0;
    }
    m_negativeOverrideReported = false;
    return c == HUGE_VAL ? kMaxOverride : c;
}

void CLM_BaseOTG_Data::updateInternalOverride() {
    const double commanded = commandedOverride();
    const double d = commanded - m_internalOverride;
    // Changes within 1e-5 leave the internal override as it is. Example of the rising filter: from
    // 0 toward 1, the first cycle gives 0.09 and the second gives about 0.17.
    if (d > 1e-5) {
        // Rising: first-order filter, time constant about 11 cycles.
        m_internalOverride = 0.91 * m_internalOverride + (1.0 - 0.91) * commanded;
        m_pLogger->LogMessage(7, "external override increased to %lf (commanded: %lf)", m_internalOverride, commanded);
    } else if (d < -1e-5) {
        // Falling: at once.
        m_internalOverride = commanded;
        m_pLogger->LogMessage(7, "external override decreased to %lf", m_internalOverride);
    }
    // The stop ramp's factor scales the filtered override before the standstill cut.
    m_overrideCalc = libraryOverride(m_internalOverride * m_stopFactor);
}

// Positive overrides below kStandstillOverride become 0, while zero and larger values pass
// unchanged.
double CLM_BaseOTG_Data::libraryOverride(double value) {
    return value > 0.0 && value < kStandstillOverride ? 0.0 : value;
}

double CLM_BaseOTG_Data::libraryUpperLimit(double limit) {
    return limit + kLimitAllowance * (std::fabs(limit) > 1.0 ? std::fabs(limit) : 1.0);
}

double CLM_BaseOTG_Data::libraryLowerLimit(double limit) {
    return limit - kLimitAllowance * (std::fabs(limit) > 1.0 ? std::fabs(limit) : 1.0);
}

// The position record and the velocity record get the same widened limits, so both planners see
// one range.
void CLM_BaseOTG_Data::setLibraryPositionLimits() {
    for (int i = 0; i < m_nDOF; ++i) {
        (*m_pPosInput->PositionMax)[i] = libraryUpperLimit(m_pDofPosMax[i]);
        (*m_pPosInput->PositionMin)[i] = libraryLowerLimit(m_pDofPosMin[i]);
        (*m_pVelInput->PositionMax)[i] = libraryUpperLimit(m_pDofPosMax[i]);
        (*m_pVelInput->PositionMin)[i] = libraryLowerLimit(m_pDofPosMin[i]);
    }
    m_posFlags.LimitsBehave = 2;
    m_velFlags.LimitsBehave = 2;
}

// Any stop state other than 0 refuses. The reply is cleared first so that it carries only the
// refusal, and a missing time stamp is only logged.
bool CLM_BaseOTG_Data::refuseTargetWhileStopped(CMessage& reply) {
    if (m_stopState == 0) return false;
    reply.clear();
    reply.setStatus(0);
    reply.addString("SetParameter Request denied, since motion is stopped");
    if (reply.addCurrentTimeStamp("osTimeStamp") != 0) m_pLogger->E("Could not read current time stamp");
    if (m_pLogger->IsEnabled(3))
        m_pLogger->LogMessage(3, "%s: new target refused: the motion is stopped for good", "handleSetParameterRequest");
    return true;
}

bool CLM_BaseOTG_Data::blendStopOverrideToZero() {
    // s rises by 0.02 a cycle up to 1; each step scales the factor by
    // 1 - s^2 (3 - 2 s), so the override fades to 0 within 50 cycles.
    bool done = false;
    // The call that clamps s to 1 returns true. That step multiplies by 1 - (3 - 2) = 0, so the
    // factor is then 0.
    m_stopRamp += 0.02;
    if (m_stopRamp > 1.0) {
        m_stopRamp = 1.0;
        done = true;
    }
    const double s = m_stopRamp;
    // Example for the first step, s = 0.02: 3s² - 2s³ = 0.0012 - 0.000016, so the factor is
    // multiplied by 0.998816.
    m_stopFactor *= 1.0 - (3.0 * s * s - 2.0 * s * s * s);
    return done;
}

// Stop states are: 0 runs, 1 ramps the factor to 0, and 2 has stopped for good, since no case
// leaves 2. Without storage on the request channel, only extraStopRequest can start a stop.
// updateInternalOverride runs in every state, so the factor always takes effect.
void CLM_BaseOTG_Data::checkStopRequestAndUpdateOverride(bool extraStopRequest) {
    bool request = extraStopRequest;
    if (m_StopMotionRequest.hasStorage()) request = m_StopMotionRequest.getRawValue() > 0 || extraStopRequest;
    switch (m_stopState) {
        case 0:
            if (request) {
                m_pLogger->D("Stop requested!");
                m_stopState = 1;
                (void)blendStopOverrideToZero();
                if (m_useForTracking && m_trackingState != 4) initTrackingStopping();
            }
            break;
        case 1:
            if (blendStopOverrideToZero()) {
                // Past its end the ramp holds the factor at 0 until every
                // DOF stands still.
                m_stopFactor = 0.0;
                bool standing = true;
                for (int i = 0; i < m_nDOF; ++i) {
                    const double v = m_pInternalDofSpeedCur[i];
                    // The negated form counts a NaN speed as moving.
                    if (!(v < 1e-6 && v > -1e-6)) {
                        standing = false;
                        break;
                    }
                }
                if (standing) {
                    m_pLogger->D("Stop request executed!");
                    m_stopState = 2;
                    m_IpoStopped = true;
                }
            }
            break;
        case 2:
            break;
        default:
            m_pLogger->LogMessage(1, "Unknown stopping state %d: Should not be!", m_stopState);
            break;
    }
    updateInternalOverride();
}

// The selection is copied to at most the smaller of the record dimension and m_nDOF.
// Synchronization mode 1 maps to 1, mode 2 maps to 3, and any other value maps to 0.
void CLM_BaseOTG_Data::setTrajConstraintInputs() {
    if (m_pPosInput != nullptr)
        for (unsigned int i = 0; i < m_pPosInput->Selection->Dimension && static_cast<int>(i) < m_nDOF; ++i)
            (*m_pPosInput->Selection)[i] = m_pDofSelection[i];
    if (m_pVelInput != nullptr)
        for (unsigned int i = 0; i < m_pVelInput->Selection->Dimension && static_cast<int>(i) < m_nDOF; ++i)
            (*m_pVelInput->Selection)[i] = m_pDofSelection[i];
    switch (m_SynchronizationBehaviour) {
        case 1:
            m_posFlags.SyncBehave = 1;
            m_pLogger->D(" otg joint time synchronization");
            break;
        case 2:
            m_posFlags.SyncBehave = 3;
            m_pLogger->D("No otg joint synchronization");
            break;
        default:
            m_posFlags.SyncBehave = 0;
            m_pLogger->D(" otg joint phase synchronization if possible");
            break;
    }
}

// Returns true, with the reply untouched, when every target lies within its limits. Otherwise the
// reply holds the refusal text naming each offending DOF.
bool CLM_BaseOTG_Data::checkLimitsOnRequest(CMessage& reply, const char (*names)[kDofNameSize]) {
    // Runs while a request is handled: a fixed buffer, no allocation.
    char text[256];
    std::size_t len = 0;
    auto append = [&](const char* s, std::size_t maxLen) {
        std::size_t k = 0;
        while (k < maxLen && s[k] != '\0' && len + 1 < sizeof text) text[len++] = s[k++];
        text[len] = '\0';
    };
    text[0] = '\0';
    append("Commanded position violates limit: ", sizeof text);
    bool violated = false;
    for (int i = 0; i < m_nDOF; ++i) {
        const double t = m_pInternalDofTgt[i];
        if (m_pDofPosMin[i] > t || t > m_pDofPosMax[i]) {
            violated = true;
            // Names are used for the first 7 DOFs only, and the later ones appear as "DOF".
            if (i < 7 && names != nullptr)
                append(names[i], kDofNameSize);
            else
                append("DOF", 3);
            append(" ", 1);
        }
    }
    if (!violated) return true;
    reply.clear();
    reply.setStatus(0);
    reply.addString(text);
    if (m_pLogger->IsEnabled(3)) m_pLogger->LogMessage(3, "Checking new OTG Cmd - %s ", text);
    return false;
}

void CLM_BaseOTG_Data::resetTiming() {
    // Only a negative remaining time is changed, to 0.
    if (m_remainingTime.getRawValue() < 0.0) m_remainingTime = 0.0;
}
