#pragma once
// Velocity-based online trajectory generator: brings every selected DOF to its
// target velocity on a jerk-limited trajectory, optionally time- or
// phase-synchronized, evaluated once per control cycle.
#include "TrajFlags.h"
#include "TrajGenStopMotion.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"
#include "TrajVector.h"

#include <cstdint>

namespace TrajGenMath {
class MotionPolynomials;
class MovingAverageFilter;
struct ExtremumCandidates;
struct SegmentStart;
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

    // The braking check of a stop motion: one call as GetNextStateOfMotion
    // (the generator plans or continues alike, and a later call continues from
    // it the same way), of whose output only PositionsAtTargetVelocity and
    // Result are written. The limits are not looked at (LimitsBehave as 0).
    int GetPositionsAtTargetVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                     const TrajVelocityFlags& flags);

    // Where a DOF in the state (p, v, a) reaches the target velocity vt on
    // its own (without synchronization, override 1), bit for bit as a new
    // plan of GetPositionsAtTargetVelocity gives it; for a DOF that passes
    // the input check (TrajVelocityInputParameters::DOFCode 0).
    static double RestingPosition(const double& p, const double& v, const double& a, const double& vt,
                                  const double& A, const double& J);
    // The next call plans anew: a braking check decided without this
    // generator leaves its kept plan behind.
    void DropPlan() { LastResult = -1; }

private:
    int RefuseCall(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output);
    void KeepInput(const TrajVelocityInputParameters& input);

    // Everything a call does before its output: checks, change detection,
    // override filter and, where needed, a new plan. Returns 0, or a failure's
    // result with the fallback's output in WorkOutput. deferPlan: a plan
    // without synchronization is only recorded (see PlanDeferred).
    int Advance(const TrajVelocityInputParameters& input, const TrajVelocityFlags& flags, bool* newCalculation,
                const bool& deferPlan);
    // Writes the segments of WorkOutput that a braking check or a regular
    // call left out.
    void SettleWorkSegments();
    // After a regular call: keeps in WorkOutput what later calls read of the
    // caller's record (the commanded state for change detection, what a
    // failure's fallback leaves in place); the segments stay deferred unless
    // the stop motion put in segments of its own.
    void KeepOutput(const TrajVelocityOutputParameters& output, const bool& foreignSegments);

    // New calculation (execution times and synchronization).
    void Override_ScaleInputValuesBackToNormal();
    void CalculateExecutionTimes();
    void ComputePhaseSynchronizationParameters();
    void SetupPhaseSyncSelectionVector();
    bool IsPhaseSynchronizationPossible();
    void ComputeNonOrPhaseSynchronizedTrajectoryParameters();
    // The same without synchronization, recorded in Chain instead of the
    // polynomials (PlanDeferred set).
    void RecordUnsynchronizedProfiles();
    // Writes a recorded plan into the polynomials (nothing if none is pending).
    void MaterializePlan() const;
    void ComputeTimeSynchronizedTrajectoryParameters();
    bool PhaseSyncMirrorDecision(const unsigned int& i) const;

    // Start of the current cycle on the trajectory axis: the clock advanced by
    // CycleTime x CurrentOverride in this call.
    double CycleStartTime() const { return TrajectoryTime - CycleTime * CurrentOverride; }

    // Outputs, extremes, stop motion and fallback.
    int ComputeAndSetOutputParameters(const double& t, const double& overrideFactor,
                                      TrajVelocityOutputParameters* output) const;
    // The states and positions at the target velocity only; the segment counts
    // are written, the segments themselves are left to SettleWorkSegments.
    int ComputeStates(const double& t, const double& overrideFactor, TrajVelocityOutputParameters* output) const;
    // ComputeStates into WorkOutput from the recorded plan, but for the
    // selected DOFs' states (left to SettleState); also sets DeferredFirst.
    int ComputeChainStates(const double& t, const double& overrideFactor);
    // Writes DOF i's state into WorkOutput where it is left pending.
    void SettleState(const unsigned int& i) const;
    // mayKeep: rows of states at the extremes that the record still holds
    // from the last call are not written again (see KeptRowsRecord).
    void CalculatePositionalExtrems(const double& t, const double& overrideFactor,
                                    TrajVelocityOutputParameters* output, const bool& mayKeep) const;
    // Drops the records that hold kept rows and segments (a new plan, or
    // something else wrote them).
    void DropKeptRecords() const;
    // Writes the rows of states at the extremes listed in PendingRows (count
    // of them; row 2 i is DOF i's minimum, 2 i + 1 its maximum, at
    // ExtremumTimes[row]).
    void FillRows(const double& f, const std::uint32_t& count, TrajVelocityOutputParameters* output) const;
    void WriteRow(const double& tau, const double& f, double* p, double* v, double* a) const;
    void SetPositionalExtremsToZero(TrajVelocityOutputParameters* output) const;
    bool PerformStopMotionIfNecessary(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output);
    void FallBackStrategy(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output) const;
    // The fallback's output into WorkOutput; returns result.
    int FailWithFallback(const int& result, const TrajVelocityInputParameters& input);

    bool PhaseSyncActive;
    bool NoSynchronization;
    bool ExtremaWanted;
    bool OwnsStopGenerator;
    // The segments of WorkOutput are not yet written (a braking check, or a
    // regular call that wrote them into the caller's record only): the counts
    // are; they start at DeferredFirst, end times from the start of the cycle
    // DeferredCycleStart.
    bool WorkSegmentsDeferred;
    int LastResult;
    std::uint32_t DOFCount;
    std::uint32_t SlowestDOFIndex;
    double CycleTime;
    double SyncTime;
    double TrajectoryTime;
    double CurrentOverride;
    double PreviousOverride;
    double MaxOverrideFilterTime;
    double DeferredCycleStart;
    TrajVelocityFlags PreviousFlags;
    TrajVector<bool> PhaseSyncSelection;
    TrajVector<bool> StopMotionDOFs;
    TrajVector<int> ProfileType;
    TrajVector<double> ExecTimes;
    TrajVector<double> ReferenceDirection;
    TrajVector<double> AccelerationDirection;
    TrajVector<double> VelocityDirection;
    TrajVector<double> TargetVelocityDirection;
    TrajVector<double> PhaseSyncMaxJerk;
    TrajVector<double> PhaseSyncMaxAcc;
    // Per DOF the factors on its acceleration, then jerk limit (2 x DOFCount)
    // that give the limits its phase-synchronized plan runs at; read only
    // while StopBrake.Allowance points here.
    TrajVector<double> BrakeAllowance;
    TrajVector<double> ZeroVelocity;
    TrajVector<int> DeferredFirst;  // per DOF the first deferred segment
    // Per DOF: time of its minimum, then of its maximum (NaN for an unselected
    // DOF, whose rows hold its input state).
    mutable TrajVector<double> ExtremumTimes;
    // Scratch of FillRows, 2 x DOFCount each: the rows to write, the row each
    // takes its states from, and the rows evaluated (by ascending time: their
    // times and their rows' elements).
    mutable TrajVector<std::uint32_t> PendingRows;
    mutable TrajVector<std::uint32_t> RowSource;
    mutable TrajVector<std::uint32_t> LeaderRows;
    mutable TrajVector<double> LeaderTimes;
    mutable TrajVector<double*> LeaderPos;
    mutable TrajVector<double*> LeaderVel;
    mutable TrajVector<double*> LeaderAcc;
    // Per DOF the position-extremum candidates of the plan's segments,
    // collected once per plan (CandidatesValid[i] false: not yet).
    mutable TrajVector<bool> CandidatesValid;
    TrajGenMath::ExtremumCandidates* Candidates;
    // The caller's record whose rows of states at the extremes hold, for the
    // extremum times in KeptRowTimes, the current plan's states at override
    // KeptRowsOverride (null: none): an extremum that keeps its time needs
    // no new row. The record whose segments hold the plan's from
    // KeptFirstSegment[i] on (null: none): while a DOF stays in its segment
    // only the end times move, one that moves on shifts them. A new plan, the fallback, the stop motion,
    // zeros and the evaluation at a given time drop them.
    mutable const TrajVelocityOutputParameters* KeptRowsRecord;
    mutable double KeptRowsOverride;
    mutable TrajVector<double> KeptRowTimes;
    mutable const TrajVelocityOutputParameters* KeptSegmentsRecord;
    mutable TrajVector<int> KeptFirstSegment;
    TrajVelocityInputParameters PreviousInput;
    TrajVelocityInputParameters WorkInput;
    TrajVelocityInputParameters StopInput;
    TrajVelocityOutputParameters WorkOutput;
    TrajVelocityOutputParameters StopOutput;
    TrajGenVelocity* StopGenerator;
    // The stop motion's braking generator (StopGenerator) and its record.
    TrajGenMath::StopMotionBrake StopBrake;
    TrajGenMath::MotionPolynomials* Polynomials;
    TrajGenMath::MovingAverageFilter* OverrideFilter;
    // A braking check's plan is recorded as segment starts (ChainCapacity per
    // DOF, ChainCount[i] of them) and written into Polynomials only when a
    // call other than a braking check needs them: PlanDeferred.
    // The states of WorkOutput's DOFs with ChainCount[i] > 0 are pending
    // (StatesDeferred): they are segment ChainSegment[i]'s at time ChainTime,
    // override ChainFactor.
    static constexpr unsigned int ChainCapacity = 6;
    mutable bool PlanDeferred;
    mutable bool StatesDeferred;
    double ChainTime;
    double ChainFactor;
    TrajVector<int> ChainCount;
    TrajVector<int> ChainSegment;
    TrajGenMath::SegmentStart* Chain;
};
