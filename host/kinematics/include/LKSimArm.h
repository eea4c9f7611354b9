#pragma once
// Simulated serial arms with a spherical wrist, for devices that tests and
// scenarios define:
//   "arm7": axes z, y, z, −y, z, y, z; base to shoulder 0.36 m, shoulder to
//           elbow 0.42 m, elbow to wrist 0.40 m, wrist to flange 0.126 m;
//           the redundancy E1 is the third joint.
//   "arm6": the same without the third joint.
// The chain and the forward transformation are the Orocos KDL's; the
// backward transformation is closed-form (shoulder, elbow and wrist branches,
// the one nearest to the reference joints). Neither call allocates: every KDL
// object is made at construction.
//
// The arm may carry its own tool and base frame (identity by default); a tool
// or base handed to a call replaces the arm's own for that call.
#include <memory>
#include <string>

#include "IRobotKinematics.h"

class CLKSimArm : public IRobotKinematics {
public:
    static constexpr double BASE_TO_SHOULDER = 0.36;
    static constexpr double SHOULDER_TO_ELBOW = 0.42;
    static constexpr double ELBOW_TO_WRIST = 0.40;
    static constexpr double WRIST_TO_FLANGE = 0.126;

    // axes 6 or 7; tool and base 12 doubles (3 x 4 row-major) or null.
    CLKSimArm(int axes, const double* tool = nullptr, const double* base = nullptr);
    ~CLKSimArm() override;
    CLKSimArm(const CLKSimArm&) = delete;
    CLKSimArm& operator=(const CLKSimArm&) = delete;

    // "arm6" or "arm7" (tool and base as above); null for another name.
    static std::unique_ptr<CLKSimArm> create(const std::string& name, const double* tool = nullptr,
                                             const double* base = nullptr);

    int getNumberOfAxes() const override;
    // False for null pointers or a joint value that is not finite.
    bool forwardTransformation(const double* jointValues, double* frame, IRedundancyParameters* redundancy,
                               const double* tool, const double* base) override;
    // On the 7-axis arm the third joint is set to E1 exactly: index 0 of the
    // redundancy parameters, or the reference's third joint when they hold
    // no value (null, or a count of 0); a E1 that is not finite is refused.
    // Every other joint is taken within ±π of its reference value. False
    // (output untouched) when the frame is not finite, its rotation is not
    // orthonormal within 1e-6, or the wrist cannot be placed.
    bool backwardTransformation(const double* frame, const double* referenceJointValues, double* jointValues,
                                const double* tool, const double* base, IRedundancyParameters* redundancy) override;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_p;
};
