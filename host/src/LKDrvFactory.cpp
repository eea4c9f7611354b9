// Descriptor registry of the host.
#include "LKDrvFactory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "Logging.h"

namespace {
struct Registry {
    std::mutex lock;
    std::vector<CLVTDrvFactory*> descriptors;
};
// A function-local static is built on first use, so descriptors constructed during static
// initialisation in any translation unit can register regardless of initialisation order.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

CLVTDrvFactory::CLVTDrvFactory(const std::string& className, const std::string& familyName)
    : m_className(className), m_familyName(familyName) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Each descriptor adds itself on construction and removes itself on destruction, so a
    // destroyed descriptor can no longer be found.
    r.descriptors.push_back(this);
}

CLVTDrvFactory::~CLVTDrvFactory() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Erase-remove drops every occurrence of this pointer.
    r.descriptors.erase(std::remove(r.descriptors.begin(), r.descriptors.end(), this), r.descriptors.end());
}

void CLVTDrvFactory::logCreateError(const std::string& instanceName) const {
    ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
    // Level-2 messages are formatted only when that level is enabled.
    if (log.IsEnabled(2))
        log.LogMessage(2, "%s: Could not create instance '%s' of compound class '%s'", "CreateInstance",
                       instanceName.c_str(), m_className.c_str());
}

void CLVTDrvFactory::logDeleteError() const {
    ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
    if (log.IsEnabled(2))
        log.LogMessage(2, "%s: Object is not an instance of compound class '%s'", "DeleteInstance",
                       m_className.c_str());
}

// Returns the first registered descriptor with an equal class name, so of two descriptors with the
// same name the earlier one wins; a null name gives null.
CLVTDrvFactory* CLVTDrvRegistry::find(const char* className) {
    if (!className) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (CLVTDrvFactory* d : r.descriptors)
        if (std::strcmp(d->getClassName(), className) == 0) return d;
    return nullptr;
}

std::size_t CLVTDrvRegistry::size() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.descriptors.size();
}
