// Inoperative time intervals (trees 1B1, 1B2, 1B3, 1C) against an independent
// feasibility reference, plus the edge cases of the trees.
//
// The reference (step1bc_gap_table.inc, made by step1bc_gapref.py) knows
// nothing of the library: for a time T it asks a linear program over
// piecewise-constant jerk on a fine grid for the least and the greatest final
// position reachable at exactly T with the target velocity and zero
// acceleration; T is feasible when the target lies between them. Per case it
// lists the feasible times as [b0, b1] u [b2, b3] u ..., the last bound 1e100.
#include "AllocCounter.h"
#include "JerkIntegrator.h"
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace TrajGenMath;

namespace {

const double Never = 1e100;

struct ReferenceCase {
    double p, v, a, J, A, V, PT, VT;
    int boundCount;
    double bounds[8];
};

const ReferenceCase Reference[] = {
#include "step1bc_gap_table.inc"
};

struct Problem {
    double p, v, a, J, A, V, PT, VT;
};

struct Interval {
    bool failed = false;
    double minTime = 0.0;
    Step1_Profile minTimeProfile = NoProfile;
    Step1_Profile intervalProfile = NoProfile;
    int which = 2;
    double start = Never;  // after the caller's clamping; Never: none
    double end = Never;
};

// What the position generator's Step 1 does with the trees for one DOF:
// tree 1A, then 1B1, 1B2 or 1B3, then 1C when only a start was found, then
// the interval is clamped to the minimum time (without the 1e-10 widening).
Interval ComputeInterval(const Problem& q, const int& recovery) {
    Interval r;
    double variable = 0.0;
    r.failed = TrajGenDecisionTree1A(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, recovery, &r.minTimeProfile,
                                     &r.minTime, &variable);
    if (r.failed) return r;
    double start = Never, end = Never;
    r.which = TrajGenDecisionTree1B1(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, recovery);
    if (r.which == 0) {
        r.failed = TrajGenDecisionTree1B2(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, r.minTime, recovery,
                                          &r.intervalProfile, &start);
    } else if (r.which == 1) {
        const int minTimeProfile = r.minTimeProfile;
        r.failed = TrajGenDecisionTree1B3(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, minTimeProfile, recovery,
                                          &r.intervalProfile, &start, &end);
    }
    if (r.failed || start == Never) return r;
    if (end == Never) {
        r.failed = TrajGenDecisionTree1C(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, r.minTimeProfile,
                                         r.intervalProfile, recovery, &end);
        if (r.failed) return r;
    }
    start = std::max(start, r.minTime);
    if (end <= start) return r;  // collapses: no interval
    r.start = start;
    r.end = end;
    return r;
}

double TimeTolerance(const double& T) { return 2e-3 * (1.0 + T); }

std::string Describe(const ReferenceCase& c, const Interval& r) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "state (%.17g, %.17g, %.17g) J %.17g A %.17g V %.17g target (%.17g, %.17g); 1A profile %d "
                  "time %.6f; 1B1 %d, interval profile %d [%.6f, %.6g]",
                  c.p, c.v, c.a, c.J, c.A, c.V, c.PT, c.VT, int(r.minTimeProfile), r.minTime, r.which,
                  int(r.intervalProfile), r.start, r.end);
    return text;
}

}  // namespace

// The trees' gap agrees with the reference: the minimum time is the first
// feasible time, and the interval is the reference's gap (or there is none),
// in every case. Containment alone would let an interval that is too wide
// pass (a later synchronization time than needed).
TEST(Step1bcInterval, AgreesWithIndependentFeasibility) {
    int gaps = 0;
    for (const ReferenceCase& c : Reference) {
        const Problem q{c.p, c.v, c.a, c.J, c.A, c.V, c.PT, c.VT};
        for (int recovery = 0; recovery < 2; ++recovery) {
            const Interval r = ComputeInterval(q, recovery);
            SCOPED_TRACE(Describe(c, r));
            ASSERT_FALSE(r.failed);
            ASSERT_GE(c.boundCount, 2);
            ASSERT_EQ(c.boundCount % 2, 0);
            EXPECT_NEAR(r.minTime, c.bounds[0], TimeTolerance(c.bounds[0]));

            // Safety: every reference gap lies inside the trees' interval.
            for (int k = 1; k + 1 < c.boundCount; k += 2) {
                const double g1 = c.bounds[k], g2 = c.bounds[k + 1];
                ASSERT_NE(r.start, Never) << "gap [" << g1 << ", " << g2 << "] missed";
                EXPECT_LE(r.start, g1 + TimeTolerance(g1));
                EXPECT_GE(r.end, g2 - TimeTolerance(g2));
            }

            // Agreement: same gap, or none on both sides.
            if (c.boundCount == 4) {
                ++gaps;
                EXPECT_NEAR(r.start, c.bounds[1], TimeTolerance(c.bounds[1]));
                EXPECT_NEAR(r.end, c.bounds[2], TimeTolerance(c.bounds[2]));
            } else {
                EXPECT_EQ(r.start, Never);
            }
        }
    }
    // The reference is meant to exercise plenty of gaps.
    EXPECT_GT(gaps, 20);
    RecordProperty("gaps", gaps);
}

// Tree 1B1 hands the interval to tree 1B3 whenever the velocity reached by
// ramping the acceleration to zero and the target velocity differ in sign.
TEST(Step1bcInterval, OppositeVelocitiesGoToTree1B3) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0;
    for (int k = 0; k < 5000; ++k) {
        const double J = 0.5 + 4.5 * unit(rng), A = 0.3 + 2.7 * unit(rng), V = 0.3 + 2.7 * unit(rng);
        const double a = A * (2.0 * unit(rng) - 1.0);
        const double room = V - a * a / (2.0 * J);
        const double vz = room * (2.0 * unit(rng) - 1.0);  // velocity after the ramp to zero
        const double v = vz - a * std::fabs(a) / (2.0 * J);
        if (room <= 0.0 || std::fabs(v) > V) continue;  // inside the limits only
        const double VT = V * (2.0 * unit(rng) - 1.0);
        const double p = 2.0 * unit(rng) - 1.0, PT = p + 4.0 * (2.0 * unit(rng) - 1.0);
        const int r = TrajGenDecisionTree1B1(p, v, a, J, A, V, PT, VT, 0);
        if ((vz >= 0.0) != (VT >= 0.0)) {
            ++checked;
            EXPECT_EQ(r, 1) << v << " " << a << " " << VT;
        } else {
            EXPECT_NE(r, 1) << v << " " << a << " " << VT;
        }
    }
    EXPECT_GT(checked, 1000);
}

// A state that reaches target velocity and position by ramping its
// acceleration to zero: tree 1B2 starts the interval when that ramp ends,
// tree 1B3 returns start t (0 here) and no end.
TEST(Step1bcInterval, RampToZeroReachesTheTarget) {
    struct Row {
        double v, a, J, A, V;
    };
    const Row rows[] = {{0.4, 0.8, 2.0, 1.0, 2.0}, {-0.9, 0.5, 1.0, 1.0, 1.5}, {1.2, -0.6, 3.0, 2.0, 2.0}};
    for (const Row& w : rows) {
        const double p = 0.3;
        testref::State s{p, w.v, w.a};
        const long double d = std::fabs(w.a) / w.J;
        const testref::State z = testref::integrate(s, w.a > 0 ? -w.J : w.J, d);
        const double PT = static_cast<double>(z.p), VT = static_cast<double>(z.v);
        Step1_Profile profile = NoProfile;
        double start = 0.0, end = 0.0;
        EXPECT_FALSE(TrajGenDecisionTree1B2(p, w.v, w.a, w.J, w.A, w.V, PT, VT, 1.0, 0, &profile, &start));
        EXPECT_NEAR(start, std::fabs(w.a) / w.J, 1e-12);
        EXPECT_FALSE(TrajGenDecisionTree1B3(p, w.v, w.a, w.J, w.A, w.V, PT, VT, PosTriNegTri, 0, &profile, &start,
                                            &end));
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(end, Never);
    }
}

// Tree 1B3 leaves start and end at 1e100 where it finds no interval: the
// velocities point the same way, or the minimum-time profile is not one that
// ends with a triangle.
TEST(Step1bcInterval, Tree1B3WithoutIntervalLeavesBothAtNever) {
    struct Row {
        double v, a, VT, PT;
        int minTimeProfile;
    };
    const Row rows[] = {
        {0.5, 0.2, 0.8, 3.0, PosTriNegTri},     // velocities of one sign
        {-0.8, 0.1, 0.6, 1.0, PosTrapNegTrap},  // profile without a final triangle
        {-0.8, 0.1, 0.6, 1.0, NegTriPosTri},
    };
    for (const Row& w : rows) {
        Step1_Profile profile = NoProfile;
        double start = 0.0, end = 0.0;
        EXPECT_FALSE(TrajGenDecisionTree1B3(0.0, w.v, w.a, 2.0, 1.0, 1.5, w.PT, w.VT, w.minTimeProfile, 0, &profile,
                                            &start, &end));
        EXPECT_EQ(start, Never);
        EXPECT_EQ(end, Never);
    }
}

// Exits of tree 1B2 that choose no profile mean that slower profiles reach
// the target at every later time: no interval. Read literally (start := t =
// 0) the caller would go on to tree 1C, whose search has nothing to find and
// fails: a Step 1 error for a plain move from rest to a moving target.
TEST(Step1bcInterval, Tree1B2ExitWithoutProfileMeansNoInterval) {
    struct Row {
        double v, VT, PT;
    };
    const Row rows[] = {{0.0, 1.0, 10.0}, {1.0, 1.0, 2.0}};
    for (const Row& w : rows) {
        const double J = 50.0, A = 1.0, V = 2.0, p = 0.0, a = 0.0;
        Step1_Profile minProfile = NoProfile;
        double minTime = 0.0, variable = 0.0;
        ASSERT_FALSE(TrajGenDecisionTree1A(p, w.v, a, J, A, V, w.PT, w.VT, 0, &minProfile, &minTime, &variable));
        ASSERT_EQ(TrajGenDecisionTree1B1(p, w.v, a, J, A, V, w.PT, w.VT, 0), 0);
        Step1_Profile profile = PosTrapNegTrap;
        double start = 0.0;
        EXPECT_FALSE(TrajGenDecisionTree1B2(p, w.v, a, J, A, V, w.PT, w.VT, minTime, 0, &profile, &start));
        EXPECT_EQ(start, Never);
        EXPECT_EQ(profile, NoProfile);
        double end = 0.0;
        EXPECT_TRUE(TrajGenDecisionTree1C(p, w.v, a, J, A, V, w.PT, w.VT, minProfile, NoProfile, 0, &end));
    }
}

// The textbook gap: cruising at the target velocity just short of the
// target. Dipping the velocity and coming back covers too much distance for a
// range of times, and that range is the interval.
TEST(Step1bcInterval, CruiseShortOfTheTarget) {
    // v = VT = 1, A = 1, d = 0.5: with unbounded jerk the dip to velocity u
    // over time T covers T - T^2/4 (T <= 2) or less; the gap is
    // (2 - sqrt(2), 2 + sqrt(2)). A stiff jerk shifts both ends by about A/J.
    const Interval r = ComputeInterval({0.0, 1.0, 0.0, 1000.0, 1.0, 2.0, 0.5, 1.0}, 0);
    ASSERT_FALSE(r.failed);
    EXPECT_NEAR(r.start, 2.0 - std::sqrt(2.0), 5e-3);
    EXPECT_NEAR(r.end, 2.0 + std::sqrt(2.0), 5e-3);
}

// A state braking its acceleration just short of a faster target: the
// NegLinPosTrap family (ramp the acceleration down to apeak1, then up to A and
// back to zero) reaches the target at its minimum time, ends short of it for a
// little longer, overshoots over the gap and ends short again after it. The
// residual has three roots; the gap starts at the middle one, not at the
// minimum time (an interval starting at the minimum time has no end, and tree
// 1C then fails).
TEST(Step1bcInterval, GapAfterAWindowBehindTheMinimumTime) {
    const Problem q{2.9230819656115901, -0.13382961560853995, 4.5597051392380115, 88.074681329306301,
                    5.4964635729011224, 1.796297754719113,    2.9517879566392882, 0.44638037348635562};
    // The family's profile that lasts T, integrated independently.
    auto ShortOfTarget = [&](const long double T, long double* reached) {
        auto Profile = [&](const long double x, long double* time) {
            const long double J = q.J, A = q.A;
            testref::State s{q.p, q.v, q.a};
            s = testref::integrate(s, -J, (q.a - x) / J);
            s = testref::integrate(s, J, (A - x) / J);
            const long double hold = (q.VT - s.v - A * A / (2 * J)) / A;
            s = testref::integrate(s, 0, hold);
            s = testref::integrate(s, -J, A / J);
            *time = (q.a - x) / J + (A - x) / J + hold + A / J;
            return s;
        };
        long double lo = 0, hi = q.a, time = 0;  // the time falls as apeak1 grows
        for (int k = 0; k < 200; ++k) {
            const long double m = (lo + hi) / 2;
            Profile(m, &time);
            (time > T ? lo : hi) = m;
        }
        const testref::State s = Profile(lo, &time);
        *reached = s.p;
        return std::fabs(static_cast<double>(s.v) - q.VT) < 1e-12 && std::fabs(static_cast<double>(s.a)) < 1e-12 &&
               s.p < q.PT;
    };
    for (int recovery = 0; recovery < 2; ++recovery) {
        const Interval r = ComputeInterval(q, recovery);
        ASSERT_FALSE(r.failed);
        ASSERT_NE(r.start, Never);
        // Between the minimum time and the gap the family ends short of the
        // target and the minimum-time profile, run on at VT > 0, beyond it:
        // some profile ends on it, so those times are feasible.
        long double reached = 0;
        EXPECT_GT(r.start, r.minTime + 1e-3);
        EXPECT_TRUE(ShortOfTarget(0.5L * (r.minTime + r.start), &reached)) << static_cast<double>(reached);
        EXPECT_TRUE(ShortOfTarget(r.start - 1e-6L, &reached)) << static_cast<double>(reached);
        EXPECT_FALSE(ShortOfTarget(r.start + 1e-6L, &reached)) << static_cast<double>(reached);
        // The end as the linear-program reference of step1bc_gapref.py finds
        // it (it cannot resolve the window of 1e-5 below the target).
        EXPECT_NEAR(r.end, 0.19701785900613994, TimeTolerance(0.197));
    }
}

// The trees allocate nothing and always come back with an answer.
TEST(Step1bcInterval, NoAllocation) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Problem problems[200];
    for (Problem& q : problems) {
        q.J = 0.5 + 4.5 * unit(rng);
        q.A = 0.3 + 2.7 * unit(rng);
        q.V = 0.3 + 2.7 * unit(rng);
        q.a = 2.0 * q.A * (2.0 * unit(rng) - 1.0);  // also beyond the limits
        q.v = 1.5 * q.V * (2.0 * unit(rng) - 1.0);
        q.p = unit(rng);
        q.PT = q.p + 3.0 * (2.0 * unit(rng) - 1.0);
        q.VT = q.V * (2.0 * unit(rng) - 1.0);
    }
    alloc_counter::Scope scope;
    double sum = 0.0;
    for (const Problem& q : problems) {
        for (int recovery = 0; recovery < 2; ++recovery) {
            const Interval r = ComputeInterval(q, recovery);
            sum += r.start == Never ? 0.0 : r.start;
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// A target at rest has no inoperative interval (the position generator leaves
// the interval trees out for such targets): over random states, at the limits
// and beyond them, at three scales and with both recovery variants, the trees
// find none.
TEST(Step1bcInterval, TargetAtRestHasNoInterval) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 30000; ++k) {
        const double s = (k % 3 == 0) ? 1.0 : (k % 3 == 1) ? 1e-3 : 1e5;
        double V = 1.0 + 2.0 * (u(rng) + 1.0), A = 2.0 + 4.0 * (u(rng) + 1.0), J = 10.0 + 40.0 * (u(rng) + 1.0);
        double p = 3.0 * u(rng), PT = 3.0 * u(rng), v = 1.3 * V * u(rng), a = 1.3 * A * u(rng);
        switch (k % 5) {
            case 1: a = (u(rng) < 0.0) ? -A : A; break;
            case 2: v = (u(rng) < 0.0) ? -V : V; break;
            case 3:
                a = (u(rng) < 0.0) ? -A : A;
                v = (a > 0.0 ? 1.0 : -1.0) * (V - A * A / (2.0 * J));
                break;
            case 4: PT = p + 1e-6 * u(rng); break;
            default: break;
        }
        p *= s; PT *= s; v *= s; a *= s; V *= s; A *= s; J *= s;
        const double VT = 0.0;
        for (int flag = 0; flag <= 1; ++flag) {
            Step1_Profile profile = NoProfile;
            double minTime = 0.0, variable = 0.0;
            ASSERT_FALSE(TrajGenDecisionTree1A(p, v, a, J, A, V, PT, VT, flag, &profile, &minTime, &variable));
            const int which = TrajGenDecisionTree1B1(p, v, a, J, A, V, PT, VT, flag);
            double begin = Never, end = Never;
            Step1_Profile intervalProfile = NoProfile;
            bool failed = false;
            if (which == 0) {
                failed = TrajGenDecisionTree1B2(p, v, a, J, A, V, PT, VT, minTime, flag, &intervalProfile, &begin);
            } else if (which == 1) {
                failed = TrajGenDecisionTree1B3(p, v, a, J, A, V, PT, VT, profile, flag, &intervalProfile, &begin, &end);
            }
            if (!failed && begin != Never && end == Never) {
                failed = TrajGenDecisionTree1C(p, v, a, J, A, V, PT, VT, profile, intervalProfile, flag, &end);
            }
            ASSERT_FALSE(failed) << "k " << k << " flag " << flag;
            ASSERT_EQ(begin, Never) << "k " << k << " flag " << flag << " interval [" << begin << ", " << end << "]";
        }
    }
}

namespace {

// One DOF's Step 1 as the position generator runs it (tree 1A, then the
// interval trees from the recovered state), with the DOF's kept searches (the
// NegLin roots, the extremum shared by tree 1B2's narrowing and tree 1C) or
// without.
struct Step1Run {
    bool failed = false;
    Step1_Profile profile = NoProfile, intervalProfile = NoProfile;
    double minTime = 0.0, variable = 0.0, begin = Never, end = Never;
    int which = 2;
};
Step1Run RunStep1(const Problem& q, const int& recovery, Step1NegLinSearches* kept) {
    Step1Run r;
    r.failed = TrajGenDecisionTree1A(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, recovery, &r.profile, &r.minTime,
                                     &r.variable, kept);
    if (r.failed) return r;
    const Step1Recovered state = RecoverForIntervalTrees(q.p, q.v, q.a, q.J, q.A, q.V, q.PT, q.VT, recovery);
    r.which = TrajGenDecisionTree1B1(state, q.J, q.A, q.V);
    if (r.which == 0) {
        r.failed = TrajGenDecisionTree1B2(state, q.J, q.A, q.V, r.minTime, &r.intervalProfile, &r.begin, kept);
    } else if (r.which == 1) {
        r.failed = TrajGenDecisionTree1B3(state, q.J, q.A, q.V, r.profile, &r.intervalProfile, &r.begin, &r.end,
                                          kept);
    }
    if (!r.failed && r.begin != Never && r.end == Never) {
        r.failed = TrajGenDecisionTree1C(state, q.J, q.A, q.V, r.profile, r.intervalProfile, &r.end, kept);
    }
    return r;
}
std::uint64_t Bits(const double& x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

// The searches kept for a DOF (one set for all problems, as a DOF keeps it
// from call to call) change no result of its trees, to the bit: over
// random states with target velocities, at the limits and beyond them, at
// three scales and with both recovery variants.
TEST(Step1bcInterval, KeptNegLinSearchesChangeNothing) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Step1NegLinSearches kept{};
    for (int k = 0; k < 20000; ++k) {
        const double s = (k % 3 == 0) ? 1.0 : (k % 3 == 1) ? 1e-3 : 1e5;
        const double V = 1.0 + (u(rng) + 1.0), A = 1.0 + 2.0 * (u(rng) + 1.0), J = 5.0 + 20.0 * (u(rng) + 1.0);
        double p = 2.0 * u(rng), PT = 2.0 * u(rng), v = 1.2 * V * u(rng), a = 1.2 * A * u(rng);
        double VT = V * u(rng);
        switch (k % 4) {
            case 1: VT = -std::copysign(VT, v); break;  // away from the target velocity
            case 2: a = (u(rng) < 0.0) ? -A : A; break;
            case 3: PT = p + 0.05 * u(rng); break;
            default: break;
        }
        const Problem q{s * p, s * v, s * a, s * J, s * A, s * V, s * PT, s * VT};
        for (int recovery = 0; recovery <= 1; ++recovery) {
            const Step1Run plain = RunStep1(q, recovery, nullptr);
            const Step1Run shared = RunStep1(q, recovery, &kept);
            const bool same = plain.failed == shared.failed && plain.profile == shared.profile &&
                              plain.intervalProfile == shared.intervalProfile && plain.which == shared.which &&
                              Bits(plain.minTime) == Bits(shared.minTime) &&
                              Bits(plain.variable) == Bits(shared.variable) &&
                              Bits(plain.begin) == Bits(shared.begin) && Bits(plain.end) == Bits(shared.end);
            ASSERT_TRUE(same) << "k " << k << " recovery " << recovery << ": minimum time " << plain.minTime
                              << " / " << shared.minTime << ", interval [" << plain.begin << ", " << plain.end
                              << "] / [" << shared.begin << ", " << shared.end << "]";
        }
    }
}
