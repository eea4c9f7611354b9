/*
 * Each call first increments its counter, even a call that then fails, so tests can count every
 * attempt. Forward writes an identity rotation with the first three joints as translation and then
 * fills the redundancy parameters. Backward copies the reference joints and reads neither the
 * frame, tool, base nor redundancy.
 */
#include "LKStubKinematics.h"

#include "RedundancyParameters.h"

bool CLKStubKinematics::forwardTransformation(const double* jointValues, double* frame,
                                              IRedundancyParameters* redundancy, const double* /*tool*/,
                                              const double* /*base*/) {
    ++m_forwardCalls;
    if (m_forwardFails || jointValues == nullptr || frame == nullptr) return false;
    // i % 5 == 0 selects 0, 5 and 10, the rotation diagonal of the 3 x 4 layout, and misses the
    // translation slots 3, 7 and 11.
    for (int i = 0; i < 12; ++i) frame[i] = (i % 5 == 0) ? 1.0 : 0.0;
    for (int i = 0; i < 3; ++i) frame[4 * i + 3] = i < m_axes ? jointValues[i] : 0.0;
    if (redundancy != nullptr) redundancy->calculateRedundancyParameters(m_axes, jointValues);
    return true;
}

bool CLKStubKinematics::backwardTransformation(const double* frame, const double* referenceJointValues,
                                               double* jointValues, const double* /*tool*/,
                                               const double* /*base*/, IRedundancyParameters* /*redundancy*/) {
    ++m_backwardCalls;
    if (m_backwardFails || frame == nullptr || referenceJointValues == nullptr || jointValues == nullptr)
        return false;
    // Copies m_axes values, so both arrays must hold at least that many.
    for (int i = 0; i < m_axes; ++i) jointValues[i] = referenceJointValues[i];
    return true;
}
