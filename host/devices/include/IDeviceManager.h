#pragma once
// Devices of the host: the device manager (a service of the system object)
// hands out, per device name, the device's machine data and its robot
// kinematics. Both are plain pointers owned by the host; callers never
// release them.
#include <string>

#include "IRobotKinematics.h"

// Machine data of one device: its axis count and per-axis limits. Each fill
// operation writes one double per axis (getAxisCount() values).
class IDeviceMadaProvider {
public:
    virtual ~IDeviceMadaProvider() {}
    virtual int getAxisCount() const = 0;
    virtual void getMaxAxisAccelerations(double* values) const = 0;
    virtual void getMaxAxisVelocities(double* values) const = 0;
    virtual void getUpperAxisLimits(double* values) const = 0;
    virtual void getLowerAxisLimits(double* values) const = 0;
};

class IDeviceManager {
public:
    virtual ~IDeviceManager() {}
    // The machine data of the named device, or null for an unknown device.
    virtual const IDeviceMadaProvider* getMadaProvider(const std::string& deviceName) = 0;
    // The robot kinematics of the named device, or null.
    virtual IRobotKinematics* getKinematics(const std::string& deviceName) = 0;
};
