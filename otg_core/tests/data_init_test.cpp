// Init parameters of the common data element, read through a real CMessage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "BlendingPolynomFilter.h"
#include "MovingAverageFilter.h"
#include "TestOTGModule.h"

namespace {
// Quiet NaN fed to the double keys. Each refusal case expects it to be rejected with the text
// "nan" in the level-2 log line.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps one data element created without a host, together with the host logger of the same name,
// so a test can inspect both. The destructor gives back the reference taken in the constructor.
struct Element {
    // The logger is cleared after the element is built, so its constructor output never counts.
    // Level 7 records every message, including the level-5 "found" lines and the level-7
    // destructor line.
    explicit Element(const char* name) : data(new CTestOTG_Data(name)), log(Logging::GetHostLogger(name)) {
        data->AddRef();
        log.setLevel(7);
        log.clear();
    }
    ~Element() { data->Release(); }
    CTestOTG_Data* data;
    CLogger& log;
};

// Tagged value. `add` reads only the field that matches `kind`, so the other field is just filler.
struct Value {
    enum Kind { INT, DOUBLE } kind;
    int i;
    double d;
};
Value I(int v) { return Value{Value::INT, v, 0.0}; }
Value D(double v) { return Value{Value::DOUBLE, 0, v}; }

// A failed ASSERT here returns only from this helper. The calling loop still runs
// `processInitParams`, and its own EXPECTs then report the key.
void add(CMessage& m, const char* key, const Value& v) {
    if (v.kind == Value::INT)
        ASSERT_EQ(m.addInt(key, v.i), 0);
    else
        ASSERT_EQ(m.addDouble(key, v.d), 0);
}
}  // namespace

// An empty message must succeed and leave every field at its constructor default. Later tests rely
// on these as the "untouched" values, e.g. `MsrFilterSize` 15 and `filterStepSize` 100.
TEST(DataInitTest, Defaults) {
    Element e("initDefaults");
    CMessage m(1024);
    // ASSERT rather than EXPECT, because the field checks below mean nothing if the call failed.
    ASSERT_TRUE(e.data->processInitParams(m));
    CTestOTG_Data& d = *e.data;
    EXPECT_FALSE(d.m_debugPrint);
    EXPECT_EQ(d.m_cycleTime, 0.001);
    EXPECT_EQ(d.m_OTGOverrideFilterFactor, 10.0);
    EXPECT_EQ(d.m_TimeOutZeroSpeed, 0.01);
    EXPECT_EQ(d.m_MinimumSynchronizationTime, 0.01);
    EXPECT_EQ(d.m_FilterCoefficientForNumericalDerivatives, 0.0);
    EXPECT_TRUE(d.m_deactivateVelocityControl);
    EXPECT_FALSE(d.m_deactivateGoalReachedMsg);
    EXPECT_FALSE(d.m_useForTracking);
    EXPECT_EQ(d.m_trackingBeta, 0.01);
    EXPECT_EQ(d.m_trackingMaxPositionDelta, 0.5);
    EXPECT_EQ(d.m_trackingMaxVelocityDelta, 0.5);
    EXPECT_EQ(d.m_trackingSendPeriod, 1);
    EXPECT_EQ(d.m_trackingSelectedFilter, 0);
    EXPECT_FALSE(d.m_trackingRelaxConstraintsOnTrackingLoss);
    EXPECT_EQ(d.m_targetPositionConvergenceEpsilon, 0.5);
    EXPECT_EQ(d.m_targetVelocityConvergenceEpsilon, 0.5);
    EXPECT_EQ(d.m_targetStateFilterSize, 0);
    EXPECT_FALSE(d.m_synchronizeAcceleration);
    EXPECT_EQ(d.m_filterStepSize, 100.0);
    EXPECT_EQ(d.m_maintainingSyncTimeOut, 1.0);
    EXPECT_EQ(d.m_trackingTime, 0.0);
    EXPECT_EQ(d.m_SynchronizationBehaviour, 0);
    EXPECT_FALSE(d.m_useMsrToEstimate);
    EXPECT_EQ(d.m_MsrFilterSize, 15);
    // Constructor values that no key touches.
    EXPECT_EQ(d.m_OTGPlanningState, 2);
    // The rest of this group are set in the constructor, and no init key changes them.
    EXPECT_TRUE(d.m_newTarget);
    EXPECT_EQ(d.m_stopFactor, 1.0);
    // Compared through `getRawValue`, so the stored raw number is checked directly.
    EXPECT_EQ(d.m_remainingTime.getRawValue(), 1e8);
    // Checks that the counter field is 8 bytes wide. The phases test relies on this when it counts
    // past the 32-bit maximum.
    EXPECT_EQ(sizeof(d.m_cycleCounter), 8u);
}

// Each row sets a single key and checks the field it lands in. This covers values passed through,
// values clamped to a range, unit conversion and the integer-to-bool rules.
TEST(DataInitTest, AcceptedValuesAndBounds) {
    struct Case {
        const char* key;
        Value value;
        // Captureless lambdas convert to this plain function pointer. Bool and int fields are
        // widened to double, so a single `expected` column serves every type.
        double (*get)(const CTestOTG_Data&);
        double expected;
    };
    // Clamps seen here: `TimeOutZeroSpeed` and `MinimumSynchronizationTime` are capped at 0.1 (0.5
    // → 0.1). The derivative filter coefficient is held in [0, 1]. `filterStepSize` is raised to
    // at least 20, even from -1e9. `trackingTime` is taken as an integer in thousandths, so 250 →
    // 0.25. For `showDebugInfo`, 1 leaves debug printing off, while 2, 4 and 6 turn it on. The
    // last row gives a double for an integer key, and the default of 15 stays.
    const Case cases[] = {
        {"SAMPLERATE", D(0.004), [](const CTestOTG_Data& d) { return d.m_cycleTime; }, 0.004},
        {"OTGOverrideFilterFactor", D(3.0), [](const CTestOTG_Data& d) { return d.m_OTGOverrideFilterFactor; }, 3.0},
        {"TimeOutZeroSpeed", D(0.5), [](const CTestOTG_Data& d) { return d.m_TimeOutZeroSpeed; }, 0.1},
        {"TimeOutZeroSpeed", D(0.05), [](const CTestOTG_Data& d) { return d.m_TimeOutZeroSpeed; }, 0.05},
        {"TimeOutZeroSpeed", D(0.0), [](const CTestOTG_Data& d) { return d.m_TimeOutZeroSpeed; }, 0.0},
        {"MinimumSynchronizationTime", D(0.5), [](const CTestOTG_Data& d) { return d.m_MinimumSynchronizationTime; }, 0.1},
        {"MinimumSynchronizationTime", D(0.02), [](const CTestOTG_Data& d) { return d.m_MinimumSynchronizationTime; }, 0.02},
        {"FilterCoefficientForNumericalDerivatives", D(-1.0),
         [](const CTestOTG_Data& d) { return d.m_FilterCoefficientForNumericalDerivatives; }, 0.0},
        {"FilterCoefficientForNumericalDerivatives", D(3.0),
         [](const CTestOTG_Data& d) { return d.m_FilterCoefficientForNumericalDerivatives; }, 1.0},
        {"FilterCoefficientForNumericalDerivatives", D(0.25),
         [](const CTestOTG_Data& d) { return d.m_FilterCoefficientForNumericalDerivatives; }, 0.25},
        {"filterStepSize", D(5.0), [](const CTestOTG_Data& d) { return d.m_filterStepSize; }, 20.0},
        {"filterStepSize", D(-1e9), [](const CTestOTG_Data& d) { return d.m_filterStepSize; }, 20.0},
        {"filterStepSize", D(30.0), [](const CTestOTG_Data& d) { return d.m_filterStepSize; }, 30.0},
        {"trackingTime", I(250), [](const CTestOTG_Data& d) { return d.m_trackingTime; }, 0.25},
        {"trackingSendPeriod", I(0), [](const CTestOTG_Data& d) { return double(d.m_trackingSendPeriod); }, 0.0},
        {"trackingSendPeriod", I(3), [](const CTestOTG_Data& d) { return double(d.m_trackingSendPeriod); }, 3.0},
        {"MsrFilterSize", I(1), [](const CTestOTG_Data& d) { return double(d.m_MsrFilterSize); }, 1.0},
        {"MsrFilterSize", I(4), [](const CTestOTG_Data& d) { return double(d.m_MsrFilterSize); }, 4.0},
        {"SynchronizationBehaviour", I(2), [](const CTestOTG_Data& d) { return double(d.m_SynchronizationBehaviour); }, 2.0},
        {"maintainingSyncTimeOut", D(2.5), [](const CTestOTG_Data& d) { return d.m_maintainingSyncTimeOut; }, 2.5},
        {"showDebugInfo", I(1), [](const CTestOTG_Data& d) { return double(d.m_debugPrint); }, 0.0},
        {"showDebugInfo", I(2), [](const CTestOTG_Data& d) { return double(d.m_debugPrint); }, 1.0},
        {"showDebugInfo", I(4), [](const CTestOTG_Data& d) { return double(d.m_debugPrint); }, 1.0},
        {"showDebugInfo", I(6), [](const CTestOTG_Data& d) { return double(d.m_debugPrint); }, 1.0},
        // Bools: exactly 1 is true, 2 (or anything else) false.
        {"deactivateVelocityControl", I(2), [](const CTestOTG_Data& d) { return double(d.m_deactivateVelocityControl); }, 0.0},
        {"deactivateVelocityControl", I(0), [](const CTestOTG_Data& d) { return double(d.m_deactivateVelocityControl); }, 0.0},
        {"deactivateGoalReachedMsg", I(1), [](const CTestOTG_Data& d) { return double(d.m_deactivateGoalReachedMsg); }, 1.0},
        {"deactivateGoalReachedMsg", I(2), [](const CTestOTG_Data& d) { return double(d.m_deactivateGoalReachedMsg); }, 0.0},
        {"synchronizeAcceleration", I(1), [](const CTestOTG_Data& d) { return double(d.m_synchronizeAcceleration); }, 1.0},
        {"synchronizeAcceleration", I(2), [](const CTestOTG_Data& d) { return double(d.m_synchronizeAcceleration); }, 0.0},
        {"useMsrToEstimate", I(1), [](const CTestOTG_Data& d) { return double(d.m_useMsrToEstimate); }, 1.0},
        {"useForTracking", I(2), [](const CTestOTG_Data& d) { return double(d.m_useForTracking); }, 0.0},
        {"trackingRelaxConstraintsOnTrackingLoss", I(1),
         [](const CTestOTG_Data& d) { return double(d.m_trackingRelaxConstraintsOnTrackingLoss); }, 1.0},
        // An unreadable value counts as absent: a text for an int key.
        {"MsrFilterSize", D(7.0), [](const CTestOTG_Data& d) { return double(d.m_MsrFilterSize); }, 15.0},
    };
    // A fresh element per row, so an earlier row's value or clamp cannot leak into the next one.
    for (const Case& c : cases) {
        Element e("initAccepted");
        CMessage m(1024);
        add(m, c.key, c.value);
        // The key is streamed into the failure message, because rows share keys and the loop index
        // is not printed.
        EXPECT_TRUE(e.data->processInitParams(m)) << c.key;
        EXPECT_EQ(c.get(*e.data), c.expected) << c.key;
    }
}

// Every row must make `processInitParams` fail and log the given text at level 2. Values are
// printed with six decimals, or in full digits for 1e300. The upper size bound of 10000 is named
// in its message.
TEST(DataInitTest, InvalidValuesAreRefused) {
    struct Case {
        const char* key;
        Value value;
        const char* text;  // logged at level 2
    };
    // `SAMPLERATE` must be finite, at least 1e-4 and at most 0.1. So 0.99e-4 and 0.1000001 fail
    // even though they print close to valid numbers.
    const Case cases[] = {
        {"SAMPLERATE", D(0.0), "Invalid sample rate: 0.000000"},
        {"SAMPLERATE", D(-0.001), "Invalid sample rate: -0.001000"},
        {"SAMPLERATE", D(kNaN), "Invalid sample rate: nan"},
        // outside the cycle times a module runs (0.0001 to 0.1 s): the
        // override filter's ring would grow without bound, or the cycle is none
        {"SAMPLERATE", D(5e-324), "Invalid sample rate: 0.000000"},
        {"SAMPLERATE", D(0.99e-4), "Invalid sample rate: 0.000099"},
        {"SAMPLERATE", D(0.1000001), "Invalid sample rate: 0.100000"},
        {"SAMPLERATE", D(1e300), "Invalid sample rate: 1000000000000000052504760255204420248704468"},
        {"SAMPLERATE", D(std::numeric_limits<double>::infinity()), "Invalid sample rate: inf"},
        {"OTGOverrideFilterFactor", D(0.0), "Invalid override filter factor: 0.000000"},
        {"OTGOverrideFilterFactor", D(kNaN), "Invalid override filter factor: nan"},
        {"TimeOutZeroSpeed", D(-0.01), "Invalid time out zero speed: -0.010000"},
        {"TimeOutZeroSpeed", D(kNaN), "Invalid time out zero speed: nan"},
        {"MinimumSynchronizationTime", D(-1.0), "Invalid minimum synchronization time: -1.000000"},
        {"MinimumSynchronizationTime", D(kNaN), "Invalid minimum synchronization time: nan"},
        {"trackingSendPeriod", I(-1), "Invalid tracking send period: -1"},
        {"filterStepSize", D(kNaN), "Invalid filter step size: nan"},
        {"MsrFilterSize", I(0), "Invalid msr filter size: 0"},
        {"MsrFilterSize", I(-3), "Invalid msr filter size: -3"},
        {"MsrFilterSize", I(10001), "Invalid msr filter size: 10001 (at most 10000)"},
        {"targetStateFilterSize", I(10001), "Invalid target state filter size: 10001 (at most 10000)"},
    };
    for (const Case& c : cases) {
        Element e("initRefused");
        CMessage m(1024);
        add(m, c.key, c.value);
        EXPECT_FALSE(e.data->processInitParams(m)) << c.key;
        // On failure the last log text is printed too, which shows what was logged instead of the
        // expected line.
        EXPECT_TRUE(e.log.contains(c.text, 2)) << c.key << ": " << e.log.lastText();
        // The module stops at the refusal: nothing was allocated.
        EXPECT_EQ(e.data->m_pOTG, nullptr) << c.key;
        // Both pointers still null shows the refusal returned before any per-DOF allocation.
        EXPECT_EQ(e.data->m_pInternalDofCur, nullptr) << c.key;
    }
}

// Keys are read in a fixed order, not in message order, and reading stops at the first refusal.
TEST(DataInitTest, RefusedSampleRateStaysStoredAndLaterKeysAreNotRead) {
    Element e("initStops");
    CMessage m(1024);
    m.addDouble("SAMPLERATE", -2.0);
    m.addDouble("OTGOverrideFilterFactor", 4.0);
    EXPECT_FALSE(e.data->processInitParams(m));
    // The bad rate is left in the field. Callers must therefore check the return value rather than
    // trusting the field after a failure.
    EXPECT_EQ(e.data->m_cycleTime, -2.0);
    // Still the default of 10, because the factor key comes after `SAMPLERATE` and was never
    // reached.
    EXPECT_EQ(e.data->m_OTGOverrideFilterFactor, 10.0);
}

// Each key that is present is echoed at level 5. Integers are printed as is and doubles with six
// decimals: 0.002 appears as "0.002000".
TEST(DataInitTest, FoundKeysAreLoggedAtInfoLevel) {
    Element e("initFound");
    CMessage m(1024);
    m.addInt("MsrFilterSize", 5);
    m.addDouble("SAMPLERATE", 0.002);
    ASSERT_TRUE(e.data->processInitParams(m));
    EXPECT_TRUE(e.log.contains("found MsrFilterSize 5", 5));
    EXPECT_TRUE(e.log.contains("found SAMPLERATE 0.002000", 5));
    EXPECT_EQ(e.data->m_cycleTime, 0.002);
}

// The arguments after the count are the upper bound and then the lower bound (1.0, 0.0). Values
// are clamped into [0, 1]: -5 → 0, 0.5 stays, 9 → 1.
TEST(DataInitTest, ArrayReaderClampsToItsBounds) {
    Element e("initArray");
    CMessage m(1024);
    const double values[3] = {-5.0, 0.5, 9.0};
    m.addDoubleArray("arr", values, 3);
    double dst[4] = {7, 7, 7, 7};
    e.data->readDoubleArrayWithBounds(m, "arr", dst, 4, 1.0, 0.0);
    EXPECT_EQ(dst[0], 0.0);
    EXPECT_EQ(dst[1], 0.5);
    EXPECT_EQ(dst[2], 1.0);
    // The message holds only 3 values, so the fourth slot keeps its prior 7.
    EXPECT_EQ(dst[3], 7.0);
    double untouched[2] = {3, 3};
    // An absent key leaves the destination exactly as it was.
    e.data->readDoubleArrayWithBounds(m, "absent", untouched, 2, 1.0, 0.0);
    EXPECT_EQ(untouched[0], 3.0);
}

// With 2 DOFs, every per-DOF array, library input/output and filter set has size 2. Selection
// defaults to on, and the position limits default to ±1e100.
TEST(DataInitTest, AllocationFollowsTheDofCount) {
    Element e("initAlloc");
    CMessage m(1024);
    m.addInt("testDOFs", 2);
    m.addInt("MsrFilterSize", 4);
    m.addInt("targetStateFilterSize", 1);
    ASSERT_TRUE(e.data->processInitParams(m));
    CTestOTG_Data& d = *e.data;
    EXPECT_EQ(d.m_nDOF, 2);
    EXPECT_TRUE(d.m_pDofSelection[0] && d.m_pDofSelection[1]);
    EXPECT_EQ(d.m_pDofPosMax[1], 1e100);
    EXPECT_EQ(d.m_pDofPosMin[1], -1e100);
    EXPECT_EQ(d.m_pPosInput->DOFCount, 2u);
    EXPECT_EQ(d.m_pVelOutput->DOFCount, 2u);
    EXPECT_EQ(d.m_pAxisQCmd->getNumberOfElements(), 2);
    EXPECT_EQ(d.m_pAxisQCmd->getRefType(), 1);
    EXPECT_NE(d.m_pUnfilteredTgtPos, nullptr);
    ASSERT_EQ(d.m_velocityFilters.size(), 2u);
    // The velocity filter window follows `MsrFilterSize` (4 here).
    EXPECT_EQ(d.m_velocityFilters[1]->getWindowSize(), 4);
    EXPECT_EQ(d.m_accelerationFilters.size(), 2u);
    EXPECT_NE(d.m_pBlendingFilters[1], nullptr);
    // The blending filters take the default `filterStepSize` of 100.
    EXPECT_EQ(d.m_pBlendingFilters[1]->getStepSize(), 100.0);
}

// An element that was never initialised has no arrays to free. Dropping its reference must still
// destroy it and log exactly two lines.
TEST(DataInitTest, ElementWithoutArraysIsDestroyedCleanly) {
    CLogger& log = Logging::GetHostLogger("initBare");
    log.setLevel(7);
    log.clear();
    CTestOTG_Data* d = new CTestOTG_Data("initBare");
    d->AddRef();
    // The test expects `Release` to report 1 for this single AddRef/Release pair.
    EXPECT_EQ(d->Release(), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_STREQ(log.entry(0).text, "destroy recorder ?");
    EXPECT_STREQ(log.entry(1).text, "destructor of data element");
    // The destructor message is logged at level 7. This is why the logger level is raised to 7
    // before the element is created.
    EXPECT_EQ(log.entry(1).level, 7);
}
