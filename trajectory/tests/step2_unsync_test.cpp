// Unsynchronized profiles: every DOF moves on its own time-optimal profile.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "AllocCounter.h"
#include "JerkIntegrator.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep2Unsync.h"
#include "step2_tree_chain.h"

using namespace TrajGenMath;

namespace {

// Random states within and beyond the limits: the profile chosen by the
// minimum-time decision, written by Step2WithoutSynchronization, is a
// continuous chain of +-J / 0 segments that reaches the target position and
// velocity with zero acceleration at the minimum time and then holds the
// target velocity.
TEST(Step2Unsync, ReachesTheTargetOnTheTimeOptimalProfile) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    int done = 0, bad = 0;
    std::size_t allocations = 0;
    for (int i = 0; i < 40000 && done < 5000; ++i) {
        const double J = 0.5 + 8 * U(rng), A = 0.2 + 3 * U(rng), V = 0.2 + 3 * U(rng);
        const double p = 10 * (U(rng) - 0.5), pT = 10 * (U(rng) - 0.5);
        const double a = (U(rng) < 0.15) ? 0.0 : 1.6 * A * (2 * U(rng) - 1);
        const double v = 1.6 * V * (2 * U(rng) - 1);
        const double vT = (U(rng) < 0.3) ? 0.0 : V * (2 * U(rng) - 1);
        const int rec = i % 2;
        Step1_Profile profile = NoProfile;
        double tmin = 0, x = 0;
        if (TrajGenDecisionTree1A(p, v, a, J, A, V, pT, vT, rec, &profile, &tmin, &x)) continue;
        if (!(tmin < 100)) continue;
        MotionPolynomials m;
        m.ValidSegments = 0;
        {
            alloc_counter::Scope noAlloc;
            Step2WithoutSynchronization(p, v, a, J, A, V, pT, vT, x, profile, rec, &m);
            allocations += noAlloc.allocations();
        }
        // No segment of negative duration, also in the limit recovery.
        bool negative = false;
        for (unsigned k = 0; k < m.ValidSegments; ++k) negative = negative || m.SegmentEnd[k] < m.Position[k].DeltaT;
        EXPECT_FALSE(negative);
        ++done;
        const double sc = 1 + std::fabs(p) + std::fabs(pT) + (std::fabs(v) + V) * tmin;
        const auto rep = step2test::CheckChain(m, 0, testref::State{p, v, a}, 0.0, J, sc);
        const bool ok = rep.ok && std::fabs(rep.endTime - tmin) <= 1e-8 * (1 + tmin) &&
                        std::fabs((double)rep.end.p - pT) <= 1e-7 * sc &&
                        std::fabs((double)rep.end.v - vT) <= 1e-7 * (1 + V + A * tmin) &&
                        std::fabs((double)rep.end.a) <= 1e-9 * (1 + A);
        if (!ok && ++bad <= 5)
            ADD_FAILURE() << rep.why << " profile " << profile << " end t " << rep.endTime << " vs " << tmin << " p "
                          << (double)rep.end.p << " vs " << pT << " v " << (double)rep.end.v << " vs " << vT
                          << " | p=" << p << " v=" << v << " a=" << a << " J=" << J << " A=" << A << " V=" << V
                          << " rec " << rec;
    }
    EXPECT_GE(done, 2000);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(allocations, 0u);
}

// A chain written with its export (in powers of the absolute time, divided by
// the DOF's scale factor) is the chain written without, and every exported
// segment is exactly what ExportSegment and the division give for it: also
// for the limit recovery, the mirrored shapes and the rest-to-rest profiles.
TEST(Step2Unsync, SegmentsExportedWhileWrittenAreTheExportOfTheChain) {
    std::mt19937_64 rng(1907);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double scales[] = {1.0, 1e-3, 37.5, 1.0 / 3.0};
    int written = 0, bad = 0;
    for (int i = 0; i < 6000; ++i) {
        const double J = 0.5 + 8 * U(rng), A = 0.2 + 3 * U(rng), V = 0.2 + 3 * U(rng);
        const double p = 10 * (U(rng) - 0.5), pT = 10 * (U(rng) - 0.5);
        const bool rest = U(rng) < 0.3;
        const double a = (rest || U(rng) < 0.15) ? 0.0 : 1.6 * A * (2 * U(rng) - 1);
        const double v = rest ? 0.0 : 1.6 * V * (2 * U(rng) - 1);
        const double vT = (rest || U(rng) < 0.3) ? 0.0 : V * (2 * U(rng) - 1);
        const int rec = i % 2;
        const double f = scales[i % 4];
        Step1_Profile profile = NoProfile;
        double tmin = 0, x = 0;
        if (TrajGenDecisionTree1A(p, v, a, J, A, V, pT, vT, rec, &profile, &tmin, &x)) continue;
        MotionPolynomials plain, m;
        plain.ValidSegments = 0;
        m.ValidSegments = 0;
        TrajSegment exported[MotionPolynomials::MaxSegments];
        Step2WithoutSynchronization(p, v, a, J, A, V, pT, vT, x, profile, rec, &plain);
        Step2WithoutSynchronization(p, v, a, J, A, V, pT, vT, x, profile, rec, &m, exported, f);
        ++written;
        bool same = m.ValidSegments == plain.ValidSegments;
        for (unsigned k = 0; same && k < m.ValidSegments; ++k) {
            const TrajGenPolynomial* ours[3] = {&m.Position[k], &m.Velocity[k], &m.Acceleration[k]};
            const TrajGenPolynomial* theirs[3] = {&plain.Position[k], &plain.Velocity[k], &plain.Acceleration[k]};
            for (int q = 0; q < 3; ++q) {
                same = same && ours[q]->A3 == theirs[q]->A3 && ours[q]->A2 == theirs[q]->A2 &&
                       ours[q]->A1 == theirs[q]->A1 && ours[q]->A0 == theirs[q]->A0 &&
                       ours[q]->DeltaT == theirs[q]->DeltaT && ours[q]->Degree == theirs[q]->Degree;
            }
            same = same && m.SegmentEnd[k] == plain.SegmentEnd[k];
            TrajSegment e;
            m.ExportSegment(k, 0.0, &e);
            for (int c = 0; c < 4; ++c) same = same && exported[k].Position[c] == e.Position[c] / f;
            for (int c = 0; c < 3; ++c) same = same && exported[k].Velocity[c] == e.Velocity[c] / f;
            for (int c = 0; c < 2; ++c) same = same && exported[k].Acceleration[c] == e.Acceleration[c] / f;
        }
        if (!same && ++bad <= 5) {
            ADD_FAILURE() << "profile " << profile << " scale " << f << " | p=" << p << " v=" << v << " a=" << a
                          << " J=" << J << " A=" << A << " V=" << V << " pT=" << pT << " vT=" << vT << " rec " << rec;
        }
    }
    EXPECT_GT(written, 3000);
    EXPECT_EQ(bad, 0);
}

TEST(Step2Unsync, NoProfileWritesOnlyTheRecovery) {
    MotionPolynomials m;
    m.ValidSegments = 0;
    const double J = 1, A = 1, V = 1, x = 0;
    const int rec = 0;
    const Step1_Profile none = NoProfile;
    Step2WithoutSynchronization(0, 0.2, 0.3, J, A, V, 1, 0, x, none, rec, &m);
    EXPECT_EQ(m.ValidSegments, 0u);
    const double wideV = 5;
    Step2WithoutSynchronization(0, 0.2, 1.5, J, A, wideV, 1, 0, x, none, rec, &m);
    EXPECT_EQ(m.ValidSegments, 1u);  // only the ramp back to A
}

// The mirrored shapes are the mirror images of the forward ones after the
// ramp of the acceleration to zero.
TEST(Step2Unsync, MirroredShapeIsTheNegatedForwardShape) {
    const double J = 2, A = 1, V = 2, p = 1, v = 0.3, a = 0.4, pT = -3, vT = -0.2, x = 0.5;
    const int rec = 0;
    MotionPolynomials mir, fwd;
    mir.ValidSegments = 0;
    fwd.ValidSegments = 0;
    const Step1_Profile nine = NegTrapPosTrap, one = PosTrapNegTrap;
    Step2WithoutSynchronization(p, v, a, J, A, V, pT, vT, x, nine, rec, &mir);
    // State after the ramp to zero, mirrored, through the forward shape.
    const double d = a / J;
    const double p1 = p + v * d + a * d * d / 2 - J * d * d * d / 6, v1 = v + a * d - J * d * d / 2;
    Step2WithoutSynchronization(-p1, -v1, 0.0, J, A, V, -pT, -vT, x, one, rec, &fwd);
    ASSERT_EQ(mir.ValidSegments, fwd.ValidSegments + 1);
    EXPECT_EQ(mir.Acceleration[0].A1, -J);
    for (unsigned k = 0; k + 1 < fwd.ValidSegments; ++k) {
        EXPECT_NEAR(mir.SegmentEnd[k + 1] - d, fwd.SegmentEnd[k], 1e-12);
        EXPECT_NEAR(mir.Position[k + 1].A0, -fwd.Position[k].A0, 1e-12);
        EXPECT_NEAR(mir.Velocity[k + 1].A0, -fwd.Velocity[k].A0, 1e-12);
        EXPECT_EQ(mir.Acceleration[k + 1].A1, -fwd.Acceleration[k].A1);
    }
    EXPECT_EQ(mir.SegmentEnd[mir.ValidSegments - 1], mir.Position[mir.ValidSegments - 1].DeltaT + 1e100);
}

}  // namespace
