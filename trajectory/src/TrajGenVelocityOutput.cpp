// Evaluation of the stored trajectory, position extremes, stop motion and the
// fallback continuation of the velocity-based generator.
#include "TrajGenPolynomial.h"
#include "TrajGenStopMotion.h"
#include "TrajGenUtilities.h"
#include "TrajGenVelocity.h"

#include <cstring>

namespace {

void SetRow(TrajVector<double>* row, const TrajVector<double>& values, const unsigned int& n) {
    for (unsigned int j = 0; j < n; ++j) {
        (*row)[j] = values[j];
    }
}

}  // namespace

namespace {

// The states at time t and, with exportSegments, the segments from there on
// (else only their counts).
// exported: per DOF the plan's segments from cycle start 0 (computed here
// where valid is false).
// kept: the record holds the plan's segments of DOF i from keptFirst[i] on
// (updated here where segments are exported).
template <bool exportSegments>
int StatesAt(const double& t, const double& f, const double& cycleStart, const unsigned int& n,
             const TrajVelocityInputParameters& in, const TrajGenMath::MotionPolynomials* polynomials,
             TrajSegment* exported, TrajVector<bool>* valid, const bool& kept, int* keptFirst,
             TrajVelocityOutputParameters* output) {
    int result = 1;
    const TrajVector<bool>& sel = *in.Selection;
    TrajSegments& segments = *output->Segments;
    for (unsigned int i = 0; i < n; ++i) {
        if (!sel[i]) {
            (*output->NewPos)[i] = (*in.CurrentPos)[i];
            (*output->NewVel)[i] = (*in.CurrentVel)[i];
            (*output->NewAcc)[i] = (*in.CurrentAcc)[i];
            (*output->PositionsAtTargetVelocity)[i] = (*in.CurrentPos)[i];
            segments.SegmentCount[i] = 0;
            if (exportSegments) {
                keptFirst[i] = -1;  // none
            }
            continue;
        }
        const TrajGenMath::MotionPolynomials& poly = polynomials[i];
        const unsigned int k = poly.FindSegment(t);
        const unsigned int last = poly.ValidSegments - 1;
        (*output->NewPos)[i] = poly.Position[k].CalculateValue(t);
        (*output->NewVel)[i] = poly.Velocity[k].CalculateValue(t) * f;
        (*output->NewAcc)[i] = poly.Acceleration[k].CalculateValue(t) * (f * f);
        if (k < last) {
            result = 0;
        }
        (*output->PositionsAtTargetVelocity)[i] = poly.Position[last].A0;
        segments.SegmentCount[i] = static_cast<int>(poly.ValidSegments - k);
        if (exportSegments) {
            TrajSegment* plan = exported + static_cast<std::size_t>(i) * TrajSegments::MaxSegments;
            if (!(*valid)[i]) {
                const double fromZero = 0.0;
                for (unsigned int s = 0; s <= last; ++s) {
                    poly.ExportSegment(s, fromZero, &plan[s]);
                }
                (*valid)[i] = true;
            }
            TrajSegment* to = segments.SegmentData[i];
            if (!(kept && keptFirst[i] == static_cast<int>(k))) {
                std::memcpy(to, plan + k, static_cast<std::size_t>(last + 1 - k) * sizeof(TrajSegment));
                keptFirst[i] = static_cast<int>(k);
            }
            for (unsigned int s = k; s <= last; ++s) {
                to[s - k].EndTime = poly.SegmentEnd[s] - cycleStart;
            }
        }
    }
    return result;
}

}  // namespace

int TrajGenVelocity::ComputeAndSetOutputParameters(const double& t, const double& overrideFactor,
                                                   TrajVelocityOutputParameters* output) const {
    const int result = StatesAt<true>(t, overrideFactor, CycleStartTime(), DOFCount, WorkInput, Polynomials,
                                      ExportedSegments, &ExportValid, KeptSegmentsRecord == output,
                                      KeptFirstSegment.Elements, output);
    KeptSegmentsRecord = output;
    return result;
}

void TrajGenVelocity::DropKeptRecords() const {
    KeptRowsRecord = nullptr;
    KeptSegmentsRecord = nullptr;
}

int TrajGenVelocity::ComputeStates(const double& t, const double& overrideFactor,
                                   TrajVelocityOutputParameters* output) const {
    return StatesAt<false>(t, overrideFactor, CycleStartTime(), DOFCount, WorkInput, Polynomials, ExportedSegments,
                           &ExportValid, false, nullptr, output);
}

int TrajGenVelocity::ComputeChainStates(const double& t, const double& overrideFactor) {
    TrajVelocityOutputParameters& w = WorkOutput;
    int result = 1;
    const TrajVector<bool>& sel = *WorkInput.Selection;
    TrajSegments& segments = *w.Segments;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        if (!sel[i]) {
            (*w.NewPos)[i] = (*WorkInput.CurrentPos)[i];
            (*w.NewVel)[i] = (*WorkInput.CurrentVel)[i];
            (*w.NewAcc)[i] = (*WorkInput.CurrentAcc)[i];
            (*w.PositionsAtTargetVelocity)[i] = (*WorkInput.CurrentPos)[i];
            segments.SegmentCount[i] = 0;
            DeferredFirst[i] = 0;
            continue;
        }
        // The segment the polynomials' search (FindSegment) would find: the
        // first that ends at or after t, else the last.
        const TrajGenMath::SegmentStart* chain = Chain + static_cast<std::size_t>(i) * ChainCapacity;
        const unsigned int count = static_cast<unsigned int>(ChainCount[i]);
        const unsigned int last = count - 1;
        unsigned int k = 0;
        while (k < last && !(t <= chain[k].Time + chain[k].Duration)) {
            ++k;
        }
        if (k < last) {
            result = 0;
        }
        // The constant term of the last segment's position polynomial.
        (*w.PositionsAtTargetVelocity)[i] = (chain[last].Mirrored ? -1.0 : 1.0) * chain[last].Pos;
        segments.SegmentCount[i] = static_cast<int>(count - k);
        DeferredFirst[i] = static_cast<int>(k);
        ChainSegment[i] = static_cast<int>(k);
    }
    ChainTime = t;
    ChainFactor = overrideFactor;
    StatesDeferred = true;
    return result;
}

void TrajGenVelocity::SettleState(const unsigned int& i) const {
    if (!StatesDeferred || ChainCount[i] == 0) {
        return;
    }
    const TrajGenMath::SegmentStart& start =
        Chain[static_cast<std::size_t>(i) * ChainCapacity + static_cast<unsigned int>(ChainSegment[i])];
    TrajGenMath::TrajGenPolynomial position;
    TrajGenMath::TrajGenPolynomial velocity;
    TrajGenMath::TrajGenPolynomial acceleration;
    TrajGenMath::MotionPolynomials::SegmentPolynomials(start, &position, &velocity, &acceleration);
    const double t = ChainTime;
    const double f = ChainFactor;
    (*WorkOutput.NewPos)[i] = position.CalculateValue(t);
    (*WorkOutput.NewVel)[i] = velocity.CalculateValue(t) * f;
    (*WorkOutput.NewAcc)[i] = acceleration.CalculateValue(t) * (f * f);
}

void TrajGenVelocity::CalculatePositionalExtrems(const double& t, const double& overrideFactor,
                                                 TrajVelocityOutputParameters* output, const bool& mayKeep) const {
    const double f = overrideFactor;
    const TrajVector<bool>& sel = *WorkInput.Selection;
    // The record's rows stay valid where it is the kept record at the same
    // override and every DOF is selected (an unselected DOF's column holds
    // its input state).
    bool kept = mayKeep && KeptRowsRecord == output && KeptRowsOverride == f;
    for (unsigned int j = 0; j < DOFCount && kept; ++j) {
        kept = sel[j];
    }
    for (unsigned int i = 0; i < DOFCount; ++i) {
        if (!sel[i]) {
            (*output->MinPosExtrema)[i] = (*WorkInput.CurrentPos)[i];
            (*output->MaxPosExtrema)[i] = (*WorkInput.CurrentPos)[i];
            (*output->MinExtremaTimesVector)[i] = 0.0;
            (*output->MaxExtremaTimesVector)[i] = 0.0;
            SetRow(output->PositionsAtMin[i], *WorkInput.CurrentPos, DOFCount);
            SetRow(output->VelocitiesAtMin[i], *WorkInput.CurrentVel, DOFCount);
            SetRow(output->AccelerationsAtMin[i], *WorkInput.CurrentAcc, DOFCount);
            SetRow(output->PositionsAtMax[i], *WorkInput.CurrentPos, DOFCount);
            SetRow(output->VelocitiesAtMax[i], *WorkInput.CurrentVel, DOFCount);
            SetRow(output->AccelerationsAtMax[i], *WorkInput.CurrentAcc, DOFCount);
            continue;
        }
        const TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        double minPos = (*output->NewPos)[i];
        double maxPos = minPos;
        double minTime = t;
        double maxTime = t;
        TrajGenMath::ExtremumCandidates* candidates =
            Candidates + static_cast<std::size_t>(i) * TrajGenMath::MotionPolynomials::MaxSegments;
        if (CandidatesValid[i]) {
            poly.UpdatePositionExtremes(candidates, t, &minPos, &minTime, &maxPos, &maxTime);
        } else {
            poly.UpdatePositionExtremes(t, &minPos, &minTime, &maxPos, &maxTime, candidates);
            CandidatesValid[i] = true;
        }
        const unsigned int last = (poly.ValidSegments >= 1) ? poly.ValidSegments - 1 : 0;
        // The final segment counts only with its start.
        const double lastStart = (last > 0) ? poly.SegmentEnd[last - 1] : poly.Position[last].DeltaT;
        if (!(t > lastStart)) {
            const double p = poly.Position[last].CalculateValue(lastStart);
            if (p > maxPos) {
                maxPos = p;
                maxTime = lastStart;
            }
            if (p < minPos) {
                minPos = p;
                minTime = lastStart;
            }
        }
        (*output->MinPosExtrema)[i] = minPos;
        (*output->MaxPosExtrema)[i] = maxPos;
        ExtremumTimes[2 * i] = minTime;
        ExtremumTimes[2 * i + 1] = maxTime;
        if (!(kept && KeptRowTimes[2 * i] == minTime)) {
            FillStatesAt(minTime, f, i, false, output);
            KeptRowTimes[2 * i] = minTime;
        }
        if (!(kept && KeptRowTimes[2 * i + 1] == maxTime)) {
            FillStatesAt(maxTime, f, i, true, output);
            KeptRowTimes[2 * i + 1] = maxTime;
        }

        if (!(f > 1e-7)) {
            (*output->MinExtremaTimesVector)[i] = 1e100;
            (*output->MaxExtremaTimesVector)[i] = 1e100;
        } else {
            const double minSeconds = (minTime - t) / f;
            const double maxSeconds = (maxTime - t) / f;
            (*output->MinExtremaTimesVector)[i] = (minSeconds < 0.0) ? 0.0 : minSeconds;
            (*output->MaxExtremaTimesVector)[i] = (maxSeconds < 0.0) ? 0.0 : maxSeconds;
        }
    }
    if (mayKeep) {
        KeptRowsRecord = output;
        KeptRowsOverride = f;
    }
}

// Row `row` of the states at the minimum (atMax false) or maximum: every DOF
// at time tau. Extremes often share their time (the start of the cycle, the
// start of a final segment), so a row already computed for the same time in
// this pass is copied instead of evaluated again.
void TrajGenVelocity::FillStatesAt(const double& tau, const double& f, const unsigned int& row, const bool& atMax,
                                   TrajVelocityOutputParameters* output) const {
    TrajVector<double>* const* pos = atMax ? output->PositionsAtMax : output->PositionsAtMin;
    TrajVector<double>* const* vel = atMax ? output->VelocitiesAtMax : output->VelocitiesAtMin;
    TrajVector<double>* const* acc = atMax ? output->AccelerationsAtMax : output->AccelerationsAtMin;
    const TrajVector<bool>& sel = *WorkInput.Selection;
    const unsigned int self = 2 * row + (atMax ? 1u : 0u);
    for (unsigned int k = 0; k < self; ++k) {
        const unsigned int r = k / 2;
        if (!sel[r] || ExtremumTimes[k] != tau) {
            continue;
        }
        const bool fromMax = (k % 2) == 1;
        *pos[row] = *(fromMax ? output->PositionsAtMax : output->PositionsAtMin)[r];
        *vel[row] = *(fromMax ? output->VelocitiesAtMax : output->VelocitiesAtMin)[r];
        *acc[row] = *(fromMax ? output->AccelerationsAtMax : output->AccelerationsAtMin)[r];
        return;
    }
    // Read once: the row's stores could alias the references for the compiler.
    const double t = tau;
    const double factor = f;
    const double factorSquared = factor * factor;
    const bool* const selected = sel.Elements;
    double* const p = pos[row]->Elements;
    double* const v = vel[row]->Elements;
    double* const a = acc[row]->Elements;
    const std::uint32_t n = DOFCount;
    for (std::uint32_t j = 0; j < n; ++j) {
        if (!selected[j]) {
            p[j] = (*WorkInput.CurrentPos)[j];
            v[j] = (*WorkInput.CurrentVel)[j];
            a[j] = (*WorkInput.CurrentAcc)[j];
            continue;
        }
        const TrajGenMath::MotionPolynomials& other = Polynomials[j];
        const unsigned int k = other.FindSegment(t);
        p[j] = other.Position[k].CalculateValue(t);
        v[j] = other.Velocity[k].CalculateValue(t) * factor;
        a[j] = other.Acceleration[k].CalculateValue(t) * factorSquared;
    }
}

void TrajGenVelocity::SetPositionalExtremsToZero(TrajVelocityOutputParameters* output) const {
    const unsigned int n = output->DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        (*output->MinExtremaTimesVector)[i] = 0.0;
        (*output->MaxExtremaTimesVector)[i] = 0.0;
        (*output->MinPosExtrema)[i] = 0.0;
        (*output->MaxPosExtrema)[i] = 0.0;
        for (unsigned int j = 0; j < n; ++j) {
            (*output->PositionsAtMin[i])[j] = 0.0;
            (*output->VelocitiesAtMin[i])[j] = 0.0;
            (*output->AccelerationsAtMin[i])[j] = 0.0;
            (*output->PositionsAtMax[i])[j] = 0.0;
            (*output->VelocitiesAtMax[i])[j] = 0.0;
            (*output->AccelerationsAtMax[i])[j] = 0.0;
        }
    }
}

bool TrajGenVelocity::PerformStopMotionIfNecessary(const TrajVelocityInputParameters& input,
                                                   TrajVelocityOutputParameters* output) {
    // A nested generator has no generator of its own to brake with: it only
    // reports the limit (see the caller).
    if (StopGenerator == nullptr) {
        return false;
    }
    const TrajGenMath::StopMotionBrake brake{StopGenerator, &StopInput, &StopOutput, &ZeroVelocity};
    return TrajGenMath::PerformStopMotion(brake, input, output, &StopMotionDOFs,
                                          TrajGenMath::StopMotionSlowest::BrakingDOFs);
}

void TrajGenVelocity::FallBackStrategy(const TrajVelocityInputParameters& input,
                                       TrajVelocityOutputParameters* output) const {
    const double T = CycleTime;
    const TrajVector<bool>& sel = *input.Selection;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        const double p = (*input.CurrentPos)[i];
        const double v = (*input.CurrentVel)[i];
        const double a = (*input.CurrentAcc)[i];
        if (sel[i]) {
            (*output->NewPos)[i] = p + v * T + 0.5 * a * T * T;
            (*output->NewVel)[i] = v + a * T;
        } else {
            (*output->NewPos)[i] = p;
            (*output->NewVel)[i] = v;
        }
        (*output->NewAcc)[i] = a;
        (*output->ExecutionTimes)[i] = 0.0;
        (*output->PositionsAtTargetVelocity)[i] = p;
    }
    SetPositionalExtremsToZero(output);
    output->PhaseSynchronized = false;
    output->RemainingTime = 0.0;
    output->SlowestDOF = 0;
}
