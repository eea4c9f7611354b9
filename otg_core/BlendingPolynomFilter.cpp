#include "BlendingPolynomFilter.h"

#include <cmath>

BlendingPolynomFilter::BlendingPolynomFilter(double cycleTime, double stepSize, double minStepSize)
    : m_s(0.0), m_N(0.0), m_step(0), m_a3(0.0), m_a2(0.0), m_a1(0.0), m_a0(0.0), m_posDiff(0.0), m_velDiff(0.0),
      m_slope(0.0), m_uncroppedSlope(0.0), m_cycleTime(cycleTime), m_stepSize(stepSize),
      m_minStepSize(minStepSize), m_y0(0.0), m_y1(0.0), m_y2(0.0) {
    if (m_minStepSize > m_stepSize) m_stepSize = m_minStepSize;
}

void BlendingPolynomFilter::init(double targetPos, double targetVel, double currentPos, double currentVel,
                                 double previousPos) {
    m_s = 0.0;
    m_step = 0;
    m_N = m_stepSize;
    m_posDiff = targetPos - currentPos;
    m_velDiff = targetVel - currentVel;
    // How much the current step per cycle exceeds the target's step per cycle.
    const double e = (currentPos - previousPos) - targetVel * m_cycleTime;
    estimatePositionBlendingPolynom(e);
    m_y0 = currentPos;
    m_y1 = previousPos;
    m_y2 = previousPos;
}

void BlendingPolynomFilter::estimatePositionBlendingPolynom(double e) {
    const double eps = 1e-7;
    if (std::fabs(m_posDiff) > eps) {
        m_slope = e / m_posDiff * m_N;
        m_uncroppedSlope = m_slope;
        if (std::fabs(m_slope) > 10.0) {
            // A steep start shortens the blend, never below the minimum.
            const double k = static_cast<double>(static_cast<long long>(10.0 * m_N / std::fabs(m_slope)));
            if (m_minStepSize > k)
                m_N = m_minStepSize;
            else
                m_N = m_N < k ? m_N : k;
            m_slope = m_N * e / m_posDiff;
        }
        m_a3 = m_slope - 2.0;
        m_a2 = 3.0 - 2.0 * m_slope;
        m_a1 = m_slope;
        m_a0 = 0.0;
    } else if (std::fabs(e) > eps) {
        // Position already on target, velocity not: a bump that starts and
        // ends on the input.
        m_posDiff = e;
        m_N = m_minStepSize;
        m_slope = m_N;
        m_a3 = m_N;
        m_a2 = -2.0 * m_N;
        m_a1 = m_N;
        m_a0 = 1.0;
    } else {
        m_N = m_minStepSize;
        m_a3 = -2.0;
        m_a2 = 3.0;
        m_a1 = 0.0;
        m_a0 = 0.0;
    }
}

bool BlendingPolynomFilter::execute(double inputPos, double /*inputVel*/, double& outPos, double& outVel,
                                    double& outAcc) {
    // s from the call count: summing 1/N would, for many N (23, 30, ...),
    // fall short of 1 after N calls and end the blend one cycle late.
    bool finished = false;
    if (m_step < 2147483647) ++m_step;
    m_s = m_step / m_N;
    if (m_s >= 1.0) {
        m_s = 1.0;
        finished = true;
    }
    const double s = m_s;
    const double p = m_a3 * s * s * s + m_a2 * s * s + m_a1 * s + m_a0;
    const double y = inputPos - (1.0 - p) * m_posDiff;
    m_y2 = m_y1;
    m_y1 = m_y0;
    m_y0 = y;
    outPos = y;
    outVel = (m_y0 - m_y1) / m_cycleTime;
    outAcc = (m_y0 - 2.0 * m_y1 + m_y2) / (m_cycleTime * m_cycleTime);
    return finished;
}
