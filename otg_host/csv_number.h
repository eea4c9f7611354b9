#pragma once
// Numbers of the CSV rows: the shortest text that reads back as the same
// double (strtod, std::stod, Python's float), several times faster than
// printf's 17 digits.
#include <charconv>
#include <cstddef>
#include <cstdio>

namespace otghost {

// Room for any double or int written by appendNumber.
constexpr std::size_t kNumberChars = 32;

// Writes v at p (at least kNumberChars free); returns the end.
inline char* appendNumber(char* p, double v) { return std::to_chars(p, p + kNumberChars, v).ptr; }
inline char* appendNumber(char* p, int v) { return std::to_chars(p, p + kNumberChars, v).ptr; }

}  // namespace otghost
