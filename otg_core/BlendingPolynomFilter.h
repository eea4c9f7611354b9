#pragma once
// BlendingPolynomFilter: moves the commanded position of one DOF from where
// the planned motion left it onto a moving target along a cubic blend over N
// cycles (continuing the current velocity), then reproduces the target.
// Velocity and acceleration come from finite differences of the output.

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

    double getNormalisedTime() const { return m_s; }
    double getStepCount() const { return m_N; }
    double getPositionDifference() const { return m_posDiff; }
    double getVelocityDifference() const { return m_velDiff; }
    double getInitialSlope() const { return m_slope; }
    double getUncroppedSlope() const { return m_uncroppedSlope; }
    double getStepSize() const { return m_stepSize; }
    double getMinStepSize() const { return m_minStepSize; }

private:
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
};
