#pragma once
// Data-flow manager: ILKDFEManager is what a data element registers its
// channels with; CLKDFEManager is the host's table of registered channels,
// through which the host (or a test) connects a channel to external storage,
// binds it to its local storage, unbinds it or write-protects it.
#include <string>
#include <vector>

#include "LKPrimitiveDatatypes.h"

class ILKDFEManager {
public:
    enum EDirection { DFE_INPUT = 0, DFE_OUTPUT = 1 };
    virtual ~ILKDFEManager() {}
    // Registers a channel under a name (direction 1 output, 0 input; the flag
    // is the host's). 0 for a new name, 1 when it replaced a registration,
    // -1 for a null name or channel.
    virtual int registerDFE(const char* name, int direction, CLKPrimitiveDatatype* channel, int flag) = 0;
};

class CLKDFEManager : public ILKDFEManager {
public:
    struct Entry {
        std::string name;
        int direction;
        CLKPrimitiveDatatype* channel;
        int flag;
    };

    int registerDFE(const char* name, int direction, CLKPrimitiveDatatype* channel, int flag) override;

    const Entry* find(const char* name) const;
    CLKPrimitiveDatatype* channel(const char* name) const;
    std::size_t size() const { return m_entries.size(); }
    const Entry& entry(std::size_t i) const { return m_entries[i]; }

    // Host operations on a registered channel; false when the name is unknown.
    bool connect(const char* name, void* storage);  // external storage
    bool bindLocal(const char* name);
    bool unbind(const char* name);
    bool setWriteProtection(const char* name, bool on);

private:
    std::vector<Entry> m_entries;
};
