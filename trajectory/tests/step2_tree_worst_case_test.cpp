// Decision tree 2 at its longest: an input for which the limit recovery, the
// acceleration ramp on a tree edge and the leaf solver together write all 14
// segments of a DOF's chain.
//
// Why 14 is the maximum and how it is reached (counting every written
// segment, zero-length ones included):
//  - Limit recovery, at most 5: a > A adds the ramp down to A (1); a velocity
//    that passes V once the acceleration is taken to zero adds that ramp (1)
//    and mirrors, leaving a = 0 below -V; the recovery to -V then writes at
//    most 3: ramp up, hold at A, ramp down to 2*sqrt(J*V) (VelLimitRecovery 0,
//    when A^2 > 4JV and the velocity lies at or below V - A^2/J, so that the
//    hold is not negative) or the trapezoid to -V with zero acceleration
//    (VelLimitRecovery 1, velocity at or below -V - A^2/J).
//  - Tree 2 ramps the acceleration to zero on at most one edge of any path (1).
//  - A leaf writes at most 7 segments plus the closing one (8): only the two
//    trapezoid-zero-trapezoid shapes; the leaves below a ramp edge that have
//    them are NegTrapZeroPosTrap (nodes 40 and 67) and NegTrapZeroNegTrap
//    (node 86).
// So 5 + 1 + 8 = 14, and it is reached: after recovery 0 the tree sees
// v = -V, a = 2*sqrt(J*V) (ramping to zero ends at +V exactly), takes the ramp
// at node 63 and ends in NegTrapZeroPosTrap; after recovery 1 it sees v = -V,
// a = 0, takes the (zero-length) ramp at node 27 and ends in the same leaf.
// A side effect of the recovery shapes: every 14-segment chain cruises beyond
// the velocity limit (its first trapezoid starts at +-V and moves away from 0
// by more than A^2/J), so these are tree-level fixtures, not motions the
// generator would plan within its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "JerkIntegrator.h"
#include "TrajGenStep2Tree.h"
#include "step2_tree_chain.h"

using namespace TrajGenMath;

namespace {

// A worst case, described in the real (unmirrored) frame of a state with
// a0 > A and a large positive velocity; `sign` -1 runs the negated problem.
struct WorstCase {
    const char* name;
    int recovery;
    double J, A, V;
    double p0, v0, a0;
    double th1, tz, th2;  // hold, cruise, hold of the closing trapezoid-zero-trapezoid
};

struct Expected {
    std::vector<testref::Phase> phases;  // the 13 finite segments
    testref::State start, end;
    long double T = 0;
};

// The chain that the recovery, the ramp edge and the leaf shape prescribe,
// built forward with the independent integrator (every duration here follows
// from the shapes, not from the library).
Expected BuildExpected(const WorstCase& c, double sign) {
    const long double J = c.J, A = c.A, V = c.V;
    Expected e;
    std::vector<testref::Phase>& ph = e.phases;
    testref::State s{c.p0, c.v0, c.a0};
    // Acceleration down to A, then down to zero.
    ph.push_back({-J, (c.a0 - A) / J});
    ph.push_back({-J, A / J});
    testref::State s2 = testref::integrate(s, ph);
    const long double vMirrored = -s2.v;  // below -V after mirroring
    if (c.recovery == 0) {
        // Up to A, hold, down to af: arrives at -V (mirrored) with a = af.
        const long double af = 2 * std::sqrt(J * V);
        const long double h = (-V - (vMirrored + A * A / (2 * J)) - (A * A - af * af) / (2 * J)) / A;
        ph.push_back({-J, A / J});
        ph.push_back({0, h});
        ph.push_back({J, (A - af) / J});
        ph.push_back({J, af / J});  // tree edge: acceleration to zero
    } else {
        // Trapezoid to -V (mirrored) with zero acceleration.
        const long double h = (-V - vMirrored - A * A / J) / A;
        ph.push_back({-J, A / J});
        ph.push_back({0, h});
        ph.push_back({J, A / J});
        ph.push_back({J, 0});  // tree edge: acceleration already zero
    }
    const long double dA = A / J;
    for (const testref::Phase& f : std::vector<testref::Phase>{
             {J, dA}, {0, c.th1}, {-J, dA}, {0, c.tz}, {-J, dA}, {0, c.th2}, {J, dA}})
        ph.push_back(f);
    for (testref::Phase& f : ph) f.j *= sign;
    e.start = testref::State{sign * c.p0, sign * c.v0, sign * c.a0};
    e.end = testref::integrate(e.start, ph);
    e.T = testref::totalTime(ph);
    return e;
}

// The chain followed by bytes that a write past its last segment would hit.
struct GuardedPolynomials {
    MotionPolynomials m;
    unsigned char tail[4 * sizeof(TrajGenPolynomial)];
};

const WorstCase kCases[] = {
    // A^2 = 36 > 4JV = 32; mirrored velocity after the ramps -5.02 <= V - A^2/J = -3.5.
    {"recovery0_hold_then_ramp", 0, 8.0, 6.0, 1.0, 0.25, 1.5, 7.5, 0.3, 0.8, 0.15},
    // A^2/J = 0.8 <= 2V; mirrored velocity after the ramps -2.976 <= -V - A^2/J = -2.3.
    {"recovery1_trapezoid", 1, 5.0, 2.0, 1.5, -0.75, 2.3, 2.6, 0.35, 0.6, 1.0},
};

class WorstCaseTest : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P(WorstCaseTest, FillsAll14SegmentsAndReachesTheTarget) {
    const WorstCase& c = kCases[std::get<0>(GetParam())];
    const double sign = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(c.name) + (sign < 0 ? " negated" : ""));
    const Expected e = BuildExpected(c, sign);
    ASSERT_EQ(e.phases.size(), 13u);
    for (const testref::Phase& f : e.phases) ASSERT_GE(f.t, 0.0L);  // a realizable shape
    ASSERT_LT(std::fabs((double)e.end.a), 1e-12 * c.A);

    const double p0 = sign * c.p0, v0 = sign * c.v0, a0 = sign * c.a0;
    const double pT = (double)e.end.p, vT = (double)e.end.v, T = (double)e.T;

    GuardedPolynomials g;
    std::memset(g.tail, 0xA5, sizeof g.tail);
    const bool failure = TrajGenDecisionTree2(p0, v0, a0, c.J, c.A, c.V, pT, vT, T, c.recovery, &g.m);
    EXPECT_FALSE(failure);
    ASSERT_EQ(g.m.ValidSegments, 14u);
    for (unsigned char b : g.tail) ASSERT_EQ(b, 0xA5) << "written past the last segment";

    const MotionPolynomials& m = g.m;
    const double timeTol = 1e-9 * T;
    // Segment by segment the shapes derived above.
    for (unsigned k = 0; k < 13; ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        EXPECT_EQ(m.Acceleration[k].A1, (double)e.phases[k].j);
        EXPECT_NEAR(m.SegmentEnd[k] - m.Position[k].DeltaT, (double)e.phases[k].t, timeTol);
    }

    // Contiguous, continuous, jerks of +-J or 0, closing segment of 1e100 s.
    double vPeak = std::fabs(v0);
    for (unsigned k = 0; k < 14; ++k) vPeak = std::max(vPeak, std::fabs(m.Velocity[k].CalculateValue(m.Velocity[k].DeltaT)));
    const double posScale = std::max(std::fabs(pT - p0), vPeak * T);
    const step2test::ChainReport r = step2test::CheckChain(m, 0, testref::State{p0, v0, a0}, 0.0, c.J, posScale);
    EXPECT_TRUE(r.ok) << r.why;

    // Independent replay from the input state using only the written jerks and
    // durations: the motion ends on the target at the synchronization time.
    testref::State s{p0, v0, a0};
    long double t = 0;
    for (unsigned k = 0; k < 13; ++k) {
        const long double d = (long double)m.SegmentEnd[k] - m.Position[k].DeltaT;
        s = testref::integrate(s, m.Acceleration[k].A1, d);
        t += d;
    }
    EXPECT_NEAR((double)t, T, timeTol);
    EXPECT_NEAR(m.Position[13].DeltaT, T, timeTol);
    EXPECT_NEAR((double)s.p, pT, 1e-9 * posScale);
    EXPECT_NEAR((double)s.v, vT, 1e-9 * vPeak);
    EXPECT_NEAR((double)s.a, 0.0, 1e-9 * c.A);
    // The closing segment holds the target.
    EXPECT_NEAR(m.Position[13].CalculateValue(T), pT, 1e-9 * posScale);
    EXPECT_EQ(m.Velocity[13].CalculateValue(T), m.Velocity[13].A0);
    EXPECT_NEAR(m.Velocity[13].A0, vT, 1e-9 * vPeak);
    EXPECT_EQ(m.Acceleration[13].A0, 0.0);
    EXPECT_EQ(m.SegmentEnd[13], m.Position[13].DeltaT + 1e100);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorstCaseTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1.0, -1.0)));

}  // namespace
