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
};
