// Real-time worker and request handling through the simulated host: phase
// forwarding, the result texts, "SetParameter" as the only request (exact
// name; requests without a string name refused), the common request keys,
// the debug dumps' line format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CycleHost.h"

namespace {

// Each library result code with its text. Values outside the table, above it, below it or in the
// gap between -2 and -99, all map to "UNKNOWNSTATE".
TEST(Worker, ResultTextTable) {
    const struct {
        int value;
        const char* text;
    } table[] = {{0, "WORKING"},
                 {1, "FINAL_STATE_REACHED"},
                 {2, "NO ERROR"},
                 {-1, "ERROR"},
                 {-100, "Invalid Interpolator Input"},
                 {-101, "ERROR_EXECUTION_TIME_CALCULATION"},
                 {-102, "ERROR_SYNCHRONIZATION"},
                 {-103, "ERROR_NUMBER_OF_DOFS"},
                 {-104, "ERROR_NO_PHASE_SYNCHRONIZATION"},
                 {-105, "ERROR_NULL_POINTER"},
                 {-106, "ERROR_EXECUTION_TIME_TOO_BIG"},
                 {-107, "TRAJ_ERROR_USER_TIME_OUT_OF_RANGE"},
                 {-108, "Position limit reached"},
                 {-109, "override out of range"},
                 {3, "UNKNOWNSTATE"},
                 {-2, "UNKNOWNSTATE"},
                 {-99, "UNKNOWNSTATE"},
                 {-110, "UNKNOWNSTATE"},
                 {INT32_MIN, "UNKNOWNSTATE"}};
    for (const auto& row : table) EXPECT_STREQ(CLM_BaseOTG_RTWorker::resultText(row.value), row.text) << row.value;
}

// Steps each phase by hand after initialiseOnly, checking the tracking state the worker reports:
// -2 after tuning initialise, -1 after pre-active initialise, 0 after active initialise.
TEST(Worker, ForwardsEveryPhaseAndTheTuningStatus) {
    CycleHost h;
    ASSERT_TRUE(h.initialiseOnly());
    sim::CSimHost& s = h.sim();
    EXPECT_TRUE(s.tuningInitialise());
    EXPECT_EQ(h.data().m_trackingStateOut.getRawValue(), -2);
    // Tuning reports finished after MsrFilterSize + 2 counted cycles.
    const int tuned = s.runTuning();
    EXPECT_EQ(tuned, h.data().m_MsrFilterSize + 3);
    EXPECT_TRUE(s.preActiveInitialise());
    EXPECT_EQ(h.data().m_trackingStateOut.getRawValue(), -1);
    EXPECT_TRUE(s.preActiveCycle());
    EXPECT_TRUE(s.activeInitialise());
    EXPECT_EQ(h.data().m_trackingStateOut.getRawValue(), 0);
    // An active cycle reads the target exactly once, so the count rises by one.
    const int targetCalls = h.data().m_updateTargetCalls;
    EXPECT_TRUE(s.activeCycle());
    EXPECT_EQ(h.data().m_updateTargetCalls, targetCalls + 1);
    EXPECT_TRUE(s.activeFinalise());
    EXPECT_TRUE(s.maintainingInitialise());
    EXPECT_TRUE(s.maintainingCycle());
    EXPECT_EQ(h.data().m_updateTargetCalls, targetCalls + 1);  // maintaining reads no target
    EXPECT_TRUE(s.finish());
}

// The host's call after tuning: one more counted cycle that estimates from
// the commanded positions and takes the commanded override.
TEST(Worker, TuningFinishedEstimatesOneMoreCycle) {
    // One DOF, with the estimate taken from the commanded positions instead of measurements.
    CycleHost h(1);
    h.params().addInt("useMsrToEstimate", 0);
    ASSERT_TRUE(h.initialiseOnly());
    sim::CSimHost& s = h.sim();
    s.setFeedback(false);
    ASSERT_TRUE(s.tuningInitialise());
    ASSERT_GT(s.runTuning(), 0);
    CTestOTG_Data& d = h.data();
    const int64_t counted = d.m_cycleCounter;
    // The commanded positions are host storage, which the test writes straight into.
    double* q = s.jointStorage("axisQCmdT1m");
    const double from = q[0];
    q[0] = from + 0.003;  // 3 per second at the default cycle of 1 ms
    d.m_OverrideCmd = 0.4;
    EXPECT_TRUE(h.worker().tuningFinishedExecute());
    EXPECT_EQ(d.m_cycleCounter, counted + 1);
    EXPECT_EQ(d.m_pEstPos[0], from + 0.003);
    // The estimate is the step divided by the cycle time: 0.003 / 0.001 = 3.0.
    EXPECT_NEAR(d.m_pEstVel[0], 3.0, 1e-9);
    EXPECT_EQ(d.m_OverrideCur.getRawValue(), 0.4);
    // Without the commanded positions there is nothing to estimate from.
    ASSERT_TRUE(s.unbind("axisQCmdT1m"));
    EXPECT_FALSE(h.worker().tuningFinishedExecute());
}

// Once otgState has no storage, each active cycle raises one OTG_ERROR event and one error
// message, so four cycles give four of each.
TEST(Worker, StateWithoutStorageRaisesUnknownStateEveryCycle) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    h.sim().runActive(3);
    ASSERT_TRUE(h.sim().unbind("otgState"));
    // Cleared after the unbind so the counts cover only the four cycles below.
    h.sim().clearEvents();
    h.sim().runActive(4);
    EXPECT_EQ(h.sim().countEvents("OTG_ERROR"), 4u);
    EXPECT_EQ(h.sim().countErrorMessages("OTG_STATE_ERROR"), 4u);
    EXPECT_EQ(CycleHost::text(h.sim().event(3), "ErrorType"), "UNKNOWNSTATE");
    char buf[128];
    h.sim().errorMessage(3).format(buf, sizeof buf);
    EXPECT_STREQ(buf, "Error: Invalid OTG-State (UNKNOWNSTATE) !!! Abort");
}

// ---- requests ----

int asyncCount(CycleHost& h) { return h.data().m_DBG_AsyncEventCount.getRawValue(); }

// Near misses of the name (other case, missing or extra letters, a leading blank, empty, another
// request) each get status 0, the refusal text, an unchanged counter and an unchanged time.
TEST(Requests, OnlyTheExactNameSetParameterIsAccepted) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CMessage request;
    const char* refused[] = {"SetParameterX", "SetParameters", "setparameter", "SETPARAMETER", "SetParamete",
                             "Setparameter", " SetParameter", "", "GetParameter"};
    for (const char* name : refused) {
        request.clear();
        request.addString(name);
        request.addDouble("MinimumSynchronizationTime", 0.02);
        const int before = asyncCount(h);
        h.send(request);
        EXPECT_EQ(h.reply().getStatus(), 0) << name;
        EXPECT_TRUE(CycleHost::replyHas(h.reply(), "Compound request unsupported")) << name;
        EXPECT_EQ(asyncCount(h), before) << name;
        // 0.02 lies below the 0.1 cap seen in the velocity-control test, so an accepted request
        // would have stored it.
        EXPECT_NE(h.data().m_MinimumSynchronizationTime, 0.02) << name;
    }
    request.clear();
    request.addString("SetParameter");
    const int before = asyncCount(h);
    h.send(request);
    EXPECT_EQ(h.reply().getStatus(), 1);  // untouched
    EXPECT_FALSE(CycleHost::replyHas(h.reply(), "Compound request unsupported"));
    EXPECT_TRUE(h.reply().findParam("osTimeStamp").isValid());
    EXPECT_EQ(asyncCount(h), before + 1);
    EXPECT_TRUE(Logging::GetHostLogger("cycleTest").contains("handleAsyncRequest: Unknown request setparameter", 2));
}

// Only a string in the first parameter names a request; as the named-string case shows, that
// string may itself be named.
TEST(Requests, RequestsWithoutStringNameAreRefused) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CMessage empty;  // no parameter
    CMessage intFirst;
    intFirst.addInt("SetParameter", 1);
    CMessage doubleFirst;
    doubleFirst.addDouble("DEBUG", 1.0);
    CMessage namedString;  // a named string first: its value is the name
    namedString.addString("x", "SetParameter");
    // A received message whose first parameter claims more bytes than it has.
    CMessage good;
    good.addString("SetParameter");
    std::vector<unsigned char> bytes(good.getBuffer(), good.getBuffer() + good.getEndOffset());
    // The first parameter's size field (4 bytes into its header, where replyHas reads it) is set
    // far past the buffer, so the message fails its format check.
    uint32_t huge = 0x7fffffff;
    std::memcpy(bytes.data() + CMessage::kHeaderSize + 4, &huge, 4);
    CMessage malformed(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(malformed.getFormat(), CMessage::FMT_OK);
    // namedString is left out here and checked below as accepted.
    for (CMessage* r : {&empty, &intFirst, &doubleFirst, &malformed}) {
        const int before = asyncCount(h);
        h.send(*r);
        EXPECT_EQ(h.reply().getStatus(), 0);
        EXPECT_TRUE(CycleHost::replyHas(h.reply(), "Compound request unsupported"));
        EXPECT_EQ(asyncCount(h), before);
    }
    const int before = asyncCount(h);
    h.send(namedString);
    EXPECT_EQ(asyncCount(h), before + 1);
}

// The cases run in order, and each request starts from the flags the previous one left. When DEBUG
// is absent the word is kept: 4 after the {4} case, 0 after the {0} case. Printing is on for 6, 2
// and 4, and off for 1 and 0.
TEST(Requests, DebugKeySetsTheFlagsWordAndDebugPrinting) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CTestOTG_Data& d = h.data();
    struct Case {
        bool present;
        int value;
        int flags;
        bool print;
    };
    const Case cases[] = {{true, 6, 6, true}, {true, 1, 1, false}, {true, 2, 2, true}, {true, 4, 4, true},
                          {false, 0, 4, true}, {true, 0, 0, false}, {false, 0, 0, false}};
    CMessage request;
    for (const Case& c : cases) {
        request.clear();
        request.addString("SetParameter");
        if (c.present) request.addInt("DEBUG", c.value);
        h.send(request);
        EXPECT_EQ(d.getDebugFlags(), c.flags);
        EXPECT_EQ(d.m_debugPrint, c.print);
    }
    // Debug printing also follows a flags word the host changed.
    d.setDebugFlags(2);
    request.clear();
    request.addString("SetParameter");
    h.send(request);
    EXPECT_TRUE(d.m_debugPrint);
}

// Velocity control starts deactivated, and a request with 0 turns it on. A synchronization time of
// 0.5 is capped to 0.1.
TEST(Requests, VelocityControlAndSynchronizationTimeTakeEffect) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CTestOTG_Data& d = h.data();
    EXPECT_TRUE(d.m_deactivateVelocityControl);
    CMessage request;
    request.addString("SetParameter");
    request.addInt("deactivateVelocityControl", 0);
    request.addDouble("MinimumSynchronizationTime", 0.5);
    h.send(request);
    EXPECT_FALSE(d.m_deactivateVelocityControl);
    EXPECT_EQ(d.m_MinimumSynchronizationTime, 0.1);

    // Without the keys both stay; a smaller time is taken as it is.
    request.clear();
    request.addString("SetParameter");
    h.send(request);
    EXPECT_FALSE(d.m_deactivateVelocityControl);
    EXPECT_EQ(d.m_MinimumSynchronizationTime, 0.1);
    // The request was not cleared again, so it still starts with "SetParameter".
    request.addDouble("MinimumSynchronizationTime", 0.03);
    h.send(request);
    EXPECT_EQ(d.m_MinimumSynchronizationTime, 0.03);

    // The next cycle hands the time to the library; reaching the target now
    // switches to velocity planning.
    h.target({0.1, 0.0, 0.0});
    h.sim().activeCycle();
    // The position and velocity library inputs both receive the time.
    EXPECT_EQ(d.m_pPosInput->MinimumSynchronizationTime, 0.03);
    EXPECT_EQ(d.m_pVelInput->MinimumSynchronizationTime, 0.03);
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    // With velocity control on, reaching the target leaves planning state 1; once it is
    // deactivated, the later target ends in state 2.
    EXPECT_EQ(d.m_OTGPlanningState, 1);

    request.clear();
    request.addString("SetParameter");
    request.addInt("deactivateVelocityControl", 1);
    h.send(request);
    EXPECT_TRUE(d.m_deactivateVelocityControl);
    h.target({0.2, 0.0, 0.0});
    ASSERT_GT(h.runUntilState(1, 20000), 0);
    EXPECT_EQ(d.m_OTGPlanningState, 2);
}

// A request does not give an unbound counter storage. Once the counter is bound locally, the next
// request counts again.
TEST(Requests, UnboundCounterIsLeftAlone) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.sim().unbind("DBG_AsyncEventCount"));
    CMessage request;
    request.addString("SetParameter");
    h.send(request);
    EXPECT_FALSE(h.data().m_DBG_AsyncEventCount.hasStorage());
    ASSERT_TRUE(h.sim().bindLocal("DBG_AsyncEventCount"));
    const int before = asyncCount(h);
    h.send(request);
    EXPECT_EQ(asyncCount(h), before + 1);
}

// ---- debug dumps ----

TEST(DebugOutput, DumpLinesHaveFixedFieldsWithinTheLineLength) {
    // Each value is printed as "%9.4f " after the label, so 1.0 becomes the 10-character field "
    // 1.0000 ".
    CycleHost h;
    ASSERT_TRUE(h.start());
    CLogger& log = Logging::GetHostLogger("cycleTest");
    const double ones[6] = {1, 1, 1, 1, 1, 1};
    log.clear();
    h.data().array2LogMsg("label", ones, 6);
    ASSERT_EQ(log.lastLevel(), 4);
    std::string expected = "label ";
    for (int i = 0; i < 6; ++i) expected += "   1.0000 ";
    EXPECT_EQ(std::string(log.lastText()), expected);

    // A value longer than 23 characters is cut to its first 23.
    const double big[2] = {1e30, -2.5};
    h.data().array2LogMsg("big", big, 2);
    char full[64];
    // 1e30 in this format is longer than 23 characters, so only its first 23 are expected.
    std::snprintf(full, sizeof full, "%9.4f ", 1e30);
    EXPECT_EQ(std::string(log.lastText()), "big " + std::string(full, 23) + "  -2.5000 ");

    // A field that would pass 255 characters is left out; a shorter one after
    // it may still fit.
    double many[40];
    for (double& v : many) v = 1.0;
    many[24] = 1e30;
    h.data().array2LogMsg("many", many, 40);
    // substr(5) drops "many " so only the fields are counted; 5 + 250 gives 255 characters in all.
    const std::string line = std::string(log.lastText()).substr(5);
    EXPECT_EQ(line.size(), 250u);  // 24 fields of 10, the long one left out, one more of 10
    EXPECT_EQ(line.find("1000"), std::string::npos);

    // Booleans print as 1 or 0, each followed by one space.
    const bool sel[3] = {true, false, true};
    h.data().array2LogMsg("Selection:", sel, 3);
    EXPECT_STREQ(log.lastText(), "Selection: 1 0 1 ");

    // Nothing is formatted while level 4 is off.
    log.setLevel(3);
    const std::size_t total = log.total();
    h.data().array2LogMsg("label", ones, 6);
    h.data().printNewData();
    EXPECT_EQ(log.total(), total);
    log.setLevel(7);
}

// printNewData writes seven entries in a fixed order with fixed label prefixes. printCurrentData
// writes 21, with PositionMax and PositionMin appearing twice. The planning modes go to the "OS"
// logger at level 5.
TEST(DebugOutput, DumpsListTheRecordsInOrder) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    CLogger& log = Logging::GetHostLogger("cycleTest");
    log.clear();
    h.data().printNewData();
    const char* newData[] = {"Target Pos:     ", "Current Pos:     ", "NewPos:     ", "NewVel:     ",
                             "NewAcc:     ", "PositionMax: ", "PositionMin: "};
    ASSERT_EQ(log.size(), 7u);
    // rfind(prefix, 0) returns 0 only when the entry starts with that prefix.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(std::string(log.entry(i).text).rfind(newData[i], 0), 0u) << i;

    log.clear();
    CLogger& os = Logging::GetHostLogger("OS");
    os.clear();
    h.data().printCurrentData();
    const char* current[] = {"CurrentPos:", "CurrentVel:", "CurrentAcc:", "DestPos:", "DestVel:", "MaxVel:",
                             "MaxAcc:", "MaxJerk:", "Selection:", "MaxPosExtrema:", "MinPosExtrema:",
                             "MaxExtremaTimesVector:", "MinExtremaTimesVector:", "vel MaxPosExtrema:",
                             "vel MinPosExtrema:", "vel MaxExtremaTimesVector:", "vel MinExtremaTimesVector:",
                             "PositionMax:", "PositionMin:", "PositionMax:", "PositionMin:"};
    ASSERT_EQ(log.size(), 21u);
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_EQ(std::string(log.entry(i).text).rfind(std::string(current[i]) + " ", 0), 0u) << i;
    EXPECT_TRUE(os.contains("PositionControl: SyncBehave: 0 FinBehave: 0 CalcExtrema: 1 FallBackStrat: 0", 5));
    EXPECT_TRUE(os.contains("VelocityControlMode SyncBehave: 3 CalcExtrema: 1", 5));
}

}  // namespace
