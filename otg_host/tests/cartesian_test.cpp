// otg-host with the Cartesian module: the module found by name among the
// built modules, its configuration file, a device with a simulated arm, and
// the ways a run is refused or warned about.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonLines.h"
#include "RunHost.h"

using json = nlohmann::ordered_json;

namespace {

const std::string kExample = OTG_EXAMPLES_DIR "/lin7_arm7_two_targets.json";

// The example changed by f, written into dir (the configuration file is
// found relative to the example's folder unless f changes it).
std::string variant(const std::string& dir, const std::function<void(json&)>& f) {
    json doc = json::parse(hosttest::slurp(kExample));
    doc["configFile"] = OTG_EXAMPLES_DIR "/linotg_config.xml";
    doc["cycles"] = 50;
    doc.erase("timeline");
    f(doc);
    return hosttest::writeScenario(dir, "variant.json", doc.dump(2));
}

}  // namespace

TEST(CartesianHost, ExampleReachesBothTargetsOnTheSevenAxisArm) {
    const json scenario = json::parse(hosttest::slurp(kExample));
    const hosttest::RunResult r = hosttest::runHost(kExample, hosttest::tempDir());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("lin_otg/linotg-kernel.so"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::vector<json> lines = hosttest::jsonLines<json>(r.dir + "/run.jsonl");
    std::vector<int> ids;
    for (const json& l : lines)
        if (l["type"] == "event" && l["name"] == "OTG_EVENT" && l["params"]["MsgType"] == "OTG_GOAL_REACHED")
            ids.push_back(l["params"]["TargetId"].get<int>());
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    const json& summary = lines.back();
    ASSERT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["errorEvents"], 0);
    EXPECT_GT(summary["cycles"]["tuning"].get<int>(), 0);
    // The second target frame is the forward transformation (with the
    // device's tool) of these joints; the arm keeps E1 = 0.
    const double expect[7] = {-0.2, 0.3, 0.0, -1.3, -0.1, 1.0, -0.3};
    ASSERT_EQ(summary["axisQCmd"].size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(summary["axisQCmd"][i].get<double>(), expect[i], 1e-9) << i;
}

TEST(CartesianHost, RefusedSetUps) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* stderrText;
    };
    const Case cases[] = {
        {"missing configuration file", [](json& d) { d["configFile"] = "no_such_config.xml"; },
         "Failed to parse config file!"},
        {"no configuration file", [](json& d) { d.erase("configFile"); }, "Failed to parse config file!"},
        {"root look-up fails", [](json& d) { d["failLookup"] = "root"; },
         "Could not get robot kinematics for device arm7... no way out!"},
        {"ISystem look-up fails", [](json& d) { d["failLookup"] = "isystem"; },
         "Could not get robot kinematics for device arm7... no way out!"},
        {"service look-up fails", [](json& d) { d["failLookup"] = "service"; },
         "Could not get robot kinematics for device arm7... no way out!"},
        {"manager look-up fails", [](json& d) { d["failLookup"] = "manager-status"; },
         "Could not get robot kinematics for device arm7... no way out!"},
        {"manager look-up yields null", [](json& d) { d["failLookup"] = "manager-null"; },
         "Could not get robot kinematics for device arm7... no way out!"},
        {"device without kinematics",
         [](json& d) {
             d["devices"] = json::parse(R"([{"name": "arm7", "axes": 7, "maxVelocity": [1,1,1,1,1,1,1],
                 "maxAcceleration": [1,1,1,1,1,1,1], "upperLimit": [1,1,1,1,1,1,1],
                 "lowerLimit": [-1,-1,-1,-1,-1,-1,-1]}])");
         },
         "Could not get robot kinematics for device arm7... no way out!"},
    };
    for (const Case& c : cases) {
        const std::string dir = hosttest::tempDir();
        const hosttest::RunResult r = hosttest::runHost(variant(dir, c.change), dir);
        EXPECT_EQ(r.exitCode, 3) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.stderrText), std::string::npos) << c.what << "\n" << r.err;
    }
    // A configuration file that cannot be read is also named on stderr.
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult r =
        hosttest::runHost(variant(dir, [](json& d) { d["configFile"] = "no_such_config.xml"; }), dir);
    EXPECT_NE(r.err.find("otg-host: warning: configFile '" + dir + "/no_such_config.xml'"), std::string::npos)
        << r.err;
}

TEST(CartesianHost, SixAxisArmWithToolAndBaseRuns) {
    const std::string dir = hosttest::tempDir();
    const std::string file = variant(dir, [](json& d) {
        d["devices"] = json::parse(
            R"([{"name": "arm6", "kinematics": "arm6", "tool": [0, 0, 0.1, 0, 0, 0], "base": [0.5, 0, 0, 0, 0, 1.5707963267948966]}])");
        d["initParams"] = json::parse(R"([{"name": "deviceName", "type": "string", "value": "arm6"}])");
        d["initialJoints"] = json::parse("[0.1, 0.4, -1.0, 0.2, 0.9, -0.1]");
    });
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json summary = hosttest::jsonLines<json>(dir + "/run.jsonl").back();
    EXPECT_EQ(summary["errorEvents"], 0);
    // No target: the arm stays where it is.
    const double start[6] = {0.1, 0.4, -1.0, 0.2, 0.9, -0.1};
    ASSERT_EQ(summary["axisQCmd"].size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(summary["axisQCmd"][i].get<double>(), start[i], 1e-9) << i;
}

// A value set on a channel without host storage would be lost or
// overwritten: the scenario is refused before anything runs.
TEST(CartesianHost, SetToAChannelThatIsNotConnectedIsRefused) {
    const std::string dir = hosttest::tempDir();
    const std::string file = variant(dir, [](json& d) {
        d["timeline"] = json::parse(R"([{"cycle": 3, "action": "set", "channel": "cartNullSpaceTgt", "value": 0.2}])");
    });
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("timeline[0].channel: 'cartNullSpaceTgt' is not connected; list it under connect to set it"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
}
