// States met by running plans where a fresh plan went wrong: each row is one
// call of a new TrajectoryAPI (cycle 0.001 s); the plan must succeed and end
// when the running plan that passed through the state ended (or, for a state
// given a partner DOF, at the time the partner and the state's gaps allow).
#include "TrajectoryAPI.h"
#include "position_property_harness.h"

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
        {"7 DOF, the slowest on the ramp before the few nanoseconds its synchronized plan cruises ahead of the last "
         "pulse (the pulse straight from the state was taken: 8e-9 s early)", 1,
         {-1170.8985696579218, -1207.9680625894157, -4420.7640206187352, -808.32351819366909, 2096.8594497058966, 918.53349720593098, -2605.3469205296037},
         {190.83356095731494, 997.95075819971294, 1125.962129852159, 622.16857212214359, 21.674598378741962, 139.00355978067955, -832.65351078263689},
         {-0, 0, 62.652745596063596, 0, 0, -0, -0},
         {906.02647606408368, 1655.4138392329951, 2908.1960868874826, 2309.8722257012878, 1037.4856662450215, 2773.0044483707147, 1243.8733675298326},
         {8482.0219029809778, 2117.4683540137221, 1541.0109675253505, 6942.2715383374443, 8439.538030235226, 7905.1758672706183, 6408.6209058617096},
         {64085.462086480162, 88774.551316579367, 85715.130760279295, 29654.645149147116, 96726.554899671406, 8183.5497079126681, 16519.547622907772},
         {-795.76589129433376, 336.64365453242817, -5260.6443796419371, 509.15613179138177, 2140.3247849968602, 1181.2499900230268, -4080.2174983923942},
         {0, -390.20730468666648, -1958.5308568690643, 1099.1615664307637, 0, 0, 59.595196618725488}, 2.0203276190353612},
        {"2 DOF, the second's NegLinPosTrap residual passing the target over a maximum and a minimum "
         "(seed 42903 of the replanning property with velocity limit recovery; its minimum time was 0.311 s)", 1,
         {494.03090119455334, -873.65217760432461}, {885.952024225792, -220.15925709191663},
         {-4246.4697900676756, 6457.0868167657854}, {1937.9524414539376, 1781.684775630707},
         {4246.4697900676756, 8287.6202204360288}, {87514.964586466071, 99389.875100177815},
         {586.86672682715277, -730.21829790099969}, {0, 1264.9234282530285}, 0.2328939902856462},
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

// Samples of the replanning property (seeds 2753, 4001155, 5002430, 5002457
// and 5007054 of the synchronized suite) whose fresh plan differs from the
// running plan by the generator's own rules; the property tells them apart
// (BeyondOwnLimits, ExactlyCollinear, DroppedCruise). A row is the problem's
// seed and its start (per DOF: p, v, a, V, A, J, PT, VT), run by its own
// plan; at cycle `sample` a new TrajectoryAPI plans from the running state.
enum class Differs {
    // The running plan moves `dof` beyond its own acceleration limit, within
    // the 1.001 A + 1e-6 that phase synchronization accepts for a DOF's limits
    // along the common direction. By its own limits that DOF cannot follow
    // the plan (it would pass its target): its own minimum time exceeds the
    // plan's, it becomes the reference, and the others' limits along the
    // direction scaled from it are far beyond theirs: no phase
    // synchronization (-104); time-synchronized the motion ends later.
    Allowance,
    // The start is collinear only within the 1 % band. The direction, each
    // DOF's share and its limits along it are derived anew from every state:
    // `dof` runs the share of the start plus a correction to its own target,
    // which leaves it an acceleration where the reference has none, off the
    // line by the geometric test (-104). Time-synchronized the fresh plan
    // ends with the running one.
    Band,
    // The synchronization time is an inoperative interval's end, widened by
    // 1e-10 s; `dof` spends that slack in a cruise of a few nanoseconds at its
    // velocity peak. From the sample on it is the slowest DOF, and its fresh
    // plan is its own time-optimal one: it ends the slack earlier and raises
    // the peak by a pair of ramps instead, so its next acceleration differs
    // by more than switching times as exact as the end time allow, by at most
    // J times the cruise.
    Slack,
};

struct SampleRow {
    const char* what;
    std::uint64_t seed;
    Differs kind;
    double cycle;
    std::uint8_t sync;
    int recovery;
    int sample;
    unsigned int dof;
    std::vector<double> dofs;
};

TEST(PositionReplanning, FreshPlansThatDifferByTheGeneratorsOwnRules) {
    const SampleRow rows[] = {
        {"seed 2753: 3 DOF rest to rest, DOF 1 at 1.00086 A", 2753, Differs::Allowance, 0.004, 2, 1, 486, 1,
         {1873.892999428148, 0, 0, 2102.7186921500602, 6576.1498098606189, 69937.233892046846, 1874.6163201990184, 0,
          540.07001560565766, 0, 0, 2058.958740052949, 4095.0015196790073, 99197.561860303205, -3109.1790072184294, 0,
          -1727.300803905888, 0, 0, 1966.4125730058595, 4184.2327724259248, 79809.806467793358, 1998.2585460168086, 0}},
        {"seed 4001155: 2 DOF, both at a = -A, their displacements 5e-4 apart in direction", 4001155, Differs::Band, 0.008, 2, 0,
         70, 0,
         {0.68915410344625805, 0.77015456456586551, -5, 2, 5, 40, 3.6825674823104455, 0.62540862535793174,
          -2.714334784101013, 0.77054335625475601, -5, 2, 5, 40, 0.28058973849543589, 0.62572434597673598}},
        {"seed 5002430: 5 DOF, DOF 3 cruising 9.4e-9 s for a slack of 2.7e-11 s", 5002430, Differs::Slack, 0.004, 0, 0, 490, 3,
         {0.0017674499102632542, 0.0023254668300130349, -0.0031132821981306215, 0.0028725147834800405, 0.0099090118765969275, 0.070716267715207781, 0.0057029213171603532, 0,
          0.001417325055986618, 0.00015669259383259074, -0.0041232233814232511, 0.0013128115549327427, 0.0063785021638747032, 0.047915414089718888, -0.0021965051719554096, 0.0008605779994948833,
          -0.0024356649321641455, 0.0011470989581211736, 0.0018887380603105897, 0.0017432876489441871, 0.006196164821986783, 0.023146290986383669, -0.0059496300888987417, -0.0011758822114696728,
          -0.002486359763607135, 0.0019831303082950076, 0.00055056037892914573, 0.0026203511684500668, 0.0019087419429117192, 0.09979796640281817, -0.0018397902650595251, 0.0020925289364437018,
          -0.0010655319452745817, 0.0015075747010409894, -0.0012982648549716876, 0.0017713119554323641, 0.0038885013808855474, 0.043142125367252412, -0.0030140941059251811, -0.0012392361503355904}},
        {"seed 5002457: 2 DOF, DOF 1 cruising 3.1e-9 s for a slack of 3.5e-11 s", 5002457, Differs::Slack, 0.001, 1, 0, 1351, 1,
         {2049.755947545309, 1534.4829916080155, -778.11428123895212, 2204.7477933395426, 2682.4141744492895, 74061.878110693375, 2050.4298277022754, 0,
          -483.0958177864174, -239.44616414733363, -91.903280503974756, 359.36132534028064, 241.44481738974076, 10910.335573288847, -596.04587177260453, -90.561065810740942}},
        {"seed 5007054: 4 DOF, DOF 1 cruising 5.2e-9 s for a slack of 3.6e-11 s", 5007054, Differs::Slack, 0.004, 1, 0, 492, 1,
         {154.5234773193954, -299.22927367989291, 680.97170180944374, 573.70049273449922, 1278.3599124024945, 18258.378226396781, -316.66406742409697, 0,
          -529.84831108858157, -539.93926270942291, -338.66018772292273, 587.20046116365518, 388.80299836621771, 18385.79497988092, -873.40904393669462, -222.60427442708121,
          338.53257340703419, -192.24147364188616, 1550.7453464143025, 292.81425307416782, 1931.8791725882772, 3217.7831548375884, 338.47297356412048, -1.6645635868282458,
          210.81047784292312, -362.84674621984914, 712.46880930361681, 529.5147381091432, 1738.877030463927, 12848.190379872842, 203.35966826541315, 0}},
    };
    for (const SampleRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The property on the row's seed (its problem, the same sample among
        // others) passes.
        posprop::ReplanStats st;
        posprop::RunReplanning(row.seed, 40, &st);
        for (const std::string& m : st.messages) {
            ADD_FAILURE() << m;
        }
        EXPECT_EQ(st.Failures(), 0) << st.Summary();

        const unsigned int n = static_cast<unsigned int>(row.dofs.size() / 8);
        const unsigned int d = row.dof;
        TrajectoryAPI api(n, row.cycle, 0, 2.0);
        TrajPositionInputParameters in(n);
        TrajPositionOutputParameters out(n), fresh(n), timeSync(n);
        TrajPositionFlags flags;
        flags.SyncBehave = row.sync;
        flags.VelLimitRecovery = row.recovery;
        flags.CalcExtrema = false;
        posprop::Problem pr;
        pr.n = n;
        for (unsigned int i = 0; i < n; ++i) {
            const double* x = &row.dofs[8 * i];
            pr.unit[i] = 1.0;
            pr.p0[i] = x[0];
            pr.v0[i] = x[1];
            pr.a0[i] = x[2];
            pr.V[i] = x[3];
            pr.A[i] = x[4];
            pr.J[i] = x[5];
            pr.PT[i] = x[6];
            pr.VT[i] = x[7];
        }
        posprop::Fill(pr, &in);
        ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
        // The property leaves the first two kinds out by these tests.
        const bool phase = out.PhaseSynchronized;
        EXPECT_EQ(phase, row.kind != Differs::Slack);
        EXPECT_EQ(phase && !posprop::ExactlyCollinear(pr), row.kind == Differs::Band);
        EXPECT_EQ(phase && posprop::ExactlyCollinear(pr) && posprop::BeyondOwnLimits(out, pr),
                  row.kind == Differs::Allowance);
        for (int k = 1; k < row.sample; ++k) {
            posprop::FeedBack(out, &in, n);
            ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
        }
        posprop::FeedBack(out, &in, n);
        TrajPositionInputParameters state(n);
        state = in;
        TrajectoryAPI replanner(n, row.cycle, 0, 2.0);
        const int fr = replanner.TrajPosition(state, &fresh, flags);
        ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
        TrajPositionFlags timeFlags = flags;
        timeFlags.SyncBehave = 0;
        TrajectoryAPI timeReplanner(n, row.cycle, 0, 2.0);
        const int tr = timeReplanner.TrajPosition(state, &timeSync, timeFlags);
        const double A = (*in.MaxAcc)[d];
        const double J = (*in.MaxJerk)[d];
        switch (row.kind) {
            case Differs::Allowance:
                EXPECT_EQ(fr, -104);
                EXPECT_GT(std::fabs((*out.NewAcc)[d]), A);
                EXPECT_LE(std::fabs((*out.NewAcc)[d]), 1.001 * A + 1e-6);
                EXPECT_EQ(tr, 0);
                EXPECT_GT(timeSync.RemainingTime, out.RemainingTime + 1e-3);
                break;
            case Differs::Band: {
                EXPECT_EQ(fr, -104);
                EXPECT_GE(std::fabs((*state.CurrentAcc)[d]), 1e-6);
                bool referenceWithout = false;
                for (unsigned int i = 0; i < n; ++i) {
                    referenceWithout = referenceWithout || (*state.CurrentAcc)[i] == 0.0;
                }
                EXPECT_TRUE(referenceWithout);
                EXPECT_EQ(tr, 0);
                EXPECT_NEAR(timeSync.RemainingTime, out.RemainingTime, 1e-9);
                break;
            }
            case Differs::Slack: {
                EXPECT_EQ(fr, 0);
                const double slack = out.RemainingTime - fresh.RemainingTime;
                EXPECT_GT(slack, 0.0);
                EXPECT_LE(slack, 1e-10);
                const double cruise = posprop::DroppedCruise(out, fresh, d);
                EXPECT_GT(cruise, 0.0);
                const double da = std::fabs((*fresh.NewAcc)[d] - (*out.NewAcc)[d]);
                EXPECT_GT(da, J * 1e-9 * std::max(1.0, out.RemainingTime));
                EXPECT_LE(da, J * cruise);
                break;
            }
        }
    }
}

// Steps a plan from its first output to its end (the output fed back) and
// checks that it never jumps: the segments of the first output join (their
// end times count from the first cycle's start, as their polynomials' time),
// and from cycle to cycle no DOF moves further than its velocity limit allows.
void ExpectNoJump(TrajectoryAPI* api, TrajPositionInputParameters* in, TrajPositionOutputParameters* out,
                  const TrajPositionFlags& flags, double cycle) {
    const unsigned int n = out->DOFCount;
    for (int k = 0; k < 2000; ++k) {
        for (unsigned int i = 0; i < n; ++i) {
            const double V = (*in->MaxVel)[i];
            const double step = (*out->NewPos)[i] - (*in->CurrentPos)[i];
            EXPECT_LE(std::fabs(step), V * cycle * (1.0 + 1e-9)) << "cycle " << k << " dof " << i;
            const TrajSegment* g = out->Segments->SegmentData[i];
            for (int q = 0; k == 0 && q + 1 < out->Segments->SegmentCount[i]; ++q) {
                const double t = g[q].EndTime;
                const double end = ((g[q].Position[3] * t + g[q].Position[2]) * t + g[q].Position[1]) * t + g[q].Position[0];
                const double next =
                    ((g[q + 1].Position[3] * t + g[q + 1].Position[2]) * t + g[q + 1].Position[1]) * t + g[q + 1].Position[0];
                const double scale = std::fabs(end) + V * (1.0 + std::fabs(t));
                EXPECT_LE(std::fabs(next - end), 1e-9 * scale) << "cycle " << k << " dof " << i << " segment " << q;
                EXPECT_GE(g[q + 1].EndTime, t) << "cycle " << k << " dof " << i << " segment " << q + 1;
            }
        }
        if (out->Result == 1 || ::testing::Test::HasFailure()) return;
        posprop::FeedBack(*out, in, n);
        const int r = api->TrajPosition(*in, out, flags);
        ASSERT_TRUE(r == 0 || r == 1) << "cycle " << k + 1 << " returned " << r;
    }
    ADD_FAILURE() << "the plan does not end";
}

// Seed 4227910 of the replanning property (5 DOF, cycle 0.008 s, time
// synchronization, velocity limit recovery): at cycle 393 every DOF is on
// its last ramp, all ending together 0.0591 s later, and a fresh plan ends
// 1.39 s later. The DOFs' own minimum times agree to roundings, except DOF 1
// (target at rest, at a = -A with 2.6e-9 s of the hold left): the bare ramp
// reaches its target within the searches' precision, so its minimum time is
// that ramp's, 2.6e-9 s early, and its interval trees put its exact arrival
// as the end of an interval. That end, widened by the interval margin
// (1e-10 s), is the time picked; DOF 4 (moving target, on its last ramp)
// meets only its own minimum time widened by the same margin, or a time
// after reversing its velocity (4 sqrt(2 VT / J) later), and the time picked
// lies 7.7e-15 s beyond its window. So does DOF 3, whose ramp ends 2.8e-14
// short of its target velocity (one rounding): the synchronization time
// becomes the end of the longer reversal, DOF 3's. (Its interval was not
// seen: the plan ended at DOF 4's reversal, inside DOF 3's interval, and
// DOF 3 held its cruise for -0.79 s, a position jump of -102 in cycle 45.)
// Without DOF 1 or DOF 4 the fresh plan ends with the running one.
TEST(PositionReplanning, LastRampsEndingTogetherAcrossAMovingTargetsWindow) {
    const unsigned int n = 5;
    const double start[n][8] = {
        {-0.009212196766236724, 0.048632070356379557, 0.06265562065223311, 0.090038685254844708,
         0.067481195139027325, 0.44532521044819123, -0.0038608695732194045, 0},
        {0.0020221995357406711, 3.5147090413349138e-05, -0.0023073211028169956, 0.0014956281882084936,
         0.0028835592979894811, 0.048758633537382474, 0.0058671500048854981, 0},
        {0.010391429833188949, 0.063929366621261849, -0.17900152561180582, 0.10896044957865079,
         0.31194484689428253, 3.531231740567438, 0.1738439059709895, 0},
        {-268.34399998247829, 470.59884890957085, -737.15301960758791, 597.81314459004477, 1705.689623553711,
         3459.3373665518548, 204.71163081420849, 209.17092002659149},
        {581.19935398241432, 114.49236300874379, -602.52288414676821, 132.41837128589918, 1169.4858432288893,
         4195.2142167335724, 621.46443828209613, 48.043221911075179}};
    const double cycle = 0.008;
    posprop::Problem pr;
    pr.n = n;
    for (unsigned int i = 0; i < n; ++i) {
        pr.p0[i] = start[i][0];
        pr.v0[i] = start[i][1];
        pr.a0[i] = start[i][2];
        pr.V[i] = start[i][3];
        pr.A[i] = start[i][4];
        pr.J[i] = start[i][5];
        pr.PT[i] = start[i][6];
        pr.VT[i] = start[i][7];
    }
    TrajectoryAPI api(n, cycle, 0, 2.0);
    TrajPositionInputParameters in(n);
    TrajPositionOutputParameters out(n), fresh(n);
    TrajPositionFlags flags;
    flags.SyncBehave = 1;
    flags.VelLimitRecovery = 1;
    flags.CalcExtrema = false;
    posprop::Fill(pr, &in);
    ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
    for (int k = 1; k < 393; ++k) {
        posprop::FeedBack(out, &in, n);
        ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
    }
    posprop::FeedBack(out, &in, n);
    TrajPositionInputParameters state(n);
    state = in;
    ASSERT_EQ(api.TrajPosition(in, &out, flags), 0);
    const double end = out.RemainingTime;
    EXPECT_NEAR(end, 0.059139463423228733, 1e-12);
    for (unsigned int i = 0; i < n; ++i) {
        EXPECT_EQ(out.Segments->SegmentCount[i], 2) << "dof " << i;  // the last ramp and the target's motion
    }
    EXPECT_EQ((*state.CurrentAcc)[1], -(*state.MaxAcc)[1]);

    // Each DOF alone.
    for (unsigned int i = 0; i < n; ++i) {
        TrajPositionInputParameters alone(n);
        alone = state;
        for (unsigned int j = 0; j < n; ++j) {
            (*alone.Selection)[j] = (j == i);
        }
        TrajPositionFlags own = flags;
        own.SyncBehave = 3;
        TrajectoryAPI single(n, cycle, 0, 2.0);
        TrajPositionOutputParameters o(n);
        ASSERT_EQ(single.TrajPosition(alone, &o, own), 0);
        const double early = (i == 1) ? 2.5977e-9 : 0.0;
        EXPECT_NEAR((*o.ExecutionTimes)[i], end - early, 1e-13) << "dof " << i;
    }

    TrajectoryAPI replanner(n, cycle, 0, 2.0);
    TrajPositionInputParameters following(n);
    following = state;
    ASSERT_EQ(replanner.TrajPosition(following, &fresh, flags), 0);
    const double reversal = end + 4.0 * std::sqrt(2.0 * (*state.DestVel)[3] / (*state.MaxJerk)[3]);
    EXPECT_NEAR(fresh.RemainingTime, reversal, 1e-9);
    EXPECT_NEAR(fresh.RemainingTime, 1.4501460406618394, 1e-9);  // was 0.6645, DOF 4's reversal
    ExpectNoJump(&replanner, &following, &fresh, flags, cycle);

    // Without DOF 1 the time picked is the greatest minimum time; without
    // DOFs 3 and 4 no window is passed; without DOF 4 alone DOF 3's is.
    struct Subset {
        std::vector<unsigned int> left;
        double end;
    };
    for (const Subset& subset : {Subset{{1u}, end}, Subset{{3u, 4u}, end}, Subset{{4u}, reversal}}) {
        TrajPositionInputParameters in3(n);
        in3 = state;
        for (const unsigned int i : subset.left) (*in3.Selection)[i] = false;
        TrajectoryAPI other(n, cycle, 0, 2.0);
        TrajPositionOutputParameters o(n);
        ASSERT_EQ(other.TrajPosition(in3, &o, flags), 0);
        EXPECT_NEAR(o.RemainingTime, subset.end, 2e-9) << "without dof " << subset.left.back();
    }
}

}  // namespace
