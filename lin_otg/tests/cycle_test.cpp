// The Cartesian cycle on the pose kinematics (joints = pose): target frames
// and Euler angles, the re-basing at activation, holding the pose until a
// target arrives, channel targets, the kinematics calls and the outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "LinHost.h"

using lintest::LinHost;
using lintest::PoseKinematics;

namespace {

const std::vector<double> kStart = {0.5, 0.1, 0.7, 0.2, 0.1, -0.3, 0.25};

double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

TEST(LinCycle, TargetEulerAnglesTakeTheShortWayAcrossPi) {
    struct Case {
        bool extended;
        double curA, frameA, curC, frameC;
        double tgtA, tgtC;
    };
    const Case cases[] = {
        {true, 3.0, -3.0, 0.0, 0.5, 3.2831853071795862, 0.5},
        {false, 3.0, -3.0, 0.0, 0.5, -3.0, 0.5},
        {true, -3.0, 3.0, -3.1, 3.1, -3.2831853071795862, -3.1 + (6.2 - 6.283185307179586)},
        {true, 0.5, 1.0, 2.0, -2.0, 1.0, 2.0 + (-4.0 + 6.283185307179586)},
        {true, 9.0, 0.5, 0.0, 0.0, 9.0 + (0.5 - 9.0 + 6.283185307179586), 0.0},
    };
    for (const Case& c : cases) {
        LinHost h(6);
        h.params().addInt("OptimizeEuler", 0);
        h.params().addInt("ExtendedEulerAngles", c.extended ? 1 : 0);
        ASSERT_TRUE(h.init());
        CLM_LinOTG_Data* d = h.data();
        d->m_pInternalDofCur[3] = c.curA;
        d->m_pInternalDofCur[5] = c.curC;
        const std::vector<double> f = lintest::frame(0.1, 0.2, 0.3, c.frameA, 0.4, c.frameC);
        d->setTargetPose(f.data());
        EXPECT_NEAR(d->m_pInternalDofTgt[3], c.tgtA, 1e-12) << c.curA << " " << c.frameA;
        EXPECT_NEAR(d->m_pInternalDofTgt[4], 0.4, 1e-12);
        EXPECT_NEAR(d->m_pInternalDofTgt[5], c.tgtC, 1e-12) << c.curC << " " << c.frameC;
        EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.1, 1e-15);
    }
}

TEST(LinCycle, WrapKeepsAnglesInOneTurn) {
    const double cases[][2] = {{3.2831853071795862, -3.0}, {-3.2831853071795862, 3.0}, {3.141592653589793, -3.141592653589793},
                               {-3.141592653589793, -3.141592653589793}, {12.0, 12.0 - 2 * 6.283185307179586},
                               {0.25, 0.25}};
    for (const auto& c : cases) EXPECT_NEAR(CLM_LinOTG_Data::wrap(c[0]), c[1], 1e-15) << c[0];
}

TEST(LinCycle, CommandedAnglesBeyondPiReachTheJoints) {
    // The commanded A of 3.28... is wrapped to -3.0 for the frame; the
    // kinematics then picks the joint nearest to the reference.
    for (bool extended : {true, false}) {
        LinHost h(6);
        h.params().addInt("OptimizeEuler", 0);
        h.params().addInt("ExtendedEulerAngles", extended ? 1 : 0);
        ASSERT_TRUE(h.start({0.1, 0.2, 0.3, 3.0, 0.0, 0.0}));
        CLM_LinOTG_Data* d = h.data();
        const double pose[6] = {0.1, 0.2, 0.3, 3.2831853071795862, 0.0, 0.0};
        double q[6] = {};
        ASSERT_TRUE(d->calcBackward(pose, q));
        EXPECT_NEAR(q[3], 3.2831853071795862, 1e-12) << extended;
    }
}

TEST(LinCycle, NanInTheCommandedPoseStopsTheJointOutput) {
    LinHost h(7);
    ASSERT_TRUE(h.start(kStart));
    CLM_LinOTG_Data* d = h.data();
    double pose[7] = {0.1, 0.2, 0.3, 0.0, 0.0, 0.0, 0.0};
    pose[2] = std::nan("");
    pose[5] = std::nan("");
    double q[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(d->calcBackward(pose, q));
    EXPECT_TRUE(h.log().contains("calcBackward: NAN of element 2!", 2));
    for (double v : q) EXPECT_EQ(v, 9.0);
}

TEST(LinCycle, OptimizeEulerPlansOrientationRelativeToActivation) {
    LinHost h(7);
    const std::vector<double> f = lintest::frame(kStart[0], kStart[1], kStart[2], kStart[3], kStart[4], kStart[5]);
    h.params().addDoubleArray("cartPoseFrmTgt", f.data(), 12);
    h.params().addDouble("cartNullSpaceTgt", kStart[6]);
    ASSERT_TRUE(h.start(kStart));
    CLM_LinOTG_Data* d = h.data();
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(d->m_pInternalDofCur[i], 0.0) << i;
        EXPECT_NEAR(d->m_pInternalDofTgt[i], 0.0, 1e-12) << i;
        EXPECT_NEAR(d->m_pInternalDofSpeedCur[i], 0.0, 1e-9) << i;
    }
    // Not connected: the null-space angle is the joints' E1, reported once.
    EXPECT_EQ(d->m_pInternalDofCur[6], kStart[6]);
    EXPECT_EQ(h.log().countContaining("'cartNullSpaceCur' not connected", 3), 1u);
    // The joints stay where they are.
    ASSERT_TRUE(h.host.runActive(20));
    EXPECT_LT(maxDiff(h.joints(), kStart), 1e-12);
}

TEST(LinCycle, ConnectedNullSpaceCurrentIsTakenAtActivation) {
    LinHost h(7);
    ASSERT_TRUE(h.init());
    double e1 = 0.4;
    ASSERT_TRUE(h.host.connect("cartNullSpaceCur", &e1));
    h.host.setJoints(kStart.data());
    ASSERT_TRUE(h.host.startUp(1));
    EXPECT_EQ(h.data()->m_pInternalDofCur[6], 0.4);
    EXPECT_FALSE(h.log().contains("'cartNullSpaceCur' not connected"));
}

TEST(LinCycle, EveryActivationRebasesTheTargetFromTheGivenFrame) {
    LinHost h(6);
    const std::vector<double> f = lintest::frame(0.45, 0.15, 0.65, 0.5, 0.2, -0.1);
    h.params().addDoubleArray("cartPoseFrmTgt", f.data(), 12);
    ASSERT_TRUE(h.start({0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
    ASSERT_TRUE(h.host.runActive(1500));
    CLM_LinOTG_Data* d = h.data();
    // Reached: the joints are the target pose.
    const std::vector<double> target = {0.45, 0.15, 0.65, 0.5, 0.2, -0.1};
    EXPECT_LT(maxDiff(h.joints(), target), 1e-9);
    // A second activation: the reference is now the target's orientation.
    ASSERT_TRUE(h.host.activeInitialise());
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(d->m_pInternalDofTgt[i], 0.0, 1e-9) << i;
    ASSERT_TRUE(h.host.runActive(50));
    EXPECT_LT(maxDiff(h.joints(), target), 1e-9);
}

TEST(LinCycle, WithoutTargetTheModuleHoldsItsPose) {
    LinHost h(7);
    ASSERT_TRUE(h.init());
    double storage[12] = {};
    ASSERT_TRUE(h.host.connect("cartPoseFrmTgt", storage));
    h.host.setJoints(kStart.data());
    ASSERT_TRUE(h.host.startUp(1));
    ASSERT_TRUE(h.host.runActive(100));
    EXPECT_LT(maxDiff(h.joints(), kStart), 1e-12);
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 0u);
    EXPECT_EQ(h.log().countContaining("updateTarget: 'cartPoseFrmTgt' holds no frame; keeping the target", 3), 1u);
    // Without any channel connected too.
    LinHost r(7);
    ASSERT_TRUE(r.start(kStart));
    ASSERT_TRUE(r.host.runActive(100));
    EXPECT_LT(maxDiff(r.joints(), kStart), 1e-12);
    EXPECT_EQ(r.host.countEvents("OTG_EVENT"), 0u);
}

// A frame on the channel with a NaN or an infinite value is ignored with
// one error (not one per cycle); the motion goes on to the target before,
// and the next usable frame is planned.
TEST(LinCycle, NonFiniteChannelFrameIsIgnoredWithOneError) {
    struct Case {
        int index;
        double bad;
    };
    for (const Case c : {Case{3, std::nan("")}, Case{3, HUGE_VAL}, Case{3, -HUGE_VAL}, Case{11, std::nan("")},
                         Case{11, HUGE_VAL}}) {
        const double bad = c.bad;
        LinHost h(7);
        std::vector<double> f = lintest::frame(0.55, 0.1, 0.7, 0.2, 0.1, -0.3);
        ASSERT_TRUE(h.startOnChannel(f.data(), kStart));
        ASSERT_TRUE(h.host.runActive(1500));
        const std::vector<double> target = lintest::vec(h.data()->m_pInternalDofTgt, 7);
        const std::vector<double> good = f;
        f[c.index] = bad;
        for (int k = 0; k < 300; ++k) {
            ASSERT_TRUE(h.host.activeCycle()) << bad << " " << k;
            for (double q : h.joints()) ASSERT_TRUE(std::isfinite(q)) << bad;
        }
        EXPECT_EQ(lintest::vec(h.data()->m_pInternalDofTgt, 7), target) << bad;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u) << bad;
        EXPECT_EQ(h.log().countContaining("updateTarget: Error: 'cartPoseFrmTgt' holds a value that is not finite", 2),
                  1u)
            << bad;
        EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u) << bad;  // the earlier target was reached
        // A usable frame again is a target again.
        f = good;
        f[3] += 0.05;
        ASSERT_TRUE(h.host.runActive(1500));
        EXPECT_NEAR(h.joints()[0], 0.6, 1e-9) << bad;
        EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 2u) << bad;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u) << bad;
    }
}

// A channel frame whose rotation part is not a rotation is ignored with one
// error while it stays on the channel; a frame rounded to single precision
// is a target.
TEST(LinCycle, ChannelFrameThatIsNotARotationIsIgnoredWithOneError) {
    struct Case {
        const char* what;
        void (*change)(std::vector<double>& f);
        const char* problem;
    };
    const char* const notOrthonormal = "the rotation part of the frame is not orthonormal";
    const Case cases[] = {
        {"a row scaled by 1 %", [](std::vector<double>& f) { for (int k = 0; k < 3; ++k) f[k] *= 1.01; },
         notOrthonormal},
        {"a shear of 0.3", [](std::vector<double>& f) { for (int r = 0; r < 3; ++r) f[4 * r + 1] += 0.3 * f[4 * r]; },
         notOrthonormal},
        {"a rotation scaled by 2",
         [](std::vector<double>& f) {
             for (int r = 0; r < 3; ++r)
                 for (int k = 0; k < 3; ++k) f[4 * r + k] *= 2.0;
         },
         notOrthonormal},
        {"a reflection", [](std::vector<double>& f) { for (int r = 0; r < 3; ++r) f[4 * r + 2] = -f[4 * r + 2]; },
         "the rotation part of the frame is a reflection"},
    };
    for (const Case& c : cases) {
        LinHost h(7);
        std::vector<double> f = lintest::frame(0.55, 0.1, 0.7, 0.2, 0.1, -0.3);
        ASSERT_TRUE(h.startOnChannel(f.data(), kStart));
        ASSERT_TRUE(h.host.runActive(1500));
        const std::vector<double> target = lintest::vec(h.data()->m_pInternalDofTgt, 7);
        const std::vector<double> good = f;
        c.change(f);
        ASSERT_TRUE(h.host.runActive(300)) << c.what;
        EXPECT_EQ(lintest::vec(h.data()->m_pInternalDofTgt, 7), target) << c.what;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u) << c.what;
        const std::string error = std::string("updateTarget: Error: target on 'cartPoseFrmTgt' ignored: ") + c.problem;
        EXPECT_EQ(h.log().countContaining(error.c_str(), 2), 1u) << c.what;
        // Another frame with the same problem, as a sender writing every
        // cycle gives it: ignored, not reported again.
        f[3] += 0.001;
        ASSERT_TRUE(h.host.runActive(10)) << c.what;
        EXPECT_EQ(lintest::vec(h.data()->m_pInternalDofTgt, 7), target) << c.what;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u) << c.what;
        // The next frame, rounded to single precision, is a target.
        f = good;
        f[3] += 0.05;
        for (double& v : f) v = static_cast<double>(static_cast<float>(v));
        ASSERT_TRUE(h.host.runActive(1500));
        EXPECT_NEAR(h.joints()[0], static_cast<double>(static_cast<float>(0.6)), 1e-7) << c.what;
        EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 2u) << c.what;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u) << c.what;
        // Spoilt again after a target was taken: reported again.
        c.change(f);
        ASSERT_TRUE(h.host.runActive(10)) << c.what;
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 2u) << c.what;
    }
}

// A measured joint that is not finite at activation: the activation is
// refused with a text and no command is written from it.
TEST(LinCycle, NonFiniteStateAtActivationIsRefused) {
    LinHost h(6);
    ASSERT_TRUE(h.init());
    const double q[6] = {0.5, 0.1, 0.7, 0.2, 0.1, -0.3};
    h.host.setJoints(q);
    ASSERT_GT(h.host.runTuning(), 0);
    ASSERT_TRUE(h.host.preActiveInitialise());
    ASSERT_TRUE(h.host.runPreActive(1));
    h.host.setFeedback(false);
    double* t1m = h.host.jointStorage("axisQCmdT1m");
    t1m[2] = std::nan("");
    EXPECT_FALSE(h.host.activeInitialise());
    EXPECT_TRUE(h.log().contains("activeInitialise: Error: joint 3 is nan; activation refused", 2)) << h.log().lastText();
    const std::vector<double> before = h.joints();
    EXPECT_FALSE(h.host.activeCycle());
    EXPECT_EQ(h.joints(), before);
}

// Joints are not limited (the tool keeps to its path), but where the device
// gives axis velocity limits a joint command beyond one is logged once per
// axis and activation.
TEST(LinCycle, JointBeyondTheDeviceVelocityLimitIsWarnedOnce) {
    LinHost h(6);
    SLKDeviceMachineData d;
    d.axisCount = 6;
    d.maxVelocities = {0.1, 0.1, 10.0, 10.0, 10.0, 0.0};  // 0: no limit
    CLKDeviceHost::defineDevice("robot", d, h.kinematics.get());
    // Joint 1 moves up, joint 2 down.
    const std::vector<double> f = lintest::frame(0.7, -0.1, 0.7, 0.2, 0.1, -0.3);
    h.params().addDoubleArray("cartPoseFrmTgt", f.data(), 12);
    ASSERT_TRUE(h.start({0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
    ASSERT_TRUE(h.host.runActive(4000));
    EXPECT_LT(maxDiff(h.joints(), {0.7, -0.1, 0.7, 0.2, 0.1, -0.3}), 1e-9);
    EXPECT_EQ(h.log().countContaining("updateOutputs: joint 1 commanded at 0.", 3), 1u);
    EXPECT_EQ(h.log().countContaining("updateOutputs: joint 2 commanded at -0.", 3), 1u);
    EXPECT_EQ(h.log().countContaining("beyond the device's limit of 0.1 rad/s", 3), 2u);
    EXPECT_EQ(h.log().countContaining("updateOutputs: joint", 3), 2u);
}

TEST(LinCycle, ChannelTargetsAfterTheFirstArePlanned) {
    LinHost h(7);
    // A deselected DOF must not make every cycle a new target.
    h.params().addString("Selection", "1111101");
    ASSERT_TRUE(h.init());
    std::vector<double> f = lintest::frame(0.55, 0.1, 0.7, 0.2, 0.1, -0.3);
    double nullSpace = 0.25;
    ASSERT_TRUE(h.host.connect("cartPoseFrmTgt", f.data()));
    ASSERT_TRUE(h.host.connect("cartNullSpaceTgt", &nullSpace));
    h.host.setJoints(kStart.data());
    ASSERT_TRUE(h.host.startUp(1));
    ASSERT_TRUE(h.host.runActive(1500));
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u);
    EXPECT_NEAR(h.joints()[0], 0.55, 1e-9);

    const std::vector<double> second = lintest::frame(0.55, 0.2, 0.6, 0.2, 0.1, -0.3);
    std::copy(second.begin(), second.end(), f.begin());
    ASSERT_TRUE(h.host.runActive(1500));
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 2u);
    EXPECT_NEAR(h.joints()[1], 0.2, 1e-9);
    EXPECT_NEAR(h.joints()[2], 0.6, 1e-9);

    // A null-space change alone is a new target as well.
    nullSpace = 0.5;
    ASSERT_TRUE(h.host.runActive(1500));
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 3u);
    EXPECT_NEAR(h.joints()[6], 0.5, 1e-9);
    // Writing the same values again is no new target.
    ASSERT_TRUE(h.host.runActive(200));
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 3u);

    // A NaN on the channel is refused and logged once while it stays; the
    // null-space target stays, and a number after it is a target again.
    for (int round = 1; round <= 2; ++round) {
        nullSpace = std::nan("");
        ASSERT_TRUE(h.host.runActive(300));
        EXPECT_EQ(h.log().countContaining("setTargetNullSpace: Tried to use NAN", 2), static_cast<std::size_t>(round));
        EXPECT_NEAR(h.joints()[6], 0.5, 1e-9);
        nullSpace = 0.5;
        ASSERT_TRUE(h.host.runActive(10));
    }
    nullSpace = 0.3;
    ASSERT_TRUE(h.host.runActive(1500));
    EXPECT_NEAR(h.joints()[6], 0.3, 1e-9);
}

TEST(LinCycle, UnreachableTargetIsRefusedWhenGiven) {
    LinHost h(6);
    h.kinematics->reach = 1.0;
    ASSERT_TRUE(h.start({0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
    const std::vector<double> start = h.joints();
    CMessage reply;
    h.requestTarget(lintest::frame(1.5, 0.1, 0.7, 0.2, 0.1, -0.3), 3, reply);
    EXPECT_EQ(reply.getStatus(), 0);
    std::string text;
    ASSERT_EQ(reply.getParam(0).readString(text), 0);
    EXPECT_EQ(text, "SetParameter Request denied: target out of reach (Calculation of backward transformation failed!)");
    ASSERT_TRUE(h.host.runActive(500));
    EXPECT_LT(maxDiff(h.joints(), start), 1e-12);
    EXPECT_EQ(h.data()->m_TargetId, 0);
    EXPECT_EQ(h.host.eventCount(), 0u);
}

TEST(LinCycle, PoseUnreachableOnTheWayHoldsTheJointsUntilAReachableTarget) {
    LinHost h(6);
    // Both ends are reachable, a ball on the line between them is not.
    h.kinematics->hole[0] = 0.9;
    h.kinematics->hole[1] = 0.1;
    h.kinematics->hole[2] = 0.7;
    h.kinematics->holeRadius = 0.1;
    const double vel[3] = {0.5, 0.5, 0.5};
    h.params().addDoubleArray("MaxTransVel", vel, 3);
    ASSERT_TRUE(h.start({0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
    CMessage req, reply;
    req.addString("SetParameter");
    const std::vector<double> far = lintest::frame(1.3, 0.1, 0.7, 0.2, 0.1, -0.3);
    req.addDoubleArray("cartPoseFrmTgt", far.data(), 12);
    h.host.request(req, reply);
    ASSERT_EQ(reply.getStatus(), 1);
    std::vector<double> last = h.joints();
    int failures = 0;
    double largestStep = 0.0;
    for (int k = 0; k < 2000; ++k) {
        if (!h.host.activeCycle()) ++failures;
        const std::vector<double> q = h.joints();
        for (double v : q) ASSERT_FALSE(std::isnan(v));
        largestStep = std::fmax(largestStep, maxDiff(q, last));
        last = q;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(h.log().countContaining("calcBackward: Calculation of backward transformation failed!", 2), 1u);
    // The joints stay where the pose was last reachable, just before the hole.
    EXPECT_GE(0.9 - last[0], 0.1);
    EXPECT_LT(0.9 - last[0], 0.1 + 0.5 * h.host.cycleTime() * 1.01);
    // One error, and the state shows it while the joints are held.
    EXPECT_EQ(h.data()->m_otgState.getRawValue(), CLM_BaseOTG_Data::kModuleErrorState);
    ASSERT_EQ(h.host.countEvents("OTG_ERROR"), 1u);
    ASSERT_EQ(h.host.countErrorMessages("OTG_STATE_ERROR"), 1u);
    for (std::size_t i = 0; i < h.host.eventCount(); ++i) {
        CMessage* e = h.host.event(i);
        std::string type;
        if (e->findParam("ErrorType").readString(type) == 0) {
            EXPECT_EQ(type, "Calculation of backward transformation failed!");
        }
    }
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 0u);

    CMessage reply2;
    h.requestTarget(lintest::frame(0.3, 0.1, 0.5, 0.2, 0.1, -0.3), 4, reply2);
    for (int k = 0; k < 3000; ++k) {
        ASSERT_TRUE(h.host.activeCycle()) << k;
        const std::vector<double> q = h.joints();
        largestStep = std::fmax(largestStep, maxDiff(q, last));
        last = q;
    }
    EXPECT_LT(maxDiff(last, {0.3, 0.1, 0.5, 0.2, 0.1, -0.3}), 1e-9);
    // Never faster than the velocity limit: the joints never jumped.
    EXPECT_LE(largestStep, 0.5 * h.host.cycleTime() * (1 + 1e-9));
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u);
    EXPECT_GE(h.data()->m_otgState.getRawValue(), 0);
    EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u);
}

TEST(LinCycle, OutputsAndGoalEventPositionInfo) {
    LinHost h(7);
    ASSERT_TRUE(h.start(kStart));
    CMessage req, reply;
    req.addString("SetParameter");
    const std::vector<double> f = lintest::frame(0.5, 0.1, 0.75, 0.2, 0.1, -0.3);
    req.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
    req.addDouble("cartNullSpaceTgt", 0.3);
    req.addInt("TargetId", 7);
    h.host.request(req, reply);
    ASSERT_TRUE(h.host.activeCycle());
    CLM_LinOTG_Data* d = h.data();
    const double* dist = d->m_pTargetDistance->getDataPtr();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dist[i], d->m_pInternalDofTgt[i] - d->m_pInternalDofCmd[i]) << i;
    ASSERT_TRUE(h.host.runActive(2000));
    ASSERT_EQ(h.host.countEvents("OTG_EVENT"), 1u);
    CMessage* e = h.host.event(h.host.eventCount() - 1);
    ASSERT_NE(e, nullptr);
    double q[7];
    int n = 7;
    ASSERT_EQ(e->findParam("axisQCmd").readDoubleArray(q, n), 0);
    EXPECT_EQ(n, 7);
    EXPECT_NEAR(q[2], 0.75, 1e-9);
    EXPECT_NEAR(q[6], 0.3, 1e-9);
    n = 7;
    EXPECT_EQ(e->findParam("axisQMsr").readDoubleArray(q, n), 0);
    n = 7;
    EXPECT_EQ(e->findParam("axisQCur").readDoubleArray(q, n), 0);
    int id = 0;
    EXPECT_EQ(e->findParam("TargetId").readInt(id), 0);
    EXPECT_EQ(id, 7);
    EXPECT_TRUE(e->findParam("osTimeStamp").isValid());
}

TEST(LinCycle, ActiveCyclesAllocateNothing) {
    for (int axes : {6, 7}) {
        LinHost h(axes);
        std::vector<double> q(kStart.begin(), kStart.begin() + axes);
        ASSERT_TRUE(h.start(q));
        CMessage req(4096), reply(4096);
        req.addString("SetParameter");
        const std::vector<double> f = lintest::frame(0.3, 0.3, 0.4, 1.0, -0.3, 0.4);
        req.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
        req.addDouble("cartNullSpaceTgt", -0.2);
        h.host.request(req, reply);
        alloc_counter::Scope scope;
        ASSERT_TRUE(h.host.runActive(3000));
        EXPECT_EQ(scope.allocations(), 0u) << axes;
        EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u) << axes;
    }
}

// The checks of channel targets (a new frame, one beyond B, one that is not
// finite) and a pose unreachable on the way run in the cycle: no allocation.
TEST(LinCycle, ChannelTargetChecksAndHoldingAllocateNothing) {
    LinHost h(6);
    h.kinematics->hole[0] = 0.6;
    h.kinematics->hole[1] = 0.1;
    h.kinematics->hole[2] = 0.7;
    h.kinematics->holeRadius = 0.02;
    std::vector<double> f = lintest::frame(0.5, 0.1, 0.7, 0.2, 0.1, -0.3);
    ASSERT_TRUE(h.startOnChannel(f.data(), {0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
    const std::vector<double> beyondB = lintest::frame(0.5, 0.1, 0.7, 0.2, 1.2, -0.3);
    const std::vector<double> through = lintest::frame(0.7, 0.1, 0.7, 0.2, 0.1, -0.3);
    alloc_counter::Scope scope;
    ASSERT_TRUE(h.host.runActive(10));
    f = beyondB;
    ASSERT_TRUE(h.host.runActive(10));
    f[3] = std::nan("");
    ASSERT_TRUE(h.host.runActive(10));
    f = through;
    for (int k = 0; k < 2000; ++k) (void)h.host.activeCycle();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 3u);
    EXPECT_EQ(h.data()->m_otgState.getRawValue(), CLM_BaseOTG_Data::kModuleErrorState);
}

// A channel target beyond a hole in the reach: the motion heads straight
// into it and the joints are held at its edge. The plan stays at the held
// pose, at rest, instead of running on along the line it cannot command (a
// tracking blend did: it came out of the hole on the far side and the
// joints jumped across it). A target the arm can reach from there moves it
// on from the held pose, within the limits. Nothing of it allocates.
TEST(LinCycle, HeldAtAHoleThePlanResumesFromTheHeldPose) {
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "plain");
        LinHost h(6);
        h.kinematics->hole[0] = 0.7;
        h.kinematics->hole[1] = 0.1;
        h.kinematics->hole[2] = 0.7;
        h.kinematics->holeRadius = 0.05;
        const double vel[3] = {0.5, 0.5, 0.5};
        h.params().addDoubleArray("MaxTransVel", vel, 3);
        if (tracking) {
            h.params().addInt("useForTracking", 1);
            h.params().addDouble("maintainingSyncTimeOut", 100.0);
        }
        std::vector<double> f = lintest::frame(0.5, 0.1, 0.7, 0.2, 0.1, -0.3);
        const std::vector<double> beyond = lintest::frame(0.9, 0.1, 0.7, 0.2, 0.1, -0.3);
        const std::vector<double> aside = lintest::frame(0.5, 0.3, 0.7, 0.2, 0.1, -0.3);
        ASSERT_TRUE(h.startOnChannel(f.data(), {0.5, 0.1, 0.7, 0.2, 0.1, -0.3}));
        CLM_LinOTG_Data* d = h.data();
        std::vector<double> last = h.joints();
        const double* q = h.host.jointStorage("axisQCmd");
        double largestStep = 0.0;
        auto run = [&](int cycles) {
            for (int k = 0; k < cycles; ++k) {
                (void)h.host.activeCycle();
                for (int i = 0; i < 6; ++i) {
                    largestStep = std::fmax(largestStep, std::fabs(q[i] - last[i]));
                    last[i] = q[i];
                }
            }
        };
        alloc_counter::Scope scope;
        run(200);
        f = beyond;
        run(1500);
        // Held just before the hole, the planned state with the joints.
        EXPECT_EQ(d->m_otgState.getRawValue(), CLM_BaseOTG_Data::kModuleErrorState);
        EXPECT_GE(0.7 - last[0], 0.05);
        EXPECT_LT(0.7 - last[0], 0.05 + 0.5 * h.host.cycleTime() * 1.01);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(d->m_pInternalDofCmd[i], d->m_pLastReachableCmd[i]) << i;
            EXPECT_EQ(d->m_pInternalDofSpeedCmd[i], 0.0) << i;
        }
        f = aside;
        run(2000);
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_GE(d->m_otgState.getRawValue(), 0);
        EXPECT_LT(maxDiff(last, {0.5, 0.3, 0.7, 0.2, 0.1, -0.3}), 1e-9);
        // Never faster than the velocity limit: the joints never jumped.
        EXPECT_LE(largestStep, 0.5 * h.host.cycleTime() * (1 + 1e-9));
        EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 1u);
    }
}

}  // namespace

namespace {
// A tool target moving along X and Z, written before each cycle.
struct MovingFrame {
    int cycle = 0;
    double f[12];
    static void step(sim::CSimHost&, void* context) {
        MovingFrame& t = *static_cast<MovingFrame*>(context);
        const double s = 0.001 * t.cycle++;
        const double pose[6] = {kStart[0] + 0.05 * std::sin(2.0 * s), kStart[1], kStart[2] + 0.03 * std::sin(3.0 * s),
                                kStart[3], kStart[4], kStart[5]};
        PoseKinematics::poseFrame(pose).toDoubleArray(t.f);
    }
};
}  // namespace

// Tracking cycles of the Cartesian module, with the target state filter set
// (the blend follows the target the module has) and a slower sender, through
// every tracking state into the ramp-down, allocate nothing and stay near
// the target.
TEST(LinCycle, TrackingCyclesAllocateNothing) {
    LinHost h(6);
    h.params().addInt("useForTracking", 1);
    h.params().addInt("targetStateFilterSize", 5);
    h.params().addInt("trackingSendPeriod", 2);
    h.params().addInt("trackingTime", 200);
    h.params().addDouble("maintainingSyncTimeOut", 0.1);
    ASSERT_TRUE(h.init());
    MovingFrame target;
    MovingFrame::step(h.host, &target);
    h.host.connect("cartPoseFrmTgt", target.f);
    std::vector<double> q(kStart.begin(), kStart.begin() + 6);
    h.host.setJoints(q.data());
    ASSERT_TRUE(h.host.startUp(1));
    h.host.setCycleHook(&MovingFrame::step, &target);
    bool seen[6] = {false, false, false, false, false, false};
    double farthest = 0.0;  // from the target while tracking
    for (int k = 0; k < 1500; ++k) {
        alloc_counter::Scope scope;
        ASSERT_TRUE(h.host.activeCycle()) << k;
        ASSERT_EQ(scope.allocations(), 0u) << k;
        const int shown = h.data()->m_trackingStateOut.getRawValue();
        if (shown >= 0 && shown <= 5) seen[shown] = true;
        // (the pose kinematics: joint 0 is the tool's X)
        if (shown == 3 || shown == 4) farthest = std::max(farthest, std::fabs(h.joints()[0] - target.f[3]));
    }
    for (int s : {2, 3, 4, 5}) EXPECT_TRUE(seen[s]) << s;
    // (a blend onto arrays the module never fills drove the tool towards 0;
    // the target runs at the velocity limit, the motion a few mm behind it)
    EXPECT_LT(farthest, 0.01);
    EXPECT_EQ(h.host.countEvents("OTG_ERROR"), 0u);
}
