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

// The minimum-time row of reachable_times_test with its acceleration varied
// by up to 5 % either way (401 states): the trees missed the first stretch of
// reachable times in most of them.
TEST(ReachableTimesLong, MinimumTimeRowPerturbed) {
    const Dof row = {5.8920013517732635, -2.5121804911170775, 55.703082830123464, 16.858851529132643,
                     99.518191998919463, 657.20291704549982, 6.8300784226624378, 8.9808691801607061};
    ReachTally tally;
    for (int k = 0; k <= 400; ++k) {
        Dof d = row;
        d.a *= 0.95 + 0.1 * k / 400;
        CheckReachableTimes(d, 4, &tally);
    }
    EXPECT_EQ(tally.Failures(), 0) << Summary(tally);
}
