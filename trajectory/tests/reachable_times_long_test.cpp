// The large sample of the widened distributions of reachable_times_test.
#include "ReachableTimesCheck.h"

#include <gtest/gtest.h>

using namespace testref;

TEST(ReachableTimesLong, WidenedDistributions) {
    std::mt19937_64 rng(4040);
    for (int kind = 0; kind < 4; ++kind) {
        ReachTally tally;
        for (int k = 0; k < 600; ++k) CheckReachableTimes(DrawWidened(rng, kind), 10, &tally);
        EXPECT_EQ(tally.Failures(), 0) << "kind " << kind << ": " << Summary(tally);
    }
}
