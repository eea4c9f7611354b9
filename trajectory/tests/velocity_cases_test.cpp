// Closed-form cases, edge cases and result values of the velocity-based
// generator.
#include "TrajGenVelocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kCycle = 0.001;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Rig {
    explicit Rig(unsigned int n, bool nested = false)
        : dofs(n), gen(n, kCycle, nested, 2.0), in(n), out(n) {
        for (unsigned int i = 0; i < n; ++i) {
            (*in.Selection)[i] = true;
            (*in.MaxAcc)[i] = 1.0;
            (*in.MaxJerk)[i] = 1.0;
            (*in.PositionMax)[i] = 1e6;
            (*in.PositionMin)[i] = -1e6;
        }
    }
    int Step() { return gen.GetNextStateOfMotion(in, &out, flags); }
    // The next cycle starts where this one ended.
    void FeedBack() {
        *in.CurrentPos = *out.NewPos;
        *in.CurrentVel = *out.NewVel;
        *in.CurrentAcc = *out.NewAcc;
    }
    unsigned int dofs;
    TrajGenVelocity gen;
    TrajVelocityInputParameters in;
    TrajVelocityOutputParameters out;
    TrajVelocityFlags flags;
};

// States met on the final ramp of running plans (the acceleration ramped to
// zero reaches the target velocity but for roundings of the state): a fresh
// plan ramps on, ending after |a|/J with the acceleration following the ramp.
// The rounding residual must not add a pulse (a triangle of height
// sqrt(residual) or a lowered plateau), which would end up to 1e-8 s later.
TEST(VelocityClosedForm, StateOnItsFinalRampRampsOn) {
    struct Row {
        double v, a, vt, A, J;
    };
    const Row rows[] = {
        {0.11222209252193055, -2.3707313828457592, 0.0, 4.3368221899993333, 25.041269340577582},
        {-0.56351469187628067, -3.1134280936036527, -0.90297920300686263, 3.2530592781111061, 14.27753738050057},
        {0.43556906247989952, 2.9521790063094784, 0.99232741333386043, 4.0066678814489647, 7.8268793561216627},
    };
    for (const Row& w : rows) {
        for (std::uint8_t sync : {std::uint8_t(1), std::uint8_t(3)}) {
            // Time synchronization with a second, faster DOF.
            Rig r(2);
            r.flags.SyncBehave = sync;
            (*r.in.CurrentVel)[0] = w.v;
            (*r.in.CurrentAcc)[0] = w.a;
            (*r.in.DestVel)[0] = w.vt;
            (*r.in.MaxAcc)[0] = w.A;
            (*r.in.MaxJerk)[0] = w.J;
            (*r.in.DestVel)[1] = 1e-4;
            ASSERT_EQ(r.Step(), 0);
            const double ramp = std::fabs(w.a) / w.J;
            const double t = (sync == 3) ? (*r.out.ExecutionTimes)[0] : r.out.RemainingTime;
            EXPECT_NEAR(t, ramp, 1e-12) << w.v << " sync " << int(sync);
            const double jerk = (w.a > 0.0) ? -w.J : w.J;
            EXPECT_NEAR((*r.out.NewAcc)[0], w.a + jerk * kCycle, 1e-12) << w.v << " sync " << int(sync);
        }
    }
}

// From rest to velocity 1 with A = J = 1: ramp up for 1 s, ramp down for 1 s.
TEST(VelocityClosedForm, RestToUnitVelocity) {
    for (std::uint8_t sync : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(3)}) {
        Rig r(1);
        r.flags.SyncBehave = sync;
        (*r.in.DestVel)[0] = 1.0;
        ASSERT_EQ(r.Step(), 0);
        EXPECT_TRUE(r.out.NewCalculation);
        EXPECT_NEAR((*r.out.ExecutionTimes)[0], 2.0, 1e-12);
        EXPECT_NEAR((*r.out.PositionsAtTargetVelocity)[0], 1.0, 1e-12);  // t^3/6 + (1/2 + 1/2 - 1/6)
        for (int n = 1; n <= 2500; ++n) {
            const double t = n * kCycle;
            const double v = (t <= 1.0) ? t * t / 2 : (t <= 2.0) ? 1.0 - (2.0 - t) * (2.0 - t) / 2 : 1.0;
            const double a = (t <= 1.0) ? t : (t <= 2.0) ? 2.0 - t : 0.0;
            ASSERT_NEAR((*r.out.NewVel)[0], v, 1e-9) << "cycle " << n;
            ASSERT_NEAR((*r.out.NewAcc)[0], a, 1e-9) << "cycle " << n;
            if (n > 1) {
                ASSERT_FALSE(r.out.NewCalculation);
            }
            r.FeedBack();
            const int result = r.Step();
            ASSERT_EQ(result, ((n + 1) * kCycle > 2.0 + 1e-9) ? 1 : 0) << "cycle " << n + 1;
        }
        EXPECT_EQ((*r.out.NewVel)[0], 1.0);
        EXPECT_EQ(r.out.Segments->SegmentCount[0], 1);
        EXPECT_GT(r.out.Segments->SegmentData[0][0].EndTime, 1e99);
    }
}

TEST(VelocityFallback, ContinuesWithConstantAcceleration) {
    Rig r(2);
    (*r.in.CurrentPos)[0] = 1.0;
    (*r.in.CurrentVel)[0] = 2.0;
    (*r.in.CurrentAcc)[0] = 4.0;
    (*r.in.Selection)[1] = false;
    (*r.in.CurrentPos)[1] = 3.0;
    (*r.in.CurrentVel)[1] = 5.0;
    (*r.in.CurrentAcc)[1] = 7.0;
    r.in.OverrideValue = 11.0;
    EXPECT_EQ(r.Step(), -109);
    EXPECT_EQ(r.out.Result, -109);
    EXPECT_DOUBLE_EQ((*r.out.NewPos)[0], 1.0 + 0.002 + 2e-6);
    EXPECT_DOUBLE_EQ((*r.out.NewVel)[0], 2.0 + 4e-3);
    EXPECT_EQ((*r.out.NewAcc)[0], 4.0);
    EXPECT_EQ((*r.out.NewPos)[1], 3.0);
    EXPECT_EQ((*r.out.NewVel)[1], 5.0);
    EXPECT_EQ((*r.out.NewAcc)[1], 7.0);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ((*r.out.ExecutionTimes)[i], 0.0);
        EXPECT_EQ((*r.out.MinPosExtrema)[i], 0.0);
        EXPECT_EQ((*r.out.MaxPosExtrema)[i], 0.0);
    }
    EXPECT_EQ((*r.out.PositionsAtTargetVelocity)[0], 1.0);
    EXPECT_EQ(r.out.RemainingTime, 0.0);
    EXPECT_FALSE(r.out.PhaseSynchronized);
}

// Each bad input of the failure table, and the output it leaves.
TEST(VelocityResults, BadInputIsRefusedWithFallback) {
    struct Case {
        const char* name;
        void (*spoil)(Rig&);
        int expected;
    };
    const Case cases[] = {
        {"override above 10", [](Rig& r) { r.in.OverrideValue = 10.5; }, -109},
        {"override negative", [](Rig& r) { r.in.OverrideValue = -0.1; }, -109},
        {"override NaN", [](Rig& r) { r.in.OverrideValue = kNaN; }, -109},
        {"MaxAcc zero", [](Rig& r) { (*r.in.MaxAcc)[1] = 0.0; }, -100},
        {"MaxJerk negative", [](Rig& r) { (*r.in.MaxJerk)[0] = -1.0; }, -100},
        {"MaxAcc NaN", [](Rig& r) { (*r.in.MaxAcc)[0] = kNaN; }, -100},
        {"MaxJerk NaN", [](Rig& r) { (*r.in.MaxJerk)[1] = kNaN; }, -100},
        // Inputs the generator cannot represent (they gave NaN states and
        // infinite times).
        {"MaxJerk infinite", [](Rig& r) { (*r.in.MaxJerk)[0] = kInf; }, -100},
        {"MaxAcc infinite", [](Rig& r) { (*r.in.MaxAcc)[1] = kInf; }, -100},
        {"jerk to acceleration ratio above 1e10", [](Rig& r) { (*r.in.MaxJerk)[1] = 1e10 * 1.0000001; }, -100},
        {"target velocity ratio above 1e10", [](Rig& r) { (*r.in.DestVel)[0] = 1e10 * 1.0000001; }, -100},
        {"minimum synchronization time infinite",
         [](Rig& r) {
             r.flags.SyncBehave = 1;
             r.in.MinimumSynchronizationTime = kInf;
         },
         -100},
        {"minimum synchronization time above 1e10",
         [](Rig& r) {
             r.flags.SyncBehave = 1;
             r.in.MinimumSynchronizationTime = 1e10 * 1.0000001;
         },
         -100},
        {"phase sync impossible",
         [](Rig& r) {
             r.flags.SyncBehave = 2;
             (*r.in.DestVel)[0] = 1.0;
             (*r.in.DestVel)[1] = -2.0;
             (*r.in.CurrentVel)[1] = 0.5;
         },
         -104},
        {"phase sync impossible, invalid magnitudes",
         [](Rig& r) {
             r.flags.SyncBehave = 2;
             (*r.in.DestVel)[0] = 1.0;
             (*r.in.CurrentVel)[1] = 0.5;
             (*r.in.CurrentPos)[1] = 2e10;
         },
         -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(2);
        (*r.in.CurrentPos)[0] = 0.5;
        (*r.in.CurrentVel)[0] = 0.25;
        (*r.in.CurrentAcc)[0] = 0.5;
        c.spoil(r);
        EXPECT_EQ(r.Step(), c.expected);
        EXPECT_EQ(r.out.Result, c.expected);
        EXPECT_EQ(r.out.RemainingTime, 0.0);
        for (unsigned int i = 0; i < 2; ++i) {
            const double p = (*r.in.CurrentPos)[i];
            const double v = (*r.in.CurrentVel)[i];
            const double a = (*r.in.CurrentAcc)[i];
            EXPECT_EQ((*r.out.NewPos)[i], p + v * kCycle + 0.5 * a * kCycle * kCycle);
            EXPECT_EQ((*r.out.NewVel)[i], v + a * kCycle);
            EXPECT_EQ((*r.out.NewAcc)[i], a);
        }
        // Nothing to evaluate after a failure.
        TrajVelocityOutputParameters other(2);
        EXPECT_EQ(r.gen.GetNextStateOfMotionAtTime(0.0, &other), c.expected);
        // Repaired input: a new calculation follows.
        Rig good(2);
        r.flags = good.flags;
        r.in = good.in;
        EXPECT_GE(r.Step(), 0);
        EXPECT_TRUE(r.out.NewCalculation);
    }
}

TEST(VelocityResults, CountMismatchAndAbsentRecords) {
    Rig r(2);
    TrajVelocityOutputParameters wrong(3);
    (*wrong.NewPos)[0] = 42.0;
    EXPECT_EQ(r.gen.GetNextStateOfMotion(r.in, &wrong, r.flags), -103);
    EXPECT_EQ(wrong.Result, -103);
    EXPECT_EQ((*wrong.NewPos)[0], 42.0);
    TrajVelocityInputParameters wrongIn(1);
    EXPECT_EQ(r.gen.GetNextStateOfMotion(wrongIn, &r.out, r.flags), -103);
    EXPECT_EQ(r.gen.GetNextStateOfMotion(r.in, nullptr, r.flags), -105);
    EXPECT_EQ(r.gen.GetNextStateOfMotionAtTime(0.0, nullptr), -105);

    (*r.in.DestVel)[0] = 1.0;
    ASSERT_EQ(r.Step(), 0);
    for (double t : {-1e-9, kNaN, 2e10}) {
        EXPECT_EQ(r.gen.GetNextStateOfMotionAtTime(t, &r.out), -107) << t;
        EXPECT_EQ(r.out.Result, -107);
    }
    EXPECT_EQ(r.gen.GetNextStateOfMotionAtTime(0.0, &wrong), -103);
}

TEST(VelocityOverride, SetupOverrideFilterRefusesOutOfRange) {
    Rig r(1);
    for (double v : {-0.5, 10.5, kNaN}) {
        EXPECT_EQ(r.gen.SetupOverrideFilter(v, 0.5), -109) << v;
    }
    for (double t : {-0.1, 2.1, kNaN}) {
        EXPECT_EQ(r.gen.SetupOverrideFilter(1.0, t), -109) << t;
    }
    // The refused NaN left the filter alone: the override is still 1.
    (*r.in.DestVel)[0] = 1.0;
    r.Step();
    EXPECT_EQ(r.out.AppliedOverride, 1.0);
    EXPECT_EQ(r.gen.SetupOverrideFilter(10.0, 2.0), 2);
}

// A settled override of 0: the clock stands still.
TEST(VelocityOverride, ZeroOverrideStandsStill) {
    Rig r(1);
    r.flags.SyncBehave = 1;
    (*r.in.DestVel)[0] = 1.0;
    ASSERT_EQ(r.gen.SetupOverrideFilter(0.0, 0.0), 2);
    r.in.OverrideValue = 0.0;
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(r.Step(), 0);
        EXPECT_EQ((*r.out.NewVel)[0], 0.0);
        EXPECT_EQ((*r.out.NewAcc)[0], 0.0);
        EXPECT_EQ(r.out.RemainingTime, 1e100);
        EXPECT_EQ(r.out.AppliedOverride, 0.0);
        r.FeedBack();
    }
}

// Velocity scales with the override, acceleration with its square; the
// exported coefficients stay those of trajectory time.
TEST(VelocityOverride, HalfOverrideScalesOutputs) {
    Rig full(1), half(1);
    (*full.in.DestVel)[0] = 1.0;
    (*half.in.DestVel)[0] = 1.0;
    ASSERT_EQ(half.gen.SetupOverrideFilter(0.5, 0.0), 2);
    half.in.OverrideValue = 0.5;
    full.Step();
    half.Step();
    // Half the clock: the full generator at 0.5 ms evaluates the same time.
    TrajVelocityOutputParameters at(1);
    ASSERT_EQ(full.gen.GetNextStateOfMotionAtTime(0.5 * kCycle, &at), 0);
    EXPECT_NEAR((*half.out.NewVel)[0], 0.5 * (*at.NewVel)[0], 1e-15);
    EXPECT_NEAR((*half.out.NewAcc)[0], 0.25 * (*at.NewAcc)[0], 1e-15);
    EXPECT_EQ(half.out.Segments->SegmentData[0][0].Velocity[2], full.out.Segments->SegmentData[0][0].Velocity[2]);
    EXPECT_EQ(half.out.Segments->SegmentCount[0], full.out.Segments->SegmentCount[0]);
}

TEST(VelocityChangeDetection, TargetChangeThreshold) {
    Rig r(1);
    (*r.in.DestVel)[0] = 1.0;
    r.Step();
    r.FeedBack();
    (*r.in.DestVel)[0] = 1.0 + 1e-8;
    r.Step();
    EXPECT_FALSE(r.out.NewCalculation);
    r.FeedBack();
    (*r.in.DestVel)[0] = 1.0 + 3e-8;
    r.Step();
    EXPECT_TRUE(r.out.NewCalculation);
    // The override alone never starts a new trajectory.
    r.FeedBack();
    r.in.OverrideValue = 0.7;
    r.Step();
    EXPECT_FALSE(r.out.NewCalculation);
    // A NaN state counts as a change: it is examined (a continuation would
    // report 0) and refused.
    r.FeedBack();
    (*r.in.CurrentPos)[0] = kNaN;
    EXPECT_EQ(r.Step(), -100);
}

// Evaluation at a given time: t = 0 is the start of the current cycle, and the
// override is not applied. The current cycle spans CycleTime x override on the
// trajectory axis: right after a new calculation t = 0 is the input state.
TEST(VelocityAtTime, StartOfCycleWithoutOverride) {
    Rig r(1);
    (*r.in.CurrentVel)[0] = 0.25;  // in real time, at override 0.5
    (*r.in.DestVel)[0] = 1.0;
    ASSERT_EQ(r.gen.SetupOverrideFilter(0.5, 0.0), 2);
    r.in.OverrideValue = 0.5;
    r.Step();
    TrajVelocityOutputParameters at(1);
    ASSERT_EQ(r.gen.GetNextStateOfMotionAtTime(0.0, &at), 0);
    EXPECT_EQ((*at.NewVel)[0], 0.5);
    EXPECT_EQ((*at.NewAcc)[0], 0.0);
    EXPECT_EQ((*at.NewPos)[0], 0.0);
    // Segment ends count from the start of this cycle, on the trajectory axis:
    // the triangular pulse from 0.5 to 1 peaks after sqrt(0.5) s.
    EXPECT_NEAR(r.out.Segments->SegmentData[0][0].EndTime, std::sqrt(0.5), 1e-15);
    // One cycle of trajectory time later is the state this call put out.
    ASSERT_EQ(r.gen.GetNextStateOfMotionAtTime(0.5 * kCycle, &at), 0);
    EXPECT_NEAR(0.5 * (*at.NewVel)[0], (*r.out.NewVel)[0], 1e-15);
    EXPECT_EQ((*at.NewPos)[0], (*r.out.NewPos)[0]);
    for (int n = 0; n < 400; ++n) {
        r.FeedBack();
        r.Step();
    }
    ASSERT_EQ(r.gen.GetNextStateOfMotionAtTime(0.0, &at), 0);
    const double tau = 400 * 0.5 * kCycle;  // trajectory time at the start of this cycle
    EXPECT_NEAR((*at.NewVel)[0], 0.5 + tau * tau / 2, 1e-12);
    // Remaining time in real seconds from the start of this cycle.
    EXPECT_NEAR((*r.out.ExecutionTimes)[0], ((*at.ExecutionTimes)[0]) / 0.5, 1e-12);
}

// v = -1 towards +1 (A = J = 1): jerk 1 s, hold 1 s, jerk 1 s; the velocity
// crosses zero at 1.5 s where the position is -23/24; the target velocity is
// reached at 3 s at position 0.
TEST(VelocityExtremes, MinimumWhereVelocityCrossesZero) {
    Rig r(1);
    (*r.in.CurrentVel)[0] = -1.0;
    (*r.in.DestVel)[0] = 1.0;
    ASSERT_EQ(r.Step(), 0);
    EXPECT_NEAR((*r.out.MinPosExtrema)[0], -23.0 / 24.0, 1e-12);
    EXPECT_NEAR((*r.out.MinExtremaTimesVector)[0], 1.5, 1e-12);
    EXPECT_NEAR((*r.out.MaxPosExtrema)[0], 0.0, 1e-12);
    EXPECT_NEAR((*r.out.MaxExtremaTimesVector)[0], 3.0, 1e-12);
    EXPECT_NEAR((*r.out.PositionsAtMin[0])[0], -23.0 / 24.0, 1e-12);
    EXPECT_NEAR((*r.out.VelocitiesAtMin[0])[0], 0.0, 1e-12);
    EXPECT_NEAR((*r.out.AccelerationsAtMin[0])[0], 1.0, 1e-12);
    // Not asked for: zeros, although the limit check still works on them.
    r.flags.CalcExtrema = false;
    r.flags.LimitsBehave = 1;
    (*r.in.PositionMin)[0] = -0.9;
    EXPECT_EQ(r.Step(), -108);
    EXPECT_EQ((*r.out.MinPosExtrema)[0], 0.0);
    EXPECT_EQ((*r.out.MinExtremaTimesVector)[0], 0.0);
}

TEST(VelocityExtremes, TinyOverrideGivesNeverTimes) {
    Rig r(1);
    (*r.in.CurrentVel)[0] = -1.0;
    (*r.in.DestVel)[0] = 1.0;
    ASSERT_EQ(r.gen.SetupOverrideFilter(1e-8, 0.0), 2);
    r.in.OverrideValue = 1e-8;
    r.Step();
    EXPECT_EQ((*r.out.MinExtremaTimesVector)[0], 1e100);
    EXPECT_EQ((*r.out.MaxExtremaTimesVector)[0], 1e100);
}

TEST(VelocityPhaseSync, CollinearMotionsAreSynchronized) {
    struct Case {
        double v0, v1, vt0, vt1;
        std::uint8_t sync;
        bool phase;
        int result;
    };
    const Case cases[] = {
        {1.0, 1.0, 2.0, 2.0, 0, true, 0},
        {1.0, 1.0, 2.0, 3.0, 0, false, 0},
        {1.0, 1.0, 2.0, 3.0, 2, false, -104},
        // Opposite directions with zero acceleration: each DOF is mirrored
        // like the reference DOF, not by the sign of its zero acceleration.
        {1.0, -1.0, 2.0, -2.0, 2, true, 0},
        {-0.5, 1.0, 1.0, -2.0, 2, true, 0},
        {0.0, 0.0, -1.0, 2.0, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v0 << " " << c.v1 << " -> " << c.vt0 << " " << c.vt1);
        Rig r(2);
        r.flags.SyncBehave = c.sync;
        (*r.in.CurrentVel)[0] = c.v0;
        (*r.in.CurrentVel)[1] = c.v1;
        (*r.in.DestVel)[0] = c.vt0;
        (*r.in.DestVel)[1] = c.vt1;
        ASSERT_EQ(r.Step(), c.result);
        if (c.result < 0) {
            continue;
        }
        EXPECT_EQ(r.out.PhaseSynchronized, c.phase);
        // Both arrive together, and a phase-synchronized motion stays on the
        // line through the start state.
        const double scale = (c.vt1 - c.v1) / (c.vt0 - c.v0);
        int result = 0;
        for (int n = 0; n < 10000 && result == 0; ++n) {
            EXPECT_EQ(r.out.Segments->SegmentCount[0] == 1, r.out.Segments->SegmentCount[1] == 1);
            if (c.phase) {
                EXPECT_NEAR((*r.out.NewVel)[1] - c.v1, scale * ((*r.out.NewVel)[0] - c.v0), 1e-9);
                EXPECT_NEAR((*r.out.NewAcc)[1], scale * (*r.out.NewAcc)[0], 1e-9);
            }
            r.FeedBack();
            result = r.Step();
        }
        EXPECT_EQ(result, 1);
        EXPECT_NEAR((*r.out.NewVel)[0], c.vt0, 1e-9);
        EXPECT_NEAR((*r.out.NewVel)[1], c.vt1, 1e-9);
    }
}

// A minimum synchronization time stretches a short motion; without
// synchronization it does not apply.
TEST(VelocityTimeSync, MinimumSynchronizationTimeStretches) {
    for (std::uint8_t sync : {std::uint8_t(1), std::uint8_t(3)}) {
        Rig r(1);
        r.flags.SyncBehave = sync;
        r.in.MinimumSynchronizationTime = 5.0;
        (*r.in.DestVel)[0] = 1.0;
        r.Step();
        const double expected = (sync == 1) ? 5.0 : 2.0;
        EXPECT_NEAR((*r.out.ExecutionTimes)[0], expected, 1e-12);
        int cycles = 1;
        while (r.out.Result == 0 && cycles < 10000) {
            EXPECT_LE(std::fabs((*r.out.NewAcc)[0]), 1.0);
            r.FeedBack();
            r.Step();
            ++cycles;
        }
        // Arrival within the cycle that ends at the synchronization time (the
        // clock sums cycle times, so rounding decides which side of it).
        EXPECT_NEAR(cycles, expected / kCycle + 0.5, 0.5 + 1e-9);
        EXPECT_NEAR((*r.out.NewVel)[0], 1.0, 1e-12);
    }
}

// A DOF at rest with target 0 takes no part and stays exactly at rest.
TEST(VelocityPhaseSync, RestingDofStaysAtRest) {
    Rig r(3);
    r.flags.SyncBehave = 2;
    (*r.in.DestVel)[0] = 1.0;
    (*r.in.DestVel)[1] = 2.0;
    (*r.in.CurrentVel)[2] = 1e-12;
    (*r.in.CurrentPos)[2] = 0.25;
    ASSERT_EQ(r.Step(), 0);
    EXPECT_TRUE(r.out.PhaseSynchronized);
    EXPECT_EQ((*r.out.NewVel)[2], 0.0);
    EXPECT_EQ((*r.out.NewPos)[2], 0.25);
}

// Limits behaviour 2: the DOF that would pass its limit brakes from its
// current state; the other goes on as without limits.
TEST(VelocityStopMotion, BrakesOnlyTheDofAtTheLimit) {
    Rig r(2), free(2);
    for (Rig* x : {&r, &free}) {
        (*x->in.CurrentVel)[0] = 1.0;
        (*x->in.DestVel)[0] = 1.0;
        (*x->in.CurrentVel)[1] = 0.5;
        (*x->in.DestVel)[1] = -0.5;
    }
    r.flags.LimitsBehave = 2;
    (*r.in.PositionMax)[0] = 1.5;
    bool stopped = false;
    for (int n = 0; n < 4000; ++n) {
        const int result = r.Step();
        free.Step();
        EXPECT_NEAR((*r.out.NewVel)[1], (*free.out.NewVel)[1], 1e-12);
        EXPECT_NEAR((*r.out.NewPos)[1], (*free.out.NewPos)[1], 1e-12);
        if (result == -108) {
            stopped = true;
            EXPECT_TRUE(r.out.NewCalculation);
        }
        ASSERT_LE(std::fabs((*r.out.NewAcc)[0]), 1.0 + 1e-9);
        r.FeedBack();
        free.FeedBack();
    }
    EXPECT_TRUE(stopped);
    EXPECT_NEAR((*r.out.NewVel)[0], 0.0, 1e-12);
    EXPECT_LT((*r.out.NewPos)[0], 1.5 + 1e-6);
}

// The stop motion takes over a DOF whose resting position (braking from the
// next state) lies 1e-6 or more beyond a limit, on either side; 1e-9 short of
// that margin it does not. The resting position in closed form: at constant
// velocity v with a = 0 and v >= A^2/J, braking covers v (v/A + A/J) / 2.
TEST(VelocityStopMotion, BrakingMarginIsOneMicrometreBeyondTheLimit) {
    struct Case {
        double v;        // constant, also the target velocity
        double beyond;   // resting position minus the limit (signed outwards)
        bool braked;
    };
    const double A = 2.0, J = 10.0;
    for (const Case& c : {Case{1.0, 1e-6 + 1e-9, true}, Case{1.0, 1e-6 - 1e-9, false},
                          Case{-1.0, 1e-6 + 1e-9, true}, Case{-1.0, 1e-6 - 1e-9, false}}) {
        Rig r(1);
        (*r.in.MaxAcc)[0] = A;
        (*r.in.MaxJerk)[0] = J;
        (*r.in.CurrentPos)[0] = 0.25;
        (*r.in.CurrentVel)[0] = c.v;
        (*r.in.DestVel)[0] = c.v;
        r.flags.LimitsBehave = 2;
        const double next = 0.25 + c.v * kCycle;
        const double rest = next + c.v * (std::fabs(c.v) / A + A / J) / 2.0;
        if (c.v > 0.0) {
            (*r.in.PositionMax)[0] = rest - c.beyond;
        } else {
            (*r.in.PositionMin)[0] = rest + c.beyond;
        }
        const int result = r.Step();
        EXPECT_EQ(result == -108, c.braked) << c.v << " " << c.beyond;
        if (c.braked) {
            // Braking from the current state: the velocity falls already.
            EXPECT_LT(std::fabs((*r.out.NewVel)[0]), std::fabs(c.v)) << c.v;
        } else {
            EXPECT_EQ((*r.out.NewVel)[0], c.v);
            EXPECT_NEAR((*r.out.NewPos)[0], next, 1e-15);
        }
    }
}

// After a stop motion the remaining time and the slowest DOF are those of the
// longest braking (v/A + A/J from a = 0), not of a DOF that keeps its own
// longer motion.
TEST(VelocityStopMotion, RemainingTimeIsTheLongestBraking) {
    Rig r(3);
    const double A = 2.0, J = 10.0;
    const double v[3] = {0.5, -1.0, 0.0};
    const double target[3] = {0.5, -1.0, 2.0};  // DOF 2 needs 2/A + A/J = 1.2 s
    for (int i = 0; i < 3; ++i) {
        (*r.in.MaxAcc)[i] = A;
        (*r.in.MaxJerk)[i] = J;
        (*r.in.CurrentVel)[i] = v[i];
        (*r.in.DestVel)[i] = target[i];
    }
    (*r.in.PositionMax)[0] = 0.1;   // both brake: 0.45 s and 0.7 s
    (*r.in.PositionMin)[1] = -0.1;
    r.flags.LimitsBehave = 2;
    ASSERT_EQ(r.Step(), -108);
    EXPECT_EQ(r.out.SlowestDOF, 1u);
    EXPECT_NEAR(r.out.RemainingTime, 1.0 / A + A / J, 1e-12);
    EXPECT_NEAR((*r.out.ExecutionTimes)[0], 0.5 / A + A / J, 1e-12);
    EXPECT_NEAR((*r.out.ExecutionTimes)[2], 2.0 / A + A / J, 1e-12);
}

// A nested generator has no stop generator: it reports the limit only.
TEST(VelocityStopMotion, NestedGeneratorOnlyReports) {
    Rig r(1, true), free(1, true);
    (*r.in.DestVel)[0] = 1.0;  // reaches velocity 1 at position 1
    (*free.in.DestVel)[0] = 1.0;
    r.flags.LimitsBehave = 2;
    (*r.in.PositionMax)[0] = 0.5;
    EXPECT_EQ(r.Step(), -108);
    free.Step();
    EXPECT_EQ((*r.out.NewVel)[0], (*free.out.NewVel)[0]);
    EXPECT_EQ((*r.out.NewPos)[0], (*free.out.NewPos)[0]);
}

}  // namespace
