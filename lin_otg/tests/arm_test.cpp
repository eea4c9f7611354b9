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

}  // namespace
