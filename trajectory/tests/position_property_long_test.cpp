// The full library-wide property suite: at least 10^5 seeded random motions
// through TrajectoryAPI only (Release build, label "long").
#include "position_property_harness.h"

#include <gtest/gtest.h>

namespace {

void Report(const posprop::Stats& st) {
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << "of " << st.problems << " problems, " << st.cycles << " cycles";
}

TEST(PositionPropertiesLong, RandomMotionsReachTheirTargetsExactlyWithinTheLimits) {
    posprop::Stats st;
    for (std::uint64_t seed = 1000001; seed <= 1100000; ++seed) {
        posprop::RunProblem(seed, &st);
    }
    Report(st);
}

TEST(PositionPropertiesLong, LimitsBehaviours) {
    posprop::Stats st;
    for (std::uint64_t seed = 2000001; seed <= 2005000; ++seed) {
        posprop::RunLimitsReport(seed, &st);
        posprop::RunLimitsStop(seed, &st);
    }
    Report(st);
}

TEST(PositionPropertiesLong, AFreshPlanFromTheRunningStateEndsWithTheRunningPlan) {
    posprop::ReplanStats st;
    for (std::uint64_t seed = 3000001; seed <= 3008000; ++seed) {
        posprop::RunReplanning(seed, 40, &st, true);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.Failures(), 0) << st.Summary();
}

// The same for synchronized motions of 1 to 7 DOFs (time- and
// phase-synchronized, exactly collinear layouts, states at exact limits).
TEST(PositionPropertiesLong, AFreshSynchronizedPlanFromTheRunningStateEndsWithTheRunningPlan) {
    posprop::ReplanStats st;
    for (std::uint64_t seed = 3000001; seed <= 3008000; ++seed) {
        posprop::RunReplanning(seed, 40, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.Failures(), 0) << st.Summary();
}

}  // namespace
