#pragma once
// Status words of the host's query calls (interface and service look-ups):
// 32 bits, a failure whenever either of the two top bits is set.
#include <cstdint>

typedef uint32_t LKStatus;

constexpr LKStatus LK_S_OK = 0x00000000u;
// Typical failures handed out by the host's look-ups.
constexpr LKStatus LK_E_NOINTERFACE = 0x80004002u;
constexpr LKStatus LK_E_NOSERVICE = 0x80040001u;
// Bit 30 alone also marks a failure.
constexpr LKStatus LK_E_WARNING_FAIL = 0x40000000u;

constexpr LKStatus LK_STATUS_FAILURE_MASK = 0xC0000000u;

inline bool LKFailed(LKStatus status) { return (status & LK_STATUS_FAILURE_MASK) != 0u; }
inline bool LKSucceeded(LKStatus status) { return !LKFailed(status); }
