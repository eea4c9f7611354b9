// The filter model hosted as a compound: scenarios run through otg-host
// (the module loaded by name) against the model stepped directly here on the
// same inputs, row by row; the scenario keys a model refuses; its trace; and
// its cycles in the simulated host, which allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AllocCounter.h"
#include "LKModelCompound.h"
#include "MatFile.h"
#include "QuillonRig.h"
#include "RunHost.h"
#include "SimHost.h"

using json = nlohmann::json;

namespace {

// The first model of a process shares the default parameter record; make it
// here so that every model below owns a private copy.
class PrivateParameters : public ::testing::Environment {
public:
    // Runs once, before the first test; it creates a model and terminates it right away.
    void SetUp() override { MdlTerminate(quillonFilter()); }
};
// The call runs during static initialisation, before main; gtest takes ownership of the
// environment, and kEnv exists only to force that call.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateParameters);

// Output values per row. Each CSV row has four leading columns before them, so output value c sits
// in column 4 + c.
constexpr int kOutputValues = 55;

// The outputs of a step in port order, as the CSV has them.
std::vector<double> outputRow(const ExtY_quillonFilter* y) {
    // Walks the port list until it reaches an entry with a null name, keeps only output ports, and
    // copies each element from the port's byte offset, since the fields may be unaligned. Int32
    // values are widened to double.
    std::vector<double> row;
    for (const LKPortDescription* p = quillonFilter_IOList; p->name; ++p) {
        if (p->kind != LK_PORT_OUTPUT) continue;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(y) + p->offset;
        for (int k = 0; k < p->rows; ++k) {
            if (p->dataType == LK_TYPE_INT32) {
                int32_t v;
                std::memcpy(&v, b, 4);
                row.push_back(v);
            } else {
                double v;
                std::memcpy(&v, b + 8 * k, 8);
                row.push_back(v);
            }
        }
    }
    return row;
}

// rows and phases have one entry per host cycle, in the same order as the CSV. Each event is
// tagged with the 1-based cycle n, which counts the tuning cycle.
struct Expected {
    std::vector<std::vector<double>> rows;     // one per host cycle
    std::vector<std::string> phases;
    std::vector<std::pair<long long, std::string>> events;  // host cycle, message text
};

// Wraps a scalar into a one-element vector, so callers handle scalars and arrays the same way.
std::vector<double> numbers(const json& v) {
    return v.is_array() ? v.get<std::vector<double>>() : std::vector<double>{v.get<double>()};
}

// The scenario played on the model directly, the way the host plays it: one
// tuning cycle, the pre-active, active and maintaining cycles; timeline
// actions before their cycle; with feedback "commanded" the last command is
// the current command and the measured position of the next step.
Expected playDirectly(const json& s) {
    QuillonRig rig;
    ExtU_quillonFilter* u = rig.in();
    const std::vector<double> initial =
        s.contains("initialJoints") ? s["initialJoints"].get<std::vector<double>>() : std::vector<double>(7, 0.0);
    // Each init parameter is first offered to the host. If the host refuses it, the values are
    // copied to the address that the C-API map lists for a parameter of that name. A name found in
    // neither place is skipped.
    for (const json& p : s.value("initParams", json::array())) {
        const std::string name = p["name"];
        const std::vector<double> v = numbers(p["value"]);
        if (rig.host.setParameter(name, v.data(), static_cast<int>(v.size()))) continue;
        auto* mmi = static_cast<rtwCAPI_ModelMappingInfo*>(rig.proxy->getCAPI_ModelMappingInfo());
        for (uint32_t i = 0; i < mmi->staticMap->numParams; ++i)
            if (name == mmi->staticMap->params[i].varName)
                std::memcpy(mmi->dataAddrMap[mmi->staticMap->params[i].addrMapIndex], v.data(), v.size() * 8);
    }
    // The three int32 channels are rounded with lround. axisQMsr copies 7 doubles. Any other
    // channel name changes nothing.
    auto setInput = [&](const std::string& channel, const std::vector<double>& v) {
        if (channel == "QTFisTuning") u->QTFisTuning = static_cast<int32_t>(std::lround(v[0]));
        if (channel == "OperationMode") u->OperationMode = static_cast<int32_t>(std::lround(v[0]));
        if (channel == "StopMotionRequest") u->StopMotionRequest = static_cast<int32_t>(std::lround(v[0]));
        if (channel == "axisQMsr") rig.setMsr(v.data());
    };
    // Connected inputs with a null value are skipped, so, for example, QTFisTuning: null leaves
    // that input as it was.
    const json connect = s.value("connect", json::object());
    for (auto it = connect.begin(); it != connect.end(); ++it)
        if (!it.value().is_null()) setInput(it.key(), numbers(it.value()));
    const bool feedback = s.value("feedback", "commanded") == "commanded";
    std::vector<double> command = initial, current = initial, measured = initial;
    bool halted = false;

    Expected e;
    // preActiveCycles defaults to 1 and maintainingCycles to 0; cycles is required.
    const int pre = s.value("preActiveCycles", 1), active = s["cycles"], maintaining = s.value("maintainingCycles", 0);
    // For example, with preActiveCycles 2 and cycles 50 there are 1 + 2 + 50 = 53 rows.
    const int total = 1 + pre + active + maintaining;
    for (int n = 1; n <= total; ++n) {
        // Step numbers count from the first active cycle. With pre = 2, n = 1 is tuning (step -2),
        // n = 2 and n = 3 are preActive (steps -1 and 0), and n = 4 is step 1, the first active
        // cycle.
        const int step = n - 1 - pre;
        e.phases.push_back(n == 1 ? "tuning" : step < 1 ? "preActive" : step <= active ? "active" : "maintaining");
        // Actions fire only at steps of 1 or more whose number equals their cycle, and they run
        // before that step. An action with a cycle beyond active + maintaining never fires.
        for (const json& a : s.value("timeline", json::array())) {
            if (step < 1 || a["cycle"] != step) continue;
            // All parameters of a request are staged first, and then a single SetParameter event
            // carries them together.
            if (a["action"] == "request") {
                for (const json& p : a["params"]) {
                    const std::vector<double> v = numbers(p["value"]);
                    rig.host.setParameter(p["name"], v.data(), static_cast<int>(v.size()));
                }
                rig.host.raiseEvent("SetParameter");
            } else if (a["action"] == "stop") {
                u->StopMotionRequest = a.value("value", true) ? 1 : 0;
            } else if (a["channel"] == "axisQMsr") {
                measured = numbers(a["value"]);
            } else {
                setInput(a["channel"], numbers(a["value"]));
            }
        }
        // The command read after the previous step becomes both the current and the measured
        // position for this step.
        if (feedback) current = measured = command;
        rig.setCur(current.data());
        rig.setMsr(measured.data());
        const std::size_t before = rig.host.messages().size();
        // Once the model has stopped, the host keeps its last outputs.
        halted = halted || rig.step() != 1;
        rig.proxy->nextStepTime();
        e.rows.push_back(halted ? e.rows.back() : outputRow(rig.out()));
        for (int i = 0; i < 7; ++i) command[i] = rig.cmd(i);
        // Only messages added during this cycle are recorded, each tagged with cycle n.
        for (std::size_t m = before; m < rig.host.messages().size(); ++m)
            e.events.emplace_back(n, rig.host.messages()[m].text);
    }
    return e;
}

// Runs the scenario through otg-host and compares every row and event with
// the model stepped directly; stopped tells whether the model stopped.
void expectHostAgrees(const json& scenario, const std::string& label, bool* stopped = nullptr) {
    // Runs otg-host on the scenario in a fresh temporary folder, then replays the same scenario
    // directly and checks the CSV shape, phases and values and the event list against the replay.
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult run =
        hosttest::runHost(hosttest::writeScenario(dir, "model.json", scenario.dump(1)), dir);
    ASSERT_EQ(run.exitCode, 0) << label << ": " << run.err;
    const Expected e = playDirectly(scenario);
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    ASSERT_EQ(csv.rows.size(), e.rows.size()) << label;
    ASSERT_EQ(csv.column.size(), 4u + kOutputValues) << label;
    // The last Bessel element at column 46 is output value 42, which pins the port order.
    EXPECT_EQ(csv.column.at("axisQCmdBessel[6]"), 4u + 42) << label;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        ASSERT_EQ(csv.rows[r].size(), 4u + kOutputValues) << label << " row " << r;
        ASSERT_EQ(csv.text(r, "phase"), e.phases[r]) << label << " row " << r;
        for (int c = 0; c < kOutputValues; ++c) {
            const double got = std::strtod(csv.rows[r][4 + c].c_str(), nullptr);
            const double want = e.rows[r][c];
            // The comparison is exact; NaN is accepted only when both sides are NaN, since NaN
            // never equals itself.
            ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
                << label << " row " << r << " column " << c << ": " << got << " != " << want;
        }
    }
    std::vector<std::pair<long long, std::string>> events;
    std::istringstream in(hosttest::slurp(dir + "/run.jsonl"));
    for (std::string line; std::getline(in, line);) {
        const json j = json::parse(line);
        if (j["type"] == "event") events.emplace_back(j["cycle"].get<long long>(), j["name"].get<std::string>());
        // Sets *stopped only to true, so the caller must start it at false.
        if (j["type"] == "error" && stopped != nullptr) *stopped = true;
        if (j["type"] == "reply") {
            // Every reply to a request must carry status 1.
            EXPECT_EQ(j["status"], 1) << label << ": " << line;
        }
    }
    EXPECT_EQ(events, e.events) << label;
}

TEST(QuillonHost, ExampleAgreesWithTheModelRowByRow) {
    const json example = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/quillon7_joint_targets.json"));
    expectHostAgrees(example, "example");
}

// The README shows the example's summary: its figures are the program's.
TEST(QuillonHost, ExampleSummaryIsTheREADMEs) {
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult run = hosttest::runHost(OTG_EXAMPLES_DIR "/quillon7_joint_targets.json", dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string readme = hosttest::slurp(OTG_EXAMPLES_DIR "/../README.md");
    const std::string block = "otg-host summary\n  module      quillonFilter instance \"filter7\"";
    ASSERT_NE(readme.find(block), std::string::npos);
    // Each pair holds the README line and the matching line of the run's output; an empty second
    // element means the run printed no such line.
    for (const auto& line : hosttest::summaryAsInReadme(readme, block, run.out)) {
        ASSERT_FALSE(line.second.empty()) << run.out;
        EXPECT_EQ(line.first, line.second);
    }
}

// A target that moves every 100 to 300 cycles by up to 0.02 rad per axis
// (not while stopped), with filter numbers, overrides, T1 mode, tuning flags
// and stops released again in between.
json randomScenario(unsigned seed, bool feedback) {
    // A fixed seed makes the scenario the same on every run. preActiveCycles is 0 to 3, and the
    // initial joints are uniform in [-1, 1).
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    json s = {{"module", "quillonfilter-kernel"}, {"class", "quillonFilter"}, {"instance", "random"},
              {"cycles", 2500}, {"maintainingCycles", 60}, {"preActiveCycles", static_cast<int>(rng() % 4)}};
    std::vector<double> q(7);
    for (double& x : q) x = 2.0 * unit(rng) - 1.0;
    s["initialJoints"] = q;
    s["initParams"] = {{{"name", "axisQCmd"}, {"type", "doubleArray"}, {"value", q}},
                       {{"name", "MaxVelFactor"}, {"type", "double"}, {"value", 0.4 + unit(rng)}},
                       {{"name", "MinimumSynchronizationTime"}, {"type", "double"}, {"value", 0.0105}},
                       {{"name", "TimeOutZeroSpeed"}, {"type", "double"}, {"value", 0.05 * unit(rng)}}};
    // QTFisTuning is given as null, so the direct replay skips it and leaves it as it was.
    s["connect"] = {{"OperationMode", 0}, {"QTFisTuning", nullptr}};
    if (!feedback) s["feedback"] = "none";
    json timeline = json::array();
    // Nine values, picked uniformly with rng() % 9.
    const double filters[] = {0, 1, 2, 2.5, 3, 4, 5, 7, -1};
    bool stopped = false;
    // Points are 100 to 299 cycles apart and run up to 2560 = 2500 active + 60 maintaining cycles,
    // so some requests fall into the maintaining phase.
    for (int cycle = 1; cycle <= 2560; cycle += 100 + static_cast<int>(rng() % 200)) {
        json params = json::array();
        if (!stopped)
            for (double& x : q) x += 0.04 * unit(rng) - 0.02;
        params.push_back({{"name", "axisQCmd"}, {"type", "doubleArray"}, {"value", q}});
        // pick values 5 to 7 add nothing beyond the target.
        const unsigned pick = rng() % 8;
        if (pick == 0) params.push_back({{"name", "FilterNo"}, {"type", "double"}, {"value", filters[rng() % 9]}});
        if (pick == 1)
            params.push_back({{"name", "OverrideCmd"}, {"type", "double"}, {"value", 0.5 + 0.7 * unit(rng)}});
        timeline.push_back({{"cycle", cycle}, {"action", "request"}, {"name", "SetParameter"}, {"params", params}});
        if (pick == 2) timeline.push_back({{"cycle", cycle}, {"action", "set"}, {"channel", "OperationMode"},
                                           {"value", static_cast<int>(rng() % 2)}});
        if (pick == 3) timeline.push_back({{"cycle", cycle}, {"action", "set"}, {"channel", "QTFisTuning"},
                                           {"value", static_cast<int>(rng() % 2)}});
        // A stop starts when pick is 4, and it is always released at the next point, so each stop
        // lasts exactly one interval.
        if (pick == 4 || stopped) {
            stopped = !stopped;
            timeline.push_back({{"cycle", cycle}, {"action", "stop"}, {"value", stopped}});
        }
        // With feedback "none", the measured position jumps to the new target at each point.
        if (!feedback) timeline.push_back({{"cycle", cycle}, {"action", "set"}, {"channel", "axisQMsr"}, {"value", q}});
    }
    s["timeline"] = timeline;
    return s;
}

TEST(QuillonHost, RandomScenariosAgreeWithTheModelRowByRow) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        bool stopped = false;
        // Seeds 1 to 3 use commanded feedback; seed 4 uses none.
        expectHostAgrees(randomScenario(seed, seed != 4), std::to_string(seed), &stopped);
        EXPECT_FALSE(stopped) << seed;  // the whole run is compared, not only its start
    }
}

// With feedback "none" the measured position is the scenario's: one that
// falls behind the target stops the model, reported once.
TEST(QuillonHost, TargetBeyondTheMeasuredDeltaStopsTheModelOnce) {
    // The measured position stays at the initial zeros while the target moves to 0.05 at cycle 5
    // and to 0.1 at cycle 20. The test expects the message at step 20 and the first declined step
    // at 21.
    json s = {{"module", "quillonfilter-kernel"}, {"class", "quillonFilter"}, {"instance", "delta"}, {"cycles", 50},
              {"feedback", "none"},
              {"timeline",
               {{{"cycle", 5}, {"action", "request"}, {"name", "SetParameter"},
                 {"params", {{{"name", "axisQCmd"}, {"type", "doubleArray"}, {"value", {0.05, 0, 0, 0, 0, 0, 0}}}}}},
                {{"cycle", 20}, {"action", "request"}, {"name", "SetParameter"},
                 {"params", {{{"name", "axisQCmd"}, {"type", "doubleArray"}, {"value", {0.1, 0, 0, 0, 0, 0, 0}}}}}}}}};
    expectHostAgrees(s, "delta");
    const std::string dir = hosttest::tempDir();
    // The scenario runs a second time so that the raw event and error lines can be inspected.
    const auto run = hosttest::runHost(hosttest::writeScenario(dir, "delta.json", s.dump()), dir);
    std::istringstream in(hosttest::slurp(dir + "/run.jsonl"));
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    int errors = 0;
    const char* const stopped =
        "the model stopped after its message 'Target Outside accepted Delta': its outputs keep their values";
    for (const json& l : lines) {
        if (l["type"] == "event") {
            EXPECT_EQ(l["name"], "Target Outside accepted Delta");
            EXPECT_EQ(l["step"], 20);
            EXPECT_EQ(l["params"]["AttachedData"][0], 0.1);
        }
        if (l["type"] == "error") {
            ++errors;
            // The first step the model declined to run.
            EXPECT_EQ(l["step"], 21);
            EXPECT_EQ(l["text"], stopped) << l;
        }
    }
    // Exactly one error line: the steps after 21 report nothing more.
    EXPECT_EQ(errors, 1);
    EXPECT_NE(run.out.find("error messages 1, failed phase calls 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("first error step 21, quillonFilter: ") + stopped), std::string::npos) << run.out;
}

// A stop request of 2 (an int32 input) reaches IpoStopped 100 steps later,
// and the summary reads the int32 output as stopped.
TEST(QuillonHost, StopRequestIsPassedOnAndSummarised) {
    const json s = {{"module", "quillonfilter-kernel"}, {"class", "quillonFilter"}, {"instance", "stop"},
                    {"cycles", 120}, {"connect", {{"StopMotionRequest", 0}}},
                    {"timeline", {{{"cycle", 10}, {"action", "set"}, {"channel", "StopMotionRequest"}, {"value", 2}}}}};
    expectHostAgrees(s, "stop");
    const std::string dir = hosttest::tempDir();
    const auto run = hosttest::runHost(hosttest::writeScenario(dir, "stop.json", s.dump()), dir);
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    for (std::size_t r = 0; r < csv.rows.size(); ++r)
        EXPECT_EQ(csv.num(r, "IpoStopped"), csv.num(r, "step") >= 110 ? 2.0 : 0.0) << r;
    EXPECT_NE(run.out.find("IpoStopped true"), std::string::npos) << run.out;
}

// The keys of a model scenario that are refused, with their exit code and text.
TEST(QuillonHost, RefusedScenarioKeys) {
    // Each case changes one thing in the example and expects a given exit code (3 for refused
    // parameter values, 2 for faults in the scenario's structure) and a substring of stderr.
    const json base = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/quillon7_joint_targets.json"));
    auto with = [&](const char* key, const json& value) {
        json s = base;
        s[key] = value;
        return s;
    };
    auto param = [](const char* name, const char* type, const json& value) {
        return json{{"name", name}, {"type", type}, {"value", value}};
    };
    auto withParam = [&](const json& p) {
        json s = base;
        s["initParams"].push_back(p);
        return s;
    };
    auto withAction = [&](const json& a) {
        json s = base;
        s["timeline"].push_back(a);
        return s;
    };
    const struct {
        json scenario;
        int exitCode;
        const char* text;
    } cases[] = {
        {with("cycleTime", 0.002), 3, "Invalid SAMPLERATE 0.002: the model quillonFilter steps every 0.001 s"},
        {withParam(param("TargetId", "int", 1)), 3,
         "Invalid init parameter 'TargetId': unknown to the model quillonFilter\n"
         "  module: quillonFilter takes: MaxVelFactor, "
         "MinimumSynchronizationTime, SAMPLERATE, TimeOutZeroSpeed, axisQDeltaMax, maxAxSpeed, overrideFilterPar, "
         "overrideFilterPar2, positionLimitMax, positionLimitMin, axisQCmd, OverrideCmd, FilterNo"},
        {withParam(param("maxAxSpeed", "doubleArray", {1, 2, 3})), 3,
         "Invalid init parameter 'maxAxSpeed': expects 7 values, found 3"},
        {withParam(param("axisQCmd", "double", 0.1)), 2, "initParams[3].name: 'axisQCmd' given twice"},
        {withParam(param("FilterNo", "string", "3")), 3, "Invalid init parameter 'FilterNo': expects a number"},
        {withParam(param("FilterNo", "doubleArray", {3})), 3, "Invalid init parameter 'FilterNo': expects a number"},
        {with("connect", {{"axisQCur", nullptr}}), 2,
         "connect.axisQCur: connected by the host itself (use initialJoints and feedback)"},
        {with("connect", {{"axisQCmdBessel", nullptr}}), 2, "connect.axisQCmdBessel: connected by the host itself"},
        {withAction({{"cycle", 5}, {"action", "set"}, {"channel", "axisQCur"}, {"value", {0, 0, 0, 0, 0, 0, 0}}}), 2,
         "timeline[8].channel: 'axisQCur' is fed by the host (set axisQMsr, with feedback none)"},
        {withAction({{"cycle", 5}, {"action", "override"}, {"value", 0.5}}), 2,
         "timeline[8].action: unknown channel 'OverrideCmd'"},
        {withAction({{"cycle", 5}, {"action", "set"}, {"channel", "otgState"}, {"value", 1}}), 2,
         "'otgState' is an output of the module; only inputs can be set"},
        {with("class", "quillonFilterX"), 2,
         "is not registered by '" QUILLON_MODULE_PATH "', nor is it a model the module exports"},
    };
    for (const auto& c : cases) {
        const std::string dir = hosttest::tempDir();
        const auto run = hosttest::runHost(hosttest::writeScenario(dir, "bad.json", c.scenario.dump()), dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.text << "\n" << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        // A refused scenario must write no CSV at all.
        EXPECT_FALSE(hosttest::exists(dir + "/run.csv")) << c.text;
    }
}

// Requests the model refuses: answered with status 0 and a text naming the
// key, and nothing of them reaches the model.
TEST(QuillonHost, RefusedRequests) {
    // Each case is one run with a single request at cycle 2. Its reply is the first line of
    // run.jsonl.
    json s = {{"module", "quillonfilter-kernel"}, {"class", "quillonFilter"}, {"instance", "requests"},
              {"cycles", 10}};
    auto request = [](const char* name, const json& params) {
        return json{{"cycle", 2}, {"action", "request"}, {"name", name}, {"params", params}};
    };
    auto param = [](const char* name, const char* type, const json& value) {
        return json{{"name", name}, {"type", type}, {"value", value}};
    };
    const json nearTarget = param("axisQCmd", "doubleArray", {0.01, 0, 0, 0, 0, 0, 0});
    const struct {
        json action;
        const char* text;
    } cases[] = {
        {request("SetParameter", json::array({nearTarget, param("TargetId", "int", 3)})),
         "SetParameter Request denied: unknown key 'TargetId' (the model takes: axisQCmd, OverrideCmd, FilterNo)"},
        {request("SetParameter", json::array({param("axisQCmd", "doubleArray", {0.01, 0, 0, 0, 0, 0})})),
         "SetParameter Request denied: 'axisQCmd' expects 7 values, found 6"},
        {request("SetParameter", json::array({nearTarget, param("OverrideCmd", "string", "0.5")})),
         "SetParameter Request denied: 'OverrideCmd' expects a number"},
        {request("SetParameter", json::array({nearTarget, param("FilterNo", "doubleArray", {3})})),
         "SetParameter Request denied: 'FilterNo' expects a number"},
        {request("Reset", json::array({nearTarget})), "Request 'Reset' unknown: the model takes SetParameter"},
    };
    for (const auto& c : cases) {
        s["timeline"] = {c.action};
        const std::string dir = hosttest::tempDir();
        const auto run = hosttest::runHost(hosttest::writeScenario(dir, "request.json", s.dump()), dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string events = hosttest::slurp(dir + "/run.jsonl");
        const json reply = json::parse(events.substr(0, events.find('\n')));
        EXPECT_EQ(reply["type"], "reply");
        EXPECT_EQ(reply["status"], 0);
        EXPECT_EQ(reply["texts"], json::array({c.text}));
        const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
        // Neither the counter nor the target moves, although nearTarget was valid, so one bad key
        // drops the whole request.
        EXPECT_EQ(csv.num(csv.rows.size() - 1, "outCounterSetParameter"), 0.0) << c.text;
        EXPECT_EQ(csv.num(csv.rows.size() - 1, "DBG_axisQTgt[0]"), 0.0) << c.text;
        EXPECT_NE(run.out.find("requests    1 (refused 1)"), std::string::npos) << run.out;
    }
}

// With debug flag bit 0 the model's trace of every cycle is written where
// the model puts it, below the folder otg-host runs in, once: when the run
// finishes the instance (maintaining cycles) or else when it ends; without
// the flag, none.
TEST(QuillonHost, TraceHoldsEveryRowOfTheRun) {
    json s = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/quillon7_joint_targets.json"));
    // Removes the last timeline action so that the model runs to the end of the run.
    s["timeline"].erase(s["timeline"].size() - 1);  // the model runs to the end
    const std::string plain = hosttest::tempDir();
    hosttest::runHost(hosttest::writeScenario(plain, "plain.json", s.dump()), plain);
    // Without debugFlags, no log folder is created.
    EXPECT_FALSE(hosttest::exists(plain + "/log"));
    s["debugFlags"] = 1;
    for (int maintaining : {0, 20}) {
        s["maintainingCycles"] = maintaining;
        const std::string dir = hosttest::tempDir();
        const auto run = hosttest::runHost(hosttest::writeScenario(dir, "trace.json", s.dump()), dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
        std::vector<testsupport::MatVar> vars = testsupport::readMat(dir + "/log/MatData/TracequillonFilter_0001.mat");
        while (!vars.empty() && vars[0].name != "_quillonFilteryout") vars.erase(vars.begin());
        ASSERT_FALSE(vars.empty()) << maintaining;
        // The trace has one row per CSV row and one column per output value, and every cell must
        // equal the CSV value exactly.
        ASSERT_EQ(vars[0].rows, csv.rows.size()) << maintaining;
        ASSERT_EQ(vars[0].cols, static_cast<std::size_t>(kOutputValues));
        for (std::size_t r = 0; r < csv.rows.size(); ++r)
            for (int c = 0; c < kOutputValues; ++c)
                ASSERT_EQ(vars[0].at(r, c), std::strtod(csv.rows[r][4 + c].c_str(), nullptr)) << r << " " << c;
        // The trace is written once, so there is no second numbered file.
        EXPECT_FALSE(hosttest::exists(dir + "/log/MatData/TracequillonFilter_0002.mat"));
        EXPECT_EQ(run.out.find("cleaning out"), std::string::npos) << run.out;  // not dropped unwritten
    }
}

// The model's compound in the simulated host: its cycles allocate nothing.
TEST(QuillonHost, CyclesAllocateNothing) {
    SLKModelEntryPoints entries;
    entries.makeDescriptor = makeModelDescriptor_quillonFilter;
    CLKModelCompoundFactory factory("quillonFilter", entries);
    sim::CSimHost host;
    host.setJointChannels("axisQMsr", "axisQCur", "axisQCmdBessel");
    ASSERT_TRUE(host.createCompound(factory, "alloc"));
    host.initParams().addDouble("SAMPLERATE", 0.001);
    ASSERT_TRUE(host.initialise());
    ASSERT_EQ(host.jointCount(), 7);
    ASSERT_TRUE(host.startUp());
    CMessage request(sim::CSimHost::kMessageSize), reply(sim::CSimHost::kMessageSize);
    const double q[7] = {0.05, -0.05, 0, 0, 0, 0, 0.02};
    request.addString("SetParameter");
    request.addDoubleArray("axisQCmd", q, 7);
    host.request(request, reply);
    ASSERT_EQ(reply.getStatus(), 1);
    // The scope starts after the request, so only the active and maintaining cycles that follow
    // are counted.
    alloc_counter::Scope scope;
    ASSERT_TRUE(host.runActive(500));
    ASSERT_TRUE(host.activeFinalise());
    ASSERT_TRUE(host.maintainingInitialise());
    ASSERT_TRUE(host.runMaintaining(100));
    EXPECT_EQ(scope.allocations(), 0u);
    // After 500 active and 100 maintaining cycles, joint 0 has reached the requested 0.05.
    EXPECT_NEAR(host.jointStorage("axisQCmd")[0], 0.05, 1e-9);
    EXPECT_EQ(host.errorMessageCount(), 0u);
}

}  // namespace
