#include "BlendingPolynomFilter.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The largest velocity v towards a limit d ahead (d > 0) after whose step of
// v * dt the motion still stops before the limit when braking at a, with
// tj seconds of jerk ramps: v * (dt + tj) + v^2 / (2a) <= d (the braking
// steps of a * dt each cover less). On or beyond the limit (d <= 0): the
// step back onto it.
double brakingVelocity(double d, double a, double dt, double tj) {
    if (!(d > 0.0)) return d / dt;
    if (std::isinf(d) || std::isinf(a)) return d / dt;
    const double at = a * (dt + tj);
    return -at + std::sqrt(at * at + 2.0 * a * d);
}

double clampTo(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
}  // namespace

BlendingPolynomFilter::BlendingPolynomFilter(double cycleTime, double stepSize, double minStepSize)
    : m_s(0.0), m_N(0.0), m_step(0), m_a3(0.0), m_a2(0.0), m_a1(0.0), m_a0(0.0), m_posDiff(0.0), m_velDiff(0.0),
      m_slope(0.0), m_uncroppedSlope(0.0), m_cycleTime(cycleTime), m_stepSize(stepSize),
      m_minStepSize(minStepSize), m_y0(0.0), m_y1(0.0), m_y2(0.0), m_bounded(false), m_maxVel(kUnbounded),
      m_maxAcc(kUnbounded), m_brakeAcc(kUnbounded), m_posMin(-kUnbounded), m_posMax(kUnbounded),
      m_jerkTime(0.0), m_wanted(0.0) {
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
    m_wanted = currentPos;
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

void BlendingPolynomFilter::setBounds(double maxVel, double maxAcc, double brakeAcc, double maxJerk, double posMin,
                                      double posMax) {
    // Braking from velocity v at acceleration 0 with the jerk limit J takes
    // at most v * a / J more way than at a from the start (both ramps of the
    // acceleration, one way each).
    m_jerkTime = maxJerk > 0.0 && !std::isinf(maxJerk) && !std::isinf(maxAcc) ? maxAcc / maxJerk : 0.0;
    m_maxVel = maxVel;
    m_maxAcc = maxAcc;
    m_brakeAcc = brakeAcc > maxAcc ? brakeAcc : maxAcc;
    m_posMin = posMin;
    m_posMax = posMax;
    m_bounded = !(std::isinf(maxVel) && std::isinf(maxAcc) && std::isinf(posMin) && std::isinf(posMax));
}

void BlendingPolynomFilter::velocityCaps(double y0, double& capLo, double& capHi) const {
    const double dt = m_cycleTime;
    capHi = brakingVelocity(m_posMax - y0, m_maxAcc, dt, m_jerkTime);
    capLo = -brakingVelocity(y0 - m_posMin, m_maxAcc, dt, m_jerkTime);
    if (capHi > m_maxVel) capHi = m_maxVel;
    if (capLo < -m_maxVel) capLo = -m_maxVel;
}

bool BlendingPolynomFilter::canTakeOver(double currentPos, double previousPos) const {
    if (!m_bounded) return true;
    const double dt = m_cycleTime;
    const double v0 = (currentPos - previousPos) / dt;
    double capLo, capHi;
    velocityCaps(currentPos, capLo, capHi);
    return !(capHi < v0 - m_maxAcc * dt) && !(capLo > v0 + m_maxAcc * dt);
}

double BlendingPolynomFilter::bound(double y) const {
    const double dt = m_cycleTime;
    // Velocities allowed this cycle: within the velocity bound, stopping
    // before either position limit, and reachable at the acceleration bound.
    const double v0 = (m_y0 - m_y1) / dt;
    double capLo, capHi;
    velocityCaps(m_y0, capLo, capHi);
    const double lo = v0 - m_maxAcc * dt;
    const double hi = v0 + m_maxAcc * dt;
    double v;
    if (capHi < lo) {
        // Faster than the bounds allow (a planned motion handed over close
        // to a limit, or a lowered override): braking, beyond the velocity
        // bound at the full acceleration.
        v = v0 - (v0 > m_maxVel ? m_brakeAcc : m_maxAcc) * dt;
        if (v < capHi) v = capHi;
    } else if (capLo > hi) {
        v = v0 + (v0 < -m_maxVel ? m_brakeAcc : m_maxAcc) * dt;
        if (v > capLo) v = capLo;
    } else {
        const double vmin = lo > capLo ? lo : capLo;
        const double vmax = hi < capHi ? hi : capHi;
        // The wanted position's own velocity (its finite difference, within
        // the bound): a target without a velocity of its own moves too.
        const double vt = clampTo((y - m_wanted) / dt, -m_maxVel, m_maxVel);
        // Taken exactly where it is within reach and the velocity after the
        // step can go on with the wanted position's (no overshoot after it).
        const double exact = (y - m_y0) / dt;
        if (exact >= vmin && exact <= vmax && std::fabs(exact - vt) <= m_maxAcc * dt) return y;
        // Out of reach: towards the wanted position moving with its own
        // velocity, no faster than lets the difference be braked to zero.
        const double e = y - m_y0 - vt * dt;
        const double w = e >= 0.0 ? brakingVelocity(e, m_maxAcc, dt, 0.0) : -brakingVelocity(-e, m_maxAcc, dt, 0.0);
        v = clampTo(vt + w, vmin, vmax);
    }
    return clampTo(m_y0 + v * dt, m_posMin, m_posMax);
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
    double y = inputPos - (1.0 - p) * m_posDiff;
    if (m_bounded) {
        const double wanted = y < m_posMin ? m_posMin : (y > m_posMax ? m_posMax : y);
        y = bound(wanted);
        m_wanted = wanted;
    }
    m_y2 = m_y1;
    m_y1 = m_y0;
    m_y0 = y;
    outPos = y;
    outVel = (m_y0 - m_y1) / m_cycleTime;
    outAcc = (m_y0 - 2.0 * m_y1 + m_y2) / (m_cycleTime * m_cycleTime);
    return finished;
}
