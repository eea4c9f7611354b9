#pragma once
// A scenario for otg-host: which module and compound class to run, the
// instance, cycle time, devices, typed init parameters, connected channels,
// joint feedback, a timeline of actions and how many cycles to run.
// parseScenario checks the whole document before anything runs and names the
// offending field in its error.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LKDeviceHost.h"

namespace otghost {

// Cycle times the host runs, in seconds ("cycleTime" and "SAMPLERATE").
constexpr double kMinCycleTime = 0.0001;
constexpr double kMaxCycleTime = 0.1;

// One typed message parameter (init parameter or request key).
struct SParam {
    enum EType { INT, DOUBLE, BOOL, STRING, DOUBLE_ARRAY };
    std::string name;
    EType type = INT;
    int intValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;
    std::vector<double> arrayValue;
};

struct SDevice {
    std::string name;
    SLKDeviceMachineData machineData;
    std::string kinematics;    // "arm6", "arm7" or empty (no kinematics)
    std::vector<double> tool;  // X, Y, Z, A, B, C (radians) or empty
    std::vector<double> base;  // the same
};

struct SAction {
    enum EKind { SET, REQUEST, OVERRIDE, STOP };
    int cycle = 0;            // applied before this active-phase cycle (from 1)
    EKind kind = SET;
    std::string field;        // "timeline[i]" for messages
    std::string channel;      // SET
    std::vector<double> values;  // SET (one value for a scalar channel)
    bool scalar = false;      // SET: value given as a number
    std::string requestName;  // REQUEST
    std::vector<SParam> params;  // REQUEST
    double value = 0.0;       // OVERRIDE; STOP: 1.0 request, 0.0 release
};

struct SConnection {
    std::string channel;
    std::vector<double> initial;  // empty: zeros
    bool scalar = false;
};

struct SScenario {
    std::string module;        // path or name of the module to load
    std::string className;
    std::string instance;
    std::string configFile;    // XML configuration (relative to the scenario) or empty
    double cycleTime = 0.001;
    int debugFlags = 0;
    std::vector<SDevice> devices;
    CLKDeviceHost::ELookup failLookup = CLKDeviceHost::LOOKUP_NONE;
    std::vector<SParam> initParams;
    std::vector<SConnection> connections;
    bool feedback = true;      // "commanded": axisQCmd feeds axisQCmdT1m and axisQMsr
    std::vector<double> initialJoints;  // empty: zeros
    int preActiveCycles = 1;
    int cycles = 0;            // active cycles
    int maintainingCycles = 0;
    std::vector<SAction> timeline;  // sorted by cycle, stable
};

// Fills scenario from the document; false with "<field>: <problem>" in error.
bool parseScenario(const nlohmann::ordered_json& doc, SScenario& scenario, std::string& error);
// Reads and parses a file; false with the error (a file or JSON syntax
// problem, or the field).
bool loadScenario(const std::string& path, SScenario& scenario, std::string& error);

}  // namespace otghost
