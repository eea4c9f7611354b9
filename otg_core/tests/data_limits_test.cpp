// Limits handed to the library, override filter, stop ramp, synchronization
// behaviour, the request limit check and the remaining-time reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestOTGModule.h"
#include "TrackingPlanner.h"
#include "TrajGenMovingAverageFilter.h"

namespace {
// A data element with n DOFs and its arrays, without a host.
struct Element {
    Element(const char* name, int n) : data(new CTestOTG_Data(name)), log(Logging::GetHostLogger(name)) {
        data->AddRef();
        data->m_nDOF = n;
        data->allocateArrays(n);
        log.setLevel(7);
        log.clear();
    }
    ~Element() { data->Release(); }
    CTestOTG_Data* data;
    CLogger& log;
};

std::string replyText(CMessage& reply) {
    reply.moveToFirstParam();
    std::string s;
    CMessage::CMessageParamHeader p = reply.getCurrentParam();
    if (p.isValid()) p.readString(s);
    return s;
}
}  // namespace

TEST(DataLimitsTest, LimitsFromConfiguration) {
    struct Case {
        double vel, acc, accFactor;
        bool sync;
        double expAcc, expJerk;
    };
    const Case cases[] = {
        {1.0, 10.0, 1.0, false, 10.0, 200.0},  // plain
        {1.0, 50.0, 1.0, false, 50.0, 1000.0}, // cut to 25, configured value is the floor
        {1.0, 2.0, 2.5, false, 5.0, 100.0},    // retry factor
        {1.0, 2.0, 100.0, false, 25.0, 500.0}, // factor cut to 25 x velocity
    };
    for (const Case& c : cases) {
        Element e("limits", 1);
        e.data->m_pDofCfgMaxVel[0] = c.vel;
        e.data->m_pDofCfgMaxAcc[0] = c.acc;
        e.data->initOTGLimits(1.0, c.accFactor, 6.25);
        EXPECT_EQ(e.data->m_pDofMaxVel[0], c.vel);
        EXPECT_EQ(e.data->m_pDofMaxAcc[0], c.expAcc) << c.acc << " " << c.accFactor;
        EXPECT_EQ(e.data->m_pDofMaxJerk[0], c.expJerk);
    }
}

TEST(DataLimitsTest, SynchronizedAccelerations) {
    Element e("limitsSync", 2);
    e.data->m_synchronizeAcceleration = true;
    e.data->m_pDofCfgMaxVel[0] = 1.0;
    e.data->m_pDofCfgMaxAcc[0] = 2.0;
    e.data->m_pDofCfgMaxVel[1] = 2.0;
    e.data->m_pDofCfgMaxAcc[1] = 2.0;
    e.data->initOTGLimits(1.0, 1.0, 1.0);
    EXPECT_EQ(e.data->m_pDofMaxAcc[0], 1.0);
    EXPECT_EQ(e.data->m_pDofMaxAcc[1], 2.0);
    EXPECT_EQ(e.data->m_pDofMaxJerk[0], 20.0);
    EXPECT_EQ(e.data->m_pDofMaxJerk[1], 40.0);
    // Velocity factors scale the velocity limit.
    e.data->m_synchronizeAcceleration = false;
    e.data->m_pDofVelFactor[1] = 0.5;
    e.data->initOTGLimits(0.5, 1.0, 1.0);
    EXPECT_EQ(e.data->m_pDofMaxVel[1], 0.5);
}

TEST(DataLimitsTest, OverrideFilterRisesSlowlyFallsAtOnce) {
    Element e("override", 1);
    CTestOTG_Data& d = *e.data;
    d.m_OverrideCmd = 0.5;
    d.updateInternalOverride();
    EXPECT_EQ(d.m_internalOverride, 0.5);
    EXPECT_EQ(d.m_overrideCalc, 0.5);
    EXPECT_TRUE(e.log.contains("external override decreased to 0.500000", 7));
    // Rising: the gap to the commanded value shrinks to 0.91 of itself per cycle.
    d.m_OverrideCmd = 1.0;
    d.updateInternalOverride();
    EXPECT_DOUBLE_EQ(d.m_internalOverride, 0.545);
    d.updateInternalOverride();
    EXPECT_DOUBLE_EQ(d.m_internalOverride, 0.58595);
    EXPECT_TRUE(e.log.contains("external override increased to 0.585950 (commanded: 1.000000)", 7));
    for (int k = 3; k <= 60; ++k) {
        d.updateInternalOverride();
        EXPECT_NEAR(d.m_internalOverride, 1.0 - 0.5 * std::pow(0.91, k), 1e-14) << k;
    }
    // Differences of at most 1e-5 change nothing.
    d.m_internalOverride = 0.7;
    d.m_OverrideCmd = 0.7 + 0.9e-5;
    d.updateInternalOverride();
    EXPECT_EQ(d.m_internalOverride, 0.7);
    d.m_OverrideCmd = 0.7 - 0.9e-5;
    d.updateInternalOverride();
    EXPECT_EQ(d.m_internalOverride, 0.7);
    // The stop factor scales what the library sees.
    d.m_stopFactor = 0.5;
    d.updateInternalOverride();
    EXPECT_EQ(d.m_overrideCalc, 0.35);
}

TEST(DataLimitsTest, UnboundOverrideKeepsTheLastValue) {
    Element e("overrideUnbound", 1);
    CTestOTG_Data& d = *e.data;
    d.m_OverrideCmd = 0.3;
    d.updateInternalOverride();
    d.m_OverrideCmd.setRefInvalid();
    d.updateInternalOverride();
    EXPECT_EQ(d.m_internalOverride, 0.3);
    EXPECT_EQ(d.m_overrideCalc, 0.3);
}

// An override below 0 enters the filter as 0 and +inf as the largest the
// library takes: from the next cycle on both runs agree exactly, so no
// trace of the bad value stays behind.
TEST(DataLimitsTest, OverrideBelowZeroCountsAsZeroAndInfinityAsTheLargest) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given, takenAs;
    } cases[] = {{-1e6, 0.0}, {-1e308, 0.0}, {-inf, 0.0}, {-1e-9, 0.0}, {inf, CLM_BaseOTG_Data::kMaxOverride}};
    for (const auto& c : cases) {
        Element given("overrideGiven", 1), taken("overrideTaken", 1);
        for (int k = 0; k < 3; ++k) {
            given.data->m_OverrideCmd = c.given;
            taken.data->m_OverrideCmd = c.takenAs;
            given.data->updateInternalOverride();
            taken.data->updateInternalOverride();
        }
        EXPECT_EQ(given.data->m_overrideCalc, taken.data->m_overrideCalc) << c.given;
        for (int k = 0; k < 200; ++k) {
            given.data->m_OverrideCmd = 1.0;
            taken.data->m_OverrideCmd = 1.0;
            given.data->checkStopRequestAndUpdateOverride(k >= 100);
            taken.data->checkStopRequestAndUpdateOverride(k >= 100);
            ASSERT_EQ(given.data->m_internalOverride, taken.data->m_internalOverride) << c.given << " cycle " << k;
            ASSERT_EQ(given.data->m_overrideCalc, taken.data->m_overrideCalc) << c.given << " cycle " << k;
            ASSERT_TRUE(given.data->m_overrideCalc >= 0.0 && given.data->m_overrideCalc <= 10.0) << k;
        }
        EXPECT_EQ(given.data->m_stopState, 2);
    }
    // Held at +inf through a whole stop: the override ends on 0, not NaN.
    Element e("overrideInf", 1);
    e.data->m_OverrideCmd = inf;
    for (int k = 0; k < 60; ++k) e.data->checkStopRequestAndUpdateOverride(true);
    EXPECT_EQ(e.data->m_stopState, 2);
    EXPECT_EQ(e.data->m_overrideCalc, 0.0);
}

// A negative override is the caller's fault: it still counts as 0, and one
// warning names it when it appears (not every cycle while it lasts); it
// warns again when it comes back after a valid value.
TEST(DataLimitsTest, NegativeOverrideWarnsOnceWhileItLasts) {
    Element e("overrideNegative", 1);
    CTestOTG_Data& d = *e.data;
    const char* warning = "OverrideCmd is -0.500000: a negative override counts as 0";
    d.m_OverrideCmd = -0.5;
    for (int k = 0; k < 20; ++k) d.updateInternalOverride();
    EXPECT_EQ(d.m_overrideCalc, 0.0);
    EXPECT_EQ(e.log.countContaining(warning, 3), 1u);
    d.m_OverrideCmd = 0.0;
    d.updateInternalOverride();
    EXPECT_EQ(e.log.countContaining("negative override", 0), 1u);
    d.m_OverrideCmd = -0.5;
    d.updateInternalOverride();
    EXPECT_EQ(e.log.countContaining(warning, 3), 2u);
    // The activation reads the override too.
    d.m_OverrideCmd = 0.8;
    d.updateInternalOverride();
    d.m_OverrideCmd = -2.0;
    (void)d.activeInitialise();
    d.updateInternalOverride();
    EXPECT_EQ(e.log.countContaining("OverrideCmd is -2.000000", 3), 1u);
}

// The stop ramp's factor cycle by cycle: the product of 1 - (3 s^2 - 2 s^3)
// over the ramp positions s = 0.02, 0.04, ... (in exact arithmetic here),
// 0 from the 50th ramp cycle on.
TEST(DataLimitsTest, StopRampFactorFollowsTheSmoothStepProduct) {
    Element e("stopFactor", 1);
    CTestOTG_Data& d = *e.data;
    long double expected = 1.0L;
    for (int k = 1; k <= 55; ++k) {
        d.checkStopRequestAndUpdateOverride(true);
        if (k < 50) {
            const long double s = k / 50.0L;
            expected *= 1.0L - (3.0L * s * s - 2.0L * s * s * s);
            EXPECT_NEAR(d.m_stopFactor / static_cast<double>(expected), 1.0, 1e-11) << "ramp cycle " << k;
            EXPECT_NEAR(d.m_stopRamp, 0.02 * k, 1e-14) << k;
        } else {
            EXPECT_EQ(d.m_stopFactor, 0.0) << "ramp cycle " << k;
            EXPECT_EQ(d.m_stopRamp, 1.0);
        }
    }
    // Spot values: after 1, 10 and 25 ramp cycles.
    Element f("stopFactorSpots", 1);
    const struct {
        int cycle;
        double factor;
    } spots[] = {{1, 0.998816}, {10, 0.6513679395353308}, {25, 0.0023890605446776534}};
    int done = 0;
    for (const auto& spot : spots) {
        while (done < spot.cycle) {
            f.data->checkStopRequestAndUpdateOverride(true);
            ++done;
        }
        EXPECT_NEAR(f.data->m_stopFactor, spot.factor, 1e-12 * spot.factor) << spot.cycle;
    }
}

// A stop ends only once every DOF is at rest, whichever way it still moves.
TEST(DataLimitsTest, StopStaysOpenWhileAnAxisMovesInEitherDirection) {
    const struct {
        double velocity;
        bool stops;
    } cases[] = {{-0.5, false}, {-2e-6, false}, {-1e-6, false}, {1e-6, false}, {0.5, false},
                 {-0.9e-6, true}, {0.9e-6, true}, {0.0, true}};
    for (const auto& c : cases) {
        Element e("stopDirection", 2);
        CTestOTG_Data& d = *e.data;
        d.m_pInternalDofSpeedCur[0] = c.velocity;
        for (int k = 0; k < 60; ++k) d.checkStopRequestAndUpdateOverride(true);
        EXPECT_EQ(d.m_stopState, c.stops ? 2 : 1) << c.velocity;
        EXPECT_EQ(d.m_IpoStopped.getRawValue(), c.stops) << c.velocity;
    }
}

TEST(DataLimitsTest, OneCycleStopPulseRunsTheWholeRamp) {
    Element e("stopPulse", 2);
    CTestOTG_Data& d = *e.data;
    d.m_pInternalDofSpeedCur[1] = 0.5;  // still moving when the ramp ends
    d.m_StopMotionRequest = 1;
    double previous = 1.0;
    for (int k = 1; k <= 49; ++k) {
        d.checkStopRequestAndUpdateOverride(false);
        d.m_StopMotionRequest = 0;
        EXPECT_EQ(d.m_stopState, 1) << k;
        EXPECT_GT(d.m_stopFactor, 0.0) << k;
        EXPECT_LT(d.m_stopFactor, previous) << k;
        // The tail below the standstill bound reaches the library as 0.
        EXPECT_EQ(d.m_overrideCalc, d.m_stopFactor < CLM_BaseOTG_Data::kStandstillOverride ? 0.0 : d.m_stopFactor)
            << k;
        previous = d.m_stopFactor;
    }
    EXPECT_TRUE(e.log.contains("Stop requested!", 6));
    d.checkStopRequestAndUpdateOverride(false);  // 50th ramp cycle
    EXPECT_EQ(d.m_stopFactor, 0.0);
    EXPECT_EQ(d.m_stopRamp, 1.0);
    EXPECT_EQ(d.m_overrideCalc, 0.0);
    EXPECT_EQ(d.m_stopState, 1);  // a DOF still moves
    EXPECT_FALSE(d.m_IpoStopped.getRawValue());
    d.checkStopRequestAndUpdateOverride(false);
    EXPECT_EQ(d.m_stopState, 1);
    d.m_pInternalDofSpeedCur[1] = 0.5e-6;
    d.checkStopRequestAndUpdateOverride(false);
    EXPECT_EQ(d.m_stopState, 2);
    EXPECT_TRUE(d.m_IpoStopped.getRawValue());
    EXPECT_TRUE(e.log.contains("Stop request executed!", 6));
    // Stopped for good: the override stays 0.
    d.m_OverrideCmd = 1.0;
    for (int k = 0; k < 5; ++k) d.checkStopRequestAndUpdateOverride(false);
    EXPECT_EQ(d.m_stopState, 2);
    EXPECT_EQ(d.m_overrideCalc, 0.0);
}

// The library's override filter ignores changes of 1e-8 or less; the stop
// must still end on 0 there, or the axes creep on for ever.
TEST(DataLimitsTest, StopEndsExactlyOnZeroInTheLibrarysOverrideFilter) {
    for (double external : {1.0, 0.37, 1e-3, 2e-7}) {
        Element e("stopCreep", 1);
        CTestOTG_Data& d = *e.data;
        d.m_OverrideCmd = external;
        d.m_internalOverride = external;
        // As the generators hold it after activeInitialise (filter factor 10).
        TrajGenMath::MovingAverageFilter library(0.001, 2.0, 1.0, 1.0);
        ASSERT_EQ(library.ResetFilter(CLM_BaseOTG_Data::libraryOverride(external), 0.01), 0);
        double out = 0.0;
        bool active = false;
        for (int k = 0; k < 3000; ++k) {
            d.checkStopRequestAndUpdateOverride(true);
            ASSERT_EQ(library.ComputeFilter(d.m_overrideCalc, &out, &active), 0);
        }
        EXPECT_EQ(d.m_stopState, 2);
        EXPECT_EQ(d.m_overrideCalc, 0.0);
        EXPECT_EQ(out, 0.0) << "external override " << external;
    }
    // Only overrides in (0, 1e-7) are standstill; a negative one is left to
    // the library's range check.
    EXPECT_EQ(CLM_BaseOTG_Data::libraryOverride(9.9e-8), 0.0);
    EXPECT_EQ(CLM_BaseOTG_Data::libraryOverride(1e-7), 1e-7);
    EXPECT_EQ(CLM_BaseOTG_Data::libraryOverride(-0.5), -0.5);
}

TEST(DataLimitsTest, StandingStillStopsAtTheFiftiethCycle) {
    Element e("stopStill", 3);
    CTestOTG_Data& d = *e.data;
    int stoppedAt = 0;
    for (int k = 1; k <= 60 && stoppedAt == 0; ++k) {
        d.checkStopRequestAndUpdateOverride(true);  // as in maintaining
        if (d.m_stopState == 2) stoppedAt = k;
    }
    EXPECT_EQ(stoppedAt, 50);
    EXPECT_TRUE(d.m_IpoStopped.getRawValue());
}

TEST(DataLimitsTest, StopRequestWithoutStorageNeedsTheExtraRequest) {
    Element e("stopUnbound", 1);
    CTestOTG_Data& d = *e.data;
    d.m_StopMotionRequest.setRefInvalid();
    d.checkStopRequestAndUpdateOverride(false);
    EXPECT_EQ(d.m_stopState, 0);
    d.checkStopRequestAndUpdateOverride(true);
    EXPECT_EQ(d.m_stopState, 1);
}

TEST(DataLimitsTest, UnknownStopStateIsReported) {
    Element e("stopUnknown", 1);
    e.data->m_stopState = 7;
    e.data->checkStopRequestAndUpdateOverride(true);
    EXPECT_EQ(e.data->m_stopState, 7);
    EXPECT_TRUE(e.log.contains("Unknown stopping state 7: Should not be!", 1));
}

TEST(DataLimitsTest, SynchronizationBehaviourAndSelection) {
    const struct {
        int behaviour;
        int syncBehave;
        const char* text;
    } cases[] = {{1, 1, " otg joint time synchronization"},
                 {2, 3, "No otg joint synchronization"},
                 {0, 0, " otg joint phase synchronization if possible"},
                 {5, 0, " otg joint phase synchronization if possible"}};
    for (const auto& c : cases) {
        Element e("syncBehave", 2);
        e.data->m_pDofSelection[1] = false;
        e.data->m_SynchronizationBehaviour = c.behaviour;
        e.data->setTrajConstraintInputs();
        EXPECT_EQ(e.data->m_posFlags.SyncBehave, c.syncBehave);
        EXPECT_EQ(e.data->m_velFlags.SyncBehave, 3);
        EXPECT_TRUE((*e.data->m_pPosInput->Selection)[0]);
        EXPECT_FALSE((*e.data->m_pPosInput->Selection)[1]);
        EXPECT_FALSE((*e.data->m_pVelInput->Selection)[1]);
        EXPECT_STREQ(e.log.lastText(), c.text);
    }
}

TEST(DataLimitsTest, RequestedTargetOutsideTheLimitsIsRefused) {
    static const char names[7][CLM_BaseOTG_Data::kDofNameSize] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    Element e("limitsRequest", 3);
    CTestOTG_Data& d = *e.data;
    for (int i = 0; i < 3; ++i) {
        d.m_pDofPosMin[i] = -1.0;
        d.m_pDofPosMax[i] = 1.0;
    }
    CMessage reply(512);
    reply.addString("keep");
    d.m_pInternalDofTgt[0] = 1.0;  // limits are inclusive
    d.m_pInternalDofTgt[1] = 1.5;
    d.m_pInternalDofTgt[2] = -2.0;
    EXPECT_FALSE(d.checkLimitsOnRequest(reply, names));
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_EQ(reply.getParamCount(), 1);
    EXPECT_EQ(replyText(reply), "Commanded position violates limit: A2 A3 ");
    EXPECT_TRUE(e.log.contains("Checking new OTG Cmd - Commanded position violates limit: A2 A3  ", 3));

    CMessage ok(512);
    ok.addString("keep");
    d.m_pInternalDofTgt[1] = -1.0;
    d.m_pInternalDofTgt[2] = std::numeric_limits<double>::quiet_NaN();  // passes
    EXPECT_TRUE(d.checkLimitsOnRequest(ok, names));
    EXPECT_EQ(replyText(ok), "keep");
}

TEST(DataLimitsTest, DofsBeyondTheSeventhAreNamedDOF) {
    static const char names[7][CLM_BaseOTG_Data::kDofNameSize] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    Element e("limitsEight", 8);
    e.data->m_pDofPosMax[7] = 0.0;
    e.data->m_pInternalDofTgt[7] = 1.0;
    CMessage reply(512);
    EXPECT_FALSE(e.data->checkLimitsOnRequest(reply, names));
    EXPECT_EQ(replyText(reply), "Commanded position violates limit: DOF ");
}

TEST(DataLimitsTest, ResetTimingClearsOnlyNegativeTimes) {
    Element e("resetTiming", 1);
    e.data->m_remainingTime = -0.3;
    e.data->resetTiming();
    EXPECT_EQ(e.data->m_remainingTime.getRawValue(), 0.0);
    e.data->m_remainingTime = 0.2;
    e.data->resetTiming();
    EXPECT_EQ(e.data->m_remainingTime.getRawValue(), 0.2);
}

TEST(DataLimitsTest, StopInTrackingModeRampsTheTrackingDown) {
    for (int start : {0, 2, 3}) {
        CTestOTG_Data* d = new CTestOTG_Data("stopTracking");
        d->AddRef();
        CMessage m(256);
        m.addInt("useForTracking", 1);
        m.addInt("testDOFs", 2);
        ASSERT_TRUE(d->processInitParams(m));
        ASSERT_NE(d->m_pTrackingPlanner, nullptr);
        d->m_trackingState = start;
        d->checkStopRequestAndUpdateOverride(true);
        EXPECT_EQ(d->m_trackingState, 4) << start;
        EXPECT_EQ(d->m_pTrackingPlanner->getPlanningAlgorithm(), TrackingPlanner::VELOCITY_BASED_PLANNING);
        d->Release();
    }
    // The maintaining phase ramps down too, except from the time-out.
    for (int start : {0, 1, 2, 3}) {
        CTestOTG_Data* d = new CTestOTG_Data("maintainTracking");
        d->AddRef();
        CMessage m(256);
        m.addInt("useForTracking", 1);
        ASSERT_TRUE(d->processInitParams(m));
        d->m_trackingState = start;
        d->maintainingInitialise();
        EXPECT_EQ(d->m_trackingState, start == 3 ? 3 : 4) << start;
        EXPECT_EQ(d->m_pTrackingPlanner->getPlanningAlgorithm() == TrackingPlanner::VELOCITY_BASED_PLANNING,
                  start != 3);
        d->Release();
    }
}
