// Phase-synchronized plans keep every DOF's own limits (within the allowance
// of the direction limits, 1.001 x the limit + 1e-6): a plan whose corrected
// copy breaks them is planned time-synchronized instead (SyncBehave 0) or
// refused with -104 (SyncBehave 2). The large sample is in
// phase_sync_limits_long_test.cpp.
#include "phase_sync_limits_property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using testrig::Dof;
using testrig::Rig;

// Two DOFs from rest towards moving targets, off the line by about 1e-4:
// DOF 1 is the reference, DOF 0's copy of its motion needs a correction
// whose jerk reaches 901.72 on the last pulses, 1.327 x DOF 0's MaxJerk.
std::vector<Dof> TwoDOFsFromRest(double maxJerk0) {
    return {{-2.2232068362275204, 0.0, 0.0, 203.18844358033596, 757.82802215047332, maxJerk0, 36.463693120486305,
             100.33127935206673},
            {68.080161685229726, 0.0, 0.0, 5.9204148282470177, 22.081257085995901, 19.793886326463152,
             69.207098621128921, 2.9212899786443809}};
}
const double CopyJerk = 901.72131670615238;

double GreatestJerk(const TrajPositionOutputParameters& plan, unsigned int i) {
    double j = 0.0;
    for (int q = 0; q + 1 < plan.Segments->SegmentCount[i]; ++q) {
        j = std::fmax(j, std::fabs(plan.Segments->SegmentData[i][q].Acceleration[1]));
    }
    return j;
}

// Also lengthened by a minimum synchronization time: by less than the
// interval pass's widening of the minimum times (5e-11 s), which the pass
// run for it in the phase-synchronized attempt must not leave behind, and by
// a fifth.
TEST(PhaseSyncLimits, ACopyBeyondItsJerkLimitIsPlannedTimeSynchronized) {
    const std::vector<Dof> dofs = TwoDOFsFromRest(679.32553237506625);
    Rig least(dofs);
    least.flags.SyncBehave = 1;
    ASSERT_EQ(least.Step(), 0);
    const double T = least.out.RemainingTime;
    for (const double minimumTime : {0.0, T + 5e-11, 1.2 * T}) {
        SCOPED_TRACE(testing::Message() << "MinimumSynchronizationTime " << minimumTime);
        Rig phase(dofs), time(dofs), demanded(dofs);
        phase.flags.SyncBehave = 0;
        time.flags.SyncBehave = 1;
        demanded.flags.SyncBehave = 2;
        for (Rig* rig : {&phase, &time, &demanded}) {
            rig->in.MinimumSynchronizationTime = minimumTime;
        }
        ASSERT_EQ(phase.Step(), 0);
        ASSERT_EQ(time.Step(), 0);
        EXPECT_FALSE(phase.out.PhaseSynchronized);
        EXPECT_EQ(demanded.Step(), -104);

        // The time-synchronized plan, as SyncBehave 1 plans it, within the limits.
        phase.api.TrajPositionAtAGivenSampleTime(0.0, &phase.probe);
        EXPECT_EQ(phaselimits::BeyondAllowance(phase.probe, dofs), "");
        EXPECT_EQ(phase.out.RemainingTime, time.out.RemainingTime);
        for (unsigned int i = 0; i < 2; ++i) {
            EXPECT_EQ((*phase.out.NewPos)[i], (*time.out.NewPos)[i]);
            EXPECT_EQ((*phase.out.NewVel)[i], (*time.out.NewVel)[i]);
            EXPECT_EQ((*phase.out.NewAcc)[i], (*time.out.NewAcc)[i]);
        }
        EXPECT_EQ(phase.RunToEnd(5000), time.RunToEnd(5000));
    }
}

// A refused plan whose reference ran its own minimum-time profile (exported
// for the output's segments), where time synchronization then has to wait
// for an interval of the other DOF to end (2.198 s instead of 0.330 s): the
// reference's segments are those of its new motion.
TEST(PhaseSyncLimits, ARefusedPlanLeavesNoSegmentsBehind) {
    const std::vector<Dof> dofs = {
        {4.4678508019747643, 1.0886273776565332, 6.3685016621623785, 2.9732079684669594, 11.398165784539717,
         19.483336390505571, 5.0590390145821242, 2.1430962822651529},
        {-6.4309682057299895, -1.3692743568130772, -8.0118580704754194, 3.7363298541415899, 14.323689279357657,
         24.484049614485677, -7.1745469329630591, -2.6883981019301553}};
    Rig phase(dofs), time(dofs);
    phase.flags.SyncBehave = 0;
    time.flags.SyncBehave = 1;
    ASSERT_EQ(phase.Step(), 0);
    ASSERT_EQ(time.Step(), 0);
    EXPECT_FALSE(phase.out.PhaseSynchronized);
    EXPECT_GT(time.out.RemainingTime, 2.0);
    for (unsigned int i = 0; i < 2; ++i) {
        const int count = time.out.Segments->SegmentCount[i];
        ASSERT_EQ(phase.out.Segments->SegmentCount[i], count) << "DOF " << i;
        for (int q = 0; q < count; ++q) {
            const TrajSegment& x = phase.out.Segments->SegmentData[i][q];
            const TrajSegment& y = time.out.Segments->SegmentData[i][q];
            EXPECT_EQ(x.EndTime, y.EndTime) << "DOF " << i << " segment " << q;
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(x.Position[c], y.Position[c]) << "DOF " << i << " segment " << q;
            }
        }
    }
}

// The same plan (it comes from the reference alone) against a jerk limit of
// DOF 0 just inside and just outside the allowance.
TEST(PhaseSyncLimits, TheAllowanceDecidesAtItsBound) {
    struct Row {
        double ratio;  // the copy's jerk over DOF 0's MaxJerk
        bool phaseSynchronized;
    };
    for (const Row& row : {Row{1.0005, true}, Row{1.0015, false}}) {
        const std::vector<Dof> dofs = TwoDOFsFromRest(CopyJerk / row.ratio);
        for (int sync : {0, 2}) {
            Rig rig(dofs);
            rig.flags.SyncBehave = static_cast<std::uint8_t>(sync);
            const int r = rig.Step();
            SCOPED_TRACE(testing::Message() << "ratio " << row.ratio << ", SyncBehave " << sync);
            if (!row.phaseSynchronized && sync == 2) {
                EXPECT_EQ(r, -104);
                continue;
            }
            ASSERT_EQ(r, 0);
            EXPECT_EQ(rig.out.PhaseSynchronized, row.phaseSynchronized);
            rig.api.TrajPositionAtAGivenSampleTime(0.0, &rig.probe);
            EXPECT_EQ(phaselimits::BeyondAllowance(rig.probe, dofs), "");
            if (row.phaseSynchronized) {
                // Above the limit itself, within the allowance.
                EXPECT_GT(GreatestJerk(rig.probe, 0), dofs[0].J);
            }
        }
    }
}

// Over near-collinear problems (starts off the line by 1e-6 to 9e-3, limits
// proportional to the direction with little or no room, units of 1e-2 to
// 1e2), phase-synchronized plans stay within every DOF's limits.
TEST(PhaseSyncLimits, NearCollinearPhaseSynchronizedPlansStayWithinEveryLimit) {
    phaselimits::Stats st;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        phaselimits::Run(seed, &st);
    }
    for (const std::string& m : st.messages) {
        ADD_FAILURE() << m;
    }
    EXPECT_EQ(st.failures, 0) << st.problems << " problems";
    // Both outcomes occur: plans kept and plans refused.
    EXPECT_GT(st.phaseSynchronized, st.problems / 4);
    EXPECT_GT(st.timeSynchronized + st.refused, 0);
}

}  // namespace
