// The registration of a module's process build, in a program built with it
// (a program cannot be loaded into another one): the descriptor is published
// before main, DeleteInstance of a null compound logs and returns 0, and
// compounds made through the descriptor are independent.
//
// Built once per module: OTG_MODULE_HEADER, OTG_MODULE_CLASS and
// OTG_MODULE_CLASSNAME name it; OTG_MODULE_LOGS_FAILED_CREATION is 1 when
// its descriptor reports a failed allocation itself.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "LKCompoundFactory.h"
#include "LKHost.h"
#include OTG_MODULE_HEADER

namespace {

using Module = OTG_MODULE_CLASS;

// What the pointer held when main began.
CLKCompoundFactory* g_factoryAtMain = nullptr;

// While set, allocations without exceptions fail (the descriptors allocate
// their compounds that way).
bool g_failNothrowNew = false;

TEST(ProcessRegistration, DescriptorIsPublishedBeforeMainUnderTheClassName) {
    ASSERT_NE(g_factoryAtMain, nullptr);
    EXPECT_EQ(g_factoryAtMain, static_cast<CLKCompoundFactory*>(&LACO_COMPOUNDCLASSNAME));
    EXPECT_EQ(CLKCompoundFactory::pLKCFactory, g_factoryAtMain);
    EXPECT_EQ(g_factoryAtMain->getClassName(), OTG_MODULE_CLASSNAME);
}

TEST(ProcessRegistration, DeletingANullCompoundLogsItsTextAndReturnsZero) {
    CLogger& log = Logging::GetHostLogger(LARKSPAN_LVT_LOGGER);
    log.clear();
    EXPECT_EQ(CLKCompoundFactory::pLKCFactory->DeleteInstance(nullptr), 0);
    ASSERT_EQ(log.total(), 1u);
    EXPECT_EQ(log.entry(0).level, 2);
    EXPECT_STREQ(log.entry(0).text, "DeleteInstance: Object address for >" OTG_MODULE_CLASSNAME "< is invalid! page fault!");
}

TEST(ProcessRegistration, CompoundsAreIndependentAndKeepTheirOwnNames) {
    CLKCompoundFactory& factory = *CLKCompoundFactory::pLKCFactory;
    const std::string nameA = "processA";
    const std::string nameB = "processB";
    Logging::GetHostLogger(LARKSPAN_LVT_LOGGER).clear();
    ILKCompound* a = factory.CreateInstance(nameA);
    ILKCompound* b = factory.CreateInstance(nameB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    Module* ma = dynamic_cast<Module*>(a);
    Module* mb = dynamic_cast<Module*>(b);
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    // The very pointers they were given, not copies.
    EXPECT_EQ(ma->getInstanceName(), nameA.c_str());
    EXPECT_EQ(mb->getInstanceName(), nameB.c_str());

    // Deleting one leaves the other whole (the sanitizer build checks the
    // memory; its leak check that the deleted one is gone).
    EXPECT_EQ(factory.DeleteInstance(a), 0);
    EXPECT_EQ(mb->getInstanceName(), nameB.c_str());
    ILKCompoundData* data = b->createDataElement();
    ASSERT_NE(data, nullptr);
    data->AddRef();
    data->Release();
    ILKModuleWorker* worker = b->createModuleWorker();
    ASSERT_NE(worker, nullptr);
    delete worker;
    EXPECT_EQ(factory.DeleteInstance(b), 0);
    EXPECT_EQ(Logging::GetHostLogger(LARKSPAN_LVT_LOGGER).total(), 0u);
}

TEST(ProcessRegistration, AFailedAllocationGivesNoCompound) {
    CLogger& log = Logging::GetHostLogger(LARKSPAN_LVT_LOGGER);
    log.clear();
    const std::string name = "processNull";
    g_failNothrowNew = true;
    ILKCompound* compound = CLKCompoundFactory::pLKCFactory->CreateInstance(name);
    g_failNothrowNew = false;
    EXPECT_EQ(compound, nullptr);
#if OTG_MODULE_LOGS_FAILED_CREATION
    ASSERT_EQ(log.total(), 1u);
    EXPECT_EQ(log.entry(0).level, 2);
    EXPECT_STREQ(log.entry(0).text, "CreateInstance: ERROR creating instance: object address for compound "
                                    ">processNull< of obj >" OTG_MODULE_CLASSNAME "< is NULL!");
#else
    EXPECT_EQ(log.total(), 0u);  // left to the host to report
#endif
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowNew) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

int main(int argc, char** argv) {
    g_factoryAtMain = CLKCompoundFactory::pLKCFactory;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
