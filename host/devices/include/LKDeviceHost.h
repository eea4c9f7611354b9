#pragma once
// Host side of the devices: which devices exist (defined by a test or a
// scenario) and which look-up on the way to their machine data fails.
#include <cstddef>
#include <string>
#include <vector>

#include "IDeviceManager.h"
#include "ISystem.h"

// Machine data of a defined device. The limit vectors are padded with 0.0
// (or cut) to the axis count when the device is defined; a count below 1 is
// kept as it is (the module must refuse it).
struct SLKDeviceMachineData {
    int axisCount = 0;
    std::vector<double> maxAccelerations;
    std::vector<double> maxVelocities;
    std::vector<double> upperLimits;
    std::vector<double> lowerLimits;
};

class CLKDeviceHost {
public:
    // The look-ups on the way from GetSystem to a device's machine data.
    enum ELookup {
        LOOKUP_NONE = 0,
        LOOKUP_ROOT,               // GetSystem yields null
        LOOKUP_ISYSTEM,            // the root's ISystem query yields null (status OK)
        LOOKUP_SERVICE,            // the device-manager service query fails (status)
        LOOKUP_MANAGER_STATUS,     // the IDeviceManager query fails (status)
        LOOKUP_MANAGER_NULL        // the IDeviceManager query yields null (status OK)
    };

    // Defines (or replaces) a device.
    static void defineDevice(const std::string& name, const SLKDeviceMachineData& machineData);
    static void defineDevice(const std::string& name, const SLKDeviceMachineData& machineData,
                             IRobotKinematics* kinematics);
    static bool removeDevice(const std::string& name);
    static bool hasDevice(const std::string& name);
    static std::size_t deviceCount();

    // Makes one look-up fail from now on; a status look-up reports the given
    // status (it should have one of the two top bits set). LOOKUP_NONE: none fails.
    static void failLookup(ELookup which, LKStatus status = LK_E_NOINTERFACE);
    static ELookup failingLookup();

    // Number of machine-data queries the device manager has answered.
    static std::size_t madaQueries();

    // No devices, no failing look-up, counters zero.
    static void reset();
};
