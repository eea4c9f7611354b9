// Properties of the velocity-based generator over many seeded random inputs:
// target velocity reached and held, limits kept, continuity, synchronized
// arrival, continuation on feedback, no NaN, no allocation.
#include "AllocCounter.h"
#include "TrajGenVelocity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kCycle = 0.001;

struct Problem {
    unsigned int n;
    std::uint8_t sync;
};

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Limits and a state that lies inside the limits or, now and then, outside
// (acceleration above its limit).
void RandomInput(std::mt19937_64& rng, TrajVelocityInputParameters& in, unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        const double A = Uniform(rng, 0.2, 5.0);
        const double J = Uniform(rng, 0.5, 30.0);
        (*in.Selection)[i] = Uniform(rng, 0, 1) < 0.85;
        (*in.MaxAcc)[i] = A;
        (*in.MaxJerk)[i] = J;
        (*in.CurrentPos)[i] = Uniform(rng, -2, 2);
        (*in.CurrentVel)[i] = Uniform(rng, -3, 3);
        (*in.CurrentAcc)[i] = Uniform(rng, -1.6, 1.6) * A;
        (*in.DestVel)[i] = Uniform(rng, 0, 1) < 0.1 ? (*in.CurrentVel)[i] : Uniform(rng, -3, 3);
        (*in.PositionMax)[i] = 1e9;
        (*in.PositionMin)[i] = -1e9;
    }
}

struct Tracker {
    bool insideAcc = false;
    bool arrived = false;
    int arrivalCycle = -1;
};

// Runs one problem to its end with override 1 and checks every cycle.
void RunProblem(std::mt19937_64& rng, const Problem& pr) {
    const unsigned int n = pr.n;
    TrajGenVelocity gen(n, kCycle, false, 2.0);
    TrajVelocityInputParameters in(n);
    TrajVelocityOutputParameters out(n);
    TrajVelocityFlags flags;
    flags.SyncBehave = pr.sync;
    flags.CalcExtrema = Uniform(rng, 0, 1) < 0.5;
    RandomInput(rng, in, n);

    Tracker track[7];
    double prevPos[7], prevVel[7], prevAcc[7];
    for (unsigned int i = 0; i < n; ++i) {
        prevPos[i] = (*in.CurrentPos)[i];
        prevVel[i] = (*in.CurrentVel)[i];
        prevAcc[i] = (*in.CurrentAcc)[i];
        track[i].insideAcc = std::fabs(prevAcc[i]) <= (*in.MaxAcc)[i];
    }
    // Phase synchronization scales the limits by at most 0.1 %.
    const double slack = 1.001;
    int result = 0;
    int cycle = 0;
    int heldCycles = 0;
    for (; cycle < 40000 && heldCycles < 50; ++cycle) {
        result = gen.GetNextStateOfMotion(in, &out, flags);
        ASSERT_GE(result, 0) << "cycle " << cycle;
        ASSERT_EQ(out.NewCalculation, cycle == 0) << "cycle " << cycle;
        bool anyFinal = false, allFinal = true, anySelected = false;
        for (unsigned int i = 0; i < n; ++i) {
            const double p = (*out.NewPos)[i], v = (*out.NewVel)[i], a = (*out.NewAcc)[i];
            ASSERT_TRUE(std::isfinite(p) && std::isfinite(v) && std::isfinite(a)) << "dof " << i;
            ASSERT_TRUE(std::isfinite((*out.ExecutionTimes)[i]));
            const double A = (*in.MaxAcc)[i], J = (*in.MaxJerk)[i];
            if (!(*in.Selection)[i]) {
                ASSERT_EQ(p, prevPos[i]);
                ASSERT_EQ(v, prevVel[i]);
                continue;
            }
            // Jerk between cycles, and the acceleration limit once inside it.
            ASSERT_LE(std::fabs(a - prevAcc[i]), slack * J * kCycle + 1e-9) << "dof " << i << " cycle " << cycle;
            if (track[i].insideAcc) {
                ASSERT_LE(std::fabs(a), slack * A + 1e-9) << "dof " << i << " cycle " << cycle;
            }
            track[i].insideAcc = track[i].insideAcc || std::fabs(a) <= A;
            // Continuity: velocity and position follow the acceleration.
            const double maxA = std::max(std::fabs(a), std::fabs(prevAcc[i]));
            ASSERT_LE(std::fabs(v - prevVel[i]), maxA * kCycle + J * kCycle * kCycle + 1e-9);
            ASSERT_LE(std::fabs(p - prevPos[i] - 0.5 * (v + prevVel[i]) * kCycle),
                      J * kCycle * kCycle * kCycle + 1e-9);
            anySelected = true;
            const bool final = out.Segments->SegmentCount[i] == 1;
            anyFinal = anyFinal || final;
            allFinal = allFinal && final;
            if (final) {
                // Reached and held.
                ASSERT_NEAR(v, (*in.DestVel)[i], 1e-9 * (1 + std::fabs(v)));
                ASSERT_NEAR(a, 0.0, 1e-9);
                if (!track[i].arrived) {
                    track[i].arrived = true;
                    track[i].arrivalCycle = cycle;
                }
            } else {
                ASSERT_FALSE(track[i].arrived) << "dof " << i << " left its final segment";
            }
            prevPos[i] = p;
            prevVel[i] = v;
            prevAcc[i] = a;
        }
        ASSERT_EQ(result == 1, allFinal);
        if (pr.sync != 3 && anySelected) {
            // Synchronized DOFs arrive in the same cycle.
            ASSERT_EQ(anyFinal, allFinal) << "cycle " << cycle;
        }
        if (result == 1) {
            ++heldCycles;
        }
        *in.CurrentPos = *out.NewPos;
        *in.CurrentVel = *out.NewVel;
        *in.CurrentAcc = *out.NewAcc;
    }
    EXPECT_EQ(result, 1);
}

TEST(VelocityProperties, RandomProblemsReachAndHoldTarget) {
    std::mt19937_64 rng(20240611);
    const std::uint8_t syncs[] = {0, 1, 2, 3};
    for (int k = 0; k < 400; ++k) {
        Problem pr{1u + static_cast<unsigned int>(k % 7), syncs[(k / 7) % 4]};
        SCOPED_TRACE(testing::Message() << "problem " << k << " dofs " << pr.n << " sync " << int(pr.sync));
        if (pr.sync == 2) {
            // Demanded phase synchronization of random states mostly fails;
            // the failure must be the documented one with its fallback.
            TrajGenVelocity gen(pr.n, kCycle, false, 2.0);
            TrajVelocityInputParameters in(pr.n);
            TrajVelocityOutputParameters out(pr.n);
            TrajVelocityFlags flags;
            flags.SyncBehave = 2;
            RandomInput(rng, in, pr.n);
            const int r = gen.GetNextStateOfMotion(in, &out, flags);
            EXPECT_TRUE(r == 0 || r == 1 || r == -104) << r;
            continue;
        }
        RunProblem(rng, pr);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Phase-synchronizable random problems: states on one line through the origin.
TEST(VelocityProperties, CollinearProblemsArePhaseSynchronized) {
    std::mt19937_64 rng(77);
    for (int k = 0; k < 200; ++k) {
        const unsigned int n = 1 + k % 7;
        TrajGenVelocity gen(n, kCycle, false, 2.0);
        TrajVelocityInputParameters in(n);
        TrajVelocityOutputParameters out(n);
        TrajVelocityFlags flags;
        flags.SyncBehave = 2;
        const double v = Uniform(rng, -2, 2), a = Uniform(rng, -1, 1), vt = Uniform(rng, -2, 2);
        const double A = Uniform(rng, 1.0, 3.0), J = Uniform(rng, 1.0, 10.0);
        double dir[7];
        for (unsigned int i = 0; i < n; ++i) {
            dir[i] = Uniform(rng, -1, 1);
            if (std::fabs(dir[i]) < 0.05) dir[i] = 0.5;
            (*in.Selection)[i] = true;
            (*in.CurrentVel)[i] = dir[i] * v;
            (*in.CurrentAcc)[i] = dir[i] * a;
            (*in.DestVel)[i] = dir[i] * vt;
            // One spare factor per DOF: the slowest DOF is the one with the least.
            const double spare = Uniform(rng, 1.0, 2.0);
            (*in.MaxAcc)[i] = A * std::fabs(dir[i]) * spare;
            (*in.MaxJerk)[i] = J * std::fabs(dir[i]) * spare;
        }
        SCOPED_TRACE(testing::Message() << "problem " << k);
        int result = gen.GetNextStateOfMotion(in, &out, flags);
        ASSERT_GE(result, 0) << "n " << n << " v " << v << " a " << a << " vt " << vt << " A " << A << " J " << J
                             << " dir " << dir[0] << " " << dir[1] << " " << dir[2];
        ASSERT_TRUE(out.PhaseSynchronized);
        const unsigned int r = out.SlowestDOF;
        for (int cycle = 0; cycle < 40000 && result == 0; ++cycle) {
            for (unsigned int i = 0; i < n; ++i) {
                // On the line: every DOF's state is its share of the reference DOF's.
                const double s = dir[i] / dir[r];
                ASSERT_NEAR((*out.NewVel)[i], s * (*out.NewVel)[r], 1e-7);
                ASSERT_NEAR((*out.NewAcc)[i], s * (*out.NewAcc)[r], 1e-7);
                ASSERT_LE(std::fabs((*out.NewAcc)[i]), 1.001 * (*in.MaxAcc)[i] + 1e-9);
            }
            *in.CurrentPos = *out.NewPos;
            *in.CurrentVel = *out.NewVel;
            *in.CurrentAcc = *out.NewAcc;
            result = gen.GetNextStateOfMotion(in, &out, flags);
            ASSERT_FALSE(out.NewCalculation);
        }
        ASSERT_EQ(result, 1);
        for (unsigned int i = 0; i < n; ++i) {
            ASSERT_NEAR((*out.NewVel)[i], dir[i] * vt, 1e-9);
        }
    }
}

// A fresh plan from a state of a running plan ends when the running plan ends
// (relative 1e-9 of at least 1 s, plus the shift of a double root below),
// with the same next state, without an error
// and, where the running plan is phase-synchronized, phase-synchronized: every
// synchronization behaviour, target velocities zero and not, accelerations
// exactly at their limit, states on one line.
TEST(VelocityProperties, AFreshPlanFromTheRunningStateEndsWithTheRunningPlan) {
    std::mt19937_64 rng(20261215);
    int replans = 0, phaseReplans = 0;
    for (int k = 0; k < 280; ++k) {
        const unsigned int n = 1 + k % 7;
        TrajVelocityFlags flags;
        flags.SyncBehave = static_cast<std::uint8_t>((k / 7) % 4);
        TrajVelocityInputParameters in(n), freshIn(n);
        TrajVelocityOutputParameters out(n), fresh(n);
        RandomInput(rng, in, n);
        const bool collinear = flags.SyncBehave != 3 && (k / 28) % 2 == 0;
        const double v = Uniform(rng, -2, 2), vt = (k % 3 == 0) ? 0.0 : Uniform(rng, -2, 2);
        for (unsigned int i = 0; i < n; ++i) {
            const double A = (*in.MaxAcc)[i];
            double& a = (*in.CurrentAcc)[i];
            a = (rng() % 3 == 0) ? ((rng() & 1) ? A : -A) : Uniform(rng, -1, 1) * A;
            if (k % 3 == 0) (*in.DestVel)[i] = 0.0;
            if (collinear) {
                // One line through the origin; the limits along it shared.
                const double dir = (i == 0) ? 1.0 : Uniform(rng, 0.2, 1.5) * ((rng() & 1) ? 1.0 : -1.0);
                (*in.Selection)[i] = true;
                (*in.MaxAcc)[i] = (*in.MaxAcc)[0] * std::fabs(dir);
                (*in.MaxJerk)[i] = (*in.MaxJerk)[0] * std::fabs(dir);
                (*in.CurrentVel)[i] = dir * v;
                (*in.CurrentAcc)[i] = dir * (*in.CurrentAcc)[0];
                (*in.DestVel)[i] = dir * vt;
            }
        }
        TrajGenVelocity gen(n, kCycle, false, 2.0);
        int r = gen.GetNextStateOfMotion(in, &out, flags);
        if (r < 0) {
            ASSERT_EQ(r, -104) << "problem " << k;  // phase synchronization demanded off the line
            continue;
        }
        const bool phase = out.PhaseSynchronized && n > 1;
        double total = out.RemainingTime;
        for (unsigned int i = 0; i < n; ++i) total = std::max(total, (*out.ExecutionTimes)[i]);
        const int cycles = static_cast<int>(total / kCycle) + 1;
        const int stride = std::max(1, cycles / 8);
        for (int c = 1; c <= cycles; ++c) {
            *in.CurrentPos = *out.NewPos;
            *in.CurrentVel = *out.NewVel;
            *in.CurrentAcc = *out.NewAcc;
            const bool sample = c % stride == 0;
            int fr = 0;
            if (sample) {
                TrajGenVelocity replanner(n, kCycle, false, 2.0);
                freshIn = in;
                fr = replanner.GetNextStateOfMotion(freshIn, &fresh, flags);
            }
            r = gen.GetNextStateOfMotion(in, &out, flags);
            ASSERT_GE(r, 0) << "problem " << k << " cycle " << c;
            if (!sample) continue;
            SCOPED_TRACE(testing::Message() << "problem " << k << " dofs " << n << " sync " << int(flags.SyncBehave)
                                            << " cycle " << c);
            // A running plan that arrives within this cycle leaves nothing to
            // synchronize: a fresh plan may find the state at rest and no
            // direction to move along (-104 where phase synchronization is
            // demanded).
            double left = out.RemainingTime;
            for (unsigned int i = 0; i < n; ++i) left = std::max(left, (*out.ExecutionTimes)[i]);
            if (left <= kCycle) continue;
            ASSERT_GE(fr, 0);
            // Near the end of a final ramp a DOF's time is a double root in
            // its velocity: t = (sqrt(4 J dv) + a) / J where the state lies dv
            // off the ramp that ends exactly at vt. The state carries the
            // running plan's roundings of its velocity, dv up to 1e-13 of the
            // velocities it combines (|v| + |vt| + A^2/J; measured: 3.6e-14),
            // which moves the time by 2 sqrt(dv / J), and the synchronization
            // time with it. Such a shift dt of the end moves the next state's
            // acceleration by at most J dt, its velocity by (|a| + J cycle) dt
            // and its position by (|v| + |a| cycle) dt.
            double dt = 0.0;
            for (unsigned int j = 0; j < n; ++j) {
                if (!(*in.Selection)[j]) continue;
                const double A = (*in.MaxAcc)[j], J = (*in.MaxJerk)[j];
                const double dv =
                    1e-13 * (1.0 + std::fabs((*in.CurrentVel)[j]) + std::fabs((*in.DestVel)[j]) + A * A / J);
                dt = std::max(dt, 2.0 * std::sqrt(dv / J));
            }
            for (unsigned int i = 0; i <= n; ++i) {
                // i == n: the synchronization time; below: each DOF's own time.
                if ((i == n) == (flags.SyncBehave == 3) || (i < n && !(*in.Selection)[i])) continue;
                const double want = (i == n) ? out.RemainingTime : (*out.ExecutionTimes)[i];
                const double have = (i == n) ? fresh.RemainingTime : (*fresh.ExecutionTimes)[i];
                if (std::max(want, have) <= kCycle) continue;  // arrives within this cycle
                ASSERT_NEAR(have, want, 1e-9 * std::max(1.0, want) + dt) << "dof " << i;
                ++replans;
            }
            if (phase) {
                ASSERT_TRUE(fresh.PhaseSynchronized);
                ++phaseReplans;
            }
            for (unsigned int i = 0; i < n; ++i) {
                const double scale = 1.0 + std::fabs((*in.CurrentVel)[i]) + std::fabs((*in.DestVel)[i]);
                const double a = std::fabs((*in.CurrentAcc)[i]), J = (*in.MaxJerk)[i];
                ASSERT_NEAR((*fresh.NewPos)[i], (*out.NewPos)[i],
                            1e-9 * scale + (std::fabs((*in.CurrentVel)[i]) + a * kCycle) * dt)
                    << "dof " << i;
                ASSERT_NEAR((*fresh.NewVel)[i], (*out.NewVel)[i], 1e-9 * scale + (a + J * kCycle) * dt) << "dof " << i;
                ASSERT_NEAR((*fresh.NewAcc)[i], (*out.NewAcc)[i], 1e-9 * (1.0 + (*in.MaxAcc)[i]) + J * dt)
                    << "dof " << i;
            }
        }
    }
    // Plenty of fresh plans, phase-synchronized ones among them.
    EXPECT_GT(replans, 1000);
    EXPECT_GT(phaseReplans, 100);
}

// New targets while moving, under an override other than 1: every new
// calculation continues the motion without a jump.
TEST(VelocityProperties, RetargetingUnderOverrideIsContinuous) {
    std::mt19937_64 rng(5);
    for (int k = 0; k < 60; ++k) {
        const unsigned int n = 1 + k % 7;
        TrajGenVelocity gen(n, kCycle, false, 2.0);
        TrajVelocityInputParameters in(n);
        TrajVelocityOutputParameters out(n);
        TrajVelocityFlags flags;
        flags.SyncBehave = static_cast<std::uint8_t>(k % 4 == 2 ? 0 : k % 4);
        RandomInput(rng, in, n);
        for (unsigned int i = 0; i < n; ++i) {
            (*in.CurrentAcc)[i] = 0.5 * (*in.MaxAcc)[i] * Uniform(rng, -1, 1);
        }
        const double f = Uniform(rng, 0.3, 2.0);
        ASSERT_EQ(gen.SetupOverrideFilter(f, 0.0), 2);
        in.OverrideValue = f;
        double prevVel[7], prevAcc[7];
        for (unsigned int i = 0; i < n; ++i) {
            prevVel[i] = (*in.CurrentVel)[i] * f;
            prevAcc[i] = (*in.CurrentAcc)[i] * f * f;
        }
        for (unsigned int i = 0; i < n; ++i) {
            (*in.CurrentVel)[i] = prevVel[i];
            (*in.CurrentAcc)[i] = prevAcc[i];
        }
        for (int cycle = 0; cycle < 3000; ++cycle) {
            if (cycle % 700 == 350) {
                for (unsigned int i = 0; i < n; ++i) (*in.DestVel)[i] = Uniform(rng, -3, 3);
            }
            ASSERT_GE(gen.GetNextStateOfMotion(in, &out, flags), 0);
            ASSERT_EQ(out.AppliedOverride, f);
            for (unsigned int i = 0; i < n; ++i) {
                if (!(*in.Selection)[i]) continue;
                const double J = (*in.MaxJerk)[i] * f * f * f, A = (*in.MaxAcc)[i] * f * f;
                const double v = (*out.NewVel)[i], a = (*out.NewAcc)[i];
                ASSERT_LE(std::fabs(a - prevAcc[i]), 1.001 * J * kCycle + 1e-9) << "cycle " << cycle;
                ASSERT_LE(std::fabs(a), 1.001 * A + 1e-9);
                ASSERT_LE(std::fabs(v - prevVel[i]), 1.001 * A * kCycle + 1e-9);
                prevVel[i] = v;
                prevAcc[i] = a;
            }
            *in.CurrentPos = *out.NewPos;
            *in.CurrentVel = *out.NewVel;
            *in.CurrentAcc = *out.NewAcc;
        }
    }
}

// No heap allocation in any call: new calculations (all synchronization
// modes), continuations, limits with stop motion, fallbacks, evaluation at a
// given time.
TEST(VelocityProperties, CallsDoNotAllocate) {
    std::mt19937_64 rng(99);
    const unsigned int n = 7;
    TrajGenVelocity gen(n, kCycle, false, 2.0);
    TrajVelocityInputParameters in(n);
    TrajVelocityOutputParameters out(n), at(n);
    TrajVelocityFlags flags;
    RandomInput(rng, in, n);
    std::size_t allocations = 0;
    int calls = 0;
    {
        alloc_counter::Scope scope;
        for (int cycle = 0; cycle < 6000; ++cycle) {
            if (cycle % 100 == 0) {
                flags.SyncBehave = static_cast<std::uint8_t>((cycle / 100) % 4);
                flags.LimitsBehave = static_cast<std::uint8_t>((cycle / 400) % 3);
                flags.CalcExtrema = (cycle / 200) % 2 == 0;
                for (unsigned int i = 0; i < n; ++i) {
                    (*in.DestVel)[i] = Uniform(rng, -3, 3);
                    (*in.PositionMax)[i] = (*in.CurrentPos)[i] + Uniform(rng, 0.01, 3);
                    (*in.PositionMin)[i] = (*in.CurrentPos)[i] - Uniform(rng, 0.01, 3);
                }
            }
            in.OverrideValue = (cycle % 997 == 500) ? 12.0 : ((cycle / 1500) % 2 ? 0.6 : 1.0);
            gen.GetNextStateOfMotion(in, &out, flags);
            gen.GetNextStateOfMotionAtTime(0.0005, &at);
            calls += 2;
            *in.CurrentPos = *out.NewPos;
            *in.CurrentVel = *out.NewVel;
            *in.CurrentAcc = *out.NewAcc;
        }
        gen.SetupOverrideFilter(0.8, 0.5);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u) << "over " << calls << " calls";
}

}  // namespace
