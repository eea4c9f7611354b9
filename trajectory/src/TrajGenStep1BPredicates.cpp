// Predicates of the inoperative-interval trees 1B1, 1B2 and 1B3 and the
// end-time decisions of tree 1B3.
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Extremum.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"

#include <cmath>

namespace TrajGenMath {

namespace {

// Time written to both outputs whenever an end-time decision fails, and to the second output when
// no second time is accepted; 1e100 sits far above realistic profile times.
const double Never = 1e100;

// Position margin of the tests that must hold with some room: relative to
// the distance only. A fixed part (0.0001) exceeds small and short moves and
// routes states near a boundary to branches whose search finds no root.
double PositionMargin(const double& p, const double& PT) { return 1e-9 * std::fabs(PT - p); }

// Zero and negative zero both count as positive here, so in Decision_1B1_009 a vertex velocity of
// exactly 0 matches any VT ≥ 0, and VT = 0 matches any nonnegative vertex velocity.
double SignOf(const double& x) { return (x >= 0.0) ? 1.0 : -1.0; }

// Validity of a shape on the mirrored problem (a, v, VT, p, PT negated).
bool ValidMirrored(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, const double& a,
                   const double& A, const double& v, const double& V, const double& VT, const double& p,
                   const double& PT, const double& J) {
    // Only the state and target (a, v, VT, p, PT) change sign; A, V and J pass unchanged to
    // ValidSolutionDecision. Example: a = 1, v = -2, VT = 3, p = 0, PT = 5 is tested as a = -1, v
    // = 2, VT = -3, p = 0, PT = -5.
    const double ma = -a, mv = -v, mVT = -VT, mp = -p, mPT = -PT;
    return ValidSolutionDecision(P, DP, limits, ma, A, mv, V, mVT, mp, mPT, J);
}

}  // namespace

// ---- Validity of a shape on the mirrored problem ----
// PosTriNegTrap
bool Decision_1B2_016(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J); }
// PosTrapNegTrap
bool Decision_1B2_018(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap, GetLimitsFor_t12_____PosTrapNegTrap, a, A, v, V, VT, p, PT, J); }
// PosTriNegTrap
bool Decision_1B2_020(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J); }
// PosTriNegTri
bool Decision_1B2_025(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri, a, A, v, V, VT, p, PT, J); }
// PosTriNegTri
bool Decision_1B2_028(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri, a, A, v, V, VT, p, PT, J); }
// PosTriNegTrap
bool Decision_1B2_029(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J); }
// PosTriNegTri
bool Decision_1B2_031(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri, a, A, v, V, VT, p, PT, J); }
// NegLinPosTri
bool Decision_1B2_032(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidSolutionDecision(P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri, a, A, v, V, VT, p, PT, J); }
// PosTrapNegTri
bool Decision_1B2_036(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri, a, A, v, V, VT, p, PT, J); }
// PosTrapNegTri
bool Decision_1B2_038(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri, a, A, v, V, VT, p, PT, J); }
// PosTriNegTri
bool Decision_1B2_041(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri, a, A, v, V, VT, p, PT, J); }
// NegLinPosTri
bool Decision_1B2_046(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri, a, A, v, V, VT, p, PT, J); }
// PosTriNegTri
bool Decision_1B2_051(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri, a, A, v, V, VT, p, PT, J); }
// PosTriNegTrap
bool Decision_1B2_054(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidMirrored(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J); }

// NegLinPosTri on the problem unchanged
bool Decision_1B3_017(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J) { return ValidSolutionDecision(P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri, a, A, v, V, VT, p, PT, J); }

// ---- Tree 1B1 ----

bool Decision_1B1_009(const double& a, const double& v, const double& VT, const double& J) {
    // v + a²/(2J) is the velocity at the vertex of the jerk -J parabola through the state, where
    // acceleration a - J·t reaches zero at t = a/J (a negative t when a < 0). Example: a = 2, J =
    // 4, v = -1 gives -1 + 4/8 = -0.5, sign -1, so the test holds only for VT < 0.
    return SignOf(v + a * a / (2.0 * J)) == SignOf(VT);
}
// The same vertex velocity as Decision_1B1_009, tested strictly below zero; a vertex at exactly 0
// gives false.
bool Decision_1B1_010(const double& a, const double& v, const double& J) { return v + a * a / (2.0 * J) < 0.0; }
bool Decision_1B1_014(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // Compares PT with the chain TPlus(VT) built from the state (p, v, a) with J and A, with no
    // margin; Decision_1B1_015 builds its chain with 0.0 in the place of A and RPlus instead.
    return Step1Moves(p, v, a, J, A).TPlus(VT).P() <= PT;
}
bool Decision_1B1_015(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // The margin is added on the PT side, so the test still passes when the chain's value lies up
    // to 1e-9·|PT - p| beyond PT; with p = 0 and PT = 10 that is 1e-8, and with p == PT the test
    // is a plain ≤.
    return Step1Moves(p, v, a, J, 0.0).RPlus(VT).P() <= PT + PositionMargin(p, PT);
}
bool NegLinPassesTargetTwice(const int& shape, const double& a, const double& A, const double& v, const double& V,
                             const double& VT, const double& p, const double& PT, const double& J) {
    // Any shape other than NegLinPosTri selects the NegLinPosTrap residual, derivative and limits.
    const bool tri = shape == NegLinPosTri;
    const Step1RootFunction P = tri ? P_Of_apeak1_Function_______NegLinPosTri : P_Of_apeak1_Function______NegLinPosTrap;
    const Step1RootFunction DP =
        tri ? DP_Of_apeak1_Function_______NegLinPosTri : DP_Of_apeak1_Function______NegLinPosTrap;
    double lo = 0.0, hi = 0.0;
    (tri ? GetLimitsFor_apeak1_______NegLinPosTri : GetLimitsFor_apeak1______NegLinPosTrap)(A, a, v, VT, J, V, &lo,
                                                                                          &hi);
    // An empty or inverted interval, lo == hi, or a NaN limit leaves no room for two roots.
    if (!(lo < hi)) return false;
    const double fl = P(lo, a, v, VT, p, PT, J, A);
    const double fh = P(hi, a, v, VT, p, PT, J, A);
    // Both end residuals must be nonzero and of one sign; a single pass of the target would show
    // as a sign change between the ends, and that answers false.
    if (!((fl > 0.0 && fh > 0.0) || (fl < 0.0 && fh < 0.0))) return false;
    const double dl = DP(lo, a, v, VT, p, PT, J, A);
    const double dh = DP(hi, a, v, VT, p, PT, J, A);
    // The derivative must change sign between the ends, placing an extremum inside: a minimum when
    // dl < 0 < dh, a maximum when dl > 0 > dh.
    if (!((dl > 0.0 && dh < 0.0) || (dl < 0.0 && dh > 0.0))) return false;
    const int family = tri ? NegLinPosTri : NegLinPosTrap;
    // A nonnegative result from Step1ExtremumPassesZero settles the answer (1 means two passes,
    // any other nonnegative value means no); a negative result falls through to locating the
    // extremum explicitly.
    const int passes = Step1ExtremumPassesZero(family, lo, hi, fl, fh, dl, p, PT, v, VT, a, A, J);
    if (passes >= 0) return passes == 1;
    double x = 0.0;
    // If the extremum cannot be located the answer is false.
    if (!Step1ExtremumOf(family, lo, hi, dl, v, VT, a, A, J, &x)) return false;
    const double fx = P(x, a, v, VT, p, PT, J, A);
    // The extremum's residual must lie on the other side of zero from the ends: with fl = 2, fh =
    // 3 and a minimum at x with fx = -0.5 the residual crosses zero on each side of x, giving
    // true; fx = 0 gives false.
    return (fh > 0.0) ? fx < 0.0 : fx > 0.0;
}
bool NegLinFamiliesPassTargetTwice(const double& a, const double& A, const double& v, const double& V,
                                   const double& VT, const double& p, const double& PT, const double& J) {
    // lo..mid are the NegLinPosTri limits and midTrap..hi the NegLinPosTrap limits; mid enters
    // only the emptiness test below and is never sampled.
    double lo = 0.0, mid = 0.0, midTrap = 0.0, hi = 0.0;
    GetLimitsFor_apeak1_______NegLinPosTri(A, a, v, VT, J, V, &lo, &mid);
    GetLimitsFor_apeak1______NegLinPosTrap(A, a, v, VT, J, V, &midTrap, &hi);
    if (!(lo < mid) || !(midTrap < hi)) return false;
    const double fl = P_Of_apeak1_Function_______NegLinPosTri(lo, a, v, VT, p, PT, J, A);
    const double fm = P_Of_apeak1_Function______NegLinPosTrap(midTrap, a, v, VT, p, PT, J, A);
    const double fh = P_Of_apeak1_Function______NegLinPosTrap(hi, a, v, VT, p, PT, J, A);
    // Signs must alternate across lo, midTrap and hi (tri residual at lo, trap residual at the
    // other two), e.g. +1, -0.2, +0.4 gives true; an exact zero among the three gives false.
    return (fl > 0.0 && fm < 0.0 && fh > 0.0) || (fl < 0.0 && fm > 0.0 && fh < 0.0);
}
bool Decision_1B1_017(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // Here the margin moves PT up, so PT must lie at least 1e-9·|PT - p| below the chain's value,
    // the reverse direction of Decision_1B1_015.
    return PT + PositionMargin(p, PT) <= Step1Moves(p, v, a, J, 0.0).RMinus(VT).P();
}
bool Decision_1B1_018(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // Counterpart of Decision_1B1_014 with TMinus and the comparison reversed; equality of PT and
    // the chain's value counts as true.
    return PT <= Step1Moves(p, v, a, J, A).TMinus(VT).P();
}
bool Decision_1B1_019(const double& a, const double& v, const double& VT, const double& J) {
    // v - a²/(2J) is the vertex velocity of the jerk +J parabola, where acceleration a + J·t is
    // zero at t = -a/J. Example: a = 2, J = 4, v = 1 gives 0.5, so VT = 0 returns true and VT =
    // 0.5 false.
    return VT < v - a * a / (2.0 * J);
}

// ---- Tree 1B2 ----

bool Decision_1B2_014(const double& a, const double& A, const double& v, const double& J) {
    // A²/J is the velocity one full acceleration triangle changes (ramp to peak A and back, each
    // ramp A/J long at jerk J), here taken from the jerk -J vertex velocity. Example: a = 2, A =
    // 2, J = 4, v = 1 gives 1 + 0.5 - 1 = 0.5 ≥ 0, true.
    return 0.0 <= v + a * a / (2.0 * J) - A * A / J;
}
bool Decision_1B2_017(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return PT <= Step1Moves(p, v, a, J, A).TMinus(0.0).TPlus(VT).P();
}
bool Decision_1B2_019(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // Same test as Decision_1B2_017 with RMinus(0.0) as the first move instead of TMinus(0.0).
    return PT <= Step1Moves(p, v, a, J, A).RMinus(0.0).TPlus(VT).P();
}
// Strict form of Decision_1B2_034: the two differ only at VT = A²/J (e.g. A = 1, J = 2, VT = 0.5),
// where this returns false and 034 true.
bool Decision_1B2_026(const double& A, const double& VT, const double& J) { return 0.0 < VT - A * A / J; }
bool Decision_1B2_030(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // As Decision_1B2_019 but with RPlus(VT) as the second move and 0.0 passed in the place of A.
    return PT <= Step1Moves(p, v, a, J, 0.0).RMinus(0.0).RPlus(VT).P();
}
bool Decision_1B2_033(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    // Compares VT with the expression Decision_1B2_014 compares with zero: the jerk -J vertex
    // velocity less one triangle.
    return VT < v + a * a / (2.0 * J) - A * A / J;
}
bool Decision_1B2_034(const double& A, const double& VT, const double& J) { return 0.0 <= VT - A * A / J; }
bool Decision_1B2_035(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The TMinus argument VT - A²/J is the target less one triangle's velocity; e.g. VT = 3, A =
    // 2, J = 4 passes 2.
    return PT <= Step1Moves(p, v, a, J, A).TMinus(VT - A * A / J).APlus().Z().P();
}
bool Decision_1B2_037(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return PT <= Step1Moves(p, v, a, J, A).TMinus(0.0).RPlus(VT).P();
}
bool Decision_1B2_040(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return PT <= Step1Moves(p, v, a, J, A).AMinus().Z().RPlus(VT).P();
}
// VT below V[Z A- Z] of a state with a < 0.
bool Decision_1B2_043(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    // v - a²/(2J) is the jerk +J vertex velocity, less A²/J for one triangle. Example: a = -2, A =
    // 2, J = 4, v = 3 gives 3 - 0.5 - 1 = 1.5.
    return VT < v - a * a / (2.0 * J) - A * A / J;
}
// The first Z is the segment of jerk +J and duration -a/J, whatever the sign of a.
bool Decision_1B2_044(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // Example: a = -2, J = 4 gives duration 0.5, which lifts the acceleration to zero; a = 2 gives
    // -0.5.
    return PT <= Step1Moves(p, v, a, J, A).Segment(J, -a / J).TMinus(VT).P();
}
bool Decision_1B2_045(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // Same first segment as Decision_1B2_044, followed by RMinus(VT) with 0.0 in the place of A.
    return PT <= Step1Moves(p, v, a, J, 0.0).Segment(J, -a / J).RMinus(VT).P();
}
bool Decision_1B2_047(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    // Jerk +J vertex velocity plus one triangle A²/J. Example: a = 2, A = 2, J = 4, v = 0 gives 0
    // + 1 - 0.5 = 0.5, so VT must be below 0.5.
    return VT < v + A * A / J - a * a / (2.0 * J);
}
bool Decision_1B2_048(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    (void)A;
    // Compares VT with the jerk -J vertex velocity used in Decision_1B1_009 and Decision_1B1_010.
    return VT < v + a * a / (2.0 * J);
}
bool Decision_1B2_050(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // As Decision_1B2_035 with RMinus in place of TMinus for the first move.
    return PT <= Step1Moves(p, v, a, J, A).RMinus(VT - A * A / J).APlus().Z().P();
}
bool Decision_1B2_053(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The chain starts with AMinus() as in Decision_1B2_040, then goes straight to TPlus(VT).
    return PT <= Step1Moves(p, v, a, J, A).AMinus().TPlus(VT).P();
}

// ---- Tree 1B3 ----

bool Decision_1B3_009(const double& a, const double& v, const double& VT, const double& J) {
    // Both conditions are strict: a vertex velocity of 0 or VT = 0 gives false.
    return v + a * a / (2.0 * J) < 0.0 && VT > 0.0;
}
bool Decision_1B3_010(const int& minTimeProfile) {
    // True for exactly these six shape codes; any other value gives false.
    return minTimeProfile == PosTrapNegTri || minTimeProfile == PosTriNegTri ||
           minTimeProfile == PosTrapZeroNegTri || minTimeProfile == PosTriZeroNegTri ||
           minTimeProfile == NegLinPosTri || minTimeProfile == NegLinPosTrap;
}
// The first Z is the segment of jerk -J and duration a/J, whatever the sign of a.
bool Decision_1B3_013(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The margin sits on the chain side, so the chain's value must fall at least 1e-9·|PT - p|
    // short of PT; with p == PT this is a plain ≤.
    return Step1Moves(p, v, a, J, A).Segment(-J, a / J).TPlus(VT).P() + PositionMargin(p, PT) <= PT;
}
bool Decision_1B3_015(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // As Decision_1B3_013 with RPlus and 0.0 in the place of A.
    return Step1Moves(p, v, a, J, 0.0).Segment(-J, a / J).RPlus(VT).P() + PositionMargin(p, PT) <= PT;
}

// Tests a three-phase move: jerk -J from a down to s, jerk +J from s up to A, then jerk -J from A
// to zero. The phases change velocity by (a² - s²)/(2J), (A² - s²)/(2J) and A²/(2J), which sum to
// VT - v when s² = (a² + 2A² + 2J(v - VT))/2. Example: a = 3, A = 4, J = 1, v = 0, VT = 16.5 gives
// s = 2, durations 1, 2 and 4, gains 2.5 + 6 + 8 = 16.5. s is also handed back through the
// pointer.
bool ProfileCheckForDecision_1B3_016(const double& a, const double& A, const double& v, const double& VT,
                                     const double& p, const double& PT, const double& J, double* s) {
    *s = Step1GuardedSqrt((a * a + 2.0 * A * A + 2.0 * J * (v - VT)) / 2.0);
    // Durations clamp at zero, so the first phase is skipped when a ≤ s and the second when A ≤ s.
    const double d1 = std::fmax(0.0, (a - *s) / J);
    const double d2 = std::fmax(0.0, (A - *s) / J);
    double x = p, w = v, acc = a;
    // jerk -J for d1
    x += w * d1 + acc * d1 * d1 / 2.0 - J * d1 * d1 * d1 / 6.0;
    w += acc * d1 - J * d1 * d1 / 2.0;
    // jerk +J for d2 from acceleration s
    acc = *s;
    x += w * d2 + acc * d2 * d2 / 2.0 + J * d2 * d2 * d2 / 6.0;
    w += acc * d2 + J * d2 * d2 / 2.0;
    // jerk -J for A/J from acceleration A
    acc = A;
    const double d3 = A / J;
    x += w * d3 + acc * d3 * d3 / 2.0 - J * d3 * d3 * d3 / 6.0;
    // Only position is compared, so the last phase's velocity is not computed.
    return x <= PT;
}

namespace {

// Bundles the residual P, derivative DP, time Texe and limits functions of one NegLin shape with
// its shape code, which the split and the choice of kept search read.
struct NegLinFamily {
    Step1RootFunction P, DP, Texe;
    Step1LimitsFunction limits;
    int shape;
};

const NegLinFamily NegLinTri = {P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri,
                                Texe_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri,
                                NegLinPosTri};
const NegLinFamily NegLinTrap = {P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
                                 Texe_Of_apeak1_Function______NegLinPosTrap,
                                 GetLimitsFor_apeak1______NegLinPosTrap, NegLinPosTrap};

// One family's interval split, computed once for the validity test and the
// solves of both root choices, and its last search of P (in the DOF's kept
// searches where they are given, shared with its other trees).
struct NegLinSolver {
    // Reference members: the solver reads the family constant and the caller's arguments directly,
    // so it must not outlive them.
    const NegLinFamily& f;
    const double &a, &A, &v, &V, &VT, &p, &PT, &J;
    Step1B3Limits split;
    Step1SearchMemo own;
    // Points at own when no kept searches are given, else at kept->tri or kept->trap by shape, so
    // every Solve through one memo shares its search state; since it may point into this object, a
    // copied solver would still use the original's own.
    Step1SearchMemo* memo;

    NegLinSolver(const NegLinFamily& family, const double& a_, const double& A_, const double& v_, const double& V_,
                 const double& VT_, const double& p_, const double& PT_, const double& J_,
                 Step1NegLinSearches* kept)
        : f(family), a(a_), A(A_), v(v_), V(V_), VT(VT_), p(p_), PT(PT_), J(J_), split(), own(),
          memo((kept == nullptr) ? &own : (family.shape == NegLinPosTri) ? &kept->tri : &kept->trap) {
        // The split is computed once here and read by Valid and every Solve; members initialise in
        // declaration order, so own exists before memo takes its address.
        CalculateLimitsForStep1B3(f.shape, p, PT, v, V, VT, a, A, J, &split);
    }
    bool Valid() const { return ValidSolutionDecisionForStep1B3(f.shape, split, a, A, v, V, VT, p, PT, J); }
    // rootChoice selects which root ProfileRed solves for; the time is the result, with the
    // failure flag and the root's argument value passed back through failed and x.
    double Solve(const bool& rootChoice, bool* failed, double* x) {
        return ProfileRedForStep1B3(f.shape, split, p, PT, v, V, VT, a, A, J, rootChoice, failed, x, memo);
    }
};

void WriteTimes(double* firstTime, double* secondTime, const double& first, const double& second) {
    // Both outputs are written or neither: one null pointer leaves the other untouched too.
    if (firstTime != nullptr && secondTime != nullptr) {
        *firstTime = first;
        *secondTime = second;
    }
}

// 014 and 019: one NegLin shape.
bool EndTimeDecision(const NegLinFamily& f, const double& a, const double& A, const double& v, const double& V,
                     const double& VT, const double& p, const double& PT, const double& J, double* firstTime,
                     double* secondTime, Step1NegLinSearches* kept) {
    // One solver, so the split is computed once for the validity test and both root solves.
    NegLinSolver solver(f, a, A, v, V, VT, p, PT, J, kept);
    // An invalid shape ends with both times Never and false.
    if (!solver.Valid()) {
        WriteTimes(firstTime, secondTime, Never, Never);
        return false;
    }
    bool failed1 = false, failed2 = false;
    double x1 = 0.0, x2 = 0.0;
    // Root choice true gives the first time T1 and its argument x1.
    const double T1 = solver.Solve(true, &failed1, &x1);
    // (The second solve only where the first succeeded: either failure ends the decision.)
    const double T2 = failed1 ? 0.0 : solver.Solve(false, &failed2, &x2);
    if (failed1 || failed2) {
        WriteTimes(firstTime, secondTime, Never, Never);
        return false;
    }
    // Acceptance needs the residual to reach 1e-9·|PT - p| at the midpoint of the two roots or at
    // half the first root; e.g. tol = 1e-8 and P(xm) = 0.3 accepts. The second time is kept only
    // if the residual at half the second root is negative (e.g. -0.1), else Never.
    const double tol = PositionMargin(p, PT);
    const double xm = 0.5 * (x1 + x2), xh1 = 0.5 * x1, xh2 = 0.5 * x2;
    if (tol <= f.P(xm, a, v, VT, p, PT, J, A) || tol <= f.P(xh1, a, v, VT, p, PT, J, A)) {
        const double second = (f.P(xh2, a, v, VT, p, PT, J, A) < 0.0) ? T2 : Never;
        WriteTimes(firstTime, secondTime, T1, second);
        return true;
    }
    // Neither probe reached the margin, so both times are Never.
    WriteTimes(firstTime, secondTime, Never, Never);
    return false;
}

}  // namespace

// NegLinPosTrap variant of the shared end-time decision.
bool Decision_1B3_014(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept) {
    return EndTimeDecision(NegLinTrap, a, A, v, V, VT, p, PT, J, firstTime, secondTime, kept);
}
// Without kept searches each solver uses its own memo, sharing nothing with other trees.
bool Decision_1B3_014(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime) {
    return Decision_1B3_014(a, A, v, V, VT, p, PT, J, firstTime, secondTime, nullptr);
}

// NegLinPosTri variant of the shared end-time decision.
bool Decision_1B3_019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept) {
    return EndTimeDecision(NegLinTri, a, A, v, V, VT, p, PT, J, firstTime, secondTime, kept);
}
bool Decision_1B3_019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime) {
    return Decision_1B3_019(a, A, v, V, VT, p, PT, J, firstTime, secondTime, nullptr);
}

// Both NegLin shapes; Q is the NegLinPosTri residual up to the boundary s,
// the NegLinPosTrap residual beyond it.
bool Decision_1B3_016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime) {
    // Forwards with no kept searches, so both solvers below use their own memos.
    return Decision_1B3_016(a, A, v, V, VT, p, PT, J, firstTime, secondTime, nullptr);
}
bool Decision_1B3_016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept) {
    // The NegLinPosTrap solver checks validity and gives the first time from root choice true; x1
    // keeps that first root even if T1 is replaced below.
    NegLinSolver trap(NegLinTrap, a, A, v, V, VT, p, PT, J, kept);
    if (!trap.Valid()) {
        WriteTimes(firstTime, secondTime, Never, Never);
        return false;
    }
    bool failed = false;
    double x1 = 0.0, x2 = 0.0;
    double T1 = trap.Solve(true, &failed, &x1);
    if (failed) {
        WriteTimes(firstTime, secondTime, Never, Never);
        return false;
    }
    double s = 0.0;
    // c reports whether the three-phase move ends at or before PT; s becomes the boundary between
    // the two residuals in Q.
    const bool c = ProfileCheckForDecision_1B3_016(a, A, v, VT, p, PT, J, &s);
    // A NegLinPosTrap residual passing the target twice over one extremum,
    // the interval ending at the NegLinPosTri root: the root nearer to a is
    // the minimum time (tree 1A), the gap starts at the other one.
    if (!c && NegLinPassesTargetTwice(NegLinPosTrap, a, A, v, V, VT, p, PT, J)) {
        double other = 0.0;
        const double later = trap.Solve(false, &failed, &other);
        if (failed) {
            WriteTimes(firstTime, secondTime, Never, Never);
            return false;
        }
        // T1 becomes the other root's time, while x1 still holds the first root, so the midpoint
        // probes below use it.
        T1 = later;
    }
    // x exactly at s reads the NegLinPosTri residual.
    auto Q = [&](const double& x) {
        return (x <= s) ? NegLinTri.P(x, a, v, VT, p, PT, J, A) : NegLinTrap.P(x, a, v, VT, p, PT, J, A);
    };
    double T2 = 0.0;
    // With kept searches given, this solver uses kept->tri while trap uses kept->trap, so the two
    // searches do not overwrite each other.
    NegLinSolver tri(NegLinTri, a, A, v, V, VT, p, PT, J, kept);
    if (!c) {
        // When c is false, T2 is the NegLinPosTri time of root choice true, retried with the other
        // choice on failure.
        T2 = tri.Solve(true, &failed, &x2);
        if (failed) {
            // The split's tolerance (in position units) can take a residual
            // that ends a rounding beyond the target for one reaching it: the
            // root lies before the extremum.
            failed = false;
            T2 = tri.Solve(false, &failed, &x2);
        }
    } else {
        // When c holds, the NegLinPosTri solve only supplies x2 for the midpoint probe and its
        // time is discarded; a negative Q there rejects the decision, otherwise T2 and x2 come
        // from the NegLinPosTrap solve with root choice false.
        tri.Solve(true, &failed, &x2);
        if (Q(0.5 * (x1 + x2)) < 0.0) {
            WriteTimes(firstTime, secondTime, Never, Never);
            return false;
        }
        T2 = trap.Solve(false, &failed, &x2);
    }
    // failed now reflects the last solve on whichever path was taken.
    if (failed) {
        WriteTimes(firstTime, secondTime, Never, Never);
        return false;
    }
    const double tol = PositionMargin(p, PT);
    // Same acceptance as EndTimeDecision, but each probe reads Q: with s = 1, x1 = 0.8, x2 = 1.6,
    // the midpoint 1.2 reads the trap residual and half of x1 (0.4) the tri one.
    if (tol <= Q(0.5 * (x1 + x2)) || tol <= Q(0.5 * x1)) {
        const double second = (Q(0.5 * x2) < 0.0) ? T2 : Never;
        WriteTimes(firstTime, secondTime, T1, second);
        return true;
    }
    WriteTimes(firstTime, secondTime, Never, Never);
    return false;
}

}  // namespace TrajGenMath
