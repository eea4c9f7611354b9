// Long runs with a walking target: a position-based generator of 1 to 7 DOFs
// is fed back its own output every cycle while each DOF's target velocity
// changes a little every cycle (and its target position follows it), so that
// every cycle is a new calculation from a state of a running motion. Every
// cycle is checked against the limits; an error (-101, -102) is counted and
// its state printed in full doubles, and the cycles after it (the fallback)
// are checked against the limits as well.
//
// WALKING_TARGET_RUNS and WALKING_TARGET_SEED set the sample for runs by
// hand (several processes with disjoint seeds).
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const unsigned int MaxDOFs = 7;
const int CyclesPerRun = 2000;
const double Cycle = 0.001;

struct Tally {
    long cycles = 0;
    long errors101 = 0;
    long errors102 = 0;
    long otherErrors = 0;
    long limitCycles = 0;          // cycles beyond a limit after a successful call
    long fallbackLimitCycles = 0;  // cycles beyond a limit within 50 cycles of an error
    double worstFallbackJerk = 0.0;
    std::string messages;
    int printed = 0;
    void Note(const std::string& m) {
        if (printed++ < 12) {
            messages += m + "\n";
        }
        std::fprintf(stderr, "%s\n", m.c_str());
    }
};

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

std::string StateText(const TrajPositionInputParameters& in, unsigned int n, int sync, double minSync) {
    std::string s;
    char buf[512];
    std::snprintf(buf, sizeof buf, "n %u sync %d minSync %.17g", n, sync, minSync);
    s += buf;
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf,
                      "\n  dof %u: p %.17g v %.17g a %.17g; V %.17g A %.17g J %.17g; PT %.17g VT %.17g", i,
                      (*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i], (*in.MaxVel)[i],
                      (*in.MaxAcc)[i], (*in.MaxJerk)[i], (*in.DestPos)[i], (*in.DestVel)[i]);
        s += buf;
    }
    return s;
}

void RunWalking(std::uint64_t seed, Tally* t) {
    std::mt19937_64 rng(seed);
    const unsigned int n = 1 + static_cast<unsigned int>(rng() % MaxDOFs);
    const int syncs[3] = {0, 1, 3};
    const int sync = syncs[rng() % 3];
    // A third of the runs ask for a minimum synchronization time: each cycle
    // then plans a motion at least that long.
    const double minSync = (rng() % 3 == 0) ? Uniform(rng, 0.05, 1.2) : 0.0;

    TrajectoryAPI api(n, Cycle, 0, 2.0);
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n);
    TrajPositionFlags flags;
    flags.SyncBehave = static_cast<std::uint8_t>(sync);
    in.MinimumSynchronizationTime = minSync;
    in.OverrideValue = 1.0;

    double unit[MaxDOFs], home[MaxDOFs], vStep[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) {
        const double u = std::pow(10.0, Uniform(rng, -2.0, 2.0));
        unit[i] = u;
        (*in.Selection)[i] = true;
        (*in.MaxVel)[i] = Uniform(rng, 1.0, 20.0) * u;
        (*in.MaxAcc)[i] = Uniform(rng, 4.0, 100.0) * u;
        (*in.MaxJerk)[i] = Uniform(rng, 20.0, 700.0) * u;
        home[i] = Uniform(rng, -10.0, 10.0) * u;
        (*in.CurrentPos)[i] = home[i];
        (*in.CurrentVel)[i] = 0.0;
        (*in.CurrentAcc)[i] = 0.0;
        (*in.DestPos)[i] = home[i] + Uniform(rng, -3.0, 3.0) * u;
        (*in.DestVel)[i] = Uniform(rng, -0.5, 0.5) * (*in.MaxVel)[i];
        (*in.PositionMin)[i] = -1e12;
        (*in.PositionMax)[i] = 1e12;
        // The velocity's step each cycle: a target that turns within a
        // fraction of a second at most.
        vStep[i] = Uniform(rng, 0.001, 0.02) * (*in.MaxVel)[i];
    }

    int sinceError = 1 << 30;
    double prevAcc[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) prevAcc[i] = 0.0;
    for (int c = 0; c < CyclesPerRun; ++c) {
        ++t->cycles;
        const int r = api.TrajPosition(in, &out, flags);
        ++sinceError;
        if (r == -101 || r == -102 || r < 0) {
            if (r == -101) {
                ++t->errors101;
            } else if (r == -102) {
                ++t->errors102;
            } else {
                ++t->otherErrors;
            }
            sinceError = 0;
            char head[96];
            std::snprintf(head, sizeof head, "seed %llu cycle %d result %d: ",
                          static_cast<unsigned long long>(seed), c, r);
            t->Note(head + StateText(in, n, sync, minSync));
        }
        for (unsigned int i = 0; i < n; ++i) {
            const double V = (*in.MaxVel)[i], A = (*in.MaxAcc)[i], J = (*in.MaxJerk)[i];
            const double v = (*out.NewVel)[i], a = (*out.NewAcc)[i];
            const double jerk = std::fabs(a - prevAcc[i]) / Cycle;
            const bool beyond = std::fabs(v) > V * 1.001 + 1e-9 * unit[i] || std::fabs(a) > A * 1.001 + 1e-9 * unit[i] ||
                                jerk > J * 1.001 + 1e-6 * unit[i];
            if (sinceError <= 50) {
                t->worstFallbackJerk = std::max(t->worstFallbackJerk, jerk / J);
            }
            if (beyond) {
                if (sinceError <= 50) {
                    ++t->fallbackLimitCycles;
                } else {
                    ++t->limitCycles;
                    char head[160];
                    std::snprintf(head, sizeof head, "seed %llu cycle %d dof %u beyond a limit: v %.17g a %.17g jerk %.17g",
                                  static_cast<unsigned long long>(seed), c, i, v, a, jerk);
                    t->Note(head + std::string(" from ") + StateText(in, n, sync, minSync));
                }
            }
            prevAcc[i] = a;
        }
        // Feed back and walk the target: its velocity takes a small random
        // step, pulled back towards home so that the target stays near.
        for (unsigned int i = 0; i < n; ++i) {
            (*in.CurrentPos)[i] = (*out.NewPos)[i];
            (*in.CurrentVel)[i] = (*out.NewVel)[i];
            (*in.CurrentAcc)[i] = (*out.NewAcc)[i];
            const double V = (*in.MaxVel)[i];
            double vt = (*in.DestVel)[i] + Uniform(rng, -1.0, 1.0) * vStep[i];
            const double off = ((*in.DestPos)[i] - home[i]) / (5.0 * unit[i]);
            vt -= 0.2 * vStep[i] * std::max(-1.0, std::min(1.0, off));
            vt = std::max(-0.9 * V, std::min(0.9 * V, vt));
            (*in.DestVel)[i] = vt;
            (*in.DestPos)[i] += vt * Cycle;
        }
    }
}

long EnvOr(const char* name, long fallback) {
    const char* s = std::getenv(name);
    return (s != nullptr && *s != '\0') ? std::atol(s) : fallback;
}

TEST(WalkingTargetLong, EveryCycleAPlanWithinTheLimits) {
    const long runs = EnvOr("WALKING_TARGET_RUNS", 2000);
    const long first = EnvOr("WALKING_TARGET_SEED", 1);
    Tally t;
    for (long k = 0; k < runs; ++k) {
        RunWalking(static_cast<std::uint64_t>(first + k), &t);
    }
    std::printf("cycles %ld, -101 %ld, -102 %ld, other errors %ld, cycles beyond a limit %ld, after an error %ld "
                "(worst jerk %.3g x limit)\n",
                t.cycles, t.errors101, t.errors102, t.otherErrors, t.limitCycles, t.fallbackLimitCycles,
                t.worstFallbackJerk);
    EXPECT_EQ(t.errors101 + t.errors102 + t.otherErrors, 0) << t.messages;
    EXPECT_EQ(t.limitCycles, 0) << t.messages;
    EXPECT_EQ(t.fallbackLimitCycles, 0) << t.messages;
}

}  // namespace
