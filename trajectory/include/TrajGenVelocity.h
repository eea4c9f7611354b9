#pragma once
// Velocity-based online trajectory generator: brings every selected DOF to its
// target velocity on a jerk-limited trajectory, optionally time- or
// phase-synchronized, evaluated once per control cycle.
#include "TrajFlags.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"
#include "TrajVector.h"

#include <cstdint>

namespace TrajGenMath {
class MotionPolynomials;
class MovingAverageFilter;
}  // namespace TrajGenMath

class TrajGenVelocity {
public:
    TrajGenVelocity(const unsigned int& dofCount, const double& cycleTime, const bool& noStopGenerator,
                    const double& maxOverrideFilterTime);
    ~TrajGenVelocity();

    TrajGenVelocity(const TrajGenVelocity&) = delete;
    TrajGenVelocity& operator=(const TrajGenVelocity&) = delete;

    int GetNextStateOfMotion(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                             const TrajVelocityFlags& flags);

    // t: seconds from the start of the current cycle, on the trajectory axis.
    int GetNextStateOfMotionAtTime(const double& t, TrajVelocityOutputParameters* output) const;

    int SetupOverrideFilter(const double& value, const double& transitionTime);

private:
    // New calculation (execution times and synchronization).
    void Override_ScaleInputValuesBackToNormal();
    void CalculateExecutionTimes();
    void ComputePhaseSynchronizationParameters();
    void SetupPhaseSyncSelectionVector();
    bool IsPhaseSynchronizationPossible();
    void ComputeNonOrPhaseSynchronizedTrajectoryParameters();
    void ComputeTimeSynchronizedTrajectoryParameters();
    bool PhaseSyncMirrorDecision(const unsigned int& i) const;

    // Start of the current cycle on the trajectory axis: the clock advanced by
    // CycleTime x CurrentOverride in this call.
    double CycleStartTime() const { return TrajectoryTime - CycleTime * CurrentOverride; }

    // Outputs, extremes, stop motion and fallback.
    int ComputeAndSetOutputParameters(const double& t, const double& overrideFactor,
                                      TrajVelocityOutputParameters* output) const;
    void CalculatePositionalExtrems(const double& t, const double& overrideFactor,
                                    TrajVelocityOutputParameters* output) const;
    void SetPositionalExtremsToZero(TrajVelocityOutputParameters* output) const;
    bool PerformStopMotionIfNecessary(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output);
    void FallBackStrategy(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output) const;
    int FailWithFallback(const int& result, const TrajVelocityInputParameters& input,
                         TrajVelocityOutputParameters* output);

    bool PhaseSyncActive;
    bool NoSynchronization;
    bool ExtremaWanted;
    bool OwnsStopGenerator;
    int LastResult;
    std::uint32_t DOFCount;
    std::uint32_t SlowestDOFIndex;
    double CycleTime;
    double SyncTime;
    double TrajectoryTime;
    double CurrentOverride;
    double PreviousOverride;
    double MaxOverrideFilterTime;
    TrajVelocityFlags PreviousFlags;
    TrajVector<bool>* Mirrored;
    TrajVector<bool>* PhaseSyncSelection;
    TrajVector<bool>* StopMotionDOFs;
    TrajVector<int>* ProfileType;
    TrajVector<double>* ExecTimes;
    TrajVector<double>* ReferenceDirection;
    TrajVector<double>* AccelerationDirection;
    TrajVector<double>* VelocityDirection;
    TrajVector<double>* TargetVelocityDirection;
    TrajVector<double>* PhaseSyncMaxJerk;
    TrajVector<double>* PhaseSyncMaxAcc;
    TrajVector<double>* SegmentTime;
    TrajVector<double>* ZeroVelocity;
    TrajVelocityInputParameters* PreviousInput;
    TrajVelocityInputParameters* WorkInput;
    TrajVelocityInputParameters* StopInput;
    TrajVelocityOutputParameters* WorkOutput;
    TrajVelocityOutputParameters* StopOutput;
    TrajGenVelocity* StopGenerator;
    TrajGenMath::MotionPolynomials* Polynomials;
    TrajGenMath::MovingAverageFilter* OverrideFilter;
};
