// Common data element: velocity and acceleration estimated from the
// positions of the previous cycles.
#include "LMBaseOTGData.h"
#include "MovingAverageFilter.h"
#include "TrackingPlanner.h"

// Estimates come from the measured positions or from the previous cycle's commanded positions, as
// m_useMsrToEstimate chooses. The OTG inputs are estimated even when the axis estimation fails,
// and the result is true only if both succeed.
bool CLM_BaseOTG_Data::estimatePoseVelocityAndAcceleration() {
    LKArray<Double>* source = m_useMsrToEstimate ? m_pAxisQMsr : m_pAxisQCmdT1m;
    // A channel that lost its storage is never read: the estimation fails.
    const double* q = channelStorage(source, m_useMsrToEstimate ? "axisQMsr" : "axisQCmdT1m",
                                     "estimatePoseVelocityAndAcceleration");
    // The two results are kept in separate variables, so estimateInputValuesForOTG runs even when
    // the channel has no storage.
    const bool estimated = q != nullptr && estimateAxisPoseVelocityAndAcceleration(q);
    const bool inputs = estimateInputValuesForOTG();
    // The tracking filter is seeded with m_pInternalDofSpeedCur only after the estimation above
    // has run.
    if (m_useForTracking && m_pTrackingPlanner != nullptr) m_pTrackingPlanner->initializeFilter(m_pInternalDofSpeedCur);
    return estimated && inputs;
}

// Uses backward differences over the last three positions. Example with T = 0.01 and positions
// 1.00, 1.01, 1.02 (oldest first): v = (1.02 - 1.01) / 0.01 = 1.0 and a = (1.02 - 2.02 + 1.00) /
// 0.0001 = 0. The result is always true.
bool CLM_BaseOTG_Data::estimateAxisPoseVelocityAndAcceleration(const double* positions) {
    const double T = m_cycleTime;
    const double T2 = T * T;
    const double alpha = m_FilterCoefficientForNumericalDerivatives;
    for (int i = 0; i < m_nDOF; ++i) m_pEstPos[i] = positions[i];
    for (int i = 0; i < m_nDOF; ++i) {
        const double p0 = m_pEstPos[i];
        const double p1 = m_pEstPosPrev[i];
        const double p2 = m_pEstPosPrev2[i];
        const double v = (p0 - p1) / T;
        const double a = (p0 - 2.0 * p1 + p2) / T2;
        if (m_useMsrToEstimate) {
            // Measured positions are smoothed by one velocity filter and one acceleration filter
            // per DOF.
            m_pEstVel[i] = m_velocityFilters[static_cast<std::size_t>(i)]->filter(v);
            m_pEstAcc[i] = m_accelerationFilters[static_cast<std::size_t>(i)]->filter(a);
        } else {
            // Commanded positions are blended with last cycle's estimate instead; alpha = 0.8
            // keeps 80 % of the old value.
            m_pEstVel[i] = alpha * m_pEstVel[i] + (1.0 - alpha) * v;
            m_pEstAcc[i] = alpha * m_pEstAcc[i] + (1.0 - alpha) * a;
        }
    }
    // The history moves on only after every DOF is computed, because the loop above reads the
    // previous two positions.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pEstPosPrev2[i] = m_pEstPosPrev[i];
        m_pEstPosPrev[i] = m_pEstPos[i];
    }
    return true;
}
