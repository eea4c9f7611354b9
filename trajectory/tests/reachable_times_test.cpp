// Every reachable time found, the minimum time the least of them: single
// DOFs through the position generator against the reference of reachable
// times (ReachableTimes.h), over the distributions where the trees and
// Step 2 have failed. The large sample runs in reachable_times_long_test.
#include "ReachableTimesCheck.h"

#include <gtest/gtest.h>

using namespace testref;

namespace {

struct Row {
    const char* what;
    Dof d;
    double requested, expected;  // expected 0: the requested time itself
};

}  // namespace

// States where the generator failed, planned too late or missed its target.
TEST(ReachableTimes, Rows) {
    const Dof A = {-2.9541452100987846, -0.87975556454496073, 26.040945986038842, 17.891659839631707,
                   31.268990073980454, 384.15671978378293, -2.2931529026155419, 5.3998326323198};
    const Dof B = {-9.8512377576181063, 2.6555659598712813, -21.999766122406822, 20.514039389321297,
                   36.308754064810053, 91.060164060905777, -12.716699713895718, -9.7549489308431205};
    const Dof atLimit = {0.47548716762656651, 0.41571418161223994, -8.4218716225117838, 1.897810570958002,
                         8.4218716225117838, 92.06469732856398, 0.42559308053069356, -0.73688973242514233};
    Dof nearLimit = atLimit;
    nearLimit.a *= 1.0 - 1e-4;
    const Dof blocked = {-0.038800016099854173, -0.30386451744040882, 3.7915091230867497, 1.6113401571958987,
                         4.3175950038836959, 25.114282192030654, 0.05416739236465018, 0.68499136055581045};
    const Dof slow = {5.8920013517732635, -2.5121804911170775, 55.703082830123464, 16.858851529132643,
                      99.518191998919463, 657.20291704549982, 6.8300784226624378, 8.9808691801607061};
    // Found by the widened property: a NegLinPosTrap residual passing the
    // target twice where tree 1B2 ends on its node 37 (reachable times
    // 0.0880-0.1127 s were planned 0.1536 s), and one passing it three times
    // from below (the minimum time is the third root, 0.10269 s, not the
    // first, 0.12551 s, which ends the interval).
    const Dof twice = {-10.060325935203915, 1.8889852328997732, -101.78332509383019, 20.661818085674554,
                       129.61287486549929, 2680.0024252539874, -10.332895347877546, -6.2342710901536442};
    const Dof thrice = {0.042090016587890342, 0.00051427002910656725, -0.040928090648876654, 0.017380170232013031,
                        0.079493847633992046, 2.2130527028294154, 0.041787315138567975, -0.005734171178700751};
    // Found by larger samples: a NegLinPosTri residual passing the target
    // twice where tree 1B3 takes its node 27 (-101 for times in the first
    // stretch, 0.2244-0.2770 s); the NegLinPosTri residual passing it once
    // and the NegLinPosTrap residual after it passing it back (tree 1B1 saw
    // no interval: -102 and misses of 3e-7); a NegLinPosTrap residual
    // rising at both ends that dips below the target between a maximum and a
    // minimum, after a NegLinPosTri root (tree 1A took that root, 0.4065 s,
    // for the minimum time 0.2867 s).
    const Dof triTwice = {-0.083103868902139694, -0.14402501266391668, 2.6056933974377099, 1.2991476185868596,
                          3.5747702266880141, 23.847097075311016, -0.051099348797073084, 0.32760922686757643};
    const Dof across = {-0.019670897062431372, -0.00088938820807648298, 0.036828673799131885,
                        0.0087864553058268798, 0.036830275946651718, 0.74333971612708349, -0.01962030644480986,
                        0.0014607304949643704};
    const Dof trapDip = {-22.605648882593655, -5.3166776760466901, 93.59386954534807, 39.276788729344929,
                         173.42426809551677, 1059.922836039244, -18.578088649108928, 27.148270163743547};
    // A NegLinPosTrap residual with both ends beyond the target dipping below
    // it over one extremum, after a NegLinPosTri maximum: tree 1A's leaf took
    // the root far from a (0.1244 s, 0.1541 s, 0.0747 s for the minimum
    // times 0.1024 s, 0.1281 s, 0.0635 s), and where tree 1B3 node 26 sees an
    // interval, it starts at that root, not at the minimum time.
    const Dof dipA = {10.920984329080675, -0.91135230714975235, 44.798835702574848, 29.465791535733988,
                      83.173658321332439, 1403.9127993213597, 11.16509941268615, 4.6053682904072915};
    const Dof dipB = {-78.597953272999092, 2.5732140255885065, -99.941721564787898, 71.958592179827136,
                      184.20121563200527, 2483.8410157312842, -79.417397912246287, -12.522691026722528};
    const Dof dipC = {71.560027161968051, -1.5171713184375253, 122.002663848407, 26.052948801235228,
                      234.37608915881771, 6479.9067127216067, 71.81944170207791, 7.9785586606922898};
    // Tree 1B3 node 26 in a small problem: the NegLinPosTri residual, whose
    // interval ends 2e-7 beyond the target, was split for a root after its
    // extremum (the split's allowance is in position units): the search
    // failed, no interval, -102 and misses of 7e-7 inside it.
    const Dof small = {-0.01259908160058504, -0.012119360333698561, 0.50578893376228751, 0.30548260880037403,
                       0.86490278504030049, 14.156937653751445, -0.010261158117914851, 0.046021981397484438};
    const Row rows[] = {
        // Times inside an interval the trees did not see (-102), and plans
        // near its edges that missed the target by up to 4.4e-7.
        {"interval unseen, 0.29", A, 0.29, 0.35621},
        {"interval unseen, 0.31", A, 0.31, 0.35621},
        {"interval unseen, 0.35", A, 0.35, 0.35621},
        {"interval unseen, before it", A, 0.27, 0.0},
        {"interval unseen, after it", A, 0.3565, 0.0},
        {"interval unseen, reversed, 0.7", B, 0.7, 1.0549},
        {"interval unseen, reversed, 0.9", B, 0.9, 1.0549},
        {"interval unseen, reversed, 1.0", B, 1.0, 1.0549},
        // -101 for every time above the minimum.
        {"acceleration at its limit, 0.5", atLimit, 0.5, 0.0},
        {"acceleration at its limit, 0.21", atLimit, 0.21, 0.0},
        {"acceleration 1e-4 inside its limit, 0.5", nearLimit, 0.5, 0.0},
        // The trees missed the first stretch of reachable times (0.21299 s
        // to 0.24126 s): the minimum time was 0.35979 s.
        {"minimum time too long", slow, 0.0, 0.21299},
        {"minimum time too long, 0.23", slow, 0.23, 0.0},
        {"minimum time too long, 0.3", slow, 0.3, 0.35979},
        // Reachable times moved to the interval's end (0.52466 s). The
        // interval starts at 0.3823859 s (the reference agrees to 1e-8 s):
        // 0.38239 s lies inside it.
        {"reachable time blocked", blocked, 0.38238, 0.0},
        {"reachable time blocked, 0.37", blocked, 0.37, 0.0},
        {"inside the interval", blocked, 0.38239, 0.52465527632867837},
        {"passing twice, tree 1B2 node 37", twice, 0.0985, 0.0},
        {"passing three times", thrice, 0.0, 0.102693358},
        {"passing three times, 0.11", thrice, 0.11, 0.0},
        {"passing three times, in the interval", thrice, 0.12, 0.125505527},
        {"NegLinPosTri passing twice, tree 1B3 node 27", triTwice, 0.2462354990190464, 0.0},
        {"NegLinPosTri then NegLinPosTrap, 0.13", across, 0.13, 0.15258493},
        {"NegLinPosTri then NegLinPosTrap, 0.12", across, 0.12, 0.0},
        {"NegLinPosTrap dipping after a NegLinPosTri root", trapDip, 0.0, 0.286723518},
        {"NegLinPosTrap dipping, 0.33", trapDip, 0.33, 0.0},
        {"NegLinPosTrap dipping over one extremum", dipA, 0.0, 0.102350033},
        {"NegLinPosTrap dipping over one extremum, mirrored", dipB, 0.0, 0.128075397},
        {"NegLinPosTrap dipping, interval after it", dipC, 0.0, 0.0634602777},
        {"NegLinPosTrap dipping, interval after it, 0.0693", dipC, 0.0693, 0.0},
        {"NegLinPosTrap dipping, inside the interval", dipC, 0.08, 0.0892938871},
        {"small problem, inside the interval", small, 0.13, 0.136909299},
        {"small problem, before the interval", small, 0.122, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + Describe(row.d));
        const Plan plan = PlanFor(row.d, row.requested);
        EXPECT_EQ(plan.result, 0);
        if (plan.result != 0) continue;
        const double expected = (row.expected == 0.0) ? row.requested : row.expected;
        EXPECT_NEAR(plan.syncTime, expected, row.expected == 0.0 ? 1e-9 : 1e-4);
        EXPECT_NEAR(plan.endTime, plan.syncTime, 1e-12 * (1.0 + plan.syncTime));
        const double scale = Scale(row.d, plan.syncTime);
        EXPECT_LE(std::fabs(plan.missP), 1e-11 * scale);
        EXPECT_LE(std::fabs(plan.missV), 1e-11 * scale / plan.syncTime);
        EXPECT_LE(plan.jump, 1e-11 * scale);
    }
    // Their intervals' edges and minimum times are met (within the roundings
    // of the searches that place the edges: 1e-11 s before the start, a
    // profile of the gap's edge misses by up to 6e-10 of the scale).
    for (const Dof& d : {A, B, atLimit, slow, blocked, twice, thrice, triTwice, across, trapDip, dipC, small}) {
        SCOPED_TRACE(Describe(d));
        const Interval iv = Trees(d);
        ASSERT_LT(iv.begin, Never);
        for (double T : {iv.minTime + 1e-9, iv.begin - 1e-9, iv.begin - 1e-11, iv.end + 1e-9}) {
            const Plan plan = PlanFor(d, T);
            ASSERT_EQ(plan.result, 0) << T;
            EXPECT_NEAR(plan.syncTime, T, 1e-12) << T;
            const double scale = Scale(d, T);
            EXPECT_LE(std::fabs(plan.missP), 1e-9 * scale) << T;
            EXPECT_LE(std::fabs(plan.missV), 1e-9 * scale / T) << T;
        }
    }
    // The same states over their whole range of times.
    ReachTally tally;
    for (const Dof& d : {A, B, atLimit, nearLimit, slow, blocked, twice, thrice, triTwice, across, trapDip, dipA,
                         dipB, dipC, small}) CheckReachableTimes(d, 24, &tally);
    EXPECT_EQ(tally.Failures(), 0) << Summary(tally);
}

// A modest sample of each widened distribution.
TEST(ReachableTimes, WidenedDistributions) {
    std::mt19937_64 rng(40);
    for (int kind = 0; kind < 4; ++kind) {
        ReachTally tally;
        for (int k = 0; k < 50; ++k) CheckReachableTimes(DrawWidened(rng, kind), 6, &tally);
        EXPECT_EQ(tally.Failures(), 0) << "kind " << kind << ": " << Summary(tally);
    }
}

// DOFs of walking-target runs where Step 2 failed on a stretch of times just
// above the minimum time. The stretches are real inoperative intervals the
// trees do not report: the reference finds the minimum time reachable (its
// least reachable time, which the extreme-position profiles solved for the
// exact duration give; a grid of cruise velocities came no nearer than
// 0.05956 s to 0.05606 s), finds no profile inside the stretch, and the
// generator plans at the stretch's end, where the reference reaches again.
TEST(ReachableTimes, IntervalsUnseenByTheTrees) {
    const Dof dofs[] = {
        {-3.0550297318635908, 0.25186637000265888, -8.4265280564017875, 0.65115126839613691, 32.914619519708403,
         137.9813970625766, -3.0502994758325013, -0.014559498794262913},
        {281.28352965803572, 11.685998487420639, -555.69821385624323, 208.0423846403794, 573.24265323846339,
         12432.001534092762, 281.24495136746197, -7.4541897248019175},
        {-382.86593248045517, -161.96000478603702, 3938.8209593618594, 1197.0860256771439, 7770.1413588399637,
         45416.27218904224, -385.96049107835842, 35.170629899990409},
        {1.1246403230898478, -0.57276699881265891, 8.3693345412489393, 2.7480671247686037, 16.911792071364179,
         57.1989214729252, 1.1054987505005061, 0.10489738077460593},
        {20.719735240275849, 8.4621362185905298, -122.24452672550386, 30.499698483098129, 221.42180484818385,
         830.65325570136304, 20.042691403897766, -9.476094631079615},
        {1.027028011736596, -1.0899073551231693, 7.8148121411693827, 3.3086234075102232, 16.819005363564099,
         26.353534800928468, 1.1132667762804744, 0.92857119323749437},
        {0.044532525802741807, -0.027056719301494916, 0.34826224054413324, 0.20607114886949993, 0.8520433374284353,
         2.1652008306734012, 0.044027599379127702, 0.011206720326947197},
        {-0.52659028660088469, -0.12447629723974149, 0.82438960346875689, 1.1665392329153705, 8.2108129412045177,
         2.5896925181077481, -0.53379170989780067, 0.035609386937477117},
    };
    for (const Dof& d : dofs) {
        SCOPED_TRACE(Describe(d));
        const Plan fastest = PlanFor(d, 0.0);
        ASSERT_EQ(fastest.result, 0);
        const double U = TrajGenMath::Step1WaitingMotionTime(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT);
        EXPECT_NEAR(LeastReachableTime(d, U, 200), fastest.syncTime, 1e-9 * fastest.syncTime);
        int moved = 0;
        for (int k = 1; k < 60; ++k) {
            const double T = fastest.syncTime + (U - fastest.syncTime) * k / 60;
            const Plan plan = PlanFor(d, T);
            ASSERT_EQ(plan.result, 0) << T;
            if (plan.syncTime <= T * (1.0 + 1e-9)) continue;
            ++moved;
            EXPECT_FALSE(ReachableWithRoom(d, T, 0.0)) << T;
            EXPECT_TRUE(ReachableWithRoom(d, plan.syncTime * (1.0 + 1e-6), 0.0)) << plan.syncTime;
        }
        EXPECT_GT(moved, 0);
    }
}
