// Adapter of one library build for the comparison driver (see CompareAdapter.h).
// Compiled against the build's own headers; only the facade and the header-only
// records are used, so older builds compile it unchanged.
#include "CompareAdapter.h"

#include "TrajectoryAPI.h"

#include <chrono>
#include <memory>
#include <vector>

// Exported with C linkage and default visibility, so the driver's dlsym finds each entry point
// under its plain name, such as cmp_create, whatever symbol visibility the rest of the build uses.
#define CMP_EXPORT extern "C" __attribute__((visibility("default")))
// Kept out of line so the function keeps a symbol of its own that callgrind's --toggle-collect can
// name; an inlined copy would fall outside the counted range.
#define CMP_NOINLINE __attribute__((noinline))

namespace {

// State behind one opaque handle: the facade, the loaded problems of both generators, and the
// continuation records that the step functions keep feeding back. Members are initialised in
// declaration order, not in the order of the initializer list, so pad only precedes the library's
// allocations while it stays the first member.
struct Rig {
    // padBytes + 1 keeps a real allocation even when padBytes is 0; the padding loops run over
    // dofs, which must not exceed the n given to the records here.
    Rig(unsigned int n, double cycle, unsigned int padBytes)
        : pad(new char[padBytes + 1]), dofs(n), api(n, cycle, 0, 2.0), current(n), out(n), vcurrent(n), vout(n) {}
    // Allocated first: shifts everything the library allocates after it, so
    // that repeated runs see different heap layouts (cache-set and 4K-alias
    // effects otherwise favour one build by chance).
    std::unique_ptr<char[]> pad;
    unsigned int dofs;
    TrajectoryAPI api;
    // Held through pointers, so growing the vector in cmp_load moves only the pointers and each
    // record stays at its first address.
    std::vector<std::unique_ptr<TrajPositionInputParameters>> inputs;
    std::vector<TrajPositionFlags> flags;
    TrajPositionInputParameters current;  // continuation input
    TrajPositionFlags currentFlags;
    // Written by every position-based call, whether Calc, Step, MCalc or MStep; cmp_output
    // flattens whichever call ran last.
    TrajPositionOutputParameters out;
    // The velocity-based generator's problems and records.
    std::vector<std::unique_ptr<TrajVelocityInputParameters>> vinputs;
    std::vector<TrajVelocityFlags> vflags;
    TrajVelocityInputParameters vcurrent;
    TrajVelocityFlags vcurrentFlags;
    TrajVelocityOutputParameters vout;
};

// h must come from cmp_create and must not yet have been passed to cmp_destroy.
Rig& R(void* h) { return *static_cast<Rig*>(h); }

// Copies problem k into the continuation record first, so a later Step continues from this
// problem's limits and targets. The call itself runs on the stored input. k must be below the
// count given to cmp_load.
inline int Calc(Rig& r, std::size_t k) {
    r.current = *r.inputs[k];
    r.currentFlags = r.flags[k];
    return r.api.TrajPosition(*r.inputs[k], &r.out, r.flags[k]);
}

// Only the state is overwritten; limits, targets and flags stay those of the problem the last Calc
// copied. Step therefore needs a Calc or MCalc before it, or it continues whatever current last
// held.
inline int Step(Rig& r) {
    for (unsigned int i = 0; i < r.dofs; ++i) {
        (*r.current.CurrentPos)[i] = (*r.out.NewPos)[i];
        (*r.current.CurrentVel)[i] = (*r.out.NewVel)[i];
        (*r.current.CurrentAcc)[i] = (*r.out.NewAcc)[i];
    }
    return r.api.TrajPosition(r.current, &r.out, r.currentFlags);
}

// The velocity-based counterpart of Calc, with its own records; it leaves the position-based ones
// untouched.
inline int VCalc(Rig& r, std::size_t k) {
    r.vcurrent = *r.vinputs[k];
    r.vcurrentFlags = r.vflags[k];
    return r.api.TrajVelocity(*r.vinputs[k], &r.vout, r.vflags[k]);
}

// Needs a prior VCalc. MCalc also sets vcurrent, but with SyncBehave forced to 3.
inline int VStep(Rig& r) {
    for (unsigned int i = 0; i < r.dofs; ++i) {
        (*r.vcurrent.CurrentPos)[i] = (*r.vout.NewPos)[i];
        (*r.vcurrent.CurrentVel)[i] = (*r.vout.NewVel)[i];
        (*r.vcurrent.CurrentAcc)[i] = (*r.vout.NewAcc)[i];
    }
    return r.api.TrajVelocity(r.vcurrent, &r.vout, r.vcurrentFlags);
}

// The modules' cycle: the position-based generator (problem k's flags), then
// the velocity-based one (SyncBehave 3, the problem's CalcExtrema and
// LimitsBehave) on the same state and target velocity, as a module in
// position planning calls them.
inline int MCalc(Rig& r, std::size_t k) {
    // The position call runs first and its result is the one returned; the velocity call below
    // cannot change it.
    const int result = Calc(r, k);
    r.vcurrent = *r.vinputs[k];
    r.vcurrentFlags = r.vflags[k];
    // Set on the stored copy, so every later MStep also runs the velocity-based generator with
    // SyncBehave 3, while vflags[k] keeps the problem's own value.
    r.vcurrentFlags.SyncBehave = 3;
    (void)r.api.TrajVelocity(r.vcurrent, &r.vout, r.vcurrentFlags);
    return result;
}

// Both fed the position output's state, as the module's loop-back does.
inline int MStep(Rig& r) {
    for (unsigned int i = 0; i < r.dofs; ++i) {
        // Both generators get the position output's state; vout's own new state is never fed back
        // here.
        const double p = (*r.out.NewPos)[i], v = (*r.out.NewVel)[i], a = (*r.out.NewAcc)[i];
        (*r.current.CurrentPos)[i] = p;
        (*r.current.CurrentVel)[i] = v;
        (*r.current.CurrentAcc)[i] = a;
        (*r.vcurrent.CurrentPos)[i] = p;
        (*r.vcurrent.CurrentVel)[i] = v;
        (*r.vcurrent.CurrentAcc)[i] = a;
    }
    const int result = r.api.TrajPosition(r.current, &r.out, r.currentFlags);
    (void)r.api.TrajVelocity(r.vcurrent, &r.vout, r.vcurrentFlags);
    return result;
}

// The fields both output records share, flattened (see CompareAdapter.h).
std::size_t Flatten(const TrajOutputParameters& out, const unsigned int n, double* o) {
    // The write order must match CmpOutputSize. For n = 1: 8 header fields, 8 per-DOF fields, 6 ×
    // 1 × 1 row values and 1 + 14 × 10 segment values give 163 doubles; for n = 7 it is 8 + 56 +
    // 294 + 987 = 1345.
    std::size_t w = 0;
    o[w++] = out.Result;
    o[w++] = out.NewCalculation;
    o[w++] = out.PhaseSynchronized;
    o[w++] = out.OverrideFilterActive;
    o[w++] = out.SlowestDOF;
    o[w++] = out.RemainingTime;
    o[w++] = out.AppliedOverride;
    // Slot 7 is kept so both records share one layout; cmp_output overwrites it.
    o[w++] = 0.0;  // TargetOvershoot: the position-based record's own
    for (unsigned int i = 0; i < n; ++i) {
        o[w++] = (*out.NewPos)[i];
        o[w++] = (*out.NewVel)[i];
        o[w++] = (*out.NewAcc)[i];
        o[w++] = (*out.MinExtremaTimesVector)[i];
        o[w++] = (*out.MaxExtremaTimesVector)[i];
        o[w++] = (*out.MinPosExtrema)[i];
        o[w++] = (*out.MaxPosExtrema)[i];
        o[w++] = (*out.ExecutionTimes)[i];
    }
    // Each array holds n vector pointers; the loops below read vector `row`, element j, row by
    // row.
    TrajVector<double>* const* rows[CmpRowArrays] = {out.PositionsAtMin, out.VelocitiesAtMin,
                                                     out.AccelerationsAtMin, out.PositionsAtMax,
                                                     out.VelocitiesAtMax, out.AccelerationsAtMax};
    for (int k = 0; k < CmpRowArrays; ++k) {
        for (unsigned int row = 0; row < n; ++row) {
            for (unsigned int j = 0; j < n; ++j) {
                o[w++] = (*rows[k][row])[j];
            }
        }
    }
    for (unsigned int i = 0; i < n; ++i) {
        // Written as a double before the segment slots, which is where the driver's SegmentBlock
        // expects it.
        const int count = out.Segments->SegmentCount[i];
        o[w++] = count;
        for (int s = 0; s < CmpSegments; ++s) {
            const TrajSegment& seg = out.Segments->SegmentData[i][s];
            // Slots at or beyond the count are written as zeros, so stale segment data cannot
            // break the driver's bytewise memcmp of two records. A count above CmpSegments still
            // writes only 14 slots.
            const bool used = s < count;
            for (int c = 0; c < 4; ++c) o[w++] = used ? seg.Position[c] : 0.0;
            for (int c = 0; c < 3; ++c) o[w++] = used ? seg.Velocity[c] : 0.0;
            for (int c = 0; c < 2; ++c) o[w++] = used ? seg.Acceleration[c] : 0.0;
            o[w++] = used ? seg.EndTime : 0.0;
        }
    }
    return w;
}

// Nanoseconds on the monotonic clock; only differences of two readings are used.
double Now() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The caller owns the handle and must release it with cmp_destroy.
CMP_EXPORT void* cmp_create(unsigned int dofs, double cycleTime, unsigned int padBytes) {
    return new Rig(dofs, cycleTime, padBytes);
}

CMP_EXPORT void cmp_destroy(void* h) { delete static_cast<Rig*>(h); }

// Rebuilds all four problem vectors with count entries each and frees the previous records.
// current and vcurrent are left as they are until the next Calc or VCalc.
CMP_EXPORT void cmp_load(void* h, const CmpProblem* problems, std::size_t count) {
    Rig& r = R(h);
    r.inputs.clear();
    r.flags.clear();
    r.vinputs.clear();
    r.vflags.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const CmpProblem& p = problems[k];
        r.inputs.emplace_back(new TrajPositionInputParameters(r.dofs));
        TrajPositionInputParameters& in = *r.inputs.back();
        in.MinimumSynchronizationTime = p.minimumSynchronizationTime;
        for (unsigned int i = 0; i < r.dofs; ++i) {
            (*in.Selection)[i] = true;
            (*in.CurrentPos)[i] = p.p[i];
            (*in.CurrentVel)[i] = p.v[i];
            (*in.CurrentAcc)[i] = p.a[i];
            (*in.MaxVel)[i] = p.V[i];
            (*in.MaxAcc)[i] = p.A[i];
            (*in.MaxJerk)[i] = p.J[i];
            (*in.DestPos)[i] = p.PT[i];
            (*in.DestVel)[i] = p.VT[i];
            (*in.PositionMin)[i] = p.lo[i];
            (*in.PositionMax)[i] = p.hi[i];
        }
        // Default-constructed, so any flag not set below keeps the record's own default.
        TrajPositionFlags f;
        f.SyncBehave = static_cast<std::uint8_t>(p.syncBehave);
        f.LimitsBehave = static_cast<std::uint8_t>(p.limitsBehave);
        f.CalcExtrema = p.calcExtrema != 0;
        r.flags.push_back(f);

        // The velocity-based input takes the same start state and limits, but no MaxVel or
        // DestPos; its target is VT.
        r.vinputs.emplace_back(new TrajVelocityInputParameters(r.dofs));
        TrajVelocityInputParameters& vin = *r.vinputs.back();
        vin.MinimumSynchronizationTime = p.minimumSynchronizationTime;
        for (unsigned int i = 0; i < r.dofs; ++i) {
            (*vin.Selection)[i] = true;
            (*vin.CurrentPos)[i] = p.p[i];
            (*vin.CurrentVel)[i] = p.v[i];
            (*vin.CurrentAcc)[i] = p.a[i];
            (*vin.MaxAcc)[i] = p.A[i];
            (*vin.MaxJerk)[i] = p.J[i];
            (*vin.DestVel)[i] = p.VT[i];
            (*vin.PositionMin)[i] = p.lo[i];
            (*vin.PositionMax)[i] = p.hi[i];
        }
        TrajVelocityFlags vf;
        vf.SyncBehave = static_cast<std::uint8_t>(p.syncBehave);
        vf.LimitsBehave = static_cast<std::uint8_t>(p.limitsBehave);
        vf.CalcExtrema = p.calcExtrema != 0;
        r.vflags.push_back(vf);
    }
}

CMP_EXPORT int cmp_calc(void* h, std::size_t k) { return Calc(R(h), k); }

CMP_EXPORT int cmp_step(void* h) { return Step(R(h)); }

CMP_EXPORT std::size_t cmp_output(void* h, double* o, std::size_t capacity) {
    const Rig& r = R(h);
    // Returns 0 without writing anything when the buffer is too small.
    if (capacity < CmpOutputSize(r.dofs)) {
        return 0;
    }
    const std::size_t w = Flatten(r.out, r.dofs, o);
    // Written after Flatten, which put 0.0 in the shared slot.
    o[7] = r.out.TargetOvershoot;
    return w;
}

CMP_EXPORT int cmp_vcalc(void* h, std::size_t k) { return VCalc(R(h), k); }

CMP_EXPORT int cmp_vstep(void* h) { return VStep(R(h)); }

CMP_EXPORT std::size_t cmp_voutput(void* h, double* o, std::size_t capacity) {
    const Rig& r = R(h);
    if (capacity < CmpVelocityOutputSize(r.dofs)) {
        return 0;
    }
    std::size_t w = Flatten(r.vout, r.dofs, o);
    for (unsigned int i = 0; i < r.dofs; ++i) {
        // Appended after the shared layout: the extra n doubles of CmpVelocityOutputSize.
        o[w++] = (*r.vout.PositionsAtTargetVelocity)[i];
    }
    return w;
}

// Each duration also includes Calc's copy of the problem into the continuation record.
CMP_EXPORT void cmp_time_calcs(void* h, const std::size_t* ks, std::size_t count, double* ns) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        const double t0 = Now();
        Calc(r, ks[j]);
        ns[j] = Now() - t0;
    }
}

CMP_EXPORT void cmp_time_steps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles,
                               double* ns) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        // Untimed; it sets up the plan that the timed cycles continue, and ns[j] is their mean.
        Calc(r, ks[j]);
        const double t0 = Now();
        for (unsigned int c = 0; c < cycles; ++c) {
            Step(r);
        }
        ns[j] = (Now() - t0) / cycles;
    }
}

// Counts only the new calculations; nothing else runs inside this function.
CMP_EXPORT CMP_NOINLINE void cmp_count_calcs(void* h, const std::size_t* ks, std::size_t count) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        Calc(r, ks[j]);
    }
}

// Counted on its own (callgrind --toggle-collect=cmp_count_step_cycles) so that
// the new calculation before the cycles stays out of the count.
CMP_EXPORT CMP_NOINLINE void cmp_count_step_cycles(void* h, unsigned int cycles) {
    Rig& r = R(h);
    for (unsigned int c = 0; c < cycles; ++c) {
        Step(r);
    }
}

// Calc runs here, outside the toggled function, so only the cycles below are counted.
CMP_EXPORT void cmp_count_steps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        Calc(r, ks[j]);
        // Called through its exported symbol so callgrind's toggle covers exactly these cycles.
        cmp_count_step_cycles(h, cycles);
    }
}

CMP_EXPORT int cmp_mcalc(void* h, std::size_t k) { return MCalc(R(h), k); }

CMP_EXPORT int cmp_mstep(void* h) { return MStep(R(h)); }

CMP_EXPORT void cmp_time_msteps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles,
                                double* ns) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        MCalc(r, ks[j]);
        const double t0 = Now();
        for (unsigned int c = 0; c < cycles; ++c) {
            MStep(r);
        }
        ns[j] = (Now() - t0) / cycles;
    }
}

// The modules' counterpart of cmp_count_step_cycles: one count covers both calls of each cycle.
CMP_EXPORT CMP_NOINLINE void cmp_count_mstep_cycles(void* h, unsigned int cycles) {
    Rig& r = R(h);
    for (unsigned int c = 0; c < cycles; ++c) {
        MStep(r);
    }
}

// MCalc stays outside the counted function, as in cmp_count_steps.
CMP_EXPORT void cmp_count_msteps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        MCalc(r, ks[j]);
        cmp_count_mstep_cycles(h, cycles);
    }
}

// Same scheme as cmp_time_steps, with VCalc and VStep.
CMP_EXPORT void cmp_time_vsteps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles,
                                double* ns) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        VCalc(r, ks[j]);
        const double t0 = Now();
        for (unsigned int c = 0; c < cycles; ++c) {
            VStep(r);
        }
        ns[j] = (Now() - t0) / cycles;
    }
}

// The velocity-based counterpart of cmp_count_step_cycles, toggled on its own symbol.
CMP_EXPORT CMP_NOINLINE void cmp_count_vstep_cycles(void* h, unsigned int cycles) {
    Rig& r = R(h);
    for (unsigned int c = 0; c < cycles; ++c) {
        VStep(r);
    }
}

// VCalc stays uncounted; only the cycles inside cmp_count_vstep_cycles are counted.
CMP_EXPORT void cmp_count_vsteps(void* h, const std::size_t* ks, std::size_t count, unsigned int cycles) {
    Rig& r = R(h);
    for (std::size_t j = 0; j < count; ++j) {
        VCalc(r, ks[j]);
        cmp_count_vstep_cycles(h, cycles);
    }
}
