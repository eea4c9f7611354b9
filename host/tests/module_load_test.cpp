// Loading a compound module at run time: its static construction registers
// the exported descriptor with the host, the host finds it by symbol and by
// class name, creates and deletes instances, and unloading destroys the
// descriptor and removes it from the registry.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "LKHost.h"

TEST(ModuleLoadTest, LoadCreateDeleteUnload) {
    const std::size_t before = CLVTDrvRegistry::size();
    ASSERT_EQ(CLVTDrvRegistry::find("LaMoHostTest"), nullptr);

    void* handle = dlopen(OTG_TEST_COMPOUND_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(CLVTDrvRegistry::size(), before + 1);

    void* symbol = dlsym(handle, "LACO_COMPOUNDCLASSNAME");
    ASSERT_NE(symbol, nullptr) << dlerror();
    CLVTDrvFactory* byName = CLVTDrvRegistry::find("LaMoHostTest");
    ASSERT_NE(byName, nullptr);
    // The descriptor's factory base is its first and only base.
    EXPECT_EQ(static_cast<void*>(byName), symbol);
    EXPECT_STREQ(byName->getFamilyName(), "LARKSPAN");

    {
        const std::string name1 = "hostTest1", name2 = "hostTest2";
        ILKCompound* c1 = byName->CreateInstance(name1);
        ILKCompound* c2 = byName->CreateInstance(name2);
        ASSERT_NE(c1, nullptr);
        ASSERT_NE(c2, nullptr);
        int major = 0, minor = 0;
        c1->getModuleVersionID(major, minor);
        EXPECT_EQ(major, 9);
        EXPECT_STREQ(c1->getFrameworkName(), "Quorix");

        // Drive one instance through its phases; its worker raises an event
        // in the host's pool, shared with the module.
        CLKAsyncEventPool::clear();
        ILKModuleWorker* worker = c1->createModuleWorker();
        {
            TIPointer<ILKCompoundData> data(c1->createDataElement());
            CMessage init(256);
            EXPECT_TRUE(c1->processInitParams(data, init));
            worker->setCompoundData(data);
            ECompoundFunctionStatus status = eCFS_Continue;
            EXPECT_TRUE(worker->tuningInitialise());
            EXPECT_TRUE(worker->tuningExecute(status));
            EXPECT_EQ(status, eCFS_Finished);
            EXPECT_TRUE(worker->activeExecute());
            EXPECT_TRUE(worker->activeFinalise());
        }
        delete worker;
        ASSERT_EQ(CLKAsyncEventPool::size(), 1u);
        char event[32];
        EXPECT_EQ(CLKAsyncEventPool::event(0)->readRequestName(event, sizeof event), CMessage::FMT_OK);
        EXPECT_STREQ(event, "HOST_TEST_EVENT");

        EXPECT_EQ(byName->DeleteInstance(c1), 1);
        EXPECT_EQ(byName->DeleteInstance(c2), 0);
    }

    ASSERT_EQ(dlclose(handle), 0);
    // Unloaded for real, descriptor destroyed and deregistered.
    EXPECT_EQ(dlopen(OTG_TEST_COMPOUND_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(CLVTDrvRegistry::find("LaMoHostTest"), nullptr);
    EXPECT_EQ(CLVTDrvRegistry::size(), before);

    // Loading again registers a fresh descriptor.
    handle = dlopen(OTG_TEST_COMPOUND_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(CLVTDrvRegistry::find("LaMoHostTest"), nullptr);
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_EQ(CLVTDrvRegistry::find("LaMoHostTest"), nullptr);
}
