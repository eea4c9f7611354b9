// Inoperative time intervals of single DOFs, end to end: the synchronization
// time that the generator takes for a requested minimum synchronization time,
// checked against a reference that knows nothing of the library.
//
// The reference is ReachableTimes.h.
#include "SingleDofPlan.h"
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace testref;

// The rows of the faults found on the position generator: the synchronization
// time taken for a requested one (the earliest time at or after it that the
// DOF can meet), the plan ending at it and arriving there to 1e-11 of the
// problem's scale.
TEST(InoperativeInterval, IssueRows) {
    struct Row {
        const char* what;
        Dof d;
        double requested, expected;
    };
    const Row rows[] = {
        // The interval starts at 0.2903 (the NegLinPosTri profile before the
        // gap), not where the invalid NegLinPosTrap profile would end.
        {"start too late", {4.9689567695180319, 0.2025966485403243, 15.347571522042784, 6.4096600791246106,
                            85.70877209996155, 86.658271192974354, 5.3634463080557735, 1.9042661639534104},
         0.2912, 0.91256427424966347},
        {"start too late, 0.5", {4.9689567695180319, 0.2025966485403243, 15.347571522042784, 6.4096600791246106,
                                 85.70877209996155, 86.658271192974354, 5.3634463080557735, 1.9042661639534104},
         0.5, 0.91256427424966347},
        {"start too early", {0.0084833170666072221, -0.00057536984694503261, 0.12731531726013637,
                             0.024770325003441923, 0.45432517180541954, 0.62616507337824878, 0.013342279245714799,
                             0.020783131344126512},
         0.35, 0.35},
        {"start too early, reversed", {3.4324748184547871, -1.4787385230713761, -2.3051177157976013,
                                       6.5534884984455122, 14.902793612681375, 11.430058322370542,
                                       -1.5980650054492362, -6.1119766850045707},
         1.3, 1.3},
        // A running plan's DOF, 1.6e-11 s before its interval starts (exact
        // start 0.32218411716281309): the time stays reachable.
        {"running plan, a -0", {-2.7376684246878797, -0.2733909893557156, -0.0, 1.6765326835013397,
                                1.436807013986912, 11.425199148826209, -2.8712133130431439, -0.55561069286106701},
         0.32218411714668349, 0.32218411714668349},
        {"running plan, a +0", {-2.7376684246878797, -0.2733909893557156, 0.0, 1.6765326835013397,
                                1.436807013986912, 11.425199148826209, -2.8712133130431439, -0.55561069286106701},
         0.32218411714668349, 0.32218411714668349},
        // A reversal that waits at a cruise velocity far below the limits:
        // the cruise takes its duration from the time condition in any units.
        {"large units", {-101.52018949334484, -277.83422891824011, 0.0, 277.83422891824011, 2482.5813740591898,
                         4749.7097702200317, -101.52002213843662, 277.83422891824011},
         16.406761598428091, 16.406761598428091},
        {"large units / 100", {-1.0152018949334484, -2.7783422891824011, 0.0, 2.7783422891824011,
                               24.825813740591898, 47.497097702200317, -1.0152002213843662, 2.7783422891824011},
         16.406761598428091, 16.406761598428091},
        // At rest at both ends (v = VT = 0): the acceleration of -0.89 A
        // towards the target, ramped to zero, carries the DOF past it at
        // 1928 units/s; it comes back at 0.03 units/s, below 1e-5 of the
        // velocity scale only with A^2/J = 4870 in it (not below 1e-5 in
        // these units): the cruise takes the time condition.
        {"at rest at both ends, large units", {1910.852686929012, 0.0, -15134.68762028604, 56519.230015734633,
                                                17007.948662805466, 59401.057633313394, 1236.8715609161291, 0.0},
         30.303915975956873, 30.303915975956873},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + Describe(row.d));
        const Plan plan = PlanFor(row.d, row.requested);
        ASSERT_EQ(plan.result, 0);
        EXPECT_NEAR(plan.syncTime, row.expected, 1e-9);
        EXPECT_NEAR(plan.endTime, plan.syncTime, 1e-12 * (1.0 + plan.syncTime));
        const double scale = Scale(row.d, plan.syncTime);
        EXPECT_LE(std::fabs(plan.missP), 1e-11 * scale);
        EXPECT_LE(std::fabs(plan.missV), 1e-11 * scale / plan.syncTime);
        EXPECT_LE(plan.jump, 1e-11 * scale);
    }
}

namespace {

struct Tally {
    int intervals = 0, failures = 0;
};

// Every requested time outside the DOF's interval is met exactly (Step 2
// finds a plan that arrives at it), and no time inside the interval is shown
// reachable by the reference.
void CheckAgainstReference(const Dof& d, Tally* tally) {
    const Interval iv = Trees(d);
    if (iv.minTime < 0.02) return;  // within a few cycles
    std::vector<double> times;
    for (double f : {0.0, 0.3, 0.7, 0.999}) {
        const double end = (iv.begin == Never) ? iv.minTime * 3.0 : iv.begin;
        const double T = iv.minTime + f * (end - iv.minTime) + 1e-9;
        // An interval that starts at the minimum time leaves no time before it.
        if (T < end) times.push_back(T);
    }
    if (iv.begin != Never) {
        ++tally->intervals;
        for (double f : {0.001, 0.2, 0.5, 0.8, 0.999}) {
            const double T = iv.begin + f * (iv.end - iv.begin);
            const Range r = ReachedAt(d, T);
            const long double room = 1e-12L * Scale(d, T);
            if (r.lo <= d.PT - room && d.PT + room <= r.hi) {
                ++tally->failures;
                ADD_FAILURE() << Describe(d) << "\ninterval [" << iv.begin << ", " << iv.end << "] holds " << T
                              << ", reachable between " << (double)r.lo << " and " << (double)r.hi;
            }
        }
        times.push_back(iv.begin - 1e-11 * (1.0 + iv.begin));  // just before the start
        times.push_back(iv.end + 1e-9);
        times.push_back(iv.end * 1.5);
    }
    for (double T : times) {
        const Plan plan = PlanFor(d, T);
        const double scale = Scale(d, T);
        const bool met = plan.result >= 0 && std::fabs(plan.syncTime - T) <= 1e-9 * (1.0 + T) &&
                         std::fabs(plan.missP) <= 1e-9 * scale && std::fabs(plan.missV) <= 1e-9 * scale / T &&
                         plan.jump <= 1e-9 * scale;
        if (!met) {
            ++tally->failures;
            ADD_FAILURE() << Describe(d) << "\ntree 1B1 " << iv.which << ", minimum time " << iv.minTime
                          << ", interval [" << iv.begin << ", " << iv.end << "]: requested " << T << " gives result "
                          << plan.result << ", time " << plan.syncTime << ", miss " << plan.missP << " / "
                          << plan.missV << ", jump " << plan.jump;
        }
    }
}

}  // namespace

// States whose NegLinPosTri residual passes the target twice (arriving too
// early with the acceleration turned late, too late with it turned a little
// earlier, too early again with it turned earliest): the target is met at the
// first root, not between the roots. Tree 1B1 saw no interval there.
TEST(InoperativeInterval, ResidualPassingTheTargetTwice) {
    const Dof states[] = {
        {-0.049374937965577639, -0.061037886655671419, 0.5514977456586061, 0.18999246663174119,
         2.1997180713511537, 2.153885450438668, -0.049379252183163337, 0.032013183671887234},
        {-4.0173097267272686, 2.1381245354490406, -19.95989079451498, 3.5961979381078706, 68.140589850165213,
         77.729866532273434, -4.0576401360759959, -1.3988068057728928},
        {0.10776747974304035, 0.23230146310602282, -0.82337487907278473, 0.45734790233391692,
         3.5608323920984843, 1.1260440120512105, 0.10943591706688682, -0.1143529298467339},
        {9.08089662161054, -18.67509909962704, 117.85403581211025, 45.173185264868899, 366.62158922892814,
         261.92659298409427, 9.5448145189677955, 10.900910801347163},
        {-4.6217673720284242, 3.5695050008198139, -6.2043311275188815, 8.0046995359591442, 12.577415775787788,
         4.5741753369472029, -4.5470911072368061, -1.7980040222243134},
        {-10.747695524520577, -7.0575032788016427, 41.118866031188325, 9.8757490744216945, 115.77879601867545,
         73.442423754757684, -8.316036697756406, 9.2180400020515236},
    };
    Tally tally;
    for (const Dof& d : states) CheckAgainstReference(d, &tally);
    EXPECT_EQ(tally.intervals, 6);
}

// Tree 1B3's NegLin exits (velocity and target velocity of opposite
// signs, the interval's start from the NegLin family, its end from tree 1C):
// states that reach them (found among 1.5 million tree 1B3 calls) and get
// the reference's interval.
TEST(InoperativeInterval, Tree1B3NegLinExits) {
    const Dof states[] = {
        // node 21
        {2.7515020176834941, 0.12628300399863779, -4.585679624664472, 6.4303327811076807, 45.776885253608995,
         86.025067305473073, 2.0291640381929299, -3.5806271274276509},
        {-4.1713929964279322, 0.88622520343253364, -10.145838212545751, 4.1008673687966937, 26.507734754364357,
         64.941393130176024, -4.9201588973008841, -3.5172574350040025},
        {3.3385515014503202, 0.59222509221846964, -9.8691189976851863, 5.2472965894985473, 51.294522592221796,
         83.647487063365929, 3.1312542566670318, -1.6698202599810095},
        {0.8606103126786131, -0.97623778207721579, 8.921980535912919, 5.1120249251533521, 51.347625856836117,
         44.479623829602055, 2.3677589039574309, 4.8661872895402212},
        {-2.3863850212706721, -0.10373923201192319, 2.5259833271217396, 3.896659374805242, 26.471200160558201,
         44.416947737170815, -2.0872714489520323, 1.6108423608070648},
        // node 22 (the target velocity more than A^2/J above the velocity
        // after the ramp, and the ramp with the trapezoid to it passing the
        // target)
        {4.6232523518097643, -0.67105116913322449, 9.0099653352293974, 6.2452284770735726, 20.429489112886611,
         86.199543250979161, 5.686589981398364, 4.779238225993625},
        {-0.48919181436413517, -0.3105260394238949, 4.5452567516383615, 5.1278950650216606, 15.960103693510755,
         52.693504137728993, 0.91912511324900426, 4.7849995175669759},
        {-2.2736426176503146, -0.17061081925903254, 3.1532573381936828, 3.3097969541109, 5.5223959080871463,
         30.711341635822109, -1.4225008986678271, 2.6224405229865093},
        // node 27 (the acceleration at its limit)
        {4.4481330147605807, -0.55244760995682374, 5.9955120874724583, 1.8327005928055253, 5.9955120874724583,
         32.725119468957885, 4.5780448779618936, 0.9681893770384481},
    };
    Tally tally;
    for (const Dof& d : states) {
        SCOPED_TRACE(Describe(d));
        EXPECT_EQ(Trees(d).which, 1);
        CheckAgainstReference(d, &tally);
    }
    EXPECT_EQ(tally.intervals, 9);
}

namespace {

// A random state with a moving target (k-th draw); false for a state whose
// ramp to zero acceleration would pass 0.95 V. Every other move is short
// against the velocity reached: where most gaps are.
bool DrawMovingTarget(std::mt19937_64& rng, int k, Dof* out) {
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Dof d;
    const double unit = std::pow(10.0, U(-2.0, 1.0));
    d.J = U(0.5, 100.0) * unit;
    d.A = U(0.3, 90.0) * unit;
    d.V = U(0.02, 7.0) * unit;
    d.v = U(-0.9, 0.9) * d.V;
    d.a = U(-0.95, 0.95) * d.A;
    if (std::fabs(d.v + d.a * std::fabs(d.a) / (2.0 * d.J)) > 0.95 * d.V) return false;
    d.VT = U(-0.95, 0.95) * d.V;
    d.p = U(-5.0, 5.0) * unit;
    d.PT = d.p + ((k % 2 == 0) ? U(-1.0, 1.0) * (std::fabs(d.v) + std::fabs(d.VT)) * (d.A + std::fabs(d.a)) / d.J
                               : U(-1.0, 1.0) * std::pow(10.0, U(-2.0, 0.5)) * unit);
    *out = d;
    return true;
}

}  // namespace

// The same over many random states with a moving target.
TEST(InoperativeInterval, AgreesWithReachableTimes) {
    std::mt19937_64 rng(3217);
    Tally tally;
    for (int k = 0; k < 20000 && tally.failures < 10; ++k) {
        Dof d;
        if (!DrawMovingTarget(rng, k, &d)) continue;
        CheckAgainstReference(d, &tally);
    }
    EXPECT_EQ(tally.failures, 0);
    EXPECT_GT(tally.intervals, 100);
    RecordProperty("intervals", tally.intervals);
}

namespace {

double WaitingTime(const Dof& d) {
    return TrajGenMath::Step1WaitingMotionTime(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT);
}

}  // namespace

// The generator leaves a DOF out of the interval pass when a motion that can
// wait (brake to rest, rest to rest, run up) reaches its target before the
// time picked. Every interval the trees find ends before that motion's
// time, and the generator meets that time itself for a single DOF.
TEST(InoperativeInterval, EndsBeforeAMotionThatCanWait) {
    std::mt19937_64 rng(8761);
    int intervals = 0, planned = 0, failures = 0;
    for (int k = 0; k < 20000 && failures < 10; ++k) {
        Dof d;
        if (!DrawMovingTarget(rng, k, &d)) continue;
        const Interval iv = Trees(d);
        const double waiting = WaitingTime(d);
        ASSERT_LT(waiting, Never) << Describe(d);
        ASSERT_GE(waiting, iv.minTime * (1.0 - 1e-12)) << Describe(d);
        if (iv.begin != Never) {
            ++intervals;
            if (!(iv.end <= waiting)) {
                ++failures;
                ADD_FAILURE() << Describe(d) << "\ninterval [" << iv.begin << ", " << iv.end
                              << "] ends after the waiting motion's " << waiting;
            }
        }
        if (iv.minTime < 0.02 || (iv.begin == Never && k % 20 != 0)) continue;
        ++planned;
        const double T = waiting * (1.0 + 1e-9);
        const Plan plan = PlanFor(d, T);
        const double scale = Scale(d, T);
        if (!(plan.result >= 0 && std::fabs(plan.syncTime - T) <= 1e-9 * (1.0 + T) &&
              std::fabs(plan.missP) <= 1e-9 * scale && std::fabs(plan.missV) <= 1e-9 * scale / T)) {
            ++failures;
            ADD_FAILURE() << Describe(d) << "\nthe waiting motion's time " << T << " gives result " << plan.result
                          << ", time " << plan.syncTime << ", miss " << plan.missP << " / " << plan.missV;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(intervals, 100);
    EXPECT_GT(planned, 500);
}

// A DOF that is not the slowest one and whose interval holds the slowest
// one's minimum time moves the synchronization time to the interval's end:
// the pass computes its interval (its waiting motion ends later), so no plan
// ends in its gap.
TEST(InoperativeInterval, AFasterDOFsIntervalMovesTheTime) {
    std::mt19937_64 rng(4409);
    int checked = 0;
    for (int k = 0; k < 40000 && checked < 200; ++k) {
        Dof d;
        if (!DrawMovingTarget(rng, k, &d)) continue;
        const Interval iv = Trees(d);
        if (iv.begin == Never || iv.minTime < 0.02 || iv.end - iv.begin < 1e-6 * iv.end) continue;
        // The slowest DOF: rest to rest over a distance x whose minimum time
        // lies inside the interval (near its end every other time).
        const double wanted = iv.begin + ((k % 2 == 0) ? 0.5 : 0.95) * (iv.end - iv.begin);
        auto RestTime = [](double x) {
            TrajGenMath::Step1_Profile profile = TrajGenMath::NoProfile;
            double time = 0.0, variable = 0.0;
            TrajGenMath::TrajGenDecisionTree1A(0.0, 0.0, 0.0, 10.0, 2.0, 1.0, x, 0.0, 0, &profile, &time, &variable);
            return time;
        };
        double lo = 0.0, hi = 1.0;
        while (RestTime(hi) < wanted) hi *= 2.0;
        for (int it = 0; it < 80; ++it) {
            const double mid = 0.5 * (lo + hi);
            (RestTime(mid) < wanted ? lo : hi) = mid;
        }
        const double M = RestTime(hi);
        if (!(M > iv.begin + 1e-9 && M < iv.end - 1e-9)) continue;
        ++checked;
        testrig::Rig rig({{0.0, 0.0, 0.0, 1.0, 2.0, 10.0, hi, 0.0}, {d.p, d.v, d.a, d.V, d.A, d.J, d.PT, d.VT}});
        rig.flags.SyncBehave = 1;
        ASSERT_GE(rig.Step(), 0) << Describe(d);
        EXPECT_NEAR(rig.out.RemainingTime, iv.end, 1e-9 * (1.0 + iv.end))
            << Describe(d) << "\ninterval [" << iv.begin << ", " << iv.end << "], slowest DOF's minimum time " << M;
    }
    EXPECT_GT(checked, 100);
}

// States whose NegLinPosTrap residual rises at both ends of its interval and
// passes the target over a maximum and then a minimum in between (the slope
// has the sign of a convex quadratic): the minimum time is the root beyond
// the minimum (the acceleration lowered least), the interval runs from the
// root between the extrema to the profile that turns the acceleration below
// zero. Both ends of the family pass beyond the target, which the tree took
// for no NegLinPosTrap root: it turned the acceleration below zero, at the
// interval's end. The row is a running plan's DOF (seed 42903 of the
// replanning property) that its own plan brings to the target 0.2329 s
// later by a hold at 6457 before the trapezoid; the rest are random states
// built for the case (the target below both ends of the family).
TEST(InoperativeInterval, NegLinPosTrapResidualWithAMaximumAndAMinimum) {
    const Dof row = {-873.65217760432461, -220.15925709191663, 6457.0868167657854, 1781.684775630707,
                     8287.6202204360288, 99389.875100177815, -730.21829790099969, 1264.9234282530285};
    const Interval iv = Trees(row);
    EXPECT_NEAR(iv.minTime, 0.22390045784232809, 1e-12);  // was 0.31104632214432448
    EXPECT_NEAR(iv.begin, 0.28116382819063401, 1e-12);
    EXPECT_NEAR(iv.end, 0.31104632214432448, 1e-12);
    Tally tally;
    CheckAgainstReference(row, &tally);

    std::mt19937_64 rng(99);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int found = 0;
    for (int k = 0; k < 200000 && found < 40; ++k) {
        Dof d;
        const double unit = std::pow(10.0, U(-2.0, 2.0));
        d.J = U(5, 100.0) * unit;
        d.A = U(1, 10.0) * unit;
        d.V = U(0.5, 3.0) * unit;
        d.a = U(0.0, 1.0) * d.A;
        d.v = U(-1.0, 0.3) * d.V;
        d.VT = U(0.0, 1.0) * d.V;
        if (std::fabs(d.v + d.a * std::fabs(d.a) / (2.0 * d.J)) > 0.95 * d.V) continue;
        d.p = U(-3.0, 3.0) * unit;
        const double atA = TrajGenMath::Step1Moves(d.p, d.v, d.a, d.J, d.A).TPlus(d.VT).P();
        const double atZero = TrajGenMath::Step1Moves(d.p, d.v, d.a, d.J, d.A).Z().TPlus(d.VT).P();
        d.PT = std::fmin(atA, atZero) - U(0.0, 1.0) * std::fabs(atA - atZero) - U(0.0, 0.003) * unit;
        double part[2] = {0.0, 0.0};
        if (!TrajGenMath::Step1NegLinRootBetween(TrajGenMath::NegLinPosTrap, d.p, d.PT, d.v, d.V, d.VT, d.a, d.A,
                                                 d.J, nullptr, nullptr, part) ||
            !(part[1] > part[0])) {
            continue;
        }
        ++found;
        SCOPED_TRACE(Describe(d));
        EXPECT_NE(Trees(d).begin, Never);
        CheckAgainstReference(d, &tally);
    }
    EXPECT_EQ(found, 40);
    EXPECT_EQ(tally.intervals, 41);
    EXPECT_EQ(tally.failures, 0);
}

namespace {

// A state on the last ramp of a plan: ramping the acceleration to zero ends
// in the moving target to a few roundings (up to `ulps` units in the last
// place of the ramp's end velocity and position, either way).
Dof RampEndingAtTheTarget(std::mt19937_64& rng, int ulps) {
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto Steps = [&](double x) {
        const int k = static_cast<int>(rng() % (2 * ulps + 1)) - ulps;
        for (int i = 0; i < std::abs(k); ++i) x = std::nextafter(x, k > 0 ? INFINITY : -INFINITY);
        return x;
    };
    for (;;) {
        Dof d;
        const double unit = std::pow(10.0, U(-2.0, 3.0));
        d.J = U(0.5, 100.0) * unit;
        const double ramp = U(0.03, 0.4);
        d.a = ((rng() % 2 == 0) ? 1.0 : -1.0) * d.J * ramp;
        d.A = std::fabs(d.a) * U(1.05, 3.0);
        d.v = U(-1.0, 1.0) * std::fabs(d.a) * ramp * U(0.5, 5.0);
        d.p = U(-5.0, 5.0) * unit;
        const TrajGenMath::Step1Moves end = TrajGenMath::Step1Moves(d.p, d.v, d.a, d.J, d.A).Z();
        if (std::fabs(end.V()) < 0.05 * std::fabs(d.v)) continue;  // a target clearly moving
        d.V = std::max(std::fabs(d.v), std::fabs(end.V())) * U(1.1, 3.0);
        d.VT = Steps(end.V());
        d.PT = Steps(end.P());
        return d;
    }
}

}  // namespace

// A plan's last ramp ending within roundings of its moving target (seed
// 4227910 of the replanning property: 2.8e-14 short of the target velocity
// at 209). The ramp is the minimum time; arriving later means turning back,
// so every DOF has an interval from the ramp's end. Tree 1B1 saw none where
// the ramp ended a rounding short of the target velocity (the pulse left to
// reach it passes the target by far more than a rounding), and a plan
// synchronized inside the interval held its cruise for a negative time: a
// position jump of -102 in the seed's plan, reported as success.
TEST(InoperativeInterval, LastRampEndingWithinRoundingsOfAMovingTarget) {
    std::mt19937_64 rng(4227910);
    Tally tally;
    for (int k = 0; k < 200; ++k) {
        const Dof d = RampEndingAtTheTarget(rng, 4);
        SCOPED_TRACE(Describe(d));
        const Interval iv = Trees(d);
        EXPECT_EQ(iv.which, 0);
        EXPECT_EQ(iv.begin, iv.minTime);
        EXPECT_GT(iv.end, iv.begin);
        CheckAgainstReference(d, &tally);
    }
    EXPECT_EQ(tally.intervals, 200);
    EXPECT_EQ(tally.failures, 0);
}
