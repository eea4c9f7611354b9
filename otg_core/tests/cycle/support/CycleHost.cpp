/*
 * Wraps a simulated host around the test OTG compound so tests can drive it through its phases.
 * The constructor seeds the init parameters before anything exists. initialiseOnly installs the
 * worker factory, then creates and initialises the compound. start also runs start-up and drops
 * its events. The destructor removes the factory again. Requests are built into one reused request
 * message and sent, and every reply lands in the one reused reply. The static readers pull strings
 * out of messages.
 */
#include "CycleHost.h"

#include <cstring>
#include <vector>

namespace {
// The factory handed to CTestOTG, so the compound created in initialiseOnly gets the real-time
// worker, returned through its base interface.
ILKModuleWorker* makeWorker() { return new CLM_BaseOTG_RTWorker; }
}  // namespace

CycleHost::CycleHost(int dofs) : m_dofs(dofs) {
    // One entry per DOF. For example, dofs 3 gives three velocity limits of 1.0 and three
    // acceleration limits of 2.0.
    std::vector<double> vel(static_cast<std::size_t>(dofs), 1.0), acc(static_cast<std::size_t>(dofs), 2.0);
    CMessage& p = m_sim.initParams();
    p.addInt("testDOFs", dofs);
    p.addDoubleArray("testMaxVel", vel.data(), dofs);
    p.addDoubleArray("testMaxAcc", acc.data(), dofs);
}

// Clears the factory so a later host does not inherit this one's.
CycleHost::~CycleHost() { CTestOTG::setWorkerFactory(nullptr); }

bool CycleHost::initialiseOnly(int debugFlags) {
    // Must be installed before createCompound, because that is when the worker is made.
    CTestOTG::setWorkerFactory(&makeWorker);
    if (!m_sim.createCompound(TEST_OTG_CLASSNAME, "cycleTest")) return false;
    m_sim.setDebugFlags(debugFlags);
    if (!m_sim.initialise()) return false;
    // As the modules do at the end of their initialisation: selection and
    // position limits into the library records.
    data().setTrajConstraintInputs();
    return true;
}

bool CycleHost::start(int debugFlags) {
    if (!initialiseOnly(debugFlags)) return false;
    const bool ok = m_sim.startUp();
    // Start-up events are dropped so that a test counts only the events of its own cycles; the
    // start-up result is still returned.
    m_sim.clearEvents();
    return ok;
}

void CycleHost::target(std::initializer_list<double> q, std::initializer_list<double> v) {
    m_request.clear();
    m_request.addString("SetParameter");
    std::vector<double> values(q);
    m_request.addDoubleArray("axisQCmd", values.data(), static_cast<int>(values.size()));
    // Velocities are optional; without them the request carries positions only.
    if (v.size() > 0) {
        std::vector<double> speeds(v);
        m_request.addDoubleArray("axisVelTgt", speeds.data(), static_cast<int>(speeds.size()));
    }
    send(m_request);
}

int CycleHost::runUntilState(int state, int maxCycles) {
    // k starts at 1 so the return value is the number of cycles run. For example, a state reached
    // in the third cycle returns 3.
    for (int k = 1; k <= maxCycles; ++k) {
        m_sim.activeCycle();
        if (otgState() == state) return k;
    }
    return -1;
}

std::string CycleHost::text(CMessage* message, const char* key) {
    if (message == nullptr) return "";
    std::string s;
    CMessage::CMessageParamHeader p = message->findParam(key);
    // A missing key and a value that cannot be read as a string both give "".
    if (!p.isValid() || p.readString(s) != 0) return "";
    return s;
}

std::string CycleHost::eventName(CMessage* event) {
    char name[64];
    if (event == nullptr || event->readRequestName(name, sizeof name) != CMessage::FMT_OK) return "";
    return name;
}

bool CycleHost::replyHas(CMessage& reply, const char* value) {
    // Walks the parameters (layout of the host message) for an unnamed string.
    const unsigned char* b = reply.getBuffer();
    // The parameters begin right after the message header.
    uint32_t off = CMessage::kHeaderSize;
    const uint32_t end = reply.getEndOffset();
    // Stops once a whole parameter header no longer fits before the end offset.
    while (off + CMessage::kParamHeaderSize <= end) {
        uint16_t flags;
        uint32_t size;
        std::memcpy(&flags, b + off, 2);
        std::memcpy(&size, b + off + 4, 4);
        const bool named = (flags & CMessage::kNamedFlag) != 0;
        // A named parameter has a fixed-size name field between its header and its value.
        const uint32_t at = off + CMessage::kParamHeaderSize + (named ? CMessage::kNameSize : 0);
        // A match needs an unnamed string parameter whose size counts the terminator (for "abc",
        // size 4) and whose bytes are identical.
        if (!named && (flags & 0xFF) == CMessage::PT_STRING && size == std::strlen(value) + 1 &&
            std::memcmp(b + at, value, size) == 0)
            return true;
        // The next parameter follows directly after this value.
        off = at + size;
    }
    return false;
}
