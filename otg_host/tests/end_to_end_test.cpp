// otg-host on the example: a 7-axis joint module moved through two targets
// by request, then stopped on its way to a third.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunHost.h"

using json = nlohmann::json;

namespace {

using hosttest::Csv;
using hosttest::readCsv;

// Builds the CSV header of one array element: col("axisQCmd", 3) gives "axisQCmd[3]", the form the
// run's CSV uses for per-axis columns.
std::string col(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

class ExampleRun : public ::testing::Test {
protected:
    // Runs the host once for the whole suite, and every test reads these statics. The order
    // matters: the scenario is parsed first, then the run writes its directory, and only then are
    // run.csv and each line of run.jsonl read from it.
    static void SetUpTestSuite() {
        scenarioPath = OTG_EXAMPLES_DIR "/joint7_two_targets.json";
        scenario = json::parse(hosttest::slurp(scenarioPath));
        run = hosttest::runHost(scenarioPath, hosttest::tempDir());
        csv = readCsv(hosttest::slurp(run.dir + "/run.csv"));
        std::istringstream in(hosttest::slurp(run.dir + "/run.jsonl"));
        std::string line;
        while (std::getline(in, line)) lines.push_back(json::parse(line));
    }
    // Returns the value of the first params entry with that name. If no entry has that name it
    // returns a null json, which compares unequal to any value a goal event carries.
    static json param(const json& action, const char* name) {
        for (const json& p : action["params"])
            if (p["name"] == name) return p["value"];
        return nullptr;
    }
    // The request actions of the timeline, in order.
    static std::vector<json> requests() {
        std::vector<json> r;
        for (const json& a : scenario["timeline"])
            if (a["action"] == "request") r.push_back(a);
        return r;
    }
    // Goal events in file order, so index k pairs with the k-th request returned by requests().
    static std::vector<json> goalEvents() {
        std::vector<json> r;
        for (const json& l : lines)
            if (l["type"] == "event" && l["name"] == "OTG_EVENT" && l["params"]["MsgType"] == "OTG_GOAL_REACHED")
                r.push_back(l);
        return r;
    }
    // Cycle of the first stop action in the timeline, or -1 when there is none; the stop test
    // asserts a positive value before using it.
    static int stopStep() {
        for (const json& a : scenario["timeline"])
            if (a["action"] == "stop") return a["cycle"].get<int>();
        return -1;
    }
    // The CSV row of an active step.
    static std::size_t rowOfStep(int step) {
        // Linear scan that skips rows outside the active phase even when their step matches. It
        // returns rows.size() when nothing matches, and callers check that with ASSERT_LT before
        // indexing.
        for (std::size_t r = 0; r < csv.rows.size(); ++r)
            if (csv.rows[r][csv.column.at("phase")] == "active" && csv.num(r, "step") == step) return r;
        return csv.rows.size();
    }

    // Filled once by SetUpTestSuite and shared, unchanged, by every test of the suite.
    static std::string scenarioPath;
    static json scenario;
    static hosttest::RunResult run;
    static Csv csv;
    static std::vector<json> lines;
};
// Static data members need these definitions outside the class.
std::string ExampleRun::scenarioPath;
json ExampleRun::scenario;
hosttest::RunResult ExampleRun::run;
Csv ExampleRun::csv;
std::vector<json> ExampleRun::lines;

TEST_F(ExampleRun, RunsAndSummarises) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("otg-host summary"), std::string::npos);
    EXPECT_NE(run.out.find("goal events 2"), std::string::npos) << run.out;
    // The scenario's cycle count must equal the number of active-phase rows; rows of the other
    // phases count toward "cycle" but not here.
    const int active = scenario["cycles"].get<int>();
    int activeRows = 0;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        ASSERT_EQ(csv.rows[r].size(), csv.column.size());
        // "cycle" numbers every row from 1, whatever its phase, so row r carries r + 1.
        EXPECT_EQ(csv.num(r, "cycle"), static_cast<double>(r + 1));
        if (csv.rows[r][csv.column.at("phase")] == "active") ++activeRows;
    }
    EXPECT_EQ(activeRows, active);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["type"], "summary");
    EXPECT_EQ(lines.back()["errorEvents"], 0);
}

TEST_F(ExampleRun, EveryAxisReachesEachRequestedTargetWithOneGoalEventPerTarget) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> reqs = requests();
    const std::vector<json> goals = goalEvents();
    ASSERT_EQ(reqs.size(), 3u);
    // Indexing reqs[k + 1] below stays in range: k is at most 1 and there are three requests.
    ASSERT_EQ(goals.size(), 2u);  // the third target is cut short by the stop
    for (std::size_t k = 0; k < goals.size(); ++k) {
        const json target = param(reqs[k], "axisQCmd");
        EXPECT_EQ(goals[k]["params"]["TargetId"], param(reqs[k], "TargetId"));
        EXPECT_EQ(goals[k]["params"]["State"], "FINAL_STATE_REACHED");
        const int reached = goals[k]["step"].get<int>();
        // A goal must fall strictly between its own request and the next one, so each event is
        // attributed to the right target.
        EXPECT_GT(reached, reqs[k]["cycle"].get<int>());
        EXPECT_LT(reached, reqs[k + 1]["cycle"].get<int>());
        // from the goal to the next request the commanded joints stay on the target
        for (int step = reached; step < reqs[k + 1]["cycle"].get<int>(); ++step) {
            const std::size_t r = rowOfStep(step);
            ASSERT_LT(r, csv.rows.size());
            for (int i = 0; i < 7; ++i) {
                ASSERT_NEAR(csv.num(r, col("axisQCmd", i)), target[i].get<double>(), 1e-9) << "step " << step;
                ASSERT_NEAR(csv.num(r, col("axisQSpeedCmd", i)), 0.0, 1e-9);
            }
        }
    }
}

TEST_F(ExampleRun, CommandedJointSpeedStaysWithinAxisLimitTimesFactor) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json& device = scenario["devices"][0];
    json factors;
    // If several MaxVelFactor entries exist, the last one wins.
    for (const json& p : scenario["initParams"])
        if (p["name"] == "MaxVelFactor") factors = p["value"];
    ASSERT_TRUE(factors.is_array());
    double fastest[7] = {0, 0, 0, 0, 0, 0, 0};
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        for (int i = 0; i < 7; ++i) {
            // The bound per axis is the device limit scaled by the init factor: a maxVelocity of
            // 2.0 with factor 0.5 allows 1.0, plus a 1e-12 relative margin for rounding.
            const double limit = device["maxVelocity"][i].get<double>() * factors[i].get<double>();
            const double v = std::fabs(csv.num(r, col("axisQSpeedCmd", i)));
            ASSERT_LE(v, limit * (1.0 + 1e-12)) << "axis " << i << " cycle " << r + 1;
            if (v > fastest[i]) fastest[i] = v;
        }
    }
    // the limits are not slack: some axis runs at its limit
    bool atLimit = false;
    for (int i = 0; i < 7; ++i)
        atLimit |= fastest[i] > 0.999 * device["maxVelocity"][i].get<double>() * factors[i].get<double>();
    EXPECT_TRUE(atLimit);
}

TEST_F(ExampleRun, StopRequestBringsTheModuleToStandstill) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int stop = stopStep();
    ASSERT_GT(stop, 0);
    const std::size_t atStop = rowOfStep(stop);
    ASSERT_LT(atStop, csv.rows.size());
    // moving when the stop is requested
    double speed = 0.0;
    // Sums the absolute commanded speeds of all seven axes in the row before the stop step, which
    // must exceed 0.1 to show the module was moving.
    for (int i = 0; i < 7; ++i) speed += std::fabs(csv.num(atStop - 1, col("axisQSpeedCmd", i)));
    EXPECT_GT(speed, 0.1);
    // stopped: IpoStopped within a second, and from then on standing still
    std::size_t stopped = csv.rows.size();
    // Looks for the first row at or after the stop row where IpoStopped reads 1.
    for (std::size_t r = atStop; r < csv.rows.size(); ++r)
        if (csv.num(r, "IpoStopped") == 1.0) {
            stopped = r;
            break;
        }
    ASSERT_LT(stopped, csv.rows.size());
    // stopped is at least atStop here, so the unsigned difference cannot wrap.
    EXPECT_LT(stopped - atStop, 1000u);
    for (std::size_t r = stopped; r < csv.rows.size(); ++r) {
        EXPECT_EQ(csv.num(r, "IpoStopped"), 1.0);
        EXPECT_LT(csv.num(r, "OverrideCur"), 1e-6);
        for (int i = 0; i < 7; ++i) {
            ASSERT_LT(std::fabs(csv.num(r, col("axisQSpeedCmd", i))), 1e-6) << r;
            // Positions are pinned to those of the first stopped row, not to any target.
            ASSERT_NEAR(csv.num(r, col("axisQCmd", i)), csv.num(stopped, col("axisQCmd", i)), 1e-6);
        }
    }
    // The final JSONL line, checked above to be the summary, must also report the stop.
    EXPECT_EQ(lines.back()["IpoStopped"], true);
}

}  // namespace
