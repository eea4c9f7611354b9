// Side-by-side comparison of two builds of the trajectory library (normally
// today's tree and an older commit, see bench/compare.sh).
//
//   trajectory_compare time  --old A.so --new B.so [--inputs N] [--rounds R] [--seed S]
//   trajectory_compare equal --old A.so --new B.so [--per-case N] [--seed S] [--show K]
//                            [--limits-behave 0|1|2] [--generator position|velocity|modules] [--cycles C]
//   trajectory_compare count --lib A.so --case new|rest|cont|phase|limits|vcont|modules --dofs N [--inputs N]
//                            [--seed S]
//
// Each .so is a comparison adapter (CompareAdapter.cpp) built against one
// library build. Both are loaded into the same process with dlmopen, each into
// a link-map namespace of its own: the two libTrajectoryLib copies export the
// same symbols, and only separate namespaces guarantee that every call inside
// either library binds to its own definitions (with plain dlopen, even with
// RTLD_LOCAL, the second library's internal calls would resolve to the first
// one's exported functions).
//
// time: identical seeded inputs, blocks interleaved (old, new, new, old, ...),
// every input timed in every round, each round on a fresh heap layout; an
// input's time is its median over the rounds, which filters out the noise of a
// shared machine. Prints per DOF count the
// median over inputs and the slowest input of each build and their ratios.
// equal: new calculations (1-7 DOFs, every SyncBehave, extremes on and off,
// values scaled by 1, 1e-3 and 1e5, general, rest-to-rest, collinear and
// at-the-limit states) and two continuation cycles each; every output field
// must agree within the library's tolerances: times relative 1e-9 of the
// motion's time scale, states 1e-8 of the DOF's scale. Exit code 1 on a
// difference. Two readings follow from what the fields mean:
// - An extremum (MinExtremaTime with MinPosExtrema, MaxExtremaTime with
//   MaxPosExtrema) at a flat position (the velocity only touches zero, so its
//   time is defined only to about the square root of a rounding) may lie at
//   another time: the new build's extremum is accepted when the old plan's
//   position at the new time agrees with the new extremum position within the
//   position tolerance, and that position either agrees with the old one
//   within the tolerance, the times lying within (6 tol / J)^(1/3) of each
//   other (the time any motion from a flat point stays in the tolerance band
//   at the jerk limit; roundings move such a time by far less), or is more
//   extreme than the old one by more than the tolerance (the old build's
//   extremum was then not the extremum of its own motion). The plans are
//   evaluated from their output segments.
// - The states of all DOFs at an extremum (PositionsAtMin, ...) are states at
//   that time: where the direct comparison fails they are compared with the
//   other build's plan at the same time (the extremum time may move within the
//   time tolerance, or as above, and the states with it).
// A failed call leaves the last plan's segments in the record; they are
// judged on that plan's scales.
// --limits-behave gives the position limits (some of them reached) and
// LimitsBehave; --generator velocity compares the velocity-based generator's
// outputs on the same states instead (target velocity VT); --generator modules
// the modules' cycle (both records, see CompareAdapter.h); --cycles the number
// of continuation cycles after each new calculation (default 2).
// count: runs one case in one build for callgrind (--toggle-collect=cmp_count_calcs
// or cmp_count_step_cycles); prints the number of counted calls.
#include "CompareAdapter.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const double Cycle = 0.001;

struct Build {
    void* so = nullptr;
    CmpCreateFn create;
    CmpDestroyFn destroy;
    CmpLoadFn load;
    CmpCalcFn calc;
    CmpStepFn step;
    CmpOutputFn output;
    CmpTimeCalcsFn timeCalcs;
    CmpTimeStepsFn timeSteps;
    CmpCountCalcsFn countCalcs;
    CmpCountStepsFn countSteps;
    CmpCalcFn vcalc;
    CmpStepFn vstep;
    CmpOutputFn voutput;
    CmpTimeStepsFn timeVSteps;
    CmpCountStepsFn countVSteps;
    CmpCalcFn mcalc;
    CmpStepFn mstep;
    CmpTimeStepsFn timeMSteps;
    CmpCountStepsFn countMSteps;
};

template <typename F>
void Bind(void* so, const char* name, F* f) {
    *f = reinterpret_cast<F>(dlsym(so, name));
    if (*f == nullptr) {
        std::fprintf(stderr, "missing %s: %s\n", name, dlerror());
        std::exit(2);
    }
}

Build Load(const std::string& path, bool ownNamespace) {
    Build b;
    b.so = ownNamespace ? dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL)
                        : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (b.so == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::exit(2);
    }
    // Name the trajectory library this adapter bound to (and its namespace).
    Lmid_t lmid = 0;
    dlinfo(b.so, RTLD_DI_LMID, &lmid);
    link_map* map = nullptr;
    dlinfo(b.so, RTLD_DI_LINKMAP, &map);
    for (; map != nullptr; map = map->l_next) {
        if (std::strstr(map->l_name, "libTrajectoryLib") != nullptr) {
            std::fprintf(stderr, "namespace %ld: %s\n", static_cast<long>(lmid), map->l_name);
        }
    }
    Bind(b.so, "cmp_create", &b.create);
    Bind(b.so, "cmp_destroy", &b.destroy);
    Bind(b.so, "cmp_load", &b.load);
    Bind(b.so, "cmp_calc", &b.calc);
    Bind(b.so, "cmp_step", &b.step);
    Bind(b.so, "cmp_output", &b.output);
    Bind(b.so, "cmp_time_calcs", &b.timeCalcs);
    Bind(b.so, "cmp_time_steps", &b.timeSteps);
    Bind(b.so, "cmp_count_calcs", &b.countCalcs);
    Bind(b.so, "cmp_count_steps", &b.countSteps);
    Bind(b.so, "cmp_vcalc", &b.vcalc);
    Bind(b.so, "cmp_vstep", &b.vstep);
    Bind(b.so, "cmp_voutput", &b.voutput);
    Bind(b.so, "cmp_time_vsteps", &b.timeVSteps);
    Bind(b.so, "cmp_count_vsteps", &b.countVSteps);
    Bind(b.so, "cmp_mcalc", &b.mcalc);
    Bind(b.so, "cmp_mstep", &b.mstep);
    Bind(b.so, "cmp_time_msteps", &b.timeMSteps);
    Bind(b.so, "cmp_count_msteps", &b.countMSteps);
    return b;
}

// ---------------------------------------------------------------------------
// Seeded problems

enum Kind { General, RestToRest, Collinear, AtLimits };

// Which calls a case makes: the position-based generator's, the
// velocity-based generator's, or the modules' cycle (both, see
// CompareAdapter.h).
enum Generator { Position, Velocity, Modules };

struct Draw {
    explicit Draw(std::uint64_t seed) : rng(seed), u(-1.0, 1.0) {}
    double operator()() { return u(rng); }
    std::mt19937_64 rng;
    std::uniform_real_distribution<double> u;
};

// Random in-limit state-to-state motions (as the benchmarks draw them).
CmpProblem MakeProblem(Draw& d, unsigned int n, Kind kind, int sync, bool extrema, double scale) {
    CmpProblem m;
    std::memset(&m, 0, sizeof m);
    m.dofs = n;
    m.syncBehave = sync;
    m.calcExtrema = extrema ? 1 : 0;
    const double dir[3] = {d(), d(), d()};
    const double cv = 0.6 * d(), ca = 0.5 * d(), cvt = 0.3 * d();
    for (unsigned int i = 0; i < n; ++i) {
        const double V = 1.0 + 2.0 * (d() + 1.0);
        const double A = 2.0 + 4.0 * (d() + 1.0);
        const double J = 10.0 + 40.0 * (d() + 1.0);
        double p = 3.0 * d(), PT = 3.0 * d(), v = 0.8 * V * d(), a = 0.8 * A * d(), VT = 0.5 * V * d();
        if (std::abs(v) + a * a / (2.0 * J) > 0.95 * V) {
            a = 0.0;
        }
        if (kind == RestToRest) {
            v = a = VT = 0.0;
        } else if (kind == Collinear) {
            // Every DOF on one line (with equal limits per unit of the line):
            // the case phase synchronization is made for.
            const double w = dir[i % 3] + (i >= 3 ? 0.5 * dir[(i + 1) % 3] : 0.0);
            p = 0.2 * w;
            PT = 2.0 * w;
            v = cv * w;
            a = ca * w;
            VT = cvt * w;
            const double ww = std::fabs(w) + 0.05;
            // Generous per-DOF limits proportional to the line's direction.
            const double Vl = 3.0 * ww, Al = 6.0 * ww, Jl = 40.0 * ww;
            m.V[i] = Vl;
            m.A[i] = Al;
            m.J[i] = Jl;
            m.p[i] = p * scale;
            m.PT[i] = PT * scale;
            m.v[i] = v * scale;
            m.a[i] = a * scale;
            m.VT[i] = VT * scale;
            m.V[i] *= scale;
            m.A[i] *= scale;
            m.J[i] *= scale;
            continue;
        } else if (kind == AtLimits) {
            // Acceleration exactly at its limit, velocity where it just brakes
            // in time, targets moving at the limit now and then.
            a = (d() < 0.0 ? -A : A);
            const double brake = A * A / (2.0 * J);
            v = (a > 0.0 ? 1.0 : -1.0) * std::max(0.0, V - brake) * (0.5 + 0.5 * std::fabs(d()));
            if (d() > 0.6) {
                VT = (d() < 0.0 ? -V : V);
            }
        }
        m.p[i] = p * scale;
        m.v[i] = v * scale;
        m.a[i] = a * scale;
        m.V[i] = V * scale;
        m.A[i] = A * scale;
        m.J[i] = J * scale;
        m.PT[i] = PT * scale;
        m.VT[i] = VT * scale;
    }
    return m;
}

// Position limits for LimitsBehave: far away (wide) or at a random distance
// beyond the start and the target, so that some motions reach them.
void SetLimits(Draw& d, CmpProblem* m, int limitsBehave, bool wide, double scale) {
    m->limitsBehave = limitsBehave;
    for (unsigned int i = 0; i < m->dofs; ++i) {
        const double lo = std::min(m->p[i], m->PT[i]), hi = std::max(m->p[i], m->PT[i]);
        const double spread = wide ? 50.0 * scale : (d() + 1.0) * scale;
        m->lo[i] = lo - spread;
        m->hi[i] = hi + spread;
    }
}

// Problems of one measured case: time sync without extremes (the issue's
// case) unless the case names other flags.
struct CaseFlags {
    int sync = 1;
    bool extrema = false;
    int limitsBehave = 0;
};

std::vector<CmpProblem> Problems(unsigned int n, Kind kind, std::size_t count, std::uint64_t seed,
                                 const CaseFlags& flags = CaseFlags()) {
    Draw d(seed);
    std::vector<CmpProblem> ps;
    for (std::size_t k = 0; k < count; ++k) {
        ps.push_back(MakeProblem(d, n, kind, flags.sync, flags.extrema, 1.0));
        if (flags.limitsBehave != 0) {
            SetLimits(d, &ps.back(), flags.limitsBehave, true, 1.0);
        }
    }
    return ps;
}

// ---------------------------------------------------------------------------
// time

double Median(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    const std::size_t m = x.size() / 2;
    return x.size() % 2 ? x[m] : 0.5 * (x[m - 1] + x[m]);
}

struct Side {
    Build* b;
    void* h;
};

// Per input the median of all rounds, for both builds, interleaved in blocks.
// Every round builds both rigs anew behind a padding block of the same random
// size, so both builds sample the same heap layouts.
void TimeCase(Build& ob, Build& nb, unsigned int n, const std::vector<CmpProblem>& ps, int rounds, bool steps,
              Generator generator, unsigned int cycles, std::vector<double>* oldTimes, std::vector<double>* newTimes) {
    const std::size_t inputs = ps.size();
    std::vector<std::vector<double>> to(inputs), tn(inputs);
    const std::size_t block = 16;
    std::vector<double> ns(block);
    std::mt19937_64 shuffle(4711);
    for (int r = 0; r < rounds; ++r) {
        const unsigned int pad = 64u * static_cast<unsigned int>(shuffle() % 128u);
        Side old{&ob, ob.create(n, Cycle, pad)}, now{&nb, nb.create(n, Cycle, pad)};
        ob.load(old.h, ps.data(), ps.size());
        nb.load(now.h, ps.data(), ps.size());
        std::vector<std::size_t> order(inputs);
        for (std::size_t k = 0; k < inputs; ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t start = 0; start < inputs; start += block) {
            const std::size_t len = std::min(block, inputs - start);
            const std::size_t* ks = &order[start];
            for (int pass = 0; pass < 2; ++pass) {
                // Alternate which build runs first, so neither profits from
                // the other's cache warm-up.
                const bool oldTurn = ((start / block + r) % 2 == 0) == (pass == 0);
                Side s = oldTurn ? old : now;
                std::vector<std::vector<double>>& times = oldTurn ? to : tn;
                if (generator == Modules) {
                    s.b->timeMSteps(s.h, ks, len, cycles, ns.data());
                } else if (generator == Velocity) {
                    s.b->timeVSteps(s.h, ks, len, cycles, ns.data());
                } else if (steps) {
                    s.b->timeSteps(s.h, ks, len, cycles, ns.data());
                } else {
                    s.b->timeCalcs(s.h, ks, len, ns.data());
                }
                for (std::size_t j = 0; j < len; ++j) {
                    times[ks[j]].push_back(ns[j]);
                }
            }
        }
        ob.destroy(old.h);
        nb.destroy(now.h);
    }
    oldTimes->resize(inputs);
    newTimes->resize(inputs);
    for (std::size_t k = 0; k < inputs; ++k) {
        (*oldTimes)[k] = Median(to[k]);
        (*newTimes)[k] = Median(tn[k]);
    }
}

int RunTime(Build& ob, Build& nb, std::size_t inputs, int rounds, std::uint64_t seed) {
    struct Case {
        const char* name;
        Kind kind;
        bool steps;
        Generator generator;
        CaseFlags flags;
    } cases[] = {{"new calculation, target velocities, time sync (SyncBehave 1, CalcExtrema false)", General, false,
                  Position, CaseFlags()},
                 {"new calculation, rest to rest, time sync (SyncBehave 1, CalcExtrema false)", RestToRest, false,
                  Position, CaseFlags()},
                 {"new calculation, phase sync allowed (SyncBehave 0, CalcExtrema false)", General, false, Position,
                  CaseFlags{0, false, 0}},
                 {"new calculation, collinear, phase sync (SyncBehave 0, CalcExtrema false)", Collinear, false,
                  Position, CaseFlags{0, false, 0}},
                 {"continuation (CalcExtrema false, settled override), per cycle", General, true, Position,
                  CaseFlags()},
                 {"continuation as the modules call it (SyncBehave 0, CalcExtrema true, LimitsBehave 2, limits "
                  "not reached), per cycle",
                  General, true, Position, CaseFlags{0, true, 2}},
                 {"velocity-based continuation as the modules call it (SyncBehave 3, CalcExtrema true, "
                  "LimitsBehave 2, limits not reached), per cycle",
                  General, true, Velocity, CaseFlags{3, true, 2}},
                 {"the modules' cycle in position planning: the position-based continuation as above, then the "
                  "velocity-based call (SyncBehave 3) on the same state, per cycle",
                  General, true, Modules, CaseFlags{0, true, 2}}};
    const unsigned int dofList[3] = {1, 3, 7};
    std::printf("times in ns: median of %d rounds per input, %zu seeded inputs (seed %llu)\n", rounds, inputs,
                static_cast<unsigned long long>(seed));
    for (const Case& c : cases) {
        std::printf("\n%s\n", c.name);
        std::printf("%5s %11s %11s %7s | %11s %11s %7s | %s\n", "dofs", "old median", "new median", "ratio",
                    "old slowest", "new slowest", "ratio", "per-input ratio min/median");
        for (unsigned int n : dofList) {
            const std::vector<CmpProblem> ps = Problems(n, c.kind, inputs, seed + n, c.flags);
            std::vector<double> to, tn;
            TimeCase(ob, nb, n, ps, rounds, c.steps, c.generator, 16, &to, &tn);
            std::vector<double> ratio(inputs);
            for (std::size_t k = 0; k < inputs; ++k) ratio[k] = to[k] / tn[k];
            const double mo = Median(to), mn = Median(tn);
            const double so = *std::max_element(to.begin(), to.end());
            const double sn = *std::max_element(tn.begin(), tn.end());
            std::printf("%5u %11.1f %11.1f %6.2fx | %11.1f %11.1f %6.2fx | %.2fx / %.2fx\n", n, mo, mn, mo / mn, so,
                        sn, so / sn, *std::min_element(ratio.begin(), ratio.end()), Median(ratio));
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// equal

struct Tally {
    std::size_t compared = 0, identical = 0, differing = 0;
};

// Tolerances on the problem's own scale, per DOF.
struct Scales {
    double T;                       // time scale of the motion
    std::vector<double> pos, vel, acc;
};

Scales ScalesOf(const CmpProblem& m, const std::vector<double>& o) {
    const unsigned int n = m.dofs;
    double T = Cycle;
    auto finite = [](double t) { return std::isfinite(t) && std::fabs(t) < 1e10; };
    if (finite(o[5])) T = std::max(T, std::fabs(o[5]));
    for (unsigned int i = 0; i < n; ++i) {
        const double e = o[CmpHeaderFields + CmpPerDofFields * i + 7];
        if (finite(e)) T = std::max(T, std::fabs(e));
    }
    Scales s;
    s.T = T;
    for (unsigned int i = 0; i < n; ++i) {
        const double V = m.V[i], A = m.A[i];
        s.pos.push_back(1e-8 * (std::fabs(m.p[i]) + std::fabs(m.PT[i]) +
                                (std::fabs(m.v[i]) + std::fabs(m.VT[i]) + V) * (T + Cycle)));
        s.vel.push_back(1e-8 * (std::fabs(m.v[i]) + std::fabs(m.VT[i]) + V + A * Cycle));
        s.acc.push_back(1e-8 * (std::fabs(m.a[i]) + A));
    }
    return s;
}

struct Mismatch {
    std::string what;
    double oldValue, newValue, tolerance;
};

// The largest difference of any compared value, as a share of its tolerance
// (the report of how close the differing outputs come to them).
struct LargestDifference {
    double share = 0.0;
    std::string what;
};
LargestDifference largestDifference;

bool Near(double a, double b, double tol) {
    if (a == b) return true;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tol;
}

double TimeTol(double t, const Scales& s) { return 1e-9 * std::max(std::fabs(t), s.T); }

// Polynomial of a segment at time t.
void Eval(const double* seg, double t, double* p, double* v, double* a) {
    *p = seg[0] + t * (seg[1] + t * (seg[2] + t * seg[3]));
    *v = seg[4] + t * (seg[5] + t * seg[6]);
    *a = seg[7] + t * seg[8];
}

// Where DOF i's segment block (count, then the segments) starts in an output.
std::size_t SegmentBlock(unsigned int n, unsigned int i) {
    return CmpHeaderFields + CmpPerDofFields * n + CmpRowArrays * n * n +
           i * (1 + CmpSegments * CmpSegmentFields);
}

// State of DOF i of the plan in output o at time rel after the start of the
// current cycle: the segments' polynomials run in the time since their
// plan's start, their end times count from the start of the current cycle,
// which lies at `origin` in the polynomials' time; a time at a segment's end
// belongs to that segment, as in the library.
bool PlanState(const std::vector<double>& o, unsigned int n, unsigned int i, double origin, double rel, double* p,
               double* v, double* a) {
    const std::size_t at = SegmentBlock(n, i);
    const int count = static_cast<int>(o[at]);
    if (!std::isfinite(origin) || count < 1 || count > CmpSegments) return false;
    int s = 0;
    while (s < count - 1 && rel > o[at + 1 + CmpSegmentFields * s + 9]) ++s;
    Eval(&o[at + 1 + CmpSegmentFields * s], origin + rel, p, v, a);
    return std::isfinite(*p);
}

// Results whose record holds the plan of this call: 0, 1 and -108 (a
// position limit reached). Other failures keep the last plan's segments.
bool PlanResult(double r) { return r == 0.0 || r == 1.0 || r == -108.0; }

// Where the start of the current cycle lies in the time of DOF j's segment
// polynomials: the plan's cycles so far (`cycles`, times the override), or 0
// for a stop motion planned in this cycle. The one under which the segments
// reproduce the record's own states of DOF j at its extremes is taken; NaN
// where none does (no plan of this call, no extremes, standstill).
double SegmentOrigin(const std::vector<double>& x, unsigned int n, unsigned int j, double cycles, const Scales& s) {
    const double ov = x[6];
    if (!PlanResult(x[0]) || !(ov > 1e-7)) return std::nan("");
    const double scale[3] = {1.0, ov, ov * ov};
    const double tol[3] = {s.pos[j], s.vel[j], s.acc[j]};
    const std::size_t rows = CmpHeaderFields + CmpPerDofFields * n;
    for (double origin : {cycles, 0.0}) {
        bool ok = true;
        for (int e = 0; e < 2 && ok; ++e) {  // min, max
            double st[3];
            ok = PlanState(x, n, j, origin, x[CmpHeaderFields + CmpPerDofFields * j + 3 + e] * ov, &st[0], &st[1],
                           &st[2]);
            for (int q = 0; q < 3 && ok; ++q) {
                ok = Near(st[q] * scale[q], x[rows + (3 * e + q) * n * n + j * n + j], tol[q]);
            }
        }
        if (ok) return origin;
    }
    return std::nan("");
}

// Is the new build's extremum (min: k = 3, max: k = 4) of DOF i, at another
// time or position than the old build's, equally the extremum of the old
// build's motion? Where the position is flat (the velocity only touches zero)
// an extremum's time is defined only to about the square root of a rounding,
// while its position is defined to the rounding. The new extremum is accepted
// when the old plan's position at the new time agrees with the new extremum
// position within the position tolerance, and that position
// - agrees with the old extremum position within the tolerance, the times
//   lying within (6 tol / J)^(1/3) of each other: at a flat point the
//   acceleration is zero as well, at the jerk limit any motion stays within
//   the tolerance band for that long, and roundings move the time by far
//   less (without the bound a DOF at rest would accept any later time); or
// - is more extreme than the old extremum position by more than the
//   tolerance: the old extremum was not the extremum of its motion (a
//   rounding-sized jerk in a hold once put the computed root of its velocity
//   far off), and the new build reports the motion's extremum more exactly.
// Where the position is not flat, a time off by more than the time tolerance
// moves the position at it by far more than the position tolerance.
// originOld: see SegmentOrigin; relOld, relNew: both times after the cycle's start.
bool SameExtremum(const CmpProblem& m, unsigned int i, int k, double originOld, const std::vector<double>& o,
                  const std::vector<double>& w, const Scales& s, double relOld, double relNew) {
    const std::size_t at = CmpHeaderFields + CmpPerDofFields * i + k + 2;
    const double tol = s.pos[i];
    double p, v, a;
    if (!PlanState(o, m.dofs, i, originOld, relNew, &p, &v, &a) || !(std::fabs(p - w[at]) <= tol)) return false;
    const double more = (k == 4) ? 1.0 : -1.0;  // direction of a more extreme position
    const double gain = more * (w[at] - o[at]);
    // The old motion passes a more extreme position than the old extremum.
    if (gain > tol) return true;
    return gain >= -tol && std::fabs(relNew - relOld) <= std::cbrt(6.0 * tol / m.J[i]);
}

// segScales: the scales of the problem whose plan the segments belong to (a
// failed call leaves the last plan's segments in the record).
void CompareOutputs(const CmpProblem& m, const std::vector<double>& o, const std::vector<double>& w,
                    double cycleStart, const Scales& segScales, std::vector<Mismatch>* bad) {
    const unsigned int n = m.dofs;
    const Scales s = ScalesOf(m, o);
    auto check = [&](const std::string& what, double a, double b, double tol) {
        if (!Near(a, b, tol)) bad->push_back({what, a, b, tol});
        const double share = (a == b) ? 0.0 : std::fabs(a - b) / tol;
        if (share > largestDifference.share) largestDifference = {share, what};
    };
    const char* header[CmpHeaderFields] = {"Result", "NewCalculation", "PhaseSynchronized", "OverrideFilterActive",
                                           "SlowestDOF", "RemainingTime", "AppliedOverride", "TargetOvershoot"};
    for (int k = 0; k < CmpHeaderFields; ++k) {
        double tol = 0.0;
        if (k == 5) tol = TimeTol(o[k], s);
        if (k == 6) tol = 1e-12;
        // Several DOFs can share the longest time: the slowest DOF may then be
        // any of them, as long as their times agree.
        if (k == 4 && o[k] != w[k]) continue;
        check(header[k], o[k], w[k], tol);
    }
    const char* perDof[CmpPerDofFields] = {"NewPos",        "NewVel",        "NewAcc",        "MinExtremaTime",
                                           "MaxExtremaTime", "MinPosExtrema", "MaxPosExtrema", "ExecutionTime"};
    // Per DOF the segments' time origin in each build, and per DOF and
    // extremum (min, max) whether it agrees (within the tolerances or as the
    // same extremum) and both times after the cycle's start.
    std::vector<double> originOld(n), originNew(n);
    for (unsigned int j = 0; j < n; ++j) {
        originOld[j] = SegmentOrigin(o, n, j, cycleStart, s);
        originNew[j] = SegmentOrigin(w, n, j, cycleStart, s);
    }
    std::vector<int> accepted(2 * n, 0);
    std::vector<double> relOld(2 * n, 0.0), relNew(2 * n, 0.0);
    for (unsigned int i = 0; i < n; ++i) {
        for (int k = 0; k < CmpPerDofFields; ++k) {
            const std::size_t at = CmpHeaderFields + CmpPerDofFields * i + k;
            double tol = s.pos[i];
            if (k == 1) tol = s.vel[i];
            if (k == 2) tol = s.acc[i];
            if (k == 3 || k == 4 || k == 7) tol = TimeTol(o[at], s);
            if (k == 3 || k == 4) {
                // The extremum's time and position (two fields on) together.
                const std::size_t e = 2 * i + static_cast<std::size_t>(k - 3);
                relOld[e] = o[at] * o[6];
                relNew[e] = w[at] * w[6];
                const bool near = Near(o[at], w[at], tol) && Near(o[at + 2], w[at + 2], s.pos[i]);
                accepted[e] = near || (originOld[i] == originNew[i] && o[6] == w[6] &&
                                       SameExtremum(m, i, k, originOld[i], o, w, s, relOld[e], relNew[e]));
                if (accepted[e]) continue;
            }
            if ((k == 5 || k == 6) && accepted[2 * i + static_cast<std::size_t>(k - 5)]) continue;
            check(std::string(perDof[k]) + "[" + std::to_string(i) + "]", o[at], w[at], tol);
        }
    }
    const char* rowNames[CmpRowArrays] = {"PositionsAtMin", "VelocitiesAtMin", "AccelerationsAtMin",
                                          "PositionsAtMax", "VelocitiesAtMax", "AccelerationsAtMax"};
    std::size_t at = CmpHeaderFields + CmpPerDofFields * n;
    for (int k = 0; k < CmpRowArrays; ++k) {
        for (unsigned int row = 0; row < n; ++row) {
            const std::size_t e = 2 * row + static_cast<std::size_t>(k / 3);
            for (unsigned int j = 0; j < n; ++j, ++at) {
                const double tol = (k % 3 == 0) ? s.pos[j] : (k % 3 == 1) ? s.vel[j] : s.acc[j];
                if (accepted[e] && !Near(o[at], w[at], tol)) {
                    // The states at the extremum: its time may differ within
                    // the time tolerance (or at a flat position) and the
                    // states with it, so each build's state is compared with
                    // the other plan's at the same time.
                    const double ov = o[6];
                    const double scale[3] = {1.0, ov, ov * ov};
                    double x[3], y[3];
                    if (PlanState(o, n, j, originOld[j], relNew[e], &x[0], &x[1], &x[2]) &&
                        Near(x[k % 3] * scale[k % 3], w[at], tol)) {
                        continue;
                    }
                    if (PlanState(w, n, j, originNew[j], relOld[e], &y[0], &y[1], &y[2]) &&
                        Near(o[at], y[k % 3] * scale[k % 3], tol)) {
                        continue;
                    }
                    // A stopping DOF's segments hold its stop motion, not the
                    // plan the other DOFs' rows sample: the old row's state is
                    // carried over the time between the two extremum times by
                    // its own velocity and acceleration, the jerk within J
                    // (at override 1, where times and states are the plan's).
                    const std::size_t base = at - static_cast<std::size_t>(k % 3) * n * n;  // position row
                    const double dt = relNew[e] - relOld[e];
                    const double p0 = o[base], v0 = o[base + n * n], a0 = o[base + 2 * n * n];
                    const double J = m.J[j], adt = std::fabs(dt);
                    const double carried[3] = {p0 + v0 * dt + a0 * dt * dt / 2.0, v0 + a0 * dt, a0};
                    const double slack[3] = {J * adt * adt * adt / 6.0, J * adt * adt / 2.0, J * adt};
                    if (ov == 1.0 && std::fabs(w[at] - carried[k % 3]) <= tol + slack[k % 3]) continue;
                }
                check(std::string(rowNames[k]) + "[" + std::to_string(row) + "][" + std::to_string(j) + "]", o[at],
                      w[at], tol);
            }
        }
    }
    for (unsigned int i = 0; i < n; ++i) {
        const int count = static_cast<int>(o[at]);
        const std::string dof = "[" + std::to_string(i) + "]";
        check("SegmentCount" + dof, o[at], w[at], 0.0);
        ++at;
        double start = 0.0;
        for (int seg = 0; seg < CmpSegments; ++seg, at += CmpSegmentFields) {
            if (seg >= count) continue;
            const double* so = &o[at];
            const double* sw = &w[at];
            const std::string name = "Segment" + dof + "[" + std::to_string(seg) + "]";
            check(name + ".EndTime", so[9], sw[9], TimeTol(so[9], segScales));
            // The polynomials are compared by their values over the segment
            // (their coefficients in absolute time are badly conditioned).
            const double end = std::min(so[9], start + segScales.T + 1.0);
            const double ts[3] = {start, 0.5 * (start + end), end};
            for (double t : ts) {
                double po, vo, ao, pw, vw, aw;
                Eval(so, t, &po, &vo, &ao);
                Eval(sw, t, &pw, &vw, &aw);
                // Values far beyond the motion's time scale grow with t.
                const double grow = 1.0 + std::fabs(t) / segScales.T;
                check(name + ".p(t)", po, pw, segScales.pos[i] * grow * grow * grow);
                check(name + ".v(t)", vo, vw, segScales.vel[i] * grow * grow);
                check(name + ".a(t)", ao, aw, segScales.acc[i] * grow);
            }
            start = so[9];
        }
    }
    // The velocity-based record: PositionsAtTargetVelocity follows.
    if (o.size() > CmpOutputSize(n)) {
        for (unsigned int i = 0; i < n; ++i, ++at) {
            check("PositionsAtTargetVelocity[" + std::to_string(i) + "]", o[at], w[at], s.pos[i]);
        }
    }
}

std::string Describe(const CmpProblem& m) {
    std::string t;
    char buf[256];
    std::snprintf(buf, sizeof buf, "dofs %u SyncBehave %d CalcExtrema %d MinimumSynchronizationTime %.17g\n", m.dofs,
                  m.syncBehave, m.calcExtrema, m.minimumSynchronizationTime);
    t += buf;
    for (unsigned int i = 0; i < m.dofs; ++i) {
        std::snprintf(buf, sizeof buf, "  p %.17g v %.17g a %.17g V %.17g A %.17g J %.17g PT %.17g VT %.17g\n",
                      m.p[i], m.v[i], m.a[i], m.V[i], m.A[i], m.J[i], m.PT[i], m.VT[i]);
        t += buf;
    }
    return t;
}

int RunEqual(Build& ob, Build& nb, std::size_t perCase, std::uint64_t seed, std::size_t show, int limitsBehave,
             Generator generator, std::size_t cont) {
    const bool velocity = generator == Velocity;
    const bool modules = generator == Modules;
    const double scales[3] = {1.0, 1e-3, 1e5};
    const Kind kinds[4] = {General, RestToRest, Collinear, AtLimits};
    const char* kindNames[4] = {"general", "rest-to-rest", "collinear", "at-limits"};
    Tally calcs, steps;
    std::map<int, std::size_t> results;
    std::size_t shown = 0;
    std::map<std::string, std::size_t> fieldCounts;
    for (unsigned int n = 1; n <= CmpMaxDofs; ++n) {
        void* ho = ob.create(n, Cycle, 0);
        void* hn = nb.create(n, Cycle, 0);
        const std::size_t size = velocity ? CmpVelocityOutputSize(n) : CmpOutputSize(n);
        // The modules' cycle: the velocity-based record follows the position-based one.
        const std::size_t vsize = modules ? CmpVelocityOutputSize(n) : 0;
        std::vector<double> o(size + vsize), w(size + vsize);
        const CmpCalcFn ocalc = velocity ? ob.vcalc : modules ? ob.mcalc : ob.calc;
        const CmpCalcFn ncalc = velocity ? nb.vcalc : modules ? nb.mcalc : nb.calc;
        const CmpStepFn ostep = velocity ? ob.vstep : modules ? ob.mstep : ob.step;
        const CmpStepFn nstep = velocity ? nb.vstep : modules ? nb.mstep : nb.step;
        const CmpOutputFn oout = velocity ? ob.voutput : ob.output, nout = velocity ? nb.voutput : nb.output;
        Draw d(seed * 1000003u + n);
        Scales segScales;
        bool haveSegScales = false;
        for (int sync = 0; sync <= 3; ++sync) {
            for (int extrema = 0; extrema <= 1; ++extrema) {
                for (double scale : scales) {
                    for (int ki = 0; ki < 4; ++ki) {
                        std::vector<CmpProblem> ps;
                        for (std::size_t k = 0; k < perCase; ++k) {
                            ps.push_back(MakeProblem(d, n, kinds[ki], sync, extrema != 0, scale));
                            // One in ten asks for a minimum synchronization time.
                            if (d() > 0.8) ps.back().minimumSynchronizationTime = 1.5 * (d() + 1.0);
                            // With LimitsBehave, one in four has its limits far away.
                            if (limitsBehave != 0) SetLimits(d, &ps.back(), limitsBehave, d() > 0.5, scale);
                        }
                        ob.load(ho, ps.data(), ps.size());
                        nb.load(hn, ps.data(), ps.size());
                        for (std::size_t k = 0; k < ps.size(); ++k) {
                            for (std::size_t c = 0; c <= cont; ++c) {
                                const int ro = c == 0 ? ocalc(ho, k) : ostep(ho);
                                const int rn = c == 0 ? ncalc(hn, k) : nstep(hn);
                                (void)rn;
                                oout(ho, o.data(), size);
                                nout(hn, w.data(), size);
                                if (modules) {
                                    ob.voutput(ho, o.data() + size, vsize);
                                    nb.voutput(hn, w.data() + size, vsize);
                                }
                                // A failed call leaves the last plan's segments
                                // in the record: they are judged on its scales.
                                if (PlanResult(ro) || !haveSegScales) {
                                    segScales = ScalesOf(ps[k], o);
                                    haveSegScales = true;
                                }
                                Tally& t = c == 0 ? calcs : steps;
                                ++t.compared;
                                if (c == 0) ++results[ro];
                                if (std::memcmp(o.data(), w.data(), (size + vsize) * sizeof(double)) == 0) {
                                    ++t.identical;
                                    continue;
                                }
                                std::vector<Mismatch> bad;
                                const std::vector<double> op(o.begin(), o.begin() + size);
                                const std::vector<double> wp(w.begin(), w.begin() + size);
                                CompareOutputs(ps[k], op, wp, static_cast<double>(c) * Cycle * o[6], segScales,
                                               &bad);
                                if (modules) {
                                    // The velocity-based plan starts from this cycle's state.
                                    const std::vector<double> ov(o.begin() + size, o.end());
                                    const std::vector<double> wv(w.begin() + size, w.end());
                                    std::vector<Mismatch> vbad;
                                    CompareOutputs(ps[k], ov, wv, 0.0, ScalesOf(ps[k], ov), &vbad);
                                    for (Mismatch& b : vbad) {
                                        b.what = "velocity-based " + b.what;
                                        bad.push_back(b);
                                    }
                                }
                                if (bad.empty()) continue;
                                ++t.differing;
                                for (const Mismatch& b : bad) {
                                    ++fieldCounts[b.what.substr(0, b.what.find('['))];
                                }
                                if (shown < show) {
                                    ++shown;
                                    std::printf("DIFFERENCE (%s, scale %g, %s):\n%s", kindNames[ki], scale,
                                                c == 0 ? "new calculation" : "continuation cycle",
                                                Describe(ps[k]).c_str());
                                    for (std::size_t b = 0; b < bad.size() && b < 8; ++b) {
                                        std::printf("  %s: old %.17g new %.17g (tolerance %.3g)\n",
                                                    bad[b].what.c_str(), bad[b].oldValue, bad[b].newValue,
                                                    bad[b].tolerance);
                                    }
                                }
                                break;  // the continuation of a differing plan differs as well
                            }
                        }
                    }
                }
            }
        }
        ob.destroy(ho);
        nb.destroy(hn);
    }
    std::printf("new calculations: %zu compared, %zu bit-identical, %zu differ beyond the tolerances\n",
                calcs.compared, calcs.identical, calcs.differing);
    std::printf("continuation cycles: %zu compared, %zu bit-identical, %zu differ beyond the tolerances\n",
                steps.compared, steps.identical, steps.differing);
    std::printf("results of the old build:");
    for (const auto& r : results) std::printf(" %d: %zu", r.first, r.second);
    std::printf("\n");
    for (const auto& f : fieldCounts) std::printf("  differing field %s: %zu\n", f.first.c_str(), f.second);
    std::printf("largest difference: %.3g of its tolerance%s%s\n", largestDifference.share,
                largestDifference.what.empty() ? "" : " in ", largestDifference.what.c_str());
    const bool ok = calcs.differing == 0 && steps.differing == 0;
    std::printf("%s\n", ok ? "EQUAL within tolerances" : "DIFFERENT");
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// count

// Cases: new, rest, cont (the issue's: time sync, no extremes), phase (new
// calculation with SyncBehave 0 and extremes), collinear (a new calculation
// of DOFs on one line, SyncBehave 0, no extremes), limits (continuation as the
// modules call it: SyncBehave 0, extremes, LimitsBehave 2 with limits that
// are not reached), vcont (the velocity-based generator's continuation as
// the modules call it: SyncBehave 3, extremes, LimitsBehave 2), modules (the
// modules' cycle in position planning: limits' call, then the velocity-based
// generator's on the same state; one count per cycle of both calls).
int RunCount(Build& b, const std::string& which, unsigned int n, std::size_t inputs, std::uint64_t seed) {
    const Kind kind = which == "rest" ? RestToRest : which == "collinear" ? Collinear : General;
    CaseFlags flags;
    if (which == "phase") flags = CaseFlags{0, true, 0};
    if (which == "collinear") flags = CaseFlags{0, false, 0};
    if (which == "limits") flags = CaseFlags{0, true, 2};
    if (which == "vcont") flags = CaseFlags{3, true, 2};
    if (which == "modules") flags = CaseFlags{0, true, 2};
    const std::vector<CmpProblem> ps = Problems(n, kind, inputs, seed + n, flags);
    void* h = b.create(n, Cycle, 0);
    b.load(h, ps.data(), ps.size());
    std::vector<std::size_t> ks(inputs);
    for (std::size_t k = 0; k < inputs; ++k) ks[k] = k;
    const unsigned int cycles = 16;
    if (which == "modules") {
        b.countMSteps(h, ks.data(), ks.size(), cycles);
        std::printf("counted calls: %zu\n", inputs * cycles);
    } else if (which == "vcont") {
        b.countVSteps(h, ks.data(), ks.size(), cycles);
        std::printf("counted calls: %zu\n", inputs * cycles);
    } else if (which == "cont" || which == "limits") {
        b.countSteps(h, ks.data(), ks.size(), cycles);
        std::printf("counted calls: %zu\n", inputs * cycles);
    } else {
        b.countCalcs(h, ks.data(), ks.size());
        std::printf("counted calls: %zu\n", inputs);
    }
    b.destroy(h);
    return 0;
}

Generator GeneratorOf(const std::string& name) {
    if (name == "velocity") return Velocity;
    if (name == "modules") return Modules;
    return Position;
}

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s time|equal|count ...  (see the head of bench/compare/trajectory_compare.cpp)\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::uint64_t seed = std::strtoull(Arg(argc, argv, "--seed", "20261214"), nullptr, 10);
    if (mode == "count") {
        Build b = Load(Arg(argc, argv, "--lib", ""), false);
        return RunCount(b, Arg(argc, argv, "--case", "new"),
                        static_cast<unsigned int>(std::atoi(Arg(argc, argv, "--dofs", "7"))),
                        std::strtoul(Arg(argc, argv, "--inputs", "200"), nullptr, 10), seed);
    }
    Build ob = Load(Arg(argc, argv, "--old", ""), true);
    Build nb = Load(Arg(argc, argv, "--new", ""), true);
    if (mode == "time") {
        return RunTime(ob, nb, std::strtoul(Arg(argc, argv, "--inputs", "200"), nullptr, 10),
                       std::atoi(Arg(argc, argv, "--rounds", "15")), seed);
    }
    if (mode == "equal") {
        return RunEqual(ob, nb, std::strtoul(Arg(argc, argv, "--per-case", "40"), nullptr, 10), seed,
                        std::strtoul(Arg(argc, argv, "--show", "10"), nullptr, 10),
                        std::atoi(Arg(argc, argv, "--limits-behave", "0")),
                        GeneratorOf(Arg(argc, argv, "--generator", "position")),
                        std::strtoul(Arg(argc, argv, "--cycles", "2"), nullptr, 10));
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
