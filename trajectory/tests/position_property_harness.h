#pragma once
// Property checks of the whole trajectory library, driven only through
// TrajectoryAPI: seeded random position-based motions are stepped cycle by
// cycle (the output fed back as the next input) and every cycle is checked
// against kinematic invariants instead of against numbers copied from the code.
#include "AllocCounter.h"
#include "TrajectoryAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace posprop {

const unsigned int MaxDOFs = 7;

struct Problem {
    unsigned int n = 1;
    double cycle = 0.001;
    std::uint8_t sync = 0;
    int overrideMode = 0;  // 0: 1.0, 1: constant 0.5, 2: changing during the motion
    int velLimitRecovery = 0;
    bool insideLimits = true;
    bool restToRest = false;
    bool wantMinSync = false;
    double unit[MaxDOFs] = {};
    double p0[MaxDOFs] = {}, v0[MaxDOFs] = {}, a0[MaxDOFs] = {};
    double V[MaxDOFs] = {}, A[MaxDOFs] = {}, J[MaxDOFs] = {};
    double PT[MaxDOFs] = {}, VT[MaxDOFs] = {};
};

struct Stats {
    long problems = 0;
    long cycles = 0;
    long phaseSynchronized = 0;
    long failures = 0;
    std::vector<std::string> messages;
    void Fail(const std::string& m) {
        ++failures;
        if (messages.size() < 12) {
            messages.push_back(m);
        }
    }
};

inline double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Random problem. Limits, distances and cycle times are chosen so that a
// motion lasts at most a few thousand cycles.
inline Problem MakeProblem(std::mt19937_64& rng) {
    Problem pr;
    pr.n = 1 + static_cast<unsigned int>(rng() % MaxDOFs);
    const double cycles[3] = {0.001, 0.004, 0.008};
    pr.cycle = cycles[rng() % 3];
    pr.sync = static_cast<std::uint8_t>(rng() % 4);
    const unsigned int om = static_cast<unsigned int>(rng() % 10);
    pr.overrideMode = (om < 7) ? 0 : (om < 9 ? 1 : 2);
    pr.velLimitRecovery = static_cast<int>(rng() % 2);
    const unsigned int kind = static_cast<unsigned int>(rng() % 10);
    pr.restToRest = kind < 3;
    pr.insideLimits = kind < 8;
    pr.wantMinSync = (rng() % 8) == 0;
    // Phase-synchronizable layouts: one common direction for every DOF.
    const bool collinear = (rng() % 4) == 0;
    double dir[MaxDOFs];
    double speed = Uniform(rng, -1.0, 1.0);
    double acc = Uniform(rng, -1.0, 1.0);
    double tv = Uniform(rng, -0.5, 0.5);
    for (unsigned int i = 0; i < pr.n; ++i) {
        dir[i] = Uniform(rng, -1.0, 1.0);
    }
    const double unitChoices[6] = {1.0, 1.0, 1e-3, 1e3, 0.05, 200.0};
    const bool commonUnit = collinear || (rng() % 2) == 0;
    const double common = unitChoices[rng() % 6];
    for (unsigned int i = 0; i < pr.n; ++i) {
        const double u = commonUnit ? common : unitChoices[rng() % 6];
        pr.unit[i] = u;
        double V = Uniform(rng, 0.5, 3.0);
        double A = Uniform(rng, 1.0, 10.0);
        double J = Uniform(rng, 5.0, 100.0);
        if (collinear) {
            V = 2.0;
            A = 5.0;
            J = 40.0;
        }
        pr.V[i] = V * u;
        pr.A[i] = A * u;
        pr.J[i] = J * u;
        pr.p0[i] = Uniform(rng, -3.0, 3.0) * u;
        double dist = Uniform(rng, -4.0, 4.0);
        if (rng() % 10 == 0) {
            dist = Uniform(rng, -1e-3, 1e-3);
        }
        if (collinear) {
            dist = 4.0 * dir[i];
        }
        pr.PT[i] = pr.p0[i] + dist * u;
        if (pr.restToRest) {
            continue;
        }
        const double reach = pr.insideLimits ? 0.95 : 1.6;
        if (collinear) {
            pr.v0[i] = speed * dir[i] * V * reach * u;
            pr.a0[i] = acc * dir[i] * A * reach * u;
            pr.VT[i] = tv * dir[i] * V * u;
        } else {
            pr.v0[i] = Uniform(rng, -reach, reach) * V * u;
            pr.a0[i] = Uniform(rng, -reach, reach) * A * u;
            pr.VT[i] = (rng() % 3 == 0) ? 0.0 : Uniform(rng, -0.8, 0.8) * V * u;
        }
        if (pr.insideLimits) {
            // Stay inside the velocity limit while the acceleration decays.
            const double a = pr.a0[i];
            const double vStop = pr.v0[i] + ((a >= 0) ? 1 : -1) * a * a / (2.0 * pr.J[i]);
            if (std::fabs(vStop) > 0.98 * pr.V[i]) {
                pr.a0[i] = 0.0;
            }
        }
    }
    if (pr.overrideMode == 1) {
        // The state was produced at override 0.5: in trajectory time it is
        // twice as fast.
        for (unsigned int i = 0; i < pr.n; ++i) {
            pr.v0[i] *= 0.5;
            pr.a0[i] *= 0.25;
        }
    }
    return pr;
}

inline double Scale(const Problem& pr, unsigned int i) {
    return std::max(std::max(std::fabs(pr.p0[i]), std::fabs(pr.PT[i])), std::max(pr.V[i], pr.unit[i]));
}

inline void Fill(const Problem& pr, TrajPositionInputParameters* in) {
    for (unsigned int i = 0; i < pr.n; ++i) {
        (*in->Selection)[i] = true;
        (*in->CurrentPos)[i] = pr.p0[i];
        (*in->CurrentVel)[i] = pr.v0[i];
        (*in->CurrentAcc)[i] = pr.a0[i];
        (*in->MaxVel)[i] = pr.V[i];
        (*in->MaxAcc)[i] = pr.A[i];
        (*in->MaxJerk)[i] = pr.J[i];
        (*in->DestPos)[i] = pr.PT[i];
        (*in->DestVel)[i] = pr.VT[i];
        (*in->PositionMin)[i] = -1e9;
        (*in->PositionMax)[i] = 1e9;
    }
}

inline void FeedBack(const TrajPositionOutputParameters& out, TrajPositionInputParameters* in, unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        (*in->CurrentPos)[i] = (*out.NewPos)[i];
        (*in->CurrentVel)[i] = (*out.NewVel)[i];
        (*in->CurrentAcc)[i] = (*out.NewAcc)[i];
    }
}

inline std::string Describe(const Problem& pr, std::uint64_t seed) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "seed %llu: n %u cycle %g sync %u override %d rest %d inside %d recovery %d",
                  static_cast<unsigned long long>(seed), pr.n, pr.cycle, pr.sync, pr.overrideMode,
                  pr.restToRest ? 1 : 0, pr.insideLimits ? 1 : 0, pr.velLimitRecovery);
    return buf;
}

// Minimum time of each DOF alone (a single selected DOF runs its own
// time-optimal profile).
inline double MinimumTimeAlone(const Problem& pr, unsigned int dof) {
    TrajectoryAPI api(pr.n, pr.cycle, 0, 2.0);
    TrajPositionInputParameters in(pr.n);
    TrajPositionOutputParameters out(pr.n);
    TrajPositionFlags flags;
    flags.SyncBehave = 3;
    flags.VelLimitRecovery = pr.velLimitRecovery;
    Fill(pr, &in);
    for (unsigned int i = 0; i < pr.n; ++i) {
        (*in.Selection)[i] = (i == dof);
    }
    const int r = api.TrajPosition(in, &out, flags);
    if (r != 0 && r != 1) {
        return -1.0;
    }
    return (*out.ExecutionTimes)[dof];
}

// Power-form segment evaluation. The coefficients are in absolute trajectory
// time, so rounding grows with the size of the terms: *m receives, for
// position, velocity and acceleration, the sum of the terms' magnitudes.
inline void EvalSegment(const TrajSegment& s, double t, double* p, double* v, double* a, double m[3] = nullptr) {
    *p = ((s.Position[3] * t + s.Position[2]) * t + s.Position[1]) * t + s.Position[0];
    *v = (s.Velocity[2] * t + s.Velocity[1]) * t + s.Velocity[0];
    *a = s.Acceleration[1] * t + s.Acceleration[0];
    if (m != nullptr) {
        const double at = std::fabs(t);
        m[0] = ((std::fabs(s.Position[3]) * at + std::fabs(s.Position[2])) * at + std::fabs(s.Position[1])) * at +
               std::fabs(s.Position[0]);
        m[1] = (std::fabs(s.Velocity[2]) * at + std::fabs(s.Velocity[1])) * at + std::fabs(s.Velocity[0]);
        m[2] = std::fabs(s.Acceleration[1]) * at + std::fabs(s.Acceleration[0]);
    }
}

inline bool Near(double x, double y, double tol) { return std::fabs(x - y) <= tol; }

// Steps one random problem to its final state and checks every property.
inline void RunProblem(std::uint64_t seed, Stats* st) {
    std::mt19937_64 rng(seed);
    Problem pr = MakeProblem(rng);
    const unsigned int n = pr.n;
    const std::string what = Describe(pr, seed);
    char msg[512];
    ++st->problems;

    // Minimal synchronization time reference: every DOF alone.
    double tMaxAlone = 0.0;
    const bool checkMinimal = pr.sync != 3 && pr.overrideMode == 0;
    if (checkMinimal) {
        for (unsigned int i = 0; i < n; ++i) {
            const double t = MinimumTimeAlone(pr, i);
            if (t < 0.0) {
                st->Fail(what + ": single-DOF calculation failed");
                return;
            }
            tMaxAlone = std::max(tMaxAlone, t);
        }
    }
    double minSync = 0.0;
    if (checkMinimal && pr.wantMinSync) {
        minSync = 1.3 * tMaxAlone + 0.01;
    }

    TrajectoryAPI api(n, pr.cycle, 0, 2.0);
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n);
    TrajPositionOutputParameters probe(n);
    TrajPositionFlags flags;
    flags.SyncBehave = pr.sync;
    flags.VelLimitRecovery = pr.velLimitRecovery;
    flags.CalcExtrema = (seed % 2) == 0;
    Fill(pr, &in);
    in.MinimumSynchronizationTime = minSync;
    double ov = 1.0;
    if (pr.overrideMode == 1) {
        ov = 0.5;
        api.SetupOverrideFilter(ov, 0.0);
    }
    in.OverrideValue = ov;

    alloc_counter::Scope allocations;
    int r = api.TrajPosition(in, &out, flags);
    if (r == -104 && pr.sync == 2) {
        return;  // phase synchronization demanded where it is impossible
    }
    if (r != 0 && r != 1) {
        std::snprintf(msg, sizeof msg, "%s: first call returned %d", what.c_str(), r);
        st->Fail(msg);
        return;
    }
    const bool phase = out.PhaseSynchronized && n > 1;
    if (phase) {
        ++st->phaseSynchronized;
    }
    if (pr.sync == 2 && !out.PhaseSynchronized) {
        st->Fail(what + ": phase synchronization demanded but not reported");
    }

    // The planned motion ends exactly in the target state, and continues
    // with the target velocity.
    double arrival[MaxDOFs];
    int e = api.TrajPositionAtAGivenSampleTime(0.0, &probe);
    if (e != 0 && e != 1) {
        st->Fail(what + ": evaluation at time 0 failed");
        return;
    }
    for (unsigned int i = 0; i < n; ++i) {
        arrival[i] = (pr.sync == 3) ? (*probe.ExecutionTimes)[i] : probe.RemainingTime;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const double tol = 1e-8 * Scale(pr, i);
        for (int later = 0; later < 2; ++later) {
            const double dt = later ? 0.5 : 0.0;
            if (arrival[i] < 0.0) {
                continue;
            }
            e = api.TrajPositionAtAGivenSampleTime(arrival[i] + dt, &probe);
            const double expectPos = pr.PT[i] + pr.VT[i] * dt;
            if ((e != 0 && e != 1) || !Near((*probe.NewPos)[i], expectPos, tol) ||
                !Near((*probe.NewVel)[i], pr.VT[i], tol) || !Near((*probe.NewAcc)[i], 0.0, tol)) {
                std::snprintf(msg, sizeof msg,
                              "%s: dof %u planned end state (%.12g %.12g %.12g) != target (%.12g %.12g 0) at +%g",
                              what.c_str(), i, (*probe.NewPos)[i], (*probe.NewVel)[i], (*probe.NewAcc)[i], expectPos,
                              pr.VT[i], dt);
                st->Fail(msg);
                return;
            }
        }
    }

    // Synchronization time: never below the greatest minimum time; exactly
    // that (or the minimum synchronization time) for rest-to-rest motions,
    // which have no inoperative intervals.
    const double announced = out.RemainingTime;
    if (checkMinimal) {
        const double floorTime = std::max(tMaxAlone, minSync);
        const double tol = 1e-9 * floorTime + 1e-9;
        if (announced < floorTime - tol || (pr.restToRest && announced > floorTime + tol)) {
            std::snprintf(msg, sizeof msg, "%s: synchronization time %.12g, greatest minimum time %.12g, minimum %g",
                          what.c_str(), announced, tMaxAlone, minSync);
            st->Fail(msg);
        }
    }

    // Arrival in real seconds from the start of the first cycle (the
    // evaluation at time 0 measures from the start of the cycle).
    double lastArrival = 0.0;
    double realArrival[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) {
        realArrival[i] = arrival[i] / ov;
        lastArrival = std::max(lastArrival, realArrival[i]);
    }
    double announcedLast = announced;
    if (pr.sync == 3) {
        announcedLast = 0.0;
        for (unsigned int i = 0; i < n; ++i) {
            announcedLast = std::max(announcedLast, (*out.ExecutionTimes)[i]);
        }
    }
    // The announced remaining time is the real arrival, also at an override
    // other than 1 (it counts from the start of the cycle, whose clock ran
    // cycle x override).
    if (pr.overrideMode != 2 && std::fabs(announcedLast - lastArrival) > 1e-9 * (1.0 + lastArrival)) {
        std::snprintf(msg, sizeof msg, "%s: announced %.9g s, arrival %.9g s", what.c_str(), announcedLast,
                      lastArrival);
        st->Fail(msg);
    }
    const double slowest = (pr.overrideMode == 2) ? 0.3 : 1.0;
    const int maxCycles = static_cast<int>(lastArrival / (pr.cycle * slowest)) + 2000;

    int segmentsAtStart[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) {
        segmentsAtStart[i] = out.Segments->SegmentCount[i];
    }
    double prevP[MaxDOFs], prevV[MaxDOFs], prevA[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) {
        prevP[i] = pr.p0[i];
        prevV[i] = pr.v0[i];
        prevA[i] = pr.a0[i];
    }
    const bool steady = pr.overrideMode != 2;
    const bool checkLimits = pr.insideLimits && steady;
    const double limitRel = phase ? 1e-3 + 1e-7 : 1e-7;
    int finalCycle = -1;
    int dofArrival[MaxDOFs];
    for (unsigned int i = 0; i < n; ++i) {
        dofArrival[i] = -1;
    }
    int held = 0;
    for (int k = 0; k <= maxCycles; ++k) {
        if (k > 0) {
            if (pr.overrideMode == 2) {
                const double f = static_cast<double>(k) * pr.cycle;
                in.OverrideValue = (f < 0.3) ? 1.0 : (f < 0.9 ? 0.4 : (f < 1.5 ? 1.3 : 1.0));
            }
            FeedBack(out, &in, n);
            r = api.TrajPosition(in, &out, flags);
            ++st->cycles;
            if (r != 0 && r != 1) {
                std::snprintf(msg, sizeof msg, "%s: cycle %d returned %d", what.c_str(), k, r);
                st->Fail(msg);
                return;
            }
            if (out.NewCalculation) {
                std::snprintf(msg, sizeof msg, "%s: cycle %d computed anew although the output was fed back",
                              what.c_str(), k);
                st->Fail(msg);
                return;
            }
        }
        for (unsigned int i = 0; i < n; ++i) {
            const double p = (*out.NewPos)[i];
            const double v = (*out.NewVel)[i];
            const double a = (*out.NewAcc)[i];
            if (!std::isfinite(p) || !std::isfinite(v) || !std::isfinite(a)) {
                std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u not finite", what.c_str(), k, i);
                st->Fail(msg);
                return;
            }
            const double sc = Scale(pr, i);
            if (steady) {
                // Continuity: with jerk bounded by J (direction limits for phase
                // synchronization) nothing can move further within one cycle.
                const double dt = pr.cycle;
                const double Jt = pr.J[i] * (1.0 + limitRel) * ov * ov * ov;
                const double dp = p - (prevP[i] + prevV[i] * dt + 0.5 * prevA[i] * dt * dt);
                const double dv = v - (prevV[i] + prevA[i] * dt);
                const double da = a - prevA[i];
                const double abs = 1e-9 * sc;
                if (std::fabs(dp) > Jt * dt * dt * dt / 6.0 + abs || std::fabs(dv) > Jt * dt * dt / 2.0 + abs ||
                    std::fabs(da) > Jt * dt + abs) {
                    std::snprintf(msg, sizeof msg,
                                  "%s: cycle %d dof %u jumps or exceeds the jerk limit: dp %.3g dv %.3g da %.3g "
                                  "(J %.6g)",
                                  what.c_str(), k, i, dp, dv, da, pr.J[i]);
                    st->Fail(msg);
                    return;
                }
            }
            if (checkLimits) {
                const double abs = 1e-9 * sc + (phase ? 2e-6 * pr.unit[i] : 0.0);
                if (std::fabs(v) > pr.V[i] * (1.0 + limitRel) * ov + abs ||
                    std::fabs(a) > pr.A[i] * (1.0 + limitRel) * ov * ov + abs) {
                    std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u beyond limits: v %.9g (V %.9g) a %.9g (A %.9g)",
                                  what.c_str(), k, i, v, pr.V[i], a, pr.A[i]);
                    st->Fail(msg);
                    return;
                }
            }
            // Exported segments describe the same motion as the outputs.
            if (steady && out.Segments->SegmentCount[i] > 0) {
                const double tNow = (k + 1) * pr.cycle * ov;
                double sp, sv, sa, mag[3];
                EvalSegment(out.Segments->SegmentData[i][0], tNow, &sp, &sv, &sa, mag);
                const double tol = 1e-9 * sc;
                if (!Near(sp, p, tol + 1e-12 * mag[0]) || !Near(sv * ov, v, tol + 1e-12 * mag[1]) ||
                    !Near(sa * ov * ov, a, tol + 1e-12 * mag[2])) {
                    std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u exported segment (%.12g %.12g %.12g) != output "
                                  "(%.12g %.12g %.12g)",
                                  what.c_str(), k, i, sp, sv * ov, sa * ov * ov, p, v, a);
                    st->Fail(msg);
                    return;
                }
                for (int s = 0; s + 1 < out.Segments->SegmentCount[i]; ++s) {
                    const TrajSegment& s0 = out.Segments->SegmentData[i][s];
                    const TrajSegment& s1 = out.Segments->SegmentData[i][s + 1];
                    const double tb = s0.EndTime + (tNow - pr.cycle * ov);
                    double p0, v0, a0, p1, v1, a1, m0[3], m1[3];
                    EvalSegment(s0, tb, &p0, &v0, &a0, m0);
                    EvalSegment(s1, tb, &p1, &v1, &a1, m1);
                    // Joins are exact up to rounding; long solved profiles may
                    // leave an acceleration step of 1e-8 of the limit.
                    const double ctol = 1e-9 * sc;
                    if (!Near(p0, p1, ctol + 1e-12 * (m0[0] + m1[0])) || !Near(v0, v1, ctol + 1e-12 * (m0[1] + m1[1])) ||
                        !Near(a0, a1, ctol + 1e-12 * (m0[2] + m1[2]) + 1e-8 * pr.A[i])) {
                        std::snprintf(msg, sizeof msg,
                                      "%s: cycle %d dof %u exported segments %d/%d do not join: p %.12g/%.12g v "
                                      "%.12g/%.12g a %.12g/%.12g",
                                      what.c_str(), k, i, s, s + 1, p0, p1, v0, v1, a0, a1);
                        st->Fail(msg);
                        return;
                    }
                }
            }
            if (dofArrival[i] < 0 && out.Segments->SegmentCount[i] <= 1) {
                dofArrival[i] = k;
            }
            prevP[i] = p;
            prevV[i] = v;
            prevA[i] = a;
        }
        if (phase && steady) {
            // Every displacement stays on the common line.
            double dn = 0.0, tn = 0.0, dot = 0.0;
            for (unsigned int i = 0; i < n; ++i) {
                const double d = ((*out.NewPos)[i] - pr.p0[i]) / pr.unit[i];
                const double g = (pr.PT[i] - pr.p0[i]) / pr.unit[i];
                dn += d * d;
                tn += g * g;
                dot += d * g;
            }
            dn = std::sqrt(dn);
            tn = std::sqrt(tn);
            if (tn > 1e-3 && dn > 1e-9) {
                for (unsigned int i = 0; i < n; ++i) {
                    const double d = ((*out.NewPos)[i] - pr.p0[i]) / pr.unit[i];
                    const double g = (pr.PT[i] - pr.p0[i]) / pr.unit[i];
                    const double off = d - dot / (tn * tn) * g;
                    if (std::fabs(off) > 0.01 * dn + 1e-7) {
                        std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u leaves the common line by %.3g (|d| %.3g)",
                                      what.c_str(), k, i, off, dn);
                        st->Fail(msg);
                        return;
                    }
                }
            }
        }
        if (r == 1) {
            if (finalCycle < 0) {
                finalCycle = k;
            }
            ++held;
            if (held > 3) {
                break;
            }
        } else if (finalCycle >= 0) {
            std::snprintf(msg, sizeof msg, "%s: cycle %d left the final state", what.c_str(), k);
            st->Fail(msg);
            return;
        }
    }
    if (finalCycle < 0) {
        std::snprintf(msg, sizeof msg, "%s: final state not reached within %d cycles (announced %.6g s)", what.c_str(),
                      maxCycles, lastArrival);
        st->Fail(msg);
        return;
    }
    if (steady) {
        // Arrival at the announced time, within one cycle.
        const double tFinal = (finalCycle + 1) * pr.cycle;
        if (!(tFinal >= lastArrival - 1e-9 && tFinal <= lastArrival + pr.cycle + 1e-9)) {
            std::snprintf(msg, sizeof msg, "%s: final state at %.9g s, announced %.9g s", what.c_str(), tFinal,
                          lastArrival);
            st->Fail(msg);
        }
        // The final state: target position moved on with the target velocity.
        const double tNow = (finalCycle + held) * pr.cycle;  // end of the last stepped cycle
        for (unsigned int i = 0; i < n; ++i) {
            const double tol = 1e-8 * Scale(pr, i);
            const double expect = pr.PT[i] + pr.VT[i] * ov * (tNow - realArrival[i]);
            if (!Near((*out.NewPos)[i], expect, tol + 1e-9 * pr.V[i]) || !Near((*out.NewVel)[i], pr.VT[i] * ov, tol) ||
                !Near((*out.NewAcc)[i], 0.0, tol)) {
                std::snprintf(msg, sizeof msg, "%s: dof %u final state (%.12g %.12g %.12g), expected (%.12g %.12g 0)",
                              what.c_str(), i, (*out.NewPos)[i], (*out.NewVel)[i], (*out.NewAcc)[i], expect,
                              pr.VT[i] * ov);
                st->Fail(msg);
                return;
            }
        }
        // Time synchronization: every DOF that had a motion arrives in the same cycle.
        if (pr.sync != 3) {
            for (unsigned int i = 0; i < n; ++i) {
                if (segmentsAtStart[i] > 1 && dofArrival[i] != finalCycle) {
                    std::snprintf(msg, sizeof msg, "%s: dof %u arrived in cycle %d, the motion in cycle %d",
                                  what.c_str(), i, dofArrival[i], finalCycle);
                    st->Fail(msg);
                    return;
                }
            }
        }
    } else {
        for (unsigned int i = 0; i < n; ++i) {
            const double tol = 1e-8 * Scale(pr, i);
            if (!Near((*out.NewVel)[i], pr.VT[i] * out.AppliedOverride, tol) || !Near((*out.NewAcc)[i], 0.0, tol) ||
                (pr.VT[i] == 0.0 && !Near((*out.NewPos)[i], pr.PT[i], tol))) {
                std::snprintf(msg, sizeof msg, "%s: dof %u final state with changing override (%.12g %.12g %.12g)",
                              what.c_str(), i, (*out.NewPos)[i], (*out.NewVel)[i], (*out.NewAcc)[i]);
                st->Fail(msg);
                return;
            }
        }
    }
    if (allocations.allocations() != 0) {
        std::snprintf(msg, sizeof msg, "%s: %zu heap allocations in the cycles", what.c_str(),
                      allocations.allocations());
        st->Fail(msg);
    }
}


// LimitsBehave 1: the motion is the regular one, and -108 is reported exactly
// in the cycles whose remaining extremes touch a position limit.
inline void RunLimitsReport(std::uint64_t seed, Stats* st) {
    std::mt19937_64 rng(seed);
    Problem pr = MakeProblem(rng);
    pr.overrideMode = 0;
    const unsigned int n = pr.n;
    const std::string what = Describe(pr, seed) + " (limits 1)";
    char msg[512];
    ++st->problems;
    TrajectoryAPI plain(n, pr.cycle, 0, 2.0);
    TrajectoryAPI checked(n, pr.cycle, 0, 2.0);
    TrajPositionInputParameters in(n), in2(n);
    TrajPositionOutputParameters out(n), out2(n);
    TrajPositionFlags flags, flags2;
    flags.SyncBehave = pr.sync;
    flags.CalcExtrema = true;
    flags2 = flags;
    flags2.LimitsBehave = 1;
    flags2.CalcExtrema = (seed % 2) == 0;
    Fill(pr, &in);
    int r = plain.TrajPosition(in, &out, flags);
    if (r != 0 && r != 1) {
        return;
    }
    // Limits just at, just inside or just outside the planned extremes.
    Fill(pr, &in2);
    for (unsigned int i = 0; i < n; ++i) {
        const double sc = Scale(pr, i);
        const int choice = static_cast<int>(rng() % 4);
        const double nudge = (choice == 0) ? 0.0 : (choice == 1 ? 1e-6 * sc : (choice == 2 ? -1e-6 * sc : 1.0 * sc));
        (*in2.PositionMax)[i] = (*out.MaxPosExtrema)[i] + nudge;
        (*in2.PositionMin)[i] = (*out.MinPosExtrema)[i] - ((rng() % 2) ? nudge : 1.0 * sc);
    }
    for (unsigned int i = 0; i < n; ++i) {
        (*in.PositionMax)[i] = (*in2.PositionMax)[i];
        (*in.PositionMin)[i] = (*in2.PositionMin)[i];
    }
    TrajectoryAPI plain2(n, pr.cycle, 0, 2.0);
    const int maxCycles = static_cast<int>(out.RemainingTime / pr.cycle) + 50;
    for (int k = 0; k <= maxCycles; ++k) {
        if (k > 0) {
            FeedBack(out, &in, n);
            FeedBack(out2, &in2, n);
        }
        r = plain2.TrajPosition(in, &out, flags);
        const int r2 = checked.TrajPosition(in2, &out2, flags2);
        bool touches = false;
        for (unsigned int i = 0; i < n; ++i) {
            touches = touches || (*out.MinPosExtrema)[i] <= (*in.PositionMin)[i] ||
                      (*in.PositionMax)[i] <= (*out.MaxPosExtrema)[i];
        }
        const int expected = touches ? -108 : r;
        bool same = true;
        for (unsigned int i = 0; i < n; ++i) {
            same = same && (*out.NewPos)[i] == (*out2.NewPos)[i] && (*out.NewVel)[i] == (*out2.NewVel)[i] &&
                   (*out.NewAcc)[i] == (*out2.NewAcc)[i];
            if (!flags2.CalcExtrema) {
                same = same && (*out2.MaxPosExtrema)[i] == 0.0 && (*out2.MinPosExtrema)[i] == 0.0;
            }
        }
        if (r2 != expected || !same) {
            std::snprintf(msg, sizeof msg, "%s: cycle %d result %d expected %d, same motion %d", what.c_str(), k, r2,
                          expected, same ? 1 : 0);
            st->Fail(msg);
            return;
        }
        ++st->cycles;
        if (r == 1) {
            break;
        }
    }
}

// LimitsBehave 2 from rest inside the limits: DOFs whose braking would end
// beyond a limit are braked from their current state and never leave the
// limits; every DOF ends at rest (at its target or in front of a limit).
inline void RunLimitsStop(std::uint64_t seed, Stats* st) {
    std::mt19937_64 rng(seed);
    Problem pr = MakeProblem(rng);
    pr.overrideMode = 0;
    const unsigned int n = pr.n;
    for (unsigned int i = 0; i < n; ++i) {
        pr.v0[i] = pr.a0[i] = pr.VT[i] = 0.0;
    }
    const std::string what = Describe(pr, seed) + " (limits 2)";
    char msg[512];
    ++st->problems;
    TrajectoryAPI api(n, pr.cycle, 0, 2.0);
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n);
    TrajPositionFlags flags;
    flags.SyncBehave = pr.sync;
    flags.LimitsBehave = 2;
    flags.CalcExtrema = (seed % 2) == 0;
    Fill(pr, &in);
    bool crossing = false;
    for (unsigned int i = 0; i < n; ++i) {
        const double lo = std::min(pr.p0[i], pr.PT[i]);
        const double hi = std::max(pr.p0[i], pr.PT[i]);
        const double span = hi - lo;
        // A limit between start and target on some DOFs, room elsewhere.
        if (rng() % 2) {
            const double cut = lo + Uniform(rng, 0.2, 0.8) * span;
            if (pr.PT[i] > pr.p0[i]) {
                (*in.PositionMax)[i] = cut;
                (*in.PositionMin)[i] = lo - span - pr.unit[i];
            } else {
                (*in.PositionMin)[i] = cut;
                (*in.PositionMax)[i] = hi + span + pr.unit[i];
            }
            crossing = crossing || span > 1e-3 * pr.unit[i];
        } else {
            (*in.PositionMax)[i] = hi + span + pr.unit[i];
            (*in.PositionMin)[i] = lo - span - pr.unit[i];
        }
    }
    alloc_counter::Scope allocations;
    int r = api.TrajPosition(in, &out, flags);
    if (r == -104 && pr.sync == 2) {
        return;
    }
    double announced = out.RemainingTime;
    for (unsigned int i = 0; i < n; ++i) {
        announced = std::max(announced, (*out.ExecutionTimes)[i]);
    }
    const int maxCycles = static_cast<int>(std::max(announced, 1.0) / pr.cycle) * 3 + 100;
    bool seen108 = (r == -108);
    int k = 0;
    for (; k <= maxCycles; ++k) {
        if (k > 0) {
            FeedBack(out, &in, n);
            r = api.TrajPosition(in, &out, flags);
        }
        ++st->cycles;
        seen108 = seen108 || r == -108;
        if (r != 0 && r != 1 && r != -108) {
            std::snprintf(msg, sizeof msg, "%s: cycle %d returned %d", what.c_str(), k, r);
            st->Fail(msg);
            return;
        }
        bool resting = true;
        for (unsigned int i = 0; i < n; ++i) {
            const double p = (*out.NewPos)[i];
            const double tol = 1e-6 + 1e-9 * Scale(pr, i);
            if (!std::isfinite(p) || p > (*in.PositionMax)[i] + tol || p < (*in.PositionMin)[i] - tol) {
                std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u at %.12g outside [%.12g, %.12g]", what.c_str(),
                              k, i, p, (*in.PositionMin)[i], (*in.PositionMax)[i]);
                st->Fail(msg);
                return;
            }
            if (!flags.CalcExtrema && ((*out.MaxPosExtrema)[i] != 0.0 || (*out.MinPosExtrema)[i] != 0.0)) {
                std::snprintf(msg, sizeof msg, "%s: cycle %d extremes reported although not asked for", what.c_str(),
                              k);
                st->Fail(msg);
                return;
            }
            resting = resting && std::fabs((*out.NewVel)[i]) <= 1e-9 * Scale(pr, i) &&
                      std::fabs((*out.NewAcc)[i]) <= 1e-9 * Scale(pr, i);
        }
        if (r == 1 || (resting && k > 2)) {
            break;
        }
    }
    if (k > maxCycles) {
        st->Fail(what + ": did not come to rest");
        return;
    }
    if (crossing && !seen108) {
        st->Fail(what + ": a limit between start and target was never reported");
    }
    if (allocations.allocations() != 0) {
        st->Fail(what + ": heap allocations in the cycles");
    }
}

// Replanning (Bellman consistency of a time-optimal plan): at sampled cycles
// of a running plan, a fresh TrajectoryAPI planning from the running state
// must end at the running plan's end time, return no error, give the same
// next state and keep a phase-synchronized motion phase-synchronized.
struct ReplanStats {
    long problems = 0;
    long replans = 0;
    long errors = 0;      // the fresh plan returned a negative result
    long late = 0;        // end time off by more than 1e-3 (relative)
    long timing = 0;      // end time off by more than 1e-9 (relative), at most 1e-3
    long state = 0;       // different next state
    long phaseLost = 0;   // phase synchronization lost
    long allowance = 0;   // phase-synchronized plans beyond a DOF's own limits (not checked)
    long band = 0;        // phase-synchronized plans of DOFs collinear only within the band (not checked)
    std::vector<std::string> messages;
    long Failures() const { return errors + late + timing + state + phaseLost; }
    void Note(const std::string& m) {
        if (messages.size() < 12) {
            messages.push_back(m);
        }
    }
    std::string Summary() const {
        char buf[384];
        std::snprintf(buf, sizeof buf, "%ld problems, %ld fresh plans: %ld errors, %ld late (>1e-3), %ld off (>1e-9), "
                      "%ld other next state, %ld lost phase synchronization; not checked: %ld phase-synchronized "
                      "beyond own limits, %ld collinear only within the band",
                      problems, replans, errors, late, timing, state, phaseLost, allowance, band);
        return buf;
    }
};

inline void PrintState(char* buf, std::size_t size, const TrajPositionInputParameters& in, const Problem& pr) {
    int w = std::snprintf(buf, size, "p v a V A J PT VT:");
    for (unsigned int i = 0; i < pr.n && w > 0 && static_cast<std::size_t>(w) < size; ++i) {
        w += std::snprintf(buf + w, size - static_cast<std::size_t>(w), " [%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g]",
                           (*in.CurrentPos)[i], (*in.CurrentVel)[i], (*in.CurrentAcc)[i], pr.V[i], pr.A[i], pr.J[i],
                           pr.PT[i], pr.VT[i]);
    }
}

// Whether the plan's remaining segments take some DOF beyond its own
// velocity, acceleration or jerk limit (by more than roundings). Phase
// synchronization accepts limits along the common direction up to 1.001
// times a DOF's own plus 1e-6: such a DOF follows the plan only by that
// allowance, its own minimum time from a state on the plan can exceed the
// plan's remaining time, and a fresh plan then takes it as the reference,
// whose limits along the direction the others may not meet (-104, or a
// time-synchronized plan that ends later). out: a plan's first output.
inline bool BeyondOwnLimits(const TrajPositionOutputParameters& out, const Problem& pr) {
    const double rel = 1.0 + 1e-9;
    for (unsigned int i = 0; i < pr.n; ++i) {
        const int count = out.Segments->SegmentCount[i];
        double begin = 0.0;
        for (int q = 0; q + 1 < count; ++q) {
            const TrajSegment& g = out.Segments->SegmentData[i][q];
            const double end = g.EndTime;
            double ends[3] = {begin, end, begin};
            // The velocity's extreme inside the segment (zero acceleration).
            if (g.Acceleration[1] != 0.0) {
                const double t0 = -g.Acceleration[0] / g.Acceleration[1];
                if (t0 > ends[0] && t0 < ends[1]) {
                    ends[2] = t0;
                }
            }
            for (const double t : ends) {
                double p, v, a, m[3];
                EvalSegment(g, t, &p, &v, &a, m);
                if (std::fabs(v) > pr.V[i] * rel + 1e-12 * m[1] || std::fabs(a) > pr.A[i] * rel + 1e-12 * m[2]) {
                    return true;
                }
            }
            if (std::fabs(g.Acceleration[1]) > pr.J[i] * rel) {
                return true;
            }
            begin = end;
        }
    }
    return false;
}

// Whether the start's displacement, acceleration, velocity and target
// velocity lie on one line to roundings. Phase synchronization accepts them
// within a band of 1 % and derives the common direction, and from it each
// DOF's share and limits, anew from every state: a DOF off the line runs the
// reference's profile scaled by the share of the start plus a correction to
// its own target, and from a later state the shares and limits differ (a
// cruise faster than the new share allows, the correction's acceleration
// where the reference has none): a fresh plan is another motion, or none
// (-104).
inline bool ExactlyCollinear(const Problem& pr) {
    double delta[MaxDOFs];
    for (unsigned int i = 0; i < pr.n; ++i) {
        delta[i] = pr.PT[i] - pr.p0[i];
    }
    const double* vectors[4] = {delta, pr.a0, pr.v0, pr.VT};
    double norms[4];
    int reference = 0;
    for (int k = 0; k < 4; ++k) {
        double sum = 0.0;
        for (unsigned int i = 0; i < pr.n; ++i) {
            sum += vectors[k][i] * vectors[k][i];
        }
        norms[k] = std::sqrt(sum);
        if (norms[k] > norms[reference]) {
            reference = k;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!(norms[k] >= 1e-6 * pr.unit[0])) {
            continue;
        }
        double dot = 0.0;
        for (unsigned int i = 0; i < pr.n; ++i) {
            dot += vectors[k][i] * vectors[reference][i];
        }
        const double sign = (dot >= 0.0) ? 1.0 : -1.0;
        for (unsigned int i = 0; i < pr.n; ++i) {
            const double u = vectors[k][i] / norms[k];
            const double r = sign * vectors[reference][i] / norms[reference];
            if (std::fabs(u - r) > 1e-9) {
                return false;
            }
        }
    }
    return true;
}

// The length of a cruise (a segment of zero acceleration) of the running
// plan's DOF i that the fresh plan does not have, 0 if none: the shortest
// cruise of the running plan when the fresh plan has fewer of them.
inline double DroppedCruise(const TrajPositionOutputParameters& running, const TrajPositionOutputParameters& fresh,
                            unsigned int i) {
    double shortest = 0.0;
    int counts[2] = {0, 0};
    for (int w = 0; w < 2; ++w) {
        const TrajPositionOutputParameters& o = w ? fresh : running;
        double begin = 0.0;
        for (int q = 0; q + 1 < o.Segments->SegmentCount[i]; ++q) {
            const TrajSegment& g = o.Segments->SegmentData[i][q];
            if (g.Acceleration[0] == 0.0 && g.Acceleration[1] == 0.0 && g.EndTime > begin) {
                ++counts[w];
                if (w == 0 && (shortest == 0.0 || g.EndTime - begin < shortest)) {
                    shortest = g.EndTime - begin;
                }
            }
            begin = g.EndTime;
        }
    }
    return counts[1] < counts[0] ? shortest : 0.0;
}

// samples: fresh plans per problem (spread over the motion); singleDOF: the
// problem's first DOF alone, unsynchronized (its own minimum time).
inline void RunReplanning(std::uint64_t seed, int samples, ReplanStats* st, bool singleDOF = false) {
    std::mt19937_64 rng(seed);
    Problem pr = MakeProblem(rng);
    if (singleDOF) {
        pr.n = 1;
        pr.sync = 3;
    }
    pr.overrideMode = 0;
    pr.wantMinSync = false;
    if (!pr.insideLimits) {
        return;  // the limit recovery is not time-optimal by design
    }
    // States exactly at a limit: the acceleration at +-A (where the velocity
    // limit allows it) or the velocity at +-V.
    if (pr.insideLimits && !pr.restToRest && (rng() % 3) == 0) {
        for (unsigned int i = 0; i < pr.n; ++i) {
            const double sgn = (rng() % 2) ? 1.0 : -1.0;
            const double stop = pr.v0[i] + sgn * pr.A[i] * pr.A[i] / (2.0 * pr.J[i]);
            if (std::fabs(stop) <= pr.V[i]) {
                pr.a0[i] = sgn * pr.A[i];
            } else {
                pr.v0[i] = sgn * pr.V[i];
                pr.a0[i] = 0.0;
            }
        }
    }
    const unsigned int n = pr.n;
    const std::string what = Describe(pr, seed);
    ++st->problems;

    TrajectoryAPI api(n, pr.cycle, 0, 2.0);
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n), fresh(n);
    TrajPositionFlags flags;
    flags.SyncBehave = pr.sync;
    flags.VelLimitRecovery = pr.velLimitRecovery;
    flags.CalcExtrema = false;
    Fill(pr, &in);
    int r = api.TrajPosition(in, &out, flags);
    if (r != 0 && r != 1) {
        return;  // the first plan's own faults are the other properties' business
    }
    const bool phase = out.PhaseSynchronized && n > 1;
    if (phase && !ExactlyCollinear(pr)) {
        ++st->band;
        return;
    }
    if (phase && BeyondOwnLimits(out, pr)) {
        ++st->allowance;
        return;
    }
    double total = out.RemainingTime;
    for (unsigned int i = 0; i < n; ++i) {
        total = std::max(total, (*out.ExecutionTimes)[i]);
    }
    const int cycles = static_cast<int>(total / pr.cycle) + 1;
    const int stride = std::max(1, cycles / std::max(1, samples));
    int next = 1 + static_cast<int>(rng() % static_cast<unsigned int>(stride));
    char msg[4096], state[2048];
    TrajPositionInputParameters freshIn(n);
    for (int k = 1; k <= cycles + 1; ++k) {
        // Samples while the motion runs: a DOF that has arrived moves on
        // with its target, which a fresh plan would have to follow.
        bool running = pr.sync == 3 || out.RemainingTime > pr.cycle;
        for (unsigned int i = 0; i < n && pr.sync == 3; ++i) {
            running = running && (*out.ExecutionTimes)[i] > pr.cycle;
        }
        FeedBack(out, &in, n);
        const bool sample = k >= next && running;
        int fr = 0;
        if (sample) {
            next = k + stride;
            TrajectoryAPI replanner(n, pr.cycle, 0, 2.0);
            freshIn = in;
            fr = replanner.TrajPosition(freshIn, &fresh, flags);
        }
        r = api.TrajPosition(in, &out, flags);
        if (r != 0 && r != 1) {
            return;
        }
        if (!sample) {
            continue;
        }
        ++st->replans;
        PrintState(state, sizeof state, in, pr);
        if (fr != 0 && fr != 1) {
            ++st->errors;
            std::snprintf(msg, sizeof msg, "%s: cycle %d fresh plan returned %d; %s", what.c_str(), k, fr, state);
            st->Note(msg);
            continue;
        }
        double worst = 0.0, rem = 0.0, got = 0.0;
        for (unsigned int i = 0; i <= n; ++i) {
            // i == n: the synchronization time; below: each DOF's own time.
            if ((i == n) == (pr.sync == 3)) {
                continue;
            }
            const double want = (i == n) ? out.RemainingTime : (*out.ExecutionTimes)[i];
            const double have = (i == n) ? fresh.RemainingTime : (*fresh.ExecutionTimes)[i];
            const double d = std::fabs(have - want) / std::max(1.0, want);
            if (d > worst) {
                worst = d;
                rem = want;
                got = have;
            }
        }
        // Within the last cycle both plans put the DOFs on their targets.
        if (worst > 1e-9 && std::max(got, rem) > pr.cycle) {
            ++(worst > 1e-3 ? st->late : st->timing);
            std::snprintf(msg, sizeof msg, "%s%s: cycle %d fresh plan ends after %.17g s, the running plan after %.17g s; %s",
                          what.c_str(), phase ? " phase" : "", k, got, rem, state);
            st->Note(msg);
            continue;
        }
        if (phase && !fresh.PhaseSynchronized) {
            ++st->phaseLost;
            std::snprintf(msg, sizeof msg, "%s: cycle %d fresh plan not phase-synchronized; %s", what.c_str(), k, state);
            st->Note(msg);
            continue;
        }
        // A time-synchronized plan whose DOFs have come onto one line (their
        // displacements, velocities, accelerations and target velocities
        // collinear within the 1 % band) is planned afresh phase-synchronized:
        // another motion of the same duration, so only its end is compared.
        const bool turnedPhase = !phase && n > 1 && fresh.PhaseSynchronized;
        // A DOF that reaches its target within the cycle lands on it (the
        // running plan is one cycle of the target velocity further on).
        for (unsigned int i = 0; i < n && got > pr.cycle && !turnedPhase; ++i) {
            const double tol = 1e-8 * Scale(pr, i);
            // The running plan's switching times are as exact as its end time
            // (relative 1e-9 of max(1 s, remaining)); moved by that much, a
            // switch changes the next acceleration by up to J and the velocity
            // by up to A times the shift.
            const double left = (pr.sync == 3) ? (*out.ExecutionTimes)[i] : out.RemainingTime;
            double shift = 1e-9 * std::max(1.0, left);
            // A running plan that ends after the fresh one has that slack
            // (an inoperative interval's end is widened by 1e-10 s, and the
            // synchronization time set there), which a DOF spends in a cruise
            // c at its velocity peak. Where that DOF is now the slowest, the
            // fresh plan is its own time-optimal one, which raises the peak
            // instead: ramps up and down by tau each delay the rest by 2 tau
            // and add 2 a tau to the velocity, which the hold at -A takes
            // back in 2 a tau / A, so c = 2 tau (1 + a / A) + slack. Up to
            // the peak the fresh switches move by 2 tau < c (the slack is
            // only about c times the time to the peak over the time left:
            // 3e-11 s for a cruise of 3e-9 s at a peak 7.5 ms ahead).
            const double slack = left - ((pr.sync == 3) ? (*fresh.ExecutionTimes)[i] : fresh.RemainingTime);
            if (slack > 0.0) {
                shift = std::max(shift, DroppedCruise(out, fresh, i));
            }
            // So does a DOF whose own minimum time is at most one cycle: it
            // leaves the synchronization on its target state.
            const bool placed = Near((*fresh.NewVel)[i], (*freshIn.DestVel)[i], tol) && (*fresh.NewAcc)[i] == 0.0 &&
                                Near((*fresh.NewPos)[i], (*freshIn.DestPos)[i], tol + std::fabs(pr.VT[i]) * pr.cycle);
            if (placed) {
                continue;
            }
            if (!Near((*fresh.NewPos)[i], (*out.NewPos)[i], tol) ||
                !Near((*fresh.NewVel)[i], (*out.NewVel)[i], tol + pr.A[i] * shift) ||
                !Near((*fresh.NewAcc)[i], (*out.NewAcc)[i], tol + pr.J[i] * shift)) {
                ++st->state;
                std::snprintf(msg, sizeof msg, "%s: cycle %d dof %u fresh next state (%.12g %.12g %.12g), running (%.12g "
                              "%.12g %.12g); %s",
                              what.c_str(), k, i, (*fresh.NewPos)[i], (*fresh.NewVel)[i], (*fresh.NewAcc)[i],
                              (*out.NewPos)[i], (*out.NewVel)[i], (*out.NewAcc)[i], state);
                st->Note(msg);
                break;
            }
        }
    }
}

}  // namespace posprop
