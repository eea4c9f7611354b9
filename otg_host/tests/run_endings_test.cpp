// otg-host end to end on the ways a run ends: a signal (whole outputs, a
// summary that says so, exit 129/130/143), a reader of the CSV that goes
// away, a maintaining phase, a tuning failure, planning errors of the
// module, a model that stops, and the trace written at the end of every
// run. The CSV numbers read back as the doubles the module wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonLines.h"
#include "RunHost.h"

using json = nlohmann::json;

namespace {

std::vector<json> goalEvents(const std::vector<json>& lines) {
    std::vector<json> r;
    for (const json& l : lines)
        if (l["type"] == "event" && l["params"].value("MsgType", "") == "OTG_GOAL_REACHED") r.push_back(l);
    return r;
}

int countOf(const std::vector<json>& lines, const char* type, const char* name = nullptr) {
    int n = 0;
    for (const json& l : lines)
        if (l["type"] == type && (name == nullptr || l.value("name", "") == name)) ++n;
    return n;
}

// Every row ends with a newline and has the header's columns.
void expectWholeRows(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const hosttest::Csv csv = hosttest::readCsv(text);
    for (std::size_t r = 0; r < csv.rows.size(); ++r) ASSERT_EQ(csv.rows[r].size(), csv.column.size()) << "row " << r;
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Three axes to a target by request (TargetId 7), then holding it for as
// long as the run lasts.
const char* const kLongRun = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "j3",
  "cycles": 10000000, "initParams": [{"name": "MaxAx", "type": "int", "value": 3}],
  "timeline": [{"cycle": 1, "action": "request", "params": [
    {"name": "axisQCmd", "type": "doubleArray", "value": [0.5, 0.2, -0.1]},
    {"name": "TargetId", "type": "int", "value": 7}]}]})";

TEST(RunEndings, SignalStopsAtACycleBoundaryWithWholeOutputs) {
    const struct {
        int signal;
        int exitCode;
        const char* name;
    } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
    for (const auto& c : cases) {
        const std::string dir = hosttest::tempDir();
        const std::string file = hosttest::writeScenario(dir, "long.json", kLongRun);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr))
                _exit(99);
            execl(OTG_HOST_PROGRAM, OTG_HOST_PROGRAM, file.c_str(), "--csv", "run.csv", "--events", "run.jsonl",
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        // Well past the goal event (cycle 553): a few thousand rows written.
        for (int k = 0; k < 3000 && fileSize(dir + "/run.csv") < 400000; ++k) usleep(10000);
        ASSERT_EQ(kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << hosttest::slurp(dir + "/err.txt");

        const std::string text = hosttest::slurp(dir + "/run.csv");
        expectWholeRows(text);
        const hosttest::Csv csv = hosttest::readCsv(text);
        const std::vector<json> lines = hosttest::jsonLines<json>(dir + "/run.jsonl");
        ASSERT_FALSE(lines.empty());
        const json& summary = lines.back();
        ASSERT_EQ(summary["type"], "summary");
        EXPECT_EQ(summary["interrupted"], c.name);
        const json& cycles = summary["cycles"];
        const int total = cycles["tuning"].get<int>() + cycles["preActive"].get<int>() + cycles["active"].get<int>();
        EXPECT_EQ(static_cast<int>(csv.rows.size()), total);
        EXPECT_GT(cycles["active"].get<int>(), 1000);
        EXPECT_LT(cycles["active"].get<int>(), 10000000);
        ASSERT_EQ(goalEvents(lines).size(), 1u);
        EXPECT_EQ(goalEvents(lines)[0]["params"]["TargetId"], 7);
        EXPECT_EQ(summary["goalReached"], 1);
        // The summary's final joints are the last row's.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(summary["axisQCmd"][i].get<double>(), csv.joints(csv.rows.size() - 1, 3)[static_cast<std::size_t>(i)]);
        const std::string out = hosttest::slurp(dir + "/out.txt");
        EXPECT_NE(out.find(std::string("interrupted by ") + c.name), std::string::npos) << out;
    }
}

// A second signal, another than the first, ends the program at once: here
// while it waits for the rest of its scenario on a pipe.
TEST(RunEndings, SecondSignalOfAnotherKindEndsTheProgramAtOnce) {
    const std::string dir = hosttest::tempDir();
    const std::string fifo = dir + "/s.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(99);
        execl(OTG_HOST_PROGRAM, OTG_HOST_PROGRAM, "s.json", "--csv", "run.csv", "--events", "run.jsonl",
              static_cast<char*>(nullptr));
        _exit(98);
    }
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const char part[] = "{\"module\": \"jointotg-kernel\",";
    ASSERT_EQ(write(writer, part, sizeof part - 1), static_cast<ssize_t>(sizeof part - 1));
    usleep(200000);  // the reader waits for more
    ASSERT_EQ(kill(pid, SIGINT), 0);
    usleep(100000);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    usleep(200000);
    close(writer);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << hosttest::slurp(dir + "/err.txt");
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
}

// A reader that closes its end of a pipe early (head): the next write
// fails, the outputs are removed and the program says why, with exit 1.
TEST(RunEndings, ReaderOfAPipeThatGoesAwayEndsTheRunWithExitOne) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "long.json", kLongRun);
    const std::string cmd = "cd '" + dir + "' && ('" OTG_HOST_PROGRAM "' long.json --csv /dev/stdout --events run.jsonl "
                            "2> err.txt; echo $? > rc.txt) | head -c 1000 > head.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(hosttest::slurp(dir + "/rc.txt"), "1\n");
    EXPECT_EQ(hosttest::slurp(dir + "/err.txt"), "otg-host: cannot write '/dev/stdout': Broken pipe; outputs removed\n");
    EXPECT_EQ(hosttest::slurp(dir + "/head.txt").size(), 1000u);
    EXPECT_FALSE(hosttest::exists(dir + "/run.jsonl"));
}

// A reader of the summary that has gone away: the run's files are whole and
// stay, the lost summary is said and the exit is 1, not success.
TEST(RunEndings, ReaderOfTheSummaryThatGoesAwayIsNoSuccess) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "long.json", kLongRun);
    const std::string cmd = "cd '" + dir + "' && ('" OTG_HOST_PROGRAM "' long.json --csv run.csv --events run.jsonl "
                            "2> err.txt; echo $? > rc.txt) | true";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(hosttest::slurp(dir + "/rc.txt"), "1\n");
    EXPECT_EQ(hosttest::slurp(dir + "/err.txt"), "otg-host: cannot write the summary to standard output: Broken pipe\n");
    EXPECT_TRUE(hosttest::exists(dir + "/run.jsonl"));
    EXPECT_TRUE(hosttest::exists(dir + "/run.csv"));
}

// The filter model stops on a target beyond a joint limit: its message is
// an event of the step that sent the target; the next step, the first it
// does not run, carries the one error line, which says why, and the
// summary repeats it with that step. From there on the outputs hold.
TEST(RunEndings, ModelThatStopsSaysWhyAtTheStepOfTheCsv) {
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult r = hosttest::runHost(OTG_EXAMPLES_DIR "/quillon7_joint_targets.json", dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = hosttest::jsonLines<json>(dir + "/run.jsonl");
    const std::string why =
        "quillonFilter: the model stopped after its message 'Target Outside Joint Limit': its outputs keep their values";
    int eventStep = -1, errorStep = -1;
    for (const json& l : lines) {
        if (l["type"] == "event") {
            EXPECT_EQ(eventStep, -1) << l;
            EXPECT_EQ(l["name"], "Target Outside Joint Limit");
            eventStep = l["step"];
        }
        if (l["type"] == "error") {
            EXPECT_EQ(errorStep, -1) << l;
            EXPECT_EQ(l["identifier"].get<std::string>() + ": " + l["text"].get<std::string>(), why);
            errorStep = l["step"];
        }
    }
    EXPECT_EQ(eventStep, 1300);  // the step the example sends the target
    EXPECT_EQ(errorStep, eventStep + 1);
    EXPECT_EQ(lines.back()["firstError"]["step"], errorStep);
    EXPECT_EQ(lines.back()["firstError"]["text"], why);
    EXPECT_NE(r.out.find("  first error step 1301, " + why + "\n"), std::string::npos) << r.out;
    // Every output from the error's step on is the last step's.
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    std::size_t last = 0;
    while (csv.text(last, "phase") != "active" || csv.num(last, "step") != eventStep) ++last;
    for (std::size_t row = last + 1; row < csv.rows.size(); ++row)
        for (std::size_t k = 4; k < csv.rows[row].size(); ++k)
            ASSERT_EQ(csv.rows[row][k], csv.rows[last][k]) << "row " << row << " column " << k;
}

// A scenario that gives its cycle time only as the module's "SAMPLERATE":
// the host runs that cycle time (the CSV's time, the summary).
TEST(RunEndings, CycleTimeGivenOnlyAsSampleRate) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "rate.json", R"({
      "module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "rate", "cycles": 400,
      "initParams": [{"name": "MaxAx", "type": "int", "value": 1}, {"name": "SAMPLERATE", "type": "double", "value": 0.004}],
      "timeline": [{"cycle": 1, "action": "request", "params": [{"name": "axisQCmd", "type": "doubleArray", "value": [0.5]}]}]})");
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("axes        1, cycle time 0.004 s"), std::string::npos) << r.out;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    for (std::size_t row = 0; row < csv.rows.size(); ++row)
        ASSERT_NEAR(csv.num(row, "time"), csv.num(row, "cycle") * 0.004, 1e-8) << row;
    const std::vector<json> goals = goalEvents(hosttest::jsonLines<json>(dir + "/run.jsonl"));
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_EQ(goals[0]["time"], goals[0]["cycle"].get<double>() * 0.004);
}

// A maintaining phase after the active one: the timeline goes on counting,
// the maintaining step stops the axes, the summary counts its cycles.
TEST(RunEndings, MaintainingPhaseBringsTheAxesToRest) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "m.json", R"({
      "module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "m", "cycles": 300, "maintainingCycles": 200,
      "initParams": [{"name": "MaxAx", "type": "int", "value": 2}],
      "timeline": [{"cycle": 1, "action": "request", "params": [
                      {"name": "axisQCmd", "type": "doubleArray", "value": [1.5, -1.5]}]},
                   {"cycle": 320, "action": "override", "value": 0.5}]})");
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    const std::vector<json> lines = hosttest::jsonLines<json>(dir + "/run.jsonl");
    int maintaining = 0;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        if (csv.text(row, "phase") != "maintaining") continue;
        ++maintaining;
        EXPECT_EQ(csv.num(row, "step"), 300 + maintaining);
    }
    EXPECT_EQ(maintaining, 200);
    const std::size_t last = csv.rows.size() - 1;
    // Still moving when the active phase ends, at rest at the end.
    std::size_t endOfActive = 0;
    while (csv.text(endOfActive, "phase") != "active" || csv.num(endOfActive, "step") != 300) ++endOfActive;
    EXPECT_GT(std::fabs(csv.num(endOfActive, "axisQSpeedCmd[0]")), 0.1);
    EXPECT_EQ(csv.num(last, "IpoStopped"), 1.0);
    EXPECT_EQ(csv.num(last, "axisQSpeedCmd[0]"), 0.0);
    EXPECT_EQ(csv.num(last, "axisQSpeedCmd[1]"), 0.0);
    EXPECT_EQ(lines.back()["cycles"]["maintaining"], 200);
    EXPECT_EQ(lines.back()["failedPhaseCalls"], 0);
    EXPECT_EQ(lines.back()["IpoStopped"], true);
    EXPECT_NE(r.out.find("maintaining 200"), std::string::npos) << r.out;
}

// A failed tuning ends with code 3; the rows and event lines up to the
// failing call stay, without a summary line.
TEST(RunEndings, TuningFailureKeepsTheRowsWithoutASummary) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "t.json", R"({
      "module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "t", "cycles": 100,
      "initParams": [{"name": "MaxAx", "type": "int", "value": 2}], "connect": {"axisQTgt": [0.1, 0.2]}})");
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("otg-host: module failed: tuning"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::string text = hosttest::slurp(dir + "/run.csv");
    expectWholeRows(text);
    for (const std::vector<std::string>& row : hosttest::readCsv(text).rows) EXPECT_EQ(row[2], "tuning");
    for (const json& l : hosttest::jsonLines<json>(dir + "/run.jsonl")) EXPECT_NE(l["type"], "summary");
}

// A channel target beyond a position limit is refused by the library in
// every cycle (OTG_ERROR events and error messages); a return to the last
// reached target is a new goal, as it is without the refused one in between.
TEST(RunEndings, PlanningErrorsAreReportedAndAReturnToTheReachedTargetIsANewGoal) {
    const char* scenario = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "g3",
      "initParams": [{"name": "MaxAx", "type": "int", "value": 3}],
      "connect": {"axisQTgt": [0, 0, 0], "axisQSpeedTgt": [0, 0, 0]}, "cycles": 5000,
      "timeline": [
        {"cycle": 1, "action": "set", "channel": "axisQTgt", "value": [0.5, 0.3, -0.2]},
        {"cycle": 2000, "action": "set", "channel": "axisQTgt", "value": [MIDDLE]},
        {"cycle": 2010, "action": "set", "channel": "axisQTgt", "value": [0.5, 0.3, -0.2]},
        {"cycle": 4000, "action": "set", "channel": "axisQTgt", "value": [0.1, 0.3, -0.2]}]})";
    const struct {
        const char* middle;
        bool refused;
    } cases[] = {{"5.0, 0.3, -0.2", true}, {"0.5, 0.3, -3.0", true}, {"0.45, 0.3, -0.2", false}};
    for (const auto& c : cases) {
        std::string text = scenario;
        text.replace(text.find("MIDDLE"), 6, c.middle);
        const std::string dir = hosttest::tempDir();
        const hosttest::RunResult r = hosttest::runHost(hosttest::writeScenario(dir, "g.json", text), dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<json> lines = hosttest::jsonLines<json>(dir + "/run.jsonl");
        const std::vector<json> goals = goalEvents(lines);
        // Target 1, the return to it and the last target (the middle one is
        // left before it is reached).
        ASSERT_EQ(goals.size(), 3u) << c.middle << "\n" << r.out;
        EXPECT_GT(goals[1]["step"].get<int>(), 2010) << c.middle;
        EXPECT_LT(goals[1]["step"].get<int>(), 4000) << c.middle;
        const json& summary = lines.back();
        EXPECT_EQ(summary["goalReached"].get<std::size_t>(), goals.size());
        const int errors = countOf(lines, "event", "OTG_ERROR");
        EXPECT_EQ(summary["errorEvents"], errors);
        EXPECT_EQ(summary["errorMessages"], countOf(lines, "error"));
        if (!c.refused) {
            EXPECT_EQ(errors, 0);
            continue;
        }
        EXPECT_EQ(errors, 10) << c.middle;  // steps 2000 to 2009
        for (const json& l : lines) {
            if (l["type"] == "event" && l["name"] == "OTG_ERROR") {
                EXPECT_EQ(l["params"]["ErrorType"], "Position limit reached");
            }
            if (l["type"] == "error") {
                EXPECT_EQ(l["text"], "Error: Invalid OTG-State (Position limit reached) !!! Abort");
            }
        }
        EXPECT_NE(r.out.find("OTG_ERROR events 10, error messages 10"), std::string::npos) << r.out;
    }
}

// The trace goes to the current folder at the end of every run, also one
// without maintaining cycles; beyond its row bound the set-up is refused.
TEST(RunEndings, TraceIsWrittenAtTheEndOfEveryRun) {
    const std::string base = R"({"module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "tr",
      "cycles": 200, "debugFlags": 1, "timeline": [{"cycle": 1, "action": "request", "params": [
        {"name": "axisQCmd", "type": "doubleArray", "value": [0.1, 0.1]}]}],
      "initParams": [{"name": "MaxAx", "type": "int", "value": 2}, {"name": "NUMTRACEROWS", "type": "int", "value": @ROWS@},
                     {"name": "WRITEONFINISH", "type": "bool", "value": true}]})";
    for (const char* rows : {"100", "100000"}) {
        std::string text = base;
        text.replace(text.find("@ROWS@"), 6, rows);
        const std::string dir = hosttest::tempDir();
        const hosttest::RunResult r = hosttest::runHost(hosttest::writeScenario(dir, "tr.json", text), dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GT(fileSize(dir + "/TraceBaseOTG_0000.mat"), 0) << rows;
    }
    std::string text = base;
    text.replace(text.find("@ROWS@"), 6, "100001");
    const std::string dir = hosttest::tempDir();
    const hosttest::RunResult r = hosttest::runHost(hosttest::writeScenario(dir, "tr.json", text), dir);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Invalid number of trace rows: 100001 (at most 100000)"), std::string::npos) << r.err;
    EXPECT_FALSE(hosttest::exists(dir + "/TraceBaseOTG_0000.mat"));
    EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
}

// Every number of the CSV is the shortest text that reads back as its
// double: reading it gives the module's value exactly.
TEST(RunEndings, CsvNumbersReadBackExactly) {
    const std::string dir = hosttest::tempDir();
    const std::string file = hosttest::writeScenario(dir, "x.json", R"({
      "module": "jointotg-kernel", "class": "LaMoJointOTG", "instance": "x", "cycles": 700,
      "initParams": [{"name": "MaxAx", "type": "int", "value": 3}],
      "timeline": [{"cycle": 1, "action": "request", "params": [
        {"name": "axisQCmd", "type": "doubleArray", "value": [0.123456789, -1.1, 0.7]}]},
        {"cycle": 100, "action": "override", "value": 0.3}]})");
    const hosttest::RunResult r = hosttest::runHost(file, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    int checked = 0;
    for (const std::vector<std::string>& row : csv.rows) {
        for (std::size_t k = 4; k < row.size(); ++k) {
            char* end = nullptr;
            const double v = std::strtod(row[k].c_str(), &end);
            ASSERT_EQ(*end, '\0') << row[k];
            char back[64];
            const auto res = std::to_chars(back, back + sizeof back, v);
            ASSERT_EQ(std::string(back, res.ptr), row[k]);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
    // The last commanded joints are the summary's (JSON's own shortest form).
    const json summary = hosttest::jsonLines<json>(dir + "/run.jsonl").back();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(csv.joints(csv.rows.size() - 1, 3)[static_cast<std::size_t>(i)], summary["axisQCmd"][i].get<double>());
}

}  // namespace
