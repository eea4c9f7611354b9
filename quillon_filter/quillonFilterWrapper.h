/*
 * Declares the two classes a compound host needs to run the filter model: a descriptor, whose
 * createModel hands out instance proxies, and the proxy, which holds one RT_MODEL_quillonFilter
 * pointer and gives out its input and output buffers, its step calls and its tracing. The test rig
 * uses a proxy in a fixed order: the descriptor's createModel, then the proxy's createModel with a
 * host handle, then startModel, then one nextStep per cycle. The C-linkage functions at the end
 * are the module's lookup entry points and its debug helpers.
 */
#pragma once
// Host wrapper of the filter model: the model descriptor the host finds
// through the exported entry points, and the per-instance proxy that
// creates, starts, steps and traces one model instance.
#include "LKModelHosting.h"
#include "quillonFilter.h"

class quillonFilterModelDescriptor : public CLKCompoundModelDescriptor {
public:
    quillonFilterModelDescriptor();
    ~quillonFilterModelDescriptor() override;
    const char* getName() override;
    const char* getVersion() override;
    CLKCompoundModelProxy* createModel() override;
    const LKModelDescriptorRecord* getModelDescriptor() override;
    const LKPortDescription* getPortDescriptionList() override;
    const LKDataTypeDescription* getDataTypeDescription() override;
    int getNumsTasks() override;
    int getFirstTid() override;
    int getStaticInstanceCount() override;
    int decrementStaticInstanceCount() override;
    int incrementStaticInstanceCount() override;
    void setStaticLoadLib(void* handle) override;
    void* getStaticLoadLib() override;
    int getBinaryInterfaceVersion() override;
    int getExpectedSizesOfInterface(int& s1, int& s2, int& s3, int& s4, int& s5, int& s6) override;

    // Static members, so every descriptor object in the process reads and writes the same instance
    // count and library handle.
    static int s_instanceCount;
    static void* s_loadLib;
};

class quillonFilterModelInstanceProxy : public CLKCompoundModelProxy {
public:
    explicit quillonFilterModelInstanceProxy(CLKCompoundModelDescriptor* descriptor);
    ~quillonFilterModelInstanceProxy() override;
    bool isModelValid() override;
    bool createModel(void* hostHandle) override;
    void* modelGetInputBuffer() override;
    void* modelGetOutputBuffer() override;
    void* getCAPI_ModelMappingInfo() override;
    bool destroyModel() override;
    void setCurrentHelper(void* helper) override;
    bool resetModel() override;
    bool writeToFile(const char* fileName) override;
    bool startModel(void* unused) override;
    int nextStep() override;
    int nextStepTime() override;
    int nextStepSubRate(int rate) override;
    bool startTrace(int rows, int decimation) override;
    double getSamplingRate(int index) override;
    void* getCurrentHelper() override;

    int estimateOutputDataSizeForTraceOneStep();
    int reduceTraceMemToFeasible(int rows);

    // Hands out the raw pointer without passing on ownership; it stays nullptr, as its initialiser
    // gives, until the proxy stores a model.
    RT_MODEL_quillonFilter* model() const { return m_model; }
    // Points into the fixed 100-byte buffer m_name, so the text is valid only while this proxy
    // lives.
    const char* name() const { return m_name; }
    bool isTracing() const { return m_tracing; }

    // One class-wide pointer shared by all proxies, not one per instance.
    static quillonFilterModelInstanceProxy* m_dbgInstance;

private:
    // Takes a printf-style format string followed by matching variadic arguments.
    void debugText(const char* format, ...) const;

    RT_MODEL_quillonFilter* m_model = nullptr;
    const char* m_timingResult = nullptr;
    char m_name[100];
    bool m_tracing = false;
};

extern "C" {
// C linkage keeps these symbol names unmangled, so a loader can resolve them by their plain names.
extern int debugFinish_quillonFilter;
extern const LKModelDescriptorRecord quillonFilter_modelDescriptor;
extern const LKPortDescription quillonFilter_IOList[];
CLKCompoundModelDescriptor* makeModelDescriptor_quillonFilter();
const LKModelDescriptorRecord* get_quillonFilter_modelDescriptor();
int modelInUse_quillonFilter();
int myTest();
bool SimulinkStartTrace_quillonFilter(int rows, int decimation);
bool SimulinkStopTrace_quillonFilter(const char* fileName);
void CLKdumpDescriptor_quillonFilter();
int quillonFilter_dumpStaticPortDescriptionToHtmlFile(const char* fileName);
}
