// Common behaviour of the Step 2 profile solvers: worked examples, the
// inversion flag, degenerate phases, the solution checks and the failure
// flag, and the search interval of the two-trapezoid shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "../src/TrajGenStep2SolverFrame.h"
#include "Step2SolverChainCheck.h"
#include "TrajGenStep2Solvers.h"
#include "TrajGenStep2Tree.h"

using namespace step2shapes;
using TrajGenMath::MotionPolynomials;

namespace {

MotionPolynomials Empty() {
    MotionPolynomials m;
    m.ValidSegments = 0;
    return m;
}

struct Example {
    int shape;
    Params q;
};

Params Base(double a) {
    Params q;
    q.J = 4;
    q.A = 2;
    q.a = a;
    q.v = 0.2;
    q.p = 0.1;
    q.t0 = 0.25;
    return q;
}

// The worked examples: each shape built from chosen phases is solved back
// phase by phase.
std::vector<Example> Examples() {
    std::vector<Example> ex;
    Params q = Base(0.3);
    q.peak1 = 1.2;
    q.zero = 0.7;
    q.peak2 = 0.8;
    ex.push_back({TriZeroPosTri, q});
    q.peak2 = -0.8;
    ex.push_back({TriZeroNegTri, q});
    q.hold2 = 0.3;
    ex.push_back({TriZeroPosTrap, q});
    ex.push_back({TriZeroNegTrap, q});
    q.hold1 = 0.4;
    q.peak2 = 0.8;
    ex.push_back({TrapZeroPosTri, q});
    q.peak2 = -0.8;
    ex.push_back({TrapZeroNegTri, q});
    ex.push_back({TrapZeroPosTrap, q});
    ex.push_back({TrapZeroNegTrap, q});
    Params h = Base(0.3);
    h.peak1 = 1.5;
    h.ahold = 0.6;
    h.thold = 0.5;
    ex.push_back({TriHldNegLin, h});
    h.hold1 = 0.3;
    ex.push_back({TrapHldNegLin, h});
    Params l = Base(-0.8);
    l.ahold = -0.3;
    l.thold = 0.5;
    l.peak1 = 1.0;
    l.tA = 0.4;
    ex.push_back({LinHldPosTri, l});
    ex.push_back({LinHldPosTrap, l});
    Params n = Base(0.8);
    n.ahold = 0.3;
    n.thold = 0.5;
    n.peak1 = 1.2;
    n.tA = 0.4;
    ex.push_back({NegLinHldPosTrap, n});
    ex.push_back({NegLinHldPosTri, n});
    return ex;
}

TEST(Step2SolverExamples, ChosenShapesAreReproducedPhaseByPhase) {
    for (const Example& e : Examples()) {
        const Problem pr = Build(e.shape, e.q);
        MotionPolynomials m = Empty();
        bool failure = false;
        Call(Info(e.shape).solver, pr, &m, false, &failure);
        EXPECT_FALSE(failure) << Info(e.shape).name;
        ExpectChainReachesTarget(m, 0, pr, 1e-12, Info(e.shape).name);
        ExpectShapeReproduced(m, 0, pr, 1.0, 1e-12, Info(e.shape).name);
    }
}

TEST(Step2SolverExamples, WorkedDurations) {
    // J = 4, A = 2, a = 0.3, v = 0.2.
    const Example tri = Examples()[0];
    Problem pr = Build(tri.shape, tri.q);
    MotionPolynomials m = Empty();
    bool failure = false;
    TrajGenMath::__PosTriZeroPosTriBlue(pr.t0, pr.T, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J, &m, false,
                                        &failure);
    const double tri_durations[] = {(1.2 - 0.3) / 4, 1.2 / 4, 0.7, 0.8 / 4, 0.8 / 4};
    ASSERT_EQ(m.ValidSegments, 6u);
    for (unsigned k = 0; k < 5; ++k) EXPECT_NEAR(m.SegmentEnd[k] - m.Position[k].DeltaT, tri_durations[k], 1e-12);

    Params q = Base(0.3);
    q.hold1 = 0.4;
    q.zero = 0.7;
    q.hold2 = 0.3;
    pr = Build(TrapZeroPosTrap, q);
    m = Empty();
    TrajGenMath::PosTrapZeroPosTrapBlue(pr.t0, pr.T, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J, &m, false,
                                        &failure);
    const double trap_durations[] = {(2 - 0.3) / 4, 0.4, 2.0 / 4, 0.7, 2.0 / 4, 0.3, 2.0 / 4};
    ASSERT_EQ(m.ValidSegments, 8u);
    for (unsigned k = 0; k < 7; ++k)
        EXPECT_NEAR(m.SegmentEnd[k] - m.Position[k].DeltaT, trap_durations[k], 1e-12);
    EXPECT_FALSE(failure);
}

// With the inversion flag the solver writes exactly the negated coefficients.
TEST(Step2SolverExamples, InversionFlagNegatesEveryCoefficient) {
    for (const Example& e : Examples()) {
        const Problem pr = Build(e.shape, e.q);
        MotionPolynomials plain = Empty(), inv = Empty();
        bool f1 = false, f2 = false;
        Call(Info(e.shape).solver, pr, &plain, false, &f1);
        Call(Info(e.shape).solver, pr, &inv, true, &f2);
        ASSERT_EQ(plain.ValidSegments, inv.ValidSegments);
        EXPECT_EQ(f1, f2);
        for (unsigned k = 0; k < plain.ValidSegments; ++k) {
            const TrajGenMath::TrajGenPolynomial* a[3] = {&plain.Position[k], &plain.Velocity[k],
                                                          &plain.Acceleration[k]};
            const TrajGenMath::TrajGenPolynomial* b[3] = {&inv.Position[k], &inv.Velocity[k], &inv.Acceleration[k]};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(b[i]->A3, -a[i]->A3);
                EXPECT_EQ(b[i]->A2, -a[i]->A2);
                EXPECT_EQ(b[i]->A1, -a[i]->A1);
                EXPECT_EQ(b[i]->A0, -a[i]->A0);
                EXPECT_EQ(b[i]->DeltaT, a[i]->DeltaT);
            }
            EXPECT_EQ(inv.SegmentEnd[k], plain.SegmentEnd[k]);
        }
    }
}

// A ramp of duration zero (the profile starts at +A) is written all the same,
// with equal start and end; an acceleration above A is taken as A.
TEST(Step2SolverExamples, StartAtOrAboveTheAccelerationLimit) {
    for (int shape : {TrapZeroPosTri, TrapZeroNegTrap, TrapHldNegLin}) {
        Params q = Base(2.0);
        q.hold1 = 0.4;
        q.zero = 0.7;
        q.peak2 = shape == TrapZeroPosTri ? 0.8 : -0.8;
        q.hold2 = 0.3;
        q.ahold = 0.6;
        q.thold = 0.5;
        const Problem pr = Build(shape, q);
        for (double a : {2.0, 2.5}) {
            Problem call = pr;
            call.a = a;
            MotionPolynomials m = Empty();
            bool failure = false;
            Call(Info(shape).solver, call, &m, false, &failure);
            EXPECT_FALSE(failure) << Info(shape).name;
            EXPECT_EQ(m.SegmentEnd[0], m.Position[0].DeltaT);
            EXPECT_EQ(m.Acceleration[0].A0, 2.0);
            ExpectChainReachesTarget(m, 0, pr, 1e-12, Info(shape).name);
        }
    }
}

// A cruise at (nearly) zero velocity takes its duration from the time
// condition; the target is still reached.
TEST(Step2SolverExamples, CruiseAtZeroVelocityUsesTheTimeCondition) {
    Params q = Base(0.3);
    q.peak1 = 1.2;
    q.zero = 0.7;
    q.peak2 = -0.8;
    q.v = -(2 * 1.2 * 1.2 - 0.3 * 0.3) / (2 * 4.0);  // velocity 0 after the first pulse
    const Problem pr = Build(TriZeroNegTri, q);
    MotionPolynomials m = Empty();
    bool failure = false;
    Call(Info(TriZeroNegTri).solver, pr, &m, false, &failure);
    EXPECT_FALSE(failure);
    EXPECT_LT(std::fabs(m.Velocity[2].A0), 1e-5);
    EXPECT_NEAR(m.SegmentEnd[2] - m.Position[2].DeltaT, 0.7, 1e-9);
    ExpectChainReachesTarget(m, 0, pr, 1e-9, "zero cruise");
}

// A hold at zero acceleration takes its time from the time condition.
TEST(Step2SolverExamples, HoldAtZeroAccelerationUsesTheTimeCondition) {
    Params q = Base(0.3);
    q.peak1 = 1.5;
    q.ahold = 0.0;
    q.thold = 0.5;
    const Problem pr = Build(TriHldNegLin, q);
    MotionPolynomials m = Empty();
    bool failure = false;
    Call(Info(TriHldNegLin).solver, pr, &m, false, &failure);
    EXPECT_FALSE(failure);
    EXPECT_NEAR(m.SegmentEnd[2] - m.Position[2].DeltaT, 0.5, 1e-9);
    ExpectChainReachesTarget(m, 0, pr, 1e-9, "zero hold");
}

// A NegLin shape with a negative current acceleration does not fit: the
// profile is written anyway (no negative hold), and the checks flag it.
TEST(Step2SolverChecks, ShapeThatDoesNotFitIsWrittenAndFlagged) {
    for (int shape : {NegLinHldPosTrap, NegLinHldPosTri}) {
        Params q = Base(0.8);
        q.ahold = 0.3;
        q.thold = 0.5;
        q.peak1 = 1.2;
        q.tA = 0.4;
        Problem pr = Build(shape, q);
        pr.a = -0.8;
        MotionPolynomials m = Empty();
        bool failure = false;
        Call(Info(shape).solver, pr, &m, false, &failure);
        EXPECT_TRUE(failure) << Info(shape).name;
        ASSERT_GE(m.ValidSegments, 5u);
        for (unsigned k = 0; k + 1 < m.ValidSegments; ++k) {
            EXPECT_GE(m.SegmentEnd[k], m.Position[k].DeltaT) << Info(shape).name << " segment " << k;
            EXPECT_EQ(m.Position[k + 1].DeltaT, m.SegmentEnd[k]);
        }
        EXPECT_EQ(m.SegmentEnd[m.ValidSegments - 1], m.Position[m.ValidSegments - 1].DeltaT + 1e100);
    }
}

// The flag is only ever set, never cleared.
TEST(Step2SolverChecks, FailureFlagIsNeverCleared) {
    const Example e = Examples()[0];
    const Problem pr = Build(e.shape, e.q);
    MotionPolynomials m = Empty();
    bool failure = true;
    Call(Info(e.shape).solver, pr, &m, false, &failure);
    EXPECT_TRUE(failure);
}

// What the written chain misses, taken from the chain itself: the running
// changes of each segment are the differences of consecutive start values.
struct Miss {
    double t, p, v;        // misses of d, PT - p and VT - v
    double d, L, M;        // scales the checks use (L an upper bound)
};

Miss MissOf(const MotionPolynomials& m, const Problem& pr) {
    Miss r{};
    const unsigned last = m.ValidSegments - 1;
    r.d = pr.T - pr.t0;
    r.t = std::fabs(r.d - (m.Position[last].DeltaT - pr.t0));
    r.p = std::fabs(pr.PT - m.Position[last].A0);
    r.v = std::fabs(pr.VT - m.Velocity[last].A0);
    double sumAbsV = 0;
    for (unsigned k = 0; k < last; ++k) {
        const double dp = m.Position[k + 1].A0 - m.Position[k].A0;
        sumAbsV += std::fabs(m.Velocity[k + 1].A0 - m.Velocity[k].A0);
        // Distance bound: the change plus twice the largest excursion inside.
        double excursion = 0;
        for (int i = 1; i <= 32; ++i) {
            const double t = m.Position[k].DeltaT + (m.SegmentEnd[k] - m.Position[k].DeltaT) * i / 32.0;
            excursion = std::max(excursion, std::fabs(m.Position[k].CalculateValue(t) - m.Position[k].A0));
        }
        r.L += std::fabs(dp) + 2 * excursion;
    }
    r.M = std::max(sumAbsV, std::fabs(pr.VT));
    return r;
}

// Problems that a shape cannot quite meet (a feasible one with T, PT or VT
// moved a little): whenever the solver reports success, the written chain
// meets its target within the acceptance. A percent plus 0.1 would let many
// of these chains end visibly off their target with success reported.
TEST(Step2SolverChecks, SuccessMeansTheTargetIsMet) {
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int missedButLiterallyAccepted = 0;
    for (int shape = 0; shape < ShapeCount; ++shape) {
        for (int n = 0; n < 300; ++n) {
            Problem pr = Build(shape, Random(shape, rng));
            const double amount = (u(rng) < 0.5 ? -1 : 1) * (0.002 + 0.06 * u(rng));
            const int which = n % 3;
            if (which == 0) pr.T += amount;
            if (which == 1) pr.PT += amount;
            if (which == 2) pr.VT += amount;
            MotionPolynomials m = Empty();
            bool failure = false;
            Call(Info(shape).solver, pr, &m, false, &failure);
            const Miss r = MissOf(m, pr);
            // Written in any case: contiguous, no phase runs backwards, and a
            // cruise shape still ends at PT (its cruise takes the distance left).
            for (unsigned k = 0; k + 1 < m.ValidSegments; ++k) {
                EXPECT_GE(m.SegmentEnd[k], m.Position[k].DeltaT) << Info(shape).name << " case " << n;
                EXPECT_EQ(m.Position[k + 1].DeltaT, m.SegmentEnd[k]);
            }
            if (shape <= TrapZeroNegTrap) {
                EXPECT_LE(r.p, 1e-9 * (1 + r.L)) << Info(shape).name << " case " << n;
            }
            if (!failure) {
                // ... and joins: no segment starts elsewhere than its
                // predecessor ends.
                for (unsigned k = 0; k + 1 < m.ValidSegments; ++k) {
                    const double end = m.Position[k].CalculateValue(m.SegmentEnd[k]);
                    EXPECT_LE(std::fabs(m.Position[k + 1].A0 - end), 1e-5 * r.L + 1e-6)
                        << Info(shape).name << " case " << n << " segment " << k;
                }
                EXPECT_LE(r.t, 1e-5 * r.d + 1e-6) << Info(shape).name << " case " << n;
                EXPECT_LE(r.p, 1e-5 * r.L + 1e-6) << Info(shape).name << " case " << n;
                EXPECT_LE(r.v, 1e-5 * r.M + 1e-6) << Info(shape).name << " case " << n;
            }
            const bool literal = r.t <= 0.01 * r.d + 0.1 && r.p <= 0.01 * r.L + 0.1 && r.v <= 0.01 * r.M + 0.1;
            const bool missed = r.t > 1e-5 * r.d + 1e-6 || r.v > 1e-5 * r.M + 1e-6 || r.p > 1e-5 * r.L + 1e-6;
            if (literal && missed) {
                ++missedButLiterallyAccepted;
                EXPECT_TRUE(failure) << Info(shape).name << " case " << n;
            }
        }
    }
    // The literal acceptance would have passed these misses as success.
    EXPECT_GT(missedButLiterallyAccepted, 100);
    RecordProperty("missedButLiterallyAccepted", missedButLiterallyAccepted);
}

// A synchronization time inside the DOF's inoperative interval (seed 4227910
// of the replanning property: DOF 3 on its last ramp, given DOF 4's reversal
// time): the NegTriZeroPosTri profile that meets the time needs a cruise of
// -0.79 s. Clipped to zero, the cruise still carried its position change of
// -102.6, which met the target "by construction": a jump, reported as success.
TEST(Step2SolverChecks, CruiseOfNegativeDurationIsRefused) {
    MotionPolynomials m = Empty();
    const bool failed = TrajGenMath::TrajGenDecisionTree2(
        192.46062907406338, 203.12144508712845, 204.58335565780311, 3459.3373665518548, 1705.689623553711,
        597.81314459004477, 204.71163081420849, 209.17092002659149, 0.66449982547994968, 1, &m);
    EXPECT_TRUE(failed);
}

// The free segment takes its velocity change from its condition: one that
// differs from what its duration gives is a velocity step where it joins the
// next segment, though the sums still meet the target (the later segments
// are integrated from the stepped velocity). Beyond the acceptance it is
// refused, within it taken.
TEST(Step2SolverChecks, FreeSegmentVelocityStepIsRefused) {
    using TrajGenMath::step2::Profile;
    struct Row {
        double step;  // the free segment's velocity change minus its duration's
        bool refused;
    };
    for (const Row& row : {Row{0.0, false}, Row{1e-7, false}, Row{2.0, true}, Row{-0.5, true}}) {
        // Up at jerk 2, a cruise at the acceleration reached (the free
        // segment), down at jerk -2: each 1 s long.
        Profile prof(0.25, 0.1, 0.2);
        prof.Add(2.0, 1.0, 0.0);
        prof.Add(0.0, 1.0, 2.0);
        prof.Add(-2.0, 1.0, 2.0);
        prof.Integrate(1, 2.0 + row.step);
        double PT = prof.p, VT = prof.v;
        for (unsigned int k = 0; k < prof.count; ++k) {
            PT += prof.seg[k].dp;
            VT += prof.seg[k].dv;
        }
        bool failure = false;
        prof.Check(3.0, PT, VT, &failure);
        EXPECT_EQ(failure, row.refused) << "step " << row.step;
    }
}

// Search interval of the first hold of two positive trapezoids: its upper end
// keeps the second hold non-negative.
TEST(Step2SolverLimits, TwoTrapezoidUpperEndKeepsTheSecondHold) {
    std::mt19937_64 rng(31);
    for (int n = 0; n < 500; ++n) {
        const Params q = Random(TrapZeroPosTrap, rng);
        const Problem pr = Build(TrapZeroPosTrap, q);
        const double d = pr.T - pr.t0, a = pr.a, A = pr.A, J = pr.J;
        double lo = 0, hi = 0;
        TrajGenMath::GetLimitsFor_t12_PosTrapZeroPosTrap(A, d, a, pr.v, pr.VT, pr.p, pr.PT, J, &lo, &hi);
        // Second hold at the upper end: VT - vc - A^2/J over A.
        const double vc = pr.v + (2 * A * A - a * a) / (2 * J) + A * hi;
        EXPECT_GE((pr.VT - vc - A * A / J) / A, 0.0) << "case " << n;
        EXPECT_LE(lo, q.hold1);
        EXPECT_GE(hi + 2e-8, q.hold1);
    }
}

// The bound (VT - v - A^2/J - a^2/(2J))/A admits a root with a negative second
// hold: for a problem that two trapezoids can only meet with th2 < 0 the
// residual is zero inside that interval. The solver must not land there.
TEST(Step2SolverLimits, TwoTrapezoidRootWithNegativeSecondHoldIsOutside) {
    Params q = Base(0.3);
    q.hold1 = 0.4;
    q.zero = 0.7;
    q.hold2 = -0.05;  // not a profile: a hold that runs backwards
    const Problem pr = Build(TrapZeroPosTrap, q);
    const double d = pr.T - pr.t0, a = pr.a, A = pr.A, J = pr.J;
    const double literalHi = std::min(d - (4 * A - a) / J, (pr.VT - pr.v - A * A / J - a * a / (2 * J)) / A);
    EXPECT_GT(literalHi, q.hold1);
    EXPECT_NEAR(TrajGenMath::P_Of_t12_Function_PosTrapZeroPosTrap(q.hold1, d, a, pr.v, pr.VT, pr.p, pr.PT, J, A),
                0.0, 1e-12);
    double lo = 0, hi = 0;
    TrajGenMath::GetLimitsFor_t12_PosTrapZeroPosTrap(A, d, a, pr.v, pr.VT, pr.p, pr.PT, J, &lo, &hi);
    EXPECT_LT(hi, q.hold1 - 0.04);

    // The solver keeps the velocity condition with a non-negative hold (up to
    // the few 1e-8 steps the search takes beyond its interval) and reports
    // that it cannot meet the time. With the wider bound it took t12 = 0.4,
    // clipped the hold to zero and missed VT by A * 0.05.
    MotionPolynomials m = Empty();
    bool failure = false;
    Call(Info(TrapZeroPosTrap).solver, pr, &m, false, &failure);
    EXPECT_TRUE(failure);
    EXPECT_NEAR(m.Velocity[m.ValidSegments - 1].A0, pr.VT, 1e-5);
    EXPECT_NEAR(m.Position[m.ValidSegments - 1].A0, pr.PT, 1e-9);
    EXPECT_GT(std::fabs(m.Position[m.ValidSegments - 1].DeltaT - pr.T), 0.01);
}

}  // namespace
