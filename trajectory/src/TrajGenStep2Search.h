#pragma once
// Root search of the Step 2 profile solvers: a bracket search around the
// shape's interval plus Anderson-Bjoerck regula falsi (see ABKMethodBlue).
// A template, so that a solver's residual is evaluated inline instead of
// through a function pointer. Internal to the library.
#include <cmath>

#include "TrajGenStep1Moves.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {
namespace step2 {

// Signs as the root finders count them: >= 0 and NaN are positive.
inline bool RootSignsDiffer(const double& x, const double& y) { return (x < 0.0) != (y < 0.0); }

// Steps of the polish on the residual are accepted from this size down: the
// width the search narrows its bracket to, or a few units in the last place
// of the root where those are larger.
inline double PolishTolerance(const double& x) { return 1e-12 + 2e-15 * std::fabs(x); }

// Root of a residual that is a polynomial of degree N (2 or 4) in the free
// variable, between xl and xh where it changes sign. The residual gives the
// coefficients of its expansion around xl in closed form, F.TaylorAt(xl, g)
// with F(xl + u) = g[0] + g[1] u + ... + g[N] u^N up to roundings, so no
// value is needed to know the polynomial. With the residual's values at the
// ends (ends = {F(xl), F(xh)}) g[0] is F(xl); without them the polynomial's
// values at the ends stand in where they are clear of the roundings
// (F.Roundings()). Its root (in closed form for N = 2, by Newton steps kept
// inside the bracket for N = 4) is polished by at most three Newton steps on
// the residual: one or two evaluations where the search takes about ten.
// False where the polynomial may have several roots in the bracket (the
// search decides which one), where it disagrees with the residual's sign at
// xh or its ends' signs are not clear, and where the polish leaves the
// bracket or does not settle.
template <int N, class Residual>
bool TaylorRoot(const Residual& F, const double& xl, const double& xh, const double* ends, double* root) {
    static_assert(N == 2 || N == 4, "polynomials of degree 2 or 4");
    const double width = xh - xl;
    if (!(width > 1e-9)) return false;
    double g[N + 1];
    F.TaylorAt(xl, g);
    if (ends != nullptr) g[0] = ends[0];
    // Slope of the polynomial at xl + u.
    const auto slopeAt = [&g](const double& u) {
        double s = N * g[N];
        for (int k = N - 1; k >= 1; --k) s = s * u + k * g[k];
        return s;
    };
    // In s = u / width on [0, 1]: q(s) = e[0] + e[1] s + ... + e[N] s^N.
    double e[N + 1];
    e[0] = g[0];
    double power = 1.0;
    for (int k = 1; k <= N; ++k) {
        power *= width;
        e[k] = g[k] * power;
    }
    double qh = e[N];
    for (int k = N - 1; k >= 0; --k) qh += e[k];
    if (ends != nullptr) {
        if (RootSignsDiffer(qh, ends[1])) return false;
    } else {
        const double r = F.Roundings();
        if (!(std::fabs(e[0]) > r && std::fabs(qh) > r && RootSignsDiffer(e[0], qh))) return false;
    }

    double u = 0.0;
    if constexpr (N == 2) {
        // e2 s^2 + e1 s + e0 by the cancellation-free formula; with a sign
        // change at the ends exactly one root lies in [0, 1].
        const double disc = e[1] * e[1] - 4.0 * e[2] * e[0];
        if (!(disc >= 0.0)) return false;
        const double t = -0.5 * (e[1] + std::copysign(std::sqrt(disc), e[1]));
        const double s1 = (e[2] != 0.0) ? t / e[2] : -e[0] / e[1];
        const double s2 = (t != 0.0) ? e[0] / t : s1;
        const bool in1 = s1 >= 0.0 && s1 <= 1.0;
        const bool in2 = s2 >= 0.0 && s2 <= 1.0;
        if (in1 == in2 && s1 != s2) return false;
        u = (in1 ? s1 : s2) * width;
    } else {
        // A quartic can have three roots where the ends differ in sign. Its
        // coefficients in the Bernstein basis of [0, 1] change sign at least
        // as often as it has roots there: one change, one root.
        const double b1 = e[0] + e[1] / 4.0;
        const double b2 = e[0] + e[1] / 2.0 + e[2] / 6.0;
        const double b3 = e[0] + 3.0 * e[1] / 4.0 + e[2] / 2.0 + e[3] / 4.0;
        const int changes = RootSignsDiffer(e[0], b1) + RootSignsDiffer(b1, b2) + RootSignsDiffer(b2, b3) +
                            RootSignsDiffer(b3, qh);
        if (changes != 1) return false;
        const auto q = [&e](const double& s, double* value, double* slope) {
            double p = e[4], dp = 0.0;
            for (int k = 3; k >= 0; --k) {
                dp = dp * s + p;
                p = p * s + e[k];
            }
            *value = p;
            *slope = dp;
        };
        // Newton steps on q from the regula falsi point of the quarter of
        // [0, 1] where q changes sign; the bracket [lo, hi] shrinks with every
        // value of q.
        const bool loNegative = e[0] < 0.0;
        double lo = 0.0, hi = 1.0, qLo = e[0], qHi = qh;
        for (int k = 1; k < 4; ++k) {
            const double s = 0.25 * k;
            double p = 0.0, dp = 0.0;
            q(s, &p, &dp);
            if ((p < 0.0) == loNegative) {
                lo = s;
                qLo = p;
            } else {
                hi = s;
                qHi = p;
                break;
            }
        }
        double s = lo - qLo * (hi - lo) / (qHi - qLo);
        if (!(s > lo && s < hi)) s = 0.5 * (lo + hi);
        // Done when a step is well below what the polish accepts, or when
        // Newton steps stop shrinking (roundings).
        const double tol = 0.1 * PolishTolerance(xl + s * width) / width;
        double lastMoved = hi - lo;
        for (int it = 0; it < 12; ++it) {
            double p = 0.0, dp = 0.0;
            q(s, &p, &dp);
            if (p == 0.0) break;
            if ((p < 0.0) == loNegative) {
                lo = s;
            } else {
                hi = s;
            }
            double next = s - p / dp;
            // A step within the roundings has converged, also where it would
            // end on (or just beyond) the end of the bracket that s has become
            // (a halving there would only move away from the root).
            if (std::fabs(next - s) <= tol) {
                if (next > lo && next < hi) s = next;
                break;
            }
            const bool newton = next > lo && next < hi;
            if (!newton) next = 0.5 * (lo + hi);
            const double moved = std::fabs(next - s);
            s = next;
            if (moved <= tol || (newton && moved > 0.25 * lastMoved && moved < 1e-6)) break;
            lastMoved = moved;
        }
        u = s * width;
    }
    // Polish on the residual itself; the polynomial's slope is good enough
    // for steps of the size of its roundings.
    double x = xl + u;
    for (int it = 0; it < 3; ++it) {
        const double fx = F(x);
        if (fx == 0.0) {
            *root = x;
            return true;
        }
        const double step = fx / slopeAt(x - xl);
        const double next = x - step;
        if (!(next >= xl && next <= xh)) return false;
        if (std::fabs(step) <= PolishTolerance(next)) {
            *root = next;
            return true;
        }
        x = next;
    }
    return false;
}

// Marks a residual whose exact slope comes with its value at little extra
// cost, F.ValueAndSlope(x, &f, &slope), that tells where it has one root
// only, F.RisesOn(lo, hi), and that has a closed form of its variation that
// costs a fraction of an evaluation, F.Variation(x, &m, &slope): F(x) =
// F.Base() + m(x) up to roundings.
constexpr int kExactSlope = -1;

// Root of such a residual between xl and xh where it changes sign (values
// ends = {F(xl), F(xh)}; without them F.Base() + m(x) stands in for F where
// it is clear of the roundings F.Roundings() at both ends, and the search
// gives up otherwise). Newton steps on F(xl) + m(x) - m(xl) from the regula falsi point,
// halving the bracket where a step would leave it, find the root up to the
// closed form's roundings; Newton steps on the residual itself from there
// (usually one) end when a step is within PolishTolerance (about the width
// the bracket search narrows to). Where the closed form disagrees with the
// residual's sign at xh, the steps on the residual start from the regula
// falsi point: about five evaluations where the bracket search takes about
// eight. False when they do not settle (a double zero at a shape border,
// where the convergence is only linear); the bracket search takes over.
template <class Residual>
bool NewtonRoot(const Residual& F, const double& xl, const double& xh, const double* ends, double* root) {
    const bool rising = xh > xl;
    double lo = rising ? xl : xh, hi = rising ? xh : xl;
    double mLo = 0.0, mHi = 0.0, slope = 0.0;
    F.Variation(lo, &mLo, &slope);
    F.Variation(hi, &mHi, &slope);
    double fLo, fHi, base;
    bool model;
    if (ends != nullptr) {
        fLo = rising ? ends[0] : ends[1];
        fHi = rising ? ends[1] : ends[0];
        base = fLo - mLo;
        model = !RootSignsDiffer(base + mHi, fHi);
    } else {
        base = F.Base();
        fLo = base + mLo;
        fHi = base + mHi;
        const double r = F.Roundings();
        if (!(std::fabs(fLo) > r && std::fabs(fHi) > r && RootSignsDiffer(fLo, fHi))) return false;
        model = true;
    }
    const bool loNegative = fLo < 0.0;
    double x = lo - fLo * (hi - lo) / (fHi - fLo);
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    if (model) {
        // Done when a step is well below what the polish accepts, or when
        // Newton steps stop shrinking (roundings).
        const double tol = 0.1 * PolishTolerance(x);
        double a = lo, b = hi, lastMoved = hi - lo;
        for (int it = 0; it < 12; ++it) {
            double m = 0.0;
            F.Variation(x, &m, &slope);
            const double value = base + m;
            if (value == 0.0) break;
            if ((value < 0.0) == loNegative) {
                a = x;
            } else {
                b = x;
            }
            double next = x - value / slope;
            // A step within the roundings has converged, also where it would
            // end on (or just beyond) the end of the bracket that x has become
            // (a halving there would only move away from the root).
            if (std::fabs(next - x) <= tol) {
                if (next > a && next < b) x = next;
                break;
            }
            const bool newton = next > a && next < b;
            if (!newton) next = 0.5 * (a + b);
            const double moved = std::fabs(next - x);
            x = next;
            if (moved <= tol || (newton && moved > 0.25 * lastMoved && moved < 1e-6 * (hi - lo))) break;
            lastMoved = moved;
        }
    }
    for (int it = 0; it < 12; ++it) {
        double fx = 0.0;
        F.ValueAndSlope(x, &fx, &slope);
        if (fx == 0.0) {
            *root = x;
            return true;
        }
        if ((fx < 0.0) == loNegative) {
            lo = x;
        } else {
            hi = x;
        }
        // A step below the tolerance may end on the bracket's end that x
        // has just become.
        const double next = x - fx / slope;
        if (next >= lo && next <= hi && std::fabs(next - x) <= PolishTolerance(next)) {
            *root = next;
            return true;
        }
        x = (next > lo && next < hi) ? next : 0.5 * (lo + hi);
    }
    return false;
}

// limits(&lo, &hi) writes the search interval of the free variable, F(x) is
// the shape's residual. Returns one value of x (without a sign change the
// candidate with the smallest |F|). A residual known to be a polynomial of
// degree Degree (2 or 4; 0: none) is solved by TaylorRoot in the
// interval the limits give when it changes sign there, one with an exact slope
// (Degree kExactSlope) by NewtonRoot where it rises on all of it; the search
// takes over where that fails.
template <int Degree = 0, class Limits, class Residual>
double RootSearch(const Limits& limits, const Residual& F) {
    double lo = 0.0;
    double hi = 0.0;
    limits(&lo, &hi);
    // The closed forms' values at the ends, where they are clear of the
    // roundings, save the residual's.
    if constexpr (Degree > 0) {
        double root = 0.0;
        if (TaylorRoot<Degree>(F, lo, hi, nullptr, &root)) return root;
    } else if constexpr (Degree == kExactSlope) {
        double root = 0.0;
        if (hi > lo && F.RisesOn(lo, hi) && NewtonRoot(F, lo, hi, nullptr, &root)) return root;
    }
    const double lo0 = lo;
    const double hi0 = hi;
    double fl = 0.0, fh = 0.0, fl0 = 0.0, fh0 = 0.0;
    // The points fl and fh belong to (an end that has moved outward is only
    // evaluated in the next pass).
    double xl = lo, xh = hi;
    bool first = true;
    bool widened = false;
    bool lowDue = true;
    bool highDue = true;
    int k = 0;

    // A root exactly at an end: step outward while |f| stays below 1e-14
    // and f does not grow. dir is -1 for the low end, +1 for the high end.
    auto rootAtEnd = [&](double end, double fEnd, int dir) -> double {
        double x = end;
        double fx = fEnd;
        if (first) {
            double wl = lo, wh = hi;
            TrajUnCorrectLimits(&wl, &wh);
            const double w = (dir < 0) ? wl : wh;
            const double fw = F(w);
            if (std::fabs(fw) >= 1e-14 || fw > fx) return x;
            x = w;
            fx = fw;
        } else if (!widened) {
            return end;
        }
        const double further = x + dir * 1e-8;
        const double ff = F(further);
        if (std::fabs(ff) >= 1e-14 || ff > fx) return x;
        return further;
    };

    while (k <= 11) {
        if (lowDue) {
            fl = F(lo);
            xl = lo;
            if (first) fl0 = fl;
            if (std::fabs(fl) < 1e-14) return rootAtEnd(lo, fl, -1);
        }
        if (highDue) {
            fh = F(hi);
            xh = hi;
            if (first) fh0 = fh;
            if (std::fabs(fh) < 1e-14) return rootAtEnd(hi, fh, +1);
        }
        if (RootSignsDiffer(fl, fh)) {
            if constexpr (Degree > 0) {
                double root = 0.0;
                const double ends[2] = {fl, fh};
                if (first && TaylorRoot<Degree>(F, xl, xh, ends, &root)) return root;
            } else if constexpr (Degree == kExactSlope) {
                double root = 0.0;
                const double ends[2] = {fl, fh};
                if (first && F.RisesOn(std::fmin(xl, xh), std::fmax(xl, xh)) && NewtonRoot(F, xl, xh, ends, &root))
                    return root;
            }
            // Anderson-Bjoerck regula falsi on [lo, hi].
            double bl = xl, bh = xh;
            double gl = fl, gh = fh;
            bool toggle = true;
            double history[4] = {0.0, 0.0, 0.0, 0.0};
            int historyIndex = 0;
            for (int step = 0; step < 100; ++step) {
                double d = bh - bl;
                if (d == 0.0) d = 1e-50;
                double s = (gh - gl) / d;
                if (s == 0.0) {
                    s = toggle ? 1e-50 : -1e-50;
                    toggle = !toggle;
                }
                const double x = bh - gh / s;
                const double fx = F(x);
                if (fx == 0.0) return x;
                if (gh * fx < 0.0) {
                    if (x == bl) {
                        const double width = std::fabs(bh - bl);
                        if (width == history[historyIndex]) return (bh + bl) * 0.5;
                        history[historyIndex] = width;
                        historyIndex = (historyIndex + 1) % 4;
                    }
                    bl = bh;
                    gl = gh;
                } else {
                    double m = 1.0 - fx / Step1GuardedDivisor(gh);
                    if (m <= 0.0) m = 0.5;
                    gl = gl * m;
                }
                bh = x;
                gh = fx;
                if (std::fabs(bh - bl) <= 1e-12) break;
            }
            return (std::fabs(gh) < std::fabs(gl)) ? bh : bl;
        }
        if (first) {
            TrajUnCorrectLimits(&lo, &hi);
            if (hi > lo + 2e-8) {
                if (std::fabs(fl) < std::fabs(fh)) {
                    lo += 1e-8;
                } else {
                    hi -= 1e-8;
                }
            }
            widened = true;
            lowDue = true;
            highDue = true;
            k += 1;
        } else {
            const int n = (k <= 2) ? k : k * k;
            const double step = (n + 1) * 1e-8;
            if (std::fabs(fh) <= std::fabs(fl)) {
                hi += step;
                highDue = true;
                lowDue = false;
            } else {
                lo -= step;
                lowDue = true;
                highDue = false;
            }
            widened = false;
            k += 2;
        }
        first = false;
    }
    // No bracket: the candidate with the smallest |f|, ties in this order.
    double best = xl;
    double fbest = std::fabs(fl);
    if (std::fabs(fh) < fbest) {
        best = xh;
        fbest = std::fabs(fh);
    }
    if (std::fabs(fl0) < fbest) {
        best = lo0;
        fbest = std::fabs(fl0);
    }
    if (std::fabs(fh0) < fbest) {
        best = hi0;
    }
    return best;
}

}  // namespace step2
}  // namespace TrajGenMath
