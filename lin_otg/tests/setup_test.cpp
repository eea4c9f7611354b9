// Set-up of the Cartesian data element: kinematics of the device, axis
// counts, limits from the configuration and the init keys, selection, the
// initial target, tool and base, position limits and the tuning entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "LKStubKinematics.h"
#include "LinHost.h"

using lintest::LinHost;
using lintest::PoseKinematics;

namespace {

// Only six- and seven-axis devices are accepted. Each case builds its host and stub kinematics
// with the same axis count, so a refusal comes from the count itself and not from a mismatch
// between the two.
TEST(LinSetup, AxisCountDecidesDofsAndRedundancy) {
    struct Case {
        int axes;
        const char* redundancy;  // null: refused
    };
    // The accepted counts pick different redundancy parameter sets. The refused counts probe one
    // below, one above, zero and a negative value.
    const Case cases[] = {{6, "StatusTurnRedundancyParameters"},
                          {7, "TaviRedundancyParametersE1"},
                          {5, nullptr},
                          {8, nullptr},
                          {0, nullptr},
                          {-2, nullptr}};
    for (const Case& c : cases) {
        LinHost h(c.axes);
        CLKStubKinematics stub(c.axes);
        // The stub must be handed over before init(), because init() looks the kinematics up.
        h.useKinematics(&stub);
        const bool ok = h.init();
        CLM_LinOTG_Data* d = h.data();
        if (c.redundancy != nullptr) {
            ASSERT_TRUE(ok) << c.axes;
            EXPECT_EQ(d->m_nDOF, c.axes);
            EXPECT_STREQ(d->m_pRedundancy->getName(), c.redundancy);
            EXPECT_EQ(h.host.jointCount(), c.axes);
        } else {
            EXPECT_FALSE(ok) << c.axes;
            // The message embeds the axis count as given, for example "(8)" for the eight-axis
            // case and "(-2)" for the negative one.
            const std::string text =
                "processInitParams: Unsupported number of joint axes (" + std::to_string(c.axes) + ")!";
            EXPECT_TRUE(h.log().contains(text.c_str(), 2)) << c.axes;
            // Refused before anything was made.
            EXPECT_EQ(d->m_pOTG, nullptr);
            EXPECT_EQ(d->m_pRedundancy, nullptr);
            EXPECT_EQ(d->m_pCartPoseFrmTgt, nullptr);
        }
    }
}

// Whatever stage of the device lookup fails, the element logs the same kinematics message. The
// stage-specific text goes to LinHost::osLog() instead of the element's log.
TEST(LinSetup, KinematicsLookUpFailuresEndInTheKinematicsError) {
    struct Case {
        CLKDeviceHost::ELookup lookup;
        const char* osText;
    };
    // Two pairs of stages share their texts, so a failed ISystem lookup and a failed manager
    // lookup cannot be told apart by the text alone.
    const Case cases[] = {{CLKDeviceHost::LOOKUP_ROOT, "Invalid pointer to ISystem"},
                          {CLKDeviceHost::LOOKUP_ISYSTEM, "Invalid pointer to ISystem"},
                          {CLKDeviceHost::LOOKUP_SERVICE, "Could not get sevice with ID: DeviceManagerServiceID"},
                          {CLKDeviceHost::LOOKUP_MANAGER_STATUS, "Could not get interface IDeviceManager"},
                          {CLKDeviceHost::LOOKUP_MANAGER_NULL, "Could not get interface IDeviceManager"}};
    const char* kText = "processInitParams: Could not get robot kinematics for device robot... no way out!";
    for (const Case& c : cases) {
        LinHost h;
        // failLookup is called on the class, not on the host, and takes effect for the init() that
        // follows.
        CLKDeviceHost::failLookup(c.lookup);
        EXPECT_FALSE(h.init()) << c.osText;
        EXPECT_TRUE(LinHost::osLog().contains(c.osText, 2)) << c.osText;
        EXPECT_TRUE(h.log().contains(kText, 2)) << c.osText;
    }
    // A null kinematics pointer and a removed device end in the same message as the lookup
    // failures.
    LinHost noKinematics;
    noKinematics.useKinematics(nullptr);
    EXPECT_FALSE(noKinematics.init());
    EXPECT_TRUE(noKinematics.log().contains(kText, 2));

    LinHost unknown;
    // "robot" is the device name that the error texts quote.
    CLKDeviceHost::removeDevice("robot");
    EXPECT_FALSE(unknown.init());
    EXPECT_TRUE(unknown.log().contains(kText, 2));
}

TEST(LinSetup, ConfigurationThatDoesNotCoverTheDevice) {
    struct Case {
        const char* what;
        int cart;
        int exax;
        int axes;
        const char* text;  // null: accepted
    };
    // The counts of Cartesian and additional limits are added up and must cover the axes. The text
    // quotes the sum: 0 + 2 gives "holds 2". A sum of 7 for six axes is accepted, while 0 + 0 is
    // reported as a parse failure.
    const Case cases[] = {
        {"no counts", 0, 0, 6, "processInitParams: Failed to parse config file!"},
        {"six for seven axes", 6, 0, 7, "processInitParams: Config file holds 6 limits per parameter, device robot needs 7!"},
        {"two additional only", 0, 2, 6, "processInitParams: Config file holds 2 limits per parameter, device robot needs 6!"},
        {"six for six", 6, 0, 6, nullptr},
        {"seven for six", 6, 1, 6, nullptr},
    };
    for (const Case& c : cases) {
        LinHost h(c.axes);
        h.parser.setCounts(c.cart, c.exax);
        const bool ok = h.init();
        // init() must succeed exactly when no error text is expected.
        EXPECT_EQ(ok, c.text == nullptr) << c.what;
        if (c.text != nullptr) {
            EXPECT_TRUE(h.log().contains(c.text, 2)) << c.what;
        }
    }
    // The configuration is read before the init parameters: without a parser
    // call the element refuses too.
    LinHost h;
    h.host.setConfigParser(nullptr);
    EXPECT_FALSE(h.init());
    EXPECT_TRUE(h.log().contains("processInitParams: Failed to parse config file!", 2));
}

TEST(LinSetup, LimitsFromTheConfigurationAndTheInitKeys) {
    // Each init key overrides only as many DOFs as it has values, starting at the first DOF of its
    // group. The other DOFs keep the configured value.
    LinHost h(7);
    const double trans[3] = {0.3, 0.2, 0.5};
    const double oriAcc[2] = {7.0, 3.0};
    // Three values fill DOFs 0 to 2.
    h.params().addDoubleArray("MaxTransVel", trans, 3);
    // Two orientation values fill DOFs 3 and 4, so DOF 5 keeps its configured acceleration.
    h.params().addDoubleArray("MaxOriAcc", oriAcc, 2);
    // A single value is taken for the null-space DOF, index 6.
    h.params().addDouble("MaxNullSpaceVel", 0.25);
    ASSERT_TRUE(h.init());
    CLM_LinOTG_Data* d = h.data();
    EXPECT_EQ(d->m_pDofCfgMaxVel[0], 0.3);
    EXPECT_EQ(d->m_pDofCfgMaxVel[1], 0.2);
    EXPECT_EQ(d->m_pDofCfgMaxVel[2], 0.5);
    EXPECT_DOUBLE_EQ(d->m_pDofCfgMaxVel[3], 0.4);  // from the configuration
    EXPECT_EQ(d->m_pDofCfgMaxVel[6], 0.25);
    // No translational acceleration key is given, so DOF 0 keeps the configured 1.0.
    EXPECT_EQ(d->m_pDofCfgMaxAcc[0], 1.0);
    EXPECT_EQ(d->m_pDofCfgMaxAcc[3], 7.0);
    EXPECT_EQ(d->m_pDofCfgMaxAcc[4], 3.0);
    // This is the configured value, since MaxOriAcc held only two entries.
    EXPECT_EQ(d->m_pDofCfgMaxAcc[5], 6.0);
    EXPECT_EQ(d->m_pDofCfgMaxAcc[6], 7.0);
    // The library's limits follow from the configured ones.
    EXPECT_EQ(d->m_pDofMaxVel[2], 0.5);
    EXPECT_EQ(d->m_pDofMaxAcc[5], 6.0);
}

TEST(LinSetup, PositionLimitsBoundOnlyEulerAngleB) {
    // Only DOF 4 gets a finite position limit. All others carry 1e100, so the library is
    // effectively unbounded there.
    LinHost h(7);
    ASSERT_TRUE(h.init());
    CLM_LinOTG_Data* d = h.data();
    for (int i = 0; i < 7; ++i) {
        // handed over with the rounding allowance of 1e-9 per unit of the limit
        const double hi = i == 4 ? 1.0471975511965976 * (1.0 + 1e-9) : 1e100 * (1.0 + 1e-9);
        EXPECT_EQ(d->m_pDofPosMax[i], i == 4 ? 1.0471975511965976 : 1e100) << i;
        // The position and velocity inputs of the library both get the symmetric range -hi to hi.
        EXPECT_DOUBLE_EQ((*d->m_pPosInput->PositionMax)[i], hi) << i;
        EXPECT_DOUBLE_EQ((*d->m_pPosInput->PositionMin)[i], -hi) << i;
        EXPECT_DOUBLE_EQ((*d->m_pVelInput->PositionMax)[i], hi) << i;
        EXPECT_DOUBLE_EQ((*d->m_pVelInput->PositionMin)[i], -hi) << i;
    }
    // Both flag sets are checked, since position and velocity modes each keep their own.
    EXPECT_EQ(d->m_posFlags.LimitsBehave, 2);
    EXPECT_EQ(d->m_velFlags.LimitsBehave, 2);
}

TEST(LinSetup, SelectionHasOneFlagPerDof) {
    struct Case {
        const char* text;
        const char* expected;  // per DOF of a 6-axis device
    };
    // Characters map to DOFs in order. A shorter string leaves the rest at 1, a longer one is cut
    // after six, and an empty one selects all DOFs. For example, "101" gives "101111".
    const Case cases[] = {{"101", "101111"}, {"0", "011111"}, {"110110", "110110"}, {"1111100000", "111110"},
                          {"", "111111"}};
    for (const Case& c : cases) {
        LinHost h(6);
        h.params().addString("Selection", c.text);
        ASSERT_TRUE(h.init()) << c.text;
        std::string got;
        for (int i = 0; i < 6; ++i) got += h.data()->m_pDofSelection[i] ? '1' : '0';
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(LinSetup, InitialTargetPoseAndItsCompanions) {
    LinHost h(7);
    // The helper builds the twelve frame values from six pose values. The internal target must
    // reproduce those six values within 1e-12.
    const std::vector<double> f = lintest::frame(0.4, -0.1, 0.6, 0.3, -0.2, 1.0);
    const double vel[2] = {0.05, -0.02};
    h.params().addDoubleArray("cartPoseFrmTgt", f.data(), 12);
    // Two velocity values fill DOFs 0 and 1, and DOF 2 stays 0.
    h.params().addDoubleArray("cartVelTgt", vel, 2);
    // A NaN null-space target is refused and logged, and DOF 6 of the target stays 0.
    h.params().addDouble("cartNullSpaceTgt", std::nan(""));
    ASSERT_TRUE(h.init());
    CLM_LinOTG_Data* d = h.data();
    const double expected[6] = {0.4, -0.1, 0.6, 0.3, -0.2, 1.0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(d->m_pInternalDofTgt[i], expected[i], 1e-12) << i;
    EXPECT_EQ(d->m_pInternalDofTgt[6], 0.0);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], 0.05);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[1], -0.02);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[2], 0.0);
    EXPECT_TRUE(h.log().contains("setTargetNullSpace: Tried to use NAN", 2));
    EXPECT_TRUE(h.log().contains("Initial 'Target NullSpace': nan", 5));
    EXPECT_EQ(d->m_TargetId, 0);
    // Without a target ID key, the default 0 is used and logged.
    EXPECT_TRUE(h.log().contains("processInitParams: No 'TargetID' found. Using DEFAULT_TARGET_ID (0)", 3));
}

TEST(LinSetup, WithoutTargetPoseItsCompanionsAreIgnored) {
    // The velocity, null-space and ID keys only count together with a target frame. Here they are
    // all dropped silently, without the default-ID message.
    LinHost h(7);
    const double vel[3] = {0.1, 0.1, 0.1};
    h.params().addDoubleArray("cartVelTgt", vel, 3);
    h.params().addDouble("cartNullSpaceTgt", 0.5);
    h.params().addInt("TargetId", 9);
    ASSERT_TRUE(h.init());
    CLM_LinOTG_Data* d = h.data();
    EXPECT_EQ(d->m_TargetId, 0);
    EXPECT_EQ(d->m_pInternalDofSpeedTgt[0], 0.0);
    EXPECT_EQ(d->m_pInternalDofTgt[6], 0.0);
    EXPECT_FALSE(h.log().contains("DEFAULT_TARGET_ID"));
    EXPECT_FALSE(d->m_targetGiven);

    // A frame of fewer than twelve values is no target either.
    LinHost partial(7);
    const double eleven[11] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    partial.params().addDoubleArray("cartPoseFrmTgt", eleven, 11);
    ASSERT_TRUE(partial.init());
    EXPECT_FALSE(partial.data()->m_targetGiven);
    // The warning quotes the count that was found, and set-up still succeeds.
    EXPECT_TRUE(partial.log().contains("processInitParams: 'cartPoseFrmTgt' needs 12 values, found 11: ignored", 3));
}

// An initial target the module cannot use refuses the set-up with a text
// naming it; a frame rounded to single precision and a target velocity on
// its limit are targets.
TEST(LinSetup, InitialTargetThatCannotBeUsedRefusesTheSetUp) {
    struct Case {
        const char* what;
        int index;     // of the frame value changed (-1: none)
        // With index -1, value multiplies the first three frame entries. A value of 1.0 leaves the
        // frame unchanged.
        double value;  // its new value (NaN: scale the frame's first row by 1.01 instead, when not changed)
        bool floatRounded;
        std::vector<double> vel;
        const char* error;  // null: accepted
    };
    const double nan = std::nan("");
    // A velocity of -0.3 on Z equals the velocity limit quoted in the error texts, and it is
    // accepted. Both 1e6 and NaN are refused.
    const Case cases[] = {
        {"NaN as the last value", 11, nan, false, {}, "the frame holds a value that is not finite"},
        {"inf as the last value", 11, HUGE_VAL, false, {}, "the frame holds a value that is not finite"},
        {"a row scaled by 1 %", -1, 1.01, false, {}, "the rotation part of the frame is not orthonormal"},
        {"rounded to single precision", -1, 1.0, true, {0.1, 0.0, -0.3}, nullptr},
        {"target velocity 1e6", -1, 1.0, false, {0.0, 0.0, 1e6},
         "processInitParams: Error: 'cartVelTgt' of Z is 1e+06, beyond its velocity limit of 0.3; set-up refused"},
        {"target velocity NaN as the last value", -1, 1.0, false, {0.0, 0.0, nan},
         "processInitParams: Error: 'cartVelTgt' of Z is nan, beyond its velocity limit of 0.3; set-up refused"},
    };
    for (const Case& c : cases) {
        LinHost h(7);
        std::vector<double> f = lintest::frame(0.4, -0.1, 0.6, 0.3, -0.2, 1.0);
        if (c.index >= 0) f[static_cast<std::size_t>(c.index)] = c.value;
        else
            for (int k = 0; k < 3; ++k) f[static_cast<std::size_t>(k)] *= c.value;
        // Every value is rounded through float, so the rotation is only nearly orthonormal. The
        // frame must still be taken, with the target matching within 1e-7.
        if (c.floatRounded)
            for (double& v : f) v = static_cast<double>(static_cast<float>(v));
        h.params().addDoubleArray("cartPoseFrmTgt", f.data(), 12);
        if (!c.vel.empty()) h.params().addDoubleArray("cartVelTgt", c.vel.data(), 3);
        EXPECT_EQ(h.init(), c.error == nullptr) << c.what;
        if (c.error == nullptr) {
            EXPECT_NEAR(h.data()->m_pInternalDofTgt[0], 0.4, 1e-7) << c.what;
            EXPECT_EQ(h.data()->m_pInternalDofSpeedTgt[2], -0.3) << c.what;
            continue;
        }
        // Error texts that do not start with the 17 characters of "processInitParams" are frame
        // errors, and the test adds the common refusal prefix to them.
        const std::string text = std::strncmp(c.error, "processInitParams", 17) == 0
                                     ? std::string(c.error)
                                     : std::string("processInitParams: Error: initial 'cartPoseFrmTgt' refused: ") +
                                           c.error;
        // On failure, the last logged text is printed to show what was written instead.
        EXPECT_TRUE(h.log().contains(text.c_str(), 2)) << c.what << ": " << h.log().lastText();
    }
}

TEST(LinSetup, ToolAndBaseNeedSixValues) {
    struct Case {
        const char* key;
        int count;
        bool accepted;
    };
    // Only exactly six values are accepted. Five, three and zero values are each refused with the
    // count they held.
    const Case cases[] = {{"Tool", 6, true}, {"Base", 6, true}, {"Tool", 5, false}, {"Base", 3, false},
                          {"Tool", 0, false}};
    const double v[6] = {0.01, 0.02, 0.3, 0.0, 1.5707963267948966, 0.0};
    for (const Case& c : cases) {
        LinHost h(6);
        h.params().addDoubleArray(c.key, v, c.count);
        EXPECT_EQ(h.init(), c.accepted) << c.key << c.count;
        // The frame pointer is chosen by key, but it is only dereferenced when the set-up was
        // accepted.
        const double* frame = std::string(c.key) == "Tool" ? h.data()->m_pToolFrame : h.data()->m_pBaseFrame;
        if (c.accepted) {
            ASSERT_NE(frame, nullptr);
            // Elements 3 and 11 carry X (0.01) and Z (0.3), the last column of a frame stored by
            // rows.
            EXPECT_EQ(frame[3], 0.01);
            EXPECT_EQ(frame[11], 0.3);
            EXPECT_NEAR(frame[2], 1.0, 1e-15);  // B = 90 deg turns Z onto X
        } else {
            const std::string text =
                std::string("processInitParams: '") + c.key + "' needs six values (X, Y, Z, A, B, C), found " +
                std::to_string(c.count) + "!";
            EXPECT_TRUE(h.log().contains(text.c_str(), 2)) << text;
        }
    }
    // Every value must be finite, the last one too.
    for (const char* key : {"Tool", "Base"}) {
        LinHost h(6);
        // The NaN sits in the sixth place, and the message counts elements from 1.
        const double bad[6] = {0.01, 0.02, 0.3, 0.0, 0.5, std::nan("")};
        h.params().addDoubleArray(key, bad, 6);
        EXPECT_FALSE(h.init()) << key;
        const std::string text = std::string("processInitParams: '") + key + "' holds a value that is not finite (element 6)!";
        EXPECT_TRUE(h.log().contains(text.c_str(), 2)) << text;
    }
}

TEST(LinSetup, TuningEntryDecidesWhereTargetsComeFrom) {
    const std::vector<double> q = {0.5, 0.1, 0.7, 0.2, 0.1, -0.3, 0.25};
    {
        // With nothing connected, tuningInitialise() switches targets to come from requests and
        // zeroes the null-space target. It also fills all three pose-history entries with the
        // current joints.
        LinHost h(7);
        ASSERT_TRUE(h.init());
        EXPECT_FALSE(h.data()->m_targetFromRequest);
        // The joints must be set before tuningInitialise(), which takes the history from them.
        h.host.setJoints(q.data());
        ASSERT_TRUE(h.host.tuningInitialise());
        CLM_LinOTG_Data* d = h.data();
        EXPECT_TRUE(d->m_targetFromRequest);
        EXPECT_EQ(d->m_cartNullSpaceTgt.getRawValue(), 0.0);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 7; ++i) EXPECT_NEAR(d->m_pPoseHistory[k][i], q[i], 1e-12) << k << "," << i;
        // A robot at rest is commanded where it is during tuning.
        ASSERT_GT(h.host.runTuning(), 0);
        const std::vector<double> cmd = h.joints();
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(cmd[i], q[i], 1e-12) << i;
    }
    {
        LinHost h(7);
        ASSERT_TRUE(h.init());
        double storage[12] = {};
        double nullSpace = 0.75;
        // With the target frame and null-space inputs connected, targets keep coming from those
        // connections, and the connected null-space value 0.75 is read at tuning start.
        ASSERT_TRUE(h.host.connect("cartPoseFrmTgt", storage));
        ASSERT_TRUE(h.host.connect("cartNullSpaceTgt", &nullSpace));
        ASSERT_TRUE(h.host.tuningInitialise());
        EXPECT_FALSE(h.data()->m_targetFromRequest);
        EXPECT_EQ(h.data()->m_cartNullSpaceTgt.getRawValue(), 0.75);
    }
    {
        LinHost h(7);
        ASSERT_TRUE(h.init());
        // A failing forward transformation makes tuningInitialise() return false and log the
        // calcForward error.
        h.kinematics->failForward = true;
        EXPECT_FALSE(h.host.tuningInitialise());
        EXPECT_TRUE(h.log().contains("calcForward: Failed to compute forward transformation!", 2));
    }
}

}  // namespace
