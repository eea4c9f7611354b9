#pragma once
// Checks of a chain that a Step 2 profile solver appended: jerks, contiguity,
// continuity, and the state reached at the synchronization time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Step2SolverShapes.h"

namespace step2shapes {

struct ChainState {
    double p, v, a;
};

// Own evaluation of the chain (no library lookup): first segment with
// t <= SegmentEnd among the valid ones.
inline ChainState Evaluate(const TrajGenMath::MotionPolynomials& m, double t) {
    unsigned k = 0;
    while (k + 1 < m.ValidSegments && t > m.SegmentEnd[k]) ++k;
    return {m.Position[k].CalculateValue(t), m.Velocity[k].CalculateValue(t), m.Acceleration[k].CalculateValue(t)};
}

// Largest |velocity| at the joints of the phases (an upper bound of the
// velocities of constant-jerk phases is not needed: joints and the peaks in
// between differ by at most A^2/(2J)).
inline double VelocityScale(const Problem& pr) {
    testref::State s;
    s.p = pr.p;
    s.v = pr.v;
    s.a = pr.a;
    double vmax = std::max(std::fabs(pr.v), std::fabs(pr.VT));
    for (const auto& ph : pr.phases) {
        s = testref::integrate(s, ph.j, ph.t);
        vmax = std::max(vmax, static_cast<double>(std::fabs(s.v)));
    }
    return std::max(1.0, vmax + pr.A * pr.A / (2.0 * pr.J));
}

struct Scales {
    double t, p, v, a;
};

inline Scales ScalesOf(const Problem& pr) {
    Scales s;
    const double d = pr.T - pr.t0;
    s.t = std::max(1.0, d);
    s.v = VelocityScale(pr);
    s.p = std::max({1.0, std::fabs(pr.p), std::fabs(pr.PT), s.v * d});
    s.a = std::max(1.0, pr.A);
    return s;
}

// The segments from index `first` on: exact jerks, consistent coefficients,
// contiguous in time from t0, continuous at every joint (nominal regime), and
// the target state reached at T with zero acceleration. `sign` is -1 when the
// chain must describe the negated problem.
inline void ExpectChainReachesTarget(const TrajGenMath::MotionPolynomials& m, unsigned first, const Problem& pr,
                                     double tol, const std::string& what) {
    SCOPED_TRACE(what);
    const Scales sc = ScalesOf(pr);
    ASSERT_GT(m.ValidSegments, first);
    const unsigned last = m.ValidSegments - 1;
    EXPECT_EQ(m.Position[first].DeltaT, pr.t0);
    for (unsigned k = first; k <= last; ++k) {
        const auto& P = m.Position[k];
        const auto& V = m.Velocity[k];
        const auto& Acc = m.Acceleration[k];
        const double j = Acc.A1;
        EXPECT_TRUE(j == pr.J || j == -pr.J || j == 0.0) << "segment " << k << " jerk " << j;
        EXPECT_EQ(P.A3, j / 6.0);
        EXPECT_EQ(V.A2, j / 2.0);
        EXPECT_EQ(V.A1, Acc.A0);
        EXPECT_EQ(P.A2, Acc.A0 / 2.0);
        EXPECT_EQ(V.A0, P.A1);
        EXPECT_EQ(P.DeltaT, V.DeltaT);
        EXPECT_EQ(P.DeltaT, Acc.DeltaT);
        EXPECT_GE(m.SegmentEnd[k], P.DeltaT) << "segment " << k;
        if (k < last) {
            EXPECT_EQ(m.Position[k + 1].DeltaT, m.SegmentEnd[k]) << "segment " << k;
            const double te = m.SegmentEnd[k];
            EXPECT_NEAR(P.CalculateValue(te), m.Position[k + 1].A0, tol * sc.p) << "position joint " << k;
            EXPECT_NEAR(V.CalculateValue(te), m.Velocity[k + 1].A0, tol * sc.v) << "velocity joint " << k;
            EXPECT_NEAR(Acc.CalculateValue(te), m.Acceleration[k + 1].A0, tol * sc.a) << "acceleration joint " << k;
        }
    }
    // Final segment: constant velocity, forever.
    EXPECT_EQ(m.Acceleration[last].A1, 0.0);
    EXPECT_EQ(m.Acceleration[last].A0, 0.0);
    EXPECT_EQ(m.SegmentEnd[last], m.Position[last].DeltaT + 1e100);
    EXPECT_NEAR(m.Position[last].DeltaT, pr.T, tol * sc.t);
    const ChainState e = Evaluate(m, pr.T);
    EXPECT_NEAR(e.p, pr.PT, tol * sc.p);
    EXPECT_NEAR(e.v, pr.VT, tol * sc.v);
    EXPECT_NEAR(e.a, 0.0, tol * sc.a);
    EXPECT_NEAR(m.Position[last].A0, pr.PT, tol * sc.p);
    EXPECT_NEAR(m.Velocity[last].A0, pr.VT, tol * sc.v);
}

// Durations and jerks of the written profile against the phases it was built
// from.
inline void ExpectShapeReproduced(const TrajGenMath::MotionPolynomials& m, unsigned first, const Problem& pr,
                                  double sign, double tol, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(m.ValidSegments, first + pr.phases.size() + 1);
    const double tscale = std::max(1.0, pr.T - pr.t0);
    for (unsigned i = 0; i < pr.phases.size(); ++i) {
        const unsigned k = first + i;
        const double dur = m.SegmentEnd[k] - m.Position[k].DeltaT;
        EXPECT_NEAR(dur, static_cast<double>(pr.phases[i].t), tol * tscale) << "phase " << i;
        EXPECT_EQ(m.Acceleration[k].A1, sign * static_cast<double>(pr.phases[i].j)) << "phase " << i;
    }
}

inline Problem Negated(const Problem& pr) {
    Problem n = pr;
    n.p = -pr.p;
    n.PT = -pr.PT;
    n.v = -pr.v;
    n.VT = -pr.VT;
    n.a = -pr.a;
    for (auto& ph : n.phases) ph.j = -ph.j;
    return n;
}

inline void Call(Solver s, const Problem& pr, TrajGenMath::MotionPolynomials* m, bool inverted, bool* failure) {
    s(pr.t0, pr.T, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J, m, inverted, failure);
}

}  // namespace step2shapes
