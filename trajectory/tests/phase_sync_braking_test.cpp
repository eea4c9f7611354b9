// The braking check of phase-synchronized plans: a fast sample of the
// property (phase_sync_braking_property.h; the long one is
// phase_sync_braking_long_test.cpp) and the two-DOF move that showed it.
#include "phase_sync_braking_property.h"

#include <gtest/gtest.h>

namespace {

TEST(PhaseSyncBraking, PlansEndingInsideTheLimitsNeverFireAndStopsStayWithinThem) {
    phasebraking::Stats st;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        phasebraking::Check(seed, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << st.problems << " problems, " << st.phaseSynchronized << " phase-synchronized";
    // The sample must hold phase-synchronized plans to say anything.
    EXPECT_GT(st.phaseSynchronized, st.problems / 4);
}

// DOF 1 runs at 1.000112 x its acceleration and jerk limits to its target on
// its lower limit (2.9e-9 inside). Braked with its own limits, its state was
// predicted to come to rest 1e-5 beyond the target: -108 from call 3411 on,
// and it stopped at -2.89968. Both generators' versions of it.
TEST(PhaseSyncBraking, TwoDOFMoveToItsLimitReachesItsTarget) {
    phasebraking::Problem pr;
    pr.dofs = {{0.0, 0.0, 0.0, 0.85, 5.0, 100.0, 2.8996755873670614}, {0.0, 0.0, 0.0, 1.02, 5.0, 100.0, -2.9}};
    const std::vector<double> lo(2, -2.9 - 2.9e-9), hi(2, 2.9 + 2.9e-9);
    for (const double ov : {1.0, 2.0, 10.0}) {
        pr.ov = ov;
        SCOPED_TRACE("override " + std::to_string(ov));
        const phasebraking::Trace t = phasebraking::Run(pr, lo, hi, 2);
        EXPECT_TRUE(t.phaseSynchronized);
        ASSERT_FALSE(t.r.empty());
        EXPECT_EQ(std::count(t.r.begin(), t.r.end(), -108), 0);
        EXPECT_EQ(t.r.back(), 1);
        EXPECT_EQ(t.p[t.p.size() - 1], -2.9);
        EXPECT_EQ(t.p[t.p.size() - 2], 2.8996755873670614);
    }
    // The velocity-based generator braking two DOFs to rest, DOF 1 (its
    // higher jerk limit makes DOF 0 the reference) at 5 / 4.999 x its
    // acceleration limit, onto its limit: the rest found without limits,
    // the limits put 2.9e-9 beyond.
    phasebraking::Problem vp;
    vp.position = false;
    vp.dofs = {{0.0, 0.8, 0.0, 1.0, 5.0, 100.0, 0.0}, {0.0, -0.8, 0.0, 1.0, 4.999, 200.0, 0.0}};
    const std::vector<double> far_lo(2, -1e9), far_hi(2, 1e9);
    const phasebraking::Trace free = phasebraking::Run(vp, far_lo, far_hi, 0);
    ASSERT_EQ(free.r.back(), 1);
    EXPECT_TRUE(free.phaseSynchronized);
    const double rest0 = free.p[free.p.size() - 2], rest1 = free.p[free.p.size() - 1];
    const std::vector<double> vlo{-1.0, rest1 - 2.9e-9}, vhi{rest0 + 2.9e-9, 1.0};
    const phasebraking::Trace t = phasebraking::Run(vp, vlo, vhi, 2);
    EXPECT_EQ(std::count(t.r.begin(), t.r.end(), -108), 0);
    EXPECT_EQ(t.p, free.p);
}

}  // namespace
