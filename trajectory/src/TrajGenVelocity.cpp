/*
 * Velocity-based generator, run once per cycle. Advance compares the new input against
 * PreviousInput and against the last commanded state in WorkOutput, runs the override filter, and
 * on any change re-plans from the working copy of the input. GetNextStateOfMotion then evaluates
 * the plan into the caller's record: states, remaining times, position extremes, the limit check
 * and an optional stop motion. KeepOutput then keeps what the next call compares against.
 * GetPositionsAtTargetVelocity plans the same way but fills only WorkOutput. It can leave the
 * plan, the states (StatesDeferred) and the segments (WorkSegmentsDeferred) to be produced later
 * by SettleState and SettleWorkSegments. LastResult carries over between calls: it forces a new
 * calculation and gates GetNextStateOfMotionAtTime.
 */
#include "TrajGenVelocity.h"

#include "TrajGenMovingAverageFilter.h"
#include "TrajGenPolynomial.h"

#include <cmath>

namespace {

// Accepting form: NaN is never a valid override.
bool OverrideInRange(const double& value) { return value >= 0.0 && value <= 10.0; }

// Accepting form of "the value did not change by more than 1e-8": a NaN
// difference counts as a change.
bool Unchanged(const double& a, const double& b) { return std::fabs(a - b) <= 1e-8; }

}  // namespace

// Every per-DOF vector has dofCount entries, and the per-extremum vectors have 2 * dofCount
// entries, one row for the minimum and one for the maximum of each DOF. Candidates holds
// MaxSegments entries per DOF and Chain holds ChainCapacity entries per DOF. LastResult starts at
// -1, which is none of 0, 1 or -108, so the first call always recalculates.
TrajGenVelocity::TrajGenVelocity(const unsigned int& dofCount, const double& cycleTime, const bool& noStopGenerator,
                                 const double& maxOverrideFilterTime)
    : PhaseSyncActive(false),
      NoSynchronization(false),
      ExtremaWanted(false),
      OwnsStopGenerator(false),
      WorkSegmentsDeferred(false),
      LastResult(-1),
      DOFCount(dofCount),
      SlowestDOFIndex(0),
      CycleTime(cycleTime),
      SyncTime(0.0),
      TrajectoryTime(0.0),
      CurrentOverride(1.0),
      PreviousOverride(1.0),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      DeferredCycleStart(0.0),
      PreviousFlags(),
      PhaseSyncSelection(dofCount),
      StopMotionDOFs(dofCount),
      ProfileType(dofCount),
      ExecTimes(dofCount),
      ReferenceDirection(dofCount),
      AccelerationDirection(dofCount),
      VelocityDirection(dofCount),
      TargetVelocityDirection(dofCount),
      PhaseSyncMaxJerk(dofCount),
      PhaseSyncMaxAcc(dofCount),
      BrakeAllowance(2 * dofCount),
      ZeroVelocity(dofCount),
      DeferredFirst(dofCount),
      ExtremumTimes(2 * dofCount),
      PendingRows(2 * dofCount),
      RowSource(2 * dofCount),
      LeaderRows(2 * dofCount),
      LeaderTimes(2 * dofCount),
      LeaderPos(2 * dofCount),
      LeaderVel(2 * dofCount),
      LeaderAcc(2 * dofCount),
      CandidatesValid(dofCount),
      Candidates(new TrajGenMath::ExtremumCandidates[static_cast<std::size_t>(dofCount) *
                                                     TrajGenMath::MotionPolynomials::MaxSegments]()),
      KeptRowsRecord(nullptr),
      KeptRowsOverride(0.0),
      KeptRowTimes(2 * dofCount),
      KeptSegmentsRecord(nullptr),
      KeptFirstSegment(dofCount),
      PreviousInput(dofCount),
      WorkInput(dofCount),
      StopInput(dofCount),
      WorkOutput(dofCount),
      StopOutput(dofCount),
      StopGenerator(nullptr),
      Polynomials(nullptr),
      OverrideFilter(nullptr),
      PlanDeferred(false),
      StatesDeferred(false),
      ChainTime(0.0),
      ChainFactor(1.0),
      ChainCount(dofCount),
      ChainSegment(dofCount),
      Chain(new TrajGenMath::SegmentStart[static_cast<std::size_t>(dofCount) * ChainCapacity]()) {
    PreviousFlags.SyncBehave = 3;
    PreviousFlags.LimitsBehave = 0;
    PreviousFlags.CalcExtrema = true;
    OverrideFilter = new TrajGenMath::MovingAverageFilter(cycleTime, maxOverrideFilterTime, 1.0, 1.0);
    // The nested generator is built with noStopGenerator set, so it has no stop generator of its
    // own and the nesting ends after one level. Only a generator that built one deletes it.
    if (!noStopGenerator) {
        StopGenerator = new TrajGenVelocity(dofCount, cycleTime, true, maxOverrideFilterTime);
        OwnsStopGenerator = true;
    }
    // StopBrake points at members of this object: the nested generator, its input and output
    // buffers, the zero-velocity vector and the braking selection.
    StopBrake.Generator = StopGenerator;
    StopBrake.Input = &StopInput;
    StopBrake.Output = &StopOutput;
    StopBrake.ZeroVelocity = &ZeroVelocity;
    StopBrake.StopDOFs = &StopMotionDOFs;
    StopBrake.SlowestAmong = TrajGenMath::StopMotionSlowest::BrakingDOFs;
    Polynomials = new TrajGenMath::MotionPolynomials[dofCount];
}

TrajGenVelocity::~TrajGenVelocity() {
    delete[] Candidates;
    delete[] Chain;
    if (OwnsStopGenerator) {
        delete StopGenerator;
    }
    StopGenerator = nullptr;
    delete OverrideFilter;
    OverrideFilter = nullptr;
    delete[] Polynomials;
    Polynomials = nullptr;
}

// Accepts an override in [0, 10] and a transition time in [0, MaxOverrideFilterTime]; NaN fails
// either test and returns -109. On success the filter restarts at the value and returns 2.
// CurrentOverride and PreviousOverride are both set, so the next new calculation scales its states
// back by this value.
int TrajGenVelocity::SetupOverrideFilter(const double& value, const double& transitionTime) {
    if (!(OverrideInRange(value) && transitionTime >= 0.0 && transitionTime <= MaxOverrideFilterTime)) {
        return -109;
    }
    OverrideFilter->ResetFilter(value, transitionTime);
    CurrentOverride = value;
    PreviousOverride = value;
    return 2;
}

// Writes the one-cycle fallback into WorkOutput. StatesDeferred is cleared so that a later
// SettleState cannot overwrite the fallback states with deferred chain states.
int TrajGenVelocity::FailWithFallback(const int& result, const TrajVelocityInputParameters& input) {
    FallBackStrategy(input, &WorkOutput);
    StatesDeferred = false;
    LastResult = result;
    return result;
}

void TrajGenVelocity::SettleWorkSegments() {
    if (!WorkSegmentsDeferred) {
        return;
    }
    WorkSegmentsDeferred = false;
    // Each DOF's deferred segments are exported starting at polynomial segment DeferredFirst[i].
    // Their times are relative to the cycle start recorded when they were deferred, not to the
    // current one.
    MaterializePlan();
    // A new plan rewrites the polynomials only after its last failure test
    // (a failure before it has reset no more than their counts), and a call
    // that gets that far writes its own segments or defers them anew: so
    // the deferred segments can always be written from the polynomials.
    TrajSegments& segments = *WorkOutput.Segments;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        const int count = segments.SegmentCount[i];
        const TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        const unsigned int first = static_cast<unsigned int>(DeferredFirst[i]);
        for (int s = 0; s < count; ++s) {
            poly.ExportSegment(first + static_cast<unsigned int>(s), DeferredCycleStart, &segments.SegmentData[i][s]);
        }
    }
}

// Copies what later calls read: states, override and the new-calculation flag. Segments written by
// the stop motion are copied whole. Otherwise only the counts are kept, and the output is treated
// as holding each DOF's last count polynomial segments. For example, ValidSegments 5 and count 3
// give a first segment of 2. The segments themselves are written only when SettleWorkSegments
// runs.
void TrajGenVelocity::KeepOutput(const TrajVelocityOutputParameters& output, const bool& foreignSegments) {
    TrajVelocityOutputParameters& w = WorkOutput;
    w.NewCalculation = output.NewCalculation;
    w.AppliedOverride = output.AppliedOverride;
    *w.NewPos = *output.NewPos;
    *w.NewVel = *output.NewVel;
    *w.NewAcc = *output.NewAcc;
    if (foreignSegments) {
        *w.Segments = *output.Segments;
        WorkSegmentsDeferred = false;
        return;
    }
    for (unsigned int i = 0; i < DOFCount; ++i) {
        const int count = output.Segments->SegmentCount[i];
        w.Segments->SegmentCount[i] = count;
        DeferredFirst[i] = static_cast<int>(Polynomials[i].ValidSegments) - count;
    }
    WorkSegmentsDeferred = true;
    DeferredCycleStart = CycleStartTime();
}

// Outputs are scaled by the applied override k (velocity by k, acceleration by k²), so a new
// calculation divides them back into trajectory units. For example, with k = 0.5 a velocity of 1
// becomes 2 and an acceleration of 1 becomes 4.
void TrajGenVelocity::Override_ScaleInputValuesBackToNormal() {
    const double k = PreviousOverride;
    if (k == 1.0) {
        return;  // scaling by 1 leaves every value as it is
    }
    TrajVector<bool>& sel = *WorkInput.Selection;
    TrajVector<double>& vel = *WorkInput.CurrentVel;
    TrajVector<double>& acc = *WorkInput.CurrentAcc;
    if (k > 1e-7) {
        const double inverse = 1.0 / k;
        const double inverseSquared = 1.0 / (k * k);
        for (unsigned int i = 0; i < DOFCount; ++i) {
            if (sel[i]) {
                vel[i] *= inverse;
                acc[i] *= inverseSquared;
            }
        }
    } else {
        // A generator that stood still restarts from rest.
        for (unsigned int i = 0; i < DOFCount; ++i) {
            if (sel[i]) {
                vel[i] = 0.0;
                acc[i] = 0.0;
            }
        }
    }
}

// What the generator reads of an input, in one pass: the working copy
// (selection, states, limits, target velocities) and what the next change
// detection compares (selection, limits, target velocities). Position limits
// are read from the caller's input.
void TrajGenVelocity::KeepInput(const TrajVelocityInputParameters& input) {
    const bool* sel = input.Selection->Elements;
    const double* p = input.CurrentPos->Elements;
    const double* v = input.CurrentVel->Elements;
    const double* a = input.CurrentAcc->Elements;
    const double* A = input.MaxAcc->Elements;
    const double* J = input.MaxJerk->Elements;
    const double* VT = input.DestVel->Elements;
    bool* const workSel = WorkInput.Selection->Elements;
    double* const workP = WorkInput.CurrentPos->Elements;
    double* const workV = WorkInput.CurrentVel->Elements;
    double* const workA = WorkInput.CurrentAcc->Elements;
    double* const workMaxA = WorkInput.MaxAcc->Elements;
    double* const workMaxJ = WorkInput.MaxJerk->Elements;
    double* const workVT = WorkInput.DestVel->Elements;
    bool* const previousSel = PreviousInput.Selection->Elements;
    double* const previousMaxA = PreviousInput.MaxAcc->Elements;
    double* const previousMaxJ = PreviousInput.MaxJerk->Elements;
    double* const previousVT = PreviousInput.DestVel->Elements;
    const std::uint32_t n = DOFCount;
    for (std::uint32_t i = 0; i < n; ++i) {
        workSel[i] = previousSel[i] = sel[i];
        workP[i] = p[i];
        workV[i] = v[i];
        workA[i] = a[i];
        workMaxA[i] = previousMaxA[i] = A[i];
        workMaxJ[i] = previousMaxJ[i] = J[i];
        workVT[i] = previousVT[i] = VT[i];
    }
    // These two values go only into the working copy: change detection never compares them.
    WorkInput.MinimumSynchronizationTime = input.MinimumSynchronizationTime;
    WorkInput.OverrideValue = input.OverrideValue;
}

// This is the planning step shared by both public calls. It returns 0 and sets *newCalculationOut
// on success. Any failure leaves the fallback in WorkOutput, sets LastResult and returns the
// negative code without writing *newCalculationOut.
int TrajGenVelocity::Advance(const TrajVelocityInputParameters& input, const TrajVelocityFlags& flags,
                             bool* newCalculationOut, const bool& deferPlan) {
    // A recorded plan stays recorded only through braking checks without
    // synchronization: everything else reads (or, failing, keeps) the
    // polynomials.
    const bool record = deferPlan && flags.SyncBehave == 3;
    if (!record) {
        MaterializePlan();
    }
    // An invalid override fails before any flag, input copy or filter state is changed.
    if (!OverrideInRange(input.OverrideValue)) {
        return FailWithFallback(-109, input);
    }

    ExtremaWanted = flags.CalcExtrema;
    // A change of flags, or a last result other than 0, 1 or -108, forces a recalculation. The
    // loop below then stops at the first DOF that differs.
    bool newCalculation = flags.SyncBehave != PreviousFlags.SyncBehave ||
                          flags.LimitsBehave != PreviousFlags.LimitsBehave ||
                          flags.CalcExtrema != PreviousFlags.CalcExtrema ||
                          !(LastResult == 0 || LastResult == 1 || LastResult == -108);
    {
        const TrajVector<bool>& sel = *input.Selection;
        const TrajVector<bool>& prevSel = *PreviousInput.Selection;
        for (unsigned int i = 0; i < DOFCount && !newCalculation; ++i) {
            if (sel[i] != prevSel[i]) {
                newCalculation = true;
            } else if (sel[i]) {
                // Deferred chain states are first written into WorkOutput, because the comparison
                // reads them. Current states are compared with the last commanded output, and
                // limits and target velocities with the previous input, all with an absolute
                // tolerance of 1e-8.
                SettleState(i);
                newCalculation = !(Unchanged((*input.CurrentVel)[i], (*WorkOutput.NewVel)[i]) &&
                                   Unchanged((*input.CurrentAcc)[i], (*WorkOutput.NewAcc)[i]) &&
                                   Unchanged((*input.MaxJerk)[i], (*PreviousInput.MaxJerk)[i]) &&
                                   Unchanged((*input.MaxAcc)[i], (*PreviousInput.MaxAcc)[i]) &&
                                   Unchanged((*input.DestVel)[i], (*PreviousInput.DestVel)[i]) &&
                                   Unchanged((*input.CurrentPos)[i], (*WorkOutput.NewPos)[i]));
            }
        }
    }

    // The filter runs on every call, with or without a recalculation, so CurrentOverride follows
    // the requested override cycle by cycle.
    OverrideFilter->ComputeFilter(input.OverrideValue, &CurrentOverride, &WorkOutput.OverrideFilterActive);

    // Must come after the comparison, because it overwrites PreviousInput.
    KeepInput(input);
    PreviousFlags = flags;
    if (!newCalculation) {
        // Trajectory time advances by one cycle scaled by the override. With CycleTime 0.001 and
        // override 0.5 it advances by 0.0005 per call. A new plan's clock restarts at that
        // one-cycle step.
        TrajectoryTime += CycleTime * CurrentOverride;
    } else {
        TrajectoryTime = CycleTime * CurrentOverride;
        SyncTime = 0.0;
        // Everything cached for the old plan is invalidated: the stop-motion allowance, the
        // braking selection, the extremum candidates and the records kept for reuse.
        StopBrake.SetAllowance(nullptr);
        for (unsigned int i = 0; i < DOFCount; ++i) {
            StopMotionDOFs[i] = false;
            CandidatesValid[i] = false;
        }
        DropKeptRecords();

        // This works on the working copy just filled by KeepInput and uses the override applied to
        // the previous output.
        Override_ScaleInputValuesBackToNormal();

        // Phase synchronization is tried for SyncBehave 0 and 2, and may be switched off by
        // ComputePhaseSynchronizationParameters.
        PhaseSyncActive = (flags.SyncBehave == 0 || flags.SyncBehave == 2);
        const TrajVector<bool>& sel = *WorkInput.Selection;
        // Limits that are not positive, infinite limits, ratios beyond the
        // generator's range or a minimum synchronization time beyond "never"
        // (NaN states, infinite times): refused like any other invalid input.
        if (!input.CheckForValidity()) {
            return FailWithFallback(-100, input);
        }

        // SyncTime is the largest execution time among the selected DOFs, raised to the minimum
        // synchronization time unless SyncBehave is 3. For example, times 1.2 and 0.8 with a
        // minimum of 2 give SyncTime 2 and slowest DOF 0. If no selected time is above zero,
        // SlowestDOFIndex keeps its old value.
        NoSynchronization = (flags.SyncBehave == 3);
        CalculateExecutionTimes();
        double greatest = 0.0;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            if (sel[i] && ExecTimes[i] > greatest) {
                greatest = ExecTimes[i];
                SlowestDOFIndex = i;
            }
        }
        SyncTime = greatest;
        if (flags.SyncBehave != 3 && input.MinimumSynchronizationTime > SyncTime) {
            SyncTime = input.MinimumSynchronizationTime;
        }

        if (PhaseSyncActive) {
            ComputePhaseSynchronizationParameters();
            // When phase synchronization is not possible, SyncBehave 2 fails here, while
            // SyncBehave 0 continues with time synchronization below.
            if (!PhaseSyncActive && flags.SyncBehave == 2) {
                return FailWithFallback(input.CheckForValidity() ? -104 : -100, input);
            }
        }

        // SyncBehave 1, and SyncBehave 0 without phase synchronization, are time-synchronized. A
        // deferred plan with SyncBehave 3 only records its profiles. Everything else is computed
        // without synchronization or with phase synchronization.
        if (flags.SyncBehave == 1 || (flags.SyncBehave == 0 && !PhaseSyncActive)) {
            ComputeTimeSynchronizedTrajectoryParameters();
        } else if (record) {
            RecordUnsynchronizedProfiles();
        } else {
            ComputeNonOrPhaseSynchronizedTrajectoryParameters();
        }
    }

    *newCalculationOut = newCalculation;
    return 0;
}

// -105 without an output record, -103 where a record's DOF count is not
// the generator's (that one is written into the output); 0 otherwise.
int TrajGenVelocity::RefuseCall(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output) {
    if (output == nullptr) {
        LastResult = -105;
        return -105;
    }
    // Both the input's and the output's DOF counts must equal the generator's.
    if (input.DOFCount != DOFCount || output->DOFCount != DOFCount) {
        LastResult = -103;
        output->Result = -103;
        return -103;
    }
    return 0;
}

int TrajGenVelocity::GetNextStateOfMotion(const TrajVelocityInputParameters& input,
                                          TrajVelocityOutputParameters* output, const TrajVelocityFlags& flags) {
    if (const int refused = RefuseCall(input, output)) return refused;
    bool newCalculation = false;
    const int failure = Advance(input, flags, &newCalculation, false);
    // On failure, cached records no longer match, deferred segments are written out, and the
    // caller gets the whole fallback held in WorkOutput.
    if (failure != 0) {
        DropKeptRecords();
        SettleWorkSegments();
        *output = WorkOutput;
        output->Result = failure;
        return failure;
    }

    // From here on the call writes straight into the caller's record;
    // KeepOutput then keeps what later calls read of it.
    output->AppliedOverride = CurrentOverride;
    output->OverrideFilterActive = WorkOutput.OverrideFilterActive;
    // The override applied to this output is the one the next new calculation divides out.
    PreviousOverride = CurrentOverride;
    output->NewCalculation = newCalculation;

    // Returns 1 when every selected DOF has reached its last segment, and 0 otherwise.
    LastResult = ComputeAndSetOutputParameters(TrajectoryTime, CurrentOverride, output);
    output->PhaseSynchronized = PhaseSyncActive;
    output->SlowestDOF = SlowestDOFIndex;

    {
        const TrajVector<bool>& sel = *WorkInput.Selection;
        TrajVector<double>& execOut = *output->ExecutionTimes;
        // An override of 1e-7 or less, or NaN, counts as standing still: remaining times are
        // reported as 1e100.
        const bool standstill = !(CurrentOverride > 1e-7);
        if (!NoSynchronization) {
            double remaining = 1e100;
            if (!standstill) {
                // Remaining trajectory time is converted to real seconds. For example, SyncTime 2,
                // CycleStartTime() 1.5 and override 0.5 give 1 s.
                remaining = (SyncTime - CycleStartTime()) / CurrentOverride;
                if (remaining < 0.0) {
                    remaining = 0.0;
                }
            }
            output->RemainingTime = remaining;
            for (unsigned int i = 0; i < DOFCount; ++i) {
                execOut[i] = sel[i] ? remaining : 0.0;
            }
        } else {
            output->RemainingTime = 0.0;
            for (unsigned int i = 0; i < DOFCount; ++i) {
                if (!sel[i]) {
                    execOut[i] = 0.0;
                } else if (standstill) {
                    execOut[i] = 1e100;
                } else {
                    // Without synchronization each selected DOF reports its own execution time,
                    // converted the same way and clamped at zero.
                    const double remaining = (ExecTimes[i] - CycleStartTime()) / CurrentOverride;
                    execOut[i] = (remaining < 0.0) ? 0.0 : remaining;
                }
            }
        }
    }

    // The limit check reads the extremes, so they are computed whenever limits are checked, even
    // if the caller did not ask for them.
    if (ExtremaWanted || flags.LimitsBehave != 0) {
        CalculatePositionalExtrems(CycleStartTime(), CurrentOverride, output, true);
    }
    if (flags.LimitsBehave != 0) {
        const bool* const selected = input.Selection->Elements;
        const double* const lowest = output->MinPosExtrema->Elements;
        const double* const highest = output->MaxPosExtrema->Elements;
        const double* const lower = input.PositionMin->Elements;
        const double* const upper = input.PositionMax->Elements;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            // A limit counts as reached when an extreme touches or passes a bound. The result -108
            // does not by itself force a recalculation on the next call.
            if (selected[i] && (lowest[i] <= lower[i] || highest[i] >= upper[i])) {
                LastResult = -108;
                break;
            }
        }
    }
    bool stopMotion = false;
    // When the stop motion writes the output, that output's segments no longer come from this
    // generator's polynomials. The kept records are dropped, and KeepOutput copies the segments
    // whole.
    if (flags.LimitsBehave == 2 && PerformStopMotionIfNecessary(input, output)) {
        LastResult = -108;
        stopMotion = true;
        DropKeptRecords();
    }
    // Extremes computed only for the limit check are zeroed, so their rows can no longer be
    // reused.
    if (!ExtremaWanted) {
        SetPositionalExtremsToZero(output);
        KeptRowsRecord = nullptr;
    }

    output->Result = LastResult;
    KeepOutput(*output, stopMotion);
    return LastResult;
}

// Plans with deferral allowed and passes only PositionsAtTargetVelocity and Result to the caller.
// Everything else stays in WorkOutput for change detection and fallback. On failure the fallback's
// rest positions, which are the current positions, are returned.
int TrajGenVelocity::GetPositionsAtTargetVelocity(const TrajVelocityInputParameters& input,
                                                  TrajVelocityOutputParameters* output,
                                                  const TrajVelocityFlags& flags) {
    if (const int refused = RefuseCall(input, output)) return refused;
    bool newCalculation = false;
    const int failure = Advance(input, flags, &newCalculation, true);
    if (failure != 0) {
        *output->PositionsAtTargetVelocity = *WorkOutput.PositionsAtTargetVelocity;
        output->Result = failure;
        return failure;
    }
    // What the next call may read of WorkOutput: the commanded state (change
    // detection) and what a failure's fallback leaves in place.
    WorkOutput.AppliedOverride = CurrentOverride;
    PreviousOverride = CurrentOverride;
    WorkOutput.NewCalculation = newCalculation;
    // With a deferred plan only the chain's segment indices and rest positions are computed, and
    // the states are left to SettleState. Otherwise the states go into WorkOutput with segment
    // counts only, and the first exported segment per DOF is recorded.
    if (PlanDeferred) {
        LastResult = ComputeChainStates(TrajectoryTime, CurrentOverride);
    } else {
        LastResult = ComputeStates(TrajectoryTime, CurrentOverride, &WorkOutput);
        for (unsigned int i = 0; i < DOFCount; ++i) {
            DeferredFirst[i] =
                static_cast<int>(Polynomials[i].ValidSegments) - WorkOutput.Segments->SegmentCount[i];
        }
    }
    // Both branches defer the segments themselves until SettleWorkSegments writes them.
    WorkSegmentsDeferred = true;
    DeferredCycleStart = CycleStartTime();
    *output->PositionsAtTargetVelocity = *WorkOutput.PositionsAtTargetVelocity;
    output->Result = LastResult;
    return LastResult;
}

// Evaluates the current plan t trajectory seconds after the cycle start, with no override scaling.
// This is allowed only after a result of 0 or 1. A negative or NaN t, or an evaluation time beyond
// 1e10, gives -107.
int TrajGenVelocity::GetNextStateOfMotionAtTime(const double& t, TrajVelocityOutputParameters* output) const {
    if (output == nullptr) {
        return -105;
    }
    if (!(LastResult == 0 || LastResult == 1)) {
        output->Result = LastResult;
        return LastResult;
    }
    const double tau = CycleStartTime() + t;
    if (!(t >= 0.0 && tau <= 1e10)) {
        output->Result = -107;
        return -107;
    }
    if (output->DOFCount != DOFCount) {
        output->Result = -103;
        return -103;
    }
    MaterializePlan();
    output->NewCalculation = false;
    // The extremes of the evaluation write the kept rows' times, whichever
    // record they fill: no record keeps its rows past an evaluation.
    KeptRowsRecord = nullptr;
    // The factor 1.0 leaves velocities and accelerations in trajectory units.
    const int r = ComputeAndSetOutputParameters(tau, 1.0, output);
    output->PhaseSynchronized = PhaseSyncActive;
    output->SlowestDOF = SlowestDOFIndex;

    const TrajVector<bool>& sel = *WorkInput.Selection;
    TrajVector<double>& execOut = *output->ExecutionTimes;
    if (!NoSynchronization) {
        // Unlike GetNextStateOfMotion, remaining times here are not divided by the override.
        double remaining = SyncTime - tau;
        if (remaining < 0.0) {
            remaining = 0.0;
        }
        output->RemainingTime = remaining;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            execOut[i] = sel[i] ? remaining : 0.0;
        }
    } else {
        output->RemainingTime = 0.0;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            const double remaining = ExecTimes[i] - tau;
            execOut[i] = (sel[i] && remaining > 0.0) ? remaining : 0.0;
        }
    }

    if (ExtremaWanted) {
        // With mayKeep false this record is not marked as kept, so a later cycle recomputes its
        // rows.
        CalculatePositionalExtrems(CycleStartTime(), 1.0, output, false);
    } else {
        SetPositionalExtremsToZero(output);
    }
    output->Result = r;
    return r;
}
