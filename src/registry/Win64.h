#pragma once
// Whether this process is a 32-bit process on 64-bit Windows (WOW64).
#include <stdexcept>

class EWow64Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Asks the system; false where kernel32 has no IsWow64Process (older Windows).
// Raises EWow64Error when the system cannot answer for this process.
bool IsWow64();

// The answer of IsWow64, asked once (start-up asks first, before any window).
bool IsWow64Result();
