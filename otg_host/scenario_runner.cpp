/*
 * Runs one parsed scenario against a compound module hosted by the simulated host, and writes a
 * CSV row for every cycle and a JSON line for every event, error, reply, warning, failed phase
 * call and the closing summary. runScenario builds a CRun, whose run sets up devices, simulated
 * arms, the compound, its configuration parser and init parameters, then checks every named
 * channel. It then connects host storage, opens both outputs and drives the tuning, pre-active,
 * active and maintaining phases. Each cycle writes a row and then drains the host's events and
 * error messages. A failed write removes both outputs, and the timeline's actions are applied just
 * before the cycle they name.
 */
#include "scenario_runner.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "LKHost.h"
#include "LKSimArm.h"
#include "LKXmlXPathParser.h"
#include "MLFrame.h"
#include "SimHost.h"
#include "cartesian_view.h"
#include "csv_number.h"

namespace otghost {

namespace {

using json = nlohmann::ordered_json;

// Joint channels that the host connects to its own joint storage; the scenario reaches them only
// through initialJoints and feedback.
const char* const kHostJoints[3] = {"axisQMsr", "axisQCmdT1m", "axisQCmd"};

bool isHostJoint(const std::string& name) {
    for (const char* j : kHostJoints)
        if (name == j) return true;
    return false;
}

// Element count and element size of a channel.
int elementSize(const CLKPrimitiveDatatype* c) {
    // The element size follows the type tag: bool and int32 elements are stored packed at their
    // own size, and every other tag is read as double.
    switch (c->getTypeTag()) {
        case CLKPrimitiveDatatype::TYPE_BOOL:
            return static_cast<int>(sizeof(bool));
        case CLKPrimitiveDatatype::TYPE_INTEGER:
            return static_cast<int>(sizeof(int32_t));
        default:
            return static_cast<int>(sizeof(double));
    }
}

// getSize is in bytes, so a 7-element double array of 56 bytes gives 7, and a single Bool gives 1.
int elementCount(const CLKPrimitiveDatatype* c) { return c->getSize() / elementSize(c); }

// Only double arrays count as arrays here; cycles uses this to choose between indexed columns
// ("name[0]", "name[1]", ...) and a single column.
bool isArray(const CLKPrimitiveDatatype* c) { return dynamic_cast<const LKArray<Double>*>(c) != nullptr; }

// Writes value i into storage laid out like the channel.
void writeValue(const CLKPrimitiveDatatype* c, void* storage, int i, double v) {
    // A channel without host storage is skipped silently; apply reports that case itself as a
    // warning.
    if (storage == nullptr) return;
    switch (c->getTypeTag()) {
        case CLKPrimitiveDatatype::TYPE_BOOL:
            static_cast<bool*>(storage)[i] = v != 0.0;
            break;
        case CLKPrimitiveDatatype::TYPE_INTEGER:
            // Rounded to the nearest integer, so 2.5 stores 3 and -2.5 stores -3.
            static_cast<int32_t*>(storage)[i] = static_cast<int32_t>(std::lround(v));
            break;
        default:
            static_cast<double*>(storage)[i] = v;
    }
}

// Appends value i of a channel to a row.
char* appendValue(char* p, const CLKPrimitiveDatatype* c, int i) {
    // A channel without storage prints "nan" for each of its elements, so the row keeps one column
    // for each header column.
    const void* storage = c->getRef();
    if (storage == nullptr) {
        std::memcpy(p, "nan", 3);
        return p + 3;
    }
    switch (c->getTypeTag()) {
        case CLKPrimitiveDatatype::TYPE_BOOL:
            *p = static_cast<const bool*>(storage)[i] ? '1' : '0';
            return p + 1;
        case CLKPrimitiveDatatype::TYPE_INTEGER:
            return appendNumber(p, static_cast<int>(static_cast<const int32_t*>(storage)[i]));
        default:
            return appendNumber(p, static_cast<const double*>(storage)[i]);
    }
}

// Maps the stored interrupt value to a name for the summary line and the JSON summary.
const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Reads a 32-bit word in host byte order at any offset; memcpy avoids an unaligned load from the
// buffer.
uint32_t word(const unsigned char* b, uint32_t off) {
    uint32_t w;
    std::memcpy(&w, b + off, 4);
    return w;
}

// The parameters of a message: named ones into params, unnamed strings into texts.
void messageToJson(const CMessage& m, json& params, json& texts) {
    // Both outputs are reset first, so an empty or header-only message yields an empty object and
    // an empty array.
    params = json::object();
    texts = json::array();
    const unsigned char* b = m.getBuffer();
    const uint32_t end = m.getEndOffset();
    uint32_t off = CMessage::kHeaderSize;
    // Each parameter has a header whose first 16 bits are flags (type in the low byte, plus the
    // named flag) with the 32-bit payload size at offset 4, then an optional fixed-size name, then
    // the payload.
    while (off + CMessage::kParamHeaderSize <= end) {
        uint16_t flags;
        std::memcpy(&flags, b + off, 2);
        const uint32_t size = word(b, off + 4);
        const bool named = (flags & CMessage::kNamedFlag) != 0;
        uint32_t v = off + CMessage::kParamHeaderSize;
        std::string name;
        if (named) {
            char n[CMessage::kNameSize + 1];
            std::memcpy(n, b + v, CMessage::kNameSize);
            n[CMessage::kNameSize] = '\0';
            name = n;
            v += CMessage::kNameSize;
        }
        // A payload that would run past the message end stops the walk; the parameters already
        // read are kept.
        if (v + size > end) break;
        json value;
        switch (flags & 0xFF) {
            case CMessage::PT_INT: {
                int32_t x;
                std::memcpy(&x, b + v, 4);
                value = x;
                break;
            }
            case CMessage::PT_DOUBLE: {
                double x;
                std::memcpy(&x, b + v, 8);
                value = x;
                break;
            }
            case CMessage::PT_STRING:
                // The string is cut at the first NUL within its payload size, so a string that
                // fills its payload without a terminator is still bounded.
                value = std::string(reinterpret_cast<const char*>(b + v), strnlen(reinterpret_cast<const char*>(b + v), size));
                break;
            case CMessage::PT_DOUBLE_ARRAY: {
                value = json::array();
                // Only whole 8-byte doubles are read; trailing bytes under 8 are ignored.
                for (uint32_t k = 0; k + 8 <= size; k += 8) {
                    double x;
                    std::memcpy(&x, b + v + k, 8);
                    value.push_back(x);
                }
                break;
            }
            case CMessage::PT_TIMESTAMP: {
                int64_t x;
                std::memcpy(&x, b + v, 8);
                value = x;
                break;
            }
            default:
                value = nullptr;
        }
        // Named values go into the object, where a repeated name overwrites the earlier value;
        // unnamed values keep their order in texts.
        if (named)
            params[name] = value;
        else
            texts.push_back(value);
        // The next parameter starts right after this payload, with no padding added.
        off = v + size;
    }
}

// Adds the parameters in order; the index of the first one that does not
// fit the message (nothing of it is added), or -1 when all fit.
int fillMessage(CMessage& m, const std::vector<SParam>& params) {
    // Parameters are added in scenario order and stop at the first one refused, so the message
    // holds exactly params[0..i-1].
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SParam& p = params[i];
        int r = 0;
        switch (p.type) {
            case SParam::INT:
            // Booleans travel as int parameters, with intValue holding 0 or 1.
            case SParam::BOOL:
                r = m.addInt(p.name.c_str(), p.intValue);
                break;
            case SParam::DOUBLE:
                r = m.addDouble(p.name.c_str(), p.doubleValue);
                break;
            case SParam::STRING:
                r = m.addString(p.name.c_str(), p.stringValue.c_str());
                break;
            case SParam::DOUBLE_ARRAY:
                r = m.addDoubleArray(p.name.c_str(), p.arrayValue.data(), static_cast<int>(p.arrayValue.size()));
                break;
        }
        if (r != 0) return static_cast<int>(i);
    }
    return -1;
}

std::string tooLarge(const std::string& field, const std::string& name) {
    return field + ": '" + name + "' does not fit the host message of " + std::to_string(sim::CSimHost::kMessageSize) +
           " bytes together with the parameters before it";
}

// Every init parameter and every request must reach the module whole: a
// parameter dropped for want of room would leave the module on a default.
bool messagesFit(const SScenario& s, std::string& msg) {
    // The init parameters are trial-filled into a scratch message of the host's size, so the same
    // call in setUp can ignore its result.
    CMessage init(sim::CSimHost::kMessageSize);
    const int bad = fillMessage(init, s.initParams);
    if (bad >= 0) {
        // When the failing parameter is the last one and is named SAMPLERATE, the error points at
        // cycleTime; for example, with initParams [a, b, SAMPLERATE] failing at index 2 the text
        // starts "cycleTime: 'SAMPLERATE' does not fit".
        const SParam& p = s.initParams[static_cast<std::size_t>(bad)];
        // The host adds "SAMPLERATE" after the scenario's parameters when they lack it.
        msg = tooLarge(p.name == "SAMPLERATE" && static_cast<std::size_t>(bad) + 1 == s.initParams.size()
                           ? std::string("cycleTime")
                           : "initParams[" + std::to_string(bad) + "]",
                       p.name);
        return false;
    }
    // Each request gets its own fresh message, like the one apply builds, so requests are limited
    // one by one and not in total.
    for (const SAction& a : s.timeline) {
        if (a.kind != SAction::REQUEST) continue;
        CMessage request(sim::CSimHost::kMessageSize);
        // The request name goes first as an unnamed string, the same layout apply sends and drain
        // reads back as texts[0].
        if (request.addString(a.requestName.c_str()) != 0) {
            msg = tooLarge(a.field + ".name", a.requestName);
            return false;
        }
        const int k = fillMessage(request, a.params);
        if (k >= 0) {
            msg = tooLarge(a.field + ".params[" + std::to_string(k) + "]", a.params[static_cast<std::size_t>(k)].name);
            return false;
        }
    }
    return true;
}

// The 3 x 4 frame of X, Y, Z, A, B, C (angles in radians).
std::vector<double> frameOf(const std::vector<double>& xyzabc) {
    std::vector<double> f(12, 0.0);
    // Angles in the scenario are radians, and the Euler constructor here receives them multiplied
    // by RAD2DEG.
    const double k = ml_CEulerZYX::RAD2DEG;
    ml_CFrame(ml_CEulerZYX(xyzabc[3] * k, xyzabc[4] * k, xyzabc[5] * k),
              ml_CVector3(xyzabc[0], xyzabc[1], xyzabc[2]))
        .toDoubleArray(f.data());
    return f;
}

// The simulated arms of the scenario's devices. Outlives the module (declared
// before the host in CRun) and takes the devices away with it.
struct SArms {
    // Owns the arms that the device host holds as raw kinematics pointers.
    std::vector<std::unique_ptr<CLKSimArm>> arms;
    // Resetting the device host in the destructor drops its device definitions before the arms
    // they point to are freed.
    ~SArms() { CLKDeviceHost::reset(); }
};

// Only regular files are removed: an output may be a device (/dev/null).
// A name that is a symbolic link (/dev/stdout, to whatever the shell opened)
// removes the file it leads to, never the link.
void removeOutput(const std::string& path) {
    // realpath fails for a path that does not exist, and then nothing is removed.
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return;
    struct stat st;
    // stat on the resolved path decides: devices, pipes and directories are left in place.
    if (stat(real, &st) == 0 && S_ISREG(st.st_mode)) std::remove(real);
}

// One run of one scenario. All counters go into the caller's summary, the scenario and options are
// held by reference and must outlive the run, and run may be called once.
class CRun {
public:
    // Messages of the run are stamped with the simulated time, so that a
    // scenario gives the same outputs on every run and in every build.
    CRun(const SScenario& s, const SRunOptions& o, ICompoundSource& source, SRunSummary& sum)
        : m_s(s), m_o(o), m_source(source), m_sum(sum), m_host(s.cycleTime), m_csv(nullptr), m_events(nullptr) {
        // From here on, every clock read by the module returns the host's simulated time.
        os_setClock(&CRun::simulatedTime, &m_host);
    }
    ~CRun() {
        // The clock is unhooked before the members are destroyed, so no late read reaches a
        // destroyed host.
        os_setClock(nullptr, nullptr);
        if (m_csv) std::fclose(m_csv);
        if (m_events) std::fclose(m_events);
    }

    ERunResult run(std::string& msg);

private:
    // Simulated seconds become nanoseconds: at a cycle time of 0.001, after 2500 cycles the time
    // 2.5 s gives 2500000000.
    static int64_t simulatedTime(void* host) {
        return std::llround(static_cast<const sim::CSimHost*>(host)->time() * 1e9);
    }
    ERunResult setUp(std::string& msg);
    ERunResult cycles(std::string& msg);
    // Tuning, pre-active, active and maintaining cycles.
    ERunResult phases(std::string& msg);
    // A signal asked the run to stop (checked at cycle boundaries).
    bool interrupted();
    bool openOutputs(std::string& msg);
    ERunResult closeOutputs(ERunResult r, std::string& msg);
    void removeOutputs();
    // A write to either output failed (full disk, closed pipe, ...).
    bool outputFailed() {
        // Both streams' error flags are checked, so a failed write to either output ends the run
        // at the next cycle boundary.
        if (std::ferror(m_csv) == 0 && std::ferror(m_events) == 0) return false;
        // Only the first errno seen is kept; closeOutputs reports it when the failure was found
        // through a stream's error flag.
        if (m_writeErrno == 0) m_writeErrno = errno;
        return true;
    }
    ERunResult checkChannels(std::string& msg);
    void writeRow(const char* phase);
    void drain(long long cycle, const char* phase);
    // One compact JSON object per line, as used by every record written to the events output.
    void line(const json& j) {
        const std::string t = j.dump();
        std::fputs(t.c_str(), m_events);
        std::fputc('\n', m_events);
    }
    void phaseCall(bool ok, const char* call, const char* phase);
    void apply(const SAction& a, const char* phase);
    CLKPrimitiveDatatype* channel(const std::string& name) { return m_host.dfe().channel(name.c_str()); }
    // A channel not found in the data-flow entries counts as an input here.
    bool isOutput(const std::string& name) {
        for (std::size_t i = 0; i < m_host.dfe().size(); ++i)
            if (m_host.dfe().entry(i).name == name) return m_host.dfe().entry(i).direction == ILKDFEManager::DFE_OUTPUT;
        return false;
    }
    bool isConnected(const std::string& name) const {
        for (const SConnection& c : m_s.connections)
            if (c.channel == name) return true;
        return false;
    }

    const SScenario& m_s;
    const SRunOptions& m_o;
    ICompoundSource& m_source;
    SRunSummary& m_sum;
    // Declared before m_host so it is destroyed after it: the module is torn down while the arms
    // and device definitions still exist.
    SArms m_arms;
    // Declared before m_host for the same reason: the host holds this parser only as a raw
    // pointer.
    std::unique_ptr<CLKXmlXPathParser> m_parser;
    sim::CSimHost m_host;
    std::FILE* m_csv;
    std::FILE* m_events;
    // Pointers into the host's entry table, filled in column order by cycles and read by writeRow
    // for every row.
    std::vector<const CLKDFEManager::Entry*> m_outputs;
    // One vector per connection, indexed like m_s.connections; their data pointers are handed to
    // the host, so the vectors must not be resized after connect.
    std::vector<std::vector<double>> m_storage;  // host storage of connected channels
    int m_step = 0;  // the timeline's count: active and maintaining cycles from 1
    // Robots with kinematics: the commanded tool frame in the CSV and E1 of
    // the measured joints on "cartNullSpaceCur".
    void setUpCartesian();
    static void feedNullSpace(sim::CSimHost& host, void* context);
    // Only devices that have kinematics appear here; setUpCartesian picks the one named by the
    // deviceName init parameter.
    std::vector<std::pair<std::string, IRobotKinematics*>> m_kinematics;  // device name, kinematics
    CCartesianView m_view;
    // Only element 0 is written; the host reads this array as the storage of "cartNullSpaceCur".
    double m_nullSpaceCur[2] = {0.0, 0.0};  // host storage of "cartNullSpaceCur"
    int m_writeErrno = 0;  // why a write failed, when it was seen
    std::vector<char> m_row;  // one CSV row of the module's channels
};

ERunResult CRun::setUp(std::string& msg) {
    // Clears device definitions left over from an earlier run before this scenario defines its
    // own.
    CLKDeviceHost::reset();
    for (const SDevice& d : m_s.devices) {
        IRobotKinematics* kinematics = nullptr;
        if (!d.kinematics.empty()) {
            // Tool and base are turned into frames only when given; an empty one is passed as a
            // null pointer to the arm.
            const std::vector<double> tool = d.tool.empty() ? std::vector<double>() : frameOf(d.tool);
            const std::vector<double> base = d.base.empty() ? std::vector<double>() : frameOf(d.base);
            m_arms.arms.push_back(CLKSimArm::create(d.kinematics, tool.empty() ? nullptr : tool.data(),
                                                    base.empty() ? nullptr : base.data()));
            kinematics = m_arms.arms.back().get();
            m_kinematics.emplace_back(d.name, kinematics);
        }
        // Every device is defined, with or without kinematics; the arm pointer stays owned by
        // m_arms.
        CLKDeviceHost::defineDevice(d.name, d.machineData, kinematics);
    }
    // Applies the scenario's failLookup setting to the device host before the module is created.
    CLKDeviceHost::failLookup(m_s.failLookup);

    // Message sizes are checked before the module is created, so an oversized parameter is
    // reported as a scenario error and never reaches the module.
    if (!messagesFit(m_s, msg)) return RUN_BAD_SCENARIO;
    const ERunResult created = m_source.createCompound(m_host, m_s, m_o, m_sum.modulePath, msg);
    if (created != RUN_OK) return created;
    // The compound reads its configuration file before its init parameters;
    // without a configFile it is handed no parser. An unreadable file is the
    // module's to refuse.
    if (!m_s.configFile.empty()) {
        // A relative configFile is resolved against the scenario's directory; a parser that fails
        // to load is still handed over after the warning.
        m_parser = CLKXmlXPathParser::create(relativeToScenario(m_s.configFile, m_o));
        if (!m_parser->isLoaded())
            std::fprintf(stderr, "%s: warning: configFile '%s': %s\n", m_o.program.c_str(), m_parser->path().c_str(),
                         m_parser->error().c_str());
        m_host.setConfigParser(m_parser.get());
    }
    (void)fillMessage(m_host.initParams(), m_s.initParams);  // checked by messagesFit
    m_host.setDebugFlags(m_s.debugFlags);
    m_host.setFeedback(m_s.feedback);
    // The instance log is cleared so the failure text below quotes only messages from this
    // initialisation.
    Logging::GetHostLogger(m_s.instance.c_str()).clear();
    if (!m_host.initialise()) {
        msg = "module set-up failed (processInitParams or initIOs returned false)";
        CLogger& log = Logging::GetHostLogger(m_s.instance.c_str());
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log.entry(i).level <= 3) msg += std::string("\n  module: ") + log.entry(i).text;
        return RUN_MODULE_FAILED;
    }
    return checkChannels(msg);
}

ERunResult CRun::checkChannels(std::string& msg) {
    std::string known;
    // Lists every channel name of the module, for the unknown-channel errors below.
    for (std::size_t i = 0; i < m_host.dfe().size(); ++i) known += (i ? ", " : "") + m_host.dfe().entry(i).name;
    for (const SConnection& c : m_s.connections) {
        const std::string f = "connect." + c.channel;
        CLKPrimitiveDatatype* ch = channel(c.channel);
        if (ch == nullptr) {
            msg = f + ": unknown channel (the module has: " + known + ")";
            return RUN_BAD_SCENARIO;
        }
        // A connection to a host joint is rejected even when the channel exists.
        if (isHostJoint(c.channel)) {
            msg = f + ": connected by the host itself (use initialJoints and feedback)";
            return RUN_BAD_SCENARIO;
        }
        const int n = elementCount(ch);
        // Initial values are optional; when given there must be one per element, so a scalar takes
        // exactly one value.
        if (!c.initial.empty() && static_cast<int>(c.initial.size()) != n) {
            msg = f + ": expected " + std::to_string(n) + " values, found " + std::to_string(c.initial.size());
            return RUN_BAD_SCENARIO;
        }
    }
    for (const SAction& a : m_s.timeline) {
        std::string name;
        int n = 1;
        // Only SET, OVERRIDE and STOP touch channels; OVERRIDE writes "OverrideCmd" and STOP
        // writes "StopMotionRequest", so those channels must exist whenever such an action is in
        // the timeline.
        if (a.kind == SAction::SET) {
            name = a.channel;
            n = static_cast<int>(a.values.size());
        } else if (a.kind == SAction::OVERRIDE) {
            name = "OverrideCmd";
        } else if (a.kind == SAction::STOP) {
            name = "StopMotionRequest";
        } else {
            continue;
        }
        const std::string f = a.field + (a.kind == SAction::SET ? ".channel" : ".action");
        CLKPrimitiveDatatype* ch = channel(name);
        if (ch == nullptr) {
            msg = f + ": unknown channel '" + name + "' (the module has: " + known + ")";
            return RUN_BAD_SCENARIO;
        }
        if (a.kind == SAction::SET) {
            // A value set on an output would be overwritten by the module (or
            // read back as a module result); one set on a channel without host
            // storage would be lost.
            if (isOutput(name)) {
                msg = f + ": '" + name + "' is an output of the module; only inputs can be set";
                return RUN_BAD_SCENARIO;
            }
            if (!isConnected(name) && !isHostJoint(name)) {
                msg = f + ": '" + name + "' is not connected; list it under connect to set it";
                return RUN_BAD_SCENARIO;
            }
        }
        // Only SET counts its values; OVERRIDE and STOP write element 0 whatever the channel's
        // size.
        if (a.kind == SAction::SET && n != elementCount(ch)) {
            msg = a.field + ".value: expected " + std::to_string(elementCount(ch)) + " values for '" + name +
                  "', found " + std::to_string(n);
            return RUN_BAD_SCENARIO;
        }
    }
    // An empty initialJoints list is accepted, and otherwise its length must equal the host's
    // joint count.
    if (!m_s.initialJoints.empty() && static_cast<int>(m_s.initialJoints.size()) != m_host.jointCount()) {
        msg = "initialJoints: expected " + std::to_string(m_host.jointCount()) + " values, found " +
              std::to_string(m_s.initialJoints.size());
        return RUN_BAD_SCENARIO;
    }
    return RUN_OK;
}

void CRun::writeRow(const char* phase) {
    // The row is built in m_row (sized once the columns are known) and
    // written at once.
    char* p = m_row.data();
    // The fixed prefix: host cycle count, simulated time to nine significant digits, phase name
    // and timeline step (0 before the active phase).
    p += std::snprintf(p, kNumberChars + 64, "%lld,%.9g,%s,%d", static_cast<long long>(m_host.cycles()),
                       m_host.time(), phase, m_step);
    for (const CLKDFEManager::Entry* e : m_outputs) {
        const int n = elementCount(e->channel);
        for (int i = 0; i < n; ++i) {
            *p++ = ',';
            p = appendValue(p, e->channel, i);
        }
    }
    // The module's values go out in one write; the cartesian view then appends its own columns,
    // computed from the commanded joints.
    std::fwrite(m_row.data(), 1, static_cast<std::size_t>(p - m_row.data()), m_csv);
    m_view.writeRow(m_csv, m_host.jointStorage("axisQCmd"));
    std::fputc('\n', m_csv);
}

void CRun::drain(long long cycle, const char* phase) {
    for (std::size_t i = 0;; ++i) {
        CMessage* e = m_host.event(i);
        if (e == nullptr) break;
        json params, texts;
        messageToJson(*e, params, texts);
        // The event's name is its first unnamed string, and an event without unnamed values gets
        // an empty name.
        const std::string name = texts.empty() ? std::string() : texts[0].get<std::string>();
        json j;
        j["type"] = "event";
        j["cycle"] = cycle;
        // Time comes from the cycle passed in times the cycle time, e.g. cycle 250 at 0.002 s
        // gives 0.5.
        j["time"] = static_cast<double>(cycle) * m_s.cycleTime;
        j["phase"] = phase;
        j["step"] = m_step;
        j["name"] = name;
        j["params"] = params;
        line(j);
        // Only an OTG_EVENT whose MsgType is OTG_GOAL_REACHED counts as a goal; its TargetId (-1
        // when missing) and cycle are kept in matching order.
        if (name == "OTG_EVENT" && params.value("MsgType", "") == "OTG_GOAL_REACHED") {
            ++m_sum.goalEvents;
            m_sum.goalTargetIds.push_back(params.value("TargetId", -1));
            m_sum.goalCycles.push_back(cycle);
        } else if (name == "OTG_ERROR") {
            ++m_sum.errorEvents;
        } else {
            ++m_sum.otherEvents;
        }
    }
    // Error messages are read by index until an invalid one; each text is limited to the 511
    // characters that fit the buffer.
    for (std::size_t i = 0;; ++i) {
        CLKErrorMessage m = m_host.errorMessage(i);
        if (!m.isValid()) break;
        char text[512];
        m.format(text, sizeof text);
        json j;
        j["type"] = "error";
        j["cycle"] = cycle;
        j["phase"] = phase;
        j["step"] = m_step;
        j["identifier"] = m.getIdentifier();
        j["text"] = text;
        line(j);
        // The first error message of the whole run is kept with the timeline step it happened in.
        if (m_sum.errorMessages == 0) {
            m_sum.firstError = std::string(m.getIdentifier()) + ": " + text;
            m_sum.firstErrorStep = m_step;
        }
        ++m_sum.errorMessages;
    }
    // Clears the host's events once both lists are written, so the next drain sees only new ones.
    m_host.clearEvents();
}

void CRun::phaseCall(bool ok, const char* call, const char* phase) {
    // Only a call that returned false is logged and counted; the run goes on after it.
    if (ok) return;
    ++m_sum.failedPhaseCalls;
    json j;
    j["type"] = "phase";
    j["cycle"] = static_cast<long long>(m_host.cycles());
    j["phase"] = phase;
    j["call"] = call;
    j["result"] = false;
    line(j);
}

void CRun::apply(const SAction& a, const char* phase) {
    if (a.kind == SAction::REQUEST) {
        // Request and reply each get a message of the host's size, the same limit messagesFit
        // checked against.
        CMessage request(sim::CSimHost::kMessageSize), reply(sim::CSimHost::kMessageSize);
        request.addString(a.requestName.c_str());
        (void)fillMessage(request, a.params);  // checked by messagesFit
        // The request goes to the module between cycles, before the cycle whose step it names.
        m_host.request(request, reply);
        json params, texts;
        messageToJson(reply, params, texts);
        json j;
        j["type"] = "reply";
        j["cycle"] = static_cast<long long>(m_host.cycles());
        j["phase"] = phase;
        j["step"] = m_step;
        j["request"] = a.requestName;
        j["status"] = reply.getStatus();
        j["texts"] = texts;
        j["params"] = params;
        line(j);
        ++m_sum.requests;
        // A reply status of 0 counts as refused.
        if (reply.getStatus() == 0) ++m_sum.requestsRefused;
        // Events raised by the request are drained at once, so they appear after the reply line
        // with the current host cycle.
        drain(m_host.cycles(), phase);
        return;
    }
    const char* name = a.kind == SAction::OVERRIDE ? "OverrideCmd"
                       : a.kind == SAction::STOP   ? "StopMotionRequest"
                                                   : a.channel.c_str();
    CLKPrimitiveDatatype* ch = channel(name);
    // checkChannels has already ensured the channel exists; the storage may still be null, and
    // then writeValue does nothing.
    void* storage = ch->getRef();
    if (a.kind == SAction::SET) {
        for (std::size_t i = 0; i < a.values.size(); ++i) writeValue(ch, storage, static_cast<int>(i), a.values[i]);
    } else {
        // OVERRIDE and STOP write one value into element 0; STOP writes 1.0 to request a stop and
        // 0.0 to release it.
        writeValue(ch, storage, 0, a.value);
    }
    if (storage == nullptr) {
        json j;
        j["type"] = "warning";
        j["cycle"] = static_cast<long long>(m_host.cycles());
        j["text"] = std::string("channel '") + name + "' has no storage: value not set";
        line(j);
    }
}

void CRun::setUpCartesian() {
    std::string device;
    std::vector<double> tool, base;
    // The whole parameter list is scanned, so a later matching parameter replaces an earlier one;
    // Tool and Base need at least six values.
    for (const SParam& p : m_s.initParams) {
        if (p.name == "deviceName" && p.type == SParam::STRING) device = p.stringValue;
        if (p.name == "Tool" && p.type == SParam::DOUBLE_ARRAY && p.arrayValue.size() >= 6) tool = p.arrayValue;
        if (p.name == "Base" && p.type == SParam::DOUBLE_ARRAY && p.arrayValue.size() >= 6) base = p.arrayValue;
    }
    // The view is set up only for a device whose name equals deviceName and whose axis count
    // equals the host's joint count.
    for (const auto& k : m_kinematics)
        if (k.first == device && k.second->getNumberOfAxes() == m_host.jointCount()) m_view.setUp(k.second, tool, base);
    // The module's current null-space angle: E1 of the measured joints,
    // unless the scenario feeds the channel itself.
    if (m_view.axes() == 7 && channel("cartNullSpaceCur") != nullptr && !isConnected("cartNullSpaceCur")) {
        // The first value is set before any cycle, from the measured joints as they stand after
        // setJoints.
        m_nullSpaceCur[0] = m_view.nullSpaceOf(m_host.jointStorage("axisQMsr"));
        m_host.connect("cartNullSpaceCur", m_nullSpaceCur);
        // The hook keeps the value current from the measured joints for each later cycle the host
        // runs.
        m_host.setCycleHook(&CRun::feedNullSpace, this);
    }
}

void CRun::feedNullSpace(sim::CSimHost& host, void* context) {
    CRun* run = static_cast<CRun*>(context);
    // Only element 0 is refreshed from the measured joints; element 1 keeps its initial 0.
    run->m_nullSpaceCur[0] = run->m_view.nullSpaceOf(host.jointStorage("axisQMsr"));
}

ERunResult CRun::run(std::string& msg) {
    ERunResult r = setUp(msg);
    if (r != RUN_OK) return r;

    // Connections: host storage laid out like the channel.
    m_storage.resize(m_s.connections.size());
    // Storage is made of doubles, so it is aligned and large enough for bool or int32 elements as
    // well; each vector gets one element more than the channel holds.
    for (std::size_t k = 0; k < m_s.connections.size(); ++k) {
        const SConnection& c = m_s.connections[k];
        CLKPrimitiveDatatype* ch = channel(c.channel);
        m_storage[k].assign(static_cast<std::size_t>(elementCount(ch)) + 1u, 0.0);
        void* storage = m_storage[k].data();
        for (std::size_t i = 0; i < c.initial.size(); ++i) writeValue(ch, storage, static_cast<int>(i), c.initial[i]);
        m_host.connect(c.channel.c_str(), storage);
    }
    // Initial joints are set only when given; otherwise the host's joints keep their initial
    // values.
    if (!m_s.initialJoints.empty()) m_host.setJoints(m_s.initialJoints.data());
    // Runs after the joints and connections are in place, so the initial null-space value is read
    // after setJoints and a connected "cartNullSpaceCur" is left to the scenario.
    setUpCartesian();
    m_sum.axes = m_host.jointCount();

    m_sum.csvPath = m_o.csvPath;
    m_sum.eventsPath = m_o.eventsPath;
    // Outputs are created only after set-up succeeded, so a failed set-up writes no files.
    if (!openOutputs(msg)) return RUN_IO_ERROR;
    return closeOutputs(cycles(msg), msg);
}

bool CRun::openOutputs(std::string& msg) {
    // Opening with "w" truncates an existing file.
    m_csv = std::fopen(m_o.csvPath.c_str(), "w");
    if (m_csv == nullptr) {
        msg = "cannot write '" + m_o.csvPath + "': " + std::strerror(errno);
        return false;
    }
    m_events = std::fopen(m_o.eventsPath.c_str(), "w");
    if (m_events == nullptr) {
        msg = "cannot write '" + m_o.eventsPath + "': " + std::strerror(errno);
        // When the events file cannot be opened, the CSV just created is closed and removed, so no
        // half pair is left.
        std::fclose(m_csv);
        m_csv = nullptr;
        removeOutput(m_o.csvPath);
        return false;
    }
    return true;
}

// Closes both outputs; when a write or a close failed, neither is kept: a
// truncated record must not pass for a complete one.
ERunResult CRun::closeOutputs(ERunResult r, std::string& msg) {
    std::string failed;
    // The order decides which failure is reported: CSV write error, then events write error, then
    // each close in turn; both files are closed in any case.
    int why = m_writeErrno;
    if (std::ferror(m_csv) != 0) failed = m_o.csvPath;
    if (failed.empty() && std::ferror(m_events) != 0) failed = m_o.eventsPath;
    errno = 0;
    // errno is cleared before each close so a failed close reports its own cause; a failure
    // already found keeps its earlier errno.
    if (std::fclose(m_csv) != 0 && failed.empty()) {
        failed = m_o.csvPath;
        why = errno;
    }
    m_csv = nullptr;
    errno = 0;
    if (std::fclose(m_events) != 0 && failed.empty()) {
        failed = m_o.eventsPath;
        why = errno;
    }
    m_events = nullptr;
    if (failed.empty()) return r;
    // Any failure removes both files, even when only one of them failed.
    removeOutputs();
    msg = "cannot write '" + failed + "'" + (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) +
          "; outputs removed";
    return RUN_IO_ERROR;
}

void CRun::removeOutputs() {
    removeOutput(m_o.csvPath);
    removeOutput(m_o.eventsPath);
}

ERunResult CRun::cycles(std::string& msg) {
    // The header matches writeRow: four fixed columns, one column per output element, then the
    // view's columns.
    std::fputs("cycle,time,phase,step", m_csv);
    for (std::size_t i = 0; i < m_host.dfe().size(); ++i) {
        const CLKDFEManager::Entry& e = m_host.dfe().entry(i);
        if (e.direction != ILKDFEManager::DFE_OUTPUT) continue;
        m_outputs.push_back(&e);
        // Array outputs get one indexed column per element, e.g. a 6-element array "q" gives q[0]
        // to q[5].
        if (isArray(e.channel)) {
            for (int k = 0; k < elementCount(e.channel); ++k) std::fprintf(m_csv, ",%s[%d]", e.name.c_str(), k);
        } else {
            std::fprintf(m_csv, ",%s", e.name.c_str());
        }
    }
    m_view.writeHeader(m_csv);
    std::fputc('\n', m_csv);
    std::size_t values = 0;
    for (const CLKDFEManager::Entry* e : m_outputs) values += static_cast<std::size_t>(elementCount(e->channel));
    // Each value gets a slot for its comma and number, with one slot spare and 64 more for the
    // prefix; for 4 output values that is 5 * (kNumberChars + 1) + 64 bytes.
    m_row.assign((values + 1) * (kNumberChars + 1) + 64, '\0');

    const ERunResult r = phases(msg);
    // A write failure skips the finishing call and the summary line.
    if (r == RUN_IO_ERROR) return r;  // closeOutputs names the file
    // The module's finishing step (it writes its trace) ends every run.
    phaseCall(m_host.finish(), "finishQTF", "finish");
    // A module failure still gets finishQTF but no summary; an interrupted run gets both.
    if (r != RUN_OK && r != RUN_INTERRUPTED) return r;

    // A channel without storage leaves INT32_MIN as the final otgState.
    if (CLKPrimitiveDatatype* s = channel("otgState"))
        m_sum.finalOtgState = s->getRef() ? *static_cast<const int32_t*>(s->getRef()) : INT32_MIN;
    // A Bool for the trajectory modules, an int32 for a model.
    if (CLKPrimitiveDatatype* s = channel("IpoStopped"))
        m_sum.ipoStopped = s->getRef() != nullptr && (s->getTypeTag() == CLKPrimitiveDatatype::TYPE_INTEGER
                                                          ? *static_cast<const int32_t*>(s->getRef()) != 0
                                                          : *static_cast<const bool*>(s->getRef()));
    // The final joints come from the commanded joint storage, when the host has one.
    if (const double* q = m_host.jointStorage("axisQCmd")) m_sum.finalJoints.assign(q, q + m_host.jointCount());

    json j;
    j["type"] = "summary";
    j["cycles"] = {{"tuning", m_sum.tuningCycles},
                   {"preActive", m_sum.preActiveCycles},
                   {"active", m_sum.activeCycles},
                   {"maintaining", m_sum.maintainingCycles}};
    j["requests"] = m_sum.requests;
    j["requestsRefused"] = m_sum.requestsRefused;
    j["goalReached"] = m_sum.goalEvents;
    j["goalTargetIds"] = m_sum.goalTargetIds;
    j["errorEvents"] = m_sum.errorEvents;
    j["errorMessages"] = m_sum.errorMessages;
    // The first error is written only when at least one error message was seen.
    if (m_sum.errorMessages > 0) j["firstError"] = {{"step", m_sum.firstErrorStep}, {"text", m_sum.firstError}};
    j["failedPhaseCalls"] = m_sum.failedPhaseCalls;
    j["otgState"] = m_sum.finalOtgState;
    j["IpoStopped"] = m_sum.ipoStopped;
    j["axisQCmd"] = m_sum.finalJoints;
    // The summary names the signal only for an interrupted run.
    if (r == RUN_INTERRUPTED) j["interrupted"] = signalName(m_sum.interruptedBy);
    line(j);
    return r;
}

bool CRun::interrupted() {
    // Without an interrupt flag the run never stops early; a nonzero flag value is kept as the
    // signal that stopped it.
    if (m_o.interrupt == nullptr || *m_o.interrupt == 0) return false;
    m_sum.interruptedBy = *m_o.interrupt;
    return true;
}

ERunResult CRun::phases(std::string& msg) {
    // Tuning: until the module reports it finished.
    if (!m_host.tuningInitialise()) {
        drain(m_host.cycles(), "tuning");
        msg = "module failed: tuningInitialise returned false";
        CLogger& log = Logging::GetHostLogger(m_s.instance.c_str());
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log.entry(i).level <= 2) msg += std::string("\n  module: ") + log.entry(i).text;
        return RUN_MODULE_FAILED;
    }
    for (;;) {
        ECompoundFunctionStatus status = eCFS_Continue;
        const bool ok = m_host.tuningCycle(status);
        // Each tuning cycle writes its row and drains before anything is checked, so the output
        // covers the failing or interrupted cycle too.
        ++m_sum.tuningCycles;
        writeRow("tuning");
        drain(m_host.cycles(), "tuning");
        if (outputFailed()) return RUN_IO_ERROR;
        if (!ok) {
            msg = "module failed: tuningExecute returned false";
            return RUN_MODULE_FAILED;
        }
        if (interrupted()) return RUN_INTERRUPTED;
        if (status == eCFS_Finished) break;
        // Tuning is capped at 100000 cycles so a module that never finishes cannot run forever.
        if (m_sum.tuningCycles >= 100000) {
            msg = "module failed: tuning did not finish in 100000 cycles";
            return RUN_MODULE_FAILED;
        }
    }
    // Pre-active runs exactly preActiveCycles cycles, and a failed call there is only logged.
    phaseCall(m_host.preActiveInitialise(), "preActiveInitialise", "preActive");
    for (int k = 0; k < m_s.preActiveCycles; ++k) {
        phaseCall(m_host.preActiveCycle(), "preActiveExecute", "preActive");
        ++m_sum.preActiveCycles;
        writeRow("preActive");
        drain(m_host.cycles(), "preActive");
        if (outputFailed()) return RUN_IO_ERROR;
        if (interrupted()) return RUN_INTERRUPTED;
    }
    phaseCall(m_host.activeInitialise(), "activeInitialise", "active");
    // next walks the sorted timeline once; actions whose cycle is never reached by k are not
    // applied.
    std::size_t next = 0;
    const int total = m_s.cycles + m_s.maintainingCycles;
    // k is the timeline step: with cycles 3 and maintainingCycles 2, steps 1 to 3 are active, step
    // 4 first calls activeFinalise and maintainingInitialise, and steps 4 and 5 are maintaining;
    // each cycle's actions are applied before its execute call.
    for (int k = 1; k <= total; ++k) {
        m_step = k;
        const bool active = k <= m_s.cycles;
        const char* phase = active ? "active" : "maintaining";
        if (!active && k == m_s.cycles + 1) {
            phaseCall(m_host.activeFinalise(), "activeFinalise", "active");
            phaseCall(m_host.maintainingInitialise(), "maintainingInitialise", phase);
        }
        while (next < m_s.timeline.size() && m_s.timeline[next].cycle == k) apply(m_s.timeline[next++], phase);
        if (active) {
            phaseCall(m_host.activeCycle(), "activeExecute", phase);
            ++m_sum.activeCycles;
        } else {
            phaseCall(m_host.maintainingCycle(), "maintainingExecute", phase);
            ++m_sum.maintainingCycles;
        }
        writeRow(phase);
        drain(m_host.cycles(), phase);
        if (outputFailed()) return RUN_IO_ERROR;
        if (interrupted()) return RUN_INTERRUPTED;
    }
    return RUN_OK;
}

}  // namespace

std::string relativeToScenario(const std::string& file, const SRunOptions& o) {
    // A leading '/' marks an absolute path, which is used as is, as is any path when no scenario
    // directory is known.
    if (file[0] == '/' || o.scenarioDir.empty()) return file;
    return o.scenarioDir + "/" + file;
}

ERunResult runScenario(const SScenario& scenario, const SRunOptions& options, ICompoundSource& source,
                       SRunSummary& summary, std::string& message) {
    // The run's destructor unhooks the clock and closes any file still open, whatever run returns.
    CRun run(scenario, options, source, summary);
    return run.run(message);
}

std::string formatSummary(const SScenario& s, const SRunSummary& r, const char* program) {
    std::ostringstream o;
    o << program << " summary\n";
    o << "  module      " << s.className << " instance \"" << s.instance << "\" from " << r.modulePath << "\n";
    o << "  axes        " << r.axes << ", cycle time " << s.cycleTime << " s\n";
    o << "  cycles      tuning " << r.tuningCycles << ", pre-active " << r.preActiveCycles << ", active "
      << r.activeCycles << ", maintaining " << r.maintainingCycles << "\n";
    // Outputs are whole up to the cycle that saw the interrupt, since it is checked only at cycle
    // boundaries.
    if (r.interruptedBy != 0) o << "  interrupted by " << signalName(r.interruptedBy) << " (outputs whole up to here)\n";
    o << "  requests    " << r.requests << " (refused " << r.requestsRefused << ")\n";
    o << "  goal events " << r.goalEvents;
    // Goal target ids and cycles are printed in pairs, e.g. " (TargetId 3 at cycle 120, TargetId 4
    // at cycle 300)".
    for (std::size_t i = 0; i < r.goalTargetIds.size(); ++i)
        o << (i ? ", " : " (") << "TargetId " << r.goalTargetIds[i] << " at cycle " << r.goalCycles[i]
          << (i + 1 == r.goalTargetIds.size() ? ")" : "");
    o << "\n";
    o << "  errors      OTG_ERROR events " << r.errorEvents << ", error messages " << r.errorMessages
      << ", failed phase calls " << r.failedPhaseCalls << "\n";
    if (r.errorMessages > 0) o << "  first error step " << r.firstErrorStep << ", " << r.firstError << "\n";
    o << "  final       otgState " << r.finalOtgState << ", IpoStopped " << (r.ipoStopped ? "true" : "false")
      << ", axisQCmd [";
    for (std::size_t i = 0; i < r.finalJoints.size(); ++i) {
        char b[32];
        // Final joints are printed with six decimals each.
        std::snprintf(b, sizeof b, "%.6f", r.finalJoints[i]);
        o << (i ? ", " : "") << b;
    }
    o << "]\n";
    o << "  output      " << r.csvPath << ", " << r.eventsPath << "\n";
    return o.str();
}

}  // namespace otghost
