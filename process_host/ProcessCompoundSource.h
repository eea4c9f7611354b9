#pragma once
// The compound source of a process build: the compound class is the one the
// program registered in CLKCompoundFactory::pLKCFactory before main. The
// scenario's "module" is not used; its "class" must name that class.
#include <string>

#include "scenario_runner.h"

class CProcessCompoundSource : public otghost::ICompoundSource {
public:
    // program: the program's path, named as the class's origin in the summary.
    explicit CProcessCompoundSource(const std::string& program) : m_program(program) {}

    otghost::ERunResult createCompound(sim::CSimHost& host, const otghost::SScenario& scenario,
                                       const otghost::SRunOptions& options, std::string& origin,
                                       std::string& message) override;

private:
    std::string m_program;
};
