// The Cartesian "SetParameter" request: target frame, null space, target
// velocity and identifier, velocity limits, and the requests it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LinHost.h"

using lintest::LinHost;

namespace {

// Start joints in radians; 6-axis hosts use only the first six.
const std::vector<double> kStart = {0.5, 0.1, 0.7, 0.2, 0.1, -0.3, 0.25};

// A SetParameter request whose first entry is the request name, plus a reply the host fills. Both
// buffers hold 4096.
struct Request {
    CMessage msg{4096};
    CMessage reply{4096};
    Request() { msg.addString("SetParameter"); }
    // Adds the target frame built from xyz and abc. It returns itself, so further parameters can
    // be chained.
    Request& frame(double x, double y, double z, double a, double b, double c) {
        const std::vector<double> f = lintest::frame(x, y, z, a, b, c);
        msg.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
        return *this;
    }
    bool textIs(const char* text) {
        // The refusal text is the reply's first parameter.
        char buf[256];
        // size starts as the buffer's capacity; the read must return 0 and the text must match
        // exactly.
        int size = sizeof buf;
        reply.moveToFirstParam();
        return reply.getCurrentParam().readString(buf, size) == 0 && std::string(buf) == text;
    }
};

class LinRequest : public ::testing::Test {
protected:
    void start(int axes = 7) {
        // reset(new ...) would build the new host before deleting the old one, and the old
        // destructor would then clear the devices of the new host.
        h.reset();  // its destructor clears the devices
        h.reset(new LinHost(axes));
        std::vector<double> q(kStart.begin(), kStart.begin() + axes);
        ASSERT_TRUE(h->start(q));
        // d points into the current host's data and is no longer valid after the next start().
        d = h->data();
    }
    std::unique_ptr<LinHost> h;
    CLM_LinOTG_Data* d = nullptr;
};

TEST_F(LinRequest, TargetWithCompanions) {
    start();
    Request r;
    r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    r.msg.addDouble("cartNullSpaceTgt", 0.4);
    const double vel[2] = {0.01, -0.02};
    r.msg.addDoubleArray("cartVelTgt", vel, 2);
    r.msg.addInt("TargetId", 12);
    // Preset speed targets show which entries a request overwrites: Z (index 2) is zeroed because
    // cartVelTgt gave only two values, while orientation index 4 keeps its value.
    d->m_pInternalDofSpeedTgt[2] = 0.3;
    d->m_pInternalDofSpeedTgt[4] = 0.3;
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 1);
    EXPECT_TRUE(d->m_newTarget);
    EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.6, 1e-12);
    // Relative to the orientation at activation.
    EXPECT_NEAR(d->m_pInternalDofTgt[3], 0.0, 1e-12);
    // Index 6 is the null-space target.
    EXPECT_EQ(d->m_pInternalDofTgt[6], 0.4);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], 0.01);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[1], -0.02);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[2], 0.0);  // not given: zero
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[4], 0.3);  // orientation velocities are left
    EXPECT_EQ(d->m_TargetId, 12);
    // Both messages are checked at log level 7.
    EXPECT_TRUE(h->log().contains("New 'TargetID': 12", 7));
    EXPECT_TRUE(h->log().contains("New 'Target NullSpace': 0.400000", 7));
}

TEST_F(LinRequest, TargetWithoutIdKeepsTheOldOneAndWithoutVelocityStops) {
    start();
    // The preset ID and X speed show what a request without TargetId and without cartVelTgt does:
    // the ID is kept, and the speed goes to 0.
    d->m_TargetId = 5;
    d->m_pInternalDofSpeedTgt[0] = 0.2;
    Request r;
    r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(d->m_TargetId, 5);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], 0.0);
    EXPECT_TRUE(h->log().contains(
        "handleSetParameterRequest: New target is set without 'TargetID'. Keeping the following TargetID: 5", 3));
}

TEST_F(LinRequest, EulerAngleBBeyondSixtyDegreesIsRefusedAndRestored) {
    start();
    Request first;
    first.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    first.msg.addDouble("cartNullSpaceTgt", 0.3);
    h->host.request(first.msg, first.reply);
    // Snapshot after the accepted first request; the refused one must leave it unchanged.
    const std::vector<double> before = lintest::vec(d->m_pInternalDofTgt, 7);
    const double limitBefore = d->m_pDofCfgMaxVel[0];

    // B of the activation orientation is 0.1: 0.1 + 1.2 lies beyond the limit
    // relative to it.
    Request r;
    r.frame(0.1, 0.1, 0.1, 0.2, 1.3, -0.3);
    r.msg.addDouble("cartNullSpaceTgt", -0.9);
    const double trans[3] = {0.05, 0.05, 0.05};
    r.msg.addDoubleArray("MaxTransVel", trans, 3);
    r.msg.addInt("TargetId", 3);
    // Cleared so the test can see that the refused request does not set the flag.
    d->m_newTarget = false;
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 0);
    EXPECT_TRUE(r.textIs("Commanded position violates limit: EulerAngle B "));
    EXPECT_TRUE(h->log().contains("Ignoring commandValues for OTG", 3));
    EXPECT_EQ(lintest::vec(d->m_pInternalDofTgt, 7), before);
    EXPECT_FALSE(d->m_newTarget);
    // The accepted request carried no ID, so the start value 0 remains; the refused request's 3 is
    // not applied.
    EXPECT_EQ(d->m_TargetId, 0);
    // The MaxTransVel in the refused request is not applied either.
    EXPECT_EQ(d->m_pDofCfgMaxVel[0], limitBefore);
    // The refused frame is not the one a later activation re-bases.
    ASSERT_TRUE(h->host.activeInitialise());
    EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.6, 1e-12);
}

TEST_F(LinRequest, VelocityLimitsAloneKeepTheTarget) {
    start();
    const std::vector<double> target = lintest::vec(d->m_pInternalDofTgt, 7);
    Request r;
    // MaxTransVel fills indices 0-2, one MaxOriVel value fills index 3, and MaxNullSpaceVel fills
    // index 6.
    const double trans[3] = {0.05, 0.2, 0.3};
    const double ori[1] = {0.3};
    r.msg.addDoubleArray("MaxTransVel", trans, 3);
    r.msg.addDoubleArray("MaxOriVel", ori, 1);
    r.msg.addDouble("MaxNullSpaceVel", 0.8);
    const double accBefore = d->m_pDofCfgMaxAcc[0];
    d->m_newTarget = false;
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 1);
    EXPECT_EQ(d->m_pDofCfgMaxVel[0], 0.05);
    EXPECT_EQ(d->m_pDofCfgMaxVel[1], 0.2);
    EXPECT_EQ(d->m_pDofCfgMaxVel[2], 0.3);
    EXPECT_EQ(d->m_pDofCfgMaxVel[3], 0.3);
    EXPECT_EQ(d->m_pDofCfgMaxVel[6], 0.8);
    EXPECT_EQ(d->m_pDofMaxVel[0], 0.05);  // the library's limits are recomputed
    // Accelerations and the target are not touched by a request with velocity limits only.
    EXPECT_EQ(d->m_pDofCfgMaxAcc[0], accBefore);
    EXPECT_EQ(lintest::vec(d->m_pInternalDofTgt, 7), target);
}

TEST_F(LinRequest, RefusedWhileTheTargetChannelIsConnectedOrBeforeTuning) {
    // Before tuning.
    LinHost early(7);
    // Only init() runs, without startUp, and the request is refused with the same text as for a
    // connected channel.
    ASSERT_TRUE(early.init());
    Request r0;
    r0.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    early.host.request(r0.msg, r0.reply);
    EXPECT_EQ(r0.reply.getStatus(), 0);
    EXPECT_TRUE(r0.textIs("SetParameter Request denied, since DFE connected"));
    EXPECT_FALSE(early.data()->m_targetGiven);

    // Connected target channel: refused as a whole.
    LinHost h2(7);
    ASSERT_TRUE(h2.init());
    std::vector<double> f = lintest::frame(0.5, 0.1, 0.7, 0.2, 0.1, -0.3);
    // The target channel is connected before start-up, so every later SetParameter is refused.
    ASSERT_TRUE(h2.host.connect("cartPoseFrmTgt", f.data()));
    h2.host.setJoints(kStart.data());
    ASSERT_TRUE(h2.host.startUp(1));
    const double limit = h2.data()->m_pDofCfgMaxVel[0];
    Request r;
    r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    const double trans[3] = {0.05, 0.05, 0.05};
    r.msg.addDoubleArray("MaxTransVel", trans, 3);
    h2.host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 0);
    EXPECT_TRUE(r.textIs("SetParameter Request denied, since DFE connected"));
    // The reply carries osTimeStamp even when the request is refused.
    EXPECT_TRUE(r.reply.findParam("osTimeStamp").isValid());
    // The velocity limit sent in the refused request is not applied.
    EXPECT_EQ(h2.data()->m_pDofCfgMaxVel[0], limit);
}

// Once a stop has begun the override stays 0: a new target is refused
// rather than accepted without ever moving.
TEST_F(LinRequest, RefusedOnceAStopHasBegun) {
    start();
    const std::vector<double> target = lintest::vec(d->m_pInternalDofTgt, 7);
    // A stop request followed by one active cycle starts the stop.
    d->m_StopMotionRequest = 1;
    ASSERT_TRUE(h->host.runActive(1));
    Request r;
    r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 0);
    EXPECT_TRUE(r.textIs("SetParameter Request denied, since motion is stopped"));
    EXPECT_EQ(lintest::vec(d->m_pInternalDofTgt, 7), target);
}

TEST_F(LinRequest, NullSpaceOnSixAxesAndNanNullSpace) {
    // On six axes the null-space target and its velocity are still accepted, logged and returned
    // with status 1.
    start(6);
    Request r;
    r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    r.msg.addDouble("cartNullSpaceTgt", 0.4);
    r.msg.addDouble("MaxNullSpaceVel", 0.8);
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 1);
    EXPECT_TRUE(h->log().contains("New 'Target NullSpace': 0.400000", 7));
    EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.6, 1e-12);

    // Replaces the 6-axis host with a 7-axis one.
    start(7);
    const double before = d->m_pInternalDofTgt[6];
    Request n;
    n.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    // A NaN null space gives only a level-2 warning. The null-space target keeps its value, while
    // the frame in the same request is applied.
    n.msg.addDouble("cartNullSpaceTgt", std::nan(""));
    h->host.request(n.msg, n.reply);
    EXPECT_EQ(n.reply.getStatus(), 1);
    EXPECT_TRUE(h->log().contains("setTargetNullSpace: Tried to use NAN", 2));
    EXPECT_EQ(d->m_pInternalDofTgt[6], before);
    EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.6, 1e-12);
}

void addUsableFrame(CMessage& m) {
    // The same usable frame that Request::frame is given throughout these tests.
    const std::vector<double> f = lintest::frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    m.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
}

// The usable target frame of the tests with one change to its rotation part
// (rows: entries 0-2, 4-6, 8-10).
std::vector<double> distorted(void (*change)(std::vector<double>& f)) {
    // Translation stays at entries 3, 7 and 11, so each change below alters only the rotation.
    std::vector<double> f = lintest::frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    change(f);
    return f;
}

// Requests that cannot be used are refused as a whole, with a text naming
// the parameter; nothing of them applies.
TEST_F(LinRequest, UnusableRequestsAreRefusedAsAWhole) {
    struct Case {
        const char* what;
        void (*fill)(CMessage& m);
        const char* text;
        // The case gives the request's only frame (else a usable one
        // comes first).
        bool ownFrame;
    };
    // Scaled, sheared and doubled rotations share this text, while a reflection has its own.
    const char* const notOrthonormal =
        "SetParameter Request denied: 'cartPoseFrmTgt': the rotation part of the frame is not orthonormal";
    const Case cases[] = {
        {"11 values",
         [](CMessage& m) {
             const double v[11] = {1, 0, 0, 0.6, 0, 1, 0, 0, 0, 0, 1};
             m.addDoubleArray("cartPoseFrmTgt", v, 11);
         },
         "SetParameter Request denied: 'cartPoseFrmTgt' needs exactly 12 values, found 11", false},
        {"13 values",
         [](CMessage& m) {
             const double v[13] = {1, 0, 0, 0.6, 0, 1, 0, 0, 0, 0, 1, 0.7, 0};
             m.addDoubleArray("cartPoseFrmTgt", v, 13);
         },
         "SetParameter Request denied: 'cartPoseFrmTgt' needs exactly 12 values, found 13", false},
        {"a string", [](CMessage& m) { m.addString("cartPoseFrmTgt", "1 0 0 0.6"); },
         "SetParameter Request denied: 'cartPoseFrmTgt' must be an array of numbers", false},
        {"a number", [](CMessage& m) { m.addDouble("cartPoseFrmTgt", 0.6); },
         "SetParameter Request denied: 'cartPoseFrmTgt' must be an array of numbers", false},
        {"NaN in the frame",
         [](CMessage& m) {
             std::vector<double> f = lintest::frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
             // Index 7 is the y translation. It arrives in a second cartPoseFrmTgt after the
             // usable frame.
             f[7] = std::nan("");
             m.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
         },
         "SetParameter Request denied: 'cartPoseFrmTgt' holds a value that is not finite", false},
        {"NaN as the frame's last value",
         [](CMessage& m) {
             std::vector<double> f = lintest::frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
             f[11] = std::nan("");
             m.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
         },
         "SetParameter Request denied: 'cartPoseFrmTgt' holds a value that is not finite", true},
        {"inf as the last target velocity",
         [](CMessage& m) {
             const double v[3] = {0.0, 0.0, HUGE_VAL};
             m.addDoubleArray("cartVelTgt", v, 3);
         },
         "SetParameter Request denied: 'cartVelTgt' holds a value that is not finite", false},
        {"four target velocities",
         [](CMessage& m) {
             const double v[4] = {0, 0, 0, 0};
             m.addDoubleArray("cartVelTgt", v, 4);
         },
         "SetParameter Request denied: 'cartVelTgt' takes at most 3 values, found 4", false},
        {"target velocity 1e6",
         [](CMessage& m) {
             const double v[1] = {1e6};
             m.addDoubleArray("cartVelTgt", v, 1);
         },
         "SetParameter Request denied: 'cartVelTgt' of X is 1e+06, beyond its velocity limit of 0.1", false},
        {"target velocity just beyond the limit",
         [](CMessage& m) {
             // The smallest double above 0.3, negated. It exceeds Z's limit of 0.3 by one step and
             // prints as -0.30000000000000004.
             const double v[3] = {0.0, 0.0, -std::nextafter(0.3, 1.0)};
             m.addDoubleArray("cartVelTgt", v, 3);
         },
         "SetParameter Request denied: 'cartVelTgt' of Z is -0.30000000000000004, beyond its velocity limit of 0.3",
         false},
        {"a row scaled by 1 %",
         [](CMessage& m) {
             m.addDoubleArray("cartPoseFrmTgt", distorted([](std::vector<double>& f) {
                                  // Scales the first row by 1.01.
                                  for (int k = 0; k < 3; ++k) f[k] *= 1.01;
                              }).data(), 12);
         },
         notOrthonormal, true},
        {"a shear of 0.3",
         [](CMessage& m) {
             m.addDoubleArray("cartPoseFrmTgt", distorted([](std::vector<double>& f) {
                                  // Adds 0.3 times column 0 to column 1 in every row.
                                  for (int r = 0; r < 3; ++r) f[4 * r + 1] += 0.3 * f[4 * r];
                              }).data(), 12);
         },
         notOrthonormal, true},
        {"a rotation scaled by 2",
         [](CMessage& m) {
             m.addDoubleArray("cartPoseFrmTgt", distorted([](std::vector<double>& f) {
                                  for (int r = 0; r < 3; ++r)
                                      for (int c = 0; c < 3; ++c) f[4 * r + c] *= 2.0;
                              }).data(), 12);
         },
         notOrthonormal, true},
        {"a reflection",
         [](CMessage& m) {
             m.addDoubleArray("cartPoseFrmTgt", distorted([](std::vector<double>& f) {
                                  // Negating column 2 keeps the rows orthonormal but makes the
                                  // determinant -1, so the refusal names a reflection.
                                  for (int r = 0; r < 3; ++r) f[4 * r + 2] = -f[4 * r + 2];
                              }).data(), 12);
         },
         "SetParameter Request denied: 'cartPoseFrmTgt': the rotation part of the frame is a reflection", true},
        {"velocity limit 0",
         [](CMessage& m) {
             // The negative Y entry is expected to be reported as a limit of 0.
             const double v[3] = {0.05, -1.0, 0.3};
             m.addDoubleArray("MaxTransVel", v, 3);
         },
         "SetParameter Request denied: 'MaxTransVel' gives Y a velocity limit of 0 that cannot be planned", false},
        {"velocity limit 1e300",
         [](CMessage& m) {
             const double v[1] = {1e300};
             m.addDoubleArray("MaxOriVel", v, 1);
         },
         "SetParameter Request denied: 'MaxOriVel' gives EulerAngle A a velocity limit of 1e+300 that cannot be planned",
         false},
    };
    // Each case gets a fresh host and a snapshot of the target, target velocity and limits, all of
    // which must be unchanged after the refusal.
    for (const Case& c : cases) {
        start();
        const std::vector<double> target = lintest::vec(d->m_pInternalDofTgt, 7);
        const std::vector<double> targetVel = lintest::vec(d->m_pInternalDofSpeedTgt, 7);
        const std::vector<double> limits = lintest::vec(d->m_pDofCfgMaxVel, 7);
        const int counted = d->m_DBG_AsyncEventCount.getRawValue();
        Request r;
        if (!c.ownFrame) r.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);  // a usable target beside the fault
        c.fill(r.msg);
        d->m_newTarget = false;
        h->host.request(r.msg, r.reply);
        EXPECT_EQ(r.reply.getStatus(), 0) << c.what;
        EXPECT_TRUE(r.textIs(c.text)) << c.what;
        EXPECT_FALSE(d->m_newTarget) << c.what;
        EXPECT_EQ(lintest::vec(d->m_pInternalDofTgt, 7), target) << c.what;
        EXPECT_EQ(lintest::vec(d->m_pInternalDofSpeedTgt, 7), targetVel) << c.what;
        EXPECT_EQ(lintest::vec(d->m_pDofCfgMaxVel, 7), limits) << c.what;
        // Each refusal adds exactly one to the debug async event count.
        EXPECT_EQ(d->m_DBG_AsyncEventCount.getRawValue(), counted + 1) << c.what;
    }
}

// Requests as callers send them: a key no request reads is ignored (named in
// one warning), an identifier that is no int keeps the previous one, a frame
// rounded to single precision and a target velocity on its limit are
// targets; the rest of the request applies.
TEST_F(LinRequest, RequestsAsCallersSendThemAreApplied) {
    struct Case {
        const char* what;
        void (*fill)(CMessage& m);
        // The warning is expected exactly once; targetId is the expected ID after the request, and
        // velX the expected X speed target.
        const char* warning;  // at level 3
        int targetId;
        double velX;
    };
    const char* const keepId =
        "handleSetParameterRequest: New target is set without 'TargetID'. Keeping the following TargetID: 5";
    const Case cases[] = {
        {"an acceleration key and one nobody knows",
         [](CMessage& m) {
             addUsableFrame(m);
             const double acc[3] = {9.0, 9.0, 9.0};
             m.addDoubleArray("MaxTransAcc", acc, 3);
             m.addInt("TargetId", 7);
             m.addString("Comment", "from the cell");
         },
         "handleSetParameterRequest: ignoring parameters no request reads: 'MaxTransAcc', 'Comment'", 7, 0.0},
        {"TargetId a double",
         [](CMessage& m) {
             addUsableFrame(m);
             m.addDouble("TargetId", 2.0);
         },
         keepId, 5, 0.0},
        {"TargetId a string",
         [](CMessage& m) {
             addUsableFrame(m);
             m.addString("TargetId", "2");
         },
         keepId, 5, 0.0},
        {"a frame rounded to single precision and a velocity on the limit",
         [](CMessage& m) {
             std::vector<double> f = lintest::frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
             // Rounding every value through float leaves the rotation slightly off orthonormal,
             // and the host must still accept it.
             for (double& v : f) v = static_cast<double>(static_cast<float>(v));
             m.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
             // 0.1 equals X's velocity limit exactly, so it is accepted, unlike one step beyond.
             const double vel[1] = {0.1};
             m.addDoubleArray("cartVelTgt", vel, 1);
         },
         keepId, 5, 0.1},
    };
    for (const Case& c : cases) {
        start();
        // The preset 5 is what the keepId cases expect to survive.
        d->m_TargetId = 5;
        const std::vector<double> acc = lintest::vec(d->m_pDofCfgMaxAcc, 7);
        Request r;
        c.fill(r.msg);
        d->m_newTarget = false;
        h->host.request(r.msg, r.reply);
        EXPECT_EQ(r.reply.getStatus(), 1) << c.what;
        EXPECT_TRUE(d->m_newTarget) << c.what;
        // The tolerance of 1e-7 covers the float rounding of the frame.
        EXPECT_NEAR(d->m_pInternalDofTgt[0], 0.6, 1e-7) << c.what;
        EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], c.velX) << c.what;
        EXPECT_EQ(d->m_TargetId, c.targetId) << c.what;
        // The MaxTransAcc in the first case must not change any acceleration limit.
        EXPECT_EQ(lintest::vec(d->m_pDofCfgMaxAcc, 7), acc) << c.what;
        EXPECT_EQ(h->log().countContaining(c.warning, 3), 1u) << c.what;
        // Compares pointers: only the first case's warning differs from keepId, and only that case
        // expects the "ignoring parameters" warning.
        EXPECT_EQ(h->log().countContaining("ignoring parameters", 3), c.warning == keepId ? 0u : 1u) << c.what;
    }
}

// New velocity limits must not leave the target velocity beyond them.
TEST_F(LinRequest, VelocityLimitBelowTheTargetVelocityIsRefused) {
    start();
    Request first;
    first.frame(0.6, 0.0, 0.7, 0.2, 0.1, -0.3);
    // Sets a Y target velocity of 0.08 through an accepted request.
    const double vel[2] = {0.0, 0.08};
    first.msg.addDoubleArray("cartVelTgt", vel, 2);
    h->host.request(first.msg, first.reply);
    ASSERT_EQ(first.reply.getStatus(), 1);
    Request r;
    // A Y limit of 0.05 would be below 0.08, so the whole request is refused and no limit changes.
    const double trans[3] = {0.1, 0.05, 0.3};
    r.msg.addDoubleArray("MaxTransVel", trans, 3);
    const std::vector<double> limits = lintest::vec(d->m_pDofCfgMaxVel, 7);
    h->host.request(r.msg, r.reply);
    EXPECT_EQ(r.reply.getStatus(), 0);
    EXPECT_TRUE(r.textIs("SetParameter Request denied: 'MaxTransVel' gives Y a velocity limit of 0.05, below its "
                         "target velocity of 0.08"));
    EXPECT_EQ(lintest::vec(d->m_pDofCfgMaxVel, 7), limits);
}

}  // namespace
