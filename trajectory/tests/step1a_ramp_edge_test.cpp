// Minimum-time tree: a target that the bare ramp of the acceleration to zero
// reaches (a re-plan in the last phase of a motion, or a DOF already riding
// on a moving target) takes exactly that ramp.
//
// The tree's position tests compare exactly. At the ramp's end the tests of
// the first pulse's direction compare equal positions, so rounding (or, at
// equality, the <= of the table) may send the state to the side where the
// target counts as just missed: with a target velocity against that side
// the motion must turn, and the tree chose a profile several times longer
// (PosTrapNegTri 2.1 s where the ramp takes 0.5 s below). The minimum time
// jumped between neighbouring doubles of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "TrajGenStep1A.h"
#include "step1a_rebuild.h"

using namespace TrajGenMath;
using namespace step1test;

namespace {

double Ulps(double x, int n) {
    for (int i = 0; i < std::abs(n); ++i) x = std::nextafter(x, n > 0 ? 1e300 : -1e300);
    return x;
}

// The rebuilt motion (recovery, then the chosen shape with its solved
// variable, integrated independently) ends in the target state. A vanishing
// pulse is resolved to the rounding of a velocity difference: its position
// error is about W sqrt(eps W / J), W = |v| + |VT| + V.
::testing::AssertionResult EndsOnTarget(const Problem& pr, const Outcome& o) {
    if (o.failed) return ::testing::AssertionFailure() << "tree failed";
    Builder b(pr);
    if (!b.Build(pr, o.profile, o.solved)) return ::testing::AssertionFailure() << "no profile " << o.profile;
    const LD W = std::fabs(pr.v) + std::fabs(pr.VT) + pr.V;
    const LD posTol = 1e-8 * (std::fabs(pr.p) + std::fabs(pr.PT) + W * (o.time + std::sqrt(W / pr.J)));
    const LD dp = b.out.end.p - pr.PT, dv = b.out.end.v - pr.VT, da = b.out.end.a;
    if (std::fabs(dp) <= posTol && std::fabs(dv) <= 1e-8 * W && std::fabs(da) <= 1e-8 * pr.A) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "profile " << o.profile << " solved " << o.solved << ": dp " << (double)dp
                                         << " dv " << (double)dv << " da " << (double)da;
}

}  // namespace

// Dyadic states whose ramp ends exactly (J = 6, a = 3: 0.5 s; a = 0: the
// state already moves on its target; a = 6 > A = 4, v = -4.5 < -V: beyond
// both limits, recovery and ramp together take 1 s), mirrored, both recovery
// variants, the target exact and a few doubles short or past it.
TEST(Step1ARampToZero, TargetAtTheRampsEndTakesTheRamp) {
    const struct {
        const char* what;
        Problem pr;
        double ramp;
    } rows[] = {
        {"VT against the first pulse (was PosTrapNegTri 2.10 s)", {1.0, -2.0, 3.0, 6.0, 4.0, 3.0, 0.25, -1.25, 0}, 0.5},
        {"mirrored", {-1.0, 2.0, -3.0, 6.0, 4.0, 3.0, -0.25, 1.25, 0}, 0.5},
        {"on a moving target (was NegTriPosTri 2.58 s one double behind)", {0.5, 1.25, 0.0, 6.0, 4.0, 3.0, 0.5, 1.25, 0},
         0.0},
        {"on a moving target, backwards (was 2.58 s one double ahead)", {0.5, -1.25, 0.0, 6.0, 4.0, 3.0, 0.5, -1.25, 0},
         0.0},
        {"beyond A and -V", {1.0, -4.5, 6.0, 6.0, 4.0, 3.0, -1.5, -1.5, 0}, 1.0},
        {"beyond A and -V, mirrored", {-1.0, 4.5, -6.0, 6.0, 4.0, 3.0, 1.5, 1.5, 0}, 1.0},
    };
    for (const auto& row : rows) {
        for (int recovery = 0; recovery < 2; ++recovery) {
            for (int ulps = -3; ulps <= 3; ++ulps) {
                Problem pr = row.pr;
                pr.recovery = recovery;
                pr.PT = Ulps(pr.PT, ulps);
                const Outcome o = RunTree(pr);
                SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(ulps) + " ulps: " + Describe(pr));
                ASSERT_FALSE(o.failed);
                EXPECT_NEAR(o.time, row.ramp, 1e-12);
                EXPECT_TRUE(EndsOnTarget(pr, o));
            }
        }
    }
}

// The rule is the precision of the searches, not a wider catch: a target
// missed by 1e-6 still gets its own profile. Ahead in the direction of the
// target velocity a small extension of the ramp reaches it; behind it the
// motion has to turn and takes far longer (the inoperative interval that
// follows the ramp).
TEST(Step1ARampToZero, ClearMissesKeepTheirOwnProfiles) {
    for (int recovery = 0; recovery < 2; ++recovery) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // Ramp from (1, -2, 3) ends at (0.25, -1.25); mirrored for sign -1.
            Problem pr{sign * 1.0, sign * -2.0, sign * 3.0, 6.0, 4.0, 3.0, sign * 0.25, sign * -1.25, recovery};
            const double ramp = 0.5;
            Problem ahead = pr, behind = pr;
            ahead.PT -= sign * 1e-6;  // further along -1.25
            behind.PT += sign * 1e-6;
            const Outcome oa = RunTree(ahead), ob = RunTree(behind);
            ASSERT_FALSE(oa.failed || ob.failed) << Describe(pr);
            EXPECT_GT(oa.time, ramp) << Describe(ahead);
            EXPECT_LT(oa.time, ramp + 1e-5) << Describe(ahead);
            EXPECT_GT(ob.time, 2.0 * ramp) << Describe(behind);
            EXPECT_TRUE(EndsOnTarget(ahead, oa)) << Describe(ahead);
            EXPECT_TRUE(EndsOnTarget(behind, ob)) << Describe(behind);
        }
    }
}

// Seeded random states whose ramp to zero ends on the target (computed in
// long double, then rounded): inside the limits and beyond the acceleration
// limit, both signs of the acceleration, both recovery variants, units from
// 1e-3 to 1e3. Just short of, exactly at and just past the ramp's end (a few
// doubles of the target position and velocity, and 1e-12 of the position
// scale) the minimum time is the ramp's |a|/J and the rebuilt profile ends
// on the target. Before, about half of these states got a profile that
// turns, many times longer.
TEST(Step1ARampToZero, MinimumTimeIsContinuousAcrossTheRampsEnd) {
    std::mt19937_64 rng(77001);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int states = 0, longer = 0;
    for (int k = 0; k < 3000; ++k) {
        const double unit = std::pow(10.0, std::floor(U(-3.0, 4.0)));
        Problem pr{};
        pr.J = U(0.5, 100.0) * unit;
        pr.A = U(0.3, 10.0) * unit;
        pr.V = U(0.3, 3.0) * unit;
        pr.recovery = k % 2;
        pr.p = U(-3.0, 3.0) * unit;
        pr.v = U(-0.9, 0.9) * pr.V;
        pr.a = (k % 5 == 4 ? U(1.0, 1.5) : U(0.0, 0.95)) * pr.A * (k % 4 < 2 ? 1.0 : -1.0);
        const LD d = std::fabs((LD)pr.a) / pr.J, j = pr.a > 0 ? -(LD)pr.J : (LD)pr.J;
        const LD vEnd = pr.v + pr.a * d + j * d * d / 2;
        if (std::fabs(vEnd) > 0.95 * pr.V) continue;
        const double PT = (double)(pr.p + pr.v * d + pr.a * d * d / 2 + j * d * d * d / 6);
        const double VT = (double)vEnd;
        const double ramp = (double)d;
        const double W = std::fabs(pr.v) + std::fabs(VT) + pr.V;
        const double scale = std::fabs(pr.p) + std::fabs(PT) + W * ramp;
        const double offsets[] = {-1e-12 * scale, 0.0, 1e-12 * scale};
        ++states;
        for (const double offset : offsets) {
            for (int pu = -3; pu <= 3; pu += 3) {
                for (int vu = -3; vu <= 3; vu += 3) {
                    Problem q = pr;
                    q.PT = Ulps(PT + offset, pu);
                    q.VT = Ulps(VT, vu);
                    const Outcome o = RunTree(q);
                    ASSERT_FALSE(o.failed) << Describe(q);
                    const bool near = std::fabs(o.time - ramp) <= 1e-9 * (ramp + std::sqrt(W / pr.J));
                    if (!near && ++longer <= 10) {
                        ADD_FAILURE() << "time " << o.time << " profile " << o.profile << ", ramp " << ramp << ": "
                                      << Describe(q);
                    }
                    EXPECT_TRUE(EndsOnTarget(q, o)) << Describe(q);
                }
            }
        }
    }
    EXPECT_EQ(longer, 0);
    EXPECT_GT(states, 2000);
}
