/*
 * Turns joint values into tool-frame CSV columns and the 7-axis null-space angle E1. setUp stores
 * the kinematics and converts tool and base once into 12-value frames. forward fills the member
 * buffers m_frame and m_redundancy, which writeRow and nullSpaceOf then read.
 */
#include "cartesian_view.h"

#include <cmath>

#include "MLFrame.h"
#include "csv_number.h"

namespace otghost {

namespace {
// ",value" in the CSV's number form.
void writeNumber(std::FILE* f, double v) {
    char text[kNumberChars + 1];
    text[0] = ',';
    char* end = appendNumber(text + 1, v);
    std::fwrite(text, 1, static_cast<std::size_t>(end - text), f);
}

std::vector<double> frameOf(const std::vector<double>& xyzabc) {
    // Fewer than six values give an empty frame, so forward passes null for it.
    if (xyzabc.size() < 6) return std::vector<double>();
    std::vector<double> f(12, 0.0);
    // A, B, C come in radians and are converted to degrees for ml_CEulerZYX.
    const double k = ml_CEulerZYX::RAD2DEG;
    ml_CFrame(ml_CEulerZYX(xyzabc[3] * k, xyzabc[4] * k, xyzabc[5] * k), ml_CVector3(xyzabc[0], xyzabc[1], xyzabc[2]))
        .toDoubleArray(f.data());
    return f;
}
}  // namespace

void CCartesianView::setUp(IRobotKinematics* kinematics, const std::vector<double>& tool,
                           const std::vector<double>& base) {
    m_pKinematics = kinematics;
    // Without kinematics m_axes stays 0, so no E1 column is written.
    m_axes = kinematics != nullptr ? kinematics->getNumberOfAxes() : 0;
    m_tool = frameOf(tool);
    m_base = frameOf(base);
}

bool CCartesianView::forward(const double* q) {
    if (m_pKinematics == nullptr || q == nullptr) return false;
    return m_pKinematics->forwardTransformation(q, m_frame, &m_redundancy, m_tool.empty() ? nullptr : m_tool.data(),
                                                m_base.empty() ? nullptr : m_base.data());
}

void CCartesianView::writeHeader(std::FILE* f) const {
    if (!active()) return;
    for (int i = 0; i < 12; ++i) std::fprintf(f, ",toolFrame[%d]", i);
    if (m_axes == 7) std::fputs(",toolE1", f);
}

void CCartesianView::writeRow(std::FILE* f, const double* q) {
    if (!active()) return;
    const bool ok = forward(q);
    for (int i = 0; i < 12; ++i) {
        // A failed transformation still writes 12 nan columns, so the row keeps the header's
        // width.
        if (ok)
            writeNumber(f, m_frame[i]);
        else
            std::fputs(",nan", f);
    }
    if (m_axes == 7) {
        if (ok)
            writeNumber(f, m_redundancy.getRedundancyData(0));
        else
            std::fputs(",nan", f);
    }
}

double CCartesianView::nullSpaceOf(const double* q) {
    // With no kinematics, fewer or more than 7 axes, or a failed transformation, the result is
    // nan.
    if (m_axes != 7 || !forward(q)) return std::nan("");
    return m_redundancy.getRedundancyData(0);
}

}  // namespace otghost
