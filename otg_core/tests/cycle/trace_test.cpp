// Trace recording of the kernel build: the recorder exists only with bit 0
// and at least one row, a planning error writes the trace at the finish
// phase, the file holds the eleven signals in order (the override channel's
// value, not the channel object) with the description, and the description
// never passes the buffer it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "CycleHost.h"
#include "MatFile.h"
#include "REC_LarkspanDFEAdapter.h"
#include "TempFolder.h"

namespace {

using testsupport::MatVar;
using testsupport::readMat;

class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        REC_LarkspanDFEAdapter::setOutputDirectory(folder_.path().c_str());
    }
    testsupport::TempFolder folder_{"otg_trace_"};
};

REC_LarkspanDFEAdapter* recorderOf(CycleHost& h) { return h.data().m_pRecorder.get(); }

TEST_F(Trace, NoRecorderWithoutBitZeroOrWithoutRows) {
    const int live = REC_LarkspanDFEAdapter::liveCount();
    struct Case {
        int flags;
        int rows;  // < 0: key absent
    };
    for (Case c : {Case{1, 0}, Case{1, -5}, Case{0, 100}, Case{6, -1}}) {
        CycleHost h;
        if (c.rows >= 0 || c.rows < -1) h.params().addInt("NUMTRACEROWS", c.rows);
        h.params().addInt("WRITEONFINISH", 1);
        ASSERT_TRUE(h.start(c.flags));
        EXPECT_EQ(recorderOf(h), nullptr) << c.flags << " " << c.rows;
        h.target({std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
        h.sim().runActive(5);  // a planning error
        ASSERT_TRUE(h.sim().maintainingInitialise());
        h.sim().runMaintaining(3);
        EXPECT_TRUE(h.sim().finish());
        EXPECT_EQ(REC_LarkspanDFEAdapter::liveCount(), live);
    }
}

// The recorder holds every row in memory: beyond the bound the set-up is
// refused, naming the count, before anything is allocated.
TEST_F(Trace, RowsBeyondTheBoundAreRefusedAtSetUp) {
    const int live = REC_LarkspanDFEAdapter::liveCount();
    for (int rows : {kOTGMaxTraceRows, kOTGMaxTraceRows + 1, std::numeric_limits<int>::max()}) {
        CycleHost h;
        CLogger& log = Logging::GetHostLogger("cycleTest");
        log.clear();
        h.params().addInt("NUMTRACEROWS", rows);
        const bool accepted = rows <= kOTGMaxTraceRows;
        EXPECT_EQ(h.start(1), accepted) << rows;
        if (!accepted) {
            EXPECT_TRUE(log.contains(("Invalid number of trace rows: " + std::to_string(rows) + " (at most " +
                                          std::to_string(kOTGMaxTraceRows) + ")").c_str(),
                                         2))
                << log.lastText();
            EXPECT_EQ(REC_LarkspanDFEAdapter::liveCount(), live);
        }
    }
}

TEST_F(Trace, PlanningErrorWritesTheTraceAtFinish) {
    for (bool error : {false, true}) {
        CycleHost h;
        h.params().addInt("NUMTRACEROWS", 50);
        ASSERT_TRUE(h.start(1));
        ASSERT_NE(recorderOf(h), nullptr);
        EXPECT_FALSE(h.data().m_writeOnFinish);
        EXPECT_EQ(recorderOf(h)->correctCalls(), 1);  // tuningInitialise
        if (error) h.target({0.0, std::numeric_limits<double>::quiet_NaN(), 0.0});
        h.sim().runActive(5);
        EXPECT_EQ(h.data().m_writeOnFinish, error);
        EXPECT_TRUE(h.sim().finish());
        EXPECT_EQ(recorderOf(h)->writeCount(), error ? 1 : 0);
        if (error) {
            EXPECT_EQ(readMat(recorderOf(h)->lastFileName()).size(), 12u);
        }
    }
}

TEST_F(Trace, FileHoldsTheElevenSignalsInOrder) {
    CycleHost h;
    h.params().addInt("NUMTRACEROWS", 5000);
    h.params().addInt("WRITEONFINISH", 1);
    ASSERT_TRUE(h.start(1));
    REC_LarkspanDFEAdapter* rec = recorderOf(h);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->getContext(), h.data().getRecorderContext());
    const int startRows = rec->getRecorder()->rowCount();  // pre-active cycles
    EXPECT_EQ(startRows, 1);

    // The override channel connected to host storage.
    double overrideCmd = 0.75;
    ASSERT_TRUE(h.sim().connect("OverrideCmd", &overrideCmd));
    h.target({0.2, -0.1, 0.05});
    {
        // Collecting a row is part of the cycle: still no allocation.
        alloc_counter::Scope scope;
        ASSERT_GT(h.runUntilState(1, 20000), 0);
        h.sim().runActive(10);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    overrideCmd = 0.5;
    h.sim().runActive(10);
    ASSERT_TRUE(h.sim().maintainingInitialise());
    h.sim().runMaintaining(20);
    const int rows = rec->getRecorder()->rowCount();
    EXPECT_EQ(rows, static_cast<int>(h.sim().cycles()) - h.data().m_MsrFilterSize - 3);
    ASSERT_TRUE(h.sim().finish());
    ASSERT_EQ(rec->writeCount(), 1);

    std::vector<MatVar> vars = readMat(rec->lastFileName());
    const char* names[] = {"InternalDofCur",      "InternalDofSpeedCmd", "InternalDofSpeedTgt",
                           "InternalDofTgt",      "OTGPlanningState",    "InternalDofCmd",
                           "TimeOutForZeroSpeed", "OverrideCmd",         "overrideCalc",
                           "overrideOTG",         "overrideCurrentOTGOverride", "TraceDescription"};
    const std::size_t cols[] = {3, 3, 3, 3, 1, 3, 1, 1, 1, 1, 1};
    ASSERT_EQ(vars.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(vars[i].name, names[i]);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(vars[i].rows, static_cast<std::size_t>(rows)) << names[i];
        EXPECT_EQ(vars[i].cols, cols[i]) << names[i];
    }
    const std::size_t last = static_cast<std::size_t>(rows) - 1;
    // The last row is the state after the last maintaining cycle.
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(vars[5].at(last, c), h.data().m_pInternalDofCmd[c]);
        EXPECT_EQ(vars[0].at(last, c), h.data().m_pInternalDofCur[c]);
    }
    EXPECT_EQ(vars[3].at(last, 0), 0.2);
    EXPECT_EQ(vars[4].at(last, 0), 2.0);  // idle in maintaining
    EXPECT_EQ(vars[8].at(last, 0), h.data().m_overrideCalc);
    // The override channel's value: 1.0 (local) before the connection, then
    // the host's 0.75 and 0.5.
    EXPECT_EQ(vars[7].at(0, 0), 1.0);
    EXPECT_EQ(vars[7].at(2, 0), 0.75);
    EXPECT_EQ(vars[7].at(last, 0), 0.5);
    // The library's input and applied override of the same row.
    EXPECT_EQ(vars[9].at(last - 21, 0), vars[8].at(last - 21, 0));
    EXPECT_EQ(vars[11].text,
              "MinimumSynchronizationTime=0.010000;\nTimeOutZeroSpeed=0.010000;\nSampleRate=0.001000;\n");
}

TEST_F(Trace, DebugRequestSwitchesCollectingAndWriting) {
    CycleHost h;
    h.params().addInt("NUMTRACEROWS", 100);
    ASSERT_TRUE(h.start(1));
    REC_LarkspanDFEAdapter* rec = recorderOf(h);
    ASSERT_NE(rec, nullptr);
    CMessage request;
    auto debug = [&](int flags) {
        request.clear();
        request.addString("SetParameter");
        request.addInt("DEBUG", flags);
        h.send(request);
    };
    const int64_t before = rec->getRecorder()->collected();
    h.sim().runActive(5);
    EXPECT_EQ(rec->getRecorder()->collected(), before + 5);
    debug(0);  // recording off: no rows, no file
    h.target({std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
    h.sim().runActive(5);
    EXPECT_EQ(rec->getRecorder()->collected(), before + 5);
    EXPECT_TRUE(h.data().m_writeOnFinish);
    EXPECT_TRUE(h.sim().finish());
    EXPECT_EQ(rec->writeCount(), 0);
    debug(1);  // on again: the existing recorder collects and writes
    h.sim().runActive(5);
    EXPECT_EQ(rec->getRecorder()->collected(), before + 10);
    EXPECT_TRUE(h.sim().finish());
    EXPECT_EQ(rec->writeCount(), 1);
}

TEST_F(Trace, DescriptionStaysInsideItsBuffer) {
    CycleHost h;
    ASSERT_TRUE(h.start());
    char full[512];
    CLM_BaseOTG_Data::writeDescriptionCallback(full, sizeof full, &h.data());
    const std::string text = full;
    ASSERT_EQ(text, "MinimumSynchronizationTime=0.010000;\nTimeOutZeroSpeed=0.010000;\nSampleRate=0.001000;\n");
    for (int size = 0; size <= static_cast<int>(text.size()) + 4; ++size) {
        // Exactly size bytes on the heap (the sanitizer build sees any byte
        // past them) ...
        char* buffer = size > 0 ? new char[static_cast<std::size_t>(size)] : nullptr;
        CLM_BaseOTG_Data::writeDescriptionCallback(buffer, size, &h.data());
        if (size > 0) {
            const std::size_t len = strnlen(buffer, static_cast<std::size_t>(size));
            ASSERT_LT(len, static_cast<std::size_t>(size)) << size;  // terminated inside
            EXPECT_EQ(text.compare(0, len, buffer), 0) << size;
        }
        delete[] buffer;
        // ... and into storage with a guard behind it that must stay.
        std::vector<char> storage(static_cast<std::size_t>(size) + 16, '#');
        h.data().writeDescriptionCallbackInst(storage.data(), size);
        for (std::size_t g = static_cast<std::size_t>(size); g < storage.size(); ++g) ASSERT_EQ(storage[g], '#') << size;
    }
    char untouched[8] = "keep";
    CLM_BaseOTG_Data::writeDescriptionCallback(untouched, sizeof untouched, nullptr);
    EXPECT_STREQ(untouched, "keep");
}

}  // namespace
