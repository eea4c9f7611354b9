// Position-based generator: position extremes, position limits, the stop
// motion, the fallback continuation and the evaluation at a given time.
#include "TrajGenPosition.h"
#include "TrajGenPositionStep3.h"

#include "TrajGenPolynomial.h"
#include "TrajGenStopMotion.h"
#include "TrajGenUtilities.h"
#include "TrajGenVelocity.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <cmath>
#include <cstring>

namespace {
const double Never = 1e100;
const double StandstillOverride = 1e-7;
const double OvershootMargin = 1e-6;

unsigned int SegmentAt(const TrajGenMath::MotionPolynomials& m, const double& t) {
    unsigned int k = 0;
    while (k < TrajGenMath::MotionPolynomials::MaxSegments - 1 && t > m.SegmentEnd[k]) {
        ++k;
    }
    return k;
}

void CopyRow(TrajVector<double>* const* to, TrajVector<double>* const* from, const unsigned int& row) {
    *to[row] = *from[row];
}

// Element copy of the common part, as TrajVector's assignment (a plain loop:
// the vectors are short, a library call would cost more than the copy).
void CopyBlock(TrajVector<double>* to, const TrajVector<double>* from) {
    const std::uint32_t n = (to->Dimension < from->Dimension) ? to->Dimension : from->Dimension;
    double* __restrict d = to->Elements;
    const double* __restrict f = from->Elements;
    if (d == f) {
        return;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        d[k] = f[k];
    }
}

void CopyRows(TrajVector<double>* const* to, TrajVector<double>* const* from, const std::uint32_t& rows) {
    for (std::uint32_t r = 0; r < rows; ++r) {
        CopyBlock(to[r], from[r]);
    }
}

// Per DOF the count and that many entries, as the record assignment.
void CopySegments(TrajSegments* to, const TrajSegments& from) {
    const std::uint32_t dofs = (to->DOFCount < from.DOFCount) ? to->DOFCount : from.DOFCount;
    for (std::uint32_t i = 0; i < dofs; ++i) {
        int count = from.SegmentCount[i];
        to->SegmentCount[i] = count;
        // A count outside the capacity would copy past the blocks.
        if (count < 0) {
            count = 0;
        } else if (count > TrajSegments::MaxSegments) {
            count = TrajSegments::MaxSegments;
        }
        if (count > 0) {
            std::memcpy(to->SegmentData[i], from.SegmentData[i], static_cast<std::size_t>(count) * sizeof(TrajSegment));
        }
    }
}
}  // namespace

// The record assignment (every field, segments up to their count) of
// WorkOutput, after an error's fallback. extremaZero: the fallback left zeros
// in every extremum field; a record that received zeros before and that this
// generator has not written since gets no copy of them.
void TrajGenPosition::CopyWorkOutputTo(TrajPositionOutputParameters* output, const bool& extremaZero) {
    const TrajPositionOutputParameters& w = *WorkOutput;
    if (output == &w) {
        return;
    }
    output->NewCalculation = w.NewCalculation;
    output->PhaseSynchronized = w.PhaseSynchronized;
    output->OverrideFilterActive = w.OverrideFilterActive;
    output->SlowestDOF = w.SlowestDOF;
    output->Result = w.Result;
    output->RemainingTime = w.RemainingTime;
    output->AppliedOverride = w.AppliedOverride;
    output->TargetOvershoot = w.TargetOvershoot;
    CopyBlock(output->NewPos, w.NewPos);
    CopyBlock(output->NewVel, w.NewVel);
    CopyBlock(output->NewAcc, w.NewAcc);
    CopyBlock(output->ExecutionTimes, w.ExecutionTimes);
    if (!(extremaZero && ZeroExtremaRecord == output)) {
        CopyBlock(output->MinExtremaTimesVector, w.MinExtremaTimesVector);
        CopyBlock(output->MaxExtremaTimesVector, w.MaxExtremaTimesVector);
        CopyBlock(output->MinPosExtrema, w.MinPosExtrema);
        CopyBlock(output->MaxPosExtrema, w.MaxPosExtrema);
        const std::uint32_t rows = (output->DOFCount < w.DOFCount) ? output->DOFCount : w.DOFCount;
        CopyRows(output->PositionsAtMin, w.PositionsAtMin, rows);
        CopyRows(output->VelocitiesAtMin, w.VelocitiesAtMin, rows);
        CopyRows(output->AccelerationsAtMin, w.AccelerationsAtMin, rows);
        CopyRows(output->PositionsAtMax, w.PositionsAtMax, rows);
        CopyRows(output->VelocitiesAtMax, w.VelocitiesAtMax, rows);
        CopyRows(output->AccelerationsAtMax, w.AccelerationsAtMax, rows);
    }
    if (extremaZero) {
        ZeroExtremaRecord = output;
    } else if (ZeroExtremaRecord == output) {
        ZeroExtremaRecord = nullptr;
    }
    CopySegments(output->Segments, *w.Segments);
}

// KeepOutput's copy of the commanded states, execution times and segment
// counts where the record was written after Step 3 and WriteStates kept them.
void TrajGenPosition::KeepStates(const TrajPositionOutputParameters& output) {
    TrajPositionOutputParameters& w = *WorkOutput;
    const double* p = output.NewPos->Elements;
    const double* v = output.NewVel->Elements;
    const double* a = output.NewAcc->Elements;
    const double* e = output.ExecutionTimes->Elements;
    const int* count = output.Segments->SegmentCount;
    double* const toP = w.NewPos->Elements;
    double* const toV = w.NewVel->Elements;
    double* const toA = w.NewAcc->Elements;
    double* const toE = w.ExecutionTimes->Elements;
    int* const toCount = w.Segments->SegmentCount;
    const std::uint32_t n = DOFCount;  // the counts' stores could alias it
    for (std::uint32_t i = 0; i < n; ++i) {
        toP[i] = p[i];
        toV[i] = v[i];
        toA[i] = a[i];
        toE[i] = e[i];
        toCount[i] = count[i];
    }
}

// The stop motion's segments, which no later call could write from the plan.
void TrajGenPosition::KeepForeignSegments(const TrajPositionOutputParameters& output) {
    CopySegments(WorkOutput->Segments, *output.Segments);
    WorkSegmentsDeferred = false;
}

// The regular call that deferred them exported every DOF it wrote segments
// of (Step3), so the exported set holds them all.
void TrajGenPosition::SettleWorkSegments() {
    if (!WorkSegmentsDeferred) {
        return;
    }
    WorkSegmentsDeferred = false;
    TrajSegments& segments = *WorkOutput->Segments;
    const TrajGenMath::MotionPolynomials* polynomials = PolynomialSets[DeferredSet];
    const TrajSegment* exported = ExportedSets[DeferredSet];
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        const int count = segments.SegmentCount[i];
        const TrajGenMath::MotionPolynomials& m = polynomials[i];
        if (count > 0 && static_cast<unsigned int>(count) <= m.ValidSegments) {
            const unsigned int first = m.ValidSegments - static_cast<unsigned int>(count);
            TrajSegment* to = segments.SegmentData[i];
            std::memcpy(to, exported + static_cast<std::size_t>(i) * TrajSegments::MaxSegments + first,
                        static_cast<std::size_t>(count) * sizeof(TrajSegment));
            for (int s = 0; s < count; ++s) {
                to[s].EndTime = m.SegmentEnd[first + static_cast<unsigned int>(s)] - DeferredCycleStart;
            }
        }
    }
}

void TrajGenPosition::SetPositionalExtremsToZero(TrajPositionOutputParameters* output) const {
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        (*output->MinPosExtrema)[i] = 0.0;
        (*output->MaxPosExtrema)[i] = 0.0;
        (*output->MinExtremaTimesVector)[i] = 0.0;
        (*output->MaxExtremaTimesVector)[i] = 0.0;
        for (std::uint32_t j = 0; j < DOFCount; ++j) {
            (*output->PositionsAtMin[i])[j] = 0.0;
            (*output->VelocitiesAtMin[i])[j] = 0.0;
            (*output->AccelerationsAtMin[i])[j] = 0.0;
            (*output->PositionsAtMax[i])[j] = 0.0;
            (*output->VelocitiesAtMax[i])[j] = 0.0;
            (*output->AccelerationsAtMax[i])[j] = 0.0;
        }
    }
}

// Row `row` of the states at the minimum (atMax false) or maximum: every DOF
// at trajectory time tau. Most extremes of a synchronized motion share their
// time (the start of the cycle or the arrival), so a row already computed for
// the same time is copied instead of evaluated again.
void TrajGenPosition::FillStatesAt(const double& tau, const double& ov, const unsigned int& row, const bool& atMax,
                                   TrajPositionOutputParameters* output) const {
    TrajVector<double>* const* pos = atMax ? output->PositionsAtMax : output->PositionsAtMin;
    TrajVector<double>* const* vel = atMax ? output->VelocitiesAtMax : output->VelocitiesAtMin;
    TrajVector<double>* const* acc = atMax ? output->AccelerationsAtMax : output->AccelerationsAtMin;
    const unsigned int self = 2 * row + (atMax ? 1u : 0u);
    for (unsigned int k = 0; k < self; ++k) {
        const unsigned int r = k / 2;
        if (!(*ActiveSelection)[r] || (*ExtremumTimes)[k] != tau) {
            continue;
        }
        const bool fromMax = (k % 2) == 1;
        *pos[row] = *(fromMax ? output->PositionsAtMax : output->PositionsAtMin)[r];
        *vel[row] = *(fromMax ? output->VelocitiesAtMax : output->VelocitiesAtMin)[r];
        *acc[row] = *(fromMax ? output->AccelerationsAtMax : output->AccelerationsAtMin)[r];
        return;
    }
    const TrajPositionInputParameters& in = *WorkInput;
    // Read once: the row's stores could alias the references for the compiler.
    const double t = tau;
    const double factor = ov;
    const bool* const active = ActiveSelection->Elements;
    const double* const target = in.DestPos->Elements;
    const double* const targetAtCalculation = TargetAtCalculation->Elements;
    double* const p = pos[row]->Elements;
    double* const v = vel[row]->Elements;
    double* const a = acc[row]->Elements;
    const std::uint32_t n = DOFCount;
    for (std::uint32_t j = 0; j < n; ++j) {
        if (!active[j]) {
            p[j] = (*in.CurrentPos)[j];
            v[j] = (*in.CurrentVel)[j];
            a[j] = (*in.CurrentAcc)[j];
            continue;
        }
        const TrajGenMath::MotionPolynomials& mj = Polynomials[j];
        const unsigned int k = SegmentAt(mj, t);
        p[j] = mj.Position[k].CalculateValue(t) + (target[j] - targetAtCalculation[j]);
        v[j] = mj.Velocity[k].CalculateValue(t) * factor;
        a[j] = mj.Acceleration[k].CalculateValue(t) * factor * factor;
    }
}

// The record's rows stay valid for this call where it is the kept record of
// this plan, at the same override and targets, every DOF active (an inactive
// DOF's column holds its input state) and nothing scaled (the scaling divides
// the rows in place).
bool TrajGenPosition::RowsKept(const TrajPositionOutputParameters* output, const double& ov) const {
    if (KeptRowsRecord != output || KeptRowsPlan != Plan || KeptRowsOverride != ov || ScalingActive) {
        return false;
    }
    const bool* const active = ActiveSelection->Elements;
    const double* const target = WorkInput->DestPos->Elements;
    const double* const kept = KeptRowTargets->Elements;
    bool same = true;
    for (std::uint32_t j = 0; j < DOFCount; ++j) {
        same &= active[j] & (target[j] == kept[j]);
    }
    return same;
}

void TrajGenPosition::CalculatePositionalExtrems(const double& t0, const double& ov,
                                                 TrajPositionOutputParameters* output, const bool& mayKeep) const {
    const TrajPositionInputParameters& in = *WorkInput;
    const bool kept = mayKeep && RowsKept(output, ov);
    double* const rowTimes = KeptRowTimes->Elements;
    output->TargetOvershoot = false;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*ActiveSelection)[i]) {
            (*output->MinPosExtrema)[i] = (*in.CurrentPos)[i];
            (*output->MaxPosExtrema)[i] = (*in.CurrentPos)[i];
            (*output->MinExtremaTimesVector)[i] = 0.0;
            (*output->MaxExtremaTimesVector)[i] = 0.0;
            for (std::uint32_t j = 0; j < DOFCount; ++j) {
                (*output->PositionsAtMin[i])[j] = (*in.CurrentPos)[j];
                (*output->VelocitiesAtMin[i])[j] = (*in.CurrentVel)[j];
                (*output->AccelerationsAtMin[i])[j] = (*in.CurrentAcc)[j];
                (*output->PositionsAtMax[i])[j] = (*in.CurrentPos)[j];
                (*output->VelocitiesAtMax[i])[j] = (*in.CurrentVel)[j];
                (*output->AccelerationsAtMax[i])[j] = (*in.CurrentAcc)[j];
            }
            continue;
        }
        const TrajGenMath::MotionPolynomials& m = Polynomials[i];
        double minPos = (*output->NewPos)[i];
        double maxPos = minPos;
        double minTime = t0;
        double maxTime = t0;
        TrajGenMath::ExtremumCandidates* candidates =
            Candidates + static_cast<std::size_t>(i) * TrajGenMath::MotionPolynomials::MaxSegments;
        if ((*CandidatesFor)[i] == Plan) {
            m.UpdatePositionExtremes(candidates, t0, &minPos, &minTime, &maxPos, &maxTime);
        } else {
            m.UpdatePositionExtremes(t0, &minPos, &minTime, &maxPos, &maxTime, candidates);
            (*CandidatesFor)[i] = Plan;
        }
        // Finite segments are all but the last; a one-segment chain has none.
        const unsigned int finite = (m.ValidSegments >= 1) ? m.ValidSegments - 1 : 0;
        const double PT = (*in.DestPos)[i];
        if (finite > 0 && t0 < m.SegmentEnd[finite - 1]) {
            const double arrival = NoSynchronization ? (*MinTimes)[i] : SyncTime;
            if (maxPos < PT) {
                maxPos = PT;
                maxTime = arrival;
            }
            if (PT < minPos) {
                minPos = PT;
                minTime = arrival;
            }
        }
        (*output->MinPosExtrema)[i] = minPos;
        (*output->MaxPosExtrema)[i] = maxPos;
        (*ExtremumTimes)[2 * i] = minTime;
        (*ExtremumTimes)[2 * i + 1] = maxTime;
        if (!(kept && rowTimes[2 * i] == minTime)) {
            FillStatesAt(minTime, ov, i, false, output);
            rowTimes[2 * i] = minTime;
        }
        if (!(kept && rowTimes[2 * i + 1] == maxTime)) {
            FillStatesAt(maxTime, ov, i, true, output);
            rowTimes[2 * i + 1] = maxTime;
        }

        if (ov <= StandstillOverride) {
            (*output->MaxExtremaTimesVector)[i] = Never;
            (*output->MinExtremaTimesVector)[i] = Never;
        } else {
            const double tMax = (maxTime - t0) / ov;
            const double tMin = (minTime - t0) / ov;
            (*output->MaxExtremaTimesVector)[i] = (tMax < 0.0) ? 0.0 : tMax;
            (*output->MinExtremaTimesVector)[i] = (tMin < 0.0) ? 0.0 : tMin;
        }

        const double p = (*in.CurrentPos)[i];
        if ((p < PT && maxPos > PT + OvershootMargin) || (PT < p && minPos < PT - OvershootMargin)) {
            output->TargetOvershoot = true;
        }
    }
    if (mayKeep && !kept) {
        // Kept rows stay kept: record, plan, override and targets are those
        // RowsKept found.
        KeepRows(output, ov);
    }
}

// The rows just written: every one of them holds the states at its time in
// KeptRowTimes.
void TrajGenPosition::KeepRows(const TrajPositionOutputParameters* output, const double& ov) const {
    KeptRowsRecord = output;
    KeptRowsPlan = Plan;
    KeptRowsOverride = ov;
    const double* const target = WorkInput->DestPos->Elements;
    double* const kept = KeptRowTargets->Elements;
    for (std::uint32_t j = 0; j < DOFCount; ++j) {
        kept[j] = target[j];
    }
}

bool TrajGenPosition::PositionLimitReached(const TrajPositionInputParameters& input,
                                           const TrajPositionOutputParameters& output) const {
    const bool* const selected = input.Selection->Elements;
    const double* const lowest = output.MinPosExtrema->Elements;
    const double* const highest = output.MaxPosExtrema->Elements;
    const double* const lower = input.PositionMin->Elements;
    const double* const upper = input.PositionMax->Elements;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (selected[i] && (lowest[i] <= lower[i] || upper[i] <= highest[i])) {
            return true;
        }
    }
    return false;
}

bool TrajGenPosition::PerformStopMotionIfNecessary(const TrajPositionInputParameters& input,
                                                   TrajPositionOutputParameters* output) {
    return TrajGenMath::PerformStopMotion(&StopBrake, input, output, CurrentOverride);
}

void TrajGenPosition::FallBackStrategy(const TrajPositionInputParameters& input,
                                       TrajPositionOutputParameters* output, const TrajPositionFlags& flags) {
    TrajVelocityInputParameters& fi = *FallbackInput;
    *fi.Selection = *input.Selection;
    *fi.CurrentPos = *input.CurrentPos;
    *fi.CurrentVel = *input.CurrentVel;
    *fi.CurrentAcc = *input.CurrentAcc;
    *fi.MaxAcc = *input.MaxAcc;
    *fi.MaxJerk = *input.MaxJerk;
    *fi.DestVel = flags.FallBackStrat ? *input.CurrentVel : *input.FallbackVel;
    fi.OverrideValue = 1.0;
    FallbackFlags.SyncBehave = (flags.SyncBehave == 2) ? 2 : 3;
    FallbackFlags.LimitsBehave = 0;
    FallbackFlags.CalcExtrema = true;
    FallbackGenerator->GetNextStateOfMotion(fi, FallbackOutput, FallbackFlags);

    const TrajVelocityOutputParameters& fo = *FallbackOutput;
    *output->NewPos = *fo.NewPos;
    *output->NewVel = *fo.NewVel;
    *output->NewAcc = *fo.NewAcc;
    *output->MinPosExtrema = *fo.MinPosExtrema;
    *output->MaxPosExtrema = *fo.MaxPosExtrema;
    *output->MinExtremaTimesVector = *fo.MinExtremaTimesVector;
    *output->MaxExtremaTimesVector = *fo.MaxExtremaTimesVector;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        CopyRow(output->PositionsAtMin, fo.PositionsAtMin, i);
        CopyRow(output->VelocitiesAtMin, fo.VelocitiesAtMin, i);
        CopyRow(output->AccelerationsAtMin, fo.AccelerationsAtMin, i);
        CopyRow(output->PositionsAtMax, fo.PositionsAtMax, i);
        CopyRow(output->VelocitiesAtMax, fo.VelocitiesAtMax, i);
        CopyRow(output->AccelerationsAtMax, fo.AccelerationsAtMax, i);
    }
    const std::uint32_t slowest = (fo.SlowestDOF < DOFCount) ? fo.SlowestDOF : 0;
    output->RemainingTime = (DOFCount > 0) ? (*fo.ExecutionTimes)[slowest] : 0.0;
    output->PhaseSynchronized = false;
    output->NewCalculation = true;
    if (!flags.CalcExtrema) {
        // The velocity-based continuation always computes extremes; a caller
        // that asked for none still receives zeros.
        SetPositionalExtremsToZero(output);
    }
}

int TrajGenPosition::GetNextStateOfMotionAtTime(const double& time, TrajPositionOutputParameters* output) const {
    if (output == nullptr) {
        return -105;
    }
    if (LastResult != 0 && LastResult != 1) {
        output->Result = LastResult;
        return LastResult;
    }
    const double t = CycleStartTime() + time;
    // Accepting form: a NaN time is out of range as well.
    if (!(time >= 0.0 && t <= 1e10)) {
        output->Result = -107;
        return -107;
    }
    if (output->DOFCount != DOFCount) {
        output->Result = -103;
        return -103;
    }
    output->NewCalculation = false;
    const double unity = 1.0;
    const int result = Step3<false>(t, unity, output);
    output->PhaseSynchronized = PhaseSyncActive;
    output->SlowestDOF = ReferenceDOF;
    ComputeRemainingTimes(output, t, unity, false);

    const double cycleStart = CycleStartTime();
    if (output == ZeroExtremaRecord) {
        ZeroExtremaRecord = nullptr;
    }
    // The extremes below write the kept rows' times, whichever record they
    // fill: no record keeps its rows past an evaluation.
    KeptRowsRecord = nullptr;
    if (Flags.CalcExtrema || Flags.LimitsBehave != 0) {
        CalculatePositionalExtrems(cycleStart, unity, output, false);
    } else {
        SetPositionalExtremsToZero(output);
    }
    if (!Flags.CalcExtrema) {
        SetPositionalExtremsToZero(output);
    }
    ApplyTargetFollowing(output);
    PerformScalingOnOutputValues(output, Flags.CalcExtrema);
    output->Result = result;
    return result;
}
