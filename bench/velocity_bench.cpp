// Velocity-based generator: cost of a new calculation and of a continuation
// (settled override, no extremes) for 1, 3 and 7 DOFs on seeded random inputs.
#include "TrajGenVelocity.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr double kCycle = 0.001;
constexpr int kProblems = 64;

struct VelocityBenchRig {
    explicit VelocityBenchRig(unsigned int n) : gen(n, kCycle, false, 2.0), in(n), out(n) {
        flags.SyncBehave = 1;
        flags.CalcExtrema = false;
        std::mt19937_64 rng(1234 + n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int k = 0; k < kProblems; ++k) {
            for (unsigned int i = 0; i < n; ++i) {
                targets.push_back(3.0 * u(rng));
            }
        }
        for (unsigned int i = 0; i < n; ++i) {
            (*in.Selection)[i] = true;
            (*in.MaxAcc)[i] = 2.0 + u(rng);
            (*in.MaxJerk)[i] = 10.0 + 5.0 * u(rng);
            (*in.CurrentVel)[i] = u(rng);
        }
    }
    void SetTargets(int k) {
        const unsigned int n = in.DOFCount;
        for (unsigned int i = 0; i < n; ++i) {
            (*in.DestVel)[i] = targets[(k % kProblems) * n + i];
        }
    }
    void FeedBack() {
        *in.CurrentPos = *out.NewPos;
        *in.CurrentVel = *out.NewVel;
        *in.CurrentAcc = *out.NewAcc;
    }
    TrajGenVelocity gen;
    TrajVelocityInputParameters in;
    TrajVelocityOutputParameters out;
    TrajVelocityFlags flags;
    std::vector<double> targets;
};

// Every call gets a new target velocity: a new trajectory each time.
void BM_VelocityNewCalculation(benchmark::State& state) {
    VelocityBenchRig rig(static_cast<unsigned int>(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        rig.SetTargets(k++);
        benchmark::DoNotOptimize(rig.gen.GetNextStateOfMotion(rig.in, &rig.out, rig.flags));
        rig.FeedBack();
    }
}

// Feeding the output back: the stored trajectory is evaluated at the clock.
void BM_VelocityContinuation(benchmark::State& state) {
    VelocityBenchRig rig(static_cast<unsigned int>(state.range(0)));
    rig.SetTargets(0);
    rig.gen.GetNextStateOfMotion(rig.in, &rig.out, rig.flags);
    rig.FeedBack();
    int cycle = 0;
    for (auto _ : state) {
        if (++cycle == 2000) {
            // Keep the trajectory in its moving part.
            state.PauseTiming();
            cycle = 0;
            rig.SetTargets(static_cast<int>(state.iterations()));
            rig.gen.GetNextStateOfMotion(rig.in, &rig.out, rig.flags);
            rig.FeedBack();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(rig.gen.GetNextStateOfMotion(rig.in, &rig.out, rig.flags));
        rig.FeedBack();
    }
}

}  // namespace

BENCHMARK(BM_VelocityNewCalculation)->Arg(1)->Arg(3)->Arg(7)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VelocityContinuation)->Arg(1)->Arg(3)->Arg(7)->Repetitions(5)->ReportAggregatesOnly(true);
