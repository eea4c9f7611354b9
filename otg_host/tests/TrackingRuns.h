// Test helper: tracking runs through otg-host. Builds a scenario in which a
// target signal (one of several shapes, sent every send period) drives the
// joint module (2 axes) or the Cartesian module (arm6, arm7) in tracking
// mode until the ramp-down has stopped it, and checks every cycle of the
// commanded motion: velocity and acceleration within the limits at the
// override's time scale, inside the position limits, never further from where the target
// has been than the braking distance, and at rest at the end.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunHost.h"

namespace trackingtest {

using json = nlohmann::ordered_json;

enum EModule { JOINT, ARM6, ARM7 };
enum EShape { SMOOTH, STEP1, STEP10, STEP100, STOP_DEAD, REVERSE, NOISY, LEAVE };

inline const char* moduleName(EModule m) { return m == JOINT ? "joint" : m == ARM6 ? "arm6" : "arm7"; }
inline const char* shapeName(EShape s) {
    static const char* names[] = {"smooth", "step1", "step10", "step100", "stopDead", "reverse", "noisy", "leave"};
    return names[s];
}

struct SRun {
    EModule module = JOINT;
    EShape shape = SMOOTH;
    bool filters = false;  // "targetStateFilterSize" 5 and the FIR on the planner's velocities
    int sendPeriod = 1;    // "trackingSendPeriod"; the target changes every sendPeriod cycles
    unsigned seed = 1;
    int cycles = 1800;
    double override = 1.0;
    // The override in force from the activation on (connected), instead of
    // raised by the timeline in the first active cycle: its rise through the
    // override filters adds v x d(ov)/dt to the acceleration.
    bool overrideFromStart = false;
    int trackingTimeMs = 500;
    double syncTimeOut = 0.3;
    double filterStepSize = 100.0;
    double speed = 0.6;  // share of the velocity limit the target moves at
    std::vector<std::pair<std::string, json>> extraParams;
};

// Limits of the moved DOFs as the module applies them (joint: the keys
// below; Cartesian: X, Y, Z of examples/linotg_config.xml).
struct SLimits {
    int dofs;
    double vel, acc, jerk, posMin, posMax;
};

inline SLimits limitsOf(EModule m) {
    if (m == JOINT) return {2, 2.0, 10.0, 200.0, -1.9199, 1.9199};
    return {3, 0.5, 2.0, 40.0, -1e100, 1e100};
}

inline json param(const char* name, const char* type, json value) {
    return json{{"name", name}, {"type", type}, {"value", value}};
}

inline json baseScenario(const SRun& r) {
    json d;
    if (r.module == JOINT) {
        d["module"] = "jointotg-kernel";
        d["class"] = "LaMoJointOTG";
        d["instance"] = "joint2";
        d["initParams"] = json::array({param("MaxAx", "int", 2), param("MaxAxVelocity", "double", 2.0),
                                       param("MaxAxAcceleration", "double", 10.0)});
        d["initialJoints"] = {0.1, -0.2};
    } else {
        const bool seven = r.module == ARM7;
        d["module"] = "linotg-kernel";
        d["class"] = "LaMoLinOTG";
        d["instance"] = seven ? "cart7" : "cart6";
        d["configFile"] = OTG_EXAMPLES_DIR "/linotg_config.xml";
        d["devices"] = json::array({json{{"name", seven ? "arm7" : "arm6"}, {"kinematics", seven ? "arm7" : "arm6"}}});
        d["initParams"] = json::array({param("deviceName", "string", seven ? "arm7" : "arm6"),
                                       param("Tool", "doubleArray", json::array({0, 0, 0.1, 0, 0, 0}))});
        // (arm7 with its elbow bent further than in the example: the targets
        // stay well within its reach)
        if (seven)
            d["initialJoints"] = {0.3, 0.3, 0.2, -1.7, 0.4, 0.8, -0.3};
        else
            d["initialJoints"] = {0.2, 0.4, -1.3, 0.3, 0.9, -0.2};
    }
    d["cycleTime"] = 0.001;
    d["feedback"] = "commanded";
    return d;
}

// The commanded tool frame before any motion (last tuning row).
inline std::vector<double> startFrame(EModule m) {
    SRun r;
    r.module = m;
    json d = baseScenario(r);
    d["cycles"] = 1;
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(dir, "start.json", d.dump());
    const hosttest::RunResult res = hosttest::runHost(path, dir);
    std::vector<double> f(12, 0.0);
    if (res.exitCode != 0) return f;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    for (int i = 0; i < 12; ++i) f[i] = csv.num(0, "toolFrame[" + std::to_string(i) + "]");
    return f;
}

inline const std::vector<double>& cachedStartFrame(EModule m) {
    static std::vector<double> frames[3];
    if (frames[m].empty()) frames[m] = startFrame(m);
    return frames[m];
}

// Target position and velocity of every moved DOF over the active cycles
// (index 0: cycle 1), sampled by the sender every sendPeriod cycles.
struct SSignal {
    std::vector<std::vector<double>> pos, vel;  // [cycle][dof]
};

inline SSignal makeSignal(const SRun& r, const std::vector<double>& start) {
    const SLimits lim = limitsOf(r.module);
    const double dt = 0.001;
    const int n = lim.dofs;
    std::mt19937 rng(r.seed * 7919u + static_cast<unsigned>(r.shape) * 31u + static_cast<unsigned>(r.module));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const bool joint = r.module == JOINT;
    const double span = joint ? 0.4 : 0.05;  // how far the target wanders from the start
    const double v = r.speed * lim.vel;
    std::vector<double> amp(n), om(n), ph(n), dir(n), off(n);
    for (int i = 0; i < n; ++i) {
        amp[i] = span * (0.5 + 0.5 * std::fabs(u(rng)));
        om[i] = v / amp[i] * (0.5 + 0.5 * std::fabs(u(rng)));
        ph[i] = 3.14159 * u(rng);
        dir[i] = u(rng) < 0 ? -1.0 : 1.0;
        off[i] = 0.3 * span * u(rng);
    }
    SSignal s;
    s.pos.assign(r.cycles, std::vector<double>(n));
    s.vel.assign(r.cycles, std::vector<double>(n));
    std::vector<double> walk(start.begin(), start.begin() + n), drift(n);
    for (int i = 0; i < n; ++i) {
        walk[i] += off[i];
        drift[i] = dir[i] * v * 0.7;
    }
    const int stopAt = 500 + static_cast<int>(400 * std::fabs(u(rng)));
    int flipEvery = 150 + static_cast<int>(150 * std::fabs(u(rng)));
    for (int k = 0; k < r.cycles; ++k) {
        const double t = k * dt;
        for (int i = 0; i < n; ++i) {
            double x = start[i] + off[i] + amp[i] * (std::sin(om[i] * t + ph[i]) - std::sin(ph[i]));
            double xv = amp[i] * om[i] * std::cos(om[i] * t + ph[i]);
            switch (r.shape) {
                case SMOOTH:
                    break;
                case STEP1:
                case STEP10:
                case STEP100: {
                    // A random walk with drift, moved every p cycles.
                    const int p = r.shape == STEP1 ? 1 : r.shape == STEP10 ? 10 : 100;
                    if (k % p == 0) {
                        if (std::fabs(walk[i] - start[i]) > span) drift[i] = -std::copysign(v * 0.7, walk[i] - start[i]);
                        walk[i] += (drift[i] + 0.6 * v * u(rng)) * p * dt;
                        s.vel[k][i] = drift[i];
                    } else {
                        s.vel[k][i] = s.vel[k - 1][i];
                    }
                    x = walk[i];
                    xv = s.vel[k][i];
                    break;
                }
                case STOP_DEAD: {
                    const double tt = (k < stopAt ? k : stopAt) * dt;
                    x = start[i] + off[i] + dir[i] * v * 0.9 * tt;
                    xv = k < stopAt ? dir[i] * v * 0.9 : 0.0;
                    break;
                }
                case REVERSE: {
                    // A triangle: full speed one way, then at once the other.
                    const int m = k / flipEvery;
                    const int rem = k % flipEvery;
                    const double sgn = (m % 2 == 0) ? dir[i] : -dir[i];
                    x = start[i] + off[i] + (m % 2 == 0 ? rem : flipEvery - rem) * dir[i] * v * 0.9 * dt;
                    xv = sgn * v * 0.9;
                    break;
                }
                case NOISY: {
                    const double noise = (joint ? 0.005 : 0.0005) * u(rng);
                    x += noise;
                    xv += noise / dt * 0.1;
                    break;
                }
                case LEAVE: {
                    // Faster than the limit, and (joint) on beyond the position limit.
                    const double vv = 1.5 * lim.vel * dir[i];
                    x = start[i] + off[i] + vv * t;
                    const double far = joint ? (dir[i] > 0 ? lim.posMax + 0.3 : lim.posMin - 0.3)
                                             : start[i] + dir[i] * 0.12;
                    xv = vv;
                    if ((dir[i] > 0 && x > far) || (dir[i] < 0 && x < far)) {
                        x = far;
                        xv = 0.0;
                    }
                    break;
                }
            }
            s.pos[k][i] = x;
            if (r.shape != STEP1 && r.shape != STEP10 && r.shape != STEP100) s.vel[k][i] = xv;
        }
        (void)flipEvery;
    }
    // The sender's period: the value of its last send is held.
    for (int k = 0; k < r.cycles; ++k)
        if (k % r.sendPeriod != 0) {
            s.pos[k] = s.pos[k - 1];
            s.vel[k] = s.vel[k - 1];
        }
    return s;
}

inline json frameWith(const std::vector<double>& frame, const std::vector<double>& xyz) {
    json f = json::array();
    for (int i = 0; i < 12; ++i) f.push_back(frame[i]);
    f[3] = xyz[0];
    f[7] = xyz[1];
    f[11] = xyz[2];
    return f;
}

// The start of the moved DOFs: joints, or the tool's X, Y, Z.
inline std::vector<double> startOf(EModule m) {
    if (m == JOINT) return {0.1, -0.2};
    const std::vector<double>& f = cachedStartFrame(m);
    return {f[3], f[7], f[11]};
}

inline json scenarioOf(const SRun& r, SSignal& sig) {
    json d = baseScenario(r);
    d["cycles"] = r.cycles;
    json& p = d["initParams"];
    p.push_back(param("useForTracking", "bool", true));
    p.push_back(param("trackingTime", "int", r.trackingTimeMs));
    p.push_back(param("maintainingSyncTimeOut", "double", r.syncTimeOut));
    p.push_back(param("trackingSendPeriod", "int", r.sendPeriod));
    p.push_back(param("filterStepSize", "double", r.filterStepSize));
    p.push_back(param("targetStateFilterSize", "int", r.filters ? 5 : 0));
    p.push_back(param("trackingSelectedFilter", "int", r.filters ? 0 : 1));
    for (const auto& e : r.extraParams) p.push_back(param(e.first.c_str(), e.second[0].get<std::string>().c_str(), e.second[1]));
    const std::vector<double> start = startOf(r.module);
    sig = makeSignal(r, start);
    json tl = json::array();
    if (r.override != 1.0 && !r.overrideFromStart)
        tl.push_back(json{{"cycle", 1}, {"action", "override"}, {"value", r.override}});
    for (int k = 0; k < r.cycles; ++k) {
        if (k > 0 && sig.pos[k] == sig.pos[k - 1] && sig.vel[k] == sig.vel[k - 1]) continue;
        if (r.module == JOINT) {
            tl.push_back(json{{"cycle", k + 1}, {"action", "set"}, {"channel", "axisQTgt"}, {"value", sig.pos[k]}});
            tl.push_back(
                json{{"cycle", k + 1}, {"action", "set"}, {"channel", "axisQSpeedTgt"}, {"value", sig.vel[k]}});
        } else {
            tl.push_back(json{{"cycle", k + 1},
                              {"action", "set"},
                              {"channel", "cartPoseFrmTgt"},
                              {"value", frameWith(cachedStartFrame(r.module), sig.pos[k])}});
        }
    }
    if (r.module == JOINT)
        d["connect"] = json{{"axisQTgt", sig.pos[0]}, {"axisQSpeedTgt", sig.vel[0]}};
    else
        d["connect"] = json{{"cartPoseFrmTgt", frameWith(cachedStartFrame(r.module), sig.pos[0])}};
    if (r.overrideFromStart) d["connect"]["OverrideCmd"] = r.override;
    d["timeline"] = tl;
    return d;
}

inline std::string describe(const SRun& r) {
    std::ostringstream s;
    s << moduleName(r.module) << " " << shapeName(r.shape) << (r.filters ? " filters" : " raw") << " send "
      << r.sendPeriod << " seed " << r.seed << " override " << r.override << " step " << r.filterStepSize;
    return s.str();
}

// Runs r and checks every active and maintaining cycle; the first broken
// bound is reported (with its cycle), as a test failure.
inline void runAndCheck(const SRun& r) {
    SCOPED_TRACE(describe(r));
    SSignal sig;
    const json d = scenarioOf(r, sig);
    const std::string dir = hosttest::tempDir();
    const std::string path = hosttest::writeScenario(dir, "tracking.json", d.dump());
    const hosttest::RunResult res = hosttest::runHost(path, dir);
    ASSERT_EQ(res.exitCode, 0) << res.err;
    const hosttest::Csv csv = hosttest::readCsv(hosttest::slurp(dir + "/run.csv"));
    const SLimits lim = limitsOf(r.module);
    const double dt = 0.001;
    // The override scales time: velocity x ov, the library's acceleration
    // x ov^2 (checked as x ov below 1); the blending filters' acceleration
    // x min(ov^2, ov).
    const double ov = r.override;
    const double V = lim.vel * ov;
    const double A = lim.acc * (ov > 1.0 ? ov * ov : ov);
    const double blendA = lim.acc * std::min(ov * ov, ov);
    // Braking from the velocity limit at the acceleration limit (with the
    // jerk limit's ramps) and a cycle of slack; above override 1 the blend
    // brakes from V ov at A ov, ov times as far.
    const double brake = (lim.vel * lim.vel / (2.0 * lim.acc) + lim.vel * lim.acc / lim.jerk + lim.vel * dt) *
                         std::max(1.0, ov);
    // Shown tracking states in which the blending filters command.
    const auto blending = [](int state) { return state >= 2 && state <= 4; };
    int blendRows = 0;  // rows in a row commanded by the filters
    const std::vector<double> start = startOf(r.module);
    std::vector<double> lo(start), hi(start);
    std::vector<std::vector<double>> pos;
    int lastState = 0;
    bool failed = false;
    for (std::size_t row = 0; row < csv.rows.size() && !failed; ++row) {
        const std::string phase = csv.text(row, "phase");
        std::vector<double> x(lim.dofs);
        for (int i = 0; i < lim.dofs; ++i)
            x[i] = r.module == JOINT ? csv.num(row, "axisQCmd[" + std::to_string(i) + "]")
                                     : csv.num(row, "toolFrame[" + std::to_string(4 * i + 3) + "]");
        if (phase != "active" && phase != "maintaining") {
            pos.assign(1, x);
            continue;
        }
        const int step = static_cast<int>(csv.num(row, "step"));
        lastState = static_cast<int>(csv.num(row, "trackingState"));
        blendRows = blending(lastState) ? blendRows + 1 : 0;
        // The finite differences of three filter rows: the filters' bound.
        const double rowA = blendRows >= 3 ? blendA : A;
        // The library continues its plan while the target moves by at most
        // 1e-8 a cycle and shifts the positions with it: 2e-8 / dt^2 in a
        // second difference. Allowed above override 1 only, where the
        // approach meets a target while still accelerating at the limit;
        // below it the rows are checked as they were.
        const double rowSlack = blendRows >= 3 || ov <= 1.0 ? 0.0 : 2e-8 / (dt * dt);
        if (csv.num(row, "otgState") < 0) {
            ADD_FAILURE() << "library error " << csv.text(row, "otgState") << " at step " << step
                          << " trackingState " << lastState;
            failed = true;
        }
        const std::size_t k = pos.size();
        pos.push_back(x);
        const int sk = std::min(step, r.cycles) - 1;
        for (int i = 0; i < lim.dofs && !failed; ++i) {
            const double tgt = std::min(std::max(sig.pos[sk][i], lim.posMin), lim.posMax);
            lo[i] = std::min(lo[i], tgt);
            hi[i] = std::max(hi[i], tgt);
            const double vel = (pos[k][i] - pos[k - 1][i]) / dt;
            const double acc = k >= 2 ? (pos[k][i] - 2.0 * pos[k - 1][i] + pos[k - 2][i]) / (dt * dt) : 0.0;
            std::ostringstream where;
            where << "step " << step << " dof " << i << " trackingState " << lastState << " x " << x[i] << " vel "
                  << vel << " acc " << acc << " target " << sig.pos[sk][i];
            if (std::fabs(vel) > V * (1.0 + 1e-6) + 1e-9) {
                ADD_FAILURE() << "velocity beyond the limit " << V << ": " << where.str();
                failed = true;
            } else if (std::fabs(acc) > rowA * (1.0 + 1e-6) + 1e-5 + rowSlack) {
                ADD_FAILURE() << "acceleration beyond the limit " << rowA << ": " << where.str();
                failed = true;
            } else if (x[i] > lim.posMax + 1e-9 || x[i] < lim.posMin - 1e-9) {
                ADD_FAILURE() << "position limit passed: " << where.str();
                failed = true;
            } else if (x[i] > hi[i] + brake || x[i] < lo[i] - brake) {
                ADD_FAILURE() << "ran away from the target's range [" << lo[i] << ", " << hi[i] << "] beyond "
                              << brake << ": " << where.str();
                failed = true;
            }
            if (r.module == JOINT && !failed) {
                // The reported velocity and acceleration keep the limits too.
                const double rv = csv.num(row, "axisQSpeedCmd[" + std::to_string(i) + "]");
                const double ra = csv.num(row, "axisQAccCmd[" + std::to_string(i) + "]");
                if (std::fabs(rv) > V * (1.0 + 1e-6) + 1e-9 || std::fabs(ra) > rowA * (1.0 + 1e-6) + 1e-5) {
                    ADD_FAILURE() << "reported velocity " << rv << " or acceleration " << ra << ": " << where.str();
                    failed = true;
                }
            }
        }
    }
    if (failed) return;
    ASSERT_GE(pos.size(), 3u);
    EXPECT_EQ(lastState, 5) << "the run ends in the ramp-down";
    for (int i = 0; i < lim.dofs; ++i)
        EXPECT_NEAR(pos[pos.size() - 1][i], pos[pos.size() - 2][i], 1e-12) << "at rest at the end, dof " << i;
}

}  // namespace trackingtest
