// A minimal loadable compound: its static construction builds the exported
// descriptor LACO_COMPOUNDCLASSNAME, which registers the class "LaMoHostTest".
#include "LKHost.h"

namespace {
// Compound data whose phases all succeed. tuningExecute reports eCFS_Finished on its first call,
// so one tuning step ends tuning. handleAsyncRequest answers each request with status 0.
class CHostTestData : public ILKCompoundData {
public:
    bool initIOs() override { return true; }
    bool processInitParams(CMessage&) override { return true; }
    void handleAsyncRequest(CMessage&, CMessage& reply) override { reply.setStatus(0); }
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus& status) override {
        status = eCFS_Finished;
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

// Forwards every phase to m_pCompoundData, so the host must hand over the data first, as the load
// test does with setCompoundData, before calling any phase.
class CHostTestWorker : public ILKModuleWorker {
public:
    void onAsyncRequest(CMessage& request, CMessage& reply) override {
        m_pCompoundData->handleAsyncRequest(request, reply);
    }
    bool tuningInitialise() override { return m_pCompoundData->tuningInitialise(); }
    bool tuningExecute(ECompoundFunctionStatus& s) override { return m_pCompoundData->tuningExecute(s); }
    bool tuningFinishedExecute() override { return m_pCompoundData->tuningFinishedExecute(); }
    bool preActiveInitialise() override { return m_pCompoundData->preActiveInitialise(); }
    bool preActiveExecute() override { return m_pCompoundData->preActiveExecute(); }
    bool activeInitialise() override { return m_pCompoundData->activeInitialise(); }
    // Raises a HOST_TEST_EVENT carrying the int "Cycle" = 1 before delegating, whatever the data's
    // result. The load test finds exactly this one event in the host's pool.
    bool activeExecute() override {
        createAsyncEvent("HOST_TEST_EVENT")->addInt("Cycle", 1);
        return m_pCompoundData->activeExecute();
    }
    bool maintainingInitialise() override { return m_pCompoundData->maintainingInitialise(); }
    bool maintainingExecute() override { return m_pCompoundData->maintainingExecute(); }
    bool finishQTF() override { return m_pCompoundData->finishQTF(); }
};
}  // namespace

// Makes one CHostTestData and one CHostTestWorker per call; the caller owns both. It reports
// version 9.9 both as text and as major/minor numbers.
class CHostTestCompound : public ILKModule {
public:
    explicit CHostTestCompound(const char* name) : m_name(name) {}
    const char* getModuleVersion() const override { return "<LaCoVersion Version=\"9.9\"/>"; }
    void getModuleVersionID(int& major, int& minor) override {
        major = 9;
        minor = 9;
    }
    ILKCompoundData* createDataElement() override { return new CHostTestData; }
    ILKModuleWorker* createModuleWorker() override { return new CHostTestWorker; }
    bool processInitParams(ILKCompoundData* data, CMessage& params) override {
        return data->processInitParams(params);
    }
    // Returns the pointer given to the constructor, because m_name stores it without copying. The
    // name's storage must therefore outlive the instance.
    const char* getName() const { return m_name; }

private:
    const char* m_name;
};

// Built when the library is loaded and registers "LaMoHostTest" in family "LARKSPAN". The load
// test sees it appear on dlopen and disappear on dlclose.
CLVTDrvDesc<CHostTestCompound> LACO_COMPOUNDCLASSNAME("LaMoHostTest", "LARKSPAN");
