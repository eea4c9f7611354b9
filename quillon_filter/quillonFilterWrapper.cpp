/*
 * Connects the model to a host's compound-model interface. A descriptor object reports the name,
 * version, port table and interface record sizes, and creates instance proxies. Each proxy owns
 * one model object and drives its creation, start, stepping and teardown. It can also record the
 * output ports through the logging library and write them to a MAT file. The latest proxy made by
 * the descriptor is kept in a static pointer, so the C trace entry points act on that proxy alone.
 * The host must call createModel before startModel, and startModel before nextStep; nextStepTime
 * moves model time on separately.
 */
#include "quillonFilterWrapper.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "OsServices.h"
#include "VxWorksServices.h"
#include "rt_logging.h"
#include "rt_nonfinite.h"
#include "rt_sim.h"

namespace {

const char kModelName[] = "quillonFilter";
const char kModelKind[] = "MODULE";
const char kModelVersion[] = "quillonFilter 1.4 (fixed-step discrete, 0.001 s)";
// The counter fills four digits with leading zeros, so trace 3 becomes
// log/MatData/TracequillonFilter_0003, and makeParentFolders later creates log and log/MatData.
const char kTraceNameFormat[] = "log/MatData/TracequillonFilter_%04d";

const LKDataTypeDescription kDataTypeDescription = {};

// Incremented before each use, so the first generated name ends in 0001.
int g_traceFileCounter = 0;

// Creates the folders above a file path; false when one cannot be made.
bool makeParentFolders(const char* path) {
    std::string p(path);
    // Starting at 1 skips a leading slash, so an absolute path never tries to create an empty
    // folder name. Each prefix before a slash is created in turn, and the last part is the file,
    // so it is never made a folder. For log/MatData/x.mat this creates log, then log/MatData.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        const std::string dir = p.substr(0, i);
        // EEXIST is accepted, so folders that already exist count as success; any other mkdir
        // failure stops at the first level that fails.
        if (mkdir(dir.c_str(), 0775) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

extern "C" {

// nextStep returns 0 once this reaches 1 or more; startModel and resetModel set it back to 0.
int debugFinish_quillonFilter = 0;

// The sixth value of each input and output entry equals the byte offset checked by the header's
// static_asserts (e.g. 60 for OperationMode, 348 for IpoStopped), so the two must change together.
// Inputs carry 1 in the second value, outputs 2 and event parameters 10. The entry with a null
// name ends the list, and the port walk stops there.
const LKPortDescription quillonFilter_IOList[] = {
    {"QTFisTuning", 1, 1, 1, 6, 0, 1, 1, "X <Root>/QTFisTuning", 0},
    {"axisQCur", 1, 7, 1, 0, 4, 7, 1, "X <Root>/axisQCur", 0},
    {"OperationMode", 1, 1, 1, 6, 60, 1, 1, "X <Root>/OperationMode", 0},
    {"axisQMsr", 1, 7, 1, 0, 64, 7, 1, "X <Root>/axisQMsr", 0},
    {"StopMotionRequest", 1, 1, 1, 6, 120, 1, 1, "X <Root>/StopMotionRequest", 0},
    {"DBG_axisQTgt", 2, 7, 1, 0, 0, 7, 1, "quillonFilter/DBG_axisQTgt", 0},
    {"DBG_axisQmd", 2, 7, 1, 0, 56, 7, 1, "quillonFilter/DBG_axisQmd", 0},
    {"outCounterSetParameter", 2, 1, 1, 0, 112, 1, 1, "quillonFilter/outCounterSetParameter", 0},
    {"remainingTime", 2, 1, 1, 0, 120, 1, 1, "quillonFilter/remainingTime", 0},
    {"otgState", 2, 1, 1, 6, 128, 1, 1, "quillonFilter/otgState", 0},
    {"DBG_Parameter", 2, 12, 1, 0, 132, 12, 1, "quillonFilter/DBG_Parameter", 0},
    {"DBG_axisQCur", 2, 7, 1, 0, 228, 7, 1, "quillonFilter/DBG_axisQCur", 0},
    {"axisQCmdBessel", 2, 7, 1, 0, 284, 7, 1, "quillonFilter/axisQCmdBessel", 0},
    {"OverrideCur", 2, 1, 1, 0, 340, 1, 1, "quillonFilter/OverrideCur", 0},
    {"IpoStopped", 2, 1, 1, 6, 348, 1, 1, "Verzoegerte Weitergabe Eingangs \\\"SafetyStopState\\\"", 0},
    {"DBG_overrideIn", 2, 1, 1, 0, 352, 1, 1, "quillonFilter/DBG_overrideIn", 0},
    {"isT1", 2, 1, 1, 0, 360, 1, 1, "quillonFilter/isT1", 0},
    {"QTFtuningFinished", 2, 1, 1, 6, 368, 1, 1, "quillonFilter/QTFtuningFinished", 0},
    {"DBG_axisQMsr", 2, 7, 1, 0, 372, 7, 1, "quillonFilter/DBG_axisQMsr", 0},
    {"axisQCmd", 10, 7, 1, 0, 0, 7, 1,
     "quillonFilter/Ereignisgesteuerte Sollpositionen der Achsen - set by the \"SetParameter\" event, radians", 0},
    {"OverrideCmd", 10, 1, 1, 0, 0, 1, 1,
     "quillonFilter/Programm-Override - set by the \"SetParameter\" event, 0 to 1", 0},
    {"FilterNo", 10, 1, 1, 0, 0, 1, 1,
     "quillonFilter/QTFParameter - set by the \"SetParameter\" event, output filter set 0 to 5", 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
};

// Field order matters: getPortDescriptionList reads ports and getDataTypeDescription reads
// dataTypes from this record.
const LKModelDescriptorRecord quillonFilter_modelDescriptor = {
    kModelName, kModelKind, kModelVersion, quillonFilter_IOList, &kDataTypeDescription,
};

}  // extern "C"

// ---------------------------------------------------------------- descriptor

int quillonFilterModelDescriptor::s_instanceCount = 0;
void* quillonFilterModelDescriptor::s_loadLib = nullptr;

quillonFilterModelDescriptor::quillonFilterModelDescriptor() { initializeDescriptors(); }
quillonFilterModelDescriptor::~quillonFilterModelDescriptor() = default;
const char* quillonFilterModelDescriptor::getName() { return kModelName; }
const char* quillonFilterModelDescriptor::getVersion() { return kModelVersion; }

// The caller owns the new proxy; storing it in m_dbgInstance replaces any earlier proxy, so the
// trace entry points then act on this one.
CLKCompoundModelProxy* quillonFilterModelDescriptor::createModel() {
    auto* proxy = new quillonFilterModelInstanceProxy(this);
    quillonFilterModelInstanceProxy::m_dbgInstance = proxy;
    return proxy;
}

const LKModelDescriptorRecord* quillonFilterModelDescriptor::getModelDescriptor() {
    return get_quillonFilter_modelDescriptor();
}
const LKPortDescription* quillonFilterModelDescriptor::getPortDescriptionList() {
    const LKModelDescriptorRecord* r = getModelDescriptor();
    return r ? r->ports : nullptr;
}
const LKDataTypeDescription* quillonFilterModelDescriptor::getDataTypeDescription() {
    const LKModelDescriptorRecord* r = getModelDescriptor();
    return r ? r->dataTypes : nullptr;
}
int quillonFilterModelDescriptor::getNumsTasks() { return 0; }
int quillonFilterModelDescriptor::getFirstTid() { return 0; }
int quillonFilterModelDescriptor::getStaticInstanceCount() { return s_instanceCount; }
int quillonFilterModelDescriptor::decrementStaticInstanceCount() { return --s_instanceCount; }
int quillonFilterModelDescriptor::incrementStaticInstanceCount() { return ++s_instanceCount; }
void quillonFilterModelDescriptor::setStaticLoadLib(void* handle) { s_loadLib = handle; }
void* quillonFilterModelDescriptor::getStaticLoadLib() { return s_loadLib; }
int quillonFilterModelDescriptor::getBinaryInterfaceVersion() { return 8; }

int quillonFilterModelDescriptor::getExpectedSizesOfInterface(int& s1, int& s2, int& s3, int& s4, int& s5, int& s6) {
    // The records hold pointers, so their sizes are this build's own; with
    // 4-byte pointers they are 8, 20 and 40 bytes.
    s1 = static_cast<int>(sizeof(quillonFilterModelDescriptor));
    s2 = 12;
    s3 = static_cast<int>(sizeof(LKModelDescriptorRecord));
    s4 = static_cast<int>(sizeof(LKPortDescription));
    s5 = static_cast<int>(sizeof(LKDataTypeDescription));
    s6 = 32;
    // Returns the same value as getBinaryInterfaceVersion.
    return 8;
}

// ---------------------------------------------------------------- proxy

quillonFilterModelInstanceProxy* quillonFilterModelInstanceProxy::m_dbgInstance = nullptr;

quillonFilterModelInstanceProxy::quillonFilterModelInstanceProxy(CLKCompoundModelDescriptor* descriptor)
    : CLKCompoundModelProxy(descriptor) {
    // "_quillonFilter" later becomes the variable name modifier for trace logging in startTrace.
    os_snprintf(m_name, sizeof m_name, "_%s", kModelName);
}

// Tears the model down if the host has not done so, then clears the static pointer so the trace
// entry points find no proxy.
quillonFilterModelInstanceProxy::~quillonFilterModelInstanceProxy() {
    if (m_model) destroyModel();
    m_dbgInstance = nullptr;
}

void quillonFilterModelInstanceProxy::debugText(const char* format, ...) const {
    // Text is built only when LK_DEBUG_TEXTS is set; vsnprintf cuts longer output to 511
    // characters.
    if (!(m_debugFlags & LK_DEBUG_TEXTS)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    os_logmsg(6, "%s", text);
}

bool quillonFilterModelInstanceProxy::isModelValid() { return m_model != nullptr; }

bool quillonFilterModelInstanceProxy::createModel(void* hostHandle) {
    // Non-finite constants are set up before the model is built, so construction can use them.
    rt_InitInfAndNaN(sizeof(double));
    m_model = quillonFilter();
    if (!m_model) {
        std::fprintf(stderr, "Memory allocation error during model registration");
        std::fflush(stderr);
        return false;
    }
    m_model->hostHandle = hostHandle;
    // A model that reports an error during construction is terminated and dropped, and
    // isModelValid then returns false.
    if (m_model->errorStatus) {
        std::fprintf(stderr, "Error during model registration: %s\n", m_model->errorStatus);
        MdlTerminate(m_model);
        m_model = nullptr;
        std::fflush(stderr);
        return false;
    }
    QFTiming* tm = m_model->timing;
    tm->tFinal = -1.0;
    // Sizes must come before sample times, and both must come before the timing engine, which
    // reads numSampTimes and the sample and offset arrays they fill.
    m_model->mdlInitializeSizes(m_model);
    m_model->mdlInitializeSampleTimes(m_model);
    m_timingResult = rt_SimInitTimingEngine(m_model->sizes.numSampTimes, QF_STEP_SIZE, tm->sampleTimes,
                                            tm->offsetTimes, tm->sampleHits, tm->sampleTimeTaskIDs, tm->tStart,
                                            &tm->timingData, &tm->taskTimePtrs);
    // The engine returns null on success and an error text otherwise.
    if (m_timingResult) {
        std::fprintf(stderr, "Failed to initialize sample time engine: %s\n", m_timingResult);
        std::fflush(stderr);
        return false;
    }
    tm->solverName = "FixedStepDiscrete";
    if (!m_model->addressMap) {
        std::printf("quillonFilter Warning Called Workaround for CAPI quillonFilter_InitializeDataMapInfo");
        quillonFilter_InitializeDataMapInfo(m_model);
    }
    return true;
}

bool quillonFilterModelInstanceProxy::startModel(void*) {
    if (!m_model) return false;
    debugFinish_quillonFilter = 0;
    m_model->mdlStart(m_model);
    // Success is judged only by errorStatus after mdlStart, since mdlStart returns nothing.
    if (m_model->errorStatus == nullptr) return true;
    std::fflush(stderr);
    return false;
}

// Returns -1 when there is no model or it reports an error, 0 when a stop is requested or
// debugFinish_quillonFilter has reached 1, and 1 to continue. A failed log update also returns 1,
// after printing, with update skipped for that call. Logging sits between outputs and update, so
// it records the values computed for the current time before the states move on.
int quillonFilterModelInstanceProxy::nextStep() {
    if (!m_model) return -1;
    if (m_model->stopRequested) {
        debugText("%s: rtmGetStopRequested(rtM)\n", "nextStep");
        return 0;
    }
    if (m_model->errorStatus) {
        debugText("%s: SIMULATIONERROR\n", "nextStep");
        std::fprintf(stderr, "%s\n", m_model->errorStatus);
        return -1;
    }
    if (m_debugFlags & LK_DEBUG_MARKERS) wvEvent(20, "ostar", 5);
    m_model->mdlOutputs(m_model);
    if (m_debugFlags & LK_DEBUG_MARKERS) wvEvent(20, "ostop", 5);
    if (m_tracing) {
        const char* err = rt_UpdateTXYLogVars(m_model->logInfo, &m_model->timing->t);
        if (err) {
            std::fprintf(stderr, "rt_UpdateTXYLogVars() failed\n");
            return 1;
        }
    }
    m_model->mdlUpdate(m_model);
    QFTiming* tm = m_model->timing;
    rt_SimUpdateDiscreteTaskSampleHits(m_model->sizes.numSampTimes, tm->timingData, tm->sampleHits,
                                       tm->taskTimePtrs);
    return debugFinish_quillonFilter < 1 ? 1 : 0;
}

int quillonFilterModelInstanceProxy::nextStepTime() {
    if (!m_model) return 0;
    // Only sets the time to the engine's next sample hit; the step itself runs in nextStep.
    m_model->timing->t = rt_SimGetNextSampleHit(m_model->timing->timingData, m_model->sizes.numSampTimes);
    return 0;
}

int quillonFilterModelInstanceProxy::nextStepSubRate(int) { return 0; }

double quillonFilterModelInstanceProxy::getSamplingRate(int index) {
    if (!m_model) return -1.0;
    // Index 0, negative indices and indices at or above numSampTimes all return sampleTimes[0];
    // with one sample time, index 3 gives element 0.
    if (index > 0 && index < m_model->sizes.numSampTimes) return m_model->timing->sampleTimes[index];
    return m_model->timing->sampleTimes[0];
}

bool quillonFilterModelInstanceProxy::resetModel() {
    // Only clears the finish flag; model states and time are left as they are.
    debugFinish_quillonFilter = 0;
    return true;
}

void* quillonFilterModelInstanceProxy::modelGetInputBuffer() { return m_model ? m_model->inputs : nullptr; }
void* quillonFilterModelInstanceProxy::modelGetOutputBuffer() { return m_model ? m_model->outputs : nullptr; }
void* quillonFilterModelInstanceProxy::getCAPI_ModelMappingInfo() { return m_model ? &m_model->mmi : nullptr; }
void quillonFilterModelInstanceProxy::setCurrentHelper(void* helper) {
    if (m_model) m_model->hostHandle = helper;
}
void* quillonFilterModelInstanceProxy::getCurrentHelper() { return m_model ? m_model->hostHandle : nullptr; }

// Returns true at once when there is no model, so a second call does nothing. Logging is stopped
// first, while logInfo still exists. The timing engine is then destroyed through timing, before
// timing is deleted. MdlTerminate runs last and the pointer is cleared.
bool quillonFilterModelInstanceProxy::destroyModel() {
    if (!m_model) return true;
    if (m_tracing) {
        std::printf("%s cleaning out MAT_FILE (rt_StopDataLogging) \n", "destroyModel");
        rt_StopDataLogging(nullptr, m_model->logInfo);
        m_tracing = false;
    }
    rt_SimDestroyTimingEngine(m_model->timing->timingData);
    m_model->timing->timingData = nullptr;
    delete[] m_model->addressMap;
    m_model->addressMap = nullptr;
    delete[] m_model->vardimsMap;
    m_model->vardimsMap = nullptr;
    delete m_model->timing;
    m_model->timing = nullptr;
    MdlTerminate(m_model);
    m_model = nullptr;
    return true;
}

int quillonFilterModelInstanceProxy::estimateOutputDataSizeForTraceOneStep() {
    int bytes = 0;
    // Uses the descriptor's list when there is one, or else the static table; every row of an
    // output port counts 8 bytes whatever its type, so ports of 7 and 1 rows add 64 bytes.
    for (const LKPortDescription* p = m_pDescriptor ? m_pDescriptor->getPortDescriptionList() : quillonFilter_IOList;
         p && p->name; ++p)
        if (p->kind == LK_PORT_OUTPUT) bytes += p->rows * 8;
    return bytes;
}

// The budget is 70% of memFindMax, clamped to INT_MAX. With 440 bytes per step and 1,000,000
// available, maxChunk is 700000, and 20000 rows (8,800,000 bytes) are cut to 700000 / 440 = 1590.
// Counts below 1 come back unchanged, and startTrace then skips logging. availInt is used only in
// the messages.
int quillonFilterModelInstanceProxy::reduceTraceMemToFeasible(int rows) {
    if (rows < 1) return rows;
    const long long bytesPerStep = estimateOutputDataSizeForTraceOneStep();
    const std::size_t avail = memFindMax();
    const double chunk = 0.7 * static_cast<double>(avail);
    const int maxChunk = chunk >= INT_MAX ? INT_MAX : static_cast<int>(chunk);
    const int availInt = avail >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(avail);
    // 64-bit product: rows times bytes must not wrap.
    if (bytesPerStep * rows >= maxChunk) {
        const int reduced = bytesPerStep > 0 ? static_cast<int>(maxChunk / bytesPerStep) : rows;
        debugText("%s: Reducing TraceRows %d to %d (maxChunk %d of avail %d)\n", "reduceTraceMemToFeasible", rows,
                  reduced, maxChunk, availInt);
        return reduced;
    }
    debugText("%s: TraceRows OK %d == %d (maxChunk %d of avail %d)\n", "reduceTraceMemToFeasible", rows, rows,
              maxChunk, availInt);
    return rows;
}

bool quillonFilterModelInstanceProxy::startTrace(int rows, int decimation) {
    // Cleared first, so every failure path below leaves tracing off.
    m_tracing = false;
    if (!m_model || !m_model->logInfo) {
        debugText("%s: %s MAT_FILE feature erroneous - Mismatch in Makefile? \n", "startTrace", "startTrace");
        return false;
    }
    RTWLogInfo* li = m_model->logInfo;
    const int feasible = reduceTraceMemToFeasible(rows);
    debugText("%s: %s MAT_FILE Trace Parameters mr %d(%d)  decimation %d(%d)  \n", "startTrace", "startTrace",
              feasible, rows, decimation, li->decimation);
    // Row count, decimation and name modifier are written to logInfo even when logging is then not
    // started.
    rtliSetLogMaxRows(li, feasible);
    rtliSetLogDecimation(li, decimation);
    rtliSetLogVarNameModifier(li, m_name);
    if (feasible >= 1 && decimation >= 1) {
        const char* err = rt_StartDataLogging(li, -1.0, QF_STEP_SIZE, &m_model->errorStatus);
        if (!err) {
            m_tracing = true;
            return true;
        }
        std::printf("Error starting data logging.\n");
        std::fflush(stdout);
        std::fprintf(stderr, "Err - %s \n", err);
        return false;
    }
    debugText("%s: %s MAT_FILE feature not activated \n", "startTrace", "startTrace");
    return false;
}

bool quillonFilterModelInstanceProxy::writeToFile(const char* fileName) {
    // Tracing is cleared before writing, so each recorded trace can be written once; a second call
    // returns false.
    if (!m_tracing || !m_model || !fileName) return false;
    char file[99];
    // ".mat" is added here, so callers pass the name without an extension.
    os_snprintf(file, sizeof file, "%s.mat", fileName);
    debugText("%s: CLKSimulinkCompoundData:: writeToFile %s \n", "writeToFile", file);
    m_tracing = false;
    const bool folders = makeParentFolders(file);
    // Logging is ended even when the folders could not be made, with a null name in that case;
    // true comes back only when both the folders and the write succeed.
    const bool written = rt_StopDataLogging(folders ? file : nullptr, m_model->logInfo);
    return folders && written;
}

// ---------------------------------------------------------------- entry points

extern "C" CLKCompoundModelDescriptor* makeModelDescriptor_quillonFilter() {
    return new quillonFilterModelDescriptor();
}

extern "C" const LKModelDescriptorRecord* get_quillonFilter_modelDescriptor() {
    return &quillonFilter_modelDescriptor;
}

extern "C" int modelInUse_quillonFilter() { return quillonFilterModelDescriptor::s_instanceCount; }

extern "C" int myTest() { return 1; }

extern "C" bool SimulinkStartTrace_quillonFilter(int rows, int decimation) {
    quillonFilterModelInstanceProxy* proxy = quillonFilterModelInstanceProxy::m_dbgInstance;
    if (!proxy) return false;
    // Defaults: fewer than 1 row becomes 20000, and a decimation below 1 becomes 1.
    return proxy->startTrace(rows < 1 ? 20000 : rows, decimation < 1 ? 1 : decimation);
}

extern "C" bool SimulinkStopTrace_quillonFilter(const char* fileName) {
    char generated[64];
    // A null name makes a numbered file under log/MatData from kTraceNameFormat.
    if (!fileName) {
        ++g_traceFileCounter;
        os_snprintf(generated, sizeof generated, kTraceNameFormat, g_traceFileCounter);
        fileName = generated;
    }
    quillonFilterModelInstanceProxy* proxy = quillonFilterModelInstanceProxy::m_dbgInstance;
    if (!proxy) return false;
    return proxy->writeToFile(fileName);
}

extern "C" void CLKdumpDescriptor_quillonFilter() {
    std::printf("Model Description of quillonFilter\n");
    std::printf("%s\n", kModelVersion);
    std::printf("Number Instances %d\n", quillonFilterModelDescriptor::s_instanceCount);
    std::printf("LoadLibInfo %p\n", quillonFilterModelDescriptor::s_loadLib);
    std::printf("Singletasking Mode  %d %d %d\n", 0, 1, 0);
}

extern "C" int quillonFilter_dumpStaticPortDescriptionToHtmlFile(const char* fileName) {
    // A temporary descriptor is built only to describe the ports, and is deleted right after the
    // dump.
    CLKCompoundModelDescriptor* descriptor = makeModelDescriptor_quillonFilter();
    const int result = CLKModule_dumpStaticPortDescriptionToHtmlFile(fileName, descriptor, 0);
    delete descriptor;
    return result;
}
