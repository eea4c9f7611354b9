// Planning cycle through the simulated host, the test module and the real
// library: position planning to a target with one goal event per target,
// velocity planning after the target until the zero-speed time-out, idling,
// the remaining time, errors raised every cycle, the input checks, the
// maintaining ramp-down and cycles without allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "AllocCounter.h"
#include "CycleHost.h"

namespace {

// Runs cycles until the target is reached, checking every cycle on the way:
// position planning, "otgState" 0 and no goal event before the final cycle,
// exactly one in it. Returns the cycles needed (-1 when not reached).
int reachWithOneGoalEvent(CycleHost& h, int maxCycles) {
    h.sim().clearEvents();
    for (int k = 1; k <= maxCycles; ++k) {
        h.sim().activeCycle();
        const int state = h.otgState();
        if (state == 0) {
            EXPECT_EQ(h.data().m_OTGPlanningState, 0);
            EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 0u) << "cycle " << k;
            continue;
        }
        EXPECT_EQ(state, 1) << "cycle " << k;
        EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
        return k;
    }
    return -1;
}

TEST(PlanningCycle, EveryTargetIsReachedWithExactlyOneGoalEvent) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    h.sim().runActive(3);  // the start-up target (where the module stands) is reached first
    const double targets[][3] = {{0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, {-0.5, 0.4, 0.0}, {0.25, 0.0, -0.75}};
    for (const auto& q : targets) {
        h.target({q[0], q[1], q[2]});
        const int cycles = reachWithOneGoalEvent(h, 20000);
        ASSERT_GT(cycles, 0);
        CMessage* event = h.sim().event(0);
        EXPECT_EQ(CycleHost::eventName(event), "OTG_EVENT");
        EXPECT_EQ(CycleHost::text(event, "MsgType"), "OTG_GOAL_REACHED");
        EXPECT_EQ(CycleHost::text(event, "State"), "FINAL_STATE_REACHED");
        int id = -1;
        EXPECT_EQ(event->findParam("TargetId").readInt(id), 0);
        EXPECT_EQ(id, h.data().m_TargetId);
        EXPECT_TRUE(event->findParam("axisQCmd").isValid());  // the module's position info
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(h.data().m_pInternalDofCmd[i], q[i], 1e-9);
        EXPECT_TRUE(h.data().m_goalReached);
        EXPECT_TRUE(h.data().m_goalReported);
        EXPECT_FALSE(h.data().m_newTarget);
        // No second event for the same target, however long it stays.
        h.sim().runActive(200);
        EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
        EXPECT_EQ(h.data().m_OTGPlanningState, 2);
    }
}

TEST(PlanningCycle, NoGoalEventWhenDeactivated) {
    CycleHost h;
    h.params().addInt("deactivateGoalReachedMsg", 1);
    ASSERT_TRUE(h.start());
    h.target({0.1, 0.2, -0.1});
    h.sim().clearEvents();
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    h.sim().runActive(10);
    EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 0u);
    EXPECT_TRUE(h.data().m_goalReached);
    EXPECT_FALSE(h.data().m_goalReported);
}

TEST(PlanningCycle, VelocityPlanningFollowsTheSpeedTargetUntilTheTimeOutThenIdles) {
    CycleHost h;
    h.params().addInt("deactivateVelocityControl", 0);
    h.params().addDouble("TimeOutZeroSpeed", 0.05);
    ASSERT_TRUE(h.start());
    const double v[3] = {0.1, -0.1, 0.05};
    h.target({0.2, 0.2, 0.2}, {v[0], v[1], v[2]});
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    CTestOTG_Data& d = h.data();
    ASSERT_EQ(d.m_OTGPlanningState, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.m_pInternalDofSpeedCmd[i], v[i], 1e-9);

    // 48 velocity cycles: still at the speed target, moving on.
    const double p0 = d.m_pInternalDofCmd[0];
    h.sim().runActive(48);
    EXPECT_EQ(d.m_OTGPlanningState, 1);
    EXPECT_FALSE(d.m_zeroSpeedReached);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.m_pInternalDofSpeedTgt[i], v[i]);
        EXPECT_NEAR(d.m_pInternalDofSpeedCmd[i], v[i], 1e-9);
    }
    EXPECT_NEAR(d.m_pInternalDofCmd[0] - p0, 48 * 0.001 * v[0], 1e-9);

    // After the time-out the speed targets are zero and the motion ramps down.
    h.sim().runActive(3);
    EXPECT_TRUE(d.m_zeroSpeedReached);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.m_pInternalDofSpeedTgt[i], 0.0);
    int cycles = 0;
    while (d.m_OTGPlanningState == 1 && cycles < 20000) {
        h.sim().activeCycle();
        ++cycles;
        EXPECT_GE(h.otgState(), 0);
    }
    ASSERT_EQ(d.m_OTGPlanningState, 2);
    EXPECT_EQ(h.otgState(), 1);
    EXPECT_EQ(d.m_zeroSpeedTime, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(d.m_pInternalDofSpeedCmd[i], 0.0, 1e-9);
        EXPECT_NEAR(d.m_pInternalDofAccCmd[i], 0.0, 1e-9);
    }
    // Idle: the state stays put.
    const double q = d.m_pInternalDofCmd[1];
    h.sim().runActive(20);
    EXPECT_EQ(d.m_pInternalDofCmd[1], q);
    EXPECT_EQ(d.m_OTGPlanningState, 2);

    // A new target switches back to position planning and clears the time-out.
    h.target({0.0, 0.0, 0.0});
    h.sim().activeCycle();
    EXPECT_EQ(d.m_OTGPlanningState, 0);
    EXPECT_FALSE(d.m_zeroSpeedReached);
}

TEST(PlanningCycle, RemainingTimeCountsDownWhileIdle) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    h.target({0.4, 0.1, 0.0});
    h.sim().activeCycle();
    EXPECT_GT(h.data().m_remainingTime.getRawValue(), 0.1);  // the motion's remaining time
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    const double r0 = h.data().m_remainingTime.getRawValue();
    EXPECT_GE(r0, 0.0);
    for (int k = 1; k <= 300; ++k) {
        h.sim().activeCycle();
        ASSERT_NEAR(h.data().m_remainingTime.getRawValue(), r0 - k * 0.001, 1e-12);
    }
    EXPECT_LT(h.data().m_remainingTime.getRawValue(), 0.0);  // keeps falling below zero
}

TEST(PlanningCycle, RemainingTimeFollowsTheSynchronizationBehaviour) {
    for (int behaviour : {0, 1, 2}) {
        CycleHost h;
        h.params().addInt("SynchronizationBehaviour", behaviour);
        ASSERT_TRUE(h.start());
        h.target({0.4, -0.1, 0.05});
        h.sim().runActive(5);
        ASSERT_EQ(h.otgState(), 0);
        const TrajPositionOutputParameters& out = *h.data().m_pPosOutput;
        const double expected = behaviour == 2 ? (*out.ExecutionTimes)[out.SlowestDOF] : out.RemainingTime;
        EXPECT_EQ(h.data().m_remainingTime.getRawValue(), expected) << behaviour;
    }
}

TEST(PlanningCycle, LibraryErrorRaisesErrorEventAndMessageEveryCycle) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    h.target({0.1, nan, 0.0});  // passes the limit check, the library refuses it
    h.sim().clearEvents();
    for (int k = 1; k <= 5; ++k) {
        h.sim().activeCycle();
        const int state = h.otgState();
        ASSERT_LT(state, 0);
        const std::string text = CLM_BaseOTG_RTWorker::resultText(state);
        EXPECT_NE(text, "UNKNOWNSTATE");
        ASSERT_EQ(h.sim().countEvents("OTG_ERROR"), static_cast<std::size_t>(k));
        ASSERT_EQ(h.sim().countErrorMessages("OTG_STATE_ERROR"), static_cast<std::size_t>(k));
        EXPECT_EQ(CycleHost::text(h.sim().event(static_cast<std::size_t>(k - 1)), "ErrorType"), text);
        char buf[256];
        h.sim().errorMessage(static_cast<std::size_t>(k - 1)).format(buf, sizeof buf);
        EXPECT_EQ(std::string(buf), "Error: Invalid OTG-State (" + text + ") !!! Abort");
    }
    EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 0u);
    // A valid target ends the errors.
    h.target({0.1, 0.1, 0.0});
    h.sim().clearEvents();
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 0u);
    EXPECT_EQ(h.sim().countErrorMessages("OTG_STATE_ERROR"), 0u);
    EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
}

TEST(PlanningCycle, ActiveCyclesAllocateNothing) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Warm-up of every path (loggers, pools) before counting.
    h.target({nan, 0.0, 0.0});
    h.sim().runActive(2);
    h.target({0.3, 0.3, -0.3});
    ASSERT_GT(h.runUntilState(1, 20000), 0);

    h.target({-0.3, 0.2, 0.1});
    {
        alloc_counter::Scope scope;
        h.sim().clearEvents();
        const int cycles = h.runUntilState(1, 20000);
        h.sim().runActive(50);
        EXPECT_GT(cycles, 0);
        EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    h.target({nan, 0.0, 0.0});
    {
        alloc_counter::Scope scope;
        h.sim().clearEvents();
        h.sim().runActive(20);
        EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 20u);
        EXPECT_EQ(h.sim().countErrorMessages("OTG_STATE_ERROR"), 20u);
        EXPECT_EQ(scope.allocations(), 0u);
    }
}

TEST(PlanningCycle, MaintainingRampsTheMotionDown) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    h.target({2.0, -2.0, 1.0});
    h.sim().runActive(800);  // moving at speed
    ASSERT_EQ(h.otgState(), 0);
    ASSERT_GT(std::fabs(h.data().m_pInternalDofSpeedCmd[0]), 0.5);
    ASSERT_TRUE(h.sim().maintainingInitialise());
    EXPECT_EQ(h.data().m_OTGPlanningState, 2);
    const int calls = h.data().m_updateOutputsCalls;
    {
        alloc_counter::Scope scope;
        for (int k = 0; k < 400; ++k) ASSERT_TRUE(h.sim().maintainingCycle()) << k;
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(h.data().m_updateOutputsCalls, calls + 400);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(h.data().m_pInternalDofSpeedCmd[i], 0.0, 1e-6);
    EXPECT_TRUE(h.data().m_IpoStopped.getRawValue());
    EXPECT_GE(h.otgState(), 0);
    EXPECT_TRUE(h.sim().finish());
}

TEST(PlanningCycle, InputChecksWarnWithCodeAndDof) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CTestOTG_Data& d = h.data();
    CLogger& log = Logging::GetHostLogger("cycleTest");
    struct Case {
        const char* what;
        int dof;
        double maxVel, maxAcc, maxJerk, destVel, override;
        const char* position;  // expected position warning ("" none)
        const char* velocity;  // expected velocity warning ("" none)
    };
    const Case cases[] = {
        {"valid", 0, 1, 2, 40, 0, 1, "", ""},
        {"velocity 0", 1, 0, 2, 40, 0, 1, "setTrajInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 1,1", ""},
        {"jerk 0", 1, 1, 2, 0, 0, 1, "setTrajInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 3,1",
         "setTrajVelocityInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 3,1"},
        {"acceleration 0", 2, 1, 0, 40, 0, 1, "errorcode: 2,2", "setTrajVelocityInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 2,2"},
        {"speed target above limit", 0, 1, 2, 40, 1.5, 1, "errorcode: 4,0", ""},
        {"ratio", 0, 1e-9, 2, 40, 0, 1, "errorcode: 5,0", ""},
        {"velocity limit not a number", 1, std::nan(""), 2, 40, 0, 1, "errorcode: 1,1", ""},
        {"override 20", 0, 1, 2, 40, 0, 20, "", "setTrajVelocityInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 7,3"},
        {"override 200", 0, 1, 2, 40, 0, 200, "setTrajInputs: Invalid OTG Input: Could lead to unexpected Motions errorcode: 7,3",
         "errorcode: 7,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) {
            d.m_pDofMaxVel[i] = 1.0;
            d.m_pDofMaxAcc[i] = 2.0;
            d.m_pDofMaxJerk[i] = 40.0;
            d.m_pInternalDofSpeedTgt[i] = 0.0;
        }
        d.m_pDofMaxVel[c.dof] = c.maxVel;
        d.m_pDofMaxAcc[c.dof] = c.maxAcc;
        d.m_pDofMaxJerk[c.dof] = c.maxJerk;
        d.m_pInternalDofSpeedTgt[c.dof] = c.destVel;
        d.m_overrideCalc = c.override;
        log.clear();
        EXPECT_EQ(d.setTrajInputs(), c.position[0] == '\0');
        if (c.position[0]) {
            EXPECT_TRUE(log.contains(c.position, 3)) << log.lastText();
        }
        log.clear();
        EXPECT_EQ(d.setTrajVelocityInputs(), c.velocity[0] == '\0');
        if (c.velocity[0]) {
            EXPECT_TRUE(log.contains(c.velocity, 3)) << log.lastText();
        }
        // The records hold the values as filled, checked or not.
        EXPECT_EQ((*d.m_pPosInput->MaxJerk)[static_cast<unsigned>(c.dof)], c.maxJerk);
        EXPECT_EQ(d.m_pVelInput->OverrideValue, c.override);
    }
    // An unselected DOF is not checked.
    d.m_pDofMaxJerk[1] = 0.0;
    d.m_overrideCalc = 1.0;
    (*d.m_pPosInput->Selection)[1] = false;
    (*d.m_pVelInput->Selection)[1] = false;
    EXPECT_TRUE(d.setTrajInputs());
    EXPECT_TRUE(d.setTrajVelocityInputs());
}

// The warm-up of the library before the first active cycle changes no output:
// a module with it and one without command the same states and results in
// every cycle, through targets (one with a target velocity), reaching them
// and the maintaining ramp, from an activation at an override below 1.
TEST(PlanningCycle, WarmingUpTheLibraryChangesNoOutput) {
    CycleHost warm, cold;
    ASSERT_TRUE(warm.initialiseOnly());
    ASSERT_TRUE(cold.initialiseOnly());
    ASSERT_TRUE(warm.data().m_warmUpLibrary);
    cold.data().m_warmUpLibrary = false;
    // Activated at override 0.4: the module's library starts its filter there.
    for (CycleHost* h : {&warm, &cold}) {
        ASSERT_GT(h->sim().runTuning(), 0);
        ASSERT_TRUE(h->sim().preActiveInitialise());
        ASSERT_TRUE(h->sim().runPreActive(1));
        h->data().m_OverrideCmd.setRawValue(0.4);
        ASSERT_TRUE(h->sim().activeInitialise());
        h->sim().clearEvents();
    }
    const auto same = [&](int cycle) {
        const CTestOTG_Data& a = warm.data();
        const CTestOTG_Data& b = cold.data();
        ASSERT_EQ(warm.otgState(), cold.otgState()) << "cycle " << cycle;
        ASSERT_EQ(a.m_OTGPlanningState, b.m_OTGPlanningState) << "cycle " << cycle;
        for (int i = 0; i < warm.dofs(); ++i) {
            ASSERT_EQ(a.m_pInternalDofCmd[i], b.m_pInternalDofCmd[i]) << "cycle " << cycle << " DOF " << i;
            ASSERT_EQ(a.m_pInternalDofSpeedCmd[i], b.m_pInternalDofSpeedCmd[i]) << "cycle " << cycle;
            ASSERT_EQ(a.m_pInternalDofAccCmd[i], b.m_pInternalDofAccCmd[i]) << "cycle " << cycle;
        }
    };
    int cycle = 0;
    const auto run = [&](bool active, int cycles) {
        for (int k = 0; k < cycles; ++k, ++cycle) {
            if (active) {
                ASSERT_EQ(warm.sim().activeCycle(), cold.sim().activeCycle());
            } else {
                ASSERT_EQ(warm.sim().maintainingCycle(), cold.sim().maintainingCycle());
            }
            same(cycle);
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    run(true, 5);
    warm.target({0.3, -0.2, 0.1}, {0.05, 0.0, -0.02});
    cold.target({0.3, -0.2, 0.1}, {0.05, 0.0, -0.02});
    run(true, 3000);
    EXPECT_TRUE(warm.data().m_goalReached);
    warm.target({-0.4, 0.5, 0.2});
    cold.target({-0.4, 0.5, 0.2});
    run(true, 300);
    ASSERT_TRUE(warm.sim().maintainingInitialise());
    ASSERT_TRUE(cold.sim().maintainingInitialise());
    run(false, 300);
}

}  // namespace
