// One-variable root finders of the profile mathematics.
//
// The Step 1 searches are templates on the residual: the residuals of the
// shapes in TrajGenStep1Shapes.h are evaluated inline, any other function
// (the entry points accept any) through its pointer. Values a search has
// computed (the bracket's ends, the residual at the root found) are handed
// on instead of being evaluated again.
#include "TrajGenProfiles.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "TrajGenStep1Extremum.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"
#include "TrajGenStep1Shapes.h"
#include "TrajGenStep2Search.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

namespace {

// +1 for y >= 0 and for NaN, -1 otherwise.
inline int Sign(const double& y) { return (y < 0.0) ? -1 : 1; }
inline bool SignsDiffer(const double& x, const double& y) { return Sign(x) != Sign(y); }

// Splits [*lo, *hi] at xe (residual g there): rootChoice false keeps the part
// on the side of the end nearer zero, rootChoice true the other part. The
// residuals at the ends go along.
inline void ChooseRootPart(const bool& rootChoice, const double& xe, const double& g, double* lo, double* fl,
                           double* hi, double* fh) {
    const bool lowerPart = rootChoice ? (std::fabs(*hi) <= std::fabs(*lo)) : (std::fabs(*lo) <= std::fabs(*hi));
    if (lowerPart) {
        *hi = xe;
        *fh = g;
    } else {
        *lo = xe;
        *fl = g;
    }
}

// How the roots of a residual are searched (see Search).
enum class Route {
    // Anderson-Bjoerck.
    Plain,
    // A quadratic (PosTrapNegTrap in t12) or its derivative: QuadraticRoot first.
    Quadratic,
    // A quartic (PosTrapNegTri, PosTriNegTrap in their peak) or its
    // derivative: QuarticRoot first.
    Quartic,
    // The NegLinPosTri and NegLinPosTrap residuals (polynomials up to degree
    // four in apeak1) and their derivatives can change sign several times
    // within a search's bracket: the root the halvings find is kept, since
    // the interval trees choose between those roots (BisectionRoot).
    Halvings
};

template <class S>
constexpr Route RouteOfShape() {
    if (std::is_same_v<S, step1::PosTrapNegTrap>) return Route::Quadratic;
    if (std::is_same_v<S, step1::PosTrapNegTri> || std::is_same_v<S, step1::PosTriNegTrap>) return Route::Quartic;
    if (std::is_same_v<S, step1::NegLinPosTri> || std::is_same_v<S, step1::NegLinPosTrap>) return Route::Halvings;
    return Route::Plain;
}

// Route of a residual given by its pointer.
Route RouteOf(Step1RootFunction f) {
    if (f == P_Of_apeak1_Function_______NegLinPosTri || f == DP_Of_apeak1_Function_______NegLinPosTri ||
        f == DDP_Of_apeak1_Function_______NegLinPosTri || f == P_Of_apeak1_Function______NegLinPosTrap ||
        f == DP_Of_apeak1_Function______NegLinPosTrap || f == DDP_Of_apeak1_Function______NegLinPosTrap) {
        return Route::Halvings;
    }
    if (f == P_Of_t12_Function_____PosTrapNegTrap || f == DP_Of_t12_Function_____PosTrapNegTrap) {
        return Route::Quadratic;
    }
    if (f == P_Of_apeak2_Function______PosTrapNegTri || f == DP_Of_apeak2_Function______PosTrapNegTri ||
        f == P_Of_apeak1_Function______PosTriNegTrap || f == DP_Of_apeak1_Function______PosTriNegTrap) {
        return Route::Quartic;
    }
    return Route::Plain;
}

// The shape's number where the extremum of its residual has a closed form
// (Step1ExtremumPassesZero), NoProfile otherwise.
template <class S>
struct ExtremumShape {
    static constexpr int value = NoProfile;
};
template <>
struct ExtremumShape<step1::PosTriNegTri> {
    static constexpr int value = PosTriNegTri;
};
template <>
struct ExtremumShape<step1::NegLinPosTri> {
    static constexpr int value = NegLinPosTri;
};
template <>
struct ExtremumShape<step1::NegLinPosTrap> {
    static constexpr int value = NegLinPosTrap;
};
template <>
struct ExtremumShape<step1::PosTrapNegTri> {
    static constexpr int value = PosTrapNegTri;
};
template <>
struct ExtremumShape<step1::PosTriNegTrap> {
    static constexpr int value = PosTriNegTrap;
};
template <>
struct ExtremumShape<step1::PosTrapNegTrap> {
    static constexpr int value = PosTrapNegTrap;
};

// A shape's residuals, inline.
template <class S>
struct ShapeResiduals : step1::Residuals<S> {
    using step1::Residuals<S>::Residuals;
    int Extremum() const { return ExtremumShape<S>::value; }
    // Known when compiling: each search holds only its own route's code.
    using ShapeRoute = std::integral_constant<Route, RouteOfShape<S>()>;
    ShapeRoute PRoute() const { return {}; }
    ShapeRoute DPRoute() const { return {}; }
    ShapeRoute DDPRoute() const { return {}; }
};

// Residuals given by their pointers (DDP and Texe may be null where they are
// not asked for).
struct PointerResiduals {
    Step1RootFunction PF, DPF, DDPF, TexeF;
    const double &a, &v, &VT, &p, &PT, &J, &A;

    double P(const double& x) const { return PF(x, a, v, VT, p, PT, J, A); }
    double DP(const double& x) const { return DPF(x, a, v, VT, p, PT, J, A); }
    double DDP(const double& x) const { return DDPF(x, a, v, VT, p, PT, J, A); }
    double Texe(const double& x) const { return TexeF(x, a, v, VT, p, PT, J, A); }
    double PTexe(const double& x, double* T) const {
        *T = Texe(x);
        return P(x);
    }
    double PDP(const double& x, double* dp) const {
        *dp = DP(x);
        return P(x);
    }
    int Extremum() const { return NoProfile; }
    Route PRoute() const { return RouteOf(PF); }
    Route DPRoute() const { return RouteOf(DPF); }
    Route DDPRoute() const { return RouteOf(DDPF); }
};

// One function of a family as the searches call it.
template <class R>
struct POf {
    const R& r;
    double operator()(const double& x) const { return r.P(x); }
};
template <class R>
struct DPOf {
    const R& r;
    double operator()(const double& x) const { return r.DP(x); }
};
template <class R>
struct DDPOf {
    const R& r;
    double operator()(const double& x) const { return r.DDP(x); }
};
// A function given by its pointer alone.
struct PointerFunction {
    Step1RootFunction f;
    const double &a, &v, &VT, &p, &PT, &J, &A;
    double operator()(const double& x) const { return f(x, a, v, VT, p, PT, J, A); }
};

// Any of the above behind one pointer: the derivative searches and the rare
// fallbacks run through one shared copy of the search code (SharedSearch)
// instead of one copy per shape; each shape keeps only a small function that
// evaluates its residual.
// A function with a closed-form root keeps it (see ClosedFormRoot).
struct Fn {
    double (*call)(const void*, const double&);
    bool (*closedForm)(const void*, double*, double*, double*, double*);
    const void* obj;
    double operator()(const double& x) const { return call(obj, x); }
};
template <class F>
double CallFn(const void* obj, const double& x) {
    return (*static_cast<const F*>(obj))(x);
}
template <class F>
bool ClosedFormOf(const void* obj, double* lo, double* fl, double* hi, double* fh) {
    return ClosedFormRoot(*static_cast<const F*>(obj), lo, fl, hi, fh);
}
template <class F>
Fn FnOf(const F& f) {
    return Fn{&CallFn<F>, &ClosedFormOf<F>, &f};
}

// Calls visit with the residuals of the family of P and DP (and Texe unless
// it is null): inline where they are a shape's.
template <class Visit>
auto WithResiduals(Step1RootFunction P, Step1RootFunction DP, Step1RootFunction Texe, const double& a,
                   const double& v, const double& VT, const double& p, const double& PT, const double& J,
                   const double& A, const Visit& visit) {
#define TRAJGEN_TRY_SHAPE(S, Var, Suffix)                                                                    \
    if (P == P_Of_##Var##_Function##Suffix && DP == DP_Of_##Var##_Function##Suffix &&                         \
        (Texe == nullptr || Texe == Texe_Of_##Var##_Function##Suffix)) {                                     \
        return visit(ShapeResiduals<step1::S>{a, v, VT, p, PT, J, A});                                      \
    }
    TRAJGEN_TRY_SHAPE(PosTrapNegTrap, t12, _____PosTrapNegTrap)
    TRAJGEN_TRY_SHAPE(PosTrapNegTri, apeak2, ______PosTrapNegTri)
    TRAJGEN_TRY_SHAPE(PosTriNegTrap, apeak1, ______PosTriNegTrap)
    TRAJGEN_TRY_SHAPE(PosTriNegTri, apeak1, _______PosTriNegTri)
    TRAJGEN_TRY_SHAPE(NegLinPosTri, apeak1, _______NegLinPosTri)
    TRAJGEN_TRY_SHAPE(NegLinPosTrap, apeak1, ______NegLinPosTrap)
#undef TRAJGEN_TRY_SHAPE
    return visit(PointerResiduals{P, DP, nullptr, Texe, a, v, VT, p, PT, J, A});
}

// A root found by a search, with the function's value there where the search
// has it.
struct Found {
    double x;
    double f;
    bool known;
};

// Bisection of a bracket (f(lo) = fl, f(hi) = fh) until its ends are
// adjacent doubles (at most 200 halvings: enough for any pair of finite
// doubles); returns the end with the smaller |f|. *resolved: the ends are
// adjacent (or f is zero) and f still changes sign between them, so the
// (continuous) residual has its root there to the precision of a double.
template <class F>
double BisectToPrecision(const F& f, double lo, double hi, double fl, double fh, bool* resolved) {
    *resolved = false;
    for (int pass = 0; pass < 200; ++pass) {
        const double m = lo + (hi - lo) * 0.5;
        if (!(m > lo && m < hi) && !(m < lo && m > hi)) {
            *resolved = SignsDiffer(fl, fh);
            break;
        }
        const double fm = f(m);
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
template <class F>
bool AndersonBjoerck(const F& f, double* lo, double* fl, double* hi, double* fh) {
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
        const double fx = f(x);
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

template <class F>
bool ClosedFormRoot(const F&, double*, double*, double*, double*);
bool ClosedFormRoot(const Fn& f, double* lo, double* fl, double* hi, double* fh);

// A caller that reads less than the halvings' root (only a sign at it, say)
// may end them early: when they are about to evaluate f near the narrow
// bracket, call(obj, lo, hi) is asked whether the current bracket (which
// holds the root they would return) settles what the caller needs; true
// ends the search with settled set.
struct Settle {
    bool (*call)(const void*, const double&, const double&);
    const void* obj;
    bool settled;
};

// The halvings' root of f in [lo, hi] (f(lo) = fl and f(hi) = fh, neither
// zero), see ABKMethodRed.
template <class F>
Found BisectionRoot(const F& f, double lo, double hi, double fl, double fh, Settle* settle = nullptr) {

    // Halves the bracket until it is 1e-12 wide. Where the ends differ in
    // sign, Anderson-Bjoerck first narrows a copy of the bracket around a
    // root at a fraction of the evaluations; the halvings are then retraced
    // with f evaluated only at midpoints near that narrow bracket (farther out
    // its ends tell the sign), so the result is the halvings' root.
    bool bracketed = SignsDiffer(fl, fh);
    double nl = lo, fnl = fl, nh = hi, fnh = fh;
    if (bracketed && !(nl < nh && ClosedFormRoot(f, &nl, &fnl, &nh, &fnh))) {
        AndersonBjoerck(f, &nl, &fnl, &nh, &fnh);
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
        if (lo == prevLo && hi == prevHi) return Found{(lo + hi) * 0.5, 0.0, false};
        if (bracketed && pass >= ReplayChecks) {
            // Halvings whose midpoint lies outside the margin, without the
            // bookkeeping of the evaluated ones; each of them changes the
            // bracket (or the search ends as the next pass would end it).
            // (Compared as s m with s = +-1, exact, the ends kept in
            // registers: the loop is the bulk of a search's own work.)
            const double s = rising ? 1.0 : -1.0;
            const double szl = s * zl, szh = s * zh;
            for (; pass < 100 && std::fabs(hi - lo) > RootWidth; ++pass) {
                const double m = (lo + hi) * 0.5;
                const double sm = s * m;
                if (sm < szl) {
                    flKnown = false;
                    if (m == lo) {
                        if (pass + 1 < 100) return Found{(lo + hi) * 0.5, 0.0, false};
                        ++pass;
                        break;
                    }
                    lo = m;
                } else if (sm > szh) {
                    fhKnown = false;
                    if (m == hi) {
                        if (pass + 1 < 100) return Found{(lo + hi) * 0.5, 0.0, false};
                        ++pass;
                        break;
                    }
                    hi = m;
                } else {
                    break;
                }
            }
            if (pass >= 100) break;
        }
        prevLo = lo;
        prevHi = hi;
        if (std::fabs(hi - lo) <= RootWidth) break;
        if (settle != nullptr && bracketed && pass >= ReplayChecks && settle->call(settle->obj, lo, hi)) {
            settle->settled = true;
            return Found{(lo + hi) * 0.5, 0.0, false};
        }
        const double m = (lo + hi) * 0.5;
        const double fm = (m == nl) ? fnl : (m == nh) ? fnh : f(m);
        if (fm == 0.0) return Found{m, fm, true};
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
    if (!flKnown) fl = (lo == nl) ? fnl : f(lo);
    if (!fhKnown) fh = (hi == nh) ? fnh : f(hi);
    return (std::fabs(fl) <= std::fabs(fh)) ? Found{lo, fl, true} : Found{hi, fh, true};
}

// The residual's signs at xa < xb, inside the bracket, around a root that
// was found without a sign change: a zero or a change of sign confirms it
// (the bracket becomes [xa, xb], or *lo = *hi where the residual is zero;
// 0 is returned). Otherwise both lie on one side of the root and the bracket
// shrinks to the other side: +1 where *lo moved up to xb, -1 where *hi moved
// down to xa.
template <class F>
int NarrowAround(const F& f, double xa, double xb, double* lo, double* fl, double* hi, double* fh) {
    const double fa = f(xa);
    const double fb = f(xb);
    if (fa == 0.0 || fb == 0.0) {
        *lo = *hi = (fa == 0.0) ? xa : xb;
        *fl = *fh = 0.0;
        return 0;
    }
    if (Sign(fa) != Sign(fb)) {
        *lo = xa;
        *fl = fa;
        *hi = xb;
        *fh = fb;
        return 0;
    }
    if (Sign(fa) == Sign(*fl)) {
        *lo = xb;
        *fl = fb;
        return 1;
    }
    *hi = xa;
    *fh = fa;
    return -1;
}

// An interpolated root r inside the bracket is confirmed by the residual's
// signs at the ends of a 1e-12 wide bracket around it (true); otherwise the
// bracket shrinks to the root's side and false is returned.
template <class F>
bool ConfirmRoot(const F& f, double r, double* lo, double* fl, double* hi, double* fh) {
    if (!(r > *lo && r < *hi)) return false;
    return NarrowAround(f, std::fmax(*lo, r - 0.5 * RootWidth), std::fmin(*hi, r + 0.5 * RootWidth), lo, fl, hi,
                        fh) == 0;
}

// The PosTrapNegTrap residual is a quadratic in t12 (its derivative a line):
// the interpolant through the bracket's ends and midpoint has its root, and a
// bracket 1e-12 wide around that root, checked by the residual's signs at its
// ends, replaces the search. Where the roundings put the root outside it, the
// bracket is narrowed by what the evaluations showed and false returned.
// Requires *lo < *hi and a sign change; true: [*lo, *hi] is a bracket at most
// 1e-12 wide (its ends in either order), or f is zero at *lo = *hi.
template <class F>
bool QuadraticRoot(const F& f, double* lo, double* fl, double* hi, double* fh) {
    const double h = 0.5 * (*hi - *lo);
    const double m = *lo + h;
    if (!(*hi - *lo > RootWidth) || !(m > *lo && m < *hi)) return false;
    const double fm = f(m);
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
    return ConfirmRoot(f, m + u * h, lo, fl, hi, fh);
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
template <class F>
bool QuarticRoot(const F& f, double* lo, double* fl, double* hi, double* fh) {
    const double h = 0.25 * (*hi - *lo);
    if (!(*hi - *lo > RootWidth) || !(h > 0.0)) return false;
    double x[5] = {*lo, *lo + h, *lo + 2.0 * h, *hi - h, *hi};
    if (!(x[1] > x[0] && x[2] > x[1] && x[3] > x[2] && x[4] > x[3])) return false;
    double y[5] = {*fl, 0.0, 0.0, 0.0, *fh};
    for (int k = 1; k < 4; ++k) {
        y[k] = f(x[k]);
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
    return ConfirmRoot(f, x[0] + u * h, lo, fl, hi, fh);
}

// A root r from a closed form (accurate to its roundings) is confirmed by the
// signs of f a thousandth of the search's width around it (or at the
// neighbouring doubles), so that the root returned lies that close to r;
// where f changes sign farther away (its own roundings), as ConfirmRoot does
// it on the side where the evaluations put the root.
template <class F>
bool ConfirmClosely(const F& f, const double& r, double* lo, double* fl, double* hi, double* fh) {
    if (!(r > *lo && r < *hi)) return false;
    const double d = 1e-3 * RootWidth;
    double xa = std::fmax(*lo, r - d);
    double xb = std::fmin(*hi, r + d);
    if (!(xa < r)) xa = std::nextafter(r, *lo);
    if (!(xb > r)) xb = std::nextafter(r, *hi);
    switch (NarrowAround(f, xa, xb, lo, fl, hi, fh)) {
        case 0: return true;
        case 1: return ConfirmRoot(f, xb + 0.5 * RootWidth, lo, fl, hi, fh);
        default: return ConfirmRoot(f, xa - 0.5 * RootWidth, lo, fl, hi, fh);
    }
}

// Residuals whose root has a closed form: the root it gives (found without
// evaluating f), confirmed by ConfirmClosely. True as for QuadraticRoot.
template <class F>
bool ClosedFormRoot(const F&, double*, double*, double*, double*) {
    return false;
}
bool ClosedFormRoot(const POf<ShapeResiduals<step1::PosTriNegTri>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    double x = 0.0;
    return PosTriNegTriRoot(*lo, *hi, f.r.a, f.r.v, f.r.VT, f.r.p, f.r.PT, f.r.J, &x) &&
           ConfirmClosely(f, x, lo, fl, hi, fh);
}
bool ClosedFormRoot(const DPOf<ShapeResiduals<step1::PosTriNegTri>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    double x = 0.0;
    return Step1ExtremumOf(PosTriNegTri, *lo, *hi, *fl, f.r.v, f.r.VT, f.r.a, f.r.A, f.r.J, &x) &&
           ConfirmClosely(f, x, lo, fl, hi, fh);
}
// The NegLin residuals' derivatives have their root in closed form too: the
// bracket of the halvings (BisectionRoot) narrows to 1e-12 around it, as
// Anderson-Bjoerck would narrow it, and the halvings are retraced from there.
// (Through the shared copy of ConfirmRoot, the derivative called out of line.)
template <class R>
double OpDP(const void* o, const double& x);
template <class S>
bool NegLinDPClosedForm(const int& shape, const DPOf<ShapeResiduals<S>>& f, double* lo, double* fl, double* hi,
                        double* fh) {
    double x = 0.0;
    return Step1ExtremumOf(shape, *lo, *hi, *fl, f.r.v, f.r.VT, f.r.a, f.r.A, f.r.J, &x) &&
           ConfirmRoot(Fn{&OpDP<ShapeResiduals<S>>, nullptr, &f.r}, x, lo, fl, hi, fh);
}
bool ClosedFormRoot(const DPOf<ShapeResiduals<step1::NegLinPosTri>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    return NegLinDPClosedForm(NegLinPosTri, f, lo, fl, hi, fh);
}
bool ClosedFormRoot(const DPOf<ShapeResiduals<step1::NegLinPosTrap>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    return NegLinDPClosedForm(NegLinPosTrap, f, lo, fl, hi, fh);
}
// The NegLinPosTrap residual's second derivative is a quadratic in apeak1:
// the bracket of its inflection-point search narrows around the
// interpolant's root (the halvings are retraced from there, see
// BisectionRoot).
// (Through the shared copy of QuadraticRoot, the residual called out of line.)
template <class R>
double OpDDP(const void* o, const double& x);
bool ClosedFormRoot(const DDPOf<ShapeResiduals<step1::NegLinPosTrap>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    return QuadraticRoot(Fn{&OpDDP<ShapeResiduals<step1::NegLinPosTrap>>, nullptr, &f.r}, lo, fl, hi, fh);
}

// The NegLinPosTri residual's derivative in closed form (see
// TrajGenStep1Extremum.cpp), DP = -c g / (2 J^2 s (x + s)), g = 2k - 4x^2 +
// 2x s, s = sqrt(x^2 + c), as a jet in x: its derivatives are the second and
// third derivatives of the residual.
step1::Jet Quotient(const step1::Jet& n, const step1::Jet& d) {
    const double q = n.f / d.f;
    const double q1 = (n.d - q * d.d) / d.f;
    return step1::Jet{q, q1, (n.dd - 2.0 * q1 * d.d - q * d.dd) / d.f};
}
step1::Jet NegLinPosTriSlope(const double& x, const double& c, const double& k, const double& J) {
    const step1::Jet X{x, 1.0, 0.0};
    const step1::Jet S = step1::Root(X * X + c);
    const step1::Jet g = (2.0 * k - 4.0 * X * X) + 2.0 * X * S;
    return Quotient(-c * g, 2.0 * J * J * S * (X + S));
}
// The NegLinPosTri residual's second derivative: its root from Newton steps
// on the closed form (kept inside the bracket by its signs), then a bracket
// 1e-12 wide around it, checked by the residual's signs at its ends (the
// halvings are retraced from there, see BisectionRoot). Where the roundings
// put the root outside, the bracket is narrowed by what the evaluations
// showed and false returned.
bool ClosedFormRoot(const DDPOf<ShapeResiduals<step1::NegLinPosTri>>& f, double* lo, double* fl, double* hi,
                    double* fh) {
    const double &a = f.r.a, &v = f.r.v, &VT = f.r.VT, &J = f.r.J;
    const double c = J * (VT - v) - 0.5 * a * a;
    const double k = 2.0 * J * v + a * a;
    double l = *lo, h = *hi;
    // The closed form must be defined over the bracket (s real, x + s > 0)
    // and change sign as the residual's second derivative does.
    if (!(l >= 0.0) || !(l * l + c > 0.0) || c == 0.0) return false;
    const double gl = NegLinPosTriSlope(l, c, k, J).d;
    const double gh = NegLinPosTriSlope(h, c, k, J).d;
    if (!((gl < 0.0) != (gh < 0.0)) || ((gl < 0.0) != (*fl < 0.0))) return false;
    const bool lowNegative = gl < 0.0;
    double x = 0.5 * (l + h);
    for (int it = 0; it < 60; ++it) {
        const step1::Jet y = NegLinPosTriSlope(x, c, k, J);
        if (y.d == 0.0) break;
        if ((y.d < 0.0) == lowNegative) {
            l = x;
        } else {
            h = x;
        }
        const double step = (y.dd != 0.0) ? y.d / y.dd : 0.0;
        const double next = x - step;
        if (std::fabs(step) <= 1e-3 * RootWidth) {
            if (next > l && next < h) x = next;
            break;
        }
        x = (next > l && next < h) ? next : 0.5 * (l + h);
        if (!(h - l > 1e-3 * RootWidth)) break;
    }
    return ConfirmRoot(Fn{&OpDDP<ShapeResiduals<step1::NegLinPosTri>>, nullptr, &f.r}, x, lo, fl, hi, fh);
}

bool ClosedFormRoot(const Fn& f, double* lo, double* fl, double* hi, double* fh) {
    return f.closedForm != nullptr && f.closedForm(f.obj, lo, fl, hi, fh);
}

// The PosTrapNegTrap residual in closed form. With v1, p1 the state after the
// first ramp, u = v1 + A t12 the velocity held at A and w = VT + A^2/(2J)
// the velocity where the last ramp starts, the hold at -A runs from u to w:
//   P = p1 - PT + (u^2 - v1^2)/(2A) + 2Au/J + 2A^3/(3J^2) + (u^2 - w^2)/(2A) + Aw/J - A^3/(3J^2)
//     = U^2/A + K,  U = u + A^2/J = A t12 + c,  c = v1 + A^2/J,
//     K = p1 - PT - (v1^2 + w^2)/(2A) - 2A^3/(3J^2) + Aw/J,
// a parabola in t12 (P rises where U > 0) with its roots at U = +-sqrt(-AK).
// Where its values at the interval's ends and at the widened interval's ends
// (see ProfileRedFor) lie clear of the roundings of either form, with the
// sign changing between the interval's ends only, the search's bracket is the
// interval and its one root the parabola's: that root, confirmed by the
// residual's signs a thousandth of the search's width around it, is the
// search's result (*found), and the ends need no evaluation. False: nothing
// is known, the search runs as without the closed form.
bool PosTrapNegTrapRoot(const ShapeResiduals<step1::PosTrapNegTrap>& r, const double& lo, const double& hi,
                        Found* found, double* time = nullptr) {
    const double &A = r.A, &J = r.J, &PT = r.PT;
    const double p1 = r.start.p, v1 = r.start.v;
    const double w = r.VT + A * A / (2.0 * J);
    const double c = v1 + A * A / J;
    const double K = p1 - PT - (v1 * v1 + w * w) / (2.0 * A) - 2.0 * A * A * A / (3.0 * J * J) + A * w / J;
    double wl = lo, wh = hi;
    TrajUnCorrectLimits(&wl, &wh);
    const double xs[4] = {wl, lo, hi, wh};
    double q[4];
    double big = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double U = A * xs[k] + c;
        q[k] = U * U / A + K;
        big = (std::fabs(U) > big) ? std::fabs(U) : big;
    }
    // Far above the roundings: the terms of both forms are positions and
    // velocities times the profile's durations (squares over A, A^3/J^2).
    const double size =
        std::fabs(p1) + std::fabs(PT) + (v1 * v1 + w * w + big * big) / A + A * A * A / (J * J) + std::fabs(A * w / J);
    const double margin = 1e-10 * size;
    if (!(margin < HUGE_VAL)) return false;
    for (const double& y : q) {
        if (!(std::fabs(y) > margin)) return false;
    }
    const bool rising = q[1] < 0.0;
    if ((q[0] < 0.0) != rising || (q[2] < 0.0) == rising || (q[3] < 0.0) == rising || !(-A * K > 0.0)) {
        return false;
    }
    const double U = std::sqrt(-A * K);
    const double x = ((rising ? U : -U) - c) / A;
    if (!(x > lo && x < hi)) return false;
    const double d = 1e-3 * RootWidth;
    double xa = (x - d > lo) ? x - d : lo;
    double xb = (x + d < hi) ? x + d : hi;
    if (!(xa < x)) xa = std::nextafter(x, lo);
    if (!(xb > x)) xb = std::nextafter(x, hi);
    // (With *time: the execution time at the root from the same evaluation.)
    double ta = 0.0, tb = 0.0;
    const double fa = (time != nullptr) ? r.PTexe(xa, &ta) : r.P(xa);
    if (fa == 0.0) {
        *found = Found{xa, fa, true};
        if (time != nullptr) *time = ta;
        return true;
    }
    const double fb = (time != nullptr) ? r.PTexe(xb, &tb) : r.P(xb);
    if (fb == 0.0) {
        *found = Found{xb, fb, true};
        if (time != nullptr) *time = tb;
        return true;
    }
    if (Sign(fa) == Sign(fb)) return false;
    const bool atA = std::fabs(fa) <= std::fabs(fb);
    *found = atA ? Found{xa, fa, true} : Found{xb, fb, true};
    if (time != nullptr) *time = atA ? ta : tb;
    return true;
}

// A root of f in [lo, hi] (f(lo) = fl, f(hi) = fh) to 1e-12 along the route
// (see ABKMethodRed).
// RouteT: Route, or an integral_constant of it.
// settle: see Settle (halvings only).
template <class F, class RouteT>
Found Search(const F& f, const RouteT& route, double lo, double hi, double fl, double fh,
             Settle* settle = nullptr) {
    if (fl == 0.0) return Found{lo, fl, true};
    if (fh == 0.0) return Found{hi, fh, true};
    if (route == Route::Halvings) return BisectionRoot(f, lo, hi, fl, fh, settle);
    // Where the ends differ in sign, Anderson-Bjoerck narrows the bracket
    // until it is 1e-12 wide (taking a halving wherever two steps did not
    // halve it) and the end with the smaller |f| is the root.
    if (SignsDiffer(fl, fh)) {
        const bool closedForm = (route == Route::Quadratic && lo < hi && QuadraticRoot(f, &lo, &fl, &hi, &fh)) ||
                                (route == Route::Quartic && lo < hi && QuarticRoot(f, &lo, &fl, &hi, &fh)) ||
                                (lo < hi && ClosedFormRoot(f, &lo, &fl, &hi, &fh));
        if (!closedForm && AndersonBjoerck(f, &lo, &fl, &hi, &fh)) return Found{lo, fl, true};
        return (std::fabs(fl) <= std::fabs(fh)) ? Found{lo, fl, true} : Found{hi, fh, true};
    }
    // Without a sign change the halvings close in on the end whose sign the
    // midpoints keep.
    const int highSign = Sign(fh);
    double prevLo = 0.0;
    double prevHi = 0.0;
    for (int pass = 0; pass < 100; ++pass) {
        if (lo == prevLo && hi == prevHi) return Found{(lo + hi) * 0.5, 0.0, false};
        prevLo = lo;
        prevHi = hi;
        if (std::fabs(hi - lo) <= RootWidth) break;
        const double m = (lo + hi) * 0.5;
        const double fm = f(m);
        if (fm == 0.0) return Found{m, fm, true};
        if (Sign(fm) == highSign) {
            hi = m;
            fh = fm;
        } else {
            lo = m;
            fl = fm;
        }
    }
    return (std::fabs(fl) <= std::fabs(fh)) ? Found{lo, fl, true} : Found{hi, fh, true};
}

// The same with the values at the ends evaluated here (f(hi) only where
// f(lo) is not zero).
template <class F, class RouteT>
Found Search(const F& f, const RouteT& route, const double& lo, const double& hi) {
    const double fl = f(lo);
    if (fl == 0.0) return Found{lo, fl, true};
    return Search(f, route, lo, hi, fl, f(hi));
}

// Search along a route known only at run time, one copy for every function
// (see Fn).
__attribute__((noinline)) Found SharedSearch(const Fn& f, Route route, double lo, double hi, double fl, double fh,
                                             Settle* settle = nullptr) {
    return Search(f, route, lo, hi, fl, fh, settle);
}
Found SharedSearch(const Fn& f, Route route, const double& lo, const double& hi) {
    const double fl = f(lo);
    if (fl == 0.0) return Found{lo, fl, true};
    return SharedSearch(f, route, lo, hi, fl, f(hi));
}
template <class F>
Found SearchShared(const F& f, Route route, double lo, double hi, double fl, double fh, Settle* settle = nullptr) {
    return SharedSearch(FnOf(f), route, lo, hi, fl, fh, settle);
}
template <class F>
Found SearchShared(const F& f, Route route, const double& lo, const double& hi) {
    return SharedSearch(FnOf(f), route, lo, hi);
}

// A family of residuals behind a table of its functions: the bracket logic
// around the searches (ProfileRedFor, HasSolutionIn and the interval
// narrowings) exists once for every family; the root search for P runs
// inline in the family's own SearchP.
struct ResidualOps {
    double (*P)(const void*, const double&);
    double (*DP)(const void*, const double&);
    double (*DDP)(const void*, const double&);
    double (*Texe)(const void*, const double&);
    double (*PTexe)(const void*, const double&, double*);
    double (*PDP)(const void*, const double&, double*);
    bool (*DPClosedForm)(const void*, double*, double*, double*, double*);
    bool (*DDPClosedForm)(const void*, double*, double*, double*, double*);
    Found (*SearchP)(const void*, double, double, double, double);
    // The bracket and root of P without the search, where a closed form shows
    // them (PosTrapNegTrapRoot); null for the other families.
    bool (*QuickRoot)(const void*, const double&, const double&, Found*);
};
template <class R>
double OpP(const void* o, const double& x) {
    return static_cast<const R*>(o)->P(x);
}
template <class R>
double OpDP(const void* o, const double& x) {
    return static_cast<const R*>(o)->DP(x);
}
template <class R>
double OpDDP(const void* o, const double& x) {
    return static_cast<const R*>(o)->DDP(x);
}
template <class R>
double OpTexe(const void* o, const double& x) {
    return static_cast<const R*>(o)->Texe(x);
}
template <class R>
double OpPTexe(const void* o, const double& x, double* T) {
    return static_cast<const R*>(o)->PTexe(x, T);
}
template <class R>
double OpPDP(const void* o, const double& x, double* dp) {
    return static_cast<const R*>(o)->PDP(x, dp);
}
template <class R>
bool OpDPClosedForm(const void* o, double* lo, double* fl, double* hi, double* fh) {
    return ClosedFormRoot(DPOf<R>{*static_cast<const R*>(o)}, lo, fl, hi, fh);
}
template <class R>
bool OpDDPClosedForm(const void* o, double* lo, double* fl, double* hi, double* fh) {
    return ClosedFormRoot(DDPOf<R>{*static_cast<const R*>(o)}, lo, fl, hi, fh);
}
// The search for P's root: inline for a shape's residual, the shared copy
// for functions given by their pointers.
template <class R>
Found OpSearchP(const void* o, double lo, double hi, double fl, double fh) {
    const R& r = *static_cast<const R*>(o);
    if constexpr (std::is_same<R, PointerResiduals>::value) {
        return SearchShared(POf<R>{r}, r.PRoute(), lo, hi, fl, fh);
    } else {
        return Search(POf<R>{r}, r.PRoute(), lo, hi, fl, fh);
    }
}
template <class R>
bool OpQuickRoot(const void* o, const double& lo, const double& hi, Found* found) {
    if constexpr (std::is_same<R, ShapeResiduals<step1::PosTrapNegTrap>>::value) {
        return PosTrapNegTrapRoot(*static_cast<const R*>(o), lo, hi, found);
    } else {
        return false;
    }
}
// Only the NegLin families' interval split (LimitsForStep1B3) asks for DDP.
template <class R>
struct HasDDP : std::true_type {};
template <class S>
struct HasDDP<ShapeResiduals<S>> : std::integral_constant<bool, RouteOfShape<S>() == Route::Halvings> {};
template <class R>
struct OpsOf {
    static constexpr bool ddp = HasDDP<R>::value;
    static constexpr bool ddpClosedForm = std::is_same<R, ShapeResiduals<step1::NegLinPosTrap>>::value ||
                                          std::is_same<R, ShapeResiduals<step1::NegLinPosTri>>::value;
    static constexpr bool quickRoot = std::is_same<R, ShapeResiduals<step1::PosTrapNegTrap>>::value;
    static constexpr ResidualOps value{&OpP<R>,
                                       &OpDP<R>,
                                       ddp ? &OpDDP<R> : nullptr,
                                       &OpTexe<R>,
                                       &OpPTexe<R>,
                                       &OpPDP<R>,
                                       &OpDPClosedForm<R>,
                                       ddpClosedForm ? &OpDDPClosedForm<R> : nullptr,
                                       &OpSearchP<R>,
                                       quickRoot ? &OpQuickRoot<R> : nullptr};
};

struct ErasedResiduals {
    const void* obj;
    const ResidualOps* ops;
    const double &a, &v, &VT, &p, &PT, &J, &A;
    Route pRoute, dpRoute, ddpRoute;
    int extremum;

    double P(const double& x) const { return ops->P(obj, x); }
    double DP(const double& x) const { return ops->DP(obj, x); }
    double DDP(const double& x) const { return ops->DDP(obj, x); }
    double Texe(const double& x) const { return ops->Texe(obj, x); }
    double PTexe(const double& x, double* T) const { return ops->PTexe(obj, x, T); }
    double PDP(const double& x, double* dp) const { return ops->PDP(obj, x, dp); }
    Found SearchP(double lo, double hi, double fl, double fh) const { return ops->SearchP(obj, lo, hi, fl, fh); }
    bool QuickRoot(const double& lo, const double& hi, Found* found) const {
        return ops->QuickRoot != nullptr && ops->QuickRoot(obj, lo, hi, found);
    }
    Fn PFn() const { return Fn{ops->P, &NoClosedForm, obj}; }
    Fn DPFn() const { return Fn{ops->DP, ops->DPClosedForm, obj}; }
    Fn DDPFn() const { return Fn{ops->DDP, ops->DDPClosedForm, obj}; }
    int Extremum() const { return extremum; }
    Route PRoute() const { return pRoute; }
    Route DPRoute() const { return dpRoute; }
    Route DDPRoute() const { return ddpRoute; }
    static bool NoClosedForm(const void*, double*, double*, double*, double*) { return false; }
};

template <class R>
ErasedResiduals Erase(const R& r) {
    return ErasedResiduals{&r,   &OpsOf<R>::value, r.a,         r.v,          r.VT,          r.p,         r.PT,
                           r.J,  r.A,              r.PRoute(),  r.DPRoute(),  r.DDPRoute(),  r.Extremum()};
}

// The derivative searches of an erased family call its functions directly.
Found SearchShared(const DPOf<ErasedResiduals>& f, Route route, double lo, double hi, double fl, double fh,
                   Settle* settle = nullptr) {
    return SharedSearch(f.r.DPFn(), route, lo, hi, fl, fh, settle);
}
Found SearchShared(const DDPOf<ErasedResiduals>& f, Route route, double lo, double hi, double fl, double fh,
                   Settle* settle = nullptr) {
    return SharedSearch(f.r.DDPFn(), route, lo, hi, fl, fh, settle);
}
Found SearchShared(const DPOf<ErasedResiduals>& f, Route route, const double& lo, const double& hi) {
    return SharedSearch(f.r.DPFn(), route, lo, hi);
}

// Does P have a root in [lo, hi]: a sign change, a double root around an
// extremum, or (over the widened interval) a root at an end; a sign change
// across a pole does not count.
template <class R>
bool HasSolutionIn(const R& r, double lo, double hi) {
    const double &p = r.p, &PT = r.PT, &v = r.v, &VT = r.VT;
    double dl = 0.0, dh = 0.0;
    const double fh = r.PDP(hi, &dh);
    const double fl = r.PDP(lo, &dl);
    if (SignsDiffer(fl, fh)) return true;
    if (SignsDiffer(dl, dh)) {
        // The extremum in closed form where the shape has it.
        const int passes = Step1ExtremumPassesZero(r.Extremum(), lo, hi, fl, fh, dl, p, PT, v, VT, r.a, r.A, r.J);
        if (passes == 1) return true;
        if (passes < 0 && SignsDiffer(r.P(SearchShared(DPOf<R>{r}, r.DPRoute(), lo, hi, dl, dh).x), fh)) return true;
    }
    TrajUnCorrectLimits(&lo, &hi);
    const double gl = r.P(lo);
    const double gh = r.P(hi);
    // A root at an end only where the search that follows resolves it.
    const double atEnd = Step1PositionTolerance(p, PT, v, VT, 0.0, 0.0);
    if (!SignsDiffer(gl, gh)) return std::fabs(gl) <= atEnd || std::fabs(gh) <= atEnd;
    return std::fabs(gl) < 5e19 && std::fabs(gh) < 5e19;
}

// Does DP change sign between lo and hi, and where is its root (*xe) then.
template <class R>
bool ExtremumIn(const R& r, const double& lo, const double& hi, double* xe) {
    const double dl = r.DP(lo);
    const double dh = r.DP(hi);
    *xe = 0.0;
    if (!SignsDiffer(dl, dh)) return false;
    *xe = SearchShared(DPOf<R>{r}, r.DPRoute(), lo, hi, dl, dh).x;
    return true;
}
// The same kept in memo (R: ErasedResiduals): a search of the same family
// and problem over the same bracket as the kept one takes its result
// (compared by their bits, a zero's sign too: the same bits, the same
// search); keep: a new search replaces the kept one.
template <class R>
__attribute__((noinline)) bool ExtremumKept(const R& r, Step1ExtremumMemo* memo, const bool& keep,
                                            const double& lo, const double& hi, double* xe) {
    const double key[7] = {r.a, r.v, r.VT, r.p, r.PT, r.J, r.A};
    const double bracket[2] = {lo, hi};
    const double kept[2] = {memo->lo, memo->hi};
    // (The bracket's ends differ first where anything does.)
    if (memo->valid && memo->lo == lo && memo->hi == hi && memo->family == r.ops &&
        std::memcmp(kept, bracket, sizeof bracket) == 0 && std::memcmp(memo->key, key, sizeof key) == 0) {
        *xe = memo->x;
        return memo->signChange;
    }
    const bool change = ExtremumIn(r, lo, hi, xe);
    if (keep) {
        memo->valid = true;
        memo->family = r.ops;
        memo->lo = lo;
        memo->hi = hi;
        std::memcpy(memo->key, key, sizeof key);
        memo->signChange = change;
        memo->x = *xe;
    }
    return change;
}

// See CalculateLimitsForStep1B2.
template <class R>
bool LimitsForStep1B2(const R& r, const double& timeLimit, double* lo, double* hi,
                      Step1ExtremumMemo* memo = nullptr) {
    double xe = 0.0;
    if (!(memo != nullptr ? ExtremumKept(r, memo, true, *lo, *hi, &xe) : ExtremumIn(r, *lo, *hi, &xe))) return false;
    double T = 0.0;
    if (r.PTexe(xe, &T) < 0.0 && T > timeLimit) {
        if (xe >= 0.0) {
            *hi = xe;
        } else {
            *lo = xe;
        }
        return true;
    }
    return false;
}

// Settles the inflection-point search of LimitsForStep1B3, which reads only
// whether DP's sign at the point found differs from its sign at lo: once the
// halvings' bracket (it holds the point they would return) is at most
// 1e-10 wide and DP has one sign at both its ends, far above DP's
// roundings, DP has it over the whole bracket (DP hardly changes there: DDP
// has its root inside). With lo's sign no second extremum lies beyond the
// inflection point; with the other sign the search ends only where DP has
// at most two roots (keepOther), the bracket and DP at its ends kept (other
// set). Asked again only until it has evaluated DP once.
template <class R>
struct SlopeKeepsSign {
    const R& r;
    const double dl;
    // |DP| clear of its roundings: 1e-8 of the squared time scale of the
    // problem (DP is a position per acceleration).
    const double floor;
    const bool keepOther;
    mutable bool tried, other;
    mutable double lo, hi, dlo, dhi;

    static bool Call(const void* o, const double& lo, const double& hi) {
        const SlopeKeepsSign& k = *static_cast<const SlopeKeepsSign*>(o);
        if (k.tried || !(std::fabs(hi - lo) <= 1e-10)) return false;
        k.tried = true;
        const double d1 = k.r.DP(lo);
        const double d2 = k.r.DP(hi);
        if (SignsDiffer(d1, d2) || !(std::fabs(d1) > k.floor) || !(std::fabs(d2) > k.floor)) return false;
        if (SignsDiffer(d1, k.dl)) {
            if (!k.keepOther) return false;
            k.other = true;
            k.lo = lo;
            k.hi = hi;
            k.dlo = d1;
            k.dhi = d2;
        }
        return true;
    }
};

// Ends an extremum search of LimitsForStep1B3 once its bracket is at most
// 1e-10 wide (P hardly changes over it: DP has its root inside): decided
// where P has one sign at both ends and exceeds the split's tolerance there
// by far more than its roundings (the value at the extremum, g, then does
// too); undecided otherwise.
template <class R>
struct PeakClear {
    const R& r;
    const double tolerance;  // the split's
    const double floor;      // P's roundings, far exceeded
    mutable bool decided;
    mutable double g;

    static bool Call(const void* o, const double& lo, const double& hi) {
        const PeakClear& k = *static_cast<const PeakClear*>(o);
        if (!(std::fabs(hi - lo) <= 1e-10)) return false;
        const double g1 = k.r.P(lo);
        const double g2 = k.r.P(hi);
        k.decided = !SignsDiffer(g1, g2) && std::fabs(g1) > k.tolerance + k.floor &&
                    std::fabs(g2) > k.tolerance + k.floor;
        k.g = g1;
        return true;
    }
};

// Two extrema, DP of the other sign than dl (at l) at xl and xh (xl on l's side,
// far above DP's roundings) and of dl's sign at h, with at most two roots
// of DP in [l, h]: true where P at both extrema (the one root of DP in
// [l, xl] and the one in [xh, h], which are those the searches on both
// sides of any inflection point between would find) has one sign and
// exceeds the tolerance clearly, so that the split keeps the whole interval
// for both root choices.
template <class R>
bool ExtremaLeaveTheIntervalWhole(const R& r, const double& l, const double& dl, const double& xl,
                                  const double& dxl, const double& xh, const double& dxh, const double& h,
                                  const double& dh, const double& tolerance, const double& floor) {
    const PeakClear<R> first{r, tolerance, floor, false, 0.0};
    Settle s1{&PeakClear<R>::Call, &first, false};
    SearchShared(DPOf<R>{r}, r.DPRoute(), l, xl, dl, dxl, &s1);
    if (!s1.settled || !first.decided) return false;
    const PeakClear<R> second{r, tolerance, floor, false, 0.0};
    Settle s2{&PeakClear<R>::Call, &second, false};
    SearchShared(DPOf<R>{r}, r.DPRoute(), xh, h, dxh, dh, &s2);
    return s2.settled && second.decided && !SignsDiffer(first.g, second.g);
}

// See CalculateLimitsForStep1B3 (R: NegLinPosTri or NegLinPosTrap); the
// split for both root choices from one set of searches. Values known at a
// search's ends are handed to it.
template <class R>
void LimitsForStep1B3(const R& r, Step1LimitsFunction limits, const double& V, Step1B3Limits* out) {
    const double &a = r.a, &v = r.v, &VT = r.VT, &J = r.J, &A = r.A;
    const double tolerance = 1e-4;

    double l = 0.0, h = 0.0;
    limits(A, a, v, VT, J, V, &l, &h);
    // [0]: rootChoice false, [1]: rootChoice true.
    double* lo = out->lo;
    double* hi = out->hi;
    lo[0] = lo[1] = l;
    hi[0] = hi[1] = h;
    double dl = 0.0, dh = 0.0;
    const double fl = r.PDP(l, &dl);
    const double fh = r.PDP(h, &dh);

    if (SignsDiffer(dl, dh)) {
        // One extremum.
        const double xe = SearchShared(DPOf<R>{r}, r.DPRoute(), l, h, dl, dh).x;
        const double g = r.P(xe);
        if (SignsDiffer(fl, g) || std::fabs(g) <= tolerance) hi[0] = xe;
        if (SignsDiffer(g, fh) || std::fabs(fh) <= tolerance) lo[1] = xe;
        return;
    }
    // DP keeping dl's sign over all of [l, h] (by its closed form, far from
    // its roundings) has no root there: no extremum, the interval stays
    // whole (without the searches for the inflection point).
    const int monotone = Step1NegLinMonotone(r.Extremum(), l, h, v, VT, a, A, J);
    if (monotone != 0 && (monotone < 0) == (dl < 0.0)) return;
    const double time = (std::fabs(a) + A) / J;
    const double W = std::fabs(v) + std::fabs(VT) + V;
    // P's roundings, far exceeded (see ExtremaLeaveTheIntervalWhole).
    const double floor = Step1PositionTolerance(r.p, r.PT, v, VT, V, time + std::sqrt(W / J));
    // DP has at most two roots here (NegLinPosTrap below A: A J^2 DP =
    // (A - x) q(x), q a quadratic; NegLinPosTri for x >= 0 and c > 0: the
    // roots solve 3 x^4 - (4k + c) x^2 + k^2 = 0). Where its closed form
    // shows the other sign than at l at a point m inside (for NegLinPosTrap
    // the vertex of q, where q is least), the extrema are the one root in
    // [l, m] and the one in [m, h], whatever inflection point the searches
    // would find: where they leave the interval whole, no search for it runs.
    // (The interval's ends may come in either order.)
    const bool trap = r.Extremum() == NegLinPosTrap;
    const double left = std::fmin(l, h), right = std::fmax(l, h);
    const bool twoSlopeRoots = trap ? right < A : (J * (VT - v) - 0.5 * a * a > 0.0 && left >= 0.0);
    if (twoSlopeRoots) {
        const double m = trap ? std::fmin(std::fmax(0.25 * A, left), right) : 0.5 * (l + h);
        const int sm = Step1NegLinSlopeSign(r.Extremum(), m, r.p, r.PT, v, VT, a, A, J);
        if (sm != 0 && (sm < 0) != (dl < 0.0)) {
            const double dm = r.DP(m);
            if (SignsDiffer(dm, dl) &&
                ExtremaLeaveTheIntervalWhole(r, l, dl, m, dm, m, dm, h, dh, tolerance, floor)) {
                return;
            }
        }
    }
    // An inflection point between two extrema: where the second derivative
    // changes sign and the first derivative has the other sign than at lo.
    const double ddl = r.DDP(l);
    const double ddh = r.DDP(h);
    double xi = 0.0, dxi = 0.0;
    bool twoExtrema = false;
    if (SignsDiffer(ddl, ddh)) {
        const double slopeFloor = 1e-8 * (time * time + W / J);
        const SlopeKeepsSign<R> keeps{r, dl, slopeFloor, twoSlopeRoots, false, false, 0.0, 0.0, 0.0, 0.0};
        Settle settle{&SlopeKeepsSign<R>::Call, &keeps, false};
        xi = SearchShared(DDPOf<R>{r}, r.DDPRoute(), l, h, ddl, ddh, &settle).x;
        if (settle.settled && keeps.other) {
            // Two extrema: where they leave the interval whole, the exact
            // searches are not needed; otherwise they run.
            if (ExtremaLeaveTheIntervalWhole(r, l, dl, keeps.lo, keeps.dlo, keeps.hi, keeps.dhi, h, dh, tolerance,
                                             floor)) {
                return;
            }
            xi = SearchShared(DDPOf<R>{r}, r.DDPRoute(), l, h, ddl, ddh).x;
        }
        if (!settle.settled || keeps.other) {
            dxi = r.DP(xi);
            twoExtrema = SignsDiffer(dxi, dl);
        }
    } else {
        // The second derivative may still change sign twice inside (the
        // NegLinPosTrap residual is a quartic in apeak1, its second derivative
        // a quadratic): its vertex, from three values, tells. The extrema lie
        // on both sides of the inflection point whose first derivative has
        // the other sign than at lo.
        const double m = 0.5 * (l + h);
        const double ddm = r.DDP(m);
        const double curvature = ddl - 2.0 * ddm + ddh;
        if (curvature != 0.0) {
            const double s = -(ddh - ddl) / (2.0 * curvature);
            const double xv = m + s * 0.5 * (h - l);
            const double ddv = (s > -1.0 && s < 1.0) ? r.DDP(xv) : 0.0;
            if (s > -1.0 && s < 1.0 && SignsDiffer(ddv, ddl)) {
                const double r1 = SearchShared(DDPOf<R>{r}, r.DDPRoute(), l, xv, ddl, ddv).x;
                const double r2 = SearchShared(DDPOf<R>{r}, r.DDPRoute(), xv, h, ddv, ddh).x;
                const double d1 = r.DP(r1);
                if (SignsDiffer(d1, dl)) {
                    xi = r1;
                    dxi = d1;
                    twoExtrema = true;
                } else {
                    const double d2 = r.DP(r2);
                    if (SignsDiffer(d2, dl)) {
                        xi = r2;
                        dxi = d2;
                        twoExtrema = true;
                    }
                }
            }
        }
    }
    if (twoExtrema) {
        const double x1 = SearchShared(DPOf<R>{r}, r.DPRoute(), l, xi, dl, dxi).x;
        const double x2 = SearchShared(DPOf<R>{r}, r.DPRoute(), xi, h, dxi, dh).x;
        const double g1 = r.P(x1);
        const double g2 = r.P(x2);
        if (SignsDiffer(g1, g2) || std::fabs(g1) <= tolerance) hi[0] = x1;
        if (SignsDiffer(g1, g2) && SignsDiffer(g2, fh)) {
            // Three roots: the one beyond the second extremum is where the
            // family first reaches the target (its minimum time); the gap
            // starts at the root between the extrema.
            lo[1] = x1;
            hi[1] = x2;
        } else {
            if (SignsDiffer(g1, g2) || std::fabs(g2) <= tolerance) lo[1] = x1;
        }
    }
}

// Calls visit with the NegLin family of shape 17 (NegLinPosTri) or of any
// other value (NegLinPosTrap) and its limits function.
template <class Visit>
auto WithNegLinResiduals(const int& shape, const double& a, const double& v, const double& VT, const double& p,
                         const double& PT, const double& J, const double& A, const Visit& visit) {
    if (shape == NegLinPosTri) {
        return visit(ShapeResiduals<step1::NegLinPosTri>{a, v, VT, p, PT, J, A},
                     GetLimitsFor_apeak1_______NegLinPosTri);
    }
    return visit(ShapeResiduals<step1::NegLinPosTrap>{a, v, VT, p, PT, J, A},
                 GetLimitsFor_apeak1______NegLinPosTrap);
}

struct Step1B3Given {
    const Step1B3Limits& split;
    Step1SearchMemo* memo;
};

// The search of P over [lo, hi]; a search of the same problem over the
// bracket of the last one (kept in memo) takes its root. Problem and bracket
// compare by their bits (a zero's sign too): the same bits, the same search.
template <class R>
__attribute__((noinline)) Found SearchPKept(const R& res, Step1SearchMemo* memo, double lo, double hi, double fl,
                                            double fh) {
    const double key[7] = {res.a, res.v, res.VT, res.p, res.PT, res.J, res.A};
    const double bracket[4] = {lo, hi, fl, fh};
    const double kept[4] = {memo->lo, memo->hi, memo->fl, memo->fh};
    // (The bracket's ends differ first where anything does.)
    if (memo->valid && memo->lo == lo && memo->hi == hi && std::memcmp(kept, bracket, sizeof bracket) == 0 &&
        std::memcmp(memo->key, key, sizeof key) == 0) {
        return Found{memo->x, memo->f, memo->known};
    }
    const Found found = res.SearchP(lo, hi, fl, fh);
    memo->valid = true;
    std::memcpy(memo->key, key, sizeof key);
    memo->lo = lo;
    memo->hi = hi;
    memo->fl = fl;
    memo->fh = fh;
    memo->x = found.x;
    memo->f = found.f;
    memo->known = found.known;
    return found;
}

// See ProfileRed. given: the NegLin shapes' interval split and the last
// search of P for this problem where the caller keeps them (or null).
template <class R>
double ProfileRedFor(const R& res, Step1LimitsFunction limits, const double& V, const bool& rootChoice,
                     const int& variant, const double& timeLimit, bool* failed, double* solution, int shape,
                     const Step1B3Given* given = nullptr, Step1SearchMemo* kept = nullptr,
                     Step1ExtremumMemo* extremum = nullptr) {
    const double &p = res.p, &PT = res.PT, &v = res.v, &VT = res.VT, &a = res.a, &A = res.A, &J = res.J;
    const POf<R> P{res};
    const DPOf<R> DP{res};
    double lo = 0.0, hi = 0.0;
    bool accepted = false;
    if (given != nullptr) {
        lo = given->split.lo[rootChoice ? 1 : 0];
        hi = given->split.hi[rootChoice ? 1 : 0];
    } else if (shape == NegLinPosTri || shape == NegLinPosTrap) {
        CalculateLimitsForStep1B3(shape, p, PT, v, V, VT, a, A, J, rootChoice, &lo, &hi);
    } else {
        limits(A, a, v, VT, J, V, &lo, &hi);
        if (variant == 1 && !rootChoice) {
            accepted = LimitsForStep1B2(res, timeLimit, &lo, &hi, extremum);
        }
    }

    // Bracket acquisition: the corrected interval, the widened one less 1e-8
    // at each end, the widened one; each first for a sign change, then for a
    // double root around an extremum of the residual.
    bool first = true, examined = false, shrunk = false, restored = false, stop = false;
    // A closed form may show the first pass's outcome (a sign change, and
    // none more over the widened interval) and the root: then the ends are
    // evaluated only where a later step reads them.
    Found quick{};
    const bool closedForm = res.QuickRoot(lo, hi, &quick);
    bool bracketed = closedForm;
    double fl = 0.0, fh = 0.0;
    bool endsKnown = false;  // fl and fh are the residuals at lo and hi
    for (int pass = 0; pass < 8 && !bracketed; ++pass) {
        if (!endsKnown) {
            fl = P(lo);
            fh = P(hi);
        }
        endsKnown = false;
        if (SignsDiffer(fl, fh)) {
            bracketed = true;
            if (first) {
                double wl = lo, wh = hi;
                TrajUnCorrectLimits(&wl, &wh);
                const double gl = P(wl);
                const double gh = P(wh);
                if (!SignsDiffer(gl, gh) && std::fabs(gl) <= 1e10 && std::fabs(gh) <= 1e10) {
                    const double dl = DP(wl);
                    const double dh = DP(wh);
                    if (SignsDiffer(dl, dh)) {
                        const double xe = SearchShared(DP, res.DPRoute(), wl, wh, dl, dh).x;
                        const double g = P(xe);
                        if (SignsDiffer(g, gl)) {
                            // Two roots in the widened interval.
                            lo = wl;
                            fl = gl;
                            hi = wh;
                            fh = gh;
                            ChooseRootPart(rootChoice, xe, g, &lo, &fl, &hi, &fh);
                        }
                    }
                }
            }
            break;
        }
        if (!examined) {
            // (The Step 1B2 narrowing keeps its search for tree 1C.)
            double xe = 0.0;
            if (extremum != nullptr ? ExtremumKept(res, extremum, false, lo, hi, &xe) : ExtremumIn(res, lo, hi, &xe)) {
                const double g = P(xe);
                if (SignsDiffer(g, fl)) {
                    ChooseRootPart(rootChoice, xe, g, &lo, &fl, &hi, &fh);
                    bracketed = true;
                    break;
                }
            }
            examined = true;
            endsKnown = true;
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
    double T = 0.0;
    double r = 0.0;
    if (bracketed) {
        Step1SearchMemo* const memo = (given != nullptr) ? given->memo : kept;
        const Found found = closedForm         ? quick
                            : (memo != nullptr) ? SearchPKept(res, memo, lo, hi, fl, fh)
                                                : res.SearchP(lo, hi, fl, fh);
        x = found.x;
        if (found.known) {
            T = res.Texe(x);
            r = found.f;
        } else {
            r = res.PTexe(x, &T);
        }
    } else {
        x = (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
        r = res.PTexe(x, &T);
    }
    const double xEnd = x;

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
        if (closedForm) {
            fl = P(lo);
            fh = P(hi);
        }
        x = BisectToPrecision(res.PFn(), lo, hi, fl, fh, &resolved);
        r = res.PTexe(x, &T);
    } else if (!bracketed && !(std::fabs(r) <= tolerance)) {
        // At an end where a phase vanishes under a square root the computed
        // end can miss the true one by a few roundings, with the root in
        // between: look for a sign change within 4096 ulps outside the end.
        const double outward = (xEnd == lo) ? -1.0 : 1.0;
        double step = std::fabs(std::nextafter(xEnd, xEnd + outward) - xEnd);
        for (int k = 0; k < 13; ++k, step *= 2.0) {
            const double xk = xEnd + outward * step;
            const double fk = P(xk);
            if (SignsDiffer(fk, r)) {
                x = BisectToPrecision(res.PFn(), xEnd, xk, r, fk, &resolved);
                r = res.PTexe(x, &T);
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

}  // namespace

double ABKMethodRed(Step1RootFunction f, const double& lo, const double& hi, const double& p, const double& PT,
                    const double& v, const double& VT, const double& a, const double& A, const double& J) {
#define TRAJGEN_TRY_SHAPE(S, Var, Suffix)                                                                    \
    if (f == P_Of_##Var##_Function##Suffix || f == DP_Of_##Var##_Function##Suffix) {                          \
        const ShapeResiduals<step1::S> r{a, v, VT, p, PT, J, A};                                            \
        if (f == P_Of_##Var##_Function##Suffix) {                                                             \
            return Search(POf<ShapeResiduals<step1::S>>{r}, r.PRoute(), lo, hi).x;                           \
        }                                                                                                    \
        return SearchShared(DPOf<ErasedResiduals>{Erase(r)}, r.DPRoute(), lo, hi).x;                        \
    }
    TRAJGEN_TRY_SHAPE(PosTrapNegTrap, t12, _____PosTrapNegTrap)
    TRAJGEN_TRY_SHAPE(PosTrapNegTri, apeak2, ______PosTrapNegTri)
    TRAJGEN_TRY_SHAPE(PosTriNegTrap, apeak1, ______PosTriNegTrap)
    TRAJGEN_TRY_SHAPE(PosTriNegTri, apeak1, _______PosTriNegTri)
    TRAJGEN_TRY_SHAPE(NegLinPosTri, apeak1, _______NegLinPosTri)
    TRAJGEN_TRY_SHAPE(NegLinPosTrap, apeak1, ______NegLinPosTrap)
#undef TRAJGEN_TRY_SHAPE
    return SearchShared(PointerFunction{f, a, v, VT, p, PT, J, A}, RouteOf(f), lo, hi).x;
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
    return WithResiduals(P, DP, Texe, a, v, VT, p, PT, J, A,
                         [&](const auto& r) { return LimitsForStep1B2(Erase(r), timeLimit, lo, hi); });
}

void CalculateLimitsForStep1B3(const int& shape, const double& p, const double& PT, const double& v,
                               const double& V, const double& VT, const double& a, const double& A,
                               const double& J, Step1B3Limits* split) {
    WithNegLinResiduals(shape, a, v, VT, p, PT, J, A, [&](const auto& r, Step1LimitsFunction limits) {
        LimitsForStep1B3(Erase(r), limits, V, split);
    });
}

void CalculateLimitsForStep1B3(const int& shape, const double& p, const double& PT, const double& v,
                               const double& V, const double& VT, const double& a, const double& A,
                               const double& J, const bool& rootChoice, double* lo, double* hi) {
    Step1B3Limits split;
    CalculateLimitsForStep1B3(shape, p, PT, v, V, VT, a, A, J, &split);
    *lo = split.lo[rootChoice ? 1 : 0];
    *hi = split.hi[rootChoice ? 1 : 0];
}

double ProfileRed(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, Step1RootFunction Texe,
                  const double& p, const double& PT, const double& v, const double& V, const double& VT,
                  const double& a, const double& A, const double& J, const bool& rootChoice, const int& variant,
                  const double& timeLimit, bool* failed, double* solution, int shape, Step1NegLinSearches* kept) {
    Step1SearchMemo* memo = nullptr;
    if (kept != nullptr && P == P_Of_apeak1_Function_______NegLinPosTri) memo = &kept->tri;
    if (kept != nullptr && P == P_Of_apeak1_Function______NegLinPosTrap) memo = &kept->trap;
    return WithResiduals(P, DP, Texe, a, v, VT, p, PT, J, A, [&](const auto& r) {
        // (Families given by their pointers alone share one table: none kept.)
        constexpr bool byPointers = std::is_same<std::decay_t<decltype(r)>, PointerResiduals>::value;
        Step1ExtremumMemo* const extremum = (kept != nullptr && !byPointers) ? &kept->extremum : nullptr;
        return ProfileRedFor(Erase(r), limits, V, rootChoice, variant, timeLimit, failed, solution, shape, nullptr,
                             memo, extremum);
    });
}

double PosTrapNegTrapProfileRed(const double& p, const double& PT, const double& v, const double& V, const double& VT,
                                const double& a, const double& A, const double& J, bool* failed, double* solution) {
    // ProfileRedFor's steps where the closed form gives the root and the
    // residual there passes its test.
    double lo = 0.0, hi = 0.0;
    GetLimitsFor_t12_____PosTrapNegTrap(A, a, v, VT, J, V, &lo, &hi);
    const ShapeResiduals<step1::PosTrapNegTrap> r{a, v, VT, p, PT, J, A};
    Found found{};
    double T = 0.0;
    if (PosTrapNegTrapRoot(r, lo, hi, &found, &T)) {
        const double W = std::fabs(v) + std::fabs(VT) + V;
        const double tolerance = Step1PositionTolerance(p, PT, v, VT, V, std::fabs(T) + std::sqrt(W / J));
        if (std::fabs(found.f) <= tolerance) {
            *failed = false;
            if (solution != nullptr) *solution = found.x;
            return T;
        }
    }
    return ProfileRed(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                      GetLimitsFor_t12_____PosTrapNegTrap, Texe_Of_t12_Function_____PosTrapNegTrap, p, PT, v, V, VT, a,
                      A, J, false, 0, 0.0, failed, solution, NoProfile);
}

bool ValidSolutionDecision(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, const double& a,
                           const double& A, const double& v, const double& V, const double& VT, const double& p,
                           const double& PT, const double& J) {
    double lo = 0.0, hi = 0.0;
    limits(A, a, v, VT, J, V, &lo, &hi);
    return WithResiduals(P, DP, nullptr, a, v, VT, p, PT, J, A,
                         [&](const auto& r) { return HasSolutionIn(Erase(r), lo, hi); });
}

bool ValidSolutionDecisionForStep1B3(const int& shape, const double& a, const double& A, const double& v,
                                     const double& V, const double& VT, const double& p, const double& PT,
                                     const double& J) {
    Step1B3Limits split;
    CalculateLimitsForStep1B3(shape, p, PT, v, V, VT, a, A, J, &split);
    return ValidSolutionDecisionForStep1B3(shape, split, a, A, v, V, VT, p, PT, J);
}

bool ValidSolutionDecisionForStep1B3(const int& shape, const Step1B3Limits& split, const double& a,
                                     const double& A, const double& v, const double& V, const double& VT,
                                     const double& p, const double& PT, const double& J) {
    (void)V;
    return WithNegLinResiduals(shape, a, v, VT, p, PT, J, A, [&](const auto& r, Step1LimitsFunction) {
        return HasSolutionIn(Erase(r), split.lo[1], split.hi[1]);
    });
}

double ProfileRedForStep1B3(const int& shape, const Step1B3Limits& split, const double& p, const double& PT,
                            const double& v, const double& V, const double& VT, const double& a, const double& A,
                            const double& J, const bool& rootChoice, bool* failed, double* solution,
                            Step1SearchMemo* memo) {
    const int variant = 2;
    const double timeLimit = 0.0;
    const Step1B3Given given{split, memo};
    return WithNegLinResiduals(shape, a, v, VT, p, PT, J, A, [&](const auto& r, Step1LimitsFunction limits) {
        return ProfileRedFor(Erase(r), limits, V, rootChoice, variant, timeLimit, failed, solution,
                             (shape == NegLinPosTri) ? NegLinPosTri : NegLinPosTrap, &given);
    });
}

}  // namespace TrajGenMath
