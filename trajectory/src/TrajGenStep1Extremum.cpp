// Extremum of the residuals in closed form.
//
// With s the peak of the triangle that ends the shape and x = apeak1:
//   NegLinPosTrap: DP = (A - x) q(x) / (A J^2),  q = 2x^2 - A x - k,  k = 2Jv + a^2;
//   NegLinPosTri:  DP = -c g(x) / (2 J^2 s (x + s)),  g = 2k - 4x^2 + 2x s,
//                  s = sqrt(x^2 + c),  c = J(VT - v) - a^2/2,  k = 2Jv + a^2;
//   PosTriNegTri:  DP = -(s + x) h(x) / (2 J^2 s),  h = 2k - 4x^2 - 2x s,
//                  s = sqrt(x^2 + c),  c = J(v - VT) - a^2/2,  k = a^2 - 2Jv.
// and, with x = apeak2 for PosTrapNegTri and x = t12 for PosTrapNegTrap,
//   PosTrapNegTri:  DP = (x - A) (2x^2 - A x + 2 J VT) / (A J^2);
//   PosTriNegTrap:  DP = (A + x) (2x^2 + A x + 2Jv - a^2) / (A J^2);
//   PosTrapNegTrap: DP = (3A^2 + 2AJ x + 2Jv - a^2) / J.
// Inside the shapes' intervals (0 <= x, x <= a <= A, s real; -A <= apeak2 <= 0)
// each has at most two roots there (the cubics one), so where DP changes sign
// over [lo, hi] it does so once: P rises
// to one extremum and falls from it (or the reverse) and lies on the side of
// its ends everywhere else. Only an extremum that turns towards zero needs
// its value, at the root of q, or of g or h (both: 3y^2 - (4k + c)y + k^2 = 0
// in y = x^2, with 2y >= k for g and 2y <= k for h).
#include "TrajGenStep1Extremum.h"

#include <cmath>

#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

namespace {

inline bool Negative(const double& y) { return y < 0.0; }

// The root of DP in (lo, hi) where DP rises (minimum) or falls, the slope of
// DP there and DP there (the roundings of the root), both without their
// positive factor 1/(A J^2) (NegLinPosTrap) or 1/(2 J^2). False where the
// closed form has no such root.
bool ClosedFormExtremum(const int& shape, const double& lo, const double& hi, const bool& minimum,
                        const double& v, const double& VT, const double& a, const double& A, const double& J,
                        double* x, double* slope, double* residual) {
    if (shape == PosTrapNegTri) {
        // DP A J^2 = (x - A) q, q = 2x^2 - A x + 2 J VT: (x - A) is negative
        // below A, so DP rises through the smaller root of q (minimum) and
        // falls through the greater one.
        const double d = A * A - 16.0 * J * VT;
        if (!(d > 0.0)) return false;
        const double r = std::sqrt(d);
        *x = minimum ? 4.0 * J * VT / (A + r) : 0.25 * (A + r);
        if (!(*x > lo && *x < hi && *x < A)) return false;
        *slope = (*x - A) * (4.0 * *x - A);
        *residual = (*x - A) * (2.0 * *x * *x - A * *x + 2.0 * J * VT);
        return true;
    }
    if (shape == PosTriNegTrap) {
        // DP A J^2 = (A + x) q, q = 2x^2 + A x + k, k = 2Jv - a^2: (A + x)
        // is positive above -A, so DP rises through the greater root of q
        // (minimum) and falls through the smaller one.
        const double k = 2.0 * J * v - a * a;
        const double d = A * A - 8.0 * k;
        if (!(d > 0.0)) return false;
        const double r = std::sqrt(d);
        *x = minimum ? -2.0 * k / (A + r) : -0.25 * (A + r);
        if (!(*x > lo && *x < hi && *x > -A)) return false;
        *slope = (A + *x) * (4.0 * *x + A);
        *residual = (A + *x) * (2.0 * *x * *x + A * *x + k);
        return true;
    }
    if (shape == PosTrapNegTrap) {
        // DP J = 3A^2 + 2AJ x + 2Jv - a^2 rises through its one root: a minimum.
        if (!minimum) return false;
        *x = (a * a - 2.0 * J * v - 3.0 * A * A) / (2.0 * A * J);
        if (!(*x > lo && *x < hi)) return false;
        *slope = 2.0 * A * J;
        *residual = 3.0 * A * A + 2.0 * A * J * *x + 2.0 * J * v - a * a;
        return true;
    }
    if (shape == NegLinPosTrap) {
        // q rises through its greater root, falls through the smaller one; the
        // factor (A - x) is positive below A.
        const double k = 2.0 * J * v + a * a;
        const double d = A * A + 8.0 * k;
        if (!(d > 0.0)) return false;
        const double r = std::sqrt(d);
        *x = minimum ? 0.25 * (A + r) : -2.0 * k / (A + r);
        if (!(*x > lo && *x < hi && *x < A)) return false;
        *slope = (A - *x) * (4.0 * *x - A);
        *residual = (A - *x) * (2.0 * *x * *x - A * *x - k);
        return true;
    }
    const bool negLin = (shape == NegLinPosTri);
    const double k = negLin ? 2.0 * J * v + a * a : a * a - 2.0 * J * v;
    const double c = negLin ? J * (VT - v) - 0.5 * a * a : J * (v - VT) - 0.5 * a * a;
    // s is real over the whole part (NegLinPosTri: DP vanishes for c = 0).
    if (!(lo >= 0.0) || !(lo * lo + c > 0.0) || (negLin && c == 0.0)) return false;
    const double b = 4.0 * k + c;
    const double d = b * b - 12.0 * k * k;
    if (!(b > 0.0) || !(d >= 0.0)) return false;
    const double q = 0.5 * (b + std::sqrt(d));
    const double ys[2] = {q / 3.0, k * k / q};
    int found = 0;
    for (const double& y : ys) {
        if (!(y > 0.0) || (negLin ? 2.0 * y < k : 2.0 * y > k)) continue;
        const double xc = std::sqrt(y);
        if (!(xc > lo && xc < hi)) continue;
        const double s = std::sqrt(xc * xc + c);
        double scale = 0.0, turn = 0.0, value = 0.0;
        if (negLin) {
            scale = -c / (s * (xc + s));
            turn = scale * (-8.0 * xc + 2.0 * s + 2.0 * xc * xc / s);
            value = scale * (2.0 * k - 4.0 * xc * xc + 2.0 * xc * s);
        } else {
            scale = -(s + xc) / s;
            turn = scale * (-8.0 * xc - 2.0 * s - 2.0 * xc * xc / s);
            value = scale * (2.0 * k - 4.0 * xc * xc - 2.0 * xc * s);
        }
        if ((turn > 0.0) != minimum) continue;
        ++found;
        *x = xc;
        *slope = turn;
        *residual = value;
    }
    return found == 1;
}

}  // namespace

int Step1ExtremumPassesZero(const int& shape, const double& lo, const double& hi, const double& fl,
                            const double& fh, const double& dl, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J) {
    Step1RootFunction P = nullptr;
    if (shape == PosTriNegTri) {
        P = P_Of_apeak1_Function_______PosTriNegTri;
    } else if (shape == NegLinPosTri) {
        P = P_Of_apeak1_Function_______NegLinPosTri;
    } else if (shape == NegLinPosTrap) {
        P = P_Of_apeak1_Function______NegLinPosTrap;
    } else if (shape == PosTrapNegTri) {
        P = P_Of_apeak2_Function______PosTrapNegTri;
    } else if (shape == PosTriNegTrap) {
        P = P_Of_apeak1_Function______PosTriNegTrap;
    } else if (shape == PosTrapNegTrap) {
        P = P_Of_t12_Function_____PosTrapNegTrap;
    }
    if (P == nullptr || !(lo < hi) || !std::isfinite(fl) || !std::isfinite(fh) || !std::isfinite(dl) ||
        dl == 0.0 || Negative(fl) != Negative(fh)) {
        return -1;
    }
    // Far above the roundings of a residual: its terms are positions and
    // velocities times the profile's durations.
    const double W = std::fabs(v) + std::fabs(VT) + (A * A + a * a) / J;
    const double T = (4.0 * A + 2.0 * std::fabs(a)) / J + 2.0 * W / A;
    const double margin = 1e-10 * (std::fabs(p) + std::fabs(PT) + W * T);
    const bool minimum = Negative(dl);
    if (minimum == Negative(fh)) {
        // The extremum turns away from zero: P keeps the sign of its ends.
        return (std::fmin(std::fabs(fl), std::fabs(fh)) > margin) ? 0 : -1;
    }
    double x = 0.0, slope = 0.0, residual = 0.0;
    if (!ClosedFormExtremum(shape, lo, hi, minimum, v, VT, a, A, J, &x, &slope, &residual)) return -1;
    // P at the closed-form root differs from P at the extremum by about
    // DP^2 / (2 DDP): the roundings of the root.
    const double px = P(x, a, v, VT, p, PT, J, A);
    const double step = std::fabs(residual / slope);
    // (The closed forms' DP times A J^2, J or 2 J^2.)
    const double factor = (shape == NegLinPosTrap || shape == PosTrapNegTri || shape == PosTriNegTrap) ? A * J * J
                          : (shape == PosTrapNegTrap)                                                 ? J
                                                                                                      : 2.0 * J * J;
    const double offset = step * std::fabs(residual) / factor;
    if (step <= 1e-9 * (hi - lo) && std::fabs(px) > margin + 2.0 * offset) {
        return (Negative(px) != Negative(fh)) ? 1 : 0;
    }
    return -1;
}

namespace {

// What the NegLin slope signs share along x: k (and c for NegLinPosTri) and
// the margin's part that does not depend on x.
struct NegLinSlope {
    bool trap;
    double k, c, floor;
    const double& A;

    NegLinSlope(const int& shape, const double& p, const double& PT, const double& v, const double& VT,
                const double& a, const double& A_, const double& J)
        : trap(shape == NegLinPosTrap), k(2.0 * J * v + a * a), c(0.0), floor(0.0), A(A_) {
        if (!trap) c = J * (VT - v) - 0.5 * a * a;
        // Against the roundings of the residual's derivative: its terms are
        // the residual's (positions and velocities times durations) per unit
        // of x.
        const double W = std::fabs(v) + std::fabs(VT) + (A * A + a * a) / J;
        const double T = (4.0 * A + 2.0 * std::fabs(a)) / J + 2.0 * W / A;
        const double factor = trap ? A * J * J : 2.0 * J * J;
        floor = 1e-9 * factor * (std::fabs(p) + std::fabs(PT) + W * T) / A;
    }

    int At(const double& x) const {
        if (!(x >= 0.0)) return 0;
        double slope = 0.0, size = 0.0;  // DP times A J^2 (2 J^2), and the size of its terms
        if (trap) {
            if (!(x <= A)) return 0;
            slope = (A - x) * (2.0 * x * x - A * x - k);
            size = (A - x) * (2.0 * x * x + A * x + std::fabs(k));
        } else {
            const double r = x * x + c;
            // Clear of the guarded peak (the residual then takes s = 1e-50).
            if (!(r > 1e-6 * (x * x + std::fabs(c)))) return 0;
            const double s = std::sqrt(r);
            const double scale = -c / (s * (x + s));
            slope = scale * (2.0 * k - 4.0 * x * x + 2.0 * x * s);
            size = std::fabs(scale) * (2.0 * std::fabs(k) + 4.0 * x * x + 2.0 * x * s);
        }
        const double margin = std::fmax(1e-9 * size, floor);
        if (!std::isfinite(slope) || !(std::fabs(slope) > margin)) return 0;
        return (slope < 0.0) ? -1 : 1;
    }
};

}  // namespace

int Step1NegLinSlopeSign(const int& shape, const double& x, const double& p, const double& PT, const double& v,
                         const double& VT, const double& a, const double& A, const double& J) {
    if (!(shape == NegLinPosTri || shape == NegLinPosTrap)) return 0;
    return NegLinSlope(shape, p, PT, v, VT, a, A, J).At(x);
}

void Step1NegLinSlopeSigns(const int& shape, const double& lo, const double& hi, const double& p, const double& PT,
                           const double& v, const double& VT, const double& a, const double& A, const double& J,
                           int* sl, int* sh) {
    if (!(shape == NegLinPosTri || shape == NegLinPosTrap)) {
        *sl = *sh = 0;
        return;
    }
    const NegLinSlope slope(shape, p, PT, v, VT, a, A, J);
    *sl = slope.At(lo);
    *sh = slope.At(hi);
}

int Step1NegLinMonotone(const int& shape, const double& lo, const double& hi, const double& v, const double& VT,
                        const double& a, const double& A, const double& J) {
    if (!(lo >= 0.0 && lo <= hi)) return 0;
    const double k = 2.0 * J * v + a * a;
    const double kSize = 2.0 * J * std::fabs(v) + a * a;
    if (shape == NegLinPosTrap) {
        // DP A J^2 = (A - x) q(x) with (A - x) > 0 below A and q convex (its
        // vertex at A/4): q below zero at both ends is below zero between
        // them; q above zero at the point of [lo, hi] nearest its vertex is
        // above zero everywhere there.
        if (!(hi < A)) return 0;
        const double margin = 1e-12 * (2.0 * hi * hi + A * hi + kSize);
        if (2.0 * lo * lo - A * lo - k < -margin && 2.0 * hi * hi - A * hi - k < -margin) return -1;
        const double m = std::fmin(std::fmax(0.25 * A, lo), hi);
        return (2.0 * m * m - A * m - k > margin) ? 1 : 0;
    }
    if (shape == NegLinPosTri) {
        // DP = -c g(x) / (2 J^2 s (x + s)) with s = sqrt(x^2 + c): for c
        // clear above zero (the residual's peak s never meets its guard) DP
        // has the sign of -g, and as s rises with x, g = 2k - 4x^2 + 2x s lies
        // between 2k - 4 hi^2 + 2 lo s(lo) and 2k - 4 lo^2 + 2 hi s(hi).
        const double c = J * (VT - v) - 0.5 * a * a;
        if (!(c > 1e-12 * (hi * hi + 2.0 * J * (std::fabs(VT) + std::fabs(v)) + a * a))) return 0;
        const double sLo = std::sqrt(lo * lo + c), sHi = std::sqrt(hi * hi + c);
        const double margin = 1e-12 * (2.0 * kSize + 4.0 * hi * hi + 2.0 * hi * sHi);
        if (2.0 * k - 4.0 * lo * lo + 2.0 * hi * sHi < -margin) return 1;
        if (2.0 * k - 4.0 * hi * hi + 2.0 * lo * sLo > margin) return -1;
        return 0;
    }
    return 0;
}

bool Step1ExtremumOf(const int& shape, const double& lo, const double& hi, const double& dl, const double& v,
                     const double& VT, const double& a, const double& A, const double& J, double* x) {
    if (!(shape == PosTriNegTri || shape == NegLinPosTri || shape == NegLinPosTrap || shape == PosTrapNegTri ||
          shape == PosTriNegTrap || shape == PosTrapNegTrap) ||
        !(lo < hi) ||
        !(dl != 0.0) || !std::isfinite(dl)) {
        return false;
    }
    double slope = 0.0, residual = 0.0;
    return ClosedFormExtremum(shape, lo, hi, Negative(dl), v, VT, a, A, J, x, &slope, &residual);
}

bool PosTriNegTriRoot(const double& lo, const double& hi, const double& a, const double& v, const double& VT,
                      const double& p, const double& PT, const double& J, double* x) {
    const double k = a * a - 2.0 * J * v;
    const double c = J * (v - VT) - 0.5 * a * a;
    const double m = k + c;
    const double c0 = J * J * (p - PT) - a * J * v + a * a * a / 3.0;
    // J^2 P and its derivative in a variable in which it is smooth over the
    // interval: for c < 0 the peak w = s (x = sqrt(w^2 - c) > 0; s has an
    // infinite slope in x where it vanishes), otherwise x itself.
    const bool inPeak = c < 0.0;
    auto value = [&](const double& y, double* slope) {
        if (inPeak) {
            const double xw = std::sqrt(y * y - c);
            *slope = y * (y * y - m) / xw + 2.0 * y * xw + 3.0 * y * y - c - m;
            return c0 + xw * (y * y - m) + y * (y * y - c - m);
        }
        const double s = std::sqrt(y * y + c);
        *slope = 3.0 * y * y - k + 2.0 * y * s + ((s > 0.0) ? y * (y * y - m) / s : 0.0);
        return c0 + y * (y * y - k) + s * (y * y - m);
    };
    if (!(lo >= 0.0 && lo < hi)) return false;
    double l = inPeak ? std::sqrt(std::fmax(lo * lo + c, 0.0)) : lo;
    double h = inPeak ? std::sqrt(std::fmax(hi * hi + c, 0.0)) : hi;
    double d = 0.0;
    const double fl = value(l, &d);
    const double fh = value(h, &d);
    if (!(l < h) || !((fl < 0.0 && fh > 0.0) || (fl > 0.0 && fh < 0.0))) return false;
    const bool lowNegative = fl < 0.0;
    // Newton steps from the secant's root, a halving where one leaves the
    // bracket; done when a step is at the roundings of the variable.
    double y = l - fl * (h - l) / (fh - fl);
    if (!(y > l && y < h)) y = 0.5 * (l + h);
    for (int it = 0; it < 60; ++it) {
        const double fy = value(y, &d);
        if (fy == 0.0) break;
        if ((fy < 0.0) == lowNegative) {
            l = y;
        } else {
            h = y;
        }
        const double step = (d != 0.0) ? fy / d : 0.0;
        const double next = y - step;
        if (std::fabs(step) <= 1e-15 * (1.0 + std::fabs(y))) {
            if (next > l && next < h) y = next;
            break;
        }
        y = (next > l && next < h) ? next : 0.5 * (l + h);
    }
    *x = inPeak ? std::sqrt(y * y - c) : y;
    return std::isfinite(*x);
}

}  // namespace TrajGenMath
