// Evaluation of the stored trajectory, position extremes, stop motion and the
// fallback continuation of the velocity-based generator.
#include "TrajGenPolynomial.h"
#include "TrajGenStopMotion.h"
#include "TrajGenUtilities.h"
#include "TrajGenVelocity.h"

#include <cstring>
#include <limits>

namespace {

// Copies the first n values of values into *row.
void SetRow(TrajVector<double>* row, const TrajVector<double>& values, const unsigned int& n) {
    for (unsigned int j = 0; j < n; ++j) {
        (*row)[j] = values[j];
    }
}

}  // namespace

namespace {

// The states at time t and, with exportSegments, the segments from there on
// (else only their counts).
// kept: the record holds the plan's segments of DOF i from keptFirst[i] on
// (updated here where segments are exported): a DOF that stays in its
// segment only has its end times written, one that moved on shifts them.
template <bool exportSegments>
int StatesAt(const double& time, const double& factor, const double& start, const unsigned int& dofs,
             const TrajVelocityInputParameters& in, const TrajGenMath::MotionPolynomials* polynomials,
             const bool& kept, int* keptFirst, TrajVelocityOutputParameters* output) {
    // Read once: the record's stores could alias them for the compiler.
    const double t = time;
    const double f = factor;
    const double cycleStart = start;
    const unsigned int n = dofs;
    // The result stays 1 only if every selected DOF is in its last segment.
    int result = 1;
    const TrajVector<bool>& sel = *in.Selection;
    TrajSegments& segments = *output->Segments;
    for (unsigned int i = 0; i < n; ++i) {
        // An unselected DOF passes its input state through with no segments. keptFirst is set to
        // -1 so that its next export writes every segment afresh.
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
        // The count is the number of segments from k to the last. For example, 4 valid segments
        // with k = 1 give 3.
        segments.SegmentCount[i] = static_cast<int>(poly.ValidSegments - k);
        if (exportSegments) {
            TrajSegment* to = segments.SegmentData[i];
            const int first = keptFirst[i];
            // The record already holds this DOF's segments from index first on. They are shifted
            // down by k - first entries, and only their end times are rewritten against the new
            // cycle start. For example, first 1, k 3 and last 5 move three entries down by two.
            // memmove is used because source and destination overlap.
            if (kept && first >= 0 && static_cast<unsigned int>(first) <= k) {
                if (static_cast<unsigned int>(first) < k) {
                    std::memmove(to, to + (k - static_cast<unsigned int>(first)),
                                 static_cast<std::size_t>(last + 1 - k) * sizeof(TrajSegment));
                }
                for (unsigned int s = k; s <= last; ++s) {
                    to[s - k].EndTime = poly.SegmentEnd[s] - cycleStart;
                }
            } else {
                for (unsigned int s = k; s <= last; ++s) {
                    poly.ExportSegment(s, cycleStart, &to[s - k]);
                }
            }
            // The next call's shift is measured from this index.
            keptFirst[i] = static_cast<int>(k);
        }
    }
    return result;
}

}  // namespace

int TrajGenVelocity::ComputeAndSetOutputParameters(const double& t, const double& overrideFactor,
                                                   TrajVelocityOutputParameters* output) const {
    // Segments are reused only when the caller passes the same record as last time. After that,
    // this record is the kept one.
    const int result = StatesAt<true>(t, overrideFactor, CycleStartTime(), DOFCount, WorkInput, Polynomials,
                                      KeptSegmentsRecord == output, KeptFirstSegment.Elements, output);
    KeptSegmentsRecord = output;
    return result;
}

// Forces the next evaluation to export every segment and recompute every extremum row.
void TrajGenVelocity::DropKeptRecords() const {
    KeptRowsRecord = nullptr;
    KeptSegmentsRecord = nullptr;
}

// Computes states and segment counts only; no segment is written and nothing is kept.
int TrajGenVelocity::ComputeStates(const double& t, const double& overrideFactor,
                                   TrajVelocityOutputParameters* output) const {
    return StatesAt<false>(t, overrideFactor, CycleStartTime(), DOFCount, WorkInput, Polynomials, false, nullptr,
                           output);
}

// Reads the chain instead of the polynomials. It finds each selected DOF's current segment, its
// rest position and its segment count. Velocity and acceleration are not computed; the time and
// factor are kept, and each DOF's state is computed later by SettleState. DeferredFirst gets the
// first segment to export.
int TrajGenVelocity::ComputeChainStates(const double& time, const double& overrideFactor) {
    TrajVelocityOutputParameters& w = WorkOutput;
    int result = 1;
    // Read once: the stores below could alias them for the compiler.
    const double t = time;
    const bool* const sel = WorkInput.Selection->Elements;
    TrajSegments& segments = *w.Segments;
    const int* const counts = ChainCount.Elements;
    int* const firsts = DeferredFirst.Elements;
    int* const current = ChainSegment.Elements;
    double* const rests = w.PositionsAtTargetVelocity->Elements;
    const TrajGenMath::SegmentStart* const chains = Chain;
    const unsigned int n = DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        if (!sel[i]) {
            (*w.NewPos)[i] = (*WorkInput.CurrentPos)[i];
            (*w.NewVel)[i] = (*WorkInput.CurrentVel)[i];
            (*w.NewAcc)[i] = (*WorkInput.CurrentAcc)[i];
            rests[i] = (*WorkInput.CurrentPos)[i];
            segments.SegmentCount[i] = 0;
            firsts[i] = 0;
            continue;
        }
        // The segment the polynomials' search (FindSegment) would find: the
        // first that ends at or after t, else the last.
        const TrajGenMath::SegmentStart* chain = chains + static_cast<std::size_t>(i) * ChainCapacity;
        const unsigned int count = static_cast<unsigned int>(counts[i]);
        const unsigned int last = count - 1;
        unsigned int k = 0;
        // For example, with chain segments spanning 0–1, 1–3 and 3–4 and t = 2, k stops at 1.
        while (k < last && !(t <= chain[k].Time + chain[k].Duration)) {
            ++k;
        }
        if (k < last) {
            result = 0;
        }
        // The constant term of the last segment's position polynomial.
        rests[i] = (chain[last].Mirrored ? -1.0 : 1.0) * chain[last].Pos;
        segments.SegmentCount[i] = static_cast<int>(count - k);
        firsts[i] = static_cast<int>(k);
        current[i] = static_cast<int>(k);
    }
    ChainTime = t;
    ChainFactor = overrideFactor;
    StatesDeferred = true;
    return result;
}

void TrajGenVelocity::SettleState(const unsigned int& i) const {
    // Builds the chain segment's polynomials and evaluates them at the kept time and factor.
    // StatesDeferred stays set, so repeating the call gives the same values.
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

// For each selected DOF this finds the lowest and highest position from t to the end of its plan,
// and when they occur. It then fills rows holding every DOF's state at each of those times. Rows
// kept from the previous cycle are reused where their time is unchanged.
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
    std::uint32_t pending = 0;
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
            // Unselected DOFs never add pending rows; their NaN times are only recorded.
            ExtremumTimes[2 * i] = std::numeric_limits<double>::quiet_NaN();
            ExtremumTimes[2 * i + 1] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        // The search starts from the state at t, which relies on NewPos already holding it. Both
        // callers evaluate the states first.
        double minPos = (*output->NewPos)[i];
        double maxPos = minPos;
        double minTime = t;
        double maxTime = t;
        TrajGenMath::ExtremumCandidates* candidates =
            Candidates + static_cast<std::size_t>(i) * TrajGenMath::MotionPolynomials::MaxSegments;
        // The first call after a recalculation fills this DOF's candidate cache, and later calls
        // search only within it.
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
        // A row becomes pending unless the kept record already holds it for the same time. The
        // time is recorded either way.
        if (!(kept && KeptRowTimes[2 * i] == minTime)) {
            PendingRows[pending++] = 2 * i;
            KeptRowTimes[2 * i] = minTime;
        }
        if (!(kept && KeptRowTimes[2 * i + 1] == maxTime)) {
            PendingRows[pending++] = 2 * i + 1;
            KeptRowTimes[2 * i + 1] = maxTime;
        }

        if (!(f > 1e-7)) {
            (*output->MinExtremaTimesVector)[i] = 1e100;
            (*output->MaxExtremaTimesVector)[i] = 1e100;
        } else {
            // Times are converted to real seconds and clamped at zero. For example, minTime 3, t 2
            // and f 0.5 give 2 s.
            const double minSeconds = (minTime - t) / f;
            const double maxSeconds = (maxTime - t) / f;
            (*output->MinExtremaTimesVector)[i] = (minSeconds < 0.0) ? 0.0 : minSeconds;
            (*output->MaxExtremaTimesVector)[i] = (maxSeconds < 0.0) ? 0.0 : maxSeconds;
        }
    }
    FillRows(f, pending, output);
    if (mayKeep) {
        KeptRowsRecord = output;
        KeptRowsOverride = f;
    }
}

// Every DOF's state at the row's time. Extremes often share their time (the
// start of the cycle, the start of a final segment), and states at equal
// times are the same bits (an extremum time is never -0): each distinct time
// is evaluated once, into the first pending row of that time, and the other
// rows of that time copy it. The evaluated rows go by ascending time, so that
// each DOF's segment search goes on from the last one.
void TrajGenVelocity::FillRows(const double& f, const std::uint32_t& count,
                               TrajVelocityOutputParameters* output) const {
    const double* const times = ExtremumTimes.Elements;
    const std::uint32_t* const pending = PendingRows.Elements;
    std::uint32_t* const source = RowSource.Elements;
    std::uint32_t* const leaders = LeaderRows.Elements;
    double* const leaderTimes = LeaderTimes.Elements;
    TrajVector<double>* const* const posRows[2] = {output->PositionsAtMin, output->PositionsAtMax};
    TrajVector<double>* const* const velRows[2] = {output->VelocitiesAtMin, output->VelocitiesAtMax};
    TrajVector<double>* const* const accRows[2] = {output->AccelerationsAtMin, output->AccelerationsAtMax};
    // The distinct times by insertion: NaN ones (which match none) first, then
    // ascending.
    std::uint32_t evaluated = 0;
    std::uint32_t nans = 0;
    // Leader times are kept in insertion order. For pending times 2, 1, 2: the first becomes a
    // leader, the second is inserted before it, and the third matches leader time 2 and copies
    // from the first row. A NaN time moves to the front and never matches.
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint32_t row = pending[r];
        const double tau = times[row];
        const bool nan = tau != tau;
        std::uint32_t k = evaluated;
        while (k > 0 && (tau < leaderTimes[k - 1] || nan)) {
            --k;
        }
        if (k > 0 && leaderTimes[k - 1] == tau) {
            source[r] = leaders[k - 1];
            continue;
        }
        source[r] = row;
        for (std::uint32_t e = evaluated; e > k; --e) {
            leaders[e] = leaders[e - 1];
            leaderTimes[e] = leaderTimes[e - 1];
        }
        leaders[k] = row;
        leaderTimes[k] = tau;
        ++evaluated;
        nans += nan ? 1u : 0u;
    }
    // A single distinct time needs no sorting, so it is written directly.
    if (evaluated == 1) {
        // One time (in a continuation, mostly the cycle's start alone).
        const std::uint32_t row = leaders[0];
        const double tau = leaderTimes[0];
        const std::uint32_t i = row / 2, side = row % 2;
        WriteRow(tau, f, posRows[side][i]->Elements, velRows[side][i]->Elements, accRows[side][i]->Elements);
    } else if (evaluated > 1) {
        double** const p = LeaderPos.Elements;
        double** const v = LeaderVel.Elements;
        double** const a = LeaderAcc.Elements;
        for (std::uint32_t e = 0; e < evaluated; ++e) {
            const std::uint32_t i = leaders[e] / 2, side = leaders[e] % 2;
            p[e] = posRows[side][i]->Elements;
            v[e] = velRows[side][i]->Elements;
            a[e] = accRows[side][i]->Elements;
        }
        // Read once: the rows' stores could alias them for the compiler.
        const double factor = f;
        const double factorSquared = factor * factor;
        const bool* const selected = WorkInput.Selection->Elements;
        const double* const p0 = WorkInput.CurrentPos->Elements;
        const double* const v0 = WorkInput.CurrentVel->Elements;
        const double* const a0 = WorkInput.CurrentAcc->Elements;
        const std::uint32_t n = DOFCount;
        const std::uint32_t m = evaluated;
        const std::uint32_t firstSorted = nans;
        // Each DOF is evaluated at all leader times in ascending order, so its segment index only
        // moves forward. Unselected DOFs copy their input state into every row.
        for (std::uint32_t j = 0; j < n; ++j) {
            if (!selected[j]) {
                const double pj = p0[j], vj = v0[j], aj = a0[j];
                for (std::uint32_t e = 0; e < m; ++e) {
                    p[e][j] = pj;
                    v[e][j] = vj;
                    a[e][j] = aj;
                }
                continue;
            }
            const TrajGenMath::MotionPolynomials& poly = Polynomials[j];
            unsigned int k = 0;
            for (std::uint32_t e = 0; e < m; ++e) {
                const double tau = leaderTimes[e];
                // A NaN time's search ends on the last segment: the sorted
                // times after it search from the start.
                k = poly.FindSegment(tau, (e < firstSorted) ? 0u : k);
                const double pe = poly.Position[k].CalculateValue(tau);
                const double ve = poly.Velocity[k].CalculateValue(tau) * factor;
                const double ae = poly.Acceleration[k].CalculateValue(tau) * factorSquared;
                p[e][j] = pe;
                v[e][j] = ve;
                a[e][j] = ae;
            }
        }
    }
    const std::uint32_t n = DOFCount;
    // The copy pass runs only when some pending rows shared a time with a leader.
    for (std::uint32_t r = 0; r < count && evaluated < count; ++r) {
        const std::uint32_t row = pending[r];
        const std::uint32_t from = source[r];
        if (from == row) {
            continue;
        }
        const std::uint32_t i = row / 2, side = row % 2;
        const std::uint32_t fi = from / 2, fside = from % 2;
        double* __restrict const toP = posRows[side][i]->Elements;
        double* __restrict const toV = velRows[side][i]->Elements;
        double* __restrict const toA = accRows[side][i]->Elements;
        const double* __restrict const fromP = posRows[fside][fi]->Elements;
        const double* __restrict const fromV = velRows[fside][fi]->Elements;
        const double* __restrict const fromA = accRows[fside][fi]->Elements;
        for (std::uint32_t j = 0; j < n; ++j) {
            toP[j] = fromP[j];
            toV[j] = fromV[j];
            toA[j] = fromA[j];
        }
    }
}

// Every DOF's state at time tau into one row.
void TrajGenVelocity::WriteRow(const double& tau, const double& f, double* p, double* v, double* a) const {
    // Read once: the row's stores could alias them for the compiler.
    const double t = tau;
    const double factor = f;
    const double factorSquared = factor * factor;
    const bool* const selected = WorkInput.Selection->Elements;
    const std::uint32_t n = DOFCount;
    for (std::uint32_t j = 0; j < n; ++j) {
        if (!selected[j]) {
            p[j] = (*WorkInput.CurrentPos)[j];
            v[j] = (*WorkInput.CurrentVel)[j];
            a[j] = (*WorkInput.CurrentAcc)[j];
            continue;
        }
        const TrajGenMath::MotionPolynomials& poly = Polynomials[j];
        // The segment search starts afresh for every DOF.
        const unsigned int k = poly.FindSegment(t);
        p[j] = poly.Position[k].CalculateValue(t);
        v[j] = poly.Velocity[k].CalculateValue(t) * factor;
        a[j] = poly.Acceleration[k].CalculateValue(t) * factorSquared;
    }
}

void TrajGenVelocity::SetPositionalExtremsToZero(TrajVelocityOutputParameters* output) const {
    // Uses the record's own DOF count for both the DOF loop and each row.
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
    // A true return is taken by the caller as a stop motion written into output.
    return TrajGenMath::PerformStopMotion(&StopBrake, input, output, CurrentOverride);
}

void TrajGenVelocity::FallBackStrategy(const TrajVelocityInputParameters& input,
                                       TrajVelocityOutputParameters* output) const {
    // Constant-acceleration extrapolation over one cycle. For example, p 0, v 1, a 2 and T 0.01
    // give a position of 0.0101 and a velocity of 1.02. Acceleration is kept as it is, and the
    // rest position is the current position.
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
