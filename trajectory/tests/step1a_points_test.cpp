// Readings of the minimum-time tree that the tables leave open, each decided
// by states where the readings differ: the chosen reading must give a profile
// that reaches its target within the limits.
#include <gtest/gtest.h>

#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1Roots.h"
#include "AllocCounter.h"
#include "step1a_rebuild.h"

using namespace TrajGenMath;
using namespace step1test;

// The shared predicate V[A+ Z] <= w: w = -V in the recovery (node 6), VT at
// node 2 (Decision_1A__010: does the first pulse need the plateau to reach
// VT), V at nodes 10, 23 and 14 (Decision_1A__030/037/049: does a full
// pulse stay below the velocity limit). Each state below makes the other
// reading choose a profile that misses its target or the limits.
TEST(Step1APoints, WOfTheSharedVelocityPredicate) {
    const struct {
        const char* site;
        Problem pr;
    } cases[] = {
        {"recovery node 6 (-V)",
         {99.186410591761742, 85.584797776199167, 46.007094438564152, 10.878679019925247, 43.363601382057475,
          41.688343682129236, 94.540298893819468, -28.488736235972045, 1}},
        {"node 2, 010 (VT)",
         {0.90332729080346108, 0.033000068177428829, -0.03138717797332144, 0.054460845004622074, 0.14118669732330164,
          0.65796473031837344, -0.066559678115598445, -0.11830205458287117, 0}},
        {"node 10, 030 (V)",
         {0.87784784996288201, 2.1095460181833441, 0.6024287068989127, 0.60833276894690758, 1.0092809148330846,
          1.1646224758167159, 0.87910864279877909, 0.37784941421080309, 0}},
        {"node 23, 037 (V)",
         {0.24011004313837056, 0.20983676833307346, -0.024424159391534844, 0.17916224957098062, 0.10222897760132123,
          0.38144107063765104, -0.61815255386208268, 0.25495090889143907, 0}},
        {"node 14, 049 (V)",
         {-8.069448342661687, -19.464908740756957, -0.8418115015593336, 9.1484312138348294, 8.9011638415429886,
          52.571442893312714, -3364.1303815443284, 14.039693431666398, 0}},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTree(c.pr);
        const Check check = CheckProfile(c.pr, o);
        EXPECT_TRUE(check.ok) << c.site << ": " << Describe(c.pr) << "\n  " << check.why;
    }
}

// Node 32: read with a fixed 0.001 end allowance, the predicate
// (ValidSolutionDecision) picked NegLinPosTrap here, whose residual stays
// 5e-4 above zero over its whole interval. With the 1 % + 0.1 acceptance the
// search "succeeded" and the DOF missed its target by 5e-4. The predicate now
// accepts a root at an end only to the precision of the search, so it
// answers false and the tree solves NegLinPosTri (the shape the retry found).
TEST(Step1APoints, NegLinRetryKeepsTheShapeThatWasSolved) {
    const Problem pr{4.1839012112735059,  0.071969327655611454, -0.62779258512021596, 3.6870241122791723,
                     0.83082194757803851, 1.0424064133829061,   4.179216438529247,    -0.068936927512720472,
                     0};
    // The recovery mirrors this state (a < 0).
    const double p = -pr.p, v = -pr.v, a = -pr.a, PT = -pr.PT, VT = -pr.VT;
    EXPECT_FALSE(Decision_1A__023(a, pr.A, v, pr.V, VT, p, PT, pr.J));
    bool failed = false;
    double solved = -1;
    ProfileRed(P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
               GetLimitsFor_apeak1______NegLinPosTrap, Texe_Of_apeak1_Function______NegLinPosTrap, p, PT, v, pr.V, VT,
               a, pr.A, pr.J, false, 0, 0.0, &failed, &solved, 0);
    EXPECT_TRUE(failed) << "NegLinPosTrap has no root here";

    const Outcome o = RunTree(pr);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.profile, NegLinPosTri);
    const Check check = CheckProfile(pr, o);
    EXPECT_TRUE(check.ok) << check.why;
}

// A state beyond -V with recovery variant 1 whose acceleration is above the
// triangle's peak: the minimum time includes only the ramp of a to zero
// (a/J), never a negative ramp, and the rebuilt profile is executable.
TEST(Step1APoints, RecoveryTriangleThatCannotArriveAtMinusV) {
    const Problem pr{0.0, -1.2, 1.5, 2.0, 3.0, 1.0, 2.0, 0.0, 1};
    const Outcome o = RunTree(pr);
    const Check check = CheckProfile(pr, o);
    EXPECT_TRUE(check.ok) << check.why;
    EXPECT_GT(o.time, 1.5 / 2.0);
}

TEST(Step1APoints, SolvedVariableUntouchedForClosedFormShapes) {
    // Rest to rest over a long distance: cruise at V (PosTrapZeroNegTrap).
    const Problem pr{0.0, 0.0, 0.0, 10.0, 1.0, 1.0, 20.0, 0.0, 0};
    const Outcome o = RunTree(pr);
    EXPECT_EQ(o.profile, PosTrapZeroNegTrap);
    EXPECT_EQ(o.solved, -12345.0);
}

TEST(Step1APoints, CruiseAtZeroVelocityGivesHugeTimeNotDivisionByZero) {
    double t = 0;
    bool failed = true;
    _______ZeroPosTrapRed_1A(&t, 0.0, 1.0, 0.0, 2.0, 0.0, 1.0, 1.0, &failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_GT(t, 1e40);
    t = 0;
    ________ZeroPosTriRed_1A(&t, 0.0, 1.0, 0.0, 0.5, 0.0, 1.0, &failed);
    EXPECT_GT(t, 1e40);
}

TEST(Step1APoints, AccelerationAboveLimitTimeIsPartOfMinimumTime) {
    // a > A: (a - A)/J is spent first and belongs to the minimum time.
    const Problem pr{0.0, 0.0, 3.0, 2.0, 1.0, 10.0, 50.0, 0.0, 0};
    const Outcome o = RunTree(pr);
    const Check check = CheckProfile(pr, o);
    EXPECT_TRUE(check.ok) << check.why;
    Builder b(pr);
    b.Recover(0);
    EXPECT_DOUBLE_EQ((double)b.out.duration, (3.0 - 1.0) / 2.0);
}

// The tree runs in the control cycle: no heap allocation on any path.
TEST(Step1APoints, TreeAllocatesNothing) {
    const Problem cases[] = {
        {0.0, 0.0, 0.0, 10.0, 1.0, 1.0, 20.0, 0.0, 0},
        {4.1839012112735059, 0.071969327655611454, -0.62779258512021596, 3.6870241122791723, 0.83082194757803851,
         1.0424064133829061, 4.179216438529247, -0.068936927512720472, 0},
        {0.0, -1.2, 1.5, 2.0, 3.0, 1.0, 2.0, 0.0, 1},
        {0.0, 3.0, -2.0, 2.0, 1.0, 1.0, -5.0, 0.5, 0},
    };
    alloc_counter::Scope scope;
    for (const Problem& pr : cases) {
        Step1_Profile profile = NoProfile;
        double time = 0, solved = 0;
        TrajGenDecisionTree1A(pr.p, pr.v, pr.a, pr.J, pr.A, pr.V, pr.PT, pr.VT, pr.recovery, &profile, &time, &solved);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
