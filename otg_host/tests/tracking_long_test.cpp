// Tracking through otg-host on many random target signals: every shape and
// module, filters off and on, senders every cycle, every 3rd and every 10th
// cycle, several seeds, full and reduced override (TrackingRuns.h checks
// every cycle).
#include <gtest/gtest.h>

#include "TrackingRuns.h"

namespace {

using namespace trackingtest;

class TrackingSeeds : public ::testing::TestWithParam<unsigned> {};

TEST_P(TrackingSeeds, RandomTargetSignalsKeepTheBounds) {
    for (EModule m : {JOINT, ARM6, ARM7})
        for (EShape s : {SMOOTH, STEP1, STEP10, STEP100, STOP_DEAD, REVERSE, NOISY, LEAVE})
            for (bool filters : {false, true})
                for (int period : {1, 3, 10}) {
                    SRun r;
                    r.module = m;
                    r.shape = s;
                    r.filters = filters;
                    r.sendPeriod = period;
                    r.seed = GetParam();
                    r.speed = 0.3 + 0.1 * (GetParam() % 6);
                    r.trackingTimeMs = 300 + 100 * static_cast<int>(GetParam() % 4);
                    if (s == LEAVE) r.cycles = 3200;
                    runAndCheck(r);
                }
}

TEST_P(TrackingSeeds, ReducedOverrideKeepsTheScaledBounds) {
    for (EModule m : {JOINT, ARM6, ARM7})
        for (EShape s : {SMOOTH, STEP1, STEP10, STOP_DEAD, REVERSE, NOISY, LEAVE}) {
            SRun r;
            r.module = m;
            r.shape = s;
            r.seed = GetParam();
            r.override = 0.7;
            r.speed = 0.5;
            r.cycles = 3500;
            runAndCheck(r);
        }
}

// Above override 1, with the override in force from the start: every shape
// in both modules keeps V ov, the library's A ov^2 and the blend's A ov.
TEST_P(TrackingSeeds, OverrideAboveOneKeepsTheScaledBounds) {
    for (EModule m : {JOINT, ARM6})
        for (EShape s : {SMOOTH, STEP1, STEP10, STEP100, STOP_DEAD, REVERSE, NOISY, LEAVE})
            for (double ov : {1.2, 1.5, 2.0, 3.0, 5.0}) {
                // (a Cartesian target left at 1.5 x its velocity limit is
                // followed past the arm's reach when the tool can keep up)
                if (m == ARM6 && s == LEAVE && ov > 2.0) continue;
                for (bool filters : {false, true}) {
                    SRun r;
                    r.module = m;
                    r.shape = s;
                    r.filters = filters;
                    r.sendPeriod = filters ? 10 : 1;
                    r.seed = GetParam();
                    r.override = ov;
                    r.overrideFromStart = true;
                    r.trackingTimeMs = 300;
                    r.syncTimeOut = 0.2;
                    r.cycles = 2400;
                    runAndCheck(r);
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrackingSeeds, ::testing::Values(2u, 3u, 4u));

}  // namespace
