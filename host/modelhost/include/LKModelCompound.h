#pragma once
// A generated model hosted as a compound. The host binds a loaded model
// module's entry points by the model's name, and CLKModelCompoundFactory
// creates compounds around the model's descriptor: the data element creates
// and starts one model instance through a proxy, takes the model's tunable
// parameters (and start values of its event parameters) as init parameters,
// registers one channel per input and output port, and steps the model once
// per cycle in every phase (inputs copied in before the step, outputs out
// after it). A request named after an event the model registered sets the
// event's parameters and raises the event. Messages that the model's checks
// emit become events of the worker; the model's stop or error is reported
// once as an error message. A trace (debug flag bit 0) is started at set-up
// and written when the instance finishes, at the latest when it is destroyed.
#include <memory>
#include <string>
#include <vector>

#include "LKCompoundFactory.h"
#include "LKModelHost.h"
#include "LKModelHosting.h"
#include "LKPrimitiveDatatypes.h"
#include "Logging.h"

// The C entry points of a model module, bound by name ("<entry>_<model>").
struct SLKModelEntryPoints {
    CLKCompoundModelDescriptor* (*makeDescriptor)() = nullptr;
    bool (*startTrace)(int rows, int decimation) = nullptr;  // may be absent
    bool (*stopTrace)(const char* fileName) = nullptr;       // may be absent

    // Binds the entry points of model in a loaded module (a dlopen handle);
    // false when the module exports no makeModelDescriptor_<model>.
    bool bind(void* module, const std::string& model);
};

class CLKModelCompoundData : public ILKCompoundData {
public:
    CLKModelCompoundData(CLKCompoundModelDescriptor* descriptor, const SLKModelEntryPoints& entries,
                         const char* instanceName);
    ~CLKModelCompoundData() override;

    // Creates and starts the model; the parameters set tunable parameters
    // ("SAMPLERATE" must be the model's step) and event parameters' start
    // values. False, with the reason logged, on anything the model cannot take.
    bool processInitParams(CMessage& params) override;
    bool initIOs() override;
    void handleAsyncRequest(CMessage& request, CMessage& reply) override;
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus& status) override {
        status = eCFS_Finished;
        return true;
    }
    bool tuningFinishedExecute() override { return true; }
    bool preActiveInitialise() override { return true; }
    bool preActiveExecute() override { return true; }
    bool activeInitialise() override { return true; }
    bool activeExecute() override { return true; }
    bool maintainingInitialise() override { return true; }
    bool maintainingExecute() override { return true; }
    // Writes the trace, when one is being recorded.
    bool finishQTF() override;

    enum EStep { STEP_RAN, STEP_STOPPED, STEP_FAILED };
    // One model step: inputs in, nextStep, outputs out. STEP_STOPPED and
    // STEP_FAILED are returned once, on the cycle the model stopped or
    // failed; later cycles do not step it and return STEP_RAN.
    EStep step();
    const LKModelHost& modelHost() const { return m_modelHost; }
    const char* modelName() const;
    long long steps() const { return m_steps; }

private:
    struct SPort {
        const LKPortDescription* port;
        std::unique_ptr<CLKPrimitiveDatatype> channel;
        int bytes;
    };
    bool setInitParam(CMessage::CMessageParamHeader& p, const char* name);
    bool fail(const char* format, ...);
    void writeTrace();

    CLKCompoundModelDescriptor* m_pDescriptor;
    SLKModelEntryPoints m_entries;
    ILogger* m_pLogger;  // the instance's
    LKModelHost m_modelHost;
    CLKCompoundModelProxy* m_pProxy;
    std::vector<SPort> m_inputs;
    std::vector<SPort> m_outputs;
    bool m_halted;    // stopped or failed: no more steps
    bool m_tracing;
    long long m_steps;
};

class CLKModelWorker : public ILKModuleWorker {
public:
    void onAsyncRequest(CMessage& request, CMessage& reply) override;
    bool tuningInitialise() override { return true; }
    bool tuningExecute(ECompoundFunctionStatus& status) override;
    bool tuningFinishedExecute() override { return true; }
    bool preActiveInitialise() override { return true; }
    bool preActiveExecute() override { return cycle(); }
    bool activeInitialise() override { return true; }
    bool activeExecute() override { return cycle(); }
    bool maintainingInitialise() override { return true; }
    bool maintainingExecute() override { return cycle(); }
    bool finishQTF() override;

private:
    CLKModelCompoundData* data() const { return static_cast<CLKModelCompoundData*>(m_pCompoundData); }
    // Steps the model and raises what it emitted; false when it failed.
    bool cycle();
    std::size_t m_messagesSeen = 0;
};

class CLKModelCompound : public ILKModule {
public:
    CLKModelCompound(const char* instanceName, CLKCompoundModelDescriptor* descriptor,
                     const SLKModelEntryPoints& entries)
        : m_instanceName(instanceName), m_pDescriptor(descriptor), m_entries(entries) {}
    const char* getModuleVersion() const override { return m_pDescriptor->getVersion(); }
    void getModuleVersionID(int& major, int& minor) override {
        major = m_pDescriptor->getBinaryInterfaceVersion();
        minor = 0;
    }
    ILKCompoundData* createDataElement() override;
    ILKModuleWorker* createModuleWorker() override;
    bool processInitParams(ILKCompoundData* data, CMessage& params) override {
        return data->processInitParams(params);
    }

private:
    const char* m_instanceName;
    CLKCompoundModelDescriptor* m_pDescriptor;
    SLKModelEntryPoints m_entries;
};

// Creates model compounds of one model; owns the model's descriptor.
class CLKModelCompoundFactory : public CLKCompoundFactory {
public:
    // className: the model's name; entries bound to a module that stays loaded.
    CLKModelCompoundFactory(const std::string& className, const SLKModelEntryPoints& entries);
    ~CLKModelCompoundFactory() override;
    ILKCompound* CreateInstance(const std::string& instanceName) override;
    int DeleteInstance(ILKCompound* compound) override;
    CLKCompoundModelDescriptor* descriptor() const { return m_pDescriptor; }

private:
    SLKModelEntryPoints m_entries;
    CLKCompoundModelDescriptor* m_pDescriptor;
};
