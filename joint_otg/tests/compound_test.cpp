// The compound: identity, registration and what it creates.
#include <gtest/gtest.h>

#include <cstring>

#include "JointHost.h"
#include "LMBaseOTGWorker.h"

namespace {

// Looks the class up by its registered name and requires the very factory object the module
// defines, then creates an instance through that factory to read the module and framework
// identity. A DeleteInstance result of 0 is what the test takes as success.
TEST(JointCompound, IdentityAndRegistration) {
    CLVTDrvFactory* f = CLVTDrvRegistry::find("LaMoJointOTG");
    ASSERT_EQ(f, static_cast<CLVTDrvFactory*>(&LACO_COMPOUNDCLASSNAME));
    EXPECT_STREQ(f->getFamilyName(), "LARKSPAN");

    ILKCompound* c = f->CreateInstance("j");
    ASSERT_NE(c, nullptr);
    int major = -1, minor = -1;
    c->getModuleVersionID(major, minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 2);
    EXPECT_STREQ(c->getModuleVersion(), "<LaCoVersion Version=\"3.2\"/>");
    EXPECT_STREQ(c->getFrameworkName(), "Quorix");
    c->getFrameworkVersionID(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(f->DeleteInstance(c), 0);
}

// Two compounds built from distinct name literals show that the instance name is kept as the same
// pointer, not a copy, and that each data element takes the logger of its own instance rather than
// a shared one.
TEST(JointCompound, KeepsTheNamePointerAndMakesElementAndWorker) {
    const char* nameA = "jointA";
    const char* nameB = "jointB";
    CLM_JointOTG a(nameA);
    CLM_JointOTG b(nameB);
    EXPECT_EQ(a.getInstanceName(), nameA);

    ILKCompoundData* da = a.createDataElement();
    ILKCompoundData* db = b.createDataElement();
    // Each AddRef is paired with a Release at the end, so both elements stay alive through every
    // check below.
    da->AddRef();
    db->AddRef();
    auto* ja = dynamic_cast<CLM_JointOTG_Data*>(da);
    auto* jb = dynamic_cast<CLM_JointOTG_Data*>(db);
    ASSERT_NE(ja, nullptr);
    ASSERT_NE(jb, nullptr);
    EXPECT_EQ(ja->m_pLogger, Logging::GetLogger(nameA));
    EXPECT_EQ(jb->m_pLogger, Logging::GetLogger(nameB));
    EXPECT_EQ(ja->m_pAxisQTgt, nullptr);
    EXPECT_TRUE(ja->m_targetPosFilters.empty());

    ILKModuleWorker* w = a.createModuleWorker();
    EXPECT_NE(dynamic_cast<CLM_BaseOTG_RTWorker*>(w), nullptr);
    delete w;

    // processInitParams forwards the element's own answer.
    CMessage bad;
    // A MaxAx of 0 is refused by the element, and processInitParams passes that refusal on
    // unchanged. With 2 the call succeeds and the axis count lands in m_nDOF.
    bad.addInt("MaxAx", 0);
    EXPECT_FALSE(a.processInitParams(da, bad));
    CMessage good;
    good.addInt("MaxAx", 2);
    EXPECT_TRUE(b.processInitParams(db, good));
    EXPECT_EQ(jb->m_nDOF, 2);
    da->Release();
    db->Release();
}

}  // namespace
