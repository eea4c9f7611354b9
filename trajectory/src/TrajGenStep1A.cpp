// Minimum-time decision tree and its profile-time functions.
#include "TrajGenStep1A.h"

#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenStep1Extremum.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"
#include "TrajGenStep1Shapes.h"

namespace TrajGenMath {

namespace {

// One root-search profile time: ProfileRed with the shape's root family on
// the problem as given; the time is added to *t.
inline void RootSearchTime(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits,
                           Step1RootFunction Texe, double* t, const double& p, const double& PT, const double& v,
                           const double& V, const double& VT, const double& a, const double& A, const double& J,
                           bool* failed, double* solved, Step1NegLinSearches* kept = nullptr,
                           const bool rootChoice = false) {
    const int variant = 0;
    const double timeLimit = 0.0;
    *t += ProfileRed(P, DP, limits, Texe, p, PT, v, V, VT, a, A, J, rootChoice, variant, timeLimit, failed, solved,
                     NoProfile, kept);
}


// The NegLin shapes first lower the acceleration to x, then raise the
// velocity to VT. Where both ends of that family pass beyond the target
// (x = a: the fastest pulse; x = 0: the ramp to zero first), the position it
// reaches can still dip below the target in between, from a state that moves
// away from the target velocity (the lowered acceleration keeps it moving
// away longer). The target then lies between two roots, and the root nearest
// the current acceleration (the greater x) is the earliest arrival. Strict
// test: a sign change over the interval, or across the residual's extremum.
template <class S>
bool NegLinRootBetween(Step1_Profile shape, Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits,
                       const double& p, const double& PT, const double& v, const double& V, const double& VT,
                       const double& a, const double& A, const double& J, const double* atZero, const double* atA,
                       double* part) {
    // A residual that rises or falls over the whole interval lies between its
    // values at the ends, or at the ends of an interval that holds it. Where
    // the lower one is clear above the margin of Step1ExtremumPassesZero
    // (itself far above the roundings of any value of the residual), every
    // value the tests below compute is positive: no sign change at the ends,
    // none at an extremum.
    auto clearOf = [&]() {
        const double W = std::fabs(v) + std::fabs(VT) + (A * A + a * a) / J;
        const double T = (4.0 * A + 2.0 * std::fabs(a)) / J + 2.0 * W / A;
        return 3e-10 * (std::fabs(p) + std::fabs(PT) + W * T);
    };
    // The positions the shape's formula reaches at x = 0 and x = a, where the
    // tree's predicates have computed them (*atZero, *atA): over [0, a] (which
    // holds the NegLinPosTrap interval, empty for a < 0) or over [0, max(a,
    // hi)] (NegLinPosTri) a monotone residual is above the one at its lower
    // end.
    // (A direction over an interval that holds [lo, hi] is also the one over
    // [lo, hi].)
    const bool trap = (shape == NegLinPosTrap);
    int monotone = 0;
    if (trap && a >= 0.0 && (atZero != nullptr || atA != nullptr)) {
        monotone = Step1NegLinMonotone(shape, 0.0, a, v, VT, a, A, J);
        const double* lowest = (monotone > 0) ? atZero : (monotone < 0) ? atA : nullptr;
        if (lowest != nullptr && *lowest - PT > clearOf()) return false;
    }
    double lo = 0.0, hi = 0.0;
    limits(A, a, v, VT, J, V, &lo, &hi);
    if (!(hi > lo)) {
        return false;
    }
    if (!trap && (atZero != nullptr || (atA != nullptr && hi <= a))) {
        monotone = Step1NegLinMonotone(shape, 0.0, (a > hi) ? a : hi, v, VT, a, A, J);
        const double* lowest = (monotone > 0) ? atZero : (monotone < 0 && hi <= a) ? atA : nullptr;
        if (lowest != nullptr && *lowest - PT > clearOf()) return false;
    }
    const step1::Residuals<S> r{a, v, VT, p, PT, J, A};
    double fh = 0.0, fl = 0.0;
    bool haveHigh = false, haveLow = false;
    if (monotone == 0) monotone = Step1NegLinMonotone(shape, lo, hi, v, VT, a, A, J);
    if (monotone != 0) {
        const double clear = clearOf();
        if (monotone > 0) {
            fl = r.P(lo);
            haveLow = true;
            if (fl > clear) return false;
        } else {
            fh = r.P(hi);
            haveHigh = true;
            if (fh > clear) return false;
        }
    }
    if (!haveHigh) fh = r.P(hi);
    if (!haveLow) fl = r.P(lo);
    if ((fl < 0.0) != (fh < 0.0)) {
        return true;
    }
    // The derivative's signs at the ends from its closed form where it is
    // clear of the roundings.
    int sl = 0, sh = 0;
    Step1NegLinSlopeSigns(shape, lo, hi, p, PT, v, VT, a, A, J, &sl, &sh);
    const double dl = (sl != 0) ? sl : DP(lo, a, v, VT, p, PT, J, A);
    const double dh = (sh != 0) ? sh : DP(hi, a, v, VT, p, PT, J, A);
    if ((dl < 0.0) == (dh < 0.0)) {
        // NegLinPosTrap below A: DP A J^2 = (A - x) q(x) with q convex (its
        // vertex at A/4), so a residual rising at both ends can fall in
        // between, over a maximum and then a minimum (q's two roots). Where
        // q is clearly below zero at the point of [lo, hi] nearest its vertex,
        // the minimum lies between that point and hi, and the target between
        // the two roots when the residual there has the other sign than fh.
        // NegLinPosTri: DP's roots solve a quadratic in x^2 (see
        // Step1ExtremumOf), so the maximum and the minimum after it have
        // closed forms.
        if (!trap) {
            double xm = 0.0, xe = 0.0;
            if (!(dl > 0.0) || !Step1ExtremumOf(shape, lo, hi, 1.0, v, VT, a, A, J, &xm) ||
                !Step1ExtremumOf(shape, xm, hi, -1.0, v, VT, a, A, J, &xe)) {
                return false;
            }
            part[0] = xe;
            part[1] = hi;
            return (P(xe, a, v, VT, p, PT, J, A) < 0.0) != (fh < 0.0);
        }
        if (!(dl > 0.0) || !(hi < A)) {
            return false;
        }
        const double k = 2.0 * J * v + a * a;
        const double margin = 1e-12 * (2.0 * hi * hi + A * hi + 2.0 * J * std::fabs(v) + a * a);
        const double m = std::fmin(std::fmax(0.25 * A, lo), hi);
        if (!(2.0 * m * m - A * m - k < -margin)) {
            return false;
        }
        double xe = 0.0;
        if (!Step1ExtremumOf(shape, m, hi, -1.0, v, VT, a, A, J, &xe)) {
            xe = ABKMethodRed(DP, m, hi, p, PT, v, VT, a, A, J);
        }
        part[0] = xe;
        part[1] = hi;
        return (P(xe, a, v, VT, p, PT, J, A) < 0.0) != (fh < 0.0);
    }
    const int passes = Step1ExtremumPassesZero(shape, lo, hi, fl, fh, dl, p, PT, v, VT, a, A, J);
    if (passes >= 0) {
        return passes == 1;
    }
    const double xe = ABKMethodRed(DP, lo, hi, p, PT, v, VT, a, A, J);
    return (P(xe, a, v, VT, p, PT, J, A) < 0.0) != (fh < 0.0);
}
}  // namespace

namespace {
// A NegLinPosTrap residual below A that rises at both ends over a maximum and
// then a minimum (see NegLinRootBetween) and reaches the target from below
// passes it three times where the minimum dips below it: the earliest
// arrival is the root beyond the minimum, not the first one. *part: the
// minimum and hi. The vertex test of the slope's quadratic comes first: it
// leaves out nearly every state.
__attribute__((noinline)) bool NegLinPosTrapRootBeyondMinimum(const double& p, const double& PT, const double& v,
                                                              const double& V, const double& VT, const double& a,
                                                              const double& A, const double& J, double* part) {
    double lo = 0.0, hi = 0.0;
    GetLimitsFor_apeak1______NegLinPosTrap(A, a, v, VT, J, V, &lo, &hi);
    if (!(hi > lo) || !(hi < A)) return false;
    const double k = 2.0 * J * v + a * a;
    const double margin = 1e-12 * (2.0 * hi * hi + A * hi + 2.0 * J * std::fabs(v) + a * a);
    const double m = std::fmin(std::fmax(0.25 * A, lo), hi);
    if (!(2.0 * m * m - A * m - k < -margin)) return false;
    double xe = 0.0;
    if (!Step1ExtremumOf(NegLinPosTrap, m, hi, -1.0, v, VT, a, A, J, &xe)) return false;
    if (!(P_Of_apeak1_Function______NegLinPosTrap(hi, a, v, VT, p, PT, J, A) > 0.0) ||
        !(P_Of_apeak1_Function______NegLinPosTrap(xe, a, v, VT, p, PT, J, A) < 0.0)) {
        return false;
    }
    part[0] = xe;
    part[1] = hi;
    return true;
}
}  // namespace

// Out of line: about a quarter of the tree's calls reach it, and inlined it
// weighs on the tree's code for all of them.
__attribute__((noinline)) bool Step1NegLinRootBetween(const int& shape, const double& p, const double& PT,
                                                      const double& v, const double& V, const double& VT,
                                                      const double& a, const double& A, const double& J,
                                                      const double* atZero, const double* atA,
                                                      double* part) {
    double whole[2] = {0.0, 0.0};
    double* const partOut = (part != nullptr) ? part : whole;
    partOut[0] = partOut[1] = 0.0;
    if (shape == NegLinPosTrap) {
        return NegLinRootBetween<step1::NegLinPosTrap>(NegLinPosTrap, P_Of_apeak1_Function______NegLinPosTrap,
                                                       DP_Of_apeak1_Function______NegLinPosTrap,
                                                       GetLimitsFor_apeak1______NegLinPosTrap, p, PT, v, V, VT, a, A,
                                                       J, atZero, atA, partOut);
    }
    return NegLinRootBetween<step1::NegLinPosTri>(NegLinPosTri, P_Of_apeak1_Function_______NegLinPosTri,
                                                  DP_Of_apeak1_Function_______NegLinPosTri,
                                                  GetLimitsFor_apeak1_______NegLinPosTri, p, PT, v, V, VT, a, A, J,
                                                  atZero, atA, partOut);
}

void _______ZeroPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double&, const double& A, const double& J, bool* failed) {
    const double pulseTime = 2.0 * A / J + (VT - v - A * A / J) / A;
    const double pulseDistance = Step1Moves(0.0, v, 0.0, J, A).TPlus(VT).P();
    const double cruiseTime = std::fabs((PT - p - pulseDistance) / Step1GuardedDivisor(v));
    *t += pulseTime + cruiseTime;
    *failed = false;
}

void ________ZeroPosTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double&, const double& J, bool* failed) {
    const double pulseTime = 2.0 * Step1GuardedSqrt(J * (VT - v)) / J;
    const double pulseDistance = Step1Moves(0.0, v, 0.0, J, 0.0).RPlus(VT).P();
    const double cruiseTime = std::fabs((PT - p - pulseDistance) / Step1GuardedDivisor(v));
    *t += pulseTime + cruiseTime;
    *failed = false;
}

void _______ZeroNegTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed) {
    _______ZeroPosTrapRed_1A(t, -p, -PT, -v, -VT, -a, A, J, failed);
}

void ________ZeroNegTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& J, bool* failed) {
    ________ZeroPosTriRed_1A(t, -p, -PT, -v, -VT, -a, J, failed);
}

#define TRAJGEN_RED_1A(name, P, DP, limits, Texe)                                                              \
    void name(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT, \
              const double& a, const double& A, const double& J, bool* failed, double* solved) {               \
        RootSearchTime(P, DP, limits, Texe, t, p, PT, v, V, VT, a, A, J, failed, solved);                     \
    }
// The Neg... forms solve the mirrored problem (p, PT, v, VT, a negated).
#define TRAJGEN_RED_1A_MIRRORED(name, P, DP, limits, Texe)                                                     \
    void name(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT, \
              const double& a, const double& A, const double& J, bool* failed, double* solved) {               \
        RootSearchTime(P, DP, limits, Texe, t, -p, -PT, -v, V, -VT, -a, A, J, failed, solved);                \
    }

void ____PosTrapNegTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              double* solved) {
    *t += PosTrapNegTrapProfileRed(p, PT, v, V, VT, a, A, J, failed, solved);
}
void ____NegTrapPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              double* solved) {
    *t += PosTrapNegTrapProfileRed(-p, -PT, -v, V, -VT, -a, A, J, failed, solved);
}
TRAJGEN_RED_1A(_____PosTrapNegTriRed_1A, P_Of_apeak2_Function______PosTrapNegTri,
               DP_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri,
               Texe_Of_apeak2_Function______PosTrapNegTri)
TRAJGEN_RED_1A(_____PosTriNegTrapRed_1A, P_Of_apeak1_Function______PosTriNegTrap,
               DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap,
               Texe_Of_apeak1_Function______PosTriNegTrap)
TRAJGEN_RED_1A(______PosTriNegTriRed_1A, P_Of_apeak1_Function_______PosTriNegTri,
               DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri,
               Texe_Of_apeak1_Function_______PosTriNegTri)
namespace {
// The NegLin shapes' time (shape NegLinPosTri or NegLinPosTrap) with the
// DOF's kept searches (or null); out of line, so that the tree's walk keeps
// one short call per leaf.
__attribute__((noinline)) void NegLinRed_1A(const Step1_Profile shape, double* t, const double& p, const double& PT,
                                            const double& v, const double& V, const double& VT, const double& a,
                                            const double& A, const double& J, bool* failed, double* solved,
                                            Step1NegLinSearches* kept) {
    const bool tri = shape == NegLinPosTri;
    const Step1RootFunction P = tri ? P_Of_apeak1_Function_______NegLinPosTri : P_Of_apeak1_Function______NegLinPosTrap;
    const Step1LimitsFunction limits =
        tri ? GetLimitsFor_apeak1_______NegLinPosTri : GetLimitsFor_apeak1______NegLinPosTrap;
    // Every leaf comes here with the family at x = a beyond the target. A
    // residual whose ends both lie beyond it reaches it twice (or never):
    // the root nearer to a (the greater x) is the earlier arrival.
    double lo = 0.0, hi = 0.0;
    limits(A, a, v, VT, J, V, &lo, &hi);
    const bool twice = hi > lo && P(lo, a, v, VT, p, PT, J, A) > 0.0 && P(hi, a, v, VT, p, PT, J, A) > 0.0;
    if (tri) {
        RootSearchTime(P, DP_Of_apeak1_Function_______NegLinPosTri, limits,
                       Texe_Of_apeak1_Function_______NegLinPosTri, t, p, PT, v, V, VT, a, A, J, failed, solved,
                       kept, twice);
    } else {
        RootSearchTime(P, DP_Of_apeak1_Function______NegLinPosTrap, limits,
                       Texe_Of_apeak1_Function______NegLinPosTrap, t, p, PT, v, V, VT, a, A, J, failed, solved,
                       kept, twice);
    }
}
}  // namespace
TRAJGEN_RED_1A(______NegLinPosTriRed_1A, P_Of_apeak1_Function_______NegLinPosTri,
               DP_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri,
               Texe_Of_apeak1_Function_______NegLinPosTri)
TRAJGEN_RED_1A(_____NegLinPosTrapRed_1A, P_Of_apeak1_Function______NegLinPosTrap,
               DP_Of_apeak1_Function______NegLinPosTrap, GetLimitsFor_apeak1______NegLinPosTrap,
               Texe_Of_apeak1_Function______NegLinPosTrap)
TRAJGEN_RED_1A_MIRRORED(_____NegTrapPosTriRed_1A, P_Of_apeak2_Function______PosTrapNegTri,
                        DP_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri,
                        Texe_Of_apeak2_Function______PosTrapNegTri)
TRAJGEN_RED_1A_MIRRORED(_____NegTriPosTrapRed_1A, P_Of_apeak1_Function______PosTriNegTrap,
                        DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap,
                        Texe_Of_apeak1_Function______PosTriNegTrap)
TRAJGEN_RED_1A_MIRRORED(______NegTriPosTriRed_1A, P_Of_apeak1_Function_______PosTriNegTri,
                        DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri,
                        Texe_Of_apeak1_Function_______PosTriNegTri)

#undef TRAJGEN_RED_1A
#undef TRAJGEN_RED_1A_MIRRORED

namespace {

// See Step1LastPulseReachesTarget; the pulse's shape and the position it
// reaches also where it misses the target (*kind, *reached), for the tree's
// predicates that move the state by the same pulse.
bool LastPulseReachesTarget(const double& p, const double& v, const double& a, const double& J, const double& A,
                            const double& V, const double& PT, const double& VT, Step1_Profile* shape,
                            double* variable, double* time, Step1_Profile* kind, double* reached) {
    // A target that the bare ramp of the acceleration to zero reaches, to
    // the precision of the root searches, is reached fastest by that ramp:
    // the PosTriNegTri whose first ramp and second pulse vanish (peak a).
    // Near the ramp's end the exact minimum time jumps for a moving target: a
    // target state missed by a rounding can only be met exactly by turning
    // back, and the exact tests of the walk (at equality too) chose such
    // profiles, many times longer. A target at rest can be waited at: there
    // the walk's time is continuous and its exact profile stays.
    Step1Moves ramp(p, v, a, J, A);
    ramp.Z();
    if ((VT != 0.0 || a != 0.0) && std::fabs(ramp.V() - VT) <= Step1VelocityTolerance(v, VT, V) &&
        std::fabs(ramp.P() - PT) <= Step1PositionTolerance(p, PT, v, VT, V, std::fabs(a) / J)) {
        *shape = PosTriNegTri;
        *variable = a;
        *time = ramp.T();
        return true;
    }

    // The same holds for the whole last pulse of a plan: a moving target
    // reached, to the same precision, by the fastest change of the velocity
    // to VT (one pulse that ends at zero acceleration: a triangle, or a
    // trapezoid at the acceleration limit, e.g. from a = A exactly) is
    // reached fastest by that pulse, since no profile reaches VT earlier.
    // This holds for a target at rest too, where the walk's time is
    // continuous but grows with the cube root of a miss (a rounding of 1e-17
    // costs microseconds) once the state is inside a pulse (a != 0).
    // Only a miss of the plan's roundings counts here (a share of the
    // searches' precision): a synchronized plan may cruise for nanoseconds
    // before its last pulse, and the pulse straight from a state before that
    // cruise misses by the cruise's distance, arriving earlier than any
    // motion that reaches the target (fresh plans ended up to 1e-8 s early).
    const double roundingShare = 2e-3;
    {
        Step1Moves pulse(p, v, a, J, A);
        const double rampEnd = v + a * a / (2.0 * J);
        // The pulse as a shape: 4 PosTriNegTri (its variable the peak, the
        // second pulse vanishes), 2 PosTrapNegTri (second peak 0), and their
        // mirrored forms 12 and 10 (ramp to zero, then the pulse mirrored).
        Step1_Profile pulseShape = PosTriNegTri;
        double pulseVariable = a;
        if (VT >= rampEnd) {
            const double peak = std::sqrt((a * a + 2.0 * J * (VT - v)) / 2.0);
            if (peak <= A) {
                pulse.RPlus(VT);
                pulseVariable = peak;
            } else {
                pulse.TPlus(VT);
                pulseShape = PosTrapNegTri;
                pulseVariable = 0.0;
            }
        } else {
            const double peak = std::sqrt((a * a + 2.0 * J * (v - VT)) / 2.0);
            if (peak <= A) {
                pulse.RMinus(VT);
                pulseShape = NegTriPosTri;
                pulseVariable = peak;
            } else {
                pulse.TMinus(VT);
                pulseShape = NegTrapPosTri;
                pulseVariable = 0.0;
            }
        }
        *kind = pulseShape;
        *reached = pulse.P();
        if ((VT != 0.0 || a != 0.0) && std::fabs(pulse.V() - VT) <= Step1VelocityTolerance(v, VT, V) &&
            std::fabs(pulse.P() - PT) <= roundingShare * Step1PositionTolerance(p, PT, v, VT, V, pulse.T())) {
            *shape = pulseShape;
            *variable = pulseVariable;
            *time = pulse.T();
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {
// The positions that the predicates of nodes 4 (T+(VT)), 5 (R+(VT)), 18
// (Z T+(VT)) and 11 and 19 (Z R+(VT)) compare with PT, the same moves as
// Decision_1A__011, 029, 017 and 022 (out of line as those).
__attribute__((noinline)) double TPlusReaches(const double& p, const double& v, const double& a, const double& J,
                                              const double& A, const double& VT) {
    return Step1Moves(p, v, a, J, A).TPlus(VT).P();
}
__attribute__((noinline)) double RPlusReaches(const double& p, const double& v, const double& a, const double& J,
                                              const double& VT) {
    return Step1Moves(p, v, a, J, 0.0).RPlus(VT).P();
}
__attribute__((noinline)) double ZTPlusReaches(const double& p, const double& v, const double& a, const double& J,
                                               const double& A, const double& VT) {
    return Step1Moves(p, v, a, J, A).Z().TPlus(VT).P();
}
__attribute__((noinline)) double ZRPlusReaches(const double& p, const double& v, const double& a, const double& J,
                                               const double& VT) {
    return Step1Moves(p, v, a, J, 0.0).Z().RPlus(VT).P();
}

// The state after a pulse to velocity w computed by `moves` from it (as the
// Green primitives take it: time and position accumulated, the velocity and
// acceleration assigned exactly).
inline void TakeMoves(const Step1Moves& moves, const double& w, double* t, double* p, double* v, double* a) {
    *t += moves.T();
    *p = moves.P();
    *v = w;
    *a = 0.0;
}
}  // namespace

// The checks run on a state after the limit recovery (0 <= a <= A).
bool Step1LastPulseReachesTarget(const double& p, const double& v, const double& a, const double& J, const double& A,
                                 const double& V, const double& PT, const double& VT, Step1_Profile* shape,
                                 double* variable, double* time) {
    Step1_Profile kind = NoProfile;
    double reached = 0.0;
    return LastPulseReachesTarget(p, v, a, J, A, V, PT, VT, shape, variable, time, &kind, &reached);
}

bool TrajGenDecisionTree1A(const double& p_in, const double& v_in, const double& a_in, const double& J,
                           const double& A, const double& V, const double& PT_in, const double& VT_in,
                           const int& velLimitRecovery, Step1_Profile* profile, double* minimumTime,
                           double* solvedVariable, Step1NegLinSearches* kept) {
    bool failed = false;
    double t = 0.0;
    double p = p_in, v = v_in, a = a_in, PT = PT_in, VT = VT_in;
    Step1_Profile chosen = NoProfile;

    TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, velLimitRecovery, &PT, &VT);

    Step1_Profile pulseShape = NoProfile;
    double pulseVariable = 0.0, pulseTime = 0.0;
    // The last pulse's position also answers the predicates of nodes 4, 5 and
    // 7, which move the state (as it is here) by the same pulse: T+(VT),
    // R+(VT) or T-(VT), where that is the pulse computed.
    Step1_Profile lastPulse = NoProfile;
    double lastPulseReaches = 0.0;
    if (LastPulseReachesTarget(p, v, a, J, A, V, PT, VT, &pulseShape, &pulseVariable, &pulseTime, &lastPulse,
                               &lastPulseReaches)) {
        if (solvedVariable != nullptr) *solvedVariable = pulseVariable;
        *profile = pulseShape;
        *minimumTime = t + pulseTime;
        return false;
    }

    // Branch actions of the node table.
    auto aDownToZero = [&]() {
        _______ADownToZeroGreen(&t, &p, &v, &a, J);
        if (v > V) v = V;
    };
    auto leaf = [&](void (*red)(double*, const double&, const double&, const double&, const double&, const double&,
                                const double&, const double&, const double&, bool*, double*),
                    Step1_Profile shape) {
        red(&t, p, PT, v, V, VT, a, A, J, &failed, solvedVariable);
        chosen = shape;
    };
    // The NegLin leaves search with the DOF's kept searches.
    auto negLinLeaf = [&](Step1_Profile shape) {
        NegLinRed_1A(shape, &t, p, PT, v, V, VT, a, A, J, &failed, solvedVariable, kept);
        chosen = shape;
    };

    // The position that node 4 (T+(VT)) or node 5 (R+(VT)) compares with
    // PT: the NegLinPosTrap or NegLinPosTri formula at x = a for nodes 18
    // and 19 (after node 4) or 11 (after node 5), where the state is still
    // the one those nodes tested.
    double familyAtA = 0.0;

    // Nodes 11, 18 and 19 when both ends of the NegLin family pass beyond
    // the target: the family may still reach it between two roots (see
    // NegLinRootBetween); the trapezoidal part holds the greater x. The
    // shapes' formulas at x = 0 and x = a where the nodes' predicates have
    // computed them.
    auto betweenRoots = [&](Step1_Profile family, const double* atZero, const double* atA) {
        const bool trap = (family == NegLinPosTrap);
        const bool rootChoice = true;  // the root nearer to a
        double part[2] = {0.0, 0.0};
        if (Step1NegLinRootBetween(family, p, PT, v, V, VT, a, A, J, atZero, atA, part)) {
            if (part[1] > part[0]) {
                // Beyond the residual's minimum, which follows its maximum:
                // the root there is the one nearer to a.
                const Step1B3Limits beyond{{part[0], part[0]}, {part[1], part[1]}};
                t += ProfileRedForStep1B3(family, beyond, p, PT, v, V, VT, a, A, J, rootChoice, &failed,
                                          solvedVariable, nullptr);
            } else {
                t += ProfileRed(trap ? P_Of_apeak1_Function______NegLinPosTrap
                                     : P_Of_apeak1_Function_______NegLinPosTri,
                                trap ? DP_Of_apeak1_Function______NegLinPosTrap
                                     : DP_Of_apeak1_Function_______NegLinPosTri,
                                trap ? GetLimitsFor_apeak1______NegLinPosTrap : GetLimitsFor_apeak1_______NegLinPosTri,
                                trap ? Texe_Of_apeak1_Function______NegLinPosTrap
                                     : Texe_Of_apeak1_Function_______NegLinPosTri,
                                p, PT, v, V, VT, a, A, J, rootChoice, 0, 0.0, &failed, solvedVariable, NoProfile,
                                kept);
            }
            chosen = family;
            return true;
        }
        return false;
    };
    auto trapBetweenRoots = [&](const double* trapAtZero, const double* trapAtA) {
        return betweenRoots(NegLinPosTrap, trapAtZero, trapAtA);
    };
    auto negLinBetweenRoots = [&](const double* trapAtZero, const double* trapAtA, const double* triAtZero,
                                  const double* triAtA) {
        return trapBetweenRoots(trapAtZero, trapAtA) || betweenRoots(NegLinPosTri, triAtZero, triAtA);
    };

    // The node table is acyclic (every branch leads to a leaf within 12
    // nodes); the bound only guards the walk.
    int node = 1;
    for (int step = 0; step < 64 && node != 0; ++step) {
        switch (node) {
            case 1:
                node = Decision_1A__009(a, v, VT, V, J) ? 2 : 3;
                break;
            case 2:
                node = Decision_1A__010(a, A, v, VT, J) ? 4 : 5;
                break;
            case 3:
                node = Decision_1A__034(a, A, v, VT, J) ? 6 : 7;
                break;
            case 4:
                // Decision_1A__011.
                familyAtA = (lastPulse == PosTrapNegTri) ? lastPulseReaches : TPlusReaches(p, v, a, J, A, VT);
                node = (familyAtA <= PT) ? 8 : 9;
                break;
            case 5:
                // Decision_1A__029.
                familyAtA = (lastPulse == PosTriNegTri) ? lastPulseReaches : RPlusReaches(p, v, a, J, VT);
                node = (familyAtA <= PT) ? 10 : 11;
                break;
            case 6:
                if (Decision_1A__035(a, v, VT, p, PT, J)) {
                    node = 12;
                } else {
                    aDownToZero();
                    node = 13;
                }
                break;
            case 7:
                if ((lastPulse == NegTrapPosTri) ? lastPulseReaches <= PT : Decision_1A__048(a, A, v, VT, p, PT, J)) {
                    node = 14;
                } else {
                    aDownToZero();
                    node = 15;
                }
                break;
            case 8:
                node = Decision_1A__012(a, A, v, V, VT, J) ? 16 : 17;
                break;
            case 9:
                node = Decision_1A__016(a, A, v, VT, J) ? 18 : 19;
                break;
            case 10:
                node = Decision_1A__030(a, A, v, V, J) ? 20 : 21;
                break;
            case 11: {
                // Decision_1A__033.
                const double atZero = ZRPlusReaches(p, v, a, J, VT);
                if (atZero <= PT) {
                    negLinLeaf(NegLinPosTri);
                    node = 0;
                } else if (negLinBetweenRoots(nullptr, nullptr, &atZero, &familyAtA)) {
                    node = 0;
                } else {
                    aDownToZero();
                    node = 22;
                }
                break;
            }
            case 12:
                node = Decision_1A__036(a, A, v, VT, J) ? 10 : 23;
                break;
            case 13:
                node = Decision_1A__043(a, A, v, V, J) ? 24 : 25;
                break;
            case 14:
                node = Decision_1A__049(a, A, v, V, J) ? 26 : 27;
                break;
            case 15:
                node = Decision_1A__045(a, A, v, V, VT, J) ? 28 : 29;
                break;
            case 16:
                if (Decision_1A__013(a, A, v, V, VT, p, PT, J)) {
                    ___PosTrapPlusVMaxGreen(&t, &p, &v, &a, V, A, J);
                    ________ZeroNegTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                    chosen = PosTrapZeroNegTri;
                } else {
                    leaf(_____PosTrapNegTriRed_1A, PosTrapNegTri);
                }
                node = 0;
                break;
            case 17:
                if (Decision_1A__014(a, A, v, VT, p, PT, J)) {
                    node = 30;
                } else {
                    leaf(_____PosTrapNegTriRed_1A, PosTrapNegTri);
                    node = 0;
                }
                break;
            case 18: {
                // Decision_1A__017.
                const double atZero = ZTPlusReaches(p, v, a, J, A, VT);
                double part[2] = {0.0, 0.0};
                if (atZero <= PT && NegLinPosTrapRootBeyondMinimum(p, PT, v, V, VT, a, A, J, part)) {
                    const Step1B3Limits beyond{{part[0], part[0]}, {part[1], part[1]}};
                    t += ProfileRedForStep1B3(NegLinPosTrap, beyond, p, PT, v, V, VT, a, A, J, true, &failed,
                                              solvedVariable, nullptr);
                    chosen = NegLinPosTrap;
                    node = 0;
                } else if (atZero <= PT) {
                    negLinLeaf(NegLinPosTrap);
                    node = 0;
                } else if (negLinBetweenRoots(&atZero, &familyAtA, nullptr, nullptr)) {
                    node = 0;
                } else {
                    aDownToZero();
                    node = 31;
                }
                break;
            }
            case 19: {
                // Decision_1A__022.
                const double atZero = ZRPlusReaches(p, v, a, J, VT);
                if (atZero <= PT) {
                    node = 32;
                } else if (negLinBetweenRoots(nullptr, &familyAtA, &atZero, nullptr)) {
                    node = 0;
                } else {
                    aDownToZero();
                    node = 22;
                }
                break;
            }
            case 20:
                if (Decision_1A__031(a, A, v, VT, p, PT, J)) {
                    node = 8;
                } else {
                    leaf(______PosTriNegTriRed_1A, PosTriNegTri);
                    node = 0;
                }
                break;
            case 21:
                if (Decision_1A__032(a, v, V, VT, p, PT, J)) {
                    ____PosTriPlusVMaxGreen(&t, &p, &v, &a, V, J);
                    ________ZeroNegTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                    chosen = PosTriZeroNegTri;
                } else {
                    leaf(______PosTriNegTriRed_1A, PosTriNegTri);
                }
                node = 0;
                break;
            case 22:
                node = Decision_1A__024(a, A, v, V, J) ? 33 : 34;
                break;
            case 23:
                node = Decision_1A__037(a, A, v, V, J) ? 35 : 36;
                break;
            case 24:
                if (Decision_1A__044(a, A, v, VT, p, PT, J)) {
                    node = 37;
                } else {
                    leaf(______NegTriPosTriRed_1A, NegTriPosTri);
                    node = 0;
                }
                break;
            case 25:
                if (Decision_1A__027(a, v, V, VT, p, PT, J)) {
                    ___NegTriMinusVMaxGreen(&t, &p, &v, &a, V, J);
                    ________ZeroPosTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                    chosen = NegTriZeroPosTri;
                } else {
                    leaf(______NegTriPosTriRed_1A, NegTriPosTri);
                }
                node = 0;
                break;
            case 26:
                if (Decision_1A__039(a, A, v, VT, p, PT, J)) {
                    node = 30;
                } else {
                    leaf(_____PosTriNegTrapRed_1A, PosTriNegTrap);
                    node = 0;
                }
                break;
            case 27:
                if (Decision_1A__042(a, A, v, V, VT, p, PT, J)) {
                    ____PosTriPlusVMaxGreen(&t, &p, &v, &a, V, J);
                    _______ZeroNegTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    chosen = PosTriZeroNegTrap;
                } else {
                    leaf(_____PosTriNegTrapRed_1A, PosTriNegTrap);
                }
                node = 0;
                break;
            case 28:
                if (Decision_1A__046(a, A, v, V, VT, p, PT, J)) {
                    __NegTrapMinusVMaxGreen(&t, &p, &v, &a, V, A, J);
                    ________ZeroPosTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                    chosen = NegTrapZeroPosTri;
                } else {
                    leaf(_____NegTrapPosTriRed_1A, NegTrapPosTri);
                }
                node = 0;
                break;
            case 29:
                if (Decision_1A__047(a, A, v, VT, p, PT, J)) {
                    node = 38;
                } else {
                    leaf(_____NegTrapPosTriRed_1A, NegTrapPosTri);
                    node = 0;
                }
                break;
            case 30: {
                // Decision_1A__015 (P[T+(V) T-(VT)] <= PT) with its T+(V),
                // which is also the leaf's first pulse (___PosTrapPlusVMaxGreen).
                Step1Moves toV(p, v, a, J, A);
                toV.TPlus(V);
                if (Step1Moves(toV).TMinus(VT).P() <= PT) {
                    TakeMoves(toV, V, &t, &p, &v, &a);
                    _______ZeroNegTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    chosen = PosTrapZeroNegTrap;
                } else {
                    leaf(____PosTrapNegTrapRed_1A, PosTrapNegTrap);
                }
                node = 0;
                break;
            }
            case 31:
                node = Decision_1A__018(a, A, v, V, J) ? 39 : 40;
                break;
            case 32: {
                // A failed search is retried with the other NegLin shape. The
                // profile is the shape whose search succeeded: the solved
                // variable belongs to it, and the other shape has no root.
                // A NegLinPosTrap residual whose ends both pass beyond the
                // target can still reach it between two roots, at greater x
                // than any NegLinPosTri root: the earliest arrival.
                if (Decision_1A__023(a, A, v, V, VT, p, PT, J)) {
                    negLinLeaf(NegLinPosTrap);
                    if (failed) negLinLeaf(NegLinPosTri);
                } else if (!trapBetweenRoots(nullptr, nullptr)) {
                    negLinLeaf(NegLinPosTri);
                    if (failed) negLinLeaf(NegLinPosTrap);
                }
                node = 0;
                break;
            }
            case 33:
                if (Decision_1A__025(a, A, v, VT, p, PT, J)) {
                    node = 39;
                } else {
                    leaf(______NegTriPosTriRed_1A, NegTriPosTri);
                    node = 0;
                }
                break;
            case 34:
                node = Decision_1A__026(a, A, v, V, VT, J) ? 25 : 43;
                break;
            case 35:
                if (Decision_1A__038(a, A, v, VT, p, PT, J)) {
                    node = 26;
                } else {
                    leaf(______PosTriNegTriRed_1A, PosTriNegTri);
                    node = 0;
                }
                break;
            case 36:
                node = Decision_1A__040(a, A, v, V, VT, J) ? 21 : 44;
                break;
            case 37:
                node = Decision_1A__045(a, A, v, V, VT, J) ? 28 : 29;
                break;
            case 38: {
                // Decision_1A__020 (PT <= P[T-(-V) T+(VT)] from a = 0) with its
                // T-(-V), which is also the leaf's first pulse
                // (__NegTrapMinusVMaxGreen) where a is 0, as on every way here
                // (the acceleration was ramped down to zero).
                Step1Moves toMinusV(p, v, 0.0, J, A);
                toMinusV.TMinus(-V);
                if (PT <= Step1Moves(toMinusV).TPlus(VT).P()) {
                    if (a == 0.0) {
                        TakeMoves(toMinusV, -V, &t, &p, &v, &a);
                    } else {
                        __NegTrapMinusVMaxGreen(&t, &p, &v, &a, V, A, J);
                    }
                    _______ZeroPosTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    chosen = NegTrapZeroPosTrap;
                } else {
                    leaf(____NegTrapPosTrapRed_1A, NegTrapPosTrap);
                }
                node = 0;
                break;
            }
            case 39:
                if (Decision_1A__019(a, A, v, VT, p, PT, J)) {
                    node = 38;
                } else {
                    leaf(_____NegTriPosTrapRed_1A, NegTriPosTrap);
                    node = 0;
                }
                break;
            case 40:
                if (Decision_1A__021(a, A, v, V, VT, p, PT, J)) {
                    ___NegTriMinusVMaxGreen(&t, &p, &v, &a, V, J);
                    _______ZeroPosTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    chosen = NegTriZeroPosTrap;
                } else {
                    leaf(_____NegTriPosTrapRed_1A, NegTriPosTrap);
                }
                node = 0;
                break;
            case 43:
                if (Decision_1A__028(a, A, v, VT, p, PT, J)) {
                    node = 40;
                } else {
                    leaf(______NegTriPosTriRed_1A, NegTriPosTri);
                    node = 0;
                }
                break;
            case 44:
                if (Decision_1A__041(a, A, v, VT, p, PT, J)) {
                    node = 27;
                } else {
                    leaf(______PosTriNegTriRed_1A, PosTriNegTri);
                    node = 0;
                }
                break;
            default:
                node = 0;
                break;
        }
    }

    *profile = chosen;
    *minimumTime = t;
    return failed;
}

}  // namespace TrajGenMath
