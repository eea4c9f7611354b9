#pragma once
// Compound interfaces of the host framework, implemented by the modules:
// ILKCompound/ILKModule (the compound: identity, factory of its data element
// and worker), ILKCompoundData (the data element: reference-counted, phase
// operations), ILKAsyncInterface and ILKModuleWorker (the real-time worker
// that the host drives once per cycle), ECompoundFunctionStatus.
#include <cstdint>

#include "LKErrorMessage.h"
#include "LKMessage.h"
#include "RefCount.h"

class IXmlXPathParser;
class ILKDFEManager;
class ILKModuleWorker;

// Status a tuning step hands back to the host.
enum ECompoundFunctionStatus {
    eCFS_Continue = 0,  // keep calling
    eCFS_Finished = 1,  // tuning finished
    eCFS_Error = 2
};

// The data element of a compound. The host holds it through its reference
// count (it starts at 0; the host takes the first reference).
class ILKCompoundData : public virtual CRefCount {
public:
    ILKCompoundData()
        : m_recorderContext(0), m_debugFlags(0), m_pDFEManager(nullptr), m_tuningMode(0) {}
    ~ILKCompoundData() override {}

    virtual bool initIOs() = 0;
    virtual bool processInitParams(CMessage& params) = 0;
    virtual void handleAsyncRequest(CMessage& request, CMessage& reply) = 0;
    virtual bool tuningInitialise() = 0;
    virtual bool tuningExecute(ECompoundFunctionStatus& status) = 0;
    virtual bool tuningFinishedExecute() = 0;
    virtual bool preActiveInitialise() = 0;
    virtual bool preActiveExecute() = 0;
    virtual bool activeInitialise() = 0;
    virtual bool activeExecute() = 0;
    virtual bool maintainingInitialise() = 0;
    virtual bool maintainingExecute() = 0;
    virtual bool finishQTF() = 0;

    // Host side: what the host sets before initIOs and the phases.
    void setDFEManager(ILKDFEManager* manager) { m_pDFEManager = manager; }
    ILKDFEManager* getDFEManager() const { return m_pDFEManager; }
    void setDebugFlags(int flags) { m_debugFlags = flags; }
    int getDebugFlags() const { return m_debugFlags; }
    void setRecorderContext(int64_t context) { m_recorderContext = context; }
    int64_t getRecorderContext() const { return m_recorderContext; }
    void setTuningMode(int mode) { m_tuningMode = mode; }
    int getTuningMode() const { return m_tuningMode; }

protected:
    int64_t m_recorderContext;      // handed to the trace recorder (kernel build)
    int m_debugFlags;               // bit 0 trace recording, bits 1 and 2 debug printing
    ILKDFEManager* m_pDFEManager;   // channels are registered here
    int m_tuningMode;               // consulted by tuningExecute (finishes only when <= 1)
};

// Asynchronous requests and events.
class ILKAsyncInterface {
public:
    virtual ~ILKAsyncInterface() {}
    // A cleared event message from the host's pool whose first parameter is
    // the unnamed event name. Owned by the host: never deleted by the caller.
    virtual CMessage* createAsyncEvent(const char* eventName);
    virtual void onAsyncRequest(CMessage& request, CMessage& reply) = 0;
};

// Second interface of the worker: error messages for the host.
class ILKErrorMessageSource {
public:
    virtual ~ILKErrorMessageSource() {}
    // A message recorded in the host's journal (see CLKErrorMessage).
    virtual CLKErrorMessage createErrorMessage(const char* identifier, const char* text, const char* extra);
};

// The real-time worker. The host calls setCompoundData before anything else.
class ILKModuleWorker : public ILKAsyncInterface, public ILKErrorMessageSource {
public:
    ILKModuleWorker() : m_pCompoundData(nullptr) {}
    ~ILKModuleWorker() override {}

    virtual void setCompoundData(ILKCompoundData* data) { m_pCompoundData = data; }
    virtual bool tuningInitialise() = 0;
    virtual bool tuningExecute(ECompoundFunctionStatus& status) = 0;
    virtual bool tuningFinishedExecute() = 0;
    virtual bool preActiveInitialise() = 0;
    virtual bool preActiveExecute() = 0;
    virtual bool activeInitialise() = 0;
    virtual bool activeExecute() = 0;
    virtual bool activeFinalise() { return true; }
    virtual bool maintainingInitialise() = 0;
    virtual bool maintainingExecute() = 0;
    virtual bool finishQTF() = 0;

    ILKCompoundData* getCompoundData() const { return m_pCompoundData; }

protected:
    ILKCompoundData* m_pCompoundData;
};

// The compound: created by its descriptor, asked for its identity, factory
// of its data element and worker.
class ILKCompound {
public:
    ILKCompound() : m_frameworkVersion(5) {}
    virtual ~ILKCompound() {}

    virtual CLKErrorMessage createErrorMessage(const char* identifier, const char* text, const char* extra);
    virtual bool isValid() const { return true; }
    virtual int getFrameworkVersion() const { return m_frameworkVersion; }
    virtual void getFrameworkVersionID(int& major, int& minor) const {
        major = 0;
        minor = 5;
    }
    virtual const char* getFrameworkName() const { return "Quorix"; }
    virtual const char* getModuleVersion() const = 0;
    virtual void getModuleVersionID(int& major, int& minor) = 0;
    // Reads the compound's configuration file; nothing by default.
    virtual void parseConfigFile(IXmlXPathParser* /*parser*/) {}
    // The host owns what these return (the data element through its
    // reference count, the worker directly).
    virtual ILKCompoundData* createDataElement() = 0;
    virtual ILKModuleWorker* createModuleWorker() = 0;
    virtual bool processInitParams(ILKCompoundData* data, CMessage& params) = 0;

protected:
    int m_frameworkVersion;
};

class ILKModule : public ILKCompound {
public:
    ~ILKModule() override {}
};
