// MAT-file traces end to end: start, step, stop with a generated name, then
// read the file back and compare every row.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MatFile.h"
#include "QuillonRig.h"
#include "TempFolder.h"
#include "VxWorksServices.h"

namespace {

// Runs in a fresh temporary folder so the relative trace paths land there.
class QuillonTrace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.enter()); }
    void TearDown() override { vxhost::setMemFindMax(0); }
    testsupport::TempFolder folder_{"quillon_trace_"};
};

// One row of the logged outputs, in port order, as the trace lays it out.
std::vector<double> outputRow(const ExtY_quillonFilter* y) {
    std::vector<double> row;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(y);
    const struct {
        int offset, count, isInt;
    } ports[] = {{0, 7, 0},   {56, 7, 0},  {112, 1, 0}, {120, 1, 0}, {128, 1, 1}, {132, 12, 0}, {228, 7, 0},
                 {284, 7, 0}, {340, 1, 0}, {348, 1, 1}, {352, 1, 0}, {360, 1, 0}, {368, 1, 1},  {372, 7, 0}};
    for (const auto& p : ports) {
        for (int k = 0; k < p.count; ++k) {
            if (p.isInt) {
                int32_t v;
                std::memcpy(&v, b + p.offset + 4 * k, 4);
                row.push_back(v);
            } else {
                double v;
                std::memcpy(&v, b + p.offset + 8 * k, 8);
                row.push_back(v);
            }
        }
    }
    return row;
}

// The rows of a MAT variable (none when the file or the variable is missing).
std::vector<std::vector<double>> readMat(const std::string& file, const std::string& var) {
    std::vector<std::vector<double>> rows;
    for (const testsupport::MatVar& v : testsupport::readMat(file)) {
        if (v.name != var || v.data.size() != v.rows * v.cols) continue;
        for (std::size_t r = 0; r < v.rows; ++r) {
            std::vector<double> row(v.cols);
            for (std::size_t c = 0; c < v.cols; ++c) row[c] = v.at(r, c);
            rows.push_back(row);
        }
    }
    return rows;
}

TEST_F(QuillonTrace, TraceIsWrittenAndReadBackRowByRow) {
    QuillonRig rig;
    const double msr[7] = {0.02, 0, 0, 0, 0, 0, 0};
    rig.setMsr(msr);
    ASSERT_TRUE(SimulinkStartTrace_quillonFilter(0, 0));
    EXPECT_EQ(rig.model()->logInfo->maxRows, 20000);
    EXPECT_EQ(rig.model()->logInfo->decimation, 1);
    std::vector<std::vector<double>> expected;
    const double q[7] = {0.02, 0.01, 0, 0, 0, 0, -0.01};
    for (int k = 0; k < 40; ++k) {
        if (k == 5) rig.sendTarget(q);
        if (k == 20) rig.in()->StopMotionRequest = 1;
        ASSERT_EQ(rig.step(), 1);
        expected.push_back(outputRow(rig.out()));
    }
    ASSERT_TRUE(SimulinkStopTrace_quillonFilter(nullptr));
    EXPECT_FALSE(rig.proxy->isTracing());
    const auto rows = readMat("log/MatData/TracequillonFilter_0001.mat", "_quillonFilteryout");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 55u);
        for (std::size_t c = 0; c < 55; ++c) ASSERT_EQ(rows[r][c], expected[r][c]) << "row " << r << " col " << c;
    }

    // A second trace gets the next number; stopping without a trace fails.
    ASSERT_TRUE(SimulinkStartTrace_quillonFilter(5, 2));
    rig.steps(20);
    ASSERT_TRUE(SimulinkStopTrace_quillonFilter(nullptr));
    const auto second = readMat("log/MatData/TracequillonFilter_0002.mat", "_quillonFilteryout");
    EXPECT_EQ(second.size(), 5u);  // the last five of ten decimated rows
    EXPECT_FALSE(SimulinkStopTrace_quillonFilter("log/never"));
}

TEST_F(QuillonTrace, RowsAreReducedToWhatMemoryAllows) {
    QuillonRig rig;
    vxhost::setMemFindMax(1 << 20);
    EXPECT_EQ(rig.proxy->estimateOutputDataSizeForTraceOneStep(), 440);
    EXPECT_EQ(rig.proxy->reduceTraceMemToFeasible(20000), 1668);
    EXPECT_EQ(rig.proxy->reduceTraceMemToFeasible(100), 100);
    EXPECT_EQ(rig.proxy->reduceTraceMemToFeasible(0), 0);
    // A product beyond the int range must not wrap into a small number.
    EXPECT_EQ(rig.proxy->reduceTraceMemToFeasible(2000000000), 1668);
    ASSERT_TRUE(SimulinkStartTrace_quillonFilter(0, 0));
    EXPECT_EQ(rig.model()->logInfo->maxRows, 1668);
    ASSERT_TRUE(SimulinkStopTrace_quillonFilter("named/trace"));
    EXPECT_EQ(access("named/trace.mat", R_OK), 0);
}

TEST_F(QuillonTrace, UnwritableFileIsReportedAsFailure) {
    QuillonRig rig;
    ASSERT_TRUE(SimulinkStartTrace_quillonFilter(10, 1));
    rig.steps(3);
    ASSERT_EQ(mkdir("blocked", 0500), 0);
    if (geteuid() == 0) {
        // root writes anywhere: block the path with a file instead
        FILE* f = fopen("blocker", "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        EXPECT_FALSE(SimulinkStopTrace_quillonFilter("blocker/trace"));
    } else {
        EXPECT_FALSE(SimulinkStopTrace_quillonFilter("blocked/trace"));
    }
}

}  // namespace
