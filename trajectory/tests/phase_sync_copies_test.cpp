// Phase-synchronized motions on random inputs, through the facade: every DOF's
// copy of the reference motion starts in its own state, runs continuously and
// ends in its own target (exactly collinear DOFs, whose copies need no
// correction, and DOFs off the line within the collinearity tolerance, whose
// copies are corrected); a motion with one active DOF is phase-synchronized
// and runs that DOF's own minimum-time profile.
#include "PositionRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testrig::Dof;
using testrig::Rig;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// DOFs on one line through the joint space: state, target and limits are the
// line's own times the DOF's direction component (limits with some room).
// offLine moves one DOF's start velocity off the line by that share.
std::vector<Dof> Collinear(std::mt19937_64& rng, unsigned int n, double offLine) {
    const double v = Uniform(rng, -1.0, 1.0), a = Uniform(rng, -2.0, 2.0), vt = Uniform(rng, -0.5, 0.5);
    const double d = Uniform(rng, -3.0, 3.0);
    std::vector<Dof> dofs(n);
    for (unsigned int i = 0; i < n; ++i) {
        const double w = (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * Uniform(rng, 0.05, 1.0);
        const double p = Uniform(rng, -2.0, 2.0);
        const double room = std::fabs(w) * Uniform(rng, 1.0, 1.5);
        dofs[i] = Dof{p, v * w, a * w, 3.0 * room, 6.0 * room, 40.0 * room, p + d * w, vt * w};
    }
    dofs[n - 1].v *= 1.0 + offLine;
    return dofs;
}

// The DOF's scales: how far it moves and how fast within the motion's time.
struct Scales {
    double pos, vel, acc;
};

Scales ScalesOf(const Dof& d, double T) {
    const double vel = std::max(d.V, std::max(std::fabs(d.v), std::fabs(d.VT)));
    const double acc = std::max(d.A, std::fabs(d.a));
    return {std::fabs(d.p) + std::fabs(d.PT) + vel * T, vel, acc};
}

void Eval(const TrajSegment& s, double t, double st[3]) {
    st[0] = s.Position[0] + t * (s.Position[1] + t * (s.Position[2] + t * s.Position[3]));
    st[1] = s.Velocity[0] + t * (s.Velocity[1] + t * s.Velocity[2]);
    st[2] = s.Acceleration[0] + t * s.Acceleration[1];
}

// The plan of the first call: every DOF starts in its own state (the plan
// evaluated at the start of the cycle; its first segments may have ended
// within the cycle and are not among the output's), its segments meet at
// every end, it reaches the target state at the end of the last finite one
// and goes on from there with the target velocity. Empty when all hold, else
// what failed.
std::string CheckPlan(Rig& rig, const std::vector<Dof>& dofs) {
    std::ostringstream bad;
    const double rel = 1e-11;
    for (unsigned int i = 0; i < rig.n; ++i) {
        const int count = rig.out.Segments->SegmentCount[i];
        const TrajSegment* seg = rig.out.Segments->SegmentData[i];
        if (count < 2) {
            bad << "DOF " << i << ": " << count << " segments; ";
            continue;
        }
        const double T = seg[count - 2].EndTime;
        const Scales s = ScalesOf(dofs[i], T);
        const double tol[3] = {rel * s.pos, rel * s.vel, rel * s.acc};
        const char* name[3] = {"position", "velocity", "acceleration"};
        auto expect = [&](const double got[3], const double want[3], const char* where) {
            for (int k = 0; k < 3; ++k) {
                if (!(std::fabs(got[k] - want[k]) <= tol[k])) {
                    bad << "DOF " << i << " " << name[k] << " " << where << ": " << got[k] << " instead of "
                        << want[k] << "; ";
                }
            }
        };
        auto planAt = [&](double t, double st[3]) {
            rig.api.TrajPositionAtAGivenSampleTime(t, &rig.probe);
            st[0] = (*rig.probe.NewPos)[i];
            st[1] = (*rig.probe.NewVel)[i];
            st[2] = (*rig.probe.NewAcc)[i];
        };
        double st[3], next[3];
        const double start[3] = {dofs[i].p, dofs[i].v, dofs[i].a};
        planAt(0.0, st);
        expect(st, start, "at the start");
        for (int k = 0; k + 1 < count; ++k) {
            Eval(seg[k], seg[k].EndTime, st);
            Eval(seg[k + 1], seg[k].EndTime, next);
            expect(next, st, "across a segment end");
        }
        for (const double after : {0.0, 1.0}) {
            const double target[3] = {dofs[i].PT + dofs[i].VT * after, dofs[i].VT, 0.0};
            planAt(T + after, st);
            expect(st, target, after == 0.0 ? "at the end" : "after the end");
        }
    }
    return bad.str();
}

TEST(PhaseSyncCopies, EveryCopyStartsInItsOwnStateAndEndsInItsOwnTarget) {
    // Exactly on the line, off it by roundings, and off it by far more than
    // roundings (corrected) but within the collinearity tolerance.
    const double offLine[] = {0.0, 3e-16, 1e-9, 1e-5};
    int phaseSynchronized = 0, problems = 0;
    for (double off : offLine) {
        std::mt19937_64 rng(4711);
        for (int k = 0; k < 300; ++k) {
            const unsigned int n = 2 + static_cast<unsigned int>(k % 6);
            const std::vector<Dof> dofs = Collinear(rng, n, off);
            Rig rig(dofs);
            rig.flags.SyncBehave = (k % 2 == 0) ? 0 : 2;
            const int r = rig.Step();
            ++problems;
            if (r != 0 || !rig.out.PhaseSynchronized) {
                // SyncBehave 2 fails where the shapes do not allow it; the
                // copies are what is tested here.
                continue;
            }
            ++phaseSynchronized;
            const std::string bad = CheckPlan(rig, dofs);
            EXPECT_TRUE(bad.empty()) << "off the line by " << off << ", problem " << k << ": " << bad;
        }
    }
    // Most of them are phase-synchronized; the test is about those.
    EXPECT_GT(phaseSynchronized, problems / 2);
}

// One active DOF has nothing to synchronize with: where phase synchronization
// is allowed or required it is phase-synchronized (never -104) and runs
// exactly the motion it runs unsynchronized, alone or beside DOFs that rest
// at their targets.
TEST(PhaseSyncCopies, OneActiveDOFRunsItsOwnMotionPhaseSynchronized) {
    std::mt19937_64 rng(815);
    for (int k = 0; k < 400; ++k) {
        const double V = Uniform(rng, 0.5, 3.0), A = Uniform(rng, 1.0, 8.0), J = Uniform(rng, 5.0, 80.0);
        double v = Uniform(rng, -0.8, 0.8) * V, a = Uniform(rng, -0.8, 0.8) * A;
        if (std::fabs(v) + a * a / (2.0 * J) > 0.95 * V) {
            a = 0.0;
        }
        const double VT = (k % 3 == 0) ? 0.0 : Uniform(rng, -0.5, 0.5) * V;
        const Dof moving{Uniform(rng, -2.0, 2.0), v, a, V, A, J, Uniform(rng, -2.0, 2.0), VT};
        const Dof resting{0.5, 0.0, 0.0, 1.0, 2.0, 10.0, 0.5, 0.0};
        std::vector<Dof> dofs = {moving};
        if (k % 2 == 1) {
            dofs = {resting, moving, resting};
        }
        for (int sync : {0, 2}) {
            Rig phase(dofs);
            phase.flags.SyncBehave = static_cast<std::uint8_t>(sync);
            Rig reference(dofs);
            reference.flags.SyncBehave = 3;
            for (int c = 0; c < 20000; ++c) {
                const int rp = phase.Step();
                const int ro = reference.Step();
                ASSERT_EQ(rp, ro) << "problem " << k << ", SyncBehave " << sync << ", cycle " << c;
                ASSERT_GE(rp, 0) << "problem " << k << ", SyncBehave " << sync;
                if (c == 0) {
                    EXPECT_TRUE(phase.out.PhaseSynchronized) << "problem " << k << ", SyncBehave " << sync;
                }
                for (unsigned int i = 0; i < phase.n; ++i) {
                    ASSERT_EQ((*phase.out.NewPos)[i], (*reference.out.NewPos)[i]) << "problem " << k << ", cycle " << c;
                    ASSERT_EQ((*phase.out.NewVel)[i], (*reference.out.NewVel)[i]) << "problem " << k << ", cycle " << c;
                    ASSERT_EQ((*phase.out.NewAcc)[i], (*reference.out.NewAcc)[i]) << "problem " << k << ", cycle " << c;
                }
                if (rp == 1) {
                    break;
                }
                phase.FeedBack();
                reference.FeedBack();
            }
        }
    }
}

}  // namespace
