#pragma once
// A stand-in robot kinematics with any axis count (also counts a module
// must refuse, such as 5 or 8). Forward: the identity rotation with the
// first three joint values (0.0 for missing ones) as translation, and the
// redundancy parameters filled from the joints. Backward: the reference
// joint values. Either can be made to fail; both count their calls.
#include "IRobotKinematics.h"

class CLKStubKinematics : public IRobotKinematics {
public:
    explicit CLKStubKinematics(int axes) : m_axes(axes) {}

    int getNumberOfAxes() const override { return m_axes; }
    bool forwardTransformation(const double* jointValues, double* frame, IRedundancyParameters* redundancy,
                               const double* tool, const double* base) override;
    bool backwardTransformation(const double* frame, const double* referenceJointValues, double* jointValues,
                                const double* tool, const double* base, IRedundancyParameters* redundancy) override;

    void setForwardFails(bool fails) { m_forwardFails = fails; }
    void setBackwardFails(bool fails) { m_backwardFails = fails; }
    int forwardCalls() const { return m_forwardCalls; }
    int backwardCalls() const { return m_backwardCalls; }

private:
    int m_axes;
    bool m_forwardFails = false;
    bool m_backwardFails = false;
    int m_forwardCalls = 0;
    int m_backwardCalls = 0;
};
