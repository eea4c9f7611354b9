#include "model_source.h"

#include "SimHost.h"

namespace otghost {

namespace {

// A joint-target model's ports in the roles of the host's joint arrays
// (measured, commanded in the previous cycle, commanded): its command is
// what the robot is commanded, and feedback "commanded" returns it as the
// model's current command and measured position of the next cycle.
const char* const kJointPorts[3] = {"axisQMsr", "axisQCur", "axisQCmdBessel"};

}  // namespace

bool CModelSource::exports(void* module, const SScenario& s) { return m_entries.bind(module, s.className); }

ERunResult CModelSource::createCompound(sim::CSimHost& host, const SScenario& s, std::string& msg) {
    // The host itself feeds the ports of the joint arrays.
    for (const SConnection& c : s.connections)
        for (const char* port : kJointPorts)
            if (c.channel == port) {
                msg = "connect." + c.channel + ": connected by the host itself (use initialJoints and feedback)";
                return RUN_BAD_SCENARIO;
            }
    for (const SAction& a : s.timeline)
        if (a.kind == SAction::SET && (a.channel == kJointPorts[1] || a.channel == kJointPorts[2])) {
            msg = a.field + ".channel: '" + a.channel + "' is fed by the host (set axisQMsr, with feedback none)";
            return RUN_BAD_SCENARIO;
        }
    m_factory.reset(new CLKModelCompoundFactory(s.className, m_entries));
    if (m_factory->descriptor() == nullptr) {
        msg = "class: makeModelDescriptor_" + s.className + " gave no model descriptor";
        return RUN_MODULE_FAILED;
    }
    host.setJointChannels(kJointPorts[0], kJointPorts[1], kJointPorts[2]);
    if (!host.createCompound(*m_factory, s.instance.c_str())) {
        msg = "class: the model compound of '" + s.className + "' could not be created";
        return RUN_MODULE_FAILED;
    }
    return RUN_OK;
}

}  // namespace otghost
