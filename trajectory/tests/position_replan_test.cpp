// States met by running plans where a fresh plan went wrong: each row is one
// call of a new TrajectoryAPI (cycle 0.001 s); the plan must succeed and end
// when the running plan that passed through the state ended (or, for a state
// given a partner DOF, at the time the partner and the state's gaps allow).
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        {"1 DOF past its minimum time towards a faster target, synchronized (was -101)", 1,
         {2.9230819656115901}, {-0.13382961560853995}, {4.5597051392380115}, {1.796297754719113},
         {5.4964635729011224}, {88.074681329306301}, {2.9517879566392882}, {0.44638037348635562}, 0.15623435346419},
        {"2 DOF: the state above with a partner whose own minimum time (0.16 s) falls between that state's "
         "minimum time and its inoperative interval (was -101)", 1,
         {2.9230819656115901, 0.0}, {-0.13382961560853995, 0.0}, {4.5597051392380115, 0.0}, {1.796297754719113, 10.0},
         {5.4964635729011224, 10.0}, {88.074681329306301, 1.0}, {2.9517879566392882, 1.28e-4},
         {0.44638037348635562, 0.0}, 0.16},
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

// Exactly collinear states of phase-synchronized plans (VelLimitRecovery 1):
// the fresh plan is phase-synchronized again, finite, and ends with the
// running plan. Per DOF: p, v, a, V, A, J, PT, VT.
struct CollinearRow {
    const char* what;
    double cycle;
    std::uint8_t sync;
    std::vector<double> dofs;
    double end;
};

TEST(PositionReplanning, ExactlyCollinearStatesStayPhaseSynchronized) {
    const CollinearRow rows[] = {
        {"5 DOF collinear, the reference's ramp ends exactly at V (was -104: a DOF mirrored on a rounding)", 0.001, 2,
         {2.524375881732964, 1.6911105856779718, 4.9710313965778035, 2, 5, 40, 4.1272043955667055, -0.40355840999299297,
         -0.49945463343943364, -1.0136784768615013, -2.9797149738102582, 2, 5, 40, -1.4602154378085945, 0.24189930441618365,
         1.7288776923809623, 1.3333552105296944, 3.9194069686912121, 2, 5, 40, 2.9926269519534809, -0.31818540624977226,
         -2.8043569397144896, -0.78779634832903445, -2.3157328768555794, 2, 5, 40, -3.5510274773420769, 0.18799589123410004,
         -2.1032278425613162, -0.80593778370864211, -2.3690597530603452, 2, 5, 40, -2.8670927672115889, 0.19232507519095518},
         1.1717780211443261},
        {"6 DOF collinear cruise with accelerations of +-1e-19 (was time-synchronized)", 0.001, 0,
         {-0.00021249596255030521, 0.00040030410589154719, 2.1284550285365432e-19, 0.002, 0.0050000000000000001, 0.040000000000000001, 0.00039392223961414439, -0.00014274362137842362,
         -0.0021950134228581873, 0.0010938269793082885, 1.8502011871316808e-19, 0.002, 0.0050000000000000001, 0.040000000000000001, -0.00053798172993117896, -0.00039004552261621983,
         -0.0025257890985603245, -0.00079820642861231663, 5.9482723261501374e-19, 0.002, 0.0050000000000000001, 0.040000000000000001, -0.003734987056490658, 0.00028463079581434326,
         0.00073686855020147965, -0.0020000000000000005, -0.0, 0.002, 0.0050000000000000001, 0.040000000000000001, -0.0022929190199951852, 0.00071317590440651932,
         -0.00044894299476056111, -0.0017646678987981582, 1.6161665846683568e-20, 0.002, 0.0050000000000000001, 0.040000000000000001, -0.0031222274274124236, 0.00062925931235126417,
         -0.0015586857462815636, -7.6624991646158299e-05, -1.5386562509879822e-20, 0.002, 0.0050000000000000001, 0.040000000000000001, -0.0016747644699095408, 2.7323548858695451e-05},
         1.9677467065236427},
        {"4 DOF collinear with segments shorter than a rounding of the span (NaN in the correction)", 0.004, 2,
         {-0.00035776832802355364, -0.00085614762886871614, -2.7045199345804583e-20, 0.0010361295402417307, 0.0084597434593971597, 0.073814818125702938, -0.002172200505174885, 0,
         -0.0032300745928332104, -0.00099561929129672253, -2.872894552398713e-19, 0.0020363870610215153, 0.0084255280853499544, 0.062730618998112414, -0.0053400888209966428, 0,
         0.0024715170277873739, 0.00080536158911664662, 0, 0.00080536158911664641, 0.0048679183584366811, 0.019195214889533314, 0.0041783184394385978, 0,
         0.0027899388312249288, -2.5741134038920255e-07, -3.1956738920624644e-24, 0.001785938773251623, 0.0054587939263286839, 0.062166532848253249, 0.0027893932998200432, 0},
         2.3241308043237145},
        {"5 DOF collinear on the reference's last pulse at a = -A, one DOF moving away from its target velocity (its own "
         "minimum time was 0.357 s: -104 with SyncBehave 2, else time-synchronized and late)", 0.008, 0,
         {0.0055153712011878917, 0.00024017041637984128, -0.0049281483508199228, 0.002, 0.0050000000000000001, 0.040000000000000001, 0.0055179506292890694, -9.0426631335946715e-05,
         -5.4895934045412306e-05, -2.9493686557871929e-05, 0.00060519220044112101, 0.002, 0.0050000000000000001, 0.040000000000000001, -5.5212695972469881e-05, 1.1104676259913046e-05,
         0.0029931058340912945, 0.00016838743370156228, -0.0034552059583505242, 0.002, 0.0050000000000000001, 0.040000000000000001, 0.0029949143136073072, -6.3399600244084885e-05,
         0.00027976996226704504, -6.5704463200352565e-05, 0.0013482149335587543, 0.002, 0.0050000000000000001, 0.040000000000000001, 0.00027906429692613254, 2.4738406005625176e-05,
         0.0032661390049041937, 0.00024367206431588352, -0.0050000000000000001, 0.002, 0.0050000000000000001, 0.040000000000000001, 0.003268756040672555, -9.1745037789803889e-05},
         0.12958342042113768},
    };
    for (const CollinearRow& row : rows) {
        const unsigned int n = static_cast<unsigned int>(row.dofs.size() / 8);
        TrajectoryAPI api(n, row.cycle, 0, 2.0);
        TrajPositionInputParameters in(n);
        TrajPositionOutputParameters out(n);
        TrajPositionFlags flags;
        flags.SyncBehave = row.sync;
        flags.VelLimitRecovery = 1;
        for (unsigned int i = 0; i < n; ++i) {
            const double* d = &row.dofs[8 * i];
            (*in.Selection)[i] = true;
            (*in.CurrentPos)[i] = d[0];
            (*in.CurrentVel)[i] = d[1];
            (*in.CurrentAcc)[i] = d[2];
            (*in.MaxVel)[i] = d[3];
            (*in.MaxAcc)[i] = d[4];
            (*in.MaxJerk)[i] = d[5];
            (*in.DestPos)[i] = d[6];
            (*in.DestVel)[i] = d[7];
            (*in.PositionMin)[i] = -1e9;
            (*in.PositionMax)[i] = 1e9;
        }
        EXPECT_EQ(api.TrajPosition(in, &out, flags), 0) << row.what;
        EXPECT_TRUE(out.PhaseSynchronized) << row.what;
        EXPECT_NEAR(out.RemainingTime, row.end, 1e-9 * std::max(1.0, row.end)) << row.what;
        for (unsigned int i = 0; i < n; ++i) {
            EXPECT_TRUE(std::isfinite((*out.NewPos)[i]) && std::isfinite((*out.NewVel)[i]) &&
                        std::isfinite((*out.NewAcc)[i]))
                << row.what << ", dof " << i;
        }
    }
}

}  // namespace
