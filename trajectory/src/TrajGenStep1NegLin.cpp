// Extremum of the NegLin residuals in closed form.
//
// With k = 2Jv + a^2 the derivatives of the residuals in x = apeak1 are
//   NegLinPosTrap: DP = (A - x) q(x) / (A J^2),  q = 2x^2 - A x - k;
//   NegLinPosTri:  DP = -c g(x) / (2 J^2 s (x + s)),  g = 2k - 4x^2 + 2x s,
//                  s = sqrt(x^2 + c) the peak of the triangle, c = J(VT - v) - a^2/2.
// Inside the shapes' intervals (x <= a <= A, s real) each has at most two
// roots, so where DP changes sign over [lo, hi] it does so once: P rises to
// one extremum and falls from it (or the reverse) and lies on the side of its
// ends everywhere else. Only an extremum that turns towards zero needs its
// value, at the root of q, or of g (3x^4 - (4k + c)x^2 + k^2 = 0 with
// 2x^2 >= k).
#include "TrajGenStep1NegLin.h"

#include <cmath>

#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

namespace {

inline bool Negative(const double& y) { return y < 0.0; }

// The root of DP where it turns from the sign of dl, the second derivative
// there (its sign tells minimum or maximum) and DP there (the roundings of
// the root), both without their common positive factor. False where the
// closed form has no such root in (lo, hi).
bool ClosedFormExtremum(const int& shape, const double& lo, const double& hi, const bool& minimum,
                        const double& v, const double& VT, const double& a, const double& A, const double& J,
                        double* x, double* slope, double* residual) {
    const double k = 2.0 * J * v + a * a;
    if (shape == NegLinPosTrap) {
        // q rises through its greater root, falls through the smaller one; the
        // factor (A - x) is positive below A.
        const double d = A * A + 8.0 * k;
        if (!(d > 0.0)) return false;
        const double r = std::sqrt(d);
        *x = minimum ? 0.25 * (A + r) : -2.0 * k / (A + r);
        if (!(*x > lo && *x < hi && *x < A)) return false;
        *slope = (A - *x) * (4.0 * *x - A);
        *residual = (A - *x) * (2.0 * *x * *x - A * *x - k);
        return true;
    }
    // NegLinPosTri: both roots of the quartic in x^2 that keep 2x^2 >= k; the
    // one in (lo, hi) where DP turns the expected way.
    const double c = J * (VT - v) - 0.5 * a * a;
    if (c == 0.0 || !(lo * lo + c > 0.0)) return false;
    const double b = 4.0 * k + c;
    const double d = b * b - 12.0 * k * k;
    if (!(b > 0.0) || !(d >= 0.0)) return false;
    const double q = 0.5 * (b + std::sqrt(d));
    const double ys[2] = {q / 3.0, k * k / q};
    int found = 0;
    for (const double& y : ys) {
        if (!(y > 0.0) || 2.0 * y < k) continue;
        const double xc = std::sqrt(y);
        if (!(xc > lo && xc < hi)) continue;
        const double s = std::sqrt(xc * xc + c);
        const double scale = -c / (s * (xc + s));
        const double turn = scale * (-8.0 * xc + 2.0 * s + 2.0 * xc * xc / s);
        if ((turn > 0.0) != minimum) continue;
        ++found;
        *x = xc;
        *slope = turn;
        *residual = scale * (2.0 * k - 4.0 * xc * xc + 2.0 * xc * s);
    }
    return found == 1;
}

}  // namespace

bool NegLinExtremumPassesZero(const int& shape, const double& lo, const double& hi, const double& fl,
                              const double& fh, const double& dl, const double& p, const double& PT,
                              const double& v, const double& V, const double& VT, const double& a, const double& A,
                              const double& J) {
    const bool tri = (shape == NegLinPosTri);
    const Step1RootFunction P = tri ? P_Of_apeak1_Function_______NegLinPosTri : P_Of_apeak1_Function______NegLinPosTrap;
    const Step1RootFunction DP =
        tri ? DP_Of_apeak1_Function_______NegLinPosTri : DP_Of_apeak1_Function______NegLinPosTrap;

    if (lo < hi && std::isfinite(fl) && std::isfinite(fh) && std::isfinite(dl) && dl != 0.0 &&
        Negative(fl) == Negative(fh)) {
        // Far above the roundings of a residual: its terms are positions and
        // velocities times the profile's durations.
        const double W = std::fabs(v) + std::fabs(VT) + V + (A * A + a * a) / J;
        const double T = (4.0 * A + 2.0 * std::fabs(a)) / J + 2.0 * W / A;
        const double margin = 1e-10 * (std::fabs(p) + std::fabs(PT) + W * T);
        const bool minimum = Negative(dl);
        if (minimum == Negative(fh)) {
            // The extremum turns away from zero: P keeps the sign of its ends.
            if (std::fmin(std::fabs(fl), std::fabs(fh)) > margin) return false;
        } else {
            double x = 0.0, slope = 0.0, residual = 0.0;
            if (ClosedFormExtremum(shape, lo, hi, minimum, v, VT, a, A, J, &x, &slope, &residual)) {
                // P at the closed-form root differs from P at the extremum by
                // about DP^2 / (2 DDP): the roundings of the root.
                const double px = P(x, a, v, VT, p, PT, J, A);
                const double step = std::fabs(residual / slope);
                const double offset = step * std::fabs(residual) / (tri ? 2.0 * J * J : A * J * J);
                if (step <= 1e-9 * (hi - lo) && std::fabs(px) > margin + 2.0 * offset) {
                    return Negative(px) != Negative(fh);
                }
            }
        }
    }
    const double xe = ABKMethodRed(DP, lo, hi, p, PT, v, VT, a, A, J);
    return Negative(P(xe, a, v, VT, p, PT, J, A)) != Negative(fh);
}

}  // namespace TrajGenMath
