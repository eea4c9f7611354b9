// The near-collinear phase-synchronization property over 100,000 problems
// (Release build, label "long"); the fast sample is phase_sync_limits_test.cpp.
#include "phase_sync_limits_property.h"

#include <gtest/gtest.h>

namespace {

TEST(PhaseSyncLimitsLong, NearCollinearPhaseSynchronizedPlansStayWithinEveryLimit) {
    phaselimits::Stats st;
    for (std::uint64_t seed = 1000001; seed <= 1100000; ++seed) {
        phaselimits::Run(seed, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << st.problems << " problems, " << st.phaseSynchronized << " phase-synchronized, "
                              << st.timeSynchronized << " time-synchronized, " << st.refused << " refused";
}

}  // namespace
