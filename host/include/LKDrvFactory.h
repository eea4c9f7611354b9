#pragma once
// Kernel-mode compound registration: CLVTDrvFactory makes a descriptor known
// to the host's registry for as long as it lives (a module's global
// LACO_COMPOUNDCLASSNAME is built when the module is loaded and destroyed when
// it is unloaded); CLVTDrvDesc<T> creates and deletes compounds of class T and
// counts them. The registry lives in the host library, so a module loaded at
// run time and the host see the same one.
#include <cstddef>
#include <new>
#include <string>

#include "LKCompound.h"

class CLVTDrvFactory {
public:
    // Registers the descriptor under its compound class name.
    CLVTDrvFactory(const std::string& className, const std::string& familyName);
    // Deregisters it.
    virtual ~CLVTDrvFactory();

    // The instance name's text must outlive the compound (it keeps the pointer).
    virtual ILKCompound* CreateInstance(const std::string& instanceName) = 0;
    // The number of instances left.
    virtual int DeleteInstance(ILKCompound* compound) = 0;

    const char* getClassName() const { return m_className.c_str(); }
    const char* getFamilyName() const { return m_familyName.c_str(); }

    // Failure reports of the descriptors (level 2 on "Larkspan.LVT").
    void logCreateError(const std::string& instanceName) const;
    void logDeleteError() const;

    CLVTDrvFactory(const CLVTDrvFactory&) = delete;
    CLVTDrvFactory& operator=(const CLVTDrvFactory&) = delete;

private:
    std::string m_className;
    std::string m_familyName;
};

// The host's registry of live descriptors.
class CLVTDrvRegistry {
public:
    // The descriptor registered first under that class name, or null.
    static CLVTDrvFactory* find(const char* className);
    static std::size_t size();
};

template <class T>
class CLVTDrvDesc : public CLVTDrvFactory {
public:
    CLVTDrvDesc(const std::string& className, const std::string& familyName)
        : CLVTDrvFactory(className, familyName), m_instanceCount(0) {}
    ~CLVTDrvDesc() override {}

    ILKCompound* CreateInstance(const std::string& instanceName) override {
        T* compound = new (std::nothrow) T(instanceName.c_str());
        if (compound != nullptr)
            ++m_instanceCount;
        else
            logCreateError(instanceName);
        return compound;
    }

    int DeleteInstance(ILKCompound* compound) override {
        T* own = compound ? dynamic_cast<T*>(compound) : nullptr;
        if (own != nullptr) {
            --m_instanceCount;
            delete own;
        } else {
            logDeleteError();
        }
        return m_instanceCount;
    }

    int getInstanceCount() const { return m_instanceCount; }

private:
    int m_instanceCount;
};
