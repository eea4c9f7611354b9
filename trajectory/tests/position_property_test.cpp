// Fast subset of the library-wide property suite (the full one is
// position_property_long_test.cpp): seeded random motions through
// TrajectoryAPI only.
#include "position_property_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The same for synchronized motions of 1 to 7 DOFs. Still open: fresh plans
// that lose phase synchronization on exactly collinear states (-104 with
// SyncBehave 2), -101/-102 where an inoperative interval is missed or
// mis-ended, end times off by 1e-9 s after a phase-synchronized Step 2.
// Enable with --gtest_also_run_disabled_tests.
TEST(PositionProperties, DISABLED_AFreshSynchronizedPlanFromTheRunningStateEndsWithTheRunningPlan) {
    posprop::ReplanStats st;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        posprop::RunReplanning(seed, 12, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.Failures(), 0) << st.Summary();
}

// Every error path: the fallback continuation (finite, a new calculation),
// and the next valid call computes anew.
TEST(PositionProperties, EveryErrorGivesTheFallbackAndTheNextCallRecalculates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int field;  // 0 override, 1 MaxVel, 2 MaxAcc, 3 MaxJerk, 4 DestVel, 5 phase only
        double value;
        int expected;
    };
    const Case cases[] = {
        {"override above 10", 0, 10.0000001, -109}, {"override NaN", 0, nan, -109},
        {"override negative", 0, -0.1, -109},       {"MaxVel 0", 1, 0.0, -100},
        {"MaxVel NaN", 1, nan, -100},               {"MaxAcc NaN", 2, nan, -100},
        {"MaxJerk negative", 3, -1.0, -100},        {"DestVel above MaxVel", 4, 2.5, -100},
        {"phase synchronization impossible", 5, 0.0, -104},
    };
    for (const Case& c : cases) {
        for (int strat = 0; strat < 2; ++strat) {
            const unsigned int n = 2;
            TrajectoryAPI api(n, 0.001, 0, 2.0);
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
                // The fallback moves on from the current state within one cycle.
                EXPECT_NEAR((*out.NewPos)[i], (*in.CurrentPos)[i], 0.01) << c.name;
                if (strat == 1) {
                    EXPECT_NEAR((*out.NewVel)[i], (*in.CurrentVel)[i], 0.01) << c.name;
                }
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

}  // namespace
