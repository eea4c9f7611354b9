// Search intervals of the free variable for the pulse / zero-acceleration /
// pulse profiles.
#include <algorithm>
#include <cmath>

#include "TrajGenStep1A.h"
#include "TrajGenStep2SolverFrame.h"
#include "TrajGenStep2Solvers.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

using step2::RootOrFloor;

namespace {
// Lets sqrt(2r) and sqrt(r/2) be written as kSqrt2*sqrt(r) and sqrt(r)/kSqrt2 in the apeak1 limits
// below; the tiny literal constants there take the place of those roots when the radicand is not
// positive.
constexpr double kSqrt2 = 1.4142135623730951;
}

// Search interval for t12 starting at 0, with p and PT unused. hi is the smaller of the time
// budget d - (4A - a)/J and the velocity bound explained below. Example with A = 1, J = 1, a = 0,
// v = 0, VT = 6, d = 10: the budget gives 6 and the velocity bound gives (6 - 2)/1 = 4, so hi = 4.
void GetLimitsFor_t12_PosTrapZeroPosTrap(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi) {
    (void)p;
    (void)PT;
    *lo = 0.0;
    // Upper end from the velocity condition with the second hold at zero:
    // VT - v = (2A^2 - a^2)/(2J) + A*t12 + A^2/J + A*th2 and th2 >= 0. (The
    // bound (VT - v - A^2/J - a^2/(2J))/A lies (A^2 - a^2)/(A*J) above it and
    // admits roots with a negative second hold, which the solver then clips
    // to zero and misses VT.)
    *hi = std::min(d - (4.0 * A - a) / J, (VT - v - 2.0 * A * A / J + a * a / (2.0 * J)) / A);
    // Every function in this file ends with this call once lo and hi are final, handing it both
    // ends by pointer.
    TrajCorrectLimits(lo, hi);
}

// hi uses the same time budget d - (4A - a)/J as above. lo is the time at A that the velocity
// change needs once a is ramped out (a*a/(2J)), floored at 0. Example with A = 1, J = 1, a = 0 and
// VT - v = -2: lo = max(0, -2) = 0.
void GetLimitsFor_t12_PosTrapZeroNegTrap(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi) {
    (void)p;
    (void)PT;
    *hi = std::min((VT - v) / (2.0 * A) + d / 2.0 - 2.0 * A / J + a * a / (4.0 * A * J) + a / (2.0 * J),
                   d - (4.0 * A - a) / J);
    *lo = std::max(0.0, (VT - v + a * a / (2.0 * J)) / A);
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_apeak2__PosTrapZeroPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    *lo = 0.0;
    // At or below this velocity step the second peak may reach A. Above it, hi drops below A by
    // RootOrFloor of the excess. The next line then also caps hi at A and at J/2 times the time
    // left after (2A - a)/J.
    if (VT - v <= ((J * d - 2.0 * A) * A + a * A - a * a / 2.0) / J)
        *hi = A;
    else
        *hi = A - RootOrFloor(J * (VT - v) + 2.0 * A * A - a * A + a * a / 2.0 - A * d * J);
    *hi = std::min(std::min(*hi, A), J * (d - (2.0 * A - a) / J) / 2.0);
    TrajCorrectLimits(lo, hi);
}

// The interval for the negative second peak ends at or below zero. lo is kept at or above -A and
// at or above minus half the time budget times J.
void GetLimitsFor_apeak2__PosTrapZeroNegTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    // W is the velocity step (A^2 - a^2/2)/J. Example: A = 2, a = 2, J = 1 gives W = 4 - 2 = 2.
    const double W = (A * A - a * a / 2.0) / J;
    // A velocity step at or above W makes hi exactly 0. Otherwise hi is minus RootOrFloor of the
    // shortfall times J.
    if (W <= VT - v)
        *hi = 0.0;
    else
        *hi = -RootOrFloor((W - VT + v) * J);
    *lo = std::max(std::max(A - RootOrFloor((A * d + v - VT) * J + (A - a / 2.0) * a), -A),
                   -J * (d - (2.0 * A - a) / J) / 2.0);
    // When the bounds cross, lo is set to hi, collapsing the interval to one point.
    if (*hi < *lo) *lo = *hi;
    // After this step and the one above, lo ends at or below both hi and zero.
    if (*lo > 0.0) *lo = 0.0;
    TrajCorrectLimits(lo, hi);
}

// Interval for the first peak. hi is the least of A, a velocity cap s, a time cap w and (J*d - 2A
// + a)/2. lo is max(0, a).
void GetLimitsFor_apeak1__PosTriZeroPosTrap(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    // Both caps start at A, so each lowers hi only when its branch computes a smaller value.
    double s = A, w = A;
    bool wStays;
    // Above (2A^2 - a^2/2)/J, s stays A and the time test counts (VT - v)/A at A. Below it, s
    // comes from RootOrFloor and the time test uses a root of r.
    if ((2.0 * A * A - a * a / 2.0) / J <= VT - v) {
        wStays = a * a / (2.0 * A * J) - a / J + 2.0 * A / J + (VT - v) / A <= d;
    } else {
        const double r = 2.0 * J * (VT - v) - 2.0 * A * A + a * a;
        s = RootOrFloor(r / 2.0);
        // The root is formed separately from s. A tiny positive value replaces it when r is not
        // positive, so std::sqrt never sees a negative argument.
        const double rootTerm = r > 0.0 ? kSqrt2 * std::sqrt(r) : kSqrt2 * 1e-50;
        wStays = (2.0 * A - a) / J + rootTerm / J <= d;
    }
    // w drops below A only when the time test fails, and then by RootOrFloor of the time excess.
    if (!wStays)
        w = A - RootOrFloor((2.0 * J * (VT - v) - 2.0 * A * d * J + 4.0 * A * A - 2.0 * a * A + a * a) / 2.0);
    *hi = std::min(std::min(A, s), std::min(w, (J * d - 2.0 * A + a) / 2.0));
    *lo = std::max(0.0, a);
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_apeak1__PosTriZeroNegTrap(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    if ((a * a / 2.0 - A * A) / J <= VT - v)
        *lo = RootOrFloor((2.0 * A * A + a * a + 2.0 * J * (VT - v)) / 2.0);
    else
        *lo = a;
    // When r is not positive, the tiny literal replaces sqrt(r)/kSqrt2. hi then comes out near -A,
    // below the non-negative lo, and TrajCorrectLimits receives a reversed pair.
    const double r = 2.0 * J * (VT - v) + 2.0 * A * d * J + 2.0 * a * A + a * a;
    const double rootTerm = r > 0.0 ? std::sqrt(r) / kSqrt2 : 7.071067811865476e-51;
    *hi = rootTerm - A;
    *hi = std::min(std::min(*hi, A), (J * d - 2.0 * A + a) / 2.0);
    // In the else branch lo = a, which is negative whenever a is; it is raised to 0 here.
    if (*lo < 0.0) *lo = 0.0;
    TrajCorrectLimits(lo, hi);
}

void GetLimitsFor_apeak1___PosTriZeroNegTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    (void)p;
    (void)PT;
    const double D = 4.0 * (J * d + a);
    // An exactly zero D gives q = 1e100 instead of a division by zero, so c1 and c2 stay finite.
    const double q = (D == 0.0) ? 1e100 : 1.0 / D;
    const double c1 = a - a * a * q - 2.0 * a * d * J * q + J * J * d * d * q - 4.0 * v * J * q + 4.0 * VT * J * q;
    const double c2 = -(4.0 * VT * J * q - J * d / 2.0 + a / 2.0 - a * a * q - 2.0 * a * d * J * q +
                        J * J * d * d * q - 4.0 * v * J * q);
    // h caps candidate c1 by (a + J*d)/2 and by A. g raises c2 to at least min(0, (a - J*d)/2) and
    // to at least -A.
    const double h = std::min(std::min(c1, (a + J * d) / 2.0), A);
    const double g = std::max(std::max(c2, std::min(0.0, (a - J * d) / 2.0)), -A);
    const double floorTerm = 7.071067811865475e-51;
    // Decision_1A__036 decides which end comes from the velocity. When it is false, lo is a and hi
    // uses the second peak g. When it is true, hi is h and lo uses the velocity alone.
    if (!Decision_1A__036(a, A, v, VT, J)) {
        *lo = a;
        const double r = 2.0 * J * (VT - v) + 2.0 * g * g + a * a;
        *hi = r > 0.0 ? std::sqrt(r) / kSqrt2 : floorTerm;
    } else {
        *hi = h;
        if (a * a / (2.0 * J) <= VT - v) {
            // Example: J = 1, VT - v = 4, a = 2 passes the test (2 <= 4) and gives r = 8 + 4 = 12,
            // so lo = sqrt(12)/kSqrt2 = sqrt(6), about 2.449.
            const double r = 2.0 * J * (VT - v) + a * a;
            *lo = r > 0.0 ? std::sqrt(r) / kSqrt2 : floorTerm;
        } else {
            *lo = a;
        }
    }
    *lo = std::max(*lo, a);
    TrajCorrectLimits(lo, hi);
}

// Unlike the functions above, this one uses p and PT, to evaluate the position residual at
// candidate points.
void GetLimitsFor_apeak1___PosTriZeroPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi) {
    *hi = std::min(std::min(RootOrFloor((2.0 * J * (VT - v) + a * a) / 2.0), (J * d + a) / 2.0), A);
    // When the velocity step is at or above (a^2/2 + A^2)/J, lo is raised by the root of the
    // excess; otherwise lo is a.
    if ((a * a / 2.0 + A * A) / J <= VT - v)
        *lo = RootOrFloor((2.0 * J * (VT - v) - 2.0 * A * A + a * a) / 2.0);
    else
        *lo = a;
    *lo = std::max(*lo, a);

    // Two roots can lie in [lo, hi] when the time is short: keep the part
    // around the one that the residual at the ends points to.
    const double c = RootOrFloor(2.0 * (VT - v) + a * a / J) * RootOrFloor(J) / 2.0;
    // The split runs only when d is below (c - a)/J + 3c/J, where c is RootOrFloor(2(VT - v) +
    // a^2/J) times RootOrFloor(J), halved.
    if (d < (c - a) / J + 3.0 * c / J) {
        // x1 and x2 lie symmetric about (a + J*d)/4 with half-width sqrt(R)/4. When R is not
        // positive, a tiny half-width makes them nearly coincide.
        const double R = (8.0 * (VT - v) - J * d * d) * J - 2.0 * a * d * J + 3.0 * a * a;
        const double quarterRoot = R > 0.0 ? std::sqrt(R) / 4.0 : 2.5e-51;
        // Both are raised to at least a, so x1 equals a, and usually lo, when the lower root falls
        // below a.
        const double x1 = std::max(a, a / 4.0 + J * d / 4.0 - quarterRoot);
        const double x2 = std::max(a, a / 4.0 + J * d / 4.0 + quarterRoot);
        // These are residual magnitudes at the four points; note that the function takes A as its
        // last argument.
        const double fLo = std::fabs(P_Of_apeak1_Function___PosTriZeroPosTri(*lo, d, a, v, VT, p, PT, J, A));
        const double fX1 = std::fabs(P_Of_apeak1_Function___PosTriZeroPosTri(x1, d, a, v, VT, p, PT, J, A));
        const double fX2 = std::fabs(P_Of_apeak1_Function___PosTriZeroPosTri(x2, d, a, v, VT, p, PT, J, A));
        const double fHi = std::fabs(P_Of_apeak1_Function___PosTriZeroPosTri(*hi, d, a, v, VT, p, PT, J, A));
        // The smallest of the four at lo or x1 (lo and x1 coincide when the
        // lower root sits at a): keep the lower part.
        const double lower = std::min(fLo, fX1);
        // A tie keeps the upper part: lower must be strictly below both fX2 and fHi to keep [lo,
        // x1].
        if (lower < fX2 && lower < fHi)
            *hi = x1;
        else
            *lo = x2;
    }
    TrajCorrectLimits(lo, hi);
}

}  // namespace TrajGenMath
