// Scenario checks: every bad field is named, and a bad scenario ends
// otg-host with exit code 2 before anything runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "RunHost.h"
#include "scenario.h"

using nlohmann::ordered_json;
using otghost::SScenario;

namespace {

// The smallest scenario the parser accepts: only the four fields the cases below treat as
// required. Every bad case in BadFieldsAreNamed is this text with one field changed, added or
// removed through withField.
const char* const kMinimal = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 10})";

// The minimal scenario with one field replaced (null value: removed).
std::string withField(const std::string& key, const ordered_json& value) {
    // Parsed afresh on each call, so one case's change never carries into the next.
    ordered_json doc = ordered_json::parse(kMinimal);
    // A JSON null means "remove the key", so this helper cannot set a field to null. The connect
    // cases build their nulls with ordered_json::parse instead.
    if (value.is_null())
        doc.erase(key);
    else
        doc[key] = value;
    // ordered_json keeps insertion order: a replaced key stays in its place and a new key (such as
    // "cycels") goes last.
    return doc.dump();
}

TEST(Scenario, MinimalAndFullScenariosParse) {
    SScenario s;
    std::string error;
    // On failure the parser's message is printed beside the assertion.
    ASSERT_TRUE(otghost::parseScenario(ordered_json::parse(kMinimal), s, error)) << error;
    // With no cycleTime given, the cycle time defaults to 0.001 s.
    EXPECT_EQ(s.cycleTime, 0.001);
    ASSERT_EQ(s.initParams.size(), 1u);  // the host's cycle time as "SAMPLERATE"
    EXPECT_EQ(s.initParams[0].name, "SAMPLERATE");
    // With no "feedback" field, feedback is on; the value "none" in the full scenario below turns
    // it off.
    EXPECT_TRUE(s.feedback);

    // Sets most optional fields at once. The timeline is given out of order on purpose, so the
    // checks further down can show how it is sorted.
    const char* full = R"({
      "module": "m.so", "class": "C", "instance": "i", "cycles": 100, "maintainingCycles": 5,
      "cycleTime": 0.004, "debugFlags": 6, "failLookup": "service", "feedback": "none",
      "devices": [{"name": "d", "axes": 2, "maxVelocity": [1, 2], "maxAcceleration": [3, 4],
                   "upperLimit": [1, 1], "lowerLimit": [-1, -1]}],
      "initParams": [{"name": "MaxAx", "type": "int", "value": 2},
                     {"name": "useForTracking", "type": "bool", "value": true},
                     {"name": "Selection", "type": "string", "value": "10"},
                     {"name": "TargetAx", "type": "doubleArray", "value": [0.1, 0.2]}],
      "connect": {"axisQTgt": [0.1, 0.2], "axisQSpeedTgt": null},
      "initialJoints": [0.5, 0.5],
      "timeline": [{"cycle": 104, "action": "stop"},
                   {"cycle": 3, "action": "set", "channel": "axisQTgt", "value": [0.3, 0.4]},
                   {"cycle": 3, "action": "override", "value": 0.5},
                   {"cycle": 2, "action": "request", "params": [{"name": "TargetId", "type": "int", "value": 4}]}]
    })";
    // The same s and error are reused. The checks that follow see only values from this document.
    ASSERT_TRUE(otghost::parseScenario(ordered_json::parse(full), s, error)) << error;
    EXPECT_EQ(s.cycleTime, 0.004);
    EXPECT_EQ(s.failLookup, CLKDeviceHost::LOOKUP_SERVICE);
    EXPECT_FALSE(s.feedback);
    ASSERT_EQ(s.devices.size(), 1u);
    EXPECT_EQ(s.devices[0].machineData.maxAccelerations[1], 4.0);
    EXPECT_EQ(s.initParams[1].type, otghost::SParam::BOOL);
    // A bool parameter is kept in intValue, true as 1.
    EXPECT_EQ(s.initParams[1].intValue, 1);
    // A connection given as null is kept, in its given place, with an empty initial value.
    ASSERT_EQ(s.connections.size(), 2u);
    EXPECT_TRUE(s.connections[1].initial.empty());
    // Cycle 104 is accepted with cycles 100 only because maintainingCycles 5 widens the range.
    // With 10 cycles and none, BadFieldsAreNamed shows the bound is 10.
    ASSERT_EQ(s.timeline.size(), 4u);
    // sorted by cycle, same cycles in their given order
    EXPECT_EQ(s.timeline[0].kind, otghost::SAction::REQUEST);
    // A request given only params, with no name, is named "SetParameter".
    EXPECT_EQ(s.timeline[0].requestName, "SetParameter");
    EXPECT_EQ(s.timeline[1].kind, otghost::SAction::SET);
    EXPECT_EQ(s.timeline[2].kind, otghost::SAction::OVERRIDE);
    EXPECT_EQ(s.timeline[3].kind, otghost::SAction::STOP);
    // A stop with no value gets the value 1.0.
    EXPECT_EQ(s.timeline[3].value, 1.0);

    // A device with kinematics: axis count from the arm, machine data optional.
    const char* arm = R"({"module": "m", "class": "C", "instance": "i", "cycles": 1, "configFile": "c.xml",
      "devices": [{"name": "a", "kinematics": "arm7", "tool": [0, 0, 0.1, 0, 0, 0]},
                  {"name": "b", "kinematics": "arm6", "axes": 6, "base": [1, 2, 3, 0.1, 0.2, 0.3],
                   "maxVelocity": [1, 2, 3, 4, 5, 6]}]})";
    // A device with kinematics needs no maxVelocity, maxAcceleration or limits. A plain device
    // does need them; the lowerLimit case below fails without them.
    ASSERT_TRUE(otghost::parseScenario(ordered_json::parse(arm), s, error)) << error;
    EXPECT_EQ(s.configFile, "c.xml");
    ASSERT_EQ(s.devices.size(), 2u);
    EXPECT_EQ(s.devices[0].kinematics, "arm7");
    // The axis count comes from "arm7" itself, since device a gives no "axes".
    EXPECT_EQ(s.devices[0].machineData.axisCount, 7);
    EXPECT_EQ(s.devices[0].tool, (std::vector<double>{0, 0, 0.1, 0, 0, 0}));
    // A device without "base" keeps it empty; device b's base holds six values in the same X, Y,
    // Z, A, B, C order the tool error names.
    EXPECT_TRUE(s.devices[0].base.empty());
    // An "axes" that matches the arm (6 for arm6) is accepted; 7 is refused below.
    EXPECT_EQ(s.devices[1].machineData.axisCount, 6);
    EXPECT_EQ(s.devices[1].base[5], 0.3);
    EXPECT_EQ(s.devices[1].machineData.maxVelocities[5], 6.0);
}

TEST(Scenario, BadFieldsAreNamed) {
    struct Case {
        std::string doc;
        const char* expected;  // the start of the error
    };
    // Each case changes one thing. Removing a field gives "missing field", and a misspelt extra
    // key gives "unknown field". 1e-300 is positive but still below 0.0001. A SAMPLERATE init
    // parameter is held to the same range as cycleTime. Errors inside arrays and objects carry the
    // full path, such as "timeline[0].params[0].value". The cycle bound of 10 in the timeline case
    // comes from the minimal scenario's 10 cycles.
    const Case cases[] = {
        {"[1, 2]", "scenario: expected an object"},
        {withField("module", nullptr), "module: missing field"},
        {withField("class", 7), "class: expected a string, found an integer"},
        {withField("instance", ""), "instance: expected 1 to 63 bytes (UTF-8)"},
        {withField("cycles", nullptr), "cycles: missing field"},
        {withField("cycles", 2.5), "cycles: expected an integer, found a number"},
        {withField("cycles", -1), "cycles: expected an integer in [0, 10000000], found -1"},
        {withField("cycels", 3), "cycels: unknown field"},
        {withField("cycleTime", 0), "cycleTime: expected a cycle time in [0.0001, 0.1] s, found 0"},
        {withField("cycleTime", 1e-300), "cycleTime: expected a cycle time in [0.0001, 0.1] s, found 1e-300"},
        {withField("cycleTime", 0.2), "cycleTime: expected a cycle time in [0.0001, 0.1] s, found 0.2"},
        {withField("initParams", ordered_json::parse(R"([{"name": "SAMPLERATE", "type": "double", "value": 0}])")),
         "initParams[0].value: expected a cycle time in [0.0001, 0.1] s, found 0"},
        {withField("feedback", "measured"), "feedback: unknown feedback 'measured'"},
        {withField("failLookup", "disk"), "failLookup: unknown look-up 'disk'"},
        {withField("initialJoints", ordered_json::array({1, "x"})), "initialJoints[1]: expected a number, found a string"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "axes": 2, "maxVelocity": [1]}])")),
         "devices[0].maxVelocity: expected 2 values (one per axis), found 1"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "axes": 1, "maxVelocity": [1],
                                                        "maxAcceleration": [1], "upperLimit": [1]}])")),
         "devices[0].lowerLimit: missing field"},
        {withField("devices", ordered_json::parse(R"([{"axes": 0}])")), "devices[0].name: missing field"},
        {withField("initParams", ordered_json::parse(R"([{"name": "MaxAx", "type": "int", "value": 1.5}])")),
         "initParams[0].value: expected an integer, found a number"},
        {withField("initParams", ordered_json::parse(R"([{"name": "MaxAx", "type": "long", "value": 1}])")),
         "initParams[0].type: unknown type 'long'"},
        {withField("initParams", ordered_json::parse(R"([{"name": "A", "type": "bool", "value": 1}])")),
         "initParams[0].value: expected true or false, found an integer"},
        {withField("initParams", ordered_json::parse(R"([{"name": "A", "type": "doubleArray", "value": [1, null]}])")),
         "initParams[0].value[1]: expected a number, found null"},
        {withField("initParams", ordered_json::parse(R"([{"type": "int", "value": 1}])")),
         "initParams[0].name: missing field"},
        {withField("initParams", ordered_json::parse(R"([{"name": "SAMPLERATE", "type": "int", "value": 1}])")),
         "initParams[0].type: SAMPLERATE must be a double"},
        {withField("timeline", ordered_json::parse(R"([{"cycle": 11, "action": "stop"}])")),
         "timeline[0].cycle: expected an integer in [1, 10], found 11"},
        {withField("timeline", ordered_json::parse(R"([{"cycle": 1, "action": "jump"}])")),
         "timeline[0].action: unknown action 'jump'"},
        {withField("timeline", ordered_json::parse(R"([{"cycle": 1, "action": "set", "value": 1}])")),
         "timeline[0].channel: missing field"},
        {withField("timeline", ordered_json::parse(R"([{"cycle": 1, "action": "override", "value": "fast"}])")),
         "timeline[0].value: expected a number, found a string"},
        {withField("timeline", ordered_json::parse(R"([{"cycle": 1, "action": "stop", "channel": "x"}])")),
         "timeline[0].channel: unknown field"},
        {withField("timeline", ordered_json::parse(
                                   R"([{"cycle": 1, "action": "request", "params": [{"name": "x", "type": "int"}]}])")),
         "timeline[0].params[0].value: missing field"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "kinematics": "arm8"}])")),
         "devices[0].kinematics: unknown kinematics 'arm8' (arm6, arm7)"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "kinematics": "arm6", "axes": 7}])")),
         "devices[0].axes: expected 6 (the axes of arm6), found 7"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "kinematics": "arm7", "maxVelocity": [1]}])")),
         "devices[0].maxVelocity: expected 7 values (one per axis), found 1"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "kinematics": "arm7", "tool": [0, 0, 1]}])")),
         "devices[0].tool: expected 6 values (X, Y, Z, A, B, C), found 3"},
        {withField("devices", ordered_json::parse(R"([{"name": "d", "axes": 0, "base": [0, 0, 0, 0, 0, 0]}])")),
         "devices[0].base: only for a device with kinematics"},
        {withField("configFile", ""), "configFile: expected a file path"},
        {withField("configFile", 1), "configFile: expected a string, found an integer"},
        {withField("connect", ordered_json::parse(R"({"axisQTgt": "high"})")),
         "connect.axisQTgt: expected an array of numbers, found a string"},
    };
    // A fresh SScenario is used for each case, so no earlier case can mask a write.
    for (const Case& c : cases) {
        SScenario s;
        // A marker value that a failed parse must not overwrite.
        s.instance = "untouched";
        std::string error;
        // The text is parsed again here; "[1, 2]" is valid JSON but not an object.
        EXPECT_FALSE(otghost::parseScenario(ordered_json::parse(c.doc), s, error)) << c.doc;
        // rfind with position 0 only matches at the start. This checks that the error begins with
        // the expected text, and anything after it is allowed.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
        // parseScenario writes its output only on success, so a bad document leaves every field as
        // it was.
        EXPECT_EQ(s.instance, "untouched");  // nothing taken from a bad scenario
    }
}

// A JSON array of n zeros.
std::string zeros(int n) {
    // zeros(1100) gives 1100 values, enough for the host to refuse them as too big for its
    // 8192-byte message. For any n below 2 the loop never runs and the result is "[0]".
    std::string a = "[0";
    for (int i = 1; i < n; ++i) a += ", 0";
    return a + "]";
}

// otg-host itself: exit code 2, the field on standard error, no output written.
TEST(Scenario, HostRefusesBadScenariosBeforeRunning) {
    // Each case below gets its own numbered subdirectory, so the outputs of one case cannot be
    // taken for another's.
    const std::string dir = hosttest::tempDir();
    // The shared fields, without braces or "class". Each case wraps them and may add a class; "{"
    // + base + "}" alone is the missing-class case.
    const std::string base =
        R"("module": "jointotg-kernel", "instance": "j", "cycles": 5,
           "initParams": [{"name": "MaxAx", "type": "int", "value": 2}])";
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"{not json", "is not valid JSON"},
        {"{" + base + "}", "class: missing field"},
        {"{" + base + R"(, "class": "LaMoNoSuchOTG"})", "class: compound class 'LaMoNoSuchOTG' is not registered"},
        {R"({"module": "no-such-module", "class": "LaMoJointOTG", "instance": "j", "cycles": 1})",
         "module: no module file"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "connect": {"axisQFoo": [1, 2]}})",
         "connect.axisQFoo: unknown channel"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "connect": {"axisQTgt": [1, 2, 3]}})",
         "connect.axisQTgt: expected 2 values, found 3"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "connect": {"axisQTgt": null, "axisQSpeedTgt": null},
                         "timeline": [{"cycle": 2, "action": "set", "channel": "axisQTgt", "value": [1]}]})",
         "timeline[0].value: expected 2 values for 'axisQTgt', found 1"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 2, "action": "set", "channel": "axisQTgt", "value": [1, 2]}]})",
         "timeline[0].channel: 'axisQTgt' is not connected; list it under connect to set it"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "connect": {"otgState": 0},
                         "timeline": [{"cycle": 2, "action": "set", "channel": "otgState", "value": 0}]})",
         "timeline[0].channel: 'otgState' is an output of the module; only inputs can be set"},
        // numbers beyond the range of double, named like any other field
        {R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 1e400})",
         "cycles: number out of range"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 1, "action": "stop"}, {"cycle": 2, "action": "override", "value": -1e999}]})",
         "timeline[1].value: number out of range"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "initialJoints": [0, 1e400]})", "initialJoints[1]: number out of range"},
        // what does not fit a host message is refused, never sent in part
        {R"({"module": "jointotg-kernel", "instance": "j", "cycles": 5, "class": "LaMoJointOTG",
             "initParams": [{"name": "MaxAx", "type": "int", "value": 2},
                         {"name": "MaxVelFactor", "type": "doubleArray", "value": )" + zeros(1100) + "}]}",
         "initParams[1]: 'MaxVelFactor' does not fit the host message of 8192 bytes"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 1, "action": "request", "params": [
                         {"name": "TargetId", "type": "int", "value": 1},
                         {"name": "axisQCmd", "type": "doubleArray", "value": )" + zeros(1100) + "}]}]}",
         "timeline[0].params[1]: 'axisQCmd' does not fit the host message of 8192 bytes"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 2, "action": "set", "channel": "speed", "value": 1}]})",
         "timeline[0].channel: unknown channel 'speed'"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "initialJoints": [0]})", "initialJoints: expected 2 values, found 1"},
        // what the JSON reader would take silently: a key given twice (one
        // of them lost), two parameters of one name (the module reads one),
        // a NUL inside a string (the module's C string ends there)
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 2, "action": "stop", "action": "override", "value": 0.5}]})",
         "timeline[0].action: key given twice in one object"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "cycles": 6})", "cycles: key given twice in one object"},
        {R"({"module": "jointotg-kernel", "instance": "j", "cycles": 5, "class": "LaMoJointOTG",
             "initParams": [{"name": "MaxAx", "type": "int", "value": 2}, {"name": "MaxAx", "type": "int", "value": 3}]})",
         "initParams[1].name: 'MaxAx' given twice"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 1, "action": "request", "params": [
                         {"name": "TargetId", "type": "int", "value": 1}, {"name": "TargetId", "type": "int", "value": 2}]}]})",
         "timeline[0].params[1].name: 'TargetId' given twice"},
        {R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "r3\u0000x", "cycles": 1})",
         "instance: a NUL character inside a string is refused"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "timeline": [{"cycle": 1, "action": "request", "name": "Set\u0000Parameter"}]})",
         "timeline[0].name: a NUL character inside a string is refused"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "initialJoints": [0, "x\u0000"]})",
         "initialJoints[1]: a NUL character inside a string is refused"},
        {"{" + base + R"(, "class": "LaMoJointOTG", "connect": {"axis\u0000QTgt": null}})",
         "connect.axis\\u0000QTgt: a NUL character inside a key is refused"},
    };
    // k numbers the subdirectories, one per case.
    int k = 0;
    for (const Case& c : cases) {
        const std::string sub = dir + "/" + std::to_string(k++);
        // The path is single-quoted for the shell; mkdir -p does not fail if the directory already
        // exists.
        ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
        const std::string file = hosttest::writeScenario(sub, "bad.json", c.text);
        const hosttest::RunResult r = hosttest::runHost(file, sub);
        // Exit code 2 marks a scenario refused before the run.
        EXPECT_EQ(r.exitCode, 2) << c.text << "\n" << r.err;
        // The expected text may appear anywhere in standard error. The line after this one pins
        // down only how the message begins.
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << "stderr: " << r.err;
        EXPECT_EQ(r.err.find("otg-host: bad scenario"), 0u) << r.err;
        // Neither default output, run.csv nor run.jsonl, is created in the working directory when
        // the scenario is refused.
        EXPECT_FALSE(hosttest::exists(sub + "/run.csv"));
        EXPECT_FALSE(hosttest::exists(sub + "/run.jsonl"));
        // Nothing at all goes to standard output.
        EXPECT_TRUE(r.out.empty());
    }
}

// The scenario passes every host check (a device with 0 axes is accepted by the parser). It is the
// module that refuses the device at set-up, which gives exit code 3, not 2.
TEST(Scenario, ModuleThatRefusesItsSetUpEndsWithCodeThree) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "empty.json", R"({
      "module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 5,
      "devices": [{"name": "none", "axes": 0}],
      "initParams": [{"name": "deviceName", "type": "string", "value": "none"}]})");
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The module's own reason is passed through to standard error.
    EXPECT_NE(r.err.find("machine data gives 0 axes (at least 1 needed); device refused"), std::string::npos) << r.err;
    // The run never starts, so no CSV is created.
    EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
}

TEST(Scenario, DirectoryIsNoScenario) {
    const std::string dir = hosttest::tempDir();
    // mkdir -p creates a directory named s.json, which is then given to the host as the scenario
    // path.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/s.json'").c_str()), 0);
    const hosttest::RunResult r = hosttest::runHost(dir + "/s.json", dir);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // A path that exists but is a directory is reported as such, with the same exit code as a bad
    // scenario.
    EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
}

// Output problems: exit 1 (2 for a clash found before the run), and no
// output, complete or partial, is left behind.
TEST(Scenario, OutputsAreWrittenWholeOrNotAtAll) {
    // With 300 cycles, the CSV grows past the 4 KiB limit of kFullDisk.
    const char* scenario = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 300,
                               "initParams": [{"name": "MaxAx", "type": "int", "value": 2}]})";
    struct Case {
        const char* extra;
        const char* shell;
        int exitCode;
        const char* expected;
    };
    // A file size limit of 4 KiB (with its signal ignored) stands for a full
    // disk: the CSV's writes fail after the first few rows.
    const char* const kFullDisk = "trap '' XFSZ && ulimit -f 4";
    // Write failures during the run exit with 1; name clashes found before the run exit with 2.
    // "./out.txt" names the same file as "out.txt". "ok.json" is the scenario file itself. A link
    // still counts as a clash when its target does not exist yet, or when its target is relative
    // to the link's own directory (../c.csv from sub).
    const Case cases[] = {
        {"", kFullDisk, 1, "cannot write 'run.csv': File too large; outputs removed"},
        {"--events no/such/dir/e.jsonl", "", 1, "cannot write 'no/such/dir/e.jsonl'"},
        {"--csv no/such/dir/c.csv", "", 1, "cannot write 'no/such/dir/c.csv'"},
        {"--csv out.txt --events ./out.txt", "", 2, "--csv and --events name the same file"},
        {"--events ok.json", "", 2, "--events names the scenario file"},
        // a link to the events file, which does not exist yet
        {"--csv link.csv --events e.jsonl", "ln -s e.jsonl link.csv", 2, "--csv and --events name the same file"},
        {"--csv c.csv --events sub/link.jsonl", "mkdir sub && ln -s ../c.csv sub/link.jsonl", 2,
         "--csv and --events name the same file"},
    };
    for (const Case& c : cases) {
        // A fresh directory and scenario are used for each case, so a link or leftover output from
        // one case cannot reach another.
        const std::string dir = hosttest::tempDir();
        const std::string file = hosttest::writeScenario(dir, "ok.json", scenario);
        // c.shell sets up links or the file size limit for this run; c.extra adds the output
        // options.
        const hosttest::RunResult r = hosttest::runHost(file, dir, c.extra, c.shell);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.extra << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.extra << ": " << r.err;
        // None of the possible outputs remains, not even the CSV rows written before the limit was
        // hit.
        for (const char* out : {"run.csv", "run.jsonl", "e.jsonl", "c.csv"})
            EXPECT_FALSE(hosttest::exists(dir + "/" + out)) << c.extra << ": " << out;
        // The scenario file keeps its exact text; this matters most for "--events ok.json", which
        // names it as an output.
        EXPECT_EQ(hosttest::slurp(file), scenario);
    }
}

// An output named through a symbolic link (as /dev/stdout is, to the file
// the shell opened): on a failure the file it names is removed, the link
// stays.
TEST(Scenario, FailedOutputThroughALinkRemovesTheFileNotTheLink) {
    // The same 300-cycle scenario as above, long enough to pass the 4 KiB limit.
    const char* scenario = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 300,
                               "initParams": [{"name": "MaxAx", "type": "int", "value": 2}]})";
    // In the first case the CSV goes through the link and the events file cannot be opened. In the
    // second, the CSV through the link hits the limit. In the third, the events file goes through
    // the link while the default run.csv hits the limit first, so the message names run.csv.
    const struct {
        const char* extra;
        const char* shell;
        const char* expected;
    } cases[] = {
        {"--csv link.csv --events no/such/dir/e.jsonl", "ln -s real.csv link.csv", "cannot write 'no/such/dir/e.jsonl'"},
        {"--csv link.csv", "ln -s real.csv link.csv && trap '' XFSZ && ulimit -f 4",
         "cannot write 'link.csv': File too large; outputs removed"},
        {"--events link.csv", "ln -s real.csv link.csv && trap '' XFSZ && ulimit -f 4",
         "cannot write 'run.csv': File too large; outputs removed"},
    };
    for (const auto& c : cases) {
        const std::string dir = hosttest::tempDir();
        const std::string file = hosttest::writeScenario(dir, "ok.json", scenario);
        const hosttest::RunResult r = hosttest::runHost(file, dir, c.extra, c.shell);
        EXPECT_EQ(r.exitCode, 1) << c.extra << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.extra << ": " << r.err;
        struct stat st;
        // lstat looks at the link itself, not its target, so it succeeds even though real.csv is
        // gone and the link is left dangling.
        EXPECT_EQ(lstat((dir + "/link.csv").c_str(), &st), 0) << c.extra << ": the link was removed";
        // The file the link named has been removed in each of the three cases.
        EXPECT_FALSE(hosttest::exists(dir + "/real.csv")) << c.extra;
        EXPECT_FALSE(hosttest::exists(dir + "/run.csv")) << c.extra;
        EXPECT_FALSE(hosttest::exists(dir + "/run.jsonl")) << c.extra;
    }
}

}  // namespace
