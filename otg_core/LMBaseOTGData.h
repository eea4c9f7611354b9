#pragma once
// CLM_BaseOTG_Data: the data element shared by the Cartesian and the joint
// trajectory module. It holds the common init parameters, the common data
// channels, the per-DOF state, the trajectory library with its records, the
// override and stop state, the tracking planner and the filters, and runs the
// host's phase operations for both modules; the modules fill in the extension
// points.
//
// Sources: LMBaseOTGData.cpp (life cycle, init parameters, channels, phases),
// LMBaseOTGDataLimits.cpp (limits, override, stop ramp, request limit check),
// LMBaseOTGDataEstimation.cpp (state estimation), LMBaseOTGDataPlanning.cpp
// (planning cycle), LMBaseOTGDataRequests.cpp (requests),
// LMBaseOTGDataTrace.cpp (trace recording, debug dumps), tracking sources.
//
// Build variants: with LM_KERNEL_BUILD defined the element records traces
// through the host recorder (kernel build); without, it has no recorder
// (process build).
#include <cstdint>
#include <vector>

#include "LKHost.h"
#include "OTGLimits.h"
#include "TrajectoryAPI.h"

#ifdef LM_KERNEL_BUILD
#include "REC_LarkspanDFEAdapter.h"
#endif

class TrackingPlanner;
class BlendingPolynomFilter;
namespace filters {
class MovingAverageFilter;
}

class CLM_BaseOTG_Data : public ILKCompoundData {
public:
    // Field width of one DOF name handed to checkLimitsOnRequest.
    static constexpr int kDofNameSize = 15;
    // An override below this is standstill and reaches the library as 0
    // exactly. The library ignores override changes of 1e-8 or less, so the
    // tail of a ramp towards 0 would otherwise stay a few 1e-9 for ever and
    // keep the axes creeping.
    static constexpr double kStandstillOverride = 1e-7;
    // The largest override the library takes.
    static constexpr double kMaxOverride = 10.0;

    explicit CLM_BaseOTG_Data(const char* instanceName);
    ~CLM_BaseOTG_Data() override;

    CLM_BaseOTG_Data(const CLM_BaseOTG_Data&) = delete;
    CLM_BaseOTG_Data& operator=(const CLM_BaseOTG_Data&) = delete;

    // ---- host operations and extension points (virtual-table order) ----
    bool initIOs() override;
    bool processInitParams(CMessage& params) override;
    void handleAsyncRequest(CMessage& request, CMessage& reply) override;
    bool tuningInitialise() override;
    bool tuningExecute(ECompoundFunctionStatus& status) override;
    bool tuningFinishedExecute() override;
    bool preActiveInitialise() override;
    bool preActiveExecute() override;
    bool activeInitialise() override;
    bool activeExecute() override;
    bool maintainingInitialise() override;
    bool maintainingExecute() override;
    bool finishQTF() override;
    // Adds the module's position parameters to a goal-reached event.
    virtual void addPositionInfo(CMessage* message) const = 0;
    virtual void handleSetParameterRequest(CMessage& request, CMessage& reply);
    // Sets the current state from the estimation (or the module's sources).
    virtual bool estimateInputValuesForOTG() = 0;
    // Commanded state and outputs while the motion is not active.
    virtual bool estimateNextCommandedPose() = 0;
    // Reads the target; sets m_newTarget when it changed.
    virtual void updateTarget() = 0;
    // Writes the module's outputs from the commanded state.
    virtual bool updateOutputs() = 0;
    virtual void setTrajConstraintInputs();
    virtual void initOTGCommands();
    virtual void allocateArrays(int n);

    // ---- init-parameter readers ----
    int readInt(CMessage& message, const char* key, int defaultValue) const;
    double readDouble(CMessage& message, const char* key, double defaultValue) const;
    bool readBool(CMessage& message, const char* key, bool defaultValue) const;
    void readDoubleArrayWithBounds(CMessage& message, const char* key, double* destination, int count,
                                   double upperBound, double lowerBound) const;

    // Tuning step without a caller in the system.
    bool doTuningExecute();

    // ---- planning cycle ----
    bool executeOTGPlanningStep();
    bool executeOTGPositionPlanning();
    void handleOTGPositionPlanningInterpolationState();
    bool executeOTGVelocityPlanning();
    bool executeOTGDuringMaintaining();
    bool handleOTGError();
    bool setTrajInputs();
    bool setTrajVelocityInputs();
    bool estimatePoseVelocityAndAcceleration();
    bool estimateAxisPoseVelocityAndAcceleration(const double* positions);
    bool isTargetReached();
    // Whether the target in force is the one of the last goal event (each
    // position and velocity within 1e-6, the same identifier).
    bool isReportedTarget() const;
    double extractRemainingTime(const TrajOutputParameters& output) const;
    void loopBackOTGData();
    void getTrajOutputs();
    void getTrajVelocityOutputs();

    // ---- limits, override and stop ramp ----
    // A position limit as handed to the library: widened by
    // kLimitAllowance x max(1, |limit|) in its direction. The request check
    // accepts a target on a limit, while the library counts a trajectory that
    // touches a limit, to within its rounding of a few 1e-15, as having
    // reached it.
    static constexpr double kLimitAllowance = 1e-9;
    static double libraryUpperLimit(double limit);
    static double libraryLowerLimit(double limit);
    // Hands m_pDofPosMax and m_pDofPosMin to both input records with the
    // rounding allowance and has both generators stop at them
    // (LimitsBehave 2): a target on a limit passes the request check and is
    // reached.
    void setLibraryPositionLimits();
    void initOTGLimits(double velocityFactor, double accelerationFactor, double third);
    void updateInternalOverride();
    void checkStopRequestAndUpdateOverride(bool extraStopRequest);
    // One step of the stop ramp on the stop factor; true once the ramp has
    // reached its end.
    bool blendStopOverrideToZero();
    bool checkLimitsOnRequest(CMessage& reply, const char (*names)[kDofNameSize]);
    void resetTiming();
    // Runs the warm-up instance through the module's kind of cycle (see
    // m_pWarmOTG).
    void warmUpLibrary();
    // The override as handed to the library: below kStandstillOverride, 0.
    static double libraryOverride(double value);
    // The value of "OverrideCmd" as the filters take it: below 0 (-inf
    // too) 0, +inf kMaxOverride. A value below 0 would stay in the rising
    // filter for many cycles, +inf for good. A negative value is the
    // caller's fault: one warning when it appears, none while it lasts.
    double commandedOverride();
    // Once a stop has begun, the override stays 0 for the element's life: a
    // new target is refused (status 0, with the reason) instead of being
    // accepted without ever moving. True when refused.
    bool refuseTargetWhileStopped(CMessage& reply);

    // ---- requests ----
    void addTargetIDToMsg(CMessage* message) const;
    // Counts a handled "SetParameter" request (also a refused one).
    void countRequest();

    // ---- input checks shared by both modules (LMBaseOTGDataChecks.cpp) ----
    // One key a "SetParameter" request may carry: its type and, for arrays,
    // how many values (kAxisCount: one per DOF); finite: every number must be.
    // KEY_ANY: the module reads the value and handles one it cannot read.
    enum ERequestKeyType { KEY_INT, KEY_DOUBLE, KEY_ARRAY, KEY_ANY };
    static constexpr int kAxisCount = -1;
    struct SRequestKey {
        const char* name;
        ERequestKeyType type;
        int minCount;
        int maxCount;
        bool finite;
    };
    // Checks every parameter of a request against the common keys and the
    // module's (keys, count of them) before anything is applied. A value of
    // the wrong type or size, or a number that must be finite and is not,
    // refuses the request (status 0, a text naming the key). A key that
    // neither knows is ignored: all of them are named in one warning. True
    // when the request may be applied.
    bool checkRequestKeys(CMessage& request, CMessage& reply, const SRequestKey* keys, int keyCount);
    bool checkRequestValues(CMessage& request, CMessage& reply, const SRequestKey* keys, int keyCount);
    // Writes a refusal into reply: cleared, status 0, the text, a time stamp.
    void refuseRequest(CMessage& reply, const char* text) const;
    // Significant digits (for "%.*g", at least 6) that print v exactly: a
    // value just beyond a limit must not read as the limit.
    static int exactDigits(double v);
    // The velocity and acceleration limits the library gets for one DOF from
    // its configured limits, its factors and the two of a planning step.
    void libraryLimits(int dof, double cfgVel, double cfgAcc, double velocityFactor, double accelerationFactor,
                       double& vel, double& acc) const;
    // Whether the library can plan with these velocity and acceleration
    // limits of one DOF: both finite and > 0, the jerk finite, and the
    // largest of velocity, acceleration and jerk at most 1e8 times the
    // smallest (the library's own ratio bound).
    static bool limitsPlannable(double vel, double acc);
    static constexpr double kMaxLimitRatio = 1e8;
    // Names where the velocity (or acceleration) limit of a DOF came from,
    // for the set-up's refusal text.
    virtual void describeLimit(int dof, bool velocity, char* text, int size) const;
    // At set-up: false (with one error line naming the DOF and the key) when
    // a selected DOF has limits the library cannot plan with. A deselected
    // DOF is not planned and not checked.
    bool checkConfiguredLimits();
    // At activation: false (with one error line) when a joint value or the
    // current state derived from it is not finite.
    bool checkFiniteState();
    // Set when the activation was refused: the active cycles then leave the
    // outputs alone instead of planning from a state that is not one.
    bool m_activationRefused;
    // An otgState the module sets itself (not a library result) when it
    // cannot go on with the motion: it holds the joints until a new target.
    // The worker raises it once, with m_moduleErrorText.
    static constexpr int kModuleErrorState = -200;
    const char* m_moduleErrorText;
    bool m_moduleErrorRaised;
    // The module could not command the planned state and holds its joints at
    // pose: the commanded state becomes pose at rest and stays there until a
    // new target. Whatever is planned next starts there, not where the plan
    // went meanwhile.
    void holdCommandedState(const double* pose);
    // Set by holdCommandedState; the tracking step holds while it is set and
    // no new target has come, and clears it when one has.
    bool m_commandHeld;
    // An error the worker raises once as "OTG_ERROR" after the cycle (an
    // input the module ignored); null when none.
    const char* m_pendingError;

    // ---- trace recording and debug output ----
    static void writeDescriptionCallback(char* buffer, int size, void* context);
    void writeDescriptionCallbackInst(char* buffer, int size) const;
    void array2LogMsg(const char* label, const double* values, int count) const;
    void array2LogMsg(const char* label, const bool* values, int count) const;
    void printNewData() const;
    void printCurrentData() const;
    // Trace recorder hooks, callable in both builds: they do nothing in the
    // process build or while not recording.
    // End of initIOs: creates and installs the recorder (bit 0 and rows >= 1).
    void installTraceRecorder();
    // tuningInitialise: the recorder re-reads the channel addresses.
    void correctTraceAddresses();
    // One trace row (tuningFinishedExecute, active and maintaining cycles).
    void collectTraceRow();

    // ---- tracking ----
    void initTrackingPlanner();
    bool executeTrackingStep();
    bool executeTrackingPlanning();
    void initTrackingBlending();
    bool executeTrackingBlending();
    // While the blending filters command: a new blend from the commanded
    // state at rest onto the target (no look-ahead).
    void restartTrackingBlending();
    bool isNearTarget() const;
    // The blending filter of DOF i gets the bounds of this cycle's override.
    void setBlendingBounds(int i);
    // Whether the blend can take over the commanded motion within its bounds
    // (APPROACH -> BLENDING).
    bool blendCanTakeOver();
    void initTrackingStopping();
    // In RAMP_DOWN with every DOF at rest (the velocity-based step has braked
    // the motion to a standstill).
    bool isRampDownAtRest() const;
    // The target the blending follows: the unfiltered one where the module
    // filters its target ("targetStateFilterSize" >= 1 and it has set
    // m_unfilteredTargetSet), else the target in force.
    const double* blendedTargetPositions() const;
    const double* blendedTargetVelocities() const;
    // Per-DOF look-ahead shift with which the blend started; faded out along
    // the blend. Sized by initTrackingPlanner.
    std::vector<double> m_trackingLookAheadShift;

protected:
    // Channel helpers: the storage of an array channel, or null (with a log
    // line naming the operation) when the channel has none.
    double* channelStorage(LKArray<Double>* channel, const char* channelName, const char* operation) const;

public:
    // Members are public so that the modules' and the worker's code and the
    // tests reach them under their names.
    double* m_pDofAccFactor;
    double* m_pDofVelFactor;
    double* m_pDofCfgMaxVel;
    double* m_pDofCfgMaxAcc;
    bool* m_pDofSelection;
    double m_TimeOutZeroSpeed;
    double m_FilterCoefficientForNumericalDerivatives;
    bool m_deactivateVelocityControl;
    int32_t m_TargetId;
    double m_MinimumSynchronizationTime;
    bool m_deactivateGoalReachedMsg;
    double m_OTGOverrideFilterFactor;
    bool m_useForTracking;
    double m_filterStepSize;
    double m_targetPositionConvergenceEpsilon;
    double m_targetVelocityConvergenceEpsilon;
    int32_t m_targetStateFilterSize;
    int32_t m_trackingSendPeriod;
    double m_trackingBeta;
    double m_trackingMaxPositionDelta;
    double m_trackingMaxVelocityDelta;
    int32_t m_trackingSelectedFilter;
    bool m_trackingRelaxConstraintsOnTrackingLoss;
    double m_maintainingSyncTimeOut;
    double m_trackingTime;
    bool m_synchronizeAcceleration;
    int32_t m_SynchronizationBehaviour;
    bool m_useMsrToEstimate;
    int32_t m_MsrFilterSize;

    // Channels, in the order of the channel table.
    LKArray<Double>* m_pAxisQMsr;            // "axisQMsr"
    LKArray<Double>* m_pAxisQCmdT1m;         // "axisQCmdT1m"
    Double m_OverrideCmd;                    // "OverrideCmd"
    Integer m_StopMotionRequest;             // "StopMotionRequest"
    Double m_targetLookAheadTime;            // "targetLookAheadTime"
    LKArray<Double>* m_pAxisQCmd;            // "axisQCmd"
    Integer m_otgState;                      // "otgState"
    Integer m_DBG_AsyncEventCount;           // "DBG_AsyncEventCount"
    Double m_remainingTime;                  // "remainingTime"
    Double m_OverrideCur;                    // "OverrideCur"
    Bool m_IpoStopped;                       // "IpoStopped"
    Integer m_trackingStateOut;              // "trackingState"
    Bool m_hasTargetBeenReached;             // "hasTargetBeenReached"
    LKArray<Double>* m_pTargetDistance;      // "targetDistance"
    LKArray<Double>* m_pVelocityDifference;  // "velocityDifference"

    ILogger* m_pLogger;
    bool m_targetFromRequest;
    // Counts tuning, active and maintaining cycles for the life of the
    // controller: 64 bits, so it never wraps.
    int64_t m_cycleCounter;
    bool m_debugPrint;
    int32_t m_nDOF;
    TrajectoryAPI* m_pOTG;
    TrajPositionInputParameters* m_pPosInput;
    TrajPositionOutputParameters* m_pPosOutput;
    TrajPositionFlags m_posFlags;
    TrajVelocityInputParameters* m_pVelInput;
    TrajVelocityOutputParameters* m_pVelOutput;
    TrajVelocityFlags m_velFlags;
    // A library instance of the module's size with records of its own:
    // activeInitialise runs it through a motion (new plan and continuation of
    // both generators, with the module's limits and flags) so that the first
    // active cycle finds the library's code and tables warm. The module's own
    // instance and records are not touched, so no output changes.
    // m_warmUpLibrary false leaves the warm-up out.
    bool m_warmUpLibrary;
    TrajectoryAPI* m_pWarmOTG;
    TrajPositionInputParameters* m_pWarmPosInput;
    TrajPositionOutputParameters* m_pWarmPosOutput;
    TrajVelocityInputParameters* m_pWarmVelInput;
    TrajVelocityOutputParameters* m_pWarmVelOutput;
    double m_cycleTime;
    double* m_pInternalDofCur;
    double* m_pInternalDofSpeedCur;
    double* m_pInternalDofAccCur;
    double* m_pInternalDofCmd;
    double* m_pInternalDofSpeedCmd;
    double* m_pInternalDofAccCmd;
    double* m_pInternalDofTgtSaved;
    double* m_pInternalDofTgt;
    double* m_pInternalDofSpeedTgt;
    double m_overrideCalc;
    double* m_pDofPosMax;
    double* m_pDofPosMin;
    double* m_pDofMaxJerk;
    double* m_pDofMaxAcc;
    double* m_pDofMaxVel;
    double* m_pEstPos;
    double* m_pEstPosPrev;
    double* m_pEstPosPrev2;
    double* m_pEstVel;
    double* m_pEstAcc;
    std::vector<filters::MovingAverageFilter*> m_velocityFilters;
    std::vector<filters::MovingAverageFilter*> m_accelerationFilters;
    double* m_pUnfilteredTgtPos;
    double* m_pUnfilteredTgtVel;
    // Set by a module once it has written the unfiltered target (a module
    // that does not filter its target never fills those arrays).
    bool m_unfilteredTargetSet;
    // The next tracking planning is the ramp-down's first.
    bool m_trackingRampDownStart;
    int32_t m_OTGPlanningState;
    bool m_goalReached;
    bool m_goalReported;
    bool m_newTarget;
    double m_zeroSpeedTime;
    bool m_zeroSpeedReached;
    TrackingPlanner* m_pTrackingPlanner;
    BlendingPolynomFilter** m_pBlendingFilters;
    int32_t m_trackingState;
    double m_trackingElapsedTime;
    double m_internalOverride;
    bool m_negativeOverrideReported;
    double m_stopFactor;
    double m_stopRamp;
    int32_t m_stopState;
    // The target of the last goal event (positions, velocities, identifier):
    // a planning step that ends on the same target again raises no second
    // event. With targets from requests, a request re-arms it.
    double* m_pReportedTgtPos;
    double* m_pReportedTgtVel;
    int32_t m_reportedTargetId;
    bool m_reportedTargetValid;
#ifdef LM_KERNEL_BUILD
    TPointer<REC_LarkspanDFEAdapter> m_pRecorder;
    bool m_writeOnFinish;
    int32_t m_numTraceRows;
#endif
};
