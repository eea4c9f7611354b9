// Rest-to-rest motions of one DOF in closed form. From rest to rest the
// profiles are symmetric: a pulse up to the peak velocity, perhaps a cruise,
// and the same pulse down. With the distance D, the ramp time dA = A/J of a
// full ramp and the velocity A dA of a triangular pulse to A:
// - two triangular pulses of peak x, no cruise: D = 2 x^3 / J^2;
// - two trapezoidal pulses of length ta each, no cruise: D = A (ta - dA) ta;
// - pulses up to V and a cruise at V: D = V ta + V (T - 2 ta);
// - synchronized, pulses of length ta and a cruise to end at T: D =
//   vc (T - ta), with vc = x^2/J for triangles of peak x = J ta / 2 and
//   vc = A (ta - dA) for trapezoids.
// The trees choose among the same shapes by comparing D with the distances
// where one shape passes into the next; near those borders the choice is
// theirs.
#include "TrajGenRestToRest.h"

#include <algorithm>
#include <cmath>

#include "TrajGenSegmentWriter.h"
#include "TrajGenStep2SolverFrame.h"

namespace TrajGenMath {

namespace {

// Relative width of the borders between shapes that the trees decide. Their
// predicates compare distances computed from the absolute positions, so the
// positions' size enters the width as well.
constexpr double kBorder = 1e-9;
constexpr double kPositionRounding = 1e-13;
// Minimum times below this (seconds) stay with tree 1A: there its root
// searches (1e-12 in the solved variable) are as close to the closed form as
// the times the caller compares.
constexpr double kShortest = 0.01;

bool OnBorder(const double& D, const double& border, const double& positions) {
    return std::fabs(D - border) <= kBorder * border + kPositionRounding * positions;
}

// The root w in (0, 1/4] of w^2 (1 - 2w) = k for 0 < k <= 1/32: the ramp
// time of a triangular pulse, as a share of the synchronization time, such
// that two such pulses and the cruise between them cover the distance.
// Newton's method from the start of the series w = s + s^2 + 5/2 s^3
// (s = sqrt(k)), on which the function increases.
double TriangularRampShare(const double& k) {
    const double s = std::sqrt(k);
    double w = std::min(s + s * s + 2.5 * s * s * s, 0.25);
    for (int i = 0; i < 12; ++i) {
        const double h = w * w * (1.0 - 2.0 * w) - k;
        const double slope = w * (2.0 - 6.0 * w);
        const double step = h / slope;
        w -= step;
        if (std::fabs(step) <= 1e-16 * w) {
            break;
        }
    }
    return w;
}

inline double NotNegative(const double x) { return (x < 0.0) ? 0.0 : x; }
inline double Sq(const double x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }

// The segments of own profile `shape` (1, 4, 5 or 8) from the writer's
// working state, and the closing segment.
template <typename Writer>
void WriteOwnShape(Writer w, const int shape, const double& J, const double& A, const double& V, const double& x,
                   const double& pT) {
    const double vT = 0.0;
    const double mJ = -J;
    const double dA = A / J;
    const double tA = (A - w.a) / J;
    const double vA = w.v + (A * A - w.a * w.a) / (2.0 * J);
    switch (shape) {
        case 1: {  // PosTrapNegTrap
            w.SegInline(J, tA);
            w.HoldInline(NotNegative(x));
            w.SegInline(mJ, dA);
            const double h = NotNegative((w.v - vT - A * A / J) / A);
            w.SegInline(mJ, dA);
            w.HoldInline(h);
            w.SegInline(J, dA);
            break;
        }
        case 4: {  // PosTriNegTri
            const double y = (x > w.a) ? x : w.a;
            w.SegInline(J, (y - w.a) / J);
            w.SegInline(mJ, y / J);
            const double z = (std::fabs(w.v - vT) <= Step1VelocityTolerance(w.v, vT, V)) ? 0.0 : Sq(J * (w.v - vT));
            w.SegInline(mJ, z / J);
            w.SegInline(J, z / J);
            break;
        }
        default: {  // 5, 8: a cruise at V between an up and a down part
            if (shape == 5) {
                const double h1 = NotNegative((V - vA - A * A / (2.0 * J)) / A);
                w.SegInline(J, tA);
                w.HoldInline(h1);
                w.SegInline(mJ, dA);
            } else {
                const double y = Sq((w.a * w.a + 2.0 * J * (V - w.v)) / 2.0);
                w.SegInline(J, (y - w.a) / J);
                w.SegInline(mJ, y / J);
            }
            const double vc = w.v;
            const bool downTrap = (shape == 5);
            const double h2 = downTrap ? NotNegative((vc - vT - A * A / J) / A) : 0.0;
            const double zp = downTrap ? 0.0 : Sq(J * (vc - vT));
            // Distance of the down part from vc.
            double pp = 0.0, pv = vc, pa = 0.0;
            const auto go = [&](const double j, const double d) {
                const double p0 = pp, v0 = pv, a0 = pa;
                pp = p0 + v0 * d + a0 * d * d / 2.0 + j * d * d * d / 6.0;
                pv = v0 + a0 * d + j * d * d / 2.0;
                pa = a0 + j * d;
            };
            if (downTrap) {
                go(mJ, dA);
                go(0.0, h2);
                go(J, dA);
            } else {
                go(mJ, zp / J);
                go(J, zp / J);
            }
            const double pd = pp;
            const double divisor = (vc == 0.0) ? 1e-50 : vc;
            const double c = NotNegative((pT - pd - w.p) / divisor);
            w.HoldInline(c);
            w.p = pT - pd;
            if (downTrap) {
                w.SegInline(mJ, dA);
                w.HoldInline(h2);
                w.SegInline(J, dA);
            } else {
                w.SegInline(mJ, zp / J);
                w.SegInline(J, zp / J);
            }
            break;
        }
    }
    w.CloseInline();
}

}  // namespace

bool RestToRestMinimumTime(const double& p, const double& PT, const double& J, const double& A, const double& V,
                           Step1_Profile* profile, double* time, double* variable) {
    const double D = std::fabs(PT - p);
    const double positions = std::fabs(p) + std::fabs(PT);
    const double dA = A / J;
    const double vA = A * dA;
    if (!(D > 0.0) || std::fabs(vA - V) <= kBorder * V) {
        return false;
    }
    const bool backward = PT < p;
    Step1_Profile shape = NoProfile;
    double T = 0.0;
    double x = 0.0;
    bool solved = true;
    if (vA < V) {
        // A is reached before V.
        const double DA = 2.0 * vA * dA;
        const double taV = dA + V / A;
        const double DV = V * taV;
        if (OnBorder(D, DA, positions) || OnBorder(D, DV, positions)) {
            return false;
        }
        if (D < DA) {
            x = std::cbrt(0.5 * D * J * J);
            T = 4.0 * x / J;
            shape = backward ? NegTriPosTri : PosTriNegTri;
        } else if (D < DV) {
            const double ta = 0.5 * (dA + std::sqrt(dA * dA + 4.0 * D / A));
            x = ta - 2.0 * dA;
            T = 2.0 * ta;
            shape = backward ? NegTrapPosTrap : PosTrapNegTrap;
        } else {
            T = taV + D / V;
            shape = backward ? NegTrapZeroPosTrap : PosTrapZeroNegTrap;
            solved = false;
        }
    } else {
        // V is reached before A.
        const double taV = 2.0 * std::sqrt(V / J);
        const double DV = V * taV;
        if (OnBorder(D, DV, positions)) {
            return false;
        }
        if (D < DV) {
            x = std::cbrt(0.5 * D * J * J);
            T = 4.0 * x / J;
            shape = backward ? NegTriPosTri : PosTriNegTri;
        } else {
            T = taV + D / V;
            shape = backward ? NegTriZeroPosTri : PosTriZeroNegTri;
            solved = false;
        }
    }
    if (!(T >= kShortest)) {
        return false;
    }
    *profile = shape;
    *time = T;
    if (solved) {
        *variable = x;
    }
    return true;
}

bool RestToRestSynchronized(const double& p, const double& PT, const double& J, const double& A, const double& T,
                            MotionPolynomials* polynomials, bool* failure) {
    const double D = std::fabs(PT - p);
    const double positions = std::fabs(p) + std::fabs(PT);
    const double dA = A / J;
    if (!(D > 0.0) || !(T >= kShortest) || std::fabs(T - 4.0 * dA) <= kBorder * T) {
        return false;
    }
    // Trapezoids when T leaves room for two full ramps up and down and the
    // distance needs more than triangles to A with a cruise.
    bool trapezoids = false;
    if (T > 4.0 * dA) {
        const double border = A * dA * (T - 2.0 * dA);
        if (OnBorder(D, border, positions)) {
            return false;
        }
        trapezoids = D > border;
    }
    double x = 0.0;
    if (trapezoids) {
        // ta^2 - (T + dA) ta + dA T + D / A = 0, the smaller root.
        const double b = T + dA;
        const double c = dA * T + D / A;
        const double disc = (T - dA) * (T - dA) - 4.0 * D / A;
        if (!(disc >= 0.0)) {
            return false;
        }
        x = 2.0 * c / (b + std::sqrt(disc)) - 2.0 * dA;
    } else {
        const double k = D / (J * T * T * T);
        if (!(k <= 1.0 / 32.0)) {
            return false;
        }
        x = J * T * TriangularRampShare(k);
    }

    // A motion in the negative direction: the tree ramps the acceleration
    // to zero first (a segment of length zero) and solves the mirrored
    // problem.
    SegmentWriter<false> w{0.0, p, 0.0, 0.0, polynomials, nullptr, 1.0};
    double pT = PT;
    const bool backward = PT < p;
    if (backward) {
        w.ADownToZero(J);
    }
    const double sign = backward ? -1.0 : 1.0;
    const double pf = sign * w.p;
    const double PTf = sign * pT;
    const double vf = sign * w.v;
    const bool inverted = backward;

    // The profile as the solvers build it: first pulse, cruise, second pulse,
    // the cruise from the position condition.
    step2::Profile prof(w.t, pf, vf);
    const double mJ = -J;
    const double zero = 0.0;
    const double mA = -A;
    if (trapezoids) {
        prof.Add(J, A / J, zero);
        prof.Add(zero, std::max(x, 0.0), A);
        prof.Add(mJ, A / J, A);
    } else {
        const double x1 = std::max(x, 0.0);
        prof.Add(J, x1 / J, zero);
        prof.Add(mJ, x1 / J, x1);
    }
    const unsigned int z = prof.count;
    prof.Add(zero, zero, zero);
    prof.Integrate(z, 0.0);
    const double vc = prof.VelocityBefore(z);
    if (trapezoids) {
        const double rest = std::max(0.0, vc - A * A / J);
        prof.Add(mJ, A / J, zero);
        prof.Add(zero, rest / A, mA);
        prof.Add(J, A / J, mA);
    } else {
        const double ap2 = -step2::RootOrFloor(J * vc);
        prof.Add(mJ, -ap2 / J, zero);
        prof.Add(J, -ap2 / J, ap2);
    }
    prof.IntegrateFrom(z + 1, z, 0.0);
    const double d = T - w.t;
    const double rest = (PTf - pf) - prof.PositionChangeWithout(z);
    double tz;
    if (std::fabs(vc) < 1e-5 || std::fabs(rest) < 1e-5) {
        tz = d - prof.DurationWithout(z);
    } else {
        tz = rest / vc;
    }
    prof.seg[z].duration = std::max(tz, 0.0);
    prof.seg[z].dp = rest;

    // The pulses end at rest and the cruise meets the position by
    // construction; what the root could miss is the time, which the solvers'
    // check accepts within the same bounds.
    const double duration = prof.DurationWithout(z) + prof.seg[z].duration;
    *failure = !(std::fabs(d - duration) <= 1e-5 * d + 1e-6);
    prof.Write(polynomials, inverted);
    return true;
}

bool RestToRestOwnProfile(const double& p, const double& PT, const double& J, const double& A, const double& V,
                          const double& variable, const Step1_Profile& profile, MotionPolynomials* polynomials,
                          TrajSegment* exported, const double& scale) {
    const int shape = static_cast<int>(profile);
    if (shape != 1 && shape != 4 && shape != 5 && shape != 8 && shape != 9 && shape != 12 && shape != 13 &&
        shape != 16) {
        return false;
    }
    SegmentWriter<false> w{0.0, p, 0.0, 0.0, polynomials, exported, scale};
    double pT = PT;
    if (shape >= 9) {
        w.ADownToZero(J);
        if (w.v > V) w.v = V;
        const SegmentWriter<true> mirrored = w.Mirror(&pT, nullptr);
        WriteOwnShape(mirrored, shape - 8, J, A, V, variable, pT);
    } else {
        WriteOwnShape(w, shape, J, A, V, variable, pT);
    }
    return true;
}


}  // namespace TrajGenMath
