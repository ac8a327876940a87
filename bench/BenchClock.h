#pragma once
// The benchmarks' clock: the performance counter.
#include "common/WinApi.h"

inline LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now;
}

// Seconds since start.
inline double Seconds(LARGE_INTEGER start) {
  const LARGE_INTEGER now = Now();
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}
