// Velocity-based generator: what the caller's output record receives when the
// generator keeps rows of states at the extremes and segments in it from one
// call to the next.
#include "SameRecord.h"
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Dof {
    double p, v, a, A, J, VT;
};

const std::vector<Dof> Moving = {{0.0, 0.3, 0.5, 2.0, 10.0, -0.4},
                                 {0.5, -0.2, 0.0, 3.0, 20.0, 0.6},
                                 {-0.2, 0.0, -1.0, 4.0, 30.0, 0.8}};

// The rows and segments a record keeps from one call to the next are those a
// generator writes anew in every call (here one that alternates between two
// records, so that none is ever kept): through override changes, an
// evaluation at a given time into the same record, an error's fallback, a
// stop motion at a position limit and calls without extremes.
TEST(VelocityOutput, RowsAndSegmentsKeptFromTheLastCallAreThoseWrittenAnew) {
    const unsigned int n = static_cast<unsigned int>(Moving.size());
    for (std::uint8_t sync : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "SyncBehave " << int(sync));
        TrajectoryAPI reference(n, 0.01, 0, 2.0), api(n, 0.01, 0, 2.0);
        // Override changes settle within five cycles.
        ASSERT_EQ(reference.SetupOverrideFilter(1.0, 0.05), 2);
        ASSERT_EQ(api.SetupOverrideFilter(1.0, 0.05), 2);
        TrajVelocityInputParameters in(n);
        TrajVelocityOutputParameters x(n), y(n), scratch(n), out(n);
        for (unsigned int i = 0; i < n; ++i) {
            const Dof& d = Moving[i];
            (*in.Selection)[i] = true;
            (*in.CurrentPos)[i] = d.p;
            (*in.CurrentVel)[i] = d.v;
            (*in.CurrentAcc)[i] = d.a;
            (*in.MaxAcc)[i] = d.A;
            (*in.MaxJerk)[i] = d.J;
            (*in.DestVel)[i] = d.VT;
            (*in.PositionMin)[i] = -1e3;
            (*in.PositionMax)[i] = 1e3;
        }
        int stops = 0;
        for (int k = 0; k < 200; ++k) {
            SCOPED_TRACE(testing::Message() << "cycle " << k);
            TrajVelocityFlags flags;
            flags.SyncBehave = sync;
            flags.CalcExtrema = !(k >= 130 && k < 135);
            flags.LimitsBehave = 2;
            in.OverrideValue = (k >= 20 && k < 60) ? 0.5 : (k == 100 ? 11.0 : 1.0);
            // A limit that DOF 1 would brake beyond: it stops.
            (*in.PositionMax)[1] = (k >= 70 && k < 73) ? 0.52 : 1e3;
            TrajVelocityOutputParameters& expected = (k % 2 == 0) ? x : y;
            const int r = reference.TrajVelocity(in, &expected, flags);
            ASSERT_EQ(api.TrajVelocity(in, &out, flags), r);
            ExpectSameRecord(expected, out);
            if (::testing::Test::HasFailure()) return;
            stops += r == -108 ? 1 : 0;
            if (k == 40 || k == 90) {
                ASSERT_EQ(api.TrajVelocityAtAGivenSampleTime(0.05, &out),
                          reference.TrajVelocityAtAGivenSampleTime(0.05, &scratch));
            }
            for (unsigned int i = 0; i < n; ++i) {
                (*in.CurrentPos)[i] = (*expected.NewPos)[i];
                (*in.CurrentVel)[i] = (*expected.NewVel)[i];
                (*in.CurrentAcc)[i] = (*expected.NewAcc)[i];
            }
        }
        EXPECT_GE(stops, 1);
    }
}

}  // namespace
