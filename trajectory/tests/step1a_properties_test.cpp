// Minimum-time tree: rest-to-rest closed forms of the four regimes, mirror
// symmetry, and continuity of the minimum time across every shape boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TrajGenStep1A.h"
#include "step1a_rebuild.h"

using namespace TrajGenMath;
using namespace step1test;

namespace {

// Rest-to-rest minimum time over distance D > 0, in long double.
// regime: 0 both limits reached, 1 only A, 2 only V, 3 neither.
LD RestToRest(LD D, LD J, LD A, LD V, int* regime) {
    if (V >= A * A / J) {
        if (D >= V * (V / A + A / J)) {
            *regime = 0;
            return D / V + V / A + A / J;
        }
        const LD vp = A * (-A / J + std::sqrt(A * A / (J * J) + 4 * D / A)) / 2;
        if (vp >= A * A / J) {
            *regime = 1;
            return 2 * (vp / A + A / J);
        }
    } else if (D >= 2 * V * std::sqrt(V / J)) {
        *regime = 2;
        return D / V + 2 * std::sqrt(V / J);
    }
    *regime = 3;
    return 4 * std::cbrt(D / (2 * J));
}

const Step1_Profile kRegimeShape[4] = {PosTrapZeroNegTrap, PosTrapNegTrap, PosTriZeroNegTri, PosTriNegTri};

}  // namespace

TEST(Step1AProperties, RestToRestMatchesClosedFormsInAllFourRegimes) {
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int seen[4] = {};
    for (int i = 0; i < 4000; ++i) {
        const double J = std::pow(10.0, -0.5 + 1.5 * u(rng));
        const double A = std::pow(10.0, -0.5 + 1.0 * u(rng));
        const double V = std::pow(10.0, -0.5 + 1.0 * u(rng));
        const double D = std::pow(10.0, -3.0 + 4.0 * u(rng));
        const double p = -5.0 + 10.0 * u(rng);
        int regime = -1;
        const LD expected = RestToRest(D, J, A, V, &regime);
        ++seen[regime];
        for (int sign = -1; sign <= 1; sign += 2) {
            const Problem pr{p, 0.0, 0.0, J, A, V, p + sign * D, 0.0, i % 2};
            const Outcome o = RunTree(pr);
            ASSERT_FALSE(o.failed) << Describe(pr);
            EXPECT_NEAR(o.time / (double)expected, 1.0, 1e-10) << "regime " << regime << " " << Describe(pr);
            // The shape is the regime's, mirrored for a negative distance.
            const int shape = kRegimeShape[regime] + (sign < 0 ? 8 : 0);
            // Exactly on a regime boundary both neighbouring shapes are right.
            const bool clearOfBoundary = std::fabs(o.time / (double)expected - 1.0) < 1e-12;
            if (clearOfBoundary && o.profile != shape) {
                const int other = o.profile;
                int r2 = -1;
                RestToRest(D * (1 + 1e-9), J, A, V, &r2);
                int r3 = -1;
                RestToRest(D * (1 - 1e-9), J, A, V, &r3);
                EXPECT_TRUE(r2 != regime || r3 != regime)
                    << "regime " << regime << " shape " << other << " " << Describe(pr);
            }
        }
    }
    for (int r = 0; r < 4; ++r) EXPECT_GT(seen[r], 100) << "regime " << r;
}

TEST(Step1AProperties, NegatedProblemHasTheSameMinimumTime) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 4000; ++i) {
        Problem pr{};
        pr.J = 0.3 + 10.0 * u(rng);
        pr.A = 0.2 + 4.0 * u(rng);
        pr.V = 0.2 + 4.0 * u(rng);
        const double range = (i % 2 == 0) ? 1.0 : 2.0;  // inside and outside the limits
        pr.p = -5.0 + 10.0 * u(rng);
        pr.PT = -5.0 + 10.0 * u(rng);
        pr.v = (2.0 * u(rng) - 1.0) * range * pr.V;
        pr.a = (2.0 * u(rng) - 1.0) * range * pr.A;
        pr.VT = (2.0 * u(rng) - 1.0) * pr.V;
        pr.recovery = (i / 2) % 2;
        Problem neg = pr;
        neg.p = -pr.p;
        neg.v = -pr.v;
        neg.a = -pr.a;
        neg.PT = -pr.PT;
        neg.VT = -pr.VT;
        const Outcome o1 = RunTree(pr);
        const Outcome o2 = RunTree(neg);
        ASSERT_FALSE(o1.failed || o2.failed) << Describe(pr);
        EXPECT_NEAR(o1.time, o2.time, 1e-9 * std::max(1.0, o1.time)) << Describe(pr);
    }
}

// Sweeps of the target position across the whole range: no point fails, and
// wherever the chosen shape changes the boundary is located by bisection.
// With the target at rest the reachable positions grow with the time (the
// DOF can wait at its target), so the minimum time is continuous there and
// must agree on both sides. With a moving target it may jump where an
// inoperative interval opens (the target is reachable before and after it,
// not inside), so only the absence of failures is required.
TEST(Step1AProperties, MinimumTimeIsContinuousAcrossShapeBoundaries) {
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int boundaries = 0;
    for (int i = 0; i < 400; ++i) {
        Problem pr{};
        pr.J = 0.3 + 10.0 * u(rng);
        pr.A = 0.2 + 4.0 * u(rng);
        pr.V = 0.2 + 4.0 * u(rng);
        const double range = (i % 3 == 0) ? 2.0 : 1.0;
        pr.p = 0.0;
        pr.v = (2.0 * u(rng) - 1.0) * range * pr.V;
        pr.a = (2.0 * u(rng) - 1.0) * range * pr.A;
        const bool atRest = (i % 4 != 3);
        pr.VT = atRest ? 0.0 : (2.0 * u(rng) - 1.0) * pr.V;
        pr.recovery = i % 2;
        const bool sweepVT = false;
        const double lo = sweepVT ? -pr.V : -10.0, hi = sweepVT ? pr.V : 10.0;
        auto at = [&](double x) {
            Problem q = pr;
            if (sweepVT) {
                q.VT = x;
                q.PT = 3.0 * (2.0 * ((i * 7919) % 100) / 100.0 - 1.0);
            } else {
                q.PT = x;
            }
            return q;
        };
        const int steps = 300;
        Outcome prev = RunTree(at(lo));
        ASSERT_FALSE(prev.failed) << Describe(at(lo));
        for (int k = 1; k <= steps; ++k) {
            const double x0 = lo + (hi - lo) * (k - 1) / steps;
            const double x1 = lo + (hi - lo) * k / steps;
            const Outcome cur = RunTree(at(x1));
            ASSERT_FALSE(cur.failed) << Describe(at(x1));
            if (cur.profile != prev.profile) {
                // Bisect to the boundary.
                double a = x0, b = x1;
                Outcome oa = prev, ob = cur;
                double coarseJump = -1.0;
                for (int n = 0; n < 80 && b - a > 1e-15 * std::max(1.0, std::fabs(a)); ++n) {
                    if (coarseJump < 0.0 && b - a < 1e-7 * (hi - lo)) coarseJump = std::fabs(oa.time - ob.time);
                    const double m = 0.5 * (a + b);
                    const Outcome om = RunTree(at(m));
                    ASSERT_FALSE(om.failed) << Describe(at(m));
                    if (om.profile == oa.profile) {
                        a = m;
                        oa = om;
                    } else {
                        b = m;
                        ob = om;
                    }
                }
                const double scale = std::max(1.0, std::max(oa.time, ob.time));
                if (atRest) {
                    // Where a phase appears under a square root the time has
                    // an infinite slope: then the gap must shrink with the
                    // bracket instead of being small at once.
                    const double jump = std::fabs(oa.time - ob.time);
                    EXPECT_TRUE(jump <= 1e-6 * scale || jump <= 0.1 * coarseJump)
                        << "shapes " << oa.profile << " -> " << ob.profile << " times " << oa.time << " "
                        << ob.time << " (gap " << coarseJump << " at a 1e6 times wider bracket) at "
                        << Describe(at(a));
                    ++boundaries;
                }
            }
            prev = cur;
        }
    }
    EXPECT_GT(boundaries, 100);
}

// Any motion within the limits bounds the minimum time from above. Here: a
// hold at an acceleration below the limit, then a ramp to zero with a jerk
// below the limit (what a DOF runs when it copies a phase-synchronized
// reference's last pulse, scaled down). From a state moving away from the
// target velocity such a target can lie between two roots of the pulse that
// first lowers the acceleration; the tree must not skip it.
TEST(Step1AProperties, NoSlowerThanAHoldBelowTheLimitsThenARamp) {
    std::mt19937_64 rng(517);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 4000; ++i) {
        Problem pr{};
        pr.J = 0.3 + 10.0 * u(rng);
        pr.A = 0.2 + 4.0 * u(rng);
        pr.V = 0.2 + 4.0 * u(rng);
        pr.recovery = i % 2;
        const double sign = (i % 4 < 2) ? 1.0 : -1.0;
        const double a = (0.5 + 0.5 * u(rng)) * pr.A;
        const double jerk = (0.5 + 0.5 * u(rng)) * pr.J;
        const double hold = 0.5 * u(rng) * pr.A / pr.J;
        const double gain = a * hold + a * a / (2.0 * jerk);
        if (gain >= 2.0 * pr.V) {
            continue;
        }
        const double v = -pr.V + (2.0 * pr.V - gain) * u(rng);
        // Hold, then ramp down (exact polynomials).
        const double th = a / jerk;
        const double p1 = v * hold + 0.5 * a * hold * hold;
        const double v1 = v + a * hold;
        const double p2 = p1 + v1 * th + 0.5 * a * th * th - jerk * th * th * th / 6.0;
        pr.p = -2.0 + 4.0 * u(rng);
        pr.v = sign * v;
        pr.a = sign * a;
        pr.PT = pr.p + sign * p2;
        pr.VT = sign * (v1 + a * th - 0.5 * jerk * th * th);
        const Outcome o = RunTree(pr);
        ASSERT_FALSE(o.failed) << Describe(pr);
        EXPECT_LE(o.time, (hold + th) * (1.0 + 1e-9) + 1e-12) << Describe(pr);
    }
}

// A synchronized plan may cruise for a few nanoseconds between its last two
// pulses. From a state on the ramp before that cruise, the fastest change of
// the velocity to the target velocity (the pulse straight from the state,
// without the cruise) misses the target by the cruise's distance, far above
// roundings: no motion reaches the target in the pulse's time.
TEST(Step1AProperties, APulseThatMissesByACruiseOfNanosecondsIsNotTheMinimumTime) {
    std::mt19937_64 rng(2607);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        Problem pr{};
        pr.J = 0.3 + 10.0 * u(rng);
        pr.A = 0.2 + 4.0 * u(rng);
        pr.V = 0.2 + 4.0 * u(rng);
        pr.recovery = i % 2;
        const double a = u(rng) * pr.A;
        const double peak = (0.2 + 0.8 * u(rng)) * pr.V;  // the velocity after the ramp, cruised
        const double v = peak - a * a / (2.0 * pr.J);
        const double VT = -pr.V + (peak + pr.V) * u(rng);
        const double cruise = std::pow(10.0, -8.0 + 2.0 * u(rng));
        if (v < -pr.V) {
            continue;
        }
        // Ramp to zero, cruise, then the fastest pulse down to VT.
        const double tr = a / pr.J;
        const double pr1 = v * tr + 0.5 * a * tr * tr - pr.J * tr * tr * tr / 6.0;
        const double dv = peak - VT;
        const double tp = (dv <= pr.A * pr.A / pr.J) ? 2.0 * std::sqrt(dv / pr.J) : pr.A / pr.J + dv / pr.A;
        pr.p = -2.0 + 4.0 * u(rng);
        pr.v = v;
        pr.a = a;
        pr.VT = VT;
        pr.PT = pr.p + pr1 + peak * cruise + 0.5 * (peak + VT) * tp;  // the pulse is symmetric
        // The pulse straight from the state: down to -n (or -A) and back to zero.
        const double n = std::sqrt((a * a + 2.0 * pr.J * (v - VT)) / 2.0);
        const double pulse = (n <= pr.A) ? (a + 2.0 * n) / pr.J
                                         : (a + 2.0 * pr.A) / pr.J + (dv - pr.A * pr.A / pr.J) / pr.A;
        const Outcome o = RunTree(pr);
        ASSERT_FALSE(o.failed) << Describe(pr);
        EXPECT_GT(o.time - pulse, 1e-10 * std::max(1.0, o.time)) << "cruise " << cruise << " " << Describe(pr);
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}
