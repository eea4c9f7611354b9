// The configuration reader: counts, per-DOF limits, missing values and the
// files it refuses.
#include <gtest/gtest.h>

#include <string>

#include "FakeParser.h"
#include "LKHost.h"
#include "LMLinOTGConfig.h"

using lintest::FakeParser;

namespace {

// Every test starts with an empty log named "cfg" at level 7. readConfig writes through ref() and
// the checks read through log(); both use that name, so they see the same entries.
class LinConfig : public ::testing::Test {
protected:
    void SetUp() override {
        log().setLevel(7);
        log().clear();
    }
    static CLogger& log() { return Logging::GetHostLogger("cfg"); }
    static ILogger& ref() { return Logging::GetLoggerRef("cfg"); }
};

// fillSevenDofs sets CART_DOF 6 and EXAX_DOF 1. DOF i gets a velocity limit of 0.1*(i+1) and an
// acceleration limit of i+1. The seventh value is read from the addDOF1 attribute, so its velocity
// 0.7 is logged as 0.700000.
TEST_F(LinConfig, SevenDofsWithTheAdditionalOneFromAddDof1) {
    FakeParser p;
    lintest::fillSevenDofs(p);
    CLM_LinOTG_Config c;
    c.readConfig(&p, ref());
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(c.CART_DOF, 6);
    EXPECT_EQ(c.EXAX_DOF, 1);
    for (int i = 0; i < 7; ++i) {
        // to_string rounds the expected value to six decimals. For example, 0.1*3
        // (0.30000000000000004) becomes 0.3, matching the text form of the value.
        EXPECT_EQ(c.MaxVelocity[i], std::stod(std::to_string(0.1 * (i + 1)))) << i;
        EXPECT_EQ(c.MaxAcceleration[i], 1.0 * (i + 1)) << i;
    }
    EXPECT_TRUE(log().contains("Begin evaluating config file!", 6));
    EXPECT_TRUE(log().contains("readConfig: Read parameter 'CART_DOF' [6]", 6));
    EXPECT_TRUE(log().contains("readCartDOFParams: Parameter 'MaxVelocity' addDOF1 = 0.700000", 6));
}

TEST_F(LinConfig, AccelerationIsReadBeforeVelocity) {
    FakeParser p;
    lintest::fillSevenDofs(p);
    CLM_LinOTG_Config c;
    c.readConfig(&p, ref());
    std::size_t acc = 0, vel = 0;
    for (std::size_t i = 0; i < log().size(); ++i) {
        const std::string t = log().entry(i).text;
        // Each variable stores the index of its first match plus one, so 0 means no match was
        // found.
        if (acc == 0 && t.find("'MaxAcceleration'") != std::string::npos) acc = i + 1;
        if (vel == 0 && t.find("'MaxVelocity'") != std::string::npos) vel = i + 1;
    }
    ASSERT_GT(acc, 0u);
    ASSERT_GT(vel, 0u);
    EXPECT_LT(acc, vel);
}

// With no CART_DOF attribute, EXAX_DOF alone makes a valid file. The value count is 0+2, and
// addDOF1 and addDOF2 land at indices 0 and 1. An acceleration that was never set reads as 0.0.
TEST_F(LinConfig, OnlyAdditionalDofsIsValid) {
    FakeParser p;
    p.set("/CompoundConfig/LinOTGConfig/@EXAX_DOF", "2");
    p.setLimits("MaxVelocity", "addDOF1", 0.25);
    p.setLimits("MaxVelocity", "addDOF2", 0.5);
    CLM_LinOTG_Config c;
    c.readConfig(&p, ref());
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(c.CART_DOF, 0);
    EXPECT_EQ(c.valueCount(), 2);
    EXPECT_EQ(c.MaxVelocity[0], 0.25);
    EXPECT_EQ(c.MaxVelocity[1], 0.5);
    EXPECT_EQ(c.MaxAcceleration[1], 0.0);
}

// Per the expectations, attribute @x feeds index 0, @b feeds index 4, and acceleration addDOF1
// feeds index 6. A missing or unparsable value is logged at level 3 and does not invalidate the
// file.
TEST_F(LinConfig, MissingAttributesReadAsZeroAndKeepTheFileValid) {
    FakeParser p;
    lintest::fillSevenDofs(p);
    p.values.erase("/CompoundConfig/LinOTGConfig/MaxVelocity/@b");
    p.values.erase("/CompoundConfig/LinOTGConfig/MaxAcceleration/@addDOF1");
    // A value that is not a number counts as missing.
    p.set("/CompoundConfig/LinOTGConfig/MaxVelocity/@x", "fast");
    CLM_LinOTG_Config c;
    c.readConfig(&p, ref());
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(c.MaxVelocity[4], 0.0);
    EXPECT_EQ(c.MaxVelocity[0], 0.0);
    EXPECT_EQ(c.MaxAcceleration[6], 0.0);
    EXPECT_TRUE(log().contains(
        "readCartDOFParams: Parameter 'MaxVelocity' /CompoundConfig/LinOTGConfig/MaxVelocity/@b is not available "
        "(as expected)",
        3));
    EXPECT_TRUE(
        log().contains("readCartDOFParams: Parameter 'MaxAcceleration' addDOF1 is not available (as expected)", 3));
}

TEST_F(LinConfig, InvalidCountsMakeTheFileInvalid) {
    struct Case {
        const char* cart;  // null: attribute absent
        const char* exax;
    };
    // The cases are: both counts absent, both zero, a negative CART_DOF, a negative EXAX_DOF,
    // CART_DOF 7, and a CART_DOF that is not a number. Each one must leave both arrays null and a
    // count of 0, and log exactly one level-2 error.
    const Case cases[] = {{nullptr, nullptr}, {"0", "0"}, {"-1", "2"}, {"6", "-1"}, {"7", "0"}, {"x", nullptr}};
    for (const Case& k : cases) {
        log().clear();
        FakeParser p;
        if (k.cart) p.set("/CompoundConfig/LinOTGConfig/@CART_DOF", k.cart);
        if (k.exax) p.set("/CompoundConfig/LinOTGConfig/@EXAX_DOF", k.exax);
        CLM_LinOTG_Config c;
        c.readConfig(&p, ref());
        const std::string what = std::string(k.cart ? k.cart : "-") + "/" + (k.exax ? k.exax : "-");
        EXPECT_FALSE(c.valid) << what;
        EXPECT_EQ(c.MaxVelocity, nullptr) << what;
        EXPECT_EQ(c.MaxAcceleration, nullptr) << what;
        EXPECT_EQ(c.valueCount(), 0) << what;
        EXPECT_EQ(log().countContaining("readConfig: LinOTG: ConfigFile not readable or contains invalid values", 2),
                  1u)
            << what;
    }
}

// One value per planned DOF, at most kOTGMaxDOF of them: with CART_DOF 6,
// EXAX_DOF 58 is the largest count.
TEST_F(LinConfig, ExtraDofsUpToTheAxisBound) {
    for (int exax : {58, 59, 60, 63, 64}) {
        log().clear();
        FakeParser p;
        p.setCounts(6, exax);
        CLM_LinOTG_Config c;
        c.readConfig(&p, ref());
        // With CART_DOF 6, EXAX_DOF 58 gives 64 values, which is the largest count that fits. 59
        // gives 65, which fails with its own range message and no arrays.
        const bool fits = exax <= 58;
        EXPECT_EQ(c.valid, fits) << exax;
        EXPECT_EQ(c.valueCount(), fits ? 6 + exax : 0) << exax;
        const std::string text = "readConfig: LinOTG: EXAX_DOF " + std::to_string(exax) +
                                 " out of range (CART_DOF + EXAX_DOF at most 64)";
        EXPECT_EQ(log().countContaining(text.c_str(), 2), fits ? 0u : 1u) << exax;
    }
}

// A null parser is handled as an unreadable file: the result is invalid and the same error text is
// logged.
TEST_F(LinConfig, NullParserIsAnUnreadableFile) {
    CLM_LinOTG_Config c;
    c.readConfig(nullptr, ref());
    EXPECT_FALSE(c.valid);
    EXPECT_TRUE(log().contains("ConfigFile not readable", 2));
}

TEST_F(LinConfig, ReadingAgainReplacesEverything) {
    FakeParser seven;
    lintest::fillSevenDofs(seven);
    FakeParser none;
    CLM_LinOTG_Config c;
    c.readConfig(&seven, ref());
    ASSERT_TRUE(c.valid);
    c.readConfig(&seven, ref());  // the first arrays are freed (the leak checker sees it)
    ASSERT_TRUE(c.valid);
    // A failed read after a successful one resets the counts to 0 and the arrays to null. No
    // values from the earlier read survive.
    c.readConfig(&none, ref());
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.CART_DOF, 0);
    EXPECT_EQ(c.MaxVelocity, nullptr);
}

}  // namespace
