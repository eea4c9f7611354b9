// Position-based generator: minimum execution times, inoperative time
// intervals, the synchronization time and the phase-synchronization test.
#include "TrajGenPosition.h"

#include "TrajGenProfiles.h"
#include "TrajGenRestToRest.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"
#include "TrajGenUtilities.h"
#include "TrajInputParameters.h"

#include <algorithm>
#include <cmath>

namespace {
const double Never = 1e100;
const double IntervalMargin = 1e-10;
const double PhaseTolerance = 1e-6;

double SignOf(const double& x) { return (x >= 0.0) ? 1.0 : -1.0; }

// Relative and absolute (seconds) room between the end of an interval that
// the trees compute and the bound of Step1WaitingMotionTime, for their
// roundings (the searches resolve times to about 1e-9 of them).
const double WaitingMargin = 1e-6;
}  // namespace

void TrajGenPosition::Step1AThreadContent(TrajGenPosition* g, const unsigned int& i) {
    const TrajPositionInputParameters& in = *g->WorkInput;
    TrajGenMath::Step1_Profile profile = TrajGenMath::NoProfile;
    double minTime = 0.0;
    double variable = (*g->ProfileVariables)[i];
    if ((*in.CurrentVel)[i] == 0.0 && (*in.CurrentAcc)[i] == 0.0 && (*in.DestVel)[i] == 0.0 &&
        TrajGenMath::RestToRestMinimumTime((*in.CurrentPos)[i], (*in.DestPos)[i], (*in.MaxJerk)[i],
                                           (*in.MaxAcc)[i], (*in.MaxVel)[i], &profile, &minTime, &variable)) {
        (*g->DOFFailed)[i] = false;
    } else {
        // The NegLin searches are kept for the interval trees, which a single
        // DOF never runs: there the array is null (and i is 0).
        TrajGenMath::Step1NegLinSearches* const kept = g->NegLinSearches + i;
        (*g->DOFFailed)[i] = TrajGenMath::TrajGenDecisionTree1A(
        (*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i], (*in.MaxJerk)[i], (*in.MaxAcc)[i],
        (*in.MaxVel)[i], (*in.DestPos)[i], (*in.DestVel)[i], g->Flags.VelLimitRecovery, &profile, &minTime,
        &variable, kept);
    }
    (*g->MinTimeProfiles)[i] = static_cast<int>(profile);
    (*g->MinTimes)[i] = minTime;
    (*g->ProfileVariables)[i] = variable;
}

void TrajGenPosition::Step1BCThreadContent(TrajGenPosition* g, const unsigned int& i) {
    const TrajPositionInputParameters& in = *g->WorkInput;
    const double& J = (*in.MaxJerk)[i];
    const double& A = (*in.MaxAcc)[i];
    const double& V = (*in.MaxVel)[i];
    double& begin = (*g->InoperativeBegin)[i];
    double& end = (*g->InoperativeEnd)[i];
    const TrajGenMath::Step1_Profile minTimeProfile = static_cast<TrajGenMath::Step1_Profile>((*g->MinTimeProfiles)[i]);

    begin = Never;
    end = Never;
    // Every tree starts from the state after the limit recovery.
    const TrajGenMath::Step1Recovered state = TrajGenMath::RecoverForIntervalTrees(
        (*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i], J, A, V, (*in.DestPos)[i], (*in.DestVel)[i],
        g->Flags.VelLimitRecovery);
    const int which = TrajGenMath::TrajGenDecisionTree1B1(state, J, A, V);
    // Tree 1B3 names no profile on the exits that find none: none is left
    // over from an earlier calculation.
    TrajGenMath::Step1_Profile intervalProfile = TrajGenMath::NoProfile;
    (*g->DOFFailed)[i] = false;
    if (which == 0) {
        (*g->DOFFailed)[i] = TrajGenMath::TrajGenDecisionTree1B2(state, J, A, V, (*g->UnwidenedMinTimes)[i],
                                                                 &intervalProfile, &begin, g->NegLinSearches + i);
    } else if (which == 1) {
        (*g->DOFFailed)[i] = TrajGenMath::TrajGenDecisionTree1B3(state, J, A, V, minTimeProfile, &intervalProfile,
                                                                 &begin, &end, g->NegLinSearches + i);
    }
    (*g->IntervalProfiles)[i] = static_cast<int>(intervalProfile);

    if (!(*g->DOFFailed)[i] && begin != Never) {
        if (end == Never) {
            (*g->DOFFailed)[i] =
                TrajGenMath::TrajGenDecisionTree1C(state, J, A, V, minTimeProfile, intervalProfile, &end,
                                                   g->NegLinSearches + i);
            if ((*g->DOFFailed)[i]) {
                return;
            }
        }
        // Only the end is widened: the start is the end time of the slowest
        // profile that still reaches the target, so every time up to it can
        // be met (a running plan that ends just before it must stay valid).
        end += IntervalMargin;
    } else {
        end = Never;
    }
}

void TrajGenPosition::SetupModifiedSelectionVector() {
    const bool* const selection = WorkInput->Selection->Elements;
    bool* const active = ActiveSelection->Elements;
    const double* const minTimes = MinTimes->Elements;
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const bool selected = selection[i];
        active[i] = selected;
        if (!selected || minTimes[i] > CycleTime) {
            count += selected ? 1u : 0u;
            continue;
        }
        active[i] = false;
        // The DOF sits on its target from now on. Its state, its target and its
        // target at calculation all go back to the caller's units (factor 1),
        // so that its constant-velocity continuation and later calls that
        // condition with factor 1 agree with each other.
        const double f = (*ScaleFactors)[i];
        const double targetPos = (*WorkInput->DestPos)[i] / f;
        const double targetVel = (*WorkInput->DestVel)[i] / f;
        const bool moving = (*WorkInput->DestVel)[i] != 0.0;
        (*WorkInput->CurrentPos)[i] = targetPos;
        (*WorkInput->CurrentVel)[i] = targetVel;
        (*WorkInput->CurrentAcc)[i] = 0.0;
        (*WorkInput->DestPos)[i] = targetPos;
        (*WorkInput->DestVel)[i] = targetVel;
        (*TargetAtCalculation)[i] = targetPos;
        (*ScaleFactors)[i] = 1.0;
        if (moving) {
            (*ConstantVelocityDOFs)[i] = true;
        }
    }
    ActiveCount = count;
}

bool TrajGenPosition::IsWithinAnInoperativeTimeInterval(const double& time, const TrajVector<double>& begins,
                                                        const TrajVector<double>& ends) const {
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i] && begins[i] < time && time < ends[i]) {
            return true;
        }
    }
    return false;
}

bool TrajGenPosition::AnyActiveTargetVelocity() const {
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i] && (*WorkInput->DestVel)[i] != 0.0) {
            return true;
        }
    }
    return false;
}

void TrajGenPosition::SortIntervalBounds() {
    const std::uint32_t count = 2 * DOFCount;
    double* sorted = SortedBounds->Elements;
    // Most bounds are 1e100 (no interval): the others are sorted by insertion
    // and the 1e100s put after those below them. Equal values are equal
    // bits here (every bound is positive), so any sort gives this order.
    std::uint32_t k = 0;
    std::uint32_t nevers = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        const double x = (n < DOFCount) ? (*InoperativeBegin)[n] : (*InoperativeEnd)[n - DOFCount];
        if (x == Never) {
            ++nevers;
            continue;
        }
        if (std::isnan(x)) {
            // Unordered bounds keep the order the general sort gives them.
            for (std::uint32_t i = 0; i < DOFCount; ++i) {
                sorted[i] = (*InoperativeBegin)[i];
                sorted[DOFCount + i] = (*InoperativeEnd)[i];
            }
            const int first = 0;
            const int last = static_cast<int>(count) - 1;
            TrajGenMath::Quicksort(first, last, sorted);
            return;
        }
        std::uint32_t j = k++;
        while (j > 0 && sorted[j - 1] > x) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = x;
    }
    std::uint32_t split = k;
    while (split > 0 && sorted[split - 1] > Never) {
        --split;
    }
    for (std::uint32_t j = k; j > split; --j) {
        sorted[j - 1 + nevers] = sorted[j - 1];
    }
    for (std::uint32_t j = split; j < split + nevers; ++j) {
        sorted[j] = Never;
    }
}

double TrajGenPosition::FirstTimeOutsideIntervals(const double& from) const {
    const std::uint32_t bounds = 2 * DOFCount;
    std::uint32_t u = 0;
    while (u < bounds && !((*SortedBounds)[u] > from)) {
        ++u;
    }
    double time = from;
    while (IsWithinAnInoperativeTimeInterval(time, *InoperativeBegin, *InoperativeEnd) && u < bounds) {
        time = (*SortedBounds)[u];
        ++u;
    }
    return time;
}

// The synchronization time is the first time from `from` on that lies in no
// interval: `from` itself, else the first bound above it that no interval
// holds. An interval starts at or after its DOF's widened minimum time, so a
// DOF whose widened minimum time is not below the time picked without it
// cannot hold that time: adding its interval moves nothing (the bounds below
// the picked time lie in other intervals, the picked time is not inside it).
// Such DOFs (the slowest one, when no interval holds its minimum time) are
// left for a later call with a later `from`; the others are computed until
// the picked time stops moving.
bool TrajGenPosition::ComputeInoperativeIntervals(const double& from, double* syncTime) {
    const bool* active = ActiveSelection->Elements;
    bool* pending = IntervalPending->Elements;
    bool* round = IntervalRound->Elements;
    double* begins = InoperativeBegin->Elements;
    double* ends = InoperativeEnd->Elements;
    double* minTimes = MinTimes->Elements;
    if (!IntervalsComputed) {
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            pending[i] = active[i];
            begins[i] = Never;
            ends[i] = Never;
            if (active[i]) {
                (*UnwidenedMinTimes)[i] = minTimes[i];
                minTimes[i] += IntervalMargin;
            }
        }
        for (std::uint32_t k = 0; k < 2 * DOFCount; ++k) {
            (*SortedBounds)[k] = Never;
        }
        IntervalsComputed = true;
    }
    double time = FirstTimeOutsideIntervals(from);
    for (;;) {
        bool any = false;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            round[i] = pending[i] && minTimes[i] < time;
            // A DOF that reaches its target at every time from before the
            // picked one on has no interval that could hold this time or a
            // later one: it is left out for good. (The reference DOF is
            // not: a collapsed interval at its minimum time moves it.)
            if (round[i] && i != ReferenceDOF) {
                const double waiting = TrajGenMath::Step1WaitingMotionTime(
                    (*WorkInput->CurrentPos)[i], (*WorkInput->CurrentVel)[i], (*WorkInput->CurrentAcc)[i],
                    (*WorkInput->MaxJerk)[i], (*WorkInput->MaxAcc)[i], (*WorkInput->MaxVel)[i],
                    (*WorkInput->DestPos)[i], (*WorkInput->DestVel)[i]);
                if (waiting * (1.0 + WaitingMargin) + WaitingMargin < time) {
                    pending[i] = false;
                    round[i] = false;
                }
            }
            any = any || round[i];
        }
        if (!any) {
            *syncTime = time;
            return false;
        }
        DistributePass(2, *IntervalRound);
        WorkOffPass<&TrajGenPosition::Step1BCThreadContent>();

        bool added = false;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if (!round[i]) {
                continue;
            }
            pending[i] = false;
            if ((*DOFFailed)[i]) {
                // The time is unconfirmed: Step2AtALaterTime checks its
                // plans or finds a later one.
                *syncTime = time;
                IntervalPassFailed = true;
                return true;
            }
            double& begin = begins[i];
            double& end = ends[i];
            double& minTime = minTimes[i];
            if (begin < minTime) {
                begin = minTime;
            }
            if (end < begin) {
                const double m = 0.5 * (begin + end);
                begin = m - IntervalMargin;
                end = m + IntervalMargin;
                if (minTime > begin) {
                    minTime = end;
                    begin = Never;
                    end = Never;
                }
            }
            if (end < minTime) {
                begin = Never;
                end = Never;
            }
            added = added || begin != Never || end != Never;
        }
        if (!added) {
            // Nothing moved the time: every DOF still left starts at or after it.
            *syncTime = time;
            return false;
        }
        SortIntervalBounds();
        time = FirstTimeOutsideIntervals(from);
    }
}

// Time synchronization needs the minimum time of every DOF that could be the
// slowest, or reach its target within the cycle; a DOF that is faster than
// the slowest one by the bound of its waiting motion (with the room the
// interval pass leaves) has no interval that could hold the synchronization
// time, and tree 2 plans it whatever its own minimum time: it keeps the
// bound as its minimum time. The DOF with the greatest bound goes first; its
// minimum time decides which others are needed.
void TrajGenPosition::MinimumTimesOfTheSlowDOFs() {
    const TrajPositionInputParameters& in = *WorkInput;
    const bool* const selection = in.Selection->Elements;
    double* const minTimes = MinTimes->Elements;
    bool* const now = IntervalRound->Elements;
    std::uint32_t first = DOFCount;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        now[i] = false;
        if (!selection[i]) {
            continue;
        }
        minTimes[i] = TrajGenMath::Step1WaitingMotionTime((*in.CurrentPos)[i], (*in.CurrentVel)[i],
                                                          (*in.CurrentAcc)[i], (*in.MaxJerk)[i], (*in.MaxAcc)[i],
                                                          (*in.MaxVel)[i], (*in.DestPos)[i], (*in.DestVel)[i]);
        if (first == DOFCount || minTimes[i] > minTimes[first]) {
            first = i;
        }
    }
    now[first] = true;
    DistributePass(1, *IntervalRound);
    WorkOffPass<&TrajGenPosition::Step1AThreadContent>();
    const double slowest = minTimes[first];
    const bool failed = (*DOFFailed)[first];
    now[first] = false;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!selection[i] || i == first) {
            continue;
        }
        // A minimum time is at least the time the velocity, the position and
        // the acceleration need to change at their limits.
        const double least = std::max(std::max(std::fabs((*in.DestVel)[i] - (*in.CurrentVel)[i]) / (*in.MaxAcc)[i],
                                               std::fabs((*in.DestPos)[i] - (*in.CurrentPos)[i]) / (*in.MaxVel)[i]),
                                      std::fabs((*in.CurrentAcc)[i]) / (*in.MaxJerk)[i]);
        const bool faster = minTimes[i] * (1.0 + WaitingMargin) + WaitingMargin < slowest && least > CycleTime;
        now[i] = failed || !faster;
        if (!now[i]) {
            (*DOFFailed)[i] = false;
            (*MinTimeProfiles)[i] = static_cast<int>(TrajGenMath::NoProfile);
        }
    }
    DistributePass(1, *IntervalRound);
    WorkOffPass<&TrajGenPosition::Step1AThreadContent>();
}

// Step1 for a generator of one DOF, without the passes and loops: the same
// decisions (one DOF is never left out by the waiting-motion bounds, and one
// active DOF skips the interval pass).
bool TrajGenPosition::Step1SingleDOF() {
    IntervalsComputed = false;
    IntervalsSkipped = false;
    const bool selected = WorkInput->Selection->Elements[0];
    double tMax = 0.0;
    if (selected) {
        Step1AThreadContent(this, 0);
        if (DOFFailed->Elements[0]) {
            return true;
        }
        if (MinTimes->Elements[0] > tMax) {
            tMax = MinTimes->Elements[0];
            ReferenceDOF = 0;
        }
    }

    // SetupModifiedSelectionVector where the DOF does not settle on its target.
    if (!selected || MinTimes->Elements[0] > CycleTime) {
        ActiveSelection->Elements[0] = selected;
        ActiveCount = selected ? 1u : 0u;
    } else {
        SetupModifiedSelectionVector();
    }

    if (NoSynchronization || ActiveCount == 0) {
        SyncTime = tMax;
        return false;
    }
    if (PhaseSyncActive) {
        if (SingleDOFPhaseSynchronizationTest()) {
            SyncTime = (*MinTimes)[ReferenceDOF];
            return false;
        }
        PhaseSyncActive = false;
    }
    // The one active DOF: see the interval margin in Step1.
    double* const minTimes = MinTimes->Elements;
    UnwidenedMinTimes->Elements[0] = minTimes[0];
    minTimes[0] += IntervalMargin;
    IntervalsSkipped = true;
    SyncTime = tMax;
    return false;
}

bool TrajGenPosition::Step1() {
    if (DOFCount == 1) {
        return Step1SingleDOF();
    }
    IntervalsComputed = false;
    IntervalsSkipped = false;

    // Targets at rest: the minimum times have closed forms, cheaper than
    // the bounds that could leave some out.
    const auto moving = [this] {
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if ((*WorkInput->Selection)[i] && (*WorkInput->DestVel)[i] != 0.0) {
                return true;
            }
        }
        return false;
    };
    if (PhaseSyncActive || NoSynchronization || SelectedCount < 2 || !moving()) {
        DistributePass(1, *WorkInput->Selection);
        WorkOffPass<&TrajGenPosition::Step1AThreadContent>();
    } else {
        MinimumTimesOfTheSlowDOFs();
    }

    double tMax = 0.0;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*WorkInput->Selection)[i]) {
            continue;
        }
        if ((*DOFFailed)[i]) {
            return true;
        }
        if ((*MinTimes)[i] > tMax) {
            tMax = (*MinTimes)[i];
            ReferenceDOF = i;
        }
    }

    SetupModifiedSelectionVector();

    if (NoSynchronization || ActiveCount == 0) {
        SyncTime = tMax;
        return false;
    }

    if (PhaseSyncActive) {
        if (ActiveCount == 1 ? SingleDOFPhaseSynchronizationTest() : PhaseSynchronizationTest()) {
            SyncTime = (*MinTimes)[ReferenceDOF];
            return false;
        }
        PhaseSyncActive = false;
    }
    return Step1TimeSynchronization(tMax);
}

bool TrajGenPosition::Step1TimeSynchronization(const double& tMax) {
    if (ActiveCount == 1 || !AnyActiveTargetVelocity()) {
        // One active DOF: its inoperative interval starts after its own
        // minimum time, the synchronization time, so it cannot move it. DOFs
        // whose targets are all at rest have no interval: a DOF that reaches
        // a resting target can reach it at every later time (it waits there),
        // and the trees find none. Either way the interval trees are left
        // out. Only the widening of the minimum time by the interval margin
        // is kept, as the interval pass applies it. A minimum synchronization
        // time computes the pass after all.
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if ((*ActiveSelection)[i]) {
                (*UnwidenedMinTimes)[i] = (*MinTimes)[i];
                (*MinTimes)[i] += IntervalMargin;
            }
        }
        IntervalsSkipped = true;
        SyncTime = tMax;
        return false;
    }

    return ComputeInoperativeIntervals(tMax, &SyncTime);
}

// Step 2 refused the phase-synchronized plan: Step 1 goes on as after a
// failed phase-synchronization test, from the minimum times it found (the
// reference DOF's is the greatest). A minimum synchronization time may have
// widened them and computed intervals already; that starts anew.
bool TrajGenPosition::Step1AfterRefusedPhaseSynchronization() {
    if (IntervalsComputed || IntervalsSkipped) {
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if ((*ActiveSelection)[i]) {
                (*MinTimes)[i] = (*UnwidenedMinTimes)[i];
            }
        }
    }
    IntervalsComputed = false;
    IntervalsSkipped = false;
    SyncTimeRaised = false;
    PhaseSyncActive = false;
    // The reference's own profile may have been exported for the refused
    // plan; the new one may not be that profile (an interval can move the
    // synchronization time).
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        (*ExportedFor)[i] = 0;
    }
    // A copy: the interval pass widens the minimum times.
    const double tMax = (*MinTimes)[ReferenceDOF];
    return Step1TimeSynchronization(tMax);
}

bool TrajGenPosition::ApplyMinimumSynchronizationTime(const double& minimumTime) {
    // A phase-synchronized Step 1 skips the intervals; the lengthened motion
    // must still avoid them, so they are computed for this calculation here
    // (as far as they can hold the time picked).
    const bool anyActive = ActiveCount > 0;
    if (!IntervalsComputed && anyActive && IntervalsSkipped) {
        // The pass widens the minimum time itself.
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if ((*ActiveSelection)[i]) {
                (*MinTimes)[i] = (*UnwidenedMinTimes)[i];
            }
        }
        IntervalsSkipped = false;
    }
    SyncTime = minimumTime;
    SyncTimeRaised = true;
    return (IntervalsComputed || anyActive) && ComputeInoperativeIntervals(minimumTime, &SyncTime);
}

bool TrajGenPosition::IsPhaseSynchronizationPossible(TrajVector<double>* direction) {
    TrajVector<double>* vectors[4] = {PhaseDelta, PhaseAcc, PhaseVel, PhaseDestVel};
    double norms[4] = {0.0, 0.0, 0.0, 0.0};
    bool anyActive = false;

    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const bool active = (*ActiveSelection)[i];
        anyActive = anyActive || active;
        (*PhaseDelta)[i] = active ? (*WorkInput->DestPos)[i] - (*WorkInput->CurrentPos)[i] : 0.0;
        (*PhaseVel)[i] = active ? (*WorkInput->CurrentVel)[i] : 0.0;
        (*PhaseAcc)[i] = active ? (*WorkInput->CurrentAcc)[i] : 0.0;
        (*PhaseDestVel)[i] = active ? (*WorkInput->DestVel)[i] : 0.0;
        (*direction)[i] = 0.0;
    }
    if (!anyActive) {
        return true;
    }

    for (int k = 0; k < 4; ++k) {
        double sum = 0.0;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            sum += (*vectors[k])[i] * (*vectors[k])[i];
        }
        norms[k] = (sum > 0.0) ? std::sqrt(sum) : 1e-50;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            (*vectors[k])[i] = (norms[k] == 1e-50 || norms[k] == 0.0) ? 0.0 : (*vectors[k])[i] / norms[k];
        }
    }

    // The greatest norm gives the reference; on equal norms the later vector
    // (displacement, acceleration, velocity, target velocity) wins.
    int reference = -1;
    for (int k = 0; k < 4; ++k) {
        if (norms[k] >= PhaseTolerance && (reference < 0 || norms[k] >= norms[reference])) {
            reference = k;
        }
    }
    if (reference < 0) {
        return false;
    }
    *PhaseReference = *vectors[reference];

    for (int k = 0; k < 4; ++k) {
        bool aligned = false;
        for (std::uint32_t i = 0; i < DOFCount && !aligned; ++i) {
            const double c = (*vectors[k])[i];
            aligned = std::fabs(c) > PhaseTolerance && SignOf(c) == SignOf((*PhaseReference)[i]);
        }
        if (!aligned) {
            for (std::uint32_t i = 0; i < DOFCount; ++i) {
                (*vectors[k])[i] = -(*vectors[k])[i];
            }
        }
    }

    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const double r = (*PhaseReference)[i];
        for (int k = 0; k < 4; ++k) {
            if (norms[k] >= PhaseTolerance && std::fabs((*vectors[k])[i] - r) > 0.01 * std::fabs(r)) {
                return false;
            }
        }
    }
    *direction = *PhaseReference;
    return true;
}

bool TrajGenPosition::IsScaledCopyOfTheReference(const std::uint32_t& i) const {
    const std::uint32_t k = ReferenceDOF;
    const double r = std::fabs((*PhaseDirection)[i]) / std::fabs((*PhaseDirection)[k]);
    const double Vi = (*PhaseMaxVel)[i];
    const double Ai = (*PhaseMaxAcc)[i];
    const double di = (*PhaseDestPos)[i] - (*PhasePos)[i];
    const double dk = (*PhaseDestPos)[k] - (*PhasePos)[k];
    // Roundings of the states and of the direction, relative to the DOF's
    // own scales (its distance and the distance it needs to stop).
    const double rel = 1e-9;
    return std::fabs(di - r * dk) <= rel * (std::fabs(di) + Vi * Vi / Ai) &&
           std::fabs((*PhaseVel)[i] - r * (*PhaseVel)[k]) <= rel * Vi &&
           std::fabs((*PhaseAcc)[i] - r * (*PhaseAcc)[k]) <= rel * Ai &&
           std::fabs((*PhaseDestVel)[i] - r * (*PhaseDestVel)[k]) <= rel * Vi;
}

// With one active DOF, the reference, every vector of the geometric test is
// that DOF's unit component (x / sqrt(x x) = +-1 exactly) or zero: they are
// collinear wherever one of them reaches the tolerance, and the reference's
// component is 1. What the kinematic test would then ask is whether the DOF
// runs its own minimum-time shape in its own time, which Step 1 has just
// found: only a shape the test knows is required.
bool TrajGenPosition::SingleDOFPhaseSynchronizationTest() {
    const std::uint32_t k = ReferenceDOF;
    const double values[4] = {(*WorkInput->DestPos)[k] - (*WorkInput->CurrentPos)[k], (*WorkInput->CurrentAcc)[k],
                              (*WorkInput->CurrentVel)[k], (*WorkInput->DestVel)[k]};
    // The norms as the geometric test takes them; the greatest one gives the
    // direction's sign, the later vector on equal norms.
    double greatest = -1.0;
    double component = 0.0;
    for (const double x : values) {
        const double sum = x * x;
        const double norm = (sum > 0.0) ? std::sqrt(sum) : 1e-50;
        if (norm >= PhaseTolerance && norm >= greatest) {
            greatest = norm;
            component = x / norm;
        }
    }
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        (*PhaseDirection)[i] = 0.0;
    }
    PhaseSyncActive = greatest >= 0.0;
    if (!PhaseSyncActive) {
        return false;
    }
    (*PhaseDirection)[k] = component;
    const int s = (*MinTimeProfiles)[k];
    return s > 0 && s <= 18;
}

bool TrajGenPosition::PhaseSynchronizationTest() {
    using namespace TrajGenMath;
    const std::uint32_t k = ReferenceDOF;

    PhaseSyncActive = IsPhaseSynchronizationPossible(PhaseDirection);
    if (!PhaseSyncActive || std::fabs((*PhaseDirection)[k]) <= PhaseTolerance) {
        return false;
    }

    // Limits along the common direction, derived from the reference DOF.
    const double refComponent = std::fabs((*PhaseDirection)[k]);
    const double Jk = (*WorkInput->MaxJerk)[k];
    const double Ak = (*WorkInput->MaxAcc)[k];
    const double Vk = (*WorkInput->MaxVel)[k];
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*ActiveSelection)[i]) {
            continue;
        }
        const double d = (*PhaseDirection)[i];
        (*PhaseTimes)[i] = 0.0;
        (*PhaseMaxJerk)[i] = std::fabs(d * Jk / refComponent);
        (*PhaseMaxAcc)[i] = std::fabs(d * Ak / refComponent);
        (*PhaseMaxVel)[i] = std::fabs(d * Vk / refComponent);
        if ((*WorkInput->MaxJerk)[i] * 1.001 + 1e-6 < (*PhaseMaxJerk)[i] ||
            (*WorkInput->MaxAcc)[i] * 1.001 + 1e-6 < (*PhaseMaxAcc)[i] ||
            (*WorkInput->MaxVel)[i] * 1.001 + 1e-6 < (*PhaseMaxVel)[i]) {
            return false;
        }
    }
    // The reference DOF's limits along the direction are its own limits
    // (|d J / |d|| = J up to a rounding, which could put a state exactly at a
    // limit on the other side of the recovery's decisions than in Step 1).
    (*PhaseMaxJerk)[k] = Jk;
    (*PhaseMaxAcc)[k] = Ak;
    (*PhaseMaxVel)[k] = Vk;

    *PhasePos = *WorkInput->CurrentPos;
    *PhaseVel = *WorkInput->CurrentVel;
    *PhaseAcc = *WorkInput->CurrentAcc;
    *PhaseDestPos = *WorkInput->DestPos;
    *PhaseDestVel = *WorkInput->DestVel;

    const double refSign = SignOf((*PhaseDestPos)[k] - (*PhasePos)[k]);
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i] && SignOf((*PhaseDestPos)[i] - (*PhasePos)[i]) != refSign) {
            NegateGreen(&(*PhasePos)[i], &(*PhaseVel)[i], &(*PhaseAcc)[i], &(*PhaseDestPos)[i], &(*PhaseDestVel)[i]);
        }
    }
    // A DOF whose working state is the reference DOF's scaled by the ratio
    // of their direction components (to roundings) runs the reference's
    // profile scaled, in the same time, within its direction limits. Its own
    // tests would decide the boundary cases of the recovery's mirroring (an
    // acceleration that is zero up to a rounding, a ramp that ends exactly at
    // the velocity limit) on those roundings, unlike the reference, and then
    // fail the reference's shape: exactly collinear motions lost phase
    // synchronization in such states of their own plans.
    bool onlyCopies = true;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        (*PhaseScaledCopies)[i] = (*ActiveSelection)[i] && i != k && IsScaledCopyOfTheReference(i);
        (*PhasePulseDOFs)[i] = false;
        onlyCopies = onlyCopies && (!(*ActiveSelection)[i] || i == k || (*PhaseScaledCopies)[i]);
    }
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i] && !(*PhaseScaledCopies)[i]) {
            TrajGenStep1VariantBDecisionTree(&(*PhaseTimes)[i], &(*PhasePos)[i], &(*PhaseVel)[i], &(*PhaseAcc)[i],
                                             (*PhaseMaxJerk)[i], (*PhaseMaxAcc)[i], (*PhaseMaxVel)[i],
                                             Flags.VelLimitRecovery, &(*PhaseDestPos)[i], &(*PhaseDestVel)[i]);
        }
    }

    const int s = (*MinTimeProfiles)[k];
    if (s <= 0 || s > 18) {
        return false;
    }
    const bool mirrored = (s >= 9 && s <= 16);
    const int shape = mirrored ? s - 8 : s;
    const bool yes = true;
    const bool no = false;

    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*ActiveSelection)[i] || (*PhaseScaledCopies)[i]) {
            continue;
        }
        double* t = &(*PhaseTimes)[i];
        double* p = &(*PhasePos)[i];
        double* v = &(*PhaseVel)[i];
        double* a = &(*PhaseAcc)[i];
        double* PT = &(*PhaseDestPos)[i];
        double* VT = &(*PhaseDestVel)[i];
        const double& J = (*PhaseMaxJerk)[i];
        const double& A = (*PhaseMaxAcc)[i];
        const double& V = (*PhaseMaxVel)[i];
        if (*a < 0.0) {
            NegateGreen(p, v, a, PT, VT);
        }
        // A state on its last pulse (Step 1 took that pulse as the reference's
        // profile) is the degenerate end of the shape, where the shape's own
        // root search has nothing left to find: the pulse itself is tested.
        Step1_Profile pulseShape = NoProfile;
        double pulseVariable = 0.0, pulseTime = 0.0;
        (*PhasePulseDOFs)[i] =
            Step1LastPulseReachesTarget(*p, *v, *a, J, A, V, *PT, *VT, &pulseShape, &pulseVariable, &pulseTime) &&
            static_cast<int>(pulseShape) == s;
        if ((*PhasePulseDOFs)[i]) {
            *t += pulseTime;
            continue;
        }
        if (mirrored) {
            _______ADownToZeroGreen(t, p, v, a, J);
            NegateGreen(p, v, a, PT, VT);
        }
        bool passed = false;
        switch (shape) {
            case PosTrapNegTrap:
                passed = ValidSolutionDecision(P_Of_t12_Function_____PosTrapNegTrap,
                                               DP_Of_t12_Function_____PosTrapNegTrap,
                                               GetLimitsFor_t12_____PosTrapNegTrap, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case PosTrapNegTri:
                passed = ValidSolutionDecision(P_Of_apeak2_Function______PosTrapNegTri,
                                               DP_Of_apeak2_Function______PosTrapNegTri,
                                               GetLimitsFor_apeak2______PosTrapNegTri, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case PosTriNegTrap:
                passed = ValidSolutionDecision(P_Of_apeak1_Function______PosTriNegTrap,
                                               DP_Of_apeak1_Function______PosTriNegTrap,
                                               GetLimitsFor_apeak1______PosTriNegTrap, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case PosTriNegTri:
                passed = ValidSolutionDecision(P_Of_apeak1_Function_______PosTriNegTri,
                                               DP_Of_apeak1_Function_______PosTriNegTri,
                                               GetLimitsFor_apeak1_______PosTriNegTri, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case NegLinPosTri:
                passed = ValidSolutionDecision(P_Of_apeak1_Function_______NegLinPosTri,
                                               DP_Of_apeak1_Function_______NegLinPosTri,
                                               GetLimitsFor_apeak1_______NegLinPosTri, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case NegLinPosTrap:
                passed = ValidSolutionDecision(P_Of_apeak1_Function______NegLinPosTrap,
                                               DP_Of_apeak1_Function______NegLinPosTrap,
                                               GetLimitsFor_apeak1______NegLinPosTrap, *a, A, *v, V, *VT, *p, *PT, J);
                break;
            case PosTrapZeroNegTrap:
                passed = Decision_PS__004(*a, A, *v, V, J, no) && !Decision_PS__001(*a, A, *v, V, *VT, J, yes) &&
                         Decision_PS__003(*a, A, *v, V, *VT, *p, *PT, J, no);
                break;
            case PosTrapZeroNegTri:
                passed = Decision_PS__004(*a, A, *v, V, J, no) && Decision_PS__001(*a, A, *v, V, *VT, J, no) &&
                         Decision_PS__002(*a, A, *v, V, *VT, *p, *PT, J, no);
                break;
            case PosTriZeroNegTrap:
                passed = !Decision_PS__004(*a, A, *v, V, J, yes) && !Decision_PS__006(*a, A, *v, V, *VT, J, yes) &&
                         Decision_PS__007(*a, A, *v, V, *VT, *p, *PT, J, no);
                break;
            case PosTriZeroNegTri:
                passed = !Decision_PS__004(*a, A, *v, V, J, yes) && Decision_PS__006(*a, A, *v, V, *VT, J, no) &&
                         Decision_PS__005(*a, A, *v, V, *VT, *p, *PT, J, no);
                break;
            default:
                passed = false;
                break;
        }
        if (!passed) {
            return false;
        }
    }

    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        // With only scaled copies beside it, the reference's time would be
        // compared with itself: it is not computed.
        if (!(*ActiveSelection)[i] || (*PhaseScaledCopies)[i] || (*PhasePulseDOFs)[i] || onlyCopies) {
            continue;
        }
        double* t = &(*PhaseTimes)[i];
        double& p = (*PhasePos)[i];
        double& v = (*PhaseVel)[i];
        double& a = (*PhaseAcc)[i];
        const double& PT = (*PhaseDestPos)[i];
        const double& VT = (*PhaseDestVel)[i];
        const double& J = (*PhaseMaxJerk)[i];
        const double& A = (*PhaseMaxAcc)[i];
        const double& V = (*PhaseMaxVel)[i];
        bool failed = false;  // not examined: the consistency test below decides
        switch (shape) {
            case PosTrapNegTrap:
                ____PosTrapNegTrapRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case PosTrapNegTri:
                _____PosTrapNegTriRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case PosTriNegTrap:
                _____PosTriNegTrapRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case PosTriNegTri:
                ______PosTriNegTriRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case NegLinPosTri:
                ______NegLinPosTriRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case NegLinPosTrap:
                _____NegLinPosTrapRed_1A(t, p, PT, v, V, VT, a, A, J, &failed, nullptr);
                break;
            case PosTrapZeroNegTrap:
                ___PosTrapPlusVMaxGreen(t, &p, &v, &a, V, A, J);
                _______ZeroNegTrapRed_1A(t, p, PT, v, VT, a, A, J, &failed);
                break;
            case PosTrapZeroNegTri:
                ___PosTrapPlusVMaxGreen(t, &p, &v, &a, V, A, J);
                ________ZeroNegTriRed_1A(t, p, PT, v, VT, a, J, &failed);
                break;
            case PosTriZeroNegTrap:
                ____PosTriPlusVMaxGreen(t, &p, &v, &a, V, J);
                _______ZeroNegTrapRed_1A(t, p, PT, v, VT, a, A, J, &failed);
                break;
            case PosTriZeroNegTri:
                ____PosTriPlusVMaxGreen(t, &p, &v, &a, V, J);
                ________ZeroNegTriRed_1A(t, p, PT, v, VT, a, J, &failed);
                break;
            default:
                break;
        }
    }

    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*PhaseScaledCopies)[i]) {
            (*PhaseTimes)[i] = (*PhaseTimes)[k];
        }
    }

    double mean = 0.0;
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i]) {
            mean += (*PhaseTimes)[i];
            ++count;
        }
    }
    mean /= static_cast<double>(count);
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        // Accepting form: a NaN time fails the test.
        if ((*ActiveSelection)[i] && !(std::fabs((*PhaseTimes)[i] - mean) <= mean * 0.001 + 1e-6)) {
            return false;
        }
    }
    return true;
}
