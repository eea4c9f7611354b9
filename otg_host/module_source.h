#pragma once
// The compound source of otg-host: loads the scenario's module (a path, or a
// name looked for in the module directory), whose static construction
// registers its compound class with the host, and creates the instance
// through that class's descriptor; or, for a model the module exports, the
// model's compound (model_source.h).
#include "model_source.h"
#include "scenario_runner.h"

namespace otghost {

class CModuleSource : public ICompoundSource {
public:
    ERunResult createCompound(sim::CSimHost& host, const SScenario& scenario, const SRunOptions& options,
                              std::string& origin, std::string& message) override;

private:
    CModelSource m_models;
};

}  // namespace otghost
