// The braking check of a stop motion (GetPositionsAtTargetVelocity) is a call
// of the velocity-based generator that writes only the positions at the
// target velocity: it must give those positions and the result of a full
// call, and leave the generator exactly where a full call leaves it, so that
// every later call (a continuation, a new plan, a failure's fallback) puts out
// the same record.
#include "AllocCounter.h"
#include "TrajGenVelocity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

constexpr double kCycle = 0.001;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

void ExpectSameVector(const TrajVector<double>& a, const TrajVector<double>& b, const char* what) {
    ASSERT_EQ(a.Dimension, b.Dimension);
    for (unsigned int i = 0; i < a.Dimension; ++i) {
        // Bitwise: the same arithmetic must have run.
        EXPECT_EQ(0, std::memcmp(&a[i], &b[i], sizeof(double))) << what << "[" << i << "]: " << a[i] << " vs " << b[i];
    }
}

void ExpectSameRecord(const TrajVelocityOutputParameters& a, const TrajVelocityOutputParameters& b) {
    const unsigned int n = a.DOFCount;
    EXPECT_EQ(a.Result, b.Result);
    EXPECT_EQ(a.NewCalculation, b.NewCalculation);
    EXPECT_EQ(a.PhaseSynchronized, b.PhaseSynchronized);
    EXPECT_EQ(a.OverrideFilterActive, b.OverrideFilterActive);
    EXPECT_EQ(a.SlowestDOF, b.SlowestDOF);
    EXPECT_EQ(a.RemainingTime, b.RemainingTime);
    EXPECT_EQ(a.AppliedOverride, b.AppliedOverride);
    ExpectSameVector(*a.NewPos, *b.NewPos, "NewPos");
    ExpectSameVector(*a.NewVel, *b.NewVel, "NewVel");
    ExpectSameVector(*a.NewAcc, *b.NewAcc, "NewAcc");
    ExpectSameVector(*a.ExecutionTimes, *b.ExecutionTimes, "ExecutionTimes");
    ExpectSameVector(*a.MinPosExtrema, *b.MinPosExtrema, "MinPosExtrema");
    ExpectSameVector(*a.MaxPosExtrema, *b.MaxPosExtrema, "MaxPosExtrema");
    ExpectSameVector(*a.MinExtremaTimesVector, *b.MinExtremaTimesVector, "MinExtremaTimesVector");
    ExpectSameVector(*a.MaxExtremaTimesVector, *b.MaxExtremaTimesVector, "MaxExtremaTimesVector");
    ExpectSameVector(*a.PositionsAtTargetVelocity, *b.PositionsAtTargetVelocity, "PositionsAtTargetVelocity");
    for (unsigned int r = 0; r < n; ++r) {
        ExpectSameVector(*a.PositionsAtMin[r], *b.PositionsAtMin[r], "PositionsAtMin");
        ExpectSameVector(*a.VelocitiesAtMax[r], *b.VelocitiesAtMax[r], "VelocitiesAtMax");
        ExpectSameVector(*a.AccelerationsAtMin[r], *b.AccelerationsAtMin[r], "AccelerationsAtMin");
    }
    for (unsigned int i = 0; i < n; ++i) {
        const int count = a.Segments->SegmentCount[i];
        ASSERT_EQ(count, b.Segments->SegmentCount[i]) << "dof " << i;
        for (int s = 0; s < count; ++s) {
            EXPECT_EQ(0, std::memcmp(&a.Segments->SegmentData[i][s], &b.Segments->SegmentData[i][s],
                                     sizeof(TrajSegment)))
                << "dof " << i << " segment " << s;
        }
    }
}

// A state the stop motion brakes from, now and then an invalid one (a
// failure and its fallback) or an override out of range.
void RandomInput(std::mt19937_64& rng, TrajVelocityInputParameters& in, unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        const double A = Uniform(rng, 0.2, 5.0);
        (*in.Selection)[i] = Uniform(rng, 0, 1) < 0.9;
        (*in.MaxAcc)[i] = A;
        (*in.MaxJerk)[i] = Uniform(rng, 0.5, 30.0);
        (*in.CurrentPos)[i] = Uniform(rng, -2, 2);
        (*in.CurrentVel)[i] = Uniform(rng, -3, 3);
        (*in.CurrentAcc)[i] = Uniform(rng, -1.2, 1.2) * A;
        (*in.DestVel)[i] = Uniform(rng, 0, 1) < 0.7 ? 0.0 : Uniform(rng, -3, 3);
    }
    const double u = Uniform(rng, 0, 1);
    if (u < 0.03) {
        (*in.MaxJerk)[0] = -1.0;
    } else if (u < 0.05) {
        in.OverrideValue = 11.0;
    } else {
        in.OverrideValue = 1.0;
    }
}

// Two generators get the same calls; one of them takes some as braking
// checks. After a check its positions and result are the full call's, and
// every full call afterwards gives the same record from both.
TEST(VelocityBrakingCheck, LeavesTheGeneratorAsAFullCallDoes) {
    std::mt19937_64 rng(4242);
    for (int k = 0; k < 300; ++k) {
        const unsigned int n = 1 + k % 7;
        SCOPED_TRACE(testing::Message() << "sequence " << k << " dofs " << n);
        TrajGenVelocity checked(n, kCycle, true, 2.0);
        TrajGenVelocity full(n, kCycle, true, 2.0);
        TrajVelocityInputParameters in(n);
        TrajVelocityOutputParameters a(n), b(n);
        TrajVelocityFlags flags;
        const std::uint8_t syncs[3] = {3, 0, 2};
        flags.SyncBehave = syncs[k % 3];
        flags.CalcExtrema = true;
        RandomInput(rng, in, n);
        for (int call = 0; call < 12; ++call) {
            const double u = Uniform(rng, 0, 1);
            if (u < 0.2) {
                RandomInput(rng, in, n);  // a new plan (or a failure)
            } else if (u < 0.7) {
                // Continuation from the last commanded state.
                *in.CurrentPos = *b.NewPos;
                *in.CurrentVel = *b.NewVel;
                *in.CurrentAcc = *b.NewAcc;
            }
            const bool check = Uniform(rng, 0, 1) < 0.5;
            const int rb = full.GetNextStateOfMotion(in, &b, flags);
            if (check) {
                int ra = 0;
                {
                    alloc_counter::Scope scope;
                    ra = checked.GetPositionsAtTargetVelocity(in, &a, flags);
                    EXPECT_EQ(scope.allocations(), 0u);
                }
                EXPECT_EQ(ra, rb);
                ExpectSameVector(*a.PositionsAtTargetVelocity, *b.PositionsAtTargetVelocity,
                                 "PositionsAtTargetVelocity");
            } else {
                const int ra = checked.GetNextStateOfMotion(in, &a, flags);
                EXPECT_EQ(ra, rb);
                ExpectSameRecord(a, b);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

}  // namespace
