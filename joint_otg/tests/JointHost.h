// Test helper: a joint module instance in the simulated host.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "LKDeviceHost.h"
#include "LMJointOTG.h"
#include "LMJointOTGData.h"
#include "SimHost.h"

namespace jointtest {

struct JointHost {
    explicit JointHost(const char* name = "joint1") : instance(name) {
        // The module registered itself when the program was loaded.
        descriptor = &LACO_COMPOUNDCLASSNAME;
        Logging::GetHostLogger(name).setLevel(7);
        Logging::GetHostLogger(name).clear();
        Logging::GetHostLogger(OS_LOGGER).clear();
    }

    CMessage& params() { return host.initParams(); }
    // Creates the instance and runs the set-up; false when the set-up fails.
    bool init() {
        if (!host.createCompound(LAMO_JOINTOTG_CLASSNAME, instance.c_str())) return false;
        return host.initialise();
    }
    CLM_JointOTG_Data* data() { return host.dataAs<CLM_JointOTG_Data>(); }
    CLogger& log() { return Logging::GetHostLogger(instance.c_str()); }
    static CLogger& osLog() { return Logging::GetHostLogger(OS_LOGGER); }

    CLVTDrvFactory* descriptor;
    std::string instance;
    sim::CSimHost host;
};

inline std::vector<double> vec(const double* p, int n) { return std::vector<double>(p, p + n); }

}  // namespace jointtest
