// Decision tree 2 end to end: random feasible problems, the time-optimal case,
// mirror exactness (the 14-segment worst case is in step2_tree_worst_case_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "AllocCounter.h"
#include "JerkIntegrator.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep2Tree.h"
#include "TrajGenStep2Unsync.h"
#include "step2_tree_chain.h"

using namespace TrajGenMath;

namespace {

struct Problem {
    double p, v, a, J, A, V, pT, vT, T;
};

// A feasible problem built forward: a random state within the limits and a
// random jerk-limited motion that keeps |a| <= A and |v| <= V and ends with
// zero acceleration; its end is the target and its duration the
// synchronization time. Such a time is at or above the minimum and outside
// every inoperative interval, because a motion exists.
bool MakeForwardProblem(std::mt19937_64& rng, Problem* out) {
    std::uniform_real_distribution<double> U(0.0, 1.0);
    Problem q;
    q.J = 0.5 + 8 * U(rng);
    q.A = 0.2 + 3 * U(rng);
    q.V = 0.2 + 3 * U(rng);
    q.p = 10 * (U(rng) - 0.5);
    q.a = (U(rng) < 0.15) ? 0.0 : q.A * (2 * U(rng) - 1);
    if (U(rng) < 0.1) q.a = (U(rng) < 0.5) ? q.A : -q.A;
    q.v = q.V * (2 * U(rng) - 1);
    if (U(rng) < 0.1) q.v = 0.0;
    std::vector<testref::Phase> ph;
    double acur = q.a;
    const int pulses = 1 + static_cast<int>(U(rng) * 3.0);
    for (int i = 0; i < pulses; ++i) {
        const bool last = (i == pulses - 1);
        double target = last ? 0.0 : q.A * (2 * U(rng) - 1);
        if (!last && U(rng) < 0.3) target = (U(rng) < 0.5) ? q.A : -q.A;
        if (target != acur) ph.push_back({target > acur ? q.J : -q.J, std::fabs(target - acur) / q.J});
        acur = target;
        const double hold = (U(rng) < 0.3) ? 0.0 : 3 * U(rng) * q.A / q.J + U(rng);
        if (hold > 0) ph.push_back({0, hold});
    }
    if (ph.empty()) return false;
    // Velocity limit along the motion (sampled densely).
    testref::State s{q.p, q.v, q.a};
    for (const auto& f : ph) {
        for (int k = 1; k <= 40; ++k) {
            const testref::State m = testref::integrate(s, f.j, f.t * k / 40.0L);
            if (std::fabs((double)m.v) > q.V) return false;
        }
        s = testref::integrate(s, f.j, f.t);
    }
    q.pT = (double)s.p;
    q.vT = (double)s.v;
    q.T = (double)testref::totalTime(ph);
    if (q.T < 1e-3) return false;
    *out = q;
    return true;
}

constexpr double kTolerance = 1e-7;

double Scale(const Problem& q) {
    return 1 + std::fabs(q.p) + std::fabs(q.pT) + (std::fabs(q.v) + std::fabs(q.vT) + q.V) * q.T;
}

std::string Describe(const Problem& q) {
    char b[400];
    std::snprintf(b, sizeof b, "p=%.17g v=%.17g a=%.17g J=%.17g A=%.17g V=%.17g pT=%.17g vT=%.17g T=%.17g",
                  q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, q.T);
    return b;
}

// Largest errors of one written chain against its problem.
struct Errors {
    bool structural = false;
    std::string why;
    double time = 0, pos = 0, vel = 0, acc = 0, overA = 0;
    double worst() const { return std::max({time, pos, vel, acc, overA}); }
};

Errors Measure(const Problem& q, const MotionPolynomials& m) {
    Errors e;
    const double sc = Scale(q);
    const auto rep = step2test::CheckChain(m, 0, testref::State{q.p, q.v, q.a}, 0.0, q.J, sc * 1e3);
    e.structural = !rep.ok;
    e.why = rep.why;
    e.time = std::fabs(rep.endTime - q.T) / (1 + q.T);
    e.pos = std::fabs((double)rep.end.p - q.pT) / sc;
    e.vel = std::fabs((double)rep.end.v - q.vT) / (1 + q.V + q.A * q.T);
    e.acc = std::fabs((double)rep.end.a) / (1 + q.A);
    const double aMax = std::max(q.A, std::fabs(q.a));
    e.overA = std::max(0.0, rep.maxAbsAcc - aMax) / aMax;
    return e;
}

TEST(Step2Tree2, RandomFeasibleProblemsReachTheTargetAtTheSynchronizationTime) {
    std::mt19937_64 rng(2024);
    int done = 0, failures = 0, bad = 0;
    double worst = 0;
    std::size_t allocations = 0;
    for (int i = 0; i < 400000 && done < 20000; ++i) {
        Problem q;
        if (!MakeForwardProblem(rng, &q)) continue;
        ++done;
        MotionPolynomials m;
        m.ValidSegments = 0;
        const int rec = done % 2;
        alloc_counter::Scope noAlloc;
        const bool failed = TrajGenDecisionTree2(q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, q.T, rec, &m);
        allocations += noAlloc.allocations();
        const Errors e = Measure(q, m);
        worst = std::max(worst, e.worst());
        if (failed || e.structural || e.worst() > kTolerance) {
            if (failed) ++failures; else ++bad;
            if (failures + bad <= 10)
                ADD_FAILURE() << (failed ? "failed " : "missed ") << e.why << " t " << e.time << " p " << e.pos
                              << " v " << e.vel << " a " << e.acc << " overA " << e.overA << "\n  "
                              << Describe(q) << " rec " << rec;
        }
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GE(done, 10000);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(bad, 0);
    std::printf("problems %d, worst relative error %.3g\n", done, worst);
}


// A random state, within or beyond the limits, and a random target.
Problem RandomProblem(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> U(0.0, 1.0);
    Problem q;
    q.J = 0.5 + 8 * U(rng);
    q.A = 0.2 + 3 * U(rng);
    q.V = 0.2 + 3 * U(rng);
    q.p = 10 * (U(rng) - 0.5);
    q.a = (U(rng) < 0.15) ? 0.0 : 1.6 * q.A * (2 * U(rng) - 1);
    q.v = 1.6 * q.V * (2 * U(rng) - 1);
    q.pT = 10 * (U(rng) - 0.5);
    q.vT = (U(rng) < 0.3) ? 0.0 : q.V * (2 * U(rng) - 1);
    q.T = 0;
    return q;
}

double PositionAt(const MotionPolynomials& m, double t) {
    return m.Position[m.FindSegment(t)].CalculateValue(t);
}

// At exactly the minimum time tree 2 reproduces the time-optimal motion that
// the unsynchronized profile writes from the minimum-time decision.
TEST(Step2Tree2, AtTheMinimumTimeReproducesTheTimeOptimalMotion) {
    std::mt19937_64 rng(77);
    int done = 0, failures = 0;
    for (int i = 0; i < 20000 && done < 3000; ++i) {
        Problem q = RandomProblem(rng);
        const int rec = i % 2;
        Step1_Profile profile = NoProfile;
        double tmin = 0, x = 0;
        if (TrajGenDecisionTree1A(q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, rec, &profile, &tmin, &x)) continue;
        if (!(tmin > 1e-3 && tmin < 100)) continue;
        const bool within = std::fabs(q.a) <= q.A && std::fabs(q.v) <= q.V && std::fabs(q.v + q.a * std::fabs(q.a) / (2 * q.J)) <= q.V;
        q.T = tmin;
        ++done;
        MotionPolynomials opt, syn;
        opt.ValidSegments = 0;
        syn.ValidSegments = 0;
        Step2WithoutSynchronization(q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, x, profile, rec, &opt);
        // No segment of negative duration, also in the limit recovery.
        bool negative = false;
        for (unsigned k = 0; k < opt.ValidSegments; ++k) negative = negative || opt.SegmentEnd[k] < opt.Position[k].DeltaT;
        EXPECT_FALSE(negative) << within;
        const bool failed = TrajGenDecisionTree2(q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, q.T, rec, &syn);
        const double sc = Scale(q);
        double worst = 0;
        for (int k = 0; k <= 50; ++k) {
            const double t = q.T * k / 50.0;
            worst = std::max(worst, std::fabs(PositionAt(opt, t) - PositionAt(syn, t)) / sc);
        }
        worst = std::max(worst, std::fabs(PositionAt(syn, q.T) - q.pT) / sc);
        if (failed || worst > 1e-6) {
            if (++failures <= 60)
                ADD_FAILURE() << (failed ? "failed " : "differs ") << worst << " profile " << profile << " within " << within << " | "
                              << Describe(q) << " rec " << rec;
        }
    }
    EXPECT_GE(done, 1000);
    EXPECT_EQ(failures, 0);
}

// Tree 2 on the negated problem writes exactly the negated polynomials (a
// nonzero acceleration makes both problems meet in the same working frame).
TEST(Step2Tree2, NegatedProblemWritesNegatedPolynomials) {
    std::mt19937_64 rng(31);
    int done = 0;
    for (int i = 0; i < 20000 && done < 2000; ++i) {
        Problem q;
        if (!MakeForwardProblem(rng, &q) || q.a == 0.0) continue;
        ++done;
        MotionPolynomials m, n;
        m.ValidSegments = 0;
        n.ValidSegments = 0;
        const int rec = i % 2;
        const bool f1 = TrajGenDecisionTree2(q.p, q.v, q.a, q.J, q.A, q.V, q.pT, q.vT, q.T, rec, &m);
        const bool f2 = TrajGenDecisionTree2(-q.p, -q.v, -q.a, q.J, q.A, q.V, -q.pT, -q.vT, q.T, rec, &n);
        ASSERT_EQ(f1, f2);
        ASSERT_EQ(m.ValidSegments, n.ValidSegments);
        for (unsigned k = 0; k < m.ValidSegments; ++k) {
            ASSERT_EQ(m.SegmentEnd[k], n.SegmentEnd[k]);
            for (auto pr : {&MotionPolynomials::Position, &MotionPolynomials::Velocity, &MotionPolynomials::Acceleration}) {
                const TrajGenPolynomial& x = (m.*pr)[k];
                const TrajGenPolynomial& y = (n.*pr)[k];
                ASSERT_EQ(x.DeltaT, y.DeltaT);
                ASSERT_EQ(x.A3, -y.A3);
                ASSERT_EQ(x.A2, -y.A2);
                ASSERT_EQ(x.A1, -y.A1);
                ASSERT_EQ(x.A0, -y.A0);
            }
        }
    }
    EXPECT_GE(done, 1000);
}

// The two-triangle test on a state with zero acceleration: targets between the
// two no-cruise bounds need a hold shape (true), targets beyond them are
// served by triangles around a cruise (false).
TEST(Step2Tree2, TwoTriangleTestSeparatesTheCruiseShapeFromTheHoldShapes) {
    const double J = 2.0, v = 0.5, vT = 1.0, p = 0.0, t = 0.0, T = 1.2, a = 0.0;
    // Peaks of the two no-cruise solutions: m + n = J T / 2, m^2 + n^2 = J (vT - v).
    const double c = J * T / 4, r = std::sqrt(J * (vT - v) / 2 - c * c);
    const double z1 = c - r, z2 = c + r;
    const auto reach = [&](double first, double second) {
        const testref::State e = testref::integrate(
            testref::State{p, v, a}, {{J, first / J}, {-J, first / J}, {J, second / J}, {-J, second / J}});
        EXPECT_NEAR((double)e.v, vT, 1e-12);
        return (double)e.p;
    };
    const double low = reach(z1, z2), high = reach(z2, z1);
    ASSERT_LT(low, high);
    EXPECT_TRUE(Decision_2___037(a, v, vT, p, 0.5 * (low + high), J, t, T));
    EXPECT_FALSE(Decision_2___037(a, v, vT, p, low - 1e-3, J, t, T));
    EXPECT_FALSE(Decision_2___037(a, v, vT, p, high + 1e-3, J, t, T));
    // Mirrored form used after a mirroring.
    EXPECT_TRUE(Decision_2___069(-v, -vT, -p, -0.5 * (low + high), J, t, T));
    EXPECT_FALSE(Decision_2___069(-v, -vT, -p, -(high + 1e-3), J, t, T));
    // Longer than the equal-peak duration: always the cruise shape.
    EXPECT_FALSE(Decision_2___037(a, v, vT, p, 0.5 * (low + high), J, t, 4 * std::sqrt(J * (vT - v) / 2) / J + 0.01));
}

}  // namespace
