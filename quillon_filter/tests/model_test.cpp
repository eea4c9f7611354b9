/*
 * Tests a seven-element joint target filter model through QuillonRig: each test builds a fresh
 * rig, usually brings it to rest with settle, then feeds targets, override, filter numbers,
 * parameters or events and steps it. Results are compared with exact or tightly bounded values on
 * the ramp, the filtered command, the outputs and internal states. A global environment runs once
 * before any test so that every rig owns its parameter record. Further tests walk the descriptor's
 * port table, the mapping info and a proxy that has no model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AllocCounter.h"
#include "QuillonRig.h"

namespace {

// The first model of a process shares the default parameter record; make it
// here so every rig below owns a private copy and tests cannot leak changes.
class PrivateParameters : public ::testing::Environment {
public:
    // gtest runs this once, before the first test body, because the object is registered through
    // AddGlobalTestEnvironment below.
    void SetUp() override { MdlTerminate(quillonFilter()); }
};
// gtest takes ownership of the environment; kEnv exists only so the registration happens during
// static initialization.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateParameters);

// Rest vector for all seven axes, used as current and measured position.
const double kZero[7] = {0, 0, 0, 0, 0, 0, 0};

// Runs a rig at rest at the origin until its first ramp is over.
void settle(QuillonRig& rig) {
    rig.setCur(kZero);
    rig.setMsr(kZero);
    // Tuning off, so the ramp and filter path is the one being settled.
    rig.in()->QTFisTuning = 0;
    // Twenty steps at rest are expected to finish the ramp the rig starts with; the assertion
    // checks that otgState reports it done with 1.
    rig.steps(20);
    ASSERT_EQ(rig.out()->otgState, 1);
}

// Steps until the ramp output of an axis equals value exactly; -1 if never.
int stepsUntilRampAt(QuillonRig& rig, int axis, double value, int limit) {
    // Counts from 1, so the result is the number of steps taken after the call.
    for (int n = 1; n <= limit; ++n) {
        rig.step();
        // Exact equality: an axis that only comes near value keeps looping until limit and yields
        // -1.
        if (rig.ramp(axis) == value) return n;
    }
    return -1;
}

// Checks what constructing a rig registers with the host before any step: three event parameters,
// two message emitters and one event, each in this order, plus two output defaults.
TEST(QuillonModel, FreshModelStartsWithEventDefaults) {
    QuillonRig rig;
    EXPECT_EQ(rig.out()->outCounterSetParameter, 0.0);
    EXPECT_EQ(rig.out()->DBG_overrideIn, 1.0);
    ASSERT_EQ(rig.host.parameters().size(), 3u);
    EXPECT_EQ(rig.host.parameters()[0].name, "axisQCmd");
    EXPECT_EQ(rig.host.parameters()[1].name, "OverrideCmd");
    EXPECT_EQ(rig.host.parameters()[2].name, "FilterNo");
    ASSERT_EQ(rig.host.emitters().size(), 2u);
    EXPECT_EQ(rig.host.emitters()[0].text, "Target Outside Joint Limit");
    EXPECT_EQ(rig.host.emitters()[0].number, 10004);
    EXPECT_EQ(rig.host.emitters()[1].text, "Target Outside accepted Delta");
    ASSERT_EQ(rig.host.events().size(), 1u);
    EXPECT_EQ(rig.host.events()[0].name, "SetParameter");
}

// With default settings a small change takes 10 steps, and both axes land exactly on their targets
// at the same step; otgState turns 1 only one step after arrival.
TEST(QuillonModel, SmallTargetChangeArrivesAfterSynchronizationSteps) {
    QuillonRig rig;
    settle(rig);
    double q[7] = {0.001, -0.0005, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    EXPECT_EQ(stepsUntilRampAt(rig, 0, 0.001, 50), 10);
    EXPECT_EQ(rig.ramp(1), -0.0005);
    EXPECT_EQ(rig.out()->otgState, 0);
    rig.step();
    EXPECT_EQ(rig.out()->otgState, 1);
}

// Axis 0 moves 0.1 while the limit allows 0.95 * 1.6362 * 0.001 per step, so its ramp needs 65
// steps, and the smaller moves of axes 1 and 6 are expected to stretch to the same 65 steps.
TEST(QuillonModel, LargeChangeIsLimitedBySpeedAndAllAxesArriveTogether) {
    QuillonRig rig;
    settle(rig);
    double msr[7] = {0.05, 0, 0, 0, 0, 0, 0};  // keeps the target within the accepted delta
    rig.setMsr(msr);
    double q[7] = {0.1, 0.01, 0, 0, 0, 0, -0.02};
    rig.sendTarget(q);
    // ceil(0.1 / (0.95 * 1.6362 * 0.001)) = 65
    double previous = 0.0;
    for (int n = 1; n <= 65; ++n) {
        rig.step();
        const double stepLen = rig.ramp(0) - previous;
        // The 1e-15 slack absorbs rounding in the difference of two successive positions.
        EXPECT_LE(stepLen, 0.95 * 1.6362 * 0.001 + 1e-15);
        previous = rig.ramp(0);
        // Before the last step neither axis may already sit on its target, which would show that
        // the axes do not arrive together.
        if (n < 65) {
            EXPECT_NE(rig.ramp(0), 0.1) << n;
            EXPECT_NE(rig.ramp(1), 0.01) << n;
        }
    }
    EXPECT_EQ(rig.ramp(0), 0.1);
    EXPECT_EQ(rig.ramp(1), 0.01);
    EXPECT_EQ(rig.ramp(6), -0.02);
    EXPECT_NEAR(rig.out()->remainingTime, 160 * 0.001, 1e-12);
}

// A fractional synchronization time is rounded up to whole steps, and a small
// change arrives after exactly that many steps.
TEST(QuillonModel, SynchronizationStepsFromFractionalTimeRoundUp) {
    // At the 1 ms step the tests use elsewhere, 0.0105 s is 10.5 steps and 0.0101 s is 10.1, both
    // rounded up to 11; 0.0099 gives 9.9, rounded to 10, and 0.0003 gives 0.3, rounded to 1.
    const struct {
        double time;
        int steps;
    } cases[] = {{0.0105, 11}, {0.0101, 11}, {0.0099, 10}, {0.0003, 1}};
    for (const auto& c : cases) {
        QuillonRig rig;
        rig.params()->MinimumSynchronizationTime = c.time;
        settle(rig);
        EXPECT_EQ(rig.parameter(2), c.steps) << c.time;  // N_sync
        // The negative move on axis 6 checks that a second axis arrives at the same step.
        const double q[7] = {0.001, 0, 0, 0, 0, 0, -0.0005};
        rig.sendTarget(q);
        EXPECT_EQ(stepsUntilRampAt(rig, 0, 0.001, 50), c.steps) << c.time;
        EXPECT_EQ(rig.ramp(6), -0.0005) << c.time;
    }
}

// At 1 ms, 0.5 s and 7 s would be 500 and 7000 steps; the test expects both counts cut to 100, a
// zero synchronization time to still give one step, and a negative hold time to give zero hold
// steps.
TEST(QuillonModel, SynchronizationAndHoldStepsAreCapped) {
    QuillonRig rig;
    rig.params()->MinimumSynchronizationTime = 0.5;
    rig.params()->TimeOutZeroSpeed = 7.0;
    // One step is enough for the changed parameters to show in rig.parameter.
    rig.step();
    EXPECT_EQ(rig.parameter(2), 100.0);  // N_sync
    EXPECT_EQ(rig.parameter(3), 100.0);  // N_hold
    rig.params()->MinimumSynchronizationTime = 0.0;
    rig.params()->TimeOutZeroSpeed = -1.0;
    rig.step();
    EXPECT_EQ(rig.parameter(2), 1.0);
    EXPECT_EQ(rig.parameter(3), 0.0);
}

TEST(QuillonModel, T1ModeCutsSpeedLimitsToFortyPercent) {
    QuillonRig rig;
    rig.step();
    const double full = rig.parameter(4);
    // parameter(4) is expected to be the 0.95 factor times the 1.6362 limit of axis 0.
    EXPECT_DOUBLE_EQ(full, 0.95 * 1.6362);
    rig.in()->OperationMode = 1;
    rig.step();
    // The same step that sees OperationMode 1 already shows the reduced limit.
    EXPECT_DOUBLE_EQ(rig.parameter(4), 0.4 * full);
    EXPECT_EQ(rig.out()->isT1, 1.0);
}

// Independent recurrence of the two override filters for the defaults.
std::vector<double> expectedOverride(double start, double command, int n) {
    std::vector<double> r;
    double rising = start, smooth = start;
    for (int i = 0; i < n; ++i) {
        const double f = 0.95 * rising + 0.05 * command;
        // A lower command is taken at once; only a higher one goes through the 5 % step.
        rising = f >= command ? command : f;
        smooth = 0.5 * smooth + 0.5 * rising;
        r.push_back(smooth);
    }
    return r;
}

TEST(QuillonModel, OverrideFallsAtOnceAndRisesGradually) {
    QuillonRig rig;
    settle(rig);
    EXPECT_EQ(rig.overrideCur(), 1.0);
    rig.sendOverride(0.5);
    const std::vector<double> down = expectedOverride(1.0, 0.5, 60);
    // Every one of the 60 steps must match the recurrence, not only the end value.
    for (double e : down) {
        rig.step();
        EXPECT_DOUBLE_EQ(rig.overrideCur(), e);
    }
    EXPECT_DOUBLE_EQ(down[0], 0.75);  // the lower command acts in the same step
    rig.sendOverride(1.0);
    rig.step();
    // 5 % of the gap, then halved by the smoothing
    EXPECT_NEAR(rig.overrideCur(), 0.5 * down.back() + 0.5 * 0.525, 1e-12);
    rig.sendOverride(7.0);  // clamped to 1
    // After 400 steps rising has 0.95^400 of its gap left, about 1e-9, well inside 1e-6.
    rig.steps(400);
    EXPECT_NEAR(rig.overrideCur(), 1.0, 1e-6);
}

// The stop request zeroes both the commanded and the rising override in its first step, while
// IpoStopped stays 0 through step 100 and turns 1 at step 101.
TEST(QuillonModel, StopRequestZeroesOverrideAndIsPassedOnAfterHundredSteps) {
    QuillonRig rig;
    settle(rig);
    rig.in()->StopMotionRequest = 1;
    rig.step();
    EXPECT_EQ(rig.model()->blockIO->commandedOverride, 0.0);
    EXPECT_EQ(rig.model()->blockIO->risingOverride, 0.0);
    for (int n = 2; n <= 100; ++n) {
        rig.step();
        ASSERT_EQ(rig.out()->IpoStopped, 0) << n;
    }
    rig.step();
    EXPECT_EQ(rig.out()->IpoStopped, 1);
}

// The input drops at step 21, the output stays 1 through step 31 and falls at step 32, eleven
// steps later.
TEST(QuillonModel, TuningFlagIsPassedOnElevenStepsLater) {
    QuillonRig rig;
    rig.in()->QTFisTuning = 1;
    rig.steps(20);
    EXPECT_EQ(rig.out()->QTFtuningFinished, 1);
    rig.in()->QTFisTuning = 0;  // input of step 21
    for (int n = 21; n <= 31; ++n) {
        rig.step();
        ASSERT_EQ(rig.out()->QTFtuningFinished, 1) << n;
    }
    rig.step();
    EXPECT_EQ(rig.out()->QTFtuningFinished, 0);
}

// With tuning on and target, current and measured position all equal to q, ramp and command are
// expected to equal q after three steps, with the filter's past inputs and outputs set to q as
// well.
TEST(QuillonModel, WhileTuningTheCommandIsTheUnfilteredRamp) {
    QuillonRig rig;
    rig.in()->QTFisTuning = 1;
    double q[7] = {0.03, -0.02, 0.01, 0, 0, 0, 0.05};
    rig.setCur(q);
    rig.setMsr(q);
    // q goes in as the axisQCmd event parameter through the host.
    rig.host.setParameter("axisQCmd", q, 7);
    rig.steps(3);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rig.ramp(i), q[i]);  // the ramp starts from the current position
        EXPECT_EQ(rig.cmd(i), q[i]);
        EXPECT_EQ(rig.model()->dwork->filterX2[i], q[i]);
        EXPECT_EQ(rig.model()->dwork->filterY1[i], q[i]);
        EXPECT_EQ(rig.model()->dwork->filterY2[i], q[i]);
    }
    // Tuning ends: the filter starts from its input without a jump.
    rig.in()->QTFisTuning = 0;
    rig.steps(3);
    // Near equality to 1e-15 shows the command does not jump when the filter takes over.
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(rig.cmd(i), q[i], 1e-15);
}

// Reference biquad over the ramp output, with a table's coefficients.
struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // x2 must take the old x1 before x1 is overwritten, and likewise for the outputs.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Rows with identical coefficients are expected to pick the same set: -1 and 0.7 behave alike, and
// 2.5 behaves like 1.0, not like 2.0.
TEST(QuillonModel, FilterNumberSelectsCoefficientSet) {
    struct Case {
        double filterNo;
        Biquad ref;
    };
    const Case cases[] = {
        {-1.0, {0.002698558100902, 0.005397116201803, 0.002698558100902, -1.817410223204721, 0.828204455608328}},
        {0.7, {0.002698558100902, 0.005397116201803, 0.002698558100902, -1.817410223204721, 0.828204455608328}},
        {1.0, {0.030478810877929412, 0.030478810877929412, 0.0, -0.9390625058174924, 0.0}},
        {2.5, {0.030478810877929412, 0.030478810877929412, 0.0, -0.9390625058174924, 0.0}},
        {3.0, {0.000706408705979, 0.001412817411958, 0.000706408705979, -1.907231615256299, 0.910057250080215}},
        {7.0, {0.0009339714645799505, 0.001867942929159901, 0.0009339714645799505, -1.8931095931212278,
               0.8968525984294679}},
    };
    for (const Case& c : cases) {
        QuillonRig rig;
        settle(rig);
        rig.sendFilter(c.filterNo);
        double q[7] = {0.01, 0, 0, 0, 0, 0, 0};
        rig.sendTarget(q);
        // A copy, so each case's reference starts with zero history, matching a model settled at
        // rest.
        Biquad ref = c.ref;
        for (int n = 0; n < 300; ++n) {
            rig.step();
            // The reference is fed the rig's own ramp output, so only the filter is compared.
            const double expected = ref.step(rig.ramp(0));
            ASSERT_NEAR(rig.cmd(0), expected, 1e-15) << "FilterNo " << c.filterNo << " step " << n;
        }
    }
}

// Only exactly 2.0 is expected to make the command equal the target after 600 steps; 2.5 ends
// close but not equal, in line with 2.5 using the 1.0 coefficients above.
TEST(QuillonModel, FilterTwoSnapsToTheRampNearTheTarget) {
    for (double f : {2.0, 2.5}) {
        QuillonRig rig;
        settle(rig);
        rig.sendFilter(f);
        double q[7] = {0.01, 0, 0, 0, 0, 0, 0};
        rig.sendTarget(q);
        rig.steps(600);
        if (f == 2.0) EXPECT_EQ(rig.cmd(0), 0.01);
        else EXPECT_NE(rig.cmd(0), 0.01);
        EXPECT_NEAR(rig.cmd(0), 0.01, 1e-4);
    }
}

// Sets 0 and 3 have unit gain with their own coefficients, set 4 with its
// numerator c, 2c, c and c = (1 + a1 + a2) / 4 exactly; sets 1, 2 and 5 keep
// coefficients whose gains are 1.0003 and 0.998 (not checked here).
TEST(QuillonModel, SecondOrderSetsHaveUnitSteadyStateGain) {
    {
        QuillonRig rig;
        settle(rig);
        // With numerator c, 2c, c the gain is 4c / (1 + a1 + a2) = 1, so the command is held to
        // 1e-15 after 6000 steps.
        rig.sendFilter(4.0);
        double q[7] = {0.05, 0, 0, 0, 0, 0, 0};
        // A measured position at the target keeps the move within the accepted delta.
        double msr[7] = {0.05, 0, 0, 0, 0, 0, 0};
        rig.setMsr(msr);
        rig.sendTarget(q);
        rig.steps(6000);
        EXPECT_NEAR(rig.cmd(0), 0.05, 1e-15);
    }
    for (double f : {0.0, 3.0}) {
        QuillonRig rig;
        settle(rig);
        rig.sendFilter(f);
        double q[7] = {0.05, 0, 0, 0, 0, 0, 0};
        double msr[7] = {0.05, 0, 0, 0, 0, 0, 0};
        rig.setMsr(msr);
        rig.sendTarget(q);
        rig.steps(6000);
        // A relative tolerance of 5e-8 of the target, looser than for set 4, whose coefficients
        // are tied by the formula above.
        EXPECT_NEAR(rig.cmd(0), 0.05, 0.05 * 5e-8) << "set " << f;
    }
}

// The step that finds the violation still returns 1 and sends one message; every later step
// returns 0.
TEST(QuillonModel, TargetOutsideJointLimitEmitsMessageAndStopsTheModel) {
    QuillonRig rig;
    settle(rig);
    double q[7] = {0, 0, 0, 0, 0, 0, 2.7};  // above 2.6636
    // Measured equals target, so the move itself is zero and only the joint limit is exceeded.
    double msr[7] = {0, 0, 0, 0, 0, 0, 2.7};
    rig.setMsr(msr);
    rig.sendTarget(q);
    EXPECT_EQ(rig.step(), 1);  // the step of the check still runs
    ASSERT_EQ(rig.host.messages().size(), 1u);
    const auto& m = rig.host.messages()[0];
    EXPECT_EQ(m.text, "Target Outside Joint Limit");
    EXPECT_EQ(m.number, 10004);
    ASSERT_EQ(m.attached.size(), 21u);
    // The 21 values form three blocks of seven; index 6 of each block is axis 6: the target, then
    // the two limit values.
    EXPECT_EQ(m.attached[6], 2.7);
    EXPECT_EQ(m.attached[7 + 6], -2.6636);
    EXPECT_EQ(m.attached[14 + 6], 2.6636);
    EXPECT_EQ(rig.step(), 0);
    EXPECT_EQ(rig.step(), 0);
}

// Target 0.2 from measured 0 exceeds the accepted delta, whereas the 0.05 measured offsets used
// elsewhere keep 0.1 targets inside; this message carries seven values.
TEST(QuillonModel, TargetBeyondAcceptedDeltaStopsTheModel) {
    QuillonRig rig;
    settle(rig);
    double q[7] = {0.2, 0, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    EXPECT_EQ(rig.step(), 1);
    ASSERT_EQ(rig.host.messages().size(), 1u);
    EXPECT_EQ(rig.host.messages()[0].text, "Target Outside accepted Delta");
    EXPECT_EQ(rig.host.messages()[0].attached.size(), 7u);
    EXPECT_EQ(rig.step(), 0);
}

TEST(QuillonModel, EventsAreCountedThroughTheHandOff) {
    QuillonRig rig;
    rig.step();
    // Three events raised between steps must all be counted by the next step.
    for (int i = 0; i < 3; ++i) rig.host.raiseEvent("SetParameter");
    rig.step();
    EXPECT_EQ(rig.out()->outCounterSetParameter, 3.0);
    // An event arriving while the step reads slot 0 goes to slot 1.
    DW_quillonFilter* dw = rig.model()->dwork;
    // Marks slot 0 as being read, as a step in progress would.
    dw->reader.store(0);
    // The callback is expected to return 1, the slot it stored the event in.
    EXPECT_EQ(QTFAsyncEventCallback_ABC_SetParameter(rig.model()), 1);
    // Back to idle, so the next step reads slot 1 and the counter reaches 4.
    dw->reader.store(QF_SLOT_IDLE);
    rig.step();
    EXPECT_EQ(rig.out()->outCounterSetParameter, 4.0);
}

// The ramp must end exactly on its target whatever the override does.
TEST(QuillonModel, RampEndsOnTargetWhenOverrideRisesMidRamp) {
    QuillonRig rig;
    settle(rig);
    double msr[7] = {0.05, 0, 0, 0, 0, 0, 0};
    rig.setMsr(msr);
    // Two hundred steps at override 0.5 let the smoothed override settle before the target is
    // sent.
    rig.sendOverride(0.5);
    rig.steps(200);
    double q[7] = {0.1, 0.03, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    // Run until the target is close, then raise the override.
    for (int n = 0; n < 1000 && rig.ramp(0) < 0.09; ++n) rig.step();
    rig.sendOverride(1.0);
    rig.steps(1000);
    // Exact equality: any rounding left by the speed change would fail here.
    EXPECT_EQ(rig.ramp(0), 0.1);
    EXPECT_EQ(rig.ramp(1), 0.03);
    EXPECT_EQ(rig.out()->otgState, 1);
}

TEST(QuillonModel, RampEndsOnTargetAfterStopAndResume) {
    QuillonRig rig;
    settle(rig);
    double msr[7] = {0.05, 0, 0, 0, 0, 0, 0};
    rig.setMsr(msr);
    double q[7] = {0.1, -0.04, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    // Stops after 30 ramp steps; 200 steps come to rest, and after release the ramp must still end
    // exactly on both targets.
    rig.steps(30);
    rig.in()->StopMotionRequest = 1;
    rig.steps(200);
    const double stoppedAt = rig.ramp(0);
    rig.steps(50);
    EXPECT_NEAR(rig.ramp(0), stoppedAt, 1e-6);  // (nearly) standing still
    rig.in()->StopMotionRequest = 0;
    rig.steps(2000);
    EXPECT_EQ(rig.ramp(0), 0.1);
    EXPECT_EQ(rig.ramp(1), -0.04);
    EXPECT_EQ(rig.out()->otgState, 1);
}

TEST(QuillonModel, HoldTimeHoldsAtTheTarget) {
    QuillonRig rig;
    settle(rig);
    // Hold steps are recomputed during the 60 steps before the target is sent.
    rig.params()->TimeOutZeroSpeed = 0.05;  // 50 hold steps
    rig.steps(60);
    double q[7] = {0.001, 0, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    // The default 10 synchronization steps bring the ramp to 0.001; otgState then stays 0 for the
    // 50 hold steps and turns 1 on the 51st.
    rig.steps(10);
    EXPECT_EQ(rig.ramp(0), 0.001);
    for (int n = 0; n < 50; ++n) {
        rig.step();
        ASSERT_EQ(rig.ramp(0), 0.001) << n;
        ASSERT_EQ(rig.out()->otgState, 0) << n;
    }
    rig.step();
    EXPECT_EQ(rig.out()->otgState, 1);
    EXPECT_EQ(rig.ramp(0), 0.001);
}

TEST(QuillonModel, InfiniteStepQuotientSaturates) {
    QuillonRig rig;
    settle(rig);
    // A zero factor makes the step quotient infinite; rampLength is expected saturated at
    // 2147483647, the largest 32-bit int, with a finite positive remainingTime.
    rig.params()->MaxVelFactor = 0.0;  // no speed: the ramp length saturates
    double q[7] = {0.01, 0, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    rig.steps(5);
    EXPECT_EQ(rig.model()->dwork->rampLength, 2147483647);
    EXPECT_TRUE(std::isfinite(rig.out()->remainingTime));
    EXPECT_GT(rig.out()->remainingTime, 0.0);
}

// The ramp's step count runs past 2^31 while a saturated ramp length and
// its hold steps run out.
TEST(QuillonModel, StepCountPassesTheThirtyTwoBitRange) {
    QuillonRig rig;
    settle(rig);
    rig.params()->MaxVelFactor = 0.0;
    rig.params()->TimeOutZeroSpeed = 0.1;  // 100 hold steps
    double q[7] = {0.01, 0, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    rig.step();
    ASSERT_EQ(rig.model()->dwork->rampLength, 2147483647);
    // Puts the step counter near the 32-bit maximum instead of running two billion steps.
    rig.model()->dwork->rampStep = 2147483645;
    rig.steps(10);
    // 2147483655 lies beyond the 32-bit range, so rampStep must hold it without wrapping.
    EXPECT_EQ(rig.model()->dwork->rampStep, 2147483655LL);
    EXPECT_EQ(rig.out()->otgState, 0);
    // The further 100 steps let the 100 hold steps run out.
    rig.steps(100);
    EXPECT_EQ(rig.out()->otgState, 1);
}

// Guard against non-finite inputs: none enters the states, the ramp never
// runs faster than its limits and a stop request still takes the override
// to 0.
TEST(QuillonModel, NonFiniteInputsNeverEnterTheStates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // A plain function pointer; the captureless lambdas below convert to it.
        void (*apply)(QuillonRig&, double);
        double value;
    };
    const Case cases[] = {
        {"OverrideCmd NaN", [](QuillonRig& r, double v) { r.sendOverride(v); }, nan},
        {"overrideFilterPar NaN", [](QuillonRig& r, double v) { r.params()->overrideFilterPar = v; }, nan},
        {"overrideFilterPar2 NaN", [](QuillonRig& r, double v) { r.params()->overrideFilterPar2 = v; }, nan},
        {"MaxVelFactor NaN", [](QuillonRig& r, double v) { r.params()->MaxVelFactor = v; }, nan},
        {"maxAxSpeed NaN", [](QuillonRig& r, double v) { r.params()->maxAxSpeed[0] = v; }, nan},
        {"maxAxSpeed infinite", [](QuillonRig& r, double v) { r.params()->maxAxSpeed[0] = v; }, inf},
        {"maxAxSpeed negative", [](QuillonRig& r, double v) { r.params()->maxAxSpeed[0] = v; }, -1.0},
        {"SAMPLERATE NaN", [](QuillonRig& r, double v) { r.params()->SAMPLERATE = v; }, nan},
        {"FilterNo NaN", [](QuillonRig& r, double v) { r.sendFilter(v); }, nan},
    };
    const double kDefaultSpeed0 = 1.6362;
    for (const Case& c : cases) {
        QuillonRig rig;
        settle(rig);
        // The bad value goes in after settle, into a model already at rest.
        c.apply(rig, c.value);
        double q[7] = {0.05, -0.03, 0, 0, 0, 0, 0};
        rig.sendTarget(q);
        double last = rig.ramp(0);
        for (int n = 0; n < 300; ++n) {
            ASSERT_EQ(rig.step(), 1) << c.what;
            // no faster than the default limit of axis 1 (factor 0.95, 1 ms)
            ASSERT_LE(std::fabs(rig.ramp(0) - last), 0.95 * kDefaultSpeed0 * 0.001 * (1 + 1e-12)) << c.what << " " << n;
            last = rig.ramp(0);
        }
        rig.in()->StopMotionRequest = 1;
        // Sixty steps under a stop request must take the override below 1e-12.
        rig.steps(60);
        EXPECT_LT(rig.overrideCur(), 1e-12) << c.what;
        const DW_quillonFilter* dw = rig.model()->dwork;
        // Collects the override states and remaining time, then eight ramp and filter states per
        // axis for all seven axes.
        std::vector<double> states = {dw->risingOverrideState, dw->overrideSmoothingState, dw->previousOverride,
                                      dw->rampRemainingTime};
        for (int i = 0; i < 7; ++i)
            for (double x : {dw->rampPosition[i], dw->rampIncrement[i], dw->previousRampOutput[i], dw->previousTarget[i],
                             dw->filterX1[i], dw->filterX2[i], dw->filterY1[i], dw->filterY2[i]})
                states.push_back(x);
        for (std::size_t k = 0; k < states.size(); ++k) EXPECT_TRUE(std::isfinite(states[k])) << c.what << " state " << k;
        EXPECT_TRUE(std::isfinite(rig.cmd(0))) << c.what;
    }
}

// A target that is no number is refused by the host's check (the model
// stops) and keeps the previous target; the tuning model holds its position
// when the commanded joints are no numbers.
TEST(QuillonModel, NonFiniteTargetsAndJointsKeepTheLastValues) {
    QuillonRig rig;
    settle(rig);
    double q[7] = {0.01, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    rig.step();
    // The first step returns 1, the second 0, and DBG_axisQTgt[1] keeps the earlier target 0.
    EXPECT_EQ(rig.step(), 0);  // stopped by the check
    EXPECT_EQ(rig.out()->DBG_axisQTgt[1], 0.0);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(std::isfinite(rig.ramp(i))) << i;

    QuillonRig tuning;
    // An infinite current position on axis 1 while tuning; hold position, ramp and command must
    // stay finite.
    double cur[7] = {0.2, std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0};
    tuning.setCur(cur);
    tuning.setMsr(kZero);
    tuning.in()->QTFisTuning = 1;
    tuning.steps(5);
    EXPECT_TRUE(std::isfinite(tuning.model()->blockIO->holdPosition[1]));
    EXPECT_TRUE(std::isfinite(tuning.ramp(1)));
    EXPECT_TRUE(std::isfinite(tuning.cmd(1)));
}

TEST(QuillonModel, StepsAllocateNothing) {
    QuillonRig rig;
    settle(rig);
    double q[7] = {0.01, 0, 0, 0, 0, 0, 0};
    rig.sendTarget(q);
    // The trace starts before the counting scope, so only allocations made by the 1000 steps are
    // counted.
    ASSERT_TRUE(rig.proxy->startTrace(100, 1));
    alloc_counter::Scope scope;
    rig.steps(1000);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(QuillonModel, CallsWithoutAModelAreRefused) {
    // A proxy on a descriptor but without a model: each call returns its failure value, and
    // destroyModel still returns true.
    quillonFilterModelDescriptor d;
    quillonFilterModelInstanceProxy proxy(&d);
    EXPECT_FALSE(proxy.isModelValid());
    EXPECT_FALSE(proxy.startModel(nullptr));
    EXPECT_EQ(proxy.nextStep(), -1);
    EXPECT_EQ(proxy.modelGetInputBuffer(), nullptr);
    EXPECT_EQ(proxy.modelGetOutputBuffer(), nullptr);
    EXPECT_EQ(proxy.getCAPI_ModelMappingInfo(), nullptr);
    EXPECT_EQ(proxy.getSamplingRate(0), -1.0);
    EXPECT_FALSE(proxy.startTrace(10, 1));
    EXPECT_FALSE(proxy.writeToFile("x"));
    EXPECT_TRUE(proxy.destroyModel());
}

TEST(QuillonModel, PortTableMatchesTheBufferLayout) {
    struct Expect {
        const char* name;
        std::size_t offset;
    };
    const Expect outputs[] = {{"DBG_axisQTgt", 0},        {"DBG_axisQmd", 56},   {"outCounterSetParameter", 112},
                              {"remainingTime", 120},     {"otgState", 128},     {"DBG_Parameter", 132},
                              {"DBG_axisQCur", 228},      {"axisQCmdBessel", 284}, {"OverrideCur", 340},
                              {"IpoStopped", 348},        {"DBG_overrideIn", 352}, {"isT1", 360},
                              {"QTFtuningFinished", 368}, {"DBG_axisQMsr", 372}};
    quillonFilterModelDescriptor d;
    const LKPortDescription* p = d.getPortDescriptionList();
    int n = 0, outIndex = 0, bytes = 0;
    // Walks the list until an entry with a null name, checking outputs in order against their byte
    // offsets.
    for (; p->name; ++p, ++n) {
        if (p->kind == LK_PORT_OUTPUT) {
            EXPECT_STREQ(p->name, outputs[outIndex].name);
            EXPECT_EQ(static_cast<std::size_t>(p->offset), outputs[outIndex].offset);
            ++outIndex;
            // Counts 8 bytes per row of each output.
            bytes += p->rows * 8;
        }
        EXPECT_EQ(p->cols, 1);
        // Every port is one column with rows equal to rows2.
        EXPECT_EQ(p->rows, p->rows2);
    }
    // 22 ports in all, 14 of them outputs.
    EXPECT_EQ(n, 22);
    EXPECT_EQ(outIndex, 14);
    EXPECT_EQ(bytes, 440);
    EXPECT_EQ(d.inputCount(), 5);
    EXPECT_EQ(d.eventParameterCount(), 3);
}

TEST(QuillonModel, MappingInfoPointsIntoTheModel) {
    QuillonRig rig;
    auto* mmi = static_cast<rtwCAPI_ModelMappingInfo*>(rig.proxy->getCAPI_ModelMappingInfo());
    ASSERT_NE(mmi, nullptr);
    EXPECT_EQ(mmi->staticMap->numSignals, 48u);
    EXPECT_EQ(mmi->staticMap->numParams, 10u);
    // Signals fill indices 0 to 47, so 48 and 57 are expected to be the first and last of the 10
    // parameter addresses, pointing into this rig's own record.
    EXPECT_EQ(mmi->dataAddrMap[48], &rig.params()->MaxVelFactor);
    EXPECT_EQ(mmi->dataAddrMap[57], rig.params()->positionLimitMin);
    EXPECT_EQ(mmi->dataAddrMap[0], rig.model()->blockIO->axisQCmd);
    EXPECT_STREQ(mmi->staticMap->params[5].varName, "maxAxSpeed");
}

}  // namespace
