#pragma once
// What otg-host adds for a module that moves a robot with kinematics: the
// commanded tool frame as CSV columns (the forward transformation of the
// commanded joints with the module's Tool and Base: 12 values, 3 x 4
// row-major, and E1 on a 7-axis arm), and the current null-space angle E1 of
// the measured joints for the module's "cartNullSpaceCur" input.
// Everything is prepared in setUp: a row or an update allocates nothing.
#include <cstdio>
#include <vector>

#include "IRobotKinematics.h"
#include "RedundancyParameters.h"

namespace otghost {

class CCartesianView {
public:
    // kinematics: the device's (null: nothing is added); tool and base as
    // X, Y, Z, A, B, C in radians, empty for none.
    void setUp(IRobotKinematics* kinematics, const std::vector<double>& tool, const std::vector<double>& base);
    bool active() const { return m_pKinematics != nullptr; }
    int axes() const { return m_axes; }

    // ",toolFrame[0]" ... ",toolFrame[11]" and, for 7 axes, ",toolE1".
    void writeHeader(std::FILE* f) const;
    // The values for joints q (axes() values; null or a failing transformation: nan).
    void writeRow(std::FILE* f, const double* q);
    // E1 of the joints q (nan when it cannot be computed).
    double nullSpaceOf(const double* q);

private:
    bool forward(const double* q);

    IRobotKinematics* m_pKinematics = nullptr;
    int m_axes = 0;
    std::vector<double> m_tool;
    std::vector<double> m_base;
    double m_frame[12] = {};
    TaviRedundancyParametersE1 m_redundancy;
};

}  // namespace otghost
