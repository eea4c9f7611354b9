// Tracking mode through the simulated host with the real library: approach,
// blending, tracking, time-out and ramp-down of a target that moves at
// constant velocity; stop requests and the maintaining phase.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "AllocCounter.h"
#include "BlendingPolynomFilter.h"
#include "LMBaseOTGWorker.h"
#include "SimHost.h"
#include "TestOTGModule.h"
#include "TrackingPlanner.h"

namespace {
constexpr int kDofs = 3;
constexpr double kDt = 0.001;
constexpr double kMaxVel = 1.0;
constexpr double kMaxAcc = 2.0;

// The moving target: x0 + v t, t counted in the element's own target updates.
struct TargetMotion {
    double x0[kDofs];
    double v[kDofs];
    double stopAt;  // seconds after which the target rests
};
TargetMotion g_motion = {{0.3, -0.2, -0.1}, {0.2, -0.1, -0.15}, 1e100};

class CTrackTestData : public CTestOTG_Data {
public:
    explicit CTrackTestData(const char* name) : CTestOTG_Data(name) {}
    bool processInitParams(CMessage& params) override {
        if (!CTestOTG_Data::processInitParams(params)) return false;
        setTrajConstraintInputs();
        initTrackingPlanner();
        return true;
    }
    void updateTarget() override {
        CTestOTG_Data::updateTarget();
        const double t = m_updateTargetCalls * m_cycleTime;
        const bool moving = t < g_motion.stopAt;
        for (int i = 0; i < m_nDOF; ++i) {
            m_pInternalDofTgt[i] = g_motion.x0[i] + g_motion.v[i] * (moving ? t : g_motion.stopAt);
            m_pInternalDofSpeedTgt[i] = moving ? g_motion.v[i] : 0.0;
        }
    }
};

class CTrackTest : public CTestOTG {
public:
    explicit CTrackTest(const char* name) : CTestOTG(name) {}
    ILKCompoundData* createDataElement() override { return new CTrackTestData(getName()); }
    ILKModuleWorker* createModuleWorker() override { return new CLM_BaseOTG_RTWorker; }
};
}  // namespace

CLVTDrvDesc<CTrackTest> TRACK_TEST_DESCRIPTOR("LaMoTrackTestOTG", "LARKSPAN");

namespace {
enum { APPROACH = 0, BLENDING = 1, TRACKING = 2, TRACKING_TIMEOUT = 3, RAMP_DOWN = 4 };

struct Host {
    // Tracking on; further init keys through `more`.
    explicit Host(const std::function<void(CMessage&)>& more = nullptr) {
        CMessage& p = sim.initParams();
        std::vector<double> vel(kDofs, kMaxVel), acc(kDofs, kMaxAcc);
        p.addInt("testDOFs", kDofs);
        p.addDoubleArray("testMaxVel", vel.data(), kDofs);
        p.addDoubleArray("testMaxAcc", acc.data(), kDofs);
        p.addInt("useForTracking", 1);
        if (more) more(p);
    }
    bool start() {
        if (!sim.createCompound("LaMoTrackTestOTG", "trackTest")) return false;
        if (!sim.initialise()) return false;
        const bool ok = sim.startUp();
        sim.clearEvents();
        return ok;
    }
    CTrackTestData& data() { return *sim.dataAs<CTrackTestData>(); }
    int shown() { return data().m_trackingStateOut.getRawValue(); }
    int state() { return data().m_trackingState; }
    // One active cycle; a library error during the approach is counted so
    // that the tests can require there is none.
    bool cycle() {
        const int before = state();
        const bool ok = sim.activeCycle();
        if (before == APPROACH && data().m_otgState.getRawValue() < 0) ++approachErrors;
        return ok;
    }
    // Active cycles until the tracking state is s; cycles run or -1.
    int runUntil(int s, int maxCycles) {
        for (int k = 1; k <= maxCycles; ++k) {
            if (!cycle()) return -1;
            if (state() == s) return k;
        }
        return -1;
    }
    double targetPos(int i) { return data().m_pInternalDofTgt[i]; }
    double targetVel(int i) { return data().m_pInternalDofSpeedTgt[i]; }

    sim::CSimHost sim{kDt};
    int approachErrors = 0;
};
}  // namespace


namespace {
// Init keys of a tracking run that really approaches: tight convergence
// bounds, a long blend.
void approachKeys(CMessage& p) {
    p.addDouble("targetPositionConvergenceEpsilon", 0.001);
    p.addDouble("targetVelocityConvergenceEpsilon", 0.001);
    p.addDouble("filterStepSize", 500.0);
}

// "trackingState" shown for a cycle that started in state s (APPROACH shows 0,
// or 1 once the planner has switched to velocity-based planning).
bool shownFits(int startState, int shown) {
    if (startState == APPROACH) return shown == 0 || shown == 1;
    return shown == startState + 1;
}

struct Motion {
    double maxVel = 0.0, maxAcc = 0.0;
    void add(const CTrackTestData& d) {
        for (int i = 0; i < kDofs; ++i) {
            maxVel = std::max(maxVel, std::fabs(d.m_pInternalDofSpeedCmd[i]));
            maxAcc = std::max(maxAcc, std::fabs(d.m_pInternalDofAccCmd[i]));
        }
    }
};
}  // namespace

// A target moving at constant velocity is met by the position-based approach
// itself (no switch to velocity-based planning); a target that stops shortly
// before it is met makes the approach overshoot and switch. Either way
// blending and tracking follow without a library error.
TEST(TrackingState, MovingTargetIsApproachedBlendedAndTracked) {
    struct Case {
        double stopAt;
        bool switches;
    };
    for (const Case& c : {Case{1e100, false}, Case{0.9, true}}) {
        g_motion.stopAt = c.stopAt;
        Host h([](CMessage& p) {
            approachKeys(p);
            p.addInt("trackingTime", 1000);
            p.addDouble("maintainingSyncTimeOut", 10.0);
        });
        ASSERT_TRUE(h.start());
        CTrackTestData& d = h.data();
        Motion m, approach;
        int cyclesIn[5] = {0, 0, 0, 0, 0};
        bool switchedToVelocity = false;
        bool caughtUp = false;
        int caughtAt = 0;
        for (int k = 0; k < 2500; ++k) {
            const int before = h.state();
            ASSERT_TRUE(h.cycle()) << k;
            const int after = h.state();
            ASSERT_TRUE(after == before || after == before + 1) << k;  // forwards only
            ASSERT_TRUE(shownFits(before, h.shown())) << k << " " << before << " " << h.shown();
            ++cyclesIn[before];
            m.add(d);
            if (before == APPROACH) approach.add(d);
            if (before == APPROACH) {
                const bool velocityBased =
                    d.m_pTrackingPlanner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING;
                ASSERT_EQ(h.shown(), velocityBased ? 1 : 0) << k;
                switchedToVelocity = switchedToVelocity || velocityBased;
            }
            // Tracking reproduces the target (velocity from finite
            // differences) once the blend has caught up with it at the limits.
            if (before == TRACKING && !caughtUp) {
                caughtUp = true;
                for (int i = 0; i < kDofs; ++i)
                    caughtUp = caughtUp && std::fabs(d.m_pInternalDofCmd[i] - h.targetPos(i)) <= 1e-12;
                if (caughtUp) caughtAt = cyclesIn[TRACKING];
            }
            if (before == TRACKING && caughtUp) {
                for (int i = 0; i < kDofs; ++i) {
                    ASSERT_NEAR(d.m_pInternalDofCmd[i], h.targetPos(i), 1e-12) << k;
                    if (cyclesIn[TRACKING] > caughtAt) { ASSERT_NEAR(d.m_pInternalDofSpeedCmd[i], h.targetVel(i), 1e-6) << k; }
                    // (the cubic blend ends with a small acceleration, which the
                    // second difference still sees in the first tracking cycle)
                    if (cyclesIn[TRACKING] > caughtAt + 1) {
                        ASSERT_NEAR(d.m_pInternalDofAccCmd[i], 0.0, 1e-3) << k;
                    }
                }
            }
        }
        EXPECT_GT(cyclesIn[APPROACH], 100);
        EXPECT_GE(cyclesIn[BLENDING], 1);
        EXPECT_EQ(cyclesIn[TRACKING], 1000);
        EXPECT_EQ(switchedToVelocity, c.switches) << c.stopAt;
        EXPECT_EQ(h.state(), TRACKING_TIMEOUT);
        EXPECT_TRUE(d.m_hasTargetBeenReached.getRawValue());
        EXPECT_LE(approach.maxVel, kMaxVel * (1.0 + 1e-6));
        EXPECT_LE(approach.maxAcc, kMaxAcc * (1.0 + 1e-6));
        // Blending and tracking stay within the limits too, also where the
        // blend starts from the velocity switch with an overshoot to end:
        // it then catches up with the target at the limits.
        EXPECT_TRUE(caughtUp);
        EXPECT_LE(m.maxVel, kMaxVel * (1.0 + 1e-6));
        EXPECT_LE(m.maxAcc, kMaxAcc * (1.0 + 1e-6));
        // The approach plans without a library error.
        EXPECT_EQ(h.approachErrors, 0);
        EXPECT_EQ(h.sim.countEvents("OTG_ERROR"), 0u);
        // The tracking step never reports a goal.
        EXPECT_EQ(h.sim.countEvents("OTG_EVENT"), 0u);
    }
    g_motion.stopAt = 1e100;
}

// The approach aims where the target will be when the motion arrives: once
// aimed, every cycle's plan arrives at the same moment (the remaining time
// counts down by one cycle per cycle), and the approach ends through the
// remaining time on the moving target, one cycle behind it as when tracking.
// Aimed at the target's present position the plan only chased it: the
// remaining time shrank ever more slowly and never reached one cycle.
TEST(TrackingState, TargetAtConstantVelocityIsMetWhereItWillBe) {
    g_motion.stopAt = 1e100;
    Host h([](CMessage& p) {
        // Bounds no approach can meet before it has arrived.
        p.addDouble("targetPositionConvergenceEpsilon", 1e-12);
        p.addDouble("targetVelocityConvergenceEpsilon", 1e-12);
        p.addDouble("filterStepSize", 20.0);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    std::vector<double> remaining;
    while (h.state() == APPROACH && remaining.size() < 3000) {
        ASSERT_TRUE(h.cycle());
        if (h.state() == APPROACH) remaining.push_back(d.m_remainingTime.getRawValue());
    }
    ASSERT_EQ(h.state(), BLENDING);
    ASSERT_GT(remaining.size(), 500u);
    // Ended through the remaining time: the plan of the last approach cycle
    // arrived within it.
    EXPECT_LE(d.m_pPosOutput->RemainingTime, kDt * (1.0 + 1e-9));
    for (std::size_t k = remaining.size() - 500; k < remaining.size(); ++k)
        ASSERT_NEAR(remaining[k - 1] - remaining[k], kDt, 1e-9) << k;
    for (int i = 0; i < kDofs; ++i) {
        EXPECT_NEAR(d.m_pInternalDofCmd[i], h.targetPos(i), 1e-9) << i;
        EXPECT_NEAR(d.m_pInternalDofSpeedCmd[i], h.targetVel(i), 1e-9) << i;
        EXPECT_NEAR(d.m_pInternalDofAccCmd[i], 0.0, 1e-9) << i;
    }
    EXPECT_EQ(h.approachErrors, 0);
    EXPECT_EQ(d.m_pTrackingPlanner->getPlanningAlgorithm(), TrackingPlanner::POSITION_BASED_PLANNING);
}

TEST(TrackingState, TrackingTimeZeroGivesOneTrackingCycle) {
    // Default bounds: the resting start is already "near"; a blend of 23
    // cycles (a count that summing 1/N would stretch to 24).
    Host h([](CMessage& p) {
        p.addDouble("filterStepSize", 23.0);
        p.addInt("trackingTime", 0);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    int shownCount[6] = {0, 0, 0, 0, 0, 0};
    int reachedAt = -1;
    for (int k = 1; k <= 60; ++k) {
        ASSERT_TRUE(h.sim.activeCycle());
        ++shownCount[h.shown()];
        if (reachedAt < 0 && d.m_hasTargetBeenReached.getRawValue()) reachedAt = k;
    }
    EXPECT_EQ(shownCount[2], 23);  // BLENDING: the first cycle moves on at once
    EXPECT_EQ(shownCount[3], 1);
    EXPECT_EQ(reachedAt, 1 + 23 + 1);  // in the one TRACKING cycle
}

TEST(TrackingState, TimeOutRampsDownInItsThousandthCycleAndComesToRest) {
    Host h([](CMessage& p) {
        p.addDouble("filterStepSize", 20.0);
        p.addInt("trackingTime", 0);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    ASSERT_GT(h.runUntil(TRACKING_TIMEOUT, 100), 0);
    int timeoutCycles = 0;
    while (h.state() == TRACKING_TIMEOUT && timeoutCycles < 2000) {
        ASSERT_TRUE(h.sim.activeCycle());
        ++timeoutCycles;
    }
    EXPECT_EQ(timeoutCycles, 1000);
    EXPECT_EQ(h.state(), RAMP_DOWN);
    EXPECT_EQ(h.shown(), 4);
    EXPECT_EQ(d.m_pTrackingPlanner->getPlanningAlgorithm(), TrackingPlanner::VELOCITY_BASED_PLANNING);
    // Ramp-down brings the motion to rest, also in the active phase.
    Motion m;
    int rest = -1;
    for (int k = 1; k <= 3000 && rest < 0; ++k) {
        ASSERT_TRUE(h.sim.activeCycle()) << k;
        ASSERT_EQ(h.shown(), 5);
        m.add(d);
        if (d.m_IpoStopped.getRawValue()) rest = k;
    }
    ASSERT_GT(rest, 0) << "the motion never came to rest";
    const double q0 = d.m_pInternalDofCmd[0];
    ASSERT_TRUE(h.sim.runActive(200));
    for (int i = 0; i < kDofs; ++i) EXPECT_LT(std::fabs(d.m_pInternalDofSpeedCmd[i]), 1e-6);
    EXPECT_NEAR(d.m_pInternalDofCmd[0], q0, 1e-9);
    EXPECT_LE(m.maxVel, kMaxVel * (1.0 + 1e-6));
    EXPECT_LE(m.maxAcc, kMaxAcc * (1.0 + 1e-6));
    EXPECT_EQ(h.sim.countEvents("OTG_ERROR"), 0u);
}

TEST(TrackingState, StopRequestWhileTrackingRampsDownAtOnceAndComesToRest) {
    Host h([](CMessage& p) {
        approachKeys(p);
        p.addInt("trackingTime", 5000);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    ASSERT_GT(h.runUntil(TRACKING, 3000), 0);
    ASSERT_TRUE(h.sim.runActive(10));
    d.m_StopMotionRequest = 1;
    ASSERT_TRUE(h.sim.activeCycle());
    EXPECT_EQ(h.state(), RAMP_DOWN);
    EXPECT_EQ(h.shown(), 5);  // in the same cycle
    EXPECT_EQ(d.m_pTrackingPlanner->getPlanningAlgorithm(), TrackingPlanner::VELOCITY_BASED_PLANNING);
    d.m_StopMotionRequest = 0;  // a one-cycle request still runs to the end
    Motion m;
    int rest = -1;
    for (int k = 1; k <= 3000 && rest < 0; ++k) {
        ASSERT_TRUE(h.sim.activeCycle()) << k;
        m.add(d);
        if (d.m_IpoStopped.getRawValue()) rest = k;
    }
    ASSERT_GT(rest, 0);
    for (int i = 0; i < kDofs; ++i) EXPECT_LT(std::fabs(d.m_pInternalDofSpeedCmd[i]), 1e-6);
    EXPECT_LE(m.maxVel, kMaxVel * (1.0 + 1e-6));
    EXPECT_LE(m.maxAcc, kMaxAcc * (1.0 + 1e-6));
    EXPECT_EQ(h.state(), RAMP_DOWN);
}

TEST(TrackingState, MaintainingRampsDownUnlessTimingOut) {
    struct Case {
        int trackingTimeMs;
        int enterIn;    // tracking state when maintaining begins
        int stateAfter; // right after maintainingInitialise
    };
    for (const Case& c : {Case{5000, TRACKING, RAMP_DOWN}, Case{0, TRACKING_TIMEOUT, TRACKING_TIMEOUT}}) {
        Host h([&c](CMessage& p) {
            p.addDouble("filterStepSize", 20.0);
            p.addInt("trackingTime", c.trackingTimeMs);
        });
        ASSERT_TRUE(h.start());
        CTrackTestData& d = h.data();
        ASSERT_GT(h.runUntil(c.enterIn, 200), 0);
        ASSERT_TRUE(h.sim.activeFinalise());
        ASSERT_TRUE(h.sim.maintainingInitialise());
        EXPECT_EQ(h.state(), c.stateAfter) << c.enterIn;
        // Maintaining ramps down either way; the time-out runs on into it.
        int rest = -1;
        for (int k = 1; k <= 3000 && rest < 0; ++k) {
            ASSERT_TRUE(h.sim.maintainingCycle()) << k;
            if (d.m_IpoStopped.getRawValue()) rest = k;
        }
        EXPECT_GT(rest, 0) << c.enterIn;
        EXPECT_EQ(d.m_pTrackingPlanner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING,
                  h.state() == RAMP_DOWN);
    }
}

TEST(TrackingState, OtgStateRefreshedWhileTheFiltersCommand) {
    Host h([](CMessage& p) {
        p.addDouble("filterStepSize", 50.0);
        p.addInt("trackingTime", 10);
        p.addDouble("maintainingSyncTimeOut", 0.02);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    ASSERT_EQ(h.runUntil(BLENDING, 5), 1);
    // As if the approach had ended on a library error.
    d.m_otgState = -101;
    h.sim.clearEvents();
    while (h.state() != RAMP_DOWN) {
        ASSERT_TRUE(h.sim.activeCycle());
        ASSERT_EQ(d.m_otgState.getRawValue(), 0) << h.state();
    }
    EXPECT_EQ(h.sim.countEvents("OTG_ERROR"), 0u);
}

TEST(TrackingState, LookAheadMakesNoJumpAtTheFirstBlendingStep) {
    for (double lookAhead : {0.0, 0.05}) {
        Host h([](CMessage& p) {
            approachKeys(p);
            p.addDouble("filterStepSize", 100.0);
            p.addInt("trackingTime", 1000);
        });
        ASSERT_TRUE(h.start());
        CTrackTestData& d = h.data();
        d.m_targetLookAheadTime = lookAhead;
        double q[3] = {0, 0, 0};  // commanded positions of DOF 0, newest first
        bool blended = false;
        for (int k = 0; k < 3000 && !blended; ++k) {
            const int before = h.state();
            ASSERT_TRUE(h.cycle());
            q[2] = q[1];
            q[1] = q[0];
            q[0] = d.m_pInternalDofCmd[0];
            if (before == BLENDING && k > 2) {
                // The step of the first blending cycle continues the last one.
                EXPECT_LT(std::fabs((q[0] - q[1]) - (q[1] - q[2])), 1e-4) << lookAhead;
                blended = true;
            }
        }
        ASSERT_TRUE(blended);
        ASSERT_GT(h.runUntil(TRACKING, 2000), 0);
        ASSERT_TRUE(h.sim.activeCycle());
        EXPECT_NEAR(d.m_pInternalDofCmd[0], h.targetPos(0), 1e-12) << lookAhead;
    }
}

TEST(TrackingState, TrackingCyclesAllocateNothing) {
    Host h([](CMessage& p) {
        p.addDouble("filterStepSize", 20.0);
        p.addInt("trackingTime", 50);
        p.addDouble("maintainingSyncTimeOut", 0.05);
    });
    ASSERT_TRUE(h.start());
    CTrackTestData& d = h.data();
    Logging::GetHostLogger("trackTest").setLevel(7);
    int seen[5] = {0, 0, 0, 0, 0};
    alloc_counter::Scope scope;
    for (int k = 0; k < 400; ++k) {
        ++seen[h.state()];
        ASSERT_TRUE(h.sim.activeCycle());
    }
    EXPECT_EQ(scope.allocations(), 0u);
    for (int s = BLENDING; s <= RAMP_DOWN; ++s) EXPECT_GT(seen[s], 0) << s;
    (void)d;
}

TEST(TrackingState, NearTargetAndUnknownState) {
    Host h([](CMessage& p) {
        p.addDouble("targetPositionConvergenceEpsilon", 0.1);
        p.addDouble("targetVelocityConvergenceEpsilon", 0.2);
    });
    ASSERT_TRUE(h.sim.createCompound("LaMoTrackTestOTG", "trackNear"));
    ASSERT_TRUE(h.sim.initialise());
    CTrackTestData& d = h.data();
    struct Case {
        double dp, dv;
        bool near;
    };
    for (const Case& c : {Case{0.1, 0.2, true}, Case{-0.1, -0.2, true}, Case{0.1000001, 0.0, false},
                          Case{0.0, -0.2000001, false}}) {
        for (int i = 0; i < kDofs; ++i) {
            d.m_pInternalDofCmd[i] = d.m_pInternalDofSpeedCmd[i] = 0.0;
            d.m_pInternalDofTgt[i] = d.m_pInternalDofSpeedTgt[i] = 0.0;
        }
        d.m_pInternalDofTgt[2] += c.dp;
        d.m_pInternalDofSpeedTgt[2] += c.dv;
        EXPECT_EQ(d.isNearTarget(), c.near) << c.dp << " " << c.dv;
    }
    CLogger& log = Logging::GetHostLogger("trackNear");
    log.clear();
    d.m_trackingState = 7;
    EXPECT_FALSE(d.executeTrackingStep());
    EXPECT_EQ(log.countContaining("Unknown tracking state 7: Should not be!", 1), 1u);
}

TEST(TrackingState, RemainingTimeWithoutStorageLeavesOnlyTheConvergenceExit) {
    // A target that stops before it is met: the approach switches to
    // velocity-based planning, whose remaining time ends it before the state
    // has converged. (A met moving target converges in the cycle it arrives.)
    g_motion.stopAt = 0.9;
    int movedAt[2] = {0, 0};
    for (int unbound = 0; unbound < 2; ++unbound) {
        Host h([](CMessage& p) {
            p.addDouble("targetPositionConvergenceEpsilon", 0.01);
            p.addDouble("targetVelocityConvergenceEpsilon", 0.01);
        });
        ASSERT_TRUE(h.start());
        CTrackTestData& d = h.data();
        if (unbound) {
            ASSERT_TRUE(h.sim.unbind("remainingTime"));
        }
        CLogger& lvt = Logging::GetHostLogger("Larkspan.LVT");
        lvt.clear();
        movedAt[unbound] = h.runUntil(BLENDING, 8000);
        ASSERT_GT(movedAt[unbound], 1) << unbound;
        if (unbound) {
            // Moved by convergence: the planned state of that cycle is near.
            EXPECT_TRUE(d.isNearTarget());
            EXPECT_GT(lvt.countContaining("INVALID Reference!"), 0u);
        }
    }
    // With storage the approach ends through the remaining time, earlier.
    EXPECT_LT(movedAt[0], movedAt[1]);
    g_motion.stopAt = 1e100;
}
