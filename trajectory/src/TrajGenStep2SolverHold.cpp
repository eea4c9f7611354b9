// Profiles that hold the acceleration at a value between 0 and A instead of
// cruising at zero acceleration: solvers and their position residuals.
//
// The residuals are closed forms in which the hold acceleration (or the hold
// time) never appears on its own: near the point where the hold's time (or
// its distance from A) goes to zero that quantity grows without bound, and a
// phase-by-phase evaluation would lose the result to cancellation. Each form
// is the position reached by the shape's phases minus PT, rearranged so that
// the unbounded part is a single square over the small divisor.
#include <algorithm>
#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenStep2Search.h"
#include "TrajGenStep2SolverFrame.h"
#include "TrajGenStep2Solvers.h"

namespace TrajGenMath {

using step2::NonZero;
using step2::Profile;
using step2::RootOrFloor;

// ---------------------------------------------------------------------------
// Residuals

double P_Of_apeak1_Function____PosTriHldNegLin(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT,
                                               const double& J, const double& A) {
    (void)A;
    // J*th with th the hold; the hold acceleration is N/th.
    const double jth = NonZero(J * d + a - 2.0 * x, 1e-50);
    // Hold time from the time condition. The ramps a→x, x→hold and hold→0 take (2x - a)/J whatever
    // the hold acceleration is. For example, J=2, d=3, a=0, x=1 gives jth=4 and th=2.
    const double th = jth / J;
    // n is the velocity the hold must give, that is hold acceleration times th. It is VT - v less
    // the (2x² - a²)/(2J) the three ramps give; for example, VT - v = 3, x = 1, a = 0, J = 1
    // leaves 2.
    const double n = (VT - v) - (2.0 * x * x - a * a) / (2.0 * J);
    const double rest = (-3.0 * J * a * a * th + 6.0 * J * th * x * x + 2.0 * a * a * a - 6.0 * a * a * x +
                         6.0 * x * x * x) /
                        (6.0 * J * J);
    // n*n/(2*jth) is the hold acceleration's square term written through n, the one part that
    // grows as jth goes to zero. The whole expression is zero when the shape ends at PT.
    return (p - PT) + v * d + n * n / (2.0 * jth) + n * th / 2.0 + rest;
}

double P_Of_t12_Function___PosTrapHldNegLin(const double& x, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            const double& A) {
    // The same time condition, with a hold at A of length x before the drop: the ramps a→A, A→hold
    // and hold→0 take (2A - a)/J.
    const double jth = NonZero(J * (d - x) - 2.0 * A + a, 1e-50);
    const double th = jth / J;
    // n is again hold acceleration times th: VT - v less the ramps' velocity and the A*x of the
    // hold at A.
    const double n = (VT - v) - (2.0 * A * A - a * a) / (2.0 * J) - A * x;
    const double rest = (6.0 * A * A * A + 6.0 * A * A * J * th + 9.0 * A * A * J * x + 6.0 * A * J * J * th * x +
                         3.0 * A * J * J * x * x - 6.0 * A * a * a - 3.0 * J * a * a * th - 3.0 * J * a * a * x +
                         2.0 * a * a * a) /
                        (6.0 * J * J);
    return (p - PT) + v * d + n * n / (2.0 * jth) + n * th / 2.0 + rest;
}

double P_Of_apeak1_Function____PosLinHldPosTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT,
                                               const double& J, const double& A) {
    (void)A;
    // The rising ramps a→hold and hold→x take (x - a)/J together whatever the hold is, and the
    // falling ramp takes x/J. So th = d - (2x - a)/J, as in the NegLin shape.
    const double jth = NonZero(J * d + a - 2.0 * x, 1e-50);
    const double th = jth / J;
    // The ramps' velocity also totals (2x² - a²)/(2J), so n is again hold acceleration times th.
    const double n = (VT - v) - (2.0 * x * x - a * a) / (2.0 * J);
    const double rest = (-3.0 * J * a * a * th + 2.0 * a * a * a - 6.0 * a * a * x + 6.0 * x * x * x) / (6.0 * J * J);
    return (p - PT) + v * d - n * n / (2.0 * jth) + n * (jth + 4.0 * x) / (2.0 * J) + rest;
}

double P_Of_ahold_Function___PosLinHldPosTrap(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A) {
    // The hold at x lasts m/(x - A); the hold at A takes the rest of the time.
    const double dx = NonZero(x - A, -1e-50);
    // m equals th*(x - A). It is VT - v less the ramps' velocity and less A times all the hold
    // time, which the time condition fixes at d - (2A - a)/J.
    const double m = (VT - v) - A * d + (A * A - a * A + a * a / 2.0) / J;
    const double rest = -(3.0 * A * A * J * d + 3.0 * A * A * a - 3.0 * A * J * J * d * d - 6.0 * A * J * a * d -
                          3.0 * A * a * a + 3.0 * J * a * a * d + a * a * a) /
                        (6.0 * J * J);
    return (p - PT) + v * d - m * m / (2.0 * dx) - m * (A - 2.0 * J * d - 2.0 * a + x) / (2.0 * J) + rest;
}

double P_Of_ahold_Function___NegLinHldPosTrap(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A) {
    const double dx = NonZero(x - A, 1e-50);
    // m equals th*(x - A). The ramps a→x down, x→A up and A→0 give (a² + 2A² - 2x²)/(2J), and the
    // two holds share d - (a + 2A - 2x)/J.
    const double m = (VT - v) - (a * a + 2.0 * A * A - 2.0 * x * x) / (2.0 * J) - A * (d - (a + 2.0 * A - 2.0 * x) / J);
    const double rest =
        -(3.0 * A * A * J * d - 3.0 * A * A * a + 6.0 * A * A * x - 3.0 * A * J * J * d * d + 6.0 * A * J * a * d -
          12.0 * A * J * d * x - 3.0 * A * a * a + 12.0 * A * a * x - 12.0 * A * x * x - 3.0 * J * a * a * d +
          6.0 * J * d * x * x + a * a * a - 6.0 * a * x * x + 6.0 * x * x * x) /
        (6.0 * J * J);
    return (p - PT) + v * d - m * m / (2.0 * dx) + m * (-A + 2.0 * J * d - 2.0 * a + 3.0 * x) / (2.0 * J) + rest;
}

double P_Of_ahold_Function____NegLinHldPosTri(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A) {
    (void)A;
    const double dv = VT - v;
    // r is the closing triangle's peak above the hold x, the same square root that the solver
    // takes for its peak.
    const double r = RootOrFloor(J * dv - J * x * d + a * x - a * a / 2.0);
    // The residual is written in x and r with no division by a hold time, so no term grows as the
    // hold shrinks.
    return p - PT + v * d + a * a * d / (2.0 * J) - a * a * a / (6.0 * J * J) +
           (a / (2.0 * J * J) - d / (2.0 * J)) * x * x + x * (d * d / 2.0 + dv / J - a * d / J) +
           r * (dv / J - a * a / (2.0 * J * J) - d * x / J + a * x / (J * J));
}

// ---------------------------------------------------------------------------
// Solvers

namespace {

// Velocity that the hold at index `hold` must still contribute: VT - v minus
// what all other segments give, not below zero.
double VelocityLeftForHold(Profile* prof, unsigned int hold, const double& VT) {
    // Integrate fills each segment's dv, which the sum below reads.
    prof->Integrate(hold, 0.0);
    double others = 0.0;
    for (unsigned int k = 0; k < prof->count; ++k)
        if (k != hold) others += prof->seg[k].dv;
    // Clamped at zero so that a hold time taken as this value over the hold acceleration is never
    // negative.
    return std::max(0.0, (VT - prof->v) - others);
}

}  // namespace

void ___PosTriHldNegLinBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    // Finds the peak x at which the residual vanishes, inside the interval set by the matching
    // GetLimitsFor function.
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_apeak1____PosTriHldNegLin(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_apeak1_Function____PosTriHldNegLin(y, d, ac, v, VT, p, PT, J, A); });
    // The peak is kept at least ac, so the first ramp's duration (x - ac)/J is not negative.
    const double x = std::max(root, ac);

    // den is J times the hold time.
    const double den = J * d - 2.0 * x + ac;
    double ah;
    if (std::fabs(den) >= 1e-9) {
        // Hold acceleration n/th, with n from the velocity condition.
        ah = (J * (VT - v) - (2.0 * x * x - ac * ac) / 2.0) / den;
        // Kept above zero and no higher than the peak, so the ramp x→ah has a non-negative
        // duration.
        if (ah < 0.0) ah = 1e-50;
        if (ah > x) ah = x;
    } else {
        // With no hold time, the velocity cannot give the hold acceleration. Zero is taken, which
        // makes the last ramp vanish.
        ah = 0.0;
    }

    Profile prof(t0, p, v);
    // As every call in this file uses it, Add takes jerk, duration and starting acceleration. The
    // segments are: ramp up to the peak, ramp down to the hold, the hold (its duration set below),
    // and ramp down to zero.
    prof.Add(J, (x - ac) / J, ac);
    prof.Add(-J, (x - ah) / J, x);
    prof.Add(0.0, 0.0, ah);
    prof.Add(-J, ah / J, ah);
    // The velocity the hold must supply once the three ramps are counted.
    const double left = VelocityLeftForHold(&prof, 2, VT);
    // Hold time comes from the velocity while ah can serve as a divisor (left = 1 at ah = 0.5
    // gives 2). Otherwise it comes from the time condition.
    double th = (ah >= 1e-9) ? left / ah : d - (2.0 * x - ac) / J;
    th = std::max(th, 0.0);
    prof.seg[2].duration = th;
    // Integrates again now that the hold has its duration.
    prof.Integrate(2, left);

    // Check measures the profile against d, PT and VT and reports through failure. Write then
    // stores it, passing on inverted.
    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

void __PosTrapHldNegLinBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_t12___PosTrapHldNegLin(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_t12_Function___PosTrapHldNegLin(y, d, ac, v, VT, p, PT, J, A); });
    // The hold at A is never shorter than zero.
    const double t12 = std::max(root, 0.0);

    double ah;
    // J times the lower hold's time th = d - t12 - (2A - ac)/J.
    if (std::fabs(J * (d - t12) - 2.0 * A + ac) >= 1e-9) {
        // ah = n/th, kept in (0, A].
        ah = (VT - v - A * t12 - (2.0 * A * A - ac * ac) / (2.0 * J)) / (d - t12 - (2.0 * A - ac) / J);
        if (ah <= 0.0) ah = 1e-50;
        if (ah > A) ah = A;
    } else {
        // ah = A makes the ramp from A to the hold vanish, leaving one ramp from A down to zero.
        ah = A;
    }

    Profile prof(t0, p, v);
    // Segments: ramp to A, hold at A for t12, ramp down to the hold, the hold at index 3, and ramp
    // to zero.
    prof.Add(J, (A - ac) / J, ac);
    prof.Add(0.0, t12, A);
    prof.Add(-J, (A - ah) / J, A);
    prof.Add(0.0, 0.0, ah);
    prof.Add(-J, ah / J, ah);
    const double left = VelocityLeftForHold(&prof, 3, VT);
    // Fallback from the time condition: d less every other segment.
    double th = (std::fabs(ah) >= 1e-9) ? left / ah : d - (A - ac) / J - t12 - (A - ah) / J - ah / J;
    th = std::max(th, 0.0);
    prof.seg[3].duration = th;
    prof.Integrate(3, left);

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

void ___PosLinHldPosTriBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_apeak1____PosLinHldPosTri(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_apeak1_Function____PosLinHldPosTri(y, d, ac, v, VT, p, PT, J, A); });
    // The closing triangle is positive: a root that the search found just
    // below zero (a vanishing triangle) would give its ramp down a negative
    // duration.
    const double x = std::max(std::max(root, ac), 0.0);

    double ah;
    bool fromRoot = false;  // hold acceleration as the root gives it, unclipped
    const double den = J * d + ac - 2.0 * x;
    if (std::fabs(den) >= 1e-9) {
        // q is the hold acceleration n/th, as in the residual.
        const double q = (J * (VT - v) - (2.0 * x * x - ac * ac) / 2.0) / den;
        // Not below ac, since the first ramp rises from ac.
        ah = std::max(q, ac);
        fromRoot = q >= ac;
    } else {
        ah = ac;
    }
    // A value capped at A no longer meets both conditions, so the hold time is then found the
    // other way.
    if (ah > A) {
        ah = A;
        fromRoot = false;
    }
    // The closing triangle rises from the hold to its peak: a hold above the
    // peak (rounding where the closing ramp up or the hold vanishes) would
    // give that ramp a negative duration.
    if (ah > x) ah = x;

    double th;
    if (fromRoot) {
        // With the hold acceleration of the root, the time the ramps leave
        // meets both the time and the velocity condition. It equals the
        // square-root form below at the exact root, but that form turns the
        // search's last 1e-8 into about 1e-4 where the closing ramp up
        // vanishes (peak equal to the hold, a double zero of the residual).
        th = d - (2.0 * x - ac) / J;
    } else {
        // sq is the peak minus the hold acceleration that the velocity and time conditions give
        // for this ah. For example, J=1, VT - v = 2, ac = 0, ah = 0.5, d = 4 gives sq = 0.5 and th
        // = 2.
        const double sq = RootOrFloor(J * (VT - v) - ah * J * d + ah * ah - ah * ac + ac * ac / 2.0);
        th = d + (ac - 2.0 * ah) / J - 2.0 * sq / J;
        // No longer than the time the ramps leave at the clipped peak x.
        th = std::min(th, d - (2.0 * x - ac) / J);
    }
    th = std::max(th, 0.0);

    Profile prof(t0, p, v);
    // Segments: ramp up to the hold, hold at ah, ramp up to the peak x, and ramp down to zero.
    prof.Add(J, (ah - ac) / J, ac);
    prof.Add(0.0, th, ah);
    prof.Add(J, (x - ah) / J, ah);
    prof.Add(-J, x / J, x);
    // All segments are integrated once, their durations now final.
    prof.Integrate(prof.count, 0.0);

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

void __PosLinHldPosTrapBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_ahold___PosLinHldPosTrap(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_ahold_Function___PosLinHldPosTrap(y, d, ac, v, VT, p, PT, J, A); });
    // Hold acceleration between ac and A, reached by ramping up from ac.
    const double ah = std::min(std::max(root, ac), A);

    double th = 0.0;
    // th = m/(ah - A), as in the residual. With ah at A the two holds merge and th stays zero.
    if (std::fabs(A - ah) >= 1e-9) th = (VT - v - A * d + (A * A - ac * A + ac * ac / 2.0) / J) / (ah - A);
    // No longer than all the hold time d - (2A - ac)/J, so the hold at A is not left with negative
    // time.
    th = std::min(th, d - (2.0 * A - ac) / J);
    th = std::max(th, 0.0);

    Profile prof(t0, p, v);
    prof.Add(J, (ah - ac) / J, ac);
    prof.Add(0.0, th, ah);
    prof.Add(J, (A - ah) / J, ah);
    prof.Add(0.0, 0.0, A);
    prof.Add(-J, A / J, A);
    const double left = VelocityLeftForHold(&prof, 3, VT);
    // The hold at A gives the velocity still missing; for example, left = 3 at A = 2 lasts 1.5.
    prof.seg[3].duration = left / A;
    prof.Integrate(prof.count, 0.0);

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

void __NegLinHldPosTrapBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_ahold___NegLinHldPosTrap(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_ahold_Function___NegLinHldPosTrap(y, d, ac, v, VT, p, PT, J, A); });
    // Hold between 0 and ac, reached by ramping down from ac.
    const double ah = std::min(std::max(root, 0.0), ac);

    double th = 0.0;
    // th = m/(ah - A), with m as in the residual.
    if (std::fabs(ah - A) >= 1e-9)
        th = (VT - v - (ac * ac + 2.0 * A * A - 2.0 * ah * ah) / (2.0 * J) -
              A * (d - (ac + 2.0 * A - 2.0 * ah) / J)) /
             (ah - A);
    // No more than the total hold time d - (2A - 2ah + ac)/J.
    th = std::min(th, d - (2.0 * A - 2.0 * ah + ac) / J);
    th = std::max(th, 0.0);

    Profile prof(t0, p, v);
    prof.Add(-J, (ac - ah) / J, ac);
    prof.Add(0.0, th, ah);
    prof.Add(J, (A - ah) / J, ah);
    prof.Add(0.0, 0.0, A);
    prof.Add(-J, A / J, A);
    const double left = VelocityLeftForHold(&prof, 3, VT);
    prof.seg[3].duration = left / A;
    prof.Integrate(prof.count, 0.0);

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

void ___NegLinHldPosTriBlue(const double& t0In, const double& T, const double& pIn, const double& PTIn,
                            const double& vIn, const double& VTIn, const double& aIn, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    const double root = step2::RootSearch(
        [&](double* lo, double* hi) { GetLimitsFor_ahold____NegLinHldPosTri(A, d, ac, v, VT, p, PT, J, lo, hi); },
        [&](const double& y) { return P_Of_ahold_Function____NegLinHldPosTri(y, d, ac, v, VT, p, PT, J, A); });
    const double ah = std::min(std::max(root, 0.0), ac);

    // sq is the closing peak above the hold. For example, J=1, VT - v = 2, ah = ac = 0 gives √2 ≈
    // 1.414.
    const double sq = RootOrFloor(J * (VT - v) - ah * J * d + ah * ac - ac * ac / 2.0);
    const double ap = ah + sq;
    // Time condition: with d = 4 in that example, th = 4 - 2.83 ≈ 1.17.
    const double th = std::max(0.0, d - (ac + 2.0 * sq) / J);

    Profile prof(t0, p, v);
    prof.Add(-J, (ac - ah) / J, ac);
    prof.Add(0.0, th, ah);
    prof.Add(J, (ap - ah) / J, ah);
    prof.Add(-J, ap / J, ap);
    prof.Integrate(prof.count, 0.0);

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

}  // namespace TrajGenMath
