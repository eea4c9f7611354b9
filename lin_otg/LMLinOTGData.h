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
    // Joint values of an event for a channel without storage (NaN).
    double m_noStorageRow[kMaxDofs];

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
};
