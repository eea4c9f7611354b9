// Test helper: a kinematics whose joints are the pose itself (X, Y, Z and the
// Euler angles A, B, C in radians; a seventh joint is E1). It makes the
// module's conversions visible without arm geometry: forward gives
// Base · Frame(q) · Tool, backward inverts it. Positions farther than
// `reach` from the origin, or within `holeRadius` of `hole`, are unreachable
// (a hole makes a straight line between reachable poses leave the reach).
#pragma once
#include <cmath>

#include "IRobotKinematics.h"
#include "MLFrame.h"
#include "RedundancyParameters.h"

namespace lintest {

class PoseKinematics : public IRobotKinematics {
public:
    explicit PoseKinematics(int axes) : m_axes(axes) {}

    int axes() const { return m_axes; }
    double reach = 1e9;
    double hole[3] = {0.0, 0.0, 0.0};
    double holeRadius = 0.0;
    bool failForward = false;
    int forwardCalls = 0;
    int backwardCalls = 0;

    int getNumberOfAxes() const override { return m_axes; }

    bool forwardTransformation(const double* q, double* frame, IRedundancyParameters* redundancy,
                               const double* tool, const double* base) override {
        ++forwardCalls;
        if (failForward) return false;
        ml_CFrame f = base ? ml_CFrame(base) : ml_CFrame();
        f *= poseFrame(q);
        if (tool) f *= ml_CFrame(tool);
        f.toDoubleArray(frame);
        if (redundancy != nullptr && m_axes == 7) redundancy->setRedundancyData(0, q[6]);
        return true;
    }

    bool backwardTransformation(const double* frame, const double* reference, double* q, const double* tool,
                                const double* base, IRedundancyParameters* redundancy) override {
        ++backwardCalls;
        ml_CFrame f = base ? ml_CFrame(base).invertThis() : ml_CFrame();
        f *= ml_CFrame(frame);
        if (tool) f *= ml_CFrame(tool).invertThis();
        if (std::sqrt(f.x() * f.x() + f.y() * f.y() + f.z() * f.z()) > reach) return false;
        const double hx = f.x() - hole[0], hy = f.y() - hole[1], hz = f.z() - hole[2];
        if (std::sqrt(hx * hx + hy * hy + hz * hz) < holeRadius) return false;
        const ml_CEulerZYX e(f.getOriMatrix(), true);
        q[0] = f.x();
        q[1] = f.y();
        q[2] = f.z();
        q[3] = nearest(e.getA() * ml_CEulerZYX::DEG2RAD, reference[3]);
        q[4] = e.getB() * ml_CEulerZYX::DEG2RAD;
        q[5] = nearest(e.getC() * ml_CEulerZYX::DEG2RAD, reference[5]);
        if (m_axes == 7) q[6] = redundancy != nullptr ? redundancy->getRedundancyData(0) : reference[6];
        return true;
    }

    static ml_CFrame poseFrame(const double* q) {
        return ml_CFrame(ml_CEulerZYX(q[3] * ml_CEulerZYX::RAD2DEG, q[4] * ml_CEulerZYX::RAD2DEG,
                                      q[5] * ml_CEulerZYX::RAD2DEG),
                         ml_CVector3(q[0], q[1], q[2]));
    }

private:
    // The equivalent angle nearest to the reference.
    static double nearest(double angle, double reference) {
        const double twoPi = 6.283185307179586;
        return angle + twoPi * std::round((reference - angle) / twoPi);
    }
    int m_axes;
};

}  // namespace lintest
