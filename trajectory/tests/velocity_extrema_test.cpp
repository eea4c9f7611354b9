// Velocity-based generator: the position extremes and the rows of states at
// them, checked against the plan itself. A twin generator runs the same
// inputs and is evaluated at given times (so that the checked generator keeps
// its record from call to call), densely between the cycle's start and each
// DOF's arrival at its target velocity.
#include "TrajGenVelocity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr double kCycle = 0.001;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

struct Rows {
    TrajVector<double>* const* pos;
    TrajVector<double>* const* vel;
    TrajVector<double>* const* acc;
};

// Row i of `rows` holds the states of every DOF at `seconds` after the start
// of the cycle, as the twin's plan gives them.
void ExpectRow(TrajGenVelocity& twin, TrajVelocityOutputParameters& probe, const Rows& rows, const unsigned int& i,
               const double& seconds, const unsigned int& n, const char* which) {
    ASSERT_GE(twin.GetNextStateOfMotionAtTime(seconds, &probe), 0);
    for (unsigned int j = 0; j < n; ++j) {
        const double p = (*probe.NewPos)[j], v = (*probe.NewVel)[j], a = (*probe.NewAcc)[j];
        EXPECT_NEAR((*rows.pos[i])[j], p, 1e-9 * (1.0 + std::fabs(p))) << which << " of DOF " << i << ", DOF " << j;
        EXPECT_NEAR((*rows.vel[i])[j], v, 1e-9 * (1.0 + std::fabs(v))) << which << " of DOF " << i << ", DOF " << j;
        EXPECT_NEAR((*rows.acc[i])[j], a, 1e-9 * (1.0 + std::fabs(a))) << which << " of DOF " << i << ", DOF " << j;
    }
}

// Every sampled position of DOF i between the new state (the cycle's end)
// and its arrival lies within the reported extremes, and each reported
// extremum is taken: at its time, or (an extremum at the cycle's start) it is
// the new position.
void ExpectExtremes(TrajGenVelocity& twin, TrajVelocityOutputParameters& probe,
                    const TrajVelocityOutputParameters& out, const unsigned int& n) {
    double horizon = 0.0;
    for (unsigned int i = 0; i < n; ++i) horizon = std::max(horizon, (*out.ExecutionTimes)[i]);
    const int samples = 300;
    for (int s = 0; s <= samples && horizon > kCycle; ++s) {
        const double at = kCycle + (horizon - kCycle) * s / samples;
        ASSERT_GE(twin.GetNextStateOfMotionAtTime(at, &probe), 0);
        for (unsigned int i = 0; i < n; ++i) {
            // The final segment counts only with its start.
            if (at > (*out.ExecutionTimes)[i]) continue;
            const double p = (*probe.NewPos)[i];
            const double tol = 1e-9 * (1.0 + std::fabs(p));
            EXPECT_GE(p, (*out.MinPosExtrema)[i] - tol) << "DOF " << i << " at " << at;
            EXPECT_LE(p, (*out.MaxPosExtrema)[i] + tol) << "DOF " << i << " at " << at;
        }
    }
    for (unsigned int i = 0; i < n; ++i) {
        const double times[2] = {(*out.MinExtremaTimesVector)[i], (*out.MaxExtremaTimesVector)[i]};
        const double values[2] = {(*out.MinPosExtrema)[i], (*out.MaxPosExtrema)[i]};
        for (int k = 0; k < 2; ++k) {
            ASSERT_GE(twin.GetNextStateOfMotionAtTime(times[k], &probe), 0);
            const double there = (*probe.NewPos)[i];
            const double tol = 1e-9 * (1.0 + std::fabs(values[k]));
            const bool taken = std::fabs(there - values[k]) <= tol ||
                               (times[k] == 0.0 && std::fabs((*out.NewPos)[i] - values[k]) <= tol);
            EXPECT_TRUE(taken) << (k == 0 ? "minimum" : "maximum") << " of DOF " << i << ": " << values[k]
                               << " at " << times[k] << ", position there " << there;
        }
    }
}

// Problems with several DOFs (now and then one unselected), target velocities
// zero (the extremes at the cycle's start or at rest) or not, each DOF on its
// own or synchronized, run as a continuation into the same record.
TEST(VelocityExtrema, RowsAndExtremesAreThoseOfThePlan) {
    std::mt19937_64 rng(20261216);
    int checked = 0, sharedTimes = 0;
    for (int problem = 0; problem < 60; ++problem) {
        const unsigned int n = 2 + problem % 6;
        SCOPED_TRACE(testing::Message() << "problem " << problem << " dofs " << n);
        TrajVelocityFlags flags;
        flags.SyncBehave = (problem % 3 == 2) ? static_cast<std::uint8_t>(problem % 2) : 3;
        flags.CalcExtrema = true;
        flags.LimitsBehave = 0;
        TrajVelocityInputParameters in(n);
        const bool toRest = problem % 2 == 0;
        for (unsigned int i = 0; i < n; ++i) {
            const double A = Uniform(rng, 0.5, 4.0);
            (*in.Selection)[i] = i == 0 || Uniform(rng, 0, 1) < 0.9;
            (*in.MaxAcc)[i] = A;
            (*in.MaxJerk)[i] = Uniform(rng, 2.0, 30.0);
            (*in.CurrentPos)[i] = Uniform(rng, -1, 1);
            (*in.CurrentVel)[i] = Uniform(rng, -1.5, 1.5);
            (*in.CurrentAcc)[i] = Uniform(rng, -1, 1) * A;
            (*in.DestVel)[i] = toRest ? 0.0 : Uniform(rng, -1.5, 1.5);
            (*in.PositionMin)[i] = -1e9;
            (*in.PositionMax)[i] = 1e9;
        }
        TrajGenVelocity gen(n, kCycle, false, 2.0), twin(n, kCycle, false, 2.0);
        TrajVelocityOutputParameters out(n), twinOut(n), probe(n);
        for (int cycle = 0; cycle < 3000; ++cycle) {
            const int r = gen.GetNextStateOfMotion(in, &out, flags);
            ASSERT_EQ(twin.GetNextStateOfMotion(in, &twinOut, flags), r);
            ASSERT_GE(r, 0) << "cycle " << cycle;
            if (cycle % 97 == 0 || cycle == 1) {
                SCOPED_TRACE(testing::Message() << "cycle " << cycle);
                const Rows atMin{out.PositionsAtMin, out.VelocitiesAtMin, out.AccelerationsAtMin};
                const Rows atMax{out.PositionsAtMax, out.VelocitiesAtMax, out.AccelerationsAtMax};
                for (unsigned int i = 0; i < n; ++i) {
                    ExpectRow(twin, probe, atMin, i, (*out.MinExtremaTimesVector)[i], n, "minimum");
                    ExpectRow(twin, probe, atMax, i, (*out.MaxExtremaTimesVector)[i], n, "maximum");
                    for (unsigned int k = 0; k < i; ++k) {
                        sharedTimes += (*out.MinExtremaTimesVector)[i] == (*out.MinExtremaTimesVector)[k];
                    }
                }
                ExpectExtremes(twin, probe, out, n);
                if (::testing::Test::HasFailure()) return;
                ++checked;
            }
            if (r == 1) break;
            *in.CurrentPos = *out.NewPos;
            *in.CurrentVel = *out.NewVel;
            *in.CurrentAcc = *out.NewAcc;
        }
    }
    // Many checked states, among them rows that share their time.
    EXPECT_GT(checked, 200);
    EXPECT_GT(sharedTimes, 100);
}

}  // namespace
