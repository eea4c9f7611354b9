#pragma once
// A simulated host running the test module with the real-time worker
// CLM_BaseOTG_RTWorker: init parameters, start-up to the active phase,
// "SetParameter" targets, event and reply readers.
#include <initializer_list>
#include <string>

#include "LMBaseOTGWorker.h"
#include "SimHost.h"
#include "TestOTGModule.h"

class CycleHost {
public:
    // dofs DOFs, velocity limits 1.0 and acceleration limits 2.0 unless the
    // test adds its own keys to params() before start().
    explicit CycleHost(int dofs = 3);
    ~CycleHost();

    CMessage& params() { return m_sim.initParams(); }
    // Creates the compound with the worker, initialises it with the host
    // debug-flags word and drives it to the active phase.
    bool start(int debugFlags = 0);
    // Creates and initialises only (no phases).
    bool initialiseOnly(int debugFlags = 0);

    sim::CSimHost& sim() { return m_sim; }
    CTestOTG_Data& data() { return *m_sim.dataAs<CTestOTG_Data>(); }
    CLM_BaseOTG_RTWorker& worker() { return *static_cast<CLM_BaseOTG_RTWorker*>(m_sim.worker()); }
    int dofs() const { return m_dofs; }

    // "SetParameter" with the target positions (and velocities when given).
    void target(std::initializer_list<double> q, std::initializer_list<double> v = {});
    // Sends a prepared request; the reply is kept in reply().
    void send(CMessage& request) { m_sim.request(request, m_reply); }
    CMessage& reply() { return m_reply; }

    // Active cycles until "otgState" holds state; the number of cycles run,
    // or -1 after maxCycles.
    int runUntilState(int state, int maxCycles);

    int otgState() { return data().m_otgState.getRawValue(); }

    // String parameter of a message ("" when absent).
    static std::string text(CMessage* message, const char* key);
    // Request name of an event.
    static std::string eventName(CMessage* event);
    // Unnamed strings of a reply, concatenated.
    static bool replyHas(CMessage& reply, const char* value);

private:
    int m_dofs;
    sim::CSimHost m_sim;
    CMessage m_request;
    CMessage m_reply;
};
