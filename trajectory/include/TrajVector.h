#pragma once
// Fixed-size per-DOF vector of the library records. The element array is
// allocated once with the vector and zero-filled; nothing reallocates it later.
#include <cstdint>

template <typename T>
class TrajVector {
public:
    // Value-initialised: every element starts as zero (false, 0, 0.0).
    explicit TrajVector(const unsigned int& dimension) : Elements(new T[dimension]()), Dimension(dimension) {}

    ~TrajVector() {
        delete[] Elements;
        Elements = nullptr;
    }

    // Owns its array: no sharing through copies, only element-wise assignment.
    TrajVector(const TrajVector&) = delete;

    // Copies the elements. Vectors of the records always have equal dimensions;
    // should they differ, only the common part is copied so that nothing is
    // written past either array.
    TrajVector& operator=(const TrajVector& source) {
        if (this != &source) {
            const std::uint32_t n = (Dimension < source.Dimension) ? Dimension : source.Dimension;
            for (std::uint32_t i = 0; i < n; ++i) {
                Elements[i] = source.Elements[i];
            }
        }
        return *this;
    }

    T& operator[](const unsigned int& index) { return Elements[index]; }
    const T& operator[](const unsigned int& index) const { return Elements[index]; }

    T* Elements;
    std::uint32_t Dimension;
};
