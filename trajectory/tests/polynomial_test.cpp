// Segment polynomials and per-DOF motion chains.
#include "AllocCounter.h"
#include "JerkIntegrator.h"
#include "TrajGenPolynomial.h"
#include "TrajOutputParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using TrajGenMath::MotionPolynomials;
using TrajGenMath::TrajGenPolynomial;

namespace {

// Builds a polynomial through SetCoefficients, whose last argument dt is the segment's start:
// CalculateValue evaluates a3 x^3 + a2 x^2 + a1 x + a0 with x = t - dt.
TrajGenPolynomial Make(double a3, double a2, double a1, double a0, double dt) {
    TrajGenPolynomial p;
    p.SetCoefficients(a3, a2, a1, a0, dt);
    return p;
}

// The sentinels (count 99, roots -1) show whether CalculateRealRoots wrote each output; the table
// test expects it to write every one, with zero where there is no root.
struct Roots {
    unsigned count = 99;
    double r1 = -1, r2 = -1, r3 = -1;
};

Roots RootsOf(const TrajGenPolynomial& p) {
    Roots r;
    p.CalculateRealRoots(&r.count, &r.r1, &r.r2, &r.r3);
    return r;
}

// A default polynomial has degree 0, zero coefficients and a zero DeltaT, and it evaluates to zero
// at any time. The outputs start at one, so a getter that wrote nothing would fail.
TEST(Polynomial, NewPolynomialIsZero) {
    const TrajGenPolynomial p;
    EXPECT_EQ(p.Degree, 0u);
    double a3 = 1, a2 = 1, a1 = 1, a0 = 1, dt = 1;
    p.GetCoefficients(&a3, &a2, &a1, &a0, &dt);
    EXPECT_EQ(a3, 0.0);
    EXPECT_EQ(a2, 0.0);
    EXPECT_EQ(a1, 0.0);
    EXPECT_EQ(a0, 0.0);
    EXPECT_EQ(dt, 0.0);
    EXPECT_EQ(p.CalculateValue(12.0), 0.0);
}

// The degree is the index of the highest coefficient that is not exactly zero. A value as small as
// -1e-300 still counts, and so does NaN: a NaN a3 gives degree 3, while a NaN a0 alone stays
// degree 0.
TEST(Polynomial, DegreeFollowsHighestNonZeroCoefficient) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a3, a2, a1, a0;
        unsigned degree;
    } cases[] = {{0, 0, 0, 5, 0}, {0, 0, 2, -4, 1}, {0, 1, 0, 0, 2},   {1, 0, 0, 0, 3},
                 {-1e-300, 0, 0, 0, 3}, {nan, 0, 0, 0, 3}, {0, nan, 0, 0, 2}, {0, 0, nan, 0, 1},
                 {0, 0, 0, nan, 0}};
    for (const Case& c : cases) {
        const TrajGenPolynomial p = Make(c.a3, c.a2, c.a1, c.a0, 0.5);
        EXPECT_EQ(p.Degree, c.degree) << c.a3 << " " << c.a2 << " " << c.a1;
        double a3, a2, a1, a0, dt;
        p.GetCoefficients(&a3, &a2, &a1, &a0, &dt);
        EXPECT_EQ(dt, 0.5);
    }
}

// A constant gives the same value at any time, even before its start. For 2x^3 - x^2 + 3x + 4 with
// dt 1.5, t = 2.25 is evaluated at x = 0.75.
TEST(Polynomial, ValueIsInTheTimeSinceTheSegmentStart) {
    const TrajGenPolynomial c = Make(0, 0, 0, 5, 1);
    for (double t : {-3.0, 1.0, 1e6}) EXPECT_EQ(c.CalculateValue(t), 5.0);
    const TrajGenPolynomial p = Make(2, -1, 3, 4, 1.5);
    for (double t : {-2.0, 0.0, 1.5, 2.25, 10.0}) {
        const double x = t - 1.5;
        EXPECT_NEAR(p.CalculateValue(t), 2 * x * x * x - x * x + 3 * x + 4, 1e-12 * (1 + std::fabs(x * x * x)));
    }
}

// Roots come back on the absolute axis, as the local root plus dt. For example, 2x - 4 with dt 1
// has its root at x = 2 and reports 3, and x^2 - 4x + 3 with dt 2 reports 5 and 3. A normalized
// discriminant between -1e-8 and 0 is taken as a double root; below -1e-8 there is none.
TEST(Polynomial, RealRootsTable) {
    struct Case {
        double a3, a2, a1, a0, dt;
        unsigned count;
        double r1, r2;
    } cases[] = {
        {0, 0, 0, 5, 1, 0, 0, 0},             // constant: no root
        {0, 0, 2, -4, 1, 1, 3, 0},            // linear, root on the absolute axis
        {0, 1, -4, 3, 2, 2, 5, 3},            // (x-1)(x-3), later root first
        {0, -2, 0, 8, 0, 2, 2, -2},           // negative leading coefficient: root1 = -p/2 + s
        {0, 1, 0, 1e-9, 0, 2, 1e-50, -1e-50}, // slightly negative discriminant
        {0, 1, 0, 2e-8, 0, 0, 0, 0},          // below -1e-8: none
        {1, 0, 0, -1, 0, 0, 0, 0},            // cubics are not solved
    };
    for (const Case& c : cases) {
        const Roots r = RootsOf(Make(c.a3, c.a2, c.a1, c.a0, c.dt));
        EXPECT_EQ(r.count, c.count) << c.a2 << " " << c.a1 << " " << c.a0;
        EXPECT_DOUBLE_EQ(r.r1, c.r1);
        EXPECT_DOUBLE_EQ(r.r2, c.r2);
        // r3 is always written as zero, because cubics are given no roots.
        EXPECT_EQ(r.r3, 0.0);
    }
    // A double root is reported as two roots 2e-50 apart.
    const Roots d = RootsOf(Make(0, 1, -2, 1, 0));
    EXPECT_EQ(d.count, 2u);
    EXPECT_EQ(d.r1, 1.0 + 1e-50);
    EXPECT_EQ(d.r2, 1.0 - 1e-50);
    // NaN coefficients give no quadratic root.
    const Roots n = RootsOf(Make(0, 1, std::numeric_limits<double>::quiet_NaN(), 0, 0));
    EXPECT_EQ(n.count, 0u);
}

// Each reported root of a quadratic is a root to rounding precision (a small
// residual against the sizes of the terms), however small the quadratic
// coefficient: a hold phase computed with a jerk of rounding size has its
// velocity's real root next to a second root ~1e12 s away, and the sum
// -p/2 + s cancelled down to ulps of 1e12 (the extremum found 5e-4 s off).
TEST(Polynomial, QuadraticRootsAreRootsToRoundingPrecision) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Against the sizes of the terms, plus the slope times the rounding of
    // the root on the absolute axis.
    auto residualFits = [](const TrajGenPolynomial& p, double root) {
        // x is the root taken back into the segment's local time, where the coefficients apply.
        const double x = root - p.DeltaT;
        const double terms = std::fabs(p.A2 * x * x) + std::fabs(p.A1 * x) + std::fabs(p.A0);
        // Adding DeltaT back rounds the root by about 4e-16 of |root| + DeltaT, which moves the
        // value by that much times the slope 2 a2 x + a1.
        const double shift = std::fabs(2.0 * p.A2 * x + p.A1) * 4e-16 * (std::fabs(root) + p.DeltaT);
        return std::fabs(p.A2 * x * x + p.A1 * x + p.A0) <= 1e-14 * terms + shift;
    };
    // The velocity of such a hold (taken from a synchronized plan).
    const TrajGenPolynomial hold = Make(0, 1.4320792348888358e-12, -4.707873502532177, 0.68627184496365545, 0);
    // With a2 at 1.4e-12, the near root is about a0 / -a1 = 0.686 / 4.708 ≈ 0.146 and the far one
    // about 3e12. r2, the smaller, must land on the near root to rounding.
    const Roots h = RootsOf(hold);
    ASSERT_EQ(h.count, 2u);
    EXPECT_TRUE(residualFits(hold, h.r2)) << h.r2;
    EXPECT_NEAR(h.r2, 0.68627184496365545 / 4.707873502532177, 1e-13);
    for (int k = 0; k < 20000; ++k) {
        // The quadratic coefficient's magnitude spans 1e4 down to 1e-14, far below a1 and a0 (1e-2
        // to 1e2). There the far root is huge, and cancellation threatens the near one.
        const double a2 = u(rng) * std::pow(10.0, 4.0 - 18.0 * std::fabs(u(rng)));
        const double a1 = u(rng) * std::pow(10.0, 2.0 * u(rng));
        const double a0 = u(rng) * std::pow(10.0, 2.0 * u(rng));
        const double dt = 2.0 * std::fabs(u(rng));
        const TrajGenPolynomial p = Make(0, a2, a1, a0, dt);
        const Roots r = RootsOf(p);
        // Cases whose discriminant is within 1e-6 of a1^2 are skipped. Near a double root,
        // rounding of the coefficients moves the roots by far more than rounding of the roots
        // themselves.
        if (r.count != 2 || a1 * a1 - 4.0 * a2 * a0 <= 1e-6 * a1 * a1) continue;  // no or a near-double root
        EXPECT_TRUE(residualFits(p, r.r1)) << a2 << " " << a1 << " " << a0 << " root " << r.r1;
        EXPECT_TRUE(residualFits(p, r.r2)) << a2 << " " << a1 << " " << a0 << " root " << r.r2;
        EXPECT_GE(r.r1, r.r2);
    }
}

TEST(MotionPolynomials, FindSegmentTable) {
    MotionPolynomials m;
    m.SegmentEnd[0] = 1;
    m.SegmentEnd[1] = 2;
    m.SegmentEnd[2] = 1e100 + 2;
    for (int k = 3; k < 14; ++k) m.SegmentEnd[k] = -7.0;  // stale entries
    m.ValidSegments = 3;
    struct Case {
        double t;
        unsigned k;
    } cases[] = {{-5, 0}, {0.5, 0}, {1, 0}, {1.5, 1}, {2, 1}, {2.0000001, 2}, {1e99, 2}, {1e300, 2},
                 {std::numeric_limits<double>::quiet_NaN(), 2}};
    for (const Case& c : cases) EXPECT_EQ(m.FindSegment(c.t), c.k) << c.t;
}

// A random chain of constant-jerk phases, appended through the chain's own
// rule and checked against the independent long-double integrator.
TEST(MotionPolynomials, AppendedChainsMatchTheIntegrator) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> dur(0.0, 0.8);
    for (int trial = 0; trial < 400; ++trial) {
        const bool mirrored = (trial % 2) == 1;
        const double J = 0.5 + 5 * std::fabs(u(rng));
        const double t0 = 3 * u(rng);
        testref::State s0;
        s0.p = 10 * u(rng);
        s0.v = 2 * u(rng);
        s0.a = u(rng);
        std::vector<testref::Phase> phases;
        const int count = 1 + trial % 13;
        for (int k = 0; k < count; ++k) {
            const int pick = static_cast<int>(rng() % 3);
            // Each phase has jerk +J, -J or zero. The first phase lasts zero time, which puts a
            // zero-length segment at the chain's start.
            phases.push_back({pick == 0 ? J : (pick == 1 ? -J : 0.0), k == 0 ? 0.0 : dur(rng)});
        }
        MotionPolynomials m;
        // The writer works in the mirrored frame when mirrored is set.
        const double sign = mirrored ? -1.0 : 1.0;
        // AppendSegment takes the working state in the mirrored frame and advances p, v, a and t
        // by one phase. The stored polynomials are checked below against the integrator's
        // unmirrored states directly.
        double p = sign * static_cast<double>(s0.p), v = sign * static_cast<double>(s0.v),
               a = sign * static_cast<double>(s0.a), t = t0;
        for (const auto& ph : phases)
            ASSERT_TRUE(m.AppendSegment(&p, &v, &a, &t, static_cast<double>(ph.t), sign * static_cast<double>(ph.j),
                                        mirrored));
        // Working state after the phases equals the integrated end state (mirrored frame).
        const testref::State end = testref::integrate(s0, phases);
        EXPECT_NEAR(sign * p, static_cast<double>(end.p), 1e-9);
        EXPECT_NEAR(sign * v, static_cast<double>(end.v), 1e-9);
        EXPECT_NEAR(sign * a, static_cast<double>(end.a), 1e-9);
        // A final zero-jerk segment of 1e100 s holds the end state, so every later sample time
        // falls in a valid segment. The chain then has count + 1 segments.
        ASSERT_TRUE(m.AppendSegment(&p, &v, &a, &t, 1e100, 0.0, mirrored));
        ASSERT_EQ(m.ValidSegments, static_cast<unsigned>(count + 1));
        const double total = static_cast<double>(testref::totalTime(phases));
        // Under rounding, 1e100 swallows the phases' total time, hence the tolerance of 1e88.
        EXPECT_NEAR(t, t0 + total + 1e100, 1e88);
        // A segment's end is its start, kept as DeltaT in its polynomials, plus its duration.
        EXPECT_EQ(m.SegmentEnd[count], m.Acceleration[count].DeltaT + 1e100);


        // The three polynomials of a segment share its start, and each start is the previous
        // segment's end.
        for (unsigned k = 0; k < m.ValidSegments; ++k) {
            EXPECT_EQ(m.Position[k].DeltaT, m.Velocity[k].DeltaT);
            EXPECT_EQ(m.Position[k].DeltaT, m.Acceleration[k].DeltaT);
            if (k > 0) {
                EXPECT_EQ(m.Position[k].DeltaT, m.SegmentEnd[k - 1]);
                // Continuity at the joint: end of k-1 equals start of k.
                const double tj = m.SegmentEnd[k - 1];
                EXPECT_NEAR(m.Position[k - 1].CalculateValue(tj), m.Position[k].CalculateValue(tj), 1e-9);
                EXPECT_NEAR(m.Velocity[k - 1].CalculateValue(tj), m.Velocity[k].CalculateValue(tj), 1e-9);
                EXPECT_NEAR(m.Acceleration[k - 1].CalculateValue(tj), m.Acceleration[k].CalculateValue(tj), 1e-9);
            }
        }
        EXPECT_EQ(m.Acceleration[count].Degree, 0u);  // the last segment has zero jerk
        for (int sample = 0; sample < 20; ++sample) {
            // Samples reach up to one second past the phases' end, into the hold segment.
            const double tau = (total + 1.0) * std::fabs(u(rng));
            const double tt = t0 + tau;
            const unsigned k = m.FindSegment(tt);
            const testref::State ref = testref::stateAt(s0, phases, tau);
            EXPECT_NEAR(m.Position[k].CalculateValue(tt), static_cast<double>(ref.p), 1e-9);
            EXPECT_NEAR(m.Velocity[k].CalculateValue(tt), static_cast<double>(ref.v), 1e-9);
            EXPECT_NEAR(m.Acceleration[k].CalculateValue(tt), static_cast<double>(ref.a), 1e-9);
        }
    }
}

// The chain holds 14 segments. A 15th append returns false and leaves both the segment count and
// the working time unchanged.
TEST(MotionPolynomials, FullChainRefusesAnotherSegment) {
    MotionPolynomials m;
    double p = 0, v = 0, a = 0, t = 0;
    for (int k = 0; k < 14; ++k) ASSERT_TRUE(m.AppendSegment(&p, &v, &a, &t, 0.1, 1.0, false));
    const double before = t;
    EXPECT_FALSE(m.AppendSegment(&p, &v, &a, &t, 0.1, 1.0, false));
    EXPECT_EQ(m.ValidSegments, 14u);
    EXPECT_EQ(t, before);
}

// Evaluates c[0] + c[1] t + ... + c[n-1] t^(n-1) in absolute time, the power form that
// ExportSegment writes.
double PowerValue(const double* c, int n, double t) {
    double r = 0, x = 1;
    for (int k = 0; k < n; ++k, x *= t) r += c[k] * x;
    return r;
}

// The segment starts at 2, with position (t-2)^3, velocity 3(t-2)^2 and acceleration 6(t-2).
// ExportSegment expands these in powers of absolute t, giving t^3 - 6t^2 + 12t - 8 for the
// position. The end time comes out as 5 - 1.5 = 3.5.
TEST(MotionPolynomials, PowerFormOfACubic) {
    MotionPolynomials m;
    m.ValidSegments = 1;
    m.Position[0].SetCoefficients(1, 0, 0, 0, 2);
    m.Velocity[0].SetCoefficients(0, 3, 0, 0, 2);
    m.Acceleration[0].SetCoefficients(0, 0, 6, 0, 2);
    m.SegmentEnd[0] = 5;
    TrajSegment s;
    m.ExportSegment(0, 1.5, &s);
    EXPECT_EQ(s.Position[0], -8.0);
    EXPECT_EQ(s.Position[1], 12.0);
    EXPECT_EQ(s.Position[2], -6.0);
    EXPECT_EQ(s.Position[3], 1.0);
    EXPECT_EQ(s.Velocity[0], 12.0);  // 3 (t-2)^2
    EXPECT_EQ(s.Velocity[1], -12.0);
    EXPECT_EQ(s.Velocity[2], 3.0);
    EXPECT_EQ(s.Acceleration[0], -12.0);
    EXPECT_EQ(s.Acceleration[1], 6.0);
    EXPECT_EQ(s.EndTime, 3.5);
}

TEST(MotionPolynomials, PowerFormEvaluatesLikeTheSegment) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        MotionPolynomials m;
        double p = u(rng), v = u(rng), a = u(rng), t = 4 * u(rng);
        const int n = 1 + trial % 6;
        for (int k = 0; k < n; ++k) m.AppendSegment(&p, &v, &a, &t, 0.5 * std::fabs(u(rng)), 2 * u(rng), trial % 3 == 0);
        for (unsigned k = 0; k < m.ValidSegments; ++k) {
            TrajSegment s;
            // With an offset of zero, the exported end time equals SegmentEnd. The power form is
            // checked within 0.3 s of the segment's start.
            m.ExportSegment(k, 0.0, &s);
            EXPECT_EQ(s.EndTime, m.SegmentEnd[k]);
            const double tt = m.Position[k].DeltaT + 0.3 * u(rng);
            EXPECT_NEAR(PowerValue(s.Position, 4, tt), m.Position[k].CalculateValue(tt), 1e-9);
            EXPECT_NEAR(PowerValue(s.Velocity, 3, tt), m.Velocity[k].CalculateValue(tt), 1e-9);
            EXPECT_NEAR(PowerValue(s.Acceleration, 2, tt), m.Acceleration[k].CalculateValue(tt), 1e-9);
        }
    }
}

// The chain is allocated before the counting scope opens, so only appending, finding, evaluating,
// root finding and exporting are counted.
TEST(MotionPolynomials, AppendEvaluateAndExportAllocateNothing) {
    MotionPolynomials* m = new MotionPolynomials();
    TrajSegment s;
    double sum = 0;
    alloc_counter::Scope scope;
    for (int round = 0; round < 100; ++round) {
        // Resetting ValidSegments empties the chain for reuse. Each round then appends a full 14
        // segments, mirrored in alternate rounds.
        m->ValidSegments = 0;
        double p = 0, v = 0, a = 0, t = 0;
        for (int k = 0; k < 14; ++k) m->AppendSegment(&p, &v, &a, &t, 0.01, (k % 2) ? 1.0 : -1.0, round % 2 == 0);
        for (int i = 0; i < 100; ++i) {
            const unsigned k = m->FindSegment(0.001 * i);
            sum += m->Position[k].CalculateValue(0.001 * i);
            unsigned c;
            double r1, r2, r3;
            m->Velocity[k].CalculateRealRoots(&c, &r1, &r2, &r3);
            m->ExportSegment(k, 0.0, &s);
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // The sum uses every evaluated value, and it must stay finite.
    EXPECT_TRUE(std::isfinite(sum));
    delete m;
}

}  // namespace

// A running plan collects its extremum candidates once and scans them again
// from later times: every such scan must find what a fresh scan from that
// time finds, bit for bit (minimum, maximum and their times).
TEST(MotionPolynomials, CollectedExtremumCandidatesScanLikeAFreshScan) {
    std::mt19937_64 rng(9001);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 500; ++k) {
        TrajGenMath::MotionPolynomials m;
        double p = 2.0 * u(rng), v = 3.0 * u(rng), a = 2.0 * u(rng), t = 0.0;
        const int segments = 2 + k % 12;
        for (int s = 0; s < segments; ++s) {
            // Now and then a segment of zero duration, as plans have them.
            const double duration = (u(rng) > 0.8) ? 0.0 : 0.5 * (u(rng) + 1.0);
            m.AppendSegment(&p, &v, &a, &t, duration, 20.0 * u(rng), u(rng) > 0.5);
        }
        // A zero-jerk hold of 1e100 s ends the chain, so every scan time lies within a segment.
        m.AppendSegment(&p, &v, &a, &t, 1e100, 0.0, false);
        const double end = t;
        // One entry per segment, filled by the collecting scan below and reused by every later
        // rescan.
        TrajGenMath::ExtremumCandidates candidates[TrajGenMath::MotionPolynomials::MaxSegments];
        double from = 0.0;
        double cmin = 0.0, cmax = 0.0, cminT = from, cmaxT = from;
        // This collecting scan from time 0 must agree bit for bit with the plain scan from 0; the
        // check comes after the loop.
        m.UpdatePositionExtremes(from, &cmin, &cminT, &cmax, &cmaxT, candidates);
        double fmin = 0.0, fmax = 0.0, fminT = from, fmaxT = from;
        m.UpdatePositionExtremes(from, &fmin, &fminT, &fmax, &fmaxT);
        for (int step = 0; step <= 40; ++step) {
            const double at = from + (end + 0.1) * step / 40.0;
            // Each rescan seeds its extremes with the position at its own start time. Because end
            // is about 1e100, every step after the first lies far into the hold segment.
            double start = m.Position[m.FindSegment(at)].CalculateValue(at);
            double xmin = start, xmax = start, xminT = at, xmaxT = at;
            // The rescan reads only the collected candidates, while the fresh scan recomputes from
            // the chain. Minimum, maximum and their times must be identical.
            m.UpdatePositionExtremes(candidates, at, &xmin, &xminT, &xmax, &xmaxT);
            double ymin = start, ymax = start, yminT = at, ymaxT = at;
            m.UpdatePositionExtremes(at, &ymin, &yminT, &ymax, &ymaxT);
            ASSERT_EQ(xmin, ymin) << "chain " << k << " at " << at;
            ASSERT_EQ(xmax, ymax) << "chain " << k << " at " << at;
            ASSERT_EQ(xminT, yminT) << "chain " << k << " at " << at;
            ASSERT_EQ(xmaxT, ymaxT) << "chain " << k << " at " << at;
        }
        EXPECT_EQ(cmin, fmin);
        EXPECT_EQ(cmax, fmax);
        EXPECT_EQ(cminT, fminT);
        EXPECT_EQ(cmaxT, fmaxT);
    }
}
