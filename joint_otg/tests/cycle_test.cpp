// The joint cycle and requests: target from the channels (direct or
// filtered) or from "SetParameter", outputs, goal-reached position info.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "AllocCounter.h"
#include "JointHost.h"
#include "MovingAverageFilter.h"

using jointtest::JointHost;
using jointtest::vec;

namespace {

// Rewinds the message and reads its first parameter as a string. It returns an empty string when
// there is no valid first parameter. Refusal texts in replies are compared this way.
std::string firstString(CMessage& m) {
    m.moveToFirstParam();
    std::string s;
    CMessage::CMessageParamHeader p = m.getCurrentParam();
    if (p.isValid()) p.readString(s);
    return s;
}

// Clears the request and puts the command name first. With a null q no axisQCmd is added, which
// gives a request that sets no target.
void setParameter(CMessage& req, const double* q, int n) {
    req.clear();
    req.addString("SetParameter");
    if (q) req.addDoubleArray("axisQCmd", q, n);
}

// Appends a target velocity for exactly two axes, so it fits only the MaxAx 2 set-ups.
void addSpeed(CMessage& req, double v0, double v1) {
    const double v[2] = {v0, v1};
    req.addDoubleArray("axisQSpeedCmd", v, 2);
}

class JointCycle : public ::testing::Test {
protected:
    // Every test in this fixture starts from a reset CLKDeviceHost, so static host state does not
    // carry over from one test to the next.
    void SetUp() override { CLKDeviceHost::reset(); }
};

// A target counts as new only when, on some axis, it differs from the current or the commanded
// position by more than 1e-6. For example, 9.99e-7 to both gives false, and 2e-6 to either one
// alone gives true. In the case 1.5e-6 to current and 1e-6 to commanded, the current distance
// alone already decides it.
TEST_F(JointCycle, NewTargetOnlyBeyondOneMicro) {
    JointHost j;
    j.params().addInt("MaxAx", 3);
    ASSERT_TRUE(j.init());
    double tgt[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
    j.host.connect("axisQTgt", tgt);
    j.host.connect("axisQSpeedTgt", vel);
    ASSERT_TRUE(j.host.tuningInitialise());
    CLM_JointOTG_Data* d = j.data();
    // With no TargetAx parameter the target comes from the channels, not from requests.
    ASSERT_FALSE(d->m_targetFromRequest);
    struct Case {
        double toCur;  // target - current, on axis 1
        double toCmd;  // target - commanded, on axis 1
        bool newTarget;
    };
    const Case cases[] = {{0.0, 0.0, false},   {9.99e-7, -9.99e-7, false}, {9e-7, 9e-7, false}, {2e-6, 0.0, true},
                          {0.0, -2e-6, true},  {-2e-6, 2e-6, true},  {1.5e-6, 1e-6, true}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            // Axes 0 and 2 have target, current and command all equal, so only axis 1 decides each
            // case.
            d->m_pInternalDofCur[i] = d->m_pInternalDofCmd[i] = 0.25 * i;
            tgt[i] = 0.25 * i;
        }
        // Axis 1's target is 0.75. The case then puts current and command at the given distances
        // below it.
        tgt[1] = 0.25 + 0.5;  // well away, then placed by the case
        d->m_pInternalDofCur[1] = tgt[1] - c.toCur;
        d->m_pInternalDofCmd[1] = tgt[1] - c.toCmd;
        vel[2] = 0.125;
        // The flag is cleared before each call, so each check sees only what this one updateTarget
        // set.
        d->m_newTarget = false;
        d->updateTarget();
        EXPECT_EQ(d->m_newTarget, c.newTarget) << c.toCur << " " << c.toCmd;
        // The channel target and speed target are copied even when the target does not count as
        // new.
        EXPECT_EQ(d->m_pInternalDofTgt[1], tgt[1]);
        EXPECT_EQ(d->m_pInternalDofSpeedTgt[2], 0.125);
    }
}

// Axis 0's four-sample averages, starting from zero, run 0.25, 0.5, 0.75 and 1.0. The filtered
// state is taken only when it is more than the epsilon 0.3 from the last adopted target: 0.5 from
// 0 at k=1, and 1.0 from 0.5 at k=3. When it is taken, all axes move together, so axis 2 (0.1,
// then 0.2) and the velocity (0.2, then 0.4) come along. Axis 2's own step never exceeds 0.3, so
// it cannot trigger adoption by itself.
TEST_F(JointCycle, FilteredTargetIsAdoptedForAllAxesTogether) {
    JointHost j;
    j.params().addInt("MaxAx", 3);
    j.params().addInt("targetStateFilterSize", 4);
    j.params().addDouble("targetPositionConvergenceEpsilon", 0.3);
    ASSERT_TRUE(j.init());
    double tgt[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
    j.host.connect("axisQTgt", tgt);
    j.host.connect("axisQSpeedTgt", vel);
    ASSERT_TRUE(j.host.tuningInitialise());
    CLM_JointOTG_Data* d = j.data();
    tgt[0] = 1.0;  // a step on axis 0
    tgt[2] = 0.2;  // a small step on axis 2, alone never enough
    vel[1] = 0.4;  // a velocity step below its epsilon 0.5
    const double expected[4][3] = {{0, 0, 0}, {0.5, 0, 0.1}, {0.5, 0, 0.1}, {1.0, 0, 0.2}};
    const double expectedVel[4] = {0, 0.2, 0.2, 0.4};
    const bool adopted[4] = {false, true, false, true};
    for (int k = 0; k < 4; ++k) {
        d->m_newTarget = false;
        d->updateTarget();
        EXPECT_EQ(d->m_newTarget, adopted[k]) << k;
        EXPECT_EQ(vec(d->m_pInternalDofTgt, 3), vec(expected[k], 3)) << k;
        EXPECT_EQ(d->m_pInternalDofSpeedTgt[1], expectedVel[k]) << k;
        // The raw channel values are stored unfiltered on every cycle, whether or not the filtered
        // state was adopted.
        EXPECT_EQ(vec(d->m_pUnfilteredTgtPos, 3), vec(tgt, 3));
        EXPECT_EQ(d->m_pUnfilteredTgtVel[1], 0.4);
        EXPECT_FALSE(d->needTargetUpdate());
    }
}

// A channel target the library cannot plan (a value that is not finite, a
// target velocity beyond the limit) is ignored with one OTG_ERROR while it
// stays: the motion goes on to the target before (from the first cycle on:
// the pose is held, the initial target is not the channels'), the filters
// never take it (not even as their seed at tuning), and staying allocates
// nothing. Another such value is reported again; a usable one is taken.
// Tracking follows a fast target within the limits, and a deselected axis is
// not planned: there it is taken. A filtered velocity on the limit stays on
// it (3 x 0.72 / 3 rounds beyond).
TEST_F(JointCycle, ChannelTargetsTheLibraryCannotPlanAreIgnoredOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case spoils one channel element at a chosen moment, then checks whether the module
    // reports it or takes it.
    struct Case {
        const char* what;
        int filterSize;
        const char* selection;
        bool tracking;
        bool fromStart;  // spoilt before tuning
        double limit;    // "MaxAxVelocity"
        // The selector returns a pointer into the test's own arrays, so the same code can spoil
        // either a position or a velocity element.
        double* (*channel)(double* tgt, double* vel);  // the element to spoil
        double bad;
        double other;      // another value the module cannot use
        const char* text;  // the OTG_ERROR; null: taken
    };
    // Index 1 of the positions appears as axis 2 in the texts, and index 0 of the velocities as
    // axis 1: the messages count axes from one.
    auto tgt1 = [](double* tgt, double*) { return &tgt[1]; };
    auto vel0 = [](double*, double* vel) { return &vel[0]; };
    // A value of 1.6 against the limit 1.5 of these cases.
    const char* const beyond = "'axisQSpeedTgt' of axis 1 is 1.6, beyond its velocity limit of 1.5";
    const Case cases[] = {
        {"NaN target", 0, "11", false, false, 1.5, tgt1, nan, inf, "'axisQTgt' of axis 2 is nan: it must be finite"},
        {"NaN target, filtered", 3, "11", false, false, 1.5, tgt1, nan, -inf,
         "'axisQTgt' of axis 2 is nan: it must be finite"},
        {"inf target velocity", 0, "11", false, false, 1.5, vel0, -inf, nan,
         "'axisQSpeedTgt' of axis 1 is -inf: it must be finite"},
        {"target velocity beyond the limit", 0, "11", false, false, 1.5, vel0, 1.6, -2.0, beyond},
        {"target velocity beyond the limit, filtered", 3, "11", false, false, 1.5, vel0, 1.6, 3.0, beyond},
        {"NaN target velocity on a deselected axis", 0, "01", false, false, 1.5, vel0, nan, inf,
         "'axisQSpeedTgt' of axis 1 is nan: it must be finite"},
        {"target velocity beyond the limit from the start", 0, "11", false, true, 1.5, vel0, 1.6, 3.0, beyond},
        {"NaN target velocity from the start, filtered", 3, "11", false, true, 1.5, vel0, nan, inf,
         "'axisQSpeedTgt' of axis 1 is nan: it must be finite"},
        {"target velocity on the limit", 0, "11", false, false, 1.5, vel0, -1.5, 1.5, nullptr},
        {"target velocity on the limit, filtered", 3, "11", false, false, 0.72, vel0, 0.72, 0.0, nullptr},
        {"target velocity beyond the limit of a deselected axis", 0, "01", false, false, 1.5, vel0, 1.6, -2.0,
         nullptr},
        {"target velocity beyond the limit when tracking", 0, "11", true, false, 1.5, vel0, 1.6, -2.0, nullptr},
    };
    // The pose set with setJoints is what fromStart cases expect to be held, since the channels
    // never gave them a usable target.
    const double joints[2] = {0.5, -0.4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointHost j;
        j.params().addInt("MaxAx", 2);
        j.params().addDouble("MaxAxVelocity", c.limit);
        j.params().addInt("targetStateFilterSize", c.filterSize);
        j.params().addString("Selection", c.selection);
        j.params().addInt("useForTracking", c.tracking ? 1 : 0);
        // With an epsilon this small, any filtered change is adopted, so filtering only smooths
        // the values and does not gate them.
        j.params().addDouble("targetPositionConvergenceEpsilon", 1e-9);
        ASSERT_TRUE(j.init());
        j.host.setJoints(joints);
        double tgt[2] = {0.2, -0.1}, vel[2] = {0.0, 0.0};
        double* element = c.channel(tgt, vel);
        j.host.connect("axisQTgt", tgt);
        j.host.connect("axisQSpeedTgt", vel);
        // Spoiling before startUp means the first value the module ever sees on this element is
        // unusable.
        if (c.fromStart) *element = c.bad;
        ASSERT_TRUE(j.host.startUp());
        // Five active cycles leave a good target in place, or the pose held for fromStart cases,
        // before the spoilt value arrives.
        ASSERT_TRUE(j.host.runActive(5));
        CLM_JointOTG_Data* d = j.data();
        // The target expected to survive the spoilt value: the joint pose for fromStart cases,
        // otherwise the channel values as they still are here.
        const std::vector<double> before = vec(c.fromStart ? joints : tgt, 2);
        *element = c.bad;
        // One cycle takes in the spoilt value. The next 50 cycles then run under the allocation
        // counter with it still present.
        ASSERT_TRUE(j.host.runActive(1));
        {
            alloc_counter::Scope scope;
            ASSERT_TRUE(j.host.runActive(50));
            EXPECT_EQ(scope.allocations(), 0u);
        }
        // Cases with no error text must take the value: no OTG_ERROR, and the speed target follows
        // the channel.
        if (c.text == nullptr) {
            EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 0u);
            EXPECT_EQ(vec(d->m_pInternalDofSpeedTgt, 2), vec(vel, 2));
            continue;
        }
        // Exactly one report, although the bad value stayed for 51 cycles.
        ASSERT_EQ(j.host.countEvents("OTG_ERROR"), 1u);
        std::string text;
        // Keeps the ErrorType of the last event that has one; with a single OTG_ERROR that is its
        // text.
        for (std::size_t i = 0; i < j.host.eventCount(); ++i) {
            CMessage::CMessageParamHeader p = j.host.event(i)->findParam("ErrorType");
            if (p.isValid()) p.readString(text);
        }
        EXPECT_EQ(text, c.text);
        // The same text is logged once at level 2.
        EXPECT_EQ(j.log().countContaining(c.text, 2), 1u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(d->m_pInternalDofTgt[i], before[i], 1e-12) << i;
            // Held from the first cycle: the axes never moved.
            if (c.fromStart) {
                EXPECT_NEAR(d->m_pInternalDofCmd[i], before[i], 1e-12) << i;
            }
        }
        // While the value is ignored the speed target stays at zero, which is what it was before
        // the value was spoilt.
        EXPECT_EQ(vec(d->m_pInternalDofSpeedTgt, 2), std::vector<double>(2, 0.0));
        // Another value with the same problem, as a sender writing every
        // cycle gives it: ignored, not reported again.
        *element = c.other;
        ASSERT_TRUE(j.host.runActive(10));
        EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 1u);
        // Usable again: taken (through the filters too; unseeded ones start
        // from it) and reached.
        *element = element == &tgt[1] ? 0.1 : 0.0;
        ASSERT_TRUE(j.host.runActive(1));
        // For fromStart cases the target jumps to the channels on the very next cycle, even
        // through the filters, because filters that never got a seed start from the first usable
        // value.
        if (c.fromStart) {
            EXPECT_EQ(vec(d->m_pInternalDofTgt, 2), vec(tgt, 2));
        }
        // 2000 cycles let axis 2 finish the move and bring its command onto the target, with no
        // further error.
        ASSERT_TRUE(j.host.runActive(2000));
        EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 1u);
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(d->m_pInternalDofTgt[i], tgt[i], 1e-12) << i;
        EXPECT_NEAR(d->m_pInternalDofCmd[1], tgt[1], 1e-9);
        // Spoilt again after a target was taken: reported again.
        *element = c.other;
        ASSERT_TRUE(j.host.runActive(10));
        EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 2u);
    }
}

TEST_F(JointCycle, FixedTargetFollowsOnlyRequests) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    // A TargetAx parameter makes the target come from requests only.
    j.params().addDouble("TargetAx 1", 0.5);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.tuningInitialise());
    CLM_JointOTG_Data* d = j.data();
    ASSERT_TRUE(d->m_targetFromRequest);
    (*d->m_pAxisQTgt)[0] = 0.9;
    d->m_newTarget = false;
    d->updateTarget();
    EXPECT_EQ(d->m_pInternalDofTgt[0], 0.5);
    EXPECT_FALSE(d->m_newTarget);
}

TEST_F(JointCycle, RequestWithoutSpeedStopsAtTheTarget) {
    JointHost j;
    j.params().addInt("MaxAx", 3);
    j.params().addDouble("MaxAxVelocity", 1.0);
    j.params().addDouble("MaxAxAcceleration", 5.0);
    // Each axis starts with a target velocity of 0.3, as checked right after startUp.
    for (const char* k : {"TargetVelAx 1", "TargetVelAx 2", "TargetVelAx 3"}) j.params().addDouble(k, 0.3);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.startUp());
    CLM_JointOTG_Data* d = j.data();
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], 0.3);

    const double q[3] = {0.4, -0.2, 0.1};
    CMessage req, reply;
    // A request without axisQSpeedCmd sets every speed target to zero, so the motion stops at the
    // target. TargetId 5 replaces the current identifier, and both changes are logged at level 7.
    setParameter(req, q, 3);
    req.addInt("TargetId", 5);
    j.host.request(req, reply);
    EXPECT_EQ(vec(d->m_pInternalDofTgt, 3), vec(q, 3));
    EXPECT_EQ(vec(d->m_pInternalDofSpeedTgt, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(d->m_TargetId, 5);
    EXPECT_TRUE(d->m_newTarget);
    EXPECT_TRUE(j.log().contains("axisQSpeedCmd not set, requesting stop at target", 7));
    EXPECT_TRUE(j.log().contains("New 'Target ID': 5", 7));

    int cycles = 0;
    // Runs at most 5000 cycles until m_otgState reads 1, the value this test takes as the goal
    // being reached.
    while (cycles < 5000 && d->m_otgState.getRawValue() != 1) {
        ASSERT_TRUE(j.host.activeCycle());
        ++cycles;
    }
    ASSERT_EQ(d->m_otgState.getRawValue(), 1);
    // The host's buffer behind the axisQCmd output, read after the cycles to see what was
    // commanded.
    const double* cmd = j.host.jointStorage("axisQCmd");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cmd[i], q[i], 1e-9) << i;
        EXPECT_NEAR((*d->m_pAxisQSpeedCmd)[i].getRawValue(), 0.0, 1e-9) << i;
        EXPECT_NEAR((*d->m_pAxisQAccCmd)[i].getRawValue(), 0.0, 1e-9) << i;
        EXPECT_NEAR((*d->m_pTargetDistance)[i].getRawValue(), 0.0, 1e-9) << i;
    }
    // Arrival gives exactly one goal event; the 50 cycles at rest below must not add another.
    EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 1u);
    // stays there
    ASSERT_TRUE(j.host.runActive(50));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cmd[i], q[i], 1e-9);
    EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 1u);
}

TEST_F(JointCycle, RequestWithSpeedAndWithoutTargetId) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    // The TargetId from the set-up parameters, 9, is kept when a request carries none, and a
    // level-3 line says so.
    j.params().addInt("TargetId", 9);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.tuningInitialise());
    const double q[2] = {0.1, 0.2}, v[2] = {0.05, -0.05};
    CMessage req, reply;
    setParameter(req, q, 2);
    req.addDoubleArray("axisQSpeedCmd", v, 2);
    // Speed targets given in the request are taken as they are, with no stop at the target.
    j.host.request(req, reply);
    EXPECT_EQ(vec(j.data()->m_pInternalDofSpeedTgt, 2), vec(v, 2));
    EXPECT_EQ(j.data()->m_TargetId, 9);
    EXPECT_TRUE(j.log().contains("axisQSpeedCmd set", 7));
    EXPECT_TRUE(j.log().contains(
        "handleSetParameterRequest: New target is set without 'TargetID'. Keeping the following TargetID: 9", 3));
    // the common keys ran too
    EXPECT_EQ(j.data()->m_DBG_AsyncEventCount.getRawValue(), 1);
}

// Requests as callers send them are applied: a key no request reads is
// named in one warning, a TargetId that is no int keeps the identifier. A
// value the module reads and cannot use (the last one too, a target
// velocity beyond the limit the library plans with) refuses the request as
// a whole.
TEST_F(JointCycle, RequestKeysAndValues) {
    // The init hook adds set-up parameters before init. The text is the level-3 log line for
    // accepted cases and the reply text for refused ones.
    struct Case {
        const char* what;
        void (*fill)(CMessage& m);
        bool accepted;
        const char* text;  // level-3 log line when accepted, else the reply
        void (*init)(CMessage& m) = nullptr;
    };
    const char* const keepId =
        "handleSetParameterRequest: New target is set without 'TargetID'. Keeping the following TargetID: 9";
    const Case cases[] = {
        {"extra keys",
         [](CMessage& m) {
             m.addDouble("axisQAccCmd", 1.0);
             m.addInt("Priority", 2);
         },
         true, "handleSetParameterRequest: ignoring parameters no request reads: 'axisQAccCmd', 'Priority'"},
        {"TargetId a double", [](CMessage& m) { m.addDouble("TargetId", 4.0); }, true, keepId},
        {"NaN as the last target",
         [](CMessage& m) {
             const double q[2] = {0.1, std::nan("")};
             m.addDoubleArray("axisQCmd", q, 2);
         },
         false, "SetParameter Request denied: 'axisQCmd' holds a value that is not finite"},
        {"inf as the last target velocity",
         [](CMessage& m) {
             // -HUGE_VAL is negative infinity, placed in the last element so the check must cover
             // the final value too.
             const double v[2] = {0.0, -HUGE_VAL};
             m.addDoubleArray("axisQSpeedCmd", v, 2);
         },
         false, "SetParameter Request denied: 'axisQSpeedCmd' holds a value that is not finite"},
        {"one target velocity",
         [](CMessage& m) {
             // One value for two axes is refused, and the reply gives both counts.
             const double v[1] = {0.0};
             m.addDoubleArray("axisQSpeedCmd", v, 1);
         },
         false, "SetParameter Request denied: 'axisQSpeedCmd' needs exactly 2 values, found 1"},
        {"target velocity beyond the limit", [](CMessage& m) { addSpeed(m, 0.0, -1.6); }, false,
         "SetParameter Request denied: 'axisQSpeedCmd' of axis 2 is -1.6, beyond its velocity limit of 1.5"},
        {"target velocity on the limit", [](CMessage& m) { addSpeed(m, 1.5, -1.5); }, true, keepId},
        {"target velocity beyond the limit of a velocity factor", [](CMessage& m) { addSpeed(m, 0.8, 0.0); }, false,
         "SetParameter Request denied: 'axisQSpeedCmd' of axis 1 is 0.8, beyond its velocity limit of 0.75",
         [](CMessage& m) {
             const double f[2] = {0.5, 1.0};
             m.addDoubleArray("MaxVelFactor", f, 2);
         }},
        {"target velocity beyond the limit of a deselected axis", [](CMessage& m) { addSpeed(m, 0.0, 9.0); }, true,
         keepId, [](CMessage& m) { m.addString("Selection", "10"); }},
        {"target velocity beyond the limit when tracking", [](CMessage& m) { addSpeed(m, 9.0, 0.0); }, true, keepId,
         [](CMessage& m) { m.addInt("useForTracking", 1); }},
    };
    for (const Case& c : cases) {
        JointHost j;
        j.params().addInt("MaxAx", 2);
        // Every case starts a fresh host with TargetId 9; no case changes it, whether accepted or
        // refused.
        j.params().addInt("TargetId", 9);
        if (c.init != nullptr) c.init(j.params());
        ASSERT_TRUE(j.init());
        ASSERT_TRUE(j.host.tuningInitialise());
        CLM_JointOTG_Data* d = j.data();
        d->m_newTarget = false;
        const std::vector<double> before = vec(d->m_pInternalDofTgt, 2);
        const double q[2] = {0.1, 0.2};
        CMessage req, reply;
        setParameter(req, q, 2);
        c.fill(req);
        j.host.request(req, reply);
        EXPECT_EQ(reply.getStatus(), c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(d->m_newTarget, c.accepted) << c.what;
        EXPECT_EQ(d->m_TargetId, 9) << c.what;
        if (c.accepted) {
            EXPECT_EQ(vec(d->m_pInternalDofTgt, 2), vec(q, 2)) << c.what;
            double v[2] = {0.0, 0.0};
            int count = 2;
            // Reads the expected speed targets back from the request. Without the key, v stays at
            // zero, which matches a stop at the target.
            if (req.findParam("axisQSpeedCmd").isValid()) req.findParam("axisQSpeedCmd").readDoubleArray(v, count);
            EXPECT_EQ(vec(d->m_pInternalDofSpeedTgt, 2), vec(v, 2)) << c.what;
            EXPECT_EQ(j.log().countContaining(c.text, 3), 1u) << c.what;
        } else {
            // A refused request changes nothing: the target stays where tuning put it, and the
            // speed targets stay zero.
            EXPECT_EQ(vec(d->m_pInternalDofTgt, 2), before) << c.what;
            EXPECT_EQ(vec(d->m_pInternalDofSpeedTgt, 2), std::vector<double>(2, 0.0)) << c.what;
            EXPECT_EQ(firstString(reply), c.text) << c.what;
        }
    }
}

TEST_F(JointCycle, RequestWithoutTargetChangesNoTarget) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.tuningInitialise());
    j.data()->m_newTarget = false;
    CMessage req, reply;
    // Without axisQCmd, the other keys are still applied, as MinimumSynchronizationTime shows, but
    // no new target is flagged.
    setParameter(req, nullptr, 0);
    req.addDouble("MinimumSynchronizationTime", 0.05);
    j.host.request(req, reply);
    EXPECT_FALSE(j.data()->m_newTarget);
    EXPECT_EQ(j.data()->m_MinimumSynchronizationTime, 0.05);
}

TEST_F(JointCycle, LimitBreachOnAxisTwoIsRefusedNamingA2) {
    JointHost j;
    j.params().addInt("MaxAx", 3);
    j.params().addDouble("MaxAxPosition", 1.0);
    j.params().addDouble("MinAxPosition", -1.0);
    // Axis 3 starts at 0.25, so the unchanged target after the refusal is (0, 0, 0.25).
    j.params().addDouble("TargetAx 3", 0.25);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.tuningInitialise());
    CLM_JointOTG_Data* d = j.data();
    d->m_newTarget = false;
    const double before[3] = {0.0, 0.0, 0.25};
    const double q[3] = {0.5, 1.5, 0.2};
    CMessage req, reply;
    setParameter(req, q, 3);
    // Only axis 2 at 1.5 breaks the ±1 limit, yet the whole request is refused and axes 1 and 3
    // keep their old targets.
    j.host.request(req, reply);
    EXPECT_EQ(reply.getStatus(), 0);
    // The reply text is compared exactly, trailing space included.
    EXPECT_EQ(firstString(reply), "Commanded position violates limit: A2 ");
    EXPECT_EQ(vec(d->m_pInternalDofTgt, 3), vec(before, 3));
    EXPECT_FALSE(d->m_newTarget);
    EXPECT_TRUE(j.log().contains("Ignoring commandValues for OTG", 3));

    // the limits are inclusive
    const double edge[3] = {-1.0, 1.0, 0.0};
    // Values exactly on -1 and 1 are accepted and flagged as a new target.
    setParameter(req, edge, 3);
    j.host.request(req, reply);
    EXPECT_EQ(vec(d->m_pInternalDofTgt, 3), vec(edge, 3));
    EXPECT_TRUE(d->m_newTarget);
}

// The request check takes a limit as allowed; so does the planning: such a
// target is reached, once, without "Position limit reached".
TEST_F(JointCycle, TargetOnThePositionLimitsIsReachedWithOneGoalEvent) {
    JointHost j;
    j.params().addInt("MaxAx", 3);
    ASSERT_TRUE(j.init());  // limits -1.9199 and 1.9199
    ASSERT_TRUE(j.host.startUp());
    ASSERT_TRUE(j.host.runActive(5));
    j.host.clearEvents();
    CLM_JointOTG_Data* d = j.data();
    const double q[3] = {1.9199, -1.9199, 0.3};
    CMessage req, reply;
    setParameter(req, q, 3);
    j.host.request(req, reply);
    ASSERT_EQ(reply.getStatus(), 1);
    // m_otgState must stay non-negative on every one of the 4000 cycles, so reaching the limits
    // never counts as an error on the way.
    for (int k = 0; k < 4000; ++k) {
        j.host.activeCycle();
        ASSERT_GE(d->m_otgState.getRawValue(), 0) << k;
    }
    EXPECT_EQ(d->m_otgState.getRawValue(), 1);
    EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 1u);
    EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 0u);
    const double* cmd = j.host.jointStorage("axisQCmd");
    // The commanded pose ends on the limits to within 1e-12.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cmd[i], q[i], 1e-12) << i;
}

// A target from the channels can look new every cycle (its velocity carries
// the axes on; a deselected axis never moves to it): one goal event per
// target all the same, and one more when the target changes.
TEST_F(JointCycle, OneGoalEventPerTargetFromTheChannels) {
    struct Case {
        const char* what;
        const char* selection;
        double velocity;  // target velocity of axis 1
    };
    // In the first case axis 1's velocity of 0.2 makes the channel target look new every cycle. In
    // the second, axis 2 is deselected and never moves.
    const Case cases[] = {{"target velocity", "11", 0.2}, {"deselected axis", "10", 0.0}};
    for (const Case& c : cases) {
        JointHost j;
        j.params().addInt("MaxAx", 2);
        j.params().addString("Selection", c.selection);
        ASSERT_TRUE(j.init());
        double tgt[2] = {0.5, 0.2}, vel[2] = {c.velocity, 0.0};
        j.host.connect("axisQTgt", tgt);
        j.host.connect("axisQSpeedTgt", vel);
        ASSERT_TRUE(j.host.startUp());
        ASSERT_TRUE(j.host.runActive(2000));
        EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 1u) << c.what;
        // A changed target on axis 1 gives exactly one more goal event.
        tgt[0] = 1.0;
        ASSERT_TRUE(j.host.runActive(2000));
        EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 2u) << c.what;
    }
}

// A stop holds for the element's life: the axes stand exactly still, and a
// new target is refused (while the ramp runs and after) instead of being
// answered as accepted without ever moving.
TEST_F(JointCycle, AfterAStopTheAxesStandStillAndTargetsAreRefused) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.startUp());
    CLM_JointOTG_Data* d = j.data();
    const double q[2] = {1.5, -1.0}, later[2] = {0.0, 0.0};
    CMessage req, reply;
    setParameter(req, q, 2);
    j.host.request(req, reply);
    ASSERT_EQ(reply.getStatus(), 1);
    // 300 cycles leave the axes partway to (1.5, -1.0) when the stop is requested.
    ASSERT_TRUE(j.host.runActive(300));
    d->m_StopMotionRequest = 1;
    ASSERT_TRUE(j.host.runActive(10));
    // m_stopState 1 is taken as the ramp still running.
    ASSERT_EQ(d->m_stopState, 1);  // ramping
    // A request during the ramp is refused with a time stamp, and the target stays at q.
    setParameter(req, later, 2);
    j.host.request(req, reply);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_EQ(firstString(reply), "SetParameter Request denied, since motion is stopped");
    EXPECT_TRUE(reply.findParam("osTimeStamp").isValid());
    EXPECT_EQ(vec(d->m_pInternalDofTgt, 2), vec(q, 2));
    int k = 0;
    // Waits at most 2000 cycles for m_IpoStopped.
    while (k < 2000 && !d->m_IpoStopped.getRawValue()) {
        ASSERT_TRUE(j.host.activeCycle());
        ++k;
    }
    ASSERT_TRUE(d->m_IpoStopped.getRawValue());
    const double* cmd = j.host.jointStorage("axisQCmd");
    // The stopped command is recorded. For 3000 more cycles it must stay bit-for-bit the same with
    // zero speed, and at cycle 1000 a second request is refused.
    const double at[2] = {cmd[0], cmd[1]};
    for (int n = 0; n < 3000; ++n) {
        ASSERT_TRUE(j.host.activeCycle());
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(cmd[i], at[i]) << n;
            ASSERT_EQ((*d->m_pAxisQSpeedCmd)[i].getRawValue(), 0.0) << n;
        }
        if (n == 1000) {
            setParameter(req, later, 2);
            j.host.request(req, reply);
            EXPECT_EQ(reply.getStatus(), 0);
            EXPECT_EQ(firstString(reply), "SetParameter Request denied, since motion is stopped");
            EXPECT_EQ(vec(d->m_pInternalDofTgt, 2), vec(q, 2));
        }
    }
}

TEST_F(JointCycle, AxesBeyondTheSeventhAreNamedByTheCommonCheck) {
    JointHost j;
    j.params().addInt("MaxAx", 8);
    j.params().addDouble("MaxAxPosition", 1.0);
    ASSERT_TRUE(j.init());
    ASSERT_TRUE(j.host.tuningInitialise());
    // Axes 7 and 8 both exceed the limit 1.0; the reply text checked below is the exact one the
    // common check produces.
    const double q[8] = {0, 0, 0, 0, 0, 0, 1.5, 1.5};
    CMessage req, reply;
    setParameter(req, q, 8);
    j.host.request(req, reply);
    EXPECT_EQ(firstString(reply), "Commanded position violates limit: A7 DOF ");
}

TEST_F(JointCycle, CyclesAllocateNothing) {
    // channel target, filtered, and fixed target by request
    for (int mode = 0; mode < 2; ++mode) {
        JointHost j;
        j.params().addInt("MaxAx", 7);
        if (mode == 0) j.params().addInt("targetStateFilterSize", 3);
        ASSERT_TRUE(j.init());
        double tgt[7] = {0.2, -0.1, 0.3, 0.1, 0.0, -0.2, 0.4}, vel[7] = {0, 0, 0, 0, 0, 0, 0};
        if (mode == 0) {
            j.host.connect("axisQTgt", tgt);
            j.host.connect("axisQSpeedTgt", vel);
        }
        ASSERT_TRUE(j.host.startUp());
        // Both messages get their 4096-byte buffers before the counting scope opens, so those
        // buffers are not counted.
        CMessage req(4096), reply(4096);
        if (mode == 1) {
            setParameter(req, tgt, 7);
            j.host.request(req, reply);
        }
        // Counting covers 1500 active cycles, the switch to maintaining and 100 maintaining
        // cycles, all after startUp and the request.
        alloc_counter::Scope scope;
        ASSERT_TRUE(j.host.runActive(1500));  // reaches the target: one goal event
        ASSERT_TRUE(j.host.maintainingInitialise());
        ASSERT_TRUE(j.host.runMaintaining(100));
        EXPECT_EQ(scope.allocations(), 0u) << mode;
        EXPECT_EQ(j.host.countEvents("OTG_EVENT"), 1u) << mode;
    }
}

TEST_F(JointCycle, RequestIsRefusedWhileTheTargetChannelIsConnected) {
    double tgt[2] = {0.3, 0.3}, vel[2] = {0, 0};
    // Both before tuning and after tuning with connected channels, the request is refused with the
    // same text and a time stamp. The target keeps 0.1 from TargetAx 1 and 0 on axis 2.
    for (bool tuned : {false, true}) {
        JointHost j;
        j.params().addInt("MaxAx", 2);
        j.params().addDouble("TargetAx 1", 0.1);
        ASSERT_TRUE(j.init());
        if (tuned) {
            j.host.connect("axisQTgt", tgt);
            j.host.connect("axisQSpeedTgt", vel);
            ASSERT_TRUE(j.host.tuningInitialise());
        }
        CLM_JointOTG_Data* d = j.data();
        d->m_newTarget = false;
        const double q[2] = {0.5, 0.5};
        CMessage req, reply;
        setParameter(req, q, 2);
        j.host.request(req, reply);
        EXPECT_EQ(reply.getStatus(), 0);
        EXPECT_EQ(firstString(reply), "SetParameter Request denied, since DFE connected");
        EXPECT_TRUE(reply.findParam("osTimeStamp").isValid());
        EXPECT_EQ(d->m_pInternalDofTgt[0], 0.1);
        EXPECT_EQ(d->m_pInternalDofTgt[1], 0.0);
        EXPECT_FALSE(d->m_newTarget);
    }
}

TEST_F(JointCycle, CommandedPoseBeforeActivationAndOutputs) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    j.params().addDouble("SAMPLERATE", 0.004);
    ASSERT_TRUE(j.init());
    CLM_JointOTG_Data* d = j.data();
    const double p[2] = {0.5, -0.25}, v[2] = {1.0, 2.0}, a[2] = {10.0, -4.0};
    for (int i = 0; i < 2; ++i) {
        d->m_pEstPos[i] = p[i];
        d->m_pEstVel[i] = v[i];
        d->m_pEstAcc[i] = a[i];
    }
    // The command is extrapolated one step of T = 0.004 at constant acceleration. For axis 0: 0.5
    // + 1.0·0.004 + 0.5·10·0.000016 = 0.50408, speed 1.0 + 10·0.004 = 1.04, and acceleration stays
    // 10.
    ASSERT_TRUE(d->estimateNextCommandedPose());
    const double T = 0.004;
    const double* cmd = j.host.jointStorage("axisQCmd");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cmd[i], p[i] + v[i] * T + 0.5 * a[i] * (T * T));
        EXPECT_EQ((*d->m_pAxisQSpeedCmd)[i].getRawValue(), v[i] + a[i] * T);
        EXPECT_EQ((*d->m_pAxisQAccCmd)[i].getRawValue(), a[i]);
    }
    // The estimated velocity becomes the current speed for the next planning step.
    ASSERT_TRUE(d->estimateInputValuesForOTG());
    EXPECT_EQ(vec(d->m_pInternalDofSpeedCur, 2), vec(v, 2));

    for (int i = 0; i < 2; ++i) {
        d->m_pInternalDofCmd[i] = 0.1 * (i + 1);
        d->m_pInternalDofSpeedCmd[i] = 0.2;
        d->m_pInternalDofAccCmd[i] = -0.3;
        d->m_pInternalDofTgt[i] = 1.0;
        d->m_pInternalDofSpeedTgt[i] = 0.5;
    }
    (*d->m_pTargetDistance)[1].enableWriteProtection();
    (*d->m_pVelocityDifference)[1] = 7.0;
    // With the acceleration output unbound, updateOutputs must still succeed.
    j.host.unbind("axisQAccCmd");
    ASSERT_TRUE(d->updateOutputs());
    EXPECT_EQ(cmd[1], 0.2);
    EXPECT_EQ((*d->m_pAxisQSpeedCmd)[0].getRawValue(), 0.2);
    EXPECT_EQ((*d->m_pTargetDistance)[0].getRawValue(), 0.9);
    EXPECT_NE((*d->m_pTargetDistance)[1].getRawValue(), 0.8);
    EXPECT_EQ((*d->m_pVelocityDifference)[1].getRawValue(), 0.3);
}

TEST_F(JointCycle, PositionInfoOfTheGoalEvent) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    ASSERT_TRUE(j.init());
    CLM_JointOTG_Data* d = j.data();
    double* msr = j.host.jointStorage("axisQMsr");
    msr[0] = 0.7;
    msr[1] = 0.8;
    d->m_pInternalDofCur[1] = 0.3;
    d->m_pInternalDofCmd[0] = 0.4;
    CMessage m;
    // Adds measured, current and commanded positions plus a time stamp: four parameters.
    d->addPositionInfo(&m);
    double got[2];
    int n = 2;
    ASSERT_EQ(m.findParam("axisQMsr").readDoubleArray(got, n), 0);
    EXPECT_EQ(vec(got, n), (std::vector<double>{0.7, 0.8}));
    n = 2;
    ASSERT_EQ(m.findParam("axisQCur").readDoubleArray(got, n), 0);
    EXPECT_EQ(got[1], 0.3);
    n = 2;
    ASSERT_EQ(m.findParam("axisQCmd").readDoubleArray(got, n), 0);
    EXPECT_EQ(got[0], 0.4);
    EXPECT_TRUE(m.findParam("osTimeStamp").isValid());
    EXPECT_EQ(m.getParamCount(), 4);

    // With axisQMsr unbound, the measured positions are still added, as NaN on every axis.
    j.host.unbind("axisQMsr");
    CMessage m2;
    d->addPositionInfo(&m2);
    n = 2;
    ASSERT_EQ(m2.findParam("axisQMsr").readDoubleArray(got, n), 0);
    EXPECT_TRUE(std::isnan(got[0]) && std::isnan(got[1]));

    // Sized for the three arrays but not the time stamp; failing to add it is logged at level 2.
    CMessage tiny(28 + 8 + 48 + 16 + 8 + 48 + 16 + 8 + 48 + 16);  // no room for the time stamp
    d->addPositionInfo(&tiny);
    EXPECT_TRUE(j.log().contains("Could not read current time stamp", 2));
}

}  // namespace

namespace {

// A joint that is not finite at activation: the activation is refused with
// a text (the same rule as the Cartesian module's) and no command follows.
TEST(JointActivation, NonFiniteJointIsRefused) {
    jointtest::JointHost h;
    h.params().addInt("MaxAx", 2);
    ASSERT_TRUE(h.init());
    const double q[2] = {0.1, -0.2};
    h.host.setJoints(q);
    ASSERT_GT(h.host.runTuning(), 0);
    ASSERT_TRUE(h.host.preActiveInitialise());
    ASSERT_TRUE(h.host.runPreActive(1));
    h.host.setFeedback(false);
    // Element 1 of axisQCmdT1m is set to infinity, so the log names joint 2. The refused
    // activation leaves activeCycle failing and axisQCmd unchanged.
    h.host.jointStorage("axisQCmdT1m")[1] = HUGE_VAL;
    EXPECT_FALSE(h.host.activeInitialise());
    EXPECT_TRUE(h.log().contains("activeInitialise: Error: joint 2 is inf; activation refused", 2));
    const std::vector<double> before = jointtest::vec(h.host.jointStorage("axisQCmd"), 2);
    EXPECT_FALSE(h.host.activeCycle());
    EXPECT_EQ(jointtest::vec(h.host.jointStorage("axisQCmd"), 2), before);
}

// A velocity estimate that is not finite at activation (the joints are):
// the activation is refused with a text naming the DOF.
TEST(JointActivation, NonFiniteVelocityIsRefused) {
    jointtest::JointHost h;
    h.params().addInt("MaxAx", 2);
    ASSERT_TRUE(h.init());
    const double q[2] = {0.1, -0.2};
    h.host.setJoints(q);
    ASSERT_GT(h.host.runTuning(), 0);
    ASSERT_TRUE(h.host.preActiveInitialise());
    ASSERT_TRUE(h.host.runPreActive(1));
    // Only the velocity estimate is spoilt. The log gives position -0.2 from setJoints and
    // acceleration 0 for that DOF.
    h.data()->m_pEstVel[1] = std::nan("");
    EXPECT_FALSE(h.host.activeInitialise());
    EXPECT_TRUE(h.log().contains("activeInitialise: Error: the current state of DOF 2 is not finite (position -0.2, "
                                 "velocity nan, acceleration 0); activation refused",
                                 2))
        << h.log().lastText();
}

}  // namespace

namespace {
// A target moving along a sine on every axis, written before each cycle.
struct MovingTarget {
    // At most 7 axes, matching the size of q and v.
    int axes;
    int cycle = 0;
    double q[7] = {0, 0, 0, 0, 0, 0, 0}, v[7] = {0, 0, 0, 0, 0, 0, 0};
    // Runs as the cycle hook before each cycle. s advances 0.001 per call, and v is the derivative
    // of q with respect to s, since d/ds of 0.2·sin(2s + i) is 0.4·cos(2s + i).
    static void step(sim::CSimHost&, void* context) {
        MovingTarget& t = *static_cast<MovingTarget*>(context);
        const double s = 0.001 * t.cycle++;
        for (int i = 0; i < t.axes; ++i) {
            t.q[i] = 0.1 * i + 0.2 * std::sin(2.0 * s + i);
            t.v[i] = 0.4 * std::cos(2.0 * s + i);
        }
    }
};
}  // namespace

// Tracking cycles, with the target filters on and a slower sender, through
// every tracking state into the ramp-down, allocate nothing.
TEST_F(JointCycle, TrackingCyclesAllocateNothing) {
    JointHost j;
    j.params().addInt("MaxAx", 7);
    j.params().addInt("useForTracking", 1);
    j.params().addInt("targetStateFilterSize", 3);
    j.params().addInt("trackingSendPeriod", 2);
    j.params().addInt("trackingTime", 200);
    j.params().addDouble("maintainingSyncTimeOut", 0.1);
    ASSERT_TRUE(j.init());
    MovingTarget target{7};
    // One step before connecting, so the channels hold a first target before startUp.
    MovingTarget::step(j.host, &target);
    j.host.connect("axisQTgt", target.q);
    j.host.connect("axisQSpeedTgt", target.v);
    j.host.setCycleHook(&MovingTarget::step, &target);
    ASSERT_TRUE(j.host.startUp());
    // Indexed by the tracking state shown; values outside 0 to 5 are not recorded.
    bool seen[6] = {false, false, false, false, false, false};
    alloc_counter::Scope scope;
    for (int k = 0; k < 1500; ++k) {
        ASSERT_TRUE(j.host.activeCycle()) << k;
        const int shown = j.data()->m_trackingStateOut.getRawValue();
        if (shown >= 0 && shown <= 5) seen[shown] = true;
    }
    ASSERT_TRUE(j.host.maintainingInitialise());
    ASSERT_TRUE(j.host.runMaintaining(100));
    EXPECT_EQ(scope.allocations(), 0u);
    // States 2 to 5 must each appear at least once; 0 and 1 are not required.
    for (int s : {2, 3, 4, 5}) EXPECT_TRUE(seen[s]) << s;
    EXPECT_EQ(j.host.countEvents("OTG_ERROR"), 0u);
}
