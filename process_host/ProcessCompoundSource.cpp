/*
 * Creates the scenario's compound through the single descriptor the program registered before
 * main, after checking that the scenario names that descriptor's class.
 */
#include "ProcessCompoundSource.h"

#include "LKCompoundFactory.h"
#include "SimHost.h"

otghost::ERunResult CProcessCompoundSource::createCompound(sim::CSimHost& host, const otghost::SScenario& s,
                                                           const otghost::SRunOptions&, std::string& origin,
                                                           std::string& msg) {
    // origin names the program even when creation fails below.
    origin = m_program;
    CLKCompoundFactory* factory = CLKCompoundFactory::pLKCFactory;
    if (factory == nullptr) {
        msg = "class: this program has registered no compound class";
        return otghost::RUN_MODULE_FAILED;
    }
    // A class mismatch counts as a bad scenario, not a module failure, and is refused before any
    // compound exists.
    if (s.className != factory->getClassName()) {
        msg = "class: this program runs compound class '" + factory->getClassName() + "', not '" + s.className + "'";
        return otghost::RUN_BAD_SCENARIO;
    }
    if (!host.createCompound(*factory, s.instance.c_str())) {
        msg = "class: the descriptor of '" + s.className + "' created no compound";
        return otghost::RUN_MODULE_FAILED;
    }
    return otghost::RUN_OK;
}
