// States met by running plans where a fresh plan went wrong: each row is one
// call of a new TrajectoryAPI (cycle 0.001 s); the plan must succeed and end
// when the running plan that passed through the state ended.
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Row {
    const char* what;
    std::uint8_t sync;
    std::vector<double> p, v, a, V, A, J, PT, VT;
    double end;  // the running plan's remaining time
};

TEST(PositionReplanning, FreshPlansFromRunningStatesEndWithTheRunningPlan) {
    const Row rows[] = {
        {"1 DOF on the trapezoid at a = -A towards a moving target (was 6.72 s)", 3,
         {1.2012368730201228}, {1.7299619161604871}, {-1.0242379719280701}, {2.5515853250116152},
         {1.0242379719280701}, {46.684989646497797}, {1.2455577705652616}, {1.7148042362228588}, 0.025768653803217884},
        {"1 DOF at a = A, target faster (was 0.58366 s)", 0,
         {-1.411442140669962}, {-0.17221548410932597}, {6.0253679890427927}, {1.9850927218448873},
         {6.0253679890427927}, {62.094616974272064}, {-1.1633579764370319}, {1.4777488493441995}, 0.32235391182607087},
        {"2 DOF, one at a = A (was -102)", 1,
         {-0.015969193084046131, -0.011766056602600701}, {0.0019299943665683445, -0.0034140816816558665},
         {0.038763738339626062, 0.039052879737602846}, {0.0063552151355374328, 0.0188484418186055},
         {0.039513938159680462, 0.039052879737602846}, {0.33645896307988671, 0.69824188244236629},
         {-0.015575325894105197, -0.011920571687766579}, {0.0041629968645672168, -6.8841359264685227e-06},
         0.11521089521524275},
        {"4 DOF, the slowest synchronized at its own minimum time (was -102)", 1,
         {-0.78043189618887066, -1.4897079721242619, 0.21537873111857758, 1.2478670262956346},
         {-0.0049086904615382176, 0.064957339170596318, -0.18793308885105015, 2.1002753316182741},
         {0, 0, 0, -2.1231275013173629},
         {2.4937957410604512, 1.3695215941436505, 0.5435189754836669, 2.1833142611353491},
         {4.4327187833158828, 6.5869988420491854, 4.9292841093755149, 6.4433062336405795},
         {65.303301872186523, 16.071107876670773, 78.794970996961865, 27.141910505500672},
         {-0.78283396435159824, -1.4614876254594327, 0.13096245012186847, 1.7083063948566526},
         {0, 0, 0, 0}, 0.49802002213196139},
    };
    for (const Row& row : rows) {
        const unsigned int n = static_cast<unsigned int>(row.p.size());
        TrajectoryAPI api(n, 0.001, 0, 2.0);
        TrajPositionInputParameters in(n);
        TrajPositionOutputParameters out(n);
        TrajPositionFlags flags;
        flags.SyncBehave = row.sync;
        for (unsigned int i = 0; i < n; ++i) {
            (*in.Selection)[i] = true;
            (*in.CurrentPos)[i] = row.p[i];
            (*in.CurrentVel)[i] = row.v[i];
            (*in.CurrentAcc)[i] = row.a[i];
            (*in.MaxVel)[i] = row.V[i];
            (*in.MaxAcc)[i] = row.A[i];
            (*in.MaxJerk)[i] = row.J[i];
            (*in.DestPos)[i] = row.PT[i];
            (*in.DestVel)[i] = row.VT[i];
            (*in.PositionMin)[i] = -1e9;
            (*in.PositionMax)[i] = 1e9;
        }
        const int r = api.TrajPosition(in, &out, flags);
        EXPECT_EQ(r, 0) << row.what;
        double end = out.RemainingTime;
        if (row.sync == 3) {
            end = 0.0;
            for (unsigned int i = 0; i < n; ++i) {
                end = std::max(end, (*out.ExecutionTimes)[i]);
            }
        }
        EXPECT_NEAR(end, row.end, 1e-9) << row.what;
    }
}

}  // namespace
