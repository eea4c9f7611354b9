#pragma once
// CLKCompoundDesc<T>: the descriptor through which a process build of a
// trajectory module publishes its compound class T. The module's
// registration builds the one descriptor of the program
// (LACO_COMPOUNDCLASSNAME) and stores its address in
// CLKCompoundFactory::pLKCFactory before main runs.
#include <new>
#include <string>

#include "LKCompoundFactory.h"
#include "Logging.h"

template <class T>
class CLKCompoundDesc : public CLKCompoundFactory {
public:
    explicit CLKCompoundDesc(const std::string& className) : CLKCompoundFactory(className) {}
    ~CLKCompoundDesc() override {}

    // T keeps the name's text; the host keeps it alive.
    ILKCompound* CreateInstance(const std::string& instanceName) override {
        return new (std::nothrow) T(instanceName.c_str());
    }

    // Always 0: the process build counts no instances.
    int DeleteInstance(ILKCompound* compound) override {
        if (compound != nullptr) {
            delete compound;
        } else {
            ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
            if (log.IsEnabled(2))
                log.LogMessage(2, "%s: Object address for >%s< is invalid! page fault!", "DeleteInstance",
                               m_className.c_str());
        }
        return 0;
    }
};
