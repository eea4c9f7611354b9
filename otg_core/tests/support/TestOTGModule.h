#pragma once
// A small trajectory module over CLM_BaseOTG_Data for tests of the module
// core: n DOFs (init key "testDOFs", default 3, at most 7), limits from the
// init keys "testMaxVel", "testMaxAcc", "testPosMax", "testPosMin" (double
// arrays), target positions from "SetParameter" requests ("axisQCmd", n
// doubles, checked against the position limits; velocity targets
// "axisVelTgt"). Its target never comes from the data flow.
//
// Registered in the host registry as "LaMoTestOTG" (global descriptor in
// TestOTGModule.cpp). The worker it creates can be chosen per test with
// CTestOTG::setWorkerFactory; by default a plain forwarding worker.
#include "LMBaseOTGData.h"

class CTestOTG_Data : public CLM_BaseOTG_Data {
public:
    static constexpr int kMaxDOFs = 7;
    explicit CTestOTG_Data(const char* name);

    bool processInitParams(CMessage& params) override;
    void addPositionInfo(CMessage* message) const override;
    void handleSetParameterRequest(CMessage& request, CMessage& reply) override;
    bool estimateInputValuesForOTG() override;
    bool estimateNextCommandedPose() override;
    void updateTarget() override;
    bool updateOutputs() override;
    void setTrajConstraintInputs() override;

    // Calls seen, for tests.
    int m_updateTargetCalls = 0;
    int m_updateOutputsCalls = 0;
    int m_requestsAccepted = 0;
};

// Plain worker: forwards every phase one-to-one and hands requests on.
class CTestForwardingWorker : public ILKModuleWorker {
public:
    void onAsyncRequest(CMessage& request, CMessage& reply) override;
    bool tuningInitialise() override;
    bool tuningExecute(ECompoundFunctionStatus& status) override;
    bool tuningFinishedExecute() override;
    bool preActiveInitialise() override;
    bool preActiveExecute() override;
    bool activeInitialise() override;
    bool activeExecute() override;
    bool maintainingInitialise() override;
    bool maintainingExecute() override;
    bool finishQTF() override;

private:
    CLM_BaseOTG_Data* data() const { return static_cast<CLM_BaseOTG_Data*>(m_pCompoundData); }
};

class CTestOTG : public ILKModule {
public:
    typedef ILKModuleWorker* (*WorkerFactory)();

    explicit CTestOTG(const char* name) : m_name(name) {}
    const char* getModuleVersion() const override { return "<LaCoVersion Version=\"0.0\"/>"; }
    void getModuleVersionID(int& major, int& minor) override {
        major = 0;
        minor = 0;
    }
    ILKCompoundData* createDataElement() override { return new CTestOTG_Data(m_name); }
    ILKModuleWorker* createModuleWorker() override;
    bool processInitParams(ILKCompoundData* data, CMessage& params) override {
        return data != nullptr && data->processInitParams(params);
    }
    const char* getName() const { return m_name; }

    // Worker made by createModuleWorker from now on (null: the forwarding one).
    static void setWorkerFactory(WorkerFactory factory);

private:
    const char* m_name;
};

// Class name under which the test module is registered.
#define TEST_OTG_CLASSNAME "LaMoTestOTG"
