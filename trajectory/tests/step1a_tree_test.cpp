// Minimum-time tree: the profile it chooses, rebuilt from its shape and solved
// variable and integrated independently, reaches the target exactly at the
// minimum time and stays within the limits after the recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "TrajGenStep1A.h"
#include "step1a_rebuild.h"

using namespace TrajGenMath;
using step1test::LD;
using step1test::Problem;
using namespace step1test;

namespace {

// Random problem; `outside` allows states beyond the velocity and acceleration limits.
Problem RandomProblem(std::mt19937_64& rng, bool outside) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Problem pr{};
    pr.J = 0.3 + 20.0 * u(rng) * u(rng);
    pr.A = 0.2 + 5.0 * u(rng);
    pr.V = 0.2 + 5.0 * u(rng);
    const double vRange = outside ? 2.5 : 1.0;
    const double aRange = outside ? 2.5 : 1.0;
    pr.p = -5.0 + 10.0 * u(rng);
    const double kind = u(rng);
    if (kind < 0.15) {
        pr.PT = pr.p + (u(rng) - 0.5) * 0.01;  // short moves
    } else if (kind < 0.25) {
        pr.PT = pr.p + (u(rng) - 0.5) * 200.0;  // long cruises
    } else {
        pr.PT = -5.0 + 10.0 * u(rng);
    }
    pr.v = (2.0 * u(rng) - 1.0) * vRange * pr.V;
    pr.a = (u(rng) < 0.2) ? 0.0 : (2.0 * u(rng) - 1.0) * aRange * pr.A;
    pr.VT = (u(rng) < 0.3) ? 0.0 : (2.0 * u(rng) - 1.0) * pr.V;
    pr.recovery = (u(rng) < 0.5) ? 0 : 1;
    // Other units: length scale L, time scale tau.
    const double L = std::pow(10.0, -1.0 + 3.0 * u(rng));
    const double tau = std::pow(10.0, -0.5 + u(rng));
    pr.p *= L;
    pr.PT *= L;
    pr.v *= L / tau;
    pr.V *= L / tau;
    pr.VT *= L / tau;
    pr.a *= L / (tau * tau);
    pr.A *= L / (tau * tau);
    pr.J *= L / (tau * tau * tau);
    return pr;
}

}  // namespace

TEST(Step1ATree, RandomStatesReachTargetExactlyAtMinimumTime) {
    std::mt19937_64 rng(20240611);
    int counts[19] = {};
    int bad = 0;
    for (int i = 0; i < 12000; ++i) {
        const Problem pr = RandomProblem(rng, i % 3 == 0);
        const Outcome o = RunTree(pr);
        ASSERT_GE((int)o.profile, 0);
        ASSERT_LE((int)o.profile, 18);
        counts[o.profile]++;
        const Check c = CheckProfile(pr, o);
        if (!c.ok) {
            ++bad;
            if (bad <= 20) ADD_FAILURE() << Describe(pr) << "\n  " << c.why;
        }
    }
    EXPECT_EQ(bad, 0);
    // Every shape is exercised by the random states.
    for (int s = 1; s <= 18; ++s) EXPECT_GT(counts[s], 0) << "shape " << s;
    for (int s = 0; s <= 18; ++s) std::printf("shape %2d: %d\n", s, counts[s]);
}
