#include "LMJointOTG.h"

#include "LMBaseOTGWorker.h"
#include "LMJointOTGData.h"

#ifdef LM_PROCESS_BUILD
// The program's descriptor, published for the host's main before main runs;
// the program itself defines the pointer. At exit the descriptor is
// destroyed and the pointer keeps its address.
CLKCompoundFactory* CLKCompoundFactory::pLKCFactory = nullptr;
CLKCompoundDesc<CLM_JointOTG> LACO_COMPOUNDCLASSNAME(LAMO_JOINTOTG_CLASSNAME);
[[maybe_unused]] static const bool s_published = (CLKCompoundFactory::pLKCFactory = &LACO_COMPOUNDCLASSNAME, true);
#else
// Registers the compound class with the host when the module is loaded.
CLVTDrvDesc<CLM_JointOTG> LACO_COMPOUNDCLASSNAME(LAMO_JOINTOTG_CLASSNAME, "LARKSPAN");
#endif

CLM_JointOTG::CLM_JointOTG(const char* instanceName) : m_instanceName(instanceName) {}

CLM_JointOTG::~CLM_JointOTG() {}

const char* CLM_JointOTG::getModuleVersion() const { return "<LaCoVersion Version=\"3.2\"/>"; }

void CLM_JointOTG::getModuleVersionID(int& major, int& minor) {
    major = 3;
    minor = 2;
}

ILKCompoundData* CLM_JointOTG::createDataElement() { return new CLM_JointOTG_Data(m_instanceName); }

ILKModuleWorker* CLM_JointOTG::createModuleWorker() { return new CLM_BaseOTG_RTWorker(); }

bool CLM_JointOTG::processInitParams(ILKCompoundData* data, CMessage& params) {
    return data->processInitParams(params);
}
