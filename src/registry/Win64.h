#pragma once
// Whether this process is a 32-bit process on 64-bit Windows (WOW64).

// Asks the system; raises EWin32Error when it cannot answer for this process.
bool IsWow64();

// The answer of IsWow64, asked once (start-up asks first, before any window).
bool IsWow64Result();
