#pragma once
// The way from the host's system object to its device manager, shared by the
// trajectory modules: GetSystem, the root's ISystem, the device-manager
// service, its IDeviceManager. The joint module asks the manager for a
// device's machine data, the Cartesian module for its robot kinematics.
#include "IDeviceManager.h"

// The device manager, or null after logging (os_logmsg, level 2) the
// look-up that failed:
//   no system object or no ISystem  "Invalid pointer to ISystem"
//   no device-manager service       "Could not get sevice with ID: DeviceManagerServiceID"
//   no IDeviceManager interface     "Could not get interface IDeviceManager"
// The manager is a plain host pointer: never released by the caller.
IDeviceManager* findDeviceManager();
