// Request handling of the data element: only "SetParameter" is accepted; the
// common keys are read here, the modules read their own first.
#include <cstdint>
#include <cstring>

#include "LMBaseOTGData.h"

void CLM_BaseOTG_Data::handleAsyncRequest(CMessage& request, CMessage& reply) {
    // The name is the string value of the first parameter. A request without
    // one (no parameter, a first parameter that is no string, a malformed
    // message) has no name and is refused like an unknown request.
    char name[64];
    const int format = request.readRequestName(name, static_cast<int>(sizeof name));
    if (format == CMessage::FMT_OK && std::strcmp(name, "SetParameter") == 0) {
        handleSetParameterRequest(request, reply);
        return;
    }
    if (format != CMessage::FMT_OK) name[0] = '\0';
    reply.setStatus(0);
    reply.addString("Compound request unsupported");
    if (m_pLogger->IsEnabled(2)) m_pLogger->LogMessage(2, "%s: Unknown request %s", "handleAsyncRequest", name);
}

void CLM_BaseOTG_Data::handleSetParameterRequest(CMessage& request, CMessage& reply) {
    CMessage::CMessageParamHeader debug = request.findParam("DEBUG");
    if (debug.isValid()) {
        int flags = m_debugFlags;
        if (debug.readInt(flags) == 0) m_debugFlags = flags;
    }
    m_debugPrint = (m_debugFlags & 6) != 0;

    m_deactivateVelocityControl = readBool(request, "deactivateVelocityControl", m_deactivateVelocityControl);
    m_MinimumSynchronizationTime = readDouble(request, "MinimumSynchronizationTime", m_MinimumSynchronizationTime);
    if (m_MinimumSynchronizationTime > 0.1) m_MinimumSynchronizationTime = 0.1;

    // With targets from requests, a request may set the same target again:
    // its goal is reported again. (A request without a target sets no new
    // target, so re-arming changes nothing for it.)
    if (m_targetFromRequest) m_reportedTargetValid = false;

    countRequest();

    if (reply.addCurrentTimeStamp("osTimeStamp") != 0 && m_pLogger->IsEnabled(2))
        m_pLogger->LogMessage(2, "Could not read current time stamp");
}

void CLM_BaseOTG_Data::countRequest() {
    // Wraps instead of overflowing.
    const uint32_t count = static_cast<uint32_t>(m_DBG_AsyncEventCount.getRawValue());
    m_DBG_AsyncEventCount = static_cast<int32_t>(count + 1u);
}

void CLM_BaseOTG_Data::addTargetIDToMsg(CMessage* message) const {
    if (message != nullptr) message->addInt("TargetId", m_TargetId);
}
