// Stop motion at the position limits (see TrajGenStopMotion.h).
#include "TrajGenStopMotion.h"

#include "TrajFlags.h"
#include "TrajGenVelocity.h"

#include <cmath>

namespace TrajGenMath {

namespace {
// A resting position this far inside a limit still counts as reaching it.
const double StopMargin = 1e-6;

// Limits of one DOF's braking: the input's, or at an override above 1 those
// of the override's time scale (the plan's limits in trajectory time).
struct Unscaled {
    double Acc(const std::uint32_t&, const double& limit) const { return limit; }
    double Jerk(const std::uint32_t&, const double& limit) const { return limit; }
};
struct Scaled {
    double Acc(const std::uint32_t&, const double& limit) const { return limit * AccFactor; }
    double Jerk(const std::uint32_t&, const double& limit) const { return limit * JerkFactor; }
    double AccFactor;
    double JerkFactor;
};
// Either of them with the limits a DOF's plan runs at beyond its own (a
// factor exactly 1 leaves a DOF's limits as they are).
template <typename Base>
struct Allowed {
    double Acc(const std::uint32_t& i, const double& limit) const { return Scale.Acc(i, limit * Factors[i]); }
    double Jerk(const std::uint32_t& i, const double& limit) const {
        return Scale.Jerk(i, limit * Factors[Count + i]);
    }
    Base Scale;
    const double* Factors;
    std::uint32_t Count;
};

// The braking check without the braking generator: every selected DOF's
// resting position, as the generator's new plan gives it, lies inside its
// limits. Whatever else (a set that already holds DOFs, a DOF that brakes, a
// state the generator refuses) is left to the generator, whose records the
// stop motion reads.
template <typename Limits>
__attribute__((noinline)) bool RestsInside(const std::uint32_t n, const TrajInputParameters& input,
                                           const TrajOutputParameters& output,
                                           const TrajVector<double>& zeroVelocity, const Limits& limits);

template <typename Limits>
bool NoDOFBrakes(const TrajInputParameters& input, const TrajOutputParameters& output,
                 const TrajVector<double>& zeroVelocity, const TrajVector<bool>& stopDOFs, const Limits& limits) {
    const std::uint32_t n = stopDOFs.Dimension;
    const bool* const selected = input.Selection->Elements;
    const bool* const stops = stopDOFs.Elements;
    const double* const maxAcc = input.MaxAcc->Elements;
    const double* const maxJerk = input.MaxJerk->Elements;
    const double* const lower = input.PositionMin->Elements;
    const double* const upper = input.PositionMax->Elements;
    const double* const p = output.NewPos->Elements;
    const double* const v = output.NewVel->Elements;
    const double* const a = output.NewAcc->Elements;
    bool allClear = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (stops[i]) {
            return false;
        }
        if (!selected[i]) {
            continue;
        }
        const double A = limits.Acc(i, maxAcc[i]);
        const double J = limits.Jerk(i, maxJerk[i]);
        // Braking, a DOF never moves faster than |v| + a^2 / 2J and comes to
        // rest within |a| / J + that / A + 2 A / J: it stays that far times
        // its speed from where it starts. A DOF that stays inside its limits
        // even so needs no plan. (Where the generator refuses the state,
        // every DOF rests where it is, which lies inside too.)
        const double magnitude = std::fabs(a[i]);
        const double fastest = std::fabs(v[i]) + magnitude * magnitude / (2.0 * J);
        const double reach = fastest * (magnitude / J + fastest / A + 2.0 * A / J);
        const double bound = reach * (1.0 + 1e-6) + 1e-12 * std::fabs(p[i]);
        if (!(bound >= 0.0 && p[i] + bound < upper[i] + StopMargin && p[i] - bound > lower[i] - StopMargin)) {
            allClear = false;
        }
    }
    return allClear || RestsInside(n, input, output, zeroVelocity, limits);
}

// The rest of the check where the quick bound leaves a DOF in doubt.
template <typename Limits>
bool RestsInside(const std::uint32_t n, const TrajInputParameters& input, const TrajOutputParameters& output,
                 const TrajVector<double>& zeroVelocity, const Limits& limits) {
    const bool* const selected = input.Selection->Elements;
    const double* const maxAcc = input.MaxAcc->Elements;
    const double* const maxJerk = input.MaxJerk->Elements;
    const double* const lower = input.PositionMin->Elements;
    const double* const upper = input.PositionMax->Elements;
    const double* const p = output.NewPos->Elements;
    const double* const v = output.NewVel->Elements;
    const double* const a = output.NewAcc->Elements;
    const double* const zero = zeroVelocity.Elements;
    // The generator refuses the whole state if it refuses one DOF's.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (selected[i] && TrajVelocityInputParameters::DOFCode(limits.Acc(i, maxAcc[i]), limits.Jerk(i, maxJerk[i]),
                                                                zero[i], p[i], v[i], a[i]) != 0) {
            return false;
        }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!selected[i]) {
            continue;
        }
        const double rest = TrajGenVelocity::RestingPosition(p[i], v[i], a[i], zero[i], limits.Acc(i, maxAcc[i]),
                                                             limits.Jerk(i, maxJerk[i]));
        if (rest <= lower[i] - StopMargin || rest >= upper[i] + StopMargin) {
            return false;
        }
    }
    return true;
}

// The stop motion once the check found a DOF that may brake: the braking
// generator's resting positions decide, and the DOFs that brake do so from
// the current state. checkOverride: the time scale the check braked at.
__attribute__((noinline)) bool BrakeBeyondLimits(StopMotionBrake& brake, const TrajInputParameters& input,
                                                 TrajOutputParameters* output, const bool& scaled,
                                                 const Scaled& factors, const double& checkOverride) {
    const double* const allowance = brake.Allowance;
    TrajVector<bool>* const stopDOFs = brake.StopDOFs;

    TrajVelocityFlags flags;
    flags.SyncBehave = 3;
    flags.LimitsBehave = 0;
    flags.CalcExtrema = true;

    // Where would each DOF come to rest if it braked from the next state?
    // Only those positions are read of this call's output.
    TrajVelocityInputParameters& in = *brake.Input;
    const TrajVelocityOutputParameters& out = *brake.Output;
    {
        // One pass over the DOFs instead of a copy per vector.
        const std::uint32_t n = in.DOFCount;
        const bool* sel = input.Selection->Elements;
        const double* A = input.MaxAcc->Elements;
        const double* J = input.MaxJerk->Elements;
        const double* p = output->NewPos->Elements;
        const double* v = output->NewVel->Elements;
        const double* a = output->NewAcc->Elements;
        const double* zero = brake.ZeroVelocity->Elements;
        bool* const toSel = in.Selection->Elements;
        double* const toA = in.MaxAcc->Elements;
        double* const toJ = in.MaxJerk->Elements;
        double* const toP = in.CurrentPos->Elements;
        double* const toV = in.CurrentVel->Elements;
        double* const toAcc = in.CurrentAcc->Elements;
        double* const toVT = in.DestVel->Elements;
        for (std::uint32_t i = 0; i < n; ++i) {
            toSel[i] = sel[i];
            const double Ai = allowance == nullptr ? A[i] : A[i] * allowance[i];
            const double Ji = allowance == nullptr ? J[i] : J[i] * allowance[n + i];
            toA[i] = scaled ? factors.Acc(i, Ai) : Ai;
            toJ[i] = scaled ? factors.Jerk(i, Ji) : Ji;
            toP[i] = p[i];
            toV[i] = v[i];
            toAcc[i] = a[i];
            toVT[i] = zero[i];
        }
    }
    in.OverrideValue = 1.0;
    brake.Generator->GetPositionsAtTargetVelocity(in, brake.Output, flags);

    const std::uint32_t n = stopDOFs->Dimension;
    const TrajVector<bool>& sel = *input.Selection;
    bool anyStops = false;  // the set may hold DOFs from earlier calls
    {
        // Read once: the set's stores could alias them for the compiler.
        const bool* const selected = sel.Elements;
        const double* const rests = out.PositionsAtTargetVelocity->Elements;
        const double* const lower = input.PositionMin->Elements;
        const double* const upper = input.PositionMax->Elements;
        bool* const stops = stopDOFs->Elements;
        for (std::uint32_t i = 0; i < n; ++i) {
            const double rest = rests[i];
            if (selected[i] && (rest <= lower[i] - StopMargin || rest >= upper[i] + StopMargin)) {
                stops[i] = true;
            }
            anyStops = anyStops || stops[i];
        }
    }
    if (!anyStops) {
        brake.SetOverride(checkOverride);
        return false;
    }

    // Those DOFs brake from the current state instead, at no smaller time
    // scale than the one the current state was found able to stop at, nor
    // than any a stop under way has braked at (the set is cleared only with a
    // new plan): its acceleration may be up to A ov^2 of that scale, and the
    // smaller limits of a lowered override would first speed it up (by
    // a^2 / 2J), reverse it or carry it past the limit.
    double brakeOverride = checkOverride;
    if (brake.Override > brakeOverride) {
        brakeOverride = brake.Override;
        Scaled held{brakeOverride * brakeOverride, 1.0};
        held.JerkFactor = held.AccFactor * brakeOverride;
        const double* const A = input.MaxAcc->Elements;
        const double* const J = input.MaxJerk->Elements;
        for (std::uint32_t i = 0; i < n; ++i) {
            const double Ai = allowance == nullptr ? A[i] : A[i] * allowance[i];
            const double Ji = allowance == nullptr ? J[i] : J[i] * allowance[n + i];
            (*in.MaxAcc)[i] = held.Acc(i, Ai);
            (*in.MaxJerk)[i] = held.Jerk(i, Ji);
        }
    }
    brake.SetOverride(brakeOverride);
    *in.CurrentPos = *input.CurrentPos;
    *in.CurrentVel = *input.CurrentVel;
    *in.CurrentAcc = *input.CurrentAcc;
    *in.Selection = *stopDOFs;
    brake.Generator->GetNextStateOfMotion(in, brake.Output, flags);

    for (std::uint32_t i = 0; i < n; ++i) {
        if (!(*stopDOFs)[i]) {
            continue;
        }
        (*output->NewPos)[i] = (*out.NewPos)[i];
        (*output->NewVel)[i] = (*out.NewVel)[i];
        (*output->NewAcc)[i] = (*out.NewAcc)[i];
        (*output->MinExtremaTimesVector)[i] = (*out.MinExtremaTimesVector)[i];
        (*output->MaxExtremaTimesVector)[i] = (*out.MaxExtremaTimesVector)[i];
        (*output->MinPosExtrema)[i] = (*out.MinPosExtrema)[i];
        (*output->MaxPosExtrema)[i] = (*out.MaxPosExtrema)[i];
        (*output->ExecutionTimes)[i] = (*out.ExecutionTimes)[i];
        *output->PositionsAtMin[i] = *out.PositionsAtMin[i];
        *output->VelocitiesAtMin[i] = *out.VelocitiesAtMin[i];
        *output->AccelerationsAtMin[i] = *out.AccelerationsAtMin[i];
        *output->PositionsAtMax[i] = *out.PositionsAtMax[i];
        *output->VelocitiesAtMax[i] = *out.VelocitiesAtMax[i];
        *output->AccelerationsAtMax[i] = *out.AccelerationsAtMax[i];
        int count = out.Segments->SegmentCount[i];
        if (count < 0) {
            count = 0;
        } else if (count > TrajSegments::MaxSegments) {
            count = TrajSegments::MaxSegments;
        }
        output->Segments->SegmentCount[i] = count;
        for (int s = 0; s < count; ++s) {
            output->Segments->SegmentData[i][s] = out.Segments->SegmentData[i][s];
        }
    }

    const bool allSelected = brake.SlowestAmong == StopMotionSlowest::SelectedDOFs;
    std::uint32_t slowest = 0;
    double longest = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (sel[i] && (allSelected || (*stopDOFs)[i]) && (*output->ExecutionTimes)[i] > longest) {
            longest = (*output->ExecutionTimes)[i];
            slowest = i;
        }
    }
    output->SlowestDOF = slowest;
    output->RemainingTime = longest;
    output->PhaseSynchronized = false;
    output->NewCalculation = true;
    return true;
}

// The check and stop motion at the override's time scale, with the limits
// plans run at beyond their own, and for a stop under way at a larger scale.
__attribute__((noinline)) bool ScaledStopMotion(StopMotionBrake& brake, const TrajInputParameters& input,
                                                TrajOutputParameters* output, const double override) {
    // Above override 1 the plan's state moves at the override's time scale:
    // braking it with the input's limits would first speed it up and carry
    // it far beyond where the plan ends. It brakes at that time scale instead
    // (A ov^2, J ov^3, the same as braking the state taken back to
    // trajectory time with the plan's limits). Up to 1 the input's limits.
    const bool scaled = override > 1.0;
    Scaled factors{1.0, 1.0};
    // A plan may run a DOF at limits beyond its own (a phase-synchronized
    // one, within the planner's allowance): braked with its own limits, a
    // plan that ends on a limit would be predicted to come to rest beyond
    // it. Such a DOF brakes with the limits its plan runs at.
    const double* const allowance = brake.Allowance;
    const TrajVector<bool>& stopDOFs = *brake.StopDOFs;
    const std::uint32_t count = stopDOFs.Dimension;
    bool clear = false;
    if (scaled) {
        factors.AccFactor = override * override;
        factors.JerkFactor = factors.AccFactor * override;
        clear = allowance == nullptr
                    ? NoDOFBrakes(input, *output, *brake.ZeroVelocity, stopDOFs, factors)
                    : NoDOFBrakes(input, *output, *brake.ZeroVelocity, stopDOFs,
                                  Allowed<Scaled>{factors, allowance, count});
    } else {
        clear = allowance == nullptr
                    ? NoDOFBrakes(input, *output, *brake.ZeroVelocity, stopDOFs, Unscaled())
                    : NoDOFBrakes(input, *output, *brake.ZeroVelocity, stopDOFs,
                                  Allowed<Unscaled>{Unscaled(), allowance, count});
    }
    // The time scale at which the state the next call starts from was found
    // able to stop.
    const double checkOverride = scaled ? override : 1.0;
    if (clear) {
        brake.SetOverride(checkOverride);
        brake.Generator->DropPlan();
        return false;
    }
    return BrakeBeyondLimits(brake, input, output, scaled, factors, checkOverride);
}

}  // namespace

bool PerformStopMotion(StopMotionBrake* record, const TrajInputParameters& input, TrajOutputParameters* output,
                       double override) {
    StopMotionBrake& brake = *record;
    // The common case, as it has always been: up to override 1, no stop under
    // way at a larger scale and every plan within its own limits.
    if (brake.Plain && override <= 1.0) {
        if (NoDOFBrakes(input, *output, *brake.ZeroVelocity, *brake.StopDOFs, Unscaled())) {
            brake.Generator->DropPlan();
            return false;
        }
        return BrakeBeyondLimits(brake, input, output, false, Scaled{1.0, 1.0}, 1.0);
    }
    return ScaledStopMotion(brake, input, output, override);
}

}  // namespace TrajGenMath
