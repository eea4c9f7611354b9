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

// limits(&lo, &hi) writes the search interval of the free variable, F(x) is
// the shape's residual. Returns one value of x (without a sign change the
// candidate with the smallest |F|).
template <class Limits, class Residual>
double RootSearch(const Limits& limits, const Residual& F) {
    double lo = 0.0;
    double hi = 0.0;
    limits(&lo, &hi);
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
