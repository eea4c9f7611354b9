/*
 * Compares two output records of the trajectory generator field by field, for n taken from the
 * first record's DOF count. Enum and flag fields use plain equality, while every double goes
 * through SameBits. The velocity-record overload runs the full base comparison and then checks its
 * extra per-DOF positions. Segments are compared last, through ExpectSameSegments.
 */
#pragma once
// Bit-exact comparison of output records: header fields, states, extremes,
// execution times, the six n x n rows of states at the extremes and the
// segments up to their count (a velocity record also its positions at the
// target velocity). Bitwise, so that -0 differs from 0 and a NaN equals the
// same NaN: the same arithmetic must have run.
#include "TrajOutputParameters.h"

#include <gtest/gtest.h>

#include <cstring>

// memcmp looks at every byte of each double's object representation, so two NaNs match only if
// their bit patterns agree.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void ExpectSameSegments(const TrajOutputParameters& a, const TrajOutputParameters& b) {
    for (unsigned int i = 0; i < a.DOFCount; ++i) {
        // The count comes from the first record, and the second must match it.
        const int count = a.Segments->SegmentCount[i];
        // On a mismatch, ASSERT_EQ returns from this function alone, so no segment is read past
        // the shorter array. The caller still goes on with its other checks.
        ASSERT_EQ(b.Segments->SegmentCount[i], count) << "DOF " << i;
        for (int s = 0; s < count; ++s) {
            const TrajSegment& x = a.Segments->SegmentData[i][s];
            const TrajSegment& y = b.Segments->SegmentData[i][s];
            const double* const xs[] = {x.Position, x.Velocity, x.Acceleration, &x.EndTime};
            const double* const ys[] = {y.Position, y.Velocity, y.Acceleration, &y.EndTime};
            const int counts[] = {4, 3, 2, 1};
            for (int f = 0; f < 4; ++f) {
                for (int c = 0; c < counts[f]; ++c) {
                    EXPECT_TRUE(SameBits(xs[f][c], ys[f][c])) << "DOF " << i << " segment " << s << " field " << f;
                }
            }
        }
    }
}

inline void ExpectSameRecord(const TrajOutputParameters& a, const TrajOutputParameters& b) {
    EXPECT_EQ(a.Result, b.Result);
    EXPECT_EQ(a.NewCalculation, b.NewCalculation);
    EXPECT_EQ(a.PhaseSynchronized, b.PhaseSynchronized);
    EXPECT_EQ(a.OverrideFilterActive, b.OverrideFilterActive);
    EXPECT_EQ(a.SlowestDOF, b.SlowestDOF);
    EXPECT_TRUE(SameBits(a.RemainingTime, b.RemainingTime)) << a.RemainingTime << " vs " << b.RemainingTime;
    EXPECT_TRUE(SameBits(a.AppliedOverride, b.AppliedOverride)) << a.AppliedOverride << " vs " << b.AppliedOverride;
    const unsigned int n = a.DOFCount;
    // The order here sets the "vector k" index in messages, so vector 7 is ExecutionTimes. The va
    // and vb lists must stay in the same order.
    const TrajVector<double>* const va[] = {a.NewPos, a.NewVel, a.NewAcc, a.MinExtremaTimesVector,
                                            a.MaxExtremaTimesVector, a.MinPosExtrema, a.MaxPosExtrema,
                                            a.ExecutionTimes};
    const TrajVector<double>* const vb[] = {b.NewPos, b.NewVel, b.NewAcc, b.MinExtremaTimesVector,
                                            b.MaxExtremaTimesVector, b.MinPosExtrema, b.MaxPosExtrema,
                                            b.ExecutionTimes};
    for (int k = 0; k < 8; ++k) {
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_TRUE(SameBits((*va[k])[i], (*vb[k])[i]))
                << "vector " << k << " DOF " << i << ": " << (*va[k])[i] << " vs " << (*vb[k])[i];
        }
    }
    // Each entry is an array of n row pointers, one row per DOF, and each row is indexed by DOF j.
    // This is why the loop below dereferences ra[k][row].
    TrajVector<double>* const* ra[] = {a.PositionsAtMin, a.VelocitiesAtMin, a.AccelerationsAtMin,
                                       a.PositionsAtMax, a.VelocitiesAtMax, a.AccelerationsAtMax};
    TrajVector<double>* const* rb[] = {b.PositionsAtMin, b.VelocitiesAtMin, b.AccelerationsAtMin,
                                       b.PositionsAtMax, b.VelocitiesAtMax, b.AccelerationsAtMax};
    for (int k = 0; k < 6; ++k) {
        for (unsigned int row = 0; row < n; ++row) {
            for (unsigned int j = 0; j < n; ++j) {
                EXPECT_TRUE(SameBits((*ra[k][row])[j], (*rb[k][row])[j]))
                    << "array " << k << " row " << row << " DOF " << j;
            }
        }
    }
    ExpectSameSegments(a, b);
}

inline void ExpectSameRecord(const TrajVelocityOutputParameters& a, const TrajVelocityOutputParameters& b) {
    // The casts pick the base overload instead of calling this one again.
    ExpectSameRecord(static_cast<const TrajOutputParameters&>(a), static_cast<const TrajOutputParameters&>(b));
    for (unsigned int i = 0; i < a.DOFCount; ++i) {
        EXPECT_TRUE(SameBits((*a.PositionsAtTargetVelocity)[i], (*b.PositionsAtTargetVelocity)[i]))
            << "PositionsAtTargetVelocity DOF " << i;
    }
}
