#pragma once
// Reference counting of host objects (CRefCount) and the two smart pointers
// that hold them: TPointer<T> calls AddRef/Release on T directly, TIPointer<T>
// through T's virtual CRefCount base.
#include <cstdint>

#include "OsServices.h"

class CRefCount {
public:
    CRefCount() : m_refCount(0) {}
    virtual int GetRefCount() const { return m_refCount; }
    virtual ~CRefCount() {}

    // 0 after taking the reference; 1 (and a log line) on a deleted object.
    virtual int AddRef() {
        if (m_refCount < 0) {
            os_logmsg(2, "Trying to add reference to deleted object.");
            return 1;
        }
        ++m_refCount;
        return 0;
    }

    // 1 when this call destroyed the object, 0 otherwise; on a deleted object
    // a log line and the pattern 0x80000001.
    virtual int Release() {
        if (m_refCount < 0) {
            os_logmsg(2, "Trying to release deleted object");
            return static_cast<int>(INT32_MIN + 1);
        }
        if (m_refCount-- == 1) {
            m_refCount = -1;
            delete this;
            return 1;
        }
        return 0;
    }

    CRefCount(const CRefCount&) = delete;
    CRefCount& operator=(const CRefCount&) = delete;

protected:
    int32_t m_refCount;  // -1 marks a deleted object
};

// Holds one reference to a T that has AddRef/Release of its own.
template <class T>
class TPointer {
public:
    TPointer() : m_p(nullptr) {}
    TPointer(T* p) : m_p(nullptr) { assign(p); }
    TPointer(const TPointer& other) : m_p(nullptr) { assign(other.m_p); }
    ~TPointer() {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    TPointer& operator=(T* p) {
        assign(p);
        return *this;
    }
    TPointer& operator=(const TPointer& other) {
        assign(other.m_p);
        return *this;
    }

    T* operator->() const {
        if (!m_p) os_logmsg(2, "TPointer access to null pointer. Pagefault incomming...");
        return m_p;
    }
    T& operator*() const {
        if (!m_p) os_logmsg(2, "TPointer access to null pointer. Pagefault incomming...");
        return *m_p;
    }
    operator T*() const { return m_p; }
    T* get() const { return m_p; }

private:
    void assign(T* p) {
        // Re-assigning the held object keeps it: releasing first could
        // destroy it before the new reference is taken.
        if (p == m_p) return;
        if (m_p) m_p->Release();
        m_p = p;
        if (m_p && m_p->AddRef() != 0) {
            m_p = nullptr;
            os_logmsg(2, "TPointer: Trying to reference to already deleted object.");
        }
    }
    T* m_p;
};

// Holds one reference to a T that derives (virtually) from CRefCount.
template <class T>
class TIPointer {
public:
    TIPointer() : m_p(nullptr) {}
    TIPointer(T* p) : m_p(nullptr) { assign(p); }
    TIPointer(const TIPointer& other) : m_p(nullptr) { assign(other.m_p); }
    ~TIPointer() {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            counted(p)->Release();
        }
    }
    TIPointer& operator=(T* p) {
        assign(p);
        return *this;
    }
    TIPointer& operator=(const TIPointer& other) {
        assign(other.m_p);
        return *this;
    }

    T* operator->() const {
        if (!m_p) os_logmsg(2, "TPointer access to null pointer. Pagefault incomming...");
        return m_p;
    }
    T& operator*() const {
        if (!m_p) os_logmsg(2, "TPointer access to null pointer. Pagefault incomming...");
        return *m_p;
    }
    operator T*() const { return m_p; }
    T* get() const { return m_p; }

private:
    static CRefCount* counted(T* p) { return static_cast<CRefCount*>(p); }
    void assign(T* p) {
        if (p == m_p) return;  // see TPointer::assign
        if (m_p) counted(m_p)->Release();
        m_p = p;
        if (m_p && counted(m_p)->AddRef() != 0) {
            m_p = nullptr;
            os_logmsg(2, "TIPointer: Trying to reference to already deleted object");
        }
    }
    T* m_p;
};
