#pragma once
// Step 3 of the position-based generator: the state of every DOF at a time on
// its trajectory, with the segments still ahead. Inline: the regular call
// runs it every cycle; the evaluation at a given time shares it.
#include "TrajGenPosition.h"

#include "TrajGenPolynomial.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"

#include <cstddef>
#include <cstring>

// keepStates (the regular call): the velocities, accelerations and segment
// counts also go into WorkOutput, which the next call reads (see WriteStates).
template <bool keepStates>
inline int TrajGenPosition::Step3(const double& time, const double& overrideValue,
                                  TrajPositionOutputParameters* output) const {
    // Read once: the stores into the output could alias them for the compiler.
    const double t = time;
    const double ov = overrideValue;
    int result = 1;
    const double cycleStart = CycleStartTime();
    // A Step 3 of this plan ran before (every Step 3 sets KeptSegmentsPlan):
    // it started the DOFs that go on at constant velocity and exported the
    // segments of every DOF it evaluated, and neither changes within a plan.
    const bool settled = KeptSegmentsPlan == Plan;
    // The record holds this plan's segments from KeptFirstSegment on.
    const bool kept = KeptSegmentsRecord == output && settled;
    std::uint32_t* const keptFirst = KeptFirstSegment->Elements;
    double* const keptVel = WorkOutput->NewVel->Elements;
    double* const keptAcc = WorkOutput->NewAcc->Elements;
    int* const keptCounts = WorkOutput->Segments->SegmentCount;
    // The value of a kept field written into the output and, with
    // keepStates, into WorkOutput.
    const auto put = [](auto* to, auto* keptTo, const std::uint32_t i, const auto value) {
        to[i] = value;
        if (keepStates) {
            keptTo[i] = value;
        }
    };
    for (std::uint32_t i = 0; i < DOFCount; ++i) {
        TrajGenMath::MotionPolynomials& m = Polynomials[i];
        if (!settled && (*ConstantVelocityDOFs)[i]) {
            // Reached its target within this cycle: goes on with its target
            // velocity.
            const double f = (*ScaleFactors)[i];
            const double PT = (*WorkInput->DestPos)[i];
            const double VT = (*WorkInput->DestVel)[i];
            const double zero = 0.0;
            const double start = 0.0;
            m.ValidSegments = 1;
            m.SegmentEnd[0] = 1e100;  // never ends
            m.Position[0].SetCoefficients(zero, zero, VT * f, PT * f - VT * f * CycleTime, start);
            m.Velocity[0].SetCoefficients(zero, zero, zero, VT * f, start);
            m.Acceleration[0].SetCoefficients(zero, zero, zero, zero, start);
            (*ActiveSelection)[i] = true;
            (*ConstantVelocityDOFs)[i] = false;
            (*ExportedFor)[i] = 0;
            (*CandidatesFor)[i] = 0;
        }
        if (!(*ActiveSelection)[i] || m.ValidSegments == 0) {
            (*output->NewPos)[i] = (*WorkInput->CurrentPos)[i];
            put(output->NewVel->Elements, keptVel, i, (*WorkInput->CurrentVel)[i]);
            put(output->NewAcc->Elements, keptAcc, i, (*WorkInput->CurrentAcc)[i]);
            put(output->Segments->SegmentCount, keptCounts, i, 0);
            keptFirst[i] = TrajGenMath::MotionPolynomials::MaxSegments;  // none
            continue;
        }
        unsigned int k = 0;
        while (k < TrajGenMath::MotionPolynomials::MaxSegments - 1 && t > m.SegmentEnd[k]) {
            ++k;
        }
        (*output->NewPos)[i] = m.Position[k].CalculateValue(t);
        put(output->NewVel->Elements, keptVel, i, m.Velocity[k].CalculateValue(t) * ov);
        put(output->NewAcc->Elements, keptAcc, i, m.Acceleration[k].CalculateValue(t) * ov * ov);
        if (k + 1 < m.ValidSegments) {
            result = 0;
        }
        // Segments k .. ValidSegments - 1, end times from the cycle's start.
        if (!settled && (*ExportedFor)[i] != Plan) {
            ExportSegments(i);
        }
        const unsigned int count = (k < m.ValidSegments) ? m.ValidSegments - k : 0u;
        TrajSegment* const to = output->Segments->SegmentData[i];
        put(output->Segments->SegmentCount, keptCounts, i, static_cast<int>(count));
        // The library copy takes more instructions than an inline copy of the
        // coefficients but less time (wider moves).
        if (!(kept && keptFirst[i] == k)) {
            std::memcpy(to, ExportedSegments + static_cast<std::size_t>(i) * TrajSegments::MaxSegments + k,
                        static_cast<std::size_t>(count) * sizeof(TrajSegment));
            keptFirst[i] = k;
        }
#pragma GCC ivdep
        for (unsigned int s = 0; s < count; ++s) {
            to[s].EndTime = m.SegmentEnd[k + s] - cycleStart;
        }
    }
    KeptSegmentsRecord = output;
    KeptSegmentsPlan = Plan;
    return result;
}
