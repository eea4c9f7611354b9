// The modules' way to the host's device manager.
#include <gtest/gtest.h>

#include "DeviceLookup.h"
#include "LKDeviceHost.h"
#include "Logging.h"

namespace {

// Seven-axis kinematics whose transformations always fail; the test only compares its address with
// what the manager hands back for "arm".
class NoKinematics : public IRobotKinematics {
public:
    int getNumberOfAxes() const override { return 7; }
    bool forwardTransformation(const double*, double*, IRedundancyParameters*, const double*, const double*) override {
        return false;
    }
    bool backwardTransformation(const double*, const double*, double*, const double*, const double*,
                                IRedundancyParameters*) override {
        return false;
    }
};

// The host's OS logger, where findDeviceManager reports a failed lookup step; the tests count its
// entries to check that each failure is logged exactly once.
CLogger& osLog() { return Logging::GetHostLogger(OS_LOGGER); }

struct DeviceLookup : ::testing::Test {
    // The host is reset before and after each test, so devices defined and failures forced by one
    // test never carry into the next.
    void SetUp() override {
        CLKDeviceHost::reset();
        osLog().clear();
    }
    void TearDown() override { CLKDeviceHost::reset(); }
};

}  // namespace

TEST_F(DeviceLookup, FindsTheManagerAndTheDevicesOnIt) {
    NoKinematics kin;
    SLKDeviceMachineData mada;
    mada.axisCount = 7;
    // "arm" is defined with kinematics and "plain" without, so the lookups below can tell a device
    // without kinematics from a name that was never defined: both give null.
    CLKDeviceHost::defineDevice("arm", mada, &kin);
    CLKDeviceHost::defineDevice("plain", mada);
    IDeviceManager* manager = findDeviceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getKinematics(std::string("arm")), &kin);
    EXPECT_EQ(manager->getKinematics(std::string("plain")), nullptr);
    EXPECT_EQ(manager->getKinematics(std::string("other")), nullptr);
    ASSERT_NE(manager->getMadaProvider("arm"), nullptr);
    EXPECT_EQ(manager->getMadaProvider("arm")->getAxisCount(), 7);
    // A lookup that succeeds writes nothing to the OS log.
    EXPECT_EQ(osLog().size(), 0u);
}

TEST_F(DeviceLookup, EachFailingStepLogsOnceAndGivesNoManager) {
    struct Case {
        CLKDeviceHost::ELookup lookup;
        LKStatus status;
        const char* text;
    };
    // Each row forces one lookup step to fail. ROOT and ISYSTEM share a message. SERVICE is tried
    // with two different statuses. MANAGER_NULL reports success but yields a null interface, which
    // must still count as a failure.
    const Case cases[] = {
        {CLKDeviceHost::LOOKUP_ROOT, LK_E_NOINTERFACE, "Invalid pointer to ISystem"},
        {CLKDeviceHost::LOOKUP_ISYSTEM, LK_E_NOINTERFACE, "Invalid pointer to ISystem"},
        {CLKDeviceHost::LOOKUP_SERVICE, 0x80000000u, "Could not get sevice with ID: DeviceManagerServiceID"},
        {CLKDeviceHost::LOOKUP_SERVICE, 0x40000000u, "Could not get sevice with ID: DeviceManagerServiceID"},
        {CLKDeviceHost::LOOKUP_MANAGER_STATUS, 0xC0000005u, "Could not get interface IDeviceManager"},
        {CLKDeviceHost::LOOKUP_MANAGER_NULL, LK_S_OK, "Could not get interface IDeviceManager"},
    };
    for (const Case& c : cases) {
        // The log is cleared for each row so that the size check of 1 covers only that row's
        // lookup.
        osLog().clear();
        CLKDeviceHost::failLookup(c.lookup, c.status);
        EXPECT_EQ(findDeviceManager(), nullptr) << c.text;
        EXPECT_TRUE(osLog().contains(c.text, 2)) << c.text;
        EXPECT_EQ(osLog().size(), 1u) << c.text;
    }
}
