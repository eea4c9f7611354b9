// Position-based generator: the synchronized motion polynomials (time- and
// phase-synchronized or unsynchronized) and their evaluation.
#include "TrajGenPosition.h"

#include "TrajGenPolynomial.h"
#include "TrajGenRestToRest.h"
#include "TrajGenSegmentWriter.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep2Tree.h"
#include "TrajGenStep2Unsync.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Errors of a phase-synchronized copy up to this share of the DOF's scales
// are roundings: the reference's own motion meets its states to a few units
// in the last place of them.
const double CopyRoundingLevel = 1e-14;

// Solves the 3x3 system m x = r by Gaussian elimination with partial
// pivoting; false when it is singular.
bool Solve3(double m[3][3], double r[3], double x[3]) {
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int row = c + 1; row < 3; ++row) {
            if (std::fabs(m[row][c]) > std::fabs(m[pivot][c])) {
                pivot = row;
            }
        }
        if (!(std::fabs(m[pivot][c]) > 1e-300)) {
            return false;
        }
        if (pivot != c) {
            for (int k = 0; k < 3; ++k) {
                const double tmp = m[c][k];
                m[c][k] = m[pivot][k];
                m[pivot][k] = tmp;
            }
            const double tmp = r[c];
            r[c] = r[pivot];
            r[pivot] = tmp;
        }
        for (int row = c + 1; row < 3; ++row) {
            const double f = m[row][c] / m[c][c];
            for (int k = c; k < 3; ++k) {
                m[row][k] -= f * m[c][k];
            }
            r[row] -= f * r[c];
        }
    }
    for (int c = 2; c >= 0; --c) {
        double s = r[c];
        for (int k = c + 1; k < 3; ++k) {
            s -= m[c][k] * x[k];
        }
        x[c] = s / m[c][c];
    }
    return true;
}

// Splits segment k of a chain at its middle (the polynomials are re-expanded
// around the new start); false when the chain is full.
bool SplitSegment(TrajGenMath::MotionPolynomials* m, const unsigned int& k) {
    if (m->ValidSegments >= TrajGenMath::MotionPolynomials::MaxSegments) {
        return false;
    }
    for (unsigned int s = m->ValidSegments; s > k + 1; --s) {
        m->SegmentEnd[s] = m->SegmentEnd[s - 1];
        m->Position[s] = m->Position[s - 1];
        m->Velocity[s] = m->Velocity[s - 1];
        m->Acceleration[s] = m->Acceleration[s - 1];
    }
    const double start = m->Position[k].DeltaT;
    const double mid = start + 0.5 * (m->SegmentEnd[k] - start);
    const TrajGenMath::TrajGenPolynomial& P = m->Position[k];
    const TrajGenMath::TrajGenPolynomial& A = m->Acceleration[k];
    const double jerk = A.A1;
    const double a0 = A.CalculateValue(mid);
    const double v0 = m->Velocity[k].CalculateValue(mid);
    const double p0 = P.CalculateValue(mid);
    m->SegmentEnd[k + 1] = m->SegmentEnd[k];
    m->SegmentEnd[k] = mid;
    const double zero = 0.0;
    const double halfJerk = 0.5 * jerk;
    const double halfAcc = 0.5 * a0;
    const double sixthJerk = jerk / 6.0;
    m->Position[k + 1].SetCoefficients(sixthJerk, halfAcc, v0, p0, mid);
    m->Velocity[k + 1].SetCoefficients(zero, halfJerk, a0, v0, mid);
    m->Acceleration[k + 1].SetCoefficients(zero, zero, jerk, a0, mid);
    ++m->ValidSegments;
    return true;
}
}  // namespace

namespace {
// Share of the synchronization time by which a Step 2 plan's last finite
// segment may end after it.
const double Step2EndRoom = 1e-7;

// The tree's plan is in the target state at T, to the tolerances the search
// for a later time applies (PlanEndsInTargetWithinLimits), with its last finite segment
// ended by T (give or take Step2EndRoom of it) and no acceleration after it.
bool EndsInTarget(const TrajGenMath::MotionPolynomials& m, const double& T, const double& p0, const double& J,
                  const double& A, const double& V, const double& PT, const double& VT) {
    // The tree writes at most MaxSegments segments.
    const unsigned int n = m.ValidSegments;
    if (n == 0) {
        return false;
    }
    const TrajGenMath::TrajGenPolynomial& P = m.Position[n - 1];
    const TrajGenMath::TrajGenPolynomial& W = m.Velocity[n - 1];
    const TrajGenMath::TrajGenPolynomial& C = m.Acceleration[n - 1];
    const double x = T - P.DeltaT;
    // The open-ended segment holds the target velocity: no jerk, no
    // acceleration.
    if (!(std::fabs(((P.A3 * x + P.A2) * x + P.A1) * x + P.A0 - PT) <= 1e-9 * (std::fabs(p0) + std::fabs(PT) + V * T) &&
          std::fabs((W.A2 * x + W.A1) * x + W.A0 - VT) <= 1e-9 * (V + A * T) &&
          C.A1 == 0.0 && std::fabs(C.A0) <= 1e-9 * (A + J * T))) {
        return false;
    }
    if (n == 1) {
        return true;
    }
    return m.SegmentEnd[n - 2] <= T * (1.0 + Step2EndRoom);
}
}  // namespace

void TrajGenPosition::Step2ThreadContent(TrajGenPosition* g, const unsigned int& i) {
    const TrajPositionInputParameters& in = *g->WorkInput;
    // At (or within Step 1's 1e-10 widening of) its own minimum time a DOF
    // has one profile only, its time-optimal one, which Step 1 has found. The
    // tree's solvers look for that profile at the very end of their narrowed
    // root ranges: they miss it by a rounding (-102) or end 1e-9 s late (a
    // phase-synchronized motion takes the reference's end as its time). The
    // DOF that sets the synchronization time runs its own profile instead.
    if (g->SyncTime <= (*g->MinTimes)[i]) {
        // Its plan is final as written: exported on the way.
        const TrajGenMath::Step1_Profile profile = static_cast<TrajGenMath::Step1_Profile>((*g->MinTimeProfiles)[i]);
        TrajGenMath::Step2WithoutSynchronization((*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i],
                                                 (*in.MaxJerk)[i], (*in.MaxAcc)[i], (*in.MaxVel)[i],
                                                 (*in.DestPos)[i], (*in.DestVel)[i], (*g->ProfileVariables)[i],
                                                 profile, g->Flags.VelLimitRecovery, &g->Polynomials[i],
                                                 g->ExportedSegments + static_cast<std::size_t>(i) * TrajSegments::MaxSegments,
                                                 (*g->ScaleFactors)[i]);
        (*g->ExportedFor)[i] = g->Plan;
        (*g->DOFFailed)[i] = false;
        return;
    }
    // From rest to rest the synchronized profile has a closed form.
    bool failed = false;
    if ((*in.CurrentVel)[i] == 0.0 && (*in.CurrentAcc)[i] == 0.0 && (*in.DestVel)[i] == 0.0 &&
        TrajGenMath::RestToRestSynchronized((*in.CurrentPos)[i], (*in.DestPos)[i], (*in.MaxJerk)[i],
                                            (*in.MaxAcc)[i], g->SyncTime, &g->Polynomials[i], &failed)) {
        (*g->DOFFailed)[i] = failed;
        return;
    }
    const double p0 = (*in.CurrentPos)[i], J = (*in.MaxJerk)[i], A = (*in.MaxAcc)[i], V = (*in.MaxVel)[i];
    const double PT = (*in.DestPos)[i], VT = (*in.DestVel)[i], T = g->SyncTime;
    failed = TrajGenMath::TrajGenDecisionTree2(p0, (*in.CurrentVel)[i], (*in.CurrentAcc)[i], J, A, V, PT, VT, T,
                                               g->Flags.VelLimitRecovery, &g->Polynomials[i]);
    // Above a DOF's own minimum time a solver's root may be a rounding off a
    // stretch of times with no profile: its plan then misses the target. In a
    // time-synchronized motion a miss is a failure, so that the search plans
    // at a later time. (A root at a stretch's very edge may end the last
    // finite segment a few 1e-9 of the time late; that plan still holds.)
    (*g->DOFFailed)[i] = failed || ((!g->PhaseSyncActive || g->SingleDOF) &&
                                    !EndsInTarget(g->Polynomials[i], T, p0, J, A, V, PT, VT));
}

bool TrajGenPosition::Step2() {
    if (DOFCount == 0) {
        // Nothing to plan, and no reference DOF to plan it from.
        return false;
    }
    if (DOFCount == 1 && SingleDOF && (NoSynchronization || !SyncTimeRaised)) {
        // One DOF on its own profile (the last branch below, without its loop).
        if (ActiveSelection->Elements[0]) {
            const TrajPositionInputParameters& in = *WorkInput;
            const TrajGenMath::Step1_Profile profile = static_cast<TrajGenMath::Step1_Profile>(MinTimeProfiles->Elements[0]);
            TrajGenMath::Step2WithoutSynchronization(
                in.CurrentPos->Elements[0], in.CurrentVel->Elements[0], in.CurrentAcc->Elements[0],
                in.MaxJerk->Elements[0], in.MaxAcc->Elements[0], in.MaxVel->Elements[0], in.DestPos->Elements[0],
                in.DestVel->Elements[0], ProfileVariables->Elements[0], profile, Flags.VelLimitRecovery, Polynomials,
                ExportedSegments, ScaleFactors->Elements[0]);
            ExportedFor->Elements[0] = Plan;
        }
        return false;
    }
    if (PhaseSyncActive && !SingleDOF) {
        Step2PhaseSynchronization();
    } else if (!NoSynchronization && (!SingleDOF || SyncTimeRaised)) {
        // A single DOF runs its own time-optimal profile unless the minimum
        // synchronization time lengthened it; then it ends at SyncTime like
        // any synchronized motion, so that its arrival matches the reported
        // remaining time.
        DistributePass(3, *ActiveSelection);
        WorkOffPass<&TrajGenPosition::Step2ThreadContent>();
    } else {
        const TrajPositionInputParameters& in = *WorkInput;
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if (!(*ActiveSelection)[i]) {
                continue;
            }
            const TrajGenMath::Step1_Profile profile = static_cast<TrajGenMath::Step1_Profile>((*MinTimeProfiles)[i]);
            TrajGenMath::Step2WithoutSynchronization((*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i],
                                                     (*in.MaxJerk)[i], (*in.MaxAcc)[i], (*in.MaxVel)[i],
                                                     (*in.DestPos)[i], (*in.DestVel)[i], (*ProfileVariables)[i],
                                                     profile, Flags.VelLimitRecovery, &Polynomials[i],
                                                     ExportedSegments + static_cast<std::size_t>(i) * TrajSegments::MaxSegments,
                                                     (*ScaleFactors)[i]);
            (*ExportedFor)[i] = Plan;
        }
        // Own profiles do not fail, and Step 1 left no active DOF failed.
        return false;
    }
    const bool* const active = ActiveSelection->Elements;
    const bool* const failed = DOFFailed->Elements;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (active[i] && failed[i]) {
            return true;
        }
    }
    return false;
}

void TrajGenPosition::Step2PhaseSynchronization() {
    const std::uint32_t k = ReferenceDOF;
    Step2ThreadContent(this, k);
    if ((*DOFFailed)[k]) {
        return;
    }
    const TrajGenMath::MotionPolynomials& ref = Polynomials[k];
    if (ref.ValidSegments < 2) {
        // The copy below needs a finite segment and the final one.
        (*DOFFailed)[k] = true;
        return;
    }
    SyncTime = ref.SegmentEnd[ref.ValidSegments - 2];

    const double refPos = (*WorkInput->CurrentPos)[k];
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if (!(*ActiveSelection)[i] || i == k) {
            continue;
        }
        const double r = (*PhaseDirection)[i] / (*PhaseDirection)[k];
        const double ownPos = (*WorkInput->CurrentPos)[i];
        TrajGenMath::MotionPolynomials& m = Polynomials[i];
        for (std::uint32_t s = 0; s < ref.ValidSegments; ++s) {
            const TrajGenMath::TrajGenPolynomial& P = ref.Position[s];
            const TrajGenMath::TrajGenPolynomial& V = ref.Velocity[s];
            const TrajGenMath::TrajGenPolynomial& A = ref.Acceleration[s];
            const double zero = 0.0;
            m.Position[s].SetCoefficients(P.A3 * r, P.A2 * r, P.A1 * r, (P.A0 - refPos) * r + ownPos, P.DeltaT);
            m.Velocity[s].SetCoefficients(zero, V.A2 * r, V.A1 * r, V.A0 * r, V.DeltaT);
            m.Acceleration[s].SetCoefficients(zero, zero, A.A1 * r, A.A0 * r, A.DeltaT);
            m.SegmentEnd[s] = ref.SegmentEnd[s];
        }
        m.ValidSegments = ref.ValidSegments;
        if (SyncTime > CycleTime && !CorrectPhaseSynchronizedMotion(i)) {
            PhasePlanRefused = true;
            PhaseSyncActive = false;
            return;
        }
    }
}

// The bounds a corrected copy of DOF i must keep: its own limits within the
// allowance that Step 1 grants the direction limits (1.001 x the limit + 1e-6
// in the caller's units). The correction adds jerk, acceleration and
// velocity to a copy that may already run at those limits (the reference's
// at its own, scaled). A start beyond a limit is beyond it on every plan:
// there the bound is what the start forces (its acceleration, the velocity
// its acceleration carries it to, its target velocity), as on a
// time-synchronized plan.
__attribute__((always_inline)) inline TrajGenPosition::CopyLimits TrajGenPosition::CopyLimitsOf(
    const unsigned int& i) const {
    const TrajPositionInputParameters& in = *WorkInput;
    const double absolute = 1e-6 * (*ScaleFactors)[i];
    const double J = (*in.MaxJerk)[i];
    const double a0 = (*in.CurrentAcc)[i];
    const double v0 = (*in.CurrentVel)[i];
    // Forced values with room for the roundings of the corrected start.
    const double forced = 1.0 + 1e-12;
    const double forcedAcc = std::fabs(a0) * forced;
    const double carried = std::fabs(v0 + a0 * std::fabs(a0) / (2.0 * J)) * forced;
    const double startVel = std::fabs(v0) * forced;
    const double targetVel = std::fabs((*in.DestVel)[i]);
    CopyLimits b;
    b.Jerk = 1.001 * J + absolute;
    b.Acc = 1.001 * (*in.MaxAcc)[i] + absolute;
    b.Vel = 1.001 * (*in.MaxVel)[i] + absolute;
    b.Acc = forcedAcc > b.Acc ? forcedAcc : b.Acc;
    b.Vel = carried > b.Vel ? carried : b.Vel;
    b.Vel = startVel > b.Vel ? startVel : b.Vel;
    b.Vel = targetVel > b.Vel ? targetVel : b.Vel;
    return b;
}

// A phase-synchronized plan may run a DOF beyond its own limits: its copy of
// the reference at its limits along the common direction, which Step 1 lets
// exceed the DOF's own, and its correction, within the allowance of
// CopyLimitsOf. The braking check and the stop motion brake such a DOF with
// the acceleration and jerk its plan reaches (as factors on the caller's
// limits: the working ones may be conditioned), at most that allowance. A
// DOF whose plan keeps its own limits (to a rounding) keeps the factor 1,
// and a plan that keeps every DOF's records none.
void TrajGenPosition::RecordBrakeAllowance() {
    StopBrake.SetAllowance(nullptr);
    // Only the braking check at the position limits reads the factors; a
    // change of the flags plans anew.
    if (!PhaseSyncActive || ActiveCount < 2 || Flags.LimitsBehave != 2) {
        return;
    }
    const std::uint32_t n = DOFCount;
    const bool* const active = ActiveSelection->Elements;
    double* const factors = BrakeAllowance->Elements;
    bool beyond = false;  // the plan runs a DOF beyond its own limits
    for (std::uint32_t i = 0; i < n; ++i) {
        factors[i] = 1.0;
        factors[n + i] = 1.0;
        if (!active[i]) {
            continue;
        }
        const TrajGenMath::MotionPolynomials& m = Polynomials[i];
        double acc = 0.0;
        double jerk = 0.0;
        for (unsigned int s = 0; s + 1 < m.ValidSegments; ++s) {
            const TrajGenMath::TrajGenPolynomial& a = m.Acceleration[s];
            const double duration = m.SegmentEnd[s] - a.DeltaT;
            if (duration > 0.0) {
                // Plain comparisons: std::fmax is a library call here.
                const double j = std::fabs(a.A1);
                const double start = std::fabs(a.A0);
                const double end = std::fabs(a.A0 + a.A1 * duration);
                jerk = j > jerk ? j : jerk;
                acc = start > acc ? start : acc;
                acc = end > acc ? end : acc;
            }
        }
        const double A = (*WorkInput->MaxAcc)[i];
        const double J = (*WorkInput->MaxJerk)[i];
        const double rounding = 1.0 + 1e-12;
        if (acc > A * rounding || jerk > J * rounding) {
            const CopyLimits allowance = CopyLimitsOf(i);
            if (acc > A * rounding) {
                factors[i] = std::fmin(acc, allowance.Acc) / A;
            }
            if (jerk > J * rounding) {
                factors[n + i] = std::fmin(jerk, allowance.Jerk) / J;
            }
            beyond = true;
        }
    }
    if (beyond) {
        StopBrake.SetAllowance(factors);
    }
}

// The scaled copy of the reference motion matches this DOF's own start and
// target only within the collinearity tolerance. The remainder is removed by
// adding a correction of piecewise-constant jerk on the finite segments: it
// starts with the DOF's own position, velocity and acceleration errors and
// ends with the errors at the target, so position, velocity and acceleration
// stay continuous across segments and the motion ends exactly in the DOF's
// own target state with zero acceleration. Among all such corrections the one
// with the least integral of squared jerk is taken.
bool TrajGenPosition::CorrectPhaseSynchronizedMotion(const unsigned int& i) {
    TrajGenMath::MotionPolynomials& m = Polynomials[i];
    if (m.ValidSegments < 2) {
        return true;
    }
    // The least-squares correction needs three finite segments with room.
    unsigned int positive = 0;
    for (unsigned int s = 0; s + 1 < m.ValidSegments; ++s) {
        if (m.SegmentEnd[s] - m.Position[s].DeltaT > 0.0) {
            ++positive;
        }
    }
    // A copy with room needs no split: its errors are those the correction
    // below starts from. Where they are all at the level of the roundings
    // (an exactly collinear DOF: its copy starts and ends in its own states
    // as closely as the reference's own motion does in the reference's), the
    // correction would only move coefficients by roundings and is left out.
    // The motion still starts exactly in the DOF's own state (a velocity of
    // the other sign by a rounding would be a turning point at the start, at
    // a position limit there a reached limit) and the final segment
    // continues exactly from the target.
    CopyErrors errors;
    const bool errorsKnown = positive >= 3 && CopyErrorsOf(i, &errors);
    if (errorsKnown && errors.AtRoundingLevel) {
        // The segments up to the first one with a length all start there.
        const double zero = 0.0;
        for (unsigned int s = 0; s + 1 < m.ValidSegments; ++s) {
            TrajGenMath::TrajGenPolynomial& P = m.Position[s];
            TrajGenMath::TrajGenPolynomial& V = m.Velocity[s];
            TrajGenMath::TrajGenPolynomial& A = m.Acceleration[s];
            const double D = P.DeltaT;
            P.SetCoefficients(P.A3, P.A2 + 0.5 * errors.Acc0, P.A1 + errors.Vel0, P.A0 + errors.Pos0, D);
            V.SetCoefficients(zero, V.A2, V.A1 + errors.Acc0, V.A0 + errors.Vel0, D);
            A.SetCoefficients(zero, zero, A.A1, A.A0 + errors.Acc0, D);
            if (m.SegmentEnd[s] - D > 0.0) {
                break;
            }
        }
        SetFinalSegmentToTarget(i);
        // Within the direction limits, which Step 1 held against the DOF's own.
        return true;
    }
    while (positive < 3) {
        unsigned int longest = 0;
        double longestDuration = -1.0;
        for (unsigned int s = 0; s + 1 < m.ValidSegments; ++s) {
            const double d = m.SegmentEnd[s] - m.Position[s].DeltaT;
            if (d > longestDuration) {
                longestDuration = d;
                longest = s;
            }
        }
        if (!(longestDuration > 0.0) || !SplitSegment(&m, longest)) {
            break;
        }
        ++positive;
    }

    // Errors at the start and at the end of the finite part (after a split
    // anew: the split segments are re-expanded).
    if (!errorsKnown && !CopyErrorsOf(i, &errors)) {
        return true;
    }
    const unsigned int last = m.ValidSegments - 1;
    const double t0 = m.Position[0].DeltaT;
    const double span = errors.Span;
    const double cp0 = errors.Pos0;
    const double cv0 = errors.Vel0;
    const double ca0 = errors.Acc0;
    const double dpT = errors.PosT;
    const double dvT = errors.VelT;
    const double daT = errors.AccT;

    // Work in time normalized by the span for a well-conditioned system.
    double residual[3] = {(daT - ca0) * span * span, (dvT - (cv0 + ca0 * span)) * span,
                          dpT - (cp0 + cv0 * span + 0.5 * ca0 * span * span)};
    // Per finite segment its normalized length d and its three weights g
    // (d > 0 only; kept for the jerks below). The Gram matrix is symmetric:
    // its lower half repeats the upper one's sums.
    double weights[TrajGenMath::MotionPolynomials::MaxSegments][3];
    double lengths[TrajGenMath::MotionPolynomials::MaxSegments];
    double gram[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (unsigned int s = 0; s < last; ++s) {
        const double b = (m.Position[s].DeltaT - t0) / span;
        const double e = (m.SegmentEnd[s] - t0) / span;
        const double d = e - b;
        lengths[s] = d;
        if (!(d > 0.0)) {
            continue;
        }
        const double rb = 1.0 - b;
        const double re = 1.0 - e;
        double* g = weights[s];
        g[0] = d;
        g[1] = 0.5 * (rb * rb - re * re);
        g[2] = (rb * rb * rb - re * re * re) / 6.0;
        for (int r = 0; r < 3; ++r) {
            for (int c = r; c < 3; ++c) {
                gram[r][c] += g[r] * g[c] / d;
            }
        }
    }
    for (int r = 1; r < 3; ++r) {
        for (int c = 0; c < r; ++c) {
            gram[r][c] = gram[c][r];
        }
    }
    double lambda[3] = {0.0, 0.0, 0.0};
    if (!Solve3(gram, residual, lambda)) {
        return true;
    }

    // The corrected segments are checked as they are written: they join (the
    // first one starts in the DOF's own state, the last one ends in its
    // target), so each segment's start, every jerk and the velocity's
    // extremes inside the segments (where the acceleration changes its sign)
    // cover the motion.
    const CopyLimits limits = CopyLimitsOf(i);
    bool beyond = false;
    const double span3 = span * span * span;
    double cp = cp0;
    double cv = cv0;
    double ca = ca0;
    for (unsigned int s = 0; s < last; ++s) {
        const double D = m.Position[s].DeltaT;
        const double duration = m.SegmentEnd[s] - D;
        // A segment far shorter than the span can vanish in normalized time
        // (d = 0: 0/0); like in the system above it takes no jerk.
        double jerk = 0.0;
        if (lengths[s] > 0.0) {
            const double* g = weights[s];
            jerk = (g[0] * lambda[0] + g[1] * lambda[1] + g[2] * lambda[2]) / lengths[s] / span3;
        }
        TrajGenMath::TrajGenPolynomial& P = m.Position[s];
        TrajGenMath::TrajGenPolynomial& V = m.Velocity[s];
        TrajGenMath::TrajGenPolynomial& A = m.Acceleration[s];
        const double zero = 0.0;
        P.SetCoefficients(P.A3 + jerk / 6.0, P.A2 + 0.5 * ca, P.A1 + cv, P.A0 + cp, D);
        V.SetCoefficients(zero, V.A2 + 0.5 * jerk, V.A1 + ca, V.A0 + cv, D);
        A.SetCoefficients(zero, zero, A.A1 + jerk, A.A0 + ca, D);
        if (duration > 0.0) {
            // Accepting form (a NaN breaks the limits), without branches.
            const double j = A.A1;
            const double a = A.A0;
            beyond = beyond | !(std::fabs(j) <= limits.Jerk) | !(std::fabs(a) <= limits.Acc) |
                     !(std::fabs(V.A0) <= limits.Vel);
            if (a * (a + j * duration) < 0.0) {
                const double tau = -a / j;
                beyond = beyond | !(std::fabs(V.A0 + tau * (V.A1 + tau * V.A2)) <= limits.Vel);
            }
            cp += cv * duration + 0.5 * ca * duration * duration + jerk * duration * duration * duration / 6.0;
            cv += ca * duration + 0.5 * jerk * duration * duration;
            ca += jerk * duration;
        }
    }

    SetFinalSegmentToTarget(i);
    return !beyond;
}

// The errors of DOF i's copied motion against its own start and target
// states; false where its finite part has no length.
bool TrajGenPosition::CopyErrorsOf(const unsigned int& i, CopyErrors* e) const {
    const TrajGenMath::MotionPolynomials& m = Polynomials[i];
    const unsigned int last = m.ValidSegments - 1;
    const double t0 = m.Position[0].DeltaT;
    const double T = m.SegmentEnd[last - 1];
    e->Span = T - t0;
    if (!(e->Span > 0.0)) {
        return false;
    }
    const double startTime = 0.0;
    const double p0 = (*WorkInput->CurrentPos)[i];
    const double v0 = (*WorkInput->CurrentVel)[i];
    const double a0 = (*WorkInput->CurrentAcc)[i];
    const double targetPos = (*WorkInput->DestPos)[i];
    const double targetVel = (*WorkInput->DestVel)[i];
    e->Pos0 = p0 - m.Position[0].CalculateValue(startTime);
    e->Vel0 = v0 - m.Velocity[0].CalculateValue(startTime);
    e->Acc0 = a0 - m.Acceleration[0].CalculateValue(startTime);
    e->PosT = targetPos - m.Position[last - 1].CalculateValue(T);
    e->VelT = targetVel - m.Velocity[last - 1].CalculateValue(T);
    e->AccT = -m.Acceleration[last - 1].CalculateValue(T);
    // Scales of the DOF's motion along the direction: its velocity and
    // acceleration stay within the direction limits (or its own start and
    // target values above them), its positions within its velocity scale
    // times the span around its start and target.
    const double velScale = std::fmax((*PhaseMaxVel)[i], std::fmax(std::fabs(v0), std::fabs(targetVel)));
    const double accScale = std::fmax((*PhaseMaxAcc)[i], std::fabs(a0));
    const double posScale = std::fabs(p0) + std::fabs(targetPos) + velScale * e->Span;
    const double rel = CopyRoundingLevel;
    e->AtRoundingLevel = std::fabs(e->Pos0) <= rel * posScale && std::fabs(e->PosT) <= rel * posScale &&
                         std::fabs(e->Vel0) <= rel * velScale && std::fabs(e->VelT) <= rel * velScale &&
                         std::fabs(e->Acc0) <= rel * accScale && std::fabs(e->AccT) <= rel * accScale;
    return true;
}

// The open-ended final segment continues exactly from the target state; any
// remainder there would make the motion drift after it is reported as
// finished.
void TrajGenPosition::SetFinalSegmentToTarget(const unsigned int& i) {
    TrajGenMath::MotionPolynomials& m = Polynomials[i];
    const unsigned int last = m.ValidSegments - 1;
    const double targetPos = (*WorkInput->DestPos)[i];
    const double targetVel = (*WorkInput->DestVel)[i];
    const double zero = 0.0;
    const double D = m.Position[last].DeltaT;
    m.Position[last].SetCoefficients(zero, zero, targetVel, targetPos, D);
    m.Velocity[last].SetCoefficients(zero, zero, zero, targetVel, D);
    m.Acceleration[last].SetCoefficients(zero, zero, zero, zero, D);
}

// The segments of DOF i in powers of the absolute time, in the caller's
// units (divided by the DOF's factor, which the output's conversion would
// otherwise do every cycle); made once per trajectory. Their end times are
// set by every copy (Step3, SettleWorkSegments), not here.
void TrajGenPosition::ExportSegments(const std::uint32_t& i) const {
    const TrajGenMath::MotionPolynomials& m = Polynomials[i];
    TrajSegment* exported = ExportedSegments + static_cast<std::size_t>(i) * TrajSegments::MaxSegments;
    const double f = (*ScaleFactors)[i];
    const unsigned int n = m.ValidSegments;
    if (f == 1.0) {
        // Most DOFs need no scaling: a loop without the test.
        for (unsigned int s = 0; s < n; ++s) {
            m.ExportCoefficients(s, &exported[s]);
        }
        (*ExportedFor)[i] = Plan;
        return;
    }
    for (unsigned int s = 0; s < n; ++s) {
        TrajSegment& seg = exported[s];
        m.ExportCoefficients(s, &seg);
        {
            for (int c = 0; c < 4; ++c) {
                seg.Position[c] /= f;
            }
            for (int c = 0; c < 3; ++c) {
                seg.Velocity[c] /= f;
            }
            for (int c = 0; c < 2; ++c) {
                seg.Acceleration[c] /= f;
            }
        }
    }
    (*ExportedFor)[i] = Plan;
}

namespace {
// Room the interval pass leaves around the waiting-motion bound for its
// roundings (see TrajGenPositionStep1.cpp).
const double WaitingMargin = 1e-6;
// Share of a limit or scale that a plan the search takes may pass by.
const double PlanRoom = 1e-9;
// The resolution of the times the search tries.
const double TimeResolution = 1e-9;
const double LimitRoom = 1e-6;
// Equally spaced times tried between the failed time and the bound before
// the bisection, and the bisection's steps at most.
const int ScanSteps = 8;
const int BisectionSteps = 48;
// Times tried beyond the bound where the trees fail at the bound itself.
const int BeyondTries = 4;
}  // namespace

// The segments join without a step, the motion is in the target state at
// SyncTime, and no finite segment passes the jerk, acceleration or velocity
// limit (or the start's own excess over them).
bool TrajGenPosition::PlanEndsInTargetWithinLimits(const unsigned int& i) const {
    const TrajGenMath::MotionPolynomials& m = Polynomials[i];
    const unsigned int n = m.ValidSegments;
    if (n == 0 || n > TrajGenMath::MotionPolynomials::MaxSegments) {
        return false;
    }
    const TrajPositionInputParameters& in = *WorkInput;
    const double p0 = (*in.CurrentPos)[i], v0 = (*in.CurrentVel)[i], a0 = (*in.CurrentAcc)[i];
    const double J = (*in.MaxJerk)[i], A = (*in.MaxAcc)[i], V = (*in.MaxVel)[i];
    const double PT = (*in.DestPos)[i], VT = (*in.DestVel)[i];
    const double T = SyncTime;
    const double posTol = PlanRoom * (std::fabs(p0) + std::fabs(PT) + V * T);
    const double velTol = PlanRoom * (V + A * T);
    const double accTol = PlanRoom * (A + J * T);
    const auto reaches = [&](const unsigned int& k, const double& t) {
        return std::fabs(m.Position[k].CalculateValue(t) - PT) <= posTol &&
               std::fabs(m.Velocity[k].CalculateValue(t) - VT) <= velTol &&
               std::fabs(m.Acceleration[k].CalculateValue(t)) <= accTol;
    };
    // A plan may reach the target velocity before T and run into the target
    // on the open-ended segment: it must hold no acceleration there.
    if (!reaches(n - 1, T)) {
        return false;
    }
    if (n == 1) {
        return true;
    }
    if (!(m.SegmentEnd[n - 2] <= T * (1.0 + TimeResolution)) ||
        !(std::fabs(m.Acceleration[n - 1].CalculateValue(m.SegmentEnd[n - 2])) <= accTol)) {
        return false;
    }
    const double jerkBound = J * (1.0 + LimitRoom);
    const double accBound = std::max(A, std::fabs(a0)) * (1.0 + LimitRoom);
    const double velBound = std::max(V, std::fabs(v0) + a0 * a0 / (2.0 * J)) * (1.0 + LimitRoom);
    for (unsigned int k = 0; k + 1 < n; ++k) {
        const TrajGenMath::TrajGenPolynomial& acc = m.Acceleration[k];
        const TrajGenMath::TrajGenPolynomial& vel = m.Velocity[k];
        const double begin = acc.DeltaT;
        const double end = m.SegmentEnd[k];
        if (!(std::fabs(m.Position[k].CalculateValue(end) - m.Position[k + 1].CalculateValue(end)) <= posTol &&
              std::fabs(vel.CalculateValue(end) - m.Velocity[k + 1].CalculateValue(end)) <= velTol &&
              std::fabs(acc.CalculateValue(end) - m.Acceleration[k + 1].CalculateValue(end)) <= accTol)) {
            return false;
        }
        if (!(std::fabs(acc.A1) <= jerkBound && std::fabs(acc.CalculateValue(begin)) <= accBound &&
              std::fabs(acc.CalculateValue(end)) <= accBound && std::fabs(vel.CalculateValue(begin)) <= velBound &&
              std::fabs(vel.CalculateValue(end)) <= velBound)) {
            return false;
        }
        if (acc.A1 != 0.0) {
            // The velocity's extremum inside the segment.
            const double t = begin - acc.A0 / acc.A1;
            if (t > begin && t < end && !(std::fabs(vel.CalculateValue(t)) <= velBound)) {
                return false;
            }
        }
    }
    return true;
}

// Every active DOF's tree plan at `time`, each ending in its target within
// its limits.
bool TrajGenPosition::TimeSynchronizedPlanAt(const double& time) {
    SyncTime = time;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        Polynomials[i].ValidSegments = 0;
        // A DOF's own profile, exported at an earlier time tried, is stale.
        (*ExportedFor)[i] = Plan - 1;
    }
    DistributePass(3, *ActiveSelection);
    WorkOffPass<&TrajGenPosition::Step2ThreadContent>();
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i] && ((*DOFFailed)[i] || !PlanEndsInTargetWithinLimits(i))) {
            return false;
        }
    }
    return true;
}

// The trees (of the intervals or of Step 2) gave no plan at SyncTime. Each
// DOF reaches its target at every time from its waiting-motion bound on, so
// the greatest bound U has a plan: the search takes the first of a few equally
// spaced times in [SyncTime, U] with a plan and bisects between it and the
// time before, which ends at a time with a plan whose next smaller neighbour
// (to 1e-9) has none. Whether a time has a plan is not monotone (inoperative
// intervals), so that time is not always the least with a plan; it is never
// later than U, and every plan taken is checked to end in its target within
// the limits. Time-synchronized plans only: the phase-synchronized and the
// unsynchronized ones do not come from the trees of Step 2 at a given time.
// Runs only where the call would fail otherwise; its steps are bounded.
bool TrajGenPosition::Step2AtALaterTime(const bool& tryFirst) {
    if (NoSynchronization || (PhaseSyncActive && !SingleDOF) || ActiveCount == 0) {
        return true;
    }
    const TrajPositionInputParameters& in = *WorkInput;
    const double from = SyncTime;
    double bound = from;
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        if ((*ActiveSelection)[i]) {
            const double w = TrajGenMath::Step1WaitingMotionTime(
                (*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i], (*in.MaxJerk)[i], (*in.MaxAcc)[i],
                (*in.MaxVel)[i], (*in.DestPos)[i], (*in.DestVel)[i]);
            bound = std::max(bound, w * (1.0 + WaitingMargin) + WaitingMargin);
        }
    }
    if (!(bound <= 1e10)) {
        // A start beyond the limits has no bound.
        return true;
    }
    SyncTimeRaised = true;
    if (tryFirst && TimeSynchronizedPlanAt(from)) {
        return false;
    }
    double hi = bound;
    bool found = TimeSynchronizedPlanAt(hi);
    double step = std::max(WaitingMargin * hi, CycleTime);
    for (int k = 0; k < BeyondTries && !found; ++k) {
        hi += step;
        step *= 10.0;
        found = TimeSynchronizedPlanAt(hi);
    }
    if (!found) {
        return true;
    }
    double lo = from;
    const double span = hi - from;
    bool planOfHi = true;
    for (int k = 1; k < ScanSteps; ++k) {
        const double t = from + span * k / ScanSteps;
        planOfHi = TimeSynchronizedPlanAt(t);
        if (planOfHi) {
            hi = t;
            break;
        }
        lo = t;
    }
    for (int k = 0; k < BisectionSteps && hi - lo > TimeResolution * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        planOfHi = TimeSynchronizedPlanAt(mid);
        if (planOfHi) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return !planOfHi && !TimeSynchronizedPlanAt(hi);
}
