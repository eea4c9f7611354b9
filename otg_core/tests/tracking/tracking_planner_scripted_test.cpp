// TrackingPlanner against the scripted facade: velocity input, filter
// selection, clamping, the overshoot switch, tracking-lock estimation and the
// relaxed recomputation.
#include <gtest/gtest.h>

#include <random>

#include "AllocCounter.h"
#include "BesselFIR2.h"
#include "ScriptedFacade.h"
#include "TrackingPlanner.h"

namespace {
constexpr unsigned kDofs = 2;
constexpr double kDt = 0.001;

struct Rig {
    explicit Rig(bool relax = true, int selectedFilter = 0, unsigned sendPeriod = 1, double beta = 0.03)
        : api(kDofs, kDt, 0, 2.0), posIn(kDofs), posOut(kDofs), velIn(kDofs), velOut(kDofs) {
        scripted_facade::reset();
        TrackingPlanner::sParameters p;
        p.numberOfDOFs = kDofs;
        p.sendPeriod = sendPeriod;
        p.beta = beta;
        p.selectedFilter = selectedFilter;
        p.cycleTime = kDt;
        p.relaxConstraintsOnTrackingLoss = relax;
        planner = new TrackingPlanner(p, api);
        posIn.MinimumSynchronizationTime = 0.01;
        for (unsigned i = 0; i < kDofs; ++i) {
            (*posIn.Selection)[i] = (*velIn.Selection)[i] = true;
            (*posIn.MaxVel)[i] = 1.0;
            (*posIn.MaxAcc)[i] = (*velIn.MaxAcc)[i] = 2.0;
            (*posIn.MaxJerk)[i] = (*velIn.MaxJerk)[i] = 40.0;
            (*posIn.DestPos)[i] = 0.1 * (i + 1);
        }
    }
    ~Rig() { delete planner; }
    void cycle() { planner->executeTrackingPlanning(&posIn, &posOut, posFlags, &velIn, &velOut, velFlags); }

    TrajectoryAPI api;
    TrajPositionInputParameters posIn;
    TrajPositionOutputParameters posOut;
    TrajPositionFlags posFlags;
    TrajVelocityInputParameters velIn;
    TrajVelocityOutputParameters velOut;
    TrajVelocityFlags velFlags;
    TrackingPlanner* planner;
};
}  // namespace

TEST(TrackingPlannerScripted, OneRelaxedRecomputationAfterSyncError) {
    struct Case {
        bool relax;
        int calls;
        int state;
    };
    for (const Case& c : {Case{true, 2, 0}, Case{false, 1, -102}}) {
        Rig rig(c.relax);
        rig.cycle();  // a first, working cycle: the bound is set from it
        scripted_facade::reset();
        scripted_facade::pushPosition(-102, 0.5);
        scripted_facade::pushPosition(0, 0.4);
        scripted_facade::pushPosition(0, 0.39);
        rig.cycle();
        EXPECT_EQ(scripted_facade::positionCalls(), c.calls) << c.relax;
        EXPECT_EQ(rig.planner->getOTGState(), c.state);
        if (c.relax) {
            const scripted_facade::PositionCall& relaxed = scripted_facade::positionCall(1);
            EXPECT_EQ(relaxed.input, &rig.planner->getRelaxedInput());
            EXPECT_EQ(relaxed.maxAcc0, 2.0 * 2.5);
            EXPECT_EQ(relaxed.maxJerk0, 40.0 * 100.0);
            EXPECT_EQ(relaxed.dofCount, kDofs);
            // The recomputation renews the synchronization time.
            EXPECT_EQ(rig.planner->getSynchronizationTime(), 0.4);
            // The caller's record keeps its limits.
            EXPECT_EQ((*rig.posIn.MaxAcc)[0], 2.0);
        }
        // The next, working cycle plans once.
        rig.cycle();
        EXPECT_EQ(scripted_facade::positionCalls(), c.calls + 1);
    }
}

// The position step aims where the target will be when the last plan
// arrives: the target moved on along its velocity by that plan's time less
// two cycles (one since that plan started, one because the commanded state
// follows the target one cycle behind). No aim before a plan, after an error,
// at standstill ("never"), for a resting target or within the last cycles.
TEST(TrackingPlannerScripted, PositionStepAimsWhereTheTargetWillBe) {
    struct Case {
        int result;         // of the previous position step
        double time;        // its execution time of DOF 0
        double targetVel;   // DOF 0
        double aimedShift;  // expected DestPos[0] - present target
    };
    const Case cases[] = {{0, 0.5, 0.2, 0.2 * (0.5 - 2 * kDt)},
                          {0, 0.5, -0.3, -0.3 * (0.5 - 2 * kDt)},
                          {1, 0.5, 0.2, 0.2 * (0.5 - 2 * kDt)},
                          {0, 2 * kDt, 0.2, 0.0},
                          {0, 0.5, 0.0, 0.0},
                          {-101, 0.5, 0.2, 0.0},
                          {0, 1e100, 0.2, 0.0}};
    for (const Case& c : cases) {
        Rig rig(false, 1, 1, 1.0);
        (*rig.posIn.DestVel)[0] = c.targetVel;
        (*rig.posIn.DestPos)[0] = 0.0002;
        scripted_facade::pushPosition(c.result, c.time);
        scripted_facade::pushPosition(0, 0.3);
        rig.cycle();
        rig.cycle();
        ASSERT_EQ(scripted_facade::positionCalls(), 2);
        EXPECT_EQ(scripted_facade::positionCall(0).destPos0, 0.0002);  // no plan yet
        EXPECT_NEAR(scripted_facade::positionCall(1).destPos0 - 0.0002, c.aimedShift, 1e-15)
            << c.result << " " << c.time << " " << c.targetVel;
        EXPECT_EQ(scripted_facade::positionCall(1).input, &rig.planner->getAimedInput());
        // The caller's record keeps the present target, and the velocity step
        // steers towards it: raw (0.0002 - 0) / dt, not the aimed position.
        EXPECT_EQ((*rig.posIn.DestPos)[0], 0.0002);
        EXPECT_NEAR(scripted_facade::velocityDestVel(1, 0), 0.2, 1e-12);
    }
    // The relaxed recomputation starts from the aimed record.
    Rig rig(true);
    (*rig.posIn.DestVel)[0] = 0.2;
    scripted_facade::pushPosition(0, 0.5);
    scripted_facade::pushPosition(-102, 0.5);
    scripted_facade::pushPosition(0, 0.4);
    rig.cycle();
    rig.cycle();
    ASSERT_EQ(scripted_facade::positionCalls(), 3);
    EXPECT_EQ(scripted_facade::positionCall(2).destPos0, scripted_facade::positionCall(1).destPos0);
    EXPECT_NE(scripted_facade::positionCall(2).destPos0, (*rig.posIn.DestPos)[0]);
}

TEST(TrackingPlannerScripted, LockAfterSixConsecutiveDecreases) {
    Rig rig;
    // First cycle: no previous time, no decrease. Then five decreases.
    for (int k = 0; k < 6; ++k) {
        scripted_facade::pushPosition(0, 1.0 - 0.01 * k);
        rig.cycle();
    }
    EXPECT_EQ(rig.planner->getDecreaseCounter(), 5);
    EXPECT_FALSE(rig.planner->isTrackingLocked());
    scripted_facade::pushPosition(0, 0.9);
    rig.cycle();
    EXPECT_TRUE(rig.planner->isTrackingLocked());
    EXPECT_EQ(scripted_facade::positionCalls(), 7);
    // The lock is lost when the time grows again: relaxed recomputation.
    scripted_facade::pushPosition(0, 1.5);
    scripted_facade::pushPosition(0, 0.89);
    rig.cycle();
    EXPECT_EQ(scripted_facade::positionCalls(), 9);
    // Predicted: the bound (the last time, 0.9) less one cycle.
    EXPECT_DOUBLE_EQ(scripted_facade::positionCall(8).minimumSynchronizationTime, 0.9 - kDt);
    EXPECT_TRUE(rig.planner->isTrackingLocked());  // stays set
}

TEST(TrackingPlannerScripted, PlateauRestartsTheDecreaseCount) {
    Rig rig;
    const double times[] = {1.0, 0.99, 0.98, 0.97, 0.96, 0.95, 0.95, 0.94, 0.93, 0.92, 0.91, 0.90, 1.2};
    for (double t : times) {
        scripted_facade::pushPosition(0, t);
        rig.cycle();
    }
    EXPECT_FALSE(rig.planner->isTrackingLocked());
    // Without the lock an increase is no loss: one call per cycle.
    EXPECT_EQ(scripted_facade::positionCalls(), 13);
}

TEST(TrackingPlannerScripted, RelaxedMinimumSynchronizationTimeIsBounded) {
    // An error in the very first cycle: no synchronization time observed yet,
    // so the caller's minimum stays (not a motion stretched to ~1e10 s).
    {
        Rig rig;
        scripted_facade::pushPosition(-102, 0.0);
        scripted_facade::pushPosition(0, 0.3);
        rig.cycle();
        ASSERT_EQ(scripted_facade::positionCalls(), 2);
        EXPECT_EQ(scripted_facade::positionCall(1).minimumSynchronizationTime, 0.01);
        EXPECT_EQ(rig.planner->getOTGState(), 0);
    }
    // Short, growing synchronization times after the lock: the bound counts
    // down towards zero between its renewals; the prediction never gets
    // negative and never exceeds the last observed time.
    {
        Rig rig;
        for (int k = 0; k < 7; ++k) {
            scripted_facade::pushPosition(0, 0.008 - 0.001 * k);  // 0.008 ... 0.002: lock
            rig.cycle();
        }
        ASSERT_TRUE(rig.planner->isTrackingLocked());
        scripted_facade::reset();
        double last = 0.002;
        for (int k = 0; k < 40; ++k) {
            const double t = 0.002 + 0.0005 * (k + 1);
            scripted_facade::pushPosition(0, t);
            scripted_facade::pushPosition(0, t);
            const int before = scripted_facade::positionCalls();
            rig.cycle();
            ASSERT_EQ(scripted_facade::positionCalls(), before + 2) << k;
            const double m = scripted_facade::positionCall(before + 1).minimumSynchronizationTime;
            EXPECT_GE(m, 0.0) << k;
            EXPECT_LE(m, last) << k;
            EXPECT_GE(rig.planner->getSynchronizationTimeBound(), 0.0);
            last = t;
        }
    }
}

TEST(TrackingPlannerScripted, OvershootNearTheTargetSwitchesToVelocityPlanning) {
    struct Case {
        bool overshoot;
        double posDiff;
        double velDiff;
        bool switches;
    };
    const Case cases[] = {{true, 0.4, 0.4, true},
                          {true, -0.4, -0.4, true},
                          {true, 0.5, 0.0, false},  // the deltas are strict
                          {true, 0.0, 0.6, false},
                          {false, 0.0, 0.0, false}};
    for (const Case& c : cases) {
        Rig rig;
        scripted_facade::setVelocityResults({1});
        for (unsigned i = 0; i < kDofs; ++i) {
            (*rig.posIn.CurrentPos)[i] = 1.0;
            (*rig.posIn.DestPos)[i] = 1.0;
            (*rig.posIn.CurrentVel)[i] = 0.2;
            (*rig.posIn.DestVel)[i] = 0.2;
        }
        (*rig.posIn.DestPos)[1] += c.posDiff;
        (*rig.posIn.DestVel)[1] += c.velDiff;
        scripted_facade::pushPosition(0, 0.5, c.overshoot);
        rig.cycle();
        EXPECT_EQ(rig.planner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING, c.switches)
            << c.overshoot << " " << c.posDiff << " " << c.velDiff;
        // The state is the result of the step whose output is in use.
        EXPECT_EQ(rig.planner->getOTGState(), c.switches ? 1 : 0);
        // One way: far away and without overshoot it stays.
        (*rig.posIn.DestPos)[0] += 10.0;
        scripted_facade::pushPosition(0, 0.5, false);
        rig.cycle();
        EXPECT_EQ(rig.planner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING, c.switches);
        EXPECT_EQ(scripted_facade::velocityCalls(), 2);  // both steps run every cycle
    }
}

TEST(TrackingPlannerScripted, NoDofsTheOvershootAloneDecides) {
    TrajectoryAPI api(0, kDt, 0, 2.0);
    TrackingPlanner::sParameters p;
    TrackingPlanner planner(p, api);
    planner.calculateTrackingState(false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(planner.getPlanningAlgorithm(), TrackingPlanner::POSITION_BASED_PLANNING);
    planner.calculateTrackingState(true, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(planner.getPlanningAlgorithm(), TrackingPlanner::VELOCITY_BASED_PLANNING);
}

TEST(TrackingPlannerScripted, SendPeriodScalesTheRawVelocity) {
    struct Case {
        unsigned sendPeriod;
        double distance;
        double expected;
    };
    // Raw filter, beta 1: the result is the limited raw target velocity.
    for (const Case& c : {Case{1, 0.001, 1.0}, Case{2, 0.001, 2.0}, Case{5, -0.0002, -1.0}, Case{3, 0.0, 0.0}}) {
        Rig rig(false, 1, c.sendPeriod, 1.0);
        EXPECT_NEAR(rig.planner->calculateVelocityInput(0, 0.25, 0.25 + c.distance, 0.0, 10.0), c.expected, 1e-12)
            << c.sendPeriod;
    }
}

TEST(TrackingPlannerScripted, FilterSelection) {
    const double beta = 0.25, vmax = 3.0;
    for (int selected : {0, 1, 2}) {
        Rig rig(false, selected, 1, beta);
        const double seed[kDofs] = {0.5, -0.5};
        rig.planner->initializeFilter(seed);
        filters::besselFIR reference;
        reference.init(0.5);
        std::mt19937 rng(7 + selected);
        std::uniform_real_distribution<double> u(-0.005, 0.005);
        for (int k = 0; k < 60; ++k) {
            const double target = u(rng), previous = 4.0 * u(rng) / 0.005;
            double v = target / kDt;
            v = v > vmax ? vmax : (v < -vmax ? -vmax : v);
            const double w = selected == 1 ? v : reference.filter(v);
            double expected = beta * w + (1.0 - beta) * previous;
            expected = expected > vmax ? vmax : (expected < -vmax ? -vmax : expected);
            EXPECT_DOUBLE_EQ(rig.planner->calculateVelocityInput(0, 0.0, target, previous, vmax), expected)
                << selected << " " << k;
        }
    }
}

TEST(TrackingPlannerScripted, TargetVelocityNeverLeavesTheLimit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int selected : {0, 1}) {
        Rig rig(false, selected, 3, 0.3);
        for (int k = 0; k < 5000; ++k) {
            const double vmax = 0.01 + std::fabs(u(rng));
            const double r = rig.planner->calculateVelocityInput(1, u(rng), u(rng), 10.0 * u(rng), vmax);
            ASSERT_LE(std::fabs(r), vmax) << k;
        }
    }
}

// Above override 1 the target velocity is computed in real time (limited to
// MaxVel x ov, the previous one a real velocity too) and handed over on the
// library's time axis (/ ov); up to 1 the library gets it as computed.
TEST(TrackingPlannerScripted, VelocityStepGetsTheComputedTargetVelocities) {
    struct Case {
        double override, destVel;
    };
    const Case cases[] = {{1.0, 0.5 * 1.0 + 0.5 * 0.1},
                          {0.5, 0.5 * 1.0 + 0.5 * 0.1},
                          {2.0, (0.5 * 2.0 + 0.5 * 0.1) / 2.0},
                          {4.0, (0.5 * 4.0 + 0.5 * 0.1) / 4.0}};
    for (const Case& c : cases) {
        Rig rig(false, 1, 1, 0.5);
        rig.velIn.OverrideValue = rig.posIn.OverrideValue = c.override;
        for (unsigned i = 0; i < kDofs; ++i) {
            (*rig.velIn.CurrentPos)[i] = 0.0;
            (*rig.velIn.DestVel)[i] = 0.1;  // previous target velocity
        }
        rig.cycle();  // DestPos 0.1, 0.2: raw 100, 200 -> limited to MaxVel 1.0 x max(ov, 1)
        EXPECT_DOUBLE_EQ(scripted_facade::velocityDestVel(0, 0), c.destVel) << c.override;
        EXPECT_DOUBLE_EQ(scripted_facade::velocityDestVel(0, 1), c.destVel) << c.override;
    }
}

TEST(TrackingPlannerScripted, CyclesAllocateNothing) {
    Rig rig(true, 0);
    for (int k = 0; k < 400; ++k) scripted_facade::pushPosition(k % 50 == 3 ? -102 : 0, 1.0 - 0.001 * (k % 20));
    alloc_counter::Scope scope;
    for (int k = 0; k < 300; ++k) rig.cycle();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_GT(scripted_facade::positionCalls(), 300);  // relaxed recomputations happened
}

// The aim never lies beyond a position limit (it stays inside the library's
// limit by its rounding allowance, where the library would count the plan as
// reaching it), and a target aimed at on a limit is met at rest there. A
// target faster than the DOF can move at the override gets no aim ahead of
// it, and its velocity is cut to what the DOF can reach. Above override 1
// the target velocity is given on the library's time axis (/ ov), so that
// the DOF meets the target at the target's own velocity.
TEST(TrackingPlannerScripted, AimStaysWithinThePositionAndVelocityLimits) {
    struct Case {
        double posMin, posMax, override, targetVel;
        double aimedPos, aimedVel;  // DestPos[0] and DestVel[0] of the second position step
    };
    const double ahead = 0.5 - 2 * kDt;
    const Case cases[] = {{-1.0, 1.0, 1.0, 0.2, 0.0002 + 0.2 * ahead, 0.2},
                          {-1.0, 0.05, 1.0, 0.2, 0.05 - 2e-9, 0.0},
                          {-0.05, 1.0, 1.0, -0.2, -0.05 + 2e-9, 0.0},
                          {-1.0, 1.0, 1.0, 1.5, 0.0002, 1.0},
                          {-1.0, 1.0, 0.5, 0.7, 0.0002, 0.5},
                          {-1.0, 1.0, 0.5, -0.4, 0.0002 - 0.4 * ahead, -0.4},
                          {0.0, 0.0, 1.0, 0.2, 0.0002 + 0.2 * ahead, 0.2},  // no limits in the record
                          {-1.0, 1.0, 2.0, 1.5, 0.0002 + 1.5 * ahead, 0.75},
                          {-1.0, 1.0, 2.0, -2.5, 0.0002, -1.0},
                          {-1.0, 1.0, 4.0, -1.0, 0.0002 - 1.0 * ahead, -0.25},
                          {-1.0, 0.05, 2.0, 1.5, 0.05 - 2e-9, 0.0}};
    for (const Case& c : cases) {
        Rig rig(false, 1, 1, 1.0);
        (*rig.posIn.PositionMin)[0] = c.posMin;
        (*rig.posIn.PositionMax)[0] = c.posMax;
        rig.posIn.OverrideValue = c.override;
        (*rig.posIn.DestVel)[0] = c.targetVel;
        (*rig.posIn.DestPos)[0] = 0.0002;
        scripted_facade::pushPosition(0, 0.5);
        scripted_facade::pushPosition(0, 0.3);
        rig.cycle();
        rig.cycle();
        ASSERT_EQ(scripted_facade::positionCalls(), 2);
        EXPECT_NEAR(scripted_facade::positionCall(1).destPos0, c.aimedPos, 1e-15) << c.posMax << " " << c.targetVel;
        EXPECT_EQ((*rig.planner->getAimedInput().DestVel)[0], c.aimedVel) << c.posMax << " " << c.targetVel;
        EXPECT_EQ((*rig.posIn.DestVel)[0], c.targetVel);  // the caller's record keeps the target's
    }
}

// In the ramp-down the velocity step aims at rest, wherever the target is.
TEST(TrackingPlannerScripted, RampDownAimsAtRest) {
    Rig rig(false, 1, 1, 1.0);
    rig.cycle();
    EXPECT_NE(scripted_facade::velocityDestVel(0, 0), 0.0);
    rig.planner->setPlanningAlgorithm(TrackingPlanner::VELOCITY_BASED_PLANNING);
    rig.planner->startRampDown();
    EXPECT_TRUE(rig.planner->isRampingDown());
    rig.cycle();
    for (unsigned i = 0; i < kDofs; ++i) EXPECT_EQ(scripted_facade::velocityDestVel(1, i), 0.0) << i;
}
