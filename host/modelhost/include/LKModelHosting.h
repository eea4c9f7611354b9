#pragma once
// Model hosting as the controller's host framework offers it to generated
// models: the descriptor and proxy base classes, the registration and message
// functions a model calls with its host handle, and the records the host reads.
#include <cstdint>

// One entry of a model's port table, ending with an all-zero entry.
struct LKPortDescription {
    const char* name;
    int32_t kind;         // 1 input, 2 output, 10 event parameter
    int32_t rows;
    int32_t cols;
    int32_t dataType;     // 0 double, 6 int32
    int32_t offset;       // byte offset in the input or output buffer
    int32_t rows2;
    int32_t cols2;
    const char* description;
    int32_t reserved;
};

struct LKDataTypeDescription {
    int32_t words[8];
};

// The record a model exports to describe itself.
struct LKModelDescriptorRecord {
    const char* name;
    const char* kind;
    const char* version;
    const LKPortDescription* ports;
    const LKDataTypeDescription* dataTypes;
};

enum { LK_PORT_INPUT = 1, LK_PORT_OUTPUT = 2, LK_PORT_EVENT_PARAMETER = 10 };
enum { LK_TYPE_DOUBLE = 0, LK_TYPE_INT32 = 6 };

class CLKCompoundModelProxy;

class CLKCompoundModelDescriptor {
public:
    CLKCompoundModelDescriptor();
    virtual ~CLKCompoundModelDescriptor();
    virtual const char* getName() = 0;
    virtual const char* getVersion() = 0;
    virtual CLKCompoundModelProxy* createModel() = 0;
    virtual const LKModelDescriptorRecord* getModelDescriptor() = 0;
    virtual const LKPortDescription* getPortDescriptionList() = 0;
    virtual const LKDataTypeDescription* getDataTypeDescription() = 0;
    virtual int getNumsTasks() = 0;
    virtual int getFirstTid() = 0;
    virtual int getStaticInstanceCount() = 0;
    virtual int decrementStaticInstanceCount() = 0;
    virtual int incrementStaticInstanceCount() = 0;
    virtual void setStaticLoadLib(void* handle) = 0;
    virtual void* getStaticLoadLib() = 0;
    virtual int getBinaryInterfaceVersion() = 0;
    virtual int getExpectedSizesOfInterface(int& s1, int& s2, int& s3, int& s4, int& s5, int& s6) = 0;

    // Reads the port table once the derived descriptor exists.
    void initializeDescriptors();
    int inputCount() const { return m_inputs; }
    int outputCount() const { return m_outputs; }
    int eventParameterCount() const { return m_events; }

private:
    int m_inputs = 0;
    int m_outputs = 0;
    int m_events = 0;
};

class CLKCompoundModelProxy {
public:
    explicit CLKCompoundModelProxy(CLKCompoundModelDescriptor* descriptor);
    virtual ~CLKCompoundModelProxy();
    virtual bool isModelValid() = 0;
    virtual bool createModel(void* hostHandle) = 0;
    virtual void* modelGetInputBuffer() = 0;
    virtual void* modelGetOutputBuffer() = 0;
    virtual void* getCAPI_ModelMappingInfo() = 0;
    virtual bool destroyModel() = 0;
    virtual void setCurrentHelper(void* helper) = 0;
    virtual bool resetModel() = 0;
    virtual bool writeToFile(const char* fileName) = 0;
    virtual bool startModel(void* unused) = 0;
    virtual int nextStep() = 0;
    virtual int nextStepTime() = 0;
    virtual int nextStepSubRate(int rate) = 0;
    virtual bool startTrace(int rows, int decimation) = 0;
    virtual double getSamplingRate(int index) = 0;
    virtual void* getCurrentHelper() = 0;

    void setDebugFlags(unsigned flags) { m_debugFlags = flags; }
    unsigned debugFlags() const { return m_debugFlags; }
    CLKCompoundModelDescriptor* descriptor() const { return m_pDescriptor; }

protected:
    CLKCompoundModelDescriptor* m_pDescriptor;
    unsigned m_debugFlags = 0;  // 2: debug texts, 16: event markers
};

enum { LK_DEBUG_TEXTS = 2, LK_DEBUG_MARKERS = 16 };

typedef int (*LKAsyncEventCallback)(void* model);

extern "C" {
int LKModuleRegisterParameter(void* host, const char* name, int count, int type, void* address);
int LKModuleRegisterMSGEmit(void* host, const char* text, int number, int kind, const char* blockPath,
                            const char* description);
int LKModuleRegisterAsyncEvent(void* host, LKAsyncEventCallback callback, const char* eventName,
                               const char* blockPath, const char* text, void* model);
// Checks lower <= value <= upper for count values; result receives the values
// to use; on a violation sets *violation and emits the registered message
// with the attached data.
void LKModuleDoMSGEmit(void* host, int emitterId, const double* lower, const double* values,
                       const double* upper, int count, const double* attached, int attachedCount,
                       double* result, int32_t* violation, int32_t* secondFlag);
int CLKModule_dumpStaticPortDescriptionToHtmlFile(const char* fileName,
                                                  CLKCompoundModelDescriptor* descriptor, int flags);
}
