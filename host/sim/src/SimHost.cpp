/*
 * Drives a compound instance through its lifecycle for tests and the host program. createCompound
 * builds the instance from a registry class or a process factory. initialise then creates the data
 * element and worker, runs init parameters and IOs, and connects the three joint arrays to
 * host-owned vectors. Each phase cycle first runs beforeCycle, which feeds the command back and
 * calls the hook, and then the worker's execute. Event and error queries read shared process-wide
 * pools, counting only entries newer than the base totals recorded by clearEvents. Calls must
 * follow createCompound, initialise, then the phases.
 */
#include "SimHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace sim {

namespace {
// Index order for m_joints and m_jointChannels: 0 measured, 1 previous command, 2 command.
// jointStorage matches these fixed names, not the configured channel names.
const char* const kJointNames[3] = {"axisQMsr", "axisQCmdT1m", "axisQCmd"};
}

// The init-parameter message gets kMessageSize bytes. The joint channels default to the joint
// names themselves.
CSimHost::CSimHost(double cycleTime)
    : m_cycleTime(cycleTime),
      m_cycles(0),
      m_pFactory(nullptr),
      m_pProcessFactory(nullptr),
      m_pCompound(nullptr),
      m_pData(nullptr),
      m_pWorker(nullptr),
      m_pParser(nullptr),
      m_debugFlags(0),
      m_tuningMode(0),
      m_initParams(kMessageSize),
      m_jointCount(0),
      m_feedback(true),
      m_hook(nullptr),
      m_hookContext(nullptr),
      m_eventBase(0),
      m_errorBase(0) {
    m_instanceName[0] = '\0';
    setJointChannels(kJointNames[0], kJointNames[1], kJointNames[2]);
}

void CSimHost::setJointChannels(const char* measured, const char* previous, const char* commanded) {
    m_jointChannels[0] = measured;
    m_jointChannels[1] = previous;
    m_jointChannels[2] = commanded;
}

// Teardown order: the worker, then the data element's reference taken in initialise, then the
// compound through the factory that made it. Loaded modules are closed last, in reverse load
// order.
CSimHost::~CSimHost() {
    if (m_pWorker != nullptr) {
        delete m_pWorker;
        m_pWorker = nullptr;
    }
    if (m_pData != nullptr) {
        m_pData->Release();
        m_pData = nullptr;
    }
    if (m_pCompound != nullptr && m_pFactory != nullptr) m_pFactory->DeleteInstance(m_pCompound);
    if (m_pCompound != nullptr && m_pProcessFactory != nullptr) m_pProcessFactory->DeleteInstance(m_pCompound);
    m_pCompound = nullptr;
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) dlclose(*it);
}

bool CSimHost::loadModule(const char* path) {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here. RTLD_LOCAL keeps
    // the module's symbols out of the global scope.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        os_logmsg(2, "CSimHost: cannot load %s: %s", path ? path : "(null)", dlerror());
        return false;
    }
    m_modules.push_back(handle);
    return true;
}

bool CSimHost::createCompound(const char* className, const char* instanceName) {
    // A host holds one compound. A second call returns false and changes nothing.
    if (m_pCompound != nullptr) return false;
    m_pFactory = CLVTDrvRegistry::find(className);
    if (m_pFactory == nullptr) {
        os_logmsg(2, "CSimHost: compound class %s not registered", className ? className : "(null)");
        return false;
    }
    // The compound keeps the name's text: it lives as long as this host.
    std::snprintf(m_instanceName, sizeof m_instanceName, "%s", instanceName ? instanceName : "");
    // The name is truncated to 63 characters by the fixed buffer, and the member string passed to
    // CreateInstance stays alive with the host.
    m_instanceNameStore = m_instanceName;
    m_pCompound = m_pFactory->CreateInstance(m_instanceNameStore);
    return m_pCompound != nullptr;
}

bool CSimHost::createCompound(CLKCompoundFactory& factory, const char* instanceName) {
    if (m_pCompound != nullptr) return false;
    m_pProcessFactory = &factory;
    std::snprintf(m_instanceName, sizeof m_instanceName, "%s", instanceName ? instanceName : "");
    m_instanceNameStore = m_instanceName;
    m_pCompound = factory.CreateInstance(m_instanceNameStore);
    return m_pCompound != nullptr;
}

void CSimHost::setDebugFlags(int flags) {
    m_debugFlags = flags;
    if (m_pData) m_pData->setDebugFlags(flags);
}

void CSimHost::setTuningMode(int mode) {
    m_tuningMode = mode;
    if (m_pData) m_pData->setTuningMode(mode);
}

bool CSimHost::initialise() {
    // This refuses to run before a compound exists or a second time, because the data element then
    // already exists.
    if (m_pCompound == nullptr || m_pData != nullptr) return false;
    // The result of parseConfigFile is ignored, and the call is made even with a null parser.
    m_pCompound->parseConfigFile(m_pParser);
    m_pData = m_pCompound->createDataElement();
    if (m_pData == nullptr) return false;
    // The host holds its own reference, which the destructor releases.
    m_pData->AddRef();
    m_pData->setDFEManager(&m_dfe);
    m_pData->setDebugFlags(m_debugFlags);
    m_pData->setTuningMode(m_tuningMode);
    m_pWorker = m_pCompound->createModuleWorker();
    // On a failure from here on, the objects already created are kept and freed by the destructor.
    // A retry returns false because m_pData is set.
    if (m_pWorker == nullptr) return false;
    m_pWorker->setCompoundData(m_pData);
    if (!m_pCompound->processInitParams(m_pData, m_initParams)) return false;
    if (!m_pData->initIOs()) return false;

    // Joint arrays: host storage, sized after the registered channels.
    m_jointCount = 0;
    for (const std::string& name : m_jointChannels) {
        CLKPrimitiveDatatype* c = m_dfe.channel(name.c_str());
        if (c != nullptr) {
            // jointCount is the largest channel size in doubles. For example, channels of 48, 48
            // and 56 bytes give 7, and all three vectors get 7 zeros.
            const int n = c->getSize() / static_cast<int>(sizeof(double));
            if (n > m_jointCount) m_jointCount = n;
        }
    }
    for (int k = 0; k < 3; ++k) {
        m_joints[k].assign(static_cast<std::size_t>(m_jointCount), 0.0);
        // Only registered channels are connected. An absent channel leaves its vector unconnected,
        // but it is still used for feedback.
        if (m_dfe.channel(m_jointChannels[k].c_str()) != nullptr && m_jointCount > 0)
            m_dfe.connect(m_jointChannels[k].c_str(), m_joints[k].data());
    }
    // Events and errors raised during initialisation are excluded from later queries.
    clearEvents();
    return true;
}

bool CSimHost::joint(const char* name, int& index) const {
    for (int k = 0; k < 3; ++k)
        if (name != nullptr && std::strcmp(name, kJointNames[k]) == 0) {
            index = k;
            return true;
        }
    return false;
}

double* CSimHost::jointStorage(const char* name) {
    int k = 0;
    if (!joint(name, k) || m_joints[k].empty()) return nullptr;
    return m_joints[k].data();
}

// q must hold at least jointCount values.
void CSimHost::setJoints(const double* q) {
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < m_jointCount; ++i) m_joints[k][static_cast<std::size_t>(i)] = q[i];
}

// The command is copied into the measured and previous arrays before the hook runs, so the hook
// can override them. The counter increments before the worker executes, so time() already includes
// the cycle in progress.
void CSimHost::beforeCycle() {
    if (m_feedback && m_jointCount > 0) {
        const double* cmd = m_joints[2].data();
        for (int i = 0; i < m_jointCount; ++i) {
            m_joints[0][static_cast<std::size_t>(i)] = cmd[i];
            m_joints[1][static_cast<std::size_t>(i)] = cmd[i];
        }
    }
    if (m_hook) m_hook(*this, m_hookContext);
    ++m_cycles;
}

bool CSimHost::tuningInitialise() { return m_pWorker && m_pWorker->tuningInitialise(); }

bool CSimHost::tuningCycle(ECompoundFunctionStatus& status) {
    if (!m_pWorker) return false;
    beforeCycle();
    return m_pWorker->tuningExecute(status);
}

// It returns the number of cycles including the finishing one: finishing on the third cycle
// returns 3. A failed initialise, a failed cycle or reaching maxCycles gives -1.
int CSimHost::runTuning(int maxCycles) {
    if (!tuningInitialise()) return -1;
    for (int k = 1; k <= maxCycles; ++k) {
        // status is reset to Continue each cycle, so only the worker can report Finished.
        ECompoundFunctionStatus status = eCFS_Continue;
        if (!tuningCycle(status)) return -1;
        if (status == eCFS_Finished) return k;
    }
    return -1;
}

bool CSimHost::preActiveInitialise() { return m_pWorker && m_pWorker->preActiveInitialise(); }

bool CSimHost::preActiveCycle() {
    if (!m_pWorker) return false;
    beforeCycle();
    return m_pWorker->preActiveExecute();
}

bool CSimHost::runPreActive(int cycles) {
    for (int k = 0; k < cycles; ++k)
        if (!preActiveCycle()) return false;
    return true;
}

bool CSimHost::activeInitialise() { return m_pWorker && m_pWorker->activeInitialise(); }

bool CSimHost::activeCycle() {
    if (!m_pWorker) return false;
    beforeCycle();
    return m_pWorker->activeExecute();
}

bool CSimHost::runActive(int cycles) {
    for (int k = 0; k < cycles; ++k)
        if (!activeCycle()) return false;
    return true;
}

bool CSimHost::activeFinalise() { return m_pWorker && m_pWorker->activeFinalise(); }

bool CSimHost::maintainingInitialise() { return m_pWorker && m_pWorker->maintainingInitialise(); }

bool CSimHost::maintainingCycle() {
    if (!m_pWorker) return false;
    beforeCycle();
    return m_pWorker->maintainingExecute();
}

bool CSimHost::runMaintaining(int cycles) {
    for (int k = 0; k < cycles; ++k)
        if (!maintainingCycle()) return false;
    return true;
}

bool CSimHost::finish() { return m_pWorker && m_pWorker->finishQTF(); }

// runTuning is called with its default limit of 10000 cycles. Any failing step stops startUp and
// returns false.
bool CSimHost::startUp(int preActiveCycles) {
    if (runTuning() < 0) return false;
    if (!preActiveInitialise() || !runPreActive(preActiveCycles)) return false;
    return activeInitialise();
}

void CSimHost::request(CMessage& request, CMessage& reply) {
    // The reply is cleared even when no worker exists.
    reply.clear();
    if (m_pWorker) m_pWorker->onAsyncRequest(request, reply);
}

void CSimHost::clearEvents() {
    // The current totals of both pools become the base. Later queries skip everything raised
    // earlier.
    m_eventBase = CLKAsyncEventPool::total();
    m_errorBase = CLKErrorJournal::total();
}

std::size_t CSimHost::eventCount() const {
    std::size_t n = 0;
    while (event(n) != nullptr) ++n;
    return n;
}

CMessage* CSimHost::event(std::size_t i) const {
    // Events raised since clearEvents() that are still in the pool.
    const std::size_t total = CLKAsyncEventPool::total();
    const std::size_t kept = CLKAsyncEventPool::size();
    // The pool keeps the last kept entries of total, so absolute index abs is at pool position abs
    // - first. For example, total 10 and kept 4 give first 6; with base 3 the scan starts at 6,
    // because events 3 to 5 are gone.
    const std::size_t first = total - kept;  // absolute index of event(0) of the pool
    // static_cast yields the address of the worker's ILKAsyncInterface subobject. This can differ
    // from m_pWorker and is the form the pool's source is compared in.
    const void* me = static_cast<const ILKAsyncInterface*>(m_pWorker);
    std::size_t seen = 0;
    for (std::size_t abs = m_eventBase > first ? m_eventBase : first; abs < total; ++abs) {
        const std::size_t j = abs - first;
        if (CLKAsyncEventPool::source(j) != me) continue;
        if (seen == i) return CLKAsyncEventPool::event(j);
        ++seen;
    }
    return nullptr;
}

std::size_t CSimHost::countEvents(const char* eventName) const {
    std::size_t n = 0;
    char name[64];
    for (std::size_t i = 0;; ++i) {
        CMessage* e = event(i);
        if (e == nullptr) break;
        // Events whose name cannot be read into 64 bytes are not counted.
        if (e->readRequestName(name, sizeof name) == CMessage::FMT_OK && std::strcmp(name, eventName) == 0) ++n;
    }
    return n;
}

std::size_t CSimHost::errorMessageCount() const {
    std::size_t n = 0;
    while (errorMessage(n).isValid()) ++n;
    return n;
}

CLKErrorMessage CSimHost::errorMessage(std::size_t i) const {
    const std::size_t total = CLKErrorJournal::total();
    const std::size_t kept = CLKErrorJournal::size();
    const std::size_t first = total - kept;
    std::size_t seen = 0;
    // This uses the same window as event(): it starts from the later of m_errorBase and the oldest
    // message still kept.
    for (std::size_t abs = m_errorBase > first ? m_errorBase : first; abs < total; ++abs) {
        CLKErrorMessage m = CLKErrorJournal::message(abs - first);
        if (seen == i) return m;
        ++seen;
    }
    return CLKErrorMessage();
}

std::size_t CSimHost::countErrorMessages(const char* identifier) const {
    std::size_t n = 0;
    for (std::size_t i = 0;; ++i) {
        CLKErrorMessage m = errorMessage(i);
        if (!m.isValid()) break;
        // Identifiers must match exactly.
        if (std::strcmp(m.getIdentifier(), identifier) == 0) ++n;
    }
    return n;
}

}  // namespace sim
