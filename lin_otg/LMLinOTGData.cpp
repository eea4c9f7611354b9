// Cartesian data element: life cycle, init parameters, channels, kinematics,
// position limits and the tuning-phase entry.
#include "LMLinOTGData.h"

#include <cmath>
#include <cstring>
#include <string>

#include "DeviceLookup.h"

namespace {
const char* const kPoseTgt = "cartPoseFrmTgt";

double* newZeroed(int n) { return new double[n > 0 ? n : 0](); }
}  // namespace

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
      m_invalidFrameReported(false) {
    for (double& v : m_noStorageRow) v = std::nan("");
}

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
}

// ---------------------------------------------------------------------------
// Set-up

IRobotKinematics* CLM_LinOTG_Data::findKinematics(const char* deviceName) {
    IDeviceManager* manager = findDeviceManager();
    return manager != nullptr ? manager->getKinematics(std::string(deviceName)) : nullptr;
}

bool CLM_LinOTG_Data::readFrameParam(CMessage& params, const char* key, const char* label, double*& frame) {
    CMessage::CMessageParamHeader p = params.findParam(key);
    if (!p.isValid()) return true;
    double v[kCartDofs] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int count = kCartDofs;
    if (p.readDoubleArray(v, count) != 0) return true;
    // Missing values would be silent zeros in a frame every pose depends on.
    if (count < kCartDofs) {
        if (m_pLogger->IsEnabled(2))
            m_pLogger->LogMessage(2, "%s: '%s' needs six values (X, Y, Z, A, B, C), found %d!", "processInitParams",
                                  key, count);
        return false;
    }
    const ml_CFrame f(ml_CEulerZYX(v[3] * kRad2Deg, v[4] * kRad2Deg, v[5] * kRad2Deg), ml_CVector3(v[0], v[1], v[2]));
    delete[] frame;
    frame = new double[kFrameSize];
    f.toDoubleArray(frame);
    if (m_pLogger->IsEnabled(5)) array2LogMsg(label, v, kCartDofs);
    return true;
}

bool CLM_LinOTG_Data::processInitParams(CMessage& params) {
    if (!CLM_BaseOTG_Data::processInitParams(params)) return false;

    std::string deviceName;
    {
        CMessage::CMessageParamHeader p = params.findParam("deviceName");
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
    if (n == kMaxDofs)
        m_pRedundancy = new TaviRedundancyParametersE1();
    else
        m_pRedundancy = new StatusTurnRedundancyParameters();

    m_pOTG = new TrajectoryAPI(static_cast<unsigned>(n), m_cycleTime, 0u, 2.0);
    allocateArrays(n);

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

    const double kMax = 1.7976931348623157e308;
    readDoubleArrayWithBounds(params, "MaxTransVel", m_pDofCfgMaxVel, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxTransAcc", m_pDofCfgMaxAcc, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxOriVel", m_pDofCfgMaxVel + 3, 3, kMax, 0.0);
    readDoubleArrayWithBounds(params, "MaxOriAcc", m_pDofCfgMaxAcc + 3, 3, kMax, 0.0);
    if (n > kCartDofs) {
        m_pDofCfgMaxVel[kNullSpace] = readDouble(params, "MaxNullSpaceVel", m_pDofCfgMaxVel[kNullSpace]);
        m_pDofCfgMaxAcc[kNullSpace] = readDouble(params, "MaxNullSpaceAcc", m_pDofCfgMaxAcc[kNullSpace]);
    }

    {
        char selection[kMaxSelectionLength + 1];
        int length = kMaxSelectionLength + 1;
        CMessage::CMessageParamHeader p = params.findParam("Selection");
        const int r = p.isValid() ? p.readString(selection, length) : CMessage::READ_NO_PARAM;
        if (r == CMessage::READ_OK || r == CMessage::READ_TRUNCATED) {
            // The host's length counts the characters without the terminator:
            // every character names one DOF, at most one per DOF.
            const int count = length < n ? length : n;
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
                setTargetPose(frame);
                if (m_pLogger->IsEnabled(5)) array2LogMsg("Initial 'Target Pose':", m_pInternalDofTgt, n);

                double vel[3] = {0.0, 0.0, 0.0};
                int velCount = 3;
                CMessage::CMessageParamHeader pv = params.findParam("cartVelTgt");
                if (!pv.isValid() || pv.readDoubleArray(vel, velCount) != 0) velCount = 0;
                for (int i = 0; i < 3; ++i) m_pInternalDofSpeedTgt[i] = i < velCount ? vel[i] : 0.0;
                if (m_pLogger->IsEnabled(5)) array2LogMsg("Initial 'Target Velocity':", m_pInternalDofSpeedTgt, n);

                CMessage::CMessageParamHeader pn = params.findParam("cartNullSpaceTgt");
                double nullSpace = 0.0;
                if (pn.isValid() && pn.readDouble(nullSpace) == 0) {
                    setTargetNullSpace(nullSpace);
                    m_pLogger->I("Initial 'Target NullSpace': %f", nullSpace);
                }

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

    m_VMCConvention = readBool(params, "VMCConvention", true);
    m_OptimizeEuler = readBool(params, "OptimizeEuler", true);
    m_ExtendedEulerAngles = readBool(params, "ExtendedEulerAngles", true);

    if (!readFrameParam(params, "Tool", "Received 'Tool':", m_pToolFrame)) return false;
    if (!readFrameParam(params, "Base", "Received 'Base':", m_pBaseFrame)) return false;

    initTrackingPlanner();
    initOTGLimits(1.0, 1.0, 1.0);
    setTrajConstraintInputs();
    return true;
}

bool CLM_LinOTG_Data::initParamsFromConfig() {
    if (m_pConfig == nullptr || !m_pConfig->valid || m_pConfig->valueCount() < m_nDOF) return false;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pDofCfgMaxVel[i] = m_pConfig->MaxVelocity[i];
        m_pDofCfgMaxAcc[i] = m_pConfig->MaxAcceleration[i];
    }
    return true;
}

void CLM_LinOTG_Data::allocateArrays(int n) {
    CLM_BaseOTG_Data::allocateArrays(n);
    for (double*& h : m_pPoseHistory) h = newZeroed(n);
    m_pLastReachableCmd = newZeroed(n);
    m_pCartPoseFrmTgt = new LKArray<Double>(false, 2, 3, 4);
}

bool CLM_LinOTG_Data::initIOs() {
    if (m_pDFEManager != nullptr) {
        m_pDFEManager->registerDFE(kPoseTgt, 0, m_pCartPoseFrmTgt, 1);
        m_pDFEManager->registerDFE("cartNullSpaceTgt", 0, &m_cartNullSpaceTgt, 1);
        m_pDFEManager->registerDFE("cartNullSpaceCur", 0, &m_cartNullSpaceCur, 0);
    }
    return CLM_BaseOTG_Data::initIOs();
}

void CLM_LinOTG_Data::setTrajConstraintInputs() {
    CLM_BaseOTG_Data::setTrajConstraintInputs();
    for (int i = 0; i < m_nDOF; ++i) {
        m_pDofPosMax[i] = i == 4 ? kMaxEulerB : 1e100;
        m_pDofPosMin[i] = i == 4 ? -kMaxEulerB : -1e100;
    }
    setLibraryPositionLimits();
}

bool CLM_LinOTG_Data::tuningInitialise() {
    const bool common = CLM_BaseOTG_Data::tuningInitialise();
    bool forward = false;
    const double* q = channelStorage(m_pAxisQCmdT1m, "axisQCmdT1m", "tuningInitialise");
    if (q != nullptr) forward = calcForward(q, m_pPoseHistory[0]);
    for (int i = 0; i < m_nDOF; ++i) {
        m_pPoseHistory[1][i] = m_pPoseHistory[0][i];
        m_pPoseHistory[2][i] = m_pPoseHistory[0][i];
    }
    m_targetFromRequest = m_pCartPoseFrmTgt->getRefType() != CLKPrimitiveDatatype::REF_EXTERNAL;
    const int ref = m_cartNullSpaceTgt.getRefType();
    if (ref == CLKPrimitiveDatatype::REF_NONE || ref == CLKPrimitiveDatatype::REF_LOCAL) {
        m_cartNullSpaceTgt.setRefLocal();
        m_cartNullSpaceTgt.disableWriteProtection();
        m_cartNullSpaceTgt = 0.0;
    }
    return common && forward;
}
