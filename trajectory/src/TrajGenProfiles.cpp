// One-variable root finders of the profile mathematics.
#include "TrajGenProfiles.h"

#include <cmath>

#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"
#include "TrajGenStep2Search.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

namespace {

// +1 for y >= 0 and for NaN, -1 otherwise.
inline int Sign(const double& y) { return (y < 0.0) ? -1 : 1; }
inline bool SignsDiffer(const double& x, const double& y) { return Sign(x) != Sign(y); }

inline double Eval(Step1RootFunction f, const double& x, const double& p, const double& PT, const double& v,
                   const double& VT, const double& a, const double& A, const double& J) {
    return f(x, a, v, VT, p, PT, J, A);
}

// Splits [*lo, *hi] at xe: rootChoice false keeps the part on the side of
// the end nearer zero, rootChoice true the other part.
inline void ChooseRootPart(const bool& rootChoice, const double& xe, double* lo, double* hi) {
    const bool lowerPart = rootChoice ? (std::fabs(*hi) <= std::fabs(*lo)) : (std::fabs(*lo) <= std::fabs(*hi));
    if (lowerPart) {
        *hi = xe;
    } else {
        *lo = xe;
    }
}

// Does P have a root in [lo, hi]: a sign change, a double root around an
// extremum, or (over the widened interval) a root at an end; a sign change
// across a pole does not count.
bool HasSolutionIn(Step1RootFunction P, Step1RootFunction DP, double lo, double hi, const double& a,
                   const double& A, const double& v, const double& VT, const double& p, const double& PT,
                   const double& J) {
    const double fh = Eval(P, hi, p, PT, v, VT, a, A, J);
    if (SignsDiffer(Eval(P, lo, p, PT, v, VT, a, A, J), fh)) return true;
    if (SignsDiffer(Eval(DP, lo, p, PT, v, VT, a, A, J), Eval(DP, hi, p, PT, v, VT, a, A, J))) {
        const double xe = ABKMethodRed(DP, lo, hi, p, PT, v, VT, a, A, J);
        if (SignsDiffer(Eval(P, xe, p, PT, v, VT, a, A, J), fh)) return true;
    }
    TrajUnCorrectLimits(&lo, &hi);
    const double gl = Eval(P, lo, p, PT, v, VT, a, A, J);
    const double gh = Eval(P, hi, p, PT, v, VT, a, A, J);
    // A root at an end only where the search that follows resolves it.
    const double atEnd = Step1PositionTolerance(p, PT, v, VT, 0.0, 0.0);
    if (!SignsDiffer(gl, gh)) return std::fabs(gl) <= atEnd || std::fabs(gh) <= atEnd;
    return std::fabs(gl) < 5e19 && std::fabs(gh) < 5e19;
}

// Bisection of a bracket until its ends are adjacent doubles (at most 200
// halvings: enough for any pair of finite doubles); returns the end with the
// smaller |f|. *resolved: the ends are adjacent (or f is zero) and f still
// changes sign between them, so the (continuous) residual has its root there
// to the precision of a double.
double BisectToPrecision(Step1RootFunction f, double lo, double hi, const double& p, const double& PT,
                         const double& v, const double& VT, const double& a, const double& A, const double& J,
                         bool* resolved) {
    double fl = Eval(f, lo, p, PT, v, VT, a, A, J);
    double fh = Eval(f, hi, p, PT, v, VT, a, A, J);
    *resolved = false;
    for (int pass = 0; pass < 200; ++pass) {
        const double m = lo + (hi - lo) * 0.5;
        if (!(m > lo && m < hi) && !(m < lo && m > hi)) {
            *resolved = SignsDiffer(fl, fh);
            break;
        }
        const double fm = Eval(f, m, p, PT, v, VT, a, A, J);
        if (fm == 0.0) {
            *resolved = true;
            return m;
        }
        if (Sign(fm) == Sign(fh)) {
            hi = m;
            fh = fm;
        } else {
            lo = m;
            fl = fm;
        }
    }
    return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
}

// Width to which the Step 1 searches close their bracket.
const double RootWidth = 1e-12;
// Margin around the narrowed bracket within which the retraced halvings
// evaluate f: twice its width plus 4096 ulps of the interval's ends (where
// the residual's roundings, large at large scales, leave a band of zeros or
// erratic signs). The first halvings are evaluated too: should they leave
// the narrow bracket (another sign change), every halving is evaluated.
const double ReplayWidths = 2.0;
const double ReplayUlps = 4096.0;
const int ReplayChecks = 2;

// Narrows the bracket [*lo, *hi] (f(*lo) = *fl and f(*hi) = *fh differ in
// sign, neither is zero) by Anderson-Bjoerck regula falsi until its width is
// at most RootWidth or its ends are adjacent doubles: *lo keeps the sign of
// *fl, *hi that of *fh. A step that lands within half that width of an end is
// moved to that distance, so a search that converges from one side closes
// the bracket with one more step; a bisection step is taken whenever two
// steps did not halve the bracket. Returns true when f is exactly zero at x =
// *lo = *hi.
bool AndersonBjoerck(Step1RootFunction f, double* lo, double* fl, double* hi, double* fh, const double& p,
                     const double& PT, const double& v, const double& VT, const double& a, const double& A,
                     const double& J) {
    // Secant values: the end kept twice in a row has its value scaled down.
    double sl = *fl;
    double sh = *fh;
    int lastSide = 0;  // -1: the low-side end moved last, +1: the high-side end
    // Widths after the last two steps (the first step is not judged).
    double widths[2] = {4.0 * std::fabs(*hi - *lo), std::fabs(*hi - *lo)};
    bool bisect = false;
    for (int pass = 0; pass < 200; ++pass) {
        if (std::fabs(*hi - *lo) <= RootWidth) break;
        const double left = (*lo < *hi) ? *lo : *hi;
        const double right = (*lo < *hi) ? *hi : *lo;
        const double mid = left + (right - left) * 0.5;
        if (!(mid > left && mid < right)) break;  // adjacent doubles
        double x = mid;
        if (!bisect) {
            x = *hi - sh * (*hi - *lo) / (sh - sl);
            const double margin = 0.5 * RootWidth;
            if (!(x > left && x < right)) {
                x = mid;
            } else if (x - left < margin) {
                x = (left + margin < right && left + margin > left) ? left + margin : mid;
            } else if (right - x < margin) {
                x = (right - margin > left && right - margin < right) ? right - margin : mid;
            }
        }
        const double fx = Eval(f, x, p, PT, v, VT, a, A, J);
        if (fx == 0.0) {
            *lo = *hi = x;
            *fl = *fh = 0.0;
            return true;
        }
        if (Sign(fx) == Sign(*fl)) {
            if (lastSide == -1) {
                // The high end stays again: scale its secant value.
                double m = 1.0 - fx / *fl;
                if (m <= 0.0) m = 0.5;
                sh *= m;
            }
            *lo = x;
            *fl = fx;
            sl = fx;
            lastSide = -1;
        } else {
            if (lastSide == 1) {
                double m = 1.0 - fx / *fh;
                if (m <= 0.0) m = 0.5;
                sl *= m;
            }
            *hi = x;
            *fh = fx;
            sh = fx;
            lastSide = 1;
        }
        const double now = std::fabs(*hi - *lo);
        bisect = now > 0.5 * widths[0];
        widths[0] = widths[1];
        widths[1] = now;
    }
    return false;
}

double BisectionRoot(Step1RootFunction f, const double& lo_in, const double& hi_in, const double& p,
                    const double& PT, const double& v, const double& VT, const double& a, const double& A,
                    const double& J) {
    double lo = lo_in;
    double hi = hi_in;
    double fl = Eval(f, lo, p, PT, v, VT, a, A, J);
    if (fl == 0.0) return lo;
    double fh = Eval(f, hi, p, PT, v, VT, a, A, J);
    if (fh == 0.0) return hi;

    // Halves the bracket until it is 1e-12 wide. Where the ends differ in
    // sign, Anderson-Bjoerck first narrows a copy of the bracket around a
    // root at a fraction of the evaluations; the halvings are then retraced
    // with f evaluated only at midpoints near that narrow bracket (farther out
    // its ends tell the sign), so the result is the halvings' root.
    bool bracketed = SignsDiffer(fl, fh);
    double nl = lo, fnl = fl, nh = hi, fnh = fh;
    if (bracketed) {
        AndersonBjoerck(f, &nl, &fnl, &nh, &fnh, p, PT, v, VT, a, A, J);
    }
    const bool rising = hi > lo;  // direction from the low-side to the high-side end
    // Near the root the residual's roundings can decide a sign either way:
    // midpoints within a margin of the narrow bracket are evaluated.
    double zl = nl, zh = nh;
    if (bracketed) {
        const double big = std::fmax(std::fabs(lo), std::fabs(hi));
        const double ulp = std::nextafter(big, 2.0 * big + 1.0) - big;
        const double margin = ReplayWidths * std::fabs(nh - nl) + ReplayUlps * ulp;
        zl = rising ? nl - margin : nl + margin;
        zh = rising ? nh + margin : nh - margin;
    }
    const int highSign = Sign(fh);
    bool flKnown = true;
    bool fhKnown = true;
    double prevLo = 0.0;
    double prevHi = 0.0;
    for (int pass = 0; pass < 100; ++pass) {
        if (lo == prevLo && hi == prevHi) return (lo + hi) * 0.5;
        if (bracketed && pass >= ReplayChecks) {
            // Halvings whose midpoint lies outside the margin, without the
            // bookkeeping of the evaluated ones; each of them changes the
            // bracket (or the search ends as the next pass would end it).
            for (; pass < 100 && std::fabs(hi - lo) > RootWidth; ++pass) {
                const double m = (lo + hi) * 0.5;
                double* end = nullptr;
                if (rising ? m < zl : m > zl) {
                    end = &lo;
                    flKnown = false;
                } else if (rising ? m > zh : m < zh) {
                    end = &hi;
                    fhKnown = false;
                } else {
                    break;
                }
                if (m == *end) {
                    if (pass + 1 < 100) return (lo + hi) * 0.5;
                    ++pass;
                    break;
                }
                *end = m;
            }
            if (pass >= 100) break;
        }
        prevLo = lo;
        prevHi = hi;
        if (std::fabs(hi - lo) <= RootWidth) break;
        const double m = (lo + hi) * 0.5;
        const double fm = (m == nl) ? fnl : (m == nh) ? fnh : Eval(f, m, p, PT, v, VT, a, A, J);
        if (fm == 0.0) return m;
        if (Sign(fm) == highSign) {
            hi = m;
            fh = fm;
            fhKnown = true;
        } else {
            lo = m;
            fl = fm;
            flKnown = true;
        }
        // A halving that left the narrow bracket found another sign change:
        // from here on every midpoint is evaluated.
        if (bracketed && (rising ? (nl < lo || hi < nh) : (lo < nl || nh < hi))) bracketed = false;
    }
    if (!flKnown) fl = (lo == nl) ? fnl : Eval(f, lo, p, PT, v, VT, a, A, J);
    if (!fhKnown) fh = (hi == nh) ? fnh : Eval(f, hi, p, PT, v, VT, a, A, J);
    return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
}

// An interpolated root r inside the bracket is confirmed by the residual's
// signs at the ends of a 1e-12 wide bracket around it (true: that bracket, or
// *lo = *hi where the residual is zero). Otherwise both ends lie on one side
// of the root, the bracket shrinks to the other side and false is returned.
bool ConfirmRoot(Step1RootFunction f, double r, double* lo, double* fl, double* hi, double* fh, const double& p,
                 const double& PT, const double& v, const double& VT, const double& a, const double& A,
                 const double& J) {
    if (!(r > *lo && r < *hi)) return false;
    const double xa = std::fmax(*lo, r - 0.5 * RootWidth);
    const double xb = std::fmin(*hi, r + 0.5 * RootWidth);
    const double fa = Eval(f, xa, p, PT, v, VT, a, A, J);
    const double fb = Eval(f, xb, p, PT, v, VT, a, A, J);
    if (fa == 0.0 || fb == 0.0) {
        *lo = *hi = (fa == 0.0) ? xa : xb;
        *fl = *fh = 0.0;
        return true;
    }
    if (Sign(fa) != Sign(fb)) {
        *lo = xa;
        *fl = fa;
        *hi = xb;
        *fh = fb;
        return true;
    }
    if (Sign(fa) == Sign(*fl)) {
        *lo = xb;
        *fl = fb;
    } else {
        *hi = xa;
        *fh = fa;
    }
    return false;
}

// The PosTrapNegTrap residual is a quadratic in t12 (its derivative a line):
// the interpolant through the bracket's ends and midpoint has its root, and a
// bracket 1e-12 wide around that root, checked by the residual's signs at its
// ends, replaces the search. Where the roundings put the root outside it, the
// bracket is narrowed by what the evaluations showed and false returned.
// Requires *lo < *hi and a sign change; true: [*lo, *hi] is a bracket at most
// 1e-12 wide (its ends in either order), or f is zero at *lo = *hi.
bool QuadraticRoot(Step1RootFunction f, double* lo, double* fl, double* hi, double* fh, const double& p,
                   const double& PT, const double& v, const double& VT, const double& a, const double& A,
                   const double& J) {
    const double h = 0.5 * (*hi - *lo);
    const double m = *lo + h;
    if (!(*hi - *lo > RootWidth) || !(m > *lo && m < *hi)) return false;
    const double fm = Eval(f, m, p, PT, v, VT, a, A, J);
    if (fm == 0.0) {
        *lo = *hi = m;
        *fl = *fh = 0.0;
        return true;
    }
    // q(u) = fm + b u + c u^2 on u in [-1, 1]; one root there (the ends differ
    // in sign), taken from the stable form of the quadratic formula.
    const double b = 0.5 * (*fh - *fl);
    const double c = 0.5 * (*fh + *fl) - fm;
    double u = -fm / b;
    if (c != 0.0) {
        const double d = b * b - 4.0 * c * fm;
        const double q = -0.5 * (b + std::copysign(std::sqrt(std::fmax(d, 0.0)), b));
        const double u1 = q / c;
        const double u2 = (q != 0.0) ? fm / q : u1;
        u = (std::fabs(u1) <= 1.0) ? u1 : u2;
    }
    if (Sign(fm) == Sign(*fl)) {
        *lo = m;
        *fl = fm;
    } else {
        *hi = m;
        *fh = fm;
    }
    return ConfirmRoot(f, m + u * h, lo, fl, hi, fh, p, PT, v, VT, a, A, J);
}

// The PosTrapNegTri and PosTriNegTrap residuals are quartics in their peak
// (their derivatives cubics): the interpolant through five equally spaced
// points of the bracket (three evaluations) has the root; the part between
// two of the points where the residual changes sign is kept, the
// interpolant's root in it found by Newton steps kept inside it, and a bracket
// 1e-12 wide around that root, checked by the residual's signs at its ends,
// replaces the search. Where the roundings put the root outside it, the
// bracket is narrowed by what the evaluations showed and false returned.
// Requires *lo < *hi and a sign change; true as for QuadraticRoot.
bool QuarticRoot(Step1RootFunction f, double* lo, double* fl, double* hi, double* fh, const double& p,
                 const double& PT, const double& v, const double& VT, const double& a, const double& A,
                 const double& J) {
    const double h = 0.25 * (*hi - *lo);
    if (!(*hi - *lo > RootWidth) || !(h > 0.0)) return false;
    double x[5] = {*lo, *lo + h, *lo + 2.0 * h, *hi - h, *hi};
    if (!(x[1] > x[0] && x[2] > x[1] && x[3] > x[2] && x[4] > x[3])) return false;
    double y[5] = {*fl, 0.0, 0.0, 0.0, *fh};
    for (int k = 1; k < 4; ++k) {
        y[k] = Eval(f, x[k], p, PT, v, VT, a, A, J);
        if (y[k] == 0.0) {
            *lo = *hi = x[k];
            *fl = *fh = 0.0;
            return true;
        }
    }
    // The first part with a sign change becomes the bracket (its low end has
    // the sign of *fl, as every point before it).
    int k = 0;
    while (k < 3 && Sign(y[k]) == Sign(y[k + 1])) ++k;
    *lo = x[k];
    *fl = y[k];
    *hi = x[k + 1];
    *fh = y[k + 1];
    // Newton form of the interpolant in u = (x - x0) / h, nodes 0..4.
    double c[5] = {y[0], y[1], y[2], y[3], y[4]};
    for (int j = 1; j < 5; ++j) {
        for (int i = 4; i >= j; --i) c[i] = (c[i] - c[i - 1]) / j;
    }
    double ua = k, ub = k + 1.0;  // the part's ends in u, with the signs of y[k] and y[k + 1]
    const int signA = Sign(y[k]);
    double u = 0.5 * (ua + ub);
    for (int it = 0; it < 40; ++it) {
        // Value and slope of the interpolant at u (Horner on the Newton form).
        double q = c[4], dq = 0.0;
        for (int i = 3; i >= 0; --i) {
            dq = dq * (u - i) + q;
            q = q * (u - i) + c[i];
        }
        if (q == 0.0) break;
        if (Sign(q) == signA) {
            ua = u;
        } else {
            ub = u;
        }
        double next = (dq != 0.0) ? u - q / dq : 0.5 * (ua + ub);
        if (!(next > std::fmin(ua, ub) && next < std::fmax(ua, ub))) next = 0.5 * (ua + ub);
        if (std::fabs(next - u) * h <= 0.25 * RootWidth) {
            u = next;
            break;
        }
        u = next;
    }
    return ConfirmRoot(f, x[0] + u * h, lo, fl, hi, fh, p, PT, v, VT, a, A, J);
}

// The NegLinPosTri and NegLinPosTrap residuals (polynomials up to degree four
// in apeak1) and their derivatives can change sign several times within a
// search's bracket; for them the root the halvings find is kept, since the
// interval trees choose between those roots.
bool SeveralRootsPossible(Step1RootFunction f) {
    return f == P_Of_apeak1_Function_______NegLinPosTri || f == DP_Of_apeak1_Function_______NegLinPosTri ||
           f == DDP_Of_apeak1_Function_______NegLinPosTri || f == P_Of_apeak1_Function______NegLinPosTrap ||
           f == DP_Of_apeak1_Function______NegLinPosTrap || f == DDP_Of_apeak1_Function______NegLinPosTrap;
}
}  // namespace

double Step1PositionTolerance(const double& p, const double& PT, const double& v, const double& VT, const double& V,
                              const double& T) {
    return 1e-8 * (std::fabs(p) + std::fabs(PT) + (std::fabs(v) + std::fabs(VT) + V) * std::fabs(T));
}

double Step1VelocityTolerance(const double& v, const double& VT, const double& V) {
    return 1e-8 * (std::fabs(v) + std::fabs(VT) + V);
}

double ABKMethodRed(Step1RootFunction f, const double& lo_in, const double& hi_in, const double& p,
                    const double& PT, const double& v, const double& VT, const double& a, const double& A,
                    const double& J) {
    if (SeveralRootsPossible(f)) return BisectionRoot(f, lo_in, hi_in, p, PT, v, VT, a, A, J);
    double lo = lo_in;
    double hi = hi_in;
    double fl = Eval(f, lo, p, PT, v, VT, a, A, J);
    if (fl == 0.0) return lo;
    double fh = Eval(f, hi, p, PT, v, VT, a, A, J);
    if (fh == 0.0) return hi;
    // Where the ends differ in sign, Anderson-Bjoerck narrows the bracket
    // until it is 1e-12 wide (taking a halving wherever two steps did not
    // halve it) and the end with the smaller |f| is the root.
    if (SignsDiffer(fl, fh)) {
        if ((f == P_Of_t12_Function_____PosTrapNegTrap || f == DP_Of_t12_Function_____PosTrapNegTrap) && lo < hi &&
            QuadraticRoot(f, &lo, &fl, &hi, &fh, p, PT, v, VT, a, A, J)) {
            return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
        }
        if ((f == P_Of_apeak2_Function______PosTrapNegTri || f == DP_Of_apeak2_Function______PosTrapNegTri ||
             f == P_Of_apeak1_Function______PosTriNegTrap || f == DP_Of_apeak1_Function______PosTriNegTrap) &&
            lo < hi && QuarticRoot(f, &lo, &fl, &hi, &fh, p, PT, v, VT, a, A, J)) {
            return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
        }
        if (AndersonBjoerck(f, &lo, &fl, &hi, &fh, p, PT, v, VT, a, A, J)) return lo;
        return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
    }
    // Without a sign change the halvings close in on the end whose sign the
    // midpoints keep.
    const int highSign = Sign(fh);
    double prevLo = 0.0;
    double prevHi = 0.0;
    for (int pass = 0; pass < 100; ++pass) {
        if (lo == prevLo && hi == prevHi) return (lo + hi) * 0.5;
        prevLo = lo;
        prevHi = hi;
        if (std::fabs(hi - lo) <= RootWidth) break;
        const double m = (lo + hi) * 0.5;
        const double fm = Eval(f, m, p, PT, v, VT, a, A, J);
        if (fm == 0.0) return m;
        if (Sign(fm) == highSign) {
            hi = m;
            fh = fm;
        } else {
            lo = m;
            fl = fm;
        }
    }
    return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
}

double ABKMethodBlue(Step2LimitsFunction limits, Step2RootFunction f, const double& c0, const double& c1,
                     const double& c2, const double& c3, const double& c4, const double& c5, const double& c6,
                     const double& c7) {
    return step2::RootSearch([&](double* lo, double* hi) { limits(c5, c7, c4, c2, c3, c0, c1, c6, lo, hi); },
                             [&](const double& x) { return f(x, c7, c4, c2, c3, c0, c1, c6, c5); });
}

bool CalculateLimitsForStep1B2(Step1RootFunction P, Step1RootFunction DP, Step1RootFunction Texe, const double& p,
                               const double& PT, const double& v, const double& VT, const double& a,
                               const double& A, const double& J, const double& timeLimit, double* lo, double* hi) {
    if (!SignsDiffer(Eval(DP, *lo, p, PT, v, VT, a, A, J), Eval(DP, *hi, p, PT, v, VT, a, A, J))) return false;
    const double xe = ABKMethodRed(DP, *lo, *hi, p, PT, v, VT, a, A, J);
    if (Eval(P, xe, p, PT, v, VT, a, A, J) < 0.0 && Eval(Texe, xe, p, PT, v, VT, a, A, J) > timeLimit) {
        if (xe >= 0.0) {
            *hi = xe;
        } else {
            *lo = xe;
        }
        return true;
    }
    return false;
}

void CalculateLimitsForStep1B3(const int& shape, const double& p, const double& PT, const double& v,
                               const double& V, const double& VT, const double& a, const double& A,
                               const double& J, const bool& rootChoice, double* lo, double* hi) {
    const bool tri = (shape == NegLinPosTri);
    const Step1RootFunction P = tri ? P_Of_apeak1_Function_______NegLinPosTri : P_Of_apeak1_Function______NegLinPosTrap;
    const Step1RootFunction DP =
        tri ? DP_Of_apeak1_Function_______NegLinPosTri : DP_Of_apeak1_Function______NegLinPosTrap;
    const Step1RootFunction DDP =
        tri ? DDP_Of_apeak1_Function_______NegLinPosTri : DDP_Of_apeak1_Function______NegLinPosTrap;
    const Step1LimitsFunction limits =
        tri ? GetLimitsFor_apeak1_______NegLinPosTri : GetLimitsFor_apeak1______NegLinPosTrap;
    const double tolerance = 1e-4;

    double l = 0.0, h = 0.0;
    limits(A, a, v, VT, J, V, &l, &h);
    *lo = l;
    *hi = h;
    const double dl = Eval(DP, l, p, PT, v, VT, a, A, J);
    const double dh = Eval(DP, h, p, PT, v, VT, a, A, J);
    const double fl = Eval(P, l, p, PT, v, VT, a, A, J);
    const double fh = Eval(P, h, p, PT, v, VT, a, A, J);

    if (SignsDiffer(dl, dh)) {
        // One extremum.
        const double xe = ABKMethodRed(DP, l, h, p, PT, v, VT, a, A, J);
        const double g = Eval(P, xe, p, PT, v, VT, a, A, J);
        if (!rootChoice) {
            if (SignsDiffer(fl, g) || std::fabs(g) <= tolerance) *hi = xe;
        } else {
            if (SignsDiffer(g, fh) || std::fabs(fh) <= tolerance) *lo = xe;
        }
        return;
    }
    // An inflection point between two extrema: where the second derivative
    // changes sign and the first derivative has the other sign than at lo.
    const double ddl = Eval(DDP, l, p, PT, v, VT, a, A, J);
    const double ddh = Eval(DDP, h, p, PT, v, VT, a, A, J);
    double xi = 0.0;
    bool twoExtrema = false;
    if (SignsDiffer(ddl, ddh)) {
        xi = ABKMethodRed(DDP, l, h, p, PT, v, VT, a, A, J);
        twoExtrema = SignsDiffer(Eval(DP, xi, p, PT, v, VT, a, A, J), dl);
    } else {
        // The second derivative may still change sign twice inside (the
        // NegLinPosTrap residual is a quartic in apeak1, its second derivative
        // a quadratic): its vertex, from three values, tells. The extrema lie
        // on both sides of the inflection point whose first derivative has
        // the other sign than at lo.
        const double m = 0.5 * (l + h);
        const double ddm = Eval(DDP, m, p, PT, v, VT, a, A, J);
        const double curvature = ddl - 2.0 * ddm + ddh;
        if (curvature != 0.0) {
            const double s = -(ddh - ddl) / (2.0 * curvature);
            const double xv = m + s * 0.5 * (h - l);
            if (s > -1.0 && s < 1.0 && SignsDiffer(Eval(DDP, xv, p, PT, v, VT, a, A, J), ddl)) {
                const double r1 = ABKMethodRed(DDP, l, xv, p, PT, v, VT, a, A, J);
                const double r2 = ABKMethodRed(DDP, xv, h, p, PT, v, VT, a, A, J);
                if (SignsDiffer(Eval(DP, r1, p, PT, v, VT, a, A, J), dl)) {
                    xi = r1;
                    twoExtrema = true;
                } else if (SignsDiffer(Eval(DP, r2, p, PT, v, VT, a, A, J), dl)) {
                    xi = r2;
                    twoExtrema = true;
                }
            }
        }
    }
    if (twoExtrema) {
        const double x1 = ABKMethodRed(DP, l, xi, p, PT, v, VT, a, A, J);
        const double x2 = ABKMethodRed(DP, xi, h, p, PT, v, VT, a, A, J);
        const double g1 = Eval(P, x1, p, PT, v, VT, a, A, J);
        const double g2 = Eval(P, x2, p, PT, v, VT, a, A, J);
        if (!rootChoice) {
            if (SignsDiffer(g1, g2) || std::fabs(g1) <= tolerance) *hi = x1;
        } else if (SignsDiffer(g1, g2) && SignsDiffer(g2, fh)) {
            // Three roots: the one beyond the second extremum is where the
            // family first reaches the target (its minimum time); the gap
            // starts at the root between the extrema.
            *lo = x1;
            *hi = x2;
        } else {
            if (SignsDiffer(g1, g2) || std::fabs(g2) <= tolerance) *lo = x1;
        }
    }
}

double ProfileRed(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, Step1RootFunction Texe,
                  const double& p, const double& PT, const double& v, const double& V, const double& VT,
                  const double& a, const double& A, const double& J, const bool& rootChoice, const int& variant,
                  const double& timeLimit, bool* failed, double* solution, int shape) {
    double lo = 0.0, hi = 0.0;
    bool accepted = false;
    if (shape == NegLinPosTri || shape == NegLinPosTrap) {
        CalculateLimitsForStep1B3(shape, p, PT, v, V, VT, a, A, J, rootChoice, &lo, &hi);
    } else {
        limits(A, a, v, VT, J, V, &lo, &hi);
        if (variant == 1 && !rootChoice) {
            accepted = CalculateLimitsForStep1B2(P, DP, Texe, p, PT, v, VT, a, A, J, timeLimit, &lo, &hi);
        }
    }

    // Bracket acquisition: the corrected interval, the widened one less 1e-8
    // at each end, the widened one; each first for a sign change, then for a
    // double root around an extremum of the residual.
    bool first = true, examined = false, shrunk = false, restored = false, stop = false;
    bool bracketed = false;
    double fl = 0.0, fh = 0.0;
    for (int pass = 0; pass < 8 && !bracketed; ++pass) {
        fl = Eval(P, lo, p, PT, v, VT, a, A, J);
        fh = Eval(P, hi, p, PT, v, VT, a, A, J);
        if (SignsDiffer(fl, fh)) {
            bracketed = true;
            if (first) {
                double wl = lo, wh = hi;
                TrajUnCorrectLimits(&wl, &wh);
                const double gl = Eval(P, wl, p, PT, v, VT, a, A, J);
                const double gh = Eval(P, wh, p, PT, v, VT, a, A, J);
                if (!SignsDiffer(gl, gh) && std::fabs(gl) <= 1e10 && std::fabs(gh) <= 1e10 &&
                    SignsDiffer(Eval(DP, wl, p, PT, v, VT, a, A, J), Eval(DP, wh, p, PT, v, VT, a, A, J))) {
                    const double xe = ABKMethodRed(DP, wl, wh, p, PT, v, VT, a, A, J);
                    if (SignsDiffer(Eval(P, xe, p, PT, v, VT, a, A, J), gl)) {
                        // Two roots in the widened interval.
                        lo = wl;
                        hi = wh;
                        ChooseRootPart(rootChoice, xe, &lo, &hi);
                    }
                }
            }
            break;
        }
        if (!examined) {
            if (SignsDiffer(Eval(DP, lo, p, PT, v, VT, a, A, J), Eval(DP, hi, p, PT, v, VT, a, A, J))) {
                const double xe = ABKMethodRed(DP, lo, hi, p, PT, v, VT, a, A, J);
                if (SignsDiffer(Eval(P, xe, p, PT, v, VT, a, A, J), fl)) {
                    ChooseRootPart(rootChoice, xe, &lo, &hi);
                    bracketed = true;
                    break;
                }
            }
            examined = true;
            continue;
        }
        stop = stop || restored;
        restored = false;
        if (shrunk) {
            lo -= 1e-8;
            hi += 1e-8;
            restored = true;
            shrunk = false;
        }
        if (first) {
            TrajUnCorrectLimits(&lo, &hi);
            if (hi > lo + 2e-8) {
                lo += 1e-8;
                hi -= 1e-8;
                shrunk = true;
            } else {
                restored = true;
            }
        }
        if (stop) break;
        first = false;
        examined = false;
    }

    double x = 0.0;
    if (bracketed) {
        x = ABKMethodRed(P, lo, hi, p, PT, v, VT, a, A, J);
    } else {
        x = (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
    }
    const double xEnd = x;

    double T = Eval(Texe, x, p, PT, v, VT, a, A, J);
    double r = Eval(P, x, p, PT, v, VT, a, A, J);
    // A solution must reach the target to rounding precision of the problem:
    // an absolute allowance (1 % of the distance plus 0.1 position units)
    // would accept profiles that miss the target and report them as exact.
    // Near an interval end where a phase vanishes under a square root the
    // residual can only be resolved to about sqrt(eps) of the problem's scale:
    // there a sign change between adjacent doubles is the root as exactly as
    // a double can hold it, and it is accepted too. Where a pulse vanishes
    // (the state reaches its target by a bare ramp) its peak is the root of a
    // difference of velocities, so their rounding (eps W, W = |v|+|VT|+V)
    // moves the position by about W sqrt(eps W / J): the time sqrt(W / J)
    // counts with the profile time.
    const double W = std::fabs(v) + std::fabs(VT) + V;
    const double tolerance = Step1PositionTolerance(p, PT, v, VT, V, std::fabs(T) + std::sqrt(W / J));
    bool resolved = false;
    if (bracketed && !(std::fabs(r) <= tolerance)) {
        // Where the residual is steep (near a square-root end of the
        // interval) the 1e-12 bisection width leaves a visible position
        // error: refine the bracket down to adjacent doubles.
        x = BisectToPrecision(P, lo, hi, p, PT, v, VT, a, A, J, &resolved);
        T = Eval(Texe, x, p, PT, v, VT, a, A, J);
        r = Eval(P, x, p, PT, v, VT, a, A, J);
    } else if (!bracketed && !(std::fabs(r) <= tolerance)) {
        // At an end where a phase vanishes under a square root the computed
        // end can miss the true one by a few roundings, with the root in
        // between: look for a sign change within 4096 ulps outside the end.
        const double outward = (xEnd == lo) ? -1.0 : 1.0;
        double step = std::fabs(std::nextafter(xEnd, xEnd + outward) - xEnd);
        for (int k = 0; k < 13; ++k, step *= 2.0) {
            const double xk = xEnd + outward * step;
            const double fk = Eval(P, xk, p, PT, v, VT, a, A, J);
            if (SignsDiffer(fk, r)) {
                x = BisectToPrecision(P, xEnd, xk, p, PT, v, VT, a, A, J, &resolved);
                T = Eval(Texe, x, p, PT, v, VT, a, A, J);
                r = Eval(P, x, p, PT, v, VT, a, A, J);
                break;
            }
        }
    }
    if (std::fabs(r) <= tolerance || resolved || accepted) {
        *failed = false;
        if (solution != nullptr) *solution = x;
        return T;
    }
    *failed = true;
    if (solution != nullptr) *solution = 0.0;
    return 0.0;
}

bool ValidSolutionDecision(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, const double& a,
                           const double& A, const double& v, const double& V, const double& VT, const double& p,
                           const double& PT, const double& J) {
    double lo = 0.0, hi = 0.0;
    limits(A, a, v, VT, J, V, &lo, &hi);
    return HasSolutionIn(P, DP, lo, hi, a, A, v, VT, p, PT, J);
}

bool ValidSolutionDecisionForStep1B3(const int& shape, const double& a, const double& A, const double& v,
                                     const double& V, const double& VT, const double& p, const double& PT,
                                     const double& J) {
    const bool tri = (shape == NegLinPosTri);
    const Step1RootFunction P = tri ? P_Of_apeak1_Function_______NegLinPosTri : P_Of_apeak1_Function______NegLinPosTrap;
    const Step1RootFunction DP =
        tri ? DP_Of_apeak1_Function_______NegLinPosTri : DP_Of_apeak1_Function______NegLinPosTrap;
    double lo = 0.0, hi = 0.0;
    CalculateLimitsForStep1B3(shape, p, PT, v, V, VT, a, A, J, true, &lo, &hi);
    return HasSolutionIn(P, DP, lo, hi, a, A, v, VT, p, PT, J);
}

}  // namespace TrajGenMath
