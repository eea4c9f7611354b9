// Cartesian data element: the "SetParameter" request (target frame, null
// space, target velocity and identifier, Cartesian velocity limits).
#include <cmath>

#include "LMLinOTGData.h"

namespace {
// DOF names of the limit check, in DOF order.
const char kDofNames[CLM_LinOTG_Data::kMaxDofs][CLM_BaseOTG_Data::kDofNameSize] = {
    "X", "Y", "Z", "EulerAngle A", "EulerAngle B", "EulerAngle C", "CartNullSpace"};
}  // namespace

void CLM_LinOTG_Data::handleSetParameterRequest(CMessage& request, CMessage& reply) {
    CLM_BaseOTG_Data::handleSetParameterRequest(request, reply);
    // Before the set-up there is nothing a request could change.
    if (m_pDofCfgMaxVel == nullptr) return;
    const int n = m_nDOF;

    double frame[kFrameSize];
    int count = kFrameSize;
    CMessage::CMessageParamHeader p = request.findParam("cartPoseFrmTgt");
    // Only a whole frame is a target.
    const bool hasTarget = p.isValid() && p.readDoubleArray(frame, count) == 0 && count == kFrameSize;
    if (hasTarget) {
        if (!m_targetFromRequest) {
            reply.clear();
            reply.setStatus(0);
            reply.addString("SetParameter Request denied, since DFE connected");
            if (reply.addCurrentTimeStamp("osTimeStamp") != 0 && m_pLogger->IsEnabled(2))
                m_pLogger->LogMessage(2, "Could not read current time stamp");
            return;
        }
        if (refuseTargetWhileStopped(reply)) return;
        for (int i = 0; i < n; ++i) m_pInternalDofTgtSaved[i] = m_pInternalDofTgt[i];
        double savedFrame[kFrameSize];
        for (int i = 0; i < kFrameSize; ++i) savedFrame[i] = m_absTargetFrame[i];
        const bool savedGiven = m_targetGiven;
        setTargetPose(frame);

        CMessage::CMessageParamHeader pn = request.findParam("cartNullSpaceTgt");
        double nullSpace = 0.0;
        if (pn.isValid() && pn.readDouble(nullSpace) == 0) {
            setTargetNullSpace(nullSpace);
            m_pLogger->T("New 'Target NullSpace': %f", nullSpace);
        }

        if (!checkLimitsOnRequest(reply, kDofNames)) {
            m_pLogger->W("Ignoring commandValues for OTG");
            for (int i = 0; i < n; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
            for (int i = 0; i < kFrameSize; ++i) m_absTargetFrame[i] = savedFrame[i];
            m_targetGiven = savedGiven;
            return;
        }

        resetTiming();
        m_newTarget = true;
        if (m_pLogger->IsEnabled(6)) array2LogMsg("New 'Target Pose':", m_pInternalDofTgt, n);

        double vel[3] = {0.0, 0.0, 0.0};
        int velCount = 3;
        CMessage::CMessageParamHeader pv = request.findParam("cartVelTgt");
        if (!pv.isValid() || pv.readDoubleArray(vel, velCount) != 0) velCount = 0;
        for (int i = 0; i < 3; ++i) m_pInternalDofSpeedTgt[i] = i < velCount ? vel[i] : 0.0;
        if (m_pLogger->IsEnabled(6)) array2LogMsg("New 'Target Velocity':", m_pInternalDofSpeedTgt, n);

        CMessage::CMessageParamHeader pi = request.findParam("TargetId");
        int id = 0;
        if (pi.isValid() && pi.readInt(id) == 0) {
            m_TargetId = id;
            m_pLogger->T("New 'TargetID': %d", m_TargetId);
        } else if (m_pLogger->IsEnabled(3)) {
            m_pLogger->LogMessage(3, "%s: New target is set without 'TargetID'. Keeping the following TargetID: %d",
                                  "handleSetParameterRequest", m_TargetId);
        }
    }

    const double kMax = 1.7976931348623157e308;
    readDoubleArrayWithBounds(request, "MaxTransVel", m_pDofCfgMaxVel, 3, kMax, 0.0);
    readDoubleArrayWithBounds(request, "MaxOriVel", m_pDofCfgMaxVel + 3, 3, kMax, 0.0);
    if (n > kCartDofs) m_pDofCfgMaxVel[kNullSpace] = readDouble(request, "MaxNullSpaceVel", m_pDofCfgMaxVel[kNullSpace]);
    initOTGLimits(1.0, 1.0, 1.0);
}
