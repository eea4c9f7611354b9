// Phases of the common data element driven by the simulated host: channel
// registration and binding, tuning length, pre-active and activation, state
// estimation, channels that lose their storage, and no allocation in cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "AllocCounter.h"
#include "SimHost.h"
#include "TestOTGModule.h"

namespace {
// Creates the element through the simulated host under `name`, with `dofs` joints set in the init
// parameters. Tests may add more init keys before calling `host.initialise()`.
struct Fixture {
    explicit Fixture(const char* name, int dofs = 3) : log(Logging::GetHostLogger(name)) {
        // Cleared before creation, so messages from creation and the later phases are all visible
        // to `contains`.
        log.setLevel(7);
        log.clear();
        EXPECT_TRUE(host.createCompound(TEST_OTG_CLASSNAME, name));
        host.initParams().addInt("testDOFs", dofs);
    }
    // Valid only after `createCompound` succeeded.
    CTestOTG_Data& data() { return *host.dataAs<CTestOTG_Data>(); }
    sim::CSimHost host;
    CLogger& log;
};
}  // namespace

// After `initialise`, the host must hold exactly 15 channels in this order, each with its
// direction and flag. `axisQMsr` and `axisQCmdT1m` are the only two with flag 0.
TEST(DataPhasesTest, ChannelsAreRegisteredInOrder) {
    Fixture f("phasesChannels");
    ASSERT_TRUE(f.host.initialise());
    const struct {
        const char* name;
        int direction;
        int flag;
    } expected[] = {{"otgState", 1, 1},          {"remainingTime", 1, 1},       {"DBG_AsyncEventCount", 1, 1},
                    {"axisQMsr", 0, 0},          {"axisQCmdT1m", 0, 0},         {"axisQCmd", 1, 1},
                    {"OverrideCur", 1, 1},       {"OverrideCmd", 0, 1},         {"StopMotionRequest", 0, 1},
                    {"IpoStopped", 1, 1},        {"trackingState", 1, 1},       {"targetLookAheadTime", 0, 1},
                    {"hasTargetBeenReached", 1, 1}, {"targetDistance", 1, 1},   {"velocityDifference", 1, 1}};
    ASSERT_EQ(f.host.dfe().size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(f.host.dfe().entry(i).name, expected[i].name) << i;
        EXPECT_EQ(f.host.dfe().entry(i).direction, expected[i].direction) << expected[i].name;
        EXPECT_EQ(f.host.dfe().entry(i).flag, expected[i].flag) << expected[i].name;
    }
    // The host holds the element's own members, so reads and writes through the host act directly
    // on the element's fields.
    EXPECT_EQ(f.host.dfe().channel("axisQCmd"), f.data().m_pAxisQCmd);
    EXPECT_EQ(f.host.dfe().channel("OverrideCmd"), &f.data().m_OverrideCmd);
    // The joint count comes from the `testDOFs` key set by the fixture.
    EXPECT_EQ(f.host.jointCount(), 3);
}

// Tuning needs `MsrFilterSize` + 3 cycles: 15 → 18, 1 → 4, 4 → 7. Afterwards the tracking state
// output is -2.
TEST(DataPhasesTest, TuningFinishesAfterMsrFilterSizePlusThreeCycles) {
    for (int window : {15, 1, 4}) {
        Fixture f("phasesTuning");
        f.host.initParams().addInt("MsrFilterSize", window);
        ASSERT_TRUE(f.host.initialise());
        EXPECT_EQ(f.host.runTuning(100), window + 3) << window;
        EXPECT_EQ(f.data().m_trackingStateOut.getRawValue(), -2);
    }
}

// A counter already at 100 is beyond the 18-cycle threshold for the default window. Finishing
// after one cycle means the end test accepts any counter at or past the threshold.
TEST(DataPhasesTest, TuningFinishesAtOnceWhenTheCounterIsAlreadyPast) {
    Fixture f("phasesTuningLate");
    ASSERT_TRUE(f.host.initialise());
    f.data().m_cycleCounter = 100;
    EXPECT_EQ(f.host.runTuning(100), 1);
}

// With the host in tuning mode 2, 40 cycles do not finish tuning (`runTuning` gives -1), and the
// cycle counter does not advance at all.
TEST(DataPhasesTest, TuningDoesNotFinishWhileTheHostHoldsIt) {
    Fixture f("phasesTuningHeld");
    f.host.setTuningMode(2);
    ASSERT_TRUE(f.host.initialise());
    EXPECT_EQ(f.host.runTuning(40), -1);
    EXPECT_EQ(f.data().m_cycleCounter, 0);
}

TEST(DataPhasesTest, CycleCounterIsSixtyFourBit) {
    Fixture f("phasesCounter");
    ASSERT_TRUE(f.host.initialise());
    ASSERT_TRUE(f.host.tuningInitialise());
    // 2147483647 + 1 must give 2147483648. A 32-bit counter would wrap here.
    f.data().m_cycleCounter = std::numeric_limits<int32_t>::max();
    EXPECT_TRUE(f.host.preActiveCycle());
    EXPECT_EQ(f.data().m_cycleCounter, int64_t(std::numeric_limits<int32_t>::max()) + 1);
}

// Inputs are bound during `tuningInitialise`, so the host changes must come before it. An unbound
// or write-protected input becomes local with a default: override 1.0, stop request 0, and no
// longer protected. A connected one keeps its external storage and value.
TEST(DataPhasesTest, UnconnectedInputsAreBoundLocally) {
    Fixture f("phasesInputs");
    ASSERT_TRUE(f.host.initialise());
    double lookAhead = 0.25;  // connected by the host: left alone
    ASSERT_TRUE(f.host.unbind("OverrideCmd"));
    ASSERT_TRUE(f.host.setWriteProtection("StopMotionRequest", true));
    ASSERT_TRUE(f.host.connect("targetLookAheadTime", &lookAhead));
    ASSERT_TRUE(f.host.tuningInitialise());
    CTestOTG_Data& d = f.data();
    EXPECT_EQ(d.m_OverrideCmd.getRefType(), CLKPrimitiveDatatype::REF_LOCAL);
    EXPECT_EQ(d.m_OverrideCmd.getRawValue(), 1.0);
    EXPECT_EQ(d.m_StopMotionRequest.getRefType(), CLKPrimitiveDatatype::REF_LOCAL);
    EXPECT_FALSE(d.m_StopMotionRequest.isWriteProtected());
    EXPECT_EQ(d.m_StopMotionRequest.getRawValue(), 0);
    EXPECT_EQ(d.m_targetLookAheadTime.getRefType(), CLKPrimitiveDatatype::REF_EXTERNAL);
    EXPECT_EQ(d.m_targetLookAheadTime.getRawValue(), 0.25);
    // The tuning cycles copy the external override to "OverrideCur".
    ECompoundFunctionStatus status;
    // Set only after `tuningInitialise`, because the local binding made there sets 1.0.
    d.m_OverrideCmd = 0.4;
    EXPECT_TRUE(f.host.tuningCycle(status));
    EXPECT_EQ(d.m_OverrideCur.getRawValue(), 0.4);
}

// Joints are set before tuning so the estimates start from `q`. Pre-activation sets the tracking
// output to -1 and activation sets it to 0.
TEST(DataPhasesTest, ActivationTakesTheOverrideAndTheCurrentState) {
    Fixture f("phasesActivate");
    ASSERT_TRUE(f.host.initialise());
    const double q[3] = {0.1, -0.2, 0.3};
    f.host.setJoints(q);
    ASSERT_GT(f.host.runTuning(), 0);
    ASSERT_TRUE(f.host.preActiveInitialise());
    CTestOTG_Data& d = f.data();
    EXPECT_EQ(d.m_trackingStateOut.getRawValue(), -1);
    EXPECT_FALSE(d.m_useMsrToEstimate);
    ASSERT_TRUE(f.host.runPreActive(3));
    d.m_OverrideCmd = 0.8;
    // Activation takes 0.8 at once, without the slow rise of the override filter, and starts
    // commanding from the current joints with zero velocity and acceleration.
    ASSERT_TRUE(f.host.activeInitialise());
    EXPECT_EQ(d.m_trackingStateOut.getRawValue(), 0);
    EXPECT_EQ(d.m_internalOverride, 0.8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.m_pInternalDofCmd[i], q[i]);
        EXPECT_EQ(d.m_pInternalDofSpeedCmd[i], 0.0);
        EXPECT_EQ(d.m_pInternalDofAccCmd[i], 0.0);
        EXPECT_EQ(f.host.jointStorage("axisQCmd")[i], q[i]);
    }
    ASSERT_TRUE(f.host.maintainingInitialise());
    EXPECT_EQ(d.m_OTGPlanningState, 2);
}

TEST(DataPhasesTest, EstimationSmoothingAndMovingAverage) {
    // Positions p_k = k^2 T^2 / 2 from rest: the difference quotients are
    // (k - 1/2) T and 1 (1/2 in the first cycle, when p_(k-2) is the start).
    // Smoothed with a, the estimates are sums of geometric series in a.
    const double T = 0.01;
    // Each row is a smoothing coefficient with closed-form expected estimates for cycle k.
    struct Case {
        double alpha;
        double (*velocity)(int k, double T);
        double (*acceleration)(int k);
    };
    // Worked check for a = 0.5: in cycle 1 the raw velocity 0.5T is halved to 0.25T, matching (1 -
    // 1.5 + 0.75)T. In cycle 2, 0.5·0.25T + 0.5·1.5T = 0.875T. With a = 1 the estimates stay 0.
    const Case cases[] = {
        {0.0, [](int k, double T) { return (k - 0.5) * T; }, [](int k) { return k == 1 ? 0.5 : 1.0; }},
        {1.0, [](int, double) { return 0.0; }, [](int) { return 0.0; }},
        {0.5, [](int k, double T) { return (k - 1.5 + 1.5 * std::ldexp(1.0, -k)) * T; },
         [](int k) { return 1.0 - 1.5 * std::ldexp(1.0, -k); }},
    };
    for (const Case& c : cases) {
        Fixture f("phasesEstimate", 1);
        f.host.initParams().addDouble("SAMPLERATE", T);
        f.host.initParams().addDouble("FilterCoefficientForNumericalDerivatives", c.alpha);
        ASSERT_TRUE(f.host.initialise());
        // Feedback is off so the host does not overwrite `axisQCmdT1m`. The loop writes that
        // channel itself.
        f.host.setFeedback(false);
        ASSERT_TRUE(f.host.tuningInitialise());
        CTestOTG_Data& d = f.data();
        for (int k = 1; k <= 6; ++k) {
            f.host.jointStorage("axisQCmdT1m")[0] = 0.5 * k * k * T * T;
            ECompoundFunctionStatus s;
            ASSERT_TRUE(f.host.tuningCycle(s));
            EXPECT_NEAR(d.m_pEstVel[0], c.velocity(k, T), 1e-14) << c.alpha << " " << k;
            EXPECT_NEAR(d.m_pEstAcc[0], c.acceleration(k), 1e-11) << c.alpha << " " << k;
            // The current speed used by the element is the estimate itself, with no further
            // filtering.
            EXPECT_EQ(d.m_pInternalDofSpeedCur[0], d.m_pEstVel[0]);
        }
    }
}

// With `MsrFilterSize` 15, the estimate is the mean over a window that starts at zeros. After k
// cycles it is 2·min(k, 15)/15, e.g. k = 5 gives 0.6667, and from cycle 15 on it is 2.
TEST(DataPhasesTest, MeasuredEstimationAveragesTheLastQuotients) {
    Fixture f("phasesMsr", 1);
    f.host.initParams().addInt("useMsrToEstimate", 1);
    f.host.initParams().addInt("MsrFilterSize", 15);
    ASSERT_TRUE(f.host.initialise());
    f.host.setFeedback(false);
    ASSERT_TRUE(f.host.tuningInitialise());
    CTestOTG_Data& d = f.data();
    for (int k = 1; k <= 20; ++k) {
        // At the default cycle time of 0.001, a step of 0.002 per cycle is a velocity of 2.
        f.host.jointStorage("axisQMsr")[0] = 0.002 * k;  // velocity 2 from the first sample
        f.host.jointStorage("axisQCmdT1m")[0] = 99.0;     // not used while measuring
        ECompoundFunctionStatus s;
        ASSERT_TRUE(f.host.tuningCycle(s));
        EXPECT_NEAR(d.m_pEstVel[0], 2.0 * (k < 15 ? k : 15) / 15.0, 1e-9) << k;
    }
}

// An array input with no storage fails the phase with a level-2 message naming the method and the
// channel. Every later phase fails as well.
TEST(DataPhasesTest, ArrayChannelWithoutStorageFailsThePhase) {
    {
        Fixture f("phasesLost");
        ASSERT_TRUE(f.host.initialise());
        ASSERT_TRUE(f.host.unbind("axisQCmdT1m"));
        EXPECT_FALSE(f.host.tuningInitialise());
        EXPECT_TRUE(f.log.contains("tuningInitialise: Channel axisQCmdT1m has no storage!", 2));
        ECompoundFunctionStatus s;
        EXPECT_FALSE(f.host.tuningCycle(s));
        EXPECT_TRUE(f.log.contains("estimatePoseVelocityAndAcceleration: Channel axisQCmdT1m has no storage!", 2));
        EXPECT_FALSE(f.host.preActiveInitialise());
        EXPECT_FALSE(f.host.preActiveCycle());
    }
    {
        // Measured positions lost while they are in use.
        Fixture f("phasesLostMsr");
        f.host.initParams().addInt("useMsrToEstimate", 1);
        ASSERT_TRUE(f.host.initialise());
        ASSERT_TRUE(f.host.tuningInitialise());
        // Storage is removed after a successful `tuningInitialise`, so the failure shows up in the
        // cycle itself.
        ASSERT_TRUE(f.host.connect("axisQMsr", nullptr));
        ECompoundFunctionStatus s;
        EXPECT_FALSE(f.host.tuningCycle(s));
        // The failed cycle leaves the status at Continue; it does not report Finished.
        EXPECT_EQ(s, eCFS_Continue);
        EXPECT_TRUE(f.log.contains("estimatePoseVelocityAndAcceleration: Channel axisQMsr has no storage!", 2));
    }
}

// Each scope counts heap allocations during one phase's cycles only. Initialisation calls sit
// outside the scopes and may allocate.
TEST(DataPhasesTest, CyclesAllocateNothing) {
    Fixture f("phasesAlloc");
    f.host.initParams().addInt("useMsrToEstimate", 1);
    ASSERT_TRUE(f.host.initialise());
    ASSERT_TRUE(f.host.tuningInitialise());
    ECompoundFunctionStatus s = eCFS_Continue;
    {
        alloc_counter::Scope scope;
        while (s != eCFS_Finished) ASSERT_TRUE(f.host.tuningCycle(s));
        EXPECT_EQ(scope.allocations(), 0u) << "tuning";
    }
    ASSERT_TRUE(f.host.preActiveInitialise());
    {
        alloc_counter::Scope scope;
        ASSERT_TRUE(f.host.runPreActive(5));
        EXPECT_EQ(scope.allocations(), 0u) << "pre-active";
    }
    ASSERT_TRUE(f.host.activeInitialise());
    // A stop request makes the 60 active cycles run the whole 50-cycle stop ramp, so that path is
    // measured too.
    f.data().m_StopMotionRequest = 1;
    {
        alloc_counter::Scope scope;
        f.host.runActive(60);
        EXPECT_EQ(scope.allocations(), 0u) << "active";
    }
    ASSERT_TRUE(f.host.maintainingInitialise());
    {
        alloc_counter::Scope scope;
        f.host.runMaintaining(10);
        EXPECT_EQ(scope.allocations(), 0u) << "maintaining";
    }
}

// The request is 1 for the first cycle only. `IpoStopped` must rise exactly at cycle 50, the last
// cycle of the stop ramp, and the override must end on 0.
TEST(DataPhasesTest, StopPulseThroughTheHostStopsTheElement) {
    Fixture f("phasesStop");
    ASSERT_TRUE(f.host.initialise());
    ASSERT_TRUE(f.host.startUp());
    int32_t request = 1;
    ASSERT_TRUE(f.host.connect("StopMotionRequest", &request));
    bool ipoStopped = false;
    ASSERT_TRUE(f.host.connect("IpoStopped", &ipoStopped));
    int stoppedAt = 0;
    for (int k = 1; k <= 60; ++k) {
        f.host.activeCycle();
        request = 0;
        if (ipoStopped && stoppedAt == 0) stoppedAt = k;
    }
    EXPECT_EQ(stoppedAt, 50);
    EXPECT_EQ(f.data().m_overrideCalc, 0.0);
}

// Position limits come from init arrays. A target inside them is accepted with a nonzero status. A
// target outside them gets status 0 and a text naming the offending DOF.
TEST(DataPhasesTest, RequestedTargetOutsideTheLimitsIsRefusedAndRestored) {
    Fixture f("phasesRequest", 2);
    const double posMax[2] = {1.0, 1.0}, posMin[2] = {-1.0, -1.0};
    f.host.initParams().addDoubleArray("testPosMax", posMax, 2);
    f.host.initParams().addDoubleArray("testPosMin", posMin, 2);
    ASSERT_TRUE(f.host.initialise());
    ASSERT_TRUE(f.host.startUp());
    CMessage request(512), reply(512);
    const double good[2] = {0.5, -0.5}, bad[2] = {0.25, 3.0};
    request.addString("SetParameter");
    request.addDoubleArray("axisQCmd", good, 2);
    f.host.request(request, reply);
    // Nonzero status means accepted, and the new target is taken.
    EXPECT_NE(reply.getStatus(), 0);
    EXPECT_EQ(f.data().m_pInternalDofTgt[1], -0.5);
    request.clear();
    request.addString("SetParameter");
    request.addDoubleArray("axisQCmd", bad, 2);
    f.host.request(request, reply);
    EXPECT_EQ(reply.getStatus(), 0);
    reply.moveToFirstParam();
    std::string text;
    ASSERT_EQ(reply.getCurrentParam().readString(text), 0);
    // Only the second DOF is named: 3.0 exceeds 1.0, while 0.25 is within range.
    EXPECT_EQ(text, "Commanded position violates limit: A2 ");
    EXPECT_EQ(f.data().m_pInternalDofTgt[0], 0.5);
    // The whole refused target is rolled back, including the valid first DOF: 0.25 was not kept,
    // and 0.5 remains.
    EXPECT_EQ(f.data().m_pInternalDofTgt[1], -0.5);
}

// With feedback on, the host copies the commanded joints back into the inputs. The target must be
// reached (`otgState` 1) within 10000 cycles and held to 1e-9.
TEST(DataPhasesTest, RequestedTargetIsReachedThroughTheFeedbackLoop) {
    Fixture f("phasesMotion", 2);
    ASSERT_TRUE(f.host.initialise());
    const double q0[2] = {0.1, 0.2};
    f.host.setJoints(q0);
    ASSERT_TRUE(f.host.startUp());
    CMessage request(512), reply(512);
    const double target[2] = {0.5, -0.5};
    request.addString("SetParameter");
    request.addDoubleArray("axisQCmd", target, 2);
    f.host.request(request, reply);
    int reachedAt = 0;
    for (int k = 1; k <= 10000 && reachedAt == 0; ++k) {
        ASSERT_TRUE(f.host.activeCycle()) << k;
        if (f.data().m_otgState.getRawValue() == 1) reachedAt = k;
    }
    ASSERT_GT(reachedAt, 0);
    EXPECT_NEAR(f.host.jointStorage("axisQCmd")[0], 0.5, 1e-9);
    EXPECT_NEAR(f.host.jointStorage("axisQCmd")[1], -0.5, 1e-9);
    // The host fed the commanded joints back before the next cycle.
    const double last = f.host.jointStorage("axisQCmd")[1];
    ASSERT_TRUE(f.host.activeCycle());
    // One more cycle shows the last command copied into both `axisQCmdT1m` and `axisQMsr`.
    EXPECT_EQ(f.host.jointStorage("axisQCmdT1m")[1], last);
    EXPECT_EQ(f.host.jointStorage("axisQMsr")[1], last);
}
