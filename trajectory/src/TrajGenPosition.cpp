// Position-based generator: construction, override set-up and the per-call flow.
#include "TrajGenPosition.h"
#include "TrajGenPositionStep3.h"

#include "TrajGenMovingAverageFilter.h"
#include "TrajGenPolynomial.h"
#include "TrajGenProfiles.h"
#include "TrajGenVelocity.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {
const double ChangeTolerance = 1e-8;
const double StandstillOverride = 1e-7;
const double Never = 1e100;

template <typename T>
TrajVector<T>* NewVector(const unsigned int& n) {
    return new TrajVector<T>(n);
}

template <typename T>
void DeleteVector(TrajVector<T>*& v) {
    delete v;
    v = nullptr;
}

}  // namespace

TrajGenPosition::TrajGenPosition(const unsigned int& dofCount, const double& cycleTime, const unsigned int&,
                                 const double& maxOverrideFilterTime)
    : PhaseSyncActive(false),
      ScalingActive(false),
      NoSynchronization(false),
      ExtremaWanted(false),
      SingleDOF(false),
      IntervalsComputed(false),
      IntervalsSkipped(false),
      SyncTimeRaised(false),
      PhasePlanRefused(false),
      IntervalPassFailed(false),
      WorkSegmentsDeferred(false),
      ZeroExtremaRecord(nullptr),
      KeptRowsRecord(nullptr),
      KeptRowsPlan(0),
      KeptRowsOverride(0.0),
      KeptSegmentsRecord(nullptr),
      KeptSegmentsPlan(0),
      LastResult(-1),
      DOFCount(dofCount),
      ReferenceDOF(0),
      SelectedCount(0),
      ActiveCount(0),
      CycleTime(cycleTime),
      SyncTime(0.0),
      DeferredCycleStart(0.0),
      TrajectoryTime(0.0),
      CurrentOverride(1.0),
      PreviousOverride(1.0),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      Flags(),
      PreviousFlags() {
    const unsigned int n = dofCount;
    DOFFailed = NewVector<bool>(n);
    ActiveSelection = NewVector<bool>(n);
    StopMotionDOFs = NewVector<bool>(n);
    ConstantVelocityDOFs = NewVector<bool>(n);
    MinTimeProfiles = NewVector<int>(n);
    IntervalProfiles = NewVector<int>(n);
    IntervalPending = NewVector<bool>(n);
    IntervalRound = NewVector<bool>(n);
    TargetAtCalculation = NewVector<double>(n);
    MinTimes = NewVector<double>(n);
    UnwidenedMinTimes = NewVector<double>(n);
    NegLinSearches = (n > 1) ? new TrajGenMath::Step1NegLinSearches[n]() : nullptr;
    ProfileVariables = NewVector<double>(n);
    InoperativeBegin = NewVector<double>(n);
    InoperativeEnd = NewVector<double>(n);
    PhaseDirection = NewVector<double>(n);
    PhasePos = NewVector<double>(n);
    PhaseDestPos = NewVector<double>(n);
    PhaseDelta = NewVector<double>(n);
    PhaseVel = NewVector<double>(n);
    PhaseAcc = NewVector<double>(n);
    PhaseDestVel = NewVector<double>(n);
    PhaseMaxVel = NewVector<double>(n);
    PhaseMaxAcc = NewVector<double>(n);
    PhaseMaxJerk = NewVector<double>(n);
    PhaseTimes = NewVector<double>(n);
    PhaseScaledCopies = NewVector<bool>(n);
    PhasePulseDOFs = NewVector<bool>(n);
    PhaseReference = NewVector<double>(n);
    SortedBounds = NewVector<double>(2 * n);
    ScaleFactors = NewVector<double>(n);
    BrakeAllowance = NewVector<double>(2 * n);
    ZeroVelocity = NewVector<double>(n);
    ExtremumTimes = NewVector<double>(2 * n);
    KeptRowTimes = NewVector<double>(2 * n);
    KeptRowTargets = NewVector<double>(n);
    KeptFirstSegment = NewVector<std::uint32_t>(n);
    Plan = 1;
    ExportedFor = NewVector<std::uint64_t>(n);
    CandidatesFor = NewVector<std::uint64_t>(n);
    Candidates = new TrajGenMath::ExtremumCandidates[static_cast<std::size_t>(n) *
                                                     TrajGenMath::MotionPolynomials::MaxSegments]();
    for (unsigned int set = 0; set < 2; ++set) {
        ExportedSets[set] = new TrajSegment[static_cast<std::size_t>(n) * TrajSegments::MaxSegments]();
        PolynomialSets[set] = new TrajGenMath::MotionPolynomials[n];
        if (n > 0) {
            std::memset(static_cast<void*>(PolynomialSets[set]), 0, sizeof(TrajGenMath::MotionPolynomials) * n);
        }
    }
    ActiveSet = 0;
    DeferredSet = 0;
    ExportedSegments = ExportedSets[0];
    Polynomials = PolynomialSets[0];

    PreviousInput = new TrajPositionInputParameters(n);
    ConditionedInput = new TrajPositionInputParameters(n);
    WorkInput = ConditionedInput;
    WorkOutput = new TrajPositionOutputParameters(n);
    WorkOutput->TargetOvershoot = false;
    FallbackInput = new TrajVelocityInputParameters(n);
    FallbackOutput = new TrajVelocityOutputParameters(n);

    const double initialTransition = 1.0;
    const double initialValue = 1.0;
    OverrideFilter = new TrajGenMath::MovingAverageFilter(CycleTime, MaxOverrideFilterTime, initialTransition,
                                                          initialValue);
    const bool nested = false;
    FallbackGenerator = new TrajGenVelocity(n, CycleTime, nested, MaxOverrideFilterTime);
    StopBrake.Generator = FallbackGenerator;
    StopBrake.Input = FallbackInput;
    StopBrake.Output = FallbackOutput;
    StopBrake.ZeroVelocity = ZeroVelocity;
    StopBrake.StopDOFs = StopMotionDOFs;
    StopBrake.SlowestAmong = TrajGenMath::StopMotionSlowest::SelectedDOFs;
    for (unsigned int i = 0; i < n; ++i) {
        (*ZeroVelocity)[i] = 0.0;
    }

    WorkPlan = new WorkPlanData;
    WorkPlan->ListCount = 1;
    WorkPlan->ListCapacity = n + 1;
    WorkPlan->Pass = 0;
    WorkPlan->DOFCount = n;
    WorkPlan->ListsInUse = 0;
    WorkPlan->PassCount = 0;
    WorkPlan->ListLength = new std::uint32_t[WorkPlan->ListCount];
    WorkPlan->Lists = new std::uint32_t*[WorkPlan->ListCount];
    for (std::uint32_t l = 0; l < WorkPlan->ListCount; ++l) {
        WorkPlan->ListLength[l] = 0;
        WorkPlan->Lists[l] = new std::uint32_t[WorkPlan->ListCapacity];
    }
}

TrajGenPosition::~TrajGenPosition() {
    for (std::uint32_t l = 0; l < WorkPlan->ListCount; ++l) {
        delete[] WorkPlan->Lists[l];
    }
    delete[] WorkPlan->Lists;
    delete[] WorkPlan->ListLength;
    delete WorkPlan;
    WorkPlan = nullptr;

    delete FallbackGenerator;
    FallbackGenerator = nullptr;
    delete OverrideFilter;
    OverrideFilter = nullptr;
    for (unsigned int set = 0; set < 2; ++set) {
        delete[] PolynomialSets[set];
        PolynomialSets[set] = nullptr;
        delete[] ExportedSets[set];
        ExportedSets[set] = nullptr;
    }
    Polynomials = nullptr;
    ExportedSegments = nullptr;
    delete FallbackOutput;
    FallbackOutput = nullptr;
    delete FallbackInput;
    FallbackInput = nullptr;
    delete WorkOutput;
    WorkOutput = nullptr;
    WorkInput = nullptr;
    delete ConditionedInput;
    ConditionedInput = nullptr;
    delete PreviousInput;
    PreviousInput = nullptr;

    DeleteVector(DOFFailed);
    DeleteVector(ActiveSelection);
    DeleteVector(StopMotionDOFs);
    DeleteVector(ConstantVelocityDOFs);
    DeleteVector(MinTimeProfiles);
    DeleteVector(IntervalProfiles);
    DeleteVector(IntervalPending);
    DeleteVector(IntervalRound);
    DeleteVector(TargetAtCalculation);
    DeleteVector(MinTimes);
    DeleteVector(UnwidenedMinTimes);
    delete[] NegLinSearches;
    NegLinSearches = nullptr;
    DeleteVector(ProfileVariables);
    DeleteVector(InoperativeBegin);
    DeleteVector(InoperativeEnd);
    DeleteVector(PhaseDirection);
    DeleteVector(PhasePos);
    DeleteVector(PhaseDestPos);
    DeleteVector(PhaseDelta);
    DeleteVector(PhaseVel);
    DeleteVector(PhaseAcc);
    DeleteVector(PhaseDestVel);
    DeleteVector(PhaseMaxVel);
    DeleteVector(PhaseMaxAcc);
    DeleteVector(PhaseMaxJerk);
    DeleteVector(PhaseTimes);
    DeleteVector(PhaseScaledCopies);
    DeleteVector(PhasePulseDOFs);
    DeleteVector(PhaseReference);
    DeleteVector(SortedBounds);
    DeleteVector(ScaleFactors);
    DeleteVector(BrakeAllowance);
    DeleteVector(ZeroVelocity);
    DeleteVector(ExtremumTimes);
    DeleteVector(KeptRowTimes);
    DeleteVector(KeptRowTargets);
    DeleteVector(KeptFirstSegment);
    DeleteVector(ExportedFor);
    DeleteVector(CandidatesFor);
    delete[] Candidates;
    Candidates = nullptr;
}

int TrajGenPosition::SetupOverrideFilter(const double& overrideValue, const double& transitionTime) {
    // Accepting form: NaN values are refused as well.
    if (!(overrideValue >= 0.0 && overrideValue <= 10.0 && transitionTime >= 0.0 &&
          transitionTime <= MaxOverrideFilterTime)) {
        return -109;
    }
    OverrideFilter->ResetFilter(overrideValue, transitionTime);
    CurrentOverride = overrideValue;
    PreviousOverride = overrideValue;
    return 2;
}

// ---------------------------------------------------------------------------
// Per-call flow

int TrajGenPosition::Fail(const int& code, const TrajPositionInputParameters& input,
                          TrajPositionOutputParameters* output, const TrajPositionFlags& flags,
                          const bool& checkValidity) {
    // The fallback writes into WorkOutput, whose other fields keep the
    // previous call's values; its rows and segments go into the caller's
    // record.
    KeptRowsRecord = nullptr;
    KeptSegmentsRecord = nullptr;
    SettleWorkSegments();
    FallBackStrategy(input, WorkOutput, flags);
    int result = code;
    if (checkValidity && !input.CheckForValidity()) {
        result = -100;
    }
    LastResult = result;
    // Without CalcExtrema the fallback's extremes are zeros.
    CopyWorkOutputTo(output, !flags.CalcExtrema);
    output->Result = result;
    return result;
}

// Change detection. It walks the DOFs once: each DOF found unchanged is
// copied into PreviousInput right away, so that a call without a change has
// made its copy of the input on the way. A change ends the walk with
// PreviousInput half written; the new calculation copies what this walk
// compares after its checks, and after a failed check the next call is a new
// calculation whatever PreviousInput holds.
__attribute__((always_inline)) inline bool TrajGenPosition::IsNewCalculationNeeded(
    const TrajPositionInputParameters& input) {
    if (LastResult == 1 && Flags.FinBehave == 1) {
        return true;
    }
    if (Flags != PreviousFlags) {
        return true;
    }
    if (DOFCount == 0) {
        PreviousInput->MinimumSynchronizationTime = input.MinimumSynchronizationTime;
        PreviousInput->OverrideValue = input.OverrideValue;
        return !(LastResult == 0 || LastResult == 1 || LastResult == -108);
    }
    if (DOFCount == 1) {
        return IsSingleDOFChanged(input);
    }
    return IsAnyDOFChanged(input);
}

namespace {

// The bits of x: an exact comparison (0 and -0 differ, a NaN equals itself).
inline std::uint64_t BitsOf(const double& x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Whether every DOF's limits and target velocity are bit for bit those kept
// in previous (one pass without exits, over pairs of DOFs).
inline bool SameLimits(const TrajPositionInputParameters& input, const TrajPositionInputParameters& previous,
                       const std::uint32_t n) {
    const double* V = input.MaxVel->Elements;
    const double* A = input.MaxAcc->Elements;
    const double* J = input.MaxJerk->Elements;
    const double* VT = input.DestVel->Elements;
    const double* previousV = previous.MaxVel->Elements;
    const double* previousA = previous.MaxAcc->Elements;
    const double* previousJ = previous.MaxJerk->Elements;
    const double* previousVT = previous.DestVel->Elements;
    std::uint64_t differ = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        differ |= (BitsOf(V[i]) ^ BitsOf(previousV[i])) | (BitsOf(A[i]) ^ BitsOf(previousA[i])) |
                  (BitsOf(J[i]) ^ BitsOf(previousJ[i])) | (BitsOf(VT[i]) ^ BitsOf(previousVT[i]));
    }
    return differ == 0;
}

// The change detection's walk over every field within the tolerance, each
// DOF found unchanged kept in previous (true: a change).
__attribute__((noinline)) bool AnyFieldChanged(const TrajPositionInputParameters& input,
                                               TrajPositionInputParameters& previous,
                                               const TrajPositionOutputParameters& commanded, const std::uint32_t n) {
    // The first DOF is compared before the walk loads the arrays of every
    // field, and stops at its first change: a new calculation mostly shows
    // there already.
    if (input.Selection->Elements[0] != previous.Selection->Elements[0]) {
        return true;
    }
    if (input.Selection->Elements[0]) {
        const double moved = (input.DestPos->Elements[0] - input.CurrentPos->Elements[0]) -
                             (previous.DestPos->Elements[0] - commanded.NewPos->Elements[0]);
        if (!(std::fabs(input.CurrentVel->Elements[0] - commanded.NewVel->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(input.CurrentAcc->Elements[0] - commanded.NewAcc->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(input.MaxJerk->Elements[0] - previous.MaxJerk->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(input.MaxAcc->Elements[0] - previous.MaxAcc->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(input.MaxVel->Elements[0] - previous.MaxVel->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(input.DestVel->Elements[0] - previous.DestVel->Elements[0]) <= ChangeTolerance) ||
            !(std::fabs(moved) <= ChangeTolerance)) {
            return true;
        }
    }
    const bool* sel = input.Selection->Elements;
    const double* p = input.CurrentPos->Elements;
    const double* v = input.CurrentVel->Elements;
    const double* a = input.CurrentAcc->Elements;
    const double* V = input.MaxVel->Elements;
    const double* A = input.MaxAcc->Elements;
    const double* J = input.MaxJerk->Elements;
    const double* PT = input.DestPos->Elements;
    const double* VT = input.DestVel->Elements;
    const bool* previousSel = previous.Selection->Elements;
    double* const previousP = previous.CurrentPos->Elements;
    double* const previousv = previous.CurrentVel->Elements;
    double* const previousa = previous.CurrentAcc->Elements;
    double* const previousV = previous.MaxVel->Elements;
    double* const previousA = previous.MaxAcc->Elements;
    double* const previousJ = previous.MaxJerk->Elements;
    double* const previousPT = previous.DestPos->Elements;
    double* const previousVT = previous.DestVel->Elements;
    const double* commandedP = commanded.NewPos->Elements;
    const double* commandedV = commanded.NewVel->Elements;
    const double* commandedA = commanded.NewAcc->Elements;
    const auto keep = [&](const std::uint32_t i) {
        previousP[i] = p[i];
        previousv[i] = v[i];
        previousa[i] = a[i];
        previousV[i] = V[i];
        previousA[i] = A[i];
        previousJ[i] = J[i];
        previousPT[i] = PT[i];
        previousVT[i] = VT[i];
    };
    keep(0);
    for (std::uint32_t i = 1; i < n; ++i) {
        if (sel[i] != previousSel[i]) {
            return true;
        }
        if (sel[i]) {
            const double moved = (PT[i] - p[i]) - (previousPT[i] - commandedP[i]);
            // Accepting form: a value that became NaN counts as a change, so
            // that the new calculation refuses it instead of continuing with
            // it. All seven are tested (no early exit): the result is the same.
            const bool unchanged = (std::fabs(v[i] - commandedV[i]) <= ChangeTolerance) &
                                   (std::fabs(a[i] - commandedA[i]) <= ChangeTolerance) &
                                   (std::fabs(J[i] - previousJ[i]) <= ChangeTolerance) &
                                   (std::fabs(A[i] - previousA[i]) <= ChangeTolerance) &
                                   (std::fabs(V[i] - previousV[i]) <= ChangeTolerance) &
                                   (std::fabs(VT[i] - previousVT[i]) <= ChangeTolerance) &
                                   (std::fabs(moved) <= ChangeTolerance);
            if (!unchanged) {
                return true;
            }
        }
        keep(i);
    }
    return false;
}


}  // namespace

// Change detection of several DOFs, out of line: the walk holds many arrays
// at once, which the regular call's registers would pay for. A selected DOF's
// kept limits and target velocity are finite (they passed the validity check
// of the calculation, or lie within the tolerance of values that did), so
// where the input's are the same bits they are unchanged and need no copy:
// the walk then compares and keeps only the states and targets. Otherwise
// the walk over every field decides.
__attribute__((noinline)) bool TrajGenPosition::IsAnyDOFChanged(const TrajPositionInputParameters& input) {
    const std::uint32_t n = DOFCount;
    const bool* sel = input.Selection->Elements;
    const double* p = input.CurrentPos->Elements;
    const double* v = input.CurrentVel->Elements;
    const double* a = input.CurrentAcc->Elements;
    const double* PT = input.DestPos->Elements;
    TrajPositionInputParameters& previous = *PreviousInput;
    const bool* previousSel = previous.Selection->Elements;
    double* const previousP = previous.CurrentPos->Elements;
    double* const previousv = previous.CurrentVel->Elements;
    double* const previousa = previous.CurrentAcc->Elements;
    double* const previousPT = previous.DestPos->Elements;
    const double* commandedP = WorkOutput->NewPos->Elements;
    const double* commandedV = WorkOutput->NewVel->Elements;
    const double* commandedA = WorkOutput->NewAcc->Elements;
    // Accepting form: a value that became NaN counts as a change, so that the
    // new calculation refuses it instead of continuing with it. All three are
    // tested (no early exit): the result is the same.
    const auto unchanged = [&](const std::uint32_t i, const double& pi, const double& vi, const double& ai,
                               const double& PTi) {
        const double moved = (PTi - pi) - (previousPT[i] - commandedP[i]);
        return (std::fabs(vi - commandedV[i]) <= ChangeTolerance) &
               (std::fabs(ai - commandedA[i]) <= ChangeTolerance) & (std::fabs(moved) <= ChangeTolerance);
    };
    // The first DOF's state is compared before the limits: a new calculation
    // mostly shows there already.
    if (sel[0] != previousSel[0] || (sel[0] && !unchanged(0, p[0], v[0], a[0], PT[0]))) {
        return true;
    }
    if (!SameLimits(input, previous, n)) {
        if (AnyFieldChanged(input, previous, *WorkOutput, n)) {
            return true;
        }
    } else {
        // The states and targets kept, each value read once (the stores could
        // alias the input for the compiler).
        previousP[0] = p[0];
        previousv[0] = v[0];
        previousa[0] = a[0];
        previousPT[0] = PT[0];
        for (std::uint32_t i = 1; i < n; ++i) {
            const bool selected = sel[i];
            const double pi = p[i];
            const double vi = v[i];
            const double ai = a[i];
            const double PTi = PT[i];
            if (selected != previousSel[i] || (selected && !unchanged(i, pi, vi, ai, PTi))) {
                return true;
            }
            previousP[i] = pi;
            previousv[i] = vi;
            previousa[i] = ai;
            previousPT[i] = PTi;
        }
    }
    previous.MinimumSynchronizationTime = input.MinimumSynchronizationTime;
    previous.OverrideValue = input.OverrideValue;
    return !(LastResult == 0 || LastResult == 1 || LastResult == -108);
}

// Change detection of one DOF: the comparisons of the first DOF above, each
// value kept right where it is compared (few values held at once; a change
// leaves PreviousInput written, which the new calculation writes again).
__attribute__((always_inline)) inline bool TrajGenPosition::IsSingleDOFChanged(
    const TrajPositionInputParameters& input) {
    TrajPositionInputParameters& previous = *PreviousInput;
    const bool selected = input.Selection->Elements[0];
    if (selected != previous.Selection->Elements[0]) {
        return true;
    }
    // The value of `from` kept in `to`; true: within the tolerance of the one
    // kept before.
    const auto keepWithin = [](const TrajVector<double>* from, TrajVector<double>* to) {
        const double x = from->Elements[0];
        const double before = to->Elements[0];
        to->Elements[0] = x;
        return std::fabs(x - before) <= ChangeTolerance;
    };
    // Accepting form (NaN counts as a change). The velocity first: a new
    // calculation mostly shows there, and returns before anything is kept.
    const double v = input.CurrentVel->Elements[0];
    if (selected && !(std::fabs(v - WorkOutput->NewVel->Elements[0]) <= ChangeTolerance)) {
        return true;
    }
    previous.CurrentVel->Elements[0] = v;
    const double p = input.CurrentPos->Elements[0];
    const double PT = input.DestPos->Elements[0];
    const double moved = (PT - p) - (previous.DestPos->Elements[0] - WorkOutput->NewPos->Elements[0]);
    previous.CurrentPos->Elements[0] = p;
    previous.DestPos->Elements[0] = PT;
    // The others all tested, no early exit.
    bool unchanged = std::fabs(moved) <= ChangeTolerance;
    const double a = input.CurrentAcc->Elements[0];
    unchanged &= std::fabs(a - WorkOutput->NewAcc->Elements[0]) <= ChangeTolerance;
    previous.CurrentAcc->Elements[0] = a;
    unchanged &= keepWithin(input.MaxJerk, previous.MaxJerk);
    unchanged &= keepWithin(input.MaxAcc, previous.MaxAcc);
    unchanged &= keepWithin(input.MaxVel, previous.MaxVel);
    unchanged &= keepWithin(input.DestVel, previous.DestVel);
    if (selected && !unchanged) {
        return true;
    }
    previous.MinimumSynchronizationTime = input.MinimumSynchronizationTime;
    previous.OverrideValue = input.OverrideValue;
    return !(LastResult == 0 || LastResult == 1 || LastResult == -108);
}

// The factor that brings a selected DOF's limits into the generator's range:
// a limit below 1 is raised to 1, else a limit above 1e5 lowered to 1e5 (and
// raised again should that take another below 1). *scaled: a factor was set.
__attribute__((always_inline)) static inline double ScaleFactorOf(const double& J, const double& A, const double& V,
                                                                 bool* scaled) {
    double f = 1.0;
    if (J < 1.0 || A < 1.0 || V < 1.0) {
        if (J < 1.0) {
            f = 1.0 / J;
        } else if (A < 1.0) {
            f = 1.0 / A;
        } else {
            f = 1.0 / V;
        }
        *scaled = true;
    } else if (V > 1e5 || A > 1e5 || J > 1e5) {
        if (V > 1e5) {
            f = 1e5 / V;
        } else if (A > 1e5) {
            f = 1e5 / A;
        } else {
            f = 1e5 / J;
        }
        *scaled = true;
        if (J * f < 1.0) {
            f = f / (J * f);
        } else if (A * f < 1.0) {
            f = f / (A * f);
        } else if (V * f < 1.0) {
            f = f / (V * f);
        }
    }
    return f;
}

// The working input of a new calculation, in one pass over the DOFs: what
// the calculation reads of the input (ConditionedInput) and what the next
// change detection compares (PreviousInput); per selected DOF its scale
// factor, its values scaled by it and its state brought back to override 1;
// the targets at calculation; no DOF stops or goes on at constant velocity
// yet. A selected DOF's values are finite (validity
// check), so the factor 1 of an unscaled one leaves them as they are.
void TrajGenPosition::ConditionNewInput(const TrajPositionInputParameters& input) {
    const bool moving = PreviousOverride > StandstillOverride;
    const double k = moving ? 1.0 / PreviousOverride : 0.0;
    const bool* sel = input.Selection->Elements;
    const double* p = input.CurrentPos->Elements;
    const double* v = input.CurrentVel->Elements;
    const double* a = input.CurrentAcc->Elements;
    const double* V = input.MaxVel->Elements;
    const double* A = input.MaxAcc->Elements;
    const double* J = input.MaxJerk->Elements;
    const double* PT = input.DestPos->Elements;
    const double* VT = input.DestVel->Elements;
    TrajPositionInputParameters& to = *ConditionedInput;
    TrajPositionInputParameters& previous = *PreviousInput;
    bool* const toSel = to.Selection->Elements;
    double* const toP = to.CurrentPos->Elements;
    double* const toV = to.CurrentVel->Elements;
    double* const toA = to.CurrentAcc->Elements;
    double* const toMaxV = to.MaxVel->Elements;
    double* const toMaxA = to.MaxAcc->Elements;
    double* const toMaxJ = to.MaxJerk->Elements;
    double* const toPT = to.DestPos->Elements;
    double* const toVT = to.DestVel->Elements;
    bool* const prevSel = previous.Selection->Elements;
    double* const prevMaxV = previous.MaxVel->Elements;
    double* const prevMaxA = previous.MaxAcc->Elements;
    double* const prevMaxJ = previous.MaxJerk->Elements;
    double* const prevPT = previous.DestPos->Elements;
    double* const prevVT = previous.DestVel->Elements;
    double* const factors = ScaleFactors->Elements;
    double* const target = TargetAtCalculation->Elements;
    bool* const stopMotion = StopMotionDOFs->Elements;
    bool* const constantVelocity = ConstantVelocityDOFs->Elements;
    bool scaling = false;
    std::uint32_t selected = 0;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const bool s = sel[i];
        stopMotion[i] = false;
        constantVelocity[i] = false;
        toSel[i] = s;
        prevSel[i] = s;
        prevMaxV[i] = V[i];
        prevMaxA[i] = A[i];
        prevMaxJ[i] = J[i];
        prevPT[i] = PT[i];
        prevVT[i] = VT[i];
        if (!s) {
            toP[i] = p[i];
            toV[i] = v[i];
            toA[i] = a[i];
            toMaxV[i] = V[i];
            toMaxA[i] = A[i];
            toMaxJ[i] = J[i];
            toPT[i] = PT[i];
            toVT[i] = VT[i];
            factors[i] = 1.0;
            target[i] = PT[i];
            continue;
        }
        ++selected;
        const double f = ScaleFactorOf(J[i], A[i], V[i], &scaling);
        factors[i] = f;
        toP[i] = p[i] * f;
        toMaxV[i] = V[i] * f;
        toMaxA[i] = A[i] * f;
        toMaxJ[i] = J[i] * f;
        toPT[i] = PT[i] * f;
        toVT[i] = VT[i] * f;
        target[i] = PT[i] * f;
        if (moving) {
            toV[i] = (v[i] * f) * k;
            toA[i] = (a[i] * f) * (k * k);
        } else {
            toV[i] = 0.0;
            toA[i] = 0.0;
        }
    }
    ScalingActive = scaling;
    SelectedCount = selected;
}

// ConditionNewInput for a generator of one DOF, the same values: its walk
// loads the arrays of every field before its first DOF and keeps them
// on the stack, which one DOF does not need; here each is read where used.
void TrajGenPosition::ConditionSingleDOF(const TrajPositionInputParameters& input) {
    const bool moving = PreviousOverride > StandstillOverride;
    const double k = moving ? 1.0 / PreviousOverride : 0.0;
    TrajPositionInputParameters& to = *ConditionedInput;
    TrajPositionInputParameters& previous = *PreviousInput;
    const bool s = input.Selection->Elements[0];
    const double p = input.CurrentPos->Elements[0];
    const double v = input.CurrentVel->Elements[0];
    const double a = input.CurrentAcc->Elements[0];
    const double V = input.MaxVel->Elements[0];
    const double A = input.MaxAcc->Elements[0];
    const double J = input.MaxJerk->Elements[0];
    const double PT = input.DestPos->Elements[0];
    const double VT = input.DestVel->Elements[0];
    StopMotionDOFs->Elements[0] = false;
    ConstantVelocityDOFs->Elements[0] = false;
    to.Selection->Elements[0] = s;
    previous.Selection->Elements[0] = s;
    previous.MaxVel->Elements[0] = V;
    previous.MaxAcc->Elements[0] = A;
    previous.MaxJerk->Elements[0] = J;
    previous.DestPos->Elements[0] = PT;
    previous.DestVel->Elements[0] = VT;
    bool scaling = false;
    const double f = s ? ScaleFactorOf(J, A, V, &scaling) : 1.0;
    ScaleFactors->Elements[0] = f;
    to.CurrentPos->Elements[0] = s ? p * f : p;
    to.MaxVel->Elements[0] = s ? V * f : V;
    to.MaxAcc->Elements[0] = s ? A * f : A;
    to.MaxJerk->Elements[0] = s ? J * f : J;
    to.DestPos->Elements[0] = s ? PT * f : PT;
    to.DestVel->Elements[0] = s ? VT * f : VT;
    TargetAtCalculation->Elements[0] = s ? PT * f : PT;
    to.CurrentVel->Elements[0] = s ? (moving ? (v * f) * k : 0.0) : v;
    to.CurrentAcc->Elements[0] = s ? (moving ? (a * f) * (k * k) : 0.0) : a;
    ScalingActive = scaling;
    SelectedCount = s ? 1u : 0u;
}

// A continuation with scaling: of its input it reads only the states and the
// targets (target following), scaled by each selected DOF's factor. The
// selection equals the plan's (change detection), and the limits and target
// velocities are read only by a new calculation, which conditions them anew.
void TrajGenPosition::ScaleContinuationInput(const TrajPositionInputParameters& input) {
    const bool* sel = input.Selection->Elements;
    const double* p = input.CurrentPos->Elements;
    const double* v = input.CurrentVel->Elements;
    const double* a = input.CurrentAcc->Elements;
    const double* PT = input.DestPos->Elements;
    const double* factors = ScaleFactors->Elements;
    TrajPositionInputParameters& to = *ConditionedInput;
    double* const toP = to.CurrentPos->Elements;
    double* const toV = to.CurrentVel->Elements;
    double* const toA = to.CurrentAcc->Elements;
    double* const toPT = to.DestPos->Elements;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (sel[i]) {
            const double f = factors[i];
            toP[i] = p[i] * f;
            toV[i] = v[i] * f;
            toA[i] = a[i] * f;
            toPT[i] = PT[i] * f;
        } else {
            toP[i] = p[i];
            toV[i] = v[i];
            toA[i] = a[i];
            toPT[i] = PT[i];
        }
    }
}

// Segments are exported in the caller's units already (ExportSegments). A DOF
// with factor 1 is skipped (x / 1 is x); so are the extremum fields while
// they hold zeros (extremes false).
void TrajGenPosition::PerformScalingOnOutputValues(TrajPositionOutputParameters* output,
                                                   const bool& extremes) const {
    if (!ScalingActive) {
        return;
    }
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const double f = (*ScaleFactors)[i];
        if (f == 1.0) {
            continue;
        }
        if ((*ActiveSelection)[i]) {
            (*output->NewPos)[i] /= f;
            (*output->NewVel)[i] /= f;
            (*output->NewAcc)[i] /= f;
            if (extremes) {
                (*output->MinPosExtrema)[i] /= f;
                (*output->MaxPosExtrema)[i] /= f;
            }
        }
        if (!extremes) {
            continue;
        }
        // Column i of every row of the six state arrays holds values of DOF i.
        for (std::uint32_t row = 0; row < DOFCount; ++row) {
            (*output->PositionsAtMin[row])[i] /= f;
            (*output->VelocitiesAtMin[row])[i] /= f;
            (*output->AccelerationsAtMin[row])[i] /= f;
            (*output->PositionsAtMax[row])[i] /= f;
            (*output->VelocitiesAtMax[row])[i] /= f;
            (*output->AccelerationsAtMax[row])[i] /= f;
        }
    }
}

void TrajGenPosition::CompareInitialAndTargetStateofMotion() {
    // A motion that starts exactly in its moving target state has no profile;
    // moving every position off its target by a tiny amount gives it one.
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*WorkInput->Selection)[i]) {
            continue;
        }
        if (!((*WorkInput->CurrentPos)[i] == (*WorkInput->DestPos)[i] &&
              (*WorkInput->CurrentVel)[i] == (*WorkInput->DestVel)[i] && (*WorkInput->DestVel)[i] != 0.0 &&
              (*WorkInput->CurrentAcc)[i] == 0.0)) {
            return;
        }
    }
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*WorkInput->Selection)[i]) {
            continue;
        }
        double& p = (*WorkInput->CurrentPos)[i];
        const bool backwards = (*WorkInput->CurrentVel)[i] < 0.0;
        if (p == 0.0) {
            p = backwards ? -1e-7 : 1e-7;
        } else {
            p *= backwards ? 0.9999999 : 1.0000001;
        }
    }
}

void TrajGenPosition::ApplyTargetFollowing(TrajPositionOutputParameters* output) const {
    // The arrays read once: loads under the condition are not hoisted.
    const bool* const active = ActiveSelection->Elements;
    const double* const target = WorkInput->DestPos->Elements;
    const double* const targetAtCalculation = TargetAtCalculation->Elements;
    double* const newPos = output->NewPos->Elements;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (active[i]) {
            newPos[i] = target[i] - (targetAtCalculation[i] - newPos[i]);
        }
    }
}

namespace {
// Time left until `end` on the trajectory axis, never negative. realSeconds:
// from the start of a regular call's cycle (whose clock advanced by
// cycleTime x ov), divided by the override; otherwise from trajectory time t.
inline double TimeLeft(const double& end, const double& t, const double& ov, const double& cycleTime,
                       const bool& realSeconds) {
    const double left = realSeconds ? (end - (t - cycleTime * ov)) / ov : end - t;
    return (left < 0.0) ? 0.0 : left;
}
}  // namespace

// The times of an evaluation at trajectory time t (realSeconds false) or, as
// WriteStates writes them, of a regular call.
void TrajGenPosition::ComputeRemainingTimes(TrajPositionOutputParameters* output, const double& t,
                                            const double& ov, const bool& realSeconds) const {
    const bool standstill = realSeconds && ov <= StandstillOverride;
    if (!NoSynchronization) {
        const double remaining = standstill ? Never : TimeLeft(SyncTime, t, ov, CycleTime, realSeconds);
        output->RemainingTime = remaining;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            (*output->ExecutionTimes)[i] = (*WorkInput->Selection)[i] ? remaining : 0.0;
        }
    } else {
        output->RemainingTime = 0.0;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            double e = 0.0;
            if ((*WorkInput->Selection)[i]) {
                const double end = realSeconds ? (*MinTimes)[i] : (*MinTimes)[i] - 1e-10;
                e = standstill ? Never : TimeLeft(end, t, ov, CycleTime, realSeconds);
            }
            (*output->ExecutionTimes)[i] = e;
        }
    }
}

// The regular call's last pass over the DOFs after Step 3 and the extremes:
// the remaining and execution times (real seconds from the start of the
// cycle), the target following (ApplyTargetFollowing) and the copy in
// WorkOutput of the positions and execution times that the next call reads
// (Step 3 copies the velocities, accelerations and segment counts; KeepOutput
// copies all of them again where the scaling or the stop motion wrote the
// record after this pass).
__attribute__((always_inline)) inline void TrajGenPosition::WriteStates(TrajPositionOutputParameters* output,
                                                                        const double& t, const double& ov) {
    const bool standstill = ov <= StandstillOverride;
    const bool synchronized = !NoSynchronization;
    const double remaining = (synchronized && !standstill) ? TimeLeft(SyncTime, t, ov, CycleTime, true) : Never;
    output->RemainingTime = synchronized ? remaining : 0.0;
    // The arrays read once: the stores could alias them for the compiler.
    const bool* const selected = WorkInput->Selection->Elements;
    const bool* const active = ActiveSelection->Elements;
    const double* const target = WorkInput->DestPos->Elements;
    const double* const targetAtCalculation = TargetAtCalculation->Elements;
    const double* const minTimes = MinTimes->Elements;
    double* const newPos = output->NewPos->Elements;
    double* const executionTimes = output->ExecutionTimes->Elements;
    double* const keptPos = WorkOutput->NewPos->Elements;
    double* const keptTimes = WorkOutput->ExecutionTimes->Elements;
    const std::uint32_t n = DOFCount;
    for (std::uint32_t i = 0; i < n; ++i) {
        double p = newPos[i];
        if (active[i]) {
            p = target[i] - (targetAtCalculation[i] - p);
            newPos[i] = p;
        }
        double e = 0.0;
        if (selected[i]) {
            e = synchronized ? remaining : standstill ? Never : TimeLeft(minTimes[i], t, ov, CycleTime, true);
        }
        executionTimes[i] = e;
        keptPos[i] = p;
        keptTimes[i] = e;
    }
}

// After a regular call: keeps in WorkOutput the fields that an error's
// fallback leaves as they were (the extremum fields it always writes itself);
// WriteStates kept the commanded state that the next call's change detection
// compares with, unless the record was written after it (stateWritten).
// The segments stay deferred unless the stop motion put in segments of its own.
__attribute__((always_inline)) inline void TrajGenPosition::KeepOutput(const TrajPositionOutputParameters& output,
                                                                       const bool& foreignSegments,
                                                                       const bool& stateWritten) {
    TrajPositionOutputParameters& w = *WorkOutput;
    w.NewCalculation = output.NewCalculation;
    w.PhaseSynchronized = output.PhaseSynchronized;
    w.SlowestDOF = output.SlowestDOF;
    w.Result = output.Result;
    w.RemainingTime = output.RemainingTime;
    w.AppliedOverride = output.AppliedOverride;
    if (stateWritten) {
        KeepStates(output);
    }
    if (foreignSegments) {
        KeepForeignSegments(output);
    } else {
        WorkSegmentsDeferred = true;
        DeferredSet = ActiveSet;
        DeferredCycleStart = CycleStartTime();
    }
}

int TrajGenPosition::GetNextStateOfMotion(const TrajPositionInputParameters* inputPtr,
                                          TrajPositionOutputParameters* output,
                                          const TrajPositionFlags* flagsPtr) {
    if (inputPtr == nullptr || output == nullptr || flagsPtr == nullptr) {
        LastResult = -105;
        if (output != nullptr) {
            output->Result = -105;
        }
        return -105;
    }
    const TrajPositionInputParameters& input = *inputPtr;
    const TrajPositionFlags& flags = *flagsPtr;

    if (input.DOFCount != DOFCount || output->DOFCount != DOFCount) {
        // The records do not fit this generator: nothing of them is read or
        // written beyond the result.
        LastResult = -103;
        output->Result = -103;
        return -103;
    }

    // Accepting form, so that a NaN override never reaches the filter.
    // Read once: the filter's own range test then folds into this one.
    const double requestedOverride = input.OverrideValue;
    if (!(requestedOverride >= 0.0 && requestedOverride <= 10.0)) {
        return Fail(-109, input, output, flags, false);
    }

    Flags = flags;
    ExtremaWanted = flags.CalcExtrema;

    const bool newCalculation = IsNewCalculationNeeded(input);

    if (newCalculation) {
        // The new plan goes into the other set: the deferred segments of
        // WorkOutput are written from theirs only if this call fails.
        if (WorkSegmentsDeferred && DeferredSet == ActiveSet) {
            ActiveSet ^= 1u;
            Polynomials = PolynomialSets[ActiveSet];
            ExportedSegments = ExportedSets[ActiveSet];
        }
        SyncTime = 0.0;
        StopBrake.SetAllowance(nullptr);
        // Limits that are not positive or below the target velocity's
        // magnitude (NaN included), and an input the generator cannot
        // represent (limit and value ratios beyond its range, infinite
        // limits, a minimum synchronization time beyond "never") must not
        // produce a motion: those plans jumped to the target or put out
        // infinite times.
        if (!input.CheckForValidity()) {
            return Fail(-100, input, output, flags, false);
        }
    }

    OverrideFilter->ComputeFilter(requestedOverride, &CurrentOverride, &WorkOutput->OverrideFilterActive);

    PreviousFlags = flags;
    // A continuation without scaling only reads its input: it works on the
    // copy in PreviousInput, made in its change detection. Anything else gets
    // a copy of its own to condition; a new calculation also keeps what the
    // next change detection compares with.
    if (newCalculation) {
        WorkInput = ConditionedInput;
    } else if (!ScalingActive) {
        WorkInput = PreviousInput;
    } else {
        WorkInput = ConditionedInput;
        ScaleContinuationInput(input);
    }

    if (!newCalculation) {
        TrajectoryTime += CycleTime * CurrentOverride;
    } else {
        TrajectoryTime = CycleTime * CurrentOverride;
        // Nothing is exported or collected for the new trajectory yet.
        ++Plan;
        if (DOFCount == 1) {
            ConditionSingleDOF(input);
        } else {
            ConditionNewInput(input);
        }
        SingleDOF = (SelectedCount == 1);

        CompareInitialAndTargetStateofMotion();

        PhaseSyncActive = (flags.SyncBehave == 0 || flags.SyncBehave == 2);
        NoSynchronization = (flags.SyncBehave == 3);
        SyncTimeRaised = false;

        PhasePlanRefused = false;
        IntervalPassFailed = false;
        if (Step1() && !IntervalPassFailed) {
            return Fail(-101, input, output, flags, true);
        }
        // At most twice: a phase-synchronized plan that breaks a DOF's limits
        // is planned again time-synchronized (or refused).
        for (;;) {
            if (flags.SyncBehave == 2 && !PhaseSyncActive) {
                return Fail(-104, input, output, flags, true);
            }
            if (!(SyncTime <= 1e10)) {
                return Fail(-106, input, output, flags, true);
            }
            for (std::uint32_t i = 0; i < DOFCount; ++i) {
                Polynomials[i].ValidSegments = 0;
            }
            if (flags.SyncBehave != 3 && SyncTime < input.MinimumSynchronizationTime) {
                if (IntervalPassFailed) {
                    SyncTime = input.MinimumSynchronizationTime;
                    SyncTimeRaised = true;
                } else if (ApplyMinimumSynchronizationTime(input.MinimumSynchronizationTime) && !IntervalPassFailed) {
                    return Fail(-101, input, output, flags, true);
                }
            }
            // Where the trees give no plan at the synchronization time, a
            // later time may still have one: a plan is far better than
            // handing over to the fallback.
            if (IntervalPassFailed) {
                if (Step2AtALaterTime(true)) {
                    return Fail(-101, input, output, flags, true);
                }
            } else if ((Step2() || (Step2FailuresForTests > 0 && Step2FailuresForTests-- > 0)) &&
                       Step2AtALaterTime(false)) {
                return Fail(-102, input, output, flags, true);
            }
            if (!PhasePlanRefused) {
                break;
            }
            PhasePlanRefused = false;
            if (flags.SyncBehave == 2) {
                return Fail(-104, input, output, flags, true);
            }
            if (Step1AfterRefusedPhaseSynchronization() && !IntervalPassFailed) {
                return Fail(-101, input, output, flags, true);
            }
        }
        RecordBrakeAllowance();
    }

    // From here on the call writes straight into the caller's record;
    // KeepOutput then keeps what later calls read of it.
    output->AppliedOverride = CurrentOverride;
    output->OverrideFilterActive = WorkOutput->OverrideFilterActive;
    PreviousOverride = CurrentOverride;

    bool anyActive = false;
    const bool* const active = ActiveSelection->Elements;
    for (std::uint32_t i = 0; i < DOFCount && !anyActive; ++i) {
        anyActive = active[i];
    }
    if (!anyActive) {
        SyncTime = 0.0;
        PhaseSyncActive = (flags.SyncBehave != 1);
    }

    LastResult = Step3<true>(TrajectoryTime, CurrentOverride, output);

    output->NewCalculation = newCalculation;
    output->PhaseSynchronized = PhaseSyncActive;
    output->SlowestDOF = ReferenceDOF;

    const bool extremesComputed = ExtremaWanted || flags.LimitsBehave != 0;
    if (extremesComputed) {
        CalculatePositionalExtrems(CycleStartTime(), CurrentOverride, output, true);
        WorkOutput->TargetOvershoot = output->TargetOvershoot;
        if (ZeroExtremaRecord == output) {
            ZeroExtremaRecord = nullptr;
        }
    } else {
        KeptRowsRecord = nullptr;
        // Without extremes the overshoot flag keeps its last value.
        output->TargetOvershoot = WorkOutput->TargetOvershoot;
        if (ZeroExtremaRecord != output) {
            // Zeros stay zeros through the target following and the scaling
            // below: they are written again only after something else was.
            SetPositionalExtremsToZero(output);
            ZeroExtremaRecord = output;
        }
    }

    WriteStates(output, TrajectoryTime, CurrentOverride);
    PerformScalingOnOutputValues(output, extremesComputed);

    if (flags.LimitsBehave != 0 && PositionLimitReached(input, *output)) {
        LastResult = -108;
    }
    if (!ExtremaWanted && extremesComputed) {
        SetPositionalExtremsToZero(output);
        ZeroExtremaRecord = output;
        KeptRowsRecord = nullptr;
    }

    if (LastResult == 1 && newCalculation) {
        // Guarded like the remaining time above: override 0 means "never".
        output->RemainingTime =
            (CurrentOverride <= StandstillOverride)
                ? Never
                : (DOFCount == 0 ? 0.0 : (*MinTimes)[ReferenceDOF]) / CurrentOverride;
    }

    bool stopMotion = false;
    if (flags.LimitsBehave == 2 && PerformStopMotionIfNecessary(input, output)) {
        LastResult = -108;
        stopMotion = true;
        KeptRowsRecord = nullptr;
        KeptSegmentsRecord = nullptr;
        if (!ExtremaWanted) {
            // The stop motion copies its own extremes in; a caller that asked
            // for none still receives zeros.
            SetPositionalExtremsToZero(output);
        }
    }

    output->Result = LastResult;
    KeepOutput(*output, stopMotion, stopMotion || ScalingActive);
    return LastResult;
}
