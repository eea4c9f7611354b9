#pragma once
// Independent reference of reachable times for the tests: the final states
// reachable at exactly T with the target velocity and zero acceleration form
// an interval of positions (the dynamics are linear and the limits convex, so
// a mix of two admissible jerk signals is admissible). Any two admissible
// profiles that end at T in (VT, 0) on both sides of PT therefore prove that
// T can be met. The profiles tried are the fastest change of velocity to a
// cruise velocity, the cruise, and the fastest change to VT (over a grid of
// cruise velocities), and the three-ramp profiles that turn the acceleration
// once against the motion (both signs); all are integrated exactly and
// checked against the limits. The extreme positions at T come from the
// jerk patterns +J -J +J (greatest) and -J +J -J (least), with holds at
// +-A and cruises at +-V where the limits bind; these are solved for the
// exact duration T (a grid of cruise velocities only comes near them, so
// the reference missed the times just above a minimum time).
#include "JerkIntegrator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace testref {

using Phases = std::vector<Phase>;

struct Dof {
    double p, v, a, V, A, J, PT, VT;
};

inline std::string Describe(const Dof& d) {
    char text[320];
    std::snprintf(text, sizeof(text), "p %.17g v %.17g a %.17g V %.17g A %.17g J %.17g PT %.17g VT %.17g", d.p, d.v,
                  d.a, d.V, d.A, d.J, d.PT, d.VT);
    return text;
}

// Fastest change from (v0, a0) to velocity vc with zero acceleration.
inline Phases FastestChange(long double v0, long double a0, long double vc, long double J, long double A) {
    const long double vz = v0 + a0 * std::fabs(a0) / (2 * J);  // after ramping a0 to zero
    const long double s = (vc >= vz) ? 1 : -1;
    const long double a = s * a0, dv = s * (vc - v0);
    long double peak2 = (2 * J * dv + a * a) / 2;
    if (peak2 < 0) peak2 = 0;
    long double peak = std::sqrt(peak2);
    if (peak < a) peak = a;  // vc at the end of the bare ramp
    if (peak <= A) return {{s * J, (peak - a) / J}, {-s * J, peak / J}};
    const long double hold = (dv - (A * A - a * a) / (2 * J) - A * A / (2 * J)) / A;
    return {{s * J, (A - a) / J}, {0, hold < 0 ? 0 : hold}, {-s * J, A / J}};
}

// True when the profile keeps |v| <= V and |a| <= A (with rounding room).
inline bool Admissible(State s, const Phases& phases, long double V, long double A) {
    const long double vTol = 1e-12L * V, aTol = 1e-12L * A;
    for (const Phase& ph : phases) {
        if (ph.t < 0) return false;
        const State e = testref::integrate(s, ph.j, ph.t);
        if (std::fabs(e.a) > A + aTol || std::fabs(e.v) > V + vTol) return false;
        if (ph.j != 0) {
            const long double tz = -s.a / ph.j;  // velocity extremum inside the phase
            if (tz > 0 && tz < ph.t && std::fabs(testref::integrate(s, ph.j, tz).v) > V + vTol) return false;
        }
        s = e;
    }
    return true;
}

struct Range {
    long double lo = INFINITY, hi = -INFINITY;
    void Add(long double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
};

// Three ramps with jerk -sJ to x, +sJ to the peak (held at sA if beyond),
// -sJ to zero, ending at VT: the profiles that turn the acceleration once.
inline Phases ThreeRamps(const Dof& d, long double s, long double x) {
    const long double J = d.J, A = d.A, a = s * d.a, dv = s * ((long double)d.VT - d.v);
    // Velocity gained: (a^2 - x^2)/2J down to x, (y^2 - x^2)/2J up to y, y^2/2J to zero.
    const long double y2 = (2 * J * dv - a * a + 2 * x * x) / 2;
    if (y2 < 0) return {};
    const long double y = std::sqrt(y2);
    if (y < x) return {};
    if (y <= A) return {{-s * J, (a - x) / J}, {s * J, (y - x) / J}, {-s * J, y / J}};
    const long double hold = (dv - (a * a - x * x) / (2 * J) - (A * A - x * x) / (2 * J) - A * A / (2 * J)) / A;
    return {{-s * J, (a - x) / J}, {s * J, (A - x) / J}, {0, hold}, {-s * J, A / J}};
}

// Every crossing of zero of f over [lo, hi]: a grid of `grid` steps, where
// f turns between grid points also its extremum there (two crossings close
// to it, near a minimum time, fall into one step), and the edges of the
// domain where f is defined; then bisection. found(x) for a point at each
// crossing.
template <typename F, typename G>
void Crossings(F f, long double lo, long double hi, int grid, G found) {
    auto Bisect = [&](long double l, long double fl, long double h, long double fh) {
        if (!std::isfinite(fl) || !std::isfinite(fh) || (fl <= 0) == (fh <= 0)) return;
        for (int it = 0; it < 200; ++it) {
            const long double m = 0.5L * (l + h);
            if (m == l || m == h) break;
            const long double fm = f(m);
            if (!std::isfinite(fm)) break;
            if ((fm <= 0) == (fl <= 0)) {
                l = m;
                fl = fm;
            } else {
                h = m;
            }
        }
        found(l);
        found(h);
    };
    auto X = [&](int k) { return lo + (hi - lo) * k / grid; };
    long double fPrev = NAN, f0 = f(lo);
    for (int k = 1; k <= grid; ++k) {
        const long double f1 = f(X(k));
        Bisect(X(k - 1), f0, X(k), f1);
        // f defined on one side only (a square root's argument turns
        // negative): the edge of its domain, where a crossing may lie close.
        if (std::isfinite(f0) != std::isfinite(f1)) {
            long double in = std::isfinite(f0) ? X(k - 1) : X(k), out = std::isfinite(f0) ? X(k) : X(k - 1);
            const long double fin = std::isfinite(f0) ? f0 : f1;
            for (int it = 0; it < 200; ++it) {
                const long double m = 0.5L * (in + out);
                if (m == in || m == out) break;
                (std::isfinite(f(m)) ? in : out) = m;
            }
            Bisect(in, f(in), std::isfinite(f0) ? X(k - 1) : X(k), fin);
        }
        // f turned at X(k - 1): golden-section search of its extremum over
        // the two steps around it.
        if (std::isfinite(fPrev) && std::isfinite(f0) && std::isfinite(f1) && (f0 - fPrev) * (f1 - f0) < 0) {
            const long double up = (f1 > f0) ? 1 : -1;  // a minimum: +1
            long double l = X(k - 2), h = X(k);
            const long double g = 0.6180339887498948482L;
            for (int it = 0; it < 40; ++it) {
                const long double m1 = h - g * (h - l), m2 = l + g * (h - l);
                if (up * f(m1) < up * f(m2)) {
                    h = m2;
                } else {
                    l = m1;
                }
            }
            const long double m = 0.5L * (l + h), fm = f(m);
            Bisect(X(k - 2), fPrev, m, fm);
            Bisect(m, fm, X(k), f1);
        }
        fPrev = f0;
        f0 = f1;
    }
}

// Jerk sJ from a to x1, a hold h1 there, -sJ to x2, a hold h2, sJ to zero:
// the patterns of the extreme positions (s = 1 greatest, s = -1 least).
inline Phases Pulses(const Dof& d, long double s, long double x1, long double h1, long double x2, long double h2) {
    const long double J = d.J;
    return {{s * J, s * (x1 - d.a) / J}, {0, h1}, {-s * J, s * (x1 - x2) / J}, {0, h2}, {s * J, -s * x2 / J}};
}

// Offers `take` the extreme-position profiles that last exactly T: no hold,
// a hold at sA, a hold at -sA, or both, for s = +-1.
template <typename Take>
void ExtremeProfiles(const Dof& d, long double T, int grid, Take take) {
    const long double J = d.J, A = d.A, a = d.a, dv = (long double)d.VT - d.v;
    for (long double s : {1.0L, -1.0L}) {
        // The velocity change fixes x2 (s x2 <= 0) from x1 and h1.
        auto X2 = [&](long double x1, long double h1) {
            const long double q = x1 * x1 - a * a / 2 - s * J * (dv - x1 * h1);
            return (q < 0) ? (long double)NAN : -s * std::sqrt(q);
        };
        // The duration less T, continuous through phases of negative length
        // (taken for none when a rounding short of zero), so that roots at a
        // phase's end are seen.
        auto Over = [&](long double x1, long double h1, long double x2, long double h2) {
            return (s * (x1 - a) + s * (x1 - x2) - s * x2) / J + h1 + h2 - T;
        };
        Crossings([&](long double x1) { return Over(x1, 0, X2(x1, 0), 0); }, a, s * A, grid,
                  [&](long double x1) { take(Pulses(d, s, x1, 0, X2(x1, 0), 0)); });
        Crossings([&](long double h1) { return Over(s * A, h1, X2(s * A, h1), 0); }, 0, T, grid,
                  [&](long double h1) { take(Pulses(d, s, s * A, h1, X2(s * A, h1), 0)); });
        // A hold at x2 = -sA takes up the velocity change.
        auto H2 = [&](long double x1) { return (s * (2 * x1 * x1 - a * a - 2 * A * A) / (2 * J) - dv) / (s * A); };
        Crossings([&](long double x1) { return Over(x1, 0, -s * A, H2(x1)); }, a, s * A, grid,
                  [&](long double x1) { take(Pulses(d, s, x1, 0, -s * A, H2(x1))); });
        const long double rest = T - testref::totalTime(Pulses(d, s, s * A, 0, -s * A, 0));
        const long double diff = (dv + s * a * a / (2 * J)) / (s * A);  // h1 - h2
        take(Pulses(d, s, s * A, (rest + diff) / 2, -s * A, (rest - diff) / 2));
    }
}

// Positions at T of the reference profiles that end in (VT, 0) at T.
inline Range ReachedAt(const Dof& d, long double T) {
    Range r;
    const State s0{d.p, d.v, d.a};
    auto Try = [&](const Phases& phases) {
        if (phases.empty() || !Admissible(s0, phases, d.V, d.A)) return;
        const State e = testref::integrate(s0, phases);
        if (std::fabs(e.v - d.VT) > 1e-9L * (d.V + std::fabs(d.VT)) || std::fabs(e.a) > 1e-9L * d.A) return;
        r.Add(e.p);
    };
    const int grid = 400;
    for (int k = 0; k <= grid; ++k) {
        const long double vc = -(long double)d.V + 2.0L * d.V * k / grid;
        Phases first = FastestChange(d.v, d.a, vc, d.J, d.A);
        const Phases second = FastestChange(vc, 0, d.VT, d.J, d.A);
        const long double cruise = T - testref::totalTime(first) - testref::totalTime(second);
        if (cruise < 0) continue;
        first.push_back({0, cruise});
        first.insert(first.end(), second.begin(), second.end());
        Try(first);
    }
    for (long double s : {1.0L, -1.0L}) {
        // The duration over x in [-A, s a]: bisect every crossing of T.
        const long double top = s * d.a, bottom = -(long double)d.A;
        if (top < bottom) continue;
        auto Duration = [&](long double x) {
            const Phases ph = ThreeRamps(d, s, x);
            return ph.empty() ? (long double)NAN : testref::totalTime(ph) - T;
        };
        long double x0 = top, f0 = Duration(x0);
        for (int k = 1; k <= grid; ++k) {
            const long double x1 = top - (top - bottom) * k / grid, f1 = Duration(x1);
            if (std::isfinite(f0) && std::isfinite(f1) && (f0 <= 0) != (f1 <= 0)) {
                long double lo = x0, hi = x1, flo = f0;
                for (int it = 0; it < 200 && lo != hi; ++it) {
                    const long double m = 0.5L * (lo + hi), fm = Duration(m);
                    if (!std::isfinite(fm)) break;
                    if ((fm <= 0) == (flo <= 0)) {
                        lo = m;
                        flo = fm;
                    } else {
                        hi = m;
                    }
                }
                Try(ThreeRamps(d, s, lo));
            }
            x0 = x1;
            f0 = f1;
        }
    }
    // The extreme profiles cost the most: solved only where the others do
    // not already show PT reachable with room (the callers ask for less).
    const long double room = 1e-6L * (std::fabs(d.p) + std::fabs(d.PT) + (std::fabs(d.v) + std::fabs(d.VT) + d.V) * T);
    if (r.lo <= d.PT - room && d.PT + room <= r.hi) return r;
    ExtremeProfiles(d, T, 50, [&](Phases phases) {
        for (Phase& ph : phases) {
            if (ph.t < 0 && ph.t >= -1e-12L * T) ph.t = 0;
        }
        if (std::fabs(testref::totalTime(phases) - T) <= 1e-12L * T) Try(phases);
    });
    return r;
}

}  // namespace testref
