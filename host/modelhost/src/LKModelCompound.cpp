/*
 * Hosts a generated model behind the compound interfaces. SLKModelEntryPoints::bind finds the
 * module's descriptor and trace functions with dlsym, and the factory makes the descriptor once
 * and hands it to every compound it creates. Each compound's data element creates and starts the
 * model in processInitParams, which must run before initIOs because that needs the proxy. initIOs
 * registers one channel per port, and step copies channels into the model's input buffer and out
 * of its output buffer. The worker steps the model each cycle, turns messages recorded in the
 * shared LKModelHost into async events, reports a stop or failure once, and passes requests on to
 * the data element.
 */
#include "LKModelCompound.h"

#include <dlfcn.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "LKArray.h"
#include "LKDFEManager.h"
#include "Logging.h"
#include "rtw_capi.h"

namespace {

// The names of a message's parameters in order ("" for an unnamed one),
// read from its buffer (a well-formed message: checked by the caller).
std::vector<std::string> paramNames(const CMessage& m) {
    // Walks the parameter headers after the message header. Each header holds flags at byte 0 and
    // a value size at byte 4. memcpy is used because these fields need not be aligned.
    std::vector<std::string> names;
    const unsigned char* b = m.getBuffer();
    const uint32_t end = m.getEndOffset();
    uint32_t off = CMessage::kHeaderSize;
    // The walk stops once fewer bytes than one header remain.
    while (off + CMessage::kParamHeaderSize <= end) {
        uint16_t flags;
        uint32_t size;
        std::memcpy(&flags, b + off, sizeof flags);
        std::memcpy(&size, b + off + 4, sizeof size);
        uint32_t value = off + CMessage::kParamHeaderSize;
        if ((flags & CMessage::kNamedFlag) != 0) {
            char name[CMessage::kNameSize + 1];
            std::memcpy(name, b + value, CMessage::kNameSize);
            // Adds a terminator in case the name fills all kNameSize bytes.
            name[CMessage::kNameSize] = '\0';
            names.push_back(name);
            value += CMessage::kNameSize;
        } else {
            names.push_back(std::string());
        }
        // The next header follows the optional name and the value.
        off = value + size;
    }
    return names;
}

// The first name given twice, or null.
const std::string* duplicate(const std::vector<std::string>& names, std::size_t first) {
    // Compares every pair from first on. Empty names never match, so unnamed parameters are
    // reported elsewhere. The later entry of a pair is returned: for ["a", "b", "a"] it is index
    // 2. The pointer points into names.
    for (std::size_t i = first; i < names.size(); ++i)
        for (std::size_t j = first; j < i; ++j)
            if (!names[i].empty() && names[i] == names[j]) return &names[i];
    return nullptr;
}

// Reads count doubles of a parameter: a number (double or int) for one
// value, otherwise an array of exactly count values. The problem as a text,
// or empty.
std::string readValues(CMessage::CMessageParamHeader& p, double* values, int count) {
    if (count == 1) {
        // An array is no number, also with one element.
        if (p.getType() == CMessage::PT_DOUBLE_ARRAY || p.readDouble(values[0]) != 0) return "expects a number";
        return std::string();
    }
    if (p.getType() != CMessage::PT_DOUBLE_ARRAY) return "expects an array of " + std::to_string(count) + " numbers";
    // The element count comes from the byte size: 24 bytes give 3 values.
    const int given = p.getValueSize() / static_cast<int>(sizeof(double));
    if (given != count) return "expects " + std::to_string(count) + " values, found " + std::to_string(given);
    int n = count;
    // n goes in as the capacity and comes out as the number of values read.
    if (p.readDoubleArray(values, n) != 0 || n != count) return "cannot be read";
    return std::string();
}

std::string join(const std::vector<std::string>& names) {
    std::string s;
    // ["a", "b"] gives "a, b", and an empty list gives "".
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

}  // namespace

// ---------------------------------------------------------------- entry points

bool SLKModelEntryPoints::bind(void* module, const std::string& model) {
    *this = SLKModelEntryPoints();
    // The fields were cleared above, so any false return leaves every pointer null.
    if (module == nullptr || model.empty()) return false;
    makeDescriptor = reinterpret_cast<CLKCompoundModelDescriptor* (*)()>(
        dlsym(module, ("makeModelDescriptor_" + model).c_str()));
    // The trace entry points may be missing and stay null; every caller checks them.
    startTrace = reinterpret_cast<bool (*)(int, int)>(dlsym(module, ("SimulinkStartTrace_" + model).c_str()));
    stopTrace = reinterpret_cast<bool (*)(const char*)>(dlsym(module, ("SimulinkStopTrace_" + model).c_str()));
    return makeDescriptor != nullptr;
}

// ---------------------------------------------------------------- data element

CLKModelCompoundData::CLKModelCompoundData(CLKCompoundModelDescriptor* descriptor, const SLKModelEntryPoints& entries,
                                           const char* instanceName)
    : m_pDescriptor(descriptor),
      m_entries(entries),
      m_pLogger(Logging::GetLogger(instanceName)),
      m_pProxy(nullptr),
      m_halted(false),
      m_tracing(false),
      m_steps(0) {}

CLKModelCompoundData::~CLKModelCompoundData() {
    // The trace is written before the model is destroyed.
    writeTrace();
    if (m_pProxy != nullptr) {
        m_pProxy->destroyModel();
        delete m_pProxy;
        // Undoes the increment made in processInitParams. That increment happens as soon as a
        // proxy exists, so each created proxy is counted down exactly once, even after a later
        // failure.
        m_pDescriptor->decrementStaticInstanceCount();
    }
}

const char* CLKModelCompoundData::modelName() const { return m_pDescriptor->getName(); }

bool CLKModelCompoundData::fail(const char* format, ...) {
    // vsnprintf truncates text that is too long. Returning false lets callers write `return
    // fail(...)`.
    char text[CLogger::kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_pLogger->LogMessage(2, "%s", text);
    return false;
}

bool CLKModelCompoundData::processInitParams(CMessage& params) {
    if (m_pProxy != nullptr) return fail("processInitParams: the model is already created");
    m_pProxy = m_pDescriptor->createModel();
    if (m_pProxy == nullptr) return fail("Error: model %s: its descriptor created no proxy", modelName());
    m_pDescriptor->incrementStaticInstanceCount();
    // The debug flags reach the proxy before the model is created.
    m_pProxy->setDebugFlags(static_cast<unsigned>(m_debugFlags));
    // The model gets the address of m_modelHost as its host handle, so its parameter and event
    // registrations land there before the init parameters are matched against them.
    if (!m_pProxy->createModel(&m_modelHost)) return fail("Error: model %s could not be created", modelName());
    if (params.checkFormat() != CMessage::FMT_OK)
        return fail("Invalid init parameters: %s", CMessage::formatText(params.getFormat()));
    // The model's step is the host's cycle.
    const double step = m_pProxy->getSamplingRate(0);
    CMessage::CMessageParamHeader rate = params.findParam("SAMPLERATE");
    double cycle = step;
    // A SAMPLERATE that is given must read as a number equal to the model's step: with a step of
    // 0.004, a value of 0.002 is refused. When it is absent, cycle stays equal to step.
    if (rate.isValid() && (rate.readDouble(cycle) != 0 || cycle != step))
        return fail("Invalid SAMPLERATE %g: the model %s steps every %g s", cycle, modelName(), step);
    if (!m_pProxy->startModel(nullptr)) return fail("Error: model %s could not be started", modelName());
    // paramNames runs only after checkFormat has passed, as it requires.
    const std::vector<std::string> names = paramNames(params);
    if (const std::string* twice = duplicate(names, 0))
        return fail("Invalid init parameter '%s': given twice", twice->c_str());
    for (const std::string& name : names) {
        if (name.empty()) return fail("Invalid init parameters: a parameter without a name");
        CMessage::CMessageParamHeader p = params.findParam(name.c_str());
        if (!setInitParam(p, name.c_str())) return false;
    }
    // Traces: debug flag bit 0, as for the trajectory modules; the model's
    // own defaults for rows and decimation.
    if ((m_debugFlags & 1) != 0 && m_entries.startTrace != nullptr) {
        m_tracing = m_entries.startTrace(0, 0);
        // A trace that fails to start is logged as a warning and does not fail the set-up.
        if (!m_tracing) m_pLogger->LogMessage(3, "model %s: its trace could not be started", modelName());
    }
    return true;
}

// A tunable parameter (through the model's signal and parameter map) or the
// start value of an event parameter.
bool CLKModelCompoundData::setInitParam(CMessage::CMessageParamHeader& p, const char* name) {
    // The buffer size is the bound that both parameter paths check counts against.
    double values[1024];
    const auto* mmi = static_cast<const rtwCAPI_ModelMappingInfo*>(m_pProxy->getCAPI_ModelMappingInfo());
    std::vector<std::string> known;
    if (mmi != nullptr && mmi->staticMap != nullptr) {
        const rtwCAPI_ModelMappingStaticInfo* map = mmi->staticMap;
        // The model's C API parameter map is searched first. The element count is the product of
        // the dimensions, so a 3×1 parameter takes 3 values.
        for (uint32_t i = 0; i < map->numParams; ++i) {
            const rtwCAPI_ModelParameters& mp = map->params[i];
            known.push_back(mp.varName);
            if (std::strcmp(mp.varName, name) != 0) continue;
            const rtwCAPI_DimensionMap& dim = map->dimensionMap[mp.dimIndex];
            long long count = 1;
            for (uint8_t d = 0; d < dim.numDims; ++d) count *= map->dimensionArray[dim.dimArrayIndex + d];
            // An element size of sizeof(double) is taken as a parameter of doubles.
            if (map->dataTypeMap[mp.dataTypeIndex].dataSize != sizeof(double) || count < 1 || count > 1024)
                return fail("Invalid init parameter '%s': not a parameter of doubles", name);
            const std::string problem = readValues(p, values, static_cast<int>(count));
            if (!problem.empty()) return fail("Invalid init parameter '%s': %s", name, problem.c_str());
            // The values are written straight into the model's parameter memory.
            std::memcpy(mmi->dataAddrMap[mp.addrMapIndex], values, static_cast<std::size_t>(count) * sizeof(double));
            return true;
        }
    }
    // Next come the parameters the model registered with the host, such as the parameters of its
    // events.
    for (const LKModelHost::Parameter& ep : m_modelHost.parameters()) {
        known.push_back(ep.name);
        if (ep.name != name) continue;
        if (ep.type != LK_TYPE_DOUBLE || ep.count < 1 || ep.count > 1024)
            return fail("Invalid init parameter '%s': not a parameter of doubles", name);
        const std::string problem = readValues(p, values, ep.count);
        if (!problem.empty()) return fail("Invalid init parameter '%s': %s", name, problem.c_str());
        // The result is ignored because the name, type and count were already checked above.
        m_modelHost.setParameter(ep.name, values, ep.count);
        return true;
    }
    // The host's cycle time, checked against the model's step above.
    if (std::strcmp(name, "SAMPLERATE") == 0) return true;
    // Two lines: the list alone nearly fills one.
    fail("Invalid init parameter '%s': unknown to the model %s", name, modelName());
    return fail("%s takes: %s", modelName(), join(known).c_str());
}

bool CLKModelCompoundData::initIOs() {
    // Requires that processInitParams created the model and that the compound has a DFE manager.
    if (m_pProxy == nullptr || m_pDFEManager == nullptr) return fail("initIOs: the model is not created");
    // The port table ends with an entry whose name is null. Event parameters are skipped.
    for (const LKPortDescription* p = m_pDescriptor->getPortDescriptionList(); p != nullptr && p->name; ++p) {
        if (p->kind != LK_PORT_INPUT && p->kind != LK_PORT_OUTPUT) continue;
        SPort port;
        port.port = p;
        // Only column vectors of doubles, or a single int32, fit a channel. A 3×1 double port
        // becomes an array of 3 and takes 24 bytes.
        if (p->cols != 1 || p->rows < 1 || (p->dataType != LK_TYPE_DOUBLE && p->dataType != LK_TYPE_INT32) ||
            (p->dataType == LK_TYPE_INT32 && p->rows != 1))
            return fail("Error: model %s: port %s (type %d, %d x %d) cannot be carried by a channel", modelName(),
                        p->name, p->dataType, p->rows, p->cols);
        if (p->dataType == LK_TYPE_INT32) {
            port.channel.reset(new Integer(0));
            port.bytes = static_cast<int>(sizeof(int32_t));
        } else if (p->rows == 1) {
            port.channel.reset(new Double(0.0));
            port.bytes = static_cast<int>(sizeof(double));
        } else {
            port.channel.reset(new LKArray<Double>(p->rows));
            port.bytes = p->rows * static_cast<int>(sizeof(double));
        }
        const bool input = p->kind == LK_PORT_INPUT;
        // The registered channel lives on the heap and is owned through a unique_ptr, so its
        // address stays valid when the vector moves its SPort entries.
        m_pDFEManager->registerDFE(p->name, input ? ILKDFEManager::DFE_INPUT : ILKDFEManager::DFE_OUTPUT,
                                   port.channel.get(), 0);
        (input ? m_inputs : m_outputs).push_back(std::move(port));
    }
    return true;
}

CLKModelCompoundData::EStep CLKModelCompoundData::step() {
    // A halted or never-created model is not stepped. STEP_RAN is returned so the worker reports a
    // stop only once.
    if (m_halted || m_pProxy == nullptr) return STEP_RAN;
    unsigned char* in = static_cast<unsigned char*>(m_pProxy->modelGetInputBuffer());
    for (const SPort& p : m_inputs) {
        // offset is the port's byte position in the model's input buffer.
        unsigned char* dst = in + p.port->offset;
        const void* src = p.channel->getRef();
        if (src != nullptr) {
            std::memcpy(dst, src, static_cast<std::size_t>(p.bytes));
        } else if (p.port->dataType == LK_TYPE_INT32) {
            // A channel without storage reads as the host's invalid values.
            const int32_t invalid = INT32_MIN;
            std::memcpy(dst, &invalid, sizeof invalid);
        } else {
            const double invalid = std::numeric_limits<double>::quiet_NaN();
            for (int i = 0; i < p.port->rows; ++i) std::memcpy(dst + i * sizeof(double), &invalid, sizeof invalid);
        }
    }
    const int r = m_pProxy->nextStep();
    // The result of nextStepTime is not used.
    m_pProxy->nextStepTime();
    ++m_steps;
    // nextStep returns 1 when the step ran and 0 when the model stopped; any other value counts as
    // a failure.
    if (r != 1) {
        // The step did not run: the outputs keep the last step's values.
        m_halted = true;
        return r == 0 ? STEP_STOPPED : STEP_FAILED;
    }
    const unsigned char* out = static_cast<const unsigned char*>(m_pProxy->modelGetOutputBuffer());
    for (const SPort& p : m_outputs)
        if (p.channel->isWritable())
            std::memcpy(p.channel->getRef(), out + p.port->offset, static_cast<std::size_t>(p.bytes));
    return STEP_RAN;
}

void CLKModelCompoundData::handleAsyncRequest(CMessage& request, CMessage& reply) {
    char name[64];
    const int format = request.readRequestName(name, static_cast<int>(sizeof name));
    std::vector<std::string> events;
    for (const LKModelHost::Event& e : m_modelHost.events()) events.push_back(e.name);
    // The status stays 0 on every refusal and becomes 1 only after the event has been raised.
    reply.setStatus(0);
    if (format != CMessage::FMT_OK) {
        reply.addString((std::string("Request refused: ") + CMessage::formatText(format)).c_str());
        return;
    }
    bool known = false;
    for (const std::string& e : events) known = known || e == name;
    if (!known) {
        reply.addString((std::string("Request '") + name + "' unknown: the model takes " + join(events)).c_str());
        return;
    }
    const std::string denied = std::string(name) + " Request denied: ";
    const std::vector<std::string> names = paramNames(request);
    // Duplicates are checked from index 1, the same index where the key checks below start.
    if (const std::string* twice = duplicate(names, 1)) {
        reply.addString((denied + "'" + *twice + "' given twice").c_str());
        return;
    }
    // Every key is checked before any is written: a request is taken whole or not at all.
    std::vector<std::vector<double>> values(names.size());
    std::vector<std::string> parameters;
    for (const LKModelHost::Parameter& p : m_modelHost.parameters()) parameters.push_back(p.name);
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i].empty()) {
            reply.addString((denied + "a parameter without a name").c_str());
            return;
        }
        const LKModelHost::Parameter* target = nullptr;
        for (const LKModelHost::Parameter& p : m_modelHost.parameters())
            if (p.name == names[i] && p.type == LK_TYPE_DOUBLE) target = &p;
        if (target == nullptr) {
            reply.addString((denied + "unknown key '" + names[i] + "' (the model takes: " + join(parameters) + ")").c_str());
            return;
        }
        values[i].resize(static_cast<std::size_t>(target->count));
        CMessage::CMessageParamHeader p = request.findParam(names[i].c_str());
        const std::string problem = readValues(p, values[i].data(), target->count);
        if (!problem.empty()) {
            reply.addString((denied + "'" + names[i] + "' " + problem).c_str());
            return;
        }
    }
    for (std::size_t i = 1; i < names.size(); ++i)
        m_modelHost.setParameter(names[i], values[i].data(), static_cast<int>(values[i].size()));
    // Every callback registered under the request's name runs, after all the new values have been
    // written.
    m_modelHost.raiseEvent(name);
    reply.setStatus(1);
}

bool CLKModelCompoundData::finishQTF() {
    writeTrace();
    return true;
}

void CLKModelCompoundData::writeTrace() {
    if (!m_tracing) return;
    // The flag is cleared first, so when finishQTF has written the trace, the destructor writes
    // nothing more.
    m_tracing = false;
    // A null name: the model numbers its trace files itself.
    if (m_entries.stopTrace == nullptr || !m_entries.stopTrace(nullptr))
        m_pLogger->LogMessage(2, "model %s: its trace could not be written", modelName());
}

// ---------------------------------------------------------------- worker

void CLKModelWorker::onAsyncRequest(CMessage& request, CMessage& reply) { data()->handleAsyncRequest(request, reply); }

bool CLKModelWorker::tuningExecute(ECompoundFunctionStatus& status) {
    // The model needs no tuning of its own: one step, then the next phase.
    status = eCFS_Finished;
    return cycle();
}

bool CLKModelWorker::finishQTF() { return data()->finishQTF(); }

bool CLKModelWorker::cycle() {
    CLKModelCompoundData* d = data();
    if (d == nullptr) return false;
    // The model steps before its messages are read, so this cycle's messages are included.
    const CLKModelCompoundData::EStep r = d->step();
    // Each message the model's checks emitted: an event named by its text.
    const std::vector<LKModelHost::EmittedMessage>& messages = d->modelHost().messages();
    // m_messagesSeen persists across cycles, so each recorded message is raised once, provided the
    // list only grows.
    for (; m_messagesSeen < messages.size(); ++m_messagesSeen) {
        const LKModelHost::EmittedMessage& m = messages[m_messagesSeen];
        CMessage* event = createAsyncEvent(m.text.c_str());
        // A message that yields no event is still counted as seen.
        if (event == nullptr) continue;
        event->addInt("Number", m.number);
        if (!m.attached.empty())
            event->addDoubleArray("AttachedData", m.attached.data(), static_cast<int>(m.attached.size()));
    }
    if (r == CLKModelCompoundData::STEP_RAN) return true;
    // The host's cycle says when; the text says why: a model stops on the
    // message its checks emitted last (the host learns of the stop one step
    // later, when the model declines to run).
    if (r == CLKModelCompoundData::STEP_FAILED) {
        createErrorMessage(d->modelName(), "the model failed: its outputs keep their values", nullptr);
    } else if (messages.empty()) {
        createErrorMessage(d->modelName(), "the model stopped: its outputs keep their values", nullptr);
    } else {
        CLKErrorMessage e = createErrorMessage(
            d->modelName(), "the model stopped after its message '%s': its outputs keep their values", nullptr);
        e.addString(messages.back().text.c_str());
    }
    // A stop returns true and a failure returns false. For example, STEP_FAILED makes the phase's
    // execute call fail.
    return r == CLKModelCompoundData::STEP_STOPPED;
}

// ---------------------------------------------------------------- compound and factory

ILKCompoundData* CLKModelCompound::createDataElement() {
    // With nothrow, a failed allocation returns null instead of throwing.
    return new (std::nothrow) CLKModelCompoundData(m_pDescriptor, m_entries, m_instanceName);
}

ILKModuleWorker* CLKModelCompound::createModuleWorker() { return new (std::nothrow) CLKModelWorker; }

CLKModelCompoundFactory::CLKModelCompoundFactory(const std::string& className, const SLKModelEntryPoints& entries)
    : CLKCompoundFactory(className),
      m_entries(entries),
      m_pDescriptor(entries.makeDescriptor != nullptr ? entries.makeDescriptor() : nullptr) {}

// Compounds hold the same descriptor pointer, so they must not outlive the factory.
CLKModelCompoundFactory::~CLKModelCompoundFactory() { delete m_pDescriptor; }

ILKCompound* CLKModelCompoundFactory::CreateInstance(const std::string& instanceName) {
    if (m_pDescriptor == nullptr) return nullptr;
    return new (std::nothrow) CLKModelCompound(instanceName.c_str(), m_pDescriptor, m_entries);
}

int CLKModelCompoundFactory::DeleteInstance(ILKCompound* compound) {
    delete compound;
    return 0;
}
