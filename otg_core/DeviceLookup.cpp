/*
 * Walks from the host's root object through its ISystem interface and the device-manager service
 * to that service's IDeviceManager interface. At the first step that yields nothing it logs at
 * level 2 and returns null.
 */
#include "DeviceLookup.h"

#include "ISystem.h"
#include "OsServices.h"

IDeviceManager* findDeviceManager() {
    ILKUnknown* root = GetSystem();
    void* found = nullptr;
    if (root != nullptr) root->queryInterface(LK_IID_ISYSTEM, &found);
    TIPointer<ISystem> system(static_cast<ISystem*>(found));
    // found stays null when there is no root, so this one test covers both a missing root and a
    // missing ISystem.
    if (root == nullptr || system.get() == nullptr) {
        os_logmsg(2, "Invalid pointer to ISystem");
        return nullptr;
    }
    ILKUnknown* service = nullptr;
    LKStatus status = system->getService(LK_SERVICE_ID_DEVICEMANAGER, &service);
    // A service that is not there cannot be asked for its interface, whatever
    // the status says.
    if (LKFailed(status) || service == nullptr) {
        os_logmsg(2, "Could not get sevice with ID: DeviceManagerServiceID");
        return nullptr;
    }
    void* manager = nullptr;
    status = service->queryInterface(LK_IID_IDEVICEMANAGER, &manager);
    if (LKFailed(status) || manager == nullptr) {
        os_logmsg(2, "Could not get interface IDeviceManager");
        return nullptr;
    }
    return static_cast<IDeviceManager*>(manager);
}
