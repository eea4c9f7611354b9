// The simulated arms: geometry, round trips, the redundancy E1, branches,
// unreachable poses and allocation-free calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "AllocCounter.h"
#include "LKSimArm.h"
#include "LKStubKinematics.h"
#include "MLFrame.h"
#include "RedundancyParameters.h"

namespace {

const double kPi = 3.141592653589793;

struct Frame12 {
    double v[12];
};

// Builds the frame from a position and ZYX Euler angles given in degrees. The case tables below
// write angles such as 90 and 135 here, while joint values are given in radians through kPi.
Frame12 frameOf(double x, double y, double z, double aDeg, double bDeg, double cDeg) {
    Frame12 f;
    ml_CFrame(ml_CEulerZYX(aDeg, bDeg, cDeg), ml_CVector3(x, y, z)).toDoubleArray(f.v);
    return f;
}

// Returns the largest absolute element difference over the first n entries, or 0 when n is 0. Both
// frames (12) and joint sets (6 or 7) are compared this way.
double maxDiff(const double* a, const double* b, int n) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

// Joint sets in [−π, π] away from the arm's singular configurations (elbow
// stretched or folded, wrist axes aligned, shoulder branches merging), where
// the joints are not well determined by the pose.
std::vector<double> randomRegularJoints(std::mt19937_64& rng, int axes) {
    // Uses rejection sampling: seven angles are drawn on every try, and any set near a singular
    // configuration is thrown away and drawn again.
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    const double a = CLKSimArm::SHOULDER_TO_ELBOW, b = CLKSimArm::ELBOW_TO_WRIST;
    for (;;) {
        double q[7];
        for (double& v : q) v = angle(rng);
        // For the 6-axis arm the third joint is held at 0, so the 7-axis checks below describe its
        // geometry. The joint is then dropped from the output.
        if (axes == 6) q[2] = 0.0;
        const double s4 = std::sin(q[3]), c4 = std::cos(q[3]);
        // q[3] is the elbow and q[5] the middle wrist joint. A sine below 0.1 in magnitude means
        // the joint lies within about 0.1 rad of 0 or ±π, so the set is drawn again.
        if (std::fabs(s4) < 0.1 || std::fabs(std::sin(q[5])) < 0.1) continue;
        // The horizontal wrist offset in the plane of q2 must not vanish.
        const double vx = -std::cos(q[2]) * b * s4, vz = a + b * c4;
        // Turns the wrist offset through the shoulder angle q[1]. A small ux means the wrist lies
        // near the vertical axis through the shoulder, where the shoulder branches merge.
        const double ux = std::cos(q[1]) * vx + std::sin(q[1]) * vz;
        if (std::fabs(ux) < 0.05) continue;
        std::vector<double> out;
        for (int i = 0; i < 7; ++i)
            if (!(axes == 6 && i == 2)) out.push_back(q[i]);
        // Returns 7 values, or 6 with q[2] removed, in joint order.
        return out;
    }
}

}  // namespace

// Only the names "arm6" and "arm7" make an arm. Any other name, including an empty one, gives a
// null pointer.
TEST(SimArm, CreatedByName) {
    EXPECT_EQ(CLKSimArm::create("arm6")->getNumberOfAxes(), 6);
    EXPECT_EQ(CLKSimArm::create("arm7")->getNumberOfAxes(), 7);
    EXPECT_EQ(CLKSimArm::create("arm5"), nullptr);
    EXPECT_EQ(CLKSimArm::create(""), nullptr);
}

TEST(SimArm, ForwardGeometry) {
    struct Case {
        const char* name;
        double q[7];
        Frame12 expect;
    };
    // The cases fix the link lengths: 0.36 from the base to the shoulder, 0.42 from the shoulder
    // to the elbow, 0.40 from the elbow to the wrist and 0.126 from the wrist to the flange.
    // Stretched straight up, the flange sits at 1.306. For example, the shoulder case puts the
    // flange at x = 0.42 + 0.40 + 0.126 = 0.946.
    const double up = 0.36 + 0.42 + 0.40 + 0.126;
    const Case cases[] = {
        {"stretched up", {0, 0, 0, 0, 0, 0, 0}, frameOf(0, 0, up, 0, 0, 0)},
        // Shoulder 90° about y: the arm points along +x.
        {"shoulder", {0, kPi / 2, 0, 0, 0, 0, 0}, frameOf(0.946, 0, 0.36, 0, 90, 0)},
        // Elbow 90° about −y: the forearm points along −x.
        {"elbow", {0, 0, 0, kPi / 2, 0, 0, 0}, frameOf(-0.526, 0, 0.78, 0, -90, 0)},
        // The third joint turns the elbow's plane: the forearm along −y.
        {"third joint", {0, 0, kPi / 2, kPi / 2, 0, 0, 0}, frameOf(0, -0.526, 0.78, 90, -90, 0)},
        {"base and flange", {kPi / 2, 0, 0, 0, 0, 0, kPi / 4}, frameOf(0, 0, up, 135, 0, 0)},
        {"wrist", {0, 0, 0, 0, 0, kPi / 2, 0}, frameOf(0.126, 0, 1.18, 0, 90, 0)},
    };
    CLKSimArm arm(7);
    for (const Case& c : cases) {
        double f[12];
        ASSERT_TRUE(arm.forwardTransformation(c.q, f, nullptr, nullptr, nullptr)) << c.name;
        // A bound of 1e-15 demands the frame to within rounding, because every angle in these
        // cases is a multiple of π/4.
        EXPECT_LT(maxDiff(f, c.expect.v, 12), 1e-15) << c.name;
        // Only the cases with the third joint at 0 can be replayed on the 6-axis arm, which has no
        // such joint.
        if (c.q[2] == 0.0) {
            // The 6-axis arm is the 7-axis arm without its third joint.
            CLKSimArm arm6(6);
            const double q6[6] = {c.q[0], c.q[1], c.q[3], c.q[4], c.q[5], c.q[6]};
            double f6[12];
            ASSERT_TRUE(arm6.forwardTransformation(q6, f6, nullptr, nullptr, nullptr)) << c.name;
            EXPECT_LT(maxDiff(f6, c.expect.v, 12), 1e-15) << c.name;
        }
    }
}

TEST(SimArm, ForwardAppliesBaseAndToolAndFillsE1) {
    const Frame12 tool = frameOf(0.01, -0.02, 0.15, 10, 20, -30);
    const Frame12 base = frameOf(1.0, 2.0, 0.5, 90, 0, 180);
    const double q[7] = {0.3, -0.7, 0.25, 1.2, -0.4, 0.9, 2.0};
    CLKSimArm arm(7);
    double plain[12], framed[12];
    TaviRedundancyParametersE1 e1;
    ASSERT_TRUE(arm.forwardTransformation(q, plain, nullptr, nullptr, nullptr));
    ASSERT_TRUE(arm.forwardTransformation(q, framed, &e1, tool.v, base.v));
    // Forward writes the third joint into E1 exactly, so an exact comparison is used.
    EXPECT_EQ(e1.getRedundancyData(0), 0.25);
    ml_CFrame expect(base.v);
    // The expected frame is composed as base · arm · tool. This checks the order in which the arm
    // applies the frames.
    expect *= ml_CFrame(plain);
    expect *= ml_CFrame(tool.v);
    double e[12];
    expect.toDoubleArray(e);
    EXPECT_LT(maxDiff(framed, e, 12), 1e-15);

    // An arm carrying the same tool and base gives the same frame without them.
    CLKSimArm mounted(7, tool.v, base.v);
    double own[12];
    ASSERT_TRUE(mounted.forwardTransformation(q, own, nullptr, nullptr, nullptr));
    EXPECT_LT(maxDiff(own, e, 12), 1e-15);
    // A frame handed to the call replaces the arm's own.
    const Frame12 identity = frameOf(0, 0, 0, 0, 0, 0);
    // Passing identity frames cancels the mounted tool and base. So a null argument means "use the
    // arm's own frame", while any given frame is used instead.
    ASSERT_TRUE(mounted.forwardTransformation(q, own, nullptr, identity.v, identity.v));
    EXPECT_LT(maxDiff(own, plain, 12), 1e-15);
}

TEST(SimArm, RoundTripOnRandomJointSets) {
    const Frame12 tool = frameOf(0.0, 0.0, 0.2, 0, 30, 0);
    const Frame12 base = frameOf(0.5, -0.25, 0.1, 45, 0, 0);
    for (int axes : {6, 7}) {
        CLKSimArm arm(axes);
        // Each arm gets its own fixed seed, so a failing set number (k) can be reproduced.
        std::mt19937_64 rng(1400 + axes);
        std::uniform_real_distribution<double> noise(-0.01, 0.01);
        double worst = 0.0;
        for (int k = 0; k < 10000; ++k) {
            const std::vector<double> q = randomRegularJoints(rng, axes);
            // Odd sets run with the tool and base frames and even sets without them, so both paths
            // get 5000 sets per arm.
            const bool framed = k % 2 == 1;
            const double* t = framed ? tool.v : nullptr;
            const double* b = framed ? base.v : nullptr;
            TaviRedundancyParametersE1 e1;
            StatusTurnRedundancyParameters none;
            // The 7-axis arm passes E1: forward fills it with q[2] and backward takes the third
            // joint from it. The 6-axis arm gets a StatusTurnRedundancyParameters object instead.
            IRedundancyParameters* red = axes == 7 ? static_cast<IRedundancyParameters*>(&e1) : &none;
            double f[12];
            ASSERT_TRUE(arm.forwardTransformation(q.data(), f, red, t, b));
            std::vector<double> ref(q), back(static_cast<std::size_t>(axes), 0.0);
            // The reference is shifted by up to ±0.01 rad, so backward must pick the branch
            // nearest the reference rather than copy it.
            for (double& r : ref) r += noise(rng);
            ASSERT_TRUE(arm.backwardTransformation(f, ref.data(), back.data(), t, b, red)) << k;
            const double d = maxDiff(back.data(), q.data(), axes);
            worst = std::fmax(worst, d);
            ASSERT_LT(d, 1e-12) << "axes " << axes << " set " << k;
            if (axes == 7) {
                // The third joint comes back bit for bit, because it is taken from E1 and not
                // solved.
                ASSERT_EQ(std::memcmp(&back[2], &q[2], sizeof(double)), 0);
            }
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", worst);
        // The worst joint error of each arm is recorded as a test property, formatted to three
        // significant digits.
        RecordProperty(axes == 6 ? "worst6" : "worst7", text);
    }
}

TEST(SimArm, ThirdJointIsE1BitForBit) {
    CLKSimArm arm(7);
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    int solved = 0;
    for (int k = 0; k < 2000; ++k) {
        const std::vector<double> q = randomRegularJoints(rng, 7);
        double f[12];
        ASSERT_TRUE(arm.forwardTransformation(q.data(), f, nullptr, nullptr, nullptr));
        TaviRedundancyParametersE1 e1;
        // The wanted third joint moves up to ±0.3 rad from the one that made the frame. Some of
        // these values leave the pose unreachable, so a failed call is skipped, and at least half
        // of the 2000 sets must still solve.
        const double wanted = q[2] + shift(rng);
        e1.setRedundancyData(0, wanted);
        double back[7];
        if (!arm.backwardTransformation(f, q.data(), back, nullptr, nullptr, &e1)) continue;
        ++solved;
        // The result must equal the value set in E1 to the bit, not merely to rounding.
        ASSERT_EQ(std::memcmp(&back[2], &wanted, sizeof(double)), 0);
        // The other joints move the flange back onto the same frame.
        double again[12];
        ASSERT_TRUE(arm.forwardTransformation(back, again, nullptr, nullptr, nullptr));
        ASSERT_LT(maxDiff(again, f, 12), 1e-12) << k;
    }
    EXPECT_GT(solved, 1000);

    // Without a redundancy value the reference's third joint is kept.
    const double q[7] = {0.1, 0.5, 0.7, 1.0, 0.2, 0.8, -0.3};
    double f[12], back[7];
    ASSERT_TRUE(arm.forwardTransformation(q, f, nullptr, nullptr, nullptr));
    StatusTurnRedundancyParameters none;
    ASSERT_TRUE(arm.backwardTransformation(f, q, back, nullptr, nullptr, &none));
    // With no value in E1, and with no redundancy object at all, the third joint is copied from
    // the reference exactly.
    EXPECT_EQ(back[2], 0.7);
    ASSERT_TRUE(arm.backwardTransformation(f, q, back, nullptr, nullptr, nullptr));
    EXPECT_EQ(back[2], 0.7);
    // A redundancy value that is not finite is refused.
    TaviRedundancyParametersE1 bad;
    bad.setRedundancyData(0, std::nan(""));
    EXPECT_FALSE(arm.backwardTransformation(f, q, back, nullptr, nullptr, &bad));
}

TEST(SimArm, NearestBranchAndTurn) {
    // The wrist flipped (q5 + π, −q6, q7 + π) and the elbow-and-shoulder
    // alternative give the same frame; the reference picks the branch.
    CLKSimArm arm(6);
    const double q[6] = {0.4, 0.6, 1.1, 0.5, 0.9, -0.7};
    double f[12];
    ASSERT_TRUE(arm.forwardTransformation(q, f, nullptr, nullptr, nullptr));
    // The wrist-flipped set uses zero-based indices 3, 4 and 5, which are the 6-axis arm's last
    // three joints. The check on the next line confirms that it reaches the same frame.
    const double flipped[6] = {q[0], q[1], q[2], q[3] - kPi, -q[4], q[5] + kPi};
    double g[12];
    ASSERT_TRUE(arm.forwardTransformation(flipped, g, nullptr, nullptr, nullptr));
    ASSERT_LT(maxDiff(f, g, 12), 1e-14);
    double back[6];
    // The same frame solved from two different references must return each reference's own branch.
    ASSERT_TRUE(arm.backwardTransformation(f, flipped, back, nullptr, nullptr, nullptr));
    EXPECT_LT(maxDiff(back, flipped, 6), 1e-12);
    ASSERT_TRUE(arm.backwardTransformation(f, q, back, nullptr, nullptr, nullptr));
    EXPECT_LT(maxDiff(back, q, 6), 1e-12);
    // A reference one turn away keeps the joints on that turn.
    const double turned[6] = {q[0] + 2 * kPi, q[1], q[2], q[3], q[4], q[5] - 2 * kPi};
    ASSERT_TRUE(arm.backwardTransformation(f, turned, back, nullptr, nullptr, nullptr));
    EXPECT_LT(maxDiff(back, turned, 6), 1e-12);
}

// At a singular wrist (q6 = 0 or q6 = π) only q5 + q7 (or q7 − q5) is fixed;
// whichever branch the backward transformation takes, its joints must make
// the same frame, for both arms and references around the given joints.
TEST(SimArm, SingularWristRoundTrip) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (int axes : {6, 7}) {
        CLKSimArm arm(axes);
        // The middle wrist joint is set exactly at 0 and ±π, and also 1e-11 and 1e-7 away from
        // them, where the wrist angles are barely determined.
        for (double q6 : {kPi, -kPi, 0.0, kPi - 1e-11, 1e-11, kPi - 1e-7}) {
            for (int k = 0; k < 200; ++k) {
                double q[7];
                for (int i = 0; i < axes; ++i) q[i] = angle(rng);
                // q[1] is mapped into [0.3, 0.8] rad.
                q[1] = 0.3 + 0.5 * std::fabs(q[1]) / 3.0;  // no shoulder singularity
                // Index axes−4 is the elbow for both arms (3 for 7 axes, 2 for 6 axes). It is
                // mapped into [−1.5, −1.0] rad, well away from stretched or folded.
                q[axes - 4] = -1.0 - 0.5 * std::fabs(q[axes - 4]) / 3.0;  // elbow bent
                q[axes - 2] = q6;
                double f[12];
                ASSERT_TRUE(arm.forwardTransformation(q, f, nullptr, nullptr, nullptr));
                double ref[7];
                // Each reference joint lies within ±0.6 rad of the joint that made the frame.
                for (int i = 0; i < axes; ++i) ref[i] = q[i] + 0.2 * angle(rng);
                double back[7];
                TaviRedundancyParametersE1 r;
                // Only the 7-axis arm receives E1. For the 6-axis arm, q[2] is the elbow and a
                // null pointer is passed instead.
                r.setRedundancyData(0, q[2]);
                ASSERT_TRUE(arm.backwardTransformation(f, ref, back, nullptr, nullptr, axes == 7 ? &r : nullptr))
                    << axes << " " << q6 << " " << k;
                double again[12];
                ASSERT_TRUE(arm.forwardTransformation(back, again, nullptr, nullptr, nullptr));
                // Frames are compared rather than joints, because at the singular wrist many joint
                // sets give the same frame.
                EXPECT_LT(maxDiff(again, f, 12), 1e-12) << axes << " q6 " << q6 << " case " << k;
            }
        }
    }
}

TEST(SimArm, UnreachableOrInvalidFramesLeaveTheJointsAlone) {
    Frame12 rotated = frameOf(0.3, 0.2, 0.9, 10, 20, 30);
    // Scaling one element by 1.01 makes that column no longer unit length, so the matrix is not a
    // rotation.
    rotated.v[0] *= 1.01;  // not a rotation
    Frame12 nanFrame = frameOf(0.3, 0.2, 0.9, 0, 0, 0);
    nanFrame.v[7] = std::nan("");
    struct Case {
        const char* what;
        Frame12 frame;
    };
    const Case cases[] = {
        {"far away", frameOf(3.0, 0, 0.36, 0, 0, 0)},
        {"just beyond the stretched arm", frameOf(0, 0, 1.306 + 1e-9, 0, 0, 0)},
        {"inside the folded elbow", frameOf(0, 0, 0.36 + 0.126 + 0.01, 0, 0, 0)},
        {"not a rotation", rotated},
        {"not finite", nanFrame},
    };
    const double ref[7] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    for (int axes : {6, 7}) {
        CLKSimArm arm(axes);
        for (const Case& c : cases) {
            // The joints are prefilled with 9, so any write by a failing call shows in the check
            // below.
            double q[7] = {9, 9, 9, 9, 9, 9, 9};
            EXPECT_FALSE(arm.backwardTransformation(c.frame.v, ref, q, nullptr, nullptr, nullptr)) << c.what;
            for (double v : q) EXPECT_EQ(v, 9.0) << c.what;
        }
        double q[7];
        const Frame12 ok = frameOf(0.3, 0.2, 0.9, 0, 90, 0);
        // Each of the three calls passes a null output, frame or reference. The last call, with
        // all of them given, must succeed, which shows that the null alone caused each failure.
        EXPECT_FALSE(arm.backwardTransformation(ok.v, ref, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(arm.backwardTransformation(nullptr, ref, q, nullptr, nullptr, nullptr));
        EXPECT_FALSE(arm.backwardTransformation(ok.v, nullptr, q, nullptr, nullptr, nullptr));
        EXPECT_TRUE(arm.backwardTransformation(ok.v, ref, q, nullptr, nullptr, nullptr)) << axes;
    }
    // The stretched arm itself is on the edge and still reachable.
    CLKSimArm arm(7);
    const Frame12 edge = frameOf(0, 0, 1.306, 0, 0, 0);
    double q[7];
    // Exactly 1.306 succeeds, so the reach limit includes its bound.
    EXPECT_TRUE(arm.backwardTransformation(edge.v, ref, q, nullptr, nullptr, nullptr));
    // Forward refuses joints that are not finite, frame untouched.
    double f[12] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    double bad[7] = {0, 0, std::nan(""), 0, 0, 0, 0};
    EXPECT_FALSE(arm.forwardTransformation(bad, f, nullptr, nullptr, nullptr));
    EXPECT_FALSE(arm.forwardTransformation(nullptr, f, nullptr, nullptr, nullptr));
    for (double v : f) EXPECT_EQ(v, 5.0);
}

TEST(SimArm, CallsAllocateNothing) {
    const Frame12 tool = frameOf(0.0, 0.0, 0.2, 0, 30, 0);
    for (int axes : {6, 7}) {
        CLKSimArm arm(axes);
        TaviRedundancyParametersE1 e1;
        const double q[7] = {0.3, -0.7, 0.25, 1.2, -0.4, 0.9, 2.0};
        double f[12], back[7];
        // The arm, E1 and buffers are built before the scope opens, so only the 100 forward and
        // backward round trips are measured.
        alloc_counter::Scope scope;
        for (int k = 0; k < 100; ++k) {
            ASSERT_TRUE(arm.forwardTransformation(q, f, &e1, tool.v, nullptr));
            ASSERT_TRUE(arm.backwardTransformation(f, q, back, tool.v, nullptr, &e1));
        }
        EXPECT_EQ(scope.allocations(), 0u) << axes;
    }
}

TEST(StubKinematics, AnyAxisCountAndFailures) {
    for (int axes : {5, 8}) {
        CLKStubKinematics stub(axes);
        EXPECT_EQ(stub.getNumberOfAxes(), axes);
        const double q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        double f[12], back[8] = {0};
        TaviRedundancyParametersE1 e1;
        ASSERT_TRUE(stub.forwardTransformation(q, f, &e1, nullptr, nullptr));
        const Frame12 expect = frameOf(1, 2, 3, 0, 0, 0);
        // The stub's forward puts the first three joints into the position with an identity
        // rotation, exactly.
        EXPECT_EQ(maxDiff(f, expect.v, 12), 0.0);
        ASSERT_TRUE(stub.backwardTransformation(f, q, back, nullptr, nullptr, &e1));
        // Backward gives back the reference joints. The frame's three values alone could not
        // supply 5 or 8 joints.
        EXPECT_EQ(maxDiff(back, q, axes), 0.0);
        stub.setForwardFails(true);
        stub.setBackwardFails(true);
        EXPECT_FALSE(stub.forwardTransformation(q, f, &e1, nullptr, nullptr));
        EXPECT_FALSE(stub.backwardTransformation(f, q, back, nullptr, nullptr, &e1));
        // Failing calls are counted too: one success and one failure make 2 of each.
        EXPECT_EQ(stub.forwardCalls(), 2);
        EXPECT_EQ(stub.backwardCalls(), 2);
    }
}
