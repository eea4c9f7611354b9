#pragma once
// Data-flow channel objects: the base CLKPrimitiveDatatype and the scalar
// channels Double, Integer and Bool. A channel reads and writes through its
// storage pointer: its own local value ("local"), another object's storage
// ("external", after a data-flow connection) or nothing ("none"). Without
// storage a Double reads NaN (and logs), an Integer the smallest int32, a
// Bool false; writes without storage or under write protection are skipped.
#include <cstdint>
#include <string>

class CLKPrimitiveDatatype {
public:
    // getRefType results.
    enum ERefType { REF_NONE = 0, REF_LOCAL = 1, REF_EXTERNAL = 2 };
    // Type tags.
    enum EType { TYPE_NONE = 0, TYPE_BOOL = 1, TYPE_INTEGER = 2, TYPE_DOUBLE = 3 };

    CLKPrimitiveDatatype() : m_pRef(nullptr), m_typeTag(TYPE_NONE), m_writeProtected(false), m_hostData(0) {}
    virtual ~CLKPrimitiveDatatype() {}

    virtual CLKPrimitiveDatatype* clone() const = 0;
    // Copies the value(s) of another channel of the same type into this one
    // (a write: skipped without storage or under write protection).
    virtual void copyData(const CLKPrimitiveDatatype* other) = 0;
    virtual int getRefType() const = 0;
    // Size of the bound data in bytes.
    virtual int getSize() const = 0;
    virtual int getElementType() const { return -1; }
    // Writes the four dimension sizes (unused ones 1).
    virtual void getDimension(int* dims) const = 0;
    virtual void setRef(void* storage) = 0;
    virtual void setRefInvalid() { m_pRef = nullptr; }
    virtual void setRefLocal() = 0;
    virtual void* getRef() const { return m_pRef; }
    virtual void enableWriteProtection() { m_writeProtected = true; }
    virtual void disableWriteProtection() { m_writeProtected = false; }
    virtual std::string ToString() const = 0;
    virtual void removeElement(const CLKPrimitiveDatatype* /*element*/) {}

    int getTypeTag() const { return m_typeTag; }
    bool isWriteProtected() const { return m_writeProtected; }
    bool hasStorage() const { return m_pRef != nullptr; }
    bool isWritable() const { return m_pRef != nullptr && !m_writeProtected; }

    CLKPrimitiveDatatype(const CLKPrimitiveDatatype&) = delete;
    CLKPrimitiveDatatype& operator=(const CLKPrimitiveDatatype&) = delete;

protected:
    void* m_pRef;           // bound storage; null = none
    int32_t m_typeTag;
    bool m_writeProtected;
    int32_t m_hostData;     // host bookkeeping, unused by the modules
};

// Common code of the scalar channels: local storage of type V.
template <class V>
class TLKScalar : public CLKPrimitiveDatatype {
public:
    typedef V value_type;

    int getRefType() const override {
        if (m_pRef == nullptr) return REF_NONE;
        return m_pRef == &m_local ? REF_LOCAL : REF_EXTERNAL;
    }
    int getSize() const override { return static_cast<int>(sizeof(V)); }
    int getElementType() const override { return m_typeTag; }
    void getDimension(int* dims) const override {
        if (dims) dims[0] = dims[1] = dims[2] = dims[3] = 1;
    }
    void setRef(void* storage) override { m_pRef = storage; }
    void setRefLocal() override { m_pRef = &m_local; }

    // Writes v when the channel has storage and is not write-protected.
    void setRawValue(V v) {
        if (isWritable()) *static_cast<V*>(m_pRef) = v;
    }

protected:
    TLKScalar(int tag, V initial) : m_local(initial) {
        m_typeTag = tag;
        m_pRef = &m_local;
    }
    // A copy keeps the source's binding: its own local copy of a local value,
    // the same storage when the source is connected, none when it has none.
    TLKScalar(const TLKScalar& other) : CLKPrimitiveDatatype(), m_local(other.m_local) {
        m_typeTag = other.m_typeTag;
        m_writeProtected = other.m_writeProtected;
        if (other.m_pRef == &other.m_local) {
            m_pRef = &m_local;
        } else {
            m_pRef = other.m_pRef;
        }
    }
    V readOr(V invalid) const { return m_pRef ? *static_cast<const V*>(m_pRef) : invalid; }
    void copyFrom(const CLKPrimitiveDatatype* other) {
        const TLKScalar* o = dynamic_cast<const TLKScalar*>(other);
        if (o && o->m_pRef && o->m_typeTag == m_typeTag) setRawValue(*static_cast<const V*>(o->m_pRef));
    }

    V m_local;
};

class Double : public TLKScalar<double> {
public:
    Double(double initial = 0.0) : TLKScalar<double>(TYPE_DOUBLE, initial) {}
    Double(const Double& other) : TLKScalar<double>(other) {}
    Double& operator=(const Double&) = delete;

    // The bound value; without storage logs "getRawValue: INVALID Reference!"
    // (level 2 on "Larkspan.LVT", when enabled) and yields NaN, all bits set.
    double getRawValue() const;
    operator double() const { return getRawValue(); }
    Double& operator=(double v) {
        setRawValue(v);
        return *this;
    }

    CLKPrimitiveDatatype* clone() const override { return new Double(*this); }
    void copyData(const CLKPrimitiveDatatype* other) override { copyFrom(other); }
    std::string ToString() const override;
};

class Integer : public TLKScalar<int32_t> {
public:
    Integer(int32_t initial = 0) : TLKScalar<int32_t>(TYPE_INTEGER, initial) {}
    Integer(const Integer& other) : TLKScalar<int32_t>(other) {}
    Integer& operator=(const Integer&) = delete;

    // The bound value; without storage the smallest int32, silently.
    int32_t getRawValue() const { return readOr(INT32_MIN); }
    operator int32_t() const { return getRawValue(); }
    Integer& operator=(int32_t v) {
        setRawValue(v);
        return *this;
    }

    CLKPrimitiveDatatype* clone() const override { return new Integer(*this); }
    void copyData(const CLKPrimitiveDatatype* other) override { copyFrom(other); }
    std::string ToString() const override;
};

class Bool : public TLKScalar<bool> {
public:
    Bool(bool initial = false) : TLKScalar<bool>(TYPE_BOOL, initial) {}
    Bool(const Bool& other) : TLKScalar<bool>(other) {}
    Bool& operator=(const Bool&) = delete;

    // The bound value; without storage false, silently.
    bool getRawValue() const { return readOr(false); }
    operator bool() const { return getRawValue(); }
    Bool& operator=(bool v) {
        setRawValue(v);
        return *this;
    }

    CLKPrimitiveDatatype* clone() const override { return new Bool(*this); }
    void copyData(const CLKPrimitiveDatatype* other) override { copyFrom(other); }
    std::string ToString() const override;
};
