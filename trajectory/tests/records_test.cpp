// Library records: defaults, validity tests, copies.
#include "TrajFlags.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"
#include "TrajVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Quiet NaN and infinity are the non-finite inputs the validity tables feed in; NaN compares false
// in every ordering, so each check has to reject it explicitly.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The dimension is asserted first, so a wrong size ends this helper before the loop can index past
// the vector.
void ExpectAllZero(const TrajVector<double>& v, unsigned n) {
    ASSERT_EQ(v.Dimension, n);
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(v[i], 0.0) << i;
}

// Works for both position and velocity output records: a freshly built record has Result -1,
// override 1.0, no slowest DOF, all flags false, every vector zero and empty segment blocks.
template <typename Out>
void ExpectFreshOutput(const Out& out, unsigned n) {
    EXPECT_EQ(out.DOFCount, n);
    EXPECT_EQ(out.Result, -1);
    EXPECT_EQ(out.AppliedOverride, 1.0);
    EXPECT_EQ(out.RemainingTime, 0.0);
    EXPECT_EQ(out.SlowestDOF, 0u);
    EXPECT_FALSE(out.NewCalculation);
    EXPECT_FALSE(out.PhaseSynchronized);
    EXPECT_FALSE(out.OverrideFilterActive);
    for (const TrajVector<double>* v : {out.NewPos, out.NewVel, out.NewAcc, out.MinExtremaTimesVector,
                                        out.MaxExtremaTimesVector, out.MinPosExtrema, out.MaxPosExtrema,
                                        out.ExecutionTimes})
        ExpectAllZero(*v, n);
    // Each of these members is an array of n pointers, one per DOF, each to an n-long vector, so a
    // record of n DOFs holds n by n values per member.
    for (TrajVector<double>** rows : {out.PositionsAtMin, out.VelocitiesAtMin, out.AccelerationsAtMin,
                                      out.PositionsAtMax, out.VelocitiesAtMax, out.AccelerationsAtMax})
        for (unsigned i = 0; i < n; ++i) ExpectAllZero(*rows[i], n);
    ASSERT_NE(out.Segments, nullptr);
    EXPECT_EQ(out.Segments->DOFCount, n);
    for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ(out.Segments->SegmentCount[i], 0);
        // The segment block of one DOF is read as 140 raw doubles: 14 segments of 10 doubles each,
        // the same layout FillSegment writes.
        const double* raw = reinterpret_cast<const double*>(out.Segments->SegmentData[i]);
        for (unsigned k = 0; k < 14 * 10; ++k) EXPECT_EQ(raw[k], 0.0);
    }
}

// Counts 1, 3 and 7 make sure no default depends on a particular dimension.
TEST(Records, FreshRecordsHoldTheirDefaults) {
    for (unsigned n : {1u, 3u, 7u}) {
        TrajPositionOutputParameters pos(n);
        ExpectFreshOutput(pos, n);
        EXPECT_FALSE(pos.TargetOvershoot);
        TrajVelocityOutputParameters vel(n);
        ExpectFreshOutput(vel, n);
        ExpectAllZero(*vel.PositionsAtTargetVelocity, n);

        TrajPositionInputParameters in(n);
        EXPECT_EQ(in.DOFCount, n);
        EXPECT_EQ(in.MinimumSynchronizationTime, 0.0);
        EXPECT_EQ(in.OverrideValue, 1.0);
        // A fresh input record selects no DOF.
        for (unsigned i = 0; i < n; ++i) EXPECT_FALSE((*in.Selection)[i]);
        for (const TrajVector<double>* v : {in.CurrentPos, in.CurrentVel, in.CurrentAcc, in.MaxAcc, in.MaxJerk,
                                            in.DestVel, in.PositionMax, in.PositionMin, in.MaxVel, in.DestPos,
                                            in.FallbackVel})
            ExpectAllZero(*v, n);
    }
    // A vector of ints is zero-filled as well.
    TrajVector<int> ints(4);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(ints[i], 0);

    const TrajPositionFlags pf;
    EXPECT_EQ(pf.SyncBehave, 0);
    EXPECT_EQ(pf.LimitsBehave, 0);
    EXPECT_TRUE(pf.CalcExtrema);
    EXPECT_EQ(pf.FinBehave, 0);
    EXPECT_EQ(pf.VelLimitRecovery, 0);
    EXPECT_FALSE(pf.FallBackStrat);
    const TrajVelocityFlags vf;
    // Velocity flags default SyncBehave to 3, position flags to 0.
    EXPECT_EQ(vf.SyncBehave, 3);
    EXPECT_EQ(vf.LimitsBehave, 0);
    EXPECT_TRUE(vf.CalcExtrema);
}

TEST(Records, FlagsCompareEveryField) {
    const TrajPositionFlags base;
    // Each lambda changes exactly one of the six position flags.
    std::function<void(TrajPositionFlags&)> changes[] = {
        [](TrajPositionFlags& f) { f.SyncBehave = 1; },  [](TrajPositionFlags& f) { f.LimitsBehave = 2; },
        [](TrajPositionFlags& f) { f.CalcExtrema = false; }, [](TrajPositionFlags& f) { f.FinBehave = 1; },
        [](TrajPositionFlags& f) { f.VelLimitRecovery = 1; }, [](TrajPositionFlags& f) { f.FallBackStrat = true; }};
    // A fresh record per change means only that one field differs, so the comparisons prove == and
    // != look at every field.
    for (auto& change : changes) {
        TrajPositionFlags f;
        EXPECT_TRUE(f == base);
        change(f);
        EXPECT_TRUE(f != base);
    }
    // The velocity flags are checked through CalcExtrema alone.
    TrajVelocityFlags v;
    v.CalcExtrema = false;
    EXPECT_TRUE(v != TrajVelocityFlags());
}

TEST(Records, ResultValues) {
    EXPECT_EQ(TRAJ_WORKING, 0);
    EXPECT_EQ(TRAJ_FINAL_STATE_REACHED, 1);
    EXPECT_EQ(TRAJ_NO_ERROR, 2);
    EXPECT_EQ(TRAJ_ERROR, -1);
    const int errors[] = {TRAJ_ERROR_INVALID_INPUT_VALUES,     TRAJ_ERROR_EXECUTION_TIME_CALCULATION,
                          TRAJ_ERROR_SYNCHRONIZATION,          TRAJ_ERROR_NUMBER_OF_DOFS,
                          TRAJ_ERROR_NO_PHASE_SYNCHRONIZATION, TRAJ_ERROR_NULL_POINTER,
                          TRAJ_ERROR_EXECUTION_TIME_TOO_BIG,   TRAJ_ERROR_USER_TIME_OUT_OF_RANGE,
                          TRAJ_ERROR_POSITIONAL_LIMITS,        TRAJ_ERROR_OVERRIDE_OUT_OF_RANGE};
    // The ten error codes run from -100 downward in the listed order; for example
    // TRAJ_ERROR_NULL_POINTER, entry 5, must be -105.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(errors[k], -100 - k);
}

// A valid 3-DOF problem with DOFs 0 and 2 selected; DOF 1 holds garbage that
// must not be examined.
void FillValid(TrajInputParameters& in) {
    // DOF 1 is unselected and given a NaN acceleration, a negative jerk and an infinite position,
    // so the "valid" cases pass only if the check skips unselected DOFs.
    for (unsigned i = 0; i < in.DOFCount; ++i) {
        (*in.Selection)[i] = (i != 1);
        (*in.MaxAcc)[i] = 2.0;
        (*in.MaxJerk)[i] = 5.0;
        (*in.CurrentPos)[i] = 0.5;
        (*in.CurrentVel)[i] = -0.3;
        (*in.CurrentAcc)[i] = 0.1;
        (*in.DestVel)[i] = 0.2;
    }
    (*in.MaxAcc)[1] = kNaN;
    (*in.MaxJerk)[1] = -1.0;
    (*in.CurrentPos)[1] = kInf;
}

// Fills the shared part through the base overload, then the position-only limits; DOF 1's zero
// MaxVel is further garbage a check must ignore.
void FillValid(TrajPositionInputParameters& in) {
    FillValid(static_cast<TrajInputParameters&>(in));
    for (unsigned i = 0; i < in.DOFCount; ++i) {
        (*in.MaxVel)[i] = 1.0;
        (*in.DestPos)[i] = 3.0;
    }
    (*in.MaxVel)[1] = 0.0;
}

template <typename In>
struct ValidityCase {
    std::string name;
    std::function<void(In&)> change;
    bool valid;
    int code;
    // The DOF index is compared only for the per-DOF codes 1 to 5; for record-wide codes and for
    // success it must stay unwritten.
    unsigned dof;  // checked for codes 1..5
};

// Every case starts from a fresh, valid 3-DOF record and applies its single change.
template <typename In>
void RunValidityTable(const std::vector<ValidityCase<In>>& cases) {
    for (const auto& c : cases) {
        In in(3);
        FillValid(in);
        c.change(in);
        // The 99 sentinels reveal whether CheckForValidity wrote to its out-arguments.
        unsigned dof = 99;
        int code = 99;
        EXPECT_EQ(in.CheckForValidity(&dof, &code), c.valid) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // Codes 0, 6 and 7 concern the whole record, so the DOF out-argument must keep its
        // sentinel.
        if (c.code >= 1 && c.code <= 5)
            EXPECT_EQ(dof, c.dof) << c.name;
        else
            EXPECT_EQ(dof, 99u) << c.name;
        // Without out-arguments the verdict is the same.
        EXPECT_EQ(in.CheckForValidity(), c.valid) << c.name;
    }
}

TEST(Records, PositionValidityTable) {
    using In = TrajPositionInputParameters;
    // Builds a change that writes one element of a vector member declared on the position record
    // itself.
    auto at = [](TrajVector<double>* In::*field, unsigned i, double v) {
        return [=](In& in) { (*(in.*field))[i] = v; };
    };
    // The same for members of the shared TrajInputParameters base, which the velocity table uses
    // too.
    auto base = [](TrajVector<double>* TrajInputParameters::*field, unsigned i, double v) {
        return [=](In& in) { (*(in.*field))[i] = v; };
    };
    // Codes seen here: 1 MaxVel, 2 MaxAcc, 3 MaxJerk, 4 a destination velocity beyond MaxVel (the
    // bound is inclusive: -1.0 passes and -1.5 fails with MaxVel 1.0), 5 non-finite values or too
    // large a value against the limits (a position of 1e8 passes and 2e8 fails with limits between
    // 1 and 5), 6 the minimum synchronization time, 7 the override. Infinite limits get code 5,
    // not their own codes. When DOF 0 and DOF 2 both fail, DOF 0's code 3 is reported.
    std::vector<ValidityCase<In>> cases = {
        {"valid", [](In&) {}, true, 0, 0},
        {"MaxVel zero", at(&In::MaxVel, 2, 0.0), false, 1, 2},
        {"MaxVel NaN", at(&In::MaxVel, 0, kNaN), false, 1, 0},
        {"MaxAcc negative", base(&In::MaxAcc, 2, -1.0), false, 2, 2},
        {"MaxAcc NaN", base(&In::MaxAcc, 0, kNaN), false, 2, 0},
        {"MaxJerk zero", base(&In::MaxJerk, 0, 0.0), false, 3, 0},
        {"MaxJerk NaN", base(&In::MaxJerk, 2, kNaN), false, 3, 2},
        {"DestVel above MaxVel", base(&In::DestVel, 0, -1.5), false, 4, 0},
        {"DestVel equal MaxVel", base(&In::DestVel, 0, -1.0), true, 0, 0},
        {"DestVel NaN", base(&In::DestVel, 2, kNaN), false, 4, 2},
        {"ratio 2e8", base(&In::CurrentPos, 0, 2e8), false, 5, 0},
        {"ratio 1e8", base(&In::CurrentPos, 0, 1e8), true, 0, 0},
        {"ratio from DestPos", at(&In::DestPos, 2, -2e8), false, 5, 2},
        {"ratio from CurrentVel", base(&In::CurrentVel, 2, 2e8), false, 5, 2},
        {"ratio from CurrentAcc", base(&In::CurrentAcc, 2, -2e8), false, 5, 2},
        {"CurrentPos NaN", base(&In::CurrentPos, 2, kNaN), false, 5, 2},
        {"DestPos NaN", at(&In::DestPos, 0, kNaN), false, 5, 0},
        {"CurrentVel NaN", base(&In::CurrentVel, 0, kNaN), false, 5, 0},
        {"CurrentAcc infinite", base(&In::CurrentAcc, 0, kInf), false, 5, 0},
        {"MaxVel infinite", at(&In::MaxVel, 0, kInf), false, 5, 0},
        {"all limits infinite",
         [](In& in) {
             (*in.MaxVel)[0] = kInf;
             (*in.MaxAcc)[0] = kInf;
             (*in.MaxJerk)[0] = kInf;
         },
         false, 5, 0},
        {"first failing DOF wins",
         [](In& in) {
             (*in.MaxJerk)[0] = -1.0;
             (*in.MaxVel)[2] = -1.0;
         },
         false, 3, 0},
        {"MinimumSynchronizationTime 1e10", [](In& in) { in.MinimumSynchronizationTime = 1e10; }, true, 0, 0},
        {"MinimumSynchronizationTime 2e10", [](In& in) { in.MinimumSynchronizationTime = 2e10; }, false, 6, 0},
        {"MinimumSynchronizationTime NaN", [](In& in) { in.MinimumSynchronizationTime = kNaN; }, false, 6, 0},
        {"override 50", [](In& in) { in.OverrideValue = 50.0; }, true, 0, 0},
        {"override 100", [](In& in) { in.OverrideValue = 100.0; }, true, 0, 0},
        {"override 100.5", [](In& in) { in.OverrideValue = 100.5; }, false, 7, 0},
        {"override negative", [](In& in) { in.OverrideValue = -1e-12; }, false, 7, 0},
        {"override NaN", [](In& in) { in.OverrideValue = kNaN; }, false, 7, 0},
        {"per-DOF failure before code 6",
         [](In& in) {
             // A per-DOF failure is reported ahead of the record-wide code 6, even though both
             // hold.
             in.MinimumSynchronizationTime = 2e10;
             (*in.MaxVel)[2] = 0.0;
         },
         false, 1, 2},
        {"nothing selected ignores garbage",
         [](In& in) {
             // With nothing selected, NaN limits on every DOF still give a valid record.
             for (unsigned i = 0; i < 3; ++i) {
                 (*in.Selection)[i] = false;
                 (*in.MaxVel)[i] = kNaN;
             }
         },
         true, 0, 0},
        {"nothing selected, override out of range",
         [](In& in) {
             // The override is checked even when no DOF is selected.
             for (unsigned i = 0; i < 3; ++i) (*in.Selection)[i] = false;
             in.OverrideValue = 101.0;
         },
         false, 7, 0},
    };
    RunValidityTable(cases);
}

// The velocity record has no MaxVel and so no code 1. It accepts a destination velocity of 1e9,
// accepts a position of 1e10 against unit limits but rejects 2e10, and reports a NaN destination
// velocity as code 5 rather than 4. Its overrides above 10 are rejected.
TEST(Records, VelocityValidityTable) {
    using In = TrajVelocityInputParameters;
    auto base = [](TrajVector<double>* TrajInputParameters::*field, unsigned i, double v) {
        return [=](In& in) { (*(in.*field))[i] = v; };
    };
    std::vector<ValidityCase<In>> cases = {
        {"valid", [](In&) {}, true, 0, 0},
        {"MaxAcc zero", base(&In::MaxAcc, 2, 0.0), false, 2, 2},
        {"MaxAcc NaN", base(&In::MaxAcc, 0, kNaN), false, 2, 0},
        {"MaxJerk negative", base(&In::MaxJerk, 0, -5.0), false, 3, 0},
        {"large DestVel is no error of its own", base(&In::DestVel, 0, 1e9), true, 0, 0},
        {"ratio above 1e10",
         [](In& in) {
             (*in.MaxAcc)[0] = 1.0;
             (*in.MaxJerk)[0] = 1.0;
             (*in.CurrentPos)[0] = 2e10;
         },
         false, 5, 0},
        {"ratio 1e10",
         [](In& in) {
             (*in.MaxAcc)[0] = 1.0;
             (*in.MaxJerk)[0] = 1.0;
             (*in.CurrentPos)[0] = 1e10;
         },
         true, 0, 0},
        {"ratio 2e8 passes here", base(&In::CurrentVel, 2, 2e8), true, 0, 0},
        {"DestVel NaN", base(&In::DestVel, 2, kNaN), false, 5, 2},
        {"CurrentAcc infinite", base(&In::CurrentAcc, 0, -kInf), false, 5, 0},
        {"MinimumSynchronizationTime 2e10", [](In& in) { in.MinimumSynchronizationTime = 2e10; }, false, 6, 0},
        {"override 10", [](In& in) { in.OverrideValue = 10.0; }, true, 0, 0},
        {"override 10.5", [](In& in) { in.OverrideValue = 10.5; }, false, 7, 0},
        {"override NaN", [](In& in) { in.OverrideValue = kNaN; }, false, 7, 0},
    };
    RunValidityTable(cases);
}

// With a null DOF pointer, a per-DOF failure writes no code at all (42 survives). With a null code
// pointer the DOF stays unwritten as well.
TEST(Records, ErrorDofNullWritesOnlyRecordWideCodes) {
    TrajPositionInputParameters in(3);
    FillValid(in);
    (*in.MaxAcc)[2] = 0.0;
    int code = 42;
    EXPECT_FALSE(in.CheckForValidity(nullptr, &code));
    EXPECT_EQ(code, 42);
    unsigned dof = 17;
    EXPECT_FALSE(in.CheckForValidity(&dof, nullptr));
    EXPECT_EQ(dof, 17u);

    (*in.MaxAcc)[2] = 2.0;
    // The record-wide codes 6 and 7 are still written when the DOF pointer is null, and never
    // touch the DOF.
    in.MinimumSynchronizationTime = 1e11;
    EXPECT_FALSE(in.CheckForValidity(nullptr, &code));
    EXPECT_EQ(code, 6);
    in.MinimumSynchronizationTime = 0.0;
    in.OverrideValue = 200.0;
    EXPECT_FALSE(in.CheckForValidity(&dof, &code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(dof, 17u);
    in.OverrideValue = 1.0;
    // Success writes code 0 even without a DOF pointer.
    EXPECT_TRUE(in.CheckForValidity(nullptr, &code));
    EXPECT_EQ(code, 0);

    // The velocity record follows the same rule for a per-DOF failure.
    TrajVelocityInputParameters vin(3);
    FillValid(vin);
    (*vin.MaxJerk)[0] = 0.0;
    code = 42;
    EXPECT_FALSE(vin.CheckForValidity(nullptr, &code));
    EXPECT_EQ(code, 42);
}

TEST(Records, InputAssignmentCopiesEveryField) {
    TrajPositionInputParameters src(3), dst(3);
    FillValid(src);
    src.MinimumSynchronizationTime = 0.25;
    src.OverrideValue = 0.75;
    for (unsigned i = 0; i < 3; ++i) {
        (*src.PositionMax)[i] = 10.0 + i;
        (*src.PositionMin)[i] = -10.0 - i;
        (*src.FallbackVel)[i] = 0.1 * i;
    }
    // The source holds DOF 1's NaN and infinite garbage, so the copy must carry non-finite values
    // across too.
    dst = src;
    EXPECT_EQ(dst.DOFCount, 3u);
    EXPECT_EQ(dst.MinimumSynchronizationTime, 0.25);
    EXPECT_EQ(dst.OverrideValue, 0.75);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ((*dst.Selection)[i], (*src.Selection)[i]);
        // memcmp compares the bits, so DOF 1's NaN MaxAcc counts as equal where EXPECT_EQ would
        // fail on NaN.
        for (auto f : {&TrajPositionInputParameters::CurrentPos, &TrajPositionInputParameters::CurrentVel,
                       &TrajPositionInputParameters::CurrentAcc, &TrajPositionInputParameters::MaxAcc,
                       &TrajPositionInputParameters::MaxJerk, &TrajPositionInputParameters::DestVel,
                       &TrajPositionInputParameters::PositionMax, &TrajPositionInputParameters::PositionMin})
            EXPECT_TRUE(std::memcmp(&(*(dst.*f))[i], &(*(src.*f))[i], sizeof(double)) == 0) << i;
        // These fields hold no NaN (DOF 1's MaxVel is 0), so ordinary equality suffices.
        EXPECT_EQ((*dst.MaxVel)[i], (*src.MaxVel)[i]);
        EXPECT_EQ((*dst.DestPos)[i], (*src.DestPos)[i]);
        EXPECT_EQ((*dst.FallbackVel)[i], (*src.FallbackVel)[i]);
    }
    // Distinct storage: the copy does not alias the source.
    (*src.MaxVel)[0] = 9.0;
    // Changing the source after the copy must leave the destination alone.
    EXPECT_EQ((*dst.MaxVel)[0], 1.0);

    TrajVelocityInputParameters vsrc(2), vdst(2);
    FillValid(vsrc);
    vdst = vsrc;
    EXPECT_EQ((*vdst.MaxJerk)[0], 5.0);
    EXPECT_TRUE((*vdst.Selection)[0]);
}

// Writes base to base+9 over the segment's 10 doubles, so Position[0] gets base and EndTime
// base+9, as checked below.
void FillSegment(TrajSegment& s, double base) {
    double* raw = reinterpret_cast<double*>(&s);
    for (int k = 0; k < 10; ++k) raw[k] = base + k;
}

// DOF i reports i+1 valid segments, and only those are copied; the rest of the destination block
// keeps its earlier contents.
TEST(Records, OutputAssignmentCopiesOnlyValidSegments) {
    const unsigned n = 3;
    TrajPositionOutputParameters src(n), dst(n);
    src.NewCalculation = true;
    src.PhaseSynchronized = true;
    src.OverrideFilterActive = true;
    src.SlowestDOF = 2;
    src.Result = 1;
    src.RemainingTime = 4.5;
    src.AppliedOverride = 0.3;
    src.TargetOvershoot = true;
    for (unsigned i = 0; i < n; ++i) {
        (*src.NewPos)[i] = 1.0 + i;
        (*src.ExecutionTimes)[i] = 7.0 + i;
        for (unsigned j = 0; j < n; ++j) (*src.AccelerationsAtMax[i])[j] = 10.0 * i + j;
        src.Segments->SegmentCount[i] = static_cast<int>(i + 1);
        for (int k = 0; k < 14; ++k) {
            FillSegment(src.Segments->SegmentData[i][k], 100.0 * (i + 1) + k);
            // The destination is pre-filled with -1 so that segments which were not copied can be
            // told apart.
            FillSegment(dst.Segments->SegmentData[i][k], -1.0);
        }
    }
    dst = src;
    EXPECT_TRUE(dst.NewCalculation);
    EXPECT_TRUE(dst.PhaseSynchronized);
    EXPECT_TRUE(dst.OverrideFilterActive);
    EXPECT_TRUE(dst.TargetOvershoot);
    EXPECT_EQ(dst.SlowestDOF, 2u);
    EXPECT_EQ(dst.Result, 1);
    EXPECT_EQ(dst.RemainingTime, 4.5);
    EXPECT_EQ(dst.AppliedOverride, 0.3);
    for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ((*dst.NewPos)[i], 1.0 + i);
        EXPECT_EQ((*dst.ExecutionTimes)[i], 7.0 + i);
        for (unsigned j = 0; j < n; ++j) EXPECT_EQ((*dst.AccelerationsAtMax[i])[j], 10.0 * i + j);
        EXPECT_EQ(dst.Segments->SegmentCount[i], static_cast<int>(i + 1));
        for (int k = 0; k < 14; ++k) {
            // DOF 1 has 2 valid segments: k = 0 and 1 carry 200 and 201, while k = 2 and later
            // keep -1, whose EndTime reads 8.
            const double expected0 = (k <= static_cast<int>(i)) ? 100.0 * (i + 1) + k : -1.0;
            EXPECT_EQ(dst.Segments->SegmentData[i][k].Position[0], expected0) << i << " " << k;
            EXPECT_EQ(dst.Segments->SegmentData[i][k].EndTime, expected0 + 9) << i << " " << k;
        }
    }

    // The velocity output's extra vector is copied as well.
    TrajVelocityOutputParameters vsrc(2), vdst(2);
    (*vsrc.PositionsAtTargetVelocity)[1] = 3.5;
    vsrc.Result = 0;
    vdst = vsrc;
    EXPECT_EQ((*vdst.PositionsAtTargetVelocity)[1], 3.5);
    EXPECT_EQ(vdst.Result, 0);
}

// Records of different DOF counts are outside the design; a copy between them
// must still stay inside both records and copy the common part.
TEST(Records, CopyBetweenDifferentDofCountsStaysInBounds) {
    // Copying from 4 DOFs to 2 DOFs keeps DOFCount 2 and takes the first two DOFs, including a
    // segment count of 14.
    TrajPositionOutputParameters small(2), large(4);
    for (unsigned i = 0; i < 4; ++i) {
        (*large.NewVel)[i] = 1.0 + i;
        (*large.PositionsAtMin[i])[3] = 5.0;
        large.Segments->SegmentCount[i] = 14;
    }
    small = large;
    EXPECT_EQ(small.DOFCount, 2u);
    EXPECT_EQ((*small.NewVel)[1], 2.0);
    EXPECT_EQ(small.Segments->SegmentCount[1], 14);
    // Copying back from 2 DOFs to 4 DOFs keeps DOFCount 4 and leaves DOFs 2 and 3 of the larger
    // record as they were, so NewVel[3] stays 4.0 and PositionsAtMin[3][3] stays 5.0.
    large = small;
    EXPECT_EQ(large.DOFCount, 4u);
    EXPECT_EQ((*large.NewVel)[3], 4.0);
    EXPECT_EQ((*large.PositionsAtMin[3])[3], 5.0);

    // Input records behave the same way: the common first DOF is copied, and the fifth DOF of the
    // larger record survives.
    TrajPositionInputParameters a(1), b(5);
    (*b.CurrentPos)[0] = 3.0;
    (*b.CurrentPos)[4] = 4.0;
    a = b;
    EXPECT_EQ((*a.CurrentPos)[0], 3.0);
    b = a;
    EXPECT_EQ((*b.CurrentPos)[4], 4.0);
}

TEST(Records, SegmentCountOutsideCapacityCopiesNoMoreThanTheBlock) {
    TrajVelocityOutputParameters src(1), dst(1);
    // A count of 1000 copies no more than the 14 segments the block holds, yet segment 13 still
    // arrives.
    src.Segments->SegmentCount[0] = 1000;
    for (int k = 0; k < 14; ++k) FillSegment(src.Segments->SegmentData[0][k], k);
    dst = src;
    EXPECT_EQ(dst.Segments->SegmentData[0][13].Position[0], 13.0);
    // A negative count is copied unchanged into the destination.
    src.Segments->SegmentCount[0] = -3;
    dst = src;
    EXPECT_EQ(dst.Segments->SegmentCount[0], -3);
}

// A record with no DOFs validates, copies and keeps its default Result of -1.
TEST(Records, ZeroDofRecordsAreHarmless) {
    TrajPositionInputParameters in(0);
    EXPECT_TRUE(in.CheckForValidity());
    TrajPositionOutputParameters out(0), out2(0);
    out2 = out;
    EXPECT_EQ(out2.Result, -1);
}

}  // namespace
