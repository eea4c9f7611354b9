#pragma once
// Runs a parsed scenario in the simulated host: has its compound source
// create the instance, sends the init parameters, connects channels, checks
// every channel the scenario names, then drives tuning, pre-active, active
// (with the timeline) and maintaining cycles. Writes one CSV row per cycle
// and the events, replies and error messages as JSON lines.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"

namespace sim {
class CSimHost;
}

namespace otghost {

struct SRunOptions {
    std::string program = "otg-host";  // names the program in its warnings
    std::string csvPath;
    std::string eventsPath;
    std::string moduleDir;    // where a module given by name is looked for first
    std::vector<std::string> moduleSearch;  // then these folders, in order
    std::string scenarioDir;  // base of a relative module or configuration path
    // A signal handler writes the signal's number here: the run stops at the
    // next cycle boundary with whole outputs (RUN_INTERRUPTED).
    const volatile std::sig_atomic_t* interrupt = nullptr;
};

struct SRunSummary {
    std::string modulePath;
    int axes = 0;
    int tuningCycles = 0;
    int preActiveCycles = 0;
    int activeCycles = 0;
    int maintainingCycles = 0;
    int requests = 0;
    int requestsRefused = 0;
    int goalEvents = 0;
    std::vector<int> goalTargetIds;
    std::vector<long long> goalCycles;
    int errorEvents = 0;
    int otherEvents = 0;
    int errorMessages = 0;
    // The run's first error message: why a module stopped or refused a
    // target, at the step of the CSV (0 before the active phase).
    std::string firstError;
    int firstErrorStep = 0;
    int failedPhaseCalls = 0;
    int finalOtgState = 0;
    bool ipoStopped = false;
    std::vector<double> finalJoints;
    std::string csvPath;
    std::string eventsPath;
    int interruptedBy = 0;  // the signal that stopped the run, or 0
};

enum ERunResult {
    RUN_OK = 0,
    RUN_IO_ERROR = 1,
    RUN_BAD_SCENARIO = 2,   // nothing has run
    RUN_MODULE_FAILED = 3,  // the module refused its set-up or its tuning
    RUN_INTERRUPTED = 4     // a signal stopped the run; the outputs are whole
};

// A configuration or module path of the scenario, relative to the scenario's folder.
std::string relativeToScenario(const std::string& file, const SRunOptions& options);

// Where the compound comes from: otg-host loads the scenario's module
// (CModuleSource), a process build creates its own class through the
// descriptor it publishes.
class ICompoundSource {
public:
    virtual ~ICompoundSource() {}
    // Creates the scenario's compound instance in host. RUN_OK; or
    // RUN_BAD_SCENARIO (nothing created; message names the field) or
    // RUN_MODULE_FAILED (the descriptor created no compound). origin names
    // where the class came from (the summary's module line).
    virtual ERunResult createCompound(sim::CSimHost& host, const SScenario& scenario, const SRunOptions& options,
                                      std::string& origin, std::string& message) = 0;
};

// Runs the scenario; message holds the reason when the result is not RUN_OK.
ERunResult runScenario(const SScenario& scenario, const SRunOptions& options, ICompoundSource& source,
                       SRunSummary& summary, std::string& message);

// The summary as the program prints it.
std::string formatSummary(const SScenario& scenario, const SRunSummary& summary, const char* program = "otg-host");

}  // namespace otghost
