// The braking check of a stop motion (GetPositionsAtTargetVelocity) is a call
// of the velocity-based generator that writes only the positions at the
// target velocity: it must give those positions and the result of a full
// call, and leave the generator exactly where a full call leaves it, so that
// every later call (a continuation, a new plan, a failure's fallback) puts out
// the same record.
#include "AllocCounter.h"
#include "SameRecord.h"
#include "TrajGenStopMotion.h"
#include "TrajGenVelocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kCycle = 0.001;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A state the stop motion brakes from, now and then an invalid one (a
// failure and its fallback) or an override out of range.
void RandomInput(std::mt19937_64& rng, TrajVelocityInputParameters& in, unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        const double A = Uniform(rng, 0.2, 5.0);
        (*in.Selection)[i] = Uniform(rng, 0, 1) < 0.9;
        (*in.MaxAcc)[i] = A;
        (*in.MaxJerk)[i] = Uniform(rng, 0.5, 30.0);
        (*in.CurrentPos)[i] = Uniform(rng, -2, 2);
        (*in.CurrentVel)[i] = Uniform(rng, -3, 3);
        (*in.CurrentAcc)[i] = Uniform(rng, -1.2, 1.2) * A;
        (*in.DestVel)[i] = Uniform(rng, 0, 1) < 0.7 ? 0.0 : Uniform(rng, -3, 3);
    }
    const double u = Uniform(rng, 0, 1);
    if (u < 0.03) {
        (*in.MaxJerk)[0] = -1.0;
    } else if (u < 0.05) {
        in.OverrideValue = 11.0;
    } else {
        in.OverrideValue = 1.0;
    }
}

// A generator that takes braking checks and its twin that makes every call
// in full, with their records.
struct Twins {
    explicit Twins(unsigned int dofs)
        : n(dofs), checked(n, kCycle, true, 2.0), full(n, kCycle, true, 2.0), in(n), a(n), b(n) {}

    // A braking check and the same call in full: the same positions at the
    // target velocity and result, and no allocation.
    void Check() {
        const int rb = full.GetNextStateOfMotion(in, &b, flags);
        int ra = 0;
        {
            alloc_counter::Scope scope;
            ra = checked.GetPositionsAtTargetVelocity(in, &a, flags);
            EXPECT_EQ(scope.allocations(), 0u);
        }
        EXPECT_EQ(ra, rb);
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_TRUE(SameBits((*a.PositionsAtTargetVelocity)[i], (*b.PositionsAtTargetVelocity)[i]))
                << "PositionsAtTargetVelocity[" << i << "]";
        }
    }

    // The same full call on both: the same record.
    void Full(const TrajVelocityInputParameters& input) {
        const int rb = full.GetNextStateOfMotion(input, &b, flags);
        const int ra = checked.GetNextStateOfMotion(input, &a, flags);
        EXPECT_EQ(ra, rb);
        ExpectSameRecord(a, b);
    }

    unsigned int n;
    TrajGenVelocity checked;
    TrajGenVelocity full;
    TrajVelocityInputParameters in;
    TrajVelocityOutputParameters a;
    TrajVelocityOutputParameters b;
    TrajVelocityFlags flags;
};

// Two generators get the same calls; one of them takes some as braking
// checks. After a check its positions and result are the full call's, and
// every full call afterwards gives the same record from both.
TEST(VelocityBrakingCheck, LeavesTheGeneratorAsAFullCallDoes) {
    std::mt19937_64 rng(4242);
    for (int k = 0; k < 300; ++k) {
        const unsigned int n = 1 + k % 7;
        SCOPED_TRACE(testing::Message() << "sequence " << k << " dofs " << n);
        Twins twins(n);
        TrajVelocityInputParameters& in = twins.in;
        const std::uint8_t syncs[3] = {3, 0, 2};
        twins.flags.SyncBehave = syncs[k % 3];
        twins.flags.CalcExtrema = true;
        RandomInput(rng, in, n);
        for (int call = 0; call < 12; ++call) {
            const double u = Uniform(rng, 0, 1);
            if (u < 0.2) {
                RandomInput(rng, in, n);  // a new plan (or a failure)
            } else if (u < 0.7) {
                // Continuation from the last commanded state.
                *in.CurrentPos = *twins.b.NewPos;
                *in.CurrentVel = *twins.b.NewVel;
                *in.CurrentAcc = *twins.b.NewAcc;
            }
            if (Uniform(rng, 0, 1) < 0.5) {
                twins.Check();
            } else {
                twins.Full(in);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The stop motion's use of its braking generator, cycle after cycle: checks
// (target velocity 0, no synchronization) from states that mostly follow the
// braking itself (the check then continues its plan), sometimes from a
// nearby state or from rest, and now and then the stop motion's second call
// on a subset of the DOFs (or on all of them from the checked state at rest,
// which continues the check's plan). A twin generator makes every call in
// full; the checks' positions and results and every full record agree.
TEST(VelocityBrakingCheck, StopMotionUseMatchesFullCalls) {
    std::mt19937_64 rng(777);
    for (int k = 0; k < 200; ++k) {
        const unsigned int n = 1 + k % 7;
        SCOPED_TRACE(testing::Message() << "sequence " << k << " dofs " << n);
        Twins twins(n);
        TrajVelocityInputParameters& in = twins.in;
        const TrajVelocityOutputParameters& b = twins.b;
        twins.flags.SyncBehave = 3;
        twins.flags.LimitsBehave = 0;
        twins.flags.CalcExtrema = true;
        RandomInput(rng, in, n);
        in.OverrideValue = 1.0;
        for (unsigned int i = 0; i < n; ++i) {
            (*in.DestVel)[i] = 0.0;
            (*in.Selection)[i] = true;
        }
        for (int call = 0; call < 30; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            const double u = Uniform(rng, 0, 1);
            if (u < 0.6) {
                *in.CurrentPos = *b.NewPos;  // following the braking
                *in.CurrentVel = *b.NewVel;
                *in.CurrentAcc = *b.NewAcc;
            } else if (u < 0.8) {
                for (unsigned int i = 0; i < n; ++i) {
                    (*in.CurrentVel)[i] += Uniform(rng, -1e-3, 1e-3);
                }
            } else if (u < 0.9) {
                for (unsigned int i = 0; i < n; ++i) {
                    (*in.CurrentVel)[i] = 0.0;
                    (*in.CurrentAcc)[i] = 0.0;
                }
            } else {
                (*in.Selection)[Uniform(rng, 0, 1) < 0.5 ? 0 : n - 1] = Uniform(rng, 0, 1) < 0.5;
            }
            twins.Check();
            if (Uniform(rng, 0, 1) < 0.15) {
                // The second call: from the state just checked when at rest
                // (a continuation), else some DOFs from another state.
                TrajVelocityInputParameters second(n);
                second = in;
                const bool atRest = Uniform(rng, 0, 1) < 0.5;
                for (unsigned int i = 0; i < n; ++i) {
                    if (atRest) {
                        (*second.CurrentPos)[i] = (*b.NewPos)[i];
                        (*second.CurrentVel)[i] = 0.0;
                        (*second.CurrentAcc)[i] = 0.0;
                    } else {
                        (*second.Selection)[i] = (*in.Selection)[i] && Uniform(rng, 0, 1) < 0.6;
                        (*second.CurrentPos)[i] -= 0.01;
                    }
                }
                if (atRest) {
                    // Checked from rest first, so that the second call continues.
                    *in.CurrentPos = *second.CurrentPos;
                    *in.CurrentVel = *second.CurrentVel;
                    *in.CurrentAcc = *second.CurrentAcc;
                    twins.Check();
                    *second.CurrentPos = *b.NewPos;
                }
                twins.Full(second);
                EXPECT_EQ(twins.a.NewCalculation, b.NewCalculation);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A state of one DOF drawn over wide scales: accelerations beyond the
// limit, rest, tiny and large magnitudes, and now and then one the generator
// refuses (non-positive jerk, a ratio beyond its range).
struct DOFState {
    double p, v, a, A, J;
};

DOFState RandomDOFState(std::mt19937_64& rng) {
    const double scale = std::pow(10.0, Uniform(rng, -4, 4));
    DOFState s{};
    s.A = Uniform(rng, 0.2, 5.0) * scale;
    s.J = Uniform(rng, 0.5, 30.0) * scale;
    s.p = Uniform(rng, -2, 2) * scale;
    s.v = Uniform(rng, -3, 3) * scale;
    s.a = Uniform(rng, -1.5, 1.5) * s.A;
    const double u = Uniform(rng, 0, 1);
    if (u < 0.05) {
        s.v = 0.0;
        s.a = 0.0;
    } else if (u < 0.1) {
        s.v *= 1e-9;
        s.a *= 1e-9;
    } else if (u < 0.13) {
        s.J = -s.J;
    } else if (u < 0.15) {
        s.p = 1e11 * s.A;
    }
    return s;
}

// Where a DOF comes to rest by a fresh braking plan of the generator itself.
double RestByPlan(const DOFState& s) {
    TrajGenVelocity generator(1, kCycle, true, 2.0);
    TrajVelocityInputParameters in(1);
    TrajVelocityOutputParameters out(1);
    TrajVelocityFlags flags;
    flags.SyncBehave = 3;
    flags.LimitsBehave = 0;
    flags.CalcExtrema = true;
    (*in.Selection)[0] = true;
    (*in.CurrentPos)[0] = s.p;
    (*in.CurrentVel)[0] = s.v;
    (*in.CurrentAcc)[0] = s.a;
    (*in.MaxAcc)[0] = s.A;
    (*in.MaxJerk)[0] = s.J;
    (*in.DestVel)[0] = 0.0;
    in.OverrideValue = 1.0;
    generator.GetPositionsAtTargetVelocity(in, &out, flags);
    return (*out.PositionsAtTargetVelocity)[0];
}

// The resting position worked out without a plan is the plan's, bit for bit,
// for every state the generator accepts.
TEST(VelocityBrakingCheck, RestingPositionIsThePlansBitForBit) {
    std::mt19937_64 rng(9001);
    for (int k = 0; k < 20000; ++k) {
        const DOFState s = RandomDOFState(rng);
        if (TrajVelocityInputParameters::DOFCode(s.A, s.J, 0.0, s.p, s.v, s.a) != 0) {
            continue;
        }
        const double rest = TrajGenVelocity::RestingPosition(s.p, s.v, s.a, 0.0, s.A, s.J);
        const double planned = RestByPlan(s);
        ASSERT_TRUE(SameBits(rest, planned)) << "state " << k << ": " << rest << " vs " << planned << " from p "
                                             << s.p << " v " << s.v << " a " << s.a << " A " << s.A << " J " << s.J;
    }
}

// The stop motion decides its braking check without the braking generator
// where every DOF clearly stays inside its limits. Its decision must be the
// generator's: limits are put around where each DOF comes to rest by a fresh
// plan of all DOFs (just inside and beyond the 1e-6 margin, at it, and far
// away), and the DOFs set to brake are exactly those whose planned rest lies
// at or beyond a limit by the margin. A state refused for one DOF rests where
// it is in every DOF.
TEST(VelocityBrakingCheck, StopDecisionIsTheBrakingPlans) {
    std::mt19937_64 rng(31337);
    const double offsets[] = {-1e-3, -2e-6, -1e-6, -1e-6 + 1e-12, 0.0, 1e-6 - 1e-12, 1e-6, 2e-6, 1e-3};
    int brakes = 0;
    for (int k = 0; k < 3000; ++k) {
        const unsigned int n = 1 + k % 7;
        SCOPED_TRACE(testing::Message() << "case " << k << " dofs " << n);
        TrajVelocityInputParameters input(n);    // the stopping generator's input
        TrajVelocityOutputParameters output(n);  // its output: the state braked from
        TrajVelocityInputParameters planned(n);  // the fresh braking plan of all DOFs
        for (unsigned int i = 0; i < n; ++i) {
            const DOFState s = RandomDOFState(rng);
            (*input.Selection)[i] = (*planned.Selection)[i] = Uniform(rng, 0, 1) < 0.9;
            (*input.MaxAcc)[i] = (*planned.MaxAcc)[i] = s.A;
            (*input.MaxJerk)[i] = (*planned.MaxJerk)[i] = s.J;
            (*output.NewPos)[i] = (*planned.CurrentPos)[i] = s.p;
            (*output.NewVel)[i] = (*planned.CurrentVel)[i] = s.v;
            (*output.NewAcc)[i] = (*planned.CurrentAcc)[i] = s.a;
        }
        planned.OverrideValue = 1.0;
        TrajGenVelocity fresh(n, kCycle, true, 2.0);
        TrajVelocityOutputParameters rests(n);
        TrajVelocityFlags flags;
        flags.SyncBehave = 3;
        fresh.GetPositionsAtTargetVelocity(planned, &rests, flags);

        bool expected[7] = {};
        for (unsigned int i = 0; i < n; ++i) {
            const double p = (*output.NewPos)[i];
            const double rest = (*rests.PositionsAtTargetVelocity)[i];
            const double margin = 1e-3 + std::fabs(p) + std::fabs(rest - p);
            const double pick = Uniform(rng, 0, 1);
            const double offset = offsets[static_cast<int>(Uniform(rng, 0, 9))];
            double lower = rest - margin;
            double upper = rest + margin;
            if (pick < 0.4) {
                upper = rest + offset;
            } else if (pick < 0.8) {
                lower = rest + offset;
            }
            (*input.PositionMin)[i] = lower;
            (*input.PositionMax)[i] = upper;
            expected[i] = (*input.Selection)[i] && (rest <= lower - 1e-6 || rest >= upper + 1e-6);
            brakes += expected[i];
        }
        TrajGenVelocity generator(n, kCycle, true, 2.0);
        TrajVelocityInputParameters brakeInput(n);
        TrajVelocityOutputParameters brakeOutput(n);
        const TrajVector<double> zero(n);
        TrajVector<bool> stops(n);
        TrajGenMath::StopMotionBrake brake{&generator, &brakeInput, &brakeOutput, &zero, &stops,
                                           TrajGenMath::StopMotionSlowest::BrakingDOFs};
        TrajGenMath::PerformStopMotion(&brake, input, &output, 1.0);
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_EQ(stops[i], expected[i]) << "DOF " << i;
        }
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(brakes, 1000);  // the limits do stop DOFs
}

}  // namespace
