// Where the trees give no time-synchronized plan at the synchronization time,
// the generator plans at a later time up to the greatest waiting-motion bound
// instead of failing. Every plan it returns starts in the current state, is
// continuous, ends exactly in the target state at its synchronization time
// and stays within the limits.
#include "AllocCounter.h"
#include "PositionRig.h"
#include "TrajGenPosition.h"
#include "TrajGenStep1BC.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using testrig::Dof;

struct Problem {
    std::vector<Dof> dofs;
    int sync = 1;
    double minSync = 0.0;
};

std::string Describe(const Problem& pr) {
    std::string s;
    char buf[400];
    std::snprintf(buf, sizeof buf, "sync %d minSync %.17g", pr.sync, pr.minSync);
    s += buf;
    for (const Dof& d : pr.dofs) {
        std::snprintf(buf, sizeof buf, "\n  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g}", d.p, d.v, d.a,
                      d.V, d.A, d.J, d.PT, d.VT);
        s += buf;
    }
    return s;
}

struct Outcome {
    int result = 0;
    double time = 0.0;
    bool phase = false;
    std::string fault;  // empty: the plan is sound
    long allocations = 0;
};

double At(const double* c, int degree, double t) {
    double x = 0.0;
    for (int k = degree; k >= 0; --k) x = x * t + c[k];
    return x;
}

// The exported plan of every DOF (what remains of it) against its target and
// its limits.
std::string CheckPlan(const Problem& pr, const TrajPositionOutputParameters& out) {
    char buf[300];
    for (unsigned int i = 0; i < pr.dofs.size(); ++i) {
        // With sync 3 each DOF is judged at its own entry of ExecutionTimes; for the other modes
        // every DOF must arrive at the common RemainingTime.
        const double T = (pr.sync == 3) ? (*out.ExecutionTimes)[i] : out.RemainingTime;
        const Dof& d = pr.dofs[i];
        const int n = (*out.Segments).SegmentCount[i];
        const TrajSegment* s = (*out.Segments).SegmentData[i];
        // The scale adds the position magnitudes to the distance any of the velocities could cover
        // in T, so the tolerances grow with the problem's units. Velocity tolerance divides it by
        // T, and acceleration tolerance uses A + J*T, keeping each check relative to what the DOF
        // can reach.
        const double scale = std::fabs(d.p) + std::fabs(d.PT) + (std::fabs(d.v) + std::fabs(d.VT) + d.V) * T;
        const double posTol = 1e-9 * scale, velTol = 1e-9 * scale / T, accTol = 1e-9 * (d.A + d.J * T);
        // The last segment is the open-ended one, and s[n - 2].EndTime is read below, so fewer
        // than two segments cannot describe a plan.
        if (n < 2) {
            std::snprintf(buf, sizeof buf, "dof %u: %d segments", i, n);
            return buf;
        }
        // The motion may reach the target velocity before T and run into the
        // target on the open-ended segment, without acceleration there.
        const TrajSegment& open = s[n - 1];
        // The last finite segment must end by T (1e-9 relative slack). The open segment, evaluated
        // at T, must match PT and VT and carry no acceleration, both at T and where it begins.
        if (s[n - 2].EndTime > T * (1.0 + 1e-9) || std::fabs(At(open.Position, 3, T) - d.PT) > posTol ||
            std::fabs(At(open.Velocity, 2, T) - d.VT) > velTol || std::fabs(At(open.Acceleration, 1, T)) > accTol ||
            std::fabs(At(open.Acceleration, 1, s[n - 2].EndTime)) > accTol) {
            std::snprintf(buf, sizeof buf, "dof %u: misses its target by %.3g in position, %.3g in velocity", i,
                          At(open.Position, 3, T) - d.PT, At(open.Velocity, 2, T) - d.VT);
            return buf;
        }
        double begin = 0.0;  // the first segment remaining may start before the cycle
        // Only boundaries between consecutive segments and the finite segments' limits are checked
        // here; the open segment's acceleration was already required to be zero above.
        for (int k = 0; k + 1 < n; ++k) {
            const TrajSegment& g = s[k];
            const TrajSegment& h = s[k + 1];
            const double e = g.EndTime;
            // Position, velocity and acceleration of both neighbours are evaluated at the shared
            // boundary e, so any discontinuity larger than the scaled tolerance is reported.
            if (std::fabs(At(g.Position, 3, e) - At(h.Position, 3, e)) > posTol ||
                std::fabs(At(g.Velocity, 2, e) - At(h.Velocity, 2, e)) > velTol ||
                std::fabs(At(g.Acceleration, 1, e) - At(h.Acceleration, 1, e)) > accTol) {
                std::snprintf(buf, sizeof buf, "dof %u: jump after segment %d of %d at %.17g (%.3g %.3g %.3g)", i, k, n,
                              e, At(g.Position, 3, e) - At(h.Position, 3, e),
                              At(g.Velocity, 2, e) - At(h.Velocity, 2, e),
                              At(g.Acceleration, 1, e) - At(h.Acceleration, 1, e));
                return buf;
            }
            // Limits get a relative slack of 1e-6, much looser than the 1e-9 used for continuity
            // and arrival.
            const double room = 1.0 + 1e-6;
            // Acceleration[1] is the constant jerk of the segment. Acceleration is linear, so its
            // extremes lie at the segment's ends; velocity is quadratic, so its ends are checked
            // here and its interior extremum below.
            bool beyond = std::fabs(g.Acceleration[1]) > d.J * room ||
                          std::fabs(At(g.Acceleration, 1, begin)) > d.A * room ||
                          std::fabs(At(g.Acceleration, 1, e)) > d.A * room ||
                          std::fabs(At(g.Velocity, 2, begin)) > d.V * room || std::fabs(At(g.Velocity, 2, e)) > d.V * room;
            if (g.Acceleration[1] != 0.0) {
                // The velocity quadratic peaks where the acceleration is zero, at t = -a0/a1; that
                // peak is only tested when it falls strictly inside the segment.
                const double t = -g.Acceleration[0] / g.Acceleration[1];
                beyond = beyond || (t > begin && t < e && std::fabs(At(g.Velocity, 2, t)) > d.V * room);
            }
            if (beyond) {
                std::snprintf(buf, sizeof buf, "dof %u: segment %d beyond a limit", i, k);
                return buf;
            }
            // The next segment is taken to start where this one ended, which is how begin stays
            // meaningful for segments after the first.
            begin = e;
        }
    }
    // An empty string is the sound result that the tests compare against.
    return "";
}

// A fresh generator is built for every call, so a plan never depends on an earlier call.
// forcedFailures goes straight into Step2FailuresForTests; 0 leaves the generator alone, and
// ForcedStep2Failure passes 1.
Outcome PlanOnce(const Problem& pr, std::uint32_t forcedFailures) {
    const unsigned int n = static_cast<unsigned int>(pr.dofs.size());
    TrajGenPosition gen(n, 0.001, 0, 2.0);
    gen.Step2FailuresForTests = forcedFailures;
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n);
    TrajPositionFlags flags;
    flags.SyncBehave = static_cast<std::uint8_t>(pr.sync);
    in.MinimumSynchronizationTime = pr.minSync;
    in.OverrideValue = 1.0;
    testrig::Fill(in, pr.dofs, 1e12);
    Outcome o;
    {
        // The counting scope encloses only GetNextStateOfMotion, so allocations made while
        // constructing the generator and the parameter objects are not counted.
        alloc_counter::Scope scope;
        o.result = gen.GetNextStateOfMotion(&in, &out, &flags);
        o.allocations = static_cast<long>(scope.allocations());
    }
    // time, phase and fault are filled only for result 0; for any other result fault stays empty
    // and only result is meaningful.
    if (o.result == 0) {
        o.time = out.RemainingTime;
        // Phase synchronization is reported only for more than one DOF; a single DOF's flag is
        // ignored.
        o.phase = out.PhaseSynchronized && n > 1;
        o.fault = CheckPlan(pr, out);
    }
    return o;
}

// The greatest waiting-motion bound: every time from it on has a plan.
double Bound(const Problem& pr) {
    // Starting from 0 means a problem without DOFs gives a bound of 0; otherwise the result is the
    // largest waiting-motion time over the DOFs.
    double u = 0.0;
    for (const Dof& d : pr.dofs) {
        u = std::max(u, TrajGenMath::Step1WaitingMotionTime(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT));
    }
    return u;
}

}  // namespace

// States of runs with a walking target in which Step 2 failed (-102) at the
// synchronization time.
TEST(LaterTime, StatesStep2FailedAt) {
    // Each row is {dofs, sync, minSync}, with each DOF in the order p, v, a, V, A, J, PT, VT that
    // Describe prints.
    const Problem rows[] = {
        {{{-3.0550297318635908, 0.25186637000265888, -8.4265280564017875, 0.65115126839613691, 32.914619519708403,
           137.9813970625766, -3.0502994758325013, -0.014559498794262913}},
         1,
         0.080459962079207928},
        {{{281.28352965803572, 11.685998487420639, -555.69821385624323, 208.0423846403794, 573.24265323846339,
           12432.001534092762, 281.24495136746197, -7.4541897248019175}},
         0,
         0.10505758347285543},
        {{{-0.024788248371233983, 0.011541087547410643, 0.017368899424118071, 0.046087232994324635,
           0.23461151015426968, 2.7830733916826214, -0.022323213718004453, 0.014974794615682031},
          {-382.86593248045517, -161.96000478603702, 3938.8209593618594, 1197.0860256771439, 7770.1413588399637,
           45416.27218904224, -385.96049107835842, 35.170629899990409}},
         0,
         0.0},
        {{{120.26901442059837, 7.281538016615607, 301.72099665743121, 142.87793632658193, 1645.7817806095836,
           12334.232145246338, 123.41019847079896, 29.091823767003774},
          {1.1246403230898478, -0.57276699881265891, 8.3693345412489393, 2.7480671247686037, 16.911792071364179,
           57.1989214729252, 1.1054987505005061, 0.10489738077460593}},
         1,
         0.22061673972509188},
        {{{14.344110441983684, 0.51359293590829014, 3.8989961773410746, 5.6315683998930481, 52.451449204989331,
           1002.6847149615235, 14.515748512512452, -0.50716536744397989},
          {-0.063491177957035586, 0.080773551750781256, -0.25629485197157342, 0.27617623596755841,
           0.25629485197157342, 24.914059209692837, -0.050916476334859066, 0.0031666302737738596},
          {20.719735240275849, 8.4621362185905298, -122.24452672550386, 30.499698483098129, 221.42180484818385,
           830.65325570136304, 20.042691403897766, -9.476094631079615}},
         0,
         0.0},
        {{{1.027028011736596, -1.0899073551231693, 7.8148121411693827, 3.3086234075102232, 16.819005363564099,
           26.353534800928468, 1.1132667762804744, 0.92857119323749437},
          {175.0704036794358, -107.90545385122739, -93.809898373082149, 211.90285973750125, 3408.4197010440503,
           25235.628043495475, 97.276369466639565, -155.72661269426945},
          {-0.14004686071442471, -0.30058715092422611, 1.538011456995791, 1.2470404407500302, 1.538011456995791,
           35.371777927871214, 0.020829164907559341, 0.60131207158279365}},
         0,
         0.0},
        {{{0.044532525802741807, -0.027056719301494916, 0.34826224054413324, 0.20607114886949993, 0.8520433374284353,
           2.1652008306734012, 0.044027599379127702, 0.011206720326947197},
          {-4.8414245936237021, 1.081272747510448, -4.2721786452030983, 7.5465063156165089, 23.29173136865392,
           369.80340583769288, -4.4556806290543598, 1.9209315541835383},
          {29.934943543565247, 17.497114402984526, -44.852649871803699, 25.78017608433283, 223.10771530269741,
           1166.8204004165254, 32.693929734710103, 1.2223099300700622}},
         0,
         0.31864027424621816},
        {{{-0.52659028660088469, -0.12447629723974149, 0.82438960346875689, 1.1665392329153705, 8.2108129412045177,
           2.5896925181077481, -0.53379170989780067, 0.035609386937477117},
          {23.334094518184838, -22.330994744330656, 11.726228542693846, 129.96364224746921, 237.53364892576121,
           1397.099054901335, 9.6976691801802275, -14.030782981762036},
          {-28.461117406950837, -10.677307317261311, 131.70729625388694, 43.081381776078779, 131.70729625388694,
           1363.2521617734299, -12.737431286355076, 32.98126977783906},
          {-0.38904002178051261, 0.10259211317717212, 0.10205462071993669, 0.13260289271238179, 2.2550087382159894,
           5.7235498126669961, -0.32263743700501091, 0.10283203698865227}},
         1,
         0.1027493754877099},
    };
    for (const Problem& pr : rows) {
        SCOPED_TRACE(Describe(pr));
        const Outcome o = PlanOnce(pr, 0);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.fault, "");
        // No heap allocation is allowed while the generator plans, even on the later-time path.
        EXPECT_EQ(o.allocations, 0);
        EXPECT_GE(o.time, pr.minSync);
        // The time may lie beyond the bound only by 1e-6 relative plus 1e-6 absolute slack.
        EXPECT_LE(o.time, Bound(pr) * (1.0 + 1e-6) + 1e-6);
    }
}

// Random states of running motions (1 to 7 DOFs, units 1e-2 to 1e2, moving
// targets, accelerations at their limits among them) with Step 2 taken for
// failed at the synchronization time: a time-synchronized call plans at a
// later time, at most the greatest bound, and nearly always at once after
// the time that failed (where no inoperative interval follows it); phase-
// synchronized and unsynchronized calls, which the search does not cover,
// still fail.
TEST(LaterTime, ForcedStep2Failure) {
    // A fixed seed makes the 400 drawn problems the same on every run.
    std::mt19937_64 rng(4041);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int planned = 0, atOnce = 0, refused = 0;
    for (int k = 0; k < 400; ++k) {
        Problem pr;
        const unsigned int n = 1 + static_cast<unsigned int>(rng() % 7);
        const int syncs[3] = {0, 1, 3};
        // Sync is drawn from 0, 1 and 3 only; mode 3 is the one expected to be refused below.
        pr.sync = syncs[rng() % 3];
        // About one problem in three gets a minimum synchronization time.
        pr.minSync = (rng() % 3 == 0) ? U(0.05, 1.0) : 0.0;
        for (unsigned int i = 0; i < n; ++i) {
            const double u = std::pow(10.0, U(-2.0, 2.0));
            Dof d;
            d.V = U(1.0, 20.0) * u;
            d.A = U(4.0, 100.0) * u;
            d.J = U(20.0, 700.0) * u;
            d.p = U(-10.0, 10.0) * u;
            d.v = U(-0.9, 0.9) * d.V;
            // One DOF in five starts at its acceleration limit, with either sign.
            d.a = (rng() % 5 == 0) ? ((rng() % 2) ? d.A : -d.A) : U(-0.9, 0.9) * d.A;
            // If ramping a to zero would carry v past 0.95 V, a is zeroed. For example, v = 0.5, a
            // = 2, J = 4, V = 1 gives 0.5 + 2*2/8 = 1.0 > 0.95, so a becomes 0.
            if (std::fabs(d.v + d.a * std::fabs(d.a) / (2.0 * d.J)) > 0.95 * d.V) d.a = 0.0;
            d.PT = d.p + U(-3.0, 3.0) * u;
            d.VT = U(-0.9, 0.9) * d.V;
            pr.dofs.push_back(d);
        }
        const Outcome plain = PlanOnce(pr, 0);
        // Only problems that plan normally are kept, so the forced run has a known failed time to
        // compare with.
        if (plain.result != 0) continue;
        EXPECT_EQ(plain.fault, "") << Describe(pr);
        const Outcome forced = PlanOnce(pr, 1);
        SCOPED_TRACE(Describe(pr));
        // Unsynchronized (3) and phase-synchronized calls have no later-time search and must still
        // report -102.
        if (pr.sync == 3 || plain.phase) {
            EXPECT_EQ(forced.result, -102);
            ++refused;
            continue;
        }
        ASSERT_EQ(forced.result, 0);
        EXPECT_EQ(forced.fault, "");
        EXPECT_EQ(forced.allocations, 0);
        // The forced plan may not end before the time at which Step 2 was made to fail.
        EXPECT_GE(forced.time, plain.time);
        // The upper limit is the larger of the plain time and the slackened bound, since the plain
        // time itself may already exceed the bound.
        EXPECT_LE(forced.time, std::max(plain.time, Bound(pr) * (1.0 + 1e-6) + 1e-6));
        ++planned;
        // A plan counts as at once when it ends within 1e-8 relative of the failed time.
        if (forced.time <= plain.time * (1.0 + 1e-8)) ++atOnce;
    }
    std::printf("planned later %d (at once after the failed time %d), refused %d\n", planned, atOnce, refused);
    EXPECT_GT(planned, 150);
    EXPECT_GT(refused, 50);
    // Integer division: with 160 planned, at least 144 must come at once.
    EXPECT_GE(atOnce, planned * 9 / 10);
}

// Times just above a DOF's minimum time, inside a stretch with no profile that
// the trees place a little late: a solver's root there is a rounding, and the
// plan it gives misses the target. Such a plan is no plan; the generator
// plans at a later time. Every cycle's state is fed back; from the reported
// time on the motion is in the target state.
TEST(LaterTime, PlanThatMissesItsTargetIsNoPlan) {
    const Dof first = {-0.054035141996063796, -0.058966494063051614, 1.7244575999681127, 1.6113401571958987,
                       4.3175950038836959,    25.114282192030654,    0.05416739236465018, 0.68499136055581045};
    const Dof second = {-0.65651385029280818, -0.42095776567926274, 0.97157521371892974, 0.85296831515547833,
                        1.1807590661065415,   51.317441194174023,   -0.7548727452314401, -0.59655865535900721};
    // The first DOF is tried with three minimum times 2e-5 apart, and the second with one time to
    // full precision.
    const struct {
        Dof dof;
        double minSync;
    } rows[] = {{first, 0.28928}, {first, 0.2893}, {first, 0.28932}, {second, 0.1984514717613067}};
    // dt must equal the cycle time passed to the generator, since positions are checked at
    // multiples of it.
    const double dt = 0.001;
    for (const auto& row : rows) {
        Problem pr;
        pr.dofs.push_back(row.dof);
        pr.minSync = row.minSync;
        SCOPED_TRACE(Describe(pr));
        const Dof& d = row.dof;
        // The input is filled by hand here, with position bounds of ±1e12.
        TrajGenPosition gen(1, dt, 0, 2.0);
        TrajPositionInputParameters in(1);
        TrajPositionOutputParameters out(1);
        TrajPositionFlags flags;
        flags.SyncBehave = 1;
        in.MinimumSynchronizationTime = row.minSync;
        in.OverrideValue = 1.0;
        (*in.Selection)[0] = true;
        (*in.CurrentPos)[0] = d.p;
        (*in.CurrentVel)[0] = d.v;
        (*in.CurrentAcc)[0] = d.a;
        (*in.MaxVel)[0] = d.V;
        (*in.MaxAcc)[0] = d.A;
        (*in.MaxJerk)[0] = d.J;
        (*in.DestPos)[0] = d.PT;
        (*in.DestVel)[0] = d.VT;
        (*in.PositionMin)[0] = -1e12;
        (*in.PositionMax)[0] = 1e12;
        // The first call plans and also returns the state after the first cycle.
        ASSERT_EQ(gen.GetNextStateOfMotion(&in, &out, &flags), 0);
        const double T = out.RemainingTime;
        EXPECT_GE(T, row.minSync);
        EXPECT_EQ(CheckPlan(pr, out), "");
        const double scale = std::fabs(d.p) + std::fabs(d.PT) + (std::fabs(d.v) + std::fabs(d.VT) + d.V) * T;
        // Running ceil(T/dt) + 3 cycles leaves at least three cycles at or after T to check.
        const int cycles = static_cast<int>(std::ceil(T / dt)) + 3;
        for (int k = 0; k < cycles; ++k) {
            if (k > 0) {
                // Later cycles call again with the fed-back state; both 0 and 1 are accepted.
                const int r = gen.GetNextStateOfMotion(&in, &out, &flags);
                ASSERT_TRUE(r == 0 || r == 1) << "cycle " << k << " result " << r;
            }
            // Cycle k's output is the state at (k + 1)*dt.
            const double t = (k + 1) * dt;
            if (t >= T) {
                // After T the DOF moves on at VT, so the expected position is PT + VT*(t - T). For
                // example, with VT = 0.685 and t - T = 0.0007, that is PT + 0.00048.
                EXPECT_NEAR((*out.NewPos)[0], d.PT + d.VT * (t - T), 1e-9 * scale) << "cycle " << k;
                EXPECT_NEAR((*out.NewVel)[0], d.VT, 1e-9 * scale / T) << "cycle " << k;
                EXPECT_NEAR((*out.NewAcc)[0], 0.0, 1e-9 * (d.A + d.J * T)) << "cycle " << k;
            }
            (*in.CurrentPos)[0] = (*out.NewPos)[0];
            (*in.CurrentVel)[0] = (*out.NewVel)[0];
            (*in.CurrentAcc)[0] = (*out.NewAcc)[0];
        }
    }
}
