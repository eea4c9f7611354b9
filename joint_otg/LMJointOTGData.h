#pragma once
// CLM_JointOTG_Data: the data element of the joint-space trajectory module.
// Axis count and limits come from the module's init parameters or from the
// machine data of a named device; it adds velocity and acceleration factors,
// axis selection, initial targets, four joint channels, per-axis target
// filters and the joint position limits; per cycle it follows the joint
// target from its channels (optionally filtered) or from "SetParameter"
// requests when the target channel is not connected.
#include <vector>

#include "IDeviceManager.h"
#include "LMBaseOTGData.h"

class CLM_JointOTG_Data : public CLM_BaseOTG_Data {
public:
    // Longest "Selection" text read.
    static constexpr int kMaxSelectionLength = 1024;
    // Joint names used in the limit check of a request ("A1" to "A7").
    static constexpr int kNamedAxes = 7;

    explicit CLM_JointOTG_Data(const char* instanceName);
    ~CLM_JointOTG_Data() override;

    // ---- set-up ----
    bool initIOs() override;
    bool processInitParams(CMessage& params) override;
    bool tuningInitialise() override;
    void setTrajConstraintInputs() override;
    void allocateArrays(int n) override;
    bool initParamsFromMadaProvider(const IDeviceMadaProvider* provider);
    bool initParamsFromModuleParameters(CMessage& params);

    // ---- cycle and requests ----
    void addPositionInfo(CMessage* message) const override;
    void handleSetParameterRequest(CMessage& request, CMessage& reply) override;
    bool estimateInputValuesForOTG() override;
    bool estimateNextCommandedPose() override;
    void updateTarget() override;
    bool updateOutputs() override;
    // The convergence test of the filtered target, without changing anything.
    bool needTargetUpdate() const;
    // The first selected axis whose target velocity (vel, one per axis) is
    // beyond its velocity limit, -1 when none is. The library plans no
    // target velocity beyond the limit (it refuses every cycle's input);
    // tracking follows such a target within the limits, so there none is.
    int velocityBeyondLimit(const double* vel) const;
    void describeLimit(int dof, bool velocity, char* text, int size) const override;

    // The machine data of a device through the host's device manager, or null.
    static const IDeviceMadaProvider* findMadaProvider(const char* deviceName);

    LKArray<Double>* m_pAxisQTgt;         // "axisQTgt": target position per axis
    LKArray<Double>* m_pAxisQSpeedTgt;    // "axisQSpeedTgt": target velocity per axis
    LKArray<Double>* m_pAxisQSpeedCmd;    // "axisQSpeedCmd": commanded velocity per axis
    LKArray<Double>* m_pAxisQAccCmd;      // "axisQAccCmd": commanded acceleration per axis
    std::vector<filters::MovingAverageFilter*> m_targetPosFilters;
    std::vector<filters::MovingAverageFilter*> m_targetVelFilters;

private:
    // The limits came from a device's machine data (else from "MaxAx...").
    bool m_limitsFromDevice;
    // Values of "axisQMsr" in a goal-reached event when that channel has no
    // storage (NaN per axis); allocated with the arrays.
    double* m_pNoStorageRow;

    // The first axis of a channel target (pos, vel: n each) the library
    // cannot plan, -1 when none: a value not finite (finite false; key names
    // the channel) or a target velocity beyond its limit.
    int channelProblem(const double* pos, const double* vel, const char*& key, bool& finite) const;
    // A channel target the module cannot use is ignored: false, and true
    // when it is refused. Reported once (one error line, one OTG_ERROR) while
    // the same values stay on the channels. Before the channels gave a
    // target the pose is held (the initial target is not the channels').
    bool refuseChannelTarget(const double* pos, const double* vel);
    // This cycle's channel values and the last refused ones, n each;
    // allocated with the arrays.
    double* m_pChannelTgt;
    double* m_pChannelVel;
    double* m_pRefusedTgt;
    double* m_pRefusedVel;
    bool m_channelTargetRefused;
    // What the last reported refusal was about (axis, channel, not finite or
    // too fast), -1 once a target was taken: a sender may write new values
    // every cycle, and the same problem is reported once.
    int m_reportedProblem;
    // The channels gave a target, or the pose is held for want of one.
    bool m_channelTargetSet;
    // The target filters hold usable values (seeded at tuning only from a
    // usable channel target, else from the first one taken).
    bool m_filtersSeeded;
    // The text of the last refusal, raised as "OTG_ERROR" after the cycle.
    char m_channelProblem[160];
};
