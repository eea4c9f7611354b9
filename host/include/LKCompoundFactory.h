#pragma once
// Process-mode compound registration: a program that hosts one compound class
// publishes its descriptor (a CLKCompoundFactory) in the static pointer
// CLKCompoundFactory::pLKCFactory, which the program itself defines. The
// host's main finds the class there and creates and deletes compounds
// through it. Header code only: nothing of it lives in the host library.
#include <string>

#include "LKCompound.h"

class CLKCompoundFactory {
public:
    explicit CLKCompoundFactory(const std::string& className) : m_className(className) {}
    virtual ~CLKCompoundFactory() {}

    // The compound keeps the name's text (c_str()): the caller keeps the
    // string alive and unchanged for the compound's lifetime.
    virtual ILKCompound* CreateInstance(const std::string& instanceName) = 0;
    virtual int DeleteInstance(ILKCompound* compound) = 0;

    const std::string& getClassName() const { return m_className; }

    // The program's descriptor; null until its registration has run.
    static CLKCompoundFactory* pLKCFactory;

    CLKCompoundFactory(const CLKCompoundFactory&) = delete;
    CLKCompoundFactory& operator=(const CLKCompoundFactory&) = delete;

protected:
    std::string m_className;
};
