#pragma once
// Models in otg-host: a module that registers no compound class under the
// scenario's class may export a generated model of that name (its entry
// point makeModelDescriptor_<class>). The host then runs the model as a
// compound (host/modelhost's CLKModelCompound) and wires it to the simulated
// robot like a trajectory module: its command output is the host's commanded
// joints, fed back as its current-command and measured inputs.
#include <memory>
#include <string>

#include "LKModelCompound.h"
#include "scenario_runner.h"

namespace otghost {

class CModelSource {
public:
    // Whether the loaded module (a dlopen handle) exports the scenario's
    // class as a model.
    bool exports(void* module, const SScenario& scenario);
    // Creates the model compound (after exports); the factory stays here,
    // alive as long as this source.
    ERunResult createCompound(sim::CSimHost& host, const SScenario& scenario, std::string& message);

private:
    SLKModelEntryPoints m_entries;
    std::unique_ptr<CLKModelCompoundFactory> m_factory;
};

}  // namespace otghost
