#include "LMJointOTG.h"

#include "LMBaseOTGWorker.h"
#include "LMJointOTGData.h"

// Registers the compound class with the host when the module is loaded.
CLVTDrvDesc<CLM_JointOTG> LACO_COMPOUNDCLASSNAME(LAMO_JOINTOTG_CLASSNAME, "LARKSPAN");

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
