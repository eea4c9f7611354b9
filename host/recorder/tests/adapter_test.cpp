// Trace recorder: rows of installed signals, ring of the last rows, channel
// signals follow their binding, MAT file contents and order, no allocation
// while collecting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "LKPrimitiveDatatypes.h"
#include "MatFile.h"
#include "REC_LarkspanDFEAdapter.h"
#include "TempFolder.h"

namespace {

using testsupport::MatVar;
using testsupport::readMat;

// Fixture for every test: it makes a fresh temporary folder and points the adapter's output
// directory at it before the test body runs. Because SetUp sets the directory again for each test,
// a test that redirects it, as UnwritableFolderReportsFailure does, does not affect the tests
// after it.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops the test before its body runs, so no trace is written to an
        // empty path.
        ASSERT_FALSE(folder_.path().empty());
        REC_LarkspanDFEAdapter::setOutputDirectory(folder_.path().c_str());
    }
    testsupport::TempFolder folder_{"rec_test"};
};

// Description callback: it formats the int that the context points at as "rows=N;\n", and snprintf
// keeps the text within size bytes.
void describe(char* buffer, int size, void* context) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "rows=%d;\n", *static_cast<int*>(context));
}

// Four rows of four signals are taken. With r = 2, for example, Vec holds {20, 21, 22}, State -2,
// Chan 102 and Scalar 1.0.
TEST_F(Recorder, WritesSignalsInOrderWithRowsAndDescription) {
    TPointer<REC_LarkspanDFEAdapter> adapter = new REC_LarkspanDFEAdapter("Unit", 42);
    EXPECT_EQ(adapter->getContext(), 42);
    // Capacity is 10 rows, so the four rows collected below never wrap.
    adapter->installDFEsToRecorder(nullptr, 10);
    int rowsForText = 10;
    adapter->addCWriteDescriptionCallback(&describe, &rowsForText);

    double vec[3] = {0, 0, 0};
    int32_t state = 0;
    double scalar = 0;
    Double channel(0.0);
    REC_Recorder* rec = adapter->getRecorder();
    ASSERT_EQ(REC_installSignalVector(rec, "Vec", REC_TYPE_DOUBLE, vec, 3, ""), 0);
    ASSERT_EQ(REC_installSignal(rec, "State", REC_TYPE_INT, &state, ""), 0);
    ASSERT_EQ(REC_installSignalDFE(rec, "Chan", REC_TYPE_DOUBLE, &channel, ""), 0);
    ASSERT_EQ(REC_installSignal(rec, "Scalar", REC_TYPE_DOUBLE, &scalar, ""), 0);
    // An unknown type code and a null address both return -1 and add no variable. That is why the
    // file holds exactly five variables: four signals plus the description.
    EXPECT_EQ(REC_installSignal(rec, "Bad", 5, &scalar, ""), -1);
    EXPECT_EQ(REC_installSignal(rec, "Null", REC_TYPE_DOUBLE, nullptr, ""), -1);

    for (int r = 0; r < 4; ++r) {
        for (int e = 0; e < 3; ++e) vec[e] = r * 10 + e;
        state = -r;
        scalar = r * 0.5;
        channel = 100.0 + r;
        // Only collect(true) records a row, so the loop leaves four rows, not eight.
        adapter->collect(true);
        adapter->collect(false);  // not collected
    }
    // writeRec(false) writes the file and then empties the recorder, as the next line checks.
    ASSERT_EQ(adapter->writeRec(false), 0);
    EXPECT_EQ(rec->rowCount(), 0);  // emptied after writing

    std::vector<MatVar> vars = readMat(adapter->lastFileName());
    ASSERT_EQ(vars.size(), 5u);
    const char* names[5] = {"Vec", "State", "Chan", "Scalar", "TraceDescription"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(vars[i].name, names[i]);
    ASSERT_EQ(vars[0].rows, 4u);
    ASSERT_EQ(vars[0].cols, 3u);
    for (int r = 0; r < 4; ++r) {
        // MAT data is column-major, so element e of row r is at e * rows + r. For example, r = 2
        // and e = 1 give index 6, which holds 21.
        for (int e = 0; e < 3; ++e) EXPECT_EQ(vars[0].data[e * 4 + r], r * 10 + e);
        EXPECT_EQ(vars[1].data[r], -r);
        EXPECT_EQ(vars[2].data[r], 100.0 + r);
        EXPECT_EQ(vars[3].data[r], r * 0.5);
    }
    EXPECT_EQ(vars[4].text, "rows=10;\n");
    // The file name is "Trace", then the adapter name, then a four-digit sequence number that
    // starts at 0000.
    EXPECT_NE(adapter->lastFileName().find("TraceUnit_0000.mat"), std::string::npos);
}

// A 3-row ring takes five rows, so only the last three survive. A bound channel is read through
// its current binding, and an unbound one records NaN.
TEST_F(Recorder, KeepsTheLastRowsAndChannelFollowsItsBinding) {
    TPointer<REC_LarkspanDFEAdapter> adapter = new REC_LarkspanDFEAdapter("Ring", 0);
    adapter->installDFEsToRecorder(nullptr, 3);
    Double channel(1.0);
    double external = 7.0;
    REC_installSignalDFE(adapter->getRecorder(), "Chan", REC_TYPE_DOUBLE, &channel, "");
    // Rows: local 1, local 2, external 7, unbound NaN, external 8.
    adapter->collect(true);
    channel = 2.0;
    adapter->collect(true);
    channel.setRef(&external);
    adapter->collect(true);
    channel.setRefInvalid();
    adapter->collect(true);
    channel.setRef(&external);
    external = 8.0;
    adapter->collect(true);
    const REC_Recorder* rec = adapter->getRecorder();
    ASSERT_EQ(rec->rowCount(), 3);
    // value(signal, row, element) counts rows from the oldest kept row. Rows 0 to 2 are therefore
    // the third to fifth collected.
    EXPECT_EQ(rec->value(0, 0, 0), 7.0);
    EXPECT_TRUE(std::isnan(rec->value(0, 1, 0)));
    EXPECT_EQ(rec->value(0, 2, 0), 8.0);
    // writeRec(true) leaves the rows in place, so they can be written again.
    ASSERT_EQ(adapter->writeRec(true), 0);
    EXPECT_EQ(rec->rowCount(), 3);
    std::vector<MatVar> vars = readMat(adapter->lastFileName());
    ASSERT_EQ(vars.size(), 1u);  // no description callback: no text
    EXPECT_EQ(vars[0].data[0], 7.0);
    EXPECT_EQ(vars[0].data[2], 8.0);
    // Each write advances the sequence number, giving 0001 here, even when the rows are unchanged.
    ASSERT_EQ(adapter->writeRec(true), 0);  // next file, same rows
    EXPECT_NE(adapter->lastFileName().find("TraceRing_0001.mat"), std::string::npos);
    std::vector<MatVar> again = readMat(adapter->lastFileName());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].data[0], 7.0);
    EXPECT_TRUE(std::isnan(again[0].data[1]));
    EXPECT_EQ(again[0].data[2], 8.0);
}

TEST_F(Recorder, CollectingAllocatesNothingAndZeroRowsKeepNothing) {
    TPointer<REC_LarkspanDFEAdapter> adapter = new REC_LarkspanDFEAdapter("Alloc", 0);
    adapter->installDFEsToRecorder(nullptr, 50);
    double vec[6] = {1, 2, 3, 4, 5, 6};
    Integer channel(3);
    REC_installSignalVector(adapter->getRecorder(), "Vec", REC_TYPE_DOUBLE, vec, 6, "");
    REC_installSignalDFE(adapter->getRecorder(), "Int", REC_TYPE_INT, &channel, "");
    {
        alloc_counter::Scope scope;
        // The allocation counter covers only the collect loop. 200 rows into a 50-row ring wrap
        // four times with no allocation.
        for (int i = 0; i < 200; ++i) adapter->collect(true);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(adapter->getRecorder()->rowCount(), 50);
    // Signal 1 is "Int". Row 49 is the newest kept row and still holds the channel's value 3.
    EXPECT_EQ(adapter->getRecorder()->value(1, 49, 0), 3.0);

    TPointer<REC_LarkspanDFEAdapter> none = new REC_LarkspanDFEAdapter("None", 0);
    // A capacity of 0 keeps no rows. collect then records nothing and does not fail.
    none->installDFEsToRecorder(nullptr, 0);
    REC_installSignalVector(none->getRecorder(), "Vec", REC_TYPE_DOUBLE, vec, 6, "");
    none->collect(true);
    EXPECT_EQ(none->getRecorder()->rowCount(), 0);
}

// liveCount counts existing adapters. When the only TPointer leaves its scope, the count drops
// back, so the last reference destroys the object.
TEST_F(Recorder, ReleasedThroughItsReferenceCount) {
    const int before = REC_LarkspanDFEAdapter::liveCount();
    {
        TPointer<REC_LarkspanDFEAdapter> p = new REC_LarkspanDFEAdapter("Ref", 0);
        EXPECT_EQ(REC_LarkspanDFEAdapter::liveCount(), before + 1);
        EXPECT_EQ(p->GetRefCount(), 1);
    }
    EXPECT_EQ(REC_LarkspanDFEAdapter::liveCount(), before);
}

TEST_F(Recorder, UnwritableFolderReportsFailure) {
    // This overrides the fixture's folder. writeRec reports -1 when the file cannot be created.
    REC_LarkspanDFEAdapter::setOutputDirectory("/nonexistent/folder");
    TPointer<REC_LarkspanDFEAdapter> adapter = new REC_LarkspanDFEAdapter("X", 0);
    adapter->installDFEsToRecorder(nullptr, 1);
    EXPECT_EQ(adapter->writeRec(false), -1);
}

}  // namespace
