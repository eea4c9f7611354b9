// The Cartesian module run by otg-host on the simulated arms, checked by
// recomputing the tool frame from the CSV's joint columns: a diagonal move by
// request with a tool frame, a null-space-only move, a second channel target,
// the example scenarios, and a failing device look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LKSimArm.h"
#include "MLFrame.h"
#include "RedundancyParameters.h"
#include "JsonLines.h"
#include "RunHost.h"

namespace {

// Every scenario built below names this file as its configFile, so kMaxTransVel has to match the
// translational limit stored there; the diagonal test measures its fastest step against it.
const char* const kConfig = OTG_EXAMPLES_DIR "/linotg_config.xml";
// Limits of that file.
const double kMaxTransVel = 0.5;

using hosttest::Csv;
using hosttest::readCsv;

// Overlapping matches are counted too, because each search resumes one character after the last
// hit: "aaa" searched for "aa" gives 2. The tests use it to count MsgType markers in the raw
// JSON-lines text.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Writes the values as a JSON array with 17 significant digits, so each double is read back
// exactly. That matters because joints are later compared at 1e-12 and frames at 1e-9. An empty
// vector gives "[]".
std::string numbers(const std::vector<double>& v) {
    std::string s = "[";
    char b[40];
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Seventeen significant digits with sign, point and exponent stay well under the 40-byte
        // buffer.
        std::snprintf(b, sizeof b, "%.17g", v[i]);
        s += (i ? ", " : "") + std::string(b);
    }
    return s + "]";
}

// Takes x, y, z in metres and A, B, C in radians, and converts the angles to degrees for
// ml_CEulerZYX. It returns the 12-value frame in the layout the tests index: rotation entry (row,
// column) at 4 * row + column, translation at 3, 7 and 11.
std::vector<double> frameOf(const std::vector<double>& xyzabc) {
    std::vector<double> f(12);
    const double k = ml_CEulerZYX::RAD2DEG;
    ml_CFrame(ml_CEulerZYX(xyzabc[3] * k, xyzabc[4] * k, xyzabc[5] * k), ml_CVector3(xyzabc[0], xyzabc[1], xyzabc[2]))
        .toDoubleArray(f.data());
    return f;
}

// Tool frame of joints q (12 values), E1 in e1.
std::vector<double> forward(CLKSimArm& arm, const std::vector<double>& q, const std::vector<double>& tool,
                            double* e1 = nullptr) {
    std::vector<double> f(12);
    TaviRedundancyParametersE1 r;
    // EXPECT rather than ASSERT, so a failed transformation is reported and the test goes on with
    // whatever f holds. An empty tool passes nullptr, which gives the flange frame.
    EXPECT_TRUE(arm.forwardTransformation(q.data(), f.data(), &r, tool.empty() ? nullptr : tool.data(), nullptr));
    // The E1 value is redundancy entry 0 of the result.
    if (e1) *e1 = r.getRedundancyData(0);
    return f;
}

// Angle of the rotation between the orientations of two frames: R = Ra^T Rb,
// atan2 of its skew part and (trace - 1) / 2 (precise near zero).
double rotationAngle(const std::vector<double>& fa, const std::vector<double>& fb) {
    double R[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            R[r][c] = 0.0;
            // fa[4 * k + r] is entry (k, r) of Ra, so the sum over k is entry (r, c) of Ra^T Rb.
            for (int k = 0; k < 3; ++k) R[r][c] += fa[4 * k + r] * fb[4 * k + c];
        }
    const double sx = 0.5 * (R[2][1] - R[1][2]), sy = 0.5 * (R[0][2] - R[2][0]), sz = 0.5 * (R[1][0] - R[0][1]);
    const double cosine = 0.5 * (R[0][0] + R[1][1] + R[2][2] - 1.0);
    // The norm of the skew part is sin of the angle and cosine is its cosine, so atan2 returns the
    // angle in [0, pi]. Equal frames give R = I, a zero skew part, cosine 1 and angle 0.
    return std::atan2(std::sqrt(sx * sx + sy * sy + sz * sz), cosine);
}

// Builds the scenario as raw text, so every argument must already be valid JSON. extraInit has to
// start with ", " because it is appended after the deviceName entry. timeline is a comma-joined
// list of entries. The connect object is left out when connect is empty.
std::string scenario(const std::string& kinematics, const std::string& extraInit, const std::string& initialJoints,
                     int cycles, const std::string& connect, const std::string& timeline) {
    return std::string("{\n") + "  \"module\": \"linotg-kernel\",\n  \"class\": \"LaMoLinOTG\",\n" +
           "  \"instance\": \"cart\",\n  \"configFile\": \"" + kConfig + "\",\n" +
           "  \"devices\": [{\"name\": \"arm\", \"kinematics\": \"" + kinematics + "\"}],\n" +
           "  \"initParams\": [{\"name\": \"deviceName\", \"type\": \"string\", \"value\": \"arm\"}" + extraInit +
           "],\n" + (connect.empty() ? "" : "  \"connect\": {" + connect + "},\n") +
           "  \"initialJoints\": " + initialJoints + ",\n  \"cycles\": " + std::to_string(cycles) + ",\n" +
           "  \"timeline\": [" + timeline + "]\n}\n";
}

// Start joints in radians for the 6-axis arm, and for the 7-axis arm on the next line.
const std::vector<double> kArm6 = {0.2, 0.4, -1.3, 0.3, 0.9, -0.2};
const std::vector<double> kArm7 = {0.3, 0.5, 0.2, -1.2, 0.4, 0.8, -0.3};

// One SetParameter request, sent at the given cycle, that carries a full target frame and a
// TargetId.
std::string requestAt(int cycle, const std::vector<double>& frame, int targetId) {
    return "{\"cycle\": " + std::to_string(cycle) +
           ", \"action\": \"request\", \"name\": \"SetParameter\", \"params\": ["
           "{\"name\": \"cartPoseFrmTgt\", \"type\": \"doubleArray\", \"value\": " +
           numbers(frame) + "}, {\"name\": \"TargetId\", \"type\": \"int\", \"value\": " +
           std::to_string(targetId) + "}]}";
}

// A target 0.3 m beyond what the stretched arm reaches is refused when it is
// given: the arm stays, nothing is raised, and a reachable target moves it.
TEST(LinHostRun, TargetOutOfReachIsRefusedWhenGiven) {
    CLKSimArm arm(6);
    const std::vector<double> start = forward(arm, kArm6, {});
    // Out along the line from the shoulder through the flange.
    const double sx = start[3], sy = start[7], sz = start[11] - CLKSimArm::BASE_TO_SHOULDER;
    const double r = std::sqrt(sx * sx + sy * sy + sz * sz);
    const double stretched = CLKSimArm::SHOULDER_TO_ELBOW + CLKSimArm::ELBOW_TO_WRIST + CLKSimArm::WRIST_TO_FLANGE;
    // Scales that vector so the target lies 0.3 m beyond the arm's full stretch from the shoulder.
    // For example, r = 0.8 with a stretch of 1.0 gives k = 1.625 and a point 1.3 m out. The
    // orientation is kept.
    const double k = (stretched + 0.3) / r;
    std::vector<double> far = start, near = start;
    far[3] = k * sx;
    far[7] = k * sy;
    far[11] = CLKSimArm::BASE_TO_SHOULDER + k * sz;
    // The second target is only 5 cm along x from the start, so the arm can reach it.
    near[3] += 0.05;
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(
        dir, "far.json",
        scenario("arm6", "", numbers(kArm6), 1500, "", requestAt(1, far, 1) + ", " + requestAt(500, near, 2)));
    const hosttest::RunResult run = hosttest::runHost(path, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
    int replies = 0;
    for (const nlohmann::json& l : hosttest::jsonLines(dir + "/run.jsonl")) {
        if (l["type"] == "reply") {
            ++replies;
            // The reply at step 1 is the refusal: status 0 with the text of the failed backward
            // transformation. The reply at step 500 is an acceptance.
            if (l["step"] == 1) {
                EXPECT_EQ(l["status"], 0);
                EXPECT_EQ(l["texts"][0], "SetParameter Request denied: target out of reach (Calculation of backward "
                                         "transformation failed!)");
            } else {
                EXPECT_EQ(l["status"], 1);
            }
        }
        // The only goal event belongs to target 2; the refused target never produces one.
        if (l["type"] == "event") {
            EXPECT_EQ(l["name"], "OTG_EVENT");
            EXPECT_EQ(l["params"]["TargetId"], 2);
        }
        // The refusal appears only as a reply, never as an error line.
        EXPECT_NE(l["type"], "error");
    }
    EXPECT_EQ(replies, 2);
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        // Until the second request the joints stay exactly at the start and otgState stays
        // non-negative, so the refusal did not put the module into an error state.
        if (csv.text(row, "phase") != "active" || csv.num(row, "step") >= 500) continue;
        const std::vector<double> q = csv.joints(row, 6);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(q[i], kArm6[i], 1e-12) << row;
        EXPECT_GE(csv.num(row, "otgState"), 0.0) << row;
    }
    // Within 1500 cycles the arm ends on the reachable target.
    const std::vector<double> end = forward(arm, csv.joints(csv.rows.size() - 1, 6), {});
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(end[i], near[i], 1e-9) << i;
}

// Reachable at both ends, not between: the straight line of the wrist runs
// through the shoulder. The failure is raised once with the kinematics'
// text and a negative otgState, the joints are held, and a new reachable
// target moves the arm again.
TEST(LinHostRun, PoseUnreachableOnTheWayIsHeldUntilANewTarget) {
    CLKSimArm arm(7);
    // Tool pointing down, wrist centre at the shoulder's height.
    const double zFlange = CLKSimArm::BASE_TO_SHOULDER - CLKSimArm::WRIST_TO_FLANGE;
    // Both ends lie at y = 0 on either side of the origin, so the wrist centre's straight path
    // passes through the shoulder point on the z axis. The "again" target is offset by 0.1 in y.
    const std::vector<double> from = frameOf({0.3, 0.0, zFlange, 0.0, 0.0, 3.141592653589793});
    const std::vector<double> to = frameOf({-0.3, 0.0, zFlange, 0.0, 0.0, 3.141592653589793});
    const std::vector<double> again = frameOf({0.3, 0.1, zFlange, 0.0, 0.0, 3.141592653589793});
    std::vector<double> q(7);
    TaviRedundancyParametersE1 e1;
    const std::vector<double> ref = {0.1, 0.5, 0.0, -1.2, 0.1, 0.8, 0.1};
    // The reference joints select the configuration the backward transformation returns, and those
    // joints become the scenario's initial joints. The ASSERT ensures the start pose has a
    // solution.
    ASSERT_TRUE(arm.backwardTransformation(from.data(), ref.data(), q.data(), nullptr, nullptr, &e1));
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(
        dir, "through.json",
        scenario("arm7", "", numbers(q), 4000, "", requestAt(1, to, 1) + ", " + requestAt(2500, again, 2)));
    const hosttest::RunResult run = hosttest::runHost(path, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    int errorEvents = 0, stateErrors = 0, goals = 0;
    for (const nlohmann::json& l : hosttest::jsonLines(dir + "/run.jsonl")) {
        if (l["type"] == "event" && l["name"] == "OTG_ERROR") {
            ++errorEvents;
            EXPECT_EQ(l["params"]["ErrorType"], "Calculation of backward transformation failed!");
        }
        if (l["type"] == "error") ++stateErrors;
        if (l["type"] == "event" && l["name"] == "OTG_EVENT") {
            ++goals;
            EXPECT_EQ(l["params"]["TargetId"], 2);
        }
    }
    // Exactly one OTG_ERROR event and one error line, however long the failure is held. The single
    // goal event is target 2's, so target 1 is never reached.
    EXPECT_EQ(errorEvents, 1);
    EXPECT_EQ(stateErrors, 1);
    EXPECT_EQ(goals, 1);
    const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
    std::size_t failed = 0;
    for (std::size_t row = 0; row < csv.rows.size(); ++row)
        if (failed == 0 && csv.text(row, "phase") == "active" && csv.num(row, "otgState") < 0) failed = row;
    ASSERT_GT(failed, 0u);
    // Held from the failure until the new target: the state stays negative
    // and the joints do not move.
    const std::vector<double> held = csv.joints(failed, 7);
    for (std::size_t row = failed; row < csv.rows.size() && csv.num(row, "step") < 2500; ++row) {
        // The held state is exactly -200 on every row until step 2500.
        EXPECT_EQ(csv.num(row, "otgState"), -200.0) << row;
        EXPECT_EQ(csv.joints(row, 7), held) << row;
    }
    const std::vector<double> end = forward(arm, csv.joints(csv.rows.size() - 1, 7), {});
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(end[i], again[i], 1e-9) << i;
}

TEST(LinHostRun, DiagonalMoveByRequestRunsOnAStraightLine) {
    // Tool offset in metres and radians. It is given to the host as xyzabc and to the local
    // forward transformation as a frame.
    const std::vector<double> toolXyzabc = {0.02, -0.01, 0.12, 0.1, -0.2, 0.3};
    const std::vector<double> tool = frameOf(toolXyzabc);
    CLKSimArm arm(6);
    const std::vector<double> start = forward(arm, kArm6, tool);
    std::vector<double> target = start;
    // Each of x, y and z moves by d, in the directions +, + and -, so the total move is sqrt(3
    // d^2) = 0.1 m along the diagonal.
    const double d = 0.1 / std::sqrt(3.0);
    target[3] += d;
    target[7] += d;
    target[11] -= d;
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(
        dir, "diag.json",
        scenario("arm6", ", {\"name\": \"Tool\", \"type\": \"doubleArray\", \"value\": " + numbers(toolXyzabc) + "}",
                 numbers(kArm6), 2500, "",
                 "{\"cycle\": 1, \"action\": \"request\", \"name\": \"SetParameter\", \"params\": ["
                 "{\"name\": \"cartPoseFrmTgt\", \"type\": \"doubleArray\", \"value\": " +
                     numbers(target) + "}, {\"name\": \"TargetId\", \"type\": \"int\", \"value\": 1}]}"));
    const hosttest::RunResult r = hosttest::runHost(path, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
    const std::string events = hosttest::slurp(dir + "/run.jsonl");
    EXPECT_EQ(countOf(events, "\"MsgType\":\"OTG_GOAL_REACHED\""), 1u);

    // These track the largest distance from the line, the largest rotation from the start
    // orientation, the largest per-axis speed, and the largest difference between the host's
    // toolFrame columns and the recomputed frame.
    double offLine = 0.0, turned = 0.0, fastest = 0.0, hostColumns = 0.0;
    std::vector<double> last = start;
    std::size_t active = 0;
    for (std::size_t k = 0; k < csv.rows.size(); ++k) {
        if (csv.text(k, "phase") != "active") continue;
        ++active;
        const std::vector<double> f = forward(arm, csv.joints(k, 6), tool);
        // Distance from the line through start and target.
        double along = 0.0, len2 = 0.0;
        // along / len2 is the fraction t of the way from start to target. The point p = start + t
        // (target - start) below is the foot of the perpendicular from f onto the line.
        for (int i : {3, 7, 11}) {
            along += (f[i] - start[i]) * (target[i] - start[i]);
            len2 += (target[i] - start[i]) * (target[i] - start[i]);
        }
        double dist2 = 0.0;
        for (int i : {3, 7, 11}) {
            const double p = start[i] + along / len2 * (target[i] - start[i]);
            dist2 += (f[i] - p) * (f[i] - p);
        }
        offLine = std::fmax(offLine, std::sqrt(dist2));
        turned = std::fmax(turned, rotationAngle(f, start));
        // Per-axis speed over one cycle, taken as 0.001 s. The first active row is compared
        // against the start frame.
        for (int i : {3, 7, 11}) fastest = std::fmax(fastest, std::fabs(f[i] - last[i]) / 0.001);
        last = f;
        for (int i = 0; i < 12; ++i)
            hostColumns = std::fmax(hostColumns, std::fabs(csv.num(k, "toolFrame[" + std::to_string(i) + "]") - f[i]));
    }
    // Every one of the 2500 cycles is active.
    EXPECT_EQ(active, 2500u);
    EXPECT_LT(offLine, 1e-9);
    EXPECT_LT(turned, 1e-9);
    // The speed must never exceed the limit by more than rounding, and must reach at least half of
    // it, so the move really runs near its limit.
    EXPECT_LE(fastest, kMaxTransVel * (1.0 + 1e-9));
    EXPECT_GT(fastest, 0.5 * kMaxTransVel);
    double endError = 0.0;
    // last holds the frame of the final active row.
    for (int i = 0; i < 12; ++i) endError = std::fmax(endError, std::fabs(last[i] - target[i]));
    EXPECT_LT(endError, 1e-9);
    // The host's columns show the same tool frame.
    EXPECT_LT(hostColumns, 1e-12);
}

TEST(LinHostRun, NullSpaceOnlyMoveKeepsTheToolFrame) {
    CLKSimArm arm(7);
    // The target frame is the start frame itself, so the only thing this request changes is the
    // null-space target of 0.7.
    const std::vector<double> start = forward(arm, kArm7, {});
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(
        dir, "null.json",
        scenario("arm7", "", numbers(kArm7), 2500, "",
                 "{\"cycle\": 1, \"action\": \"request\", \"name\": \"SetParameter\", \"params\": ["
                 "{\"name\": \"cartPoseFrmTgt\", \"type\": \"doubleArray\", \"value\": " +
                     numbers(start) + "}, {\"name\": \"cartNullSpaceTgt\", \"type\": \"double\", \"value\": 0.7}]}"));
    const hosttest::RunResult r = hosttest::runHost(path, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
    double frameError = 0.0, otherJoint = 0.0, e1 = 0.0;
    std::vector<double> q;
    for (std::size_t k = 0; k < csv.rows.size(); ++k) {
        if (csv.text(k, "phase") != "active") continue;
        q = csv.joints(k, 7);
        const std::vector<double> f = forward(arm, q, {}, &e1);
        for (int i = 0; i < 12; ++i) frameError = std::fmax(frameError, std::fabs(f[i] - start[i]));
        // Every joint except index 2 is watched. They must move by more than 0.01 while the frame
        // stays fixed.
        for (int i : {0, 1, 3, 4, 5, 6}) otherJoint = std::fmax(otherJoint, std::fabs(q[i] - kArm7[i]));
        // On this arm the logged E1 equals the third joint's angle exactly.
        EXPECT_EQ(csv.num(k, "toolE1"), q[2]);
    }
    EXPECT_LT(frameError, 1e-9);
    // q comes from the last active row, where the third joint has reached the null-space target.
    EXPECT_NEAR(q[2], 0.7, 1e-12);
    EXPECT_GT(otherJoint, 1e-2);
    EXPECT_EQ(countOf(hosttest::slurp(dir + "/run.jsonl"), "\"MsgType\":\"OTG_GOAL_REACHED\""), 1u);
}

TEST(LinHostRun, SecondChannelTargetIsPlanned) {
    CLKSimArm arm(6);
    const std::vector<double> start = forward(arm, kArm6, {});
    std::vector<double> first = start, second = start;
    first[3] += 0.05;
    second[7] -= 0.06;
    second[11] += 0.02;
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(
        dir, "channel.json",
        scenario("arm6", "", numbers(kArm6), 3000, "\"cartPoseFrmTgt\": " + numbers(first),
                 "{\"cycle\": 1500, \"action\": \"set\", \"channel\": \"cartPoseFrmTgt\", \"value\": " +
                     numbers(second) + "}"));
    const hosttest::RunResult r = hosttest::runHost(path, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
    EXPECT_EQ(countOf(hosttest::slurp(dir + "/run.jsonl"), "\"MsgType\":\"OTG_GOAL_REACHED\""), 2u);
    std::size_t atSet = 0;
    for (std::size_t k = 0; k < csv.rows.size(); ++k)
        if (csv.text(k, "step") == "1499") atSet = k;
    ASSERT_GT(atSet, 0u);
    const std::vector<double> f1 = forward(arm, csv.joints(atSet, 6), {});
    const std::vector<double> f2 = forward(arm, csv.joints(csv.rows.size() - 1, 6), {});
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(f1[i], first[i], 1e-9) << i;
        EXPECT_NEAR(f2[i], second[i], 1e-9) << i;
    }
}

TEST(LinHostRun, CurrentNullSpaceComesFromTheJointsUnlessConnected) {
    // Without a target the arm holds; E1 at activation decides where the
    // third joint is held: the measured joints' E1 by default, the scenario's
    // value when it connects the channel.
    for (const char* connect : {"", "\"cartNullSpaceCur\": [0.25]"}) {
        const std::string dir = hosttest::tempDir();
        const std::string path =
            hosttest::writeScenario(dir, "e1.json", scenario("arm7", "", numbers(kArm7), 5, connect, ""));
        const hosttest::RunResult r = hosttest::runHost(path, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Csv csv = readCsv(hosttest::slurp(dir + "/run.csv"));
        const std::size_t last = csv.rows.size() - 1;
        // The commanded third joint is exactly the start joint, or 0.25 when the channel is
        // connected.
        EXPECT_EQ(csv.num(last, "axisQCmd[2]"), std::string(connect).empty() ? kArm7[2] : 0.25) << connect;
        EXPECT_EQ(csv.num(last, "toolE1"), csv.num(last, "axisQCmd[2]"));
    }
}

TEST(LinHostRun, FailedLookUpEndsInTheKinematicsError) {
    const std::string dir = hosttest::tempDir();
    std::string text = scenario("arm7", "", numbers(kArm7), 10, "", "");
    // Position 2 is just after "{\n", so failLookup becomes the scenario's first key.
    text.insert(2, "  \"failLookup\": \"service\",\n");
    const std::string path = hosttest::writeScenario(dir, "fail.json", text);
    const hosttest::RunResult r = hosttest::runHost(path, dir);
    // The device look-up failure ends the host with exit code 3 and the kinematics message on
    // stderr.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("processInitParams: Could not get robot kinematics for device arm... no way out!"),
              std::string::npos)
        << r.err;
}

// The examples: the scenario's targets are reached (checked on the tool frame
// recomputed from the joints), the 7-axis arm keeps its tool frame while only
// E1 moves and is stopped before its last target.
struct Example {
    nlohmann::json scenario;
    Csv csv;
    std::string events;
    hosttest::RunResult run;
    // Loads the example file, runs the host on it in a fresh temporary directory, and reads that
    // run's CSV and JSON lines. The exit code is left to each test to check.
    explicit Example(const char* file) {
        const std::string path = std::string(OTG_EXAMPLES_DIR) + "/" + file;
        scenario = nlohmann::json::parse(hosttest::slurp(path));
        run = hosttest::runHost(path, hosttest::tempDir());
        csv = readCsv(hosttest::slurp(run.dir + "/run.csv"));
        events = hosttest::slurp(run.dir + "/run.jsonl");
    }
    // Returns the cartPoseFrmTgt of the request with that 0-based index. Thanks to
    // short-circuiting, k counts only "request" entries. The result is empty if there are fewer
    // requests or the request has no frame.
    std::vector<double> targetFrame(std::size_t request) const {
        std::size_t k = 0;
        for (const auto& a : scenario["timeline"])
            if (a["action"] == "request" && k++ == request)
                for (const auto& p : a["params"])
                    if (p["name"] == "cartPoseFrmTgt") return p["value"].get<std::vector<double>>();
        return {};
    }
    // Last row of a timeline step.
    std::size_t row(int step) const {
        // Returns 0 when no row has that step.
        std::size_t r = 0;
        for (std::size_t k = 0; k < csv.rows.size(); ++k)
            if (csv.text(k, "step") == std::to_string(step)) r = k;
        return r;
    }
    // Reads the host's toolFrame columns rather than recomputing the frame from the joints.
    std::vector<double> toolFrame(std::size_t row) const {
        std::vector<double> f;
        for (int i = 0; i < 12; ++i) f.push_back(csv.num(row, "toolFrame[" + std::to_string(i) + "]"));
        return f;
    }
};

TEST(LinHostRun, SixAxisExampleMovesAlongALineAndTurns) {
    const Example e("cart6_line_turn.json");
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(countOf(e.events, "\"MsgType\":\"OTG_GOAL_REACHED\""), 2u);
    // Both targets must also be reported on stdout.
    EXPECT_NE(e.run.out.find("TargetId 1 at cycle"), std::string::npos) << e.run.out;
    EXPECT_NE(e.run.out.find("TargetId 2 at cycle"), std::string::npos) << e.run.out;
    const std::vector<double> first = e.targetFrame(0), second = e.targetFrame(1);
    // The first target is checked at the last row of step 1499, the second at the final row.
    const std::vector<double> atFirst = e.toolFrame(e.row(1499)), atEnd = e.toolFrame(e.csv.rows.size() - 1);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(atFirst[i], first[i], 1e-9) << i;
        EXPECT_NEAR(atEnd[i], second[i], 1e-9) << i;
    }
}

TEST(LinHostRun, SevenAxisExampleMovesTheNullSpaceAndIsStopped) {
    const Example e("cart7_nullspace_stop.json");
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    // The README shows this run's summary: its figures are the program's.
    const std::string readme = hosttest::slurp(OTG_EXAMPLES_DIR "/../README.md");
    // The heading of the README's summary block; the module line names the instance "cart7".
    const std::string block = "otg-host summary\n  module      LaMoLinOTG instance \"cart7\"";
    ASSERT_NE(readme.find(block), std::string::npos);
    // Each pair holds the README's line and the run's line. The run's line must not be empty, and
    // the two must be equal.
    for (const auto& line : hosttest::summaryAsInReadme(readme, block, e.run.out)) {
        ASSERT_FALSE(line.second.empty()) << e.run.out;
        EXPECT_EQ(line.first, line.second);
    }
    EXPECT_EQ(countOf(e.events, "\"MsgType\":\"OTG_GOAL_REACHED\""), 2u);
    // Target 3 never appears in any event, so the stop came before it.
    EXPECT_EQ(e.events.find("\"TargetId\":3"), std::string::npos);
    const std::size_t last = e.csv.rows.size() - 1;
    EXPECT_EQ(e.csv.text(last, "IpoStopped"), "1");
    // While only E1 moves, the tool frame stays where target 1 put it.
    const std::vector<double> first = e.targetFrame(0);
    double frameError = 0.0;
    // Over steps 1500 to 3199 the host's tool frame stays within 1e-9 of target 1 while E1 moves.
    for (int step = 1500; step < 3200; ++step) {
        const std::vector<double> f = e.toolFrame(e.row(step));
        for (int i = 0; i < 12; ++i) frameError = std::fmax(frameError, std::fabs(f[i] - first[i]));
    }
    EXPECT_LT(frameError, 1e-9);
    // By step 3199 E1 has reached -0.2.
    EXPECT_NEAR(e.csv.num(e.row(3199), "toolE1"), -0.2, 1e-12);
    // Stopped on the way: the last target is not reached.
    const std::vector<double> third = e.targetFrame(2), atEnd = e.toolFrame(last);
    double away = 0.0;
    for (int i = 0; i < 12; ++i) away = std::fmax(away, std::fabs(atEnd[i] - third[i]));
    EXPECT_GT(away, 1e-3);
}

}  // namespace
