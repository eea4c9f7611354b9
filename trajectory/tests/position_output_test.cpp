// Position-based generator: what the caller's output record receives. Regular
// calls write straight into the record the caller passes; an error's fallback
// leaves the fields it does not compute as the previous call gave them.
#include "SameRecord.h"
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Dof {
    double p, v, a, V, A, J, PT, VT;
};

const std::vector<Dof> Moving = {{0.0, 0.3, 0.5, 1.0, 2.0, 10.0, 1.0, 0.2},
                                 {0.5, -0.2, 0.0, 1.5, 3.0, 20.0, -0.5, 0.0},
                                 {-0.2, 0.0, -1.0, 2.0, 4.0, 30.0, 0.8, -0.3}};

void Fill(TrajPositionInputParameters* in, const std::vector<Dof>& dofs, double scale) {
    for (unsigned int i = 0; i < dofs.size(); ++i) {
        const Dof& d = dofs[i];
        (*in->Selection)[i] = true;
        (*in->CurrentPos)[i] = d.p * scale;
        (*in->CurrentVel)[i] = d.v * scale;
        (*in->CurrentAcc)[i] = d.a * scale;
        (*in->MaxVel)[i] = d.V * scale;
        (*in->MaxAcc)[i] = d.A * scale;
        (*in->MaxJerk)[i] = d.J * scale;
        (*in->DestPos)[i] = d.PT * scale;
        (*in->DestVel)[i] = d.VT * scale;
        (*in->PositionMin)[i] = -1e3 * scale;
        (*in->PositionMax)[i] = 1e3 * scale;
    }
}

void FeedBack(TrajPositionInputParameters* in, const TrajPositionOutputParameters& out) {
    for (unsigned int i = 0; i < in->DOFCount; ++i) {
        (*in->CurrentPos)[i] = (*out.NewPos)[i];
        (*in->CurrentVel)[i] = (*out.NewVel)[i];
        (*in->CurrentAcc)[i] = (*out.NewAcc)[i];
    }
}

void ExpectSameOutput(const TrajPositionOutputParameters& a, const TrajPositionOutputParameters& b) {
    ExpectSameRecord(a, b);
    EXPECT_EQ(a.TargetOvershoot, b.TargetOvershoot);
}

// An error's fallback computes the state, the extremes and the remaining time;
// segments, execution times, slowest DOF and applied override stay those of
// the previous call, also when that call was a continuation or a new plan that
// replaced another one, with conditioned (scaled) units, and when the error is
// found before, at or after the minimum times of a new calculation.
TEST(PositionOutput, FallbackLeavesThePreviousCallsSegmentsAndExecutionTimes) {
    enum Error { Override, Refused, NoPhaseSync };
    struct Case {
        double scale;
        int cycles;      // continuation cycles before the error
        bool replanned;  // the last regular call planned anew (target moved)
        Error error;     // -109 override out of range, -100 invalid jerk, -104 no phase synchronization
    } cases[] = {{1.0, 0, false, Override},    {1.0, 5, false, Override},   {1.0, 5, false, Refused},
                 {1e-3, 5, false, Override},   {1e-3, 5, false, Refused},   {1e5, 5, false, Override},
                 {1e5, 0, false, Refused},     {1.0, 5, true, Refused},     {1.0, 0, true, Override},
                 {1.0, 5, false, NoPhaseSync}, {1.0, 5, true, NoPhaseSync}, {1e-3, 3, true, NoPhaseSync}};
    const int codes[] = {-109, -100, -104};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", cycles " << c.cycles << ", replanned "
                                        << c.replanned << ", error " << codes[c.error]);
        const unsigned int n = static_cast<unsigned int>(Moving.size());
        TrajectoryAPI api(n, 0.001, 0, 2.0);
        TrajPositionInputParameters in(n);
        TrajPositionOutputParameters out(n), fallback(n);
        TrajPositionFlags flags;
        flags.CalcExtrema = false;
        Fill(&in, Moving, c.scale);
        ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
        for (int k = 0; k < c.cycles; ++k) {
            FeedBack(&in, out);
            ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
            ASSERT_FALSE(out.NewCalculation);
        }
        if (c.replanned) {
            FeedBack(&in, out);
            (*in.DestPos)[0] += 0.25 * c.scale;
            ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
            ASSERT_TRUE(out.NewCalculation);
        }
        FeedBack(&in, out);
        if (c.error == Refused) {
            (*in.MaxJerk)[1] = 0.0;
        } else if (c.error == Override) {
            in.OverrideValue = 11.0;
        } else {
            flags.SyncBehave = 2;
        }
        ASSERT_EQ(api.TrajPosition(in, &fallback, flags), codes[c.error]);
        EXPECT_TRUE(fallback.NewCalculation);
        EXPECT_EQ(fallback.SlowestDOF, out.SlowestDOF);
        EXPECT_EQ(fallback.AppliedOverride, out.AppliedOverride);
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_EQ((*fallback.ExecutionTimes)[i], (*out.ExecutionTimes)[i]);
        }
        ExpectSameSegments(out, fallback);
    }
}

// Calls that hand the generator different records, with extremes asked for
// now and then, leave in each record exactly what a generator that always
// writes one record leaves in it.
TEST(PositionOutput, EveryRecordPassedReceivesTheWholeOutput) {
    struct Call {
        int record;
        bool extrema;
        std::uint8_t limits;
    } calls[] = {{0, false, 0}, {0, false, 0}, {1, false, 0}, {1, true, 0}, {0, false, 0}, {1, false, 0},
                 {1, false, 1}, {0, false, 1}, {0, false, 0}, {1, true, 0}, {1, true, 0}, {0, true, 0},
                 {1, false, 0}, {0, false, 0}, {0, false, 0}};
    for (double scale : {1.0, 1e-3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const unsigned int n = static_cast<unsigned int>(Moving.size());
        TrajectoryAPI reference(n, 0.001, 0, 2.0), api(n, 0.001, 0, 2.0);
        TrajPositionInputParameters in(n);
        TrajPositionOutputParameters expected(n), a(n), b(n);
        TrajPositionOutputParameters* records[2] = {&a, &b};
        Fill(&in, Moving, scale);
        int k = 0;
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << "call " << k++);
            TrajPositionFlags flags;
            flags.CalcExtrema = call.extrema;
            flags.LimitsBehave = call.limits;
            const int r = reference.TrajPosition(in, &expected, flags);
            ASSERT_EQ(api.TrajPosition(in, records[call.record], flags), r);
            ExpectSameOutput(expected, *records[call.record]);
            FeedBack(&in, expected);
        }
    }
}

// The rows of states at the extremes and the segments that a record keeps from
// one call to the next are those a generator writes anew in every call (here
// one that alternates between two records, so that none is ever kept): through
// override changes, a target that moves with the state, an evaluation at a
// given time into the same record, an error's fallback, a stop motion at a
// position limit, DOFs going on at their target velocity and scaled units.
TEST(PositionOutput, RowsKeptFromTheLastCallAreThoseWrittenAnew) {
    const unsigned int n = static_cast<unsigned int>(Moving.size());
    for (double scale : {1.0, 1e-3}) {
        for (std::uint8_t sync : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", SyncBehave " << int(sync));
            TrajectoryAPI reference(n, 0.01, 0, 2.0), api(n, 0.01, 0, 2.0);
            // Override changes settle within five cycles.
            ASSERT_EQ(reference.SetupOverrideFilter(1.0, 0.05), 2);
            ASSERT_EQ(api.SetupOverrideFilter(1.0, 0.05), 2);
            TrajPositionInputParameters in(n);
            TrajPositionOutputParameters x(n), y(n), scratch(n), out(n);
            TrajPositionFlags flags;
            flags.SyncBehave = sync;
            flags.CalcExtrema = true;
            flags.LimitsBehave = 2;
            Fill(&in, Moving, scale);
            int newPlans = 0, stops = 0;
            for (int k = 0; k < 400; ++k) {
                SCOPED_TRACE(testing::Message() << "cycle " << k);
                in.OverrideValue = (k >= 20 && k < 60) ? 0.5 : (k == 120 ? 11.0 : 1.0);
                if (k == 80) {
                    // Within the change tolerance: the plan goes on, its target moved.
                    (*in.DestPos)[1] += 5e-9 * scale;
                }
                // A limit that DOF 2 would brake beyond for three cycles: it stops.
                (*in.PositionMax)[2] = ((k >= 85 && k < 88) ? 0.35 : 1e3) * scale;
                TrajPositionOutputParameters& expected = (k % 2 == 0) ? x : y;
                const int r = reference.TrajPosition(in, &expected, flags);
                ASSERT_EQ(api.TrajPosition(in, &out, flags), r);
                ExpectSameOutput(expected, out);
                if (::testing::Test::HasFailure()) return;
                newPlans += expected.NewCalculation ? 1 : 0;
                stops += r == -108 ? 1 : 0;
                if (k == 40 || k == 100) {
                    ASSERT_EQ(api.TrajPositionAtAGivenSampleTime(0.05, &out),
                              reference.TrajPositionAtAGivenSampleTime(0.05, &scratch));
                }
                FeedBack(&in, expected);
            }
            EXPECT_GT(newPlans, 3);
            EXPECT_GE(stops, 3);
        }
    }
}

}  // namespace
