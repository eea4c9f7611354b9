// otg-host with an override above 1: the modules move at the override's time
// scale (velocity x ov, acceleration x ov^2) and still reach their targets
// with the goal event; no position-limit error while every plan ends inside
// the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonLines.h"
#include "RunHost.h"

using json = nlohmann::json;

namespace {

// TargetIds of the goal events, and the number of OTG_ERROR events.
void eventsOf(const std::vector<json>& lines, std::vector<int>* goals, int* errors) {
    for (const json& l : lines) {
        if (l["type"] != "event") continue;
        if (l["name"] == "OTG_ERROR") ++*errors;
        if (l["params"].value("MsgType", "") == "OTG_GOAL_REACHED") {
            EXPECT_EQ(l["params"]["State"], "FINAL_STATE_REACHED");
            goals->push_back(l["params"]["TargetId"].get<int>());
        }
    }
}

// One run of scenario d through otg-host: its goal events, OTG_ERROR count
// and CSV.
struct HostRun {
    std::vector<int> goals;
    int errors = 0;
    hosttest::Csv csv;
};

void runScenario(const json& d, HostRun* run) {
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult r = hosttest::runHost(hosttest::writeScenario(dir, "ov.json", d.dump()), dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    eventsOf(hosttest::jsonLines<json>(dir + "/run.jsonl"), &run->goals, &run->errors);
    run->csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
}

// The example's first target in the joint module, with the override raised
// to ov at cycle 100 and, when back is set, lowered to 1 again at cycle 300.
TEST(OverrideAboveOne, JointModuleReachesItsTarget) {
    const json example = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/joint7_two_targets.json"));
    const json& request = example["timeline"][0];
    std::vector<double> target;
    for (const json& p : request["params"])
        if (p["name"] == "axisQCmd") target = p["value"].get<std::vector<double>>();
    ASSERT_EQ(target.size(), 7u);
    const json& device = example["devices"][0];
    std::vector<double> V(7), A(7);
    for (std::size_t i = 0; i < 7; ++i) {
        V[i] = device["maxVelocity"][i].get<double>() * example["initParams"][1]["value"][i].get<double>();
        A[i] = device["maxAcceleration"][i].get<double>() * example["initParams"][2]["value"][i].get<double>();
    }
    for (const double ov : {2.2, 9.0}) {
        for (const bool back : {true, false}) {
            SCOPED_TRACE("override " + std::to_string(ov) + (back ? " then 1" : " held"));
            json d = example;
            d["cycles"] = 2000;
            d["timeline"] = json::array({request, json{{"cycle", 100}, {"action", "override"}, {"value", ov}}});
            if (back) d["timeline"].push_back(json{{"cycle", 300}, {"action", "override"}, {"value", 1.0}});
            HostRun run;
            ASSERT_NO_FATAL_FAILURE(runScenario(d, &run));
            EXPECT_EQ(run.goals, std::vector<int>({1}));
            EXPECT_EQ(run.errors, 0);
            const hosttest::Csv& csv = run.csv;
            ASSERT_FALSE(csv.rows.empty());
            bool faster = false;
            for (std::size_t row = 0; row < csv.rows.size(); ++row) {
                ASSERT_GE(csv.num(row, "otgState"), 0.0) << "step " << csv.text(row, "step");
                for (std::size_t i = 0; i < 7; ++i) {
                    const std::string k = "[" + std::to_string(i) + "]";
                    const double v = std::fabs(csv.num(row, "axisQSpeedCmd" + k));
                    ASSERT_LE(v, V[i] * ov * (1.0 + 1e-9)) << "step " << csv.text(row, "step") << " axis " << i;
                    ASSERT_LE(std::fabs(csv.num(row, "axisQAccCmd" + k)), A[i] * ov * ov * (1.0 + 1e-9) + 1e-9)
                        << "step " << csv.text(row, "step") << " axis " << i;
                    faster = faster || v > V[i] * 1.01;
                }
            }
            EXPECT_TRUE(faster) << "the override was applied";
            const std::vector<double> q = csv.joints(csv.rows.size() - 1, 7);
            for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(q[i], target[i], 1e-9) << "axis " << i;
        }
    }
}

// A phase-synchronized move onto axis 2's lower limit: axis 0 sets the pace
// and axis 2 runs at 1.000112 x its acceleration and jerk limits, within the
// planner's allowance. Braked with its own limits, its plan was predicted to
// come to rest beyond the limit: 2589 position-limit errors, no goal event,
// axis 2 stopped at -2.89968. At override 1 and raised to 2.2 it reaches the
// target with the goal event and no error, within the allowance x ov^2.
TEST(OverrideAboveOne, JointModulePhaseSynchronizedOntoALimitReachesItsTarget) {
    const json example = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/joint7_two_targets.json"));
    json request = example["timeline"][0];
    const std::vector<double> target = {2.8996755873670614, 0.0, -2.9, 0.0, 0.0, 0.0, 0.0};
    for (json& p : request["params"])
        if (p["name"] == "axisQCmd") p["value"] = target;
    const json& device = example["devices"][0];
    std::vector<double> A(7), lower(7);
    for (std::size_t i = 0; i < 7; ++i) {
        A[i] = device["maxAcceleration"][i].get<double>() * example["initParams"][2]["value"][i].get<double>();
        lower[i] = device["lowerLimit"][i].get<double>();
    }
    for (const double ov : {1.0, 2.2}) {
        SCOPED_TRACE("override " + std::to_string(ov));
        json d = example;
        d["cycles"] = 6000;
        d["timeline"] = json::array({request});
        if (ov != 1.0) d["timeline"].push_back(json{{"cycle", 100}, {"action", "override"}, {"value", ov}});
        HostRun run;
        ASSERT_NO_FATAL_FAILURE(runScenario(d, &run));
        EXPECT_EQ(run.goals, std::vector<int>({1}));
        EXPECT_EQ(run.errors, 0);
        const hosttest::Csv& csv = run.csv;
        ASSERT_FALSE(csv.rows.empty());
        for (std::size_t row = 0; row < csv.rows.size(); ++row) {
            ASSERT_GE(csv.num(row, "otgState"), 0.0) << "step " << csv.text(row, "step");
            for (std::size_t i = 0; i < 7; ++i) {
                const std::string k = "[" + std::to_string(i) + "]";
                ASSERT_GE(csv.num(row, "axisQCmd" + k), lower[i]) << "step " << csv.text(row, "step");
                ASSERT_LE(std::fabs(csv.num(row, "axisQAccCmd" + k)), (1.001 * A[i] + 1e-6) * ov * ov * (1.0 + 1e-9))
                    << "step " << csv.text(row, "step") << " axis " << i;
            }
        }
        const std::vector<double> q = csv.joints(csv.rows.size() - 1, 7);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(q[i], target[i], 1e-9) << "axis " << i;
    }
}

// The Cartesian example (a line, then a turn) at overrides 4 and 10 from
// cycle 100: both targets with their goal events.
TEST(OverrideAboveOne, CartesianModuleReachesBothTargets) {
    json example = json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/cart6_line_turn.json"));
    example["configFile"] = OTG_EXAMPLES_DIR "/" + example["configFile"].get<std::string>();
    for (const double ov : {4.0, 10.0}) {
        SCOPED_TRACE("override " + std::to_string(ov));
        json d = example;
        d["timeline"].push_back(json{{"cycle", 100}, {"action", "override"}, {"value", ov}});
        HostRun run;
        ASSERT_NO_FATAL_FAILURE(runScenario(d, &run));
        EXPECT_EQ(run.goals, std::vector<int>({1, 2}));
        EXPECT_EQ(run.errors, 0);
        const hosttest::Csv& csv = run.csv;
        for (std::size_t row = 0; row < csv.rows.size(); ++row)
            ASSERT_GE(csv.num(row, "otgState"), 0.0) << "step " << csv.text(row, "step");
    }
}

}  // namespace
