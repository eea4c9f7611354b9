#pragma once
// Plain C interface between the comparison driver and one build of the
// trajectory library. The adapter is compiled against that build's own headers
// and linked to its own libTrajectoryLib, so the driver never depends on a
// build's record layout or symbols: two builds (today's and an older commit's)
// are loaded side by side, each with dlmopen into a namespace of its own.
#include <cstddef>

extern "C" {

// Largest DOF count the comparison uses.
enum { CmpMaxDofs = 7 };

// One seeded problem: a new calculation from this state to this target.
struct CmpProblem {
    unsigned int dofs;
    int syncBehave;
    int calcExtrema;
    double minimumSynchronizationTime;
    double p[CmpMaxDofs], v[CmpMaxDofs], a[CmpMaxDofs];
    double V[CmpMaxDofs], A[CmpMaxDofs], J[CmpMaxDofs];
    double PT[CmpMaxDofs], VT[CmpMaxDofs];
    // LimitsBehave and the position limits (used with limitsBehave != 0).
    int limitsBehave;
    double lo[CmpMaxDofs], hi[CmpMaxDofs];
};

// Flattened output record (cmp_output): the header fields, then per DOF the
// state, extremes and execution time, then the six n x n rows of states at the
// extremes, then per DOF the segment count and 14 segments of 10 doubles.
enum {
    CmpHeaderFields = 8,      // Result, NewCalculation, PhaseSynchronized, OverrideFilterActive,
                              // SlowestDOF, RemainingTime, AppliedOverride, TargetOvershoot
    CmpPerDofFields = 8,      // NewPos, NewVel, NewAcc, MinExtremaTime, MaxExtremaTime,
                              // MinPosExtrema, MaxPosExtrema, ExecutionTime
    CmpRowArrays = 6,         // PositionsAtMin, VelocitiesAtMin, AccelerationsAtMin, ...AtMax
    CmpSegments = 14,
    CmpSegmentFields = 10     // Position[4], Velocity[3], Acceleration[2], EndTime
};

inline std::size_t CmpOutputSize(unsigned int n) {
    return CmpHeaderFields + CmpPerDofFields * n + CmpRowArrays * n * n + n * (1 + CmpSegments * CmpSegmentFields);
}
// The velocity-based generator's record: the same layout (TargetOvershoot
// written as 0), then PositionsAtTargetVelocity per DOF.
inline std::size_t CmpVelocityOutputSize(unsigned int n) { return CmpOutputSize(n) + n; }

// padBytes: a block allocated before everything else (heap layout of the run).
typedef void* (*CmpCreateFn)(unsigned int dofs, double cycleTime, unsigned int padBytes);
typedef void (*CmpDestroyFn)(void* handle);
// Copies the problems into library input records (all allocation happens here).
typedef void (*CmpLoadFn)(void* handle, const CmpProblem* problems, std::size_t count);
// One new calculation of problem k; returns the library's result.
typedef int (*CmpCalcFn)(void* handle, std::size_t k);
// One continuation cycle: the last output's state fed back as the current state.
typedef int (*CmpStepFn)(void* handle);
// Writes the flattened last output; returns the number of doubles.
typedef std::size_t (*CmpOutputFn)(void* handle, double* out, std::size_t capacity);
// Timed runs: ns[j] receives the duration of one new calculation of problem
// ks[j] (each preceded by a different problem, so every call is a new one),
// or, for continuations, the mean duration of `cycles` continuation cycles
// after an untimed new calculation of ks[j].
typedef void (*CmpTimeCalcsFn)(void* handle, const std::size_t* ks, std::size_t count, double* ns);
typedef void (*CmpTimeStepsFn)(void* handle, const std::size_t* ks, std::size_t count, unsigned int cycles,
                               double* ns);
// Untimed runs of the same work, for instruction counts under callgrind
// (--toggle-collect=cmp_count_*).
typedef void (*CmpCountCalcsFn)(void* handle, const std::size_t* ks, std::size_t count);
typedef void (*CmpCountStepsFn)(void* handle, const std::size_t* ks, std::size_t count, unsigned int cycles);
// The same for the velocity-based generator (cmp_vcalc, cmp_vstep,
// cmp_voutput, cmp_time_vsteps, cmp_count_vsteps with cmp_count_vstep_cycles):
// problem k's state brought to its target velocity VT, with its SyncBehave,
// CalcExtrema, LimitsBehave and position limits.
// The modules' cycle (cmp_mcalc, cmp_mstep, cmp_time_msteps, cmp_count_msteps
// with cmp_count_mstep_cycles): the position-based call of problem k, then the
// velocity-based call (SyncBehave 3) on the same state; each step feeds both
// the position output's state. cmp_output and cmp_voutput give the two records.
}
