// The kernel module as the host sees it: loaded with dlopen, entry points
// found by name, instances created, stepped and destroyed through them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "LKModelHost.h"
#include "LKModelHosting.h"

namespace {

struct Module {
    void* handle = nullptr;
    // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
    // than at a later call; RTLD_LOCAL keeps the module's symbols out of later lookups.
    Module() { handle = dlopen(QUILLON_MODULE_PATH, RTLD_NOW | RTLD_LOCAL); }
    ~Module() {
        if (handle) dlclose(handle);
    }
    template <class F>
    F fn(const char* name) const {
        // Yields null when name is not exported; F must match the export's real type.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

TEST(QuillonModule, EveryEntryPointIsFoundByName) {
    Module m;
    ASSERT_NE(m.handle, nullptr) << dlerror();
    for (const char* name :
         {"makeModelDescriptor_quillonFilter", "get_quillonFilter_modelDescriptor", "modelInUse_quillonFilter",
          "myTest", "SimulinkStartTrace_quillonFilter", "SimulinkStopTrace_quillonFilter",
          "CLKdumpDescriptor_quillonFilter", "quillonFilter_dumpStaticPortDescriptionToHtmlFile",
          "debugFinish_quillonFilter", "quillonFilter_modelDescriptor", "quillonFilter_IOList"}) {
        EXPECT_NE(dlsym(m.handle, name), nullptr) << name;
    }
    // myTest is expected to return 1.
    EXPECT_EQ(m.fn<int (*)()>("myTest")(), 1);
    auto record = m.fn<const LKModelDescriptorRecord* (*)()>("get_quillonFilter_modelDescriptor")();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "quillonFilter");
    EXPECT_STREQ(record->kind, "MODULE");
    EXPECT_STREQ(record->ports[0].name, "QTFisTuning");
}

TEST(QuillonModule, DescriptorCreatesStepsAndDestroysInstances) {
    Module m;
    ASSERT_NE(m.handle, nullptr) << dlerror();
    auto make = m.fn<CLKCompoundModelDescriptor* (*)()>("makeModelDescriptor_quillonFilter");
    auto inUse = m.fn<int (*)()>("modelInUse_quillonFilter");
    auto startTrace = m.fn<bool (*)(int, int)>("SimulinkStartTrace_quillonFilter");
    CLKCompoundModelDescriptor* d = make();
    EXPECT_STREQ(d->getName(), "quillonFilter");
    EXPECT_EQ(d->getBinaryInterfaceVersion(), 8);
    EXPECT_EQ(d->getNumsTasks(), 0);
    EXPECT_EQ(d->getModelDescriptor(),
              m.fn<const LKModelDescriptorRecord* (*)()>("get_quillonFilter_modelDescriptor")());
    int s[6];
    // Expected to return 8, the binary interface version, and to fill six sizes, three of which
    // depend on pointer size.
    EXPECT_EQ(d->getExpectedSizesOfInterface(s[0], s[1], s[2], s[3], s[4], s[5]), 8);
    EXPECT_EQ(s[1], 12);
    EXPECT_EQ(s[4], 32);
    EXPECT_EQ(s[5], 32);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(s[0], 8);
        EXPECT_EQ(s[2], 20);
        EXPECT_EQ(s[3], 40);
    } else {
        EXPECT_EQ(s[2], static_cast<int>(5 * sizeof(void*)));
        EXPECT_EQ(s[3], static_cast<int>(sizeof(LKPortDescription)));
    }

    // modelInUse is expected to report the same count.
    EXPECT_EQ(d->incrementStaticInstanceCount(), 1);
    EXPECT_EQ(inUse(), 1);
    d->setStaticLoadLib(m.handle);
    EXPECT_EQ(d->getStaticLoadLib(), m.handle);

    LKModelHost host;
    // Two proxies; only newer gets a host and is started.
    CLKCompoundModelProxy* older = d->createModel();
    CLKCompoundModelProxy* newer = d->createModel();
    ASSERT_TRUE(newer->createModel(&host));
    ASSERT_TRUE(newer->startModel(nullptr));
    EXPECT_EQ(newer->getCurrentHelper(), &host);
    EXPECT_DOUBLE_EQ(newer->getSamplingRate(0), 0.001);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(newer->nextStep(), 1);
    auto* finish = m.fn<int*>("debugFinish_quillonFilter");
    *finish = 1;
    EXPECT_EQ(newer->nextStep(), 0);
    EXPECT_TRUE(newer->resetModel());
    EXPECT_EQ(*finish, 0);

    // Destroying the older proxy clears the last-created instance as well.
    delete older;
    // With the instance cleared, starting a trace fails.
    EXPECT_FALSE(startTrace(10, 1));
    EXPECT_TRUE(newer->destroyModel());
    EXPECT_FALSE(newer->isModelValid());
    delete newer;
    // The count returns to 0 before the descriptor is deleted.
    EXPECT_EQ(d->decrementStaticInstanceCount(), 0);
    delete d;
}

TEST(QuillonModule, DescriptionDumps) {
    Module m;
    ASSERT_NE(m.handle, nullptr) << dlerror();
    const std::string file = ::testing::TempDir() + "quillon_ports.html";
    EXPECT_EQ(m.fn<int (*)(const char*)>("quillonFilter_dumpStaticPortDescriptionToHtmlFile")(file.c_str()), 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("axisQCmdBessel"), std::string::npos);
    // The HTML escapes the angle brackets of the block path.
    EXPECT_NE(text.str().find("&lt;Root&gt;/QTFisTuning"), std::string::npos);
    ::testing::internal::CaptureStdout();
    m.fn<void (*)()>("CLKdumpDescriptor_quillonFilter")();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The dump must begin with this header at offset 0.
    EXPECT_EQ(out.find("Model Description of quillonFilter\n"), 0u);
    EXPECT_NE(out.find("Singletasking Mode  0 1 0\n"), std::string::npos);
}

}  // namespace
