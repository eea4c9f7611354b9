// Redundancy parameters handed to the robot kinematics.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RedundancyParameters.h"

// StatusTurn holds zero values, so every index, 0 included, is out of range. Reads give NaN and
// the name "IndexOutOfBounds", and setting index 0 changes nothing.
TEST(RedundancyParameters, StatusTurnHoldsNothing) {
    std::unique_ptr<IRedundancyParameters> p(new StatusTurnRedundancyParameters);
    const double q[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(p->calculateRedundancyParameters(7, q));
    EXPECT_STREQ(p->getName(), "StatusTurnRedundancyParameters");
    EXPECT_EQ(p->getRedundancyCount(), 0);
    p->setRedundancyData(0, 1.0);
    for (int i : {-1, 0, 1}) {
        EXPECT_TRUE(std::isnan(p->getRedundancyData(i)));
        EXPECT_STREQ(p->getRedundancyName(i), "IndexOutOfBounds");
    }
    EXPECT_TRUE(std::isnan(StatusTurnRedundancyParameters::INVALID_REDUNDANCY_VALUE));
}

// E1 holds one value, taken from q[2] of a seven-joint configuration.
TEST(RedundancyParameters, TaviE1IsTheThirdJointOfASevenAxisArm) {
    std::unique_ptr<IRedundancyParameters> p(new TaviRedundancyParametersE1);
    EXPECT_STREQ(p->getName(), "TaviRedundancyParametersE1");
    EXPECT_EQ(p->getRedundancyCount(), 1);
    EXPECT_EQ(p->getRedundancyData(0), 0.0);
    const double q[7] = {0.1, 0.2, -0.375, 0.4, 0.5, 0.6, 0.7};
    // Six joints are refused, and the stored value keeps its initial 0.
    EXPECT_FALSE(p->calculateRedundancyParameters(6, q));
    EXPECT_EQ(p->getRedundancyData(0), 0.0);
    EXPECT_TRUE(p->calculateRedundancyParameters(7, q));
    EXPECT_EQ(p->getRedundancyData(0), -0.375);
    p->setRedundancyData(0, 1.25);
    // Index 1 is out of range, so this set is ignored and the read below gives NaN.
    p->setRedundancyData(1, 9.0);
    EXPECT_EQ(p->getRedundancyData(0), 1.25);
    EXPECT_TRUE(std::isnan(p->getRedundancyData(1)));
    EXPECT_STREQ(p->getRedundancyName(0), "E1");
    EXPECT_STREQ(p->getRedundancyName(1), "IndexOutOfBounds");
}
