// The Step 1 trees never fail on a reachable target.
//
// The decisions of the trees and the root searches behind them must agree:
// a branch may only be taken where its search can find the root. With
// allowances in fixed position units (0.001, 0.0001) the trees took branches
// meant for boundary cases on small problems (small limits after
// conditioning, micro-moves) and near boundaries of ordinary ones; their
// searches, which accept only the root itself, then failed and the
// position generator reported its Step 1 error for plain moves.
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

using namespace TrajGenMath;

namespace {

const double Never = 1e100;

struct Problem {
    double p, v, a, J, A, V, PT, VT;
    int recovery;
};

struct Outcome {
    const char* failedIn = nullptr;  // tree that failed, or null
    Step1_Profile minTimeProfile = NoProfile;
    double minTime = 0.0;
    int which = 2;
    double begin = Never, end = Never;  // after the caller's clamping
};

// Tree 1A, then 1B1, 1B2 or 1B3, 1C when only a start was found, and the
// position generator's widening and clamping of the interval.
Outcome RunTrees(const Problem& q) {
    Outcome o;
    double variable = 0.0;
    if (TrajGenDecisionTree1A(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, q.recovery, &o.minTimeProfile, &o.minTime,
                              &variable)) {
        o.failedIn = "1A";
        return o;
    }
    const double margin = 1e-10;
    double begin = Never, end = Never;
    Step1_Profile intervalProfile = NoProfile;
    o.which = TrajGenDecisionTree1B1(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, q.recovery);
    if (o.which == 0 && TrajGenDecisionTree1B2(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, o.minTime, q.recovery,
                                               &intervalProfile, &begin)) {
        o.failedIn = "1B2";
        return o;
    }
    if (o.which == 1) {
        const int minTimeProfile = o.minTimeProfile;
        if (TrajGenDecisionTree1B3(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, minTimeProfile, q.recovery,
                                   &intervalProfile, &begin, &end)) {
            o.failedIn = "1B3";
            return o;
        }
    }
    if (begin != Never) {
        if (end == Never && TrajGenDecisionTree1C(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, o.minTimeProfile,
                                                  intervalProfile, q.recovery, &end)) {
            o.failedIn = "1C";
            return o;
        }
        end += margin;
        begin -= margin;
    } else {
        end = Never;
    }
    double minTime = o.minTime + margin;
    if (begin < minTime) begin = minTime;
    if (end < begin) {
        const double m = 0.5 * (begin + end);
        begin = m - margin;
        end = m + margin;
        if (minTime > begin) {
            begin = Never;
            end = Never;
        }
    }
    if (end < minTime) begin = end = Never;
    o.begin = begin;
    o.end = end;
    return o;
}

std::string Describe(const Problem& q, const Outcome& o) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "p=%.17g v=%.17g a=%.17g J=%.17g A=%.17g V=%.17g PT=%.17g VT=%.17g recovery %d; failed in %s, "
                  "1A profile %d time %.9g, 1B1 %d, interval [%.9g, %.9g]",
                  q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, q.recovery, o.failedIn ? o.failedIn : "-",
                  int(o.minTimeProfile), o.minTime, o.which, o.begin, o.end);
    return text;
}

// Position of the state after ramping its acceleration to zero, and the
// velocity it then has (plain double arithmetic, as a caller would have it).
void RampToZero(const Problem& q, double* PT, double* VT) {
    const double d = std::fabs(q.a) / q.J;
    const double j = (q.a > 0.0) ? -q.J : q.J;
    *PT = q.p + q.v * d + q.a * d * d / 2.0 + j * d * d * d / 6.0;
    *VT = q.v + q.a * d + j * d * d / 2.0;
}

}  // namespace

// States that ended in a Step 1 error, with what went wrong, and what the
// trees answer now. expect: 0 no interval (every later time is reachable),
// 1 the interval is left to the trees, 2 the minimum time is the bare ramp of
// the acceleration to zero (|a|/J), the state reaching its target by it.
TEST(Step1Reachable, ReproducersOfStep1Errors) {
    const double s = 10.361615;  // the position generator's conditioning factor of the first row
    const struct {
        const char* what;
        Problem q;
        int expect;
    } rows[] = {
        {"rest to rest, 2e-6 apart: 1B2 took the ramp-to-zero exit (0.001), 1C chose PosTrapNegTrap by a "
         "residual below 0.001 at an end; its search found no root",
         {-0.0016578086646904097 * s, 0, 0, 1, 0.0048867223334656488 * s, 0.00091107236797579607 * s,
          -0.0016575816158070709 * s, 0, 0},
         0},
        {"1B3 node 22: P[Z T+(VT)] 4.9e-5 short of PT counted as reaching it (margin 0.0001): NegLinPosTrap start "
         "without an end, 1C found none",
         {0, -1.7543066302321813, 0.65184786960264995, 2.9112487706687826, 1.1608174157185187, 2.3590352422303988,
          -1.3154726930012981, 0.98969188630530447, 0},
         0},
        {"the same with recovery variant 1",
         {0, -1.7543066302321813, 0.65184786960264995, 2.9112487706687826, 1.1608174157185187, 2.3590352422303988,
          -1.3154726930012981, 0.98969188630530447, 1},
         0},
        {"moving to rest: 1B2 node 67 chose PosTriNegTri by a residual of 5.8e-4 at an end",
         {-0.020211573245311368, -0.0010790839865543376, -0.0065865206491399824, 0.096591482979620752,
          0.04294190849157755, 0.005822239661474121, -0.021026349513801647, 0, 1},
         0},
        {"from rest to a slow target velocity just behind: 1B1 claimed an interval within its 0.0001 margin, 1B2 "
         "ran the NegLin searches with a = 0",
         {1.5950701331615731, 0, 0, 67.206714941717991, 0.8223542088697926, 2.4230446485568882, 1.5950695667489063,
          0.0013272196980509575, 1},
         0},
        {"1B3 within its margin of a boundary: NegLinPosTri start without an end, 1C found none",
         {0.18625398958249387, 0.0083725167693017195, -0.28623586613672281, 5.9231307555265271, 0.771409586162631,
          0.042017604849888368, 0.18625397421134127, -0.0060973606566539062, 1},
         1},
        {"1B2 node 15: the ramp to zero misses PT by 4e-5, taken as reaching it (0.001); 1C found no end",
         {0.016877124752814741, -0.0048679197957220213, 0.040518982651044089, 0.14390979126098877,
          0.035120680874167365, 0.013089573264517996, 0.016915748940033913, 0.0010150430092056373, 0},
         1},
        {"target reached by the bare ramp: PosTriNegTri's root sits where its first ramp vanishes, resolved only "
         "to the rounding of the vanishing second peak",
         {-13.473461189849933, 164.5389859272953, 1.2331860244314861, 2629.9850496628756, 96.050102682016927,
          210.51764703415543, -13.396309642682066, 164.53927504448458, 0},
         2},
        {"the same after a negative acceleration (mirrored)",
         {-0.068227592478542307, 0.14011143956922054, -0.1837897815957753, 0.73452499530417115,
          0.55531444271449282, 0.259915625072206, -0.037005060160279456, 0.11711788316544232, 0},
         2},
    };
    for (const auto& row : rows) {
        const Outcome o = RunTrees(row.q);
        SCOPED_TRACE(std::string(row.what) + "\n  " + Describe(row.q, o));
        EXPECT_EQ(o.failedIn, nullptr);
        if (row.expect == 0) {
            EXPECT_TRUE(o.begin == Never || o.end <= o.begin);
        }
        if (row.expect == 2) {
            const double ramp = std::fabs(row.q.a) / row.q.J;
            EXPECT_NEAR(o.minTime, ramp, 1e-7 * (1.0 + ramp));
        }
    }
}

// Seeded random states through all trees: rest to rest, moving to rest,
// moving to a moving target (inside the limits, and beyond them with both
// recovery variants), and targets reached by the bare ramp of the
// acceleration to zero (exactly, or missed by 1e-12 to 1e-3 of the unit);
// distances from 1e-9 to 4 units, units from 1e-3 to 1e3.
TEST(Step1Reachable, RandomStatesNeverFailAndRestingTargetsHaveNoInterval) {
    std::mt19937_64 rng(20250611);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int kinds = 7;
    int count[kinds] = {}, intervals = 0, failures = 0;
    for (int k = 0; k < 70000; ++k) {
        const double unit = std::pow(10.0, std::floor(U(-3.0, 4.0)));
        Problem q{};
        q.J = U(0.5, 100.0) * unit;
        q.A = U(0.3, 10.0) * unit;
        q.V = U(0.3, 3.0) * unit;
        q.recovery = int(rng() % 2);
        q.p = U(-3.0, 3.0) * unit;
        double distance = U(-4.0, 4.0);
        if (rng() % 3 == 0) distance = std::copysign(std::pow(10.0, U(-9.0, -2.0)), U(-1.0, 1.0));
        q.PT = q.p + distance * unit;
        const int kind = int(rng() % kinds);
        if (kind >= 1 && kind <= 3) {
            // Inside the limits: the velocity stays within V while a decays.
            q.v = U(-0.95, 0.95) * q.V;
            q.a = U(-0.95, 0.95) * q.A;
            if (std::fabs(q.v + std::copysign(q.a * q.a / (2.0 * q.J), q.a)) > 0.98 * q.V) q.a = 0.0;
            q.VT = (kind == 1) ? 0.0 : U(-1.0, 1.0) * q.V;
            if (kind == 3) q.v = q.a = 0.0;
        } else if (kind == 4) {
            q.v = U(-1.6, 1.6) * q.V;
            q.a = U(-1.6, 1.6) * q.A;
            q.VT = (rng() % 3 == 0) ? 0.0 : U(-1.0, 1.0) * q.V;
        } else if (kind >= 5) {
            q.v = U(-0.9, 0.9) * q.V;
            q.a = U(-0.9, 0.9) * q.A;
            RampToZero(q, &q.PT, &q.VT);
            if (std::fabs(q.VT) > q.V) continue;
            if (kind == 6) q.PT += U(-1.0, 1.0) * std::pow(10.0, U(-12.0, -3.0)) * unit;
        }
        ++count[kind];
        const Outcome o = RunTrees(q);
        if (o.failedIn != nullptr) {
            if (++failures <= 10) ADD_FAILURE() << "kind " << kind << ": " << Describe(q, o);
            continue;
        }
        if (q.VT == 0.0) {
            // Arrive, then stay: every time after the minimum is reachable,
            // no interval or one of zero width (it excludes no time).
            EXPECT_TRUE(o.begin == Never || o.end <= o.begin) << "kind " << kind << ": " << Describe(q, o);
        }
        if (o.begin != Never) {
            ++intervals;
            EXPECT_GE(o.begin, o.minTime) << Describe(q, o);
            EXPECT_LE(o.begin, o.end) << Describe(q, o);
            EXPECT_LT(o.end, Never) << Describe(q, o);
        }
        if (kind == 5) {
            // Nothing brings the acceleration to zero faster than the bare
            // ramp, and a moving target at the ramp's end is reached by it.
            const double ramp = std::fabs(q.a) / q.J;
            EXPECT_GE(o.minTime, ramp - 1e-7 * (1.0 + ramp)) << Describe(q, o);
            if (q.VT != 0.0) {
                EXPECT_NEAR(o.minTime, ramp, 1e-7 * (1.0 + ramp)) << Describe(q, o);
            }
        }
    }
    EXPECT_EQ(failures, 0);
    for (int kind = 0; kind < kinds; ++kind) EXPECT_GT(count[kind], 5000) << kind;
    EXPECT_GT(intervals, 1000);
}

// Where ValidSolutionDecision says that a shape has a solution, the root
// search of that shape finds it (either root choice).
TEST(Step1Reachable, ValidSolutionDecisionAgreesWithTheSearch) {
    struct Family {
        const char* name;
        Step1RootFunction P, DP, Texe;
        Step1LimitsFunction limits;
    };
    const Family families[] = {
        {"PosTrapNegTrap", P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
         Texe_Of_t12_Function_____PosTrapNegTrap, GetLimitsFor_t12_____PosTrapNegTrap},
        {"PosTrapNegTri", P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
         Texe_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri},
        {"PosTriNegTrap", P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
         Texe_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap},
        {"PosTriNegTri", P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri,
         Texe_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri},
        {"NegLinPosTri", P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri,
         Texe_Of_apeak1_Function_______NegLinPosTri, GetLimitsFor_apeak1_______NegLinPosTri},
        {"NegLinPosTrap", P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
         Texe_Of_apeak1_Function______NegLinPosTrap, GetLimitsFor_apeak1______NegLinPosTrap},
    };
    std::mt19937_64 rng(5);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int valid[6] = {};
    for (int k = 0; k < 20000; ++k) {
        const double unit = std::pow(10.0, std::floor(U(-3.0, 4.0)));
        const double J = U(0.5, 100.0) * unit, A = U(0.3, 10.0) * unit, V = U(0.3, 3.0) * unit;
        double a = U(0.0, 1.0) * A;
        const double v = U(-1.0, 1.0) * V;
        if (v + a * a / (2.0 * J) > V) a = 0.0;
        const double VT = U(-1.0, 1.0) * V, p = U(-3.0, 3.0) * unit;
        double distance = U(-4.0, 4.0);
        if (rng() % 3 == 0) distance = std::copysign(std::pow(10.0, U(-9.0, -2.0)), U(-1.0, 1.0));
        const double PT = p + distance * unit;
        for (int i = 0; i < 6; ++i) {
            const Family& f = families[i];
            if (!ValidSolutionDecision(f.P, f.DP, f.limits, a, A, v, V, VT, p, PT, J)) continue;
            ++valid[i];
            for (int choice = 0; choice < 2; ++choice) {
                bool failed = true;
                ProfileRed(f.P, f.DP, f.limits, f.Texe, p, PT, v, V, VT, a, A, J, choice == 1, 0, 0.0, &failed,
                           nullptr, 0);
                EXPECT_FALSE(failed) << f.name << " root choice " << choice << ": p=" << p << " v=" << v
                                     << " a=" << a << " J=" << J << " A=" << A << " V=" << V << " PT=" << PT
                                     << " VT=" << VT;
            }
        }
    }
    for (int i = 0; i < 6; ++i) EXPECT_GT(valid[i], 1000) << families[i].name;
}
