// Cartesian data element: targets, pose estimation, the re-basing of the
// orientation at activation, the kinematics calls and the outputs. Nothing
// here allocates.
#include <cmath>
#include <cstring>

#include "LMLinOTGData.h"

namespace {
// Same channel name as in the set-up file; used here only in log lines.
const char* const kPoseTgt = "cartPoseFrmTgt";
// kTwoPi and kPi bound the wrapping of A and C.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// A target value that moved by more than this is a new target.
constexpr double kNewTargetTolerance = 1e-6;
}  // namespace

// fmod keeps the sign of angle, giving a value in (-2pi, 2pi); one shift then lands it in [-pi,
// pi). For example, 4.0 gives 4.0 - 6.2832 = -2.2832, -3.5 gives 2.7832, and exactly pi gives -pi.
double CLM_LinOTG_Data::wrap(double angle) {
    double r = std::fmod(angle, kTwoPi);
    if (r < -kPi)
        r += kTwoPi;
    else if (r >= kPi)
        r -= kTwoPi;
    return r;
}

// The inverse is kept so setTargetPose need not invert the reference for every target.
void CLM_LinOTG_Data::setReferenceRotation(double a, double b, double c) {
    m_refRotation = rotationFrame(a, b, c);
    m_invRefRotation = m_refRotation;
    m_invRefRotation.invertThis();
}

// Angles arrive in radians and ml_CEulerZYX takes degrees. The frame carries no translation.
ml_CFrame CLM_LinOTG_Data::rotationFrame(double a, double b, double c) {
    return ml_CFrame(ml_COriMatrix(ml_CEulerZYX(a * kRad2Deg, b * kRad2Deg, c * kRad2Deg)), ml_CVector3(0.0, 0.0, 0.0));
}

// The decomposition follows m_VMCConvention from the init key, and the library's degrees come back
// as radians.
void CLM_LinOTG_Data::eulerOf(const ml_CFrame& frame, double* abc) const {
    const ml_CEulerZYX e(frame.getOriMatrix(), m_VMCConvention);
    abc[0] = e.getA() * kDeg2Rad;
    abc[1] = e.getB() * kDeg2Rad;
    abc[2] = e.getC() * kDeg2Rad;
}

// Entries 3, 7 and 11 are the translation, and at least one of the nine rotation entries must be
// non-zero. An all-zero frame (nothing written yet) or an empty rotation is no frame, and any
// value that is not finite refuses too.
bool CLM_LinOTG_Data::isUsableFrame(const double* frame) {
    bool rotation = false;
    for (int i = 0; i < kFrameSize; ++i) {
        if (!std::isfinite(frame[i])) return false;
        if (i % 4 != 3 && frame[i] != 0.0) rotation = true;
    }
    return rotation;
}

// Checks the six row pairs with r <= c: each row's dot product with itself must be 1 and with
// another row 0, within kRotationTolerance. For example, a row scaled by 1.01 gives 1.0201 and is
// refused. An orthonormal matrix with a negative determinant, such as diag(1, 1, -1), is refused
// as a reflection.
const char* CLM_LinOTG_Data::frameProblem(const double* frame) {
    for (int i = 0; i < kFrameSize; ++i)
        if (!std::isfinite(frame[i])) return "the frame holds a value that is not finite";
    // Rows of the rotation part: entries 0-2, 4-6, 8-10.
    for (int r = 0; r < 3; ++r) {
        for (int c = r; c < 3; ++c) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += frame[4 * r + k] * frame[4 * c + k];
            if (!(std::fabs(dot - (r == c ? 1.0 : 0.0)) <= kRotationTolerance))
                return "the rotation part of the frame is not orthonormal";
        }
    }
    const double det = frame[0] * (frame[5] * frame[10] - frame[6] * frame[9]) -
                       frame[1] * (frame[4] * frame[10] - frame[6] * frame[8]) +
                       frame[2] * (frame[4] * frame[9] - frame[5] * frame[8]);
    return det > 0.0 ? nullptr : "the rotation part of the frame is a reflection";
}

// For X, Y and Z, libraryLimits derives the velocity limit from the configured velocity and
// acceleration with factors 1.0. A NaN velocity fails the test and counts as beyond. When -1 is
// returned, limit holds Z's value.
int CLM_LinOTG_Data::velocityBeyondLimit(const double* vel, const double* maxVel, double& limit) const {
    for (int i = 0; i < 3; ++i) {
        double acc = 0.0;
        libraryLimits(i, maxVel[i], m_pDofCfgMaxAcc[i], 1.0, 1.0, limit, acc);
        // The library's own test (a deselected DOF is not planned).
        if (m_pDofSelection[i] && !(std::fabs(vel[i]) <= limit)) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Targets

void CLM_LinOTG_Data::setTargetPose(const double* frame) {
    // Kept in the robot's frame, so that every activation can re-base it.
    if (frame != m_absTargetFrame) std::memcpy(m_absTargetFrame, frame, sizeof m_absTargetFrame);
    m_targetGiven = true;

    // With m_OptimizeEuler, the frame is combined with the inverse reference rotation, so the
    // angles below are relative to the orientation at activation.
    ml_CFrame f(frame);
    if (m_OptimizeEuler) f *= m_invRefRotation;
    double abc[3];
    eulerOf(f, abc);
    m_pInternalDofTgt[0] = f.x();
    m_pInternalDofTgt[1] = f.y();
    m_pInternalDofTgt[2] = f.z();
    m_pInternalDofTgt[3] = abc[0];
    m_pInternalDofTgt[4] = abc[1];
    m_pInternalDofTgt[5] = abc[2];
    // A and C move to the value nearest the current angle and may leave [-pi, pi); B does not. For
    // example, with current A 3.0 and target -3.0, wrap(-6.0) = 0.2832, so the target is 3.2832, a
    // turn of 0.28 rad instead of 6.
    if (m_ExtendedEulerAngles) {
        const double aCur = m_pInternalDofCur[3];
        const double cCur = m_pInternalDofCur[5];
        m_pInternalDofTgt[3] = aCur + wrap(abc[0] - aCur);
        m_pInternalDofTgt[5] = cCur + wrap(abc[2] - cCur);
    }
}

// A NaN is logged and ignored on every call, and on six axes any value is ignored.
void CLM_LinOTG_Data::setTargetNullSpace(double value) {
    if (std::isnan(value)) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: Tried to use NAN", "setTargetNullSpace");
        return;
    }
    if (m_nDOF > kCartDofs) m_pInternalDofTgt[kNullSpace] = value;
}

// The first NaN of a run still reaches setTargetNullSpace, which logs it, and the following ones
// are skipped. The flag clears with the first number, so a later NaN is logged again.
void CLM_LinOTG_Data::setChannelNullSpace(double value) {
    // A NaN that stays on the channel is refused and logged once, not in
    // every cycle.
    const bool nan = std::isnan(value);
    if (!(nan && m_nanNullSpaceReported)) setTargetNullSpace(value);
    m_nanNullSpaceReported = nan;
}

void CLM_LinOTG_Data::updateTarget() {
    // Only a connected target channel drives the target here. previous holds the planned target,
    // so a refused one can be undone and a change detected below.
    if (m_targetFromRequest) return;
    double previous[kMaxDofs];
    for (int i = 0; i < m_nDOF; ++i) previous[i] = m_pInternalDofTgt[i];

    // Null when the channel has no storage, which takes the else branch.
    const double* frame = m_pCartPoseFrmTgt->getDataPtr();
    // While the module still holds its pose, only a connected null-space
    // channel is a target (an unconnected one reads its default 0.0).
    const bool nullSpaceTarget = m_cartNullSpaceTgt.getRefType() == CLKPrimitiveDatatype::REF_EXTERNAL;
    const double nullSpace = m_cartNullSpaceTgt.getRawValue();
    if (frame != nullptr && isUsableFrame(frame)) {
        m_invalidFrameReported = false;
        // Compared bit for bit, and the null space counts only when its channel is connected.
        // m_lastChannelFrame starts as zeros, which isUsableFrame never accepts, so the first
        // usable frame always counts as a change.
        const bool unchanged = std::memcmp(frame, m_lastChannelFrame, sizeof m_lastChannelFrame) == 0 &&
                               (!nullSpaceTarget || std::memcmp(&nullSpace, &m_lastChannelNullSpace, sizeof nullSpace) == 0);
        // A refused target stays refused while it stays on the channels.
        if (!(unchanged && m_channelTargetRefused)) {
            double savedFrame[kFrameSize];
            std::memcpy(savedFrame, m_absTargetFrame, sizeof savedFrame);
            const bool savedGiven = m_targetGiven;
            setTargetPose(frame);
            if (m_targetGiven || nullSpaceTarget) setChannelNullSpace(nullSpace);
            if (!unchanged) {
                std::memcpy(m_lastChannelFrame, frame, sizeof m_lastChannelFrame);
                m_lastChannelNullSpace = nullSpace;
                // The frame's shape is checked first, then the position bounds and reachability of
                // the resulting target.
                const char* problem = frameProblem(frame);
                if (problem == nullptr) problem = targetProblem();
                m_channelTargetRefused = problem != nullptr;
                // The old target, frame and given-flag are restored, so the motion keeps going to
                // the previous target. The same problem text is logged and passed on through
                // m_pendingError once, until a target is taken (reset below).
                if (m_channelTargetRefused) {
                    // Ignored: the motion goes on to the target before.
                    for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = previous[i];
                    std::memcpy(m_absTargetFrame, savedFrame, sizeof savedFrame);
                    m_targetGiven = savedGiven;
                    if (problem != m_reportedProblem) {
                        m_reportedProblem = problem;
                        m_pendingError = problem;
                        m_pLogger->E("%s: Error: target on '%s' ignored: %s", "updateTarget", kPoseTgt, problem);
                    }
                } else {
                    m_reportedProblem = nullptr;
                }
            }
        }
    } else {
        // Nothing written yet (all zeros), a frame that is not finite or no
        // storage: the target stays. A value that is not finite is an error.
        bool finite = true;
        // A null frame keeps finite true, so missing storage gets the level-3 note rather than an
        // error. Either report repeats only after a usable frame has arrived.
        for (int i = 0; frame != nullptr && i < kFrameSize; ++i) finite = finite && std::isfinite(frame[i]);
        if (!m_invalidFrameReported) {
            m_invalidFrameReported = true;
            if (!finite) {
                m_pendingError = "'cartPoseFrmTgt' holds a value that is not finite";
                m_pLogger->E("%s: Error: %s; keeping the target", "updateTarget", m_pendingError);
            } else if (m_pLogger->IsEnabled(3)) {
                m_pLogger->LogMessage(3, "%s: '%s' holds no frame; keeping the target", "updateTarget", kPoseTgt);
            }
        }
        // The null-space channel still applies while the frame is unusable, once a target exists
        // or the channel is connected.
        if (m_targetGiven || nullSpaceTarget) setChannelNullSpace(nullSpace);
    }

    // Any DOF moving by more than kNewTargetTolerance flags a new target; for example, A moving
    // 2e-6 rad does and 5e-7 does not. This loop only sets the flag, never clears it.
    for (int i = 0; i < m_nDOF; ++i) {
        if (std::fabs(m_pInternalDofTgt[i] - previous[i]) > kNewTargetTolerance) {
            m_newTarget = true;
            break;
        }
    }
}

// Position bounds come first; only B has finite bounds (from setTrajConstraintInputs), hence the
// message. Reachability is then tried from the last commanded joints using the check joints and
// redundancy. Without storage on that channel, the target is accepted.
const char* CLM_LinOTG_Data::targetProblem() {
    for (int i = 0; i < m_nDOF; ++i) {
        const double t = m_pInternalDofTgt[i];
        if (m_pDofPosMin[i] > t || t > m_pDofPosMax[i]) return "EulerAngle B beyond its limit of +-60 degrees";
    }
    const double* reference = m_pAxisQCmdT1m->getDataPtr();
    if (reference == nullptr) return nullptr;
    double frame[kFrameSize];
    poseFrame(m_pInternalDofTgt, frame);
    if (m_nDOF > kCartDofs) m_pCheckRedundancy->setRedundancyData(0, m_pInternalDofTgt[kNullSpace]);
    if (!m_pKinematics->backwardTransformation(frame, reference, m_pCheckJoints, m_pToolFrame, m_pBaseFrame,
                                               m_pCheckRedundancy))
        return "target out of reach (Calculation of backward transformation failed!)";
    return nullptr;
}

// ---------------------------------------------------------------------------
// Estimation

bool CLM_LinOTG_Data::estimateInputValuesForOTG() { return estimateCartPoseVelocityAndAcceleration(); }

// The current pose is the forward transformation of the last commanded joints. If that fails,
// m_pInternalDofCur keeps the previous pose, derivatives and history still update, and false is
// returned.
bool CLM_LinOTG_Data::estimateCartPoseVelocityAndAcceleration() {
    const double* q = m_pAxisQCmdT1m->getDataPtr();
    const bool ok = q != nullptr && calcForward(q, m_pInternalDofCur);
    const double c = m_FilterCoefficientForNumericalDerivatives;
    const double dt = m_cycleTime;
    const double* p1 = m_pPoseHistory[0];
    const double* p2 = m_pPoseHistory[1];
    // Both derivatives are low-pass filtered with c. For example, c = 0.5, dt = 0.004 and a step
    // of 0.0004 give a raw 0.1 and, from 0, a filtered speed of 0.05. The acceleration uses the
    // second difference of the last three poses.
    for (int i = 0; i < m_nDOF; ++i) {
        const double x = m_pInternalDofCur[i];
        m_pInternalDofSpeedCur[i] = c * m_pInternalDofSpeedCur[i] + (1.0 - c) * (x - p1[i]) / dt;
        m_pInternalDofAccCur[i] = c * m_pInternalDofAccCur[i] + (1.0 - c) * (x - 2.0 * p1[i] + p2[i]) / (dt * dt);
    }
    // The history shifts only after use, so p1 and p2 above are still the previous two poses.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pPoseHistory[2][i] = m_pPoseHistory[1][i];
        m_pPoseHistory[1][i] = m_pPoseHistory[0][i];
        m_pPoseHistory[0][i] = m_pInternalDofCur[i];
    }
    return ok;
}

// Each joint command is extrapolated one cycle from m_pEstPos, m_pEstVel and m_pEstAcc. For
// example, 1.0, 0.5 and 2 over 0.01 give 1.0051. A channel without storage is not an error.
bool CLM_LinOTG_Data::estimateNextCommandedPose() {
    double* q = m_pAxisQCmd->getDataPtr();
    if (q == nullptr) return true;
    const double t = m_cycleTime;
    for (int i = 0; i < m_nDOF; ++i) q[i] = m_pEstPos[i] + m_pEstVel[i] * t + 0.5 * m_pEstAcc[i] * (t * t);
    return true;
}

// ---------------------------------------------------------------------------
// Activation

void CLM_LinOTG_Data::holdCurrentPose() {
    // The target becomes the current pose at rest, with no new target flagged.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofTgt[i] = m_pInternalDofCur[i];
        m_pInternalDofSpeedTgt[i] = 0.0;
    }
    m_newTarget = false;
}

void CLM_LinOTG_Data::initOTGCommands() {
    // The orientation at activation becomes the reference and the current A, B, C become 0, so
    // planning and B's 60-degree bound apply relative to that orientation.
    if (m_OptimizeEuler) {
        setReferenceRotation(m_pInternalDofCur[3], m_pInternalDofCur[4], m_pInternalDofCur[5]);
        m_pInternalDofCur[3] = 0.0;
        m_pInternalDofCur[4] = 0.0;
        m_pInternalDofCur[5] = 0.0;
        if (m_nDOF > kCartDofs) {
            // A connected 'cartNullSpaceCur' replaces the forward-computed E1. The missing
            // connection is logged once for the object's life.
            if (m_cartNullSpaceCur.getRefType() == CLKPrimitiveDatatype::REF_EXTERNAL) {
                m_pInternalDofCur[kNullSpace] = m_cartNullSpaceCur.getRawValue();
            } else if (!m_nullSpaceCurReported) {
                // Nothing feeds the channel: E1 of the current joints (from the
                // forward transformation) keeps the third joint where it is.
                m_nullSpaceCurReported = true;
                if (m_pLogger->IsEnabled(3))
                    m_pLogger->LogMessage(3, "%s: 'cartNullSpaceCur' not connected: null-space angle %f from the joints",
                                          "initOTGCommands", m_pInternalDofCur[kNullSpace]);
            }
        }
        // Re-expressed from the frame as given, never from the angles of an
        // earlier activation (they are relative to that one).
        if (m_targetGiven) setTargetPose(m_absTargetFrame);
        // Orientation velocity and acceleration in the rotated frame, from the
        // two poses before the current one (the current angles are now 0).
        double e1[3];
        double e2[3];
        // The previous two poses are rotated into the new frame. With the current angles now 0,
        // speed is (0 - e1)/dt and acceleration (0 - 2e1 + e2)/dt^2, both unfiltered. For example,
        // e1 = -0.001 with dt = 0.004 gives 0.25 rad/s.
        ml_CFrame f1 = rotationFrame(m_pPoseHistory[1][3], m_pPoseHistory[1][4], m_pPoseHistory[1][5]);
        f1 *= m_invRefRotation;
        eulerOf(f1, e1);
        ml_CFrame f2 = rotationFrame(m_pPoseHistory[2][3], m_pPoseHistory[2][4], m_pPoseHistory[2][5]);
        f2 *= m_invRefRotation;
        eulerOf(f2, e2);
        const double dt = m_cycleTime;
        for (int j = 0; j < 3; ++j) {
            m_pInternalDofSpeedCur[3 + j] = (0.0 - e1[j]) / dt;
            m_pInternalDofAccCur[3 + j] = (0.0 - 2.0 * e1[j] + e2[j]) / (dt * dt);
        }
    }
    if (m_targetGiven) {
        // The target as seen from here (the arm may have moved since it was
        // given): one it cannot use is dropped with one error.
        const char* problem = targetProblem();
        if (problem != nullptr) {
            m_pendingError = problem;
            m_pLogger->E("%s: Error: target dropped at activation: %s", "initOTGCommands", problem);
            // The dropped target leads to holdCurrentPose just below.
            m_targetGiven = false;
        }
    }
    if (!m_targetGiven) holdCurrentPose();
    // The last reachable pose and the joint-velocity reference restart from the present, and
    // warnings are re-armed per activation. The base class starts the commands only after target
    // and current values are set.
    for (int i = 0; i < m_nDOF; ++i) m_pLastReachableCmd[i] = m_pInternalDofCur[i];
    m_backwardFailing = false;
    const double* q = m_pAxisQCmdT1m->getDataPtr();
    for (int i = 0; i < m_nDOF; ++i) {
        m_pLastJointCmd[i] = q != nullptr ? q[i] : 0.0;
        m_pJointVelWarned[i] = false;
    }
    CLM_BaseOTG_Data::initOTGCommands();
}

// ---------------------------------------------------------------------------
// Kinematics

bool CLM_LinOTG_Data::calcForward(const double* q, double* pose) {
    // The cycle's redundancy object takes the forward result; on seven axes its slot 0 becomes E1
    // of the pose. On failure, pose is left unchanged.
    double frame[kFrameSize];
    if (!m_pKinematics->forwardTransformation(q, frame, m_pRedundancy, m_pToolFrame, m_pBaseFrame)) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: Failed to compute forward transformation!", "calcForward");
        return false;
    }
    const ml_CFrame f(frame);
    double abc[3];
    eulerOf(f, abc);
    pose[0] = f.x();
    pose[1] = f.y();
    pose[2] = f.z();
    pose[3] = abc[0];
    pose[4] = abc[1];
    pose[5] = abc[2];
    if (m_nDOF > kCartDofs) pose[kNullSpace] = m_pRedundancy->getRedundancyData(0);
    return true;
}

// Reverses setTargetPose: extended A and C are wrapped back into [-pi, pi), B is used as is, and
// the reference rotation returns the frame to the robot's frame.
void CLM_LinOTG_Data::poseFrame(const double* pose, double* frame) const {
    double a = pose[3];
    const double b = pose[4];
    double c = pose[5];
    if (m_ExtendedEulerAngles) {
        a = wrap(a);
        c = wrap(c);
    }
    ml_CFrame f(ml_CEulerZYX(a * kRad2Deg, b * kRad2Deg, c * kRad2Deg), ml_CVector3(pose[0], pose[1], pose[2]));
    if (m_OptimizeEuler) f *= m_refRotation;
    f.toDoubleArray(frame);
}

// Any NaN in the pose refuses, with the index logged from 0. E1 goes into the cycle's redundancy
// before the backward call, which takes the last commanded joints as reference. A missing
// reference or q fails as well.
bool CLM_LinOTG_Data::calcBackward(const double* pose, double* q) {
    for (int i = 0; i < m_nDOF; ++i) {
        if (std::isnan(pose[i])) {
            if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: NAN of element %d!", "calcBackward", i);
            return false;
        }
    }
    if (m_nDOF > kCartDofs) m_pRedundancy->setRedundancyData(0, pose[kNullSpace]);
    double frame[kFrameSize];
    poseFrame(pose, frame);
    const double* reference = m_pAxisQCmdT1m->getDataPtr();
    if (reference == nullptr || q == nullptr ||
        !m_pKinematics->backwardTransformation(frame, reference, q, m_pToolFrame, m_pBaseFrame, m_pRedundancy)) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: Calculation of backward transformation failed!", "calcBackward");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Outputs

bool CLM_LinOTG_Data::updateOutputs() {
    // Distance and velocity difference between target and command are written per DOF before the
    // joints are computed.
    for (int i = 0; i < m_nDOF; ++i) {
        (*m_pTargetDistance)[i] = m_pInternalDofTgt[i] - m_pInternalDofCmd[i];
        (*m_pVelocityDifference)[i] = m_pInternalDofSpeedTgt[i] - m_pInternalDofSpeedCmd[i];
    }
    double* q = m_pAxisQCmd->getDataPtr();
    const bool ok = calcBackward(m_pInternalDofCmd, q);
    if (ok) {
        for (int i = 0; i < m_nDOF; ++i) m_pLastReachableCmd[i] = m_pInternalDofCmd[i];
        m_backwardFailing = false;
        warnJointVelocity(q);
        return true;
    }
    // The joints keep their last command. The plan goes back to the last pose
    // they reached, at rest, and waits for a new target: planning on along an
    // unreachable path would make the joints jump once it became reachable.
    // The state shows it (raised once) until a new target is planned.
    if (!m_backwardFailing) {
        m_moduleErrorText = "Calculation of backward transformation failed!";
        m_moduleErrorRaised = false;
    }
    m_otgState = kModuleErrorState;
    m_backwardFailing = true;
    holdCommandedState(m_pLastReachableCmd);
    return false;
}

// Velocity is the difference between this and the last joint command over the cycle time, and the
// last command updates every cycle, even after a warning. A limit of 0 or NaN skips the axis. For
// example, 0.02 rad in 0.004 s is 5 rad/s, which is warned against a limit of 3.
void CLM_LinOTG_Data::warnJointVelocity(const double* q) {
    for (int i = 0; i < m_nDOF; ++i) {
        const double limit = m_pJointMaxVel[i];
        const double velocity = (q[i] - m_pLastJointCmd[i]) / m_cycleTime;
        m_pLastJointCmd[i] = q[i];
        if (m_pJointVelWarned[i] || !(limit > 0.0) || !(std::fabs(velocity) > limit)) continue;
        m_pJointVelWarned[i] = true;
        m_pLogger->W("%s: joint %d commanded at %g rad/s, beyond the device's limit of %g rad/s (joints are not "
                     "limited; reported once)",
                     "updateOutputs", i + 1, velocity, limit);
    }
}

void CLM_LinOTG_Data::addPositionInfo(CMessage* message) const {
    // A channel without storage shows NaN for every axis.
    const double* msr = m_pAxisQMsr->getDataPtr();
    const double* cur = m_pAxisQCmdT1m->getDataPtr();
    const double* cmd = m_pAxisQCmd->getDataPtr();
    // m_noStorageRow holds seven values, enough for any m_nDOF.
    message->addDoubleArray("axisQMsr", msr != nullptr ? msr : m_noStorageRow, m_nDOF);
    message->addDoubleArray("axisQCur", cur != nullptr ? cur : m_noStorageRow, m_nDOF);
    message->addDoubleArray("axisQCmd", cmd != nullptr ? cmd : m_noStorageRow, m_nDOF);
    // A failed time stamp is only logged; the message keeps its joint arrays.
    if (message->addCurrentTimeStamp("osTimeStamp") != 0) m_pLogger->E("Could not read current time stamp");
}
