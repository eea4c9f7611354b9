#pragma once
// The host's system object and its services. GetSystem gives the root object;
// its interface query gives the ISystem, whose service query gives a service
// object, whose interface query gives the service's interface (for example
// the IDeviceManager). Objects are reference-counted; a query hands out a
// pointer without taking a reference (callers that keep it take their own,
// e.g. through TIPointer).
#include <cstdint>

#include "LKStatus.h"
#include "RefCount.h"

// Interface and service ids of the host.
constexpr uint32_t LK_IID_ISYSTEM = 0x1000000u;
constexpr uint32_t LK_IID_IDEVICEMANAGER = 0x18001000u;
constexpr uint32_t LK_SERVICE_ID_DEVICEMANAGER = 8u;

// Any host object that can be asked for interfaces.
class ILKUnknown : public virtual CRefCount {
public:
    ~ILKUnknown() override {}
    // Writes the interface (or null) to *result; a failure status when the
    // object does not offer it.
    virtual LKStatus queryInterface(uint32_t interfaceId, void** result) = 0;
};

class ISystem : public ILKUnknown {
public:
    ~ISystem() override {}
    // Writes the service object (or null) to *service.
    virtual LKStatus getService(uint32_t serviceId, ILKUnknown** service) = 0;
};

// The root system object of the host, or null when the host has none.
ILKUnknown* GetSystem();
