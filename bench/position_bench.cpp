// Position-based generator through the library facade: new calculations for
// 1, 3 and 7 DOFs (random in-limit state-to-state motions with target
// velocities, with and without extremes), continuation cycles, and the
// slowest inputs of the random set.
#include "TrajectoryAPI.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Benchmarks TrajectoryAPI::TrajPosition on motions drawn from seeded generators, so every run
// sees the same inputs. Setup holds one API object with its input, output and flags for a given
// DOF count, and Load copies a Motion into an input with all axes selected. The new-calculation
// benchmark cycles through 512 prebuilt inputs. The continuation benchmark feeds the New* outputs
// back into the Current* inputs. The slowest-inputs benchmark times 4000 inputs before its loop
// and then replays the eight slowest.
const double Cycle = 0.001;

struct Motion {
    std::vector<double> p, v, a, V, A, J, PT, VT;
};

std::vector<Motion> RandomMotions(unsigned int n, std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Motion> motions(count);
    for (Motion& m : motions) {
        for (unsigned int i = 0; i < n; ++i) {
            // u(rng) + 1.0 lies in [0, 2], so V lies in [1, 5], A in [2, 10] and J in [10, 90].
            const double V = 1.0 + 2.0 * (u(rng) + 1.0);
            const double A = 2.0 + 4.0 * (u(rng) + 1.0);
            const double J = 10.0 + 40.0 * (u(rng) + 1.0);
            // The start acceleration and velocity stay within 80% of their limits.
            double a = 0.8 * A * u(rng);
            const double v = 0.8 * V * u(rng);
            // a*a/(2J) is the velocity change while jerk brings the acceleration to zero. If that
            // change added to |v| passes 95% of V, the acceleration is dropped. For example, V=1,
            // v=0.8, a=2, J=10 gives 0.8+0.2=1.0 > 0.95, so a becomes 0.
            if (std::abs(v) + a * a / (2.0 * J) > 0.95 * V) {
                a = 0.0;
            }
            m.p.push_back(3.0 * u(rng));
            m.v.push_back(v);
            m.a.push_back(a);
            m.V.push_back(V);
            m.A.push_back(A);
            m.J.push_back(J);
            m.PT.push_back(3.0 * u(rng));
            // The target velocity stays within half of V.
            m.VT.push_back(0.5 * V * u(rng));
        }
    }
    return motions;
}

// Each vector in m must hold at least DOFCount entries.
void Load(const Motion& m, TrajPositionInputParameters* in) {
    for (unsigned int i = 0; i < in->DOFCount; ++i) {
        (*in->Selection)[i] = true;
        (*in->CurrentPos)[i] = m.p[i];
        (*in->CurrentVel)[i] = m.v[i];
        (*in->CurrentAcc)[i] = m.a[i];
        (*in->MaxVel)[i] = m.V[i];
        (*in->MaxAcc)[i] = m.A[i];
        (*in->MaxJerk)[i] = m.J[i];
        (*in->DestPos)[i] = m.PT[i];
        (*in->DestVel)[i] = m.VT[i];
    }
}

struct Setup {
    explicit Setup(unsigned int n) : api(n, Cycle, 0, 2.0), in(n), out(n) {}
    TrajectoryAPI api;
    TrajPositionInputParameters in;
    TrajPositionOutputParameters out;
    TrajPositionFlags flags;
};

// Each iteration is a new calculation: consecutive inputs differ.
void BM_PositionNewCalculation(benchmark::State& state) {
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // The seed is offset by n, so each DOF count gets its own motion set.
    const std::vector<Motion> motions = RandomMotions(n, 512, 1234 + n);
    Setup s(n);
    s.flags.CalcExtrema = state.range(1) != 0;
    std::vector<std::unique_ptr<TrajPositionInputParameters>> inputs;
    for (const Motion& m : motions) {
        inputs.emplace_back(new TrajPositionInputParameters(n));
        Load(m, inputs.back().get());
    }
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.api.TrajPosition(*inputs[k], &s.out, s.flags));
        // The index wraps after 512 inputs, so consecutive calls never see the same input.
        k = (k + 1) % inputs.size();
    }
}
BENCHMARK(BM_PositionNewCalculation)->ArgsProduct({{1, 3, 7}, {0, 1}})->ArgNames({"dofs", "extrema"});

// Continuation: the output fed back, the stored trajectory evaluated.
void BM_PositionContinuation(benchmark::State& state) {
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    const std::vector<Motion> motions = RandomMotions(n, 64, 99 + n);
    Setup s(n);
    s.flags.CalcExtrema = state.range(1) != 0;
    std::size_t k = 0;
    Load(motions[k], &s.in);
    // This untimed first call does the new calculation, so the loop measures continuation cycles.
    s.api.TrajPosition(s.in, &s.out, s.flags);
    for (auto _ : state) {
        for (unsigned int i = 0; i < n; ++i) {
            (*s.in.CurrentPos)[i] = (*s.out.NewPos)[i];
            (*s.in.CurrentVel)[i] = (*s.out.NewVel)[i];
            (*s.in.CurrentAcc)[i] = (*s.out.NewAcc)[i];
        }
        const int r = s.api.TrajPosition(s.in, &s.out, s.flags);
        // A nonzero result is taken as the end of the motion.
        if (r != 0) {
            // End of this motion: start the next one (a rare new calculation).
            k = (k + 1) % motions.size();
            Load(motions[k], &s.in);
        }
    }
}
BENCHMARK(BM_PositionContinuation)->ArgsProduct({{1, 3, 7}, {0, 1}})->ArgNames({"dofs", "extrema"});

// The slowest new calculations found in a random set of 7-DOF motions.
void BM_PositionSlowestInputs(benchmark::State& state) {
    const unsigned int n = 7;
    const std::vector<Motion> motions = RandomMotions(n, 4000, 777);
    Setup s(n);
    // A separate input is used here, so the nudges below never reach the inputs replayed later.
    TrajPositionInputParameters in(n);
    std::vector<std::pair<double, std::size_t>> times;
    for (std::size_t k = 0; k < motions.size(); ++k) {
        Load(motions[k], &in);
        // The fastest of five runs of each input: robust against noise.
        double best = 1e100;
        for (int rep = 0; rep < 5; ++rep) {
            (*in.CurrentPos)[0] += 1e-6;  // forces a new calculation
            const auto t0 = std::chrono::steady_clock::now();
            s.api.TrajPosition(in, &s.out, s.flags);
            const auto t1 = std::chrono::steady_clock::now();
            // The duration is counted in seconds.
            best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        }
        times.emplace_back(best, k);
    }
    // Sorting through reverse iterators puts the slowest input first.
    std::sort(times.rbegin(), times.rend());
    // The slowest time in seconds, converted to µs.
    state.counters["worst_single_us"] = times.front().first * 1e6;
    std::vector<std::unique_ptr<TrajPositionInputParameters>> slow;
    for (std::size_t j = 0; j < 8 && j < times.size(); ++j) {
        slow.emplace_back(new TrajPositionInputParameters(n));
        // The replayed inputs are reloaded from the untouched motions, without the nudges.
        Load(motions[times[j].second], slow.back().get());
    }
    std::size_t k = 0;
    for (auto _ : state) {
        // The loop cycles through the eight inputs, so each call is again a new calculation.
        benchmark::DoNotOptimize(s.api.TrajPosition(*slow[k], &s.out, s.flags));
        k = (k + 1) % slow.size();
    }
}
BENCHMARK(BM_PositionSlowestInputs);

}  // namespace
