// The compound: identity, registration, configuration and what it creates.
#include <gtest/gtest.h>

#include "LMBaseOTGWorker.h"
#include "LinHost.h"

using lintest::FakeParser;

namespace {

// The factory that the registry finds by name is the very object LACO_COMPOUNDCLASSNAME, so a
// lookup returns that object itself rather than a copy. Each instance it creates must go back
// through the same factory's DeleteInstance, which returns 0 here.
TEST(LinCompound, IdentityAndRegistration) {
    CLVTDrvFactory* f = CLVTDrvRegistry::find("LaMoLinOTG");
    ASSERT_EQ(f, static_cast<CLVTDrvFactory*>(&LACO_COMPOUNDCLASSNAME));
    EXPECT_STREQ(f->getFamilyName(), "LARKSPAN");
    ILKCompound* c = f->CreateInstance("lin");
    ASSERT_NE(c, nullptr);
    int major = -1, minor = -1;
    c->getModuleVersionID(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 1);
    EXPECT_STREQ(c->getModuleVersion(), "<LaCoVersion Version=\"0.1\"/>");
    EXPECT_STREQ(c->getFrameworkName(), "Quorix");
    c->getFrameworkVersionID(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(f->DeleteInstance(c), 0);
}

// The two compounds log under different names, so each logger holds only its own compound's
// entries. That is why the unreadable-file error read by b never shows in a's log.
TEST(LinCompound, SharesItsConfigurationAndLogsUnderItsOwnName) {
    const char* nameA = "linA";
    const char* nameB = "linB";
    // Both levels are set before the compounds are built, so the detailed read entries written
    // during parseConfigFile are kept and can be checked below.
    Logging::GetHostLogger(nameA).setLevel(7);
    Logging::GetHostLogger(nameB).setLevel(7);
    CLM_LinOTG a(nameA);
    CLM_LinOTG b(nameB);
    EXPECT_EQ(a.getInstanceName(), nameA);
    FakeParser good;
    lintest::fillSevenDofs(good);
    FakeParser empty;
    a.parseConfigFile(&good);
    b.parseConfigFile(&empty);
    EXPECT_TRUE(a.getConfig()->valid);
    EXPECT_FALSE(b.getConfig()->valid);
    EXPECT_TRUE(Logging::GetHostLogger(nameA).contains("Read parameter 'CART_DOF' [6]"));
    EXPECT_FALSE(Logging::GetHostLogger(nameA).contains("ConfigFile not readable"));
    EXPECT_TRUE(Logging::GetHostLogger(nameB).contains("ConfigFile not readable", 2));

    // Both data elements point at the compound's one configuration object, not at copies. A later
    // read of the configuration is therefore seen by every element. The AddRef calls here are
    // balanced by the Release calls at the end of the test.
    ILKCompoundData* d1 = a.createDataElement();
    ILKCompoundData* d2 = a.createDataElement();
    d1->AddRef();
    d2->AddRef();
    auto* l1 = dynamic_cast<CLM_LinOTG_Data*>(d1);
    auto* l2 = dynamic_cast<CLM_LinOTG_Data*>(d2);
    ASSERT_NE(l1, nullptr);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l1->m_pConfig, a.getConfig());
    EXPECT_EQ(l2->m_pConfig, a.getConfig());
    EXPECT_EQ(l1->m_pLogger, Logging::GetLogger(nameA));
    EXPECT_TRUE(l1->m_VMCConvention);
    EXPECT_TRUE(l1->m_OptimizeEuler);
    EXPECT_TRUE(l1->m_ExtendedEulerAngles);
    EXPECT_EQ(l1->m_pCartPoseFrmTgt, nullptr);

    // The caller owns the returned worker and deletes it.
    ILKModuleWorker* w = a.createModuleWorker();
    EXPECT_NE(dynamic_cast<CLM_BaseOTG_RTWorker*>(w), nullptr);
    delete w;

    // processInitParams forwards the element's answer (no device name here).
    CMessage none;
    EXPECT_FALSE(a.processInitParams(d1, none));
    EXPECT_TRUE(Logging::GetHostLogger(nameA).contains(
        "processInitParams: Could not find 'deviceName' parameter! This is required for inverse kinematics!", 2));
    d1->Release();
    d2->Release();
}

}  // namespace
