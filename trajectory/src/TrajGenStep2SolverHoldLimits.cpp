// Search intervals of the free variable for the profiles with a hold at a
// constant acceleration between 0 and A.
#include <algorithm>
#include <cmath>

#include "TrajGenStep2SolverFrame.h"
#include "TrajGenStep2Solvers.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

using step2::NonZero;
using step2::RootOrFloor;

void GetLimitsFor_apeak1____PosTriHldNegLin(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    // sqrt(J(VT - v) + a²/2) is the peak at which the ramps alone give VT - v, so the hold adds
    // nothing. hi is also capped where the hold time runs out, at (Jd + a)/2, and at A.
    const double peak = RootOrFloor((2.0 * J * J * J * (VT - v) + a * a * J * J) / 2.0) / J;
    *hi = std::min(std::min(peak, (J * d + a) / 2.0), A);
    if ((2.0 * a * d * J - a * a) / (2.0 * J) <= VT - v)
        *lo = (a + J * d - RootOrFloor(J * J * d * d + 2.0 * a * d * J - 4.0 * J * (VT - v) - a * a)) / 2.0;
    else
        *lo = a;
    *lo = std::max(*lo, 0.0);
    TrajCorrectLimits(lo, hi);
}

// t12 runs from zero up to where the hold at A alone reaches VT - v, leaving the lower hold
// nothing. It goes no further than where the lower hold's time reaches zero.
void GetLimitsFor_t12___PosTrapHldNegLin(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi) {
    (void)p;
    (void)PT;
    *lo = 0.0;
    *hi = std::max(0.0, (VT - v) / A - (2.0 * A * A - a * a) / (2.0 * A * J));
    *hi = std::min(*hi, d - (2.0 * A - a) / J);
    TrajCorrectLimits(lo, hi);
}

// hi is the peak a + sqrt(J(VT - v) - aJd + a²/2), where the hold acceleration equals a, capped
// where the hold time runs out and at A. lo is the same lower root as in PosTriHldNegLin.
void GetLimitsFor_apeak1____PosLinHldPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    *hi = std::min(std::min(a + RootOrFloor(J * (VT - v) - a * d * J + a * a / 2.0), (J * d + a) / 2.0), A);
    *lo = std::max(0.0,
                   (J * d + a - RootOrFloor(J * J * d * d + 2.0 * a * d * J - 4.0 * J * (VT - v) - a * a)) / 2.0);
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_ahold___PosLinHldPosTrap(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi) {
    (void)p;
    (void)PT;
    *lo = a;
    // The divisor is 2J times the hold time d - (2A - a)/J. hi is the hold acceleration that
    // reaches VT - v with all that time at it and none at A.
    const double divisor = NonZero(2.0 * J * d - 4.0 * A + 2.0 * a, 1e-50);
    *hi = std::min((2.0 * J * (VT - v) - 2.0 * A * A + a * a) / divisor, A);
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_ahold___NegLinHldPosTrap(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi) {
    (void)p;
    (void)PT;
    if ((A * A + a * a / 2.0) / J <= VT - v && (VT - v - a * a / (2.0 * J)) / A + (a + A) / J <= d)
        *lo = 0.0;
    else
        *lo = A - RootOrFloor(J * (A * d + v - VT) + a * a / 2.0 - a * A);
    if (VT - v <= (A * A - 2.0 * a * A + a * a / 2.0) / J + a * d) {
        // r is a discriminant. A non-positive r gives a tiny half root instead of the square root
        // of a negative number.
        const double r = 4.0 * J * (VT - v) + J * J * d * d - 4.0 * A * d * J - 2.0 * a * d * J + 4.0 * a * A - a * a;
        const double halfRoot = r > 0.0 ? std::sqrt(r) / 2.0 : 5e-51;
        *hi = A + a / 2.0 - J * d / 2.0 + halfRoot;
    } else {
        *hi = a;
    }
    *lo = std::max(std::max(*lo, 0.0), (2.0 * A + a - J * d) / 2.0);
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_ahold____NegLinHldPosTri(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi) {
    (void)p;
    (void)PT;
    const double sr = (2.0 * J * (VT - v) - a * a) / 2.0;
    const double s = sr > 0.0 ? 2.0 * std::sqrt(sr) : 2e-50;
    // (a + s)/J is this shape's time with a hold at zero acceleration and of no length. When d is
    // no longer than that, lo comes from the closed form below.
    if (d <= (a + s) / J) {
        *lo = (J * J * d * d - 2.0 * a * d * J + 3.0 * a * a - 4.0 * J * (VT - v)) /
              NonZero(4.0 * (a - J * d), 1e-50);
    } else {
        const double r = RootOrFloor((a * a - 2.0 * J * (VT - v)) / 2.0);
        if (r <= A) {
            *lo = 0.0;
        } else {
            const double q =
                4.0 * J * (VT - v) + J * J * d * d - 4.0 * A * d * J - 2.0 * a * d * J + 4.0 * a * A - a * a;
            const double halfRoot = q > 0.0 ? std::sqrt(q) / 2.0 : 5e-51;
            *lo = A + a / 2.0 - J * d / 2.0 + halfRoot;
        }
    }
    // This hi is the hold acceleration at which the closing triangle vanishes (peak equal to the
    // hold). It is used when that value lies below a.
    if (VT - v < a * d - a * a / (2.0 * J))
        *hi = (a * a - 2.0 * J * (VT - v)) / NonZero(2.0 * (a - d * J), 1e-50);
    else
        *hi = a;
    *lo = std::max(*lo, 0.0);
    TrajCorrectLimits(lo, hi);
}

}  // namespace TrajGenMath
