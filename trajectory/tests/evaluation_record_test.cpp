// An evaluation at a given time into a record of its own leaves what the
// regular calls into another record receive: the generators keep the rows of
// states at the extremes in the caller's record, and an evaluation must not
// make them skip rows that record does not hold.
#include "TrajGenPosition.h"
#include "TrajGenVelocity.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares bit patterns, so a NaN matches an identical NaN and 0.0 differs from -0.0, which is
// stricter than ==.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Output>
bool SameRows(const Output& a, const Output& b) {
    // The extremes hold one row per DOF with DOFCount entries each, so both indices run to n; with
    // one DOF, each table here has a single entry.
    const unsigned int n = a.DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        for (unsigned int j = 0; j < n; ++j) {
            if (!SameBits((*a.PositionsAtMin[i])[j], (*b.PositionsAtMin[i])[j]) ||
                !SameBits((*a.PositionsAtMax[i])[j], (*b.PositionsAtMax[i])[j]) ||
                !SameBits((*a.VelocitiesAtMin[i])[j], (*b.VelocitiesAtMin[i])[j]) ||
                !SameBits((*a.VelocitiesAtMax[i])[j], (*b.VelocitiesAtMax[i])[j]) ||
                !SameBits((*a.AccelerationsAtMin[i])[j], (*b.AccelerationsAtMin[i])[j]) ||
                !SameBits((*a.AccelerationsAtMax[i])[j], (*b.AccelerationsAtMax[i])[j]))
                return false;
        }
    }
    return true;
}

template <class Input, class Output>
void FeedBack(Input* in, const Output& out) {
    for (unsigned int i = 0; i < in->DOFCount; ++i) {
        (*in->CurrentPos)[i] = (*out.NewPos)[i];
        (*in->CurrentVel)[i] = (*out.NewVel)[i];
        (*in->CurrentAcc)[i] = (*out.NewAcc)[i];
    }
}

struct Row {
    double v0;    // initial velocity
    double vt;    // target velocity
    double when;  // time of the evaluation, from the cycle's start
};

const Row kRows[] = {{1.0, 0.0, 0.5}, {0.0, 1.0, 0.3}, {0.6, -0.4, 0.05}, {-0.8, 0.2, 1.5}};

TEST(EvaluationRecord, PositionRowsOfTheRegularRecordStayThoseOfAGeneratorThatIsNotAsked) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "v0 " << row.v0 << ", VT " << row.vt << ", at " << row.when);
        // Built alike: only asked is evaluated at a given time, and twin, never evaluated, shows
        // what the regular record must hold.
        TrajGenPosition asked(1, 0.001, 1, 2.0), twin(1, 0.001, 1, 2.0);
        TrajPositionInputParameters in(1);
        TrajPositionOutputParameters out(1), twinOut(1), side(1);
        TrajPositionFlags flags;
        flags.SyncBehave = 3;
        // Turns on the extremes so the rows compared below are filled at all.
        flags.CalcExtrema = true;
        (*in.Selection)[0] = true;
        (*in.MaxVel)[0] = 2.0;
        (*in.MaxAcc)[0] = 1.0;
        (*in.MaxJerk)[0] = 10.0;
        (*in.CurrentVel)[0] = row.v0;
        (*in.DestVel)[0] = row.vt;
        (*in.PositionMin)[0] = -10.0;
        (*in.PositionMax)[0] = 10.0;
        // 3000 cycles of 0.001 s span 3 s of motion; since an evaluation follows every regular
        // call, any disturbance it leaves shows up in the next cycle's comparison.
        for (int k = 0; k < 3000; ++k) {
            const int r = asked.GetNextStateOfMotion(&in, &out, &flags);
            // Both generators read the same input, so their results must agree before their rows
            // are compared.
            ASSERT_EQ(twin.GetNextStateOfMotion(&in, &twinOut, &flags), r);
            ASSERT_TRUE(SameRows(out, twinOut)) << "cycle " << k;
            (void)asked.GetNextStateOfMotionAtTime(row.when, &side);
            // Both generators read this shared input, so they stay on one trajectory for as long
            // as their outputs agree.
            FeedBack(&in, out);
        }
    }
}

TEST(EvaluationRecord, VelocityRowsOfTheRegularRecordStayThoseOfAGeneratorThatIsNotAsked) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "v0 " << row.v0 << ", VT " << row.vt << ", at " << row.when);
        // false matches how the facade builds its velocity generator, with a nested stop-motion
        // generator of its own.
        TrajGenVelocity asked(1, 0.001, false, 2.0), twin(1, 0.001, false, 2.0);
        TrajVelocityInputParameters in(1);
        TrajVelocityOutputParameters out(1), twinOut(1), side(1);
        TrajVelocityFlags flags;
        flags.SyncBehave = 3;
        flags.CalcExtrema = true;
        (*in.Selection)[0] = true;
        (*in.MaxAcc)[0] = 1.0;
        (*in.MaxJerk)[0] = 10.0;
        (*in.CurrentVel)[0] = row.v0;
        (*in.DestVel)[0] = row.vt;
        (*in.PositionMin)[0] = -10.0;
        (*in.PositionMax)[0] = 10.0;
        for (int k = 0; k < 3000; ++k) {
            const int r = asked.GetNextStateOfMotion(in, &out, flags);
            ASSERT_EQ(twin.GetNextStateOfMotion(in, &twinOut, flags), r);
            ASSERT_TRUE(SameRows(out, twinOut)) << "cycle " << k;
            (void)asked.GetNextStateOfMotionAtTime(row.when, &side);
            FeedBack(&in, out);
        }
    }
}

}  // namespace
