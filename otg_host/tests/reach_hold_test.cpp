// The Cartesian module tracking a tool target that otg-host sends every
// cycle: out along a straight line (turning or not) and back. The motion
// overshoots the target where it turns back and may reach the edge of the
// arm's reach, where the joints are held; the plan then resumes from the held
// pose at rest. In every cycle the tool keeps its velocity limit per axis,
// and once the target stops inside the reach the tool arrives on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunHost.h"
#include "TrackingRuns.h"

namespace {

using json = nlohmann::ordered_json;
using trackingtest::ARM6;
using trackingtest::ARM7;
using trackingtest::EModule;
using trackingtest::param;

constexpr double kDt = 0.001;
// Limits of examples/linotg_config.xml: X, Y, Z and A, B, C.
constexpr double kTransVel = 0.5;
constexpr double kRotVel = 1.0;
// The target's way out per metre along it, and its turn (rad per metre of
// way, about a fixed axis in the base frame) when it turns.
const double kWay[3] = {1.0, 0.6, -0.4};
const double kTurnAxis[3] = {0.3, -0.5, 0.8};
constexpr double kTurnPerMetre = 2.0;

struct SCase {
    EModule arm;
    double speed;    // m/s along kWay (the way's X)
    double outTime;  // seconds the target moves out before it returns
    bool turning;
};

std::string describe(const SCase& c) {
    std::ostringstream s;
    s << (c.arm == ARM6 ? "arm6" : "arm7") << " " << c.speed << " m/s, out " << c.outTime << " s"
      << (c.turning ? ", turning" : "");
    return s.str();
}

using Frame = std::vector<double>;  // 3 x 4, row-major

// The rotation by angle about kTurnAxis, times the rotation of f.
Frame turned(const Frame& f, double angle) {
    const double n = std::sqrt(kTurnAxis[0] * kTurnAxis[0] + kTurnAxis[1] * kTurnAxis[1] + kTurnAxis[2] * kTurnAxis[2]);
    const double x = kTurnAxis[0] / n, y = kTurnAxis[1] / n, z = kTurnAxis[2] / n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double r[3][3] = {{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
                            {y * x * t + z * s, c + y * y * t, y * z * t - x * s},
                            {z * x * t - y * s, z * y * t + x * s, c + z * z * t}};
    Frame out(f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[4 * i + j] = r[i][0] * f[j] + r[i][1] * f[4 + j] + r[i][2] * f[8 + j];
    return out;
}

// The target after `way` metres out from the start frame.
Frame targetAt(const SCase& c, const Frame& start, double way) {
    Frame f = c.turning ? turned(start, kTurnPerMetre * way) : start;
    for (int i = 0; i < 3; ++i) f[4 * i + 3] = start[4 * i + 3] + way * kWay[i];
    return f;
}

// Z-Y-X Euler angles of the rotation of f relative to the rotation of r
// (f times r's inverse, as the module plans the orientation).
void relativeEuler(const Frame& f, const Frame& r, double* abc) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = f[4 * i] * r[4 * j] + f[4 * i + 1] * r[4 * j + 1] + f[4 * i + 2] * r[4 * j + 2];
    abc[0] = std::atan2(m[1][0], m[0][0]);
    abc[1] = std::atan2(-m[2][0], std::hypot(m[0][0], m[1][0]));
    abc[2] = std::atan2(m[2][1], m[2][2]);
}

double angleStep(double a, double b) {
    double d = a - b;
    while (d > M_PI) d -= 2.0 * M_PI;
    while (d < -M_PI) d += 2.0 * M_PI;
    return d;
}

// Runs c and checks every cycle; held counts the cycles held at the edge.
void runAndCheck(const SCase& c, int& held) {
    SCOPED_TRACE(describe(c));
    const Frame& start = trackingtest::cachedStartFrame(c.arm);
    ASSERT_NE(start[0], 0.0) << "start frame";
    // Out at the speed, back at the same speed, then it stays at the start.
    const int turnAt = static_cast<int>(std::lround(c.outTime / kDt));
    const int cycles = 2 * turnAt + 1500;

    trackingtest::SRun r;
    r.module = c.arm;
    json d = trackingtest::baseScenario(r);
    d["cycles"] = cycles;
    d["initParams"].push_back(param("useForTracking", "bool", true));
    // Following the target to the end of the run (no ramp-down).
    d["initParams"].push_back(param("maintainingSyncTimeOut", "double", 100.0));
    auto targetOf = [&](int k) {
        const double way = c.speed * kDt * (k <= turnAt ? k : std::max(0, 2 * turnAt - k));
        return targetAt(c, start, way);
    };
    json timeline = json::array();
    for (int k = 0; k <= 2 * turnAt; ++k)
        timeline.push_back(
            json{{"cycle", k + 1}, {"action", "set"}, {"channel", "cartPoseFrmTgt"}, {"value", targetOf(k)}});
    d["connect"] = json{{"cartPoseFrmTgt", targetOf(0)}};
    d["timeline"] = timeline;

    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(dir, "reach.json", d.dump());
    const hosttest::RunResult res = hosttest::runHost(path, dir);
    ASSERT_EQ(res.exitCode, 0) << res.err;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));

    auto frameOf = [&](std::size_t row) {
        Frame f(12);
        for (int i = 0; i < 12; ++i) f[i] = csv.num(row, "toolFrame[" + std::to_string(i) + "]");
        return f;
    };
    Frame last;
    held = 0;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        const Frame f = frameOf(row);
        if (csv.text(row, "phase") != "active") {
            last = f;
            continue;
        }
        const int step = static_cast<int>(csv.num(row, "step"));
        if (csv.num(row, "otgState") == -200.0) ++held;
        ASSERT_LT(csv.num(row, "trackingState"), 5.0) << "ramped down at step " << step;
        double abc[3], lastAbc[3];
        relativeEuler(f, start, abc);
        relativeEuler(last, start, lastAbc);
        for (int i = 0; i < 6; ++i) {
            const double v =
                i < 3 ? (f[4 * i + 3] - last[4 * i + 3]) / kDt : angleStep(abc[i - 3], lastAbc[i - 3]) / kDt;
            const double limit = i < 3 ? kTransVel : kRotVel;
            ASSERT_LE(std::fabs(v), limit * (1.0 + 1e-6))
                << "tool axis "
                << "XYZABC"[i] << " at " << v << " in step " << step << " (" << held << " cycles held so far)";
        }
        last = f;
    }
    const std::size_t end = csv.rows.size() - 1;
    EXPECT_GE(csv.num(end, "otgState"), 0.0);
    const Frame& target = targetOf(2 * turnAt);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(last[i], target[i], 1e-9) << "tool frame element " << i << " at the end";
}

// arm x speed x time out x turning. At 0.3 m/s the motion overshoots the
// target where it turns back and reaches the edge of the reach in several
// runs (arm6 out 0.6 s: at step 664); while the joints were held, the blend
// went on along the motion it could not command, and handed it back in one
// step of up to 34 mm when it came back into the reach.
TEST(ReachHold, ToolResumesFromTheHeldPoseWhileTracking) {
    int runsHeld = 0;
    for (EModule arm : {ARM6, ARM7})
        for (double speed : {0.1, 0.3})
            for (double outTime : {0.6, 0.8, 1.0})
                for (bool turning : {false, true}) {
                    int held = 0;
                    runAndCheck({arm, speed, outTime, turning}, held);
                    if (held > 0) ++runsHeld;
                }
    // The sweep still reaches the edge.
    EXPECT_GT(runsHeld, 0);
}

}  // namespace
