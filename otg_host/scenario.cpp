/*
 * Reads a scenario file into an SScenario in two stages. loadScenario reads the whole file,
 * refuses NUL bytes, and builds a JSON document through CScenarioSax, which tracks the field path
 * and refuses keys given twice, NULs in strings and deep nesting. parseScenario then walks that
 * document with the small as*, need and checkKeys helpers. Each helper throws SFieldError naming
 * the field and the problem at the first bad value; the throw unwinds to parseScenario or
 * loadScenario, which turn it into the error string. Cycle times are held to the range the modules
 * take, and SAMPLERATE is kept in step with cycleTime.
 */
#include "scenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>

#include "OTGLimits.h"

namespace otghost {

namespace {

using json = nlohmann::ordered_json;

// Thrown only inside this file, to leave the parser at the first bad field.
struct SFieldError {
    // The whole message, already prefixed with the field's dotted path, e.g. "devices[1].axes:
    // missing field".
    std::string text;
};

// Every check in the parser ends here, so parsing stops at the first bad field and nothing after
// it is looked at.
[[noreturn]] void fail(const std::string& field, const std::string& problem) {
    throw SFieldError{field + ": " + problem};
}

// Used only in error messages. The integer tests come before is_number because is_number is also
// true for integers, so 3 reads as "an integer" and 3.5 as "a number".
std::string typeName(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number_integer() || v.is_number_unsigned()) return "an integer";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

// Refuses any key outside the allowed set; at the top level field is empty, so a misspelt "modul"
// is reported as just "modul: unknown field".
void checkKeys(const json& obj, const std::string& field, const std::set<std::string>& allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (allowed.count(it.key()) == 0)
            fail(field.empty() ? it.key() : field + "." + it.key(), "unknown field");
}

// Returns a reference into obj, so the result is valid only while the document lives.
const json& need(const json& obj, const char* key, const std::string& field) {
    auto it = obj.find(key);
    if (it == obj.end()) fail(field.empty() ? std::string(key) : field + "." + key, "missing field");
    return *it;
}

// Joins a parent field and a key, leaving out the dot at the top level: ("", "cycles") gives
// "cycles", ("devices[0]", "name") gives "devices[0].name".
std::string path(const std::string& field, const char* key) {
    return field.empty() ? std::string(key) : field + "." + key;
}

std::string asString(const json& v, const std::string& field) {
    if (!v.is_string()) fail(field, "expected a string, found " + typeName(v));
    return v.get<std::string>();
}

// A JSON integer may arrive as signed or unsigned. An unsigned one above LLONG_MAX (e.g.
// 9223372036854775808) is refused first, since reading it as long long would not give its value;
// only then is [lo, hi] checked.
long long asInteger(const json& v, const std::string& field, long long lo, long long hi) {
    if (!(v.is_number_integer() || v.is_number_unsigned())) fail(field, "expected an integer, found " + typeName(v));
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        fail(field, "out of range");
    const long long x = v.get<long long>();
    if (x < lo || x > hi) {
        std::ostringstream s;
        s << "expected an integer in [" << lo << ", " << hi << "], found " << x;
        fail(field, s.str());
    }
    return x;
}

double asNumber(const json& v, const std::string& field) {
    if (!v.is_number()) fail(field, "expected a number, found " + typeName(v));
    return v.get<double>();
}

bool asBool(const json& v, const std::string& field) {
    if (!v.is_boolean()) fail(field, "expected true or false, found " + typeName(v));
    return v.get<bool>();
}

std::vector<double> asNumbers(const json& v, const std::string& field) {
    if (!v.is_array()) fail(field, "expected an array of numbers, found " + typeName(v));
    // An empty array would pass for "not given" and leave zeros where values
    // were meant.
    if (v.empty()) fail(field, "expected an array of numbers, found an empty array");
    std::vector<double> out;
    // Each element is checked on its own and named by index, so a string in third place is
    // reported as "field[2]: expected a number".
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(asNumber(v[i], field + "[" + std::to_string(i) + "]"));
    return out;
}

// Ties the host's cycle-time bounds to the ones the trajectory library declares, so the two cannot
// drift apart at build time.
static_assert(kMinCycleTime == kOTGMinCycleTime && kMaxCycleTime == kOTGMaxCycleTime,
              "the host runs the cycle times the modules take");

// The host runs cycles of kMinCycleTime to kMaxCycleTime seconds: shorter
// ones underflow the module's derivatives (T squared), longer ones are no
// control cycle.
void checkCycleTime(double t, const std::string& field) {
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(t >= kMinCycleTime && t <= kMaxCycleTime)) {
        std::ostringstream s;
        s << "expected a cycle time in [" << kMinCycleTime << ", " << kMaxCycleTime << "] s, found " << t;
        fail(field, s.str());
    }
}

const json& asObject(const json& v, const std::string& field) {
    if (!v.is_object()) fail(field, "expected an object, found " + typeName(v));
    return v;
}

const json& asArray(const json& v, const std::string& field) {
    if (!v.is_array()) fail(field, "expected an array, found " + typeName(v));
    return v;
}

// [{"name": ..., "type": "int|double|bool|string|doubleArray", "value": ...}]
std::vector<SParam> parseParams(const json& v, const std::string& field) {
    // Names seen so far, to refuse a second parameter of the same name.
    std::vector<SParam> out;
    std::set<std::string> names;
    asArray(v, field);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string f = field + "[" + std::to_string(i) + "]";
        const json& p = asObject(v[i], f);
        checkKeys(p, f, {"name", "type", "value"});
        SParam param;
        param.name = asString(need(p, "name", f), path(f, "name"));
        // The name must be 1 to 48 characters long, counted in bytes of the std::string.
        if (param.name.empty() || param.name.size() > 48) fail(path(f, "name"), "expected 1 to 48 characters");
        // A module reads one of two equal names and never the other.
        if (!names.insert(param.name).second) fail(path(f, "name"), "'" + param.name + "' given twice");
        const std::string type = asString(need(p, "type", f), path(f, "type"));
        const json& value = need(p, "value", f);
        const std::string vf = path(f, "value");
        if (type == "int") {
            param.type = SParam::INT;
            // The range check keeps the value inside int32, so the cast cannot change it.
            param.intValue = static_cast<int>(asInteger(value, vf, INT32_MIN, INT32_MAX));
        } else if (type == "double") {
            param.type = SParam::DOUBLE;
            param.doubleValue = asNumber(value, vf);
        } else if (type == "bool") {
            param.type = SParam::BOOL;
            // A bool is stored as 0 or 1 in intValue; there is no separate bool field.
            param.intValue = asBool(value, vf) ? 1 : 0;
        } else if (type == "string") {
            param.type = SParam::STRING;
            param.stringValue = asString(value, vf);
        } else if (type == "doubleArray") {
            param.type = SParam::DOUBLE_ARRAY;
            param.arrayValue = asNumbers(value, vf);
        } else {
            // fail throws, so an unknown type never reaches push_back.
            fail(path(f, "type"), "unknown type '" + type + "' (int, double, bool, string, doubleArray)");
        }
        out.push_back(param);
    }
    return out;
}

// A device either names its kinematics (arm6 or arm7, which fixes the axis count) or gives its
// axes and all four per-axis lists.
SDevice parseDevice(const json& v, const std::string& f) {
    asObject(v, f);
    checkKeys(v, f, {"name", "axes", "kinematics", "tool", "base", "maxVelocity", "maxAcceleration", "upperLimit",
                     "lowerLimit"});
    SDevice d;
    d.name = asString(need(v, "name", f), path(f, "name"));
    // A device with kinematics takes its axis count from the arm; machine
    // data are then optional (0.0 for what is not given).
    auto it = v.find("kinematics");
    int armAxes = 0;
    if (it != v.end()) {
        d.kinematics = asString(*it, path(f, "kinematics"));
        if (d.kinematics == "arm6")
            armAxes = 6;
        else if (d.kinematics == "arm7")
            armAxes = 7;
        else
            fail(path(f, "kinematics"), "unknown kinematics '" + d.kinematics + "' (arm6, arm7)");
    }
    it = v.find("axes");
    if (it == v.end() && armAxes == 0) fail(path(f, "axes"), "missing field");
    d.machineData.axisCount =
        it == v.end() ? armAxes : static_cast<int>(asInteger(*it, path(f, "axes"), INT32_MIN, kOTGMaxDOF));
    if (armAxes != 0 && d.machineData.axisCount != armAxes)
        fail(path(f, "axes"), "expected " + std::to_string(armAxes) + " (the axes of " + d.kinematics + "), found " +
                                  std::to_string(d.machineData.axisCount));
    // Tool and base frames only make sense for an arm: each must be exactly six numbers.
    for (const char* key : {"tool", "base"}) {
        it = v.find(key);
        if (it == v.end()) continue;
        if (armAxes == 0) fail(path(f, key), "only for a device with kinematics");
        std::vector<double> xyzabc = asNumbers(*it, path(f, key));
        if (xyzabc.size() != 6)
            fail(path(f, key), "expected 6 values (X, Y, Z, A, B, C), found " + std::to_string(xyzabc.size()));
        (key[0] == 't' ? d.tool : d.base) = xyzabc;
    }
    // A zero or negative axis count gives n = 0.
    const std::size_t n = d.machineData.axisCount > 0 ? static_cast<std::size_t>(d.machineData.axisCount) : 0u;
    struct {
        const char* key;
        std::vector<double>* dest;
    } lists[] = {{"maxVelocity", &d.machineData.maxVelocities},
                 {"maxAcceleration", &d.machineData.maxAccelerations},
                 {"upperLimit", &d.machineData.upperLimits},
                 {"lowerLimit", &d.machineData.lowerLimits}};
    // Every list given must hold one value per axis. A list may be left out only for a device with
    // kinematics; a device without kinematics and with axes > 0 must give all four. Example: arm6
    // with no maxVelocity passes; axes 3 with a two-value maxVelocity fails with "expected 3
    // values".
    for (auto& l : lists) {
        it = v.find(l.key);
        if (it == v.end()) {
            if (n > 0 && armAxes == 0) fail(path(f, l.key), "missing field");
            continue;
        }
        *l.dest = asNumbers(*it, path(f, l.key));
        if (l.dest->size() != n)
            fail(path(f, l.key), "expected " + std::to_string(n) + " values (one per axis), found " +
                                     std::to_string(l.dest->size()));
    }
    return d;
}

CLKDeviceHost::ELookup parseLookup(const json& v, const std::string& f) {
    const std::string s = asString(v, f);
    if (s == "none") return CLKDeviceHost::LOOKUP_NONE;
    if (s == "root") return CLKDeviceHost::LOOKUP_ROOT;
    if (s == "isystem") return CLKDeviceHost::LOOKUP_ISYSTEM;
    if (s == "service") return CLKDeviceHost::LOOKUP_SERVICE;
    if (s == "manager-status") return CLKDeviceHost::LOOKUP_MANAGER_STATUS;
    if (s == "manager-null") return CLKDeviceHost::LOOKUP_MANAGER_NULL;
    // fail does not return, so no return value is needed after it.
    fail(f, "unknown look-up '" + s + "' (none, root, isystem, service, manager-status, manager-null)");
}

// lastCycle is the last cycle an action may name (cycles + maintainingCycles). The keys are
// checked only once the action kind is known, because each kind allows a different set.
SAction parseAction(const json& v, const std::string& f, int lastCycle) {
    asObject(v, f);
    SAction a;
    a.field = f;
    // When lastCycle < 1 the range is [1, 1], so a non-integer cycle is still reported as such
    // first; a valid cycle then fails on the next line.
    a.cycle = static_cast<int>(asInteger(need(v, "cycle", f), path(f, "cycle"), 1, lastCycle < 1 ? 1 : lastCycle));
    if (lastCycle < 1) fail(path(f, "cycle"), "no active or maintaining cycles to act in");
    const std::string kind = asString(need(v, "action", f), path(f, "action"));
    if (kind == "set") {
        checkKeys(v, f, {"cycle", "action", "channel", "value"});
        a.kind = SAction::SET;
        a.channel = asString(need(v, "channel", f), path(f, "channel"));
        const json& value = need(v, "value", f);
        // A number or boolean makes a scalar set (true becomes 1.0); anything else must be a
        // non-empty array of numbers.
        if (value.is_number()) {
            a.scalar = true;
            a.values.push_back(value.get<double>());
        } else if (value.is_boolean()) {
            a.scalar = true;
            a.values.push_back(value.get<bool>() ? 1.0 : 0.0);
        } else {
            a.values = asNumbers(value, path(f, "value"));
        }
    } else if (kind == "request") {
        checkKeys(v, f, {"cycle", "action", "name", "params"});
        a.kind = SAction::REQUEST;
        auto it = v.find("name");
        // A request without a name defaults to SetParameter; params are optional.
        a.requestName = it == v.end() ? std::string("SetParameter") : asString(*it, path(f, "name"));
        it = v.find("params");
        if (it != v.end()) a.params = parseParams(*it, path(f, "params"));
    } else if (kind == "override") {
        checkKeys(v, f, {"cycle", "action", "value"});
        a.kind = SAction::OVERRIDE;
        a.value = asNumber(need(v, "value", f), path(f, "value"));
    } else if (kind == "stop") {
        checkKeys(v, f, {"cycle", "action", "value"});
        a.kind = SAction::STOP;
        auto it = v.find("value");
        // A stop without a value means stop (1.0); "value": false gives 0.0.
        a.value = (it == v.end() || asBool(*it, path(f, "value"))) ? 1.0 : 0.0;
    } else {
        fail(path(f, "action"), "unknown action '" + kind + "' (set, request, override, stop)");
    }
    return a;
}

// Fields are read in an order the checks depend on: initParams before the SAMPLERATE step, and
// cycles and maintainingCycles before the timeline that is bounded by them.
void parse(const json& doc, SScenario& s) {
    asObject(doc, "scenario");
    checkKeys(doc, "", {"module", "class", "instance", "configFile", "cycleTime", "debugFlags", "devices",
                        "failLookup", "initParams", "connect", "feedback", "initialJoints", "preActiveCycles", "cycles", "maintainingCycles",
                        "timeline", "description"});
    s.module = asString(need(doc, "module", ""), "module");
    // An empty module would be resolved as the name ".so" in the search folders, so it is refused
    // here.
    if (s.module.empty()) fail("module", "expected a module name or path");
    s.className = asString(need(doc, "class", ""), "class");
    s.instance = asString(need(doc, "instance", ""), "instance");
    // Counted in bytes of the UTF-8 string, not in characters.
    if (s.instance.empty() || s.instance.size() > 63) fail("instance", "expected 1 to 63 bytes (UTF-8)");
    s.cycles = static_cast<int>(asInteger(need(doc, "cycles", ""), "cycles", 0, 10000000));
    auto it = doc.find("description");
    // The description is only checked to be a string; its text is not kept.
    if (it != doc.end()) asString(*it, "description");
    it = doc.find("configFile");
    if (it != doc.end()) {
        s.configFile = asString(*it, "configFile");
        if (s.configFile.empty()) fail("configFile", "expected a file path");
    }
    it = doc.find("cycleTime");
    if (it != doc.end()) {
        s.cycleTime = asNumber(*it, "cycleTime");
        checkCycleTime(s.cycleTime, "cycleTime");
    }
    it = doc.find("debugFlags");
    // Only the range [0, INT32_MAX] is checked.
    if (it != doc.end()) s.debugFlags = static_cast<int>(asInteger(*it, "debugFlags", 0, INT32_MAX));
    it = doc.find("devices");
    if (it != doc.end()) {
        asArray(*it, "devices");
        std::set<std::string> names;
        // Parsed one device at a time, so the device that repeats a name is the one reported.
        for (std::size_t i = 0; i < it->size(); ++i) {
            const std::string f = "devices[" + std::to_string(i) + "]";
            s.devices.push_back(parseDevice((*it)[i], f));
            // The module looks a device up by name and would find only one of them.
            if (!names.insert(s.devices.back().name).second)
                fail(path(f, "name"), "'" + s.devices.back().name + "' given twice");
        }
    }
    it = doc.find("failLookup");
    if (it != doc.end()) s.failLookup = parseLookup(*it, "failLookup");
    it = doc.find("initParams");
    if (it != doc.end()) s.initParams = parseParams(*it, "initParams");
    it = doc.find("connect");
    if (it != doc.end()) {
        asObject(*it, "connect");
        // Each key is a channel name, kept in the document's order. A number or boolean gives a
        // scalar initial value, null gives no initial value, and anything else must be an array of
        // numbers.
        for (auto c = it->begin(); c != it->end(); ++c) {
            SConnection con;
            con.channel = c.key();
            const std::string f = "connect." + c.key();
            if (c.value().is_number()) {
                con.scalar = true;
                con.initial.push_back(c.value().get<double>());
            } else if (c.value().is_boolean()) {
                con.scalar = true;
                con.initial.push_back(c.value().get<bool>() ? 1.0 : 0.0);
            } else if (!c.value().is_null()) {
                con.initial = asNumbers(c.value(), f);
            }
            s.connections.push_back(con);
        }
    }
    it = doc.find("feedback");
    if (it != doc.end()) {
        const std::string fb = asString(*it, "feedback");
        // Only the two words "commanded" and "none" are accepted; when feedback is absent, the
        // SScenario's own default stands.
        if (fb == "commanded")
            s.feedback = true;
        else if (fb == "none")
            s.feedback = false;
        else
            fail("feedback", "unknown feedback '" + fb + "' (commanded, none)");
    }
    it = doc.find("initialJoints");
    if (it != doc.end()) s.initialJoints = asNumbers(*it, "initialJoints");
    it = doc.find("preActiveCycles");
    if (it != doc.end()) s.preActiveCycles = static_cast<int>(asInteger(*it, "preActiveCycles", 0, 1000000));
    it = doc.find("maintainingCycles");
    if (it != doc.end()) s.maintainingCycles = static_cast<int>(asInteger(*it, "maintainingCycles", 0, 10000000));
    // The module's cycle time ("SAMPLERATE") and the host's agree: either one
    // gives the other.
    bool sampleRateGiven = false;
    // parseParams refuses duplicate names, so at most one SAMPLERATE is found. It must be a double
    // and in the cycle-time range, and if cycleTime is also given the two must be equal. It then
    // sets s.cycleTime, so SAMPLERATE 0.004 alone makes the host's cycle 0.004 s.
    for (std::size_t i = 0; i < s.initParams.size(); ++i) {
        const SParam& p = s.initParams[i];
        if (p.name != "SAMPLERATE") continue;
        const std::string f = "initParams[" + std::to_string(i) + "]";
        if (p.type != SParam::DOUBLE) fail(path(f, "type"), "SAMPLERATE must be a double");
        if (doc.find("cycleTime") != doc.end() && p.doubleValue != s.cycleTime)
            fail(path(f, "value"), "SAMPLERATE differs from cycleTime");
        checkCycleTime(p.doubleValue, path(f, "value"));
        s.cycleTime = p.doubleValue;
        sampleRateGiven = true;
    }
    // Without SAMPLERATE the module is still told the host's cycle time: a DOUBLE parameter is
    // added holding s.cycleTime, whether that came from the file or the default.
    if (!sampleRateGiven) {
        SParam rate;
        rate.name = "SAMPLERATE";
        rate.type = SParam::DOUBLE;
        rate.doubleValue = s.cycleTime;
        s.initParams.push_back(rate);
    }
    it = doc.find("timeline");
    if (it != doc.end()) {
        asArray(*it, "timeline");
        for (std::size_t i = 0; i < it->size(); ++i)
            s.timeline.push_back(
                parseAction((*it)[i], "timeline[" + std::to_string(i) + "]", s.cycles + s.maintainingCycles));
        // Stable, so actions in one cycle keep their order from the file while the timeline as a
        // whole is ordered by cycle.
        std::stable_sort(s.timeline.begin(), s.timeline.end(),
                         [](const SAction& a, const SAction& b) { return a.cycle < b.cycle; });
    }
}

}  // namespace

// Parses into a local SScenario, so the caller's scenario is replaced only on success and left as
// it was on any error.
bool parseScenario(const nlohmann::ordered_json& doc, SScenario& scenario, std::string& error) {
    SScenario s;
    try {
        parse(doc, s);
    } catch (const SFieldError& e) {
        error = e.text;
        return false;
    }
    scenario = s;
    return true;
}

namespace {

// The nesting the reader accepts: a scenario nests six levels deep (the
// document, timeline, action, params, parameter, value); a deeper document
// is no scenario, and the bound keeps the reader's stack and the
// document's destruction small.
constexpr std::size_t kMaxDepth = 32;

// Builds the document and knows where it is as a field name
// ("timeline[2].value"), so that a value the parser cannot take (a number
// beyond the range of double) is named like every other bad field. It
// refuses what a plain DOM would take silently: a key given twice in one
// object (one of them lost) and a NUL inside a string (the modules' C
// strings end there), and a nesting beyond kMaxDepth. Each open container
// gathers its members in a vector of its own and becomes a value when it
// closes: a parsed value is moved, never copied (the ordered map copies its
// members whenever it grows).
class CScenarioSax {
public:
    using string_t = json::string_t;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using binary_t = json::binary_t;

    // The SAX callbacks return true to carry on; every refusal throws SFieldError instead, which
    // sax_parse lets through to loadScenario.
    explicit CScenarioSax(json& root) : m_root(root) {}

    bool null() { return put(json()); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(number_integer_t v) { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(json(v)); }
    // Room is made before the NUL check, so an error inside an array names the string's own index,
    // not the one before it.
    bool string(string_t& v) {
        makeRoom();  // the field names this string's own index
        if (v.find('\0') != string_t::npos) fail(field(), "a NUL character inside a string is refused");
        return place(json(std::move(v)));
    }
    bool binary(binary_t& v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(false); }
    bool key(string_t& k) {
        SFrame& f = m_frames.back();
        f.key = k;
        for (std::size_t nul = f.key.find('\0'); nul != std::string::npos; nul = f.key.find('\0', nul))
            f.key.replace(nul, 1, "\\u0000");  // named as written
        if (f.key != k) fail(field(), "a NUL character inside a key is refused");
        if (!f.keys.insert(k).second) fail(field(), "key given twice in one object");
        f.members.emplace_back(k, json());
        return true;
    }
    // The finished frame is moved out before its object is placed, because place stores into the
    // frame below it (or into the root).
    bool end_object() {
        SFrame f = std::move(m_frames.back());
        m_frames.pop_back();
        json object = json::object();
        auto& map = object.get_ref<json::object_t&>();
        // Writing to the ordered map's underlying vector skips the key search on each insert;
        // key() has already guaranteed that the keys are unique.
        map.reserve(f.members.size());  // empty: nothing to copy
        // Keys are unique (checked in key()): appended without a search.
        for (auto& m : f.members) map.json::object_t::Container::emplace_back(std::move(m.first), std::move(m.second));
        return place(std::move(object));
    }
    bool start_array(std::size_t) { return open(true); }
    // The items vector becomes the array as it stands: each element was stored into the slot made
    // for it by makeRoom.
    bool end_array() {
        SFrame f = std::move(m_frames.back());
        m_frames.pop_back();
        json array = json::array();
        array.get_ref<json::array_t&>() = std::move(f.items);
        return place(std::move(array));
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        // The parser refuses numbers beyond the range of double.
        if (std::is_base_of<nlohmann::json::out_of_range, Exception>::value) {
            makeRoom();
            fail(field(), std::string("number out of range (") + ex.what() + ")");
        }
        throw ex;
    }

private:
    // One open container. For an object, key is the member being parsed and keys holds every key
    // seen in this object so far.
    struct SFrame {
        bool array;
        std::string key;  // of the member being parsed, as written
        std::set<std::string> keys;
        std::vector<json> items;                           // array
        std::vector<std::pair<std::string, json>> members;  // object, in order
    };
    // A scalar value: an enclosing array counts it.
    bool put(json&& v) {
        makeRoom();
        return place(std::move(v));
    }
    // A value begins: an enclosing array makes room for it (and so counts it).
    void makeRoom() {
        // For an object no slot is needed: key() has already appended the member with a null
        // value.
        if (!m_frames.empty() && m_frames.back().array) m_frames.back().items.emplace_back();
    }
    // Stores a value where it belongs; an array has made room for it already.
    bool place(json&& v) {
        // With no frame open, the value is the whole document and goes to m_root.
        if (m_frames.empty())
            m_root = std::move(v);
        else if (m_frames.back().array)
            m_frames.back().items.back() = std::move(v);
        else
            m_frames.back().members.back().second = std::move(v);
        return true;
    }
    // The parent array counts the new container before the depth check, so an error names its
    // index. At most kMaxDepth containers are open at once: a 33rd opening bracket fails.
    bool open(bool array) {
        makeRoom();
        if (m_frames.size() >= kMaxDepth)
            fail(field(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        m_frames.push_back({array, std::string(), {}, {}, {}});
        return true;
    }
    // The field of the value being parsed.
    std::string field() const {
        std::string f;
        for (const SFrame& fr : m_frames) {
            if (fr.array) {
                // An enclosing array made room for its element when it began.
                f += "[" + std::to_string(fr.items.empty() ? 0 : fr.items.size() - 1) + "]";
            } else if (!fr.key.empty()) {
                f += (f.empty() ? "" : ".") + fr.key;
            }
        }
        // With no frame open, or no key yet in the outermost object, the error is placed on the
        // scenario as a whole.
        return f.empty() ? std::string("scenario") : f;
    }

    json& m_root;
    std::vector<SFrame> m_frames;
};

}  // namespace

bool loadScenario(const std::string& file, SScenario& scenario, std::string& error) {
    struct stat st;
    // A directory is named as such instead of being left to fail as an unreadable or invalid file;
    // if stat itself fails, the open below reports the problem.
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "'" + file + "' is a directory, not a scenario file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read '" + file + "'";
        return false;
    }
    std::string text;
    {
        std::ostringstream all;
        all << in.rdbuf();
        // Only bad() counts as a read failure here; an empty file is read as empty text and is
        // then refused by the JSON parser.
        if (in.bad()) {
            error = "cannot read '" + file + "'";
            return false;
        }
        text = all.str();
    }
    // The JSON reader takes a NUL byte for the end of its input: whatever
    // follows it would be dropped unseen.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = "scenario: a NUL byte (at byte " + std::to_string(nul) + " of the file) is refused";
        return false;
    }
    json doc;
    try {
        CScenarioSax sax(doc);
        // SFieldError must be caught before the library's exceptions, since it is thrown from
        // inside sax_parse and already names its field.
        json::sax_parse(text, &sax);
    } catch (const SFieldError& e) {
        error = e.text;
        return false;
    } catch (const nlohmann::json::exception& e) {
        error = "'" + file + "' is not valid JSON: " + e.what();
        return false;
    } catch (const std::exception& e) {
        error = "cannot read '" + file + "': " + e.what();
        return false;
    }
    // The text is freed before the scenario is built, so only the document is held in memory
    // during parseScenario.
    text.clear();
    text.shrink_to_fit();
    return parseScenario(doc, scenario, error);
}

}  // namespace otghost
