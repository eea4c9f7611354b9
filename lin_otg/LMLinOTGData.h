#pragma once
// CLM_LinOTG_Data: the data element of the Cartesian trajectory module. It
// plans the tool frame in X, Y, Z, the Z-Y-X Euler angles A, B, C and, on a
// 7-axis robot, the null-space angle E1, and converts between that pose and
// the joints through the robot kinematics of its device, with the tool and
// base frames of its init parameters. Targets come from the "cartPoseFrmTgt"
// and "cartNullSpaceTgt" channels or, while the target channel is not
// connected, from init parameters and "SetParameter" requests.
//
// Sources: LMLinOTGData.cpp (set-up), LMLinOTGDataCycle.cpp (targets,
// estimation, kinematics, outputs), LMLinOTGDataRequests.cpp (requests).
#include "IDeviceManager.h"
#include "IRobotKinematics.h"
#include "LMBaseOTGData.h"
#include "LMLinOTGConfig.h"
#include "MLFrame.h"
#include "RedundancyParameters.h"

class CLM_LinOTG_Data : public CLM_BaseOTG_Data {
public:
    // Size of a frame crossing the host boundary (3 x 4 doubles).
    static constexpr int kFrameSize = 12;
    // Planned DOFs: X, Y, Z, A, B, C and, for 7 axes, the null-space angle.
    static constexpr int kCartDofs = 6;
    static constexpr int kMaxDofs = 7;
    static constexpr int kNullSpace = 6;
    // Limit of the Euler angle B (+-60 degrees).
    static constexpr double kMaxEulerB = 1.0471975511965976;
    static constexpr double kDeg2Rad = 0.017453292519943295;
    static constexpr double kRad2Deg = 57.29577951308232;
    // Longest "Selection" text read.
    static constexpr int kMaxSelectionLength = 1024;

    CLM_LinOTG_Data(const char* instanceName, CLM_LinOTG_Config* config);
    ~CLM_LinOTG_Data() override;

    // ---- set-up ----
    bool initIOs() override;
    bool processInitParams(CMessage& params) override;
    bool tuningInitialise() override;
    void setTrajConstraintInputs() override;
    void allocateArrays(int n) override;
    bool initParamsFromConfig();

    // ---- cycle ----
    void updateTarget() override;
    void setTargetPose(const double* frame);
    void setTargetNullSpace(double value);
    void setChannelNullSpace(double value);
    bool estimateInputValuesForOTG() override;
    bool estimateCartPoseVelocityAndAcceleration();
    bool estimateNextCommandedPose() override;
    bool calcForward(const double* q, double* pose);
    bool calcBackward(const double* pose, double* q);
    bool updateOutputs() override;
    void addPositionInfo(CMessage* message) const override;
    void initOTGCommands() override;

    // ---- requests ----
    void handleSetParameterRequest(CMessage& request, CMessage& reply) override;

    // The robot kinematics of a device through the host's device manager, or null.
    static IRobotKinematics* findKinematics(const char* deviceName);
    // Angle in [-pi, pi).
    static double wrap(double angle);

    // ---- members ----
    LKArray<Double>* m_pCartPoseFrmTgt;   // "cartPoseFrmTgt": target frame, 3 x 4
    Double m_cartNullSpaceTgt;            // "cartNullSpaceTgt"
    Double m_cartNullSpaceCur;            // "cartNullSpaceCur"
    IRobotKinematics* m_pKinematics;      // not owned
    double* m_pPoseHistory[3];            // Cartesian poses of the last estimations, newest first
    double* m_pToolFrame;                 // 12 doubles or null
    double* m_pBaseFrame;                 // 12 doubles or null
    IRedundancyParameters* m_pRedundancy;
    CLM_LinOTG_Config* m_pConfig;         // the compound's, not owned
    bool m_VMCConvention;
    bool m_OptimizeEuler;
    ml_CFrame m_refRotation;              // orientation at activation (pure rotation)
    ml_CFrame m_invRefRotation;
    bool m_ExtendedEulerAngles;

    // The last target frame handed in (robot frame, before any re-basing):
    // each activation re-expresses the target from it.
    double m_absTargetFrame[kFrameSize];
    // A target has been given (init parameter, channel or request); until
    // then the module holds the pose it is in.
    bool m_targetGiven;
    // Commanded pose of the last cycle whose joints could be computed, and
    // whether the backward transformation is failing (reported once).
    double* m_pLastReachableCmd;
    bool m_backwardFailing;
    // "cartNullSpaceCur" not connected at an activation: reported once.
    bool m_nullSpaceCurReported;
    // A target frame that is not one (nothing written yet, NaN): reported once.
    bool m_invalidFrameReported;
    bool m_nanNullSpaceReported;
    // Joint values of an event for a channel without storage (NaN).
    double m_noStorageRow[kMaxDofs];

    // ---- target checks ----
    // Why the target in m_pInternalDofTgt cannot be used (beyond a position
    // limit, or a pose the backward transformation cannot reach from the
    // current joints), or null when it can.
    const char* targetProblem();
    // Why a target frame cannot be used (a value not finite, a rotation part
    // that is not a rotation), or null. The rotation part must be orthonormal
    // within kRotationTolerance (each entry of R Rt - I) with determinant +1:
    // a frame typed with three decimals (at most 1.74e-3 off) or rounded to
    // single precision passes, a scaled or sheared one would be met only up
    // to its distortion.
    static const char* frameProblem(const double* frame);
    static constexpr double kRotationTolerance = 2e-3;
    // The first selected DOF of X, Y, Z whose target velocity (vel, three
    // values) is beyond the library's velocity limit from the configured
    // limits maxVel (n values), with that limit; -1 when none is. The
    // library plans no target velocity beyond its limit.
    int velocityBeyondLimit(const double* vel, const double* maxVel, double& limit) const;
    // The tool and base frames given (if any) at the joints q: false, with
    // an error line, when the joints do not come back through the forward and
    // the backward transformation within kFrameRoundTrip.
    bool checkFramesUsable(const double* q);
    static constexpr double kFrameRoundTrip = 1e-6;
    // The joints of a target check and their redundancy parameters (not the
    // cycle's, which the kinematics reads and writes).
    double* m_pCheckJoints;
    IRedundancyParameters* m_pCheckRedundancy;
    // The last channel target checked, and whether it was refused: a refused
    // frame is ignored while it stays on the channel. A sender may write a
    // new frame every cycle: a refusal is reported when its problem differs
    // from the one reported since the last target taken (null: none).
    double m_lastChannelFrame[kFrameSize];
    double m_lastChannelNullSpace;
    bool m_channelTargetRefused;
    const char* m_reportedProblem;
    // Bits of the limits given by init keys (bit i: velocity of DOF i, bit
    // 8 + i: acceleration), for the set-up's refusal text.
    unsigned m_limitsFromKeys;
    void describeLimit(int dof, bool velocity, char* text, int size) const override;
    // Velocity limits of the joints from the device's machine data (0: none)
    // and the joint command of the last cycle: a joint command beyond its
    // limit is logged once per axis and activation (the joints are not
    // limited: the tool keeps to its path).
    double* m_pJointMaxVel;
    double* m_pLastJointCmd;
    bool* m_pJointVelWarned;
    void warnJointVelocity(const double* q);

private:
    // Reads "Tool"/"Base" into a new frame; false when the key holds fewer
    // than six values (a missing key is fine).
    bool readFrameParam(CMessage& params, const char* key, const char* label, double*& frame);
    // Frames whose values are all finite and whose rotation is not empty.
    static bool isUsableFrame(const double* frame);
    // Pure rotation of the Euler angles A, B, C (radians).
    static ml_CFrame rotationFrame(double a, double b, double c);
    // Euler angles (radians) of a frame's rotation.
    void eulerOf(const ml_CFrame& frame, double* abc) const;
    // Holds the current pose when no target has been given yet.
    void holdCurrentPose();
    // The reference rotation of the Euler angles A, B, C (radians) and its inverse.
    void setReferenceRotation(double a, double b, double c);
    // The frame of a planned pose (wrapped angles, back in the robot's frame).
    void poseFrame(const double* pose, double* frame) const;
};
