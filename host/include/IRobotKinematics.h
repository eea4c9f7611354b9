#pragma once
// Robot kinematics of a device, handed out by the device manager (plain
// pointer owned by the host). Frames cross this interface as 12 doubles,
// 3 x 4 row-major with the translation in the last column (ml_CFrame's array
// layout). Tool and base frames may be null (identity).
class IRedundancyParameters;

class IRobotKinematics {
public:
    virtual ~IRobotKinematics() {}

    // Number of joint axes.
    virtual int getNumberOfAxes() const = 0;

    // frame := Base · FK(jointValues) · Tool. Also fills the redundancy
    // parameters from the joint values (E1 of a 7-axis arm). False when the
    // joint values cannot be transformed; frame is then untouched.
    virtual bool forwardTransformation(const double* jointValues, double* frame,
                                       IRedundancyParameters* redundancy, const double* tool,
                                       const double* base) = 0;

    // Joint values whose forward transformation gives frame, on the branch
    // nearest to the reference joint values, with the redundancy the
    // parameters prescribe. False when the frame is unreachable; jointValues
    // is then untouched.
    virtual bool backwardTransformation(const double* frame, const double* referenceJointValues,
                                        double* jointValues, const double* tool, const double* base,
                                        IRedundancyParameters* redundancy) = 0;
};
