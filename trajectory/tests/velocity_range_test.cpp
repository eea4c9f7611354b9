// The velocity-based generator over the whole range of inputs its validity
// test accepts: finite execution times and states, and refusal (code 5) of
// limits whose closed forms leave the range of doubles.
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct VelocityRun {
    explicit VelocityRun(double A, double J, double vt, double v = 0.0, double a = 0.0)
        : api(1, 0.001, 0, 2.0), in(1), out(1) {
        (*in.Selection)[0] = true;
        (*in.MaxAcc)[0] = A;
        (*in.MaxJerk)[0] = J;
        (*in.DestVel)[0] = vt;
        (*in.CurrentVel)[0] = v;
        (*in.CurrentAcc)[0] = a;
        (*in.PositionMax)[0] = 1e300;
        (*in.PositionMin)[0] = -1e300;
    }
    int Step() {
        const int r = api.TrajVelocity(in, &out, flags);
        (*in.CurrentPos)[0] = (*out.NewPos)[0];
        (*in.CurrentVel)[0] = (*out.NewVel)[0];
        (*in.CurrentAcc)[0] = (*out.NewAcc)[0];
        return r;
    }
    TrajectoryAPI api;
    TrajVelocityInputParameters in;
    TrajVelocityOutputParameters out;
    TrajVelocityFlags flags;
};

}  // namespace

// The inputs (non-finite times before) and the edges of the range.
TEST(VelocityRange, LimitsOutsideTheRangeAreRefused) {
    struct Row {
        double A, J, vt;
        bool accepted;
    };
    const Row rows[] = {
        {1e100, 1e100, 1e9, false}, {1e200, 1e200, 1.0, false}, {1e300, 1e300, 1e-12, false},
        {1e300, 1e300, 1e9, false}, {1e-200, 1e-200, 1e-190, false}, {1e50, 1e50, 1e59, true},
        {1e-50, 1e-50, 1e-41, true}, {1e51, 1e50, 1.0, false},     {1e50, 1e-51, 1e-50, false},
    };
    for (const Row& w : rows) {
        VelocityRun run(w.A, w.J, w.vt);
        unsigned int dof = 7;
        int code = -1;
        const bool valid = run.in.CheckForValidity(&dof, &code);
        EXPECT_EQ(valid, w.accepted) << w.A << " " << w.J << " " << w.vt;
        EXPECT_EQ(code, w.accepted ? 0 : 5) << w.A << " " << w.J << " " << w.vt;
        const int r = run.Step();
        if (!w.accepted) {
            EXPECT_EQ(r, -100) << w.A << " " << w.J << " " << w.vt;
        } else {
            EXPECT_GE(r, 0);
            EXPECT_TRUE(std::isfinite((*run.out.ExecutionTimes)[0]));
        }
    }
}

// Random accepted inputs with limits anywhere in [1e-50, 1e50]: the times
// are finite and the states stay finite and within the acceleration limit.
TEST(VelocityRange, AcceptedInputsGiveFiniteTimes) {
    std::mt19937_64 rng(32005);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int checked = 0;
    for (int k = 0; k < 3000; ++k) {
        const double A = std::pow(10.0, U(-50.0, 50.0));
        const double J = A * std::pow(10.0, U(-9.0, 9.0));
        if (!(J >= 1e-50 && J <= 1e50)) continue;
        const double m = std::fmin(A, J) * std::pow(10.0, U(-12.0, 10.0));  // up to the ratio 1e10
        VelocityRun run(A, J, m * U(-1.0, 1.0), m * U(-1.0, 1.0), A * U(-1.0, 1.0));
        if (!run.in.CheckForValidity()) continue;
        ++checked;
        for (int cycle = 0; cycle < 4; ++cycle) {
            const int r = run.Step();
            ASSERT_GE(r, 0) << A << " " << J << " " << m;
            const double T = (*run.out.ExecutionTimes)[0];
            ASSERT_TRUE(std::isfinite(T) && T >= 0.0) << T << ": " << A << " " << J << " " << m;
            ASSERT_TRUE(std::isfinite((*run.out.NewVel)[0])) << A << " " << J << " " << m;
            ASSERT_LE(std::fabs((*run.out.NewAcc)[0]), A * (1.0 + 1e-9)) << A << " " << J << " " << m;
        }
    }
    EXPECT_GT(checked, 2000);
}
