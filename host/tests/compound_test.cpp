// Compound interfaces: framework identity, worker inline members, error
// messages and events (allocation-free once created), the data element's
// reference count and the kernel descriptor with the host registry.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "AllocCounter.h"
#include "LKHost.h"

namespace {
// Counts TestData destructions, so the reference-count test can see the data element freed exactly
// once when its last pointer goes away; that test resets it before use.
int g_dataDestroyed = 0;

// A data element whose every hook succeeds: handleAsyncRequest replies with status 0, and
// tuningExecute reports eCFS_Finished, so a tuning phase ends on its first call.
class TestData : public ILKCompoundData {
public:
    ~TestData() override { ++g_dataDestroyed; }
    bool initIOs() override { return true; }
    bool processInitParams(CMessage&) override { return true; }
    void handleAsyncRequest(CMessage&, CMessage& reply) override { reply.setStatus(0); }
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus& s) override {
        s = eCFS_Finished;
        return true;
    }
    bool tuningFinishedExecute() override { return true; }
    bool preActiveInitialise() override { return true; }
    bool preActiveExecute() override { return true; }
    bool activeInitialise() override { return true; }
    bool activeExecute() override { return true; }
    bool maintainingInitialise() override { return true; }
    bool maintainingExecute() override { return true; }
    bool finishQTF() override { return true; }
};

// A worker that passes async requests on to its compound data through m_pCompoundData. A worker
// starts with that pointer null, so setCompoundData must come before onAsyncRequest.
class TestWorker : public ILKModuleWorker {
public:
    void onAsyncRequest(CMessage& request, CMessage& reply) override {
        m_pCompoundData->handleAsyncRequest(request, reply);
    }
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus&) override { return true; }
    bool tuningFinishedExecute() override { return true; }
    bool preActiveInitialise() override { return true; }
    bool preActiveExecute() override { return true; }
    bool activeInitialise() override { return true; }
    // Raises what a trajectory worker raises in a failing cycle.
    bool activeExecute() override {
        static const double pos[7] = {1, 2, 3, 4, 5, 6, 7};
        // Each call raises two async events, OTG_EVENT and then OTG_ERROR, and records one error
        // message. The allocation test counts on this: 200 cycles give 400 events and 200 journal
        // entries.
        CMessage* ev = createAsyncEvent("OTG_EVENT");
        ev->addString("MsgType", "OTG_GOAL_REACHED");
        ev->addString("State", "FINAL_STATE_REACHED");
        ev->addDoubleArray("axisQCmd", pos, 7);
        ev->addCurrentTimeStamp("osTimeStamp");
        ev->addInt("TargetId", 3);
        createAsyncEvent("OTG_ERROR")->addString("ErrorType", "Position limit reached");
        // The extra argument is null, which the test reads back through getExtra. The one string
        // added below fills the %s, so the formatted text is "Error: Invalid OTG-State (Position
        // limit reached) !!! Abort".
        CLKErrorMessage msg = createErrorMessage("OTG_STATE_ERROR", "Error: Invalid OTG-State (%s) !!! Abort", nullptr);
        msg.addString("Position limit reached");
        return true;
    }
    bool maintainingInitialise() override { return true; }
    bool maintainingExecute() override { return true; }
    bool finishQTF() override { return true; }
};

// A minimal module whose two factories return a new TestData and a new TestWorker.
// processInitParams hands the parameters to the data element's own hook.
class TestCompound : public ILKModule {
public:
    explicit TestCompound(const char* name) : m_name(name) {}
    const char* getModuleVersion() const override { return "<LaCoVersion Version=\"1.0\"/>"; }
    void getModuleVersionID(int& major, int& minor) override {
        major = 1;
        minor = 0;
    }
    ILKCompoundData* createDataElement() override { return new TestData; }
    ILKModuleWorker* createModuleWorker() override { return new TestWorker; }
    bool processInitParams(ILKCompoundData* data, CMessage& params) override {
        return data->processInitParams(params);
    }
    // Keeps the pointer it was given, not a copy, so the caller's text must outlive the compound.
    // The descriptor test checks this by comparing addresses.
    const char* m_name;
};

// An unrelated module type, used only to hand DeleteInstance a compound that its descriptor did
// not create.
class OtherCompound : public ILKModule {
public:
    explicit OtherCompound(const char*) {}
    const char* getModuleVersion() const override { return ""; }
    void getModuleVersionID(int& major, int& minor) override { major = minor = 0; }
    ILKCompoundData* createDataElement() override { return nullptr; }
    ILKModuleWorker* createModuleWorker() override { return nullptr; }
    bool processInitParams(ILKCompoundData*, CMessage&) override { return false; }
};

// A compound whose allocation fails.
class FailingCompound : public TestCompound {
public:
    using TestCompound::TestCompound;
    // The nothrow allocation always yields null, so a descriptor for this type reaches its
    // failed-creation path. The matching delete forwards to the global one.
    static void* operator new(std::size_t, const std::nothrow_t&) noexcept { return nullptr; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
};

// The logger the descriptor tests read. They set its level to 7 so that level-2 lines are
// captured.
CLogger& lvt() { return Logging::GetHostLogger(LARKSPAN_LVT_LOGGER); }
}  // namespace

TEST(CompoundTest, FrameworkIdentityAndDefaults) {
    TestCompound c("c1");
    int major = -1, minor = -1;
    // The framework version comes from the base class (0.5 here), not from getModuleVersionID,
    // which this compound sets to 1.0.
    c.getFrameworkVersionID(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 5);
    EXPECT_STREQ(c.getFrameworkName(), "Quorix");
    EXPECT_TRUE(c.isValid());
    c.parseConfigFile(nullptr);  // nothing by default
    EXPECT_EQ(c.getFrameworkVersion(), TestCompound("c2").getFrameworkVersion());

    TestWorker w;
    // The worker starts without data. The test frees d itself after attaching it.
    EXPECT_EQ(w.getCompoundData(), nullptr);
    TestData* d = new TestData;
    w.setCompoundData(d);
    EXPECT_EQ(w.getCompoundData(), d);
    EXPECT_TRUE(w.activeFinalise());
    delete d;
}

TEST(CompoundTest, DataElementLivesByItsReferenceCount) {
    g_dataDestroyed = 0;
    TestCompound c("c1");
    {
        // The TIPointer holds the only reference. When it leaves the block the count reaches zero
        // and TestData is destroyed, which g_dataDestroyed == 1 confirms. Passing data to
        // processInitParams leaves the count at 1.
        TIPointer<ILKCompoundData> data(c.createDataElement());
        CLKDFEManager dfe;
        data->setDFEManager(&dfe);
        data->setDebugFlags(6);
        EXPECT_EQ(data->getDFEManager(), &dfe);
        EXPECT_EQ(data->getDebugFlags(), 6);
        CMessage init(256);
        EXPECT_TRUE(c.processInitParams(data, init));
        EXPECT_EQ(data->GetRefCount(), 1);
    }
    EXPECT_EQ(g_dataDestroyed, 1);
}

TEST(CompoundTest, ErrorMessagesAndEventsAreRecordedWithoutAllocating) {
    TestWorker w;
    TestData d;
    w.setCompoundData(&d);
    // The first call does any one-time preparation, so the counted loop measures only steady
    // cycles. The pool and journal are then cleared so that the totals count only those 200
    // cycles.
    w.activeExecute();  // warm-up: nothing left to prepare afterwards
    CLKAsyncEventPool::clear();
    CLKErrorJournal::clear();
    {
        alloc_counter::Scope scope;
        for (int i = 0; i < 200; ++i) w.activeExecute();
        EXPECT_EQ(scope.allocations(), 0u);
    }
    // 2 events per cycle × 200 cycles = 400 raised, more than the pool keeps. size therefore stops
    // at kCapacity while total counts every event.
    EXPECT_EQ(CLKAsyncEventPool::total(), 400u);
    EXPECT_EQ(CLKAsyncEventPool::size(), CLKAsyncEventPool::kCapacity);
    EXPECT_EQ(CLKErrorJournal::total(), 200u);

    // The last cycle's messages, as the host sees them.
    CMessage* ev = CLKAsyncEventPool::event(CLKAsyncEventPool::size() - 2);
    ASSERT_NE(ev, nullptr);
    // Each event records the worker that raised it, compared here through its ILKAsyncInterface
    // base.
    EXPECT_EQ(CLKAsyncEventPool::source(CLKAsyncEventPool::size() - 2), static_cast<ILKAsyncInterface*>(&w));
    char name[32];
    EXPECT_EQ(ev->readRequestName(name, sizeof name), CMessage::FMT_OK);
    EXPECT_STREQ(name, "OTG_EVENT");
    std::string s;
    EXPECT_EQ(ev->findParam("State").readString(s), 0);
    EXPECT_EQ(s, "FINAL_STATE_REACHED");
    int id = 0;
    EXPECT_EQ(ev->findParam("TargetId").readInt(id), 0);
    EXPECT_EQ(id, 3);
    CMessage* err = CLKAsyncEventPool::event(CLKAsyncEventPool::size() - 1);
    EXPECT_EQ(err->readRequestName(name, sizeof name), CMessage::FMT_OK);
    EXPECT_STREQ(name, "OTG_ERROR");
    EXPECT_EQ(err->findParam("ErrorType").readString(s), 0);
    EXPECT_EQ(s, "Position limit reached");

    CLKErrorMessage msg = CLKErrorJournal::message(CLKErrorJournal::size() - 1);
    EXPECT_STREQ(msg.getIdentifier(), "OTG_STATE_ERROR");
    EXPECT_EQ(msg.getExtra(), nullptr);
    EXPECT_EQ(msg.getStringCount(), 1);
    char text[128];
    msg.format(text, sizeof text);
    EXPECT_STREQ(text, "Error: Invalid OTG-State (Position limit reached) !!! Abort");
}

TEST(CompoundTest, ErrorMessageLimits) {
    CLKErrorJournal::clear();
    TestCompound c("c");
    // Only %s takes the added strings. %% prints one %, and the %d is copied literally, as the
    // expected "x and x, 100%, %d" shows. The extra text is kept apart from the format.
    CLKErrorMessage m = c.createErrorMessage("ID", "%s and %s, 100%%, %d", "extra");
    EXPECT_STREQ(m.getExtra(), "extra");
    // Exactly kMaxStrings additions return 0; the next one is refused with -1.
    for (int i = 0; i < CLKErrorMessage::kMaxStrings; ++i) EXPECT_EQ(m.addString("x"), 0);
    EXPECT_EQ(m.addString("one too many"), -1);
    char small[8];
    // An 8-byte buffer keeps 7 characters and the terminator, and format returns 7, the length
    // actually written.
    EXPECT_EQ(m.format(small, sizeof small), 7);
    EXPECT_STREQ(small, "x and x");
    char text[64];
    m.format(text, sizeof text);
    EXPECT_STREQ(text, "x and x, 100%, %d");
    // A default-constructed message accepts no strings.
    EXPECT_EQ(CLKErrorMessage().addString("x"), -1);
}

TEST(CompoundTest, DescriptorCreatesDeletesAndRegisters) {
    // The registry is shared by every descriptor, so sizes are checked relative to what was there
    // before.
    const std::size_t before = CLVTDrvRegistry::size();
    lvt().setLevel(7);
    {
        // Constructing the descriptor registers it under its name. Leaving the block removes it,
        // as the checks after the block confirm.
        CLVTDrvDesc<TestCompound> desc("LaMoUnitTest", "LARKSPAN");
        EXPECT_EQ(CLVTDrvRegistry::size(), before + 1);
        EXPECT_EQ(CLVTDrvRegistry::find("LaMoUnitTest"), &desc);
        EXPECT_STREQ(desc.getFamilyName(), "LARKSPAN");

        const std::string n1 = "first", n2 = "second";
        ILKCompound* a = desc.CreateInstance(n1);
        ILKCompound* b = desc.CreateInstance(n2);
        ASSERT_NE(a, nullptr);
        // Compares addresses: the instance holds n1's own text, so n1 must outlive it.
        EXPECT_EQ(static_cast<TestCompound*>(a)->m_name, n1.c_str());  // the name's text, not a copy
        EXPECT_EQ(desc.getInstanceCount(), 2);

        OtherCompound stranger("stranger");
        lvt().clear();
        // DeleteInstance returns the number of instances left. Null and a foreign compound are
        // refused and leave it at 2, and each refusal logs a level-2 line containing
        // "DeleteInstance"; two such lines are counted below.
        EXPECT_EQ(desc.DeleteInstance(nullptr), 2);
        EXPECT_EQ(desc.DeleteInstance(&stranger), 2);  // not a TestCompound: refused
        EXPECT_EQ(desc.getInstanceCount(), 2);
        EXPECT_EQ(desc.DeleteInstance(a), 1);
        EXPECT_EQ(desc.DeleteInstance(b), 0);
        EXPECT_EQ(lvt().countContaining("DeleteInstance", 2), 2u);
    }
    EXPECT_EQ(CLVTDrvRegistry::size(), before);
    EXPECT_EQ(CLVTDrvRegistry::find("LaMoUnitTest"), nullptr);
}

TEST(CompoundTest, DescriptorReportsFailedCreation) {
    CLVTDrvDesc<FailingCompound> desc("LaMoFailing", "LARKSPAN");
    lvt().setLevel(7);
    lvt().clear();
    // A failed allocation returns null, leaves the count at 0 and logs a level-2 line naming the
    // requested instance.
    EXPECT_EQ(desc.CreateInstance("nope"), nullptr);
    EXPECT_EQ(desc.getInstanceCount(), 0);
    EXPECT_TRUE(lvt().contains("nope", 2));
}

TEST(CompoundTest, IdentityQuaternion) {
    // The identity quaternion has scalar part 1 and a zero vector.
    EXPECT_EQ(IdentityQuaternion.getScalar(), 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(IdentityQuaternion.getVector()[i], 0.0);
}
