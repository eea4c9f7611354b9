#include "module_source.h"

#include <dlfcn.h>
#include <unistd.h>

#include "LKHost.h"
#include "SimHost.h"

namespace otghost {

namespace {

// A path is taken as it is (relative to the scenario); a name is looked for in
// --module-dir, then in the search folders; the first readable file wins.
std::string resolveModule(const SScenario& s, const SRunOptions& o, std::string& searched) {
    if (s.module.find('/') != std::string::npos) return relativeToScenario(s.module, o);
    std::string name = s.module;
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) name += ".so";
    std::vector<std::string> dirs;
    if (!o.moduleDir.empty()) dirs.push_back(o.moduleDir);
    dirs.insert(dirs.end(), o.moduleSearch.begin(), o.moduleSearch.end());
    if (dirs.empty()) dirs.push_back(".");
    for (const std::string& d : dirs) {
        searched += (searched.empty() ? "" : ", ") + d;
        const std::string p = d + "/" + name;
        if (access(p.c_str(), R_OK) == 0) return p;
    }
    return dirs.front() + "/" + name;
}

}  // namespace

ERunResult CModuleSource::createCompound(sim::CSimHost& host, const SScenario& s, const SRunOptions& o,
                                         std::string& origin, std::string& msg) {
    std::string searched;
    origin = resolveModule(s, o, searched);
    if (access(origin.c_str(), R_OK) != 0) {
        msg = "module: no module file '" + origin + "'";
        if (!searched.empty()) msg += " (looked in " + searched + ")";
        return RUN_BAD_SCENARIO;
    }
    // The module stays resident until the program ends: unloading it (and the
    // libraries it pulls in, some with thread-local storage) just before exit
    // gains nothing and upsets the leak checker's scan of the exiting process.
    void* module = dlopen(origin.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* why = dlerror();
        msg = std::string("module: cannot load '") + origin + "': " + (why ? why : "unknown error");
        return RUN_BAD_SCENARIO;
    }
    if (!host.loadModule(origin.c_str())) {
        msg = std::string("module: cannot load '") + origin + "': " + Logging::GetHostLogger(OS_LOGGER).lastText();
        return RUN_BAD_SCENARIO;
    }
    if (CLVTDrvRegistry::find(s.className.c_str()) == nullptr) {
        if (m_models.exports(module, s)) return m_models.createCompound(host, s, msg);
        msg = "class: compound class '" + s.className + "' is not registered by '" + origin +
              "', nor is it a model the module exports";
        return RUN_BAD_SCENARIO;
    }
    if (!host.createCompound(s.className.c_str(), s.instance.c_str())) {
        msg = "class: the descriptor of '" + s.className + "' created no compound";
        return RUN_MODULE_FAILED;
    }
    return RUN_OK;
}

}  // namespace otghost
