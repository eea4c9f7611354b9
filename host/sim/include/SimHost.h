#pragma once
// CSimHost: a simulated controller host for tests and the host program. It
// finds a compound class (host registry, optionally after loading a module
// with dlopen, or a process build's own descriptor), creates the instance, its data element and worker, sends the
// init parameters, registers and binds the channels, and drives the phases
// cycle by cycle: tuning until the module reports it finished, pre-active,
// active, maintaining, finish. Between cycles it feeds the commanded joints
// ("axisQCmd") back as the next cycle's "axisQCmdT1m" and "axisQMsr" (or a
// test supplies them), delivers asynchronous requests with their reply and
// collects the events and error messages the worker raised.
//
// Everything the cycles need is prepared in initialise(): a cycle of the
// host allocates nothing (events come from the host's prebuilt pool).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LKCompoundFactory.h"
#include "LKHost.h"

namespace sim {

class CSimHost {
public:
    // Called before every cycle (tuning, pre-active, active, maintaining),
    // after the joint feedback; may change inputs.
    typedef void (*CycleHook)(CSimHost& host, void* context);

    // Capacity of the init-parameter message, in bytes; hosts size their
    // requests the same.
    static constexpr int kMessageSize = 8192;

    explicit CSimHost(double cycleTime = 0.001);
    // Releases worker, data element and compound, then unloads modules.
    ~CSimHost();
    CSimHost(const CSimHost&) = delete;
    CSimHost& operator=(const CSimHost&) = delete;

    // ---- creation ----
    // Loads a module (its static construction registers its compound class).
    bool loadModule(const char* path);
    // Creates an instance of a registered class; the name is kept alive here.
    bool createCompound(const char* className, const char* instanceName);
    // Creates an instance through a process build's descriptor; the host
    // gives it back through the same descriptor.
    bool createCompound(CLKCompoundFactory& factory, const char* instanceName);
    // Parser handed to parseConfigFile (null: the call is still made).
    void setConfigParser(IXmlXPathParser* parser) { m_pParser = parser; }
    // Host debug-flags word and tuning mode of the data element (set in
    // initialise(); also applied at once when the element exists).
    void setDebugFlags(int flags);
    void setTuningMode(int mode);
    // The init-parameter message sent by initialise().
    CMessage& initParams() { return m_initParams; }
    // parseConfigFile, createDataElement, createModuleWorker,
    // setCompoundData, processInitParams, initIOs; then the joint arrays
    // "axisQMsr", "axisQCmdT1m", "axisQCmd" are connected to storage of the
    // host (feedback). False at the first failing step.
    bool initialise();

    // ---- channels ----
    CLKDFEManager& dfe() { return m_dfe; }
    bool connect(const char* name, void* storage) { return m_dfe.connect(name, storage); }
    bool bindLocal(const char* name) { return m_dfe.bindLocal(name); }
    bool unbind(const char* name) { return m_dfe.unbind(name); }
    bool setWriteProtection(const char* name, bool on) { return m_dfe.setWriteProtection(name, on); }
    // The channels that carry the host's three joint arrays (measured,
    // commanded in the previous cycle, commanded), connected by initialise();
    // "axisQMsr", "axisQCmdT1m" and "axisQCmd" unless set before it. The
    // arrays keep those three names below whatever channels carry them.
    void setJointChannels(const char* measured, const char* previous, const char* commanded);
    // Host storage of a joint array ("axisQMsr", "axisQCmdT1m", "axisQCmd"),
    // null for other names; jointCount() values each.
    double* jointStorage(const char* name);
    int jointCount() const { return m_jointCount; }
    // Feedback of "axisQCmd" into "axisQCmdT1m" and "axisQMsr" before each
    // cycle (on by default). Off: the test writes jointStorage itself.
    void setFeedback(bool on) { m_feedback = on; }
    // Writes q into the host storage of "axisQCmdT1m", "axisQMsr" and "axisQCmd".
    void setJoints(const double* q);
    void setCycleHook(CycleHook hook, void* context) {
        m_hook = hook;
        m_hookContext = context;
    }

    // ---- phases (each returns the worker's result) ----
    bool tuningInitialise();
    bool tuningCycle(ECompoundFunctionStatus& status);
    // tuningInitialise, then tuning cycles until the module reports finished;
    // the number of cycles, or -1 on a failure or after maxCycles.
    int runTuning(int maxCycles = 10000);
    bool preActiveInitialise();
    bool preActiveCycle();
    bool runPreActive(int cycles);
    bool activeInitialise();
    bool activeCycle();
    // cycles active cycles; false at the first failing one.
    bool runActive(int cycles);
    bool activeFinalise();
    bool maintainingInitialise();
    bool maintainingCycle();
    bool runMaintaining(int cycles);
    bool finish();
    // runTuning, preActiveInitialise and preActiveCycles cycles, activeInitialise.
    bool startUp(int preActiveCycles = 1);

    // ---- requests ----
    // Clears the reply and hands the request to the worker's onAsyncRequest.
    void request(CMessage& request, CMessage& reply);

    // ---- events and error messages raised by this host's worker ----
    void clearEvents();
    std::size_t eventCount() const;
    // i-th event of this worker (oldest first) in the host pool, or null.
    CMessage* event(std::size_t i) const;
    std::size_t countEvents(const char* eventName) const;
    std::size_t errorMessageCount() const;
    CLKErrorMessage errorMessage(std::size_t i) const;
    std::size_t countErrorMessages(const char* identifier) const;

    // ---- state ----
    double cycleTime() const { return m_cycleTime; }
    void setCycleTime(double t) { m_cycleTime = t; }
    // Cycles driven so far and the simulated time they span.
    int64_t cycles() const { return m_cycles; }
    double time() const { return static_cast<double>(m_cycles) * m_cycleTime; }
    ILKCompound* compound() const { return m_pCompound; }
    ILKCompoundData* data() const { return m_pData; }
    ILKModuleWorker* worker() const { return m_pWorker; }
    template <class T>
    T* dataAs() const {
        return dynamic_cast<T*>(m_pData);
    }

private:
    void beforeCycle();
    bool joint(const char* name, int& index) const;

    double m_cycleTime;
    int64_t m_cycles;
    std::vector<void*> m_modules;
    CLVTDrvFactory* m_pFactory;
    CLKCompoundFactory* m_pProcessFactory;
    ILKCompound* m_pCompound;
    ILKCompoundData* m_pData;
    ILKModuleWorker* m_pWorker;
    IXmlXPathParser* m_pParser;
    int m_debugFlags;
    int m_tuningMode;
    char m_instanceName[64];
    std::string m_instanceNameStore;
    CMessage m_initParams;
    CLKDFEManager m_dfe;
    int m_jointCount;
    std::vector<double> m_joints[3];  // axisQMsr, axisQCmdT1m, axisQCmd
    std::string m_jointChannels[3];   // the channels connected to them
    bool m_feedback;
    CycleHook m_hook;
    void* m_hookContext;
    std::size_t m_eventBase;
    std::size_t m_errorBase;
};

}  // namespace sim
