#pragma once
// CLM_JointOTG: the compound of the joint-space trajectory module
// ("LaMoJointOTG"). It reports the module's version and makes the module's
// data element and real-time worker; the host owns what it makes.
#include "LKHost.h"

#ifdef LM_PROCESS_BUILD
#include "LKCompoundDesc.h"
#endif

#define LAMO_JOINTOTG_CLASSNAME "LaMoJointOTG"

class CLM_JointOTG : public ILKModule {
public:
    // The host keeps the name's text alive for the compound's lifetime.
    explicit CLM_JointOTG(const char* instanceName);
    ~CLM_JointOTG() override;

    const char* getModuleVersion() const override;
    void getModuleVersionID(int& major, int& minor) override;
    ILKCompoundData* createDataElement() override;
    ILKModuleWorker* createModuleWorker() override;
    bool processInitParams(ILKCompoundData* data, CMessage& params) override;

    const char* getInstanceName() const { return m_instanceName; }

private:
    const char* m_instanceName;
};

// The module's descriptor, built when the module is loaded (kernel build) or
// before main runs (process build, published in CLKCompoundFactory::pLKCFactory).
#ifdef LM_PROCESS_BUILD
extern CLKCompoundDesc<CLM_JointOTG> LACO_COMPOUNDCLASSNAME;
#else
extern CLVTDrvDesc<CLM_JointOTG> LACO_COMPOUNDCLASSNAME;
#endif
