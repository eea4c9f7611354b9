#pragma once
// BlendingPolynomFilter: moves the commanded position of one DOF from where
// the planned motion left it onto a moving target along a cubic blend over N
// cycles (continuing the current velocity), then reproduces the target.
// Velocity and acceleration come from finite differences of the output.
//
// With bounds set, every output step keeps the velocity and acceleration
// bounds and stays inside the position limits (braking to a limit at the
// acceleration bound): where the blended position lies within reach it is
// taken exactly, otherwise the output chases it at the bounds without
// overshooting it. A target that jumps, runs faster than the bounds or leaves
// the limits is thus followed as closely as the bounds allow.

class BlendingPolynomFilter {
public:
    BlendingPolynomFilter(double cycleTime, double stepSize, double minStepSize);

    // Starts a blend: target position/velocity, current position/velocity and
    // the position one cycle earlier.
    void init(double targetPos, double targetVel, double currentPos, double currentVel, double previousPos);
    // One cycle; true once the blend has finished. inputVel is not used.
    bool execute(double inputPos, double inputVel, double& outPos, double& outVel, double& outAcc);
    // Chooses the step count and the blend polynomial for the excess step e.
    void estimatePositionBlendingPolynom(double e);
    // Bounds of the following steps: velocity and acceleration (> 0, or
    // infinite: unbounded, as after construction), the acceleration with
    // which a velocity beyond lowered bounds is braked (at least maxAcc), the
    // jerk limit of a planner that may take over from any output state (at
    // acceleration 0) and brake it to rest at maxAcc (infinite: none), and
    // the position limits, before which the output leaves room for that
    // braking.
    void setBounds(double maxVel, double maxAcc, double brakeAcc, double maxJerk, double posMin, double posMax);
    // Whether a blend taking over from this position (and the one a cycle
    // earlier) keeps the bounds from its first step: it need not brake
    // beyond the acceleration bound to stay within the velocity bound and
    // stop before the position limits.
    bool canTakeOver(double currentPos, double previousPos) const;

    double getNormalisedTime() const { return m_s; }
    double getStepCount() const { return m_N; }
    double getPositionDifference() const { return m_posDiff; }
    double getVelocityDifference() const { return m_velDiff; }
    double getInitialSlope() const { return m_slope; }
    double getUncroppedSlope() const { return m_uncroppedSlope; }
    double getStepSize() const { return m_stepSize; }
    double getMinStepSize() const { return m_minStepSize; }

private:
    // The output position of this cycle for the wanted position y (inside
    // the position limits): y where the bounds allow it.
    double bound(double y) const;
    // The velocities of the next step that keep the velocity bound and stop
    // before the position limits, from position y0.
    void velocityCaps(double y0, double& capLo, double& capHi) const;

    double m_s;
    double m_N;
    int m_step;  // execute calls since init
    double m_a3, m_a2, m_a1, m_a0;
    double m_posDiff;
    double m_velDiff;
    double m_slope;
    double m_uncroppedSlope;
    double m_cycleTime;
    double m_stepSize;
    double m_minStepSize;
    double m_y0, m_y1, m_y2;  // y[k], y[k-1], y[k-2]
    bool m_bounded;
    double m_maxVel, m_maxAcc, m_brakeAcc, m_posMin, m_posMax;
    double m_jerkTime;  // seconds of the take-over's jerk ramps, at velocity, added to braking
    double m_wanted;    // the last wanted position (before the bounds)
};
