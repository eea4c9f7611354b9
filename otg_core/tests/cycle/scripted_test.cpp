// Planning-cycle paths that the real library reaches only rarely, against a
// scripted stand-in of the library facade: the retry after a synchronization
// error (working and failing; the raised limits never outlive the retry),
// every error text, velocity-planning and maintaining errors.
#include <gtest/gtest.h>

#include <string>

#include "CycleHost.h"
#include "ScriptedFacade.h"
#include "TrackingPlanner.h"

namespace {

// Configured limits of CycleHost: velocity 1.0, acceleration 2.0, so the
// library sees acceleration 2.0 and jerk 40.0; the retry raises them to 5.0
// and 100.0 (factor 2.5).
constexpr double kAcc = 2.0, kJerk = 40.0, kRaisedAcc = 5.0, kRaisedJerk = 100.0;

void expectConfiguredLimits(CTestOTG_Data& d) {
    for (int i = 0; i < d.m_nDOF; ++i) {
        EXPECT_EQ(d.m_pDofMaxAcc[i], kAcc) << i;
        EXPECT_EQ(d.m_pDofMaxJerk[i], kJerk) << i;
    }
}

TEST(ScriptedLibrary, SyncErrorRetryThatWorksPlansWithRaisedLimitsOnce) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    scripted_facade::reset();
    scripted_facade::setPositionResults({-102, 0, 1});
    h.sim().clearEvents();
    // The first active cycle plans (a new data element has a new target).
    EXPECT_TRUE(h.sim().activeCycle());
    ASSERT_EQ(scripted_facade::positionCalls(), 2);
    EXPECT_EQ(scripted_facade::positionCall(0).maxAcc0, kAcc);
    EXPECT_EQ(scripted_facade::positionCall(1).maxAcc0, kRaisedAcc);
    EXPECT_EQ(scripted_facade::positionCall(1).maxJerk0, kRaisedJerk);
    EXPECT_EQ(h.otgState(), 0);  // the retry's result
    EXPECT_EQ(h.data().m_OTGPlanningState, 0);
    expectConfiguredLimits(h.data());
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 0u);
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains("handleOTGError: SyncError! Try to increase acc!", 3));
    EXPECT_EQ(h.data().m_remainingTime.getRawValue(), 0.5);

    EXPECT_TRUE(h.sim().activeCycle());
    ASSERT_EQ(scripted_facade::positionCalls(), 3);
    EXPECT_EQ(scripted_facade::positionCall(2).maxAcc0, kAcc);
    EXPECT_EQ(scripted_facade::positionCall(2).maxJerk0, kJerk);
    EXPECT_EQ(h.otgState(), 1);
    EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
}

TEST(ScriptedLibrary, FailedRetryRestoresTheConfiguredLimits) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    scripted_facade::reset();
    scripted_facade::setPositionResults({-102, -102, 0});
    h.sim().clearEvents();
    h.sim().activeCycle();
    ASSERT_EQ(scripted_facade::positionCalls(), 2);
    EXPECT_EQ(scripted_facade::positionCall(1).maxAcc0, kRaisedAcc);
    EXPECT_EQ(h.otgState(), -102);
    // The raised limits served the retry only.
    expectConfiguredLimits(h.data());
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 1u);
    EXPECT_EQ(CycleHost::text(h.sim().event(0), "ErrorType"), "ERROR_SYNCHRONIZATION");
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains("Error: Invalid OTG-State (-102) !!! Abort", 2));

    // The next motion plans with the configured limits.
    h.sim().activeCycle();
    ASSERT_EQ(scripted_facade::positionCalls(), 3);
    EXPECT_EQ(scripted_facade::positionCall(2).maxAcc0, kAcc);
    EXPECT_EQ(scripted_facade::positionCall(2).maxJerk0, kJerk);
    EXPECT_EQ(h.otgState(), 0);
}

TEST(ScriptedLibrary, EveryNegativeResultRaisesItsText) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    // Every error value of the library and one it never returns.
    const int values[] = {-1, -100, -101, -102, -103, -104, -105, -106, -107, -108, -109, -5};
    for (const int value : values) {
        SCOPED_TRACE(value);
        const std::string text = CLM_BaseOTG_RTWorker::resultText(value);
        scripted_facade::reset();
        scripted_facade::setPositionResults({value});
        h.target({0.1, 0.2, 0.3});
        h.sim().clearEvents();
        for (int k = 1; k <= 3; ++k) {
            h.sim().activeCycle();
            EXPECT_EQ(h.otgState(), value);
            ASSERT_EQ(h.sim().countEvents("OTG_ERROR"), static_cast<std::size_t>(k));
            ASSERT_EQ(h.sim().countErrorMessages("OTG_STATE_ERROR"), static_cast<std::size_t>(k));
            EXPECT_EQ(CycleHost::text(h.sim().event(static_cast<std::size_t>(k - 1)), "ErrorType"), text);
            CLKErrorMessage m = h.sim().errorMessage(static_cast<std::size_t>(k - 1));
            EXPECT_STREQ(m.getIdentifier(), "OTG_STATE_ERROR");
            EXPECT_STREQ(m.getText(), "Error: Invalid OTG-State (%s) !!! Abort");
            EXPECT_EQ(m.getExtra(), nullptr);
            ASSERT_EQ(m.getStringCount(), 1);
            EXPECT_EQ(m.getString(0), text);
        }
        // Only -102 is retried.
        EXPECT_EQ(scripted_facade::positionCalls(), value == -102 ? 6 : 3);
        EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 0u);
        expectConfiguredLimits(h.data());
    }
}

TEST(ScriptedLibrary, VelocityPlanningError) {
    CycleHost h;
    h.params().addInt("deactivateVelocityControl", 0);
    ASSERT_TRUE(h.start());
    scripted_facade::reset();
    scripted_facade::setPositionResults({1});
    scripted_facade::setVelocityResults({0, -100});
    h.sim().clearEvents();
    h.sim().activeCycle();  // position planning reaches the target
    EXPECT_EQ(h.data().m_OTGPlanningState, 1);
    EXPECT_EQ(h.sim().countEvents("OTG_EVENT"), 1u);
    h.sim().activeCycle();  // velocity planning fails
    EXPECT_EQ(h.otgState(), -100);
    EXPECT_EQ(h.data().m_OTGPlanningState, 1);
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains("OTG Speed Error", 2));
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 1u);
    EXPECT_EQ(CycleHost::text(h.sim().event(1), "ErrorType"), "Invalid Interpolator Input");
}

TEST(ScriptedLibrary, MaintainingErrorFailsTheCycle) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    scripted_facade::reset();
    scripted_facade::setVelocityResults({0, -108});
    ASSERT_TRUE(h.sim().maintainingInitialise());
    EXPECT_TRUE(h.sim().maintainingCycle());
    EXPECT_FALSE(h.sim().maintainingCycle());
    EXPECT_EQ(h.otgState(), -108);
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest")
                    .contains("executeOTGDuringMaintaining: Error: Invalid OTG-State: -108 !!! Abort", 2));
}

}  // namespace

namespace {
// Tracking on, with bounds no approach meets before it has arrived.
void trackingKeys(CycleHost& h) {
    h.params().addInt("useForTracking", 1);
    h.params().addDouble("targetPositionConvergenceEpsilon", 1e-9);
    h.params().addDouble("targetVelocityConvergenceEpsilon", 1e-9);
}
}  // namespace

// A library error while tracking plans (position-based or velocity-based)
// fails the cycle with its text and the worker's error event; the tracking
// state stays.
TEST(ScriptedLibrary, TrackingReportsTheLibraryErrorsOfBothPlannings) {
    struct Case {
        bool overshoot;  // the position step overshoots: velocity-based from then on
        int positionResult, velocityResult;
        const char* text;
    };
    const Case cases[] = {{false, -100, 0, "otg error -100 on tracking in position control"},
                          {false, -101, -100, "otg error -101 on tracking in position control"},
                          {true, 0, -105, "otg error -105 on tracking in velocity control"},
                          {true, -100, -100, "otg error -100 on tracking in velocity control"}};
    for (const Case& c : cases) {
        CycleHost h;
        trackingKeys(h);
        ASSERT_TRUE(h.start());
        h.target({0.3, 0.2, 0.1});
        scripted_facade::reset();
        scripted_facade::pushPosition(c.positionResult, 0.5, c.overshoot);
        scripted_facade::setVelocityResults({c.velocityResult});
        h.sim().clearEvents();
        Logging::GetHostLogger("cycleTest").clear();
        EXPECT_FALSE(h.sim().activeCycle()) << c.text;
        EXPECT_EQ(h.otgState(), c.overshoot ? c.velocityResult : c.positionResult) << c.text;
        EXPECT_EQ(h.data().m_trackingState, 0) << c.text;
        EXPECT_EQ(h.data().m_pTrackingPlanner->getPlanningAlgorithm(),
                  c.overshoot ? TrackingPlanner::VELOCITY_BASED_PLANNING : TrackingPlanner::POSITION_BASED_PLANNING);
        EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains(c.text, 2)) << c.text;
        EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 1u) << c.text;
    }
}

// A library error in the ramp-down's velocity-based planning fails the cycle
// the same way; the ramp-down goes on.
TEST(ScriptedLibrary, TrackingReportsALibraryErrorInTheRampDown) {
    CycleHost h;
    trackingKeys(h);
    ASSERT_TRUE(h.start());
    h.target({0.3, 0.2, 0.1});
    scripted_facade::reset();
    scripted_facade::setVelocityResults({-100, 0});
    h.data().initTrackingStopping();
    h.sim().clearEvents();
    Logging::GetHostLogger("cycleTest").clear();
    EXPECT_FALSE(h.sim().activeCycle());
    EXPECT_EQ(h.otgState(), -100);
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains("otg error -100 on tracking in velocity control", 2));
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 1u);
    EXPECT_TRUE(h.sim().activeCycle());
    EXPECT_EQ(h.data().m_trackingState, 4);
    EXPECT_EQ(h.data().m_trackingStateOut.getRawValue(), 5);
}
