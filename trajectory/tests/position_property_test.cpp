// Fast subset of the library-wide property suite (the full one is
// position_property_long_test.cpp): seeded random motions through
// TrajectoryAPI only.
#include "position_property_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

void Report(const posprop::Stats& st) {
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << "of " << st.problems << " problems, " << st.cycles << " cycles";
}

TEST(PositionProperties, RandomMotionsReachTheirTargetsExactlyWithinTheLimits) {
    posprop::Stats st;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        posprop::RunProblem(seed, &st);
    }
    Report(st);
    EXPECT_GT(st.phaseSynchronized, 10);
}

TEST(PositionProperties, LimitsBehaviourOneReportsTouchedLimitsWithTheRegularMotion) {
    posprop::Stats st;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        posprop::RunLimitsReport(seed, &st);
    }
    Report(st);
}

TEST(PositionProperties, LimitsBehaviourTwoBrakesInFrontOfTheLimits) {
    posprop::Stats st;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        posprop::RunLimitsStop(seed, &st);
    }
    Report(st);
}

// A fresh plan from any state of a running plan ends when the running plan
// ends, with the same next state and without an error: one DOF alone (its
// own minimum time, from states on its trapezoids and triangles, at exact
// acceleration limits, towards moving targets).
TEST(PositionProperties, AFreshPlanFromTheRunningStateEndsWithTheRunningPlan) {
    posprop::ReplanStats st;
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        posprop::RunReplanning(seed, 12, &st, true);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.Failures(), 0) << st.Summary();
    EXPECT_GT(st.replans, 3000);
}

// The same for synchronized motions of 1 to 7 DOFs: time- and
// phase-synchronized, exactly collinear layouts, states at exact limits.
TEST(PositionProperties, AFreshSynchronizedPlanFromTheRunningStateEndsWithTheRunningPlan) {
    posprop::ReplanStats st;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        posprop::RunReplanning(seed, 12, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.Failures(), 0) << st.Summary();
    EXPECT_GT(st.replans, 1500);
}

// Every error path: the fallback continuation (finite, a new calculation),
// and the next valid call computes anew.
TEST(PositionProperties, EveryErrorGivesTheFallbackAndTheNextCallRecalculates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int field;  // 0 override, 1 MaxVel, 2 MaxAcc, 3 MaxJerk, 4 DestVel, 5 phase only,
                    // 6 MinimumSynchronizationTime with a new target, 7 DestPos
        double value;
        int expected;
    };
    const Case cases[] = {
        {"override above 10", 0, 10.0000001, -109},
        {"override NaN", 0, nan, -109},
        {"override negative", 0, -0.1, -109},
        {"MaxVel 0", 1, 0.0, -100},
        {"MaxVel NaN", 1, nan, -100},
        {"MaxAcc NaN", 2, nan, -100},
        {"MaxJerk negative", 3, -1.0, -100},
        {"DestVel above MaxVel", 4, 2.5, -100},
        {"phase synchronization impossible", 5, 0.0, -104},
        // Inputs the generator cannot represent.
        {"MaxJerk infinite", 3, inf, -100},
        {"MaxAcc infinite", 2, inf, -100},
        {"MaxVel infinite", 1, inf, -100},
        {"jerk to velocity ratio above 1e8", 1, 50.0 / 1e8 / 1.0000001, -100},
        {"target to velocity ratio above 1e8", 7, 2.0 * 1e8 * 1.0000001, -100},
        {"minimum synchronization time infinite", 6, inf, -100},
        {"minimum synchronization time above 1e10", 6, 1e10 * 1.0000001, -100},
    };
    const double dt = 0.001;
    for (const Case& c : cases) {
        for (int strat = 0; strat < 2; ++strat) {
            const unsigned int n = 2;
            TrajectoryAPI api(n, dt, 0, 2.0);
            TrajPositionInputParameters in(n);
            TrajPositionOutputParameters out(n);
            TrajPositionFlags flags;
            flags.FallBackStrat = strat == 1;
            for (unsigned int i = 0; i < n; ++i) {
                (*in.Selection)[i] = true;
                (*in.CurrentPos)[i] = 0.1 * i;
                (*in.CurrentVel)[i] = 0.5;
                (*in.MaxVel)[i] = 2.0;
                (*in.MaxAcc)[i] = 5.0;
                (*in.MaxJerk)[i] = 50.0;
                (*in.DestPos)[i] = 1.0 + i;
            }
            ASSERT_EQ(api.TrajPosition(in, &out, flags), 0) << c.name;
            for (unsigned int i = 0; i < n; ++i) {
                (*in.CurrentPos)[i] = (*out.NewPos)[i];
                (*in.CurrentVel)[i] = (*out.NewVel)[i];
                (*in.CurrentAcc)[i] = (*out.NewAcc)[i];
            }
            TrajPositionInputParameters bad(n);
            bad = in;
            TrajPositionFlags badFlags = flags;
            switch (c.field) {
                case 0: bad.OverrideValue = c.value; break;
                case 1: (*bad.MaxVel)[0] = c.value; break;
                case 2: (*bad.MaxAcc)[0] = c.value; break;
                case 3: (*bad.MaxJerk)[0] = c.value; break;
                case 4: (*bad.DestVel)[0] = c.value; break;
                case 6:
                    // (a continuation does not look at this time)
                    bad.MinimumSynchronizationTime = c.value;
                    (*bad.DestPos)[1] += 0.1;
                    break;
                case 7: (*bad.DestPos)[0] = c.value; break;
                default:
                    badFlags.SyncBehave = 2;
                    (*bad.DestPos)[0] = -3.0;
                    break;
            }
            alloc_counter::Scope allocations;
            const int r = api.TrajPosition(bad, &out, badFlags);
            EXPECT_EQ(allocations.allocations(), 0u) << c.name;
            EXPECT_EQ(r, c.expected) << c.name;
            EXPECT_EQ(out.Result, c.expected) << c.name;
            EXPECT_TRUE(out.NewCalculation) << c.name;
            for (unsigned int i = 0; i < n; ++i) {
                EXPECT_TRUE(std::isfinite((*out.NewPos)[i]) && std::isfinite((*out.NewVel)[i]) &&
                            std::isfinite((*out.NewAcc)[i]))
                    << c.name;
                // The fallback moves on from the current state by one cycle
                // with at most the configured jerk (50): one cycle at the
                // velocity 0.5 moves 5e-4, so a fallback that ran a second
                // cycle (or jumped anywhere) fails.
                const double p = (*in.CurrentPos)[i], v = (*in.CurrentVel)[i], a = (*in.CurrentAcc)[i];
                EXPECT_NEAR((*out.NewPos)[i], p + v * dt + 0.5 * a * dt * dt, 50.0 * dt * dt * dt / 6.0 + 1e-15)
                    << c.name;
                EXPECT_NEAR((*out.NewVel)[i], v + a * dt, 50.0 * dt * dt / 2.0 + 1e-15) << c.name;
            }
            EXPECT_TRUE(std::isfinite(out.RemainingTime)) << c.name;
            for (unsigned int i = 0; i < n; ++i) {
                (*in.CurrentPos)[i] = (*out.NewPos)[i];
                (*in.CurrentVel)[i] = (*out.NewVel)[i];
                (*in.CurrentAcc)[i] = (*out.NewAcc)[i];
            }
            const int next = api.TrajPosition(in, &out, flags);
            EXPECT_TRUE(next == 0 || next == 1) << c.name;
            EXPECT_TRUE(out.NewCalculation) << c.name;
        }
    }
}

// One-DOF inputs that fail the validity test (limit and value ratios beyond
// the generators' range; infinite limits) from finite states: both
// generators refuse them with -100 and continue the current state by one
// cycle within the DOF's own jerk (no jump, in particular not to the target),
// and nothing they put out is NaN or infinite. Many of these inputs used to
// plan a motion, some reaching the target in one cycle.
TEST(PositionProperties, InputsTheGeneratorsCannotRepresentAreRefused) {
    std::mt19937_64 rng(20261214);
    auto magnitude = [&rng](double lo, double hi) {
        return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(rng));
    };
    auto sign = [&rng]() { return (rng() & 1) ? 1.0 : -1.0; };
    const double dt = 0.001;
    const double inf = std::numeric_limits<double>::infinity();
    int refused[2] = {0, 0};
    for (int k = 0; k < 20000; ++k) {
        TrajectoryAPI api(1, dt, 0, 2.0);
        TrajPositionInputParameters in(1);
        TrajPositionOutputParameters out(1);
        TrajPositionFlags flags;
        flags.SyncBehave = static_cast<std::uint8_t>(rng() % 4);
        flags.FallBackStrat = (rng() & 1) != 0;
        (*in.Selection)[0] = true;
        (*in.MaxVel)[0] = magnitude(-9, 12);
        (*in.MaxAcc)[0] = magnitude(-9, 12);
        (*in.MaxJerk)[0] = magnitude(-9, 12);
        if (k % 10 == 0) (*(k % 20 == 0 ? in.MaxJerk : in.MaxAcc))[0] = inf;
        (*in.CurrentPos)[0] = sign() * magnitude(-9, 12);
        (*in.DestPos)[0] = sign() * magnitude(-9, 12);
        (*in.CurrentVel)[0] = sign() * magnitude(-9, 6);
        (*in.CurrentAcc)[0] = (k % 3 == 0) ? 0.0 : sign() * magnitude(-9, 6);
        (*in.DestVel)[0] = (k % 2 == 0) ? 0.0 : sign() * (*in.MaxVel)[0] * std::uniform_real_distribution<double>(0, 1)(rng);
        (*in.PositionMin)[0] = -inf;
        (*in.PositionMax)[0] = inf;
        if (in.CheckForValidity()) continue;
        const double p = (*in.CurrentPos)[0], v = (*in.CurrentVel)[0], a = (*in.CurrentAcc)[0];
        const double J = std::isfinite((*in.MaxJerk)[0]) ? (*in.MaxJerk)[0] : 0.0;
        // One cycle from (p, v, a) with jerk at most J, up to rounding.
        const double posTol = J * dt * dt * dt / 6.0 + 1e-14 * (std::fabs(p) + std::fabs(v) * dt + std::fabs(a) * dt * dt);
        const double velTol = J * dt * dt / 2.0 + 1e-14 * (std::fabs(v) + std::fabs(a) * dt);

        const int r = api.TrajPosition(in, &out, flags);
        ++refused[0];
        ASSERT_EQ(r, -100) << k;
        ASSERT_NEAR((*out.NewPos)[0], p + v * dt + 0.5 * a * dt * dt, posTol) << k;
        ASSERT_NEAR((*out.NewVel)[0], v + a * dt, velTol) << k;
        ASSERT_TRUE(std::isfinite((*out.NewAcc)[0]) && std::isfinite(out.RemainingTime) &&
                    std::isfinite((*out.ExecutionTimes)[0]))
            << k;

        TrajVelocityInputParameters vin(1);
        TrajVelocityOutputParameters vout(1);
        TrajVelocityFlags vflags;
        vflags.SyncBehave = flags.SyncBehave;
        (*vin.Selection)[0] = true;
        *vin.CurrentPos = *in.CurrentPos;
        *vin.CurrentVel = *in.CurrentVel;
        *vin.CurrentAcc = *in.CurrentAcc;
        *vin.MaxAcc = *in.MaxAcc;
        *vin.MaxJerk = *in.MaxJerk;
        (*vin.DestVel)[0] = sign() * magnitude(-9, 12);
        if (vin.CheckForValidity()) continue;
        const int rv = api.TrajVelocity(vin, &vout, vflags);
        ++refused[1];
        ASSERT_EQ(rv, -100) << k;
        ASSERT_NEAR((*vout.NewPos)[0], p + v * dt + 0.5 * a * dt * dt, posTol) << k;
        ASSERT_NEAR((*vout.NewVel)[0], v + a * dt, velTol) << k;
        ASSERT_TRUE(std::isfinite((*vout.NewAcc)[0]) && std::isfinite(vout.RemainingTime)) << k;
    }
    // Both generators meet plenty of such inputs.
    EXPECT_GT(refused[0], 5000);
    EXPECT_GT(refused[1], 1000);
}

}  // namespace
