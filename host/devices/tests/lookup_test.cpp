// The chain GetSystem -> ISystem -> device-manager service -> IDeviceManager
// -> machine data, with each look-up made to fail in turn.
#include <gtest/gtest.h>

#include "LKDeviceHost.h"

namespace {

// Resetting before and after each test keeps devices, the failing look-up and the query counter
// from leaking between tests.
class DeviceLookup : public ::testing::Test {
protected:
    void SetUp() override { CLKDeviceHost::reset(); }
    void TearDown() override { CLKDeviceHost::reset(); }

    // Walks the chain; null when any step fails.
    static IDeviceManager* manager() {
        ILKUnknown* root = GetSystem();
        if (!root) return nullptr;
        void* p = nullptr;
        if (LKFailed(root->queryInterface(LK_IID_ISYSTEM, &p)) || !p) return nullptr;
        // The ISystem pointer is held by TIPointer for the rest of the walk. The service and
        // manager pointers are used without a reference of their own.
        TIPointer<ISystem> system(static_cast<ISystem*>(p));
        ILKUnknown* service = nullptr;
        if (LKFailed(system->getService(LK_SERVICE_ID_DEVICEMANAGER, &service)) || !service) return nullptr;
        void* m = nullptr;
        // No null test is needed: a null m passes through as the null result, which is how
        // LOOKUP_MANAGER_NULL shows up as failure.
        if (LKFailed(service->queryInterface(LK_IID_IDEVICEMANAGER, &m))) return nullptr;
        return static_cast<IDeviceManager*>(m);
    }
};

// A status fails when either of the two top bits is set. 0x3FFFFFFF has neither; 0x40000000 and
// 0x80000000 have one each.
TEST_F(DeviceLookup, StatusWordFailsOnEitherTopBit) {
    EXPECT_FALSE(LKFailed(LK_S_OK));
    EXPECT_FALSE(LKFailed(0x3FFFFFFFu));
    EXPECT_TRUE(LKFailed(0x80000000u));
    EXPECT_TRUE(LKFailed(0x40000000u));
    EXPECT_TRUE(LKFailed(0xC0000001u));
}

TEST_F(DeviceLookup, DefinedDeviceGivesItsMachineData) {
    SLKDeviceMachineData d;
    d.axisCount = 3;
    d.maxAccelerations = {1, 2, 3};
    d.maxVelocities = {4, 5};  // padded with 0.0
    d.upperLimits = {7, 8, 9, 10};  // cut to 3
    d.lowerLimits = {-1, -2, -3};
    CLKDeviceHost::defineDevice("robot", d);
    IDeviceManager* m = manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMadaProvider("other"), nullptr);
    const IDeviceMadaProvider* p = m->getMadaProvider("robot");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getAxisCount(), 3);
    // The buffer is one longer than the axis count, with sentinel 99, so v[3] shows that exactly
    // three values are written.
    double v[4] = {99, 99, 99, 99};
    p->getMaxAxisVelocities(v);
    EXPECT_EQ(v[0], 4.0);
    EXPECT_EQ(v[1], 5.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 99.0);  // one double per axis, nothing beyond
    p->getUpperAxisLimits(v);
    EXPECT_EQ(v[2], 9.0);
    EXPECT_EQ(v[3], 99.0);
    // Two queries: the unknown "other" counts as well as "robot".
    EXPECT_EQ(CLKDeviceHost::madaQueries(), 2u);
}

TEST_F(DeviceLookup, NegativeAxisCountIsKeptAndFillsNothing) {
    SLKDeviceMachineData d;
    d.axisCount = -2;
    d.maxVelocities = {1.0};
    CLKDeviceHost::defineDevice("bad", d);
    // manager() is used unchecked because reset left no failing look-up.
    const IDeviceMadaProvider* p = manager()->getMadaProvider("bad");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getAxisCount(), -2);
    double v = 42.0;
    // The axis count -2 emptied every vector, so nothing is written and v stays 42.
    p->getMaxAxisVelocities(&v);
    EXPECT_EQ(v, 42.0);
}

TEST_F(DeviceLookup, EachLookupCanFail) {
    CLKDeviceHost::defineDevice("robot", SLKDeviceMachineData{});
    ASSERT_NE(manager(), nullptr);

    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_ROOT);
    EXPECT_EQ(GetSystem(), nullptr);

    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_ISYSTEM);
    // p starts non-null, so the check below proves that the query cleared it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_FALSE(LKFailed(GetSystem()->queryInterface(LK_IID_ISYSTEM, &p)));
    EXPECT_EQ(p, nullptr);

    // 0x40000000 has a top bit set, so LKFailed, and with it manager(), treats the status as
    // failure.
    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_SERVICE, 0x40000000u);
    // Still succeeds because only the service look-up fails; p holds the ISystem again.
    GetSystem()->queryInterface(LK_IID_ISYSTEM, &p);
    ILKUnknown* service = nullptr;
    EXPECT_EQ(static_cast<ISystem*>(p)->getService(LK_SERVICE_ID_DEVICEMANAGER, &service), 0x40000000u);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(manager(), nullptr);

    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_MANAGER_STATUS);
    EXPECT_EQ(manager(), nullptr);

    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_MANAGER_NULL);
    EXPECT_EQ(manager(), nullptr);

    CLKDeviceHost::failLookup(CLKDeviceHost::LOOKUP_NONE);
    EXPECT_NE(manager(), nullptr);
}

TEST_F(DeviceLookup, WrongIdsAreRefusedAndReferencesBalance) {
    ILKUnknown* root = GetSystem();
    void* p = nullptr;
    EXPECT_TRUE(LKFailed(root->queryInterface(0x1234u, &p)));
    EXPECT_EQ(p, nullptr);
    root->queryInterface(LK_IID_ISYSTEM, &p);
    ISystem* sys = static_cast<ISystem*>(p);
    ILKUnknown* service = nullptr;
    EXPECT_TRUE(LKFailed(sys->getService(7u, &service)));
    // The queries above take no reference, so TIPointer's increment and its release are the only
    // changes to the count.
    const int before = sys->GetRefCount();
    {
        TIPointer<ISystem> held(sys);
        EXPECT_EQ(sys->GetRefCount(), before + 1);
    }
    EXPECT_EQ(sys->GetRefCount(), before);
    // The host's own reference comes from the system object's constructor.
    EXPECT_GE(before, 1);  // the host keeps its own reference
}

}  // namespace
