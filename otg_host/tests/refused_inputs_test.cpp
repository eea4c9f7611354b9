// Inputs the trajectory modules cannot use, run through otg-host: each is
// refused where it enters (scenario, configuration file, init keys, frames,
// requests, channels) with a text that names it, and a run goes on only
// where the input is a single target or request. Rules both modules share
// have rows for both.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LKSimArm.h"
#include "MLFrame.h"
#include "JsonLines.h"
#include "RunHost.h"

using json = nlohmann::ordered_json;

namespace {

// Initial joint positions of the two arms. linScenario picks one by the arm name, and arm6Frame
// computes its tool frame from kArm6.
const std::vector<double> kArm6 = {0.2, 0.4, -1.3, 0.3, 0.9, -0.2};
const std::vector<double> kArm7 = {0.3, 0.5, 0.2, -1.2, 0.4, 0.8, -0.3};

// Writes a LinOTG configuration file with the DOF counts, the X velocity attribute and the Y
// acceleration attribute spliced in as raw text. Passing "" for velX drops the x attribute, which
// is how the "file velocity missing" row is built.
std::string configXml(const std::string& counts, const std::string& velX, const std::string& accY) {
    return "<CompoundConfig>\n  <LinOTGConfig " + counts + ">\n    <MaxVelocity " + velX +
           " y=\"0.5\" z=\"0.5\" a=\"1.0\" b=\"1.0\" c=\"1.0\" addDOF1=\"1.0\"/>\n    <MaxAcceleration x=\"2.0\" " +
           accY + " z=\"2.0\" a=\"4.0\" b=\"4.0\" c=\"4.0\" addDOF1=\"4.0\"/>\n  </LinOTGConfig>\n</CompoundConfig>\n";
}
// Defaults used by runRow whenever a row has no configuration of its own: six Cartesian DOF plus
// one extra axis, X velocity 0.5, Y acceleration 2.0.
const std::string kCounts = "CART_DOF=\"6\" EXAX_DOF=\"1\"";
const std::string kVelX = "x=\"0.5\"";
const std::string kAccY = "y=\"2.0\"";

// The tool frame of arm6 at kArm6, turned by Euler angles (radians) and
// moved to a position when one is given.
std::vector<double> arm6Frame(double a, double b, double c, const double* position = nullptr) {
    CLKSimArm arm(6);
    std::vector<double> f(12);
    // Forward kinematics fills f as a row-major 3 x 4 frame: rotation in entries 0-2, 4-6 and
    // 8-10, position in 3, 7 and 11.
    EXPECT_TRUE(arm.forwardTransformation(kArm6.data(), f.data(), nullptr, nullptr, nullptr));
    // The angles arrive in radians and are multiplied by RAD2DEG before they reach the Euler
    // constructor.
    const double k = ml_CEulerZYX::RAD2DEG;
    ml_CFrame frame(f.data());
    // The multiplied frame has a zero translation, so only the rotation of the arm's frame is
    // altered by the angles.
    frame *= ml_CFrame(ml_CEulerZYX(a * k, b * k, c * k), ml_CVector3(0.0, 0.0, 0.0));
    frame.toDoubleArray(f.data());
    // Overwrites the position column (entries 3, 7 and 11) when a position is passed.
    if (position != nullptr)
        for (int i = 0; i < 3; ++i) f[4 * i + 3] = position[i];
    return f;
}

// One init or request parameter in the scenario's name, type and value form.
json param(const std::string& name, const std::string& type, const json& value) {
    return json{{"name", name}, {"type", type}, {"value", value}};
}

// A SetParameter request fired at cycle 1; the timeline it lands in is what runRow uses to tell
// request rows from channel rows.
json request(const std::vector<json>& params) {
    return json{{"cycle", 1}, {"action", "request"}, {"name", "SetParameter"}, {"params", json(params)}};
}

// deviceName is always the first init parameter, so extra ones start at index 1. "arm6" gets kArm6
// as its initial joints, and any other name gets kArm7. The scenario runs 300 cycles with an empty
// timeline.
json linScenario(const std::string& arm, const std::vector<json>& init) {
    json doc{{"module", "linotg-kernel"},
             {"class", "LaMoLinOTG"},
             {"instance", "cart"},
             {"configFile", "config.xml"},
             {"devices", json::array({json{{"name", "arm"}, {"kinematics", arm}}})},
             {"initParams", json::array({param("deviceName", "string", "arm")})},
             {"initialJoints", arm == "arm6" ? kArm6 : kArm7},
             {"cycles", 300},
             {"timeline", json::array()}};
    for (const json& p : init) doc["initParams"].push_back(p);
    return doc;
}

// With a device, the module is pointed at it through deviceName "robot". Without one, MaxAx 2
// gives two axes, whose velocity limit the expected texts show as 1.5. In both cases the caller's
// parameters follow at index 1, as the "init parameter empty" row expects.
json jointScenario(const std::vector<json>& init, const json& device = json()) {
    json doc{{"module", "jointotg-kernel"},
             {"class", "LaMoJointOTG"},
             {"instance", "joint"},
             {"initParams", json::array()},
             {"cycles", 300},
             {"timeline", json::array()}};
    if (!device.is_null()) {
        doc["devices"] = json::array({device});
        doc["initParams"].push_back(param("deviceName", "string", "robot"));
    } else {
        doc["initParams"].push_back(param("MaxAx", "int", 2));
    }
    for (const json& p : init) doc["initParams"].push_back(p);
    return doc;
}

// A two-axis device named "robot" with position limits of +-2; only its velocity and acceleration
// limits vary between rows.
json robot(const std::vector<double>& maxVelocity, const std::vector<double>& maxAcceleration) {
    return json{{"name", "robot"},
                {"axes", 2},
                {"maxVelocity", maxVelocity},
                {"maxAcceleration", maxAcceleration},
                {"upperLimit", {2.0, 2.0}},
                {"lowerLimit", {-2.0, -2.0}}};
}

struct Row {
    const char* what;
    json scenario;
    std::string config;  // the configuration file (Cartesian rows)
    // The exit code the host must return: 0 when the run completes, 2 when the scenario itself is
    // refused, 3 when set-up refuses it.
    int exitCode;
    // Expected on standard error (exit 2 or 3), in the reply (a request) or
    // as the one OTG_ERROR event (a channel); empty: nothing refused.
    std::string text;
    // When not empty, this is written to the file verbatim in place of scenario.dump(2). It
    // carries inputs no json value can produce, such as a million nesting levels or a NUL byte
    // after the document.
    std::string file = std::string();  // the scenario file as written, when it is no JSON document
};

void runRow(const Row& row) {
    SCOPED_TRACE(row.what);
    const std::string dir = hosttest::tempDir();
    // A configuration file is written for every row, joint rows included, so Cartesian rows
    // without their own text find the default file.
    hosttest::writeScenario(dir, "config.xml", row.config.empty() ? configXml(kCounts, kVelX, kAccY) : row.config);
    const std::string path =
        hosttest::writeScenario(dir, "scenario.json", row.file.empty() ? row.scenario.dump(2) : row.file);
    const hosttest::RunResult r = hosttest::runHost(path, dir, "--quiet");
    ASSERT_EQ(r.exitCode, row.exitCode) << r.err << r.out;
    if (row.exitCode != 0) {
        // Only a substring match: the expected text must appear somewhere in standard error.
        EXPECT_NE(r.err.find(row.text), std::string::npos) << r.err;
        // A bad scenario: nothing has run.
        if (row.exitCode == 2) {
            // Exit 2 must leave no run.csv behind.
            EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
        }
        return;
    }
    const std::vector<json> lines = hosttest::jsonLines<json>(dir + "/run.jsonl");
    std::vector<std::string> refusals;
    std::vector<std::string> errors;
    for (const json& l : lines) {
        // A reply with status 0 is a refused request, recorded by its first text.
        if (l["type"] == "reply" && l["status"] == 0) refusals.push_back(l["texts"][0].get<std::string>());
        if (l["type"] == "event" && l["name"] == "OTG_ERROR")
            errors.push_back(l["params"]["ErrorType"].get<std::string>());
    }
    if (row.text.empty()) {
        EXPECT_TRUE(refusals.empty() && errors.empty());
    } else if (!row.scenario["timeline"].empty()) {
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0], row.text);
        EXPECT_TRUE(errors.empty());
    } else {
        // A channel input: ignored with one error, not one per cycle.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], row.text);
    }
}

TEST(RefusedInputs, ConfigurationFileInitKeysFramesRequestsAndChannels) {
    const double far[3] = {3.0, 0.0, 0.5};
    // B of 1.2 rad is about 68.8 degrees, past the +-60 degree limit in the expected texts.
    const std::vector<double> beyondB = arm6Frame(0.0, 1.2, 0.0);
    // The same orientation moved to (3, 0, 0.5), which the arm's backward transformation is
    // expected to fail on.
    const std::vector<double> outOfReach = arm6Frame(0.0, 0.0, 0.0, far);
    const std::vector<double> reachable = arm6Frame(0.1, 0.2, 0.0);
    // The reachable frame with its rotation part changed (rows: entries 0-2,
    // 4-6, 8-10).
    std::vector<double> rowScaled = reachable;
    // Scales only the first rotation row, so its squared norm becomes 1.0201, off by about 0.02
    // from a rotation.
    for (int k = 0; k < 3; ++k) rowScaled[k] *= 1.01;
    std::vector<double> sheared = reachable;
    // Adds 0.3 times column 0 to column 1 in every row, a shear that keeps the entries plausible
    // but breaks orthogonality.
    for (int r = 0; r < 3; ++r) sheared[4 * r + 1] += 0.3 * sheared[4 * r];
    std::vector<double> doubled = reachable;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) doubled[4 * r + k] *= 2.0;
    std::vector<double> rounded = reachable;
    // Rounding through float keeps about seven significant digits, a relative error near 6e-8,
    // which the accepted rows show lies within tolerance.
    for (double& v : rounded) v = static_cast<double>(static_cast<float>(v));
    // Typed by hand with a few decimals: R Rt off the identity by up to
    // 1.7e-4 (four decimals) or 1.7e-3 (three), still a rotation.
    auto decimals = [&reachable](double scale) {
        std::vector<double> f = reachable;
        // Rounds every entry, position included, to the nearest multiple of 1 / scale.
        for (double& v : f) v = std::round(v * scale) / scale;
        return f;
    };
    const std::vector<double> fourDecimals = decimals(1e4);
    const std::vector<double> threeDecimals = decimals(1e3);
    std::vector<double> rowScaledSlightly = reachable;
    // A 0.3 % scale makes the row's squared norm 1.006009, about 6e-3 off. That is refused, while
    // the three-decimal frame (up to 1.7e-3 off) is accepted, so the rows bracket the tolerance
    // between those deviations.
    for (int k = 0; k < 3; ++k) rowScaledSlightly[k] *= 1.003;
    const std::string notOrthonormal = "the rotation part of the frame is not orthonormal";

    // X has no velocity limit (0.0), but Selection "011111" leaves it out, so this scenario is
    // expected to run.
    json deselected = linScenario("arm6", {param("MaxTransVel", "doubleArray", {0.0, 0.5, 0.5}),
                                           param("Selection", "string", "011111")});
    // Channel scenarios give the frame through connect rather than init or request, leaving the
    // timeline empty so runRow expects one OTG_ERROR.
    json channelB = linScenario("arm6", {});
    channelB["connect"] = {{"cartPoseFrmTgt", beyondB}};
    json channelFar = linScenario("arm6", {});
    channelFar["connect"] = {{"cartPoseFrmTgt", outOfReach}};
    json channelOk = linScenario("arm6", {});
    channelOk["connect"] = {{"cartPoseFrmTgt", reachable}};
    json channelSheared = linScenario("arm6", {});
    channelSheared["connect"] = {{"cartPoseFrmTgt", sheared}};
    json channelRounded = linScenario("arm6", {});
    channelRounded["connect"] = {{"cartPoseFrmTgt", rounded}};
    json channelFourDecimals = linScenario("arm6", {});
    channelFourDecimals["connect"] = {{"cartPoseFrmTgt", fourDecimals}};
    json jointChannelFast = jointScenario({});
    // Axis 2's target speed of 1.6 exceeds the 1.5 limit of a device-less joint module.
    jointChannelFast["connect"] = {{"axisQTgt", {0.1, 0.2}}, {"axisQSpeedTgt", {0.0, 1.6}}};
    json jointTrackingFast = jointScenario({param("useForTracking", "bool", true)});
    // The same connected inputs with tracking on are expected to be followed within the limits
    // rather than refused.
    jointTrackingFast["connect"] = jointChannelFast["connect"];

    // Each call builds a fresh arm6 scenario whose timeline holds one request with the given
    // parameters.
    auto linRequest = [](const std::vector<json>& params) {
        json doc = linScenario("arm6", {});
        doc["timeline"].push_back(request(params));
        return doc;
    };
    auto jointRequest = [](const std::vector<json>& params) {
        json doc = jointScenario({});
        doc["timeline"].push_back(request(params));
        return doc;
    };

    // Each row is checked by runRow: exit 3 rows must name the input on standard error, and exit 0
    // rows with a text must produce that text as one refusal or one channel error.
    const std::vector<Row> rows = {
        // Configuration file.
        {"EXAX_DOF beyond the axis bound", linScenario("arm6", {}), configXml("CART_DOF=\"6\" EXAX_DOF=\"1000000000\"", kVelX, kAccY), 3,
         "readConfig: LinOTG: EXAX_DOF 1000000000 out of range (CART_DOF + EXAX_DOF at most 64)"},
        {"file velocity 0", linScenario("arm6", {}), configXml(kCounts, "x=\"0\"", kAccY), 3,
         "velocity limit of DOF X (MaxVelocity/@x of the configuration file) is 0"},
        {"file velocity missing", linScenario("arm6", {}), configXml(kCounts, "", kAccY), 3,
         "velocity limit of DOF X (MaxVelocity/@x of the configuration file) is 0"},
        {"file acceleration negative", linScenario("arm6", {}), configXml(kCounts, kVelX, "y=\"-2\""), 3,
         "acceleration limit of DOF Y (MaxAcceleration/@y of the configuration file) is -2"},
        {"file velocity 1e308", linScenario("arm6", {}), configXml(kCounts, "x=\"1e308\"", kAccY), 3,
         "velocity limit of DOF X (MaxVelocity/@x of the configuration file) is 1e+308"},
        {"file velocity inf (no number to the file's reader: missing)", linScenario("arm6", {}),
         configXml(kCounts, "x=\"inf\"", kAccY), 3,
         "velocity limit of DOF X (MaxVelocity/@x of the configuration file) is 0"},
        // Init keys: the same rule in both modules.
        {"MaxTransVel 0", linScenario("arm6", {param("MaxTransVel", "doubleArray", {0.5, 0.0, 0.5})}), "", 3,
         "velocity limit of DOF Y (init key 'MaxTransVel') is 0"},
        {"MaxTransAcc 0", linScenario("arm6", {param("MaxTransAcc", "doubleArray", {0.0})}), "", 3,
         "acceleration limit of DOF X (init key 'MaxTransAcc') is 0"},
        {"MaxNullSpaceVel -1", linScenario("arm7", {param("MaxNullSpaceVel", "double", -1.0)}), "", 3,
         "velocity limit of DOF E1 (init key 'MaxNullSpaceVel') is -1"},
        {"deselected DOF without a limit", deselected, "", 0, ""},
        {"MaxAxVelocity 0", jointScenario({param("MaxAxVelocity", "double", 0.0)}), "", 3,
         "velocity limit of axis 1 ('MaxAxVelocity', factor 'MaxVelFactor') is 0"},
        {"MaxAxVelocity 1e-300", jointScenario({param("MaxAxVelocity", "double", 1e-300)}), "", 3,
         "velocity limit of axis 1 ('MaxAxVelocity', factor 'MaxVelFactor') is 1e-300"},
        {"MaxAxAcceleration -1", jointScenario({param("MaxAxAcceleration", "double", -1.0)}), "", 3,
         "acceleration limit of axis 1 ('MaxAxAcceleration', factor 'MaxAccFactor') is -1"},
        {"device velocity -1", jointScenario({}, robot({1.0, -1.0}, {5.0, 5.0})), "", 3,
         "velocity limit of axis 2 (the device's machine data, factor 'MaxVelFactor') is -1"},
        {"device acceleration 0 on a deselected axis",
         jointScenario({param("Selection", "string", "10")}, robot({1.0, 1.0}, {5.0, 0.0})), "", 0, ""},
        // Frames.
        {"Tool a number", linScenario("arm6", {param("Tool", "double", 0.1)}), "", 3,
         "processInitParams: 'Tool' must be an array of six numbers (X, Y, Z, A, B, C)!"},
        {"Tool a string", linScenario("arm6", {param("Tool", "string", "0 0 0.1 0 0 0")}), "", 3,
         "processInitParams: 'Tool' must be an array of six numbers (X, Y, Z, A, B, C)!"},
        {"Base of seven values", linScenario("arm6", {param("Base", "doubleArray", {0, 0, 0, 0, 0, 0, 0})}), "", 3,
         "processInitParams: 'Base' needs six values (X, Y, Z, A, B, C), found 7!"},
        {"Base X 1e300", linScenario("arm6", {param("Base", "doubleArray", {1e300, 0, 0, 0, 0, 0})}), "", 3,
         "tuningInitialise: Error: the arm cannot use 'Tool' and 'Base'"},
        {"initial target beyond B", linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", beyondB)}), "", 3,
         "tuningInitialise: Error: initial 'cartPoseFrmTgt' refused: EulerAngle B beyond its limit of +-60 degrees"},
        {"initial target out of reach", linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", outOfReach)}),
         "", 3,
         "tuningInitialise: Error: initial 'cartPoseFrmTgt' refused: target out of reach (Calculation of backward "
         "transformation failed!)"},
        {"initial target with a row scaled by 1 %",
         linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", rowScaled)}), "", 3,
         "processInitParams: Error: initial 'cartPoseFrmTgt' refused: " + notOrthonormal},
        {"initial target rotation scaled by 2", linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", doubled)}),
         "", 3, "processInitParams: Error: initial 'cartPoseFrmTgt' refused: " + notOrthonormal},
        {"initial target velocity 1e6",
         linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", reachable),
                              param("cartVelTgt", "doubleArray", {1e6, 0.0, 0.0})}),
         "", 3, "processInitParams: Error: 'cartVelTgt' of X is 1e+06, beyond its velocity limit of 0.5; set-up refused"},
        {"joint initial target velocity beyond its limit", jointScenario({param("TargetVelAx 2", "double", -2.0)}),
         "", 3,
         "processInitParams: Error: the initial target velocity 'TargetVelAx' of axis 2 is -2, beyond its velocity "
         "limit of 1.5; set-up refused"},
        {"initial target rounded to single precision",
         linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", rounded)}), "", 0, ""},
        {"initial target typed with four decimals",
         linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", fourDecimals)}), "", 0, ""},
        {"initial target velocity just beyond its limit (printed exactly)",
         linScenario("arm6", {param("cartPoseFrmTgt", "doubleArray", reachable),
                              param("cartVelTgt", "doubleArray", {0.0, -0.5000000000000001, 0.0})}),
         "", 3,
         "processInitParams: Error: 'cartVelTgt' of Y is -0.5000000000000001, beyond its velocity limit of 0.5; "
         "set-up refused"},
        // Channels: ignored with one error.
        {"channel target sheared by 0.3", channelSheared, "", 0, notOrthonormal},
        {"channel target rounded to single precision", channelRounded, "", 0, ""},
        {"channel target typed with four decimals", channelFourDecimals, "", 0, ""},
        {"channel target beyond B", channelB, "", 0, "EulerAngle B beyond its limit of +-60 degrees"},
        {"channel target out of reach", channelFar, "", 0,
         "target out of reach (Calculation of backward transformation failed!)"},
        {"channel target usable", channelOk, "", 0, ""},
        {"joint channel target velocity beyond its limit", jointChannelFast, "", 0,
         "'axisQSpeedTgt' of axis 2 is 1.6, beyond its velocity limit of 1.5"},
        {"joint channel target velocity beyond its limit when tracking (followed within the limits)",
         jointTrackingFast, "", 0, ""},
        // Requests: the same rule in both modules.
        {"request frame of 11", linRequest({param("cartPoseFrmTgt", "doubleArray", std::vector<double>(11, 0.0))}),
         "", 0, "SetParameter Request denied: 'cartPoseFrmTgt' needs exactly 12 values, found 11"},
        {"request frame out of reach", linRequest({param("cartPoseFrmTgt", "doubleArray", outOfReach)}), "", 0,
         "SetParameter Request denied: target out of reach (Calculation of backward transformation failed!)"},
        {"request frame with a row scaled by 1 %", linRequest({param("cartPoseFrmTgt", "doubleArray", rowScaled)}),
         "", 0, "SetParameter Request denied: 'cartPoseFrmTgt': " + notOrthonormal},
        {"request frame sheared by 0.3", linRequest({param("cartPoseFrmTgt", "doubleArray", sheared)}), "", 0,
         "SetParameter Request denied: 'cartPoseFrmTgt': " + notOrthonormal},
        {"request frame rotation scaled by 2", linRequest({param("cartPoseFrmTgt", "doubleArray", doubled)}), "", 0,
         "SetParameter Request denied: 'cartPoseFrmTgt': " + notOrthonormal},
        {"request target velocity 1e6",
         linRequest({param("cartPoseFrmTgt", "doubleArray", reachable), param("cartVelTgt", "doubleArray", {1e6, 0.0, 0.0})}),
         "", 0, "SetParameter Request denied: 'cartVelTgt' of X is 1e+06, beyond its velocity limit of 0.5"},
        // Requests as callers send them: applied.
        {"request with a key no request reads",
         linRequest({param("cartPoseFrmTgt", "doubleArray", reachable), param("MaxTransAcc", "doubleArray", {9.0})}),
         "", 0, ""},
        {"request misspelt (ignored)", linRequest({param("cartPoseFrmTgr", "doubleArray", reachable)}), "", 0, ""},
        {"request TargetId a double",
         linRequest({param("cartPoseFrmTgt", "doubleArray", reachable), param("TargetId", "double", 2.0)}), "", 0,
         ""},
        {"request TargetId a string",
         linRequest({param("cartPoseFrmTgt", "doubleArray", reachable), param("TargetId", "string", "2")}), "", 0,
         ""},
        {"request frame rounded to single precision", linRequest({param("cartPoseFrmTgt", "doubleArray", rounded)}),
         "", 0, ""},
        {"request frame typed with four decimals", linRequest({param("cartPoseFrmTgt", "doubleArray", fourDecimals)}),
         "", 0, ""},
        {"request frame typed with three decimals",
         linRequest({param("cartPoseFrmTgt", "doubleArray", threeDecimals)}), "", 0, ""},
        {"request frame with a row scaled by 0.3 %",
         linRequest({param("cartPoseFrmTgt", "doubleArray", rowScaledSlightly)}), "", 0,
         "SetParameter Request denied: 'cartPoseFrmTgt': " + notOrthonormal},
        {"request target velocity just beyond its limit (printed exactly)",
         linRequest({param("cartPoseFrmTgt", "doubleArray", reachable),
                     param("cartVelTgt", "doubleArray", {0.5000000000000001})}),
         "", 0,
         "SetParameter Request denied: 'cartVelTgt' of X is 0.5000000000000001, beyond its velocity limit of 0.5"},
        {"joint request of one value", jointRequest({param("axisQCmd", "doubleArray", {0.1})}), "", 0,
         "SetParameter Request denied: 'axisQCmd' needs exactly 2 values, found 1"},
        {"joint request target velocity beyond its limit",
         jointRequest({param("axisQCmd", "doubleArray", {0.1, 0.2}),
                       param("axisQSpeedCmd", "doubleArray", {10.0, 0.0})}),
         "", 0, "SetParameter Request denied: 'axisQSpeedCmd' of axis 1 is 10, beyond its velocity limit of 1.5"},
        {"joint request target velocity just beyond its factored limit (printed exactly)",
         [] {
             // With factor 0.3, axis 2's limit is 1.5 x 0.3 in double arithmetic, which prints as
             // 0.44999999999999996. A target speed of -0.45 therefore lies just beyond it, and the
             // message must print that limit exactly.
             json doc = jointScenario({param("MaxVelFactor", "doubleArray", {1.0, 0.3})});
             doc["timeline"].push_back(request({param("axisQCmd", "doubleArray", {0.1, 0.2}),
                                                param("axisQSpeedCmd", "doubleArray", {0.0, -0.45})}));
             return doc;
         }(),
         "", 0,
         "SetParameter Request denied: 'axisQSpeedCmd' of axis 2 is -0.45, beyond its velocity limit of "
         "0.44999999999999996"},
        {"joint request with a key no request reads",
         jointRequest({param("axisQCmd", "doubleArray", {0.1, 0.2}), param("axisQAccCmd", "doubleArray", {0.0, 0.0})}),
         "", 0, ""},
        {"joint request TargetId a double",
         jointRequest({param("axisQCmd", "doubleArray", {0.1, 0.2}), param("TargetId", "double", 2.0)}), "", 0, ""},
    };
    // A fatal assertion inside runRow only returns from runRow, so the loop goes on to the
    // remaining rows.
    for (const Row& row : rows) runRow(row);
}

// The filter starts at q and is asked to move axis 0 by 0.05. FilterNo is passed with the caller's
// declared type, so only its type or value differ between scenarios.
json filterScenario(const std::string& filterType, const json& filterNo) {
    const std::vector<double> q = {0.3, -0.5, 0.2, 1.0, -0.4, 0.6, 0.1};
    std::vector<double> target = q;
    target[0] += 0.05;
    return json{{"module", "quillonfilter-kernel"},
                {"class", "quillonFilter"},
                {"instance", "filter"},
                {"cycles", 400},
                {"initialJoints", q},
                {"initParams", json::array({param("axisQCmd", "doubleArray", q)})},
                {"timeline", json::array({request({param("axisQCmd", "doubleArray", target),
                                                   param("FilterNo", filterType, filterNo)})})}};
}

// The scenario itself: refused before anything runs (exit 2), naming the field.
TEST(RefusedInputs, Scenarios) {
    // Deliberately left without its closing brace, so each row can finish it differently.
    const std::string base = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j", "cycles": 5,
      "initParams": [{"name": "MaxAx", "type": "int", "value": 2}])";
    // A million levels (2 MB) in the value of "deviceName", further keys after it.
    const std::string deep = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j",
      "initParams": [{"name": "deviceName", "type": "string", "value": )" +
                             std::string(1000000, '[') + std::string(1000000, ']') + R"(}], "cycles": 5})";
    // The expected path names the value, then one "[0]" for each level from 4 through 32, the
    // depth where the reader stops.
    std::string deepField = "initParams[0].value";
    for (int level = 4; level < 33; ++level) deepField += "[0]";
    // nul is a complete document. Its length is the byte offset of the NUL appended after it in
    // the row, which the expected message reports.
    const std::string nul = base + "}";

    // Starts from a device-less joint scenario and replaces its top-level keys with those of
    // extra.
    auto joint = [](const json& extra) {
        json doc = jointScenario({});
        for (auto it = extra.begin(); it != extra.end(); ++it) doc[it.key()] = it.value();
        return doc;
    };
    // The module finds one device of a name: a second one of that name is refused.
    auto twoDevices = [](const json& second) {
        // The first device is a valid "robot", and the second reuses that name, so it is reported
        // at devices[1].
        json doc = jointScenario({}, robot({1.0, 1.0}, {5.0, 5.0}));
        doc["devices"].push_back(second);
        return doc;
    };
    const json slower = robot({0.01, 0.01}, {5.0, 5.0});
    json oneAxis = slower;
    oneAxis["axes"] = 1;
    // oneAxis also differs in axis count and in every limit array, yet the name alone decides the
    // refusal.
    for (const char* key : {"maxVelocity", "maxAcceleration", "upperLimit", "lowerLimit"}) oneAxis[key] = {1.0};
    std::string bytes64;
    // 32 characters of two bytes each make 64 bytes, one past the 63-byte bound in the expected
    // text.
    for (int i = 0; i < 32; ++i) bytes64 += "\u00e4";  // two bytes each in UTF-8

    const std::vector<Row> rows = {
        {"nesting beyond the reader's bound", json(), "", 2, deepField + ": nested deeper than 32 levels", deep},
        {"NUL byte after the document", json(), "", 2,
         "scenario: a NUL byte (at byte " + std::to_string(nul.size()) + " of the file) is refused",
         nul + std::string(1, '\0') + "\n"},
        {"two devices of one name", twoDevices(slower), "", 2, "devices[1].name: 'robot' given twice"},
        {"two devices of one name and different axis counts", twoDevices(oneAxis), "", 2,
         "devices[1].name: 'robot' given twice"},
        {"initialJoints empty", joint({{"initialJoints", json::array()}}), "", 2,
         "initialJoints: expected an array of numbers, found an empty array"},
        {"connect empty", joint({{"connect", {{"axisQTgt", json::array()}}}}), "", 2,
         "connect.axisQTgt: expected an array of numbers, found an empty array"},
        {"init parameter empty", jointScenario({param("MaxVelFactor", "doubleArray", json::array())}), "", 2,
         "initParams[1].value: expected an array of numbers, found an empty array"},
        {"device limits empty", jointScenario({}, robot({}, {5.0, 5.0})), "", 2,
         "devices[0].maxVelocity: expected an array of numbers, found an empty array"},
        {"set value empty",
         joint({{"connect", {{"axisQTgt", nullptr}}},
                {"timeline", json::array({json{{"cycle", 1}, {"action", "set"}, {"channel", "axisQTgt"},
                                                {"value", json::array()}}})}}),
         "", 2, "timeline[0].value: expected an array of numbers, found an empty array"},
        {"instance of 64 bytes in 32 characters", joint({{"instance", bytes64}}), "", 2,
         "instance: expected 1 to 63 bytes (UTF-8)"},
        // FilterNo is a number: an int is taken as the double it gives exactly, a string is refused.
        {"filter model FilterNo an int", filterScenario("int", 3), "", 0, ""},
        {"filter model FilterNo a string", filterScenario("string", "3"), "", 0,
         "SetParameter Request denied: 'FilterNo' expects a number"},
    };
    // These rows run the same way as in the first test; exit 2 rows also check that no run.csv was
    // written.
    for (const Row& row : rows) runRow(row);
}

// An int FilterNo is the same request as the double it gives.
TEST(RefusedInputs, FilterNoAsIntIsTheNumber) {
    // Compares whole CSV texts of three runs, so any difference in any cycle or column counts.
    std::vector<std::string> csv;
    for (const json& s : {filterScenario("int", 3), filterScenario("double", 3.0), filterScenario("double", 0.0)}) {
        const std::string dir = hosttest::tempDir();
        const hosttest::RunResult r = hosttest::runHost(hosttest::writeScenario(dir, "f.json", s.dump()), dir, "--quiet");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        csv.push_back(hosttest::slurp(dir + "/run.csv"));
    }
    // The int 3 must produce byte-identical output to the double 3.0.
    EXPECT_EQ(csv[0], csv[1]);
    EXPECT_NE(csv[1], csv[2]);  // the filter number matters
}

}  // namespace
