#pragma once
// CLM_LinOTG: the compound of the Cartesian trajectory module ("LaMoLinOTG").
// It reports the module's version, reads the XML configuration file into its
// configuration (which it owns and shares with every data element it makes)
// and makes the module's data element and real-time worker; the host owns
// what it makes.
#include "LKHost.h"
#include "LMLinOTGConfig.h"

#ifdef LM_PROCESS_BUILD
#include "LKCompoundDesc.h"
#endif

#define LAMO_LINOTG_CLASSNAME "LaMoLinOTG"

class CLM_LinOTG : public ILKModule {
public:
    // The host keeps the name's text alive for the compound's lifetime.
    explicit CLM_LinOTG(const char* instanceName);
    ~CLM_LinOTG() override;
    CLM_LinOTG(const CLM_LinOTG&) = delete;
    CLM_LinOTG& operator=(const CLM_LinOTG&) = delete;

    const char* getModuleVersion() const override;
    void getModuleVersionID(int& major, int& minor) override;
    void parseConfigFile(IXmlXPathParser* parser) override;
    ILKCompoundData* createDataElement() override;
    ILKModuleWorker* createModuleWorker() override;
    bool processInitParams(ILKCompoundData* data, CMessage& params) override;

    const char* getInstanceName() const { return m_instanceName; }
    CLM_LinOTG_Config* getConfig() const { return m_pConfig; }

private:
    const char* m_instanceName;
    CLM_LinOTG_Config* m_pConfig;
};

// The module's descriptor, built when the module is loaded (kernel build) or
// before main runs (process build, published in CLKCompoundFactory::pLKCFactory).
#ifdef LM_PROCESS_BUILD
// The Cartesian process build checks the new compound's address.
template <>
ILKCompound* CLKCompoundDesc<CLM_LinOTG>::CreateInstance(const std::string& instanceName);
extern CLKCompoundDesc<CLM_LinOTG> LACO_COMPOUNDCLASSNAME;
#else
extern CLVTDrvDesc<CLM_LinOTG> LACO_COMPOUNDCLASSNAME;
#endif
