// The simulated host: finding and creating compounds, channels and joint
// feedback, phase driving, requests, events and error messages.
#include <gtest/gtest.h>

#include <cstring>

#include "AllocCounter.h"
#include "LKHost.h"
#include "SimHost.h"

namespace {
// A compound with the three joint arrays: each active cycle commands the
// previous commanded joints plus 1, raises an event and, when the previous
// joints exceed a limit, an error message.
class CJointData : public ILKCompoundData {
public:
    // Each joint array holds two values, which is the joint count the host is expected to report.
    CJointData() : qMsr(2), qCmdT1m(2), qCmd(2) {}
    bool initIOs() override {
        // These names are the ones the tests use with jointStorage, connect and the binding calls;
        // registering a name a second time replaces its entry.
        m_pDFEManager->registerDFE("axisQMsr", 0, &qMsr, 0);
        m_pDFEManager->registerDFE("axisQCmdT1m", 0, &qCmdT1m, 0);
        m_pDFEManager->registerDFE("axisQCmd", 1, &qCmd, 1);
        m_pDFEManager->registerDFE("gain", 0, &gain, 1);
        return true;
    }
    bool processInitParams(CMessage& params) override {
        CMessage::CMessageParamHeader p = params.findParam("tuningCycles");
        // A missing "tuningCycles" keeps the default of 1; a present one must read as an int,
        // otherwise initialisation is refused and tuningCycles stays as it was.
        return !p.isValid() || p.readInt(tuningCycles) == 0;
    }
    void handleAsyncRequest(CMessage& request, CMessage& reply) override {
        char name[32];
        // Status is 1 only when the first parameter is the string "Ping"; a name of 32 or more
        // characters is cut to 31 before the comparison. "pong" is appended whatever the status.
        reply.setStatus(request.readRequestName(name, sizeof name) == CMessage::FMT_OK &&
                        std::strcmp(name, "Ping") == 0);
        reply.addString("pong");
    }
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus& status) override {
        // The pre-increment counts this call: with tuningCycles 4, calls one to three continue and
        // the fourth finishes, so runTuning is expected to report 4.
        status = ++tuned >= tuningCycles ? eCFS_Finished : eCFS_Continue;
        return true;
    }
    bool tuningFinishedExecute() override { return true; }
    bool preActiveInitialise() override { return true; }
    bool preActiveExecute() override { return true; }
    bool activeInitialise() override { return true; }
    bool activeExecute() override {
        double* in = qCmdT1m.getDataPtr();
        double* msr = qMsr.getDataPtr();
        double* out = qCmd.getDataPtr();
        // Any unbound channel makes the cycle fail before a value is read or written, which the
        // unbind case in the binding test relies on.
        if (!in || !out || !msr) return false;
        lastMsr = msr[0];
        // Each output is the previous commanded joint plus the gain: from 0.5 with gain 1.0, two
        // cycles give 1.5 and then 2.5.
        for (int i = 0; i < 2; ++i) out[i] = in[i] + gain.getRawValue();
        return true;
    }
    bool maintainingInitialise() override { return true; }
    // This calls the data's own activeExecute, not the worker's, so maintaining cycles raise
    // neither events nor error messages.
    bool maintainingExecute() override { return activeExecute(); }
    bool finishQTF() override {
        finished = true;
        return true;
    }
    LKArray<Double> qMsr, qCmdT1m, qCmd;
    Double gain{1.0};
    int tuningCycles = 1, tuned = 0;
    double lastMsr = 0.0;
    bool finished = false;
};

class CJointWorker : public ILKModuleWorker {
public:
    void onAsyncRequest(CMessage& request, CMessage& reply) override { data()->handleAsyncRequest(request, reply); }
    bool tuningInitialise() override { return data()->tuningInitialise(); }
    bool tuningExecute(ECompoundFunctionStatus& s) override { return data()->tuningExecute(s); }
    bool tuningFinishedExecute() override { return data()->tuningFinishedExecute(); }
    bool preActiveInitialise() override { return data()->preActiveInitialise(); }
    bool preActiveExecute() override { return data()->preActiveExecute(); }
    bool activeInitialise() override { return data()->activeInitialise(); }
    bool activeExecute() override {
        const bool r = data()->activeExecute();
        // One event per active cycle carries the cycle's result as "ok", and it is raised even
        // when the cycle failed.
        createAsyncEvent("CYCLE_EVENT")->addInt("ok", r);
        // The limit is checked on the output just written, so with joints starting at 0 the
        // outputs 4 and 5 of a five-cycle run pass it, giving two messages. The "%s" is filled by
        // the string added afterwards.
        if (data()->qCmd.getDataPtr()[0] > 3.0) createErrorMessage("TOO_FAR", "Too far (%s)", nullptr).addString("A1");
        return r;
    }
    bool maintainingInitialise() override { return data()->maintainingInitialise(); }
    bool maintainingExecute() override { return data()->maintainingExecute(); }
    bool finishQTF() override { return data()->finishQTF(); }

private:
    // The cast holds because this module's createDataElement only makes CJointData.
    CJointData* data() const { return static_cast<CJointData*>(m_pCompoundData); }
};

class CJointCompound : public ILKModule {
public:
    explicit CJointCompound(const char* name) : m_name(name) {}
    const char* getModuleVersion() const override { return "<LaCoVersion Version=\"1.0\"/>"; }
    void getModuleVersionID(int& major, int& minor) override { major = minor = 1; }
    void parseConfigFile(IXmlXPathParser*) override { ++parsed; }
    ILKCompoundData* createDataElement() override { return new CJointData; }
    ILKModuleWorker* createModuleWorker() override { return new CJointWorker; }
    bool processInitParams(ILKCompoundData* data, CMessage& params) override {
        // Parameters are accepted only if the configuration was parsed exactly once before they
        // are handled.
        return parsed == 1 && data->processInitParams(params);
    }
    const char* m_name;
    int parsed = 0;
};

// The class name given here is the one the tests pass to createCompound.
CLVTDrvDesc<CJointCompound> g_jointDescriptor("LaMoSimJoint", "LARKSPAN");
}  // namespace

TEST(SimHostTest, UnknownClassIsNotCreated) {
    sim::CSimHost host;
    // After a failed create there is no compound, so both later phases are expected to fail as
    // well.
    EXPECT_FALSE(host.createCompound("LaMoNoSuchClass", "x"));
    EXPECT_FALSE(host.initialise());
    EXPECT_FALSE(host.activeCycle());
}

TEST(SimHostTest, DrivesAModuleLoadedAtRunTime) {
    sim::CSimHost host;
    // The class "LaMoHostTest" is created only after this load has succeeded; a missing file must
    // be reported as false.
    ASSERT_TRUE(host.loadModule(OTG_TEST_COMPOUND_PATH));
    EXPECT_FALSE(host.loadModule("/nonexistent/module.so"));
    ASSERT_TRUE(host.createCompound("LaMoHostTest", "loaded1"));
    ASSERT_TRUE(host.initialise());
    EXPECT_EQ(host.runTuning(), 1);
    ASSERT_TRUE(host.preActiveInitialise());
    ASSERT_TRUE(host.activeInitialise());
    EXPECT_TRUE(host.runActive(3));
    EXPECT_EQ(host.countEvents("HOST_TEST_EVENT"), 3u);
    EXPECT_TRUE(host.finish());
}

TEST(SimHostTest, FeedsCommandedJointsBackAndCountsTime) {
    sim::CSimHost host(0.004);
    ASSERT_TRUE(host.createCompound("LaMoSimJoint", "joint1"));
    // This is filled before initialise so that the tuning count of 4 is in place when the compound
    // handles its init parameters.
    host.initParams().addInt("tuningCycles", 4);
    ASSERT_TRUE(host.initialise());
    EXPECT_EQ(static_cast<CJointCompound*>(host.compound())->parsed, 1);
    EXPECT_EQ(host.jointCount(), 2);
    const double q0[2] = {0.5, -1.0};
    host.setJoints(q0);
    EXPECT_EQ(host.runTuning(), 4);
    ASSERT_TRUE(host.activeInitialise());
    ASSERT_TRUE(host.runActive(2));
    EXPECT_EQ(host.jointStorage("axisQCmd")[0], 2.5);
    EXPECT_EQ(host.jointStorage("axisQCmd")[1], 1.0);
    // With feedback on, the previous-joint and measured channels both carry the last command: 1.5
    // before the second active cycle wrote 2.5.
    EXPECT_EQ(host.jointStorage("axisQCmdT1m")[0], 1.5);
    EXPECT_EQ(host.dataAs<CJointData>()->lastMsr, 1.5);
    // Six cycles are the four tuning cycles plus two active ones; at 0.004 per cycle this gives a
    // time of 0.024.
    EXPECT_EQ(host.cycles(), 6);
    EXPECT_DOUBLE_EQ(host.time(), 0.024);

    // Without feedback the test supplies the previous joints.
    host.setFeedback(false);
    // With feedback off, these writes reach the next cycle unchanged: 10 plus gain 1.0 gives 11.
    host.jointStorage("axisQCmdT1m")[0] = 10.0;
    host.jointStorage("axisQMsr")[0] = 7.0;
    ASSERT_TRUE(host.activeCycle());
    EXPECT_EQ(host.jointStorage("axisQCmd")[0], 11.0);
    EXPECT_EQ(host.dataAs<CJointData>()->lastMsr, 7.0);
    ASSERT_TRUE(host.maintainingInitialise());
    ASSERT_TRUE(host.runMaintaining(1));
    EXPECT_TRUE(host.finish());
    EXPECT_TRUE(host.dataAs<CJointData>()->finished);
}

TEST(SimHostTest, ChannelBindingsAndHook) {
    sim::CSimHost host;
    ASSERT_TRUE(host.createCompound("LaMoSimJoint", "joint2"));
    ASSERT_TRUE(host.initialise());
    double gain = 2.0;
    ASSERT_TRUE(host.connect("gain", &gain));
    struct Ctx {
        int calls = 0;
        double* gain;
    } ctx;
    ctx.gain = &gain;
    // The hook is a plain function plus a context pointer, so the lambda captures nothing and
    // reaches the test state through ctx.
    host.setCycleHook([](sim::CSimHost&, void* c) {
        Ctx* x = static_cast<Ctx*>(c);
        ++x->calls;
        *x->gain = 0.5;
    }, &ctx);
    ASSERT_TRUE(host.activeCycle());
    EXPECT_EQ(ctx.calls, 1);
    // The expected 0.5 is the gain the hook wrote, added to the previous command, so the hook runs
    // before the module adds the gain.
    EXPECT_EQ(host.jointStorage("axisQCmd")[0], 0.5);
    // Write-protected output: the module's writes to the storage it sees
    // still land (the module writes raw storage), but the flag is set.
    ASSERT_TRUE(host.setWriteProtection("axisQCmd", true));
    EXPECT_TRUE(host.dfe().channel("axisQCmd")->isWriteProtected());
    // Local storage: the host's array no longer follows the module.
    ASSERT_TRUE(host.bindLocal("axisQCmd"));
    EXPECT_EQ(host.dfe().channel("axisQCmd")->getRefType(), CLKPrimitiveDatatype::REF_LOCAL);
    // No storage: the module's cycle fails instead of touching memory.
    ASSERT_TRUE(host.unbind("axisQCmdT1m"));
    // The previous-joint channel now has no storage, so CJointData::activeExecute returns false
    // and the cycle fails.
    EXPECT_FALSE(host.activeCycle());
    EXPECT_FALSE(host.unbind("noSuchChannel"));
}

TEST(SimHostTest, RequestsEventsAndErrorMessages) {
    sim::CSimHost host;
    ASSERT_TRUE(host.createCompound("LaMoSimJoint", "joint3"));
    ASSERT_TRUE(host.initialise());
    CMessage request(256), reply(256);
    request.addString("Ping");
    // "Ping" is the unnamed first parameter, which is where readRequestName looks for the request
    // name.
    host.request(request, reply);
    EXPECT_EQ(reply.getStatus(), 1);
    EXPECT_EQ(reply.getParamCount(), 1);
    request.clear();
    request.addString("Other");
    host.request(request, reply);
    EXPECT_EQ(reply.getStatus(), 0);

    const double q0[2] = {0.0, 0.0};
    host.setJoints(q0);
    // The outputs run from 1 to 5, and the limit of 3.0 is passed by 4 and 5.
    ASSERT_TRUE(host.runActive(5));  // joints 1..5: errors from 4 on
    EXPECT_EQ(host.eventCount(), 5u);
    EXPECT_EQ(host.countEvents("CYCLE_EVENT"), 5u);
    EXPECT_EQ(host.countErrorMessages("TOO_FAR"), 2u);
    char text[64];
    // format replaces the "%s" in the text with the string "A1" that was added to the message.
    host.errorMessage(0).format(text, sizeof text);
    EXPECT_STREQ(text, "Too far (A1)");
    int ok = 0;
    // Index 4 is the fifth and newest event, because indices count from the oldest event retained.
    ASSERT_NE(host.event(4), nullptr);
    EXPECT_EQ(host.event(4)->findParam("ok").readInt(ok), 0);
    EXPECT_EQ(ok, 1);
    host.clearEvents();
    EXPECT_EQ(host.eventCount(), 0u);
    EXPECT_EQ(host.errorMessageCount(), 0u);
}

TEST(SimHostTest, CyclesAllocateNothing) {
    sim::CSimHost host;
    ASSERT_TRUE(host.createCompound("LaMoSimJoint", "joint4"));
    ASSERT_TRUE(host.initialise());
    // Counting starts after initialise, so only cycle-time allocations count; events and error
    // messages reuse the pool's messages and the journal's records.
    alloc_counter::Scope scope;
    ASSERT_TRUE(host.runActive(100));
    ASSERT_TRUE(host.runMaintaining(10));
    EXPECT_EQ(scope.allocations(), 0u);
    // The 100 active cycles raise 100 events and the maintaining cycles raise none; the pool holds
    // only the most recent ones.
    EXPECT_EQ(host.countEvents("CYCLE_EVENT"), 64u);  // the pool keeps the last 64
}
