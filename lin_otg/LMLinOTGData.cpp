// Cartesian data element: life cycle, init parameters, channels, kinematics,
// position limits and the tuning-phase entry.
#include "LMLinOTGData.h"

#include <cmath>
#include <cstring>
#include <string>

#include "DeviceLookup.h"

namespace {
// Channel name of the target frame. It serves as the init key of the initial target, as the name
// the channel is registered under, and in log lines.
const char* const kPoseTgt = "cartPoseFrmTgt";

// Value-initialised array of n doubles, all 0.0. A zero or negative n gives an empty array, so the
// destructor's delete[] holds for every size.
double* newZeroed(int n) { return new double[n > 0 ? n : 0](); }
}  // namespace

// Every owned pointer starts null, so the destructor can run after a set-up that stopped at any
// step. The three convention flags start true, the same defaults processInitParams later passes to
// readBool.
CLM_LinOTG_Data::CLM_LinOTG_Data(const char* instanceName, CLM_LinOTG_Config* config)
    : CLM_BaseOTG_Data(instanceName),
      m_pCartPoseFrmTgt(nullptr),
      m_cartNullSpaceTgt(0.0),
      m_cartNullSpaceCur(0.0),
      m_pKinematics(nullptr),
      m_pPoseHistory{nullptr, nullptr, nullptr},
      m_pToolFrame(nullptr),
      m_pBaseFrame(nullptr),
      m_pRedundancy(nullptr),
      m_pConfig(config),
      m_VMCConvention(true),
      m_OptimizeEuler(true),
      m_refRotation(),
      m_invRefRotation(),
      m_ExtendedEulerAngles(true),
      m_absTargetFrame(),
      m_targetGiven(false),
      m_pLastReachableCmd(nullptr),
      m_backwardFailing(false),
      m_nullSpaceCurReported(false),
      m_invalidFrameReported(false),
      m_nanNullSpaceReported(false),
      m_pCheckJoints(nullptr),
      m_pCheckRedundancy(nullptr),
      m_lastChannelFrame(),
      m_lastChannelNullSpace(0.0),
      m_channelTargetRefused(false),
      m_reportedProblem(nullptr),
      m_limitsFromKeys(0u),
      m_pJointMaxVel(nullptr),
      m_pLastJointCmd(nullptr),
      m_pJointVelWarned(nullptr) {
    // NaN in each of the seven slots. addPositionInfo reports this row for any joint channel
    // without storage, so a missing value never reads as a position.
    for (double& v : m_noStorageRow) v = std::nan("");
}

// Frees what allocateArrays, readFrameParam and processInitParams created. Deleting null does
// nothing, so an object whose set-up failed early is freed as well. m_pKinematics and m_pConfig
// are not freed here.
CLM_LinOTG_Data::~CLM_LinOTG_Data() {
    delete m_pRedundancy;
    delete[] m_pToolFrame;
    delete[] m_pBaseFrame;
    for (double*& h : m_pPoseHistory) {
        delete[] h;
        h = nullptr;
    }
    delete[] m_pLastReachableCmd;
    delete m_pCartPoseFrmTgt;
    delete m_pCheckRedundancy;
    delete[] m_pCheckJoints;
    delete[] m_pJointMaxVel;
    delete[] m_pLastJointCmd;
    delete[] m_pJointVelWarned;
}

// ---------------------------------------------------------------------------
// Set-up

IRobotKinematics* CLM_LinOTG_Data::findKinematics(const char* deviceName) {
    // Null when the host has no device manager or the manager has no kinematics for that name.
    IDeviceManager* manager = findDeviceManager();
    return manager != nullptr ? manager->getKinematics(std::string(deviceName)) : nullptr;
}

// A missing key leaves frame as it is and succeeds. A present key must hold exactly six finite
// numbers: X, Y, Z and A, B, C in radians. The angles are turned into degrees for ml_CEulerZYX,
// and the result is stored as a 12-double frame that replaces and frees any earlier one.
bool CLM_LinOTG_Data::readFrameParam(CMessage& params, const char* key, const char* label, double*& frame) {
    CMessage::CMessageParamHeader p = params.findParam(key);
    if (!p.isValid()) return true;
    // One more than needed, so that an array that is too long shows.
    double v[kCartDofs + 1] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // count goes in as the capacity and comes back as the number of values read, which is checked
    // below.
    int count = kCartDofs + 1;
    // Every pose depends on the frame: a value that is not one is refused,
    // never ignored (the flange would go where the tool should).
    if (p.readDoubleArray(v, count) != CMessage::READ_OK) {
        m_pLogger->E("%s: '%s' must be an array of six numbers (X, Y, Z, A, B, C)!", "processInitParams", key);
        return false;
    }
    // Because the capacity is capped at seven, count cannot tell how long a long array was, so the
    // message takes the element count from the parameter's byte size instead.
    if (count != kCartDofs) {
        m_pLogger->E("%s: '%s' needs six values (X, Y, Z, A, B, C), found %d!", "processInitParams", key,
                     p.getValueSize() / static_cast<int>(sizeof(double)));
        return false;
    }
    for (int i = 0; i < kCartDofs; ++i) {
        if (!std::isfinite(v[i])) {
            m_pLogger->E("%s: '%s' holds a value that is not finite (element %d)!", "processInitParams", key, i + 1);
            return false;
        }
    }
    // For example, an angle of 1.5707963 rad reaches ml_CEulerZYX as 90 degrees.
    const ml_CFrame f(ml_CEulerZYX(v[3] * kRad2Deg, v[4] * kRad2Deg, v[5] * kRad2Deg), ml_CVector3(v[0], v[1], v[2]));
    delete[] frame;
    frame = new double[kFrameSize];
    f.toDoubleArray(frame);
    if (m_pLogger->IsEnabled(5)) array2LogMsg(label, v, kCartDofs);
    return true;
}

// The steps run in a fixed order. The axis count must be known before arrays are allocated, the
// arrays before any limit is written into them, the file's limits before the init keys that
// override them, and every limit and bound before the checks at the end. Any false return stops
// set-up, and the objects owned here are freed by the destructor.
bool CLM_LinOTG_Data::processInitParams(CMessage& params) {
    if (!CLM_BaseOTG_Data::processInitParams(params)) return false;

    std::string deviceName;
    {
        CMessage::CMessageParamHeader p = params.findParam("deviceName");
        // The name is required: a missing key or a failed read ends set-up.
        if (!p.isValid() || p.readString(deviceName) != 0) {
            if (m_pLogger->IsEnabled(2))
                m_pLogger->LogMessage(
                    2, "%s: Could not find 'deviceName' parameter! This is required for inverse kinematics!",
                    "processInitParams");
            return false;
        }
        if (m_pLogger->IsEnabled(5)) m_pLogger->LogMessage(5, "%s: Found deviceName '%s'", "processInitParams",
                                                           deviceName.c_str());
    }

    m_pKinematics = findKinematics(deviceName.c_str());
    if (m_pKinematics == nullptr) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: Could not get robot kinematics for device %s... no way out!",
                                  "processInitParams", deviceName.c_str());
        return false;
    }

    const int n = m_pKinematics->getNumberOfAxes();
    // Six Cartesian DOFs are always planned: fewer axes than that (none or a
    // negative count included) cannot hold a pose, more than seven have no
    // redundancy parameters.
    if (n > kMaxDofs || n < kCartDofs) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: Unsupported number of joint axes (%d)!",
                                                           "processInitParams", n);
        return false;
    }
    m_nDOF = n;
    // These are the redundancy parameters that the cycle's kinematics calls read and write.
    // allocateArrays builds a second object of the same type for target checks.
    if (n == kMaxDofs)
        m_pRedundancy = new TaviRedundancyParametersE1();
    else
        m_pRedundancy = new StatusTurnRedundancyParameters();

    m_pOTG = new TrajectoryAPI(static_cast<unsigned>(n), m_cycleTime, 0u, 2.0);
    // This must follow the axis count and come before every write to the per-DOF arrays below.
    allocateArrays(n);

    // The file is checked after allocation, so a refused file still leaves arrays for the
    // destructor to free.
    if (m_pConfig == nullptr || !m_pConfig->valid) {
        if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: Failed to parse config file!", "processInitParams");
        return false;
    }
    // The file may describe fewer DOFs than the device plans.
    if (m_pConfig->valueCount() < n) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: Config file holds %d limits per parameter, device %s needs %d!",
                                  "processInitParams", m_pConfig->valueCount(), deviceName.c_str(), n);
        return false;
    }
    (void)initParamsFromConfig();

    // Which limits the init keys give (named when a limit is refused).
    const char* const limitKeys[2][3] = {{"MaxTransVel", "MaxOriVel", "MaxNullSpaceVel"},
                                         {"MaxTransAcc", "MaxOriAcc", "MaxNullSpaceAcc"}};
    // DOFs 0-2 use the translation key, 3-5 the orientation key and 6 the null-space key. Velocity
    // bits start at 0 and acceleration bits at 8. For example, "MaxOriAcc" on a seven-axis arm
    // sets bits 11, 12 and 13 (0x3800).
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < n; ++i) {
            if (params.findParam(limitKeys[kind][i < 3 ? 0 : (i < kCartDofs ? 1 : 2)]).isValid())
                m_limitsFromKeys |= 1u << (8 * kind + i);
        }
    }

    const double kMax = 1.7976931348623157e308;
    // Translation limits fill DOFs 0-2 and orientation limits fill DOFs 3-5 through the pointer
    // offset. The bound values passed are the largest finite double and 0.0.
    readDoubleArrayWithBounds(params, "MaxTransVel", m_pDofCfgMaxVel, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxTransAcc", m_pDofCfgMaxAcc, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxOriVel", m_pDofCfgMaxVel + 3, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxOriAcc", m_pDofCfgMaxAcc + 3, 3, kMax, 0.0);
    if (n > kCartDofs) {
        // The current value is the default, so a missing key keeps the file's null-space limit.
        m_pDofCfgMaxVel[kNullSpace] = readDouble(params, "MaxNullSpaceVel", m_pDofCfgMaxVel[kNullSpace]);
        m_pDofCfgMaxAcc[kNullSpace] = readDouble(params, "MaxNullSpaceAcc", m_pDofCfgMaxAcc[kNullSpace]);
    }

    {
        // The buffer holds one byte more than the longest text read. length goes in as the buffer
        // size.
        char selection[kMaxSelectionLength + 1];
        int length = kMaxSelectionLength + 1;
        CMessage::CMessageParamHeader p = params.findParam("Selection");
        const int r = p.isValid() ? p.readString(selection, length) : CMessage::READ_NO_PARAM;
        // A truncated text is still used, because its first characters still name the first DOFs.
        if (r == CMessage::READ_OK || r == CMessage::READ_TRUNCATED) {
            // The host's length counts the characters without the terminator:
            // every character names one DOF, at most one per DOF.
            const int count = length < n ? length : n;
            // Only '1' selects a DOF; any other character deselects it. For example, "101" on a
            // seven-axis arm selects X and Z, deselects Y, and leaves DOFs 3-6 as they were.
            for (int i = 0; i < count; ++i) m_pDofSelection[i] = (selection[i] == '1');
            m_pLogger->I("found %s %s", "Selection", selection);
        }
    }

    {
        CMessage::CMessageParamHeader p = params.findParam(kPoseTgt);
        double frame[kFrameSize];
        int count = kFrameSize;
        if (p.isValid() && p.readDoubleArray(frame, count) == 0) {
            if (count == kFrameSize) {
                // A frame that is not a rotation ends set-up. A short frame, by contrast, is only
                // ignored.
                const char* problem = frameProblem(frame);
                if (problem != nullptr) {
                    m_pLogger->E("%s: Error: initial '%s' refused: %s", "processInitParams", kPoseTgt, problem);
                    return false;
                }
                // Stores the frame as given and marks a target as given, so tuningInitialise and
                // each activation re-base it.
                setTargetPose(frame);
                if (m_pLogger->IsEnabled(5)) array2LogMsg("Initial 'Target Pose':", m_pInternalDofTgt, n);

                // The target velocity is read only together with a target frame: up to three
                // values for X, Y, Z, with the rest 0.0. For example, [0.1] gives (0.1, 0, 0), and
                // a failed read gives all zeros. DOFs 3 and up keep their values.
                double vel[3] = {0.0, 0.0, 0.0};
                int velCount = 3;
                CMessage::CMessageParamHeader pv = params.findParam("cartVelTgt");
                if (!pv.isValid() || pv.readDoubleArray(vel, velCount) != 0) velCount = 0;
                for (int i = 0; i < 3; ++i) m_pInternalDofSpeedTgt[i] = i < velCount ? vel[i] : 0.0;
                if (m_pLogger->IsEnabled(5)) array2LogMsg("Initial 'Target Velocity':", m_pInternalDofSpeedTgt, n);

                // On six axes setTargetNullSpace ignores the value, and a NaN is logged and
                // ignored.
                CMessage::CMessageParamHeader pn = params.findParam("cartNullSpaceTgt");
                double nullSpace = 0.0;
                if (pn.isValid() && pn.readDouble(nullSpace) == 0) {
                    setTargetNullSpace(nullSpace);
                    m_pLogger->I("Initial 'Target NullSpace': %f", nullSpace);
                }

                // A missing or unreadable id falls back to 0 with a level-3 note.
                CMessage::CMessageParamHeader pi = params.findParam("TargetId");
                int id = 0;
                if (pi.isValid() && pi.readInt(id) == 0) {
                    m_TargetId = id;
                } else {
                    m_TargetId = 0;
                    if (m_pLogger->IsEnabled(3))
                        m_pLogger->LogMessage(3, "%s: No 'TargetID' found. Using DEFAULT_TARGET_ID (%d)",
                                              "processInitParams", 0);
                }
            } else if (m_pLogger->IsEnabled(3)) {
                // A partial frame is no target: the module holds its pose.
                m_pLogger->LogMessage(3, "%s: '%s' needs %d values, found %d: ignored", "processInitParams", kPoseTgt,
                                      kFrameSize, count);
            }
        }
    }

    // Each flag is true when its key is missing.
    m_VMCConvention = readBool(params, "VMCConvention", true);
    m_OptimizeEuler = readBool(params, "OptimizeEuler", true);
    m_ExtendedEulerAngles = readBool(params, "ExtendedEulerAngles", true);

    // A malformed tool or base frame ends set-up. A missing one stays null, and the kinematics
    // calls receive null.
    if (!readFrameParam(params, "Tool", "Received 'Tool':", m_pToolFrame)) return false;
    if (!readFrameParam(params, "Base", "Received 'Base':", m_pBaseFrame)) return false;

    // Planner, limits and position bounds are set in this order before checkConfiguredLimits and
    // the velocity test, both of which work from the limits set here.
    initTrackingPlanner();
    initOTGLimits(1.0, 1.0, 1.0);
    setTrajConstraintInputs();
    if (!checkConfiguredLimits()) return false;
    double limit = 0.0;
    // Only X, Y and Z are tested, each against the limit the library derives from the configured
    // values. For example, an X of 2.0 against a derived limit of 1.5 returns 0 and refuses
    // set-up.
    const int fast = velocityBeyondLimit(m_pInternalDofSpeedTgt, m_pDofCfgMaxVel, limit);
    if (fast >= 0) {
        static const char* const kNames[3] = {"X", "Y", "Z"};
        m_pLogger->E("%s: Error: 'cartVelTgt' of %s is %.*g, beyond its velocity limit of %.*g; set-up refused",
                     "processInitParams", kNames[fast], exactDigits(m_pInternalDofSpeedTgt[fast]),
                     m_pInternalDofSpeedTgt[fast], exactDigits(limit), limit);
        return false;
    }

    // Joint velocity limits of the device, where its machine data gives them.
    IDeviceManager* manager = findDeviceManager();
    const IDeviceMadaProvider* mada = manager != nullptr ? manager->getMadaProvider(deviceName) : nullptr;
    if (mada != nullptr && mada->getAxisCount() == n) mada->getMaxAxisVelocities(m_pJointMaxVel);
    return true;
}

// The text names the source of a refused limit, chosen by the m_limitsFromKeys bit set during
// set-up. For example, dof 6 for acceleration without a key gives "acceleration limit of DOF E1
// (MaxAcceleration/@addDOF1 of the configuration file)".
void CLM_LinOTG_Data::describeLimit(int dof, bool velocity, char* text, int size) const {
    static const char* const kNames[kMaxDofs] = {"X", "Y", "Z", "A", "B", "C", "E1"};
    const char* const key = velocity ? (dof < 3 ? "MaxTransVel" : (dof < kCartDofs ? "MaxOriVel" : "MaxNullSpaceVel"))
                                     : (dof < 3 ? "MaxTransAcc" : (dof < kCartDofs ? "MaxOriAcc" : "MaxNullSpaceAcc"));
    const char* const kind = velocity ? "velocity" : "acceleration";
    if ((m_limitsFromKeys & (1u << ((velocity ? 0 : 8) + dof))) != 0u) {
        os_snprintf(text, static_cast<std::size_t>(size), "%s limit of DOF %s (init key '%s')", kind, kNames[dof], key);
    } else {
        char attribute[16];
        if (dof < kCartDofs)
            os_snprintf(attribute, sizeof attribute, "%s", CLM_LinOTG_Config::DEFAULT_CART_DOF_NAMES[dof]);
        else
            os_snprintf(attribute, sizeof attribute, "addDOF%d", dof - kCartDofs + 1);
        os_snprintf(text, static_cast<std::size_t>(size), "%s limit of DOF %s (%s/@%s of the configuration file)",
                    kind, kNames[dof], velocity ? "MaxVelocity" : "MaxAcceleration", attribute);
    }
}

// Returns false without touching the limits when the file is missing, invalid, or holds fewer than
// m_nDOF values per parameter.
bool CLM_LinOTG_Data::initParamsFromConfig() {
    if (m_pConfig == nullptr || !m_pConfig->valid || m_pConfig->valueCount() < m_nDOF) return false;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pDofCfgMaxVel[i] = m_pConfig->MaxVelocity[i];
        m_pDofCfgMaxAcc[i] = m_pConfig->MaxAcceleration[i];
    }
    return true;
}

// Every array here is zeroed. The check redundancy object has the same type as the cycle's, so
// target checks run on their own redundancy state.
void CLM_LinOTG_Data::allocateArrays(int n) {
    CLM_BaseOTG_Data::allocateArrays(n);
    for (double*& h : m_pPoseHistory) h = newZeroed(n);
    m_pLastReachableCmd = newZeroed(n);
    m_pCartPoseFrmTgt = new LKArray<Double>(false, 2, 3, 4);
    m_pCheckJoints = newZeroed(n);
    if (n == kMaxDofs)
        m_pCheckRedundancy = new TaviRedundancyParametersE1();
    else
        m_pCheckRedundancy = new StatusTurnRedundancyParameters();
    m_pJointMaxVel = newZeroed(n);
    m_pLastJointCmd = newZeroed(n);
    m_pJointVelWarned = new bool[n > 0 ? n : 0]();
}

// The target frame and both null-space values are registered under their channel names before the
// base class registers its own channels.
bool CLM_LinOTG_Data::initIOs() {
    if (m_pDFEManager != nullptr) {
        m_pDFEManager->registerDFE(kPoseTgt, 0, m_pCartPoseFrmTgt, 1);
        m_pDFEManager->registerDFE("cartNullSpaceTgt", 0, &m_cartNullSpaceTgt, 1);
        m_pDFEManager->registerDFE("cartNullSpaceCur", 0, &m_cartNullSpaceCur, 0);
    }
    return CLM_BaseOTG_Data::initIOs();
}

// After the base limits, only B (DOF 4) is bounded, to +-kMaxEulerB (60 degrees); every other DOF
// gets +-1e100. setLibraryPositionLimits must come last to hand these bounds to the library.
void CLM_LinOTG_Data::setTrajConstraintInputs() {
    CLM_BaseOTG_Data::setTrajConstraintInputs();
    for (int i = 0; i < m_nDOF; ++i) {
        m_pDofPosMax[i] = i == 4 ? kMaxEulerB : 1e100;
        m_pDofPosMin[i] = i == 4 ? -kMaxEulerB : -1e100;
    }
    setLibraryPositionLimits();
}

// Without tool and base, nothing is checked. Otherwise q goes forward to a frame and back, with q
// as its own reference, using the check joints and redundancy. Each joint must return within
// kFrameRoundTrip; for example, 0.5 coming back as 0.5000004 passes. The first joint that fails,
// or a failed transformation, is logged and refuses.
bool CLM_LinOTG_Data::checkFramesUsable(const double* q) {
    if (m_pToolFrame == nullptr && m_pBaseFrame == nullptr) return true;
    // The current joints must come back through the forward and the backward
    // transformation with the tool and base: a frame far beyond the arm's
    // size (or one the arm cannot use otherwise) loses them.
    double frame[kFrameSize];
    const bool forward = m_pKinematics->forwardTransformation(q, frame, m_pCheckRedundancy, m_pToolFrame, m_pBaseFrame);
    const bool backward = forward && m_pKinematics->backwardTransformation(frame, q, m_pCheckJoints, m_pToolFrame,
                                                                          m_pBaseFrame, m_pCheckRedundancy);
    for (int i = 0; i < m_nDOF; ++i) {
        if (backward && std::fabs(m_pCheckJoints[i] - q[i]) <= kFrameRoundTrip) continue;
        m_pLogger->E("%s: Error: the arm cannot use 'Tool' and 'Base': joint %d (%g) does not come back through the "
                     "transformations (%s)",
                     "tuningInitialise", i + 1, q[i], backward ? "other value" : "backward transformation failed");
        return false;
    }
    return true;
}

// The base step runs first, but its result counts only at the end, so the pose history and the
// target are still prepared when it fails.
bool CLM_LinOTG_Data::tuningInitialise() {
    const bool common = CLM_BaseOTG_Data::tuningInitialise();
    bool forward = false;
    // A last-command channel without storage leaves forward false, which makes the function fail.
    const double* q = channelStorage(m_pAxisQCmdT1m, "axisQCmdT1m", "tuningInitialise");
    if (q != nullptr) forward = calcForward(q, m_pPoseHistory[0]);
    // All three history rows get the same pose, so the first estimation differences against this
    // pose rather than against the zeroed rows.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pPoseHistory[1][i] = m_pPoseHistory[0][i];
        m_pPoseHistory[2][i] = m_pPoseHistory[0][i];
    }
    // Tool and base are checked only when a current pose was computed, and before the initial
    // target is re-based.
    if (forward && !checkFramesUsable(q)) return false;
    // The initial target as the activation will see it: relative to the
    // orientation the arm is in.
    if (forward && m_targetGiven) {
        // The initial target is checked in the same rotated frame that initOTGCommands will build
        // from the arm's present orientation.
        if (m_OptimizeEuler)
            setReferenceRotation(m_pPoseHistory[0][3], m_pPoseHistory[0][4], m_pPoseHistory[0][5]);
        setTargetPose(m_absTargetFrame);
        const char* problem = targetProblem();
        if (problem != nullptr) {
            m_pLogger->E("%s: Error: initial '%s' refused: %s", "tuningInitialise", kPoseTgt, problem);
            return false;
        }
    }
    // When the target channel is not externally connected, updateTarget skips the channel, and
    // targets come from init parameters and requests.
    m_targetFromRequest = m_pCartPoseFrmTgt->getRefType() != CLKPrimitiveDatatype::REF_EXTERNAL;
    const int ref = m_cartNullSpaceTgt.getRefType();
    // An unconnected or local null-space target is made local, writable and 0.0, so the channel
    // reads a defined value.
    if (ref == CLKPrimitiveDatatype::REF_NONE || ref == CLKPrimitiveDatatype::REF_LOCAL) {
        m_cartNullSpaceTgt.setRefLocal();
        m_cartNullSpaceTgt.disableWriteProtection();
        m_cartNullSpaceTgt = 0.0;
    }
    // Fails when the base step failed or no forward pose was computed.
    return common && forward;
}
