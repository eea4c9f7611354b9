#include "LMLinOTG.h"

#include "LMBaseOTGWorker.h"
#include "LMLinOTGData.h"

// ---- kernel-build registration ----
// Registers the compound class with the host when the module is loaded.
CLVTDrvDesc<CLM_LinOTG> LACO_COMPOUNDCLASSNAME(LAMO_LINOTG_CLASSNAME, "LARKSPAN");

CLM_LinOTG::CLM_LinOTG(const char* instanceName)
    : m_instanceName(instanceName), m_pConfig(new CLM_LinOTG_Config()) {}

CLM_LinOTG::~CLM_LinOTG() { delete m_pConfig; }

const char* CLM_LinOTG::getModuleVersion() const { return "<LaCoVersion Version=\"0.1\"/>"; }

void CLM_LinOTG::getModuleVersionID(int& major, int& minor) {
    major = 0;
    minor = 1;
}

void CLM_LinOTG::parseConfigFile(IXmlXPathParser* parser) {
    m_pConfig->readConfig(parser, Logging::GetLoggerRef(m_instanceName ? m_instanceName : ""));
}

ILKCompoundData* CLM_LinOTG::createDataElement() { return new CLM_LinOTG_Data(m_instanceName, m_pConfig); }

ILKModuleWorker* CLM_LinOTG::createModuleWorker() { return new CLM_BaseOTG_RTWorker(); }

bool CLM_LinOTG::processInitParams(ILKCompoundData* data, CMessage& params) {
    return data->processInitParams(params);
}
