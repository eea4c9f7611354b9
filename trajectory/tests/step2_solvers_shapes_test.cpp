// Every profile shape, built forward from random feasible phases, is solved
// back by its solver (and by its mirror wrapper on the negated problem).
#include <gtest/gtest.h>

#include <random>

#include "AllocCounter.h"
#include "Step2SolverChainCheck.h"

using namespace step2shapes;

namespace {

constexpr int kCasesPerShape = 400;
constexpr double kTargetTol = 1e-9;
constexpr double kShapeTol = 1e-7;
// On a border the root can sit at a double zero of the residual at the end of
// the search interval, where the search finds it to about 1e-8.
constexpr double kBorderTol = 1e-6;

// Two stale segments in front: the solver appends behind them.
TrajGenMath::MotionPolynomials ChainWithTwoSegments(double t0) {
    TrajGenMath::MotionPolynomials m;
    m.ValidSegments = 2;
    m.SegmentEnd[0] = 0.5 * t0;
    m.SegmentEnd[1] = t0;
    m.Position[0].SetCoefficients(1, 2, 3, 4, 0);
    m.Position[1].SetCoefficients(5, 6, 7, 8, 0.5 * t0);
    return m;
}

int FailedParts() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

class Step2SolverShapes : public ::testing::TestWithParam<int> {};

TEST_P(Step2SolverShapes, RandomFeasibleShapesAreSolvedExactly) {
    const int shape = GetParam();
    const ShapeInfo info = Info(shape);
    std::mt19937_64 rng(0x5eed0000u + static_cast<unsigned>(shape));
    int failures = 0;
    for (int n = 0; n < kCasesPerShape && failures < 5; ++n) {
        const Params q = Random(shape, rng);
        const Problem pr = Build(shape, q);
        const std::string what = std::string(info.name) + " case " + std::to_string(n);
        const int before = FailedParts();

        TrajGenMath::MotionPolynomials m = ChainWithTwoSegments(pr.t0);
        bool failure = false;
        Call(info.solver, pr, &m, false, &failure);
        EXPECT_FALSE(failure) << what;
        EXPECT_EQ(m.SegmentEnd[1], pr.t0);
        EXPECT_EQ(m.Position[1].A0, 8.0);
        ExpectChainReachesTarget(m, 2, pr, kTargetTol, what);
        ExpectShapeReproduced(m, 2, pr, 1.0, kShapeTol, what);

        if (info.mirror != nullptr) {
            // Mirror form on the negated problem: the negated chain, exactly.
            const Problem neg = Negated(pr);
            TrajGenMath::MotionPolynomials mm = ChainWithTwoSegments(pr.t0);
            bool mirrorFailure = false;
            Call(info.mirror, neg, &mm, false, &mirrorFailure);
            EXPECT_FALSE(mirrorFailure) << what;
            ExpectChainReachesTarget(mm, 2, neg, kTargetTol, what + " mirrored");
            ExpectShapeReproduced(mm, 2, neg, 1.0, kShapeTol, what + " mirrored");
            ASSERT_EQ(mm.ValidSegments, m.ValidSegments);
            for (unsigned k = 2; k < m.ValidSegments; ++k) {
                EXPECT_EQ(mm.SegmentEnd[k], m.SegmentEnd[k]);
                EXPECT_EQ(mm.Position[k].A3, -m.Position[k].A3);
                EXPECT_EQ(mm.Position[k].A2, -m.Position[k].A2);
                EXPECT_EQ(mm.Position[k].A1, -m.Position[k].A1);
                EXPECT_EQ(mm.Position[k].A0, -m.Position[k].A0);
                EXPECT_EQ(mm.Velocity[k].A0, -m.Velocity[k].A0);
                EXPECT_EQ(mm.Acceleration[k].A0, -m.Acceleration[k].A0);
            }
        }
        if (FailedParts() > before) ++failures;
    }
}

// Shapes on the border to a neighbouring shape (a phase of length zero, a
// peak at its bound): the written chain still reaches the target at T.
TEST_P(Step2SolverShapes, ShapesOnTheirBorderReachTheTarget) {
    const int shape = GetParam();
    const ShapeInfo info = Info(shape);
    std::mt19937_64 rng(0xb0de0000u + static_cast<unsigned>(shape));
    int failures = 0;
    for (int n = 0; n < kCasesPerShape && failures < 5; ++n) {
        const Problem pr = Build(shape, RandomOnBorder(shape, rng));
        const std::string what = std::string(info.name) + " border case " + std::to_string(n);
        const int before = FailedParts();
        TrajGenMath::MotionPolynomials m;
        m.ValidSegments = 0;
        bool failure = false;
        Call(info.solver, pr, &m, false, &failure);
        EXPECT_FALSE(failure) << what;
        ExpectChainReachesTarget(m, 0, pr, kBorderTol, what);
        if (FailedParts() > before) ++failures;
    }
}

// Lin-hold-triangle whose closing ramp up almost vanishes (peak just above the
// hold): the residual has a double zero there, found to about 1e-8; the hold
// time must not turn that into a visible miss (a square-root form of it gave
// about 1e-4).
TEST(Step2SolverLinHldPosTri, NearlyVanishingClosingRampReachesTheTarget) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(-12.0, -2.0);
    for (int n = 0; n < 2000; ++n) {
        Params q = Random(LinHldPosTri, rng);
        q.ahold = std::max(q.ahold, 0.05 * q.A);
        q.peak1 = q.ahold + std::pow(10.0, u(rng)) * q.A;
        const Problem pr = Build(LinHldPosTri, q);
        TrajGenMath::MotionPolynomials m;
        m.ValidSegments = 0;
        bool failure = false;
        Call(Info(LinHldPosTri).solver, pr, &m, false, &failure);
        EXPECT_FALSE(failure) << "case " << n;
        ExpectChainReachesTarget(m, 0, pr, 1e-7, "near border case " + std::to_string(n));
        if (HasFailure()) break;
    }
}

TEST_P(Step2SolverShapes, SolverAllocatesNothing) {
    const int shape = GetParam();
    std::mt19937_64 rng(77);
    const Problem pr = Build(shape, Random(shape, rng));
    TrajGenMath::MotionPolynomials m;
    m.ValidSegments = 0;
    const Problem neg = Negated(pr);
    bool failure = false;
    alloc_counter::Scope scope;
    Call(Info(shape).solver, pr, &m, false, &failure);
    if (Info(shape).mirror != nullptr) {
        m.ValidSegments = 0;
        Call(Info(shape).mirror, neg, &m, false, &failure);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllShapes, Step2SolverShapes, ::testing::Range(0, static_cast<int>(ShapeCount)),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(Info(i.param).name); });

}  // namespace
