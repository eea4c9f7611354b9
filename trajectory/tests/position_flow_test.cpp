// Position-based generator: the per-call flow, conditioning, Step 1 and 2
// special cases, extremes, limits and the evaluation at a given time.
#include "AllocCounter.h"
#include "PositionRig.h"
#include "TrajGenPosition.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using testrig::Dof;
using testrig::Rig;

const Dof Rest1 = {0.0, 0.0, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0};

TEST(PositionFlow, AbsentRecordsGiveMinus105) {
    TrajGenPosition gen(2, 0.001, 0, 2.0);
    TrajPositionInputParameters in(2);
    TrajPositionOutputParameters out(2);
    TrajPositionFlags flags;
    EXPECT_EQ(gen.GetNextStateOfMotion(&in, &out, nullptr), -105);
    EXPECT_EQ(out.Result, -105);
    EXPECT_EQ(gen.GetNextStateOfMotion(nullptr, &out, &flags), -105);
    out.Result = 7;
    EXPECT_EQ(gen.GetNextStateOfMotion(&in, nullptr, &flags), -105);
    EXPECT_EQ(out.Result, 7);
    EXPECT_EQ(gen.GetNextStateOfMotionAtTime(0.0, nullptr), -105);
}

// A generator without DOFs has nothing to move: every synchronization and
// limits behaviour answers "final state reached", like the velocity-based one,
// and nothing reads past the empty vectors.
TEST(PositionFlow, NoDOFsReachTheFinalStateAtOnce) {
    for (std::uint8_t limits : {0, 1, 2}) {
        for (std::uint8_t sync : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "LimitsBehave " << int(limits) << ", SyncBehave " << int(sync));
            TrajGenPosition gen(0, 0.001, 1, 2.0);
            TrajPositionInputParameters in(0);
            TrajPositionOutputParameters out(0), other(0);
            TrajPositionFlags flags;
            flags.LimitsBehave = limits;
            flags.SyncBehave = sync;
            flags.CalcExtrema = true;
            EXPECT_EQ(gen.GetNextStateOfMotion(&in, &out, &flags), 1);
            EXPECT_EQ(out.RemainingTime, 0.0);
            EXPECT_EQ(gen.GetNextStateOfMotion(&in, &other, &flags), 1);
            EXPECT_EQ(gen.GetNextStateOfMotionAtTime(0.1, &out), 1);
        }
    }
}

TEST(PositionFlow, MismatchedDOFCountsGiveMinus103) {
    TrajGenPosition gen(2, 0.001, 0, 2.0);
    TrajPositionInputParameters in(3);
    TrajPositionOutputParameters out(2), out3(3);
    TrajPositionFlags flags;
    EXPECT_EQ(gen.GetNextStateOfMotion(&in, &out, &flags), -103);
    EXPECT_EQ(out.Result, -103);
    TrajPositionInputParameters in2(2);
    EXPECT_EQ(gen.GetNextStateOfMotion(&in2, &out3, &flags), -103);
}

TEST(PositionFlow, OverrideTenIsAcceptedAndAboveIsRefused) {
    Rig rig({Rest1});
    rig.in.OverrideValue = 10.0;
    EXPECT_EQ(rig.Step(), 0);
    rig.FeedBack();
    rig.in.OverrideValue = 10.0000001;
    EXPECT_EQ(rig.Step(), -109);
    EXPECT_TRUE(rig.out.NewCalculation);
}

TEST(PositionFlow, FedBackOutputContinuesTheTrajectory) {
    Rig rig({Rest1, {0.5, 0.1, 0.0, 1.0, 2.0, 10.0, -0.5, 0.0}});
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_TRUE(rig.out.NewCalculation);
    const double first = rig.out.RemainingTime;
    rig.FeedBack();
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_FALSE(rig.out.NewCalculation);
    // The clock stands at two cycles: one cycle less to go.
    EXPECT_NEAR(rig.out.RemainingTime, first - 0.001, 1e-12);
}

TEST(PositionFlow, TargetMovedBelowTheChangeToleranceIsFollowed) {
    Rig moved({Rest1});
    Rig still({Rest1});
    ASSERT_EQ(moved.Step(), 0);
    ASSERT_EQ(still.Step(), 0);
    moved.FeedBack();
    still.FeedBack();
    (*moved.in.DestPos)[0] += 5e-9;
    ASSERT_EQ(moved.Step(), 0);
    ASSERT_EQ(still.Step(), 0);
    EXPECT_FALSE(moved.out.NewCalculation);
    EXPECT_NEAR((*moved.out.NewPos)[0] - (*still.out.NewPos)[0], 5e-9, 1e-15);
}

TEST(PositionFlow, JerkChangeRecalculatesOnlyForSelectedDOFs) {
    for (int selected = 0; selected < 2; ++selected) {
        Rig rig({Rest1, Rest1});
        (*rig.in.Selection)[1] = selected == 1;
        ASSERT_EQ(rig.Step(), 0);
        rig.FeedBack();
        (*rig.in.MaxJerk)[1] += 2e-8;
        ASSERT_EQ(rig.Step(), 0);
        EXPECT_EQ(rig.out.NewCalculation, selected == 1);
    }
}

// Limits and target velocities are compared with the last call's: a drift
// below the change tolerance in every cycle continues the motion (further in
// sum than the tolerance from the calculation's values), a step above it
// calculates anew; the same value in other bits (-0 for 0) is no change.
TEST(PositionFlow, LimitsDriftingBelowTheChangeToleranceContinueTheMotion) {
    const std::vector<Dof> dofs = {Rest1, {0.5, 0.1, 0.0, 1.0, 2.0, 10.0, -0.5, 0.0}, Rest1};
    using Field = TrajVector<double>& (*)(TrajPositionInputParameters&);
    const Field fields[] = {
        [](TrajPositionInputParameters& in) -> TrajVector<double>& { return *in.MaxVel; },
        [](TrajPositionInputParameters& in) -> TrajVector<double>& { return *in.MaxAcc; },
        [](TrajPositionInputParameters& in) -> TrajVector<double>& { return *in.MaxJerk; },
        [](TrajPositionInputParameters& in) -> TrajVector<double>& { return *in.DestVel; },
    };
    for (std::size_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        Rig drift(dofs);
        Rig still(dofs);
        ASSERT_EQ(drift.Step(), 0);
        ASSERT_EQ(still.Step(), 0);
        for (int cycle = 0; cycle < 3; ++cycle) {
            drift.FeedBack();
            still.FeedBack();
            fields[f](drift.in)[1] += 6e-9;
            (*drift.in.DestVel)[0] = (cycle % 2 == 0) ? -0.0 : 0.0;
            ASSERT_EQ(drift.Step(), 0);
            ASSERT_EQ(still.Step(), 0);
            EXPECT_FALSE(drift.out.NewCalculation);
            for (unsigned int i = 0; i < 3; ++i) {
                EXPECT_EQ((*drift.out.NewPos)[i], (*still.out.NewPos)[i]);
                EXPECT_EQ((*drift.out.NewVel)[i], (*still.out.NewVel)[i]);
                EXPECT_EQ((*drift.out.NewAcc)[i], (*still.out.NewAcc)[i]);
            }
        }
        drift.FeedBack();
        fields[f](drift.in)[1] += 2e-8;
        ASSERT_EQ(drift.Step(), 0);
        EXPECT_TRUE(drift.out.NewCalculation);
    }
}

TEST(PositionFlow, ErrorForcesRecalculation) {
    Rig rig({Rest1});
    ASSERT_EQ(rig.Step(), 0);
    rig.FeedBack();
    rig.in.OverrideValue = -1.0;
    EXPECT_EQ(rig.Step(), -109);
    rig.FeedBack();
    rig.in.OverrideValue = 1.0;
    EXPECT_EQ(rig.Step(), 0);
    EXPECT_TRUE(rig.out.NewCalculation);
}

// Conditioning: a DOF with limits below 1 or above 1e5 is computed in units
// where its limits are near 1. The same motion in other units gives outputs
// that differ exactly by the unit factor (a power of two here).
TEST(PositionFlow, ConditionedUnitsGiveProportionalMotion) {
    struct Pair {
        Dof scaled;
        double factor;  // unit change that leads to limits needing no conditioning
    };
    const Pair pairs[] = {
        {{0.0, 0.0, 0.0, 0.5, 2.0, 10.0, 0.75, 0.0}, 2.0},
        {{0.0, 0.0, 0.0, 2e5, 10.0, 100.0, 20.0, 0.0}, 0.5},
    };
    for (const Pair& pr : pairs) {
        const Dof& s = pr.scaled;
        const double f = pr.factor;
        const Dof plain = {s.p * f, s.v * f, s.a * f, s.V * f, s.A * f, s.J * f, s.PT * f, s.VT * f};
        Rig a({s});
        Rig b({plain});
        for (int k = 0; k < 300; ++k) {
            const int ra = a.Step();
            const int rb = b.Step();
            ASSERT_EQ(ra, rb);
            EXPECT_EQ(a.out.RemainingTime, b.out.RemainingTime);
            EXPECT_DOUBLE_EQ((*a.out.NewPos)[0] * f, (*b.out.NewPos)[0]);
            EXPECT_DOUBLE_EQ((*a.out.NewVel)[0] * f, (*b.out.NewVel)[0]);
            a.FeedBack();
            b.FeedBack();
        }
    }
}

// Every DOF exactly in its moving target state: the positions are moved off
// the target so that a motion exists; it ends in the moving target state.
TEST(PositionFlow, MotionStartingInItsMovingTargetStateIsNudged) {
    Rig rig({{0.0, 0.5, 0.0, 1.0, 2.0, 10.0, 0.0, 0.5}, {2.0, -0.5, 0.0, 1.0, 2.0, 10.0, 2.0, -0.5}});
    const int r = rig.Step();
    EXPECT_TRUE(r == 0 || r == 1);
    EXPECT_NEAR((*rig.out.NewPos)[0], 0.5 * 0.001, 1e-6);
    EXPECT_NEAR((*rig.out.NewPos)[1], 2.0 - 0.5 * 0.001, 1e-6);
    EXPECT_NEAR((*rig.out.NewVel)[0], 0.5, 1e-4);
}

TEST(PositionFlow, OverrideZeroStandsStillWithRemainingTimeNever) {
    Rig rig({Rest1});
    ASSERT_EQ(rig.api.SetupOverrideFilter(0.0, 0.0), 2);
    rig.in.OverrideValue = 0.0;
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_EQ(rig.out.RemainingTime, 1e100);
    EXPECT_EQ((*rig.out.NewPos)[0], 0.0);
    EXPECT_EQ((*rig.out.NewVel)[0], 0.0);
    EXPECT_EQ((*rig.out.MaxExtremaTimesVector)[0], 1e100);
    EXPECT_EQ((*rig.out.MinExtremaTimesVector)[0], 1e100);
}

// Final state reached at a new calculation under override 0: the remaining
// time is "never", not a division by zero.
TEST(PositionFlow, FinalStateAtOverrideZeroGivesRemainingTimeNever) {
    Rig rig({{1.0, 0.0, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}});
    ASSERT_EQ(rig.api.SetupOverrideFilter(0.0, 0.0), 2);
    rig.in.OverrideValue = 0.0;
    ASSERT_EQ(rig.Step(), 1);
    EXPECT_EQ(rig.out.RemainingTime, 1e100);
}

// A DOF that reaches its target within the cycle goes on with its target
// velocity in the caller's units, also when its units were conditioned.
TEST(PositionFlow, DOFOnTargetWithinOneCycleContinuesWithItsTargetVelocity) {
    const double factors[] = {1.0, 4.0};  // MaxVel 0.25 makes the factor 4
    for (double f : factors) {
        const double V = 1.0 / f;
        Rig rig({{3.0, 0.2 * V, 0.0, V, 2.0, 10.0, 3.0, 0.2 * V}, Rest1});
        for (int k = 0; k < 50; ++k) {
            const int r = rig.Step();
            ASSERT_EQ(r, 0);
            const double t = (k + 1) * 0.001;
            EXPECT_NEAR((*rig.out.NewPos)[0], 3.0 + 0.2 * V * (t - 0.001), 1e-12) << "factor " << f;
            EXPECT_NEAR((*rig.out.NewVel)[0], 0.2 * V, 1e-12);
            EXPECT_EQ((*rig.out.NewAcc)[0], 0.0);
            rig.FeedBack();
        }
    }
}

// Beside a far slower DOF, one whose bound of its waiting motion leaves its
// minimum time out of time synchronization still gets it computed where the
// least time its changes need (here its distance at its velocity limit) is
// within one cycle: it may reach its target within the cycle, and does, so
// it goes on from its target with its target velocity instead of being
// planned to arrive there at the synchronization time.
TEST(PositionFlow, DOFWithinOneCycleBesideAFarSlowerOneLeavesTheSynchronization) {
    const Dof nearTarget = {3.0, 0.2, 0.0, 1.0, 2.0, 10.0, 3.0 + 0.2 * 0.0005, 0.2};
    const Dof farAway = {0.0, 0.0, 0.0, 1.0, 2.0, 10.0, 10.0, 0.0};
    for (int sync : {0, 1}) {
        Rig rig({nearTarget, farAway});
        rig.flags.SyncBehave = static_cast<std::uint8_t>(sync);
        ASSERT_EQ(rig.Step(), 0) << "sync " << sync;
        EXPECT_EQ((*rig.out.NewPos)[0], nearTarget.PT) << "sync " << sync;
        EXPECT_EQ((*rig.out.NewVel)[0], nearTarget.VT) << "sync " << sync;
        EXPECT_EQ((*rig.out.NewAcc)[0], 0.0) << "sync " << sync;
        EXPECT_EQ(rig.out.Segments->SegmentCount[0], 1) << "sync " << sync;
        EXPECT_GT(rig.out.RemainingTime, 10.0) << "sync " << sync;
    }
}

// A single DOF lengthened by the minimum synchronization time arrives when
// the remaining time says.
TEST(PositionFlow, SingleDOFHonoursTheMinimumSynchronizationTime) {
    for (int sync = 0; sync < 3; ++sync) {
        Rig rig({Rest1});
        rig.flags.SyncBehave = static_cast<std::uint8_t>(sync);
        rig.in.MinimumSynchronizationTime = 3.0;
        ASSERT_EQ(rig.Step(), 0);
        EXPECT_NEAR(rig.out.RemainingTime, 3.0, 1e-9);
        rig.FeedBack();
        const int cycles = rig.RunToEnd(5000);
        EXPECT_NEAR((cycles + 2) * 0.001, 3.0, 0.0011) << "sync " << sync;
        EXPECT_NEAR((*rig.out.NewPos)[0], 1.0, 1e-9);
    }
}

// Inoperative interval: a DOF that can arrive early or late but not within
// [begin, end]. A second DOF whose minimum time lies inside that interval
// pushes the synchronization time to the interval's end, and both arrive
// there exactly.
TEST(PositionFlow, SynchronizationTimeStepsOverAnInoperativeInterval) {
    using namespace TrajGenMath;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Dof found = {};
    double begin = 0.0, end = 0.0, tMin = 0.0;
    bool have = false;
    for (int tries = 0; tries < 20000 && !have; ++tries) {
        const Dof d = {0.0, 1.5 * u(rng), 2.0 * u(rng), 2.0, 3.0, 20.0, 0.5 * u(rng), 1.8 * u(rng)};
        const int flag = 0;
        Step1_Profile profile = NoProfile;
        double t = 0.0, var = 0.0;
        if (std::fabs(d.v) + d.a * d.a / 40.0 > 1.9) {
            continue;
        }
        if (TrajGenDecisionTree1A(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, flag, &profile, &t, &var)) {
            continue;
        }
        double b = 1e100, e = 1e100;
        Step1_Profile ip = NoProfile;
        const int which = TrajGenDecisionTree1B1(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, flag);
        bool failed = true;
        if (which == 0) {
            failed = TrajGenDecisionTree1B2(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, t, flag, &ip, &b);
            if (!failed && b != 1e100) {
                failed = TrajGenDecisionTree1C(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, profile, ip, flag, &e);
            }
        } else if (which == 1) {
            failed = TrajGenDecisionTree1B3(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, profile, flag, &ip, &b, &e);
        }
        if (!failed && b > t + 0.05 && e < 1e10 && e > b + 0.1) {
            found = d;
            begin = b;
            end = e;
            tMin = t;
            have = true;
        }
    }
    ASSERT_TRUE(have);
    // A rest-to-rest DOF whose minimum time is the middle of the interval.
    const double target = 0.5 * (begin + end);
    double lo = 0.0, hi = 50.0;
    for (int k = 0; k < 100; ++k) {
        const double mid = 0.5 * (lo + hi);
        Rig alone({{0.0, 0.0, 0.0, 2.0, 3.0, 20.0, mid, 0.0}});
        alone.flags.SyncBehave = 3;
        alone.Step();
        ((*alone.out.ExecutionTimes)[0] < target ? lo : hi) = mid;
    }
    Rig rig({found, {0.0, 0.0, 0.0, 2.0, 3.0, 20.0, lo, 0.0}});
    rig.flags.SyncBehave = 1;
    ASSERT_EQ(rig.Step(), 0) << "interval [" << begin << ", " << end << "], minimum time " << tMin;
    EXPECT_NEAR(rig.out.RemainingTime, end + 1e-10, 1e-7);
    rig.FeedBack();
    const int cycles = rig.RunToEnd(100000);
    ASSERT_GE(cycles, 0);
    EXPECT_NEAR((cycles + 2) * 0.001, end, 0.0011);
    EXPECT_NEAR((*rig.out.NewPos)[1], lo, 1e-9);
    EXPECT_NEAR((*rig.out.NewVel)[0], found.VT, 1e-9);
}

TEST(PositionFlow, NoSelectedDOFReportsTheCurrentStateAsFinal) {
    Rig rig({{0.5, 0.2, 0.1, 1.0, 2.0, 10.0, 1.0, 0.0}, Rest1});
    (*rig.in.Selection)[0] = false;
    (*rig.in.Selection)[1] = false;
    EXPECT_EQ(rig.Step(), 1);
    EXPECT_EQ((*rig.out.NewPos)[0], 0.5);
    EXPECT_EQ((*rig.out.NewVel)[0], 0.2);
    EXPECT_EQ(rig.out.RemainingTime, 0.0);
    EXPECT_EQ(rig.out.Segments->SegmentCount[0], 0);
}

TEST(PositionFlow, ThreeDOFsOnOneLineCopyTheReferenceMotion) {
    Rig rig({{0.0, 0.0, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0},
             {1.0, 0.0, 0.0, 1.0, 2.0, 10.0, 3.0, 0.0},
             {-1.0, 0.0, 0.0, 1.0, 2.0, 10.0, -2.0, 0.0}});
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_TRUE(rig.out.PhaseSynchronized);
    EXPECT_EQ(rig.out.SlowestDOF, 1u);
    for (int k = 0; k < 10000; ++k) {
        const double d1 = (*rig.out.NewPos)[1] - 1.0;
        EXPECT_NEAR((*rig.out.NewPos)[0], 0.5 * d1, 1e-12);
        EXPECT_NEAR((*rig.out.NewPos)[2], -1.0 - 0.5 * d1, 1e-12);
        if (rig.out.Result == 1) {
            break;
        }
        rig.FeedBack();
        rig.Step();
    }
    EXPECT_EQ(rig.out.Result, 1);
    EXPECT_NEAR((*rig.out.NewPos)[0], 1.0, 1e-12);
    EXPECT_NEAR((*rig.out.NewPos)[1], 3.0, 1e-12);
    EXPECT_NEAR((*rig.out.NewPos)[2], -2.0, 1e-12);
}

// Collinear only within the tolerance: the correction keeps the motion
// continuous, ends exactly in each DOF's own target and does not drift.
// Collinearity is accepted while every unit vector stays within 1 % of the
// reference direction in each component. Displacement (1, 2) is the
// reference; a small velocity (0.01, y) turns off it as y leaves
// [y-, y+], where DOF 0's component 0.01 / |(0.01, y)| reaches
// (1 +- 0.01) / sqrt(5). Just inside both ends the motion is phase-
// synchronized, just outside it is not (and phase synchronization demanded
// alone fails with -104).
TEST(PositionFlow, PhaseSynchronizationAcceptsOnePercentOffTheLine) {
    const double yAt[2] = {std::sqrt(0.01 * 0.01 * 5.0 / (1.01 * 1.01) - 0.01 * 0.01),
                           std::sqrt(0.01 * 0.01 * 5.0 / (0.99 * 0.99) - 0.01 * 0.01)};
    struct Case {
        int end;
        double relative;
        bool accepted;
    };
    for (const Case& c : {Case{0, -1e-6, false}, Case{0, 1e-6, true}, Case{1, -1e-6, true}, Case{1, 1e-6, false}}) {
        const double y = yAt[c.end] * (1.0 + c.relative);
        for (std::uint8_t sync : {0, 2}) {
            Rig rig({{0.0, 0.01, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}, {0.0, y, 0.0, 1.0, 2.0, 10.0, 2.0, 0.0}});
            rig.flags.SyncBehave = sync;
            const int r = rig.Step();
            EXPECT_EQ(r, (sync == 2 && !c.accepted) ? -104 : 0) << c.end << " " << c.relative;
            EXPECT_EQ(rig.out.PhaseSynchronized, c.accepted) << c.end << " " << c.relative << " " << int(sync);
        }
    }
}

TEST(PositionFlow, NearlyCollinearPhaseSynchronizationIsContinuousAndExact) {
    Rig rig({{0.0, 0.1, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}, {0.0, 0.2008, 0.0, 1.0, 2.0, 10.0, 2.0, 0.0}});
    ASSERT_EQ(rig.Step(), 0);
    ASSERT_TRUE(rig.out.PhaseSynchronized);
    const double dt = 0.001;
    double p[2] = {0.0, 0.0}, v[2] = {0.1, 0.2008}, a[2] = {0.0, 0.0};
    int after = 0;
    for (int k = 0; k < 20000 && after < 200; ++k) {
        for (int i = 0; i < 2; ++i) {
            const double np = (*rig.out.NewPos)[i], nv = (*rig.out.NewVel)[i], na = (*rig.out.NewAcc)[i];
            const double J = 10.0 * 1.002;
            EXPECT_LE(std::fabs(na - a[i]), J * dt + 1e-9) << "cycle " << k;
            EXPECT_LE(std::fabs(nv - v[i] - a[i] * dt), J * dt * dt / 2 + 1e-12) << "cycle " << k;
            EXPECT_LE(std::fabs(np - p[i] - v[i] * dt - a[i] * dt * dt / 2), J * dt * dt * dt / 6 + 1e-12)
                << "cycle " << k;
            p[i] = np;
            v[i] = nv;
            a[i] = na;
        }
        if (rig.out.Result == 1) {
            ++after;
            EXPECT_NEAR(p[0], 1.0, 1e-12);
            EXPECT_NEAR(p[1], 2.0, 1e-12);
            EXPECT_NEAR(v[0], 0.0, 1e-12);
            EXPECT_NEAR(v[1], 0.0, 1e-12);
        }
        rig.FeedBack();
        rig.Step();
    }
    EXPECT_EQ(after, 200);
}

TEST(PositionFlow, ExtremesOfAMotionTowardsItsTarget) {
    // Constant velocity straight into a target that moves on with it.
    Rig rig({{0.0, 1.0, 0.0, 1.0, 2.0, 10.0, 2.0, 1.0}});
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_NEAR((*rig.out.MinPosExtrema)[0], (*rig.out.NewPos)[0], 1e-12);
    EXPECT_NEAR((*rig.out.MaxPosExtrema)[0], 2.0, 1e-9);
    EXPECT_NEAR((*rig.out.MaxExtremaTimesVector)[0], rig.out.RemainingTime, 1e-9);
    EXPECT_FALSE(rig.out.TargetOvershoot);
}

TEST(PositionFlow, ExtremeOfAMotionThatTurnsBack) {
    Rig rig({{0.0, -1.0, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}});
    ASSERT_EQ(rig.Step(), 0);
    const double reported = (*rig.out.MinPosExtrema)[0];
    const double when = (*rig.out.MinExtremaTimesVector)[0];
    double lowest = 0.0, lowestTime = 0.0;
    for (int k = 0; k < 5000; ++k) {
        if ((*rig.out.NewPos)[0] < lowest) {
            lowest = (*rig.out.NewPos)[0];
            lowestTime = (k + 1) * 0.001;
        }
        if (rig.out.Result == 1) {
            break;
        }
        rig.FeedBack();
        rig.Step();
    }
    EXPECT_LT(reported, -0.1);
    EXPECT_NEAR(reported, lowest, 1e-6);
    EXPECT_NEAR(when, lowestTime, 0.001);
}

// Under an override the extremes are reported in real seconds from the start
// of the cycle, with the real velocities (x override) and accelerations
// (x override^2) of every DOF at that moment; checked against the motion
// itself, stepped cycle by cycle at a settled override of 0.5 (the state put
// out by cycle k is the one at (k + 1) cycles).
TEST(PositionFlow, ExtremumRowsAndTimesAtAnOverrideAreThoseOfTheSteppedMotion) {
    const double dt = 0.001, ov = 0.5;
    // DOF 0 first moves away from its target (its maximum lies inside the
    // motion); DOF 1, the slower one, still accelerates then.
    Rig rig({{0.0, 0.8, 0.0, 1.0, 2.0, 10.0, -0.5, 0.0}, {0.0, 0.0, 0.0, 1.0, 0.4, 10.0, 1.0, 0.0}});
    rig.flags.SyncBehave = 1;
    ASSERT_EQ(rig.api.SetupOverrideFilter(ov, 0.0), 2);
    rig.in.OverrideValue = ov;
    ASSERT_EQ(rig.Step(), 0);
    TrajPositionOutputParameters first(2);
    first = rig.out;
    std::vector<double> pos[2], vel[2], acc[2];
    int finalAt = -1;
    for (int k = 0; k < 20000 && finalAt < 0; ++k) {
        if (k > 0) {
            rig.FeedBack();
            const int r = rig.Step();
            ASSERT_TRUE(r == 0 || r == 1) << k;
            if (r == 1) finalAt = k;
        }
        for (int i = 0; i < 2; ++i) {
            pos[i].push_back((*rig.out.NewPos)[i]);
            vel[i].push_back((*rig.out.NewVel)[i]);
            acc[i].push_back((*rig.out.NewAcc)[i]);
        }
    }
    ASSERT_GT(finalAt, 0);
    // The arrival lies in the cycle that first reports the final state.
    EXPECT_GT(first.RemainingTime, finalAt * dt);
    EXPECT_LE(first.RemainingTime, (finalAt + 1) * dt);
    EXPECT_NEAR((*first.MinExtremaTimesVector)[0], first.RemainingTime, 1e-12);

    // DOF 0's maximum from the samples: the vertex of the parabola through
    // the highest sample and its neighbours.
    std::size_t m = 0;
    for (std::size_t k = 1; k < pos[0].size(); ++k)
        if (pos[0][k] > pos[0][m]) m = k;
    ASSERT_GT(m, 10u);
    const double y0 = pos[0][m - 1], y1 = pos[0][m], y2 = pos[0][m + 1];
    const double shift = 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);  // in cycles, from sample m
    const double tMax = (m + 1 + shift) * dt;
    EXPECT_NEAR((*first.MaxPosExtrema)[0], y1 - 0.25 * (y0 - y2) * shift, 1e-9);
    EXPECT_NEAR((*first.MaxExtremaTimesVector)[0], tMax, 2e-5);
    // Every DOF's state at that moment: quadratic interpolation of its
    // samples around it (errors of the order of jerk x cycle^2).
    auto at = [&](const std::vector<double>& y, double t) {
        const double x = t / dt - 1.0;  // sample index
        const std::size_t c = static_cast<std::size_t>(std::floor(x + 0.5));
        const double u = x - c;
        return y[c] + 0.5 * u * (y[c + 1] - y[c - 1]) + 0.5 * u * u * (y[c + 1] - 2.0 * y[c] + y[c - 1]);
    };
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR((*first.PositionsAtMax[0])[j], at(pos[j], tMax), 1e-7) << j;
        EXPECT_NEAR((*first.VelocitiesAtMax[0])[j], at(vel[j], tMax), 1e-4) << j;
        EXPECT_NEAR((*first.AccelerationsAtMax[0])[j], at(acc[j], tMax), 2e-3) << j;
    }
    // (the checks above are only meaningful where the state is not small)
    EXPECT_GT(std::fabs((*first.VelocitiesAtMax[0])[1]), 0.01);
    EXPECT_GT(std::fabs((*first.AccelerationsAtMax[0])[1]), 0.05);
}

// A target that moved by less than the change tolerance since the last new
// calculation moves the new state, and every position in the extremum rows,
// along with it; nothing else changes.
TEST(PositionFlow, ExtremumRowsFollowATargetMovedBelowTheChangeTolerance) {
    const std::vector<Dof> dofs = {{0.0, 0.8, 0.0, 1.0, 2.0, 10.0, -0.5, 0.0},
                                   {0.0, 0.0, 0.0, 0.5, 2.0, 10.0, 1.0, 0.0}};  // factor 2
    Rig a(dofs), b(dofs);
    for (Rig* r : {&a, &b}) {
        ASSERT_EQ(r->api.SetupOverrideFilter(0.5, 0.0), 2);
        r->in.OverrideValue = 0.5;
        for (int k = 0; k < 40; ++k) {
            ASSERT_EQ(r->Step(), 0);
            r->FeedBack();
        }
    }
    const double delta[2] = {9e-9, -7e-9};
    for (int i = 0; i < 2; ++i) (*b.in.DestPos)[i] += delta[i];
    ASSERT_EQ(a.Step(), 0);
    ASSERT_EQ(b.Step(), 0);
    ASSERT_FALSE(b.out.NewCalculation);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR((*b.out.NewPos)[i] - (*a.out.NewPos)[i], delta[i], 1e-15) << i;
        EXPECT_EQ((*b.out.NewVel)[i], (*a.out.NewVel)[i]);
        EXPECT_EQ((*b.out.MaxExtremaTimesVector)[i], (*a.out.MaxExtremaTimesVector)[i]);
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR((*b.out.PositionsAtMax[i])[j] - (*a.out.PositionsAtMax[i])[j], delta[j], 1e-15) << i << j;
            EXPECT_NEAR((*b.out.PositionsAtMin[i])[j] - (*a.out.PositionsAtMin[i])[j], delta[j], 1e-15) << i << j;
            EXPECT_EQ((*b.out.VelocitiesAtMax[i])[j], (*a.out.VelocitiesAtMax[i])[j]);
            EXPECT_EQ((*b.out.AccelerationsAtMin[i])[j], (*a.out.AccelerationsAtMin[i])[j]);
        }
    }
}

TEST(PositionFlow, OvershootIsReportedOnlyWhenTheTargetIsPassed) {
    Rig passes({{0.0, 1.0, 0.0, 1.0, 1.0, 10.0, 0.1, 0.0}});
    ASSERT_EQ(passes.Step(), 0);
    EXPECT_TRUE(passes.out.TargetOvershoot);
    Rig approaches({Rest1});
    ASSERT_EQ(approaches.Step(), 0);
    EXPECT_FALSE(approaches.out.TargetOvershoot);
}

TEST(PositionFlow, TouchedLimitReportsMinus108WithTheRegularMotion) {
    Rig plain({Rest1});
    Rig limited({Rest1});
    limited.flags.LimitsBehave = 1;
    (*limited.in.PositionMax)[0] = 1.0;
    (*limited.in.PositionMin)[0] = -1.0;
    EXPECT_EQ(plain.Step(), 0);
    EXPECT_EQ(limited.Step(), -108);
    EXPECT_EQ((*limited.out.NewPos)[0], (*plain.out.NewPos)[0]);
    limited.FeedBack();
    EXPECT_EQ(limited.Step(), -108);
    EXPECT_FALSE(limited.out.NewCalculation);
}

TEST(PositionFlow, StopMotionBrakesTheDOFThatWouldPassItsLimit) {
    for (int extrema = 0; extrema < 2; ++extrema) {
        Rig rig({{0.0, 0.9, 0.0, 1.0, 2.0, 10.0, 3.0, 0.0}, Rest1});
        rig.flags.LimitsBehave = 2;
        rig.flags.CalcExtrema = extrema == 1;
        (*rig.in.PositionMax)[0] = 0.3;
        (*rig.in.PositionMin)[0] = -1.0;
        (*rig.in.PositionMax)[1] = 2.0;
        (*rig.in.PositionMin)[1] = -1.0;
        EXPECT_EQ(rig.Step(), -108);
        EXPECT_TRUE(rig.out.NewCalculation);
        EXPECT_FALSE(rig.out.PhaseSynchronized);
        const double longest = std::max((*rig.out.ExecutionTimes)[0], (*rig.out.ExecutionTimes)[1]);
        EXPECT_EQ(rig.out.RemainingTime, longest);
        if (extrema == 0) {
            EXPECT_EQ((*rig.out.MaxPosExtrema)[0], 0.0);
            EXPECT_EQ((*rig.out.MinPosExtrema)[0], 0.0);
        }
        for (int k = 0; k < 8000; ++k) {
            rig.FeedBack();
            const int r = rig.Step();
            EXPECT_TRUE(r == -108 || r == 0 || r == 1);
            EXPECT_LE((*rig.out.NewPos)[0], 0.3 + 1e-6);
        }
        EXPECT_NEAR((*rig.out.NewVel)[0], 0.0, 1e-9);
        EXPECT_NEAR((*rig.out.NewPos)[1], 1.0, 1e-9);
    }
}

TEST(PositionFlow, EvaluationAtTimeZeroGivesTheStartOfTheCycle) {
    Rig rig({{0.0, 0.3, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}, {1.0, 0.0, 0.0, 1.0, 2.0, 10.0, 0.0, 0.0}});
    ASSERT_EQ(rig.Step(), 0);
    rig.FeedBack();
    ASSERT_EQ(rig.Step(), 0);
    ASSERT_FALSE(rig.out.NewCalculation);
    alloc_counter::Scope allocations;
    ASSERT_EQ(rig.api.TrajPositionAtAGivenSampleTime(0.0, &rig.probe), 0);
    EXPECT_EQ(allocations.allocations(), 0u);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_NEAR((*rig.probe.NewPos)[i], (*rig.in.CurrentPos)[i], 1e-12);
        EXPECT_NEAR((*rig.probe.NewVel)[i], (*rig.in.CurrentVel)[i], 1e-12);
    }
    EXPECT_NEAR(rig.probe.RemainingTime, rig.out.RemainingTime, 1e-12);
    EXPECT_FALSE(rig.probe.NewCalculation);
    // Long after the end: the target state, and no negative remaining time.
    EXPECT_EQ(rig.api.TrajPositionAtAGivenSampleTime(100.0, &rig.probe), 1);
    EXPECT_EQ(rig.probe.RemainingTime, 0.0);
    EXPECT_NEAR((*rig.probe.NewPos)[0], 1.0, 1e-12);
    EXPECT_NEAR((*rig.probe.NewPos)[1], 0.0, 1e-12);
    EXPECT_EQ(rig.api.TrajPositionAtAGivenSampleTime(-1.0, &rig.probe), -107);
    EXPECT_EQ(rig.api.TrajPositionAtAGivenSampleTime(2e10, &rig.probe), -107);
    // Evaluating changes nothing: the next cycle continues as before.
    rig.FeedBack();
    ASSERT_EQ(rig.Step(), 0);
    EXPECT_FALSE(rig.out.NewCalculation);
}

TEST(PositionFlow, EvaluationAfterAnErrorReportsTheError) {
    Rig rig({Rest1});
    rig.in.OverrideValue = 11.0;
    ASSERT_EQ(rig.Step(), -109);
    EXPECT_EQ(rig.api.TrajPositionAtAGivenSampleTime(0.0, &rig.probe), -109);
    EXPECT_EQ(rig.probe.Result, -109);
}

TEST(PositionFlow, FallbackKeepsOrChangesTheVelocityAsAsked) {
    for (int strat = 0; strat < 2; ++strat) {
        Rig rig({{0.0, 0.5, 0.0, 1.0, 2.0, 10.0, 1.0, 0.0}});
        rig.flags.FallBackStrat = strat == 1;
        rig.flags.CalcExtrema = false;
        rig.in.OverrideValue = 20.0;
        ASSERT_EQ(rig.Step(), -109);
        // FallBackStrat true keeps the velocity; false brakes to FallbackVel 0.
        if (strat == 1) {
            EXPECT_NEAR((*rig.out.NewVel)[0], 0.5, 1e-12);
        } else {
            EXPECT_LT((*rig.out.NewVel)[0], 0.5);
        }
        EXPECT_EQ((*rig.out.MaxPosExtrema)[0], 0.0);
        EXPECT_EQ((*rig.out.MinPosExtrema)[0], 0.0);
        EXPECT_EQ((*rig.out.MaxExtremaTimesVector)[0], 0.0);
    }
}

TEST(PositionFlow, CyclesAllocateNothing) {
    Rig rig({Rest1, {0.5, 0.1, 0.0, 1.0, 2.0, 10.0, -0.5, 0.2}});
    rig.flags.LimitsBehave = 2;
    alloc_counter::Scope allocations;
    EXPECT_GE(rig.RunToEnd(5000), 0);
    EXPECT_EQ(allocations.allocations(), 0u);
}

}  // namespace
