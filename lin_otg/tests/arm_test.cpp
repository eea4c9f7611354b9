// The module on the simulated arms: a Cartesian motion and a null-space
// motion of the 7-axis arm, and cycles that allocate nothing (the counter
// counts the C heap too).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AllocCounter.h"
#include "LKSimArm.h"
#include "LinHost.h"

using lintest::LinHost;

namespace {

// Joints of the 7-axis arm away from its singular configurations.
const std::vector<double> kArm7 = {0.3, 0.5, 0.2, -1.2, 0.4, 0.8, -0.3};
const std::vector<double> kArm6 = {0.3, 0.5, -1.2, 0.4, 0.8, -0.3};

std::vector<double> toolFrame(CLKSimArm& arm, const std::vector<double>& q, double* e1 = nullptr) {
    std::vector<double> f(12);
    TaviRedundancyParametersE1 r;
    EXPECT_TRUE(arm.forwardTransformation(q.data(), f.data(), &r, nullptr, nullptr));
    if (e1) *e1 = r.getRedundancyData(0);
    return f;
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

TEST(LinArm, MotionsAllocateNothing) {
    for (int axes : {6, 7}) {
        LinHost h(axes);
        CLKSimArm arm(axes);
        h.useKinematics(&arm);
        const std::vector<double>& q0 = axes == 7 ? kArm7 : kArm6;
        ASSERT_TRUE(h.start(q0));
        std::vector<double> f = toolFrame(arm, q0);
        f[3] += 0.05;
        f[7] -= 0.04;
        f[11] += 0.03;
        CMessage req(4096), reply(4096);
        req.addString("SetParameter");
        req.addDoubleArray("cartPoseFrmTgt", f.data(), 12);
        req.addDouble("cartNullSpaceTgt", 0.4);
        req.addInt("TargetId", 3);
        h.host.request(req, reply);
        alloc_counter::Scope scope;
        ASSERT_TRUE(h.host.runActive(2500)) << axes;
        EXPECT_EQ(scope.allocations(), 0u) << axes;
        EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u) << axes;
        EXPECT_LT(maxDiff(toolFrame(arm, h.joints()), f), 1e-9) << axes;
        if (axes == 7) {
            EXPECT_NEAR(h.joints()[2], 0.4, 1e-12);
        }
    }
}

TEST(LinArm, NullSpaceMoveKeepsTheToolFrame) {
    LinHost h(7);
    CLKSimArm arm(7);
    h.useKinematics(&arm);
    ASSERT_TRUE(h.start(kArm7));
    const std::vector<double> f0 = toolFrame(arm, kArm7);
    CMessage req(4096), reply(4096);
    req.addString("SetParameter");
    req.addDoubleArray("cartPoseFrmTgt", f0.data(), 12);
    req.addDouble("cartNullSpaceTgt", 0.6);
    h.host.request(req, reply);
    double largest = 0.0;
    for (int k = 0; k < 2500; ++k) {
        ASSERT_TRUE(h.host.activeCycle());
        largest = std::fmax(largest, maxDiff(toolFrame(arm, h.joints()), f0));
    }
    EXPECT_LT(largest, 1e-9);
    const std::vector<double> q = h.joints();
    EXPECT_NEAR(q[2], 0.6, 1e-12);
    EXPECT_GT(std::fabs(q[0] - kArm7[0]), 1e-3);
    EXPECT_EQ(h.host.countEvents("OTG_EVENT"), 1u);
}

// The reach check of a target on the 7-axis arm uses the target's own E1:
// the third joint is set to it, and with the elbow bent out of the plane of
// the first two joints (E1 not 0) the wrist cannot come near the vertical
// above the shoulder. The wrist 0.6 m from the shoulder, at polar angle phi
// from the vertical; the tool keeps the orientation of the start. At
// activation E1 is 0.2 (the third joint); a request without
// "cartNullSpaceTgt" keeps it. Given by request and on the channels (an
// unconnected "cartNullSpaceTgt" reads 0.0, so there E1 is always given).
TEST(LinArm, ReachCheckUsesTheTargetNullSpace) {
    struct Case {
        double phi;
        bool givesE1;
        double e1;
        bool refused;
    };
    const Case cases[] = {
        {0.0, true, 0.0, false},   // elbow in the plane: straight up is reachable
        {0.0, true, 1.0, true},    // out of the plane: not straight up
        {0.0, true, 0.2, true},    // the E1 of the start
        {0.0, false, 0.0, true},   // no E1 given (request): the start's stays
        {0.2, true, 0.2, false},   // a little aside: within reach with E1 0.2
        {0.2, true, 1.0, true},    //   but not with E1 1.0
        {1.2, true, 1.0, false},   // far from the vertical: any of them
        {1.2, true, -1.0, false},
    };
    const double reachFromShoulder = 0.6;
    for (const Case& c : cases) {
        for (bool byRequest : {true, false}) {
            if (!byRequest && !c.givesE1) continue;
            SCOPED_TRACE(::testing::Message() << "phi " << c.phi << " E1 " << (c.givesE1 ? c.e1 : kArm7[2])
                                              << (byRequest ? " request" : " channel"));
            LinHost h(7);
            CLKSimArm arm(7);
            h.useKinematics(&arm);
            ASSERT_TRUE(h.init());
            std::vector<double> f = toolFrame(arm, kArm7);
            double e1 = kArm7[2];
            if (!byRequest) {
                ASSERT_TRUE(h.host.connect("cartPoseFrmTgt", f.data()));
                ASSERT_TRUE(h.host.connect("cartNullSpaceTgt", &e1));
            }
            h.host.setJoints(kArm7.data());
            ASSERT_TRUE(h.host.startUp(1));
            // The wrist centre, then the flange 0.126 m on along the tool's z.
            const double wrist[3] = {reachFromShoulder * std::sin(c.phi), 0.0,
                                     CLKSimArm::BASE_TO_SHOULDER + reachFromShoulder * std::cos(c.phi)};
            std::vector<double> target = f;
            for (int i = 0; i < 3; ++i) target[4 * i + 3] = wrist[i] + CLKSimArm::WRIST_TO_FLANGE * f[4 * i + 2];
            CLM_LinOTG_Data* d = h.data();
            const double before = d->m_pInternalDofTgt[0];
            if (byRequest) {
                CMessage req(4096), reply(4096);
                req.addString("SetParameter");
                req.addDoubleArray("cartPoseFrmTgt", target.data(), 12);
                if (c.givesE1) req.addDouble("cartNullSpaceTgt", c.e1);
                h.host.request(req, reply);
                EXPECT_EQ(reply.getStatus(), c.refused ? 0 : 1);
                ASSERT_TRUE(h.host.activeCycle());
            } else {
                std::copy(target.begin(), target.end(), f.begin());
                e1 = c.e1;
                ASSERT_TRUE(h.host.activeCycle());
                EXPECT_EQ(h.host.countEvents("OTG_ERROR"), c.refused ? 1u : 0u);
            }
            // A refused target leaves the one before in force.
            if (c.refused)
                EXPECT_EQ(d->m_pInternalDofTgt[0], before);
            else
                EXPECT_NE(d->m_pInternalDofTgt[0], before);
        }
    }
}

}  // namespace
