#pragma once
// LKArray<T>: data-flow array of up to four dimensions whose elements are
// channel objects T (LKArray<Double> is the instance the modules use). The
// array's storage is its own malloc'ed buffer ("local"), another object's
// storage ("external", after a data-flow connection) or none; every element
// is bound to its slot of that storage. Indexing out of range logs and hands
// out a spare element without storage, so such reads are invalid and writes
// are skipped.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LKPrimitiveDatatypes.h"
#include "Logging.h"

template <class T>
class LKArray : public CLKPrimitiveDatatype {
public:
    typedef typename T::value_type value_type;

    LKArray(int n, bool writeProtection = false) : LKArray() { init(writeProtection, 1, n); }
    LKArray(bool writeProtection, int dimCount, int size0, int size1 = 1, int size2 = 1, int size3 = 1)
        : LKArray() {
        init(writeProtection, dimCount, size0, size1, size2, size3);
    }
    ~LKArray() override { release(); }

    // (Re)builds the array: dimensions, elements, local buffer bound, every
    // writable element set to a default T's value, spare element unbound,
    // then the array's own write-protection flag (elements keep theirs).
    void init(bool writeProtection, int dimCount, int size0, int size1 = 1, int size2 = 1, int size3 = 1) {
        release();
        T defaultValue;
        m_typeTag = defaultValue.getTypeTag();
        m_dimCount = dimCount;
        const int sizes[4] = {size0, size1, size2, size3};
        m_elementCount = 1;
        for (int d = 0; d < 4; ++d) {
            int s = d < dimCount ? sizes[d] : 1;
            m_dims[d] = s < 0 ? 0 : s;
            m_elementCount *= m_dims[d];
        }
        m_pElements = new T[m_elementCount];
        m_elementSize = static_cast<int32_t>(sizeof(value_type));
        m_pLocal = static_cast<value_type*>(std::malloc(static_cast<std::size_t>(m_elementCount) * sizeof(value_type) + 1));
        setRefLocal();
        for (int32_t i = 0; i < m_elementCount; ++i)
            if (m_pElements[i].isWritable()) m_pElements[i].setRawValue(defaultValue.getRawValue());
        m_pSpare = new T;
        m_pSpare->setRefInvalid();
        m_writeProtected = writeProtection;
    }

    // 0 without storage, 1 bound to the own local buffer, 2 bound elsewhere.
    int getRefType() const override {
        if (m_pRef == nullptr) return REF_NONE;
        return m_pRef == static_cast<void*>(m_pLocal) ? REF_LOCAL : REF_EXTERNAL;
    }
    void setRefLocal() override { setRef(m_pLocal); }
    // Binds the array and each element i to storage + i; null unbinds all.
    void setRef(void* storage) override {
        m_pRef = storage;
        for (int32_t i = 0; i < m_elementCount; ++i) {
            if (storage)
                m_pElements[i].setRef(static_cast<char*>(storage) + static_cast<std::size_t>(m_elementSize) * i);
            else
                m_pElements[i].setRefInvalid();
        }
    }
    // Unbinds the elements too: they must not keep reading storage that the
    // array no longer refers to.
    void setRefInvalid() override { setRef(nullptr); }
    int getSize() const override { return m_elementCount * m_elementSize; }
    int getElementType() const override { return m_typeTag; }
    void getDimension(int* dims) const override {
        if (!dims) return;
        for (int d = 0; d < 4; ++d) dims[d] = m_dims[d];
    }
    void enableWriteProtection() override {
        m_writeProtected = true;
        for (int32_t i = 0; i < m_elementCount; ++i) m_pElements[i].enableWriteProtection();
    }
    void disableWriteProtection() override {
        m_writeProtected = false;
        for (int32_t i = 0; i < m_elementCount; ++i) m_pElements[i].disableWriteProtection();
    }

    // true when the index count covers the dimensions and every index lies in
    // its dimension; otherwise logs why and returns false.
    bool assertIndices(int indexCount, int i0, int i1 = 0, int i2 = 0, int i3 = 0) const {
        if (m_dimCount > indexCount) {
            logError(false);
            return false;
        }
        const int idx[4] = {i0, i1, i2, i3};
        for (int d = 0; d < 4; ++d)
            if (idx[d] < 0 || idx[d] >= m_dims[d]) {
                logError(true);
                return false;
            }
        return true;
    }

    // Element access (row-major, last index fastest); a rejected index yields
    // the storage-less spare element.
    T& operator()(int i0) { return at(1, i0, 0, 0, 0); }
    T& operator()(int i0, int i1) { return at(2, i0, i1, 0, 0); }
    T& operator()(int i0, int i1, int i2) { return at(3, i0, i1, i2, 0); }
    T& operator()(int i0, int i1, int i2, int i3) { return at(4, i0, i1, i2, i3); }
    const T& operator()(int i0) const { return at(1, i0, 0, 0, 0); }
    const T& operator()(int i0, int i1) const { return at(2, i0, i1, 0, 0); }
    T& operator[](int i) { return at(1, i, 0, 0, 0); }
    const T& operator[](int i) const { return at(1, i, 0, 0, 0); }

    int getNumberOfElements() const { return m_elementCount; }
    int getDimensionCount() const { return m_dimCount; }
    // The bound storage as values (null without storage).
    value_type* getDataPtr() const { return static_cast<value_type*>(m_pRef); }

    // Same flag and dimensions; bound to the same storage when the source is
    // connected elsewhere (none when it has none); local values copied.
    CLKPrimitiveDatatype* clone() const override {
        LKArray* c = new LKArray();
        c->init(m_writeProtected, m_dimCount, m_dims[0], m_dims[1], m_dims[2], m_dims[3]);
        if (getRefType() != REF_LOCAL) c->setRef(m_pRef);
        if (m_elementCount > 0)
            std::memcpy(c->m_pLocal, m_pLocal, static_cast<std::size_t>(m_elementCount) * sizeof(value_type));
        return c;
    }

    // Copies min(count) values from another array of the same type (a write).
    void copyData(const CLKPrimitiveDatatype* other) override {
        const LKArray* o = dynamic_cast<const LKArray*>(other);
        if (!o || !o->m_pRef || !isWritable()) return;
        int32_t n = o->m_elementCount < m_elementCount ? o->m_elementCount : m_elementCount;
        if (n > 0) std::memmove(m_pRef, o->m_pRef, static_cast<std::size_t>(n) * sizeof(value_type));
    }

    // Element texts each followed by "; "; a line runs along the first index
    // and ends with a line end (one line per second index), an empty line
    // separates blocks of the third index and "---   ---   ---" those of the
    // fourth.
    std::string ToString() const override {
        std::string s;
        for (int l = 0; l < m_dims[3]; ++l) {
            if (l > 0) s += "---   ---   ---\n";
            for (int k = 0; k < m_dims[2]; ++k) {
                if (k > 0) s += "\n";
                for (int j = 0; j < m_dims[1]; ++j) {
                    for (int i = 0; i < m_dims[0]; ++i) {
                        s += at(4, i, j, k, l).ToString();
                        s += "; ";
                    }
                    s += "\n";
                }
            }
        }
        return s;
    }

private:
    LKArray()
        : m_dimCount(0), m_elementCount(0), m_elementSize(0), m_pLocal(nullptr), m_pElements(nullptr),
          m_pSpare(nullptr) {
        m_dims[0] = m_dims[1] = m_dims[2] = m_dims[3] = 1;
    }
    LKArray(const LKArray&) = delete;
    LKArray& operator=(const LKArray&) = delete;

    T& at(int count, int i0, int i1, int i2, int i3) const {
        if (!assertIndices(count, i0, i1, i2, i3)) {
            m_pSpare->setRefInvalid();
            return *m_pSpare;
        }
        int lin = ((i0 * m_dims[1] + i1) * m_dims[2] + i2) * m_dims[3] + i3;
        return m_pElements[lin];
    }
    static void logError(bool outOfBounds) {
        ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
        if (!log.IsEnabled(2)) return;
        if (outOfBounds)
            log.LogMessage(2, "%s: Index out of bounds!", "assertIndices");
        else
            log.LogMessage(2, "%s: Dimension does not match!", "assertIndices");
    }
    void release() {
        delete[] m_pElements;
        m_pElements = nullptr;
        std::free(m_pLocal);
        m_pLocal = nullptr;
        delete m_pSpare;
        m_pSpare = nullptr;
        m_pRef = nullptr;
        m_elementCount = 0;
    }

    int32_t m_dimCount;
    int32_t m_dims[4];
    int32_t m_elementCount;
    int32_t m_elementSize;
    value_type* m_pLocal;
    T* m_pElements;
    T* m_pSpare;
};
