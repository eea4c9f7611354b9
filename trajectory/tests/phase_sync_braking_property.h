#pragma once
// The braking check of phase-synchronized plans (LimitsBehave 2). Phase
// synchronization lets a DOF run the reference's profile scaled by its share
// of the common direction, at up to 1.001 x its own limits + 1e-6; braked
// with its own limits, such a plan that ends on a limit was predicted to
// come to rest beyond it. Each problem is a near-collinear move of 2 to 4
// DOFs (either generator, override 1 to 10 from the start or raised
// mid-move), run once without limits; then
// - with each DOF's limit on the side it ends on 1e-9 x |x| or 1e-9 to 1e-5
//   beyond where it ends: the same outputs bit for bit, never -108, the
//   target reached;
// - from rest, with a DOF's limit 1e-5 to 1e-2 inside that range: -108, and no DOF
//   passes a limit (by more than the check's margin of 1e-6) or brakes
//   beyond its acceleration limit's allowance x ov^2.
// Shared by the fast test and the long one.
#include "TrajectoryAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace phasebraking {

inline double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
inline double Signed(std::mt19937_64& rng, double lo, double hi) {
    return (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * Uniform(rng, lo, hi);
}
inline double LogUniform(std::mt19937_64& rng, double lo, double hi) {
    return std::pow(10.0, Uniform(rng, std::log10(lo), std::log10(hi)));
}

struct Dof {
    double p, v, a;  // start (v, a at override 1)
    double V, A, J;
    double target;  // DestPos, or DestVel of the velocity-based generator
};

struct Problem {
    bool position = true;
    int sync = 0;
    double ov = 1.0;
    bool raisedMidMove = false;
    std::vector<Dof> dofs;
};

// A line through the joint space: each DOF's share w of the reference's
// state, target and limits, its start and target off the line by a share of
// 1e-9 to 1e-3 (1e-5 for the velocity-based generator). Each of a DOF's limits has a room of exactly 1, just below 1
// (down to the allowance, so that the plan runs that DOF beyond it), just
// above 1 or up to 1.5, drawn per limit: a DOF whose velocity limit makes
// it the reference leaves the others running at its acceleration and jerk
// scaled up.
inline Problem MakeProblem(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Problem pr;
    pr.position = rng() % 3 != 0;
    pr.sync = rng() % 4 == 0 ? 2 : 0;
    const unsigned int o = static_cast<unsigned int>(rng() % 4);
    pr.ov = o == 0 ? 1.0 : o == 1 ? Uniform(rng, 1.0, 3.0) : o == 2 ? Uniform(rng, 3.0, 10.0) : 10.0;
    pr.raisedMidMove = pr.ov > 1.0 && rng() % 2 == 0;
    const unsigned int n = 2 + static_cast<unsigned int>(rng() % 3);
    const double V = Uniform(rng, 0.5, 2.0), A = Uniform(rng, 1.0, 10.0), J = Uniform(rng, 10.0, 200.0);
    const bool fromRest = pr.position && rng() % 2 == 0;
    double v = fromRest ? 0.0 : Signed(rng, 0.2, 0.9) * V;
    double a = fromRest ? 0.0 : Signed(rng, 0.0, 0.5) * A;
    if (std::fabs(v + a * std::fabs(a) / (2.0 * J)) > 0.95 * V) {
        a = 0.0;
    }
    const double braking = V * V / A + A * V / J;
    // The velocity-based generator's time test leaves few starts further off
    // the line phase-synchronized.
    const double offMost = pr.position ? 1e-3 : 1e-5;
    const double d = Signed(rng, 1.0, 1.0) * braking * LogUniform(rng, 0.1, 5.0);
    // The velocity-based generator's phase synchronization takes the slowest
    // DOF as the reference, whose limits then bind every other DOF: rooms
    // beyond the allowance would leave few of its problems phase-synchronized.
    auto room = [&]() {
        const unsigned int r = static_cast<unsigned int>(rng() % (pr.position ? 4 : 3));
        return r == 0   ? 1.0
               : r == 1 ? Uniform(rng, 1.0 / 1.001, 1.0)
               : r == 2 ? Uniform(rng, 1.0, 1.0005)
                        : Uniform(rng, 1.0, 1.5);
    };
    for (unsigned int i = 0; i < n; ++i) {
        const double w = Signed(rng, 0.2, 1.0);
        auto off = [&](double x) { return x * (1.0 + Signed(rng, 1.0, 1.0) * LogUniform(rng, 1e-9, offMost)); };
        Dof f;
        f.V = room() * std::fabs(w) * V;
        f.A = room() * std::fabs(w) * A;
        f.J = room() * std::fabs(w) * J;
        f.p = Uniform(rng, -2.0, 2.0);
        f.v = off(w * v);
        f.a = off(w * a);
        // Within the limits (the velocity-based generator has no velocity
        // limit): the start and where the acceleration decays.
        f.a = std::max(-0.99 * f.A, std::min(0.99 * f.A, f.a));
        if (pr.position) {
            f.v = std::max(-0.99 * f.V, std::min(0.99 * f.V, f.v));
            if (std::fabs(f.v + f.a * std::fabs(f.a) / (2.0 * f.J)) > 0.99 * f.V) {
                f.a = 0.0;
            }
        }
        f.target = pr.position ? f.p + off(w * d) : 0.0;
        pr.dofs.push_back(f);
    }
    return pr;
}

inline std::string Describe(const Problem& pr, const std::vector<double>& lo, const std::vector<double>& hi) {
    char buf[300];
    std::snprintf(buf, sizeof buf, "%s generator, SyncBehave %d, override %.17g%s; p v a V A J target lo hi:",
                  pr.position ? "position" : "velocity", pr.sync, pr.ov, pr.raisedMidMove ? " raised mid-move" : "");
    std::string s = buf;
    for (std::size_t i = 0; i < pr.dofs.size(); ++i) {
        const Dof& f = pr.dofs[i];
        std::snprintf(buf, sizeof buf, " [%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g]", f.p, f.v, f.a, f.V,
                      f.A, f.J, f.target, lo[i], hi[i]);
        s += buf;
    }
    return s;
}

struct Trace {
    std::vector<double> p, v, a;  // per cycle, per DOF
    std::vector<double> lowest, highest;  // per DOF over every call's extremes
    std::vector<int> r;
    bool phaseSynchronized = false;  // at the first call
};

constexpr double kCycle = 0.001;
constexpr int kCycles = 12000;

// The problem with the given limits; the run stops once the target is
// reached (result 1) and a few cycles after that.
inline Trace Run(const Problem& pr, const std::vector<double>& lo, const std::vector<double>& hi, int limitsBehave) {
    const unsigned int n = static_cast<unsigned int>(pr.dofs.size());
    TrajectoryAPI api(n, kCycle, 0, 2.0);
    TrajPositionInputParameters pin(n);
    TrajPositionOutputParameters pout(n);
    TrajVelocityInputParameters vin(n);
    TrajVelocityOutputParameters vout(n);
    TrajPositionFlags pf;
    TrajVelocityFlags vf;
    pf.SyncBehave = pr.sync;
    pf.LimitsBehave = limitsBehave;
    pf.CalcExtrema = true;
    vf.SyncBehave = pr.sync;
    vf.LimitsBehave = limitsBehave;
    vf.CalcExtrema = true;
    TrajInputParameters& in = pr.position ? static_cast<TrajInputParameters&>(pin) : vin;
    const TrajOutputParameters& out = pr.position ? static_cast<TrajOutputParameters&>(pout) : vout;
    // From the start: the filter holds the override before the first call,
    // and the start state moves at its time scale.
    const double scale = pr.raisedMidMove ? 1.0 : pr.ov;
    if (!pr.raisedMidMove) {
        api.SetupOverrideFilter(pr.ov, 1.0);
    }
    in.OverrideValue = scale;
    for (unsigned int i = 0; i < n; ++i) {
        const Dof& f = pr.dofs[i];
        (*in.Selection)[i] = true;
        (*in.CurrentPos)[i] = f.p;
        (*in.CurrentVel)[i] = f.v * scale;
        (*in.CurrentAcc)[i] = f.a * scale * scale;
        (*in.MaxAcc)[i] = f.A;
        (*in.MaxJerk)[i] = f.J;
        (*in.PositionMin)[i] = lo[i];
        (*in.PositionMax)[i] = hi[i];
        if (pr.position) {
            (*pin.MaxVel)[i] = f.V;
            (*pin.DestPos)[i] = f.target;
        } else {
            (*vin.DestVel)[i] = f.target;
        }
    }
    Trace t;
    t.lowest.assign(n, 1e300);
    t.highest.assign(n, -1e300);
    int after = -1;
    for (int k = 0; k < kCycles && after < 20; ++k) {
        if (pr.raisedMidMove && k >= 80) {
            in.OverrideValue = std::min(pr.ov, 0.91 * in.OverrideValue + (1.0 - 0.91) * pr.ov);
        }
        const int r = pr.position ? api.TrajPosition(pin, &pout, pf) : api.TrajVelocity(vin, &vout, vf);
        if (k == 0) {
            t.phaseSynchronized = out.PhaseSynchronized;
        }
        t.r.push_back(r);
        for (unsigned int i = 0; i < n; ++i) {
            t.lowest[i] = std::min({t.lowest[i], (*out.MinPosExtrema)[i], (*out.NewPos)[i]});
            t.highest[i] = std::max({t.highest[i], (*out.MaxPosExtrema)[i], (*out.NewPos)[i]});
            t.p.push_back((*out.NewPos)[i]);
            t.v.push_back((*out.NewVel)[i]);
            t.a.push_back((*out.NewAcc)[i]);
            (*in.CurrentPos)[i] = (*out.NewPos)[i];
            (*in.CurrentVel)[i] = (*out.NewVel)[i];
            (*in.CurrentAcc)[i] = (*out.NewAcc)[i];
        }
        if (r == 1 || after >= 0) {
            ++after;
        }
    }
    return t;
}

struct Stats {
    int problems = 0;
    int phaseSynchronized = 0;
    int failures = 0;
    std::vector<std::string> messages;
    void Fail(const std::string& m) {
        ++failures;
        if (messages.size() < 5) {
            messages.push_back(m);
        }
    }
};

inline void Check(std::uint64_t seed, Stats* st) {
    const Problem pr = MakeProblem(seed);
    const std::size_t n = pr.dofs.size();
    std::mt19937_64 rng(seed ^ 0x9e3779b97f4a7c15ull);
    const std::vector<double> far_lo(n, -1e9), far_hi(n, 1e9);
    const Trace free = Run(pr, far_lo, far_hi, 0);
    ++st->problems;
    if (free.r.empty() || free.r.back() != 1) {
        return;  // refused or not reached in time: nothing to compare with
    }
    if (free.phaseSynchronized) {
        ++st->phaseSynchronized;
    }
    // The range the plans cover between the cycles, too.
    const std::vector<double>& lowest = free.lowest;
    const std::vector<double>& highest = free.highest;
    auto gap = [&](double x) {
        return rng() % 3 == 0 ? 1e-9 * std::max(1.0, std::fabs(x)) : LogUniform(rng, 1e-9, 1e-5);
    };
    char buf[200];

    // Inside the limits: the same run, never -108. The limit a DOF moves to
    // sits just beyond where it ends; one it turns back from lies further
    // off (braked to rest with its acceleration returned to 0, a DOF that
    // turns back comes further than where its plan turns, and the check
    // stops it there), like the limit behind it.
    std::vector<double> lo(n), hi(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double end = free.p[free.p.size() - n + i];
        lo[i] = lowest[i] == end ? end - gap(end) : lowest[i] - 0.5;
        hi[i] = highest[i] == end ? end + gap(end) : highest[i] + 0.5;
    }
    const Trace inside = Run(pr, lo, hi, 2);
    const bool same = inside.r == free.r && inside.p == free.p && inside.v == free.v && inside.a == free.a;
    if (!same) {
        std::size_t k = 0;
        while (k < std::min(inside.r.size(), free.r.size()) && inside.r[k] == free.r[k]) {
            ++k;
        }
        std::snprintf(buf, sizeof buf, "seed %llu, limits outside the range it covers: result %d at call %zu; ",
                      static_cast<unsigned long long>(seed), k < inside.r.size() ? inside.r[k] : 0, k);
        st->Fail(buf + Describe(pr, lo, hi));
        return;
    }

    // A limit inside the range of a move from rest (a moving start may not
    // be able to stop before it at all): -108, and every DOF stays within
    // its limits and its acceleration allowance x ov^2.
    for (const Dof& f : pr.dofs) {
        if (f.v != 0.0 || f.a != 0.0) {
            return;
        }
    }
    const std::size_t d = static_cast<std::size_t>(rng() % n);
    const double travel = highest[d] - lowest[d];
    if (!(travel > 2e-2)) {
        return;
    }
    const double cut = LogUniform(rng, 1e-5, 1e-2);
    if (pr.dofs[d].p - lowest[d] < highest[d] - pr.dofs[d].p) {
        hi[d] = highest[d] - cut;
    } else {
        lo[d] = lowest[d] + cut;
    }
    const Trace stop = Run(pr, lo, hi, 2);
    bool fired = false;
    for (std::size_t k = 0; k < stop.r.size(); ++k) {
        fired = fired || stop.r[k] == -108;
        for (std::size_t i = 0; i < n; ++i) {
            const double p = stop.p[k * n + i];
            const double a = stop.a[k * n + i];
            const double allowed = (1.001 * pr.dofs[i].A + 1e-6) * pr.ov * pr.ov;
            if (p > hi[i] + 1e-6 + 1e-12 || p < lo[i] - 1e-6 - 1e-12 || std::fabs(a) > allowed * (1.0 + 1e-9)) {
                std::snprintf(buf, sizeof buf,
                              "seed %llu, DOF %zu's limit %.3g inside: DOF %zu at %.17g, acceleration %.17g at call "
                              "%zu; ",
                              static_cast<unsigned long long>(seed), d, cut, i, p, a, k);
                st->Fail(buf + Describe(pr, lo, hi));
                return;
            }
        }
    }
    if (!fired) {
        std::snprintf(buf, sizeof buf, "seed %llu, DOF %zu's limit %.3g inside: no -108; ",
                      static_cast<unsigned long long>(seed), d, cut);
        st->Fail(buf + Describe(pr, lo, hi));
    }
}

}  // namespace phasebraking
