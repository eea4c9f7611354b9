// Step 2 segment primitives and the limit-recovery tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "AllocCounter.h"
#include "JerkIntegrator.h"
#include "TrajGenStep2Segments.h"
#include "TrajGenStep2Tree.h"
#include "step2_tree_chain.h"

using namespace TrajGenMath;

namespace {

struct Work {
    double t = 0, p = 0, v = 0, a = 0;
};

// One recovery primitive: how to call it, its listed phases (for an
// independent check) and the exact end values it promises.
struct Primitive {
    // Label printed by SCOPED_TRACE and by the final count check, so a failure names the
    // primitive.
    const char* name;
    // Runs the primitive on a working state that it updates in place; the last argument selects
    // the mirrored write.
    std::function<void(Work&, double V, double A, double J, MotionPolynomials*, bool)> call;
    // Lists the primitive's phases as (jerk, duration) pairs derived from the start state, so the
    // test can replay them without the code under test.
    std::function<std::vector<testref::Phase>(const Work&, double V, double A, double J)> phases;
    std::function<double(const Work&, double V, double A, double J)> endAcc;
};

// End acceleration f = 2*sqrt(J*V); ramping it to zero at -J adds f^2/(2J) = 2V, taking -V to +V
// (J=2, V=0.5 gives f=2 and a gain of 1).
double af(double V, double J) { return 2.0 * std::sqrt(J * V); }

// Each entry's phases use the same velocity balance: a ramp from a0 to a1 at jerk +-J changes v by
// (a1^2 - a0^2)/(2J) in magnitude, and a hold at A changes it by A*t.
std::vector<Primitive> Recoveries() {
    return {
        {"PosLin",
         [](Work& w, double V, double, double J, MotionPolynomials* m, bool inv) {
             ____________PosLinPink(&w.t, &w.p, &w.v, &w.a, V, J, m, inv);
         },
         [](const Work& w, double V, double, double J) {
             // Single +J ramp to s with s^2 = a^2 - 2J(v+V); the gain (s^2 - a^2)/(2J) = -(v+V)
             // lands exactly on -V.
             const double s = std::sqrt(w.a * w.a - 2 * J * (w.v + V));
             return std::vector<testref::Phase>{{J, (s - w.a) / J}};
         },
         [](const Work& w, double V, double, double J) { return std::sqrt(w.a * w.a - 2 * J * (w.v + V)); }},
        {"PosLinHld",
         [](Work& w, double V, double A, double J, MotionPolynomials* m, bool inv) {
             _________PosLinHldPink(&w.t, &w.p, &w.v, &w.a, V, A, J, m, inv);
         },
         [](const Work& w, double V, double A, double J) {
             // vA is the velocity once the ramp reaches A; the hold at A then covers the rest up
             // to -V.
             const double vA = w.v + (A * A - w.a * w.a) / (2 * J);
             return std::vector<testref::Phase>{{J, (A - w.a) / J}, {0, (-V - vA) / A}};
         },
         [](const Work&, double, double A, double) { return A; }},
        {"PosLinNegLinNegVMax",
         [](Work& w, double V, double, double J, MotionPolynomials* m, bool inv) {
             PosLinNegLinNegVMaxPink(&w.t, &w.p, &w.v, &w.a, V, J, m, inv);
         },
         [](const Work& w, double V, double, double J) {
             // Up to peak x, down to f: (x^2 - a^2 + x^2 - f^2)/(2J) = -V - v gives 2x^2 = a^2 +
             // 2JV - 2Jv, using f^2 = 4JV.
             const double x = std::sqrt((w.a * w.a + 2 * J * V - 2 * J * w.v) / 2);
             return std::vector<testref::Phase>{{J, (x - w.a) / J}, {-J, (x - af(V, J)) / J}};
         },
         [](const Work&, double V, double, double J) { return af(V, J); }},
        {"PosLinHldNegLinNegVMax",
         [](Work& w, double V, double A, double J, MotionPolynomials* m, bool inv) {
             PosLinHldNegLinNegVMaxPink(&w.t, &w.p, &w.v, &w.a, V, A, J, m, inv);
         },
         [](const Work& w, double V, double A, double J) {
             const double vA = w.v + (A * A - w.a * w.a) / (2 * J);
             // The hold is shortened by (A^2 - f^2)/(2J), the velocity the closing ramp from A
             // down to f still adds.
             const double f = af(V, J);
             return std::vector<testref::Phase>{
                 {J, (A - w.a) / J}, {0, (-V - vA - (A * A - f * f) / (2 * J)) / A}, {-J, (A - f) / J}};
         },
         [](const Work&, double V, double, double J) { return af(V, J); }},
        {"PosTriMinusVMax",
         [](Work& w, double V, double, double J, MotionPolynomials* m, bool inv) {
             ___PosTriMinusVMaxPink(&w.t, &w.p, &w.v, &w.a, V, J, m, inv);
         },
         [](const Work& w, double V, double, double J) {
             // Up to x, then down to zero: (2x^2 - a^2)/(2J) = -V - v.
             const double x = std::sqrt(w.a * w.a - 2 * J * (V + w.v)) / std::sqrt(2.0);
             return std::vector<testref::Phase>{{J, (x - w.a) / J}, {-J, x / J}};
         },
         [](const Work&, double, double, double) { return 0.0; }},
        {"PosTrapMinusVMax",
         [](Work& w, double V, double A, double J, MotionPolynomials* m, bool inv) {
             __PosTrapMinusVMaxPink(&w.t, &w.p, &w.v, &w.a, V, A, J, m, inv);
         },
         [](const Work& w, double V, double A, double J) {
             // The hold leaves room for A^2/(2J), gained by the final ramp from A to zero.
             const double vA = w.v + (A * A - w.a * w.a) / (2 * J);
             return std::vector<testref::Phase>{{J, (A - w.a) / J}, {0, (-V - vA - A * A / (2 * J)) / A}, {-J, A / J}};
         },
         [](const Work&, double, double, double) { return 0.0; }},
    };
}

// Every recovery primitive, from random states below -V with 0 <= a <= A at
// which its listed durations are all non-negative (where the tree calls it):
// the written chain replays to velocity -V, the end values are exact, and the
// mirrored write negates every coefficient and nothing else.
TEST(Step2Primitives, RecoveriesReachMinusVAndMirrorExactly) {
    // A fixed seed makes every sampled state reproducible.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    for (const Primitive& prim : Recoveries()) {
        int used = 0;
        for (int i = 0; i < 4000 && used < 200; ++i) {
            const double J = 0.5 + 5 * U(rng), A = 0.3 + 3 * U(rng), V = 0.2 + 3 * U(rng);
            Work w;
            w.t = 2 * U(rng);
            w.p = 10 * (U(rng) - 0.5);
            // Acceleration in [0, A) and velocity at least 0.01 below -V: the region where the
            // recovery tree calls these primitives.
            w.a = A * U(rng);
            w.v = -V - (0.01 + 4 * V * U(rng));
            bool negative = false;
            // !(t >= 0) also rejects NaN durations from a negative radicand under sqrt.
            for (const auto& ph : prim.phases(w, V, A, J)) negative = negative || !(ph.t >= 0);
            if (negative) continue;
            ++used;
            MotionPolynomials m, mi;
            // Index 0 stands for an earlier segment; each primitive must append behind it, so all
            // checks start at index 1.
            m.ValidSegments = 1;  // an earlier segment stays in front
            mi.ValidSegments = 1;
            Work w0 = w, wi = w;
            prim.call(w, V, A, J, &m, false);
            prim.call(wi, V, A, J, &mi, true);
            SCOPED_TRACE(prim.name);
            // One written segment per listed phase.
            ASSERT_EQ(m.ValidSegments, 1u + prim.phases(w0, V, A, J).size());
            // Exact equality: the primitive must store the promised end velocity and acceleration
            // instead of leaving integration rounding in them.
            EXPECT_EQ(w.v, -V);
            EXPECT_EQ(w.a, prim.endAcc(w0, V, A, J));
            // Independent replay of the listed phases.
            const auto ph = prim.phases(w0, V, A, J);
            // Long-double replay of the listed phases, independent of the written polynomials.
            const testref::State e = testref::integrate(testref::State{w0.p, w0.v, w0.a}, ph);
            const double sc = 1 + std::fabs(w0.v) + std::fabs(w0.p);
            EXPECT_NEAR((double)e.v, -V, 1e-9 * sc);
            EXPECT_NEAR((double)e.a, prim.endAcc(w0, V, A, J), 1e-9 * sc);
            EXPECT_NEAR((double)e.p, w.p, 1e-9 * sc);
            EXPECT_NEAR(w.t, w0.t + (double)testref::totalTime(ph), 1e-12 * (1 + w.t));
            // The chain written from the start state is continuous and has only
            // +-J / 0 jerks.
            const auto rep = step2test::CheckChain(m, 1, testref::State{w0.p, w0.v, w0.a}, w0.t, J, sc, false);
            EXPECT_TRUE(rep.ok) << rep.why;
            // Mirror: same times, negated coefficients.
            for (unsigned k = 1; k < m.ValidSegments; ++k) {
                EXPECT_EQ(mi.SegmentEnd[k], m.SegmentEnd[k]);
                for (auto pr : {&MotionPolynomials::Position, &MotionPolynomials::Velocity, &MotionPolynomials::Acceleration}) {
                    const TrajGenPolynomial& x = (m.*pr)[k];
                    const TrajGenPolynomial& y = (mi.*pr)[k];
                    EXPECT_EQ(y.DeltaT, x.DeltaT);
                    EXPECT_EQ(y.A3, -x.A3);
                    EXPECT_EQ(y.A2, -x.A2);
                    EXPECT_EQ(y.A1, -x.A1);
                    EXPECT_EQ(y.A0, -x.A0);
                }
            }
            // The mirrored call negates only what it writes into the chain; its working state
            // matches the unmirrored one exactly.
            EXPECT_EQ(wi.p, w.p);
            EXPECT_EQ(wi.v, w.v);
        }
        // Fewer than 50 usable states would mean the sampling rarely hits the primitive's valid
        // region.
        EXPECT_GE(used, 50) << prim.name;
    }
}

TEST(Step2Primitives, RampsSetTheirAccelerationExactly) {
    const double J = 3.0, A = 1.5;
    {
        Work w{0.5, 1.0, 0.2, 0.7};
        MotionPolynomials m;
        m.ValidSegments = 0;
        // Traced: a=0.7 and J=3 give duration 0.7/3 and a velocity gain of a^2/(2J) = 0.49/6.
        _______ADownToZeroPink(&w.t, &w.p, &w.v, &w.a, J, &m, false);
        EXPECT_EQ(m.ValidSegments, 1u);
        EXPECT_EQ(w.a, 0.0);
        EXPECT_EQ(m.Acceleration[0].A1, -J);
        EXPECT_DOUBLE_EQ(w.v, 0.2 + 0.49 / 6.0);  // integrated, not overwritten
        EXPECT_DOUBLE_EQ(m.SegmentEnd[0], 0.5 + 0.7 / 3.0);
    }
    {
        Work w{0.0, 0.0, 0.0, 2.4};
        MotionPolynomials m;
        m.ValidSegments = 0;
        // a=2.4 is above A=1.5, so the ramp runs at -J for (2.4 - 1.5)/3 = 0.3 s.
        _______AToPlusAMaxPink(&w.t, &w.p, &w.v, &w.a, A, J, &m, false);
        EXPECT_EQ(w.a, A);
        EXPECT_DOUBLE_EQ(w.t, 0.3);
        EXPECT_DOUBLE_EQ(w.v, 2.4 * 0.3 - J * 0.09 / 2);
    }
    {
        // a = 0: a zero-length segment that still counts.
        Work w{1.0, 2.0, 3.0, 0.0};
        MotionPolynomials m;
        m.ValidSegments = 2;
        // With a=0 the segment still goes in at index 2, with start and end both at t=1.0, and p
        // and v unchanged.
        _______ADownToZeroPink(&w.t, &w.p, &w.v, &w.a, J, &m, false);
        EXPECT_EQ(m.ValidSegments, 3u);
        EXPECT_EQ(m.SegmentEnd[2], 1.0);
        EXPECT_EQ(m.Position[2].DeltaT, 1.0);
        EXPECT_EQ(w.p, 2.0);
        EXPECT_EQ(w.v, 3.0);
    }
}

TEST(Step2Primitives, NonPositiveRadicandsUseTheTinyConstant) {
    const double J = 2.0, V = 1.0;
    // a^2 - 2J(v + V) = 0.25 - 4 * 0.1 < 0
    Work w{0.0, 0.0, -0.9, 0.5};
    MotionPolynomials m;
    m.ValidSegments = 0;
    // Traced: 0.25 - 4*(-0.9 + 1) = -0.15, so the end acceleration becomes 1e-50 and the segment
    // ends at t + (1e-50 - 0.5)/2.
    ____________PosLinPink(&w.t, &w.p, &w.v, &w.a, V, J, &m, false);
    EXPECT_EQ(w.a, 1e-50);
    EXPECT_EQ(w.v, -V);
    EXPECT_DOUBLE_EQ(m.SegmentEnd[0], (1e-50 - 0.5) / J);

    // Same state for the zero-acceleration triangle: its peak would lie below
    // a, so only the ramp to zero is written (it ends above -V).
    Work u{0.0, 0.0, -0.9, 0.5};
    MotionPolynomials n;
    n.ValidSegments = 0;
    // Ramp from 0.5 to zero at J=2 takes 0.25 s and adds 0.25/4 = 0.0625, ending at -0.8375, above
    // -V = -1.
    ___PosTriMinusVMaxPink(&u.t, &u.p, &u.v, &u.a, V, J, &n, false);
    EXPECT_EQ(n.ValidSegments, 1u);
    EXPECT_DOUBLE_EQ(n.SegmentEnd[0], 0.25);
    EXPECT_EQ(u.a, 0.0);
    EXPECT_DOUBLE_EQ(u.v, -0.9 + 0.0625);
}

TEST(Step2Primitives, NegateTwiceRestoresAndZeroBecomesMinusZero) {
    double p = 1.5, v = 0.0, a = -2.0, pT = 3.0, vT = -0.5;
    bool inv = false;
    NegatePink(&p, &v, &a, &pT, &vT, &inv);
    EXPECT_TRUE(inv);
    EXPECT_EQ(p, -1.5);
    EXPECT_TRUE(std::signbit(v));
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(pT, -3.0);
    EXPECT_EQ(vT, 0.5);
    NegatePink(&p, &v, &a, &pT, &vT, &inv);
    EXPECT_FALSE(inv);
    EXPECT_EQ(p, 1.5);
    EXPECT_FALSE(std::signbit(v));
    EXPECT_EQ(a, -2.0);
    EXPECT_EQ(pT, 3.0);
    EXPECT_EQ(vT, -0.5);
}

// ---- limit recovery -------------------------------------------------------

struct RecoveryRun {
    MotionPolynomials m;
    double t = 0, p, v, a, pT, vT;
    bool inv = false;
};

// Runs the recovery tree from t=0 on an empty chain; it returns the working state, the possibly
// negated target and the mirror flag.
RecoveryRun Recover(double p, double v, double a, double pT, double vT, double J, double A, double V, int rec) {
    RecoveryRun r;
    r.m.ValidSegments = 0;
    r.p = p, r.v = v, r.a = a, r.pT = pT, r.vT = vT;
    TrajGenStep2VariantBDecisionTree(&r.t, &r.p, &r.v, &r.a, J, A, V, rec, &r.pT, &r.vT, &r.m, &r.inv);
    return r;
}

TEST(Step2LimitRecovery, StateWithinLimitsIsLeftAlone) {
    // All values are within the limits and a >= 0, so nothing is written and nothing is mirrored.
    const RecoveryRun r = Recover(1.0, -0.5, 0.3, 2.0, 0.1, 2.0, 1.0, 1.0, 0);
    EXPECT_EQ(r.m.ValidSegments, 0u);
    EXPECT_FALSE(r.inv);
    EXPECT_EQ(r.t, 0.0);
    EXPECT_EQ(r.v, -0.5);
    EXPECT_EQ(r.pT, 2.0);
}

TEST(Step2LimitRecovery, NegativeAccelerationIsMirroredFirst) {
    // Only the sign of a is outside the working frame: the state is mirrored, the target negated,
    // and no segment is written.
    const RecoveryRun r = Recover(1.0, 0.2, -0.3, 2.0, 0.1, 2.0, 1.0, 1.0, 0);
    EXPECT_EQ(r.m.ValidSegments, 0u);
    EXPECT_TRUE(r.inv);
    EXPECT_EQ(r.a, 0.3);
    EXPECT_EQ(r.pT, -2.0);
    EXPECT_EQ(r.vT, -0.1);
}

TEST(Step2LimitRecovery, AccelerationAboveLimitIsBroughtDownFirst) {
    // a=1.6 > A=1 at J=2 gives one -J ramp of 0.3 s; V=5 keeps the velocity from needing recovery.
    const RecoveryRun r = Recover(0.0, -0.5, 1.6, 2.0, 0.1, 2.0, 1.0, 5.0, 0);
    ASSERT_EQ(r.m.ValidSegments, 1u);
    EXPECT_EQ(r.m.Acceleration[0].A1, -2.0);
    EXPECT_DOUBLE_EQ(r.m.SegmentEnd[0], 0.3);
    EXPECT_EQ(r.a, 1.0);
}

// Random states beyond the limits, both recovery variants: the chain starts in
// the real state, is continuous, and leaves a working state (in the working
// frame) with 0 <= a <= A, v >= -V and a velocity that does not pass V when
// the acceleration is taken to zero; with a nonzero variant the recovery ends
// at -V with zero acceleration.
TEST(Step2LimitRecovery, RandomStatesEndWithinTheLimits) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    alloc_counter::Scope noAlloc;
    for (int i = 0; i < 20000; ++i) {
        const double J = 0.5 + 5 * U(rng), A = 0.3 + 3 * U(rng), V = 0.2 + 3 * U(rng);
        // a spans [-2A, 2A) and v spans [-3V, 3V), so many states lie beyond the limits.
        const double a = 4 * A * (U(rng) - 0.5), v = 6 * V * (U(rng) - 0.5), p = 4 * (U(rng) - 0.5);
        const int rec = (i % 2);
        RecoveryRun r = Recover(p, v, a, 1.0, 0.0, J, A, V, rec);
        const double tol = 1e-9 * (1 + V + A * A / J);
        ASSERT_GE(r.a, 0.0);
        ASSERT_LE(r.a, A * (1 + 1e-12));
        ASSERT_GE(r.v, -V - tol);
        // v + a^2/(2J) is the velocity reached when the acceleration is ramped to zero at J.
        ASSERT_LE(r.v + r.a * r.a / (2 * J), V + tol) << i;
        if (r.m.ValidSegments == 0) continue;
        // No segment of negative duration, also for the triangle recovery.
        bool negative = false;
        for (unsigned k = 0; k < r.m.ValidSegments; ++k)
            negative = negative || r.m.SegmentEnd[k] < r.m.Position[k].DeltaT;
        ASSERT_FALSE(negative) << i;
        // The working frame is negated when inv is set; s maps working values back to the real
        // frame.
        const double s = r.inv ? -1.0 : 1.0;
        // The bool counts the initial acceleration ramp when |a| > A; any further segment is a
        // velocity recovery, which with a nonzero variant ends at -V and a = 0 exactly.
        if (rec != 0 && r.m.ValidSegments > 1u + (a > A || a < -A)) {
            EXPECT_EQ(r.v, -V);
            EXPECT_EQ(r.a, 0.0);
        }
        // Close the chain at the working state and check it from the real start.
        double t = r.t, wp = r.p, wv = r.v, wa = r.a;
        const double zero = 0.0, never = 1e100;
        // Appending a segment with the constants zero and 1e100 makes the working state the start
        // of the last segment, which is where CheckChain reports its replayed end.
        AppendPinkSegment(&t, &wp, &wv, &wa, zero, never, &r.m, r.inv);
        const auto rep = step2test::CheckChain(r.m, 0, testref::State{p, v, a}, 0.0, J, 1 + std::fabs(p) + std::fabs(v), false);
        ASSERT_TRUE(rep.ok) << rep.why << " at " << i << " jump " << rep.maxJointJump << " J " << J << " A " << A << " V " << V << " a " << a << " v " << v << " rec " << rec;
        // The chain is replayed from the real state, so it must match the working velocity after
        // mapping it back through s.
        EXPECT_NEAR((double)rep.end.v, s * r.v, tol * 10);
        EXPECT_NEAR((double)rep.end.p, s * r.p, 1e-9 * (1 + std::fabs(p) + std::fabs(v) * 10));
    }
    // The scope covers the whole loop, so every recovery call together with the test's own checks
    // must allocate nothing.
    EXPECT_EQ(noAlloc.allocations(), 0u);
}

}  // namespace
