#pragma once
// Bit-exact comparison of the fields both output records share: header
// fields, states, extremes, execution times, the six n x n rows of states at
// the extremes and the segments up to their count.
#include "TrajOutputParameters.h"

#include <gtest/gtest.h>

inline void ExpectSameSegments(const TrajOutputParameters& a, const TrajOutputParameters& b) {
    for (unsigned int i = 0; i < a.DOFCount; ++i) {
        const int count = a.Segments->SegmentCount[i];
        ASSERT_EQ(b.Segments->SegmentCount[i], count) << "DOF " << i;
        for (int s = 0; s < count; ++s) {
            const TrajSegment& x = a.Segments->SegmentData[i][s];
            const TrajSegment& y = b.Segments->SegmentData[i][s];
            for (int c = 0; c < 4; ++c) EXPECT_EQ(x.Position[c], y.Position[c]) << "DOF " << i << " segment " << s;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(x.Velocity[c], y.Velocity[c]) << "DOF " << i << " segment " << s;
            for (int c = 0; c < 2; ++c) EXPECT_EQ(x.Acceleration[c], y.Acceleration[c]) << "DOF " << i;
            EXPECT_EQ(x.EndTime, y.EndTime) << "DOF " << i << " segment " << s;
        }
    }
}

inline void ExpectSameRecord(const TrajOutputParameters& a, const TrajOutputParameters& b) {
    EXPECT_EQ(a.Result, b.Result);
    EXPECT_EQ(a.NewCalculation, b.NewCalculation);
    EXPECT_EQ(a.PhaseSynchronized, b.PhaseSynchronized);
    EXPECT_EQ(a.OverrideFilterActive, b.OverrideFilterActive);
    EXPECT_EQ(a.SlowestDOF, b.SlowestDOF);
    EXPECT_EQ(a.RemainingTime, b.RemainingTime);
    EXPECT_EQ(a.AppliedOverride, b.AppliedOverride);
    const unsigned int n = a.DOFCount;
    const TrajVector<double>* const va[] = {a.NewPos, a.NewVel, a.NewAcc, a.MinExtremaTimesVector,
                                            a.MaxExtremaTimesVector, a.MinPosExtrema, a.MaxPosExtrema,
                                            a.ExecutionTimes};
    const TrajVector<double>* const vb[] = {b.NewPos, b.NewVel, b.NewAcc, b.MinExtremaTimesVector,
                                            b.MaxExtremaTimesVector, b.MinPosExtrema, b.MaxPosExtrema,
                                            b.ExecutionTimes};
    for (int k = 0; k < 8; ++k) {
        for (unsigned int i = 0; i < n; ++i) EXPECT_EQ((*va[k])[i], (*vb[k])[i]) << "vector " << k << " DOF " << i;
    }
    TrajVector<double>* const* ra[] = {a.PositionsAtMin, a.VelocitiesAtMin, a.AccelerationsAtMin,
                                       a.PositionsAtMax, a.VelocitiesAtMax, a.AccelerationsAtMax};
    TrajVector<double>* const* rb[] = {b.PositionsAtMin, b.VelocitiesAtMin, b.AccelerationsAtMin,
                                       b.PositionsAtMax, b.VelocitiesAtMax, b.AccelerationsAtMax};
    for (int k = 0; k < 6; ++k) {
        for (unsigned int row = 0; row < n; ++row) {
            for (unsigned int j = 0; j < n; ++j) {
                EXPECT_EQ((*ra[k][row])[j], (*rb[k][row])[j]) << "array " << k << " row " << row << " DOF " << j;
            }
        }
    }
    ExpectSameSegments(a, b);
}
