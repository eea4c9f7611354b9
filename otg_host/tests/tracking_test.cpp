// Tracking mode through otg-host, end to end in both modules: the runs that
// once drove the commanded motion far beyond the limits, and target signals
// of every shape, with and without the target filters and with a sender
// slower than the cycle, each checked in every cycle (TrackingRuns.h).
#include <gtest/gtest.h>

#include "TrackingRuns.h"

namespace {

using namespace trackingtest;

SRun run(EModule m, EShape s, bool filters, int sendPeriod, unsigned seed = 1) {
    SRun r;
    r.module = m;
    r.shape = s;
    r.filters = filters;
    r.sendPeriod = sendPeriod;
    r.seed = seed;
    r.trackingTimeMs = 300;
    r.syncTimeOut = 0.2;
    r.cycles = 1400;
    // A target out of reach takes longer to be approached.
    if (s == LEAVE) r.cycles = 2400;
    return r;
}

// The runs that showed the faults.
TEST(TrackingHost, RunsThatRanAway) {
    std::vector<SRun> rows;
    // Cartesian with the target state filter: once blended onto arrays the
    // module never fills and drove the tool to the base origin.
    SRun r = run(ARM6, SMOOTH, true, 1);
    r.speed = 0.32;
    rows.push_back(r);
    // A target moved every 10th cycle (sender at 100 Hz, send period 1 or
    // 10): ran away at the ramp-down.
    rows.push_back(run(ARM6, STEP10, false, 1));
    rows.push_back(run(ARM6, STEP10, false, 10));
    // Joint module, sinusoidal target every cycle, trackingTime 800 ms,
    // time-out 0.4 s: the blend's start and the ramp-down broke the limits;
    // the same with a long blend (filterStepSize 500).
    r = run(JOINT, SMOOTH, false, 1);
    r.trackingTimeMs = 800;
    r.syncTimeOut = 0.4;
    r.cycles = 2200;
    rows.push_back(r);
    r.filterStepSize = 500.0;
    rows.push_back(r);
    // A smooth target from the first cycle: the first cycle stepped the velocity.
    r = run(ARM7, SMOOTH, false, 1);
    r.speed = 0.2;
    rows.push_back(r);
    // A target moving on beyond the position limits.
    rows.push_back(run(JOINT, LEAVE, false, 1));
    for (const SRun& row : rows) runAndCheck(row);
}

// Every signal shape through the joint module and the Cartesian module on
// arm6 and arm7, each module with the filters off and on and a sender every
// cycle and every 10th cycle (every combination in the long test). One test
// a module, so that they run side by side.
void everyShape(EModule m, int filteredSendPeriod) {
    const int unfilteredSendPeriod = filteredSendPeriod == 1 ? 10 : 1;
    for (EShape s : {SMOOTH, STEP1, STEP10, STEP100, STOP_DEAD, REVERSE, NOISY, LEAVE}) {
        runAndCheck(run(m, s, false, unfilteredSendPeriod));
        runAndCheck(run(m, s, true, filteredSendPeriod));
    }
}

TEST(TrackingHost, RandomTargetSignalsKeepTheBoundsJoint) { everyShape(JOINT, 10); }
TEST(TrackingHost, RandomTargetSignalsKeepTheBoundsArm6) { everyShape(ARM6, 1); }
TEST(TrackingHost, RandomTargetSignalsKeepTheBoundsArm7) { everyShape(ARM7, 10); }

// The bounds scale with the override: below 1 the blending filters keep
// A ov^2, at 2 they keep A ov while the library's approach and ramp-down
// keep A ov^2.
TEST(TrackingHost, ReducedOverride) {
    for (EModule m : {JOINT, ARM6})
        for (EShape s : {SMOOTH, STEP10, REVERSE, LEAVE}) {
            SRun r = run(m, s, false, 1, 3);
            r.override = 0.5;
            r.speed = 0.4;  // within reach at half the override
            r.cycles = 3500;
            runAndCheck(r);
        }
}

TEST(TrackingHost, OverrideTwo) {
    for (EModule m : {JOINT, ARM6})
        for (EShape s : {SMOOTH, STEP10, STOP_DEAD, REVERSE}) {
            SRun r = run(m, s, false, 1, 3);
            r.override = 2.0;
            runAndCheck(r);
        }
}

// A target that runs on faster than the velocity limit (reachable above
// override 1.5) and beyond the position limits, with the override in force
// from the start. Once aimed at with the target's real velocity as the
// library's target velocity, the approach caught it at ov times its speed
// beside the limit (-108 at 2 and 3); the blend (A ov) took over from an
// approach braking at A ov^2 too close to the limit and stopped on it
// (up to 130 rad/s^2 at 1.2 and 1.5).
TEST(TrackingHost, OverrideAboveOneLeave) {
    for (EModule m : {JOINT, ARM6})
        for (double ov : {1.2, 1.5, 2.0, 3.0}) {
            SRun r = run(m, LEAVE, false, 1, 3);
            r.override = ov;
            r.overrideFromStart = true;
            runAndCheck(r);
        }
}

}  // namespace
