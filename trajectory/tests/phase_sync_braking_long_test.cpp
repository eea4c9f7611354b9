// The braking check of phase-synchronized plans over 10,000 problems
// (Release build, label "long"); the fast sample is
// phase_sync_braking_test.cpp.
#include "phase_sync_braking_property.h"

#include <gtest/gtest.h>

namespace {

TEST(PhaseSyncBrakingLong, PlansEndingInsideTheLimitsNeverFireAndStopsStayWithinThem) {
    phasebraking::Stats st;
    for (std::uint64_t seed = 1000001; seed <= 1010000; ++seed) {
        phasebraking::Check(seed, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << st.problems << " problems, " << st.phaseSynchronized << " phase-synchronized";
}

}  // namespace
