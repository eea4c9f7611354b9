#pragma once
// Phase-synchronized plans of nearly collinear motions keep every DOF's own
// limits. The common direction is taken within a band of 1 %, and a DOF off
// the line runs the reference's profile scaled by its share of the direction
// plus a correction to its own start and target; the plan is accepted only
// where every DOF keeps its velocity, acceleration and jerk limits within
// the allowance of the direction limits (1.001 x the limit + 1e-6). Shared by
// the fast test and the long one.
#include "PositionRig.h"
#include "TrajOutputParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace phaselimits {

using testrig::Dof;
using testrig::Rig;

inline double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

inline double Signed(std::mt19937_64& rng, double lo, double hi) {
    return (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * Uniform(rng, lo, hi);
}

struct Problem {
    std::vector<Dof> dofs;
    int sync = 0;
    bool minimumSyncTime = false;  // lengthened beyond the least synchronization time
};

// A line through the joint space (the reference's state, target and limits
// times each DOF's share w), every DOF's start off it by a share of 1e-6 to
// 9e-3 (log-uniform) of each of its vectors, limits proportional to the share
// (room exactly 1, within the allowance, or more, up to 3: the faster DOFs'
// intervals can then hold the slowest one's minimum time), units of 1e-2 to
// 1e2.
// Starts stay within the limits (also once the acceleration has decayed).
inline Problem MakeProblem(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Problem pr;
    const unsigned int n = 2 + static_cast<unsigned int>(rng() % 4);
    pr.sync = (rng() % 2 == 0) ? 0 : 2;
    pr.minimumSyncTime = rng() % 4 == 0;
    const double unit = std::pow(10.0, Uniform(rng, -2.0, 2.0));
    const double V = Uniform(rng, 0.5, 3.0), A = Uniform(rng, 1.0, 10.0), J = Uniform(rng, 5.0, 100.0);
    const unsigned int kind = static_cast<unsigned int>(rng() % 4);
    double v = 0.0, a = 0.0;
    if (kind != 0) {  // kind 0: from rest
        v = Signed(rng, 0.0, 0.9) * V;
        a = Signed(rng, 0.0, 0.9) * A;
        if (std::fabs(v + a * std::fabs(a) / (2.0 * J)) > 0.95 * V) {
            a = 0.0;
        }
    }
    // Distances from a fraction of the braking distance to long cruises.
    const double braking = V * V / A + A * V / J;
    const double d = Signed(rng, 1.0, 1.0) * braking * std::pow(10.0, Uniform(rng, -2.0, 1.0));
    const double VT = (rng() % 4 == 0) ? 0.0 : Signed(rng, 0.05, 0.9) * V;
    for (unsigned int i = 0; i < n; ++i) {
        const double w = Signed(rng, 0.05, 1.0);
        const unsigned int r = static_cast<unsigned int>(rng() % 4);
        const double room = r == 0   ? 1.0
                            : r == 1 ? Uniform(rng, 0.9995, 1.001)
                            : r == 2 ? Uniform(rng, 1.001, 1.3)
                                     : Uniform(rng, 1.3, 3.0);
        auto off = [&](double x) { return x * (1.0 + Signed(rng, 1.0, 1.0) * std::pow(10.0, Uniform(rng, -6.0, std::log10(9e-3)))); };
        Dof f;
        f.V = room * std::fabs(w) * V * unit;
        f.A = room * std::fabs(w) * A * unit;
        f.J = room * std::fabs(w) * J * unit;
        f.p = Uniform(rng, -3.0, 3.0) * unit;
        f.v = off(w * v) * unit;
        f.a = off(w * a) * unit;
        f.PT = f.p + off(w * d) * unit;
        f.VT = off(w * VT) * unit;
        // Within the limits: the start and where the acceleration decays.
        f.v = std::max(-0.99 * f.V, std::min(0.99 * f.V, f.v));
        f.a = std::max(-0.99 * f.A, std::min(0.99 * f.A, f.a));
        if (std::fabs(f.v + f.a * std::fabs(f.a) / (2.0 * f.J)) > 0.99 * f.V) {
            f.a = 0.0;
        }
        f.VT = std::max(-0.99 * f.V, std::min(0.99 * f.V, f.VT));
        pr.dofs.push_back(f);
    }
    return pr;
}

inline std::string Describe(const std::vector<Dof>& dofs, int sync) {
    std::string s = "SyncBehave " + std::to_string(sync) + ", p v a V A J PT VT:";
    char buf[256];
    for (const Dof& d : dofs) {
        std::snprintf(buf, sizeof buf, " [%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g]", d.p, d.v, d.a, d.V, d.A,
                      d.J, d.PT, d.VT);
        s += buf;
    }
    return s;
}

// What the plan's finite segments break of the DOFs' own limits beyond 1.001
// x the limit + 1e-6 (and the roundings of evaluating them in power form),
// empty when nothing. The record holds the whole plan (evaluated at its
// start).
inline std::string BeyondAllowance(const TrajPositionOutputParameters& plan, const std::vector<Dof>& dofs) {
    std::string bad;
    char buf[200];
    for (std::size_t i = 0; i < dofs.size(); ++i) {
        const Dof& d = dofs[i];
        const int count = plan.Segments->SegmentCount[i];
        double begin = 0.0;
        double worst[3] = {0.0, 0.0, 0.0};  // |v|, |a|, |j| over the allowed
        for (int q = 0; q + 1 < count; ++q) {
            const TrajSegment& g = plan.Segments->SegmentData[i][q];
            const double end = g.EndTime;
            if (!(end > begin)) {
                begin = std::max(begin, end);
                continue;
            }
            double times[3] = {begin, end, begin};
            if (g.Acceleration[1] != 0.0) {
                const double t0 = -g.Acceleration[0] / g.Acceleration[1];
                if (t0 > begin && t0 < end) {
                    times[2] = t0;
                }
            }
            for (const double t : times) {
                const double at = std::fabs(t);
                const double v = (g.Velocity[2] * t + g.Velocity[1]) * t + g.Velocity[0];
                const double a = g.Acceleration[1] * t + g.Acceleration[0];
                const double mv = (std::fabs(g.Velocity[2]) * at + std::fabs(g.Velocity[1])) * at + std::fabs(g.Velocity[0]);
                const double ma = std::fabs(g.Acceleration[1]) * at + std::fabs(g.Acceleration[0]);
                worst[0] = std::max(worst[0], std::fabs(v) / (1.001 * d.V + 1e-6 + 1e-12 * mv));
                worst[1] = std::max(worst[1], std::fabs(a) / (1.001 * d.A + 1e-6 + 1e-12 * ma));
            }
            worst[2] = std::max(worst[2], std::fabs(g.Acceleration[1]) / (1.001 * d.J * (1.0 + 1e-12) + 1e-6));
            begin = end;
        }
        const char* names[3] = {"velocity", "acceleration", "jerk"};
        for (int k = 0; k < 3; ++k) {
            if (worst[k] > 1.0) {
                std::snprintf(buf, sizeof buf, "DOF %zu's %s %.6g x the allowance; ", i, names[k], worst[k]);
                bad += buf;
            }
        }
    }
    return bad;
}

struct Stats {
    long problems = 0;
    long phaseSynchronized = 0;
    long timeSynchronized = 0;  // SyncBehave 0 planned time-synchronized
    long refused = 0;           // SyncBehave 2: -104
    long failures = 0;
    std::vector<std::string> messages;
    void Fail(const std::string& m) {
        ++failures;
        if (messages.size() < 12) {
            messages.push_back(m);
        }
    }
};

// One problem: the first call's plan. Phase-synchronized, it keeps every
// limit; SyncBehave 0 otherwise plans time-synchronized, exactly as
// SyncBehave 1 does, SyncBehave 2 returns -104; no other error. With
// minimumSyncTime the motion is lengthened by a fifth.
inline void Check(const std::vector<Dof>& dofs, int sync, bool minimumSyncTime, const std::string& what,
                  Stats* st) {
    ++st->problems;
    double minimumTime = 0.0;
    if (minimumSyncTime) {
        Rig least(dofs);
        least.flags.SyncBehave = 1;
        if (least.Step() < 0) {
            st->Fail(what + ": SyncBehave 1 failed");
            return;
        }
        minimumTime = 1.2 * least.out.RemainingTime;
    }
    Rig time(dofs);
    time.flags.SyncBehave = 1;
    time.in.MinimumSynchronizationTime = minimumTime;
    Rig rig(dofs);
    rig.flags.SyncBehave = static_cast<std::uint8_t>(sync);
    rig.in.MinimumSynchronizationTime = time.in.MinimumSynchronizationTime;
    const int r = rig.Step();
    if (sync == 2 && r == -104) {
        ++st->refused;
        return;
    }
    if (r != 0 && r != 1) {
        st->Fail(what + ": result " + std::to_string(r));
        return;
    }
    if (!rig.out.PhaseSynchronized) {
        if (sync == 2) {
            st->Fail(what + ": SyncBehave 2 planned without phase synchronization");
        }
        ++st->timeSynchronized;
        const int rt = time.Step();
        bool same = rt == r && time.out.RemainingTime == rig.out.RemainingTime;
        for (unsigned int i = 0; i < rig.n; ++i) {
            same = same && (*time.out.NewPos)[i] == (*rig.out.NewPos)[i] &&
                   (*time.out.NewVel)[i] == (*rig.out.NewVel)[i] && (*time.out.NewAcc)[i] == (*rig.out.NewAcc)[i];
            // The plan's segments too (nothing of the refused plan is left).
            const int count = rig.out.Segments->SegmentCount[i];
            same = same && count == time.out.Segments->SegmentCount[i];
            for (int q = 0; same && q < count; ++q) {
                const TrajSegment& x = rig.out.Segments->SegmentData[i][q];
                const TrajSegment& y = time.out.Segments->SegmentData[i][q];
                same = x.EndTime == y.EndTime && x.Position[0] == y.Position[0] && x.Position[3] == y.Position[3] &&
                       x.Velocity[1] == y.Velocity[1] && x.Acceleration[1] == y.Acceleration[1];
            }
        }
        if (!same) {
            st->Fail(what + ": time-synchronized otherwise than SyncBehave 1");
        }
        return;
    }
    ++st->phaseSynchronized;
    rig.api.TrajPositionAtAGivenSampleTime(0.0, &rig.probe);
    const std::string bad = BeyondAllowance(rig.probe, dofs);
    if (!bad.empty()) {
        st->Fail(what + ": " + bad);
    }
}

inline void Run(std::uint64_t seed, Stats* st) {
    const Problem pr = MakeProblem(seed);
    Check(pr.dofs, pr.sync, pr.minimumSyncTime,
          "seed " + std::to_string(seed) + (pr.minimumSyncTime ? " (lengthened) " : " ") + Describe(pr.dofs, pr.sync),
          st);
}

}  // namespace phaselimits
