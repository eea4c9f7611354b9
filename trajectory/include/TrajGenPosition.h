#pragma once
// Position-based online trajectory generator: once per control cycle it brings
// every selected DOF on a time-optimal, jerk-limited trajectory to its target
// position and velocity, time- or phase-synchronized (or each DOF on its own).
// A trajectory is computed anew only when something relevant changed; otherwise
// the stored one is evaluated one cycle further. One instance serves one caller
// thread; nothing is allocated after construction.
#include "TrajFlags.h"
#include "TrajGenStopMotion.h"
#include "TrajVector.h"

#include <cstdint>

class TrajPositionInputParameters;
class TrajPositionOutputParameters;
class TrajVelocityInputParameters;
class TrajVelocityOutputParameters;
class TrajGenVelocity;
struct TrajSegment;

namespace TrajGenMath {
struct Step1NegLinSearches;
class MotionPolynomials;
class MovingAverageFilter;
struct ExtremumCandidates;
}  // namespace TrajGenMath

class TrajGenPosition {
public:
    TrajGenPosition(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                    const double& maxOverrideFilterTime);
    ~TrajGenPosition();
    TrajGenPosition(const TrajGenPosition&) = delete;
    TrajGenPosition& operator=(const TrajGenPosition&) = delete;

    // One control cycle. Null records give -105.
    int GetNextStateOfMotion(const TrajPositionInputParameters* input, TrajPositionOutputParameters* output,
                             const TrajPositionFlags* flags);
    // Evaluates the current trajectory `time` seconds after the start of the
    // current cycle without changing the generator.
    int GetNextStateOfMotionAtTime(const double& time, TrajPositionOutputParameters* output) const;
    int SetupOverrideFilter(const double& overrideValue, const double& transitionTime);

    // For the tests of the search after a failed Step 2: this many of the next
    // new calculations take a successful Step 2 at the synchronization time
    // for a failed one.
    std::uint32_t Step2FailuresForTests = 0;

    // Distribution of the DOFs of one computation pass over work lists. There
    // is always exactly one list, worked off in the caller's thread.
    struct WorkPlanData {
        std::uint32_t ListCapacity;
        std::uint32_t Pass;
        std::uint32_t ListCount;
        std::uint32_t DOFCount;
        std::uint32_t* ListLength;
        std::uint32_t** Lists;
        std::uint32_t ListsInUse;
        std::uint32_t PassCount;
    };

private:
    typedef void (*PerDOFFunction)(TrajGenPosition* generator, const unsigned int& dof);

    // Work plan (inline: each pass is distributed and worked off once per
    // calculation, and the pass's function is called directly, so that it can
    // be inlined where it has only this caller).
    void DistributePass(const std::uint32_t& pass, const TrajVector<bool>& covered);
    template <PerDOFFunction function>
    void WorkOffPass();

    // Per-call flow helpers
    int Fail(const int& code, const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
             const TrajPositionFlags& flags, const bool& checkValidity);
    bool IsNewCalculationNeeded(const TrajPositionInputParameters& input);
    bool IsSingleDOFChanged(const TrajPositionInputParameters& input);
    bool IsAnyDOFChanged(const TrajPositionInputParameters& input);
    void ConditionNewInput(const TrajPositionInputParameters& input);
    void ConditionSingleDOF(const TrajPositionInputParameters& input);
    void ScaleContinuationInput(const TrajPositionInputParameters& input);
    void PerformScalingOnOutputValues(TrajPositionOutputParameters* output, const bool& extremes) const;
    void CopyWorkOutputTo(TrajPositionOutputParameters* output, const bool& extremaZero);
    void KeepOutput(const TrajPositionOutputParameters& output, const bool& foreignSegments,
                    const bool& stateWritten);
    void KeepStates(const TrajPositionOutputParameters& output);
    void KeepForeignSegments(const TrajPositionOutputParameters& output);
    void SettleWorkSegments();
    void CompareInitialAndTargetStateofMotion();
    void ApplyTargetFollowing(TrajPositionOutputParameters* output) const;
    void ComputeRemainingTimes(TrajPositionOutputParameters* output, const double& t, const double& ov,
                               const bool& realSeconds) const;
    inline void WriteStates(TrajPositionOutputParameters* output, const double& t, const double& ov);
    // Start of the current cycle on the trajectory axis: the clock advanced by
    // CycleTime x CurrentOverride in this call.
    double CycleStartTime() const { return TrajectoryTime - CycleTime * CurrentOverride; }

    // Step 1
    bool Step1();
    bool Step1SingleDOF();
    void MinimumTimesOfTheSlowDOFs();
    static void Step1AThreadContent(TrajGenPosition* generator, const unsigned int& dof);
    static void Step1BCThreadContent(TrajGenPosition* generator, const unsigned int& dof);
    void SetupModifiedSelectionVector();
    bool IsWithinAnInoperativeTimeInterval(const double& time, const TrajVector<double>& begins,
                                           const TrajVector<double>& ends) const;
    // Computes the intervals that can hold the synchronization time picked
    // from `from` on and returns that time (see TrajGenPositionStep1.cpp).
    bool ComputeInoperativeIntervals(const double& from, double* syncTime);
    double FirstTimeOutsideIntervals(const double& from) const;
    void SortIntervalBounds();
    // Some DOF of ActiveSelection has a non-zero target velocity.
    bool AnyActiveTargetVelocity() const;
    bool ApplyMinimumSynchronizationTime(const double& minimumTime);
    // Step 1 from its minimum times on, without phase synchronization (also
    // after Step 2 refused a phase-synchronized plan).
    bool Step1TimeSynchronization(const double& tMax);
    bool Step1AfterRefusedPhaseSynchronization();
    bool IsPhaseSynchronizationPossible(TrajVector<double>* direction);
    bool PhaseSynchronizationTest();
    bool SingleDOFPhaseSynchronizationTest();
    bool IsScaledCopyOfTheReference(const std::uint32_t& i) const;

    // Step 2 and Step 3
    bool Step2();
    void Step2PhaseSynchronization();
    static void Step2ThreadContent(TrajGenPosition* generator, const unsigned int& dof);
    // False where the corrected copy breaks the DOF's limits (CopyLimitsOf).
    bool CorrectPhaseSynchronizedMotion(const unsigned int& dof);
    struct CopyLimits {
        double Vel, Acc, Jerk;
    };
    CopyLimits CopyLimitsOf(const unsigned int& dof) const;
    // A phase-synchronized copy's errors against the DOF's own start and
    // target states (see CorrectPhaseSynchronizedMotion).
    struct CopyErrors {
        double Span, Pos0, Vel0, Acc0, PosT, VelT, AccT;
        bool AtRoundingLevel;
    };
    bool CopyErrorsOf(const unsigned int& dof, CopyErrors* errors) const;
    void SetFinalSegmentToTarget(const unsigned int& dof);
    // Where the trees give no time-synchronized plan at SyncTime: the plans
    // at a later time up to the waiting-motion bound (see
    // TrajGenPositionStep2.cpp). Failure path only.
    bool Step2AtALaterTime(const bool& tryFirst);
    bool TimeSynchronizedPlanAt(const double& time);
    bool PlanEndsInTargetWithinLimits(const unsigned int& dof) const;
    template <bool keepStates>
    inline int Step3(const double& time, const double& overrideValue, TrajPositionOutputParameters* output) const;
    void ExportSegments(const std::uint32_t& dof) const;

    // Extremes, limits, stop motion, fallback
    // mayKeep: rows of states at the extremes that the record still holds
    // from the last call are not written again (see KeptRowsRecord).
    void CalculatePositionalExtrems(const double& t0, const double& overrideValue,
                                    TrajPositionOutputParameters* output, const bool& mayKeep) const;
    bool RowsKept(const TrajPositionOutputParameters* output, const double& ov) const;
    void KeepRows(const TrajPositionOutputParameters* output, const double& ov) const;
    void SetPositionalExtremsToZero(TrajPositionOutputParameters* output) const;
    void FillStatesAt(const double& tau, const double& ov, const unsigned int& row, const bool& atMax,
                      TrajPositionOutputParameters* output) const;
    bool PositionLimitReached(const TrajPositionInputParameters& input,
                              const TrajPositionOutputParameters& output) const;
    bool PerformStopMotionIfNecessary(const TrajPositionInputParameters& input,
                                      TrajPositionOutputParameters* output);
    void FallBackStrategy(const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
                          const TrajPositionFlags& flags);
    void RecordBrakeAllowance();

    bool PhaseSyncActive;
    bool ScalingActive;
    bool NoSynchronization;
    bool ExtremaWanted;
    bool SingleDOF;
    bool IntervalsComputed;  // pass 2 ran in this calculation
    bool IntervalsSkipped;   // pass 2 left out: one active DOF (see Step1)
    bool SyncTimeRaised;     // the minimum synchronization time lengthened this calculation
    bool PhasePlanRefused;   // Step 2's phase-synchronized plan broke a DOF's limits
    bool IntervalPassFailed; // a tree of pass 2 failed: SyncTime is the time it was computing for
    // The segments of WorkOutput are those of the last regular call (counts
    // in WorkOutput, first segment ValidSegments - count of set DeferredSet,
    // end times from DeferredCycleStart) but not yet written:
    // SettleWorkSegments writes them before anything reads them.
    bool WorkSegmentsDeferred;
    // The caller's record whose extremum fields this generator last filled
    // with zeros (null: none); they need no zeros again while they stay zero.
    mutable const TrajPositionOutputParameters* ZeroExtremaRecord;
    // The caller's record whose rows of states at the extremes hold, for the
    // extremum times in KeptRowTimes, the states of plan KeptRowsPlan at
    // override KeptRowsOverride and targets KeptRowTargets (null: none). An
    // extremum that keeps its time while these stay (a future extremum of an
    // unchanged plan) needs no new row: the record still holds it. Anything
    // else that writes the rows (fallback, stop motion, zeros, scaling, the
    // evaluation at a given time) drops the record.
    mutable const TrajPositionOutputParameters* KeptRowsRecord;
    mutable std::uint64_t KeptRowsPlan;
    mutable double KeptRowsOverride;
    TrajVector<double>* KeptRowTimes;    // per DOF: time of the row at its minimum, then at its maximum
    TrajVector<double>* KeptRowTargets;  // per DOF: its target when the rows were written
    // The caller's record whose segments hold those of plan
    // KeptSegmentsPlan from KeptFirstSegment[i] on (null: none): while a DOF
    // stays in the same segment, Step 3 only moves their end times. The
    // fallback and the stop motion, which write segments of their own, drop
    // the record. Every Step 3 sets KeptSegmentsPlan: it is Plan once a Step 3
    // of the plan ran.
    mutable const TrajPositionOutputParameters* KeptSegmentsRecord;
    mutable std::uint64_t KeptSegmentsPlan;
    TrajVector<std::uint32_t>* KeptFirstSegment;
    int LastResult;
    std::uint32_t DOFCount;
    std::uint32_t ReferenceDOF;
    std::uint32_t SelectedCount;
    std::uint32_t ActiveCount;  // DOFs of ActiveSelection as Step 1 set it up
    double CycleTime;
    double SyncTime;
    double DeferredCycleStart;
    double TrajectoryTime;
    double CurrentOverride;
    double PreviousOverride;
    double MaxOverrideFilterTime;
    TrajPositionFlags Flags;
    TrajPositionFlags PreviousFlags;
    TrajVector<bool>* DOFFailed;
    TrajVector<bool>* ActiveSelection;
    TrajVector<bool>* StopMotionDOFs;
    TrajVector<bool>* ConstantVelocityDOFs;
    TrajVector<int>* MinTimeProfiles;
    TrajVector<int>* IntervalProfiles;
    TrajVector<bool>* IntervalPending;  // active DOF whose interval pass 2 has not computed yet
    TrajVector<bool>* IntervalRound;    // the DOFs pass 2 computes next
    TrajVector<double>* TargetAtCalculation;
    TrajVector<double>* MinTimes;
    TrajVector<double>* UnwidenedMinTimes;  // the minimum times before pass 2's widening
    // Per DOF, shared by its Step 1 trees; null for a single DOF (no interval trees).
    TrajGenMath::Step1NegLinSearches* NegLinSearches;
    TrajVector<double>* ProfileVariables;
    TrajVector<double>* InoperativeBegin;
    TrajVector<double>* InoperativeEnd;
    TrajVector<double>* PhaseDirection;
    TrajVector<double>* PhasePos;
    TrajVector<double>* PhaseDestPos;
    TrajVector<double>* PhaseDelta;
    TrajVector<double>* PhaseVel;
    TrajVector<double>* PhaseAcc;
    TrajVector<double>* PhaseDestVel;
    TrajVector<double>* PhaseMaxVel;
    TrajVector<double>* PhaseMaxAcc;
    TrajVector<double>* PhaseMaxJerk;
    TrajVector<double>* PhaseTimes;
    TrajVector<bool>* PhaseScaledCopies;  // DOFs whose working state is the reference DOF's, scaled
    TrajVector<bool>* PhasePulseDOFs;     // DOFs that reach their target by their last pulse
    TrajVector<double>* PhaseReference;
    TrajVector<double>* SortedBounds;
    TrajVector<double>* ScaleFactors;
    // Per DOF the factors on its acceleration, then jerk limit (2 x DOFCount)
    // that give the limits its phase-synchronized plan runs at; read only
    // while StopBrake.Allowance points here.
    TrajVector<double>* BrakeAllowance;
    TrajVector<double>* ZeroVelocity;
    TrajVector<double>* ExtremumTimes;  // per DOF: time of its minimum, then of its maximum
    WorkPlanData* WorkPlan;
    // The last call's input. After a new calculation it holds only what the
    // change detection compares (selection, limits, targets); the change
    // detection of a continuation copies the states on its way. Position
    // limits and fallback velocities are not kept: every call reads them
    // from the caller's input.
    TrajPositionInputParameters* PreviousInput;
    // The input this call works with: ConditionedInput (a copy that is scaled,
    // conditioned and nudged) at a new calculation or with scaling, otherwise
    // PreviousInput itself (this call's input as given, only read). The
    // calculation reads its selection, states, limits and targets only, and
    // ConditionedInput receives only those.
    TrajPositionInputParameters* WorkInput;
    TrajPositionInputParameters* ConditionedInput;
    // What later calls read of the last call's output: the commanded state
    // (change detection) and the fields that an error's fallback does not
    // write. Regular calls write straight into the caller's record.
    TrajPositionOutputParameters* WorkOutput;
    TrajGenVelocity* FallbackGenerator;
    TrajVelocityInputParameters* FallbackInput;
    TrajVelocityOutputParameters* FallbackOutput;
    TrajVelocityFlags FallbackFlags;
    // The stop motion's braking generator (the fallback's) and its record.
    TrajGenMath::StopMotionBrake StopBrake;
    TrajGenMath::MotionPolynomials* Polynomials;
    // Per DOF the segments of Polynomials in powers of the absolute time, in
    // the caller's units (their coefficients stay the same from cycle to
    // cycle; only the end times move), computed once per trajectory:
    // valid where ExportedFor[i] is Plan.
    TrajSegment* ExportedSegments;
    // Polynomials and ExportedSegments are one of two sets. A new calculation
    // plans into the set that the deferred segments of WorkOutput do not come
    // from, so that those stay readable (for a failure's fallback) without
    // being written first.
    TrajGenMath::MotionPolynomials* PolynomialSets[2];
    TrajSegment* ExportedSets[2];
    unsigned int ActiveSet;
    unsigned int DeferredSet;  // the set the deferred segments come from
    // Number of the current trajectory: counts the new calculations from 1 on
    // (0 marks nothing computed).
    std::uint64_t Plan;
    TrajVector<std::uint64_t>* ExportedFor;
    // Per DOF the position-extremum candidates of Polynomials' segments,
    // collected once per trajectory: valid where CandidatesFor[i] is Plan.
    TrajGenMath::ExtremumCandidates* Candidates;
    TrajVector<std::uint64_t>* CandidatesFor;
    TrajGenMath::MovingAverageFilter* OverrideFilter;
};

// There is one list: every covered DOF in order (worked off from the end).
inline void TrajGenPosition::DistributePass(const std::uint32_t& pass, const TrajVector<bool>& covered) {
    std::uint32_t* const list = WorkPlan->Lists[0];
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (covered[i]) {
            list[n++] = i;
        }
    }
    WorkPlan->ListLength[0] = n;
    WorkPlan->Pass = pass;
    WorkPlan->ListsInUse = (n < 1u) ? n : 1u;
    WorkPlan->PassCount = 0;
}

template <TrajGenPosition::PerDOFFunction function>
inline void TrajGenPosition::WorkOffPass() {
    while (WorkPlan->ListLength[0] > 0) {
        --WorkPlan->ListLength[0];
        const unsigned int dof = WorkPlan->Lists[0][WorkPlan->ListLength[0]];
        function(this, dof);
    }
    ++WorkPlan->PassCount;
}
