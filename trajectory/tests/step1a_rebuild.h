/*
 * Rebuilds a profile by keeping the state in the original frame plus a sign s_ that flips the
 * frame. Every query reads through that sign, and every stored phase carries jerk s_*j, so the
 * recorded phases stay in the original frame however often the frame is mirrored. Build runs
 * Recover, records how many phases it added, maps profiles 9..16 onto shapes 1..8 in the mirrored
 * frame, and appends the shape. CheckProfile runs the tree through RunTree, rebuilds its answer,
 * scans the limits after the recovery with Extremes, and judges the result against relative
 * tolerances. Describe prints the problem for failure messages.
 */
#pragma once
// Test helper: rebuilds the motion that the minimum-time tree describes
// (limit recovery, then the chosen shape with its solved variable) as a list
// of constant-jerk phases in the original frame and integrates it with the
// independent long-double integrator. Only the shape definitions are shared
// with the library; the integration and every check are the test's own.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "JerkIntegrator.h"
#include "TrajGenStep1A.h"
#include <cstdio>

namespace step1test {

using LD = long double;

struct Problem {
    // p, v, a is the start state, J, A, V are the limits and PT, VT the target. recovery is passed
    // to Recover, where 0 and any other value take different branches.
    double p, v, a, J, A, V, PT, VT;
    int recovery;
};

struct Rebuilt {
    std::vector<testref::Phase> phases;  // original frame
    size_t recoveryPhases = 0;           // leading phases of the limit recovery
    testref::State end;
    LD duration = 0;
    LD minDuration = 0;  // most negative phase duration (0 when none)
};

class Builder {
public:
    // s_ starts at 1, so the builder begins in the original frame. The target is kept unsigned in
    // PT0 and VT0 and is signed only on reading.
    Builder(const Problem& pr) : J(pr.J), A(pr.A), V(pr.V), s_(1) {
        st_.p = pr.p;
        st_.v = pr.v;
        st_.a = pr.a;
        PT0 = pr.PT;
        VT0 = pr.VT;
    }
    // Queries give values in the current frame. After Mirror a negative acceleration reads as
    // positive, so the code below only handles a >= 0.
    LD p() const { return s_ * st_.p; }
    LD v() const { return s_ * st_.v; }
    LD a() const { return s_ * st_.a; }
    LD PT() const { return s_ * PT0; }
    LD VT() const { return s_ * VT0; }
    void Mirror() { s_ = -s_; }
    // Negative durations are recorded as they are, not rejected here. minDuration keeps the most
    // negative one so CheckProfile can fail the profile.
    void Seg(LD j, LD d) {
        out.phases.push_back(testref::Phase{s_ * j, d});
        st_ = testref::integrate(st_, s_ * j, d);
        out.duration += d;
        out.minDuration = std::min(out.minDuration, d);
    }
    // Duration is (target - a())/j. For example, a() = 0.5, target 2 and j = 3 give d = 0.5. The
    // end acceleration is then overwritten with the exact target, signed back into the original
    // frame.
    void RampTo(LD target, LD j) {
        const LD d = (target - a()) / j;
        Seg(j, d);
        st_.a = s_ * target;  // remove rounding of the ramp end
    }
    void Hold(LD d) { Seg(0, d); }
    // Clamps radicands that are negative, or NaN, to 0, so rounding near a boundary yields a
    // zero-length ramp.
    static LD Root(LD x) { return x > 0 ? std::sqrt(x) : 0; }

    // Limit recovery as a sequence of phases.
    void Recover(int variant) {
        // Mirror so a >= 0, then bring an acceleration above A back down to A.
        if (a() < 0) Mirror();
        if (a() > A) RampTo(A, -J);
        // v + a²/(2J) is the velocity left once a ramps to zero. If that is above V, ramp down and
        // mirror, so the overshoot becomes the below -V case handled next.
        if (v() + a() * a() / (2 * J) > V) {
            RampTo(0, -J);
            Mirror();
        } else if (v() >= -V) {
            return;
        }
        // Below -V with 0 <= a <= A.
        const LD twoRootJV = 2 * std::sqrt(J * V);
        // Any nonzero variant ends the recovery at a = 0: a trapezoid when A is reachable, a plain
        // ramp down when no pulse can reach -V, otherwise a triangle.
        if (variant != 0) {
            if (v() + A * A / J - a() * a() / (2 * J) <= -V) {
                RampTo(A, J);
                Hold((-V - A * A / (2 * J) - v()) / A);
                RampTo(0, -J);
            } else if (v() + a() * a() / (2 * J) > -V) {
                RampTo(0, -J);  // no pulse can arrive at -V with a = 0
            } else {
                RampTo(Root((a() * a() + 2 * J * (-V - v())) / 2), J);
                RampTo(0, -J);
            }
            return;
        }
        // Variant 0 stops once the velocity meets the limit and keeps the acceleration. Ramping
        // from a to a1, with a1² = a² − 2J(v+V), changes v by (a1² − a²)/(2J) = −(v+V), so v ends
        // exactly at −V.
        if (v() + (A * A - a() * a()) / (2 * J) > -V) {
            const LD a1 = Root(a() * a() - 2 * J * (v() + V));
            if (-V + a1 * a1 / (2 * J) <= V) {
                RampTo(a1, J);
            } else {
                RampTo(Root((2 * J * (V - v()) + a() * a()) / 2), J);
                RampTo(twoRootJV, -J);
            }
        } else if (A * A / (2 * J) > 2 * V) {
            if (v() + A * A / J - a() * a() / (2 * J) > V) {
                RampTo(Root((2 * J * (V - v()) + a() * a()) / 2), J);
                RampTo(twoRootJV, -J);
            } else {
                RampTo(A, J);
                Hold((V - A * A / (2 * J) - v()) / A);
                RampTo(twoRootJV, -J);
            }
        } else {
            RampTo(A, J);
            Hold((-V - v()) / A);
        }
    }

    // Positive pulse from a = 0 ending at velocity w (trapezoid or triangle).
    void PulseUp(LD w, bool trap) {
        // The hold covers the velocity that the two ramps, A²/(2J) each, leave. The triangle's
        // peak satisfies peak² = (a² + 2J(w − v))/2, which reaches w at a = 0.
        if (trap) {
            RampTo(A, J);
            Hold((w - A * A / (2 * J) - v()) / A);
            RampTo(0, -J);
        } else {
            RampTo(Root((a() * a() + 2 * J * (w - v())) / 2), J);
            RampTo(0, -J);
        }
    }
    void PulseDown(LD w, bool trap) {
        if (trap) {
            RampTo(-A, -J);
            Hold((v() - A * A / (2 * J) - w) / A);
            RampTo(0, J);
        } else {
            RampTo(-Root((a() * a() + 2 * J * (v() - w)) / 2), -J);
            RampTo(0, J);
        }
    }

    // Shapes 1..8 and 17, 18 in the current frame (x: solved variable).
    bool Shape(int shape, LD x) {
        // The end state is stored even for an unknown shape, so the caller always has one to
        // report.
        const bool known = ShapePhases(shape, x);
        out.end = st_;
        return known;
    }

private:
    bool ShapePhases(int shape, LD x) {
        switch (shape) {
            case 1:
                RampTo(A, J);
                Hold(x);
                PulseDown(VT(), true);
                return true;
            case 2:
                RampTo(A, J);
                Hold((VT() - v() - (A * A - 2 * x * x) / (2 * J)) / A);
                RampTo(x, -J);
                RampTo(0, J);
                return true;
            case 3:
                RampTo(x, J);
                PulseDown(VT(), true);
                return true;
            case 4:
                RampTo(x, J);
                PulseDown(VT(), false);
                return true;
            case 5:
            case 6:
            case 7:
            case 8: {
                // Shapes 5..8 are the four trapezoid/triangle combinations of the opening and
                // closing pulses.
                const bool firstTrap = (shape == 5 || shape == 6);
                const bool secondTrap = (shape == 5 || shape == 7);
                PulseUp(V, firstTrap);
                // Cruise at V so that the closing pulse ends at PT.
                testref::State probe{0, V, 0};
                LD dist = 0;
                if (secondTrap) {
                    const LD d1 = A / J, d2 = (V - A * A / J - VT()) / A;
                    probe = testref::integrate(probe, -J, d1);
                    probe = testref::integrate(probe, 0, d2);
                    probe = testref::integrate(probe, J, d1);
                } else {
                    const LD pk = Root(J * (V - VT()));
                    probe = testref::integrate(probe, -J, pk / J);
                    probe = testref::integrate(probe, J, pk / J);
                }
                dist = probe.p;
                Hold((PT() - p() - dist) / V);
                PulseDown(VT(), secondTrap);
                return true;
            }
            case 17:
                RampTo(x, -J);
                PulseUp(VT(), false);
                return true;
            case 18:
                RampTo(x, -J);
                PulseUp(VT(), true);
                return true;
            default:
                return false;
        }
    }

public:
    // Whole profile: recovery, then the tree's shape.
    bool Build(const Problem& pr, int profile, double solved) {
        Recover(pr.recovery);
        out.recoveryPhases = out.phases.size();
        // Profiles 9..16 are the mirror images of 1..8. A positive acceleration is first ramped to
        // zero, then the frame flips; for example, 13 runs as shape 5.
        if (profile >= 9 && profile <= 16) {
            if (a() > 0) RampTo(0, -J);
            Mirror();
            profile -= 8;
        }
        return Shape(profile, solved);
    }

    Rebuilt out;
    LD J, A, V;
    LD PT0, VT0;

private:
    // Either 1 or -1. Flipped only by Mirror.
    LD s_;
    testref::State st_;
};

// Largest |a| and |v| over the phases from index `from` on (velocity extrema
// inside a phase where the acceleration crosses zero included).
inline void Extremes(const Problem& pr, const Rebuilt& r, size_t from, LD* maxAcc, LD* maxVel) {
    // Integrates from the start through every phase, recovery included, so phase `from` starts
    // from the right state. Only later phases count toward the maxima.
    testref::State s{pr.p, pr.v, pr.a};
    *maxAcc = 0;
    *maxVel = 0;
    for (size_t i = 0; i < r.phases.size(); ++i) {
        const testref::Phase& ph = r.phases[i];
        const testref::State e = testref::integrate(s, ph.j, ph.t);
        if (i >= from) {
            *maxAcc = std::max({*maxAcc, std::fabs(s.a), std::fabs(e.a)});
            *maxVel = std::max({*maxVel, std::fabs(s.v), std::fabs(e.v)});
            if (ph.j != 0 && ph.t > 0) {
                // tz is when the acceleration crosses zero inside the phase. That is where the
                // velocity peaks between the two ends.
                const LD tz = -s.a / ph.j;
                if (tz > 0 && tz < ph.t) *maxVel = std::max(*maxVel, std::fabs(testref::integrate(s, ph.j, tz).v));
            }
        }
        s = e;
    }
}


// ------------------------------------------------------------ tree checks

struct Outcome {
    bool failed;
    TrajGenMath::Step1_Profile profile;
    double time;
    double solved;
};

inline Outcome RunTree(const Problem& pr) {
    Outcome o{};
    // solved starts at -12345.0, so the message shows that value if the tree leaves it unset.
    o.solved = -12345.0;
    o.failed = TrajGenMath::TrajGenDecisionTree1A(pr.p, pr.v, pr.a, pr.J, pr.A, pr.V, pr.PT, pr.VT, pr.recovery,
                                                  &o.profile, &o.time, &o.solved);
    return o;
}

struct Check {
    bool ok;
    std::string why;
};

inline Check CheckProfile(const Problem& pr, const Outcome& o) {
    char buf[512];
    if (o.failed) return {false, "tree reports failure"};
    step1test::Builder b(pr);
    if (!b.Build(pr, o.profile, o.solved)) return {false, "no profile"};
    const step1test::Rebuilt& r = b.out;
    // Problem scale: the positions and the distances its velocities sweep.
    const LD posScale = std::fabs(pr.p) + std::fabs(pr.PT) + (std::fabs(pr.v) + std::fabs(pr.VT) + pr.V) * o.time;
    const LD velScale = std::max({(double)pr.V, std::fabs(pr.v), std::fabs(pr.VT)});
    const LD timeScale = o.time;
    const LD eps = 1e-8;
    LD maxAcc = 0, maxVel = 0;
    step1test::Extremes(pr, r, r.recoveryPhases, &maxAcc, &maxVel);
    std::snprintf(buf, sizeof buf,
                  "profile %d solved %.17g: dp %.3Lg dv %.3Lg da %.3Lg dT %.3Lg minPhase %.3Lg maxAcc/A %.12Lg "
                  "maxVel/V %.12Lg",
                  (int)o.profile, o.solved, r.end.p - pr.PT, r.end.v - pr.VT, r.end.a, r.duration - o.time,
                  r.minDuration, maxAcc / pr.A, maxVel / pr.V);
    // Every check is relative: the errors scale with the problem, phases may be negative only by
    // eps·time, and A and V may be exceeded only by a factor of 1 + eps.
    const bool ok = std::fabs(r.end.p - pr.PT) <= eps * posScale && std::fabs(r.end.v - pr.VT) <= eps * velScale &&
                    std::fabs(r.end.a) <= eps * pr.A && std::fabs(r.duration - o.time) <= eps * timeScale &&
                    r.minDuration >= -eps * timeScale && maxAcc <= pr.A * (1 + eps) && maxVel <= pr.V * (1 + eps);
    return {ok, buf};
}

// %.17g prints enough digits for each double to read back exactly, so a failing problem can be
// reproduced from the message.
inline std::string Describe(const Problem& pr) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "p=%.17g v=%.17g a=%.17g J=%.17g A=%.17g V=%.17g PT=%.17g VT=%.17g rec=%d", pr.p,
                  pr.v, pr.a, pr.J, pr.A, pr.V, pr.PT, pr.VT, pr.recovery);
    return buf;
}

}  // namespace step1test
