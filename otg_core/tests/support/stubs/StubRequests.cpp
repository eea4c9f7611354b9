// Test-only stand-in for the request handling while its source is absent.
#include "LMBaseOTGData.h"

void CLM_BaseOTG_Data::handleAsyncRequest(CMessage& request, CMessage& reply) {
    char name[64];
    if (request.readRequestName(name, sizeof name) == CMessage::FMT_OK && std::string(name) == "SetParameter") {
        handleSetParameterRequest(request, reply);
        return;
    }
    reply.setStatus(0);
    reply.addString("Compound request unsupported");
}

void CLM_BaseOTG_Data::handleSetParameterRequest(CMessage&, CMessage&) {}
