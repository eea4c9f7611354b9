// Overrides above 1 with the position limits watched (LimitsBehave 2): the
// plan runs at the override's time scale (velocity x ov, acceleration x ov^2,
// jerk x ov^3), and so must the braking check and the stop motion. A plan
// that ends inside the limits reaches its target without -108; a DOF that
// must stop at a limit stops there within V ov and A ov^2 and never faster
// than the state it brakes from.
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kCycle = 0.001;

// One DOF: a move of either generator (the velocity-based one moves to its
// target velocity DestVel; the position-based one to DestPos at rest).
struct Move {
    const char* name;
    double p0, v0;  // start at rest or moving (v0 at the override's time scale)
    double target;  // DestPos, or DestVel
    double lo, hi;  // position limits
    double V, A, J;
};

enum class Gen { Position, Velocity };
enum class Raise { FromStart, MidMove };

struct OverrideRun {
    OverrideRun(Gen g, const Move& m, double ov, Raise raise)
        : gen(g), move(m), ov(ov), raise(raise), api(1, kCycle, 0, 2.0), pin(1), pout(1), vin(1), vout(1) {
        // From the start: the filter holds the override before the first
        // call, and the start state moves at its time scale.
        const double scale = raise == Raise::FromStart ? ov : 1.0;
        if (raise == Raise::FromStart) {
            EXPECT_EQ(api.SetupOverrideFilter(ov, 1.0), 2);
        }
        TrajInputParameters& in = g == Gen::Position ? static_cast<TrajInputParameters&>(pin) : vin;
        (*in.Selection)[0] = true;
        (*in.CurrentPos)[0] = m.p0;
        (*in.CurrentVel)[0] = m.v0 * scale;
        (*in.MaxAcc)[0] = m.A;
        (*in.MaxJerk)[0] = m.J;
        (*in.PositionMin)[0] = m.lo;
        (*in.PositionMax)[0] = m.hi;
        in.OverrideValue = scale;
        if (g == Gen::Position) {
            (*pin.MaxVel)[0] = m.V;
            (*pin.DestPos)[0] = m.target;
            pflags.LimitsBehave = 2;
            pflags.SyncBehave = 0;
            pflags.CalcExtrema = true;
        } else {
            (*vin.DestVel)[0] = m.target;
            vflags.LimitsBehave = 2;
            vflags.CalcExtrema = true;
        }
    }

    // One cycle, its output fed back as the next state; from call 81 the
    // override rises to ov as through the module's 0.91 filter.
    int Step(int k) {
        TrajInputParameters& in = gen == Gen::Position ? static_cast<TrajInputParameters&>(pin) : vin;
        if (raise == Raise::MidMove && k >= 80) {
            in.OverrideValue = std::min(ov, 0.91 * in.OverrideValue + (1.0 - 0.91) * ov);
        }
        const int r = gen == Gen::Position ? api.TrajPosition(pin, &pout, pflags) : api.TrajVelocity(vin, &vout, vflags);
        const TrajOutputParameters& out = gen == Gen::Position ? static_cast<TrajOutputParameters&>(pout) : vout;
        p = (*out.NewPos)[0];
        v = (*out.NewVel)[0];
        a = (*out.NewAcc)[0];
        (*in.CurrentPos)[0] = p;
        (*in.CurrentVel)[0] = v;
        (*in.CurrentAcc)[0] = a;
        return r;
    }

    std::string Describe() const {
        return std::string(gen == Gen::Position ? "position " : "velocity ") + move.name + " override " +
               std::to_string(ov) + (raise == Raise::FromStart ? " from the start" : " raised mid-move");
    }

    Gen gen;
    Move move;
    double ov;
    Raise raise;
    TrajectoryAPI api;
    TrajPositionInputParameters pin;
    TrajPositionOutputParameters pout;
    TrajPositionFlags pflags;
    TrajVelocityInputParameters vin;
    TrajVelocityOutputParameters vout;
    TrajVelocityFlags vflags;
    double p = 0.0, v = 0.0, a = 0.0;
};

bool WithinVelocity(double v, double V) { return std::fabs(v) <= V * (1.0 + 1e-9) + 1e-12; }
bool WithinAcceleration(double a, double A) { return std::fabs(a) <= A * (1.0 + 1e-9) + 1e-9; }

// Where the velocity-based generator's move comes to rest at override 1
// without limits (its path in trajectory time is the same at every override).
double RestOf(const Move& m) {
    Move free = m;
    free.lo = -1e9;
    free.hi = 1e9;
    OverrideRun run(Gen::Velocity, free, 1.0, Raise::FromStart);
    for (int k = 0; k < 20000; ++k) {
        if (run.Step(k) == 1) {
            break;
        }
    }
    return run.p;
}

}  // namespace

// Every row reaches its target, never reports -108 and keeps V ov and A ov^2
// in every cycle.
TEST(OverrideAboveOne, PlansInsideTheLimitsReachTheirTargets) {
    const double L = 2.000000002;
    const Move positionMoves[] = {
        {"short", 0.0, 0.0, 0.3, -L, L, 1.32, 8.0, 160.0},
        {"medium", 0.0, 0.0, 1.0, -L, L, 1.32, 8.0, 160.0},
        {"long beside a limit", -1.9, 0.0, 1.9, -2.0, 2.0, 1.32, 8.0, 160.0},
        {"reversal", 0.0, 1.2, -0.5, -L, L, 1.32, 8.0, 160.0},
    };
    // The long one brakes from its full speed to rest 5 mm before its limit.
    Move longBrake{"long beside a limit", -1.9, 1.32, 0.0, -L, L, 1.32, 2.0, 40.0};
    longBrake.hi = RestOf(longBrake) + 0.005;
    const Move velocityMoves[] = {
        {"short", 0.0, 0.0, 0.3, -L, L, 0.3, 8.0, 160.0},
        longBrake,
        {"reversal", 0.0, 1.0, -1.0, -L, L, 1.0, 8.0, 160.0},
    };
    for (const double ov : {1.0, 1.5, 2.0, 2.2, 3.0, 10.0}) {
        for (const Raise raise : {Raise::FromStart, Raise::MidMove}) {
            for (const Gen gen : {Gen::Position, Gen::Velocity}) {
                const Move* const moves = gen == Gen::Position ? positionMoves : velocityMoves;
                const int count = gen == Gen::Position ? 4 : 3;
                for (int m = 0; m < count; ++m) {
                    OverrideRun run(gen, moves[m], ov, raise);
                    SCOPED_TRACE(run.Describe());
                    const Move& mv = moves[m];
                    int r = 0;
                    int k = 0;
                    for (; k < 20000 && r != 1; ++k) {
                        r = run.Step(k);
                        if (r != 0 && r != 1) {
                            ADD_FAILURE() << "result " << r << " at call " << k << " at " << run.p;
                            break;
                        }
                        if (!WithinVelocity(run.v, mv.V * ov) || !WithinAcceleration(run.a, mv.A * ov * ov)) {
                            ADD_FAILURE() << "velocity " << run.v << " acceleration " << run.a << " at call " << k;
                            break;
                        }
                    }
                    EXPECT_EQ(r, 1);
                    if (gen == Gen::Position) {
                        EXPECT_NEAR(run.p, mv.target, 1e-9);
                        EXPECT_NEAR(run.v, 0.0, 1e-9);
                    } else {
                        EXPECT_NEAR(run.v, mv.target * run.vout.AppliedOverride, 1e-9);
                    }
                }
            }
        }
    }
}

// A target beyond a limit, or a DOF that runs on towards one: the DOF stops
// at the limit with -108, within V ov and A ov^2 and never faster than the
// state it brakes from; a DOF that cannot stop in time stops as soon as it
// can.
TEST(OverrideAboveOne, DOFsThatMustStopStopAtTheLimit) {
    struct Row {
        Gen gen;
        Move move;
        bool reachesLimit;  // false: it cannot stop before the limit
    };
    const Row rows[] = {
        {Gen::Position, {"target beyond the upper limit", 0.0, 0.0, 3.0, -2.0, 2.0, 1.32, 8.0, 160.0}, true},
        {Gen::Position, {"target beyond the lower limit", 1.0, 0.0, -3.0, -2.0, 2.0, 1.32, 8.0, 160.0}, true},
        {Gen::Velocity, {"running on to the limit", 0.0, 1.0, 1.0, -2.0, 1.0, 1.0, 8.0, 160.0}, true},
        {Gen::Velocity, {"cannot stop in time", 0.95, 1.0, 1.0, -2.0, 1.0, 1.0, 8.0, 160.0}, false},
    };
    for (const double ov : {2.0, 10.0}) {
        for (const Row& row : rows) {
            OverrideRun run(row.gen, row.move, ov, Raise::FromStart);
            SCOPED_TRACE(run.Describe());
            const Move& mv = row.move;
            // Fastest a state may become when it brakes at the override's
            // time scale: its speed plus a^2 / 2 J ov^3.
            double speedCap = mv.V * ov;
            bool stopping = false;
            int r = 0;
            int atRest = 0;
            for (int k = 0; k < 20000 && atRest < 50; ++k) {
                const double v0 = run.v, a0 = run.a;
                r = run.Step(k);
                ASSERT_TRUE(r == 0 || r == 1 || r == -108) << r << " at call " << k;
                if (!stopping && std::fabs(run.v) < std::fabs(v0) && r == -108) {
                    stopping = true;
                    speedCap = std::fabs(v0) + a0 * a0 / (2.0 * mv.J * ov * ov * ov);
                }
                ASSERT_TRUE(WithinVelocity(run.v, speedCap)) << run.v << " beyond " << speedCap << " at call " << k;
                ASSERT_TRUE(WithinAcceleration(run.a, mv.A * ov * ov)) << run.a << " at call " << k;
                atRest = std::fabs(run.v) < 1e-12 && std::fabs(run.a) < 1e-9 ? atRest + 1 : 0;
            }
            EXPECT_EQ(r, -108);
            EXPECT_EQ(atRest, 50) << "at rest at " << run.p;
            const double limit = mv.target > mv.p0 || row.gen == Gen::Velocity ? mv.hi : mv.lo;
            if (row.reachesLimit) {
                EXPECT_LE(std::fabs(run.p - limit), 0.05) << run.p;
                EXPECT_TRUE(run.p <= mv.hi + 1e-6 && run.p >= mv.lo - 1e-6) << run.p;
            } else {
                // It brakes from its first call on at the override's time
                // scale: it passes the limit by no more than that braking's
                // distance beyond it.
                EXPECT_GT(run.p, mv.hi);
                EXPECT_LT(run.p, mv.p0 + 2.0 * mv.v0 * mv.v0 / (2.0 * mv.A) + mv.v0 * mv.A / mv.J) << run.p;
            }
        }
    }
}

// The overrides between the table's: every override from 1 to 10 in steps of
// 0.1 on a short move from rest and on a long one that ends 0.1 before its
// limit, set from the start and raised mid-move.
TEST(OverrideAboveOne, EveryOverrideUpToTenReachesTheTarget) {
    const Move moves[] = {
        {"to 0.3", 0.0, 0.0, 0.3, -2.000000002, 2.000000002, 1.32, 8.0, 160.0},
        {"-1.9 to 1.9", -1.9, 0.0, 1.9, -2.0, 2.0, 1.32, 8.0, 160.0},
    };
    for (int tenths = 10; tenths <= 100; ++tenths) {
        const double ov = tenths / 10.0;
        for (const Move& mv : moves) {
            for (const Raise raise : {Raise::FromStart, Raise::MidMove}) {
                OverrideRun run(Gen::Position, mv, ov, raise);
                int r = 0;
                for (int k = 0; k < 20000 && r == 0; ++k) {
                    r = run.Step(k);
                }
                ASSERT_EQ(r, 1) << run.Describe() << " at " << run.p;
                ASSERT_NEAR(run.p, mv.target, 1e-9) << run.Describe();
            }
        }
    }
}

// The override lowered (or set to 0) while a stop motion at a higher one is
// under way: the stop keeps braking at the time scale it began at. Braking a
// state with up to A ov^2 of acceleration at the smaller limits first sped it
// up by a^2 / 2J: at 3 to 1 the DOF reversed to about 12 rad/s (V 1.32) and
// swung back, at 2.58 to 1.68 it passed its limit.
TEST(OverrideAboveOne, AStopUnderWayKeepsItsTimeScaleWhenTheOverrideFalls) {
    struct Row {
        Gen gen;
        Move move;
        double high, low;   // override while the DOF runs, and once its stop has begun
        double transition;  // of the override filter, s
        int lowerAt = -1;   // or at this call, its filter still falling when the stop begins
    };
    const Move beyond{"target beyond the upper limit", 0.0, 0.0, 3.0, -2.0, 2.0, 1.32, 8.0, 160.0};
    const Move runningOn{"running on to the limit", 0.0, 1.0, 1.0, -2.0, 1.0, 1.0, 8.0, 160.0};
    const Row rows[] = {
        {Gen::Position, beyond, 3.0, 1.0, 0.01},  {Gen::Position, beyond, 3.0, 1.0, 0.0},
        {Gen::Position, beyond, 3.0, 0.0, 0.01},  {Gen::Position, beyond, 2.58, 1.68, 0.01},
        {Gen::Position, beyond, 10.0, 0.5, 0.2},  {Gen::Velocity, runningOn, 3.0, 1.0, 0.01},
        {Gen::Velocity, runningOn, 2.58, 1.68, 0.01}, {Gen::Velocity, runningOn, 10.0, 0.0, 0.0},
        // It brakes at no smaller scale than the one its state was last found
        // able to stop at (the previous call's).
        {Gen::Position, beyond, 6.5, 1.0, 0.01, 230},
    };
    for (const Row& row : rows) {
        OverrideRun run(row.gen, row.move, row.high, Raise::FromStart);
        ASSERT_EQ(run.api.SetupOverrideFilter(row.high, row.transition), 2);
        TrajInputParameters& in = row.gen == Gen::Position ? static_cast<TrajInputParameters&>(run.pin) : run.vin;
        SCOPED_TRACE(run.Describe() + " lowered to " + std::to_string(row.low));
        const Move& mv = row.move;
        const double ov = row.high;
        double speedCap = mv.V * ov;
        bool stopping = false;
        int atRest = 0;
        int r = 0;
        for (int k = 0; k < 20000 && atRest < 50; ++k) {
            const double v0 = run.v, a0 = run.a;
            if (k == row.lowerAt) {
                in.OverrideValue = row.low;
            }
            r = run.Step(k);
            ASSERT_TRUE(r == 0 || r == 1 || r == -108) << r << " at call " << k;
            if (!stopping && std::fabs(run.v) < std::fabs(v0) && r == -108) {
                stopping = true;
                speedCap = std::fabs(v0) + a0 * a0 / (2.0 * mv.J * ov * ov * ov);
                in.OverrideValue = row.low;
            }
            ASSERT_TRUE(WithinVelocity(run.v, speedCap)) << run.v << " beyond " << speedCap << " at call " << k;
            ASSERT_TRUE(WithinAcceleration(run.a, mv.A * ov * ov)) << run.a << " at call " << k;
            ASSERT_TRUE(run.p <= mv.hi + 1e-6 && run.p >= mv.lo - 1e-6) << run.p << " at call " << k;
            atRest = std::fabs(run.v) < 1e-12 && std::fabs(run.a) < 1e-9 ? atRest + 1 : 0;
        }
        EXPECT_TRUE(stopping);
        EXPECT_EQ(r, -108);
        EXPECT_EQ(atRest, 50) << "at rest at " << run.p;
        EXPECT_LE(std::fabs(run.p - mv.hi), 0.05) << run.p;
    }
}

// A run at a higher override, lowered to 1 long before the DOF must stop:
// the stop begins at override 1 and brakes within A, and comes to rest at the
// limit, whatever scale the earlier checks braked at.
TEST(OverrideAboveOne, AStopBegunAtOneAfterARunAboveItBrakesWithinTheLimits) {
    struct Row {
        Gen gen;
        Move move;
    };
    const Row rows[] = {
        {Gen::Position, {"target beyond the upper limit", 0.0, 0.0, 3.0, -2.0, 2.0, 1.32, 8.0, 160.0}},
        {Gen::Velocity, {"running on to the limit", 0.0, 1.0, 1.0, -2.0, 2.0, 1.0, 8.0, 160.0}},
    };
    for (const double high : {3.0, 10.0}) {
        for (const Row& row : rows) {
            OverrideRun run(row.gen, row.move, high, Raise::FromStart);
            ASSERT_EQ(run.api.SetupOverrideFilter(high, 0.01), 2);
            TrajInputParameters& in =
                row.gen == Gen::Position ? static_cast<TrajInputParameters&>(run.pin) : run.vin;
            SCOPED_TRACE(run.Describe());
            const Move& mv = row.move;
            int atRest = 0;
            int r = 0;
            for (int k = 0; k < 20000 && atRest < 50; ++k) {
                if (k == 60) {
                    ASSERT_LT(run.p, mv.hi - 0.5);  // far from having to stop
                    in.OverrideValue = 1.0;
                }
                r = run.Step(k);
                ASSERT_TRUE(r == 0 || r == 1 || r == -108) << r << " at call " << k;
                // Once the filter has settled at 1, the plan and the stop stay
                // within A.
                if (k >= 100) {
                    ASSERT_TRUE(WithinAcceleration(run.a, mv.A)) << run.a << " at call " << k;
                }
                atRest = std::fabs(run.v) < 1e-12 && std::fabs(run.a) < 1e-9 ? atRest + 1 : 0;
            }
            EXPECT_EQ(r, -108);
            EXPECT_EQ(atRest, 50) << "at rest at " << run.p;
            EXPECT_LE(std::fabs(run.p - mv.hi), 0.05) << run.p;
        }
    }
}
