// Cartesian data element: the "SetParameter" request (target frame, null
// space, target velocity and identifier, Cartesian velocity limits).
#include <cmath>

#include "LMLinOTGData.h"

namespace {
// DOF names of the limit check, in DOF order.
const char kDofNames[CLM_LinOTG_Data::kMaxDofs][CLM_BaseOTG_Data::kDofNameSize] = {
    "X", "Y", "Z", "EulerAngle A", "EulerAngle B", "EulerAngle C", "CartNullSpace"};

// Keys of the module's "SetParameter" request besides the common ones. A NaN
// null-space target is refused on its own (the rest of the request applies).
const CLM_BaseOTG_Data::SRequestKey kRequestKeys[] = {
    {"cartPoseFrmTgt", CLM_BaseOTG_Data::KEY_ARRAY, CLM_LinOTG_Data::kFrameSize, CLM_LinOTG_Data::kFrameSize, true},
    {"cartNullSpaceTgt", CLM_BaseOTG_Data::KEY_DOUBLE, 0, 0, false},
    {"cartVelTgt", CLM_BaseOTG_Data::KEY_ARRAY, 0, 3, true},
    {"TargetId", CLM_BaseOTG_Data::KEY_ANY, 0, 0, false},
    {"MaxTransVel", CLM_BaseOTG_Data::KEY_ARRAY, 0, 3, false},
    {"MaxOriVel", CLM_BaseOTG_Data::KEY_ARRAY, 0, 3, false},
    {"MaxNullSpaceVel", CLM_BaseOTG_Data::KEY_DOUBLE, 0, 0, false},
};
const double kMax = 1.7976931348623157e308;
}  // namespace

void CLM_LinOTG_Data::handleSetParameterRequest(CMessage& request, CMessage& reply) {
    // Nothing of a request with a key or value that cannot be used is applied.
    if (!checkRequestKeys(request, reply, kRequestKeys, static_cast<int>(sizeof kRequestKeys / sizeof *kRequestKeys)))
        return;
    CLM_BaseOTG_Data::handleSetParameterRequest(request, reply);
    // Before the set-up there is nothing a request could change.
    if (m_pDofCfgMaxVel == nullptr) return;
    const int n = m_nDOF;

    // The velocity limits as the request would leave them: the library must
    // be able to plan with them, else nothing of the request is applied.
    double maxVel[kMaxDofs];
    for (int i = 0; i < n; ++i) maxVel[i] = m_pDofCfgMaxVel[i];
    readDoubleArrayWithBounds(request, "MaxTransVel", maxVel, 3, kMax, 0.0);
    readDoubleArrayWithBounds(request, "MaxOriVel", maxVel + 3, 3, kMax, 0.0);
    if (n > kCartDofs) maxVel[kNullSpace] = readDouble(request, "MaxNullSpaceVel", maxVel[kNullSpace]);
    for (int i = 0; i < n; ++i) {
        double vel = 0.0;
        double acc = 0.0;
        libraryLimits(i, maxVel[i], m_pDofCfgMaxAcc[i], 1.0, 1.0, vel, acc);
        if (!m_pDofSelection[i] || limitsPlannable(vel, acc)) continue;
        char text[160];
        os_snprintf(text, sizeof text,
                    "SetParameter Request denied: '%s' gives %s a velocity limit of %g that cannot be planned",
                    i < 3 ? "MaxTransVel" : (i < kCartDofs ? "MaxOriVel" : "MaxNullSpaceVel"), kDofNames[i], maxVel[i]);
        refuseRequest(reply, text);
        return;
    }

    double frame[kFrameSize];
    int count = kFrameSize;
    CMessage::CMessageParamHeader p = request.findParam("cartPoseFrmTgt");
    // Only a whole frame is a target.
    const bool hasTarget = p.isValid() && p.readDoubleArray(frame, count) == 0 && count == kFrameSize;
    // The target velocity of X, Y, Z as the request would leave it.
    double vel[3] = {m_pInternalDofSpeedTgt[0], m_pInternalDofSpeedTgt[1], m_pInternalDofSpeedTgt[2]};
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
        const char* problem = frameProblem(frame);
        if (problem != nullptr) {
            char text[160];
            os_snprintf(text, sizeof text, "SetParameter Request denied: 'cartPoseFrmTgt': %s", problem);
            refuseRequest(reply, text);
            return;
        }
        int velCount = 3;
        CMessage::CMessageParamHeader pv = request.findParam("cartVelTgt");
        if (!pv.isValid() || pv.readDoubleArray(vel, velCount) != 0) velCount = 0;
        for (int i = velCount; i < 3; ++i) vel[i] = 0.0;
    }
    // Neither a target velocity nor new limits may leave a target velocity
    // beyond its limit: the library would refuse every plan.
    double limit = 0.0;
    const int fast = velocityBeyondLimit(vel, maxVel, limit);
    if (fast >= 0) {
        char text[192];
        if (hasTarget)
            os_snprintf(text, sizeof text,
                        "SetParameter Request denied: 'cartVelTgt' of %s is %.*g, beyond its velocity limit of %.*g",
                        kDofNames[fast], exactDigits(vel[fast]), vel[fast], exactDigits(limit), limit);
        else
            os_snprintf(text, sizeof text,
                        "SetParameter Request denied: 'MaxTransVel' gives %s a velocity limit of %.*g, below its "
                        "target velocity of %.*g",
                        kDofNames[fast], exactDigits(limit), limit, exactDigits(vel[fast]), vel[fast]);
        refuseRequest(reply, text);
        return;
    }
    if (hasTarget) {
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

        bool accepted = checkLimitsOnRequest(reply, kDofNames);
        if (accepted) {
            // A pose the arm cannot reach from here is refused now, not met
            // on the way.
            const char* problem = targetProblem();
            if (problem != nullptr) {
                char text[160];
                os_snprintf(text, sizeof text, "SetParameter Request denied: %s", problem);
                refuseRequest(reply, text);
                accepted = false;
            }
        }
        if (!accepted) {
            m_pLogger->W("Ignoring commandValues for OTG");
            for (int i = 0; i < n; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
            for (int i = 0; i < kFrameSize; ++i) m_absTargetFrame[i] = savedFrame[i];
            m_targetGiven = savedGiven;
            return;
        }

        resetTiming();
        m_newTarget = true;
        if (m_pLogger->IsEnabled(6)) array2LogMsg("New 'Target Pose':", m_pInternalDofTgt, n);

        for (int i = 0; i < 3; ++i) m_pInternalDofSpeedTgt[i] = vel[i];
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

    for (int i = 0; i < n; ++i) m_pDofCfgMaxVel[i] = maxVel[i];
    initOTGLimits(1.0, 1.0, 1.0);
}
