// Set-up of the joint data element: axis count and limits from module
// parameters or machine data, factors, selection, initial targets, target
// filters, channel checks at tuning, position limits for the library.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "JointHost.h"
#include "MovingAverageFilter.h"

using jointtest::JointHost;

namespace {

class JointSetup : public ::testing::Test {
protected:
    // CLKDeviceHost is used only through static calls, so its devices and lookup failures are
    // shared by every test; resetting before and after each test keeps one test's devices and
    // failures out of the next.
    void SetUp() override { CLKDeviceHost::reset(); }
    void TearDown() override { CLKDeviceHost::reset(); }

    // Gives axis i acceleration 4.0 + i, velocity 0.5 + 0.1 * i and limits of plus and minus (2.0
    // + i), so every axis differs; for example, axis index 2 gets 6.0, 0.7, 4.0 and -4.0, which
    // lets the tests tell which source filled which axis.
    static void defineRobot(const char* name, int axes) {
        SLKDeviceMachineData d;
        d.axisCount = axes;
        for (int i = 0; i < axes; ++i) {
            d.maxAccelerations.push_back(4.0 + i);
            d.maxVelocities.push_back(0.5 + 0.1 * i);
            d.upperLimits.push_back(2.0 + i);
            d.lowerLimits.push_back(-2.0 - i);
        }
        CLKDeviceHost::defineDevice(name, d);
    }
    // Module parameters carry one value per limit, which the set-up copies to every axis; the
    // values differ from both the defaults and defineRobot's values.
    static void moduleParams(CMessage& m, int axes) {
        m.addInt("MaxAx", axes);
        m.addDouble("MaxAxVelocity", 0.7);
        m.addDouble("MaxAxAcceleration", 3.0);
        m.addDouble("MaxAxPosition", 1.5);
        m.addDouble("MinAxPosition", -1.25);
    }
};

TEST_F(JointSetup, ModuleParametersGiveEveryAxisTheSameLimits) {
    JointHost j;
    moduleParams(j.params(), 3);
    // Without "deviceName" the limits come from the module parameters alone.
    ASSERT_TRUE(j.init());
    CLM_JointOTG_Data* d = j.data();
    ASSERT_EQ(d->m_nDOF, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->m_pDofCfgMaxVel[i], 0.7);
        EXPECT_EQ(d->m_pDofCfgMaxAcc[i], 3.0);
        EXPECT_EQ(d->m_pDofPosMax[i], 1.5);
        EXPECT_EQ(d->m_pDofPosMin[i], -1.25);
        EXPECT_EQ(d->m_pDofMaxVel[i], 0.7);
        EXPECT_EQ(d->m_pDofMaxAcc[i], 3.0);
        EXPECT_EQ(d->m_pDofMaxJerk[i], 60.0);
        // handed to the library with the positional-limits behaviour 2
        // with the rounding allowance of 1e-9 per unit of the limit
        EXPECT_EQ((*d->m_pPosInput->PositionMax)[i], 1.5 + 1.5e-9);
        EXPECT_EQ((*d->m_pPosInput->PositionMin)[i], -1.25 - 1.25e-9);
        EXPECT_EQ((*d->m_pVelInput->PositionMax)[i], 1.5 + 1.5e-9);
        EXPECT_EQ((*d->m_pVelInput->PositionMin)[i], -1.25 - 1.25e-9);
    }
    // Both the position and the velocity input of the library get limits behaviour 2.
    EXPECT_EQ(d->m_posFlags.LimitsBehave, 2);
    EXPECT_EQ(d->m_velFlags.LimitsBehave, 2);
    EXPECT_TRUE(j.log().contains("found MaxAx 3"));
}

// With only "MaxAx" given, every limit takes its default: velocity 1.5, acceleration 10.0 and
// positions of plus and minus 1.9199.
TEST_F(JointSetup, DefaultsOfTheModuleParameters) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    ASSERT_TRUE(j.init());
    CLM_JointOTG_Data* d = j.data();
    EXPECT_EQ(d->m_pDofCfgMaxVel[1], 1.5);
    EXPECT_EQ(d->m_pDofCfgMaxAcc[1], 10.0);
    EXPECT_EQ(d->m_pDofPosMax[1], 1.9199);
    EXPECT_EQ(d->m_pDofPosMin[1], -1.9199);
}

TEST_F(JointSetup, AxisCountBelowOneIsRefused) {
    // Zero and negative counts both fail, and the message quotes the count as given.
    for (int axes : {0, -3}) {
        JointHost j;
        j.params().addInt("MaxAx", axes);
        EXPECT_FALSE(j.init());
        EXPECT_TRUE(j.log().contains(
            ("Error: Number of Axes (" + std::to_string(axes) + ") out of range (0 < MaxAx)!!! bye").c_str(), 2));
        // A refused count leaves neither the planner nor the axis channels created.
        EXPECT_EQ(j.data()->m_pOTG, nullptr);
        EXPECT_EQ(j.data()->m_pAxisQTgt, nullptr);
    }
    // A missing "MaxAx" is reported as a count of 0.
    JointHost missing;
    EXPECT_FALSE(missing.init());
    EXPECT_TRUE(missing.log().contains("Error: Number of Axes (0) out of range", 2));
}

// What would size the module beyond its bound, or leave an axis without
// speed (every cycle's input refused, all axes blocked), is refused at set-up.
TEST_F(JointSetup, AxisCountAboveTheBoundAndZeroVelocityFactorsAreRefused) {
    struct Case {
        int axes;           // "MaxAx"
        int deviceAxes;     // 0: no device
        double velFactor;   // "MaxVelFactor" of axis 2
        const char* error;  // null: accepted
    };
    // The first case has 64 axes and is accepted, so 64 is the bound and 65 is the first count
    // refused. A MaxVelFactor of -0.5 is logged as 0.000000, so a negative factor is clamped to
    // zero before the zero check refuses it.
    const Case cases[] = {
        {64, 0, 1.0, nullptr},
        {65, 0, 1.0, "Error: Number of Axes (65) out of range (MaxAx <= 64)!!! bye"},
        {1000000, 0, 1.0, "Error: Number of Axes (1000000) out of range (MaxAx <= 64)!!! bye"},
        {2, 65, 1.0, "initParamsFromMadaProvider: Error: machine data gives 65 axes (at most 64); device refused"},
        {2, 0, -0.5, "processInitParams: Error: MaxVelFactor of axis 2 is 0.000000: the axis could not move; set-up refused"},
        {2, 0, 0.0, "processInitParams: Error: MaxVelFactor of axis 2 is 0.000000"},
    };
    for (const Case& c : cases) {
        // Each case starts without the device that an earlier case defined.
        CLKDeviceHost::reset();
        JointHost j;
        if (c.deviceAxes > 0) {
            defineRobot("big", c.deviceAxes);
            j.params().addString("deviceName", "big");
        }
        j.params().addInt("MaxAx", c.axes);
        // Axis 1 always gets 1.0, and axis 2 gets the factor under test.
        const double factors[2] = {1.0, c.velFactor};
        j.params().addDoubleArray("MaxVelFactor", factors, 2);
        EXPECT_EQ(j.init(), c.error == nullptr) << c.axes;
        if (c.error != nullptr) {
            EXPECT_TRUE(j.log().contains(c.error, 2)) << c.error << ": " << j.log().lastText();
        }
        // Only refusals by count or by machine data are expected to leave the planner uncreated;
        // the test does not check the planner after a factor refusal.
        if (c.deviceAxes > 0 || c.axes > 64) {
            EXPECT_EQ(j.data()->m_pOTG, nullptr);
        }
    }
}

// A device that can be found takes over the axis count and all limits: 7 axes from machine data
// replace the 3 from "MaxAx".
TEST_F(JointSetup, KnownDeviceGivesMachineDataAndModuleLimitsAreNotRead) {
    defineRobot("robot7", 7);
    JointHost j;
    j.params().addString("deviceName", "robot7");
    moduleParams(j.params(), 3);
    ASSERT_TRUE(j.init());
    CLM_JointOTG_Data* d = j.data();
    ASSERT_EQ(d->m_nDOF, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(d->m_pDofCfgMaxAcc[i], 4.0 + i);
        EXPECT_EQ(d->m_pDofCfgMaxVel[i], 0.5 + 0.1 * i);
        EXPECT_EQ(d->m_pDofPosMax[i], 2.0 + i);
        EXPECT_EQ(d->m_pDofPosMin[i], -2.0 - i);
    }
    EXPECT_TRUE(j.log().contains("found deviceName", 5));
    // None of the module limit keys are even looked up when machine data is used.
    for (const char* key : {"found MaxAx", "found MaxAxVelocity", "found MaxAxAcceleration", "found MaxAxPosition",
                            "found MinAxPosition"})
        EXPECT_FALSE(j.log().contains(key)) << key;
}

// The machine data is queried once for the unknown name, and the set-up then falls back to the
// module parameters without writing to the OS log.
TEST_F(JointSetup, UnknownDeviceFallsBackSilentlyToModuleParameters) {
    defineRobot("robot7", 7);
    JointHost j;
    j.params().addString("deviceName", "elsewhere");
    moduleParams(j.params(), 3);
    ASSERT_TRUE(j.init());
    EXPECT_EQ(j.data()->m_nDOF, 3);
    EXPECT_EQ(j.data()->m_pDofCfgMaxVel[0], 0.7);
    EXPECT_EQ(JointHost::osLog().size(), 0u);
    EXPECT_EQ(CLKDeviceHost::madaQueries(), 1u);
}

TEST_F(JointSetup, EachFailingLookupLogsAndFallsBackToModuleParameters) {
    defineRobot("robot7", 7);
    struct Case {
        CLKDeviceHost::ELookup lookup;
        LKStatus status;
        const char* text;
    };
    // Each row makes one stage of the device-manager lookup fail; the last two rows fail once
    // through a status and once through a null manager with a success status.
    const Case cases[] = {
        {CLKDeviceHost::LOOKUP_ROOT, LK_E_NOINTERFACE, "Invalid pointer to ISystem"},
        {CLKDeviceHost::LOOKUP_ISYSTEM, LK_E_NOINTERFACE, "Invalid pointer to ISystem"},
        {CLKDeviceHost::LOOKUP_SERVICE, 0x80000000u, "Could not get sevice with ID: DeviceManagerServiceID"},
        {CLKDeviceHost::LOOKUP_SERVICE, 0x40000000u, "Could not get sevice with ID: DeviceManagerServiceID"},
        {CLKDeviceHost::LOOKUP_MANAGER_STATUS, 0xC0000005u, "Could not get interface IDeviceManager"},
        {CLKDeviceHost::LOOKUP_MANAGER_NULL, LK_S_OK, "Could not get interface IDeviceManager"},
    };
    for (const Case& c : cases) {
        CLKDeviceHost::failLookup(c.lookup, c.status);
        JointHost j;
        j.params().addString("deviceName", "robot7");
        moduleParams(j.params(), 2);
        // No lookup failure refuses the set-up: each one logs exactly one OS message and falls
        // back to the module parameters.
        ASSERT_TRUE(j.init()) << c.text;
        EXPECT_EQ(j.data()->m_nDOF, 2) << c.text;
        EXPECT_TRUE(JointHost::osLog().contains(c.text, 2)) << c.text;
        EXPECT_EQ(JointHost::osLog().size(), 1u) << c.text;
    }
    // None of the failing lookups gets as far as querying machine data.
    EXPECT_EQ(CLKDeviceHost::madaQueries(), 0u);
}

TEST_F(JointSetup, DeviceWithoutAxesIsRefused) {
    // A device that is found but reports zero or a negative number of axes refuses the set-up,
    // even though module parameters are present.
    for (int axes : {0, -4}) {
        defineRobot("empty", axes);
        SLKDeviceMachineData d;
        d.axisCount = axes;
        CLKDeviceHost::defineDevice("empty", d);
        JointHost j;
        j.params().addString("deviceName", "empty");
        moduleParams(j.params(), 3);
        EXPECT_FALSE(j.init()) << axes;
        EXPECT_TRUE(j.log().contains(
            ("machine data gives " + std::to_string(axes) + " axes (at least 1 needed); device refused").c_str(), 2));
        EXPECT_EQ(j.data()->m_pOTG, nullptr);
    }
}

TEST_F(JointSetup, FactorsAreClampedAndAnAccelerationFactorAboveOneRaisesTheOverrideFilterFactor) {
    struct Case {
        double vel[3];
        double acc[3];
        double expVel[3];
        double expAcc[3];
        double filterFactor;
    };
    // Velocity factors are clamped to at most 1 (1.7 becomes 1.0), and acceleration factors to the
    // range 0 to 100 (150 becomes 100 and -2 becomes 0). Any acceleration factor above 1, even
    // 1.0000001, lifts the override filter factor from the configured 5 to 15.
    const Case cases[] = {
        {{0.5, 1.7, 0.4}, {150.0, 1.0, 0.5}, {0.5, 1.0, 0.4}, {100.0, 1.0, 0.5}, 15.0},
        {{1.0, 1.0, 1.0}, {1.0, 1.0, -2.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 0.0}, 5.0},
        {{1.0, 1.0, 1.0}, {1.0, 1.0000001, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0000001, 1.0}, 15.0},
    };
    for (const Case& c : cases) {
        JointHost j;
        j.params().addDouble("OTGOverrideFilterFactor", 5.0);
        j.params().addInt("MaxAx", 3);
        j.params().addDoubleArray("MaxVelFactor", c.vel, 3);
        j.params().addDoubleArray("MaxAccFactor", c.acc, 3);
        ASSERT_TRUE(j.init());
        CLM_JointOTG_Data* d = j.data();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d->m_pDofVelFactor[i], c.expVel[i]);
            EXPECT_EQ(d->m_pDofAccFactor[i], c.expAcc[i]);
            // The effective velocity is the default 1.5 times the clamped factor; for example, 1.7
            // is clamped to 1.0 and gives 1.5.
            EXPECT_EQ(d->m_pDofMaxVel[i], 1.5 * c.expVel[i]);
        }
        EXPECT_EQ(d->m_OTGOverrideFilterFactor, c.filterFactor);
        // The adaptation message appears only in the cases where the filter factor was raised.
        EXPECT_EQ(j.log().contains("Override filter factor will be adapted from 5.000000 to 15.000000", 6),
                  c.filterFactor == 15.0);
    }
}

TEST_F(JointSetup, AbsentFactorsStayOne) {
    JointHost j;
    j.params().addInt("MaxAx", 2);
    ASSERT_TRUE(j.init());
    EXPECT_EQ(j.data()->m_pDofVelFactor[1], 1.0);
    EXPECT_EQ(j.data()->m_pDofAccFactor[1], 1.0);
    // With no "OTGOverrideFilterFactor" the default is 10.0.
    EXPECT_EQ(j.data()->m_OTGOverrideFilterFactor, 10.0);
}

TEST_F(JointSetup, SelectionStrings) {
    struct Case {
        int axes;
        std::string selection;
        std::string expected;  // '1' selected per axis
    };
    // Only the character '1' selects an axis. Any other character, such as 'x' or a space,
    // deselects it. Axes beyond the string's end stay selected, so "1010" on 6 axes gives
    // "101011", and an empty string selects all axes. Characters past the axis count are ignored.
    const Case cases[] = {
        {6, "1010", "101011"},
        {3, "", "111"},
        {3, "x1 0", "010"},
        {2, std::string(1024, '0'), "00"},  // longer than the axis count: only two flags written
        {4, std::string(3000, '0'), "0000"},
    };
    for (const Case& c : cases) {
        JointHost j;
        j.params().addInt("MaxAx", c.axes);
        j.params().addString("Selection", c.selection.c_str());
        ASSERT_TRUE(j.init());
        std::string got;
        for (int i = 0; i < c.axes; ++i) got += j.data()->m_pDofSelection[i] ? '1' : '0';
        EXPECT_EQ(got, c.expected) << c.selection.size();
        for (int i = 0; i < c.axes; ++i) {
            // The selection is passed unchanged to both library inputs.
            EXPECT_EQ((*j.data()->m_pPosInput->Selection)[i], j.data()->m_pDofSelection[i]);
            EXPECT_EQ((*j.data()->m_pVelInput->Selection)[i], j.data()->m_pDofSelection[i]);
        }
    }
}

TEST_F(JointSetup, InitialTargets) {
    {  // per-axis keys when "TargetAx" is absent
        JointHost j;
        j.params().addInt("MaxAx", 3);
        j.params().addDouble("TargetAx 2", 0.3);
        j.params().addDouble("TargetVelAx 3", -0.2);
        j.params().addInt("TargetId", 17);
        ASSERT_TRUE(j.init());
        EXPECT_EQ(jointtest::vec(j.data()->m_pInternalDofTgt, 3), (std::vector<double>{0.0, 0.3, 0.0}));
        EXPECT_EQ(jointtest::vec(j.data()->m_pInternalDofSpeedTgt, 3), (std::vector<double>{0.0, 0.0, -0.2}));
        EXPECT_EQ(j.data()->m_TargetId, 17);
        EXPECT_TRUE(j.log().contains("found TargetAx 2 0.3"));
    }
    {  // the array wins; a longer array is read up to the axis count only
        JointHost j;
        const double t[4] = {0.1, 0.2, 0.3, 0.4};
        j.params().addInt("MaxAx", 3);
        j.params().addDoubleArray("TargetAx", t, 4);
        j.params().addDouble("TargetAx 2", 9.0);
        ASSERT_TRUE(j.init());
        EXPECT_EQ(j.data()->m_nDOF, 3);
        EXPECT_EQ(jointtest::vec(j.data()->m_pInternalDofTgt, 3), (std::vector<double>{0.1, 0.2, 0.3}));
        EXPECT_TRUE(j.log().contains("found TargetAx", 5));
        EXPECT_FALSE(j.log().contains("found TargetAx 2"));
    }
    {  // an unreadable array falls back to the per-axis keys; no "TargetId": 0 and a warning
        JointHost j;
        j.params().addInt("MaxAx", 2);
        j.params().addString("TargetAx", "0.5 0.5");
        j.params().addDouble("TargetAx 1", -0.4);
        j.params().addString("TargetId", "seven");
        ASSERT_TRUE(j.init());
        EXPECT_EQ(jointtest::vec(j.data()->m_pInternalDofTgt, 2), (std::vector<double>{-0.4, 0.0}));
        EXPECT_EQ(j.data()->m_TargetId, 0);
        EXPECT_TRUE(
            j.log().contains("processInitParams: No 'TargetID' found. Using DEFAULT_TARGET_ID (0)", 3));
    }
}

// An initial target the library cannot plan (a value that is not finite, a
// target velocity beyond the limit of a selected axis outside tracking)
// refuses the set-up by name.
TEST_F(JointSetup, InitialTargetsThatCannotBePlannedAreRefusedByName) {
    // The default velocity limit of 1.5 applies. Exactly -1.5 passes, and -1.6 is refused unless
    // axis 2 is deselected by "101" or "useForTracking" is set. With MaxVelFactor 0.5 on axis 1
    // the limit becomes 0.75, so 0.8 is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* key;
        double value;
        const char* text;  // null: accepted
        void (*extra)(CMessage& params);
    };
    // The extra step is left empty for the rows that need no further parameters.
    auto none = [](CMessage&) {};
    const Row rows[] = {
        {"TargetAx 2", nan, "initial target 'TargetAx' of axis 2 is nan", none},
        {"TargetAx 1", -inf, "initial target 'TargetAx' of axis 1 is -inf", none},
        {"TargetVelAx 3", inf, "initial target velocity 'TargetVelAx' of axis 3 is inf", none},
        {"TargetVelAx 2", -1.6,
         "initial target velocity 'TargetVelAx' of axis 2 is -1.6, beyond its velocity limit of 1.5", none},
        {"TargetVelAx 2", -1.5, nullptr, none},
        {"TargetVelAx 2", -1.6, nullptr, [](CMessage& m) { m.addString("Selection", "101"); }},
        {"TargetVelAx 2", -1.6, nullptr, [](CMessage& m) { m.addInt("useForTracking", 1); }},
        {"TargetVelAx 1", 0.8,
         "initial target velocity 'TargetVelAx' of axis 1 is 0.8, beyond its velocity limit of 0.75",
         [](CMessage& m) {
             const double f[3] = {0.5, 1.0, 1.0};
             m.addDoubleArray("MaxVelFactor", f, 3);
         }},
    };
    for (const Row& row : rows) {
        JointHost j;
        j.params().addInt("MaxAx", 3);
        j.params().addDouble(row.key, row.value);
        row.extra(j.params());
        EXPECT_EQ(j.init(), row.text == nullptr) << row.key << " " << row.value;
        if (row.text != nullptr) {
            EXPECT_TRUE(j.log().contains(row.text)) << row.key << " " << j.log().lastText();
        }
    }
    {  // the same through the array
        // The array path applies the same checks and names the axis from 1: index 1 of the array
        // is reported as axis 2.
        JointHost j;
        const double t[3] = {0.1, nan, 0.3};
        j.params().addInt("MaxAx", 3);
        j.params().addDoubleArray("TargetAx", t, 3);
        EXPECT_FALSE(j.init());
        EXPECT_TRUE(j.log().contains("initial target 'TargetAx' of axis 2 is nan"));
    }
}

TEST_F(JointSetup, TargetFiltersFollowTheWindowSize) {
    // A window size of 0 creates no filters. A positive size creates one position filter and one
    // velocity filter per axis, each with that window.
    for (int size : {0, 3}) {
        JointHost j;
        j.params().addInt("MaxAx", 4);
        j.params().addInt("targetStateFilterSize", size);
        ASSERT_TRUE(j.init());
        const std::size_t expected = size > 0 ? 4u : 0u;
        ASSERT_EQ(j.data()->m_targetPosFilters.size(), expected);
        ASSERT_EQ(j.data()->m_targetVelFilters.size(), expected);
        for (std::size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(j.data()->m_targetPosFilters[i]->getWindowSize(), 3);
            EXPECT_EQ(j.data()->m_targetVelFilters[i]->getWindowSize(), 3);
        }
    }
}

TEST_F(JointSetup, JointChannelsAreRegistered) {
    JointHost j;
    j.params().addInt("MaxAx", 5);
    ASSERT_TRUE(j.init());
    const char* names[4] = {"axisQTgt", "axisQSpeedTgt", "axisQSpeedCmd", "axisQAccCmd"};
    // Direction 0 marks the two target inputs and 1 the two command outputs; each channel holds
    // one 8-byte value per axis, 40 bytes for 5 axes.
    const int directions[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        const CLKDFEManager::Entry* e = j.host.dfe().find(names[k]);
        ASSERT_NE(e, nullptr) << names[k];
        EXPECT_EQ(e->direction, directions[k]);
        EXPECT_EQ(e->flag, 1);
        EXPECT_EQ(e->channel->getSize(), 5 * 8);
    }
    // joint channels first, then the common ones
    EXPECT_EQ(j.host.dfe().entry(0).name, "axisQTgt");
    EXPECT_EQ(j.host.dfe().entry(4).name, "otgState");
}

TEST_F(JointSetup, TuningDecidesTheFixedTargetAndChecksReferenceTypes) {
    double tgt[3] = {0.1, 0.2, 0.3};
    double vel[3] = {0.0, 0.0, 0.0};
    {  // nothing connected: fixed target, types agree
        JointHost j;
        j.params().addInt("MaxAx", 3);
        ASSERT_TRUE(j.init());
        EXPECT_TRUE(j.host.tuningInitialise());
        EXPECT_TRUE(j.data()->m_targetFromRequest);
        EXPECT_TRUE(j.log().contains("tuningInitialise: fixed Target is TRUE", 6));
    }
    {  // target connected, velocity not: the reference-type error
        // Connecting only the position target gives it reference type 2 against 1 for the
        // velocity, and tuning fails with the target not taken from the request.
        JointHost j;
        j.params().addInt("MaxAx", 3);
        ASSERT_TRUE(j.init());
        ASSERT_TRUE(j.host.connect("axisQTgt", tgt));
        EXPECT_FALSE(j.host.tuningInitialise());
        EXPECT_FALSE(j.data()->m_targetFromRequest);
        EXPECT_TRUE(j.log().contains("The following DFEs must have the same reference types: DFE 'axisQTgt' "
                                     "(refType: 2) | DFE 'axisQSpeedTgt' (refType: 1)",
                                     2));
    }
    {  // both connected: the data flow decides the target; filters seeded from the channels
        // With both channels connected the target comes from the data flow, and each filter is
        // seeded with its channel's value: filtering 0.3 into a filter seeded with 0.3 still gives
        // 0.3.
        JointHost j;
        j.params().addInt("MaxAx", 3);
        j.params().addInt("targetStateFilterSize", 2);
        ASSERT_TRUE(j.init());
        ASSERT_TRUE(j.host.connect("axisQTgt", tgt));
        ASSERT_TRUE(j.host.connect("axisQSpeedTgt", vel));
        EXPECT_TRUE(j.host.tuningInitialise());
        EXPECT_FALSE(j.data()->m_targetFromRequest);
        EXPECT_EQ(j.data()->m_targetPosFilters[2]->getLastOutput(), 0.3);
        EXPECT_EQ(j.data()->m_targetPosFilters[2]->filter(0.3), 0.3);
    }
    {  // velocity channel without storage: its elements get local storage and 0.0, types still differ
        // Unbinding the velocity channel drops its reference type to 0, which still differs from
        // the position target's 1, so tuning fails while its elements read 0.0.
        JointHost j;
        j.params().addInt("MaxAx", 2);
        ASSERT_TRUE(j.init());
        ASSERT_TRUE(j.host.unbind("axisQSpeedTgt"));
        EXPECT_FALSE(j.host.tuningInitialise());
        EXPECT_TRUE(j.log().contains("(refType: 1) | DFE 'axisQSpeedTgt' (refType: 0)", 2));
        EXPECT_EQ((*j.data()->m_pAxisQSpeedTgt)[1].getRawValue(), 0.0);
    }
}

}  // namespace
