#include "LMLinOTG.h"

#include "LMBaseOTGWorker.h"
#include "LMLinOTGData.h"

#ifdef LM_PROCESS_BUILD
// ---- process-build registration ----
// The program's descriptor, published for the host's main before main runs;
// the program itself defines the pointer. At exit the descriptor is
// destroyed and the pointer keeps its address.
CLKCompoundFactory* CLKCompoundFactory::pLKCFactory = nullptr;
CLKCompoundDesc<CLM_LinOTG> LACO_COMPOUNDCLASSNAME(LAMO_LINOTG_CLASSNAME);
[[maybe_unused]] static const bool s_published = (CLKCompoundFactory::pLKCFactory = &LACO_COMPOUNDCLASSNAME, true);

template <>
ILKCompound* CLKCompoundDesc<CLM_LinOTG>::CreateInstance(const std::string& instanceName) {
    CLM_LinOTG* compound = new (std::nothrow) CLM_LinOTG(instanceName.c_str());
    if (compound == nullptr) {
        ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
        if (log.IsEnabled(2))
            log.LogMessage(2, "%s: ERROR creating instance: object address for compound >%s< of obj >%s< is NULL!",
                           "CreateInstance", instanceName.c_str(), m_className.c_str());
    }
    return compound;
}
#else
// ---- kernel-build registration ----
// Registers the compound class with the host when the module is loaded.
CLVTDrvDesc<CLM_LinOTG> LACO_COMPOUNDCLASSNAME(LAMO_LINOTG_CLASSNAME, "LARKSPAN");
#endif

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
