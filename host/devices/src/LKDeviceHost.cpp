// The host's system object, its device-manager service and the devices that
// a test or a scenario defines.
#include "LKDeviceHost.h"

#include <map>

namespace {

// Machine data of one device as the device manager hands it out. Each defined device owns one,
// stored by value in the host state's map, so a pointer returned by getMadaProvider stays valid
// until that device is redefined or removed, or the host is reset.
class CLKMadaProvider : public IDeviceMadaProvider {
public:
    CLKMadaProvider(const SLKDeviceMachineData& data, IRobotKinematics* kinematics)
        : m_data(data), m_pKinematics(kinematics) {
        // An axis count of zero or below gives n = 0, so every limit vector becomes empty while
        // getAxisCount still reports the raw count (with -2 the fills then write nothing).
        const std::size_t n = data.axisCount > 0 ? static_cast<std::size_t>(data.axisCount) : 0u;
        // The resize pads with 0.0 or cuts. With axisCount 3, velocities {4, 5} become {4, 5, 0}
        // and upper limits {7, 8, 9, 10} become {7, 8, 9}.
        m_data.maxAccelerations.resize(n, 0.0);
        m_data.maxVelocities.resize(n, 0.0);
        m_data.upperLimits.resize(n, 0.0);
        m_data.lowerLimits.resize(n, 0.0);
    }
    int getAxisCount() const override { return m_data.axisCount; }
    void getMaxAxisAccelerations(double* values) const override { fill(m_data.maxAccelerations, values); }
    void getMaxAxisVelocities(double* values) const override { fill(m_data.maxVelocities, values); }
    void getUpperAxisLimits(double* values) const override { fill(m_data.upperLimits, values); }
    void getLowerAxisLimits(double* values) const override { fill(m_data.lowerLimits, values); }
    IRobotKinematics* kinematics() const { return m_pKinematics; }

private:
    // Writes exactly from.size() values, which the constructor fixed at the axis count (or zero),
    // so the caller's buffer needs getAxisCount() doubles. A null buffer is ignored.
    static void fill(const std::vector<double>& from, double* to) {
        if (to == nullptr) return;
        for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
    }
    SLKDeviceMachineData m_data;
    // Not owned: the kinematics given at definition is handed out as it is and never deleted here.
    IRobotKinematics* m_pKinematics;
};

// All host state lives in this one function-local static, shared by the system object, the
// device-manager service and CLKDeviceHost's static methods.
struct SHostState {
    std::map<std::string, CLKMadaProvider> devices;
    CLKDeviceHost::ELookup failing = CLKDeviceHost::LOOKUP_NONE;
    // Reported only by the look-ups that fail with a status (service and manager status); the
    // look-ups that fail by yielding null ignore it.
    LKStatus failStatus = LK_E_NOINTERFACE;
    std::size_t madaQueries = 0;
};

SHostState& state() {
    static SHostState s;
    return s;
}

class CLKDeviceManagerService : public ILKUnknown, public IDeviceManager {
public:
    CLKDeviceManagerService() { AddRef(); }  // the host's own reference: never destroyed
    LKStatus queryInterface(uint32_t interfaceId, void** result) override {
        // A null out pointer is refused before any write. Otherwise *result is cleared first, so
        // every refusal leaves null behind.
        if (result == nullptr) return LK_E_NOINTERFACE;
        *result = nullptr;
        if (interfaceId != LK_IID_IDEVICEMANAGER) return LK_E_NOINTERFACE;
        // Checked only after the id matches, so a wrong id gives LK_E_NOINTERFACE whatever failure
        // is configured.
        if (state().failing == CLKDeviceHost::LOOKUP_MANAGER_STATUS) return state().failStatus;
        // Status OK with a null result: callers must test the pointer, not just the status.
        if (state().failing == CLKDeviceHost::LOOKUP_MANAGER_NULL) return LK_S_OK;
        *result = static_cast<IDeviceManager*>(this);
        return LK_S_OK;
    }
    const IDeviceMadaProvider* getMadaProvider(const std::string& deviceName) override {
        // Counted before the search, so queries for unknown devices count too.
        ++state().madaQueries;
        auto it = state().devices.find(deviceName);
        return it == state().devices.end() ? nullptr : &it->second;
    }
    IRobotKinematics* getKinematics(const std::string& deviceName) override {
        auto it = state().devices.find(deviceName);
        return it == state().devices.end() ? nullptr : it->second.kinematics();
    }
};

class CLKSystem : public ISystem {
public:
    CLKSystem() { AddRef(); }  // the host's own reference: never destroyed
    LKStatus queryInterface(uint32_t interfaceId, void** result) override {
        if (result == nullptr) return LK_E_NOINTERFACE;
        *result = nullptr;
        if (interfaceId != LK_IID_ISYSTEM) return LK_E_NOINTERFACE;
        // Unlike the service failure, this one reports OK and leaves the result null.
        if (state().failing == CLKDeviceHost::LOOKUP_ISYSTEM) return LK_S_OK;
        *result = static_cast<ISystem*>(this);
        return LK_S_OK;
    }
    LKStatus getService(uint32_t serviceId, ILKUnknown** service) override {
        if (service == nullptr) return LK_E_NOSERVICE;
        *service = nullptr;
        if (serviceId != LK_SERVICE_ID_DEVICEMANAGER) return LK_E_NOSERVICE;
        if (state().failing == CLKDeviceHost::LOOKUP_SERVICE) return state().failStatus;
        *service = &m_deviceManager;
        return LK_S_OK;
    }

private:
    CLKDeviceManagerService m_deviceManager;
};

CLKSystem& systemObject() {
    static CLKSystem s;
    return s;
}

}  // namespace

ILKUnknown* GetSystem() {
    // Only the root failure acts here. The other failures act inside the queries, so for them
    // GetSystem still returns the object.
    if (state().failing == CLKDeviceHost::LOOKUP_ROOT) return nullptr;
    return &systemObject();
}

void CLKDeviceHost::defineDevice(const std::string& name, const SLKDeviceMachineData& machineData) {
    defineDevice(name, machineData, nullptr);
}

void CLKDeviceHost::defineDevice(const std::string& name, const SLKDeviceMachineData& machineData,
                                 IRobotKinematics* kinematics) {
    // Erase first because emplace does not replace an existing key. Without it a redefinition
    // would keep the old data.
    state().devices.erase(name);
    state().devices.emplace(name, CLKMadaProvider(machineData, kinematics));
}

bool CLKDeviceHost::removeDevice(const std::string& name) { return state().devices.erase(name) > 0; }

bool CLKDeviceHost::hasDevice(const std::string& name) { return state().devices.count(name) > 0; }

std::size_t CLKDeviceHost::deviceCount() { return state().devices.size(); }

// The status is overwritten for every kind, including LOOKUP_NONE and the null-yielding ones,
// where it has no effect.
void CLKDeviceHost::failLookup(ELookup which, LKStatus status) {
    state().failing = which;
    state().failStatus = status;
}

CLKDeviceHost::ELookup CLKDeviceHost::failingLookup() { return state().failing; }

std::size_t CLKDeviceHost::madaQueries() { return state().madaQueries; }

// The system and service objects are not touched, so their reference counts carry over between
// resets.
void CLKDeviceHost::reset() {
    state().devices.clear();
    state().failing = LOOKUP_NONE;
    state().failStatus = LK_E_NOINTERFACE;
    state().madaQueries = 0;
}
